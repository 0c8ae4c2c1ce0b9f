/*
 * Builds the document-versions result: the metadata search finds documents of the specification's
 * content types, the items are grouped by the application that owns each type, and the
 * applications are ordered as the specification lists them. For each application
 * `applicationEntity` keeps the paths not ignored and asks `documentEntity` for each, which lists
 * the document's other versions from the store, sorts them newest first and makes one model per
 * version with a size. Progress is checked for pause and cancellation at every level, and one unit
 * is counted per application.
 */
#include "SystemJunkModule/BVDocumentVersionsScanTask.h"

#include <algorithm>

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/BVStoreItemModels.h"
#include "SystemJunkModule/BVDocumentVersionsEntities.h"
#include "SystemJunkModule/BVDocumentVersionsSelectionRule.h"

BVDocumentVersionsScanTask::BVDocumentVersionsScanTask(std::shared_ptr<const BVDocumentVersionsScanTaskSpecification> specification,
                                                       BVMetadataSearchPtr searchController, BVFileVersionStorePtr versionStore,
                                                       BVJunkKnowledgeBasePtr knowledgeBase, BVFileManagerPtr fileManager,
                                                       BVScanSwitches switches)
    : specification_(std::move(specification)),
      searchController_(std::move(searchController)),
      versionStore_(std::move(versionStore)),
      knowledgeBase_(std::move(knowledgeBase)),
      fileManager_(std::move(fileManager)),
      switches_(std::move(switches)) {}

std::shared_ptr<BVDocumentVersionsScanTask> BVDocumentVersionsScanTask::task(const BVEnvironment& environment) {
    // No index and no version store on this host: the macos layout's search and store find nothing.
    return std::make_shared<BVDocumentVersionsScanTask>(BVDocumentVersionsScanTaskSpecification::builtIn(),
                                                        std::make_shared<BVEmptyMetadataSearch>(),
                                                        std::make_shared<BVEmptyFileVersionStore>(),
                                                        BVEnvironmentServices::knowledgeBase(environment, BVScannerDocumentVersions),
                                                        environment.fileManager, BVScanSwitches(environment));
}

// A version that reports no size falls back to the file manager's size of its URL.
uint64_t BVDocumentVersionsScanTask::revisionSize(const BVFileVersion& version) const {
    if (auto size = version.size()) return *size;
    return fileManager_->itemSizeAtPath(version.URL());
}

BVScanResultPtr BVDocumentVersionsScanTask::scan() {
    // Canned and fake-empty switches answer before any search runs.
    if (auto canned = switches_.cannedResult("BVDocumentVersionsScanTask", identifier())) return canned;
    if (auto empty = switches_.fakeEmptyResult(identifier())) return empty;

    auto found = searchController_->searchFilesWithTypes(specification_->fileTypes(), progress_);
    // A failed search counts as finding nothing, so the scan continues and gives an empty result
    // instead of an error.
    if (found.error) found = BVMetadataSearchResult();

    // Documents per application, the applications in the order BVDocumentVersionsScanTaskSpecification lists them.
    std::vector<std::pair<std::string, std::vector<BVMetadataItemPtr>>> applications;
    for (const auto& [type, items] : found.groupedObjects) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        auto bundleIdentifier = specification_->applicationBundleIdentifierForFileType(type);
        if (!bundleIdentifier) continue;
        auto it = std::find_if(applications.begin(), applications.end(), [&](const auto& a) { return a.first == *bundleIdentifier; });
        // Several content types may belong to one application; their items are merged into one
        // entry, created in first-seen order.
        if (it == applications.end()) it = applications.insert(applications.end(), {*bundleIdentifier, {}});
        it->second.insert(it->second.end(), items.begin(), items.end());
    }
    // Cancelled while grouping: nothing is built and an empty result is answered.
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    // The index of the first specification entry with this identifier; an identifier not listed
    // gets the entry count and sorts last. With entries [A, B], B gets 1 and an unknown one 2; the
    // stable sort keeps first-seen order among ties.
    auto position = [&](const std::string& bundleIdentifier) {
        const auto& entries = specification_->fileTypesInfo();
        for (size_t i = 0; i < entries.size(); ++i)
            if (BVValue(entries[i])[BVDocumentVersionsScanTaskSpecificationIdentifierKey].stringValue() == bundleIdentifier) return i;
        return entries.size();
    };
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const auto& a, const auto& b) { return position(a.first) < position(b.first); });

    // Pending units are the applications, so an ignored application still adds its unit before
    // being skipped.
    progress_->addPendingUnitsCount(applications.size());
    std::vector<BVEntityPtr> items;
    for (const auto& [bundleIdentifier, documents] : applications) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        if (knowledgeBase_->isIgnoreItem(bundleIdentifier)) continue;
        if (auto application = applicationEntity(bundleIdentifier, documents)) items.push_back(application);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

BVEntityPtr BVDocumentVersionsScanTask::applicationEntity(const std::string& bundleIdentifier,
                                                          const std::vector<BVMetadataItemPtr>& items) {
    std::vector<std::string> paths;
    for (const auto& item : items) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) return nullptr;
        // A null item is treated as one without a path.
        auto path = item ? BVMetadataItemPath(*item) : std::nullopt;
        // The search answers its items with their paths; one without ends this application's list.
        if (!path) break;
        progress_->setPath(*path);
        // Ignored documents are dropped before the application entity exists, so an application
        // left with no paths gets no entity.
        if (!knowledgeBase_->isIgnoreItem(*path)) paths.push_back(*path);
    }
    if (paths.empty()) return nullptr;

    auto application = std::make_shared<BVDocumentApplication>(
        bundleIdentifier, specification_->applicationNameForBundleIdentifier(bundleIdentifier).value_or(bundleIdentifier));
    BVSystemJunk::attachIgnoreStrategy(application, knowledgeBase_, bundleIdentifier);
    for (const auto& path : paths) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) return nullptr;
        if (auto document = documentEntity(path)) application->addChild(document);
        // `documentEntity` also answers null when cancelled, which looks like a document with no
        // versions; this check tells the two apart and drops the unfinished application.
        if (progress_->isCancelled()) return nullptr;
    }
    return application->size() > 0 ? application : nullptr;
}

BVEntityPtr BVDocumentVersionsScanTask::documentEntity(const std::string& path) {
    BVError error;
    // A store that cannot list the versions gives no entity; the error is not passed on.
    auto listed = versionStore_->otherVersionsOfItemAtURL(path, &error);
    if (!listed) return nullptr;
    std::vector<BVFileVersionPtr> versions;
    // Versions without a modification date are dropped, since both the sort and the selection rule
    // read that date.
    for (const auto& version : *listed)
        if (version && version->modificationDate()) versions.push_back(version);
    std::stable_sort(versions.begin(), versions.end(), [](const BVFileVersionPtr& a, const BVFileVersionPtr& b) {
        return a->modificationDate()->secondsSince1970 > b->modificationDate()->secondsSince1970;
    });
    // The preselected indexes refer to the sorted vector, so the sort must come first.
    auto preselected = BVDocumentVersionsSelectionRule::selectionIndexesForObjects(versions);

    auto document = std::make_shared<BVDocumentVersionFile>(path);
    BVSystemJunk::attachIgnoreStrategy(document, knowledgeBase_, path);
    for (size_t i = 0; i < versions.size(); ++i) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) return nullptr;
        uint64_t size = revisionSize(*versions[i]);
        // Skipping a zero-size version keeps `i` unchanged for the rest, so preselection still
        // matches the sorted positions.
        if (size == 0) continue;
        progress_->addSize(size);
        auto model = BVEntity::model<BVFileVersionModel>(versions[i], size, preselected.count(i) > 0);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, versions[i]->URL());
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, versions[i]->URL()));
        document->addChild(model);
    }
    return document->size() > 0 ? document : nullptr;
}
