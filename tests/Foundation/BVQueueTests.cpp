// Dispatch queues, groups, the main queue and the operation queue.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVDispatchGroup.h"
#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVExecutor.h"
#include "Foundation/Core/BVOperationQueue.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "tests/fixtures/BVMainQueueWaiter.h"

using namespace std::chrono_literals;

TEST(BVDispatchQueue, SerialQueueRunsInOrderOneAtATime) {
    auto q = BVDispatchQueue::serial("test.serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i)
        q->async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    bool onQueue = false;
    q->sync([&] { onQueue = q->isCurrent(); });  // sees every earlier block
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(q->isCurrent());
}

TEST(BVDispatchQueue, NestedSyncAcrossManyQueuesDoesNotStarve) {
    // Each block waits on the next queue: a fixed-size pool would deadlock here.
    std::vector<BVDispatchQueuePtr> queues;
    for (int i = 0; i < 40; ++i) queues.push_back(BVDispatchQueue::serial("test.chain"));
    std::function<void(size_t)> step = [&](size_t i) {
        if (i == queues.size()) return;
        queues[i]->sync([&, i] { step(i + 1); });
    };
    step(0);
    SUCCEED();
}

TEST(BVDispatchQueue, MainQueueAndAfterAreDrainedByTheRunLoop) {
    std::atomic<bool> ran{false};
    bool onMain = false;
    auto q = BVDispatchQueue::serial("test.after");
    auto start = std::chrono::steady_clock::now();
    q->after(30ms, [&] {
        BVDispatchQueue::main()->async([&] {
            onMain = BVDispatchQueue::main()->isCurrent();
            ran = true;
        });
    });
    BVRunMainQueueUntil([&] { return ran.load(); });
    EXPECT_TRUE(onMain);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(BVDispatchGroup, WaitsForEveryMemberAndNotifiesOnce) {
    BVDispatchGroup group;
    auto q = BVDispatchQueue::serial("test.group");
    std::atomic<int> done{0};
    for (int i = 0; i < 10; ++i) group.async(q, [&] { ++done; });
    std::atomic<int> notified{0};
    group.notify(q, [&] { ++notified; });
    group.wait();
    EXPECT_EQ(done.load(), 10);
    q->sync([] {});
    EXPECT_EQ(notified.load(), 1);
    BVDispatchGroup empty;
    EXPECT_TRUE(empty.waitFor(1ms));
    empty.enter();
    EXPECT_FALSE(empty.waitFor(10ms));
    empty.leave();
    empty.leave();  // an extra leave is ignored
    EXPECT_TRUE(empty.waitFor(1ms));
}

TEST(BVOperationQueue, RunsOperationsAfterTheirDependenciesWithinTheLimit) {
    BVOperationQueue queue("test.ops");
    queue.setMaxConcurrentOperationCount(2);
    // What the operations share, kept under one lock.
    struct Shared {
        BVMutex m;
        BVConditionVariable changed;
        std::vector<std::string> log BV_GUARDED_BY(m);
        int running BV_GUARDED_BY(m) = 0;
        int peak BV_GUARDED_BY(m) = 0;
        int middleStarted BV_GUARDED_BY(m) = 0;
        int overlaps BV_GUARDED_BY(m) = 0;
    } s;
    // A middle operation that starts alone waits until another one starts beside it (or no
    // other is left to start): the queue is kept at its limit, whatever the machine's pace.
    const int middleCount = 6;
    auto op = [&](std::string name) {
        return BVBlockOperation::blockOperationWithBlock([&, name] {
            BVLockGuard lock(s.m);
            s.peak = std::max(s.peak, ++s.running);
            if (name == "middle") {
                ++s.middleStarted;
                if (s.running >= 2) ++s.overlaps;
                s.changed.notifyAll();
                int seen = s.overlaps;
                if (s.running < 2)
                    s.changed.waitFor(s.m, std::chrono::seconds(20), [&]() BV_REQUIRES(s.m) {
                        return s.overlaps > seen || s.middleStarted == middleCount;
                    });
            }
            s.log.push_back(name);
            --s.running;
        });
    };
    auto first = op("first");
    std::vector<BVOperationPtr> middle;
    for (int i = 0; i < middleCount; ++i) {
        auto o = op("middle");
        o->addDependency(first);
        middle.push_back(o);
    }
    auto last = op("last");
    for (auto& o : middle) last->addDependency(o);
    queue.addOperation(last);  // added first, runs last
    queue.addOperations(middle);
    queue.addOperation(first);
    queue.waitUntilAllOperationsAreFinished();
    std::vector<std::string> log;
    int peak = 0;
    {
        BVLockGuard lock(s.m);
        log = s.log;
        peak = s.peak;
    }
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log.front(), "first");
    EXPECT_EQ(log.back(), "last");
    EXPECT_LE(peak, 2);
    EXPECT_EQ(peak, 2) << "two operations never ran at once";
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(BVOperationQueue, SuspensionHoldsAndCancellationSkipsWork) {
    // Stepped by hand: whether anything may start is asked of the queue, not of the clock.
    BVOperationQueue queue("test.suspend");
    queue.setManualExecution(true);
    queue.setSuspended(true);
    std::atomic<int> ran{0};
    auto a = BVBlockOperation::blockOperationWithBlock([&] { ++ran; });
    auto b = BVBlockOperation::blockOperationWithBlock([&] { ++ran; });
    auto blocker = BVBlockOperation::blockOperationWithBlock([] {});
    b->addDependency(blocker);  // never added: only cancellation can make b ready
    queue.addOperations({a, b});
    EXPECT_FALSE(queue.runNextReadyOperation());  // suspended
    EXPECT_EQ(ran.load(), 0);
    queue.setSuspended(false);
    EXPECT_TRUE(queue.runNextReadyOperation());   // a
    EXPECT_FALSE(queue.runNextReadyOperation());  // b waits for its dependency
    b->cancel();
    EXPECT_TRUE(queue.runNextReadyOperation());   // b finishes cancelled without running
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(b->isFinished());
    EXPECT_TRUE(b->isCancelled());
    EXPECT_EQ(queue.operationCount(), 0u);

    // With workers, resuming starts what was held.
    BVOperationQueue threaded("test.suspend.threads");
    threaded.setSuspended(true);
    auto c = BVBlockOperation::blockOperationWithBlock([&] { ++ran; });
    threaded.addOperations({c});
    threaded.setSuspended(false);
    threaded.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 2);
}

TEST(BVOperationQueue, DependencyOnAnotherQueueWakesThisOne) {
    BVOperationQueue one("test.one"), two("test.two");
    two.setMaxConcurrentOperationCount(1);
    std::promise<void> firstRunning, firstMayEnd, sawSecondWaiting;
    std::atomic<bool> firstDone{false}, sawFirst{false};
    auto first = BVBlockOperation::blockOperationWithBlock([&] {
        firstRunning.set_value();
        firstMayEnd.get_future().wait();
        firstDone = true;
    });
    auto second = BVBlockOperation::blockOperationWithBlock([&] { sawFirst = firstDone.load(); });
    second->addDependency(first);
    // Added after `second` to the same queue: it runs once the queue has looked at `second` and
    // passed it by. From then on only the end of `first`, on the other queue, makes `second`
    // ready, and this queue has to learn of it.
    auto passedBy = BVBlockOperation::blockOperationWithBlock([&] { sawSecondWaiting.set_value(); });
    one.addOperation(first);
    firstRunning.get_future().wait();
    two.addOperations({second, passedBy});
    sawSecondWaiting.get_future().wait();
    EXPECT_FALSE(second->isFinished());
    firstMayEnd.set_value();
    two.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawFirst);
}

TEST(BVExecutor, RunSyncWaitsAndTheExecutorGivesUpOnCancel) {
    // The completion comes from another thread, and only after the block has handed it over.
    std::promise<void> handedOver;
    int answer = runSync<int>([&](std::function<void(int)> done) {
        std::thread([done, handed = handedOver.get_future()]() mutable {
            handed.wait();
            done(7);
            done(8);  // only the first completion counts
        }).detach();
        handedOver.set_value();
    });
    EXPECT_EQ(answer, 7);

    auto progress = BVComputableProgress::create();
    BVExecutor executor(progress);
    // Cancelled once the handler has been called, while the executor waits for its completion.
    std::promise<void> handlerCalled;
    std::thread canceller([&] {
        handlerCalled.get_future().wait();
        progress->cancel();
    });
    // The handler never completes; the cancellation ends the wait with the default.
    std::function<void(int)> kept;
    int value = executor.executeWithDefaultValue<int>(-1, [&](std::function<void(int)> done) {
        kept = done;
        handlerCalled.set_value();
    });
    canceller.join();
    EXPECT_EQ(value, -1);
    EXPECT_EQ(executor.executeWithDefaultValue<int>(-2, [](auto done) { done(5); }), -2);  // already cancelled
}
