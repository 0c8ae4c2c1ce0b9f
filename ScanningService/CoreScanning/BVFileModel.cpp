/*
 * Implements removal for the file-backed entities. Each entity takes its path from its URL value,
 * asks the remover of the clean that called it, and turns the remover's report into a removal
 * result. A file is deleted or erased whole. A folder has its entries removed and stays. A
 * sequence removes its listed files one by one, then the folder itself when asked to, collecting
 * each outcome as a child of one result.
 */
#include "ScanningService/CoreScanning/BVFileModel.h"

#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

std::shared_ptr<BVFileModel> BVFileModel::modelWithPath(const std::string& path, uint64_t size, bool autoselected) {
    return BVEntity::model<BVFileModel>(BVURL::fileURLWithPath(path), size, autoselected);
}

BVRemovalResultPtr BVRemovalResultFromReport(const BVEntityPtr& entity, const BVRemoverReport& report) {
    // What was really given back, also by a removal that could not finish (the part of a folder
    // that went); the listed size when the removal cannot tell (a debug switch).
    if (!report.succeeded) return std::make_shared<BVRemovalResult>(entity, report.freedBytes.value_or(0), report.error.value_or(BVError()));
    // On success, a report without a byte count (a fake removal) credits the listed size. For
    // example, an entity listed at 4096 bytes, removed while the fake switch is on, reports 4096.
    return std::make_shared<BVRemovalResult>(entity, report.freedBytes.value_or(entity->size()), std::nullopt);
}

BVRemovalResultPtr BVFileModel::remove(BVFileRemover& remover) {
    auto u = url();
    // A value that is not a URL gives no path; `removeItem` answers that with success and 0 bytes
    // freed.
    BVFileRemover::Path path = u ? BVFileRemover::Path(u->path()) : std::nullopt;
    // Any method other than `BVRemoveMethodImmediately` erases, not only `BVRemoveMethodSecurely`.
    auto mode = removeMethod_ == BVRemoveMethodImmediately ? BVRemovalMode::Delete : BVRemovalMode::Erase;
    return BVRemovalResultFromReport(shared_from_this(), remover.removeItem(path, mode));
}

std::shared_ptr<BVFolderModel> BVFolderModel::modelWithPath(const std::string& path, uint64_t size, bool autoselected) {
    return BVEntity::model<BVFolderModel>(BVURL::fileURLWithPath(path, true), size, autoselected);
}

BVError BVFolderContentsError(const std::vector<BVError>& errors) {
    BVArray list;
    std::string descriptions;
    for (const auto& e : errors) {
        // Each error becomes a plain dictionary so the combined error can carry it. Two failures
        // with the descriptions "a" and "b" give the description "a\nb".
        list.push_back(BVValue(BVDictionary{{"domain", BVValue(e.domain())},
                                            {"code", BVValue(e.code())},
                                            {BVLocalizedDescriptionKey, BVValue(e.localizedDescription())}}));
        if (!descriptions.empty()) descriptions += "\n";
        descriptions += e.localizedDescription();
    }
    return BVError(BVFolderModelErrorDomain, BVFolderModelErrorContents,
                   BVDictionary{{BVFolderContentErrorsKey, BVValue(std::move(list))},
                                {BVLocalizedDescriptionKey, BVValue(descriptions)}});
}

BVRemovalResultPtr BVFolderModel::remove(BVFileRemover& remover) {
    auto u = url();
    std::vector<BVError> errors;
    // Passing no progress means the remover makes no pause or cancellation checks.
    auto report = remover.removeContentsOfDirectory(u ? BVFileRemover::Path(u->path()) : std::nullopt, nullptr, &errors);
    if (report.succeeded) return BVRemovalResultFromReport(shared_from_this(), report);
    // On failure, the per-entry errors, when there are any, are combined into one error with code
    // 101. The freed count is what the other entries freed, or 0 when the remover could not tell.
    return std::make_shared<BVRemovalResult>(shared_from_this(), report.freedBytes.value_or(0),
                                             errors.empty() ? report.error.value_or(BVError()) : BVFolderContentsError(errors));
}

std::shared_ptr<BVFileURLSequenceModel> BVFileURLSequenceModel::sequenceWithPath(const std::string& folder, bool autoselected) {
    return std::make_shared<BVFileURLSequenceModel>(BVURL::fileURLWithPath(folder, true), autoselected);
}

std::vector<BVEntityPtr> BVFileURLSequenceModel::itemsToRemove(const BVFileManager& fileManager) const {
    auto items = files();
    if (shouldRemoveSelf_) {
        if (auto u = url()) {
            // The folder is sized now, at removal time, and takes the sequence's preselection. It
            // is added last, so the listed files go before it.
            auto self = BVFileModel::modelWithPath(u->path(), fileManager.itemSizeAtPath(u->path()), autoselected());
            items.push_back(self);
        }
    }
    return items;
}

BVRemovalResultPtr BVFileURLSequenceModel::remove(BVFileRemover& remover) {
    auto result = BVRemovalResult::emptyResultWithModel(shared_from_this());
    // Every item is tried, whatever the earlier ones did. Items are sized with the remover's own
    // file manager.
    for (const auto& item : itemsToRemove(*remover.fileManager())) result->addChild(item->remove(remover));
    return result;
}
