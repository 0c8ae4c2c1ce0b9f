/*
 * Gives a photo-library cache its display title: the library's file name without extension,
 * followed by the cache kind, created preselected and keeping its key.
 */
#include "TrashAndMediaJunkModule/Photos/BVPhotosCacheModel.h"

#include "Foundation/Core/BVFileIO.h"

namespace {
std::string nameOf(const std::string& key, const std::string& libraryURL) {
    std::string library = BVFileIO::lastPathComponent(libraryURL);
    // Example: ".../Photos Library.photoslibrary" with the faces key gives "Photos Library: faces
    // cache". A name whose only dot comes first stays whole.
    if (auto dot = library.rfind('.'); dot != std::string::npos && dot > 0) library.resize(dot);
    if (library.empty()) library = "Photo library";
    return library + (key == BVPhotosCacheKeyFaces ? ": faces cache" : ": photos cache");
}
}  // namespace

BVPhotosCacheModel::BVPhotosCacheModel(const std::string& key, const std::string& libraryURL)
    : BVFileSequenceModel(BVValueObject::with(BVValue(nameOf(key, libraryURL))), 0, true), key_(key) {}
