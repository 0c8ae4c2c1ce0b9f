#include "Foundation/Core/BVDispatchQueue.h"

#include <deque>
#include <thread>

#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/Core/BVWorkerPool.h"

namespace {

thread_local const BVDispatchQueue* tCurrentQueue = nullptr;

class SerialQueue final : public BVDispatchQueue {
public:
    explicit SerialQueue(std::string label) : label_(std::move(label)) {}

    void async(Block block) override {
        bool schedule = false;
        {
            BVLockGuard lock(mutex_);
            blocks_.push_back(std::move(block));
            if (!draining_) draining_ = schedule = true;
        }
        if (schedule) {
            auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
            BVWorkerPool::shared().submit([self] { self->drain(); });
        }
    }

    void sync(const Block& block) override {
        BVMutex doneMutex;
        BVConditionVariable doneCondition;
        bool done = false;
        async([&] {
            block();
            BVLockGuard lock(doneMutex);
            done = true;
            doneCondition.notifyOne();
        });
        BVLockGuard lock(doneMutex);
        doneCondition.wait(doneMutex, [&] { return done; });
    }

    void after(std::chrono::duration<double> delay, Block block) override {
        auto self = shared_from_this();
        BVWorkerPool::shared().submitAfter(delay, [self, block = std::move(block)]() mutable {
            self->async(std::move(block));
        });
    }

    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return tCurrentQueue == this; }

private:
    void drain() {
        const BVDispatchQueue* previous = tCurrentQueue;
        tCurrentQueue = this;
        for (;;) {
            Block block;
            {
                BVLockGuard lock(mutex_);
                if (blocks_.empty()) {
                    draining_ = false;
                    break;
                }
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            block();
        }
        tCurrentQueue = previous;
    }

    std::string label_;
    BVMutex mutex_;
    std::deque<Block> blocks_ BV_GUARDED_BY(mutex_);
    bool draining_ BV_GUARDED_BY(mutex_) = false;
};

class MainQueue final : public BVDispatchQueue {
public:
    void async(Block block) override {
        BVLockGuard lock(mutex_);
        blocks_.push_back(std::move(block));
        condition_.notifyAll();
    }
    void sync(const Block& block) override {
        if (isCurrent()) {
            block();
            return;
        }
        BVMutex doneMutex;
        BVConditionVariable doneCondition;
        bool done = false;
        async([&] {
            block();
            BVLockGuard lock(doneMutex);
            done = true;
            doneCondition.notifyOne();
        });
        BVLockGuard lock(doneMutex);
        doneCondition.wait(doneMutex, [&] { return done; });
    }
    void after(std::chrono::duration<double> delay, Block block) override {
        BVWorkerPool::shared().submitAfter(delay, [this, block = std::move(block)]() mutable { async(std::move(block)); });
    }
    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return tCurrentQueue == this; }

    // Runs blocks until `done` or the deadline; `done` may be empty (then only stop() ends it).
    bool run(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline, bool drainOnly) {
        const BVDispatchQueue* previous = tCurrentQueue;
        tCurrentQueue = this;
        bool satisfied = false;
        for (;;) {
            if (done && done()) {
                satisfied = true;
                break;
            }
            Block block;
            {
                BVLockGuard lock(mutex_);
                if (stopRequested_) {
                    stopRequested_ = false;
                    break;
                }
                if (blocks_.empty()) {
                    if (drainOnly) break;
                    if (std::chrono::steady_clock::now() >= deadline) break;
                    auto wake = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
                    condition_.waitUntil(mutex_, wake);
                    continue;
                }
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            block();
        }
        tCurrentQueue = previous;
        return satisfied;
    }

    void stop() {
        BVLockGuard lock(mutex_);
        stopRequested_ = true;
        condition_.notifyAll();
    }

private:
    std::string label_ = "com.quillon.Brenvik4.main-thread";
    BVMutex mutex_;
    BVConditionVariable condition_;
    std::deque<Block> blocks_ BV_GUARDED_BY(mutex_);
    bool stopRequested_ BV_GUARDED_BY(mutex_) = false;
};

std::shared_ptr<MainQueue> mainQueue() {
    static std::shared_ptr<MainQueue> queue = std::make_shared<MainQueue>();
    return queue;
}

}  // namespace

std::shared_ptr<BVDispatchQueue> BVDispatchQueue::serial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

std::shared_ptr<BVDispatchQueue> BVDispatchQueue::main() { return mainQueue(); }

BVDispatchQueuePtr QLBuildDispatchQueue(const std::string& label, BVQualityOfService) {
    return BVDispatchQueue::serial(label);
}

namespace BVRunLoop {
void run() { mainQueue()->run({}, std::chrono::steady_clock::time_point::max(), false); }
bool runUntil(const std::function<bool()>& done, std::chrono::duration<double> timeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    return mainQueue()->run(done, deadline, false);
}
void drain() { mainQueue()->run({}, std::chrono::steady_clock::now(), true); }
void stop() { mainQueue()->stop(); }
}  // namespace BVRunLoop
