/*
 * Assembles the Photos module. Its description registers the compound cache task's identifier
 * under "caches". Its task maker looks through the top level of the user's Pictures folder for
 * photo libraries this build supports and makes one compound cache task for each.
 */
#include "TrashAndMediaJunkModule/Photos/BVPhotosModule.h"

#include "Foundation/FileSystem/BVPaths.h"
#include "KnowledgeBase/BVScannerIdentifiers.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "TrashAndMediaJunkModule/Photos/BVPhotosCacheScanTasks.h"
#include "TrashAndMediaJunkModule/Photos/BVPhotosLibraryInfo.h"

namespace BVPhotosModule {

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, const std::string& ownVersion, BVPhotosPtr photos) {
    if (environment.paths->layout() != BVLayout::macos) return {};
    const auto& fileManager = environment.fileManager;
    // The compatibility check uses the environment's whole knowledge base, while the tasks get the
    // one scoped to the photo-library caches scanner.
    BVPhotosLibraryInfo info(environment.knowledgeBase, fileManager, ownVersion);
    auto knowledgeBase = BVEnvironmentServices::knowledgeBase(environment, BVScannerPhotoLibraryCaches);
    BVScanSwitches switches(environment);
    std::vector<BVScanTaskPtr> tasks;
    for (const auto& path : fileManager->contentsOfDirectoryAtURL(environment.paths->home() + "/Pictures", nullptr, BVDirectoryEnumerationNone)) {
        if (!BVPhotosLibraryInfo::isPhotosLibraryAtPath(path) || !fileManager->isDirectoryAtPath(path)) continue;
        if (!info.isLibrarySupportedAtPath(path)) continue;
        // make gives none when a library needs a handle that was not passed, and such a library
        // adds no task.
        if (auto task = BVPhotosCompoundScanTask::make(path, fileManager, knowledgeBase, photos, switches)) tasks.push_back(task);
    }
    return tasks;
}

BVModuleDescription description(const std::string& ownVersion) {
    BVModuleDescription module;
    module.name = "photos";
    module.displayName = "Photos";
    module.section = BVSmartScanSection::Cleanup;
    // The maker passes no photos handle, so libraries that need one yield no task here.
    module.makeTasks = [ownVersion](const BVEnvironment& environment) { return scanTasks(environment, ownVersion); };
    module.stringTable = "Photos";
    module.tasks = {{"BVPhotosScanIdentifierCacheCompound", "caches"}};
    module.scannerIdentifier = BVScannerGroupPhotos;
    return module;
}

}  // namespace BVPhotosModule
