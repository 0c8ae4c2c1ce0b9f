// BVCleanLock: one clean at a time per home. Whoever removes (the command line's clean, the
// review window's) holds an advisory lock (flock) on "clean.lock" in the program's state folder
// for the whole clean. The kernel gives the lock back when the holder's process ends, however it
// ends, so nothing stale outlives a crash; the file itself stays (removing it would let two
// cleans lock two different files under one name). The holder writes when it started and its
// process number into the file, so that another clean can say who it waits for.
//
// A lock is held by its open file, not by its process: two locks taken in one process exclude
// each other as two processes do. The descriptor is closed on exec, so a program the clean
// starts (an application relaunched) never keeps it. An object belongs to one thread;
// BVCleanLockHolds may be shared.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Core/BVError.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/FileSystem/BVFd.h"
#include "Foundation/FileSystem/BVPaths.h"

class BVCleanLock {
public:
    // "clean.lock" in the program's state folder (beside its log on linux, beside the user's
    // knowledge base on macos).
    static std::string pathFor(const BVPaths& paths);

    struct Attempt {
        std::unique_ptr<BVCleanLock> lock;  // held: the clean may go on
        // When another clean holds it: "a clean started at 14:02 by process 4711 is running".
        std::string holder;
        // When the lock file cannot be made or opened (nothing is held then).
        std::optional<BVError> error;
    };
    // Takes the lock when it is free, else says who holds it. Never waits.
    static Attempt tryToTake(const std::string& path);
    // Takes the lock, waiting for it while another clean holds it; `waiting` is told who that is
    // once, before the wait. Only a signal that ends the process ends the wait.
    static Attempt take(const std::string& path, const std::function<void(const std::string& holder)>& waiting);

    // The words for a holder that started at `startedAt` (seconds since 1970) in `pid`; the
    // date is named when it is not today.
    static std::string holderText(int64_t startedAt, int64_t pid, int64_t now);

    BVCleanLock(const BVCleanLock&) = delete;
    BVCleanLock& operator=(const BVCleanLock&) = delete;

private:
    explicit BVCleanLock(BVFd fd) : fd_(std::move(fd)) {}
    static Attempt attempt(const std::string& path, const std::function<void(const std::string&)>* waiting);
    BVFd fd_;
};

// The cleans of one process that follow each other (the review window queues one per module)
// share one hold on the lock: the first takes it, the last one to end gives it back. Any thread.
class BVCleanLockHolds {
public:
    explicit BVCleanLockHolds(std::string path) : state_(std::make_shared<State>()) { state_->path = std::move(path); }
    // A hold for one more clean (released when the last copy goes), or none with the words that
    // say who holds the lock (or why it cannot be taken) in `refusal`.
    std::shared_ptr<void> take(std::string* refusal);

private:
    struct State {
        BVMutex mutex;
        std::string path;  // set once, before the state is shared
        std::unique_ptr<BVCleanLock> lock BV_GUARDED_BY(mutex);
        int holds BV_GUARDED_BY(mutex) = 0;
    };
    std::shared_ptr<State> state_;
};
