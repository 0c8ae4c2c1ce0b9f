// BVDiskImageWalkSearch: the metadata search for disk images on linux, where there is no
// index: a walk of the scopes (BVDirectoryWalker: links are never followed, other mounts never
// entered, files bind-mounted in left out) for regular files whose name ends in a disk-image
// extension, compared without case; only files so named are examined.
// Images in use are left out: those attached to a loop device and those a process holds open
// (the sources are handed in, so tests can stand in for them); so are folders the pruning test
// rejects. Items carry the path ("kMDItemPath"), the content type, the file's length
// ("kMDItemFSSize") and its allocated bytes ("kMDItemPhysicalSize"), and are answered in path
// order. One search object runs one search at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVFilesInUse.h"
#include "Foundation/Platform/BVMetadataSearch.h"

class BVDiskImageWalkSearch final : public BVMetadataSearch {
public:
    // Answers true when the folder at `path` (and everything in it) is to be left out.
    using FolderPruning = std::function<bool(const std::string& path)>;

    // The scopes' folders are opened through the resolver of `paths`.
    BVDiskImageWalkSearch(std::shared_ptr<const BVPaths> paths, std::vector<std::string> scopes,
                          std::vector<BVFilesInUseSourcePtr> inUse, FolderPruning pruning = {}, unsigned threads = 0);

    // The content types this search can find, one per extension family.
    static const std::set<std::string>& contentTypes();
    // The extensions of disk-image names, lowercase, without the dot, in order.
    static std::vector<std::string> extensions();
    // The content type of a file name ("" when it is no disk image).
    static std::string contentTypeForName(const std::string& name);

    BVMetadataSearchResult searchFilesWithTypes(const std::set<std::string>& types, const BVProgressPtr& progress) override;

    // An image a search found, and the answer made of a search's images: those no source says
    // are in use, in path order. Asked after the files were examined, so an image attached or
    // opened meanwhile is still seen as in use.
    struct Image {
        std::string path;
        std::string type;
        BVFileKey key;
        uint64_t length;
        uint64_t allocated;
    };
    static BVMetadataSearchResult answer(std::vector<Image> found, const std::vector<BVFilesInUseSourcePtr>& inUseSources);

private:
    std::shared_ptr<const BVPaths> paths_;
    std::vector<std::string> scopes_;
    std::vector<BVFilesInUseSourcePtr> inUse_;
    FolderPruning pruning_;
    unsigned threads_;
};
