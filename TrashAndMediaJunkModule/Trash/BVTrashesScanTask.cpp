/*
 * Scans the home's trashes. trashFolders gathers the system trash and the iCloud trash, each only
 * when the paths know it. It adds every container's Documents/.Trash under the mobile documents
 * folder. scan lists all of them into one named group through BVTrashListing.
 */
#include "TrashAndMediaJunkModule/Trash/BVTrashesScanTask.h"

#include "TrashAndMediaJunkModule/Trash/BVTrashListing.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

BVTrashesScanTask::BVTrashesScanTask(BVFileManagerPtr fileManager, std::shared_ptr<const BVPaths> paths, BVScanSwitches switches)
    : fileManager_(std::move(fileManager)), paths_(std::move(paths)), switches_(std::move(switches)) {}

std::vector<std::string> BVTrashesScanTask::trashFolders() const {
    std::vector<std::string> folders;
    if (auto t = paths_->folder(BVFolder::systemTrash)) folders.push_back(*t);
    if (auto t = paths_->folder(BVFolder::iCloudTrash)) folders.push_back(*t);
    if (auto documents = paths_->folder(BVFolder::mobileDocuments)) {
        // Containers are listed without progress, and only those whose Documents/.Trash is a
        // directory are kept. A cancel stops the search and keeps the folders found so far.
        for (const auto& entry : fileManager_->contentsOfDirectoryAtURL(*documents, nullptr, BVDirectoryEnumerationNone)) {
            if (progress_->isCancelled()) break;
            std::string trash = entry + "/Documents/.Trash";
            if (fileManager_->isDirectoryAtPath(trash)) folders.push_back(trash);
        }
    }
    return folders;
}

BVScanResultPtr BVTrashesScanTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_)) return early;
    // The items of all folders go into one list before measuring, so every trash's items end up in
    // the single group below.
    auto items = BVTrashListing::contentsOfTrashFolders(trashFolders(), *fileManager_, progress_);
    // One group for every trash of the home: it has no one folder, so it is named, not a path.
    auto group = std::make_shared<BVFileSequenceModel>(BVValueObject::with(BVValue(BVTrashesGroupName)), 0, true);
    return BVScanResult::resultWithIdentifier(identifier(), BVTrashListing::groupOfItems(group, items, *fileManager_, progress_));
}
