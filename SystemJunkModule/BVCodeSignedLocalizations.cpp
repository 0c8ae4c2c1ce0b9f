/*
 * Tells whether a .lproj folder inside application_ is sealed by the code signature of the nearest
 * enclosing signed folder. The seal's CodeResources property list is decoded once per signed
 * folder. The set of .lproj folders it seals is cached in seals_.
 */
#include "SystemJunkModule/BVCodeSignedLocalizations.h"

#include <sys/stat.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"

namespace {

const char* kSeal = "_CodeSignature/CodeResources";

// lstat does not follow links, so a linked seal does not count.
bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

const std::set<std::string>& BVCodeSignedLocalizations::sealedLocalizations(const std::string& signedFolder) {
    auto known = seals_.find(signedFolder);
    if (known != seals_.end()) return known->second;
    // The entry is created before decoding, so an unreadable seal is cached as an empty set and
    // not decoded again.
    std::set<std::string>& sealed = seals_[signedFolder];
    auto seal = BVPlistCodec::decodeFile(BVFileIO::appendPathComponent(signedFolder, kSeal));
    if (!seal || !seal->isDictionary()) return sealed;
    // The "files2" table is preferred, and "files" is used only when it is absent.
    const BVValue& files = seal->contains("files2") ? (*seal)["files2"] : (*seal)["files"];
    for (const auto& [file, entry] : files.dictionaryValue()) {
        // Optional entries do not seal their folder.
        if (entry.isDictionary() && entry["optional"].boolValue()) continue;
        // "Resources/de.lproj/Localizable.strings" seals "Resources/de.lproj"
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
            std::string folder = file.substr(0, slash);
            if (BVFileIO::pathExtension(folder) == "lproj") {
                sealed.insert(folder);
                break;
            }
        }
    }
    return sealed;
}

bool BVCodeSignedLocalizations::isCodesignedLprojFileWithPath(const std::string& lproj) {
    // Walks up from the folder holding the .lproj to application_. The nearest folder that has a
    // seal decides; with none, the answer is false.
    for (std::string folder = BVFileIO::parentPath(lproj);
         folder == application_ || BVFileIO::isPathInside(folder, application_); folder = BVFileIO::parentPath(folder)) {
        if (!isRegularFile(BVFileIO::appendPathComponent(folder, kSeal))) continue;
        // The relative path is compared: for bundle "/A.app/Contents",
        // "/A.app/Contents/Resources/de.lproj" looks up "Resources/de.lproj".
        return sealedLocalizations(folder).count(lproj.substr(folder.size() + 1)) != 0;
    }
    return false;
}
