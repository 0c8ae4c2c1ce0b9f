/*
 * Holds one table from lowercase extension to content type and derives from it the type set, the
 * extension list and the type for a name. `searchFilesWithTypes` walks each scope in turn with
 * `BVDirectoryWalker` on `threads_` threads: folders go through the pruning test, and regular
 * files whose names map to a wanted type are examined again with statx and collected under a
 * mutex. `answer` then sorts what was found and drops images the in-use sources report, and the
 * locate search reuses it so both searches answer in the same shape.
 */
#include "SystemJunkModule/BVDiskImageWalkSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <map>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/FileSystem/BVDirectoryWalker.h"

namespace {

// Being a `std::map`, the table iterates in key order (dmg, img, iso, qcow2, vdi, vmdk), which
// `extensions` relies on; three extensions share one type, so `contentTypes` holds four types.
const std::map<std::string, std::string>& typesByExtension() {
    static const std::map<std::string, std::string> table = {
        {"dmg", "com.apple.disk-image-udif"},
        {"iso", "public.iso-image"},
        {"img", "public.disk-image"},
        {"qcow2", "public.virtual-machine-disk"},
        {"vdi", "public.virtual-machine-disk"},
        {"vmdk", "public.virtual-machine-disk"},
    };
    return table;
}

using Found = BVDiskImageWalkSearch::Image;

}  // namespace

BVDiskImageWalkSearch::BVDiskImageWalkSearch(std::shared_ptr<const BVPaths> paths, std::vector<std::string> scopes,
                                             std::vector<BVFilesInUseSourcePtr> inUse, FolderPruning pruning, unsigned threads)
    : paths_(std::move(paths)),
      scopes_(std::move(scopes)),
      inUse_(std::move(inUse)),
      pruning_(std::move(pruning)),
      threads_(threads) {}

const std::set<std::string>& BVDiskImageWalkSearch::contentTypes() {
    // Built once on first use; the language makes that first initialisation safe when several
    // threads call at once.
    static const std::set<std::string> types = [] {
        std::set<std::string> all;
        for (const auto& [extension, type] : typesByExtension()) all.insert(type);
        return all;
    }();
    return types;
}

std::vector<std::string> BVDiskImageWalkSearch::extensions() {
    std::vector<std::string> all;
    for (const auto& [extension, type] : typesByExtension()) all.push_back(extension);
    return all;
}

std::string BVDiskImageWalkSearch::contentTypeForName(const std::string& name) {
    // The last dot decides: "a.tar.ISO" is lowercased to "iso" and gives public.iso-image. A name
    // starting with its only dot (".iso") has no extension, and "disk." looks up "" and gives "".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    auto it = typesByExtension().find(BVASCIILowercase(name.substr(dot + 1)));
    return it == typesByExtension().end() ? std::string() : it->second;
}

BVMetadataSearchResult BVDiskImageWalkSearch::searchFilesWithTypes(const std::set<std::string>& types,
                                                                   const BVProgressPtr& progress) {
    auto shouldStop = [&] {
        if (!progress) return false;
        progress->sleepThreadWhilePaused();
        return progress->isCancelled();
    };
    std::vector<Found> found;
    BVMutex mutex;
    // Names decide: only the few files named like images are examined (statx), not every entry.
    BVDirectoryWalker walker(threads_, paths_->resolver());
    walker.setTypesOnly(true);
    for (const auto& scope : scopes_) {
        if (shouldStop()) break;
        walker.walk(
            scope,
            [&](unsigned, const BVWalkEntry& entry) {
                // A folder the pruning test rejects gets false, so the walker does not descend
                // into it; without a pruning test every folder is entered.
                if (entry.isDirectory()) return !(pruning_ && pruning_(entry.path()));
                // The listing's own type is checked first, so only regular files reach the name
                // lookup.
                if (!S_ISREG(entry.status.stx_mode)) return true;
                std::string type = contentTypeForName(entry.name);
                if (type.empty() || !types.count(type)) return true;
                struct statx file {}, folder {};
                unsigned mask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;
                // The file is looked at again without following a link or triggering an automount,
                // in case it changed since it was listed. The second call reads the folder's own
                // mount id through its descriptor; any failure, or a file that is no longer
                // regular, is skipped.
                if (::statx(entry.folderFd, entry.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &file) != 0 ||
                    ::statx(entry.folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0 || !S_ISREG(file.stx_mode))
                    return true;
                // A file bind-mounted into the home belongs to another file system's tree.
                bool otherMount = (file.stx_mask & STATX_MNT_ID) && (folder.stx_mask & STATX_MNT_ID) && file.stx_mnt_id != folder.stx_mnt_id;
                if (otherMount) return true;
                // The key is device and inode, which the in-use sources are matched against.
                // stx_blocks counts 512-byte units, so 2048 blocks give 1,048,576 allocated bytes.
                Found f{entry.path(), type, {uint64_t(makedev(file.stx_dev_major, file.stx_dev_minor)), uint64_t(file.stx_ino)},
                        uint64_t(file.stx_size), uint64_t(file.stx_blocks) * 512};
                // The callback can run on several walker threads at once, so appends are
                // serialised.
                BVLockGuard lock(mutex);
                found.push_back(std::move(f));
                return true;
            },
            shouldStop);
    }
    // A cancelled walk still answers the images found before it stopped.
    return answer(std::move(found), inUse_);
}

BVMetadataSearchResult BVDiskImageWalkSearch::answer(std::vector<Image> found, const std::vector<BVFilesInUseSourcePtr>& inUseSources) {
    std::set<BVFileKey> inUse;
    // When nothing was found the in-use sources are not asked at all.
    if (!found.empty())
        for (const auto& source : inUseSources) inUse.merge(source->filesInUse());
    // Plain string comparison, so the order is byte-wise ("B" before "a").
    std::sort(found.begin(), found.end(), [](const Image& a, const Image& b) { return a.path < b.path; });
    BVMetadataSearchResult result;
    for (auto& f : found) {
        if (inUse.count(f.key)) continue;
        result.add(f.type, std::make_shared<BVDictionaryMetadataItem>(BVDictionary{
                               {kBVMDItemPath, BVValue(f.path)},
                               {kBVMDItemContentType, BVValue(f.type)},
                               {kBVMDItemFSSize, BVValue(f.length)},
                               {kBVMDItemPhysicalSize, BVValue(f.allocated)},
                           }));
    }
    return result;
}
