/*
 * Runs one scan as a graph of operations on `queue_`. `addTasks` resets the pause and cancel
 * flags, wraps each task in a progress-reporting or ephemeral scan operation, and queues them in
 * order: the start operation, which builds and publishes the compound progress; the preparation
 * operations; the task operations, each waiting on start and on every preparation; the finish
 * operation, which waits on start and on every task; and then the follow-up operations.
 * `progress_` and `startDate_` are shared under `mutex_`, as are all handlers. `pause`, `resume`
 * and `cancel` set atomic flags and act on the progress only if it has been published.
 */
#include "ScanningService/CoreScanning/BVScanQueue.h"

#include "Foundation/Core/BVDispatchQueue.h"
#include "ScanningService/CoreScanning/BVMainQueueNotify.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/QLFileSizer.h"

std::shared_ptr<BVScanQueue> BVScanQueue::create(const std::string& name, std::shared_ptr<BVOperationQueue> queue) {
    // Without a queue the scan gets its own, named after the scan: "Mail" gives
    // "Mail.scanningQueue".
    if (!queue) queue = std::make_shared<BVOperationQueue>(name + ".scanningQueue");
    return std::make_shared<BVScanQueue>(name, std::move(queue));
}

BVScanQueue::BVScanQueue(std::string name, std::shared_ptr<BVOperationQueue> queue)
    : name_(std::move(name)), queue_(std::move(queue)) {}

std::shared_ptr<BVCompoundProgress> BVScanQueue::progress() const {
    BVLockGuard lock(mutex_);
    return progress_;
}

template <class H, class... Args>
void BVScanQueue::notify(H BVScanQueue::*member, Args... args) {
    BVNotifyOnMainQueue(*this, &BVScanQueue::mutex_, member, args...);
}

void BVScanQueue::addTasks(const std::vector<BVScanTaskPtr>& tasks) { addTasks(tasks, {}, {}); }

void BVScanQueue::addTasks(const std::vector<BVScanTaskPtr>& tasks, const std::vector<BVOperationPtr>& pre,
                           const std::vector<BVOperationPtr>& post) {
    {
        BVLockGuard lock(mutex_);
        // Each call restarts the clock, so the finish log measures from the latest `addTasks`.
        startDate_ = std::chrono::steady_clock::now();
    }
    BVLogger::info(fmt::format("[{}] Scanning is started", name_));
    // Cleared here so that a pause or cancel from an earlier scan does not carry into this one.
    paused_.store(false);
    cancelled_.store(false);
    notify(&BVScanQueue::queueStartHandler_);

    std::vector<BVScanOperationPtr> operations;
    for (const auto& task : tasks) {
        // Tasks that implement BVProgressReporting share their own progress with the operation;
        // all others get the one-unit progress that completes when `scan` returns.
        if (std::dynamic_pointer_cast<BVProgressReporting>(task))
            operations.push_back(std::make_shared<BVProgressableScanOperation>(task));
        else
            operations.push_back(std::make_shared<BVEphemeralScanOperation>(task));
    }

    std::weak_ptr<BVScanQueue> weak = weak_from_this();
    auto start = BVBlockOperation::blockOperationWithBlock([weak, operations] {
        auto self = weak.lock();
        // If the scan queue is already gone, nothing is built and `progress_` stays empty.
        if (!self) return;
        auto progress = BVCompoundProgress::create();
        progress->onFractionUpdate([weak](BVProgress&, double fraction) {
            if (auto s = weak.lock()) s->notify(&BVScanQueue::queueProgressFractionChangeHandler_, fraction);
        });
        progress->onSizeUpdate([weak](BVProgress&, uint64_t size) {
            if (auto s = weak.lock()) s->notify(&BVScanQueue::queueProgressSizeChangeHandler_, size);
        });
        progress->onPathUpdate([weak](BVProgress&, const std::string& path) {
            if (auto s = weak.lock()) s->notify(&BVScanQueue::queueProgressPathChangeHandler_, path);
        });
        // Each task's progress is attached before the compound is published, so the fraction and
        // size cover every task from the first update.
        for (const auto& op : operations) progress->attachProgress(op->progress());
        // A pause or cancel that came before this operation ran still reaches the tasks.
        if (self->paused_.load()) progress->pause();
        if (self->cancelled_.load()) progress->cancel();
        // Until this point `progress()` returns null, so `pause` and `cancel` could only set the
        // flags, and those flags were applied just above.
        BVLockGuard lock(self->mutex_);
        self->progress_ = progress;
    });
    start->setName(name_ + ".start");

    auto finish = BVBlockOperation::blockOperationWithBlock([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<BVCompoundProgress> progress;
        std::chrono::steady_clock::time_point began;
        {
            BVLockGuard lock(self->mutex_);
            // Taking the progress out makes `progress()` return null again once the scan has
            // finished.
            progress = std::move(self->progress_);
            self->progress_.reset();
            began = self->startDate_;
        }
        // The elapsed time in seconds, for example 2.5 for 2500 ms, logged with two decimals.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        BVLogger::info(fmt::format("[{}] Scanning is finished: total {}, duration [{:.2f} s]", self->name_,
                                   QLFileSizer::nonLocalizedDisplayItemSizeFromSize(progress ? progress->size() : 0),
                                   seconds));
        {
            BVLockGuard lock(self->mutex_);
            // Returns without posting to the main queue when no finish handler is set now; the
            // handler is read again at delivery.
            if (!self->queueFinishHandler_) return;
        }
        BVDispatchQueue::main()->async([weak] {
            auto s = weak.lock();
            if (!s) return;
            FinishHandler handler;
            {
                BVLockGuard lock(s->mutex_);
                handler = s->queueFinishHandler_;
            }
            // The cancelled flag is read at delivery, so a `cancel` that arrives between finish
            // and delivery is reported as true.
            if (handler) handler(*s, s->cancelled_.load());
        });
    });
    finish->setName(name_ + ".finish");
    // Also after the start operation, so a scan whose tasks were all cancelled early cannot
    // finish before its progress exists.
    finish->addDependency(start);

    queue_->addOperation(start);
    // Preparation operations are queued after start, but only the task operations depend on them.
    queue_->addOperations(pre);

    // The task handlers are copied once here, so changing `onTaskStart` and the others later does
    // not affect operations that are already queued.
    BVScanOperation::TaskHandler onStart, onCancel;
    BVScanOperation::FinishHandler onFinish;
    {
        BVLockGuard lock(mutex_);
        onStart = operationStartHandler_;
        onCancel = operationCancelHandler_;
        onFinish = operationFinishHandler_;
    }
    for (const auto& op : operations) {
        op->addDependency(start);
        for (const auto& p : pre) op->addDependency(p);
        // Finish waits for every task operation, whether it finished or was cancelled.
        finish->addDependency(op);
        op->setOnStartHandler(onStart);
        op->setOnCancelHandler(onCancel);
        op->setOnFinishHandler(onFinish);
        queue_->addOperation(op);
    }
    queue_->addOperation(finish);
    // Follow-up operations get their dependency on finish before they are queued.
    for (const auto& p : post) p->addDependency(finish);
    queue_->addOperations(post);
}

void BVScanQueue::cancelTask(const BVScanTaskPtr& task) {
    // Matches by task pointer, so every queued operation that holds this task is cancelled, and a
    // task that is not queued is a no-op.
    for (const auto& op : queue_->operations())
        if (auto scan = std::dynamic_pointer_cast<BVScanOperation>(op); scan && scan->task() == task) scan->cancel();
}

void BVScanQueue::pause() {
    // The flag is set even when no progress exists yet, so that the start operation can apply it
    // later.
    paused_.store(true);
    BVLogger::info(fmt::format("[{}] Scanning is paused", name_));
    if (auto p = progress()) p->pause();
}

void BVScanQueue::resume() {
    paused_.store(false);
    BVLogger::info(fmt::format("[{}] Scanning is resumed", name_));
    if (auto p = progress()) p->resume();
}

void BVScanQueue::cancel() {
    cancelled_.store(true);
    BVLogger::info(fmt::format("[{}] Scanning is canceled", name_));
    if (auto p = progress()) p->cancel();
    // Only scan operations are cancelled here; start, finish, preparation and follow-up operations
    // still run, so finish still reports the scan, with cancelled set to true.
    for (const auto& op : queue_->operations())
        if (auto scan = std::dynamic_pointer_cast<BVScanOperation>(op)) scan->cancel();
}

// Each generated setter replaces its handler under `mutex_`, so it is safe to call while
// notifications are reading the handlers.
#define BV_SETTER(method, member, Type) \
    void BVScanQueue::method(Type h) {  \
        BVLockGuard lock(mutex_);   \
        member = std::move(h);          \
    }
BV_SETTER(onQueueStart, queueStartHandler_, QueueHandler)
BV_SETTER(onQueueProgressFractionChange, queueProgressFractionChangeHandler_, FractionHandler)
BV_SETTER(onQueueProgressSizeChange, queueProgressSizeChangeHandler_, SizeHandler)
BV_SETTER(onQueueProgressPathChange, queueProgressPathChangeHandler_, PathHandler)
BV_SETTER(onQueueFinish, queueFinishHandler_, FinishHandler)
BV_SETTER(onTaskStart, operationStartHandler_, BVScanOperation::TaskHandler)
BV_SETTER(onTaskCancel, operationCancelHandler_, BVScanOperation::TaskHandler)
BV_SETTER(onTaskFinish, operationFinishHandler_, BVScanOperation::FinishHandler)
#undef BV_SETTER
