/*
 * start runs an operation's main, and finish then marks it finished, drops its dependencies and
 * calls the finish observers. The queue registers such observers to wake when a dependency
 * completes.
 */
#include "Foundation/Core/BVOperation.h"

void BVOperation::start() {
    // The exchange lets only one caller past while the operation is executing.
    if (finished_.load() || executing_.exchange(true)) return;
    // A cancelled operation skips main but is still finished, so its observers run and operations
    // that depend on it can proceed.
    if (!cancelled_.load()) main();
    finish();
}

void BVOperation::cancel() { cancelled_.store(true); }

bool BVOperation::isReady() const {
    if (cancelled_.load()) return true;
    BVLockGuard lock(mutex_);
    for (const auto& d : dependencies_)
        if (!d->isFinished()) return false;
    return true;
}

void BVOperation::addDependency(const std::shared_ptr<BVOperation>& operation) {
    BVLockGuard lock(mutex_);
    dependencies_.push_back(operation);
}

std::vector<std::shared_ptr<BVOperation>> BVOperation::dependencies() const {
    BVLockGuard lock(mutex_);
    return dependencies_;
}

void BVOperation::addFinishObserver(std::function<void()> observer) {
    {
        BVLockGuard lock(mutex_);
        // Checked under the same lock that finish sets the flag under, so an observer is either
        // queued for finish or called here at once.
        if (!finished_.load()) {
            finishObservers_.push_back(std::move(observer));
            return;
        }
    }
    observer();
}

void BVOperation::finish() {
    std::vector<std::function<void()>> observers;
    {
        BVLockGuard lock(mutex_);
        executing_.store(false);
        finished_.store(true);
        observers.swap(finishObservers_);
        // Finished operations keep no graph alive.
        dependencies_.clear();
    }
    // Called outside the lock, so an observer may take other locks or add observers.
    for (auto& o : observers) o();
}

std::shared_ptr<BVBlockOperation> BVBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    return std::make_shared<BVBlockOperation>(std::move(block));
}

void BVBlockOperation::main() {
    if (block_) block_();
}
