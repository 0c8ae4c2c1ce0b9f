/*
 * Measures the allocated space of one folder entry: a non-folder answers its own allocated bytes,
 * while a folder is reopened without following links, checked to be the same item, and walked in
 * parallel by folderSize. Workers add block counts into their own totals and share a mutex-guarded
 * set, so an inode with several hard links counts once; the folder's own blocks are added at the
 * end.
 */
#include "Foundation/FileSystem/QLFileSizer.h"

#include <fcntl.h>

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "Foundation/FileSystem/BVDirectoryWalker.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/Core/BVThreadSafety.h"

namespace {

struct InodeKey {
    uint64_t device, inode;
    bool operator==(const InodeKey&) const = default;
};
struct InodeHash {
    size_t operator()(const InodeKey& k) const { return std::hash<uint64_t>{}(k.inode * 31 + k.device); }
};

// The folder's own blocks and everything below it, each hard-linked inode once.
uint64_t folderSize(BVFd fd, const BVFileIdentity& folder, const std::string& path, unsigned threads) {
    // The walk starts at a folder already opened and checked, and opens everything else beneath
    // it, where no anchor plays a part: a resolver of its own, with none, is enough.
    const BVSafeResolver beneath(std::vector<std::string>{}, std::vector<std::string>{});
    BVDirectoryWalker walker(threads, beneath);
    // Padded per-worker totals, so workers do not share a cache line.
    struct alignas(64) Total {
        uint64_t bytes = 0;
    };
    std::vector<Total> totals(walker.threadCount());
    BVMutex linksMutex;
    std::unordered_set<InodeKey, InodeHash> seenLinks;
    walker.walkOpened(std::move(fd), folder, path, [&](unsigned worker, const BVWalkEntry& e) {
        const struct statx& st = e.status;
        if (!S_ISDIR(st.stx_mode) && st.stx_nlink > 1) {
            InodeKey key{(uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor, st.stx_ino};
            BVLockGuard lock(linksMutex);
            // The first name seen of an inode whose link count is above one counts; later names of
            // it return early without adding bytes. Folders skip this check.
            if (!seenLinks.insert(key).second) return true;
        }
        // stx_blocks counts 512-byte units whatever the file system's block size, e.g. 8 blocks
        // give 4096 bytes.
        totals[worker].bytes += st.stx_blocks * 512;
        return true;
    });
    uint64_t sum = folder.allocatedBytes;
    for (const auto& t : totals) sum += t.bytes;
    return sum;
}

}  // namespace

namespace QLFileSizer {

uint64_t itemSizeInFolder(int folderFd, const BVFileIdentity& folder, const std::string& folderPath,
                          const std::string& name, unsigned threads) {
    auto item = BVIdentityAt(folderFd, name.c_str());
    if (!item || item->isOtherMountThan(folder)) return 0;
    if (!item->isDirectory()) return item->allocatedBytes;
    BVFd fd(::openat(folderFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto opened = fd ? BVIdentityAt(fd.get(), "") : std::nullopt;
    // The folder is reopened by name, so the opened descriptor's identity must match the one first
    // read; if the entry was swapped in between, it measures 0.
    if (!opened || !opened->isSameItem(*item)) return 0;
    return folderSize(std::move(fd), *opened, BVFileIO::appendPathComponent(folderPath, name), threads);
}

std::string nonLocalizedDisplayItemSizeFromSize(uint64_t size) {
    if (size == 0) return "Zero KB";
    if (size < 1000) return std::to_string(size) + " bytes";
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(size);
    int unit = -1;
    while (value >= 1000 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    // Values of three digits, and kilobytes, print without decimals: 12,345 gives 12 KB,
    // 123,456,789 gives 123 MB, and 1,500,000 gives 1.5 MB.
    if (value >= 100 || unit == 0) std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace QLFileSizer
