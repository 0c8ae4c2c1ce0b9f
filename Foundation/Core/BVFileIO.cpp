/*
 * Wraps POSIX calls for reading and writing whole files and for making folder trees, and adds
 * string helpers for slash-separated paths. The I/O functions return false on failure and fill the
 * optional error through the local failure helpers, which turn an errno into a POSIX error
 * prefixed with the action tried. A write goes to a temporary file that is then renamed into
 * place. createDirectories uses parentPath to walk up until it reaches a folder that exists. The
 * path helpers work on text alone and never touch the file system.
 */
#include "Foundation/Core/BVFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace {
// The error of `code` about `path`, led by what was being done: "cannot open PATH: reason".
// `what` is a plain C string, so nothing is allocated between the failed call and the read of errno.
BVError failure(const char* what, const std::string& path, int code = errno) {
    return BVError::fromErrno(code, path).withContext(std::string(what) + " ");
}
BVError failure(const char* what, const std::string& path, int code, const std::string& reason) {
    return BVError::fromErrno(code, path, reason).withContext(std::string(what) + " ");
}
}  // namespace

namespace BVFileIO {

bool readFile(const std::string& path, std::string& contents, size_t maximumBytes, BVError* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        BVSetError(error, failure("cannot open", path));
        return false;
    }
    struct stat st {};
    // This check runs first so a folder gets a plain "is a folder" error instead of whatever read
    // would report. If fstat itself fails, the read is still attempted.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        BVSetError(error, failure("cannot read", path, EISDIR, "is a folder"));
        return false;
    }
    contents.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The error is built before close so that errno still holds read's failure.
            BVSetError(error, failure("cannot read", path));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // The size is tested before appending, so contents never grows past maximumBytes. A file
        // of exactly maximumBytes is accepted; one byte more fails with EFBIG, leaving contents
        // with only what was read so far.
        if (contents.size() + size_t(n) > maximumBytes) {
            BVSetError(error, BVError::withDescription(BVPOSIXErrorDomain, EFBIG,
                                                       "file " + path + " is larger than " + std::to_string(maximumBytes) + " bytes"));
            ::close(fd);
            return false;
        }
        contents.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& contents, BVError* error) {
    std::random_device rd;
    // The temporary file sits beside the target, so it is on the same file system, which rename
    // needs in order to replace path in one step.
    std::string temporary = path + ".tmp" + std::to_string(rd());
    // O_EXCL fails instead of reusing a file that already has this name, and that failure is
    // returned, not retried.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        BVSetError(error, failure("cannot create", temporary));
        return false;
    }
    size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            BVSetError(error, failure("cannot write", temporary));
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += size_t(n);
    }
    // fsync puts the bytes on disk before the rename makes them visible under path. close is
    // checked too because it can report a deferred write error.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        BVSetError(error, failure("cannot flush", temporary));
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        BVSetError(error, failure("cannot replace", path));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool createDirectories(const std::string& path, BVError* error) {
    if (path.empty()) return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        BVSetError(error, failure("cannot create folder", path, ENOTDIR, "a file is in the way"));
        return false;
    }
    std::string parent = parentPath(path);
    // Parents are made first, from the top down. The recursion ends at "/", whose parent is
    // itself, or at any existing folder such as "." for a relative name.
    if (parent != path && !createDirectories(parent, error)) return false;
    // EEXIST is tolerated because the folder may have been made elsewhere since the stat.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        BVSetError(error, failure("cannot create folder", path));
        return false;
    }
    return true;
}

std::string parentPath(const std::string& path) {
    // Trailing slashes are skipped first, except for a lone "/". So "/a/b/" gives "/a", "/a" gives
    // "/", and "a" gives ".".
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastPathComponent(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

std::string pathExtension(const std::string& path) {
    std::string name = lastPathComponent(path);
    size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".bashrc" gives "", and "x.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

std::string appendPathComponent(const std::string& base, const std::string& component) {
    if (base.empty()) return component;
    std::string c = component;
    while (!c.empty() && c.front() == '/') c.erase(c.begin());
    if (base.back() == '/') return base + c;
    return base + "/" + c;
}

std::optional<std::string> lexicallyNormalPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 1;
    // The bound is <= so that the text after the final slash is read too. Empty and "." parts are
    // dropped, and ".." pops one part, or nothing at the root: "/a//./b/../c/" gives "/a/c", and
    // "/.." gives "/".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? std::string("/") : out;
}

bool isPathInside(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    // Checking the character after the prefix keeps "/ab" from counting as inside "/a". The root
    // contains every absolute path except itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace BVFileIO
