/*
 * Gives the Safari models their removal behaviour. A download model keeps its whole plist entry as
 * its record. A cookies model deletes its own cookies from the store it was built with. The
 * history and downloads groups turn the chosen entries into the matching clean task, handing on
 * the controller the scan used, so the clean writes to the same store that was read.
 */
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariModels.h"

#include "Foundation/Core/BVLogger.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariCleanTasks.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

BVSafariDownloadsHistoryModel::BVSafariDownloadsHistoryModel(const BVDictionary& entry, const std::string& name, BVDate date)
    : BVPrivacyRecordModel(BVValue(entry), name), date_(date) {}

// The scan only builds download models for entries whose identifier is a string.
std::string BVSafariDownloadsHistoryModel::identifier() const { return record()["DownloadEntryIdentifier"].stringValue(); }

BVRemovalResultPtr BVSafariCookiesModel::remove(BVFileRemover& remover) {
    // The debug switches are checked first, and all-failed takes precedence over fake remove. Both
    // return without touching the cookie store.
    if (remover.debugSwitchIsOn(BVDebugModeAllFailedRemove))
        return BVRemovalResult::failedResultWithModel(shared_from_this(), BVError(BVOSStatusErrorDomain, 404));
    if (remover.debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[remove privacy item] fake remove {}", name()));
        return BVRemovalResult::emptyResultWithModel(shared_from_this());
    }
    // A model built without a store deletes nothing, yet still reports success.
    if (cookiesStorage_)
        for (const auto& cookie : cookies()) cookiesStorage_->deleteCookie(cookie);
    return BVRemovalResult::successfulResultWithModel(shared_from_this());
}

BVCleanTaskPtr BVSafariBrowsingHistoryGroupModel::cleanTaskForRemovingEntries(const std::vector<BVEntityPtr>& entries) {
    // The entries are narrowed to history models with BVEntriesOfType and paired with this group's
    // controller.
    return std::make_shared<BVSafariBrowsingHistoryCleanTask>(BVEntriesOfType<BVSafariBrowsingHistoryModel>(entries), controller_);
}

BVCleanTaskPtr BVSafariDownloadsHistoryGroupModel::cleanTaskForRemovingEntries(const std::vector<BVEntityPtr>& entries) {
    return std::make_shared<BVSafariDownloadsHistoryCleanTask>(BVEntriesOfType<BVSafariDownloadsHistoryModel>(entries), controller_);
}
