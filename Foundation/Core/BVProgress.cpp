/*
 * Keeps the pause and cancel flags, holds workers while paused, and passes fraction, size and path
 * changes to a registered handler and then to each compound parent still alive. Each handler is
 * copied under mutex_ and called after the lock is released, so it may call back in; pauseChanged_
 * is notified on each flag change and whenever a worker starts waiting.
 */
#include "Foundation/Core/BVProgress.h"

#include "Foundation/Core/BVCompoundProgress.h"

void BVProgress::pause() { setPaused(true); }
void BVProgress::resume() { setPaused(false); }

void BVProgress::setPaused(bool paused) {
    FlagHandler handler;
    {
        BVLockGuard lock(mutex_);
        // Setting the state it already has returns here, so no notification or handler call
        // follows.
        if (paused_ == paused) return;
        paused_ = paused;
        handler = pausedHandler_;
    }
    // Wakes workers in sleepThreadWhilePaused and any waiter in waitUntilAThreadIsHeld so they
    // re-check the flags.
    pauseChanged_.notifyAll();
    if (handler) handler(*this, paused);
}

void BVProgress::cancel() {
    FlagHandler handler;
    {
        BVLockGuard lock(mutex_);
        // Cancelling happens once; later calls change nothing and call no handler.
        if (cancelled_) return;
        cancelled_ = true;
        handler = cancelledHandler_;
    }
    // A worker sleeping while paused wakes here and returns, since its wait also ends on
    // cancellation.
    pauseChanged_.notifyAll();
    if (handler) handler(*this, true);
}

bool BVProgress::isCancelled() const {
    BVLockGuard lock(mutex_);
    return cancelled_;
}

bool BVProgress::isPaused() const {
    BVLockGuard lock(mutex_);
    return paused_;
}

void BVProgress::sleepThreadWhilePaused() {
    BVLockGuard lock(mutex_);
    if (!paused_ || cancelled_) return;
    // Counted and announced before sleeping, so waitUntilAThreadIsHeld returns as soon as this
    // worker is held.
    ++held_;
    pauseChanged_.notifyAll();
    pauseChanged_.wait(mutex_, [&]() BV_REQUIRES(mutex_) { return !paused_ || cancelled_; });
    --held_;
}

void BVProgress::waitUntilAThreadIsHeld() {
    BVLockGuard lock(mutex_);
    pauseChanged_.wait(mutex_, [&]() BV_REQUIRES(mutex_) { return held_ > 0 || !paused_ || cancelled_; });
}

void BVProgress::onCancelled(FlagHandler handler) {
    BVLockGuard lock(mutex_);
    cancelledHandler_ = std::move(handler);
}
void BVProgress::onPaused(FlagHandler handler) {
    BVLockGuard lock(mutex_);
    pausedHandler_ = std::move(handler);
}
void BVProgress::onFractionUpdate(FractionHandler handler) {
    BVLockGuard lock(mutex_);
    fractionHandler_ = std::move(handler);
}
void BVProgress::onSizeUpdate(SizeHandler handler) {
    BVLockGuard lock(mutex_);
    sizeHandler_ = std::move(handler);
}
void BVProgress::onPathUpdate(PathHandler handler) {
    BVLockGuard lock(mutex_);
    pathHandler_ = std::move(handler);
}

void BVProgress::addParent(const std::shared_ptr<BVCompoundProgress>& parent) {
    BVLockGuard lock(mutex_);
    // A parent added twice is stored twice and then notified twice for each change.
    parents_.push_back(parent);
}

std::vector<std::shared_ptr<BVCompoundProgress>> BVProgress::parents() const {
    BVLockGuard lock(mutex_);
    std::vector<std::shared_ptr<BVCompoundProgress>> alive;
    // Parents are held weakly; a destroyed compound is skipped here but stays in parents_.
    for (const auto& p : parents_)
        if (auto s = p.lock()) alive.push_back(std::move(s));
    return alive;
}

void BVProgress::fractionChanged() {
    FractionHandler handler;
    {
        BVLockGuard lock(mutex_);
        handler = fractionHandler_;
    }
    // fractionCompleted is read with the lock released, so an implementation may take mutex_
    // itself.
    if (handler) handler(*this, fractionCompleted());
    for (const auto& parent : parents()) parent->fractionChanged();
}

void BVProgress::sizeChanged() {
    SizeHandler handler;
    {
        BVLockGuard lock(mutex_);
        handler = sizeHandler_;
    }
    if (handler) handler(*this, size());
    for (const auto& parent : parents()) parent->sizeChanged();
}

void BVProgress::pathChanged(const std::string& path) {
    PathHandler handler;
    {
        BVLockGuard lock(mutex_);
        handler = pathHandler_;
    }
    if (handler) handler(*this, path);
    for (const auto& parent : parents()) parent->childPathChanged(path);
}
