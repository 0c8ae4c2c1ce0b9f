/*
 * Implements the scan skeleton every privacy kind shares. `scan` asks the debug switches first,
 * then has the subclass build its items, hands each group its entries and wraps the items or the
 * store's error in a result. `advance` is the step a subclass calls for each entry it reads.
 */
#include "PrivacyModule/Sources/BVPrivacyScanTask.h"

#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"

BVPrivacyScanTask::BVPrivacyScanTask(std::string identifier, std::string className, std::vector<std::string> bundleIDs,
                                     BVScanSwitches switches)
    : identifier_(std::move(identifier)),
      className_(std::move(className)),
      bundleIDs_(std::move(bundleIDs)),
      switches_(std::move(switches)) {}

BVScanResultPtr BVPrivacyScanTask::scan() {
    // A non-null result from the switches stops the scan before `makeItems` reads any store.
    if (auto early = switches_.earlyResult(identifier_, *progress_, className_)) return early;
    BVError error;
    auto items = makeItems(&error);
    if (!items) return BVScanResult::resultWithIdentifier(identifier_, error);
    for (const auto& item : *items)
        if (auto group = std::dynamic_pointer_cast<BVPrivacyGroupModel>(item)) group->adoptEntries();
    return BVScanResult::resultWithIdentifier(identifier_, *items);
}

std::shared_ptr<BVRemovalDependenciesFetcher> BVPrivacyScanTask::dependenciesFetcher() const {
    if (bundleIDs_.empty()) return nullptr;
    return BVRemovalDependenciesFetcher::fetcherWithBundleIDs(bundleIDs_);
}

// Blocks between entries while paused, then returns false once cancelled, so the caller's loop can
// break and keep what it built.
bool BVPrivacyScanTask::advance(const std::string& path) {
    progress_->addUnitsCount(1);
    progress_->setPath(path);
    progress_->sleepThreadWhilePaused();
    return !progress_->isCancelled();
}
