#include "Foundation/Core/BVDispatchGroup.h"

void BVDispatchGroup::enter() {
    BVLockGuard lock(mutex_);
    ++count_;
}

void BVDispatchGroup::leave() {
    std::vector<std::pair<BVDispatchQueuePtr, std::function<void()>>> ready;
    {
        BVLockGuard lock(mutex_);
        if (count_ == 0) return;
        if (count_ > 1) {
            --count_;
            return;
        }
        ready.swap(notifications_);
    }
    // The notifications are queued before a waiter can see the group empty, so a waiter that
    // then goes to the same queue finds them ahead of it.
    for (auto& [queue, block] : ready) queue->async(std::move(block));
    std::vector<std::pair<BVDispatchQueuePtr, std::function<void()>>> late;  // added meanwhile
    {
        BVLockGuard lock(mutex_);
        if (--count_ == 0) late.swap(notifications_);
        emptied_.notifyAll();
    }
    for (auto& [queue, block] : late) queue->async(std::move(block));
}

void BVDispatchGroup::wait() {
    BVLockGuard lock(mutex_);
    emptied_.wait(mutex_, [&]() BV_REQUIRES(mutex_) { return count_ == 0; });
}

bool BVDispatchGroup::waitFor(std::chrono::duration<double> timeout) {
    BVLockGuard lock(mutex_);
    return emptied_.waitFor(mutex_, timeout, [&]() BV_REQUIRES(mutex_) { return count_ == 0; });
}

void BVDispatchGroup::notify(BVDispatchQueuePtr queue, std::function<void()> block) {
    {
        BVLockGuard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(std::move(queue), std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

void BVDispatchGroup::async(const BVDispatchQueuePtr& queue, std::function<void()> block) {
    enter();
    queue->async([this, block = std::move(block)] {
        block();
        leave();
    });
}
