// The scan queue: ordering of preparation, tasks, finish and follow-up; pause; cancel; reuse;
// release. Some tests run it on its real worker threads and hold tasks at gates; others hand it
// an operation queue in manual execution and run its operations one at a time on the test
// thread, so what may run when is asked of the queue, not of the clock. The test thread plays
// the main thread.
#include <gtest/gtest.h>

#include "Foundation/Core/BVDispatchQueue.h"
#include "ScanningService/CoreScanning/BVScanQueue.h"
#include "tests/CoreScanning/BVScanTestTasks.h"
#include "tests/fixtures/BVMainQueueWaiter.h"

namespace {

// An operation queue that runs nothing by itself: the test runs its ready operations.
std::shared_ptr<BVOperationQueue> manualQueue(const std::string& name) {
    auto queue = std::make_shared<BVOperationQueue>(name);
    queue->setManualExecution(true);
    return queue;
}

// Records every callback, in arrival order, and checks it arrived on the main queue.
struct Recorder {
    std::vector<std::string> events;
    std::vector<BVScanResultPtr> results;
    bool finished = false, finishedCancelled = false, offMain = false;
    double lastFraction = 0;
    uint64_t lastSize = 0;

    void attach(BVScanQueue& q) {
        auto check = [this] { offMain = offMain || !BVDispatchQueue::main()->isCurrent(); };
        q.onQueueStart([this, check](BVScanQueue&) { check(), events.push_back("queue-start"); });
        q.onTaskStart([this, check](const BVScanTaskPtr& t) { check(), events.push_back("start " + t->identifier()); });
        q.onTaskCancel([this, check](const BVScanTaskPtr& t) { check(), events.push_back("cancel " + t->identifier()); });
        q.onTaskFinish([this, check](const BVScanTaskPtr& t, const BVScanResultPtr& r) {
            check(), events.push_back("finish " + t->identifier()), results.push_back(r);
        });
        q.onQueueProgressFractionChange([this, check](BVScanQueue&, double f) { check(), lastFraction = f; });
        q.onQueueProgressSizeChange([this, check](BVScanQueue&, uint64_t s) { check(), lastSize = s; });
        q.onQueueFinish([this, check](BVScanQueue&, bool cancelled) {
            check(), events.push_back("queue-finish"), finished = true, finishedCancelled = cancelled;
        });
    }
    size_t indexOf(const std::string& e) const {
        return size_t(std::find(events.begin(), events.end(), e) - events.begin());
    }
};

}  // namespace

TEST(BVScanQueue, ScanWithoutTasksStartsFinishesAndRunsFollowUps) {
    auto q = BVScanQueue::create("empty");
    Recorder r;
    r.attach(*q);
    std::atomic<bool> post{false};
    q->addTasks({}, {}, {BVBlockOperation::blockOperationWithBlock([&] { post = true; })});
    BVRunMainQueueUntil([&] { return r.finished && post; });
    EXPECT_EQ(r.events, (std::vector<std::string>{"queue-start", "queue-finish"}));
    EXPECT_FALSE(r.finishedCancelled);
    EXPECT_FALSE(r.offMain);
    EXPECT_EQ(q->progress(), nullptr);
}

TEST(BVScanQueue, PreparationRunsBeforeTasksAndFollowUpsAfterTheFinish) {
    auto operations = manualQueue("ordered.operations");
    auto q = BVScanQueue::create("ordered", operations);
    Recorder r;
    r.attach(*q);
    auto a = std::make_shared<BVSteppingTask>("a", 20, 100), b = std::make_shared<BVSteppingTask>("b", 10, 1);
    auto plain = std::make_shared<BVPlainTask>("plain");
    bool taskStartedDuringPreparation = false, postSawFinish = false, post = false;
    // The preparation waits for an operation of the test's own, run by hand below: until then
    // nothing that comes after the preparation may run.
    auto prerequisite = BVBlockOperation::blockOperationWithBlock([] {});
    auto pre = BVBlockOperation::blockOperationWithBlock([&] { taskStartedDuringPreparation = a->started || b->started; });
    pre->addDependency(prerequisite);
    auto postOp = BVBlockOperation::blockOperationWithBlock([&] {
        postSawFinish = a->ran && b->ran && q->progress() == nullptr;
        post = true;
    });
    q->addTasks({a, b, plain}, {pre}, {postOp});
    EXPECT_TRUE(operations->runNextReadyOperation());  // the start
    EXPECT_FALSE(operations->runNextReadyOperation()) << "something ran before the preparation could";
    prerequisite->start();
    size_t ran = 0;
    while (operations->runNextReadyOperation()) ++ran;
    EXPECT_EQ(ran, 6u);  // the preparation, three tasks, the finish and the follow-up
    BVRunLoop::drain();
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(post);
    EXPECT_FALSE(taskStartedDuringPreparation);
    EXPECT_TRUE(postSawFinish);
    EXPECT_EQ(r.results.size(), 3u);
    EXPECT_LT(r.indexOf("start a"), r.indexOf("finish a"));
    EXPECT_LT(r.indexOf("finish a"), r.indexOf("queue-finish"));
    EXPECT_LT(r.indexOf("finish plain"), r.indexOf("queue-finish"));
    EXPECT_EQ(r.lastSize, 20u * 100 + 10 + 3);  // the plain task's result size counts too
    EXPECT_DOUBLE_EQ(r.lastFraction, 1.0);
    EXPECT_FALSE(r.offMain);
}

TEST(BVScanQueue, PauseBlocksTasksUntilResume) {
    auto q = BVScanQueue::create("paused");
    Recorder r;
    r.attach(*q);
    BVTestGate gate;
    auto task = std::make_shared<BVSteppingTask>("slow", 200, 1, &gate);
    q->addTasks({task});
    BVRunMainQueueUntil([&] { return task->started.load() && q->progress() != nullptr; });
    q->pause();
    EXPECT_TRUE(q->isPaused());
    gate.open();
    task->progress()->waitUntilAThreadIsHeld();  // the task reached its first step and is held
    EXPECT_EQ(task->stepsDone.load(), 0) << "a paused task made progress";
    q->resume();
    BVRunMainQueueUntil([&] { return r.finished; });
    EXPECT_EQ(task->stepsDone.load(), 200);
    EXPECT_FALSE(r.finishedCancelled);
}

TEST(BVScanQueue, CancelEndsRunningTasksSkipsWaitingOnesAndStillFinishes) {
    auto q = BVScanQueue::create("cancelled");
    q->queue().setMaxConcurrentOperationCount(1);  // so one task is surely still waiting
    Recorder r;
    r.attach(*q);
    // The running task is held after its third step until the cancel has gone out.
    auto running = std::make_shared<BVSteppingTask>("running", 100000, 1);
    BVTestGate reachedThirdStep, cancelSent;
    running->afterStep = [&](int done) {
        if (done != 3) return;
        reachedThirdStep.open();
        cancelSent.wait();
    };
    auto waiting = std::make_shared<BVSteppingTask>("waiting", 5);
    std::atomic<bool> post{false};
    q->addTasks({running, waiting}, {}, {BVBlockOperation::blockOperationWithBlock([&] { post = true; })});
    reachedThirdStep.wait();
    q->cancel();
    cancelSent.open();
    BVRunMainQueueUntil([&] { return r.finished && post; });
    EXPECT_TRUE(r.finishedCancelled);
    EXPECT_LT(running->stepsDone.load(), 100000);
    EXPECT_EQ(running->stepsDone.load(), 3) << "the cancel is seen at the next step";
    EXPECT_FALSE(waiting->started);
    EXPECT_LT(r.indexOf("finish running"), r.events.size()) << "a running task still delivers its partial result";
    EXPECT_EQ(r.indexOf("start waiting"), r.events.size());
    EXPECT_LT(r.indexOf("cancel waiting"), r.events.size());
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0]->items()->size(), size_t(running->stepsDone.load()));

    // The same queue scans again: the cancelled flag is cleared.
    Recorder second;
    second.attach(*q);
    q->addTasks({std::make_shared<BVSteppingTask>("again", 3)});
    BVRunMainQueueUntil([&] { return second.finished; });
    EXPECT_FALSE(second.finishedCancelled);
    EXPECT_FALSE(q->isCancelled());
}

TEST(BVScanQueue, CancelTaskCancelsOnlyThatTask) {
    auto q = BVScanQueue::create("one-task");
    q->queue().setMaxConcurrentOperationCount(1);
    Recorder r;
    r.attach(*q);
    BVTestGate gate;
    auto first = std::make_shared<BVSteppingTask>("first", 2, 1, &gate);
    auto second = std::make_shared<BVSteppingTask>("second", 2);
    q->addTasks({first, second});
    BVRunMainQueueUntil([&] { return first->started.load(); });
    q->cancelTask(second);
    gate.open();
    BVRunMainQueueUntil([&] { return r.finished; });
    EXPECT_TRUE(first->ran);
    EXPECT_FALSE(second->started);
    EXPECT_FALSE(r.finishedCancelled);
    EXPECT_EQ(r.results.size(), 1u);
}

TEST(BVScanQueue, AReleasedQueueStopsReporting) {
    // The operations outlive the scan queue here: they run, by hand, after its release.
    auto operations = manualQueue("released.operations");
    Recorder r;
    {
        auto q = BVScanQueue::create("released", operations);
        r.attach(*q);
        q->addTasks({std::make_shared<BVSteppingTask>("t", 50)});
    }
    size_t ran = 0;
    while (operations->runNextReadyOperation()) ++ran;
    EXPECT_EQ(ran, 3u);  // the start, the task and the finish
    BVRunLoop::drain();
    // The task's own operation still reports; the queue, gone, reports nothing.
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.indexOf("queue-start"), r.events.size());
    EXPECT_EQ(r.indexOf("queue-finish"), r.events.size());
}
