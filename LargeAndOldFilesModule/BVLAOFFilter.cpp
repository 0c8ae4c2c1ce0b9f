/*
 * Implements the large-files filter. An item is left out when the knowledge base ignores its exact
 * path or its extension written as ".ext", or when it lies in an excluded location. Folders get
 * only the location test. The media-library folder is resolved once, in the constructor, while the
 * library folder and the home are asked of the paths object on each test.
 */
#include "LargeAndOldFilesModule/BVLAOFFilter.h"

#include "LargeAndOldFilesModule/BVLAOFContentTypes.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

// Examples with folder "/Music/": it is trimmed to "/Music", so "/Music" and "/Music/a" match but
// "/Musical" does not. Folder "/" keeps its slash and matches every path that begins with "/". An
// empty folder matches nothing.
bool BVIsSubpathOf(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::string base = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (path.compare(0, base.size(), base) != 0) return false;
    return path.size() == base.size() || path[base.size()] == '/' || base == "/";
}

const std::set<std::string>& BVLAOFFilter::ignoredFilesTypes() {
    static const std::set<std::string> types = {"com.apple.bundle", "com.apple.migratedphotolibrary",
                                                "com.apple.photos.library"};
    return types;
}

BVLAOFFilter::BVLAOFFilter(std::shared_ptr<BVScanKnowledgeBase> knowledgeBase, std::shared_ptr<const BVPaths> paths)
    : knowledgeBase_(std::move(knowledgeBase)), paths_(std::move(paths)), iTunesLibraryURL_(paths_->folder(BVFolder::iTunesLibraryURL)) {}

bool BVLAOFFilter::isInExcludedLocation(const std::string& path) const {
    auto library = paths_->folder(BVFolder::userLibraryURL);
    if (library && path.compare(0, library->size(), *library) == 0) return true;
    // The linux layout's library is the hidden folders at the top of the home: programs' data,
    // toolchains and the XDG folders, whose big files (a toolchain's libraries, say) are not the
    // user's documents and break what installed them when removed.
    if (paths_->layout() == BVLayout::linux) {
        const std::string& home = paths_->home();
        // With home "/home/u", "/home/u/.cache/x" is excluded and "/home/u/docs" is not. The size
        // check makes sure there are two characters after the home before they are read.
        if (path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/' &&
            path[home.size() + 1] == '.')
            return true;
    }
    // When the media-library location is unknown, this test excludes nothing.
    return iTunesLibraryURL_ && BVIsSubpathOf(path, *iTunesLibraryURL_);
}

bool BVLAOFFilter::isFolderPrunedAtPath(const std::string& path) const { return isInExcludedLocation(path); }

bool BVLAOFFilter::isItemFilteredAtURL(const BVURLPtr& url) {
    // A null URL counts as filtered, so callers never get a null item through.
    if (!url) return true;
    const std::string& path = url->path();
    if (knowledgeBase_) {
        if (knowledgeBase_->isIgnoreItem(path)) return true;
        std::string extension = BVLAOFContentTypes::pathExtension(path);
        // The extension is passed as it appears in the path, not lowercased. Files with no
        // extension skip this lookup.
        if (!extension.empty() && knowledgeBase_->isIgnoreItem("." + extension)) return true;
    }
    return isInExcludedLocation(path);
}
