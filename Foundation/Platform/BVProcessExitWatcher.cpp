/*
 * Tracks process exits through pidfds on one epoll instance that a detached thread waits on. watch
 * registers a private duplicate of the caller's pidfd under a fresh token; unwatch and forget drop
 * registrations. run hands each signalled watch's callback out once. All of them share watches_
 * and next_ under mutex_. A process already gone is reported at once, on the caller's thread.
 */
#include "Foundation/Platform/BVProcessExitWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

BVProcessExitWatcher& BVProcessExitWatcher::shared() {
    // Never deleted, so the this captured by the watcher thread stays valid.
    static BVProcessExitWatcher* watcher = new BVProcessExitWatcher();  // lives as long as the process
    return *watcher;
}

BVProcessExitWatcher::BVProcessExitWatcher() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    std::thread([this] { run(); }).detach();
}

bool BVProcessExitWatcher::hasExited(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    // A zero time-out makes this a non-blocking check; a pidfd turns readable once its process has
    // exited.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

uint64_t BVProcessExitWatcher::watch(int pidfd, std::function<void()> callback) {
    if (hasExited(pidfd)) {
        callback();
        return 0;
    }
    // The duplicate lets the caller close its own pidfd without ending the watch.
    int fd = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        callback();  // cannot watch: report rather than wait forever
        return 0;
    }
    BVLockGuard lock(mutex_);
    // next_ starts at 1, so a real token is never 0, the value watch answers when the callback
    // already ran.
    uint64_t token = next_++;
    watches_.emplace(token, Watch{pidfd, fd, std::move(callback)});
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = token;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    return token;
}

void BVProcessExitWatcher::unwatch(uint64_t token) {
    BVLockGuard lock(mutex_);
    auto it = watches_.find(token);
    if (it == watches_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    watches_.erase(it);
}

void BVProcessExitWatcher::forget(int pidfd) {
    BVLockGuard lock(mutex_);
    for (auto it = watches_.begin(); it != watches_.end();) {
        // Matched on the caller's descriptor number, which can be reused once the caller closes
        // it.
        if (it->second.sourceFd != pidfd) {
            ++it;
            continue;
        }
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
        ::close(it->second.fd);
        it = watches_.erase(it);
    }
}

void BVProcessExitWatcher::reapWhenExited(pid_t child) {
    int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return;
    // The duplicate registered by watch() keeps the process referenced; this one can go.
    watch(pidfd, [child] { ::waitpid(child, nullptr, WNOHANG); });
    ::close(pidfd);
}

void BVProcessExitWatcher::run() {
    epoll_event events[16];
    for (;;) {
        int n = ::epoll_wait(epoll_, events, 16, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::vector<std::function<void()>> ready;
        {
            BVLockGuard lock(mutex_);
            for (int i = 0; i < n; ++i) {
                auto it = watches_.find(events[i].data.u64);
                if (it == watches_.end()) continue;
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
                ::close(it->second.fd);
                ready.push_back(std::move(it->second.callback));
                watches_.erase(it);
            }
        }
        // Callbacks run after the lock is released, so one may call watch or unwatch itself.
        for (auto& callback : ready) callback();
    }
}
