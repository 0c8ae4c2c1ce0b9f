/*
 * Lists and removes the items a shared file list keeps. `BVFinderItemsTask` makes one
 * `BVFinderRecentItemsTask` per kind the list reports, and all of them share that one list object.
 * Each task snapshots its kind and turns the named items into `BVFinderRecentItemModel` children
 * of a single group. Each model keeps the list, the kind and the item, so that `remove` can later
 * take the item off that same list. Removal checks the remover's debug switches before it touches
 * the list.
 */
#include "PrivacyModule/Sources/Tasks/Finder/BVFinderItemsTask.h"

#include "Foundation/Core/BVLogger.h"
#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

namespace {
// The date given to an item whose last-used date is unknown.
constexpr double kDistantPast = -62135769600.0;
}

BVFinderRecentItemModel::BVFinderRecentItemModel(BVSharedFileListItem item, BVSharedFileListKind type, BVDate date, BVSharedFileListPtr list)
    : BVPrivacyRecordModel(BVValue(item.url), item.displayName.value_or(item.url)),
      item_(std::move(item)),
      type_(type),
      date_(date),
      list_(std::move(list)) {}

BVRemovalResultPtr BVFinderRecentItemModel::remove(BVFileRemover& remover) {
    // Debug switches come first: all-failed mode reports a failure without touching the list, and
    // fake mode only logs and returns an empty result.
    if (remover.debugSwitchIsOn(BVDebugModeAllFailedRemove))
        return BVRemovalResult::failedResultWithModel(shared_from_this(), BVError(BVOSStatusErrorDomain, 404));
    if (remover.debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[remove privacy item] fake remove {}", name()));
        return BVRemovalResult::emptyResultWithModel(shared_from_this());
    }
    // The list's own error becomes the item's failure.
    if (auto error = list_->removeItem(type_, item_)) return BVRemovalResult::failedResultWithModel(shared_from_this(), *error);
    return BVRemovalResult::successfulResultWithModel(shared_from_this());
}

BVFinderRecentItemsTask::BVFinderRecentItemsTask(std::string identifier, BVSharedFileListKind itemsType, BVSharedFileListPtr list,
                                                 BVScanSwitches switches)
    : BVPrivacyScanTask(std::move(identifier), "BVFinderRecentItemsTask", {}, std::move(switches)),
      itemsType_(itemsType),
      list_(std::move(list)) {}

std::shared_ptr<BVFinderRecentItemsTask> BVFinderRecentItemsTask::recentDocumentTask(BVSharedFileListPtr list, BVScanSwitches switches) {
    return std::make_shared<BVFinderRecentItemsTask>(BVPrivacyModuleScanIdentifierFinderRecentDocumentItems, BVSharedFileListKind::RecentDocuments,
                                                     std::move(list), std::move(switches));
}
std::shared_ptr<BVFinderRecentItemsTask> BVFinderRecentItemsTask::recentApplicationTask(BVSharedFileListPtr list, BVScanSwitches switches) {
    return std::make_shared<BVFinderRecentItemsTask>(BVPrivacyModuleScanIdentifierFinderRecentApplicationItems,
                                                     BVSharedFileListKind::RecentApplications, std::move(list), std::move(switches));
}
std::shared_ptr<BVFinderRecentItemsTask> BVFinderRecentItemsTask::recentServerTask(BVSharedFileListPtr list, BVScanSwitches switches) {
    return std::make_shared<BVFinderRecentItemsTask>(BVPrivacyModuleScanIdentifierFinderRecentServerItems, BVSharedFileListKind::RecentServers,
                                                     std::move(list), std::move(switches));
}

// The error is never set, so this task always returns exactly one group, which may be empty.
std::optional<std::vector<BVEntityPtr>> BVFinderRecentItemsTask::makeItems(BVError*) {
    auto group = std::make_shared<BVPrivacyGroupModel>(identifier());
    auto items = list_->snapshot(itemsType_);
    // Pending units count every snapshot item, named or not, so the progress reaches its total
    // even when some items are skipped.
    computableProgress()->addPendingUnitsCount(items.size());
    for (auto& item : items) {
        // The URL is copied before the item is moved into the model, so the path given to
        // `advance` stays valid.
        std::string url = item.url;
        // An item with no name or an empty name is counted but not listed; for example, 5 items
        // with 2 unnamed give 3 children and 5 progress units.
        if (item.displayName && !item.displayName->empty()) {
            BVDate date = item.lastUsedDate.value_or(BVDate{kDistantPast});
            group->addChild(std::make_shared<BVFinderRecentItemModel>(std::move(item), itemsType_, date, list_));
        }
        // Cancellation stops the walk, and the partial group is still returned.
        if (!advance(url)) break;
    }
    return std::vector<BVEntityPtr>{group};
}

std::shared_ptr<BVCompoundScanTask> BVFinderItemsTask(BVSharedFileListPtr list, const BVScanSwitches& switches) {
    // With no list at all there is no task.
    if (!list) return nullptr;
    std::vector<BVScanTaskPtr> tasks;
    if (list->hasList(BVSharedFileListKind::RecentDocuments)) tasks.push_back(BVFinderRecentItemsTask::recentDocumentTask(list, switches));
    if (list->hasList(BVSharedFileListKind::RecentApplications))
        tasks.push_back(BVFinderRecentItemsTask::recentApplicationTask(list, switches));
    if (list->hasList(BVSharedFileListKind::RecentServers)) tasks.push_back(BVFinderRecentItemsTask::recentServerTask(list, switches));
    // A list that keeps none of the three kinds gives null rather than an empty compound.
    if (tasks.empty()) return nullptr;
    return std::make_shared<BVCompoundScanTask>(BVPrivacyModuleScanIdentifierFinderItems, tasks, switches);
}
