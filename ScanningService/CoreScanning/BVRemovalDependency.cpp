/*
 * Builds application dependencies and fetchers that produce an entity's dependency list once, then
 * return the same objects.
 */
#include "ScanningService/CoreScanning/BVRemovalDependency.h"

std::shared_ptr<BVRemovalDependency> BVRemovalDependency::dependencyOnApplication(std::string bundleID, std::string itemPath) {
    return std::make_shared<BVRemovalDependency>(std::move(bundleID), std::move(itemPath));
}

std::shared_ptr<BVRemovalDependenciesFetcher> BVRemovalDependenciesFetcher::fetcherWithBlock(Block block) {
    return std::make_shared<BVRemovalDependenciesFetcher>(std::move(block));
}

std::shared_ptr<BVRemovalDependenciesFetcher> BVRemovalDependenciesFetcher::fetcherWithBundleIDs(
    const std::vector<std::string>& bundleIDs) {
    return fetcherWithBlock([bundleIDs] {
        std::vector<std::shared_ptr<BVRemovalDependency>> out;
        // Each identifier becomes a dependency on the whole application, since no item path is
        // given.
        for (const auto& id : bundleIDs) out.push_back(BVRemovalDependency::dependencyOnApplication(id));
        return out;
    });
}

std::vector<std::shared_ptr<BVRemovalDependency>> BVRemovalDependenciesFetcher::dependencies() {
    BVLockGuard lock(mutex_);
    // Caching keeps the same dependency objects, so one fulfilled later reads as fulfilled on
    // every call; no block gives an empty list.
    if (!dependencies_) dependencies_ = block_ ? block_() : std::vector<std::shared_ptr<BVRemovalDependency>>{};
    return *dependencies_;
}
