/*
 * Implements URL lookup and removal for metadata items and file versions, and equality and hashing
 * for mailboxes. A metadata item finds its URL once and caches it under `urlMutex_`. A file
 * version checks the remover's debug switches before it removes the version itself.
 */
#include "ScanningService/CoreScanning/BVStoreItemModels.h"

#include "Foundation/Core/BVLogger.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

BVURLPtr BVMetadataItemModel::url() const {
    BVLockGuard lock(urlMutex_);
    // Only a URL that was found is cached; when none is found, each later call looks again.
    if (url_) return url_;
    auto item = medatadaItem();
    if (!item) return nullptr;
    auto u = item->valueForAttribute(BVMetadataItemURLKey);
    if (u && u->isString() && u->stringValue().rfind("file://", 0) == 0) {
        url_ = BVURL::fileURLWithPath(u->stringValue().substr(7));
    } else if (auto p = BVMetadataItemPath(*item)) {
        url_ = BVURL::fileURLWithPath(*p);
    }
    return url_;
}

BVRemovalResultPtr BVMetadataItemModel::remove(BVFileRemover& remover) {
    auto u = url();
    // With no URL the remover is given no path, and its report still becomes the result for this
    // model.
    return BVRemovalResultFromReport(shared_from_this(), remover.removeItem(u ? BVFileRemover::Path(u->path()) : std::nullopt));
}

BVRemovalResultPtr BVFileVersionModel::remove(BVFileRemover& remover) {
    // The all-failed switch is checked before the fake-remove switch, so it wins when both are on.
    if (remover.debugSwitchIsOn(BVDebugModeAllFailedRemove))
        return BVRemovalResult::failedResultWithModel(shared_from_this(), BVError(BVOSStatusErrorDomain, 404));
    if (remover.debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[remove version item] fake remove {}", value()->description()));
        return BVRemovalResult::emptyResultWithModel(shared_from_this());
    }
    BVError error;
    auto version = fileVersion();
    bool removed = version && version->removeAndReturnError(&error);
    if (!version) error = BVError::withDescription(BVEntityErrorDomain, 0, "no document version");
    // A successful removal reports the model's full size with no error; a failure reports 0 and
    // the error.
    return std::make_shared<BVRemovalResult>(shared_from_this(), removed ? size() : 0,
                                             removed ? std::nullopt : std::optional<BVError>(error));
}

bool BVMailboxModel::isEqual(const BVEntity& other) const {
    auto* o = dynamic_cast<const BVMailboxModel*>(&other);
    // The type check makes a non-mailbox entity unequal, even when it is equal as a tree entity.
    return BVTreeEntity::isEqual(other) && o && BVObjectsEqual(o->value(), value());
}

size_t BVMailboxModel::hash() const { return BVTreeEntity::hash() ^ value()->hash(); }
