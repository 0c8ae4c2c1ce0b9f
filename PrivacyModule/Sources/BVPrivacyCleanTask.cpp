/*
 * Implements the clean flow shared by the privacy clean tasks. Dependencies are gathered once and
 * cached under the mutex. perform answers the debug result first, then checks the dependencies and
 * cancellation, and only then hands the removal to the subclass's removeModels.
 * resultLeavingChanged turns a set of changed row numbers into one outcome per entry.
 */
#include "PrivacyModule/Sources/BVPrivacyCleanTask.h"

#include "PrivacyModule/Sources/BVPrivacyModels.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"

BVPrivacyCleanTask::BVPrivacyCleanTask(std::vector<BVEntityPtr> models, std::vector<std::string> bundleIDs)
    : models_(std::move(models)), bundleIDs_(std::move(bundleIDs)) {
    // Fills the cache at construction, so later calls, including the one in perform, only copy the
    // stored list.
    dependencies();
}

std::vector<BVRemovalDependencyPtr> BVPrivacyCleanTask::dependencies() {
    BVLockGuard lock(mutex_);
    // Built once: each model's own dependencies in model order, then one application dependency
    // per bundle ID, with repeated bundle IDs each getting their own.
    if (!dependencies_) {
        dependencies_.emplace();
        for (const auto& m : models_) {
            auto more = m->dependencies();
            dependencies_->insert(dependencies_->end(), more.begin(), more.end());
        }
        for (const auto& b : bundleIDs_) dependencies_->push_back(BVRemovalDependency::dependencyOnApplication(b));
    }
    return *dependencies_;
}

BVCleanTaskResultPtr BVPrivacyCleanTask::perform(BVFileRemover& remover) {
    auto delegate = delegate_.lock();
    if (delegate)
        for (const auto& m : models_) delegate->cleanTask(*this, m);
    BVCleanTaskResultPtr result = BVCleanTaskResult::fakeResultForModelsTask(*this, remover);
    if (!result) {
        bool fulfilled = true;
        // Because && short-circuits, isFulfilled is no longer asked once one dependency answers
        // false; a single unfulfilled one fails every entry.
        for (const auto& d : dependencies()) fulfilled = fulfilled && d->isFulfilled();
        if (!fulfilled) {
            std::vector<BVRemovalResultPtr> failed;
            for (const auto& m : models_) failed.push_back(BVRemovalResult::failedResultWithModel(m, BVModelCleanTask::dependencyError(m)));
            result = std::make_shared<BVCleanTaskResult>(std::move(failed));
        } else if (models_.empty() || progress_->isCancelled()) {
            result = std::make_shared<BVCleanTaskResult>();
        } else {
            result = removeModels();
        }
    }
    if (delegate)
        for (const auto& r : result->results()) delegate->cleanTask(*this, r->entity(), r);
    return result;
}

BVCleanTaskResultPtr BVPrivacyCleanTask::resultLeavingChanged(const std::function<std::vector<int64_t>(const BVEntityPtr&)>& identifiersOf,
                                                              const std::set<int64_t>& changed, const std::string& application) const {
    std::vector<BVRemovalResultPtr> results;
    // identifiersOf is called once per model in model order, so outcomes line up with models_.
    for (const auto& m : models_) results.push_back(BVPrivacyRemovalLeavingChanged(m, identifiersOf(m), changed, application));
    return std::make_shared<BVCleanTaskResult>(std::move(results));
}
