/*
 * Implements the shared privacy entry helpers: the error for entries that are only removed through
 * their group, the per-entry outcome once changed rows were left, and the record and file model
 * accessors.
 */
#include "PrivacyModule/Sources/BVPrivacyModels.h"

#include "Foundation/Core/BVFileIO.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyRowIdentity.h"

BVError BVPrivacyRemovedByGroupError(const BVEntity& entity) {
    return BVError::withDescription(BVEntityErrorDomain, -1, entity.value()->description() + " is removed together with its group");
}

BVRemovalResultPtr BVPrivacyRemovalLeavingChanged(const BVEntityPtr& entity, const std::vector<int64_t>& identifiers,
                                                  const std::set<int64_t>& changed, const std::string& application) {
    size_t left = 0;
    // Counts the identifiers found in changed, so a repeated identifier counts twice; identifiers
    // {4, 7, 9} with changed {7} give left 1.
    for (int64_t id : identifiers) left += changed.count(id);
    if (left == 0) return BVRemovalResult::successfulResultWithModel(entity);
    auto site = dynamic_cast<const BVPrivacySiteObject*>(entity->value().get());
    BVError error = BVPrivacyRowIdentity::changedError(left, identifiers.size(), site ? site->unit() : "entry",
                                                       site ? site->units() : "entries", application);
    // With left 1 of 3, the outcome is a size-0 parent holding a successful and a failed child for
    // the same entity; with left 3 of 3 it fails outright.
    if (left >= identifiers.size()) return BVRemovalResult::failedResultWithModel(entity, error);
    auto partly = std::make_shared<BVRemovalResult>(entity, 0, std::nullopt);
    partly->addChild(BVRemovalResult::successfulResultWithModel(entity));
    partly->addChild(BVRemovalResult::failedResultWithModel(entity, error));
    return partly;
}

const BVValue& BVPrivacyRecordModel::record() const {
    // The static empty value keeps the returned reference valid when the value is not a record
    // object.
    static const BVValue none;
    auto object = dynamic_cast<const BVPrivacyRecordObject*>(value().get());
    return object ? object->record() : none;
}

std::shared_ptr<BVPrivacyFileModel> BVPrivacyFileModel::modelWithPath(const std::string& path, uint64_t size, BVDate date) {
    auto model = BVEntity::model<BVPrivacyFileModel>(BVURL::fileURLWithPath(path), size, false);
    model->setDate(date);
    return model;
}

std::string BVPrivacyFileModel::name() const {
    auto u = url();
    // An entity without a URL gets an empty name.
    return u ? BVFileIO::lastPathComponent(u->path()) : std::string();
}
