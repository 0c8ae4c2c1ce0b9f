/*
 * Lists the entries of a folder descriptor. getdents64 fills a 64 KiB buffer with records, and
 * next hands them out one at a time, refilling the buffer when it is used up. finished_ latches at
 * the end of the listing or on a failure, so later calls return nothing.
 */
#include "Foundation/FileSystem/BVDirectoryReader.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The record getdents64 fills in.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

}  // namespace

std::optional<BVDirectoryEntry> BVDirectoryReader::next() {
    for (;;) {
        while (offset_ < filled_) {
            auto* d = reinterpret_cast<const LinuxDirent64*>(buffer_ + offset_);
            // Records vary in length with their names, so d_reclen gives the step to the next
            // record.
            offset_ += d->d_reclen;
            if (!isDotOrDotDot(d->d_name)) return BVDirectoryEntry{d->d_name, d->d_type, d->d_ino};
        }
        if (finished_) return std::nullopt;
        long n = ::syscall(SYS_getdents64, fd_, buffer_, sizeof buffer_);
        if (n < 0) {
            // A read interrupted by a signal is retried without ending the listing.
            if (errno == EINTR) continue;
            error_ = errno;
            finished_ = true;
            return std::nullopt;
        }
        if (n == 0) {
            finished_ = true;
            return std::nullopt;
        }
        filled_ = n;
        offset_ = 0;
    }
}

BVFd BVDirectoryReader::openTrusted(const std::string& path) {
    return BVFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}
