#include "App/BVCleanLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "Foundation/Core/BVFileIO.h"

namespace {

// What the holder writes: "pid N\nstarted T\n".
std::string record(int64_t pid, int64_t startedAt) {
    return "pid " + std::to_string(pid) + "\nstarted " + std::to_string(startedAt) + "\n";
}

std::optional<int64_t> field(const std::string& text, const std::string& name) {
    size_t at = text.find(name + " ");
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return std::nullopt;
    size_t begin = at + name.size() + 1, end = text.find('\n', begin);
    if (end == std::string::npos || end == begin) return std::nullopt;
    int64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9' || value > (INT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Who holds the lock, as the holder wrote it. A holder that has not written yet (it took the
// lock a moment ago) or a file that holds something else is "another clean".
std::string holderOf(int fd) {
    // The holder writes right after it took the lock: a moment is given to it.
    for (int tries = 0; tries < 20; ++tries) {
        char buffer[256];
        ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
        std::string text(buffer, size_t(n > 0 ? n : 0));
        auto pid = field(text, "pid"), started = field(text, "started");
        if (pid && started) return BVCleanLock::holderText(*started, *pid, int64_t(std::time(nullptr)));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "another clean of this home is running";
}

bool lockFile(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::string BVCleanLock::pathFor(const BVPaths& paths) {
    std::string folder = paths.layout() == BVLayout::linux ? paths.logFolder() : paths.programDataFolder();
    return BVFileIO::appendPathComponent(folder, "clean.lock");
}

std::string BVCleanLock::holderText(int64_t startedAt, int64_t pid, int64_t now) {
    time_t started = time_t(startedAt), today = time_t(now);
    tm when {}, current {};
    localtime_r(&started, &when);
    localtime_r(&today, &current);
    char text[64];
    bool sameDay = when.tm_year == current.tm_year && when.tm_yday == current.tm_yday;
    std::strftime(text, sizeof text, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &when);
    return std::string("a clean started ") + (sameDay ? "at " : "on ") + text + " by process " + std::to_string(pid) +
           " is running";
}

BVCleanLock::Attempt BVCleanLock::attempt(const std::string& path, const std::function<void(const std::string&)>* waiting) {
    Attempt out;
    BVError reason;
    if (!BVFileIO::createDirectories(BVFileIO::parentPath(path), &reason)) {
        out.error = BVError::withDescription(BVPOSIXErrorDomain, EACCES, "cannot make the folder of " + path + ": " + reason.localizedDescription());
        return out;
    }
    // Never through a link: the lock is the program's own file.
    BVFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd) {
        out.error = BVError::fromErrno(errno, path);
        return out;
    }
    if (!lockFile(fd.get(), false)) {
        if (errno != EWOULDBLOCK) {
            out.error = BVError::fromErrno(errno, path);
            return out;
        }
        out.holder = holderOf(fd.get());
        if (!waiting) return out;
        (*waiting)(out.holder);
        if (!lockFile(fd.get(), true)) {
            out.error = BVError::fromErrno(errno, path);
            return out;
        }
        out.holder.clear();
    }
    // Who holds it now, for the next one that asks. A record that cannot be written only makes
    // that one say "another clean".
    std::string text = record(::getpid(), int64_t(std::time(nullptr)));
    if (::ftruncate(fd.get(), 0) == 0) (void)!::pwrite(fd.get(), text.data(), text.size(), 0);
    out.lock.reset(new BVCleanLock(std::move(fd)));
    return out;
}

BVCleanLock::Attempt BVCleanLock::tryToTake(const std::string& path) { return attempt(path, nullptr); }

BVCleanLock::Attempt BVCleanLock::take(const std::string& path, const std::function<void(const std::string&)>& waiting) {
    return attempt(path, &waiting);
}

std::shared_ptr<void> BVCleanLockHolds::take(std::string* refusal) {
    BVLockGuard lock(state_->mutex);
    if (state_->holds == 0) {
        auto attempt = BVCleanLock::tryToTake(state_->path);
        if (!attempt.lock) {
            if (refusal)
                *refusal = attempt.error ? "the clean lock cannot be taken: " + attempt.error->localizedDescription()
                                         : attempt.holder;
            return nullptr;
        }
        state_->lock = std::move(attempt.lock);
    }
    ++state_->holds;
    // The last hold to go gives the lock back, under the same lock as a new hold is taken.
    auto state = state_;
    return std::shared_ptr<void>(state.get(), [state](void*) {
        BVLockGuard lock(state->mutex);
        if (--state->holds == 0) state->lock.reset();
    });
}
