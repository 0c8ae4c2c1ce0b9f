// Progress objects: counting, aggregation, and cooperative control across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Foundation/Core/BVCompoundProgress.h"
#include "Foundation/Core/BVComputableProgress.h"

TEST(BVComputableProgress, FractionIsDoneOverKnownUnits) {
    // Four pending units, none done, so the fraction starts at 0.
    auto p = BVComputableProgress::create(4);
    EXPECT_EQ(p->fractionCompleted(), 0);
    p->addUnitsCount(1);
    EXPECT_DOUBLE_EQ(p->fractionCompleted(), 0.25);
    // The total becomes 8 units with 1 done: 1/8 = 0.125.
    p->addPendingUnitsCount(4);
    EXPECT_DOUBLE_EQ(p->fractionCompleted(), 0.125);
    // 101 done out of 8 is clamped to 1.
    p->addUnitsCount(100);
    EXPECT_EQ(p->fractionCompleted(), 1);  // never past the end
    // With no units at all the fraction is 0, not a division by zero; forceComplete still sets it
    // to 1.
    auto none = BVComputableProgress::create();
    EXPECT_EQ(none->fractionCompleted(), 0);
    none->forceComplete();
    EXPECT_EQ(none->fractionCompleted(), 1);
}

TEST(BVCompoundProgress, AggregatesSizePathAndFractionOfNestedChildren) {
    auto outer = BVCompoundProgress::create();
    auto inner = BVCompoundProgress::create();
    auto a = BVComputableProgress::create(2), b = BVComputableProgress::create(1);
    outer->attachProgress(inner);
    inner->attachProgress(a);
    // outer has two direct children, inner and b; a reaches outer only through inner.
    outer->attachProgress(b);

    std::vector<double> fractions;
    std::vector<uint64_t> sizes;
    std::string lastPath;
    // The callbacks sit on outer, yet they must fire for changes made two levels down in a.
    outer->onFractionUpdate([&](BVProgress&, double f) { fractions.push_back(f); });
    outer->onSizeUpdate([&](BVProgress&, uint64_t s) { sizes.push_back(s); });
    outer->onPathUpdate([&](BVProgress&, const std::string& p) { lastPath = p; });

    // a is 1 of 2 = 0.5, inner (holding only a) is 0.5, and b is 0 of 1. The children are
    // averaged, giving 0.25, not weighted by units, which would give 1/3.
    a->addUnitsCount(1);
    // Sizes add up through each level: 100 from a via inner plus 5 from b gives 105.
    a->addSize(100);
    b->addSize(5);
    a->setPath("/x/y");
    EXPECT_EQ(outer->size(), 105u);
    EXPECT_EQ(lastPath, "/x/y");
    EXPECT_EQ(outer->path(), "/x/y");
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), (0.5 + 0.0) / 2);  // each child weighs the same
    EXPECT_EQ(sizes.back(), 105u);
    outer->forceComplete();
    EXPECT_EQ(outer->fractionCompleted(), 1);
}

TEST(BVCompoundProgress, ControlReachesChildrenIncludingLateOnes) {
    auto compound = BVCompoundProgress::create();
    auto early = BVComputableProgress::create();
    compound->attachProgress(early);
    bool cancelledCallback = false;
    early->onCancelled([&](BVProgress&, bool c) { cancelledCallback = c; });
    compound->pause();
    EXPECT_TRUE(early->isPaused());
    auto late = BVComputableProgress::create();
    // A child attached while the compound is paused takes on the pause at once.
    compound->attachProgress(late);
    EXPECT_TRUE(late->isPaused());
    compound->resume();
    EXPECT_FALSE(early->isPaused());
    EXPECT_FALSE(late->isPaused());
    // The cancel reaches early and calls its onCancelled callback with true.
    compound->cancel();
    EXPECT_TRUE(early->isCancelled());
    EXPECT_TRUE(cancelledCallback);
    auto afterCancel = BVComputableProgress::create();
    // Attaching to a compound that is already cancelled cancels the new child.
    compound->attachProgress(afterCancel);
    EXPECT_TRUE(afterCancel->isCancelled());
}

TEST(BVProgress, SleepBlocksAWorkerUntilResumeOrCancel) {
    // Runs twice, ending the pause by resume in one pass and by cancel in the other.
    for (bool endByCancel : {false, true}) {
        auto compound = BVCompoundProgress::create();
        auto task = BVComputableProgress::create(1000);
        compound->attachProgress(task);
        compound->pause();
        std::atomic<int> steps{0};
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            // Checking isCancelled on each step lets a cancelled worker leave the loop before all
            // 1000 steps.
            for (int i = 0; i < 1000 && !task->isCancelled(); ++i) {
                // The pause was set on the compound, not on task, so this blocks only because the
                // pause reached the child.
                task->sleepThreadWhilePaused();
                task->addUnitsCount(1);
                ++steps;
            }
            returned = true;
        });
        // The worker is blocked here before its first addUnitsCount, so steps is reliably 0
        // whatever the scheduling.
        task->waitUntilAThreadIsHeld();  // the worker reached its first step and is held there
        EXPECT_EQ(steps.load(), 0) << "a paused worker made progress";
        if (endByCancel) compound->cancel();
        else compound->resume();
        worker.join();
        EXPECT_TRUE(returned);
        if (endByCancel) EXPECT_LT(steps.load(), 1000);
        else EXPECT_EQ(steps.load(), 1000);
    }
}

TEST(BVProgress, UpdatesFromManyThreadsAddUp) {
    auto compound = BVCompoundProgress::create();
    std::vector<std::shared_ptr<BVComputableProgress>> children;
    for (int i = 0; i < 4; ++i) {
        children.push_back(BVComputableProgress::create(1000));
        compound->attachProgress(children.back());
    }
    std::atomic<uint64_t> seen{0};
    // The callback may run on any of the four worker threads; the largest size it reports must
    // reach the full total.
    compound->onSizeUpdate([&](BVProgress&, uint64_t s) { seen = std::max<uint64_t>(seen, s); });
    std::vector<std::thread> threads;
    for (auto& c : children)
        threads.emplace_back([c] {
            // Each thread touches only its own child, but all of them feed the one compound: 4 ×
            // 1000 = 4000.
            for (int i = 0; i < 1000; ++i) {
                c->addSize(1);
                c->addUnitsCount(1);
                c->setPath("/p");
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(compound->size(), 4000u);
    // Every child ends at 1000 of 1000, so the average is exactly 1.
    EXPECT_EQ(compound->fractionCompleted(), 1);
    EXPECT_EQ(seen.load(), 4000u);
}
