/*
 * Compares the identity the remover's guard recorded for the path with the one found there now. It
 * refuses only when both exist and differ, or when the lookup fails for a reason other than
 * absence.
 */
#include "ScanningService/Startup/BVStartupRemovalCheck.h"

#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

namespace BVStartupRemovalCheck {

std::optional<BVError> refusal(const BVFileRemover& remover, const std::string& path) {
    const auto& guard = remover.removalGuard();
    auto listed = guard ? guard->identity(path) : std::nullopt;
    if (!listed) return std::nullopt;
    BVError error;
    auto now = remover.fileManager()->identityAtPath(path, &error);
    // A file already gone (ENOENT) is not refused, since nothing else stands in its place.
    if (!now) return error.posixCode() == ENOENT ? std::nullopt : std::optional<BVError>(error);
    if (!listed->isSameItem(*now)) return BVChangedRefusal(path, *listed, *now);
    return std::nullopt;
}

}  // namespace BVStartupRemovalCheck
