/*
 * Removes the package archive folder either file by file, as any sequence does, or in one step by
 * asking the privileged agent to clean it. remove takes the agent path only when the remover has a
 * performer and isTakenWhole confirms the group lists exactly what the folder holds, apart from
 * apt's lock and partial entries. The freed size is the folder's size before the clean minus its
 * size after, both measured with the remover's file manager.
 */
#include "SystemJunkModule/BVPackageArchivesModel.h"

#include <set>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedReplyWaiter.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

namespace {

// What apt keeps in its archives folder for itself: the lock it holds while it works, and the
// folder it downloads into (emptied by its clean under that lock).
const std::set<std::string> kAptOwnEntries = {"lock", "partial"};

using Outcome = std::pair<bool, BVOptionalError>;

}  // namespace

BVPackageArchivesModel::BVPackageArchivesModel(const std::string& folder, bool autoselected)
    : BVFileURLSequenceModel(BVURL::fileURLWithPath(folder, true), autoselected) {}

bool BVPackageArchivesModel::isTakenWhole(const std::string& folder, const BVFileManager& fileManager,
                                          const BVRemovalGuard* guard) const {
    // If the removal guard's keep rule may hold something under the folder, a whole clean could
    // delete a kept path, so the files go one by one instead.
    if (guard && guard->keepRule().mayHoldKept(folder)) return false;
    std::set<std::string> listed;
    for (const auto& file : files())
        if (auto u = dynamic_cast<const BVURLRepresentableModel&>(*file).fileURL()) listed.insert(BVFileIO::lastPathComponent(u->path()));
    std::vector<std::string> children;
    // An unreadable folder counts as not taken whole.
    if (!fileManager.contentsOfDirectoryAtPath(folder, children, nullptr)) return false;
    std::set<std::string> present;
    for (const auto& child : children) {
        std::string name = BVFileIO::lastPathComponent(child);
        if (!kAptOwnEntries.count(name)) present.insert(name);
    }
    // Exact set equality is required. One extra file in the folder, or a listed file that is gone,
    // sends removal back to one by one; an empty group never qualifies.
    return !listed.empty() && present == listed;
}

std::optional<BVError> BVPackageArchivesModel::cleanThroughAgent(const std::string& folder,
                                                                 BVPrivilegedOperationsPerformer& performer) const {
    // Authorisation is attempted first. If it still fails, the folder is left untouched and an
    // error naming it is returned, with no per-file fallback.
    performer.authorizeIfNeeded();
    if (!performer.isAuthorized()) {
        std::string format = BVLocalizedString("Errors", "ErrorDescriptionRemoving_FileWasntAuthorized");
        return BVError::withDescription(BVFileRemoverErrorDomain, BVFileRemoverErrorNoAgentConnection, BVFormatLocalized(format, {folder}));
    }
    auto proxy = performer.remoteObjectProxy();
    // Blocks the caller until the wait returns. A failed outcome that carries no error, like the
    // initial {false, none}, becomes the generic no-answer error below.
    auto outcome = BVPrivilegedReplyWaiter::wait<Outcome>(
        BVPrivilegedReplyWaiter::connectionOf(proxy), Outcome{false, std::nullopt},
        [&](auto done) { proxy->cleanPackageArchivesWithReply([done](bool ok, BVOptionalError error) { done(Outcome{ok, error}); }); });
    if (outcome.first) return std::nullopt;
    return outcome.second.value_or(
        BVError::withDescription(BVFileRemoverErrorDomain, BVFileRemoverErrorNoAgentConnection, "The agent did not answer."));
}

BVRemovalResultPtr BVPackageArchivesModel::remove(BVFileRemover& remover) {
    auto u = url();
    const auto& performer = remover.performer();
    const auto& fileManager = *remover.fileManager();
    if (!u || !performer || !isTakenWhole(u->path(), fileManager, remover.removalGuard().get()))
        return BVFileURLSequenceModel::remove(remover);
    const std::string folder = u->path();
    // Measured around the clean. For example, 5000 bytes before and 1200 after report 3800 freed;
    // if the folder grew, 0 is reported instead of a wrapped value.
    uint64_t before = fileManager.itemSizeAtPath(folder);
    auto error = cleanThroughAgent(folder, *performer);
    uint64_t after = fileManager.itemSizeAtPath(folder);
    // The error travels with the freed size, so a failed clean still reports whatever did go.
    return std::make_shared<BVRemovalResult>(shared_from_this(), before > after ? before - after : 0, error);
}
