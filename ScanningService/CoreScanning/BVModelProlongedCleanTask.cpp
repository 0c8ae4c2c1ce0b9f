/*
 * Runs the wrapped clean task while a serial queue pushes a second, fake progress forward every
 * fakeProgressUpdateInterval, so the combined progress cannot finish before minimumDuration has
 * passed. perform queues the first step, runs the wrapped task on its own thread, then blocks
 * until a step ends the fake part, and adds any fake units still left. Pause and cancel on the
 * combined progress are copied into shared flags on the queue, where the steps read them.
 */
#include "ScanningService/CoreScanning/BVModelProlongedCleanTask.h"

#include "ScanningService/CoreScanning/BVEnvironment.h"

BVModelProlongedCleanTask::BVModelProlongedCleanTask(BVCleanTaskPtr task, double minimumDuration,
                                                     BVDispatchQueuePtr internalQueue, Clock clock)
    : originalTask_(std::move(task)),
      progress_(BVCompoundProgress::create()),
      minimumDuration_(BVEnvironment::brkHumanFriendlyDelaysDisabled() ? 0 : minimumDuration),
      fakeUnitsCount_(uint64_t(minimumDuration_ / fakeProgressUpdateInterval)),
      internalQueue_(internalQueue ? std::move(internalQueue) : QLBuildDispatchQueue("BVModelProlongedCleanTask.internal")),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    state_->unprocessedFakeUnitsCount = fakeUnitsCount_;
    fakeProgress_ = BVComputableProgress::create(fakeUnitsCount_);
    // Nothing to fake: the fake part is complete from the start, so it does not hold the
    // combined fraction below 100 %.
    if (fakeUnitsCount_ == 0) fakeProgress_->forceComplete();
    progress_->attachProgress(originalTask_->progress());
    progress_->attachProgress(fakeProgress_);
    // The callbacks may fire on any thread; the flags are written on the queue.
    auto queue = internalQueue_;
    auto state = state_;
    // The callbacks capture the shared state and the queue, not the task.
    progress_->onCancelled([queue, state](BVProgress&, bool cancelled) {
        queue->async([state, cancelled] { state->originalProgressWasCancelled = cancelled; });
    });
    progress_->onPaused([queue, state](BVProgress&, bool paused) {
        queue->async([state, paused] { state->originalProgressPaused = paused; });
    });
}

void BVModelProlongedCleanTask::endFakeProgress() {
    BVLockGuard lock(state_->mutex);
    state_->performingFakeProgress = false;
    state_->ended.notifyAll();
}

BVCleanTaskResultPtr BVModelProlongedCleanTask::perform(BVFileRemover& remover) {
    auto start = clock_();
    {
        BVLockGuard lock(state_->mutex);
        // Set before the first step is queued, so a step that ends at once cannot be overwritten
        // and leave the wait below hanging.
        state_->performingFakeProgress = true;
    }
    auto self = shared_from_this();
    internalQueue_->async([self, start] { self->fakeProgressStep(start); });
    auto result = originalTask_->perform(remover);
    {
        BVLockGuard lock(state_->mutex);
        state_->ended.wait(state_->mutex, [&]() BV_REQUIRES(state_->mutex) { return !state_->performingFakeProgress; });
    }
    uint64_t unprocessed = 0;
    // Read on the queue, where the count lives; units left after a cancellation or an early end
    // are added so the fake part completes.
    internalQueue_->sync([&] {
        unprocessed = state_->unprocessedFakeUnitsCount;
        state_->unprocessedFakeUnitsCount = 0;
    });
    if (unprocessed != 0) fakeProgress_->addUnitsCount(unprocessed);
    return result;
}

void BVModelProlongedCleanTask::fakeProgressStep(std::chrono::steady_clock::time_point start) {
    FakeState& st = *state_;
    auto again = [this, start] {
        auto self = shared_from_this();
        internalQueue_->after(std::chrono::duration<double>(fakeProgressUpdateInterval),
                              [self, start] { self->fakeProgressStep(start); });
    };
    if (st.originalProgressWasCancelled || st.unprocessedFakeUnitsCount == 0) {
        endFakeProgress();
        return;
    }
    if (st.originalProgressPaused) {
        again();
        return;
    }
    double remaining = minimumDuration_ - std::chrono::duration<double>(clock_() - start).count();
    if (remaining < 0) {
        endFakeProgress();
        return;
    }
    // Units that should still be pending with this much time left: with 40 units and 0.5 s gone of
    // 2.0, remaining is 1.5, due is about 30, and about 10 units are added now.
    auto due = uint64_t(remaining / fakeProgressUpdateInterval);
    if (st.unprocessedFakeUnitsCount > due) {
        fakeProgress_->addUnitsCount(st.unprocessedFakeUnitsCount - due);
        st.unprocessedFakeUnitsCount = due;
    }
    again();
}
