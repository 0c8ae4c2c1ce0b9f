// BVModelProlongedCleanTask: wraps a clean task so that the clean lasts at least a minimum
// duration (2 seconds by default, 0 when the environment turns human-friendly delays off),
// with a fake part of the progress that fills linearly over that time. The fake progress is
// driven on the task's serial internal queue, which also holds the pause and cancel flags, and
// measured by the task's clock; `perform` blocks its thread until the fake progress is done.
// The queue and the clock are a serial queue of the task's own and the steady clock unless
// given: a test hands in a queue it drains by hand and a clock it sets.
#pragma once

#include <chrono>
#include <functional>

#include "Foundation/Core/BVCompoundProgress.h"
#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "ScanningService/CoreScanning/BVCleanTask.h"

class BVModelProlongedCleanTask : public BVCleanTask, public std::enable_shared_from_this<BVModelProlongedCleanTask> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit BVModelProlongedCleanTask(BVCleanTaskPtr task, double minimumDuration = 2.0,
                                       BVDispatchQueuePtr internalQueue = nullptr, Clock clock = nullptr);

    std::vector<BVRemovalDependencyPtr> dependencies() override { return originalTask_->dependencies(); }
    uint64_t remainingSize() const override { return originalTask_->remainingSize(); }
    std::vector<BVEntityPtr> models() const override { return originalTask_->models(); }
    void setDelegate(std::weak_ptr<BVCleanTaskDelegate> delegate) override { originalTask_->setDelegate(std::move(delegate)); }
    BVProgressPtr progress() const override { return progress_; }
    BVCleanTaskResultPtr perform(BVFileRemover& remover) override;

    double minimumDuration() const { return minimumDuration_; }
    uint64_t fakeUnitsCount() const { return fakeUnitsCount_; }
    const std::shared_ptr<BVComputableProgress>& fakeProgress() const { return fakeProgress_; }
    static constexpr double fakeProgressUpdateInterval = 0.05;

private:
    void fakeProgressStep(std::chrono::steady_clock::time_point start);
    // On the internal queue: the fake progress is done; wakes `perform`.
    void endFakeProgress();

    // Shared with the progress callbacks, which may outlive the task when someone else still
    // holds its progress.
    struct FakeState {
        // Touched only on internalQueue_.
        bool originalProgressWasCancelled = false;
        bool originalProgressPaused = false;
        uint64_t unprocessedFakeUnitsCount = 0;
        // Set by `perform`, cleared on internalQueue_ when the fake progress is done; `perform`
        // waits on `ended` for that.
        BVMutex mutex;
        BVConditionVariable ended;
        bool performingFakeProgress BV_GUARDED_BY(mutex) = false;
    };
    std::shared_ptr<FakeState> state_ = std::make_shared<FakeState>();

    BVCleanTaskPtr originalTask_;
    std::shared_ptr<BVCompoundProgress> progress_;
    std::shared_ptr<BVComputableProgress> fakeProgress_;
    double minimumDuration_;
    uint64_t fakeUnitsCount_;
    BVDispatchQueuePtr internalQueue_;
    Clock clock_;
};
