/*
 * Builds the scans for a photo library's faces and photos caches. Folder tasks walk fixed folders
 * inside the library and keep files according to key(), keeps() and folders(). The legacy task
 * opens the library and asks it for resource files through predicates, then closes it. make picks
 * the legacy task below major system version 12 and wraps it in LegacyCompound so that it reports
 * under the compound identifier. Otherwise, as in makeInOpenedLibrary, it runs the faces task and
 * then the photos task under one compound. Each cache is returned as one preselected
 * BVPhotosCacheModel whose children are files, and only when it holds some.
 */
#include "TrashAndMediaJunkModule/Photos/BVPhotosCacheScanTasks.h"

#include <set>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVSystemVersion.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/BVCompoundScanTask.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "TrashAndMediaJunkModule/Photos/BVPhotosCacheModel.h"

namespace {

constexpr double kLibraryOpenTimeout = 60;

std::shared_ptr<BVPhotosCacheModel> cacheModel(const std::string& key, const std::string& libraryURL,
                                               const BVPhotosKnowledgeBasePtr& knowledgeBase) {
    // The cache's ignore key is its cache key, so ignoring it hides the whole cache.
    auto model = std::make_shared<BVPhotosCacheModel>(key, libraryURL);
    BVBaseIgnoreStrategy::attach(model, knowledgeBase, key);
    return model;
}

void addFile(BVPhotosCacheModel& model, const std::string& path, uint64_t size, const BVPhotosKnowledgeBasePtr& knowledgeBase) {
    // Every file is preselected and is ignored by its own path.
    auto file = BVFileModel::modelWithPath(path, size, true);
    BVBaseIgnoreStrategy::attach(file, knowledgeBase, path);
    model.addChild(file);
}

// The legacy task under the compound's identifier, keeping its error: a library that does not
// open is reported on the task, not shown as an empty cache.
class LegacyCompound final : public BVScanTask, public BVProgressReporting {
public:
    explicit LegacyCompound(std::shared_ptr<BVPhotosCacheLegacyScanTask> task) : task_(std::move(task)) {}
    std::string identifier() const override { return BVPhotosScanIdentifierCacheCompound; }
    BVProgressPtr progress() const override { return task_->progress(); }
    BVScanResultPtr scan() override {
        auto result = task_->scan();
        // An error is passed on as the compound's error. Otherwise the items are passed on, or an
        // empty list when there are none.
        if (result->error()) return BVScanResult::resultWithIdentifier(identifier(), *result->error());
        return BVScanResult::resultWithIdentifier(identifier(), result->items().value_or(std::vector<BVEntityPtr>{}));
    }

private:
    std::shared_ptr<BVPhotosCacheLegacyScanTask> task_;
};

}  // namespace

BVPhotosFolderCacheScanTask::BVPhotosFolderCacheScanTask(std::string libraryURL, BVFileManagerPtr fileManager,
                                                         BVPhotosKnowledgeBasePtr knowledgeBase, BVScanSwitches switches)
    : libraryURL_(std::move(libraryURL)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      switches_(std::move(switches)) {}

// Every file below `folder` that the task keeps, with its allocated size. Each folder is opened
// once and its entries measured in it; a link is listed as itself and never entered (what it
// points to may be anything outside the library), and neither is another mount.
void BVPhotosFolderCacheScanTask::collect(const std::string& folder, std::vector<std::pair<std::string, uint64_t>>& files) const {
    auto handle = fileManager_->openFolder(folder, std::nullopt, nullptr);
    std::vector<std::string> names;
    // A folder that cannot be opened or listed contributes nothing and reports no error.
    if (!handle || !handle->childNames(names, nullptr)) return;
    progress_->setPath(folder);
    uint64_t kept = 0, bytes = 0;
    for (const auto& name : names) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) return;
        auto identity = handle->childIdentity(name, nullptr);
        // A child whose identity cannot be read is skipped.
        if (!identity) continue;
        std::string path = handle->childPath(name);
        if (identity->isDirectory()) {
            // Folders are walked but not counted. The walk stops at ignored folders and at another
            // mount.
            if (!identity->isOtherMountThan(handle->identity()) && !knowledgeBase_->isIgnoreItem(path)) collect(path, files);
            continue;
        }
        // The subclass filter and the knowledge base both have to keep the file.
        if (!keeps(path) || knowledgeBase_->isIgnoreItem(path)) continue;
        files.emplace_back(path, identity->allocatedBytes);
        ++kept;
        bytes += identity->allocatedBytes;
    }
    // One report per folder: a report per file would cost more than the walk.
    progress_->addPendingUnitsCount(kept);
    progress_->addUnitsCount(kept);
    progress_->addSize(bytes);
}

BVScanResultPtr BVPhotosFolderCacheScanTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_)) return early;
    // An ignored cache key or an ignored library returns empty before anything is walked.
    if (knowledgeBase_->isIgnoreItem(key()) || knowledgeBase_->isIgnoreItem(libraryURL_))
        return BVScanResult::emptyResultWithIdentifier(identifier());
    std::vector<std::pair<std::string, uint64_t>> files;
    // Each of the subclass's folders is joined to the library path and skipped when it is ignored
    // within the library.
    for (const auto& folder : folders())
        if (std::string path = libraryURL_ + "/" + folder; !BVIsIgnoredWithin(*knowledgeBase_, path, libraryURL_)) collect(path, files);
    // A cache that holds nothing is not offered.
    if (files.empty()) return BVScanResult::emptyResultWithIdentifier(identifier());
    // The model is built only after the walk, so an empty cache never creates one.
    auto model = cacheModel(key(), libraryURL_, knowledgeBase_);
    for (const auto& [path, size] : files) addFile(*model, path, size, knowledgeBase_);
    return BVScanResult::resultWithIdentifier(identifier(), {model});
}

std::string BVPhotosCacheScanTask::key() const { return BVPhotosCacheKeyPhotos; }

// The photos cache keeps every file except ".mov" ones, in any letter case.
bool BVPhotosCacheScanTask::keeps(const std::string& path) const { return BVASCIILowercase(BVFileIO::pathExtension(path)) != "mov"; }

std::string BVPhotosFacesCacheScanTask::key() const { return BVPhotosCacheKeyFaces; }

BVPhotosCacheLegacyScanTask::BVPhotosCacheLegacyScanTask(BVPhotosPtr photos, BVFileManagerPtr fileManager,
                                                         BVPhotosKnowledgeBasePtr knowledgeBase, BVScanSwitches switches)
    : photos_(std::move(photos)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      switches_(std::move(switches)) {}

BVPhotosPredicatePtr BVPhotosCacheLegacyScanTask::facesPredicate() {
    // Both conditions must hold, and the resource tag may match either value.
    return BVPhotosPredicate::andPredicate(
        {BVPhotosPredicate::predicateWithProperty("attachedModelType", BVValue(int64_t(5))),
         BVPhotosPredicate::orPredicate({BVPhotosPredicate::predicateWithProperty("resourceTag", BVValue("UNADJUSTEDRAW")),
                                         BVPhotosPredicate::predicateWithProperty("resourceTag", BVValue("UNADJUSTEDNONRAW"))})});
}

BVPhotosPredicatePtr BVPhotosCacheLegacyScanTask::versionsPredicate() {
    return BVPhotosPredicate::predicateWithProperty("resourceType", BVValue(int64_t(4)));
}

BVPhotosPredicatePtr BVPhotosCacheLegacyScanTask::mastersPredicate() {
    return BVPhotosPredicate::predicateWithProperty("resourceType", BVValue(int64_t(5)));
}

BVScanResultPtr BVPhotosCacheLegacyScanTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_)) return early;
    BVError error;
    // A library that does not open within the timeout gives a result carrying the error.
    if (!photos_->openLibraryWithTimeout(kLibraryOpenTimeout, &error)) return BVScanResult::resultWithIdentifier(identifier(), error);
    const std::string library = photos_->libraryURL();
    // Every return after a successful open goes through closeLibrary, this one and the one after
    // the loop.
    if (knowledgeBase_->isIgnoreItem(library)) {
        photos_->closeLibrary();
        return BVScanResult::emptyResultWithIdentifier(identifier());
    }

    auto faces = cacheModel(BVPhotosCacheKeyFaces, library, knowledgeBase_);
    // A library with cloud resources files its versions and masters under the cloud key instead of
    // the photos key.
    auto cache = cacheModel(photos_->hasCloudResources() ? BVPhotosCacheKeyCloud : BVPhotosCacheKeyPhotos, library,
                            knowledgeBase_);
    std::vector<std::pair<std::shared_ptr<BVPhotosCacheModel>, BVPhotosResource>> resources;
    // An ignored cache key skips its requests, so its resources are never fetched.
    if (!knowledgeBase_->isIgnoreItem(faces->key()))
        for (auto& r : photos_->modelResources(facesPredicate())) resources.emplace_back(faces, std::move(r));
    if (!knowledgeBase_->isIgnoreItem(cache->key()))
        for (const auto& predicate : {versionsPredicate(), mastersPredicate()})
            for (auto& r : photos_->modelResources(predicate)) resources.emplace_back(cache, std::move(r));

    // All resources are counted up front, and each adds a unit whether or not it ends up listed.
    progress_->addPendingUnitsCount(resources.size());
    // A file the requests answer twice (a face crop that is also a master) is offered once, in
    // the first cache that has it: listed twice it would count twice and be removed twice.
    std::set<std::string> seen;
    for (const auto& [model, resource] : resources) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        BVError failure;
        auto path = photos_->fileURLForResource(resource, 0, &failure);
        // A resource without a file is logged and skipped, and the scan goes on.
        if (!path) {
            BVLogger::error("Cannot obtain URL for resource: " + resource.identifier + "; Error: " + failure.localizedDescription());
            continue;
        }
        // Faces resources come first in the list, so a file also listed as a master stays in the
        // faces cache. An ignored path is skipped before it is recorded as seen.
        if (BVIsIgnoredWithin(*knowledgeBase_, *path, library) || !seen.insert(*path).second) continue;
        uint64_t size = fileManager_->itemSizeAtPath(*path, 1);
        progress_->setPath(*path);
        progress_->addSize(size);
        addFile(*model, *path, size, knowledgeBase_);
    }
    photos_->closeLibrary();
    // A cache that holds nothing is not offered.
    std::vector<BVEntityPtr> caches;
    // Faces comes before the photos or cloud cache in the result.
    for (const auto& model : {faces, cache})
        if (!model->children().empty()) caches.push_back(model);
    return BVScanResult::resultWithIdentifier(identifier(), caches);
}

namespace BVPhotosCompoundScanTask {

BVScanTaskPtr make(const std::string& libraryURL, BVFileManagerPtr fileManager, BVPhotosKnowledgeBasePtr knowledgeBase,
                   BVPhotosPtr photos, const BVScanSwitches& switches) {
    // Below major version 12 the legacy task needs the photos object, and without it no task is
    // made.
    if (BVSystemVersion::current().majorVersion < 12) {
        if (!photos) return nullptr;
        return std::make_shared<LegacyCompound>(std::make_shared<BVPhotosCacheLegacyScanTask>(photos, fileManager, knowledgeBase, switches));
    }
    // The faces task comes before the photos task in the compound.
    return std::make_shared<BVCompoundScanTask>(
        BVPhotosScanIdentifierCacheCompound,
        std::vector<BVScanTaskPtr>{std::make_shared<BVPhotosFacesCacheScanTask>(libraryURL, fileManager, knowledgeBase, switches),
                                   std::make_shared<BVPhotosCacheScanTask>(libraryURL, fileManager, knowledgeBase, switches)},
        switches);
}

BVScanTaskPtr makeInOpenedLibrary(const std::string& libraryURL, BVFileManagerPtr fileManager,
                                  BVPhotosKnowledgeBasePtr knowledgeBase, BVPhotosPtr photos, const BVScanSwitches& switches) {
    // No version check is made here: the folder tasks are always used, and the photos object goes
    // to the compound.
    return std::make_shared<BVPhotosLibraryCompoundScanTask>(
        BVPhotosScanIdentifierCacheCompound,
        std::vector<BVScanTaskPtr>{std::make_shared<BVPhotosFacesCacheScanTask>(libraryURL, fileManager, knowledgeBase, switches),
                                   std::make_shared<BVPhotosCacheScanTask>(libraryURL, fileManager, knowledgeBase, switches)},
        std::move(photos), switches);
}

}  // namespace BVPhotosCompoundScanTask
