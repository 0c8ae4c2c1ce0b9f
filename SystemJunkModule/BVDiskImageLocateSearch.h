// BVDiskImageLocateSearch: the metadata search for disk images on linux where the system's
// file-name index is usable: one run of the index's tool (plocate, else mlocate's locate) for
// names ending in a disk-image extension, compared without case, instead of a walk of the home.
//
// The index is the system's, written by a daily job as root, so what it lists is only a hint:
// each hit is kept to the scopes, to folders the pruning test accepts, and then checked on disk
// the way the walk would see it. Its folder is opened through the paths' resolver (so a link in
// any component below the anchor, or a mount crossed on the way, leaves it out), every folder
// between the scope and the file must be readable (the walk could not list it otherwise), and
// the file itself must still be a regular file on its folder's mount. Images in use are left out
// from the same sources as the walk's. The answer has the walk's shape (BVDiskImageWalkSearch):
// the same keys, content types and sizes, in path order.
//
// A run that fails, times out or cannot start answers what the fallback search (the walk)
// answers for that scan, and says so in the log. One search object runs one search at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Core/BVValue.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVFilesInUse.h"
#include "Foundation/Platform/BVMetadataSearch.h"
#include "Foundation/Platform/BVTaskRunner.h"
#include "SystemJunkModule/BVDiskImageWalkSearch.h"

class BVDiskImageLocateSearch final : public BVMetadataSearch {
public:
    // A file-name index: the tool that answers queries and the database it reads.
    struct Index {
        std::string tool;
        std::string database;
    };

    // The system's indexes in the order they are preferred: plocate's, then mlocate's (both
    // under the paths' root prefix).
    static std::vector<Index> systemIndexes(const BVPaths& paths);
    // The first index whose tool is an executable file and whose database was written less than
    // a day before `now`; none when no index is usable.
    static std::optional<Index> usableIndex(const std::vector<Index>& indexes, BVDate now);
    // The expression asked of the tool: every disk-image extension, anchored at the name's end.
    static std::string pattern();

    BVDiskImageLocateSearch(std::shared_ptr<const BVPaths> paths, std::vector<std::string> scopes,
                            std::vector<BVFilesInUseSourcePtr> inUse, BVDiskImageWalkSearch::FolderPruning pruning,
                            BVTaskRunnerPtr runner, Index index, BVMetadataSearchPtr fallback, double timeoutSeconds = 120);

    BVMetadataSearchResult searchFilesWithTypes(const std::set<std::string>& types, const BVProgressPtr& progress) override;

private:
    std::shared_ptr<const BVPaths> paths_;
    std::vector<std::string> scopes_;
    std::vector<BVFilesInUseSourcePtr> inUse_;
    BVDiskImageWalkSearch::FolderPruning pruning_;
    BVTaskRunnerPtr runner_;
    Index index_;
    BVMetadataSearchPtr fallback_;
    double timeoutSeconds_;
};
