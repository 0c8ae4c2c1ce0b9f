/*
 * Keeps one process-wide, mutex-guarded map from permission type to status. A lookup answers the
 * stored status or kGranted when none was set, a setter overwrites, and reset empties the map.
 */
#include "Foundation/FileSystem/QLAccessPermissions.h"

#include <map>

#include "Foundation/Core/BVThreadSafety.h"

namespace {
struct Overrides {
    BVMutex mutex;
    std::map<uint64_t, uint64_t> statuses BV_GUARDED_BY(mutex);
};
// A function-local static, so it is built on first use and shared by all three functions.
Overrides& overrides() {
    static Overrides o;
    return o;
}
}  // namespace

namespace QLAccessPermissions {
uint64_t authorizationStatusForPermissionType(uint64_t type) {
    Overrides& o = overrides();
    BVLockGuard lock(o.mutex);
    auto it = o.statuses.find(type);
    return it == o.statuses.end() ? kGranted : it->second;
}
void setAuthorizationStatusForPermissionType(uint64_t type, uint64_t status) {
    Overrides& o = overrides();
    BVLockGuard lock(o.mutex);
    o.statuses[type] = status;
}
void reset() {
    Overrides& o = overrides();
    BVLockGuard lock(o.mutex);
    o.statuses.clear();
}
}  // namespace QLAccessPermissions
