/*
 * Removes chosen browser history visits and download entries. Both clean tasks report progress in
 * fixed steps, and sameOutcome turns a store-wide failure into one shared result for every chosen
 * entry. History is removed through the controller using the records the scan captured. Downloads
 * are removed by reading the whole list, dropping the chosen identifiers and saving the rest.
 */
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariCleanTasks.h"

#include <set>

namespace {

template <class M>
std::vector<BVEntityPtr> entities(const std::vector<std::shared_ptr<M>>& models) {
    // Each typed model pointer is upcast to BVEntityPtr so the base clean task can hold them.
    return std::vector<BVEntityPtr>(models.begin(), models.end());
}

// Every chosen entry with the same outcome, freeing nothing.
BVCleanTaskResultPtr sameOutcome(const BVCleanTask& task, const std::optional<BVError>& error) {
    // With no error every entry is reported as removed, so this serves both a total failure and a
    // total success.
    std::vector<BVRemovalResultPtr> results;
    for (const auto& m : task.models()) results.push_back(std::make_shared<BVRemovalResult>(m, 0, error));
    return std::make_shared<BVCleanTaskResult>(std::move(results));
}

}  // namespace

BVSafariBrowsingHistoryCleanTask::BVSafariBrowsingHistoryCleanTask(const std::vector<std::shared_ptr<BVSafariBrowsingHistoryModel>>& models,
                                                                   std::shared_ptr<BVSafariBrowsingHistoryDataController> controller)
    : BVPrivacyCleanTask(entities(models), {BVSafariBundleIdentifier}), controller_(std::move(controller)) {}

BVCleanTaskResultPtr BVSafariBrowsingHistoryCleanTask::removeModels() {
    auto progress = computableProgress();
    // Two steps: gathering the visits, then the removal.
    progress->addPendingUnitsCount(2);
    // Each visit as the scan saw it: the removal matches it again by its page and time.
    BVPrivacyRows visits;
    // Models of any other type add no visits.
    for (const auto& m : models())
        if (auto model = std::dynamic_pointer_cast<BVSafariBrowsingHistoryModel>(m))
            for (const auto& record : model->records())
                visits.push_back({{"id", BVValue(record.identifier)}, {"url", BVValue(record.path)},
                                  {"visit_time", BVValue(record.date.secondsSince1970)}});
    progress->addUnitsCount(1);
    // A cancel before the store is touched returns an empty result with no entry for any model.
    if (progress->isCancelled()) return std::make_shared<BVCleanTaskResult>();
    BVError error;
    auto changed = controller_->removeBrowsingHistory(visits, &error);
    // A failed removal gives every chosen entry the controller's error.
    if (!changed) return sameOutcome(*this, error);
    progress->addUnitsCount(1);
    // Each model's outcome is decided from its record identifiers and the changed set the
    // controller returned.
    return resultLeavingChanged(
        [](const BVEntityPtr& m) {
            std::vector<int64_t> out;
            if (auto model = std::dynamic_pointer_cast<BVSafariBrowsingHistoryModel>(m))
                for (const auto& record : model->records()) out.push_back(record.identifier);
            return out;
        },
        *changed, "Safari");
}

BVSafariDownloadsHistoryCleanTask::BVSafariDownloadsHistoryCleanTask(const std::vector<std::shared_ptr<BVSafariDownloadsHistoryModel>>& models,
                                                                     std::shared_ptr<BVSafariDownloadsHistoryDataController> controller)
    : BVPrivacyCleanTask(entities(models), {BVSafariBundleIdentifier}), controller_(std::move(controller)) {}

BVCleanTaskResultPtr BVSafariDownloadsHistoryCleanTask::removeModels() {
    auto progress = computableProgress();
    // Three steps: reading the list, filtering it, saving it.
    progress->addPendingUnitsCount(3);
    BVError error;
    auto history = controller_->fetchDownloadsHistoryWithError(&error);
    if (!history) return sameOutcome(*this, error);
    progress->sleepThreadWhilePaused();
    // Every cancel check comes before the save, so a cancelled clean leaves the stored list
    // unchanged.
    if (progress->isCancelled()) return std::make_shared<BVCleanTaskResult>();
    progress->addUnitsCount(1);
    std::set<std::string> chosen;
    for (const auto& m : models())
        if (auto model = std::dynamic_pointer_cast<BVSafariDownloadsHistoryModel>(m)) chosen.insert(model->identifier());
    BVArray kept;
    for (const auto& entry : *history) {
        if (progress->isCancelled()) return std::make_shared<BVCleanTaskResult>();
        const BVValue& identifier = entry["DownloadEntryIdentifier"];
        // Entries without a string identifier are always kept. Example: with chosen {"A"}, entries
        // A, B and one with a numeric identifier keep B and the numeric one.
        if (!(identifier.isString() && chosen.count(identifier.stringValue()))) kept.push_back(entry);
    }
    progress->sleepThreadWhilePaused();
    if (progress->isCancelled()) return std::make_shared<BVCleanTaskResult>();
    progress->addUnitsCount(1);
    // The save answers with an optional error, and any error becomes every entry's outcome.
    if (auto failed = controller_->saveDonwloadsHistory(kept)) return sameOutcome(*this, failed);
    progress->addUnitsCount(1);
    // Success is not checked per entry: all chosen entries are reported removed, even one whose
    // identifier was no longer in the list.
    return sameOutcome(*this, std::nullopt);
}
