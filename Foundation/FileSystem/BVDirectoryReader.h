// BVDirectoryReader: the entries of a folder the caller opened, read with getdents64 (no libc
// DIR buffering, nothing opened or followed here). The caller chooses how the folder was reached
// (openat2 beneath an anchor, an O_NOFOLLOW walk, or a path in /proc) and keeps the descriptor.
// "." and ".." are left out. An interrupted read is retried; any other failure ends the listing
// and is answered by error(), after the entries read before it.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/FileSystem/BVFd.h"

struct BVDirectoryEntry {
    const char* name;    // valid until the reader's next call of next()
    unsigned char type;  // DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system gives none
    uint64_t inode;
};

class BVDirectoryReader {
public:
    // `folderFd` must be open for reading (not O_PATH) and stay open while entries are read.
    explicit BVDirectoryReader(int folderFd) : fd_(folderFd) {}
    BVDirectoryReader(const BVDirectoryReader&) = delete;
    BVDirectoryReader& operator=(const BVDirectoryReader&) = delete;

    // The next entry; none at the end of the listing or after a failed read.
    [[nodiscard]] std::optional<BVDirectoryEntry> next();
    // 0 when every entry was read; otherwise the errno of the read that failed.
    int error() const { return error_; }

    // A folder of a trusted place (/proc, /sys, the program's own folders) opened by path for
    // reading, as opendir does: links in the path are followed, so never for a candidate.
    [[nodiscard]] static BVFd openTrusted(const std::string& path);

private:
    int fd_;
    int error_ = 0;
    bool finished_ = false;
    long filled_ = 0;
    long offset_ = 0;
    alignas(8) char buffer_[64 * 1024];
};
