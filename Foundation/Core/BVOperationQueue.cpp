/*
 * Runs operations on detached worker threads that share a State with the queue. Adding an
 * operation puts it on the waiting list and wakes an idle worker, or starts a new one up to the
 * concurrency limit. Each worker loops: it moves the first ready waiting operation to running,
 * runs it without the lock, then removes it. The changed condition is notified on every change and
 * serves both idle workers and callers waiting for completion. With manual execution no new
 * workers start, and the caller drives the queue through runNextReadyOperation.
 */
#include "Foundation/Core/BVOperationQueue.h"

#include <algorithm>
#include <list>
#include <thread>

#include "Foundation/Core/BVThreadSafety.h"

struct BVOperationQueue::State : std::enable_shared_from_this<BVOperationQueue::State> {
    mutable BVMutex mutex;
    BVConditionVariable changed;
    std::list<BVOperationPtr> waiting BV_GUARDED_BY(mutex);
    std::vector<BVOperationPtr> running BV_GUARDED_BY(mutex);
    // hardware_concurrency may answer 0, and the default is then 1.
    int maxConcurrent BV_GUARDED_BY(mutex) = int(std::max(1u, std::thread::hardware_concurrency()));
    int workers BV_GUARDED_BY(mutex) = 0;
    int idleWorkers BV_GUARDED_BY(mutex) = 0;
    bool suspended BV_GUARDED_BY(mutex) = false;
    bool shuttingDown BV_GUARDED_BY(mutex) = false;
    bool manual BV_GUARDED_BY(mutex) = false;

    // Takes the first ready operation in waiting order, skipping those whose dependencies are
    // unfinished, and moves it to running. It takes none while suspended or while running already
    // holds maxConcurrent operations.
    BVOperationPtr takeReady() BV_REQUIRES(mutex) {
        if (suspended) return nullptr;
        if (int(running.size()) >= maxConcurrent) return nullptr;
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if ((*it)->isReady()) {
                auto op = *it;
                waiting.erase(it);
                running.push_back(op);
                return op;
            }
        }
        return nullptr;
    }

    void wakeOrSpawn() BV_REQUIRES(mutex) {
        changed.notifyAll();
        // A worker is started only when none is idle to take the work. For example, with
        // maxConcurrent 2, one busy worker and none idle, a second is started, but a third is not.
        if (!manual && !waiting.empty() && idleWorkers == 0 && workers < maxConcurrent && !shuttingDown) {
            ++workers;
            // The thread holds the State through this pointer, so the State outlives the queue
            // until its last worker exits.
            auto self = shared_from_this();
            std::thread([self] { self->work(); }).detach();
        }
    }

    void work() {
        BVUniqueLock lock(mutex);
        for (;;) {
            // Workers exit only on shutdown; otherwise they sleep until the next change.
            if (shuttingDown) break;
            auto op = takeReady();
            if (!op) {
                if (waiting.empty() && running.empty()) changed.notifyAll();
                ++idleWorkers;
                changed.wait(mutex);
                --idleWorkers;
                continue;
            }
            // Another ready operation may be waiting for a worker.
            wakeOrSpawn();
            lock.unlock();
            op->start();
            lock.lock();
            // Removing the operation frees a slot, and the notification lets idle workers take the
            // next operation and lets waiters re-check.
            running.erase(std::find(running.begin(), running.end(), op));
            changed.notifyAll();
        }
        --workers;
        changed.notifyAll();
    }
};

BVOperationQueue::BVOperationQueue(std::string name) : state_(std::make_shared<State>()), name_(std::move(name)) {}

BVOperationQueue::~BVOperationQueue() {
    BVLockGuard lock(state_->mutex);
    // Operations that never started are dropped; running ones finish on their detached worker.
    state_->shuttingDown = true;
    state_->waiting.clear();
    state_->changed.notifyAll();
}

void BVOperationQueue::addOperation(BVOperationPtr operation) { addOperations({std::move(operation)}); }

void BVOperationQueue::addOperations(const std::vector<BVOperationPtr>& operations, bool waitUntilFinished) {
    std::weak_ptr<State> weak = state_;
    // Holds the State weakly, so a dependency on another queue does not keep this queue's State
    // alive; once the State is gone the poke does nothing.
    auto poke = [weak] {
        if (auto s = weak.lock()) {
            BVLockGuard lock(s->mutex);
            s->wakeOrSpawn();
        }
    };
    for (const auto& op : operations) {
        // Dependencies may live on other queues: a finishing dependency wakes this queue.
        for (const auto& d : op->dependencies()) d->addFinishObserver(poke);
        {
            BVLockGuard lock(state_->mutex);
            state_->waiting.push_back(op);
            state_->wakeOrSpawn();
        }
    }
    if (waitUntilFinished) {
        BVLockGuard lock(state_->mutex);
        // With manual execution and no worker left, these finish only when another thread runs
        // them through runNextReadyOperation.
        state_->changed.wait(state_->mutex, [&] {
            return std::all_of(operations.begin(), operations.end(), [](const auto& o) { return o->isFinished(); });
        });
    }
}

void BVOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(BVBlockOperation::blockOperationWithBlock(std::move(block)));
}

std::vector<BVOperationPtr> BVOperationQueue::operations() const {
    BVLockGuard lock(state_->mutex);
    std::vector<BVOperationPtr> all(state_->running.begin(), state_->running.end());
    all.insert(all.end(), state_->waiting.begin(), state_->waiting.end());
    return all;
}

size_t BVOperationQueue::operationCount() const {
    BVLockGuard lock(state_->mutex);
    return state_->running.size() + state_->waiting.size();
}

void BVOperationQueue::cancelAllOperations() {
    // Cancelling makes waiting operations ready, so the queue is woken to finish them without
    // running their main.
    for (const auto& op : operations()) op->cancel();
    BVLockGuard lock(state_->mutex);
    state_->wakeOrSpawn();
}

void BVOperationQueue::waitUntilAllOperationsAreFinished() {
    BVLockGuard lock(state_->mutex);
    state_->changed.wait(state_->mutex, [&]() BV_REQUIRES(state_->mutex) { return state_->waiting.empty() && state_->running.empty(); });
}

void BVOperationQueue::setSuspended(bool suspended) {
    BVLockGuard lock(state_->mutex);
    state_->suspended = suspended;
    state_->wakeOrSpawn();
}

bool BVOperationQueue::isSuspended() const {
    BVLockGuard lock(state_->mutex);
    return state_->suspended;
}

void BVOperationQueue::setMaxConcurrentOperationCount(int count) {
    BVLockGuard lock(state_->mutex);
    // A count of zero or less restores the default. Lowering the count stops no running operation;
    // takeReady simply waits until fewer are running.
    state_->maxConcurrent = count > 0 ? count : int(std::max(1u, std::thread::hardware_concurrency()));
    state_->wakeOrSpawn();
}

void BVOperationQueue::setManualExecution(bool manual) {
    BVLockGuard lock(state_->mutex);
    // Turning manual on stops new workers from starting, but workers already started keep taking
    // operations.
    state_->manual = manual;
    state_->wakeOrSpawn();
}

bool BVOperationQueue::runNextReadyOperation() {
    BVUniqueLock lock(state_->mutex);
    // Runs on the caller's thread and honours suspension and the concurrency limit; answers false
    // when nothing is ready.
    auto op = state_->takeReady();
    if (!op) return false;
    lock.unlock();
    op->start();
    lock.lock();
    state_->running.erase(std::find(state_->running.begin(), state_->running.end(), op));
    state_->changed.notifyAll();
    return true;
}

int BVOperationQueue::maxConcurrentOperationCount() const {
    BVLockGuard lock(state_->mutex);
    return state_->maxConcurrent;
}
