/*
 * Builds the scan task for special application caches and runs it. The two factories differ only
 * in which scanner's knowledge base they use and which of the provider's lists they hand over.
 * scan walks that list once. Each cache folder becomes a folder model, with its measured size,
 * ignore strategy and removal-dependency fetcher, when it exists, lies outside integrity
 * protection, is not ignored and is not empty. Progress counts one unit per application, so
 * cancelling stops between folders and keeps what was found so far.
 */
#include "SystemJunkModule/BVSpecialAppsCacheScanTask.h"

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"

BVSpecialAppsCacheScanTask::BVSpecialAppsCacheScanTask(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                       BVJunkKnowledgeBasePtr knowledgeBase,
                                                       std::vector<BVSpecialApplicationCacheInfoPtr> applications,
                                                       BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      applications_(std::move(applications)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

// The provider is built here, so the list reflects the disk when the task is made, not when it
// runs. Outside the macos layout the provider fills nothing, so the task has no applications to
// scan.
std::shared_ptr<BVSpecialAppsCacheScanTask> BVSpecialAppsCacheScanTask::userAppsCacheScanTask(const BVEnvironment& environment) {
    BVSpecialAppsProvider provider(*environment.paths, *environment.fileManager);
    return std::make_shared<BVSpecialAppsCacheScanTask>(environment.paths, environment.fileManager,
                                                        BVEnvironmentServices::knowledgeBase(environment, BVScannerUserCaches),
                                                        provider.userApps(), environment.privilegedReader, BVScanSwitches(environment));
}

// systemApps holds at most one entry: the first listed history entry whose name starts with
// "Migration-". It is empty when there is no such entry.
std::shared_ptr<BVSpecialAppsCacheScanTask> BVSpecialAppsCacheScanTask::systemAppsCacheScanTask(const BVEnvironment& environment) {
    BVSpecialAppsProvider provider(*environment.paths, *environment.fileManager);
    return std::make_shared<BVSpecialAppsCacheScanTask>(environment.paths, environment.fileManager,
                                                        BVEnvironmentServices::knowledgeBase(environment, BVScannerSystemCaches),
                                                        provider.systemApps(), environment.privilegedReader, BVScanSwitches(environment));
}

BVScanResultPtr BVSpecialAppsCacheScanTask::scan() {
    // When the switches give a result for this task, it is returned as is, without touching the
    // disk or the progress.
    if (auto canned = switches_.cannedResult("BVSpecialAppsCacheScanTask", identifier())) return canned;
    // The total is known before the loop starts, one unit per application, so progress can be
    // computed as each folder is handled.
    progress_->addPendingUnitsCount(applications_.size());
    std::vector<BVEntityPtr> items;
    for (const auto& info : applications_) {
        progress_->sleepThreadWhilePaused();
        // A cancel breaks out of the loop rather than returning, so the models built so far still
        // go into the result.
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        const std::string& path = info->cachePath();
        progress_->setPath(path);
        // A path that is missing or is not a folder fails isDirectoryAtPath, so absent caches are
        // skipped without any error.
        if (!fileManager_->isDirectoryAtPath(path) || BVSystemJunk::isSystemIntegrityProtected(*paths_, path) ||
            knowledgeBase_->isIgnoreItem(path))
            continue;
        // Emptying an empty folder gives nothing back.
        if (fileManager_->contentsOfDirectoryAtURL(path, nullptr, BVDirectoryEnumerationNone).empty()) continue;
        uint64_t size = BVSystemJunk::itemSize(*fileManager_, path, reader_, progress_);
        // The size is added to progress as soon as it is measured, before the model exists. The
        // running total therefore also counts caches that are not preselected.
        progress_->addSize(size);
        // Preselection comes from the knowledge base for this exact path. The model keeps the
        // info, whose equality and hash use only the cache path.
        auto model = std::make_shared<BVSpecialApplicationCacheModel>(info, size, knowledgeBase_->shouldSelectItem(path));
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
        items.push_back(model);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
