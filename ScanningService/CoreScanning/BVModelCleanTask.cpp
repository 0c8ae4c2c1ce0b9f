/*
 * Removes its entities one by one on the calling thread, telling the delegate before and after
 * each, and returns one removal result per entity it reached. An entity is removed only when every
 * dependency it reports is fulfilled; otherwise it gets the failed result from dependencyError.
 * Progress counts one unit per entity plus the bytes each removal freed.
 */
#include "ScanningService/CoreScanning/BVModelCleanTask.h"

#include "Foundation/Core/BVLocalizedStrings.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"

BVModelCleanTask::BVModelCleanTask(std::vector<BVEntityPtr> models)
    : models_(std::move(models)), progress_(BVComputableProgress::create(models_.size())) {
    // Fills the dependency cache at construction, so later calls from any thread only copy it.
    dependencies();
}

std::vector<BVRemovalDependencyPtr> BVModelCleanTask::dependencies() {
    BVLockGuard lock(mutex_);
    if (!dependencies_) {
        dependencies_.emplace();
        for (const auto& m : models_) {
            auto more = m->dependencies();
            dependencies_->insert(dependencies_->end(), more.begin(), more.end());
        }
    }
    return *dependencies_;
}

uint64_t BVModelCleanTask::remainingSize() const {
    uint64_t sum = 0;
    for (const auto& m : models_) sum += m->size();
    return sum;
}

BVError BVModelCleanTask::dependencyError(const BVEntityPtr& entity) {
    std::string name = entity->value()->description();
    // Prefers the entity's file path over its description when it has a file URL.
    if (auto u = dynamic_cast<const BVURLRepresentableModel*>(entity.get()))
        if (auto url = u->fileURL()) name = url->path();
    std::string text = BVFormatLocalized(BVLocalizedString("Errors", "ErrorDescriptionRemoving_DependantApplication"), {name});
    return BVError::withDescription(BVEntityErrorDomain, BVEntityErrorDependantApplication, text);
}

BVCleanTaskResultPtr BVModelCleanTask::perform(BVFileRemover& remover) {
    std::vector<BVRemovalResultPtr> results;
    for (const auto& model : models_) {
        auto delegate = delegate_.lock();
        if (delegate) delegate->cleanTask(*this, model);
        progress_->sleepThreadWhilePaused();
        // A cancellation seen here leaves this entity and every later one out of the results.
        if (progress_->isCancelled()) break;
        bool fulfilled = true;
        // An entity with no dependencies counts as fulfilled.
        for (const auto& d : model->dependencies()) fulfilled = fulfilled && d->isFulfilled();
        BVRemovalResultPtr result;
        if (fulfilled) {
            result = model->remove(remover);
            progress_->addSize(result->size());
        } else {
            result = BVRemovalResult::failedResultWithModel(model, dependencyError(model));
        }
        results.push_back(result);
        progress_->addUnitsCount(1);
        if (delegate) delegate->cleanTask(*this, model, result);
    }
    return std::make_shared<BVCleanTaskResult>(std::move(results));
}
