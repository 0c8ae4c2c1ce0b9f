/*
 * Finds device photo sync caches under the pictures folder and offers them for removal. scan walks
 * the folder once and collects two kinds of candidate: a photo library package holding an "iPod
 * Photo Cache" folder, and an ordinary folder holding a "Photo Database" file, whose image folders
 * are the cache. Candidates are sorted by path and filtered through the knowledge base's ignore
 * list, then sized. A library becomes one file model; a bare cache becomes a sequence of
 * image-folder models named by its folder.
 */
#include "SystemJunkModule/BVPhotoSyncCachesScanTask.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/FileSystem/BVDirectoryWalker.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/BVIgnoreStrategyType.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// Each index is probed as its own folder in scan; absent ones are simply skipped.
constexpr unsigned kImageFolders = 50;  // "F00" to "F49"

// The extensions of folders the system shows as one item (applications, plug-ins, libraries,
// package documents), lower-cased. Only these are packages: a folder whose name merely has a dot
// ("Trip 2019.05") is an ordinary folder.
bool isPackageExtension(const std::string& extension) {
    static const std::set<std::string> packages = {
        "app", "appex", "bundle", "framework", "plugin", "kext", "xpc", "prefpane", "saver", "qlgenerator", "mdimporter",
        "scptd", "wdgt", "pkg", "mpkg", "rtfd", "key", "pages", "numbers", "band", "logicx", "theater", "fcpbundle",
        "tvlibrary", "musiclibrary", "imovielibrary", "photoboothlibrary", "lrdata", "download", "xcodeproj",
        "xcworkspace", "playground", "sparsebundle"};
    // Photo library extensions count as packages too, so the walk never enters a library; it only
    // checks the library for a cache.
    return packages.count(extension) != 0 || BVPhotoSyncCachesScanTask::isPhotoLibraryExtension(extension);
}

// A folder where a cache was found, and which kind.
struct Candidate {
    std::string folder;
    bool library = false;  // a photo library's "iPod Photo Cache"; else a bare cache's image folders
};

}  // namespace

BVPhotoSyncCachesScanTask::BVPhotoSyncCachesScanTask(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                     BVJunkKnowledgeBasePtr knowledgeBase, std::optional<std::string> picturesURL,
                                                     BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      picturesURL_(std::move(picturesURL)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

std::shared_ptr<BVPhotoSyncCachesScanTask> BVPhotoSyncCachesScanTask::task(const BVEnvironment& environment) {
    return std::make_shared<BVPhotoSyncCachesScanTask>(environment.paths, environment.fileManager,
                                                       BVEnvironmentServices::knowledgeBase(environment, BVScannerPhotoSyncCaches),
                                                       environment.paths->folder(BVFolder::picturesURL), environment.privilegedReader,
                                                       BVScanSwitches(environment));
}

// Exact, case-sensitive match, so callers must pass a lower-cased extension, as the walk does.
bool BVPhotoSyncCachesScanTask::isPhotoLibraryExtension(const std::string& extension) {
    for (const char* known : {"photoslibrary", "photolibrary", "migratedphotolibrary", "aplibrary", "migratedaplibrary"})
        if (extension == known) return true;
    return false;
}

BVScanResultPtr BVPhotoSyncCachesScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVPhotoSyncCachesScanTask", identifier())) return canned;
    // A missing or non-directory pictures folder gives an empty result, not an error.
    if (!picturesURL_ || !fileManager_->isDirectoryAtPath(*picturesURL_)) return BVScanResult::emptyResultWithIdentifier(identifier());
    const std::string& pictures = *picturesURL_;
    // The pending count is the pictures folder's non-hidden entries, matched by the top-level
    // units counted in the walk.
    progress_->addPendingUnitsCount(
        fileManager_->contentsOfDirectoryAtURL(pictures, nullptr, BVDirectoryEnumerationSkipsHiddenFiles).size());

    // candidates is only appended under this mutex, so callback calls that run at once cannot
    // corrupt it.
    BVMutex mutex;
    std::vector<Candidate> candidates;
    BVDirectoryWalker walker(1, paths_->resolver());
    walker.setTypesOnly(true);
    walker.walk(
        pictures,
        [&](unsigned, const BVWalkEntry& entry) {
            progress_->sleepThreadWhilePaused();
            // Hidden entries are neither counted nor entered; returning false keeps the walk out
            // of an entry.
            if (entry.name[0] == '.') return false;
            std::string path = entry.path();
            // Only entries directly in the pictures folder advance progress, matching the pending
            // count set above.
            if (entry.folder == pictures) {
                progress_->addUnitsCount(1);
                progress_->setPath(path);
            }
            if (!entry.isDirectory()) return false;
            std::string extension = BVASCIILowercase(BVFileIO::pathExtension(entry.name));
            bool package = isPackageExtension(extension);
            // A photo library with a cache becomes a library candidate and is not entered further.
            if (package && isPhotoLibraryExtension(extension) && fileManager_->isDirectoryAtPath(path + "/iPod Photo Cache")) {
                BVLockGuard lock(mutex);
                candidates.push_back({path, true});
                return false;
            }
            // A non-package folder with a "Photo Database" file is a bare cache. The walk stops
            // there, so folders inside the cache are not examined.
            if (!package && fileManager_->fileExistsAtPath(path + "/Photo Database")) {
                BVLockGuard lock(mutex);
                candidates.push_back({path, false});
                return false;
            }
            // Ordinary folders are entered; packages, including libraries without a cache, are
            // not.
            return !package;
        },
        [&] { return progress_->isCancelled(); });
    // Sorted so results come out in path order, whatever order the walk produced them in.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.folder < b.folder; });

    std::vector<BVEntityPtr> items;
    for (const auto& candidate : candidates) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        std::vector<std::string> folders;
        if (candidate.library) {
            folders.push_back(candidate.folder + "/iPod Photo Cache");
        } else {
            for (unsigned i = 0; i < kImageFolders; ++i) {
                char name[8];
                // "%02u" pads to two digits, so index 7 gives "F07" and the buffer of 8 always
                // fits.
                std::snprintf(name, sizeof name, "F%02u", i);
                std::string folder = candidate.folder + "/" + name;
                if (fileManager_->isDirectoryAtPath(folder)) folders.push_back(folder);
            }
        }
        // The list names a folder, the cache's own or one above it in the pictures folder.
        std::erase_if(folders, [&](const std::string& folder) { return BVIsIgnoredWithin(*knowledgeBase_, folder, pictures); });
        if (folders.empty()) continue;
        // Sizes come back aligned with folders. A folder with a missing or zero size gets no
        // model.
        auto sizes = BVSystemJunk::itemSizes(*fileManager_, folders, reader_, progress_, false);
        std::vector<std::shared_ptr<BVFileModel>> models;
        for (size_t i = 0; i < folders.size(); ++i)
            if (sizes[i] && *sizes[i] > 0) models.push_back(BVSystemJunk::fileModel(folders[i], *sizes[i], knowledgeBase_, false));
        // A candidate whose folders all measure empty offers nothing.
        if (models.empty()) continue;
        // A library yields exactly one model, its cache folder, with removal dependencies keyed on
        // the library path.
        if (candidate.library) {
            models[0]->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, candidate.folder));
            items.push_back(models[0]);
            continue;
        }
        // Named by the cache's folder, which stays: only its image folders go.
        auto sequence = BVFileURLSequenceModel::sequenceWithPath(candidate.folder, false);
        // The sequence starts unselected and gets a tree ignore strategy over itself. Its removal
        // dependencies are keyed on the cache folder, not on the image folders.
        sequence->setIgnoreStrategy(std::make_shared<BVTreeIgnoreStrategy>(sequence));
        sequence->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, candidate.folder));
        for (const auto& model : models) sequence->addChild(model);
        items.push_back(sequence);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
