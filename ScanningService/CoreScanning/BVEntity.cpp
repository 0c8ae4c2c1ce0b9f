/*
 * Gives the base entity behaviour shared by every entity class. Construction always leaves a
 * non-null value. The identity is made lazily under a lock. Ignoring and dependencies are
 * delegated to optional helpers. Equality and hashing are built from the class, preselection, size
 * and value, but never the uid.
 */
#include "ScanningService/CoreScanning/BVEntity.h"

#include <stdexcept>

#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVIgnoreStrategyType.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

// `autoselectedSize_` starts as the whole size for a preselected entity and 0 otherwise; for
// example, (size 500, true) gives 500. A null value is replaced by the null value object, so
// `hash` and `description` can always dereference `value_`.
BVEntity::BVEntity(BVObjectPtr value, uint64_t size, bool autoselected)
    : autoselected_(autoselected),
      size_(size),
      autoselectedSize_(autoselected ? size : 0),
      value_(value ? std::move(value) : BVValueObject::null()) {}

BVUUID BVEntity::uid() const {
    BVLockGuard lock(uidMutex_);
    // Because the uid is made under the mutex, threads that race on the first read all get the
    // same uid.
    if (!uid_) uid_ = BVUUID::create();
    return *uid_;
}

void BVEntity::setUid(const BVUUID& uid) {
    BVLockGuard lock(uidMutex_);
    uid_ = uid;
}


// Without a strategy, an entity is never ignorable and `ignore` does nothing.
bool BVEntity::isIgnorable() const { return ignoreStrategy_ && ignoreStrategy_->isIgnorable(); }

void BVEntity::ignore() {
    if (ignoreStrategy_) ignoreStrategy_->ignore();
}

std::vector<BVRemovalDependencyPtr> BVEntity::dependencies() const {
    if (!fetcher_) return {};
    return fetcher_->dependencies();
}

bool BVEntity::isEqual(const BVEntity& other) const {
    // The class test runs from this side: `isKindOfClassOf(other)` accepts `other` of this class
    // or a subclass. So a parent compared with a child can be equal while the child compared with
    // the parent is not. The uid is not compared.
    return isKindOfClassOf(other) && other.autoselected_ == autoselected_ && other.size_ == size_ &&
           BVObjectsEqual(other.value_, value_);
}

size_t BVEntity::hash() const {
    return value_->hash() ^ size_t(size_) ^ size_t(autoselectedSize_) ^ size_t(autoselected_ ? 1 : 0);
}

std::string BVEntity::description() const {
    return std::string("<") + className() + ": " + value_->description() + ", size " + std::to_string(size_) + ">";
}

bool BVEntityListsEqual(const std::vector<BVEntityPtr>& a, const std::vector<BVEntityPtr>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The same pointer, including two nulls, counts as equal; a null on one side only makes
        // the lists unequal.
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i] || !a[i]->isEqual(*b[i])) return false;
    }
    return true;
}
