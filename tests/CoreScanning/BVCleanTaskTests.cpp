// Clean tasks: order and announcements, dependencies, cancellation, compound and prolonged
// tasks, and the debug switches' results.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVCompoundCleanTask.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "ScanningService/CoreScanning/BVModelProlongedCleanTask.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"
#include "tests/fixtures/BVManualDispatchQueue.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// A file-like entity whose removal succeeds or fails as told and is counted.
class CountedEntity : public BVEntity, public BVURLRepresentableModel {
    BV_ENTITY_CLASS(CountedEntity)
public:
    CountedEntity(BVObjectPtr value, uint64_t size, bool autoselected) : BVEntity(std::move(value), size, autoselected) {}
    // dynamic_pointer_cast yields null when the entity's value is not a URL.
    BVURLPtr fileURL() const override { return std::dynamic_pointer_cast<const BVURL>(value()); }
    // Never touches the disk. It only counts the call and returns success, or a failure in domain
    // "Test" with code 1, as the fail flag says.
    BVRemovalResultPtr remove(BVFileRemover&) override {
        ++removals;
        if (fail) return BVRemovalResult::failedResultWithModel(shared_from_this(), BVError("Test", 1));
        return BVRemovalResult::successfulResultWithModel(shared_from_this());
    }
    // Atomic because the prolonged-task tests call perform on a worker thread while the test
    // thread reads the count.
    std::atomic<int> removals{0};
    bool fail = false;
};

std::shared_ptr<CountedEntity> entity(const std::string& path, uint64_t size) {
    // Every test entity is autoselected and identified by its file URL. The recorder matches on
    // that URL's description.
    return BVEntity::model<CountedEntity>(BVURL::fileURLWithPath(path), size, true);
}

// Records announcements and can cancel the task's progress when an entity is announced.
class Recorder : public BVCleanTaskDelegate {
public:
    std::vector<std::string> events;
    std::string cancelAt;
    BVProgressPtr progress;
    // Called as each entity is announced, before removal. Cancelling the progress here lets the
    // tests stop a task between an announcement and the removal.
    void cleanTask(BVCleanTask&, const BVEntityPtr& e) override {
        events.push_back("will " + e->value()->description());
        if (progress && e->value()->description() == cancelAt) progress->cancel();
    }
    // Called after each entity's removal result is known, including for refused entities.
    void cleanTask(BVCleanTask&, const BVEntityPtr& e, const BVRemovalResultPtr&) override {
        events.push_back("did " + e->value()->description());
    }
};

}  // namespace

TEST(BVModelCleanTask, RemovesInOrderAndRefusesEntitiesWithUnfulfilledDependencies) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    auto a = entity("/c/a", 10), blocked = entity("/c/blocked", 20), c = entity("/c/c", 30);
    auto dependency = BVRemovalDependency::dependencyOnApplication("org.example.Browser");
    blocked->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcher::fetcherWithBlock([dependency] {
        return std::vector<BVRemovalDependencyPtr>{dependency};
    }));
    auto task = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{a, blocked, c});
    auto recorder = std::make_shared<Recorder>();
    task->setDelegate(recorder);
    // 10 + 20 + 30 = 60, counting the blocked entity too.
    EXPECT_EQ(task->remainingSize(), 60u);
    // Only the blocked entity has a fetcher, and it returns one dependency.
    EXPECT_EQ(task->dependencies().size(), 1u);

    // Perform runs synchronously on the calling thread and returns the task's combined result.
    auto result = task->perform(*remover);
    EXPECT_EQ(result->state(), uint64_t(BVRemovalStatePartlySucceeded));
    // The cleaned size is 10 + 30 = 40, because the blocked entity's 20 is not counted. Its
    // removals counter stays 0: a refused entity's remove is not called.
    EXPECT_EQ(result->cleanedSize(), 40u);
    EXPECT_EQ(blocked->removals.load(), 0);
    ASSERT_EQ(result->results().size(), 3u);
    auto error = result->results()[1]->errors().at(0);
    EXPECT_EQ(error.domain(), BVEntityErrorDomain);
    // -12 is the refusal code for an unfulfilled dependency. The description names the refused
    // entity's path.
    EXPECT_EQ(error.code(), -12);
    EXPECT_NE(error.localizedDescription().find("/c/blocked"), std::string::npos);
    // A refused entity is still announced and still reported, with its failure result, so
    // delegates see every entity in order.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will /c/a", "did /c/a", "will /c/blocked", "did /c/blocked",
                                                          "will /c/c", "did /c/c"}));
    // The progress size follows what was cleaned, 40, not the 60 planned, so it still reaches a
    // fraction of 1.
    EXPECT_EQ(task->progress()->size(), 40u);
    EXPECT_EQ(task->progress()->fractionCompleted(), 1);

    // Once the application has quit, the same entity goes.
    dependency->fulfill();
    auto again = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{blocked});
    // The same dependency object is now fulfilled, so a new task with the same entity removes it.
    EXPECT_EQ(again->perform(*remover)->state(), uint64_t(BVRemovalStateSucceeded));
    EXPECT_EQ(blocked->removals.load(), 1);

    auto empty = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{});
    auto none = empty->perform(*remover);
    // A task with no entities counts as a success that freed nothing.
    EXPECT_EQ(none->state(), uint64_t(BVRemovalStateSucceeded));
    EXPECT_EQ(none->cleanedSize(), 0u);
}

TEST(BVModelCleanTask, CancellingBetweenEntitiesLeavesTheRestInPlace) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    auto a = entity("/c/a", 1), b = entity("/c/b", 1), c = entity("/c/c", 1);
    auto task = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{a, b, c});
    auto recorder = std::make_shared<Recorder>();
    recorder->progress = task->progress();
    recorder->cancelAt = "/c/b";
    task->setDelegate(recorder);
    // Cancellation happens during b's announcement, and the task checks the progress before
    // removing b. Only a's result is returned.
    auto result = task->perform(*remover);
    EXPECT_EQ(result->results().size(), 1u);
    EXPECT_EQ(b->removals.load(), 0);
    EXPECT_EQ(c->removals.load(), 0);
    // The next entity was announced but not reported removed.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will /c/a", "did /c/a", "will /c/b"}));
}

TEST(BVCompoundCleanTask, ConcatenatesSubTasksAndStopsOnCancel) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    auto first = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{entity("/a", 5), entity("/b", 6)});
    auto failing = entity("/f", 7);
    failing->fail = true;
    auto second = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{failing});
    BVCompoundCleanTask compound({first, second});
    auto recorder = std::make_shared<Recorder>();
    compound.setDelegate(recorder);
    // The models of the sub-tasks are flattened: 2 + 1 = 3.
    EXPECT_EQ(compound.models().size(), 3u);
    // 5 + 6 + 7 = 18.
    EXPECT_EQ(compound.remainingSize(), 18u);
    auto result = compound.perform(*remover);
    EXPECT_EQ(result->results().size(), 3u);
    // 5 + 6 = 11. The failing entity's 7 is not counted, and its failure makes the whole result
    // partial.
    EXPECT_EQ(result->cleanedSize(), 11u);
    EXPECT_EQ(result->state(), uint64_t(BVRemovalStatePartlySucceeded));
    // Two events, will and did, for each of the three entities.
    EXPECT_EQ(recorder->events.size(), 6u);

    auto untouched = entity("/u", 1);
    BVCompoundCleanTask cancelled({std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{untouched})});
    // Cancelled before perform, so no sub-task runs and the untouched entity's remove is never
    // called.
    cancelled.progress()->cancel();
    EXPECT_TRUE(cancelled.perform(*remover)->results().empty());
    EXPECT_EQ(untouched->removals.load(), 0);
}

namespace {

// The prolonged task's fake progress is stepped by hand: its internal queue is drained by the
// test and its clock says what the test sets, so each step sees exactly the time the test chose.
struct SteppedTime {
    // Stands in for the prolonged task's internal queue. Posted blocks and timers run only when
    // the test drains them.
    std::shared_ptr<BVManualDispatchQueue> queue = std::make_shared<BVManualDispatchQueue>("test.prolonged");
    // Atomic because the clock is read on the worker thread that performs the task while the test
    // thread advances it.
    std::atomic<int64_t> elapsed{0};  // milliseconds
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();

    BVModelProlongedCleanTask::Clock clock() {
        // The clock reports the fixed origin plus whatever time the test has let pass.
        return [this] { return origin + std::chrono::milliseconds(elapsed.load()); };
    }
    // Lets `by` pass and runs the fake progress's steps that were waiting for it.
    void advance(std::chrono::milliseconds by) {
        elapsed += by.count();
        // Timers first, then the blocks they queued, so one advance completes the steps that were
        // due.
        queue->fireTimers();
        queue->runPending();
    }
};

}  // namespace

TEST(BVModelProlongedCleanTask, LastsTheMinimumDurationUnlessDelaysAreOff) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    auto inner = std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{entity("/p", 3)});
    SteppedTime stepped;
    auto prolonged = std::make_shared<BVModelProlongedCleanTask>(inner, 0.5, stepped.queue, stepped.clock());
    // 0.5 seconds gives 10 fake units. The default of 2 seconds below gives 40, which is 20 units
    // per second.
    EXPECT_EQ(prolonged->fakeUnitsCount(), 10u);
    BVCleanTaskResultPtr result;
    std::atomic<bool> returned{false};
    // Perform blocks until the minimum duration has passed on the test's clock, so it must run on
    // its own thread.
    std::thread worker([&] {
        result = prolonged->perform(*remover);
        returned = true;
    });
    // waitForPending returns true once the task has posted its first step. ASSERT_TRUE stops the
    // test if it never does.
    ASSERT_TRUE(stepped.queue->waitForPending());  // the first step
    stepped.queue->runPending();
    // 450 ms is still under the 500 ms minimum, so perform must not have returned.
    stepped.advance(std::chrono::milliseconds(450));
    EXPECT_FALSE(returned) << "the clean ended before its clock said the minimum duration had passed";
    // The total is now 550 ms, past the minimum, so the worker's perform can return and the join
    // finishes.
    stepped.advance(std::chrono::milliseconds(100));
    worker.join();
    EXPECT_TRUE(returned);
    // All 10 fake units are complete and the task's own progress is full.
    EXPECT_EQ(prolonged->fakeProgress()->completedUnitsCount(), 10u);
    EXPECT_EQ(prolonged->progress()->fractionCompleted(), 1);
    EXPECT_EQ(result->cleanedSize(), 3u);
    EXPECT_EQ(BVModelProlongedCleanTask(inner).fakeUnitsCount(), 40u);  // 2 seconds by default

    // Delays off: the clean ends on its first step, without ever waiting for its clock.
    BVEnvironment::setBrkHumanFriendlyDelaysDisabled(true);
    SteppedTime none;
    auto quick = std::make_shared<BVModelProlongedCleanTask>(
        std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{entity("/q", 1)}), 2.0, none.queue, none.clock());
    // With delays disabled, the 2.0 seconds asked for becomes a minimum duration of 0.
    EXPECT_EQ(quick->minimumDuration(), 0);
    std::thread quickWorker([&] { quick->perform(*remover); });
    ASSERT_TRUE(none.queue->waitForPending());
    none.queue->runPending();
    quickWorker.join();
    // No timer was ever set, so the task never waited for its clock.
    EXPECT_EQ(none.queue->timersSet(), 0u);
    EXPECT_EQ(quick->progress()->fractionCompleted(), 1);
    BVEnvironment::setBrkHumanFriendlyDelaysDisabled(false);
}

TEST(BVModelProlongedCleanTask, PausingHoldsTheFakeProgressAndResumeCatchesUp) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    SteppedTime stepped;
    auto prolonged = std::make_shared<BVModelProlongedCleanTask>(
        std::make_shared<BVModelCleanTask>(std::vector<BVEntityPtr>{}), 1.0, stepped.queue, stepped.clock());
    std::thread worker([&] { prolonged->perform(*remover); });
    ASSERT_TRUE(stepped.queue->waitForPending());  // the first step
    stepped.queue->runPending();
    stepped.advance(std::chrono::milliseconds(200));
    // The pause is posted to the fake progress's queue. It takes effect only when the next
    // runPending drains that queue.
    prolonged->progress()->pause();
    stepped.queue->runPending();  // the pause reaches the fake progress's queue
    uint64_t atPause = prolonged->fakeProgress()->completedUnitsCount();
    // Lets six steps of 50 ms pass, 300 ms in all, while paused. At most one more unit may appear,
    // from a step that was already due.
    for (int i = 0; i < 6; ++i) stepped.advance(std::chrono::milliseconds(50));
    EXPECT_LE(prolonged->fakeProgress()->completedUnitsCount(), atPause + 1);
    // Only 200 ms of the 1000 ms minimum had passed, so the count must still be short of all 20
    // units.
    EXPECT_LT(atPause, 20u);
    prolonged->progress()->resume();
    stepped.queue->runPending();
    // The clock now reads 200 + 300 + 600 = 1100 ms, beyond the 1000 ms minimum.
    stepped.advance(std::chrono::milliseconds(600));
    worker.join();  // the minimum duration has passed: the remaining units are added at the end
    EXPECT_EQ(prolonged->fakeProgress()->completedUnitsCount(), 20u);
}

TEST(BVCleanTaskResult, DebugSwitchesFakeTheResult) {
    BVTemporaryFolder home;
    auto paths = std::make_shared<BVPaths>(BVLayout::linux, home.path());
    auto remover = BVTestRemover(paths);
    // Written to the user defaults file of the same paths the remover was built with.
    auto defaults = std::make_shared<BVUserDefaults>(paths->userDefaultsFile());
    BVModelCleanTask task({entity("/a", 4), entity("/b", 5)});
    // With no debug switch set, no fake result is made.
    EXPECT_EQ(BVCleanTaskResult::fakeResultForModelsTask(task, *remover), nullptr);
    ASSERT_TRUE(defaults->setObject(BVDebugModeFakeRemove, BVValue(true)));
    auto fake = BVCleanTaskResult::fakeResultForModelsTask(task, *remover);
    ASSERT_TRUE(fake);
    // 4 + 5 = 9: the fake result reports every entity as removed.
    EXPECT_EQ(fake->cleanedSize(), 9u);
    EXPECT_EQ(fake->state(), uint64_t(BVRemovalStateSucceeded));
    // The fake-remove switch is still on. With both switches set, the all-failed switch decides
    // the result.
    ASSERT_TRUE(defaults->setObject(BVDebugModeAllFailedRemove, BVValue(true)));
    auto failed = BVCleanTaskResult::fakeResultForModelsTask(task, *remover);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->state(), uint64_t(BVRemovalStateFailed));
    // Each entity's fake failure carries code 404 in the OSStatus domain.
    EXPECT_EQ(failed->results()[0]->errors()[0].code(), 404);
    EXPECT_EQ(failed->results()[0]->errors()[0].domain(), BVOSStatusErrorDomain);
}
