/*
 * Finds disk-image files through a metadata search and turns each hit into an unselected item
 * model for the scan result. task() picks the search by layout. On macos it is an empty search
 * over the home and applications scopes. Elsewhere linuxSearch builds a walk of the home that
 * prunes the system trash and consults the loop-device and open-file sources, and puts an
 * index-backed search in front of the walk when a task runner and a usable index exist. scan()
 * first honours the switches' canned and fake-empty results. It then runs the search once, counts
 * every found item as one progress unit, and offers each item that has a path and that the
 * knowledge base does not ignore.
 */
#include "SystemJunkModule/BVUnusedDiskImagesScanTask.h"

#include "Foundation/Core/BVFileIO.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/BVStoreItemModels.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "Foundation/Core/BVClock.h"
#include "SystemJunkModule/BVDiskImageWalkSearch.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// Reads a numeric attribute. A missing or non-numeric value reads as 0, so an item without size
// data is still offered, with size 0.
uint64_t sizeAttribute(const BVMetadataItem& item, const char* name) {
    auto value = item.valueForAttribute(name);
    return value && value->isNumber() ? value->uint64Value() : 0;
}

}  // namespace

BVUnusedDiskImagesScanTask::BVUnusedDiskImagesScanTask(BVMetadataSearchPtr searchController, BVJunkKnowledgeBasePtr knowledgeBase,
                                                       std::set<std::string> contentTypes, BVScanSwitches switches)
    : searchController_(std::move(searchController)),
      knowledgeBase_(std::move(knowledgeBase)),
      contentTypes_(std::move(contentTypes)),
      switches_(std::move(switches)) {}

std::vector<std::string> BVUnusedDiskImagesScanTask::macosScopes(const BVPaths& paths) {
    // The applications folder falls back to the system path under the layout's root. The trailing
    // slash is appended in either case.
    return {paths.home(), paths.folder(BVFolder::applications).value_or(paths.systemPath("/Applications")) + "/"};
}

std::shared_ptr<BVUnusedDiskImagesScanTask> BVUnusedDiskImagesScanTask::task(const BVEnvironment& environment) {
    auto knowledgeBase = BVEnvironmentServices::knowledgeBase(environment, BVScannerUnusedDiskImages);
    const BVPaths& paths = *environment.paths;
    if (paths.layout() == BVLayout::macos) {
        // No index on this host: the search over the macos scopes finds nothing.
        BVMetadataSearchFactory factory = [](const std::vector<std::string>&) { return std::make_shared<BVEmptyMetadataSearch>(); };
        // The scopes are handed to the factory, but the empty search it returns does not use them.
        return std::make_shared<BVUnusedDiskImagesScanTask>(factory(macosScopes(paths)), knowledgeBase,
                                                            std::set<std::string>{"com.apple.disk-image-udif"}, BVScanSwitches(environment));
    }
    // On linux the content types come from the walk search, not from the constructor's default.
    return std::make_shared<BVUnusedDiskImagesScanTask>(linuxSearch(environment, BVDiskImageLocateSearch::systemIndexes(paths)),
                                                        knowledgeBase, BVDiskImageWalkSearch::contentTypes(), BVScanSwitches(environment));
}

BVMetadataSearchPtr BVUnusedDiskImagesScanTask::linuxSearch(const BVEnvironment& environment,
                                                            const std::vector<BVDiskImageLocateSearch::Index>& indexes) {
    const BVPaths& paths = *environment.paths;
    // Both in-use sources are given to the walk and, when it is used, to the index search: one
    // reads loop-device backing files under the system's block folder, the other reads files open
    // in processes.
    std::vector<BVFilesInUseSourcePtr> inUse = {std::make_shared<BVLoopBackingFiles>(paths.systemPath("/sys/block")),
                                                std::make_shared<BVProcOpenFiles>()};
    std::optional<std::string> trash = paths.folder(BVFolder::systemTrash);
    // Prunes the trash folder itself and every folder inside it. When the layout knows no trash
    // folder, nothing is pruned.
    BVDiskImageWalkSearch::FolderPruning pruning = [trash](const std::string& folder) {
        return trash && (folder == *trash || BVFileIO::isPathInside(folder, *trash));
    };
    std::vector<std::string> scopes = {paths.home()};
    auto walk = std::make_shared<BVDiskImageWalkSearch>(environment.paths, scopes, inUse, pruning);
    // The index search needs a task runner to run its tool; without one the walk alone is the
    // search.
    if (!environment.taskRunner) return walk;
    // The environment's clock, when present, supplies the time the index's age is judged against;
    // otherwise the system time is used.
    BVDate now = environment.clock ? environment.clock->now() : BVDate::now();
    auto index = BVDiskImageLocateSearch::usableIndex(indexes, now);
    if (!index) return walk;
    // The index answers in one query what the walk would list the whole home for; the walk
    // stays behind it for a scan where the tool fails.
    return std::make_shared<BVDiskImageLocateSearch>(environment.paths, std::move(scopes), std::move(inUse), std::move(pruning),
                                                     environment.taskRunner, std::move(*index), walk);
}

BVScanResultPtr BVUnusedDiskImagesScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVUnusedDiskImagesScanTask", identifier())) return canned;
    if (auto empty = switches_.fakeEmptyResult(identifier())) return empty;
    // A task cancelled before it starts returns an empty result without running the search.
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());

    auto found = searchController_->searchFilesWithTypes(contentTypes_, progress_);
    // Cancellation during the search discards whatever the search returned.
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    // A failed search offers nothing.
    if (found.error) found = BVMetadataSearchResult();

    BVFileIgnorePredicate ignored(knowledgeBase_);
    // Pending units are added once, for all found items, before the loop begins.
    progress_->addPendingUnitsCount(found.objects.size());
    std::vector<BVEntityPtr> items;
    for (const auto& item : found.objects) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // Every found item counts as done, offered or not, so the progress reaches its end.
        progress_->addUnitsCount(1);
        // A null item yields no path and is skipped, just like an item without a path.
        auto path = item ? BVMetadataItemPath(*item) : std::nullopt;
        // An item without a path names no file that could be removed.
        if (!path) continue;
        // What removing the file gives back: its allocated bytes where the search knows them (a
        // sparse image is far smaller on disk than its length), else its length.
        uint64_t size = item->valueForAttribute(kBVMDItemPhysicalSize) ? sizeAttribute(*item, kBVMDItemPhysicalSize)
                                                                        : sizeAttribute(*item, kBVMDItemFSSize);
        // An ignored item has already counted its unit above but adds no size, so the reported
        // size covers offered items only.
        if (ignored.shouldIgnoreObject(*path)) continue;
        progress_->addSize(size);
        progress_->setPath(*path);
        // The false flag leaves the item unselected.
        auto model = BVEntity::model<BVMetadataItemModel>(item, size, false);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, *path);
        // The fetcher is keyed on the model's URL path rather than the metadata path. A model
        // without a URL gets no fetcher.
        if (auto url = model->url()) model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, url->path()));
        items.push_back(model);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
