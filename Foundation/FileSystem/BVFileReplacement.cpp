/*
 * Reads and replaces one plain file, always acting by name inside its folder opened through the
 * resolver. statChild and singleLink form the shared gate: no link, only a regular file, and no
 * other hard links. replaceFile writes a hidden temporary beside the file, flushes it, re-checks
 * that the name still holds the same inode, and renames the temporary over it. Any failure after
 * the temporary is created removes it.
 */
#include "Foundation/FileSystem/BVFileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "Foundation/FileSystem/BVFd.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileIdentity.h"
#include "Foundation/FileSystem/BVSafeResolver.h"

namespace {

// The folder of `path`, opened safely, and the file's name in it.
BVFd openParent(const BVSafeResolver& resolver, const std::string& path, std::string& name, BVError* error) {
    auto candidate = BVSafeResolver::candidatePath(path, error);
    if (!candidate) return BVFd();
    name = BVFileIO::lastPathComponent(*candidate);
    BVFileIdentity identity;
    return resolver.openFolder(BVFileIO::parentPath(*candidate), O_RDONLY, &identity, error);
}

bool statChild(int folder, const std::string& name, const std::string& path, struct stat& st, BVError* error) {
    // AT_SYMLINK_NOFOLLOW describes the entry itself, so a link is seen as a link and refused
    // rather than judged by its target.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        BVSetError(error, BVError::fromErrno(errno, path));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        BVSetError(error, BVError::fromErrno(ELOOP, path, "is a symbolic link"));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        BVSetError(error, BVError::fromErrno(EINVAL, path, "is not a plain file"));
        return false;
    }
    return true;
}

bool singleLink(const struct stat& st, const std::string& path, BVError* error) {
    if (st.st_nlink <= 1) return true;
    BVSetError(error, BVError::fromErrno(EMLINK, path, "has other hard links, which would keep the old content"));
    return false;
}

bool writeAll(int fd, const std::string& contents) {
    size_t written = 0;
    while (written < contents.size()) {
        // write may take fewer bytes than asked, so the loop resumes at the offset reached. EINTR
        // retries; any other error returns with errno left for the caller.
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += size_t(n);
    }
    return true;
}

}  // namespace

namespace BVFileReplacement {

bool readFile(const BVSafeResolver& resolver, const std::string& path, std::string& contents, size_t maximumBytes,
              BVError* error) {
    std::string name;
    BVFd folder = openParent(resolver, path, name, error);
    if (!folder) return false;
    // O_NOFOLLOW refuses a link in the last name, and O_NONBLOCK keeps the open from waiting on a
    // pipe. The fstat then checks the object actually opened.
    BVFd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        BVSetError(error, BVError::fromErrno(errno, path));
        return false;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        BVSetError(error, BVError::fromErrno(EINVAL, path, "is not a plain file"));
        return false;
    }
    if (uint64_t(st.st_size) > maximumBytes) {
        BVSetError(error, BVError::fromErrno(EFBIG, path, "is too large to read"));
        return false;
    }
    // Cleared only after the checks, so an early refusal leaves the caller's string as it was; a
    // later read error leaves it partly filled.
    contents.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            BVSetError(error, BVError::fromErrno(errno, path));
            return false;
        }
        if (n == 0) break;
        contents.append(buffer, size_t(n));
        // Checked again as bytes arrive, since the file can grow after the fstat: with a limit of
        // 100 and st_size 80, a file grown to 120 fails once the total passes 100.
        if (contents.size() > maximumBytes) {
            BVSetError(error, BVError::fromErrno(EFBIG, path, "is too large to read"));
            return false;
        }
    }
    return true;
}

bool checkReplaceable(const BVSafeResolver& resolver, const std::string& path, BVError* error) {
    std::string name;
    BVFd folder = openParent(resolver, path, name, error);
    if (!folder) return false;
    struct stat st {};
    if (!statChild(folder.get(), name, path, st, error) || !singleLink(st, path, error)) return false;
    // Replacing creates and renames an entry in the folder, so write access to the folder itself
    // is tested, with the effective ids.
    if (::faccessat(folder.get(), ".", W_OK, AT_EACCESS) != 0) {
        BVSetError(error, BVError::fromErrno(errno, path, "cannot be replaced in its folder"));
        return false;
    }
    return true;
}

bool replaceFile(const BVSafeResolver& resolver, const std::string& path, const std::string& contents, BVError* error) {
    std::string name;
    BVFd folder = openParent(resolver, path, name, error);
    if (!folder) return false;
    struct stat before {};
    if (!statChild(folder.get(), name, path, before, error) || !singleLink(before, path, error)) return false;
    std::random_device random;
    // A hidden name in the same folder keeps the rename on one file system. O_EXCL makes creation
    // fail rather than reuse a name that exists.
    std::string temporary = "." + name + ".brenvik-" + std::to_string(random());
    BVFd file(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       before.st_mode & 07777));
    if (!file) {
        BVSetError(error, BVError::fromErrno(errno, BVFileIO::appendPathComponent(BVFileIO::parentPath(path), temporary)));
        return false;
    }
    // Closes and unlinks the temporary, leaving the original in place, and reports against the
    // file's path.
    auto discard = [&](int code, const std::string& what) {
        file.reset();
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        BVSetError(error, BVError::fromErrno(code, path, what));
        return false;
    };
    // The mode given at creation is narrowed by the umask; the old file's mode is what it keeps.
    if (::fchmod(file.get(), before.st_mode & 07777) != 0) return discard(errno, "cannot keep its permissions");
    // Only root can give a file to another owner; other callers leave their own ids on the new
    // file.
    if (::geteuid() == 0 && ::fchown(file.get(), before.st_uid, before.st_gid) != 0) return discard(errno, "cannot keep its owner");
    if (!writeAll(file.get(), contents)) return discard(errno, "cannot write its new content");
    // Flushed before the rename, so the name never points at content not yet on disk.
    if (::fsync(file.get()) != 0) return discard(errno, "cannot flush its new content");
    struct stat now {};
    // The name is checked again just before the rename: if another file took its place since the
    // first stat, the temporary is discarded instead.
    if (!statChild(folder.get(), name, path, now, error)) return discard(ENOENT, "vanished while it was rewritten");
    if (now.st_dev != before.st_dev || now.st_ino != before.st_ino) return discard(ESTALE, "was replaced while it was rewritten");
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) return discard(errno, "cannot be replaced");
    // The temporary's descriptor is closed, then the folder is flushed so that the rename itself
    // is recorded.
    file.reset();
    ::fsync(folder.get());
    return true;
}

}  // namespace BVFileReplacement
