/*
 * Turns photo-library versions into plain dictionaries and wraps them as entities.
 * serializePhotosVersion builds the dictionary from the master path and the thumbnail and preview
 * paths. modelWithPhoto sizes and wraps it, and the accessors read fields back out of it. These
 * entities refuse removal.
 */
#include "TrashAndMediaJunkModule/Trash/BVPhotosItemModel.h"

#include <cinttypes>
#include <cstdio>

#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

namespace {

std::string lastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// False only on 10.13 and later 10.x releases: 10.12 and 11 give true, 10.14 gives false.
bool BVPhotosItemsAutoselected(const BVSystemVersion& v) { return !(v.majorVersion == 10 && v.minorVersion >= 13); }

// True on 10.12 and later 10.x only; any other major version gives false.
bool BVPhotosUsesProxyFolderThumbnails(const BVSystemVersion& v) { return v.majorVersion == 10 && v.minorVersion >= 12; }

namespace BVPhotosVersionSerializer {

BVDictionary serializePhotosVersion(const BVPhotosVersion& version, const BVPhotos& library, const BVSystemVersion& system) {
    BVDictionary paths;
    if (BVPhotosUsesProxyFolderThumbnails(system)) {
        for (const char* kind : {"mini", "thumb"}) {
            char name[512];
            // Named from the adjustment UUID, the kind and the model id in lowercase hex, so model
            // id 255 gives "UUID_mini_ff.jpg" in the proxy folder. This branch sets no full-size
            // preview path.
            std::snprintf(name, sizeof name, "%s_%s_%" PRIx64 ".jpg", version.adjustmentUuid.c_str(), kind, version.modelId);
            paths[std::string(kind) == "mini" ? "miniThumbnailPath" : "thumbnailPath"] =
                BVValue(version.proxyFolder + "/" + name);
        }
    } else {
        // Stored paths are relative to the library's thumbnails and previews folders; only those
        // the version has are added.
        if (version.miniThumbnailPath)
            paths["miniThumbnailPath"] = BVValue(library.thumbnailsFolder() + "/" + *version.miniThumbnailPath);
        if (version.thumbnailPath) paths["thumbnailPath"] = BVValue(library.thumbnailsFolder() + "/" + *version.thumbnailPath);
        if (version.fullSizePreviewPath)
            paths["fullSizePreviewPath"] = BVValue(library.previewsFolder() + "/" + *version.fullSizePreviewPath);
    }
    BVDictionary photo{{"versionUuid", BVValue(version.uuid)},
                       {"name", BVValue(lastComponent(version.masterPath))},
                       {"masterPath", BVValue(version.masterPath)},
                       {"paths", BVValue(std::move(paths))}};
    if (version.inTrashDate) photo["inTrashDate"] = BVValue(*version.inTrashDate);
    return photo;
}

}  // namespace BVPhotosVersionSerializer

std::shared_ptr<BVPhotosItemModel> BVPhotosItemModel::modelWithPhoto(const BVDictionary& photo, uint64_t type,
                                                                     std::string libraryURL, bool autoselected,
                                                                     const BVFileManager& fileManager) {
    BVValue value(photo);
    // The size sums the master and every file in "paths", so each thumbnail and preview adds to
    // it.
    uint64_t size = fileManager.itemSizeAtPath(value["masterPath"].stringValue());
    for (const auto& [key, path] : value["paths"].dictionaryValue()) size += fileManager.itemSizeAtPath(path.stringValue());
    auto model = BVEntity::model<BVPhotosItemModel>(BVValueObject::with(value), size, autoselected);
    // Type and library are set after creation; isEqual and hash rely on them.
    model->type_ = type;
    model->libraryURL_ = std::move(libraryURL);
    return model;
}

const BVDictionary& BVPhotosItemModel::photo() const {
    static const BVDictionary empty;
    // A value that is not a value object yields a shared empty dictionary, so the accessors find
    // no fields.
    auto v = std::dynamic_pointer_cast<const BVValueObject>(value());
    return v ? v->value().dictionaryValue() : empty;
}

std::string BVPhotosItemModel::name() const { return BVValue(photo())["name"].stringValue(); }
std::string BVPhotosItemModel::versionUuid() const { return BVValue(photo())["versionUuid"].stringValue(); }
std::string BVPhotosItemModel::thumbnailPath() const { return BVValue(photo())["paths"]["thumbnailPath"].stringValue(); }
std::string BVPhotosItemModel::miniThumbnailPath() const {
    return BVValue(photo())["paths"]["miniThumbnailPath"].stringValue();
}

std::vector<std::string> BVPhotosItemModel::thumbnails() const {
    std::vector<std::string> list;
    // Every entry of "paths" in dictionary order, the full-size preview included when present.
    for (const auto& [key, path] : BVValue(photo())["paths"].dictionaryValue()) list.push_back(path.stringValue());
    return list;
}

BVRemovalResultPtr BVPhotosItemModel::remove(BVFileRemover&) {
    // Deleting the files would corrupt the library; only the library itself may drop a photo.
    return BVRemovalResult::failedResultWithModel(
        shared_from_this(),
        BVError(BVPhotosErrorDomain, 2,
                BVDictionary{{BVLocalizedDescriptionKey, BVValue("Photos are removed by the photo library's clean task")}}));
}

bool BVPhotosItemModel::isEqual(const BVEntity& other) const {
    auto* o = dynamic_cast<const BVPhotosItemModel*>(&other);
    // Beyond base equality, the other must be this type, from the same library and with the same
    // type value.
    return o && BVEntity::isEqual(other) && o->libraryURL_ == libraryURL_ && o->type_ == type_;
}

// Mixes in the same two fields isEqual compares beyond the base.
size_t BVPhotosItemModel::hash() const { return BVEntity::hash() ^ std::hash<std::string>{}(libraryURL_) ^ size_t(type_); }
