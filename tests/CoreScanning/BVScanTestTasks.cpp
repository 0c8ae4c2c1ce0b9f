/*
 * Supplies the test tasks: a one-shot gate that blocks waiters until it is opened, a stepping task
 * that builds one tree entity per step while checking pause and cancel, and a plain task that
 * returns one fixed item.
 */
#include "tests/CoreScanning/BVScanTestTasks.h"

void BVTestGate::open() {
    BVLockGuard lock(mutex_);
    isOpen_ = true;
    opened_.notifyAll();
}

void BVTestGate::wait() {
    BVLockGuard lock(mutex_);
    // Returns at once once the gate has been opened; the predicate also absorbs spurious wake-ups,
    // so only open() lets a waiter go.
    opened_.wait(mutex_, [&]() BV_REQUIRES(mutex_) { return isOpen_; });
}

BVSteppingTask::BVSteppingTask(std::string identifier, int steps, uint64_t bytesPerItem, BVTestGate* gate)
    : identifier_(std::move(identifier)), steps_(steps), bytes_(bytesPerItem), gate_(gate),
      progress_(BVComputableProgress::create(uint64_t(steps))) {}

BVScanResultPtr BVSteppingTask::scan() {
    started = true;
    if (gate_) gate_->wait();
    std::vector<BVEntityPtr> items;
    for (int i = 0; i < steps_; ++i) {
        progress_->sleepThreadWhilePaused();
        // A cancel seen here ends the loop but keeps the items built so far, and the task still
        // sets `ran` and returns them as a partial result.
        if (progress_->isCancelled()) break;
        std::string path = "/scan/" + identifier_ + "/" + std::to_string(i);
        // Even-numbered steps are selected, so steps 0, 2 and 4 of five are selected.
        items.push_back(BVEntity::model<BVTreeEntity>(BVValueObject::with(BVValue(path)), bytes_, i % 2 == 0));
        progress_->setPath(path);
        progress_->addSize(bytes_);
        progress_->addUnitsCount(1);
        // Counted after the progress update, so `afterStep` receives the count that includes this
        // step: 3 after the third.
        int done = ++stepsDone;
        if (afterStep) afterStep(done);
    }
    ran = true;
    return BVScanResult::resultWithIdentifier(identifier_, items);
}

BVScanResultPtr BVPlainTask::scan() {
    return BVScanResult::resultWithIdentifier(
        identifier_, std::vector<BVEntityPtr>{BVEntity::model<BVTreeEntity>(BVValueObject::with(BVValue("plain")), 3, true)});
}
