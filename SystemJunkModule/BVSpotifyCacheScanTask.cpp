/*
 * Runs the one-item scan for the client's cache. It asks BVSpotify for the folder and drops it
 * when the folder does not exist or is on the ignore list. Otherwise it returns one file model
 * with the folder's measured size, not preselected. The single progress unit is counted as soon as
 * the location has been asked for.
 */
#include "SystemJunkModule/BVSpotifyCacheScanTask.h"

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"

BVScanTaskPtr BVSpotifyCacheScanTask::task(const BVEnvironment& environment) {
    return std::make_shared<BVSpotifyCacheScanTask>(environment.fileManager,
                                                    BVEnvironmentServices::knowledgeBase(environment, BVScannerUserCaches),
                                                    BVSpotify::spotify(*environment.paths), BVScanSwitches(environment));
}

BVScanResultPtr BVSpotifyCacheScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVSpotifyCacheScanTask", identifier())) return canned;
    progress_->sleepThreadWhilePaused();
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    // The filter ignores an object that does not exist or that the knowledge base ignores; either
    // case gives an empty result.
    auto filter = BVCompoundPredicate::orPredicateWithSubpredicates(
        {BVCompoundPredicate::notPredicateWithSubpredicate(std::make_shared<BVFileExistancePredicate>(fileManager_)),
         std::make_shared<BVFileIgnorePredicate>(knowledgeBase_)});
    auto location = spotify_->persistentStorageLocation();
    progress_->addUnitsCount(1);
    // The unit is already counted, so progress still completes when there is no prefs file.
    if (!location) return BVScanResult::emptyResultWithIdentifier(identifier());
    progress_->setPath(*location);
    // Cancellation is checked a second time here, so a cancel that arrives during the prefs read
    // still gives an empty result before any measuring.
    if (progress_->isCancelled() || filter->shouldIgnoreObject(*location))
        return BVScanResult::emptyResultWithIdentifier(identifier());
    uint64_t size = fileManager_->itemSizeAtPath(*location);
    progress_->addSize(size);
    return BVScanResult::resultWithIdentifier(identifier(), {BVSystemJunk::fileModel(*location, size, knowledgeBase_, false)});
}
