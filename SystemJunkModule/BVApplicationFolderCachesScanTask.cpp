/*
 * Finds application caches kept under the home outside the caches folders and returns them as one
 * cache group per application. scan() first takes the caches that the knowledge base's structure
 * rules find and remembers their paths. It then walks each place of the layout breadth first,
 * where the knowledge base decides which folders are caches, and skips paths already offered. Each
 * cache becomes a model of its contents, and groupIdentifier() derives the group name from the
 * cache's path below its place. The shared progress object counts one unit per place and is
 * checked for pause and cancellation throughout.
 */
#include "SystemJunkModule/BVApplicationFolderCachesScanTask.h"

#include <regex>

#include "Foundation/Core/BVFileIO.h"
#include "ScanningService/CoreScanning/BVEntityDetails.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "SystemJunkModule/BVCacheStructureSearch.h"
#include "SystemJunkModule/BVCachesContext.h"

namespace {

using Grouping = BVApplicationCachePlace::Grouping;

// The folders between an application's folder and its caches: a browser's profiles, and the
// service-worker folder that holds two of them.
bool isFolderAboveCaches(const std::string& name) {
    // regex_match needs the whole name to match: "Profile 12" and "Default" do, while "Profile"
    // and "Default Apps" do not. The static pattern is built once and then only read.
    static const std::regex profile("Default|Profile [0-9]+|Guest Profile|System Profile|Service Worker");
    return std::regex_match(name, profile);
}

std::vector<std::string> components(const std::string& relative) {
    // Empty pieces are dropped, so leading, trailing and doubled slashes make no difference:
    // "/a//b/" gives "a" and "b".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// A file of a cache a structure rule found, with the rule's reason to show.
class BVStructureCacheFileModel final : public BVFileModel, public BVEntityDetails {
public:
    // The reason is kept for details() and detailsText(); the file URL, size and preselection go
    // to BVFileModel.
    BVStructureCacheFileModel(const std::string& path, uint64_t size, bool autoselected, std::string reason)
        : BVFileModel(BVURL::fileURLWithPath(path), size, autoselected), reason_(std::move(reason)) {}
    BVDictionary details() const override { return BVDictionary{{"reason", BVValue(reason_)}}; }
    std::string detailsText() const override { return reason_; }

private:
    std::string reason_;
};

}  // namespace

BVApplicationFolderCachesScanTask::BVApplicationFolderCachesScanTask(std::shared_ptr<const BVPaths> paths,
                                                                     BVFileManagerPtr fileManager,
                                                                     BVJunkKnowledgeBasePtr knowledgeBase,
                                                                     BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

std::shared_ptr<BVApplicationFolderCachesScanTask> BVApplicationFolderCachesScanTask::task(const BVEnvironment& environment) {
    // The knowledge base is the one for the user caches scanner, so its deep-search items decide
    // which folders count as caches.
    return std::make_shared<BVApplicationFolderCachesScanTask>(
        environment.paths, environment.fileManager, BVEnvironmentServices::knowledgeBase(environment, BVScannerUserCaches),
        environment.privilegedReader, BVScanSwitches(environment));
}

// Depth counts the folder levels below the place that can hold caches. Fixed places name their
// group, and the others derive it from the path in groupIdentifier(). Both tables are
// function-local statics, built once.
const std::vector<BVApplicationCachePlace>& BVApplicationFolderCachesScanTask::places(BVLayout layout) {
    // Deep enough for "vendor/application/profile/Service Worker/CacheStorage".
    static const std::vector<BVApplicationCachePlace> linux{
        {".config", 5, Grouping::ApplicationFolder, nullptr},
        // A flatpak application's own configuration folder; grouped by the application's
        // identifier, as the caches of its sandbox are.
        {".var/app", 6, Grouping::FirstFolder, nullptr},
        {"snap", 3, Grouping::FirstFolder, nullptr},
        {".local/share/Steam", 2, Grouping::Fixed, "Steam"},
        {".java/deployment", 1, Grouping::Fixed, "java"},
        {".adobe/Flash_Player", 1, Grouping::Fixed, "Flash Player"},
        {".thumbnails", 0, Grouping::Fixed, "thumbnails"},
    };
    // macos has one place, and every layout other than linux gets it.
    static const std::vector<BVApplicationCachePlace> macos{
        {"Library/Application Support", 5, Grouping::ApplicationFolder, nullptr},
    };
    return layout == BVLayout::linux ? linux : macos;
}

std::string BVApplicationFolderCachesScanTask::groupIdentifier(const BVApplicationCachePlace& where, const std::string& place,
                                                               const std::string& cache) {
    // Fixed places ignore the path. For the other groupings, cache is expected to begin with
    // place, as the walk produces it, and the part below the place is split into folders.
    if (where.grouping == Grouping::Fixed) return where.group;
    auto parts = components(cache.size() > place.size() ? cache.substr(place.size()) : std::string());
    // FirstFolder example: place "/home/u/snap" and cache "/home/u/snap/firefox/common/.cache"
    // give "firefox". A cache equal to the place falls back to the place's own name.
    if (where.grouping == Grouping::FirstFolder) return parts.empty() ? BVFileIO::lastPathComponent(place) : parts.front();
    // The cache's own name, then the profile and service-worker folders, are not the application.
    if (!parts.empty()) parts.pop_back();
    while (!parts.empty() && isFolderAboveCaches(parts.back())) parts.pop_back();
    // ApplicationFolder example: place "/home/u/.config" and cache ".../chromium/Default/Service
    // Worker/CacheStorage" drop "CacheStorage", then "Service Worker" and "Default", leaving
    // "chromium". When nothing is left, the place's last component is used.
    return parts.empty() ? BVFileIO::lastPathComponent(place) : parts.back();
}

BVScanResultPtr BVApplicationFolderCachesScanTask::scan() {
    // A canned result from the switches replaces the whole scan.
    if (auto canned = switches_.cannedResult("BVApplicationFolderCachesScanTask", identifier())) return canned;
    const auto& where = places(paths_->layout());
    // One unit is counted per place; the structure search adds none.
    progress_->addPendingUnitsCount(where.size());

    std::vector<std::shared_ptr<BVCacheGroupModel>> groups;
    // Groups are found by a linear search on their identifier, so a structure cache and a walked
    // cache of the same application share a group. Groups keep the order in which they were first
    // used.
    auto addToGroup = [&groups](const std::string& name, const BVEntityPtr& contents) {
        std::shared_ptr<BVCacheGroupModel> group;
        for (const auto& candidate : groups)
            if (candidate->identifier() == name) group = candidate;
        if (!group) {
            group = std::make_shared<BVCacheGroupModel>(name);
            groups.push_back(group);
        }
        group->addChild(contents);
    };
    // The caches the structure rules find come first, so that they carry their rule's reason;
    // the walk below does not offer them again.
    std::set<std::string> offered;
    for (const auto& cache : structureCaches()) {
        if (auto contents = structureCacheContents(cache)) addToGroup(cache.group, contents);
        // The path is recorded even when it yields no contents, so the walk does not offer an
        // empty or ignored structure cache on its own.
        offered.insert(cache.path);
    }
    for (const auto& place : where) {
        progress_->sleepThreadWhilePaused();
        // Cancelling stops at the next place, and the groups built so far are still returned.
        if (progress_->isCancelled()) break;
        std::string folder = BVFileIO::appendPathComponent(paths_->home(), place.subpath);
        for (const auto& cache : cacheFolders(place, folder)) {
            // Paths are matched as exact strings, so the walk and the structure search must spell
            // a path the same way.
            if (offered.count(cache)) continue;
            auto contents = cacheContents(cache);
            if (!contents) continue;
            addToGroup(groupIdentifier(place, folder, cache), contents);
        }
        progress_->addUnitsCount(1);
    }
    std::vector<BVEntityPtr> items(groups.begin(), groups.end());
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

std::vector<std::string> BVApplicationFolderCachesScanTask::cacheFolders(const BVApplicationCachePlace& where,
                                                                         const std::string& place) {
    std::vector<std::string> caches;
    // A missing place, or one that is not a folder, has no caches.
    if (!fileManager_->isDirectoryAtPath(place)) return caches;
    if (where.depth == 0) {
        // Depth 0 offers the place itself when it is a deep-search item, without listing its
        // contents.
        if (knowledgeBase_->shouldPerformDeepSearchForItem(place)) caches.push_back(place);
        return caches;
    }
    // Breadth first, level by level: a cache is not searched further, nor is anything the
    // user put on the ignore list.
    auto ignore = std::make_shared<BVFileIgnorePredicate>(knowledgeBase_);
    std::vector<std::string> level{place};
    // Example with depth 2 and place ".config": level 1 holds each application folder and level 2
    // each folder inside them. A folder that is a cache at level 1 is recorded and not descended,
    // so nothing inside a cache is offered twice. The loop ends early when a level has no folders
    // left.
    for (unsigned depth = 1; depth <= where.depth && !level.empty(); ++depth) {
        std::vector<std::string> next;
        for (const auto& folder : level) {
            progress_->sleepThreadWhilePaused();
            // Cancelling during the walk discards the caches found so far for this place.
            if (progress_->isCancelled()) return {};
            for (const auto& child : BVSystemJunk::searchedFolderContents(*fileManager_, folder, progress_)) {
                // Files are never caches, and an ignored folder is neither offered nor descended.
                if (!fileManager_->isDirectoryAtPath(child) || ignore->shouldIgnoreObject(child)) continue;
                if (knowledgeBase_->shouldPerformDeepSearchForItem(child))
                    caches.push_back(child);
                else
                    next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return caches;
}

BVEntityPtr BVApplicationFolderCachesScanTask::cacheContents(const std::string& cache) {
    // The filter, which matches .DS_Store files and anything on the ignore list, checks the cache
    // itself and is also passed along for its contents.
    auto filter = BVCompoundPredicate::orPredicateWithSubpredicates(
        {BVFileNamePredicate::dsStoreFileNamePredicate(), std::make_shared<BVFileIgnorePredicate>(knowledgeBase_)});
    if (filter->shouldIgnoreObject(cache)) return nullptr;
    return BVSystemJunk::folderContentsModel(*fileManager_, cache, filter, knowledgeBase_, reader_, progress_);
}

std::vector<BVStructureCache> BVApplicationFolderCachesScanTask::structureCaches() {
    auto& knowledgeBase = *knowledgeBase_->knowledgeBase();
    auto rules = BVCacheStructure::rulesForScanner(knowledgeBase, knowledgeBase_->identifier());
    // Without rules for this scanner, the executable list is not built.
    if (rules.empty()) return {};
    std::vector<std::string> applications;
    // Only bare executable names, without a path, are passed to the search.
    for (const auto& application : knowledgeBase.applicationExecutables())
        for (const auto& executable : application.executables)
            if (executable.find('/') == std::string::npos) applications.push_back(executable);
    return BVCacheStructureSearch(*paths_, *fileManager_, std::move(applications), progress_).find(rules);
}

BVEntityPtr BVApplicationFolderCachesScanTask::structureCacheContents(const BVStructureCache& cache) {
    auto filter = BVCompoundPredicate::orPredicateWithSubpredicates(
        {BVFileNamePredicate::dsStoreFileNamePredicate(), std::make_shared<BVFileIgnorePredicate>(knowledgeBase_)});
    // An ignored cache yields nothing, and the caller still records its path as offered.
    if (filter->shouldIgnoreObject(cache.path)) return nullptr;
    auto offer = [&](const std::string& path, uint64_t size) {
        auto model = std::make_shared<BVStructureCacheFileModel>(path, size, knowledgeBase_->shouldSelectItem(path), cache.reason);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
        return model;
    };
    // A file cache is offered on its own. itemSizes gets a one-element list, so front() is its
    // size, and an unknown size offers nothing.
    if (!cache.isFolder) {
        auto size = BVSystemJunk::itemSizes(*fileManager_, {cache.path}, reader_, progress_, false).front();
        return size ? offer(cache.path, *size) : nullptr;
    }
    // A folder is offered by its contents; the folder stays, as its application expects it.
    auto sequence = BVFileURLSequenceModel::sequenceWithPath(cache.path, knowledgeBase_->shouldSelectItem(cache.path));
    BVSystemJunk::attachIgnoreStrategy(sequence, knowledgeBase_, cache.path);
    sequence->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, cache.path));
    std::vector<std::string> inner;
    for (const auto& child : BVSystemJunk::searchedFolderContents(*fileManager_, cache.path, progress_))
        if (!filter->shouldIgnoreObject(child)) inner.push_back(child);
    // sizes is index-aligned with inner. A child whose size cannot be found is skipped, while a
    // size of zero is still offered.
    auto sizes = BVSystemJunk::itemSizes(*fileManager_, inner, reader_, progress_, false);
    for (size_t i = 0; i < inner.size(); ++i)
        if (sizes[i]) sequence->addChild(offer(inner[i], *sizes[i]));
    // A folder with no offered children yields no entity at all.
    if (sequence->files().empty()) return nullptr;
    return sequence;
}
