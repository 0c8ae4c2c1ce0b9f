// BVPrivilegedReplyWaiter: blocks a worker thread until an agent request's reply arrives or
// "PrivilegedAgentHasInterrupted" is posted about the request's own connection, whichever comes
// first; in the second case the answer is `failure`. Another connection's failure does not end
// the wait. Never call it on the main thread. Safe from any thread.
//
//   auto proxy = performer->remoteObjectProxy();
//   bool ok = BVPrivilegedReplyWaiter::wait<bool>(BVPrivilegedReplyWaiter::connectionOf(proxy), false,
//       [&](auto done) { proxy->removeItemAtPath(path, [done](bool ok, BVOptionalError) { done(ok); }); });
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Core/BVNotificationCenter.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperation.h"

namespace BVPrivilegedReplyWaiter {

inline constexpr const char* kInterruptedNotification = "PrivilegedAgentHasInterrupted";
inline constexpr const char* kConnectionKey = "BVAgentConnectionIdentifier";

// The identifier of the connection behind a proxy made by the performer.
uint64_t connectionOf(const BVPrivilegedOperationPtr& proxy);

template <class T>
T wait(uint64_t connection, T failure, const std::function<void(std::function<void(T)>)>& send) {
    struct State {
        BVMutex mutex;
        BVConditionVariable done;
        std::optional<T> value BV_GUARDED_BY(mutex);
        bool interrupted BV_GUARDED_BY(mutex) = false;
    };
    auto state = std::make_shared<State>();
    auto& center = BVNotificationCenter::defaultCenter();
    auto token = center.addObserver(kInterruptedNotification, [state, connection](const BVNotification& n) {
        auto it = n.userInfo.find(kConnectionKey);
        if (it == n.userInfo.end() || it->second.uint64Value() != connection) return;
        BVLockGuard lock(state->mutex);
        state->interrupted = true;
        state->done.notifyAll();
    });
    send([state](T value) {
        BVLockGuard lock(state->mutex);
        if (!state->value) state->value = std::move(value);
        state->done.notifyAll();
    });
    T result = failure;
    {
        BVLockGuard lock(state->mutex);
        state->done.wait(state->mutex, [&]() BV_REQUIRES(state->mutex) { return state->value.has_value() || state->interrupted; });
        if (state->value) result = *state->value;
    }
    center.removeObserver(token);
    return result;
}

}  // namespace BVPrivilegedReplyWaiter
