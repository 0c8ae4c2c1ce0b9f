/*
 * Scans caches in two phases. The first, in listing order, drops ignored and offered-elsewhere
 * candidates and decides which of the rest are deep-searched. The second measures all whole
 * candidates in one batch and builds the entities, keeping the listing order. The static task()
 * factories choose each concrete task's folder, scanner knowledge base and linux settings.
 * Subclasses only change the candidate list, whether everything is deep-searched and which group a
 * deep-searched folder becomes.
 */
#include "SystemJunkModule/BVCacheScanTask.h"

#include <algorithm>

#include "Foundation/Core/BVFileIO.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "SystemJunkModule/BVDeveloperJunk.h"
#include "SystemJunkModule/BVPackageArchivesModel.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// A candidate that is, or holds, a folder another task offers.
class BVOfferedElsewherePredicate final : public BVPredicate {
public:
    // Keeps a reference, not a copy: the vector must outlive the predicate. In scan() it is the
    // task's own offeredElsewhere_.
    explicit BVOfferedElsewherePredicate(const std::vector<std::string>& folders) : folders_(folders) {}
    unsigned supportedTypes() const override { return BVPredicateKindString; }

protected:
    bool evaluate(const BVPredicateCandidate& candidate) const override {
        // True when the candidate string is one of the folders or holds one, as overlaps decides.
        return BVDeveloperToolCaches::overlaps(std::get<std::string>(candidate), folders_);
    }

private:
    const std::vector<std::string>& folders_;
};

template <class Task>
BVScanTaskPtr makeTask(const BVEnvironment& environment, std::optional<std::string> folder, BVScannerIdentifier scanner) {
    return std::make_shared<Task>(std::move(folder), environment.fileManager,
                                  BVEnvironmentServices::knowledgeBase(environment, scanner), environment.privilegedReader,
                                  BVScanSwitches(environment));
}

}  // namespace

BVCacheScanTask::BVCacheScanTask(std::optional<std::string> cachesDirectory, BVFileManagerPtr fileManager,
                                 BVJunkKnowledgeBasePtr knowledgeBase, BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : cachesDirectory_(std::move(cachesDirectory)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

BVScanTaskPtr BVSystemCachesScanTask::task(const BVEnvironment& environment) {
    auto task = std::static_pointer_cast<BVSystemCachesScanTask>(
        makeTask<BVSystemCachesScanTask>(environment, environment.paths->folder(BVFolder::localCaches), BVScannerSystemCaches));
    // On linux, system caches offer only regenerating caches, each shown by its contents, and they
    // empty folders rather than delete them.
    bool linux = environment.paths->layout() == BVLayout::linux;
    task->setRegeneratingOnly(linux);
    task->setKeepsFolders(linux);
    // The rules decide whether the archives are offered at all; how they are emptied is the
    // agent's fixed request for this one folder of the live system.
    if (linux && environment.paths->root().empty()) task->setPackageArchivesFolder("/var/cache/apt/archives");
    return task;
}

BVSystemJunk::BVFolderGroupMaker BVSystemCachesScanTask::groupMakerFor(const std::string& folder) const {
    // Only the archives folder gets a BVPackageArchivesModel; any other folder gets nullptr and so
    // a plain group.
    if (folder != packageArchivesFolder_) return nullptr;
    return [](const std::string& path, bool autoselected) { return std::make_shared<BVPackageArchivesModel>(path, autoselected); };
}

std::vector<std::string> BVSystemCachesScanTask::contentOfCachesDirectoryURL() {
    auto children = BVCacheScanTask::contentOfCachesDirectoryURL();
    // Without the linux restriction the direct children pass through unchanged.
    if (!regeneratingOnly_) return children;
    std::vector<std::string> found;
    for (const auto& child : children) {
        // A child the rules name is kept and not searched inside. Any other folder has its own
        // children checked one level down, and a plain file that is not named is dropped.
        if (knowledgeBase()->isRegeneratingCache(child)) {
            found.push_back(child);
        } else if (fileManager()->isDirectoryAtPath(child)) {
            for (const auto& inner : fileManager()->contentsOfDirectoryAtURL(child, nullptr, 0))
                if (knowledgeBase()->isRegeneratingCache(inner)) found.push_back(inner);
        }
    }
    return found;
}

BVScanTaskPtr BVUserCachesScanTask::task(const BVEnvironment& environment) {
    auto task = makeTask<BVUserCachesScanTask>(environment, environment.paths->folder(BVFolder::userCaches), BVScannerUserCaches);
    // The toolchain caches are developer junk: offered there, with what it costs to lose them.
    auto caches = std::static_pointer_cast<BVCacheScanTask>(task);
    // A user-cache child that is one of the toolchain folders is skipped; one that holds such a
    // folder is deep-searched without it.
    caches->setFoldersOfferedElsewhere(BVDeveloperToolCaches::folders(*environment.paths));
    caches->setKeepsFolders(environment.paths->layout() == BVLayout::linux);
    return task;
}

BVScanTaskPtr BVDarwinUserCachesScanTask::task(const BVEnvironment& environment) {
    return makeTask<BVDarwinUserCachesScanTask>(environment, environment.paths->folder(BVFolder::darwinUserCaches), BVScannerUserCaches);
}

BVScanTaskPtr BVSandboxContainersCachesScanTask::task(const BVEnvironment& environment) {
    auto task = std::make_shared<BVSandboxContainersCachesScanTask>(
        environment.paths->folder(BVFolder::sandboxContainer), environment.fileManager,
        BVEnvironmentServices::knowledgeBase(environment, BVScannerUserCaches), environment.privilegedReader, environment.paths->layout(),
        BVScanSwitches(environment));
    task->setKeepsFolders(environment.paths->layout() == BVLayout::linux);
    return task;
}

std::vector<std::string> BVCacheScanTask::contentOfCachesDirectoryURL() {
    // With no folder in this layout there are no candidates, and scan() returns an empty result.
    if (!cachesDirectory_) return {};
    return fileManager_->contentsOfDirectoryAtURL(*cachesDirectory_, progress_, 0);
}

std::vector<std::string> BVSandboxContainersCachesScanTask::contentOfCachesDirectoryURL() {
    // Lists the caches subfolder of every container, at the subpath this layout uses.
    return BVSystemJunk::containerContents(*fileManager(), cachesDirectoryURL(), BVSystemJunk::containerCachesSubpath(layout_),
                                           computableProgress());
}

BVScanResultPtr BVCacheScanTask::scan() {
    if (auto canned = switches_.cannedResult(canonicalName(), identifier())) return canned;
    // A candidate is skipped if it is named .DS_Store or if the knowledge base says to ignore it.
    auto filter = BVCompoundPredicate::orPredicateWithSubpredicates(
        {BVFileNamePredicate::dsStoreFileNamePredicate(), std::make_shared<BVFileIgnorePredicate>(knowledgeBase_)});

    auto children = contentOfCachesDirectoryURL();
    progress_->addPendingUnitsCount(children.size());
    // A cancellation during the listing yields an empty result rather than a partial one.
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());

    // First what is offered and how (cheap checks, in listing order), then the sizes (the walks).
    std::vector<std::string> plain;
    std::vector<std::pair<std::string, bool>> offered;  // path, deep-searched
    auto elsewhere = std::make_shared<BVOfferedElsewherePredicate>(offeredElsewhere_);
    for (const auto& child : children) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        bool holdsElsewhere = elsewhere->shouldIgnoreObject(child);
        // Exactly matching an offered-elsewhere folder skips the child; merely holding one only
        // forces a deep search.
        bool isElsewhere = holdsElsewhere && std::find(offeredElsewhere_.begin(), offeredElsewhere_.end(), child) != offeredElsewhere_.end();
        if (filter->shouldIgnoreObject(child) || isElsewhere) {
            // Skipped candidates still use up their progress unit, so the count finishes at the
            // pending total.
            progress_->addUnitsCount(1);
            progress_->setPath(child);
            continue;
        }
        // Deep-search rules name a folder (a cache folder shared by several programs) or its path.
        // A folder that holds one another task offers is shown by its other contents.
        bool deep = holdsElsewhere || offersContentsOnly() ||
                    knowledgeBase_->shouldPerformDeepSearchForItem(BVFileIO::lastPathComponent(child)) ||
                    knowledgeBase_->shouldPerformDeepSearchForItem(child);
        offered.emplace_back(child, deep);
        if (!deep) plain.push_back(child);
    }
    // sizes runs parallel to plain. An entry is left empty when cancellation came before that path
    // was measured.
    auto sizes = BVSystemJunk::itemSizes(*fileManager_, plain, reader_, progress_);

    // Inside a deep-searched folder the offered-elsewhere folders are filtered out too, so the
    // other task still offers them alone.
    auto deepFilter = BVCompoundPredicate::orPredicateWithSubpredicates({filter, elsewhere});
    std::vector<BVEntityPtr> items;
    size_t nextPlain = 0;
    for (const auto& [path, deep] : offered) {
        if (deep) {
            if (progress_->isCancelled()) break;
            progress_->addUnitsCount(1);
            progress_->setPath(path);
            // A folder that yields no model adds nothing.
            if (auto sequence = BVSystemJunk::folderContentsModel(*fileManager_, path, deepFilter, knowledgeBase_, reader_,
                                                                  progress_, groupMakerFor(path)))
                items.push_back(sequence);
            continue;
        }
        // nextPlain advances only on whole candidates, which keeps it in step with plain and
        // sizes.
        const auto& size = sizes[nextPlain++];
        if (!size) continue;  // cancelled before it was measured
        // A folder that must keep its owner, group and mode becomes a folder model, which empties
        // it; everything else is a file model.
        if (keepsFolders_ && fileManager_->isDirectoryAtPath(path))
            items.push_back(BVSystemJunk::folderModel(path, *size, knowledgeBase_));
        else
            items.push_back(BVSystemJunk::fileModel(path, *size, knowledgeBase_));
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
