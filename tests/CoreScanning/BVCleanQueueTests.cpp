// The clean queue end to end with real files: a preparation step that quits a real process
// the mapping names and fulfils the dependencies on it, the removals, callbacks on the right
// threads, the authorisation reset, and cancellation between entities.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Platform/BVProcWorkspace.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVCleanQueue.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "ScanningService/CoreScanning/BVRunningApplicationsTerminator.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/fixtures/BVMainQueueWaiter.h"
#include "tests/fixtures/BVTestApplicationProcess.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Each test gets a fresh temporary folder holding a "home" folder, a Linux-layout paths object
// rooted there, a privileged operations performer driven by the shared authorisation script, and a
// test remover built on both.
class BVCleanQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = t.folder("home");
        paths = std::make_shared<BVPaths>(BVLayout::linux, home);
        // The performer takes a factory bound to the shared script, so the test can change the
        // script after creation. ASSERT_TRUE ends SetUp, and with it the test, if creation
        // returned null.
        performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
        ASSERT_TRUE(performer);
        // Built last because it needs both the paths and the performer.
        remover = BVTestRemover(paths, performer);
    }

    // Writes a 2000-byte file under home and wraps it as an autoselected file model whose declared
    // size is 4096. Two such entities give the 8192 that the first test expects as the cleaned
    // size.
    std::shared_ptr<BVFileModel> fileEntity(const std::string& relative) {
        return BVFileModel::modelWithPath(t.file("home/" + relative, 2000), 4096, true);
    }

    BVTemporaryFolder t;
    BVAgentEnvironment env;
    std::string home;
    std::shared_ptr<BVPaths> paths;
    std::shared_ptr<BVScriptedAuthorization::Script> script = std::make_shared<BVScriptedAuthorization::Script>();
    BVPrivilegedOperationsPerformerPtr performer;
    BVFileRemoverPtr remover;
};

}  // namespace

TEST_F(BVCleanQueueTest, QuitsTheBlockingApplicationThenRemovesAndReports) {
    // A running "browser": a copy of the stand-in application that the mapping names, started
    // and waited for until it has recorded its launch (so it runs its own program by then).
    BVTestApplicationProcess browser(t, "example-browser", false);
    // The workspace knows one application, whose bundle ID maps to the copied executable. The
    // terminator can therefore find the running browser by bundle ID.
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Browser", {browser.path}}});
    auto terminator = BVRunningApplicationsTerminator::create(workspace);
    // This is a precondition. If the process is not found, the preparation step would quit nothing
    // and the test would fail later for an unrelated reason.
    ASSERT_TRUE(terminator->runningApplicationWithBundleID("org.example.Browser")) << "the stand-in application did not start";

    auto cache = fileEntity(".cache/browser/data");
    // Only this entity is blocked, by the browser's bundle ID. The plain one can go whether or not
    // the browser runs.
    cache->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcher::fetcherWithBundleIDs({"org.example.Browser"}));
    auto plain = fileEntity(".cache/other/data");
    auto task = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{cache, plain});

    // The preparation step: quit what blocks the task's entities, wait until it has gone.
    auto dependencies = task->dependencies();
    // Runs on the clean queue before the task. It installs a termination handler, asks each
    // running application that a dependency names to quit, then blocks until the first termination
    // is reported.
    auto prepare = BVBlockOperation::blockOperationWithBlock([&] {
        auto gone = std::make_shared<std::promise<void>>();
        // The flag makes sure the promise is set at most once. A std::promise throws if set_value
        // is called a second time, which could happen if more than one termination is reported.
        auto told = std::make_shared<std::atomic<bool>>(false);
        // The handler takes the dependency vector by reference. This holds because the vector
        // lives until the end of the test, after the queue has finished.
        terminator->addTerminationHandler([&dependencies, gone, told](const BVRunningApplicationPtr& a) {
            for (auto& d : dependencies)
                if (d->applicationBundleID() == a->bundleIdentifier()) d->fulfill();
            if (!told->exchange(true)) gone->set_value();
        });
        for (auto& d : dependencies)
            if (auto running = terminator->runningApplicationWithBundleID(d->applicationBundleID())) {
                terminator->terminateApplication(running, false);
                terminator->listenForTermination(running);
            }
        // Bounded at 20 seconds so a browser that never quits does not hang the test. On timeout
        // the dependency stays unfulfilled, and the cache entity is refused.
        gone->get_future().wait_for(std::chrono::seconds(20));
    });

    auto queue = BVCleanQueue::create(remover);
    // Switching asking off first is what lets the check after addTasks show that the queue
    // switched it back on.
    performer->setShouldAskForAuthorization(false);  // as after a cancelled dialog in an earlier clean
    std::vector<std::string> events;
    bool finished = false, offMain = false;
    BVCleanTaskResultPtr result;
    std::thread::id worker;
    queue->onQueueStart([&](BVCleanQueue&) { events.push_back("queue-start"); });
    queue->onTaskStart([&](const BVCleanTaskPtr&) {
        // Records whether any task callback ran off the main queue. The flag only ever turns true,
        // so one stray call is enough to fail the check below.
        offMain = offMain || !BVDispatchQueue::main()->isCurrent();
        events.push_back("task-start");
    });
    // The will-remove announcement is where removal happens, so its thread ID shows the work ran
    // off the test thread.
    queue->onTaskWillRemoveEntity([&](BVCleanTask&, const BVEntityPtr&) { worker = std::this_thread::get_id(); });
    queue->onTaskFinish([&](const BVCleanTaskPtr&, const BVCleanTaskResultPtr& r) {
        offMain = offMain || !BVDispatchQueue::main()->isCurrent();
        events.push_back("task-finish");
        result = r;
    });
    queue->onQueueFinish([&](BVCleanQueue&) {
        events.push_back("queue-finish");
        finished = true;
    });
    // Suspending the underlying queue keeps both operations from running. The authorisation check
    // below then sees only what addTasks itself did.
    queue->underlyingQueue().setSuspended(true);
    // Added before the task. The task's result is a full success only if this step has fulfilled
    // the browser dependency by the time the cache entity is reached.
    queue->addOperations({prepare});
    queue->addTasks({task});
    EXPECT_TRUE(performer->shouldAskForAuthorization());  // reset at the start of the clean
    queue->underlyingQueue().setSuspended(false);
    // Spins the main queue, which runs the main-thread callbacks, until the queue-finish callback
    // sets the flag.
    BVRunMainQueueUntil([&] { return finished; });

    EXPECT_EQ(events, (std::vector<std::string>{"queue-start", "task-start", "task-finish", "queue-finish"}));
    EXPECT_FALSE(offMain);
    EXPECT_NE(worker, std::this_thread::get_id());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->state(), uint64_t(BVRemovalStateSucceeded));
    // 2 entities × 4096 declared bytes = 8192.
    EXPECT_EQ(result->cleanedSize(), 8192u);
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(home + "/.cache/browser/data"));
    // Once the queue has finished, no progress object is left.
    EXPECT_EQ(queue->progress(), nullptr);
}

TEST_F(BVCleanQueueTest, ABlockedEntityFailsAndCancellingStopsBetweenEntities) {
    auto blocked = fileEntity(".cache/mail/data");
    // Nothing fulfils the Mail dependency and no such application is running, so this entity must
    // be refused.
    blocked->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcher::fetcherWithBundleIDs({"org.example.Mail"}));
    auto first = fileEntity(".cache/a"), second = fileEntity(".cache/b"), third = fileEntity(".cache/c");
    auto queue = BVCleanQueue::create(remover);
    std::vector<BVCleanTaskResultPtr> results;
    bool finished = false;
    queue->onTaskFinish([&](const BVCleanTaskPtr&, const BVCleanTaskResultPtr& r) { results.push_back(r); });
    queue->onQueueFinish([&](BVCleanQueue&) { finished = true; });
    // Cancel as the second entity of the second task is announced.
    queue->onTaskWillRemoveEntity([&](BVCleanTask&, const BVEntityPtr& e) {
        // Cancelling from inside the announcement stops the queue before the announced entity is
        // removed, and before any later entity.
        if (e == second) queue->cancel();
    });
    queue->addTasks({std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{blocked, first}),
                     std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{second, third})});
    BVRunMainQueueUntil([&] { return finished; });
    ASSERT_EQ(results.size(), 2u);
    // The blocked entity is refused with code -12 while the first entity is removed: one failure
    // and one success give the partial state.
    EXPECT_EQ(results[0]->state(), uint64_t(BVRemovalStatePartlySucceeded));  // refused + removed
    EXPECT_EQ(results[0]->results()[0]->errors().at(0).code(), -12);
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(home + "/.cache/mail/data"));
    // The second task still reports, but with no entity results, because cancellation came before
    // its first removal.
    EXPECT_TRUE(results[1]->results().empty());
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(home + "/.cache/b"));
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(home + "/.cache/c"));
}
