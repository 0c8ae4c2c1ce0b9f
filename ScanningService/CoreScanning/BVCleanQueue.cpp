/*
 * Turns clean tasks into BVCleanOperations and feeds them to the operation queue, followed by a
 * closing block. Each batch gets a fresh compound progress that stays in progress_ until the
 * closing block clears it; pause, resume and cancel act on that progress. Operation callbacks hold
 * the queue weakly and read its current handler under the mutex when they fire, so they go quiet
 * once the queue is gone. Queue-level events reach the client through notify.
 */
#include "ScanningService/CoreScanning/BVCleanQueue.h"

#include "Foundation/Core/BVDispatchQueue.h"
#include "ScanningService/CoreScanning/BVMainQueueNotify.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

std::shared_ptr<BVCleanQueue> BVCleanQueue::create(std::shared_ptr<BVFileRemover> remover, std::shared_ptr<BVOperationQueue> queue) {
    if (!queue) {
        // Without a given queue, a private one running one operation at a time is made; that
        // serial order is what lets the closing block run last.
        queue = std::make_shared<BVOperationQueue>("BVCleanQueue");
        queue->setMaxConcurrentOperationCount(1);
    }
    return std::make_shared<BVCleanQueue>(std::move(queue), std::move(remover));
}

BVCleanQueue::BVCleanQueue(std::shared_ptr<BVOperationQueue> queue, std::shared_ptr<BVFileRemover> remover)
    : queue_(std::move(queue)), remover_(std::move(remover)) {}

std::shared_ptr<BVCompoundProgress> BVCleanQueue::progress() const {
    BVLockGuard lock(mutex_);
    return progress_;
}

template <class H, class... Args>
void BVCleanQueue::notify(H BVCleanQueue::*member, Args... args) {
    BVNotifyOnMainQueue(*this, &BVCleanQueue::mutex_, member, args...);
}

void BVCleanQueue::addTasks(const std::vector<BVCleanTaskPtr>& tasks) {
    std::vector<std::shared_ptr<BVCleanOperation>> operations;
    // Weak, because the operation queue holds the operations, and callbacks holding the queue
    // strongly would keep it alive through them.
    std::weak_ptr<BVCleanQueue> weak = weak_from_this();
    BVCleanOperation::TaskHandler start;
    {
        BVLockGuard lock(mutex_);
        start = operationStartHandler_;  // as set now: register it before adding tasks
    }
    for (const auto& task : tasks) {
        auto op = BVCleanOperation::create(task, remover_);
        op->onStart(start);
        // Cancel and finish look up the queue's handler when they fire, so a handler set after
        // addTasks still applies to them.
        op->onCancel([weak](const BVCleanTaskPtr& t) {
            auto self = weak.lock();
            if (!self) return;
            BVCleanOperation::TaskHandler h;
            {
                BVLockGuard lock(self->mutex_);
                h = self->operationCancelHandler_;
            }
            if (h) h(t);
        });
        op->onFinish([weak](const BVCleanTaskPtr& t, const BVCleanTaskResultPtr& r) {
            auto self = weak.lock();
            if (!self) return;
            BVCleanOperation::FinishHandler h;
            {
                BVLockGuard lock(self->mutex_);
                h = self->operationFinishHandler_;
            }
            if (h) h(t, r);
        });
        operations.push_back(op);
    }
    addProgressableOperations(operations);
}

void BVCleanQueue::addProgressableOperations(const std::vector<std::shared_ptr<BVCleanOperation>>& operations) {
    std::weak_ptr<BVCleanQueue> weak = weak_from_this();
    for (const auto& op : operations) {
        op->onWillRemoveEntity([weak](BVCleanTask& task, const BVEntityPtr& entity) {
            auto self = weak.lock();
            if (!self) return;
            BVTaskControllable::WillRemove h;
            {
                BVLockGuard lock(self->mutex_);
                h = self->taskWillRemoveEntityHandler_;
            }
            if (h) h(task, entity);
        });
        op->onDidRemoveEntity([weak](BVCleanTask& task, const BVEntityPtr& entity, const BVRemovalResultPtr& result) {
            auto self = weak.lock();
            if (!self) return;
            BVTaskControllable::DidRemove h;
            {
                BVLockGuard lock(self->mutex_);
                h = self->taskDidRemoveEntityHandler_;
            }
            if (h) h(task, entity, result);
        });
    }
    // With the flag on, which is the default, and a performer present, the performer is told to
    // ask for authorisation again before this batch.
    if (shouldAutomaticallyResetAuthorization_ && remover_->performer()) remover_->performer()->setShouldAskForAuthorization(true);
    // Queue start is announced before any operation is enqueued.
    notify(&BVCleanQueue::queueStartHandler_);

    // A new compound progress is made for each call; a second batch added before the first
    // finishes replaces the stored one, so pause and cancel then reach only the newest.
    auto progress = BVCompoundProgress::create();
    progress->onFractionUpdate([weak](BVProgress&, double f) {
        if (auto s = weak.lock()) s->notify(&BVCleanQueue::queueProgressChangeHandler_, f);
    });
    progress->onSizeUpdate([weak](BVProgress&, uint64_t size) {
        if (auto s = weak.lock()) s->notify(&BVCleanQueue::queueProgressSizeChangeHandler_, size);
    });
    {
        BVLockGuard lock(mutex_);
        progress_ = progress;
    }
    for (const auto& op : operations) {
        // Attached before the operation is enqueued, so the compound counts it before it can
        // report.
        progress->attachProgress(op->progress());
        queue_->addOperation(op);
    }
    // Runs last because the default queue runs one operation at a time, in order.
    auto final = BVBlockOperation::blockOperationWithBlock([weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            BVLockGuard lock(self->mutex_);
            // Cleared so progress() returns null between batches, and pause or resume then only
            // set the flag.
            self->progress_.reset();
        }
        self->notify(&BVCleanQueue::queueFinishHandler_);
    });
    {
        BVLockGuard lock(mutex_);
        finalOperation_ = final;
    }
    queue_->addOperation(final);
}

void BVCleanQueue::addOperations(const std::vector<BVOperationPtr>& operations) {
    // Plain operations: no callbacks, no progress attached, no authorisation reset and no closing
    // block.
    for (const auto& op : operations) queue_->addOperation(op);
}

void BVCleanQueue::cancelTask(const BVCleanTaskPtr& task) {
    // Only operations the operation queue still holds are searched; the task is matched by pointer
    // identity.
    for (const auto& op : queue_->operations())
        if (auto clean = std::dynamic_pointer_cast<BVCleanOperation>(op); clean && clean->task() == task) clean->cancel();
}

void BVCleanQueue::cancel() {
    // Progress is cancelled first so a running task sees it and stops; each operation's cancel
    // then fires its cancel callback. The closing block is not a BVCleanOperation, so this loop
    // leaves it uncancelled.
    if (auto p = progress()) p->cancel();
    for (const auto& op : queue_->operations())
        if (auto clean = std::dynamic_pointer_cast<BVCleanOperation>(op)) clean->cancel();
}

void BVCleanQueue::pause() {
    // The flag is kept even when no batch is running and there is no progress to pause.
    paused_.store(true);
    if (auto p = progress()) p->pause();
}

void BVCleanQueue::resume() {
    paused_.store(false);
    if (auto p = progress()) p->resume();
}

// The task-level start, cancel and finish callbacks reach the client on the main queue.
void BVCleanQueue::onTaskStart(BVCleanOperation::TaskHandler h) {
    BVLockGuard lock(mutex_);
    // The client's handler is wrapped to post to the main queue with the task captured; an empty
    // handler stays empty, so operations skip the call.
    operationStartHandler_ = h ? [h](const BVCleanTaskPtr& t) { BVDispatchQueue::main()->async([h, t] { h(t); }); }
                               : BVCleanOperation::TaskHandler{};
}
void BVCleanQueue::onTaskCancel(BVCleanOperation::TaskHandler h) {
    BVLockGuard lock(mutex_);
    operationCancelHandler_ = h ? [h](const BVCleanTaskPtr& t) { BVDispatchQueue::main()->async([h, t] { h(t); }); }
                                : BVCleanOperation::TaskHandler{};
}
void BVCleanQueue::onTaskFinish(BVCleanOperation::FinishHandler h) {
    BVLockGuard lock(mutex_);
    operationFinishHandler_ = h ? [h](const BVCleanTaskPtr& t, const BVCleanTaskResultPtr& r) {
        BVDispatchQueue::main()->async([h, t, r] { h(t, r); });
    }
                                : BVCleanOperation::FinishHandler{};
}

// These handlers are stored as given: queue-level ones reach the client through notify, and
// will-remove and did-remove ones are called on the clean worker.
#define BV_SETTER(method, member, Type) \
    void BVCleanQueue::method(Type h) { \
        BVLockGuard lock(mutex_);   \
        member = std::move(h);          \
    }
BV_SETTER(onQueueStart, queueStartHandler_, QueueHandler)
BV_SETTER(onQueueProgressFractionChange, queueProgressChangeHandler_, FractionHandler)
BV_SETTER(onQueueProgressSizeChange, queueProgressSizeChangeHandler_, SizeHandler)
BV_SETTER(onQueueFinish, queueFinishHandler_, QueueHandler)
BV_SETTER(onTaskWillRemoveEntity, taskWillRemoveEntityHandler_, BVTaskControllable::WillRemove)
BV_SETTER(onTaskDidRemoveEntity, taskDidRemoveEntityHandler_, BVTaskControllable::DidRemove)
#undef BV_SETTER
