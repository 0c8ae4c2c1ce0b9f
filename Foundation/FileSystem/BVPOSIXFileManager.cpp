/*
 * Opens folders for the removal code as O_PATH descriptors reached through the paths' resolver.
 * Each one is wrapped in a POSIXFolder, which lists, inspects, removes, empties and opens its
 * entries by name with *at calls on that descriptor. openFolder can insist that the folder is
 * still a given item. itemSizeAtPath sizes one entry relative to its opened parent.
 */
#include "Foundation/FileSystem/BVPOSIXFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/FileSystem/QLFileSizer.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/FileSystem/BVTreeRemoval.h"

namespace {

// Holds the folder's O_PATH descriptor together with the path and identity it had when opened.
// Every child call works relative to the descriptor, not the path, so a later rename of the path
// does not redirect them.
class POSIXFolder final : public BVFolderHandle {
public:
    POSIXFolder(BVFd fd, std::string path, BVFileIdentity identity)
        : fd_(std::move(fd)), path_(std::move(path)), identity_(identity) {}

    const std::string& path() const override { return path_; }
    const BVFileIdentity& identity() const override { return identity_; }

    bool childNames(std::vector<std::string>& names, BVError* error) const override {
        names.clear();
        // The handle is an O_PATH descriptor; reading needs the folder opened for reading.
        BVFd fd(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) {
            BVSetError(error, BVError::fromErrno(errno, path_));
            return false;
        }
        BVDirectoryReader reader(fd.get());
        while (auto d = reader.next()) names.emplace_back(d->name);
        if (reader.error()) {
            BVSetError(error, BVError::fromErrno(reader.error(), path_));
            return false;
        }
        // Sorted so callers see a stable order whatever order the directory returns.
        std::sort(names.begin(), names.end());
        return true;
    }

    std::optional<BVFileIdentity> childIdentity(const std::string& name, BVError* error) const override {
        if (!BVTreeRemoval::isEntryName(name)) {
            BVSetError(error, BVError::fromErrno(EINVAL, childPath(name)));
            return std::nullopt;
        }
        auto id = BVIdentityAt(fd_.get(), name.c_str());
        if (!id) BVSetError(error, BVError::fromErrno(errno, childPath(name)));
        return id;
    }

    bool removeChild(const std::string& name, const BVRemovalRequest& request, BVRemovalOutcome& outcome,
                     BVError* error) const override {
        // The folder's identity and path are passed along with its descriptor; what is checked
        // against them is up to BVTreeRemoval.
        return BVTreeRemoval::removeChild(fd_.get(), identity_, path_, name, request, outcome, error);
    }

    bool emptyChild(const std::string& name, const BVRemovalRequest& request, BVRemovalOutcome& outcome,
                    BVError* error) const override {
        return BVTreeRemoval::emptyChild(fd_.get(), identity_, path_, name, request, outcome, error);
    }

    BVFd openChildForReading(const std::string& name, BVError* error) const override {
        std::string full = childPath(name);
        if (!BVTreeRemoval::isEntryName(name)) {
            BVSetError(error, BVError::fromErrno(EINVAL, full));
            return BVFd();
        }
        // O_NONBLOCK: a pipe put where a file was listed must not hang the scan.
        BVFd fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd) {
            BVSetError(error, BVError::fromErrno(errno, full));
            return BVFd();
        }
        // The identity comes from the opened descriptor, so the checks below judge the file that
        // will actually be read, not an entry that may have been swapped after the open.
        auto id = BVIdentityAt(fd.get(), "");
        if (!id || !id->isRegularFile() || id->isOtherMountThan(identity_)) {
            // The error says why: errno when the identity could not be read, a mount refusal for a
            // regular file on another mount, and EINVAL for anything else.
            BVSetError(error, !id ? BVError::fromErrno(errno, full)
                                  : id->isRegularFile() ? BVMountRefusal(full, full)
                                                        : BVError::fromErrno(EINVAL, full, "is not a regular file"));
            return BVFd();
        }
        int flags = ::fcntl(fd.get(), F_GETFL);
        // Non-blocking was needed only for the open. It is cleared so that reads wait normally; if
        // the flags cannot be read, the descriptor is returned as it is.
        if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }

private:
    BVFd fd_;
    std::string path_;
    BVFileIdentity identity_;
};

}  // namespace

BVPOSIXFileManager::BVPOSIXFileManager(std::shared_ptr<const BVPaths> paths) : paths_(std::move(paths)) {}

uint64_t BVPOSIXFileManager::itemSizeAtPath(const std::string& path, unsigned threads) const {
    auto normal = BVSafeResolver::candidatePath(path, nullptr);
    // An invalid path, "/" itself (which has no parent to open) and a parent that cannot be opened
    // are all sized as 0, which does not tell them apart from an empty item.
    if (!normal || *normal == "/") return 0;
    const BVSafeResolver& resolver = paths_->resolver();
    std::string folderPath = BVFileIO::parentPath(*normal);
    BVFileIdentity folder;
    BVFd fd = resolver.openFolder(folderPath, O_PATH, &folder, nullptr);
    if (!fd) return 0;
    // The entry is named relative to the opened parent, so the sizing does not walk the path
    // again; threads is passed through unchanged.
    return QLFileSizer::itemSizeInFolder(fd.get(), folder, folderPath, BVFileIO::lastPathComponent(*normal), threads);
}

std::unique_ptr<BVFolderHandle> BVPOSIXFileManager::openFolder(const std::string& path,
                                                              const std::optional<BVFileIdentity>& expected,
                                                              BVError* error) const {
    auto normal = BVSafeResolver::candidatePath(path, error);
    if (!normal) return nullptr;
    BVFileIdentity identity;
    BVFd fd = paths_->resolver().openFolder(*normal, O_PATH, &identity, error);
    if (!fd) return nullptr;
    // With an expected identity, a folder that is now a different item is refused rather than
    // returned, and the refusal carries both identities.
    if (expected && !expected->isSameItem(identity)) {
        BVSetError(error, BVChangedRefusal(*normal, *expected, identity));
        return nullptr;
    }
    return std::make_unique<POSIXFolder>(std::move(fd), *normal, identity);
}
