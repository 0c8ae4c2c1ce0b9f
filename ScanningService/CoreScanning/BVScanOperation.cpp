/*
 * Runs a scan task as a queued operation and reports its start, cancellation and finish to
 * handlers on the main queue. Each delivery copies the handler under handlersMutex_ and calls it
 * after releasing the lock, so a handler may replace handlers without blocking. The progressable
 * variant logs how long a cancelled task took to return and completes its progress; the ephemeral
 * one adds each result's size and one unit to its counting progress.
 */
#include "ScanningService/CoreScanning/BVScanOperation.h"

#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVLogger.h"

std::weak_ptr<BVScanOperation> BVScanOperation::weakSelf() {
    return std::static_pointer_cast<BVScanOperation>(shared_from_this());
}

void BVScanOperation::setOnStartHandler(TaskHandler h) {
    BVLockGuard lock(handlersMutex_);
    onStart_ = std::move(h);
}
void BVScanOperation::setOnCancelHandler(TaskHandler h) {
    BVLockGuard lock(handlersMutex_);
    onCancel_ = std::move(h);
}
void BVScanOperation::setOnFinishHandler(FinishHandler h) {
    BVLockGuard lock(handlersMutex_);
    onFinish_ = std::move(h);
}

void BVScanOperation::cancel() {
    BVOperation::cancel();
    deliverCancel();
}

void BVScanOperation::deliverStart() {
    // Held weakly, so no start is reported for an operation already released; cancel and finish
    // hold the operation strongly.
    BVDispatchQueue::main()->async([weak = weakSelf()] {
        auto self = weak.lock();
        if (!self) return;
        TaskHandler h;
        {
            BVLockGuard lock(self->handlersMutex_);
            h = self->onStart_;
        }
        if (h) h(self->task_);
    });
}

void BVScanOperation::deliverCancel() {
    // Held strongly: the cancel callback must arrive even when the queue lets go of the operation.
    auto self = std::static_pointer_cast<BVScanOperation>(shared_from_this());
    BVDispatchQueue::main()->async([self] {
        TaskHandler h;
        {
            BVLockGuard lock(self->handlersMutex_);
            h = self->onCancel_;
        }
        if (h) h(self->task_);
    });
}

void BVScanOperation::deliverFinish(const BVScanResultPtr& result) {
    auto self = std::static_pointer_cast<BVScanOperation>(shared_from_this());
    BVDispatchQueue::main()->async([self, result] {
        FinishHandler h;
        {
            BVLockGuard lock(self->handlersMutex_);
            h = self->onFinish_;
        }
        if (h) h(self->task_, result);
    });
}

BVProgressableScanOperation::BVProgressableScanOperation(BVScanTaskPtr task) : BVScanOperation(std::move(task)) {}

BVProgressPtr BVProgressableScanOperation::progress() const {
    // Precondition: the task implements BVProgressReporting.
    return std::dynamic_pointer_cast<BVProgressReporting>(task())->progress();
}

std::optional<std::chrono::steady_clock::time_point> BVProgressableScanOperation::cancellationDate() const {
    BVLockGuard lock(dateMutex_);
    return cancellationDate_;
}

void BVProgressableScanOperation::main() {
    // An operation cancelled before it runs returns without reporting start or finish.
    if (isCancelled()) return;
    deliverStart();
    auto taskProgress = progress();
    std::weak_ptr<BVProgressableScanOperation> weak =
        std::static_pointer_cast<BVProgressableScanOperation>(shared_from_this());
    // Records when the cancellation happened, so the log below can measure how long the scan took
    // to return.
    taskProgress->onCancelled([weak](BVProgress&, bool) {
        if (auto self = weak.lock()) {
            BVLockGuard lock(self->dateMutex_);
            self->cancellationDate_ = std::chrono::steady_clock::now();
        }
    });
    auto result = task()->scan();
    if (taskProgress->isCancelled()) {
        // Without a recorded date the time is measured from now, giving about zero seconds.
        auto since = cancellationDate().value_or(std::chrono::steady_clock::now());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        BVLogger::info(fmt::format("[Cancellation] Task - {} exited in - {:f} seconds", task()->identifier(), seconds));
    }
    // Completes the progress even after a cancellation, when the progress supports forcing.
    if (auto f = std::dynamic_pointer_cast<BVProgressForceComplete>(taskProgress)) f->forceComplete();
    deliverFinish(result);
}

void BVEphemeralScanOperation::main() {
    if (isCancelled()) return;
    deliverStart();
    auto result = task()->scan();
    // A missing result counts as zero bytes but still as one finished unit.
    countableProgress_->addSize(result ? result->size() : 0);
    countableProgress_->addUnitsCount(1);
    deliverFinish(result);
}
