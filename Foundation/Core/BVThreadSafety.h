// Lock annotations for clang's thread-safety analysis (-Wthread-safety), and a mutex that
// carries them. With other compilers the annotations are empty and BVMutex is std::mutex with
// two more names. Members a mutex protects say so with BV_GUARDED_BY, functions that must be
// called with it held with BV_REQUIRES; the analysis then checks every access at compile time.
//
// The pieces:
//   BVMutex              the one mutex type; std::mutex is not used directly.
//   BVLockGuard          holds a BVMutex for a scope.
//   BVUniqueLock         like BVLockGuard, but can be unlocked and locked again inside the scope
//                        (a worker that drops the lock while it runs a block); the analysis
//                        follows each unlock() and lock().
//   BVConditionVariable  waits on a BVMutex that the caller already holds through either guard.
//
// Waiting: a condition variable releases the mutex while it sleeps and takes it back before
// wait returns, so wherever the caller's own code runs the mutex is held, which is what the
// annotation BV_REQUIRES on the wait functions says. Predicates run with the mutex held too, but
// the analysis checks a lambda as a function of its own, so a predicate that reads guarded data
// says what it needs:
//
//     BVLockGuard lock(mutex_);
//     changed_.wait(mutex_, [&]() BV_REQUIRES(mutex_) { return count_ == 0; });
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define BV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define BV_THREAD_ANNOTATION(x)
#endif

#define BV_CAPABILITY(name) BV_THREAD_ANNOTATION(capability(name))
#define BV_SCOPED_CAPABILITY BV_THREAD_ANNOTATION(scoped_lockable)
#define BV_GUARDED_BY(m) BV_THREAD_ANNOTATION(guarded_by(m))
#define BV_PT_GUARDED_BY(m) BV_THREAD_ANNOTATION(pt_guarded_by(m))
#define BV_REQUIRES(...) BV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define BV_EXCLUDES(...) BV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define BV_ACQUIRE(...) BV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define BV_RELEASE(...) BV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define BV_NO_THREAD_SAFETY_ANALYSIS BV_THREAD_ANNOTATION(no_thread_safety_analysis)

class BV_CAPABILITY("mutex") BVMutex {
public:
    void lock() BV_ACQUIRE() { mutex_.lock(); }
    void unlock() BV_RELEASE() { mutex_.unlock(); }

private:
    // The condition variable needs the standard mutex itself; nothing else reaches it, so every
    // lock and unlock goes through the annotated functions above.
    friend class BVConditionVariable;
    std::mutex mutex_;
};

class BV_SCOPED_CAPABILITY BVLockGuard {
public:
    explicit BVLockGuard(BVMutex& mutex) BV_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~BVLockGuard() BV_RELEASE() { mutex_.unlock(); }
    BVLockGuard(const BVLockGuard&) = delete;
    BVLockGuard& operator=(const BVLockGuard&) = delete;

private:
    BVMutex& mutex_;
};

class BV_SCOPED_CAPABILITY BVUniqueLock {
public:
    explicit BVUniqueLock(BVMutex& mutex) BV_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~BVUniqueLock() BV_RELEASE() {
        if (owns_) mutex_.unlock();
    }
    void lock() BV_ACQUIRE() {
        mutex_.lock();
        owns_ = true;
    }
    void unlock() BV_RELEASE() {
        owns_ = false;
        mutex_.unlock();
    }
    BVUniqueLock(const BVUniqueLock&) = delete;
    BVUniqueLock& operator=(const BVUniqueLock&) = delete;

private:
    BVMutex& mutex_;
    bool owns_ = true;
};

// std::condition_variable over a BVMutex. Each wait takes the mutex the caller holds; the
// std::unique_lock the standard wait needs borrows it for the call and gives it back (also when
// a predicate throws), so the caller's guard still owns it afterwards.
class BVConditionVariable {
public:
    void notifyOne() noexcept { condition_.notify_one(); }
    void notifyAll() noexcept { condition_.notify_all(); }

    void wait(BVMutex& mutex) BV_REQUIRES(mutex) {
        Borrowed borrowed(mutex);
        condition_.wait(borrowed.lock);
    }
    template <class Predicate>
    void wait(BVMutex& mutex, Predicate predicate) BV_REQUIRES(mutex) {
        Borrowed borrowed(mutex);
        condition_.wait(borrowed.lock, std::move(predicate));
    }
    // Answers false when the time ran out first (a spurious wake also answers true).
    template <class Rep, class Period>
    bool waitFor(BVMutex& mutex, const std::chrono::duration<Rep, Period>& timeout) BV_REQUIRES(mutex) {
        Borrowed borrowed(mutex);
        return condition_.wait_for(borrowed.lock, timeout) == std::cv_status::no_timeout;
    }
    // Answers the predicate's last value: false when the time ran out before it held.
    template <class Rep, class Period, class Predicate>
    bool waitFor(BVMutex& mutex, const std::chrono::duration<Rep, Period>& timeout, Predicate predicate)
        BV_REQUIRES(mutex) {
        Borrowed borrowed(mutex);
        return condition_.wait_for(borrowed.lock, timeout, std::move(predicate));
    }
    // Answers false when the deadline passed first (a spurious wake also answers true).
    template <class Clock, class Duration>
    bool waitUntil(BVMutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline) BV_REQUIRES(mutex) {
        Borrowed borrowed(mutex);
        return condition_.wait_until(borrowed.lock, deadline) == std::cv_status::no_timeout;
    }
    template <class Clock, class Duration, class Predicate>
    bool waitUntil(BVMutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline,
                   Predicate predicate) BV_REQUIRES(mutex) {
        Borrowed borrowed(mutex);
        return condition_.wait_until(borrowed.lock, deadline, std::move(predicate));
    }

private:
    struct Borrowed {
        explicit Borrowed(BVMutex& mutex) : lock(mutex.mutex_, std::adopt_lock) {}
        ~Borrowed() { lock.release(); }
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        std::unique_lock<std::mutex> lock;
    };
    std::condition_variable condition_;
};
