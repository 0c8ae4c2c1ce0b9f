// BVExecutor and runSync: run a function that reports through a completion, and wait for it.
//
// `runSync` waits without a limit for the completion. A BVExecutor is bound to a progress: it
// answers the default value at once when the progress is already cancelled, and stops waiting
// (answering the default) when the progress is cancelled while the function is under way. The
// completion may be called from any thread, at most once counts; later calls are ignored.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Core/BVProgress.h"
#include "Foundation/Core/BVThreadSafety.h"

namespace BVExecutorDetail {
template <class T>
struct Slot {
    BVMutex mutex;
    BVConditionVariable ready;
    std::optional<T> value BV_GUARDED_BY(mutex);
    void set(T v) {
        BVLockGuard lock(mutex);
        if (value) return;
        value = std::move(v);
        ready.notifyAll();
    }
};
}  // namespace BVExecutorDetail

// Runs `block`, handing it a completion, and waits until the completion has been called.
template <class T>
T runSync(const std::function<void(std::function<void(T)>)>& block) {
    auto slot = std::make_shared<BVExecutorDetail::Slot<T>>();
    block([slot](T value) { slot->set(std::move(value)); });
    BVLockGuard lock(slot->mutex);
    slot->ready.wait(slot->mutex, [&]() BV_REQUIRES(slot->mutex) { return slot->value.has_value(); });
    return std::move(*slot->value);
}

inline void runSync(const std::function<void(std::function<void()>)>& block) {
    runSync<bool>([&](std::function<void(bool)> done) { block([done] { done(true); }); });
}

class BVExecutor {
public:
    explicit BVExecutor(BVProgressPtr progress) : progress_(std::move(progress)) {}

    template <class T>
    T executeWithDefaultValue(T defaultValue, const std::function<void(std::function<void(T)>)>& handler) const {
        if (progress_ && progress_->isCancelled()) return defaultValue;
        auto slot = std::make_shared<BVExecutorDetail::Slot<T>>();
        handler([slot](T value) { slot->set(std::move(value)); });
        BVLockGuard lock(slot->mutex);
        while (!slot->value) {
            if (progress_ && progress_->isCancelled()) return defaultValue;
            slot->ready.waitFor(slot->mutex, std::chrono::milliseconds(50));
        }
        return std::move(*slot->value);
    }

private:
    BVProgressPtr progress_;
};
