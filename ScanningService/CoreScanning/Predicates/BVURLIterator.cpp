/*
 * Counts every URL as pending up front, then measures each kept one, reports its size and path,
 * and calls the handler.
 */
#include "ScanningService/CoreScanning/Predicates/BVURLIterator.h"

void BVURLIterator::enumerate(const std::vector<BVURLPtr>& urls, const Handler& handler) {
    progress_->addPendingUnitsCount(urls.size());
    for (const auto& url : urls) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) return;
        progress_->addUnitsCount(1);
        // Null and filtered URLs still count as done units.
        if (!url || (filter_ && !filter_(url))) continue;
        uint64_t size = fileManager_.itemSizeAtPath(url->path());
        progress_->addSize(size);
        progress_->setPath(url->path());
        handler(url, size);
    }
}
