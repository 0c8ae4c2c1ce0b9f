/*
 * Decides whether a photo library may be cleaned. The path's extension marks a library, and its
 * schema version is read from DataModelVersion.plist. That version is compared with the range the
 * knowledge base gives for the Photos app at this program's version. isLibrarySupportedAtPath
 * turns that comparison into a yes or no and lets any beta build through unchecked.
 */
#include "TrashAndMediaJunkModule/Photos/BVPhotosLibraryInfo.h"

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/Core/BVVersionComparator.h"

namespace {
constexpr const char* kPhotosBundleID = "com.apple.Photos";
}

BVPhotosLibraryInfo::BVPhotosLibraryInfo(BVKnowledgeBasePtr knowledgeBase, BVFileManagerPtr fileManager, std::string ownVersion)
    : knowledgeBase_(std::move(knowledgeBase)), fileManager_(std::move(fileManager)), ownVersion_(std::move(ownVersion)) {}

bool BVPhotosLibraryInfo::isPhotosLibraryAtPath(const std::string& path) {
    // Lowercasing first lets "PhotosLibrary" and "migratedPhotosLibrary" match too.
    std::string extension = BVASCIILowercase(BVFileIO::pathExtension(path));
    return extension == "photoslibrary" || extension == "migratedphotoslibrary";
}

std::optional<std::string> BVPhotosLibraryInfo::libraryVersionAtPath(const std::string& path) const {
    // The first of the two folders that holds the plist decides. A plist there that cannot be
    // decoded, or whose version is neither string nor integer, gives none without trying the other
    // folder. An integer version becomes its decimal text, so 5001 gives "5001".
    for (const char* folder : {"database", "Database"}) {
        std::string file = path + "/" + folder + "/DataModelVersion.plist";
        if (!fileManager_->fileExistsAtPath(file)) continue;
        auto plist = BVPlistCodec::decodeFile(file);
        if (!plist) return std::nullopt;
        const BVValue& version = (*plist)["LibrarySchemaVersion"];
        if (version.isString()) return version.stringValue();
        if (version.isInteger()) return std::to_string(version.int64Value());
        return std::nullopt;
    }
    return std::nullopt;
}

BVPhotosLibraryCompatibility BVPhotosLibraryInfo::checkCompatibilityWithLibraryAtPath(const std::string& path) const {
    // Only a path with a library extension is read; any other path has no version and so comes out
    // Supported.
    auto version = isPhotosLibraryAtPath(path) ? libraryVersionAtPath(path) : std::nullopt;
    auto maximum = knowledgeBase_->maxSupportedVersionForApp(kPhotosBundleID, ownVersion_);
    auto minimum = knowledgeBase_->minSupportedVersionForApp(kPhotosBundleID, ownVersion_);
    auto result = BVPhotosLibraryCompatibility::Supported;
    // A library whose version cannot be read is neither known to be too new nor too old; the
    // knowledge base without a range knows nothing to refuse either.
    if (version && maximum && BVVersionComparator::compareVersion(*version, *maximum) == BVComparisonResult::Descending)
        result = BVPhotosLibraryCompatibility::Newer;
    else if (version && minimum && BVVersionComparator::compareVersion(*version, *minimum) == BVComparisonResult::Ascending)
        result = BVPhotosLibraryCompatibility::Older;
    // The result leaves Supported only when a version was read, so *version holds a value here; a
    // missing bound is logged as empty text.
    if (result != BVPhotosLibraryCompatibility::Supported)
        BVLogger::debug("Photo library " + path + " version " + *version + " isn't supported. Supported [" + minimum.value_or("") +
                        "; " + maximum.value_or("") + "]");
    return result;
}

bool BVPhotosLibraryInfo::isLibrarySupportedAtPath(const std::string& path) const {
    // Any "b" or "B" anywhere in the program's version, as in "4.2.0b3", counts as a beta build
    // and skips the range check.
    if (ownVersion_.find_first_of("bB") != std::string::npos) return true;
    return checkCompatibilityWithLibraryAtPath(path) == BVPhotosLibraryCompatibility::Supported;
}
