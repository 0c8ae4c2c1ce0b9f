/*
 * Runs blocks on detached threads that share one queue. submit appends a block, then either wakes
 * an idle worker or starts a new thread; a worker that finds no block for five seconds exits. run
 * wraps a block so that a Job can wait on its completion flag, and runParallel spreads a body over
 * run plus the calling thread. submitAfter keeps a time-ordered multimap, which a single timer
 * thread, started on first use, feeds into submit. All of this state lives in one static object
 * that is never freed.
 */
#include "Foundation/Core/BVWorkerPool.h"

#include <deque>
#include <map>
#include <thread>
#include <vector>

#include "Foundation/Core/BVThreadSafety.h"

struct BVWorkerPool::State {
    BVMutex mutex;
    BVConditionVariable workAvailable;
    std::deque<std::function<void()>> blocks BV_GUARDED_BY(mutex);
    size_t workers BV_GUARDED_BY(mutex) = 0;
    size_t idle BV_GUARDED_BY(mutex) = 0;

    BVMutex timerMutex;
    BVConditionVariable timerChanged;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers BV_GUARDED_BY(timerMutex);
    bool timerThreadStarted BV_GUARDED_BY(timerMutex) = false;
};

BVWorkerPool& BVWorkerPool::shared() {
    // Never destroyed: workers may still be running blocks while the process exits.
    static BVWorkerPool* pool = new BVWorkerPool();
    return *pool;
}

BVWorkerPool::State& BVWorkerPool::state() {
    // The State is allocated once and never deleted. Detached workers and the timer thread can
    // therefore keep using it while the process exits.
    static State* s = new State();
    return *s;
}

void BVWorkerPool::submit(std::function<void()> block) {
    State& s = state();
    BVUniqueLock lock(s.mutex);
    s.blocks.push_back(std::move(block));
    // Every queued block needs a worker of its own: one that is running may be waiting for it.
    if (s.blocks.size() <= s.idle) {
        s.workAvailable.notifyOne();
        return;
    }
    ++s.workers;
    lock.unlock();
    // The thread captures s by reference. That reference stays valid because the State is never
    // destroyed.
    std::thread([&s] {
        BVUniqueLock lock(s.mutex);
        for (;;) {
            if (s.blocks.empty()) {
                ++s.idle;
                // The idle count brackets the wait, so submit counts this thread as available. If
                // waitFor returns false, five seconds passed with the queue still empty, and the
                // worker retires.
                bool woke = s.workAvailable.waitFor(s.mutex, std::chrono::seconds(5), [&]() BV_REQUIRES(s.mutex) { return !s.blocks.empty(); });
                --s.idle;
                if (!woke) break;
            }
            auto block = std::move(s.blocks.front());
            s.blocks.pop_front();
            lock.unlock();
            // The block runs without the lock held, so it can submit further blocks itself.
            block();
            // The block is destroyed before the lock is retaken, so anything it captured is
            // released outside the mutex.
            block = nullptr;
            lock.lock();
        }
        --s.workers;
    }).detach();
}

struct BVWorkerPool::Job::State {
    BVMutex mutex;
    BVConditionVariable done;
    bool finished BV_GUARDED_BY(mutex) = false;
};

void BVWorkerPool::Job::wait() {
    if (!state_) return;
    BVLockGuard lock(state_->mutex);
    // The predicate covers both spurious wakeups and a block that finished before wait was called.
    state_->done.wait(state_->mutex, [&]() BV_REQUIRES(state_->mutex) { return state_->finished; });
}

BVWorkerPool::Job BVWorkerPool::run(std::function<void()> block) {
    Job job;
    job.state_ = std::make_shared<Job::State>();
    // The Job and the wrapper share the completion state, so it stays alive whichever of the two
    // is released first.
    submit([state = job.state_, block = std::move(block)] {
        block();
        BVLockGuard lock(state->mutex);
        state->finished = true;
        state->done.notifyAll();
    });
    return job;
}

void BVWorkerPool::runParallel(unsigned count, const std::function<void(unsigned)>& body) {
    std::vector<Job> jobs;
    // Example: a count of 4 queues bodies 1 to 3 and runs body 0 on this thread. The reference to
    // body stays valid because every job is waited on before this function returns.
    for (unsigned i = 1; i < count; ++i) jobs.push_back(run([&body, i] { body(i); }));
    if (count > 0) body(0);
    for (auto& j : jobs) j.wait();
}

void BVWorkerPool::submitAfter(std::chrono::duration<double> delay, std::function<void()> block) {
    State& s = state();
    // The deadline is computed on the steady clock, so changes to the wall clock do not move it.
    auto when = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
    BVLockGuard lock(s.timerMutex);
    s.timers.emplace(when, std::move(block));
    // The timer thread is woken so it can shorten its wait if the new block is now the earliest.
    s.timerChanged.notifyAll();
    if (s.timerThreadStarted) return;
    s.timerThreadStarted = true;
    std::thread([this, &s] {
        BVUniqueLock lock(s.timerMutex);
        for (;;) {
            if (s.timers.empty()) {
                s.timerChanged.wait(s.timerMutex);
                continue;
            }
            auto first = s.timers.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                // Waking early, whether from a new timer or spuriously, just loops back to recheck
                // the earliest deadline.
                s.timerChanged.waitUntil(s.timerMutex, first->first);
                continue;
            }
            auto block = std::move(first->second);
            s.timers.erase(first);
            lock.unlock();
            // Due blocks go to submit with the timer lock released, so submit's locking never
            // nests inside it.
            submit(std::move(block));
            lock.lock();
        }
    }).detach();
}
