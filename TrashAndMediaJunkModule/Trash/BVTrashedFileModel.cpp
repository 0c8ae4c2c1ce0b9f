/*
 * Implements the trashed-file entity. modelWithPath builds it with its info record path, which
 * infoRecordPathForItem derives from the item's location. remove deletes the item through the
 * file-entity removal and only then its record.
 */
#include "TrashAndMediaJunkModule/Trash/BVTrashedFileModel.h"

#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

std::shared_ptr<BVTrashedFileModel> BVTrashedFileModel::modelWithPath(const std::string& path, uint64_t size,
                                                                      bool autoselected, std::string infoRecordPath) {
    auto model = BVEntity::model<BVTrashedFileModel>(BVURL::fileURLWithPath(path), size, autoselected);
    model->infoRecordPath_ = std::move(infoRecordPath);
    return model;
}

std::string BVTrashedFileModel::infoRecordPathForItem(const std::string& itemPath, const BVFileManager& fileManager) {
    // Example: /h/.local/share/Trash/files/a.txt splits into the folder
    // /h/.local/share/Trash/files and the name a.txt. The folder's last part is files, so the
    // record is /h/.local/share/Trash/info/a.txt.trashinfo, but only if that info folder exists. A
    // path with no slash, or whose only slash comes first, gets no record.
    size_t slash = itemPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    std::string folder = itemPath.substr(0, slash), name = itemPath.substr(slash + 1);
    size_t parentSlash = folder.rfind('/');
    if (parentSlash == std::string::npos || folder.substr(parentSlash + 1) != "files") return {};
    std::string info = folder.substr(0, parentSlash) + "/info";
    return fileManager.isDirectoryAtPath(info) ? info + "/" + name + ".trashinfo" : std::string();
}

BVRemovalResultPtr BVTrashedFileModel::remove(BVFileRemover& remover) {
    auto result = BVFileModel::remove(remover);
    // An item that failed to go returns its own result unchanged, and its record stays.
    if (infoRecordPath_.empty() || result->error()) return result;
    auto u = url();
    // Only when the item is really gone (a fake removal leaves it, and so keeps the record).
    const auto& fileManager = *remover.fileManager();
    if (u && fileManager.fileExistsAtPath(u->path())) return result;
    // A record that is already gone is not treated as an error.
    if (!fileManager.fileExistsAtPath(infoRecordPath_)) return result;
    auto record = remover.removeItem(infoRecordPath_);
    if (record.succeeded) return result;
    BVError recordError(BVTrashErrorDomain, BVTrashErrorInfoRecord,
                        BVDictionary{{BVLocalizedDescriptionKey, BVValue(record.description())}});
    // The new result keeps the item's freed size but carries the record error, so the space still
    // counts as cleaned.
    return std::make_shared<BVRemovalResult>(shared_from_this(), result->size(), recordError);
}
