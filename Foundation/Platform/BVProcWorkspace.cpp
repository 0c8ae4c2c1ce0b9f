/*
 * Finds the running applications of one user by scanning the numeric entries of a /proc-style
 * root. Each process's executable is matched against a list of known applications, loaded lazily.
 * Helpers whose parent runs the same executable are skipped. Each match becomes a ProcApplication
 * holding a pidfd for that process. Termination, termination observers and the exit test all go
 * through that descriptor and the shared exit watcher. Which items the process uses is read once,
 * on the first question. Relaunching spawns the executable detached, in a new session, with its
 * standard streams on /dev/null.
 */
#include "Foundation/Platform/BVProcWorkspace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Platform/BVProcessExitWatcher.h"
#include "Foundation/Platform/BVProcessItemUse.h"

extern char** environ;

namespace {

class ProcApplication : public BVRunningApplication, public std::enable_shared_from_this<ProcApplication> {
public:
    ProcApplication(std::string bundleID, std::string executable, pid_t pid, int pidfd, std::string procRoot)
        : bundleID_(std::move(bundleID)), executable_(std::move(executable)), pid_(pid), pidfd_(pidfd), procRoot_(std::move(procRoot)) {}
    // The object owns the pidfd for its whole life; the exit watcher is told to forget it before
    // it is closed.
    ~ProcApplication() override {
        BVProcessExitWatcher::shared().forget(pidfd_);
        ::close(pidfd_);
    }

    std::string bundleIdentifier() const override { return bundleID_; }
    std::optional<std::string> bundleURL() const override { return executable_; }
    pid_t processIdentifier() const override { return pid_; }
    bool isTerminated() const override { return BVProcessExitWatcher::hasExited(pidfd_); }

    // The signal goes through the pidfd, so it reaches this very process even if its number has
    // been reused. Only a kernel without the call (ENOSYS) falls back to kill by number; any other
    // failure answers false.
    bool terminate() override {
#ifdef SYS_pidfd_send_signal
        if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGTERM, nullptr, 0) == 0) return true;
        if (errno != ENOSYS) return false;
#endif
        return ::kill(pid_, SIGTERM) == 0;
    }

    uint64_t addTerminationObserver(TerminationObserver observer) override {
        return BVProcessExitWatcher::shared().watch(pidfd_, std::move(observer));
    }
    void removeTerminationObserver(uint64_t token) override { BVProcessExitWatcher::shared().unwatch(token); }
    bool usesItemAtPath(const std::string& path) const override {
        // The process's item use is read once, on the first question, and kept for every later
        // path. call_once stops concurrent callers from reading it twice.
        std::call_once(read_, [this] { use_ = BVProcessItemUse::ofProcess(procRoot_, pid_); });
        return use_.usesItem(path);
    }

private:
    std::string bundleID_, executable_;
    pid_t pid_;
    int pidfd_;
    std::string procRoot_;
    mutable std::once_flag read_;
    mutable BVProcessItemUse use_;
};

// Answers empty for a link that cannot be read, as for a kernel thread. A " (deleted)" suffix on
// the target is dropped so the path can still match a known executable. Targets longer than 4095
// bytes are cut short.
std::string readLink(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string target(buffer, size_t(n));
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

}  // namespace

BVProcWorkspace::BVProcWorkspace(std::vector<BVApplicationExecutables> applications, std::string procRoot)
    : applications_(std::move(applications)), procRoot_(std::move(procRoot)) {}

BVProcWorkspace::BVProcWorkspace(std::function<std::vector<BVApplicationExecutables>()> applications, std::string procRoot)
    : source_(std::move(applications)), procRoot_(std::move(procRoot)) {}

// The source is called at most once, on first use, even with concurrent callers. A workspace built
// from a list has no source and answers that list.
const std::vector<BVApplicationExecutables>& BVProcWorkspace::applications() {
    std::call_once(loaded_, [this] {
        if (source_) applications_ = source_();
    });
    return applications_;
}

std::vector<BVRunningApplicationPtr> BVProcWorkspace::runningApplications() {
    std::vector<BVRunningApplicationPtr> out;
    BVFd proc = BVDirectoryReader::openTrusted(procRoot_);
    // A root that cannot be opened yields no applications.
    if (!proc) return out;
    BVDirectoryReader reader(proc.get());
    while (auto d = reader.next()) {
        char* end = nullptr;
        long pid = std::strtol(d->name, &end, 10);
        // Only names that are wholly a positive number are processes; "self" and other entries are
        // skipped.
        if (*end || pid <= 0) continue;
        struct stat owner {};
        // The owner of the /proc/PID directory is taken as the process's user, and only the set
        // user's processes are kept.
        if (::stat((procRoot_ + "/" + d->name).c_str(), &owner) != 0 || owner.st_uid != user_) continue;
        std::string executable = readLink(procRoot_ + "/" + d->name + "/exe");
        if (executable.empty()) continue;
        std::string name = BVFileIO::lastPathComponent(executable);
        // A helper the application started from its own program (a browser's content and
        // renderer processes) is part of it, not an application of its own: it goes when its
        // parent goes, and relaunching it would start the application once per helper.
        if (pid_t parent = BVParentProcess(procRoot_, pid_t(pid)); parent > 0 && readLink(procRoot_ + "/" + std::to_string(parent) + "/exe") == executable)
            continue;
        for (const auto& app : applications()) {
            bool matches = false;
            for (const auto& e : app.executables)
                matches = matches || (e.find('/') != std::string::npos ? e == executable : e == name);
            if (!matches) continue;
            // The pidfd pins this very process: if it exits and the number is reused, the
            // descriptor still refers to the one that exited.
            int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
            // Without a pidfd the process is left out rather than followed by its number. The
            // break also stops it being tried against other applications.
            if (pidfd < 0) break;
            // Checked again once the pidfd is open. If the number now runs another program, the
            // descriptor pins a different process than the one matched.
            if (readLink(procRoot_ + "/" + d->name + "/exe") != executable) {  // replaced meanwhile
                ::close(pidfd);
                break;
            }
            out.push_back(std::make_shared<ProcApplication>(app.bundleIdentifier, executable, pid_t(pid), pidfd, procRoot_));
            // The first matching application claims the process.
            break;
        }
    }
    return out;
}

bool BVProcWorkspace::launchApplicationAtURL(const std::string& url, uint64_t, BVError* error) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;  // a relaunched application gets no blocked signal from us
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // POSIX_SPAWN_SETSID puts the child in a session of its own, apart from this process's
    // session.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The path is also argv[0]; no further arguments are passed, and the options parameter is not
    // used.
    char* argv[] = {const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so the URL is used as a path and never looked up in PATH.
    int rc = posix_spawn(&pid, url.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        BVSetError(error, BVError::fromErrno(rc, url));
        return false;
    }
    // Reaped by the exit watcher, so the relaunched application never lingers as a zombie of
    // ours once it quits.
    BVProcessExitWatcher::shared().reapWhenExited(pid);
    return true;
}
