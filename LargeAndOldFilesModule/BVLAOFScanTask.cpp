/*
 * Runs the large-files scan. It builds the size-and-type predicate, has the query factory make a
 * query over the home folder with a filter that decides which folders to prune, and executes the
 * query under the task's progress. Each result path that passes the filter becomes a file model
 * with its selection, remove method and ignore strategy. The filter lives on scan's stack and the
 * default factory's pruning test holds it by reference, which holds up only because the query is
 * local to scan. Debug switches answer first, and a null query or an empty answer from a
 * reindexing index ends in an error result.
 */
#include "LargeAndOldFilesModule/BVLAOFScanTask.h"

#include "Foundation/Platform/BVUserDefaults.h"
#include "LargeAndOldFilesModule/BVLAOFFileModel.h"
#include "LargeAndOldFilesModule/BVLAOFFilter.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"

BVLAOFScanTask::BVLAOFScanTask(std::shared_ptr<BVKnowledgeBaseWrapper> knowledgeBase,
                               std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                               std::shared_ptr<BVUserDefaults> defaults, QueryFactory queryFactory, BVScanSwitches switches)
    : knowledgeBase_(std::move(knowledgeBase)),
      paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      defaults_(std::move(defaults)),
      queryFactory_(queryFactory ? std::move(queryFactory) : homeWalkQueryFactory(paths_)),
      switches_(std::move(switches)) {}

std::string BVLAOFScanTask::buildFilterPredicateString() {
    // With the 52428800 threshold this begins "kMDItemFSSize > 52428800"; each ignored type
    // appends one clause, and an empty type list leaves only the size clause.
    std::string predicate = "kMDItemFSSize > " + std::to_string(BVLAOFSizeThreshold);
    for (const auto& type : BVLAOFFilter::ignoredFilesTypes()) predicate += " && kMDItemContentTypeTree != " + type;
    return predicate;
}

BVLAOFScanTask::QueryFactory BVLAOFScanTask::homeWalkQueryFactory(std::shared_ptr<const BVPaths> paths, unsigned threads) {
    // paths is captured by value so the factory keeps it alive; the filter is captured by
    // reference in the pruning test, so the filter must outlive the query the factory makes.
    return [paths = std::move(paths), threads](const std::string& predicate, const std::vector<std::string>& scopes,
                                               const BVLAOFFilter& filter) -> std::unique_ptr<BVLAOFMetadataQuery> {
        return BVLAOFHomeWalkQuery::create(
            predicate, paths, scopes, [&filter](const std::string& path) { return filter.isFolderPrunedAtPath(path); },
            threads);
    };
}

BVScanResultPtr BVLAOFScanTask::scan() {
    // A canned result, then a fake empty one, replace the whole scan before any progress is
    // touched.
    if (auto canned = switches_.cannedResult("BVLAOFScanTask", identifier())) return canned;
    if (auto empty = switches_.fakeEmptyResult(identifier())) return empty;
    progress_->sleepThreadWhilePaused();
    // Cancelled while paused: an empty result without an error, and no query is made.
    if (progress_->isCancelled()) return BVScanResult::resultWithIdentifier(identifier(), std::vector<BVEntityPtr>{});

    BVLAOFFilter filter(knowledgeBase_, paths_);
    // The home folder is the only search scope.
    auto query = queryFactory_(buildFilterPredicateString(), {paths_->home()}, filter);
    // A null query, whatever the factory's reason, is reported under kBVLAOFScanTaskErrorDomain.
    if (!query)
        return BVScanResult::resultWithIdentifier(identifier(),
                                                  BVError(kBVLAOFScanTaskErrorDomain, BVLAOFScanTaskErrorCode));
    bool ran = query->execute(progress_);
    // Reindexing is consulted only when not cancelled, so a cancelled run never turns into the
    // index-not-ready error.
    bool reindexing = !progress_->isCancelled() && query->isReindexing();
    std::vector<BVEntityPtr> models;
    if (ran) {
        size_t count = query->resultCount();
        // Zero results while the index is rebuilt are taken as an unready index, under the other
        // domain; results found while reindexing are still returned.
        if (reindexing && count == 0)
            return BVScanResult::resultWithIdentifier(identifier(), BVError(kBVLAOFScanTaskDomain, BVLAOFScanTaskErrorCode));
        auto stored = defaults_ ? defaults_->objectForKey(BVLAOFRemoveMethodDefaultsKey) : std::nullopt;
        // With no defaults object or no stored key, items are removed immediately.
        uint64_t method = stored ? stored->uint64Value() : uint64_t(BVRemoveMethodImmediately);
        // Every result adds one unit, including those skipped below, so the progress reaches count
        // unless cancelled.
        progress_->addPendingUnitsCount(count);
        for (size_t i = 0; i < count; ++i) {
            progress_->sleepThreadWhilePaused();
            if (progress_->isCancelled()) break;
            progress_->addUnitsCount(1);
            auto item = query->resultAtIndex(i);
            auto path = item ? item->valueForAttribute(kBVMDItemPath) : std::nullopt;
            // Items with no non-empty string path are skipped without an error.
            if (!path || !path->isString() || path->stringValue().empty()) continue;
            auto url = BVURL::fileURLWithPath(path->stringValue());
            progress_->setPath(url->path());
            // The filter's per-item test runs here, after the query's predicate and folder
            // pruning.
            if (filter.isItemFilteredAtURL(url)) continue;
            // Without a knowledge base nothing is preselected.
            bool selected = knowledgeBase_ && knowledgeBase_->shouldSelectItem(url->path());
            auto model = BVLAOFFileModel::modelWithMetadataItem(*item, url, selected, *fileManager_);
            // Any stored method other than immediately becomes securely: 1 or 7 both give
            // securely.
            model->setRemoveMethod(method == BVRemoveMethodImmediately ? BVRemoveMethodImmediately : BVRemoveMethodSecurely);
            model->setIgnoreStrategy(
                std::make_shared<BVBaseIgnoreStrategy>(knowledgeBase_, std::make_shared<BVIgnoreItemInfo>(url->path())));
            // Only kept models add to the reported size.
            progress_->addSize(model->size());
            models.push_back(model);
        }
    }
    // stop runs whether or not the query ran; after a cancellation the models made so far are
    // returned.
    query->stop();
    return BVScanResult::resultWithIdentifier(identifier(), models);
}
