/*
 * Reads, writes and inspects files through folders opened by BVSafeResolver, so only the last name
 * of a path is met with a plain *at call, and that call never follows a link. A write goes to a
 * hidden temporary file in the same folder, which is synced and then renamed over the target;
 * missing folders are created first. Links are handled separately. linkTarget classifies a link by
 * where it points and who owns the target. readFileThroughLink reads only a followed link's target
 * and checks the owner again on the file that was read.
 */
#include "Foundation/FileSystem/BVSafeFileIO.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>

#include "Foundation/FileSystem/BVFd.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/FileSystem/BVSafeResolver.h"

namespace {

// Opens `folderPath`, first creating (mode 0700) the folders missing between the deepest one
// that exists and it. A missing anchor (~/.config) is created only inside another anchor that is
// not "/": a missing home is an error, never a new folder.
BVFd openCreatingFolders(const BVSafeResolver& resolver, const std::string& folderPath, BVError* error) {
    std::vector<std::string> missing;
    std::string existing = folderPath;
    BVFd folder;
    // Climbs from folderPath toward "/" until an open succeeds, collecting the names of the
    // folders that were missing on the way.
    for (;;) {
        BVError openError;
        folder = resolver.openFolder(existing, O_RDONLY, nullptr, &openError);
        if (folder) break;
        std::string parent = BVFileIO::parentPath(existing);
        // Only a missing folder is created, never one whose open failed for another reason; parent
        // equals existing only at "/", which ends the climb.
        bool creatable = openError.posixCode() == ENOENT && parent != existing;
        // A missing anchor is created only when the anchor above its parent is not "/" and
        // contains it. When the anchor above is "/", as for a missing home, the open error is
        // returned instead.
        if (creatable && resolver.anchorFor(existing) == existing) {
            std::string above = resolver.anchorFor(parent);
            creatable = above != "/" && BVFileIO::isPathInside(existing, above);
        }
        if (!creatable) {
            BVSetError(error, openError);
            return BVFd();
        }
        missing.push_back(BVFileIO::lastPathComponent(existing));
        existing = parent;
    }
    // Folders are created from the shallowest missing one down. EEXIST is accepted, so a folder
    // made meanwhile by someone else is used as it is.
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        if (::mkdirat(folder.get(), name->c_str(), 0700) != 0 && errno != EEXIST) {
            BVSetError(error, BVError::fromErrno(errno, BVFileIO::appendPathComponent(existing, *name)));
            return BVFd();
        }
        existing = BVFileIO::appendPathComponent(existing, *name);
        // Each new folder is opened again through the resolver rather than by name relative to its
        // parent, so it passes the same checks as any other folder.
        folder = resolver.openFolder(existing, O_RDONLY, nullptr, error);
        if (!folder) return BVFd();
    }
    return folder;
}

// True when ".." follows a real name: "a/../b" and "/x/../y" give true, "../x" and "./../x" give
// false. The text must not be empty, because text[0] is read.
bool hasInnerParentStep(const std::string& text) {
    bool named = false;
    size_t start = text[0] == '/' ? 1 : 0;
    // The loop runs one step past the last slash so that the final component is looked at too;
    // empty components from "//" or a trailing slash are ignored.
    while (start <= text.size()) {
        size_t end = std::min(text.find('/', start), text.size());
        std::string part = text.substr(start, end - start);
        if (part == ".." && named) return true;
        if (!part.empty() && part != "." && part != "..") named = true;
        start = end + 1;
    }
    return false;
}

}  // namespace

namespace BVSafeFileIO {

bool readFile(const BVSafeResolver& resolver, const std::string& path, std::string& contents, size_t maximumBytes,
              BVError* error, uid_t* owner) {
    auto normal = BVSafeResolver::candidatePath(path, error);
    if (!normal) return false;
    // The parent is opened as O_PATH only to anchor the openat of the last name.
    BVFd folder = resolver.openFolder(BVFileIO::parentPath(*normal), O_PATH, nullptr, error);
    if (!folder) return false;
    // O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps the open from waiting on a pipe
    // put there.
    BVFd fd(::openat(folder.get(), BVFileIO::lastPathComponent(*normal).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        BVSetError(error, BVError::fromErrno(errno, *normal));
        return false;
    }
    struct stat st {};
    // A failed fstat is reported the same way as a non-regular file, as EINVAL.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        BVSetError(error, BVError::fromErrno(EINVAL, *normal, "not a regular file"));
        return false;
    }
    // The owner is that of the file actually opened, which readFileThroughLink relies on.
    if (owner) *owner = st.st_uid;
    contents.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            BVSetError(error, BVError::fromErrno(errno, *normal));
            return false;
        }
        if (n == 0) return true;
        // The limit is checked before appending, so a file of exactly maximumBytes is read whole.
        // With a limit of 10, a first read of 16 bytes fails with EFBIG, and contents keeps only
        // what earlier reads appended.
        if (contents.size() + size_t(n) > maximumBytes) {
            BVSetError(error, BVError::fromErrno(EFBIG, *normal, "larger than " + std::to_string(maximumBytes) + " bytes"));
            return false;
        }
        contents.append(buffer, size_t(n));
    }
}

bool writeFileAtomically(const BVSafeResolver& resolver, const std::string& path, const std::string& contents,
                         BVError* error) {
    auto normal = BVSafeResolver::candidatePath(path, error);
    if (!normal) return false;
    std::string folderPath = BVFileIO::parentPath(*normal);
    BVFd folder = openCreatingFolders(resolver, folderPath, error);
    if (!folder) return false;
    std::string name = BVFileIO::lastPathComponent(*normal);
    // The temporary is hidden and sits in the target's own folder, so the rename stays within one
    // file system; the random number keeps concurrent writers from choosing the same name.
    std::string temporary = "." + name + ".brenvik-" + std::to_string(std::random_device{}());
    // O_EXCL makes the open fail if anything, a link included, already has that name, instead of
    // writing into it; the mode is still reduced by the umask.
    BVFd fd(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        BVSetError(error, BVError::fromErrno(errno, BVFileIO::appendPathComponent(folderPath, temporary)));
        return false;
    }
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = ::write(fd.get(), contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress is an error too, and the temporary is then removed so no
        // partial file is left behind.
        if (n <= 0) {
            BVSetError(error, BVError::fromErrno(errno ? errno : EIO, *normal));
            ::unlinkat(folder.get(), temporary.c_str(), 0);
            return false;
        }
        done += size_t(n);
    }
    // The file is synced before the rename so the target name only ever points at complete
    // content. On failure the old file stays and the temporary is removed.
    if (::fsync(fd.get()) != 0 || ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        BVSetError(error, BVError::fromErrno(errno, *normal));
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

bool isImmutable(const BVSafeResolver& resolver, const std::string& path) {
    auto normal = BVSafeResolver::candidatePath(path, nullptr);
    if (!normal) return false;
    BVFd folder = resolver.openFolder(BVFileIO::parentPath(*normal), O_PATH, nullptr, nullptr);
    if (!folder) return false;
    BVFd fd(::openat(folder.get(), BVFileIO::lastPathComponent(*normal).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    int flags = 0;
    // Any failure along the way, from a bad path to a file system without these flags, answers
    // false.
    return fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
}

BVLinkTarget linkTarget(const BVPaths& paths, const std::string& path, const std::vector<std::string>& places) {
    BVLinkTarget link;
    auto normal = BVSafeResolver::candidatePath(path, nullptr);
    if (!normal) return link;
    std::string folderPath = BVFileIO::parentPath(*normal), name = BVFileIO::lastPathComponent(*normal);
    BVFd folder = paths.resolver().openFolder(folderPath, O_PATH, nullptr, nullptr);
    struct stat st {};
    // Anything that is not a link, or whose folder or entry cannot be looked at, is returned with
    // the link left at its default.
    if (!folder || ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return link;
    auto refuse = [&](const std::string& reason) {
        link.kind = BVLinkTarget::Kind::Refused;
        // The reason names the target once it is known, and "something" before that.
        link.reason = *normal + " is a link to " + (link.target.empty() ? std::string("something") : link.target) + ", " + reason;
        return link;
    };
    char buffer[PATH_MAX];
    ssize_t n = ::readlinkat(folder.get(), name.c_str(), buffer, sizeof buffer - 1);
    // An empty or unreadable link is refused.
    if (n <= 0) return refuse("which cannot be read");
    std::string text(buffer, size_t(n));
    // A link to /dev/null is reported as masking the file and is not followed.
    if (text == "/dev/null") {
        link.target = text;
        return refuse("which masks it");
    }
    std::string target = text;
    // A relative link is taken from the link's own folder. An absolute one already under the home
    // or the root prefix is kept as it is; any other gets the root prefix, so with root "/fx",
    // "/etc/x" becomes "/fx/etc/x".
    if (text[0] != '/') target = folderPath + "/" + text;
    else if (!BVFileIO::isPathInside(text, paths.home()) && (paths.root().empty() || !BVFileIO::isPathInside(text, paths.root())))
        target = paths.systemPath(text);
    // If the target cannot be normalised, the joined path is used as it is.
    link.target = BVFileIO::lexicallyNormalPath(target).value_or(target);
    // ".." after a name would be resolved by the system through that name, which may be a link.
    if (hasInnerParentStep(text)) return refuse("whose path steps back after a name");
    bool inHome = BVFileIO::isPathInside(link.target, paths.home());
    bool inPlace = std::any_of(places.begin(), places.end(), [&](const std::string& p) { return BVFileIO::isPathInside(link.target, p); });
    BVError error;
    BVFd targetFolder = paths.resolver().openFolder(BVFileIO::parentPath(link.target), O_PATH, nullptr, &error);
    struct stat ts {};
    // code is the errno from opening the target's folder or from looking at its last name, and 0
    // when both succeeded.
    int code = !targetFolder ? error.posixCode()
               : ::fstatat(targetFolder.get(), BVFileIO::lastPathComponent(link.target).c_str(), &ts, AT_SYMLINK_NOFOLLOW) != 0 ? errno
                                                                                                                            : 0;
    // A missing target is reported as dangling before the place checks, so a link pointing outside
    // the allowed places is still dangling when nothing is there.
    if (code == ENOENT || code == ENOTDIR) {
        link.kind = BVLinkTarget::Kind::Dangling;
        link.reason = *normal + " is a link to " + link.target + ", which does not exist";
        return link;
    }
    if (!inHome && !inPlace) return refuse("outside the home and the system's start-up folders");
    if (!targetFolder) return refuse("which is not read: " + error.localizedDescription());
    if (code != 0) return refuse("which is not read: " + BVError::fromErrno(code).localizedDescription());
    if (S_ISLNK(ts.st_mode)) return refuse("which is a link itself");
    if (!S_ISREG(ts.st_mode)) return refuse("which is not a regular file");
    // Files of the effective user are always accepted, and root-owned files only outside the home.
    // A root-owned file under /etc that lies in places is followed, while a root-owned file in the
    // home is refused.
    if (ts.st_uid != ::geteuid() && (inHome || ts.st_uid != 0)) return refuse("which belongs to another user");
    link.kind = BVLinkTarget::Kind::Followed;
    return link;
}

bool readFileThroughLink(const BVPaths& paths, const std::string& path, const std::vector<std::string>& places,
                         std::string& contents, size_t maximumBytes, BVLinkTarget& link, BVError* error) {
    link = linkTarget(paths, path, places);
    switch (link.kind) {
    // When the path is not a link, the path itself is read with the usual checks.
    case BVLinkTarget::Kind::NotALink: return readFile(paths.resolver(), path, contents, maximumBytes, error);
    case BVLinkTarget::Kind::Dangling: BVSetError(error, BVError::fromErrno(ENOENT, {}, link.reason)); return false;
    // A refused link is reported as ELOOP and carries the reason.
    case BVLinkTarget::Kind::Refused: BVSetError(error, BVError::fromErrno(ELOOP, {}, link.reason)); return false;
    case BVLinkTarget::Kind::Followed: break;
    }
    uid_t owner = 0;
    // The target is read again through the resolver, which also returns the owner of the file
    // actually opened.
    if (!readFile(paths.resolver(), link.target, contents, maximumBytes, error, &owner)) return false;
    // The target may have been replaced since it was looked at: its owner is checked on what was read.
    if (owner != ::geteuid() && (BVFileIO::isPathInside(link.target, paths.home()) || owner != 0)) {
        // Cleared so that nothing read from a file of another user is handed back.
        contents.clear();
        BVSetError(error, BVError::fromErrno(EPERM, link.target, "belongs to another user"));
        return false;
    }
    return true;
}

}  // namespace BVSafeFileIO
