/*
 * Assembles the system junk module. scanTasks builds the tasks for one scan in a fixed order.
 * description registers the module's name, section, task identifiers, string table and canned
 * classes. The broken start-up items, broken preferences and broken updates tasks share one
 * start-up services object; broken updates also takes its system info from it.
 */
#include "SystemJunkModule/BVSystemJunkModule.h"

#include "SystemJunkModule/BVCachesCompoundTask.h"
#include "SystemJunkModule/BVLogModel.h"
#include "SystemJunkModule/BVLogsScanTask.h"
#include "SystemJunkModule/BVBrokenPreferences.h"
#include "SystemJunkModule/BVBrokenUpdatesScanTask.h"
#include "SystemJunkModule/BVBrokenStartupItemsScanTasks.h"
#include "SystemJunkModule/BVDocumentVersionsScanTask.h"
#include "SystemJunkModule/BVUnusedDiskImagesScanTask.h"
#include "SystemJunkModule/BVPhotoSyncCachesScanTask.h"
#include "SystemJunkModule/BVApplicationLanguagesScanTask.h"
#include "SystemJunkModule/BVSystemLanguagesScanTask.h"
#include "SystemJunkModule/BVXcodeJunkTask.h"

namespace BVSystemJunkModule {

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment) {
    // The one-argument form builds the standard start-up services from the environment's paths,
    // file manager and task runner. The two-argument form lets a caller pass its own services.
    return scanTasks(environment, BVStartupServices::standard(environment.paths, environment.fileManager, environment.taskRunner));
}

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, const BVStartupServicesPtr& services) {
    std::vector<BVScanTaskPtr> tasks;
    // Only the macos layout keeps document versions and photo-sync caches (see their tasks).
    if (environment.paths->layout() == BVLayout::macos) tasks.push_back(BVDocumentVersionsScanTask::task(environment));
    tasks.push_back(BVSystemLanguagesScanTask::task(environment));
    tasks.push_back(BVXcodeJunkTask::task(environment));
    tasks.push_back(BVBrokenStartupItemsScanTask::task(environment, services));
    tasks.push_back(BVUnusedDiskImagesScanTask::task(environment));
    if (environment.paths->layout() == BVLayout::macos) tasks.push_back(BVPhotoSyncCachesScanTask::task(environment));
    tasks.push_back(BVUserLogsScanTask::task(environment));
    tasks.push_back(BVSystemLogsScanTask::task(environment));
    // Broken preferences and broken updates are constructed directly instead of through a task
    // factory, so that the same services object reaches them.
    tasks.push_back(std::make_shared<BVBrokenPreferencesScanTask>(environment, services));
    tasks.push_back(std::make_shared<BVBrokenApplicationsUpdatesScanTask>(
        environment, BVBrokenUpdateSources::standard(environment.paths, environment.fileManager, services->systemInfo)));
    tasks.push_back(BVApplicationLanguagesScanTask::task(environment));
    tasks.push_back(BVSystemCachesCompoundTask::task(environment));
    tasks.push_back(BVUserCachesCompoundTask::task(environment));
    return tasks;
}

BVModuleDescription description() {
    BVModuleDescription module;
    module.name = "system-junk";
    module.displayName = "System Junk";
    module.section = BVSmartScanSection::Cleanup;
    // makeTasks calls the one-argument scanTasks, so the registered module always uses the
    // standard services.
    module.makeTasks = [](const BVEnvironment& environment) { return scanTasks(environment); };
    module.stringTable = "SystemJunkModule";
    // In the order of scanTasks.
    module.tasks = {{"BVSystemJunkScanIdentifierDocumentVersions", "document-versions"},
                    {"BVSystemJunkScanIdentifierSystemLanguages", "system-languages"},
                    {"BVSystemJunkScanIdentifierXcodeJunk", "developer-junk"},
                    {"BVSystemJunkScanIdentifierBrokenStartupItems", "broken-startup-items"},
                    {"BVSystemJunkScanIdentifierUnusedDiskImages", "unused-disk-images"},
                    {"BVSystemJunkScanIdentifierPhotoSyncCaches", "photo-sync-caches"},
                    {"BVSystemJunkScanIdentifierUserLogsCompound", "user-logs"},
                    {"BVSystemJunkScanIdentifierSystemLogsCompound", "system-logs"},
                    {"BVSystemJunkScanIdentifierBrokenPreferences", "broken-preferences"},
                    {"BVSystemJunkScanIdentifierBrokenApplicationsUpdates", "broken-updates"},
                    {"BVSystemJunkScanIdentifierApplicationLanguages", "application-languages"},
                    {"BVSystemJunkScanIdentifierSystemCachesCompound", "system-caches"},
                    {"BVSystemJunkScanIdentifierUserCachesCompound", "user-caches"}};
    module.scannerIdentifier = BVScannerGroupSystemJunk;
    // Only log models are registered here for rebuilding from JSON dictionaries, keyed by their
    // class name.
    module.cannedClasses = {{BVLogModel::kClassName, &BVLogModel::fromJSONDictionary}};
    return module;
}

}  // namespace BVSystemJunkModule
