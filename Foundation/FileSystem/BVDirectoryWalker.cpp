/*
 * Walks a folder tree in parallel. walkOpened seeds a shared stack with the root; each of threads_
 * workers pops a folder, lists it through Walk::read, and pushes back the subfolders the visitor
 * chose to enter. A worker exits once the stop flag is set, or once the stack is empty and no
 * worker is busy, because a busy worker may still push folders. Each pending folder holds a shared
 * Base descriptor plus a path relative to it. When that relative path would reach
 * kLongestRelativePath, a duplicate of the current folder's descriptor becomes a new Base.
 * Unreadable folders and entries on other mounts are counted in atomics.
 */
#include "Foundation/FileSystem/BVDirectoryWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/Core/BVWorkerPool.h"

namespace {

// Relative paths are continued from a new base folder before they reach this length, so every
// open stays well within what the kernel takes in one path.
constexpr size_t kLongestRelativePath = 3000;

// A folder descriptor that the pending folders below it are opened from.
struct Base {
    BVFd fd;
    std::string path;
};

struct Pending {
    std::shared_ptr<const Base> base;
    std::string relative;  // below the base; empty for the base itself
    std::string path;
};

struct SharedWork {
    BVMutex mutex;
    BVConditionVariable available;
    std::vector<Pending> folders BV_GUARDED_BY(mutex);
    unsigned busy BV_GUARDED_BY(mutex) = 0;
    bool stop BV_GUARDED_BY(mutex) = false;
    std::atomic<uint64_t> unreadable{0};
    std::atomic<uint64_t> otherMounts{0};
};

struct Walk {
    const BVSafeResolver& resolver;
    const BVFileIdentity& root;  // every entry must be on the root's mount
    const BVDirectoryWalker::Visitor& visitor;
    SharedWork& work;
    bool typesOnly;

    BVFd open(const Pending& p) const {
        // An empty relative path reopens the base itself for reading through ".". The walk's root
        // descriptor may have been opened with O_PATH, and getdents64 cannot list from such a
        // descriptor.
        if (p.relative.empty()) return BVFd(::openat(p.base->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return resolver.openBeneath(p.base->fd.get(), root, p.base->path, p.relative, O_RDONLY, nullptr, nullptr);
    }

    void read(const Pending& folder, unsigned worker, std::vector<Pending>& subfolders) const {
        BVFd fd = open(folder);
        if (!fd) {
            work.unreadable.fetch_add(1);
            return;
        }
        std::shared_ptr<const Base> rebase;  // made when the relative paths grow too long
        BVDirectoryReader reader(fd.get());
        while (auto d = reader.next()) {
            const char* name = d->name;
            struct statx st {};
            // In types-only mode, the listing's type becomes a mode through DTTOIF, and neither
            // statx nor the mount check runs. A folder on another mount is then kept out only when
            // openBeneath later refuses to open it.
            if (typesOnly && d->type != DT_UNKNOWN) {
                st.stx_mask = STATX_TYPE;
                st.stx_mode = uint16_t(DTTOIF(d->type));
            } else {
                if (::statx(fd.get(), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                            BVDirectoryWalker::kStatxMask, &st) != 0) {
                    continue;  // vanished since it was listed
                }
                if (BVFileIdentity::fromStatx(st).isOtherMountThan(root)) {
                    work.otherMounts.fetch_add(1);
                    continue;
                }
            }
            BVWalkEntry entry{folder.path, name, st, fd.get()};
            // The visitor is called for every entry. Its answer matters only for folders.
            bool descend = visitor(worker, entry);
            if (!descend || !S_ISDIR(st.stx_mode)) continue;
            // Example: a relative path "a/b" (3 bytes) plus the slash plus a 10-byte name gives
            // 14. That is under 3000, so the child is queued as "a/b/name" under the same base.
            size_t length = folder.relative.size() + 1 + std::strlen(name);
            if (length < kLongestRelativePath) {
                std::string relative = folder.relative.empty() ? std::string(name) : folder.relative + "/" + name;
                subfolders.push_back({folder.base, std::move(relative), entry.path()});
            } else {
                if (!rebase) {
                    // The descriptor is duplicated because fd closes when read returns, while the
                    // new base must outlive it. One duplicate serves every long child of this
                    // folder.
                    BVFd copy(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
                    if (!copy) {
                        work.unreadable.fetch_add(1);
                        continue;
                    }
                    rebase = std::make_shared<const Base>(Base{std::move(copy), folder.path});
                }
                // Under the new base, the child's relative path is just its name, so the length
                // count starts over.
                subfolders.push_back({rebase, name, entry.path()});
            }
        }
        // A listing that fails partway counts as unreadable, even though the entries read before
        // the failure were visited.
        if (reader.error()) work.unreadable.fetch_add(1);
    }
};

}  // namespace

std::string BVWalkEntry::path() const {
    std::string p;
    p.reserve(folder.size() + 1 + std::strlen(name));
    p = folder;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

BVDirectoryWalker::BVDirectoryWalker(unsigned threads, const BVSafeResolver& resolver)
    : threads_(threads ? threads : std::max(1u, std::thread::hardware_concurrency())), resolver_(resolver) {}

uint64_t BVDirectoryWalker::walk(const std::string& folder, const Visitor& visitor, const std::function<bool()>& shouldStop,
                                 Summary* summary) const {
    BVFileIdentity root;
    // O_PATH is enough to anchor the later opens. The first read of the root reopens it for
    // listing through ".".
    BVFd rootFd = resolver_.openFolder(folder, O_PATH, &root, nullptr);
    if (!rootFd) {
        // A root that cannot be opened counts as one unreadable folder, and opened stays false.
        if (summary) *summary = {1, 0, false};
        return 1;
    }
    return walkOpened(std::move(rootFd), root, *BVSafeResolver::candidatePath(folder, nullptr), visitor, shouldStop,
                      summary);
}

uint64_t BVDirectoryWalker::walkOpened(BVFd folder, const BVFileIdentity& root, const std::string& path,
                                       const Visitor& visitor, const std::function<bool()>& shouldStop,
                                       Summary* summary) const {
    SharedWork work;
    {
        BVLockGuard lock(work.mutex);
        work.folders.push_back({std::make_shared<const Base>(Base{std::move(folder), path}), "", path});
    }
    Walk walkState{resolver_, root, visitor, work, typesOnly_};

    auto run = [&](unsigned worker) {
        std::vector<Pending> subfolders;
        BVUniqueLock lock(work.mutex);
        for (;;) {
            // A worker sleeps only while the stack is empty and another worker is busy, since that
            // worker may still push more folders.
            work.available.wait(work.mutex, [&]() BV_REQUIRES(work.mutex) {
                return work.stop || !work.folders.empty() || work.busy == 0;
            });
            if (work.stop || (work.folders.empty() && work.busy == 0)) break;
            // Taking from the back makes the walk roughly depth-first, which keeps the stack
            // small.
            Pending next = std::move(work.folders.back());
            work.folders.pop_back();
            ++work.busy;
            lock.unlock();
            subfolders.clear();
            walkState.read(next, worker, subfolders);
            next = {};  // lets go of its base folder outside the lock
            // shouldStop is polled outside the lock, once after each folder.
            bool stopping = shouldStop && shouldStop();
            lock.lock();
            --work.busy;
            if (stopping) work.stop = true;
            for (auto& s : subfolders) work.folders.push_back(std::move(s));
            work.available.notifyAll();
        }
        // The final notify wakes the other workers so they too see the stop flag or the empty
        // finish and exit.
        work.available.notifyAll();
    };

    // runParallel runs worker 0 on the calling thread and waits for the rest. The totals below are
    // therefore final when they are read.
    BVWorkerPool::shared().runParallel(threads_, run);
    if (summary) *summary = {work.unreadable.load(), work.otherMounts.load(), true};
    return work.unreadable.load();
}
