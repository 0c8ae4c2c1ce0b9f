/*
 * Turns the stale updates the sources report into preselected BVBrokenUpdateModel entities. scan()
 * visits the sources in order, one progress unit each. For every update it drops ignored paths,
 * measures the rest and gives each model its ignore strategy. It also attaches the source's quit
 * list as removal dependencies, and a model's remove() later deletes its updateURL through the
 * file remover.
 */
#include "SystemJunkModule/BVBrokenUpdatesScanTask.h"

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"

BVRemovalResultPtr BVBrokenUpdateModel::remove(BVFileRemover& remover) {
    // Only the update's own path is removed; the remover's report is wrapped together with this
    // model.
    return BVRemovalResultFromReport(shared_from_this(), remover.removeItem(info_->updateURL()));
}

BVBrokenApplicationsUpdatesScanTask::BVBrokenApplicationsUpdatesScanTask(const BVEnvironment& environment,
                                                                         std::vector<BVBrokenUpdatesDataSourcePtr> sources)
    : fileManager_(environment.fileManager),
      knowledgeBase_(BVEnvironmentServices::knowledgeBase(environment, BVScannerBrokenApplicationUpdates)),
      sources_(std::move(sources)),
      switches_(environment) {}

BVScanResultPtr BVBrokenApplicationsUpdatesScanTask::scan() {
    // A canned result from the run's switches replaces the real scan entirely.
    if (auto canned = switches_.cannedResult("BVBrokenApplicationsUpdatesScanTask", identifier())) return canned;
    auto ignore = std::make_shared<BVFileIgnorePredicate>(knowledgeBase_);
    // Progress counts sources, not updates, so one unit is added as each source starts.
    progress_->addPendingUnitsCount(sources_.size());
    std::vector<BVEntityPtr> items;
    for (const auto& source : sources_) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        // The quit list is fetched once per source and shared by every model that source yields.
        auto quit = source->relatedApplicationsToBeQuitted();
        for (const auto& info : source->brokenUpdates()) {
            progress_->sleepThreadWhilePaused();
            // This break leaves only the inner loop; the outer loop's own check then stops the
            // scan.
            if (progress_->isCancelled()) break;
            const std::string& path = info->updateURL();
            if (ignore->shouldIgnoreObject(path)) continue;
            uint64_t size = fileManager_->itemSizeAtPath(path, 1);
            progress_->addSize(size);
            progress_->setPath(path);
            // Every broken update starts out selected.
            auto model = std::make_shared<BVBrokenUpdateModel>(info, size, true);
            BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
            model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcher::fetcherWithBundleIDs(quit));
            items.push_back(model);
        }
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
