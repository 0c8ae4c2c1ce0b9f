/*
 * Removal of stored versions, passed back to the store that listed them, and the empty store's
 * refusal.
 */
#include "Foundation/FileSystem/BVFileVersionStore.h"

#include <cerrno>

bool BVStoredFileVersion::removeAndReturnError(BVError* error) const {
    if (!store_) {
        BVSetError(error, BVError::withDescription(BVPOSIXErrorDomain, ENOENT, "No version store holds " + url_));
        return false;
    }
    return store_->removeVersion(*this, error);
}

// Equal when both the path and the store pointer match; hash uses the path alone, which stays
// consistent with this.
bool BVStoredFileVersion::isEqual(const BVObject& other) const {
    auto* o = dynamic_cast<const BVStoredFileVersion*>(&other);
    return o && o->url_ == url_ && o->store_ == store_;
}

bool BVEmptyFileVersionStore::removeVersion(const BVStoredFileVersion& version, BVError* error) {
    BVSetError(error, BVError::withDescription(BVPOSIXErrorDomain, ENOENT, "No version store holds " + version.URL()));
    return false;
}
