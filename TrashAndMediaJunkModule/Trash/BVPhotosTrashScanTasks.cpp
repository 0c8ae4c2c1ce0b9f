/*
 * Scans the two photo-library trashes with one shared scan. It answers any early result, opens the
 * library, asks the subclass for its versions, serializes each one, and turns each dictionary into
 * a photo entity of the subclass's item type. The trash scan asks the library for its trashed
 * versions. The album scan gathers the versions of every matching album. Both load each version's
 * image-proxy state only on systems that do not keep thumbnails in the proxy folder.
 */
#include "TrashAndMediaJunkModule/Trash/BVPhotosTrashScanTasks.h"

#include "TrashAndMediaJunkModule/Trash/BVPhotosItemModel.h"

// A function-local static, so the list is built once on first use and shared by every later call.
const std::vector<std::string>& BVTwinaraAlbumNames() {
    static const std::vector<std::string> names = {
        "Twinara Duplicates",    "Doublons Twinara",  "Дублікати Twinara", "Twinara-duplicaten", "Twinara 重复项",
        "Duplicatas do Twinara", "Duplicati Twinara", "Duplicados Twinara", "Twinara Duplikate", "Дубликаты Twinara",
        "Twinara の重複項目",    "Duplikaty Twinara",
    };
    return names;
}

BVScanResultPtr BVPhotosLibraryScanTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, cannedName())) return early;
    BVError error;
    // A library that does not open gives an empty result rather than an error, and nothing is
    // closed since nothing was opened.
    if (!photos_ || !photos_->openLibraryWithTimeout(BVPhotosLibraryOpenTimeout, &error))
        return BVScanResult::emptyResultWithIdentifier(identifier());
    auto system = BVSystemVersion::current();
    std::vector<BVDictionary> photos;
    // Serializing finishes before any model is built, so the pending units added below equal the
    // number of dictionaries. A cancel in either loop stops it, and the models built so far are
    // still returned.
    for (const auto& version : fetchVersions()) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        photos.push_back(BVPhotosVersionSerializer::serializePhotosVersion(version, *photos_, system));
    }
    progress_->addPendingUnitsCount(photos.size());
    std::vector<BVEntityPtr> models;
    // Autoselection is decided once per scan from the running system version and applies to every
    // photo of it.
    bool selected = BVPhotosItemsAutoselected(system);
    for (const auto& photo : photos) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        std::string master = BVValue(photo)["masterPath"].stringValue();
        progress_->setPath(master);
        // Progress counts only the master file's size, while each model's size also covers
        // thumbnails and preview, so the reported total can be below the sum of the entity sizes.
        progress_->addSize(fileManager_->itemSizeAtPath(master));
        progress_->addUnitsCount(1);
        models.push_back(BVPhotosItemModel::modelWithPhoto(photo, itemType(), photos_->libraryURL(), selected, *fileManager_));
    }
    photos_->closeLibrary();
    return BVScanResult::resultWithIdentifier(identifier(), models);
}

std::vector<BVPhotosVersion> BVPhotosTrashScanTask::fetchVersions() {
    auto versions = photos_->executeRequest(BVPhotosLibraryRequest::trashedModelsRequest()).versions;
    // A cancel here stops loading proxy state; the rest are returned unloaded, and scan's own
    // cancel check then stops before serializing them.
    if (!BVPhotosUsesProxyFolderThumbnails(BVSystemVersion::current()))
        for (auto& v : versions) {
            if (progress_->isCancelled()) break;
            photos_->loadImageProxyState(v);
        }
    return versions;
}

BVPhotosPredicatePtr BVTwinaraTrashScanTask::albumPredicate() {
    std::vector<BVPhotosPredicatePtr> names;
    for (const auto& n : BVTwinaraAlbumNames()) names.push_back(BVPhotosPredicate::predicateWithProperty("name", BVValue(n)));
    return BVPhotosPredicate::andPredicate({BVPhotosPredicate::orPredicate(std::move(names)),
                                            BVPhotosPredicate::predicateWithProperty("isHidden", BVValue(false)),
                                            BVPhotosPredicate::predicateWithProperty("isInTrash", BVValue(false))});
}

std::vector<BVPhotosVersion> BVTwinaraTrashScanTask::fetchVersions() {
    std::vector<BVPhotosVersion> versions;
    // The versions of every album that matches are appended in the order the request answers the
    // albums.
    for (const auto& album : photos_->executeRequest(BVPhotosLibraryRequest::albumsRequest(albumPredicate())).albums) {
        if (progress_->isCancelled()) break;
        versions.insert(versions.end(), album.versions.begin(), album.versions.end());
    }
    if (!BVPhotosUsesProxyFolderThumbnails(BVSystemVersion::current()))
        for (auto& v : versions) {
            if (progress_->isCancelled()) break;
            photos_->loadImageProxyState(v);
        }
    return versions;
}
