/*
 * Wraps a clean task in an operation: create() makes the operation the task's delegate, and main()
 * runs the task on the worker between the start and finish callbacks. Delegate announcements go on
 * to the will-remove and did-remove callbacks. Every callback is copied under the mutex and called
 * after it is released, so a callback can set handlers again.
 */
#include "ScanningService/CoreScanning/BVCleanOperation.h"

std::shared_ptr<BVCleanOperation> BVCleanOperation::create(BVCleanTaskPtr task, std::shared_ptr<BVFileRemover> remover) {
    auto op = std::make_shared<BVCleanOperation>(std::move(task), std::move(remover));
    // Done after construction because the delegate is a weak pointer, which needs the shared_ptr
    // that make_shared has just made.
    op->task_->setDelegate(std::static_pointer_cast<BVCleanTaskDelegate>(op));
    return op;
}

#define BV_HANDLER_SETTER(method, member, Type) \
    void BVCleanOperation::method(Type h) {      \
        BVLockGuard lock(mutex_);                \
        member = std::move(h);                   \
    }
BV_HANDLER_SETTER(onStart, onStart_, TaskHandler)
BV_HANDLER_SETTER(onCancel, onCancel_, TaskHandler)
BV_HANDLER_SETTER(onFinish, onFinish_, FinishHandler)
BV_HANDLER_SETTER(onWillRemoveEntity, onWillRemove_, WillRemove)
BV_HANDLER_SETTER(onDidRemoveEntity, onDidRemove_, DidRemove)
#undef BV_HANDLER_SETTER

void BVCleanOperation::main() {
    // Cancelled before starting: no start callback, no perform, no finish callback.
    if (isCancelled()) return;
    TaskHandler start;
    {
        BVLockGuard lock(mutex_);
        start = onStart_;
    }
    if (start) start(task_);
    auto result = task_->perform(*remover_);
    FinishHandler finish;
    {
        BVLockGuard lock(mutex_);
        finish = onFinish_;
    }
    // Finish is called even when the task was cancelled while performing.
    if (finish) finish(task_, result);
}

void BVCleanOperation::cancel() {
    BVOperation::cancel();
    TaskHandler handler;
    {
        BVLockGuard lock(mutex_);
        handler = onCancel_;
    }
    if (handler) handler(task_);
}

void BVCleanOperation::cleanTask(BVCleanTask& task, const BVEntityPtr& entity) {
    WillRemove callback;
    {
        BVLockGuard lock(mutex_);
        callback = onWillRemove_;
    }
    if (callback) callback(task, entity);
}

void BVCleanOperation::cleanTask(BVCleanTask& task, const BVEntityPtr& entity, const BVRemovalResultPtr& result) {
    DidRemove callback;
    {
        BVLockGuard lock(mutex_);
        callback = onDidRemove_;
    }
    if (callback) callback(task, entity, result);
}
