/*
 * Holds the listing steps the file trash scans share. contentsOfTrashFolders collects the
 * top-level items of each trash folder that is a directory. groupOfItems then measures those items
 * and hangs one trashed-file entity per item under the given group.
 */
#include "TrashAndMediaJunkModule/Trash/BVTrashListing.h"

#include "ScanningService/CoreScanning/Predicates/BVURLIterator.h"
#include "TrashAndMediaJunkModule/Trash/BVTrashedFileModel.h"

namespace BVTrashListing {

std::vector<BVURLPtr> contentsOfTrashFolders(const std::vector<std::string>& folders, const BVFileManager& fileManager,
                                             const std::shared_ptr<BVComputableProgress>& progress) {
    std::vector<BVURLPtr> urls;
    // Cancellation is checked once per folder; the items already collected are kept and returned.
    for (const auto& folder : folders) {
        if (progress->isCancelled()) break;
        // A trash folder that is a link is not listed: its items would be removed through the
        // link, wherever it points.
        if (!fileManager.isDirectoryAtPath(folder)) continue;
        for (const auto& path : fileManager.contentsOfDirectoryAtURL(folder, progress, BVDirectoryEnumerationNone))
            urls.push_back(BVURL::fileURLWithPath(path));
    }
    return urls;
}

std::vector<BVEntityPtr> groupOfItems(std::shared_ptr<BVTreeEntity> group, const std::vector<BVURLPtr>& items,
                                      const BVFileManager& fileManager, const std::shared_ptr<BVComputableProgress>& progress) {
    // Each child is autoselected, with its size from the iterator and its info record path worked
    // out now and stored in the entity for its later removal.
    BVURLIterator(fileManager, progress).enumerate(items, [&](const BVURLPtr& url, uint64_t size) {
        group->addChild(BVTrashedFileModel::modelWithPath(url->path(), size, true,
                                                          BVTrashedFileModel::infoRecordPathForItem(url->path(), fileManager)));
    });
    // A group with no children is dropped, so the result then carries no group entity at all.
    if (group->children().empty()) return {};
    return {std::move(group)};
}

}  // namespace BVTrashListing
