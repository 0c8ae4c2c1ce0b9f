/*
 * Keeps an optional override under a mutex in a function-local static; current answers it, or a
 * default BVSystemVersion (14.0.0) when none is set or after resetCurrent.
 */
#include "Foundation/Core/BVSystemVersion.h"

#include <optional>

#include "Foundation/Core/BVThreadSafety.h"

namespace {
struct Override {
    BVMutex mutex;
    std::optional<BVSystemVersion> version BV_GUARDED_BY(mutex);
};
Override& overridden() {
    static Override o;
    return o;
}
}  // namespace

BVSystemVersion BVSystemVersion::current() {
    Override& o = overridden();
    BVLockGuard lock(o.mutex);
    return o.version.value_or(BVSystemVersion{});
}

void BVSystemVersion::setCurrent(const BVSystemVersion& version) {
    Override& o = overridden();
    BVLockGuard lock(o.mutex);
    o.version = version;
}

void BVSystemVersion::resetCurrent() {
    Override& o = overridden();
    BVLockGuard lock(o.mutex);
    o.version.reset();
}
