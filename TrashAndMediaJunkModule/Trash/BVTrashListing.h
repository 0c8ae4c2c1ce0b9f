// BVTrashListing: the part every file trash scan shares: list the direct contents of trash
// folders and measure each item into a trashed-file entity (autoselected) under one group
// entity. Folders that cannot be read, and trash folders that are symbolic links, contribute
// nothing; a trash that holds nothing gives no group at all. Runs on the calling scan thread
// with the task's progress (pause and cancel checked per item).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVFileModel.h"

namespace BVTrashListing {

// The direct contents of each folder, in order, hidden items included.
std::vector<BVURLPtr> contentsOfTrashFolders(const std::vector<std::string>& folders, const BVFileManager& fileManager,
                                             const std::shared_ptr<BVComputableProgress>& progress);
// The group entity `group` (size 0, autoselected) filled with one entity per item; none when
// there is no item (or every item vanished while it was measured).
std::vector<BVEntityPtr> groupOfItems(std::shared_ptr<BVTreeEntity> group, const std::vector<BVURLPtr>& items,
                                      const BVFileManager& fileManager,
                                      const std::shared_ptr<BVComputableProgress>& progress);

}  // namespace BVTrashListing
