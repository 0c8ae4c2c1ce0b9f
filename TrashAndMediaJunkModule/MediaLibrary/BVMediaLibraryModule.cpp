/*
 * Assembles the media-library cleanup on the macos layout: five tasks (backups, applications,
 * downloads, software updates, caches) that share one library object, one file manager and one set
 * of switches. Each task gets the knowledge base of its own scanner, and only the downloads task
 * gets the files-usage provider. The description lists the same five identifiers in the same
 * order.
 */
#include "TrashAndMediaJunkModule/MediaLibrary/BVMediaLibraryModule.h"

#include "KnowledgeBase/BVScannerIdentifiers.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BViTunesScanTasks.h"

namespace BVMediaLibraryModule {

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment) {
    // The default provider reports no open files, so the downloads task sees none as in use.
    return scanTasks(environment, std::make_shared<BVNoFilesUsage>());
}

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, std::shared_ptr<const BVFilesUsageProvider> usage) {
    // Other layouts get no tasks.
    if (environment.paths->layout() != BVLayout::macos) return {};
    // One library instance is shared by all five tasks, so each reads the same library state.
    auto library = std::make_shared<BViTunesLibrary>(environment.paths, environment.fileManager);
    // The helper captures the environment by reference and is used only within this call.
    auto kb = [&](BVScannerIdentifier scanner) { return BVEnvironmentServices::knowledgeBase(environment, scanner); };
    const auto& fm = environment.fileManager;
    BVScanSwitches switches(environment);
    return {std::make_shared<BViTunesBackupsTask>(library, kb(BVScannerMobileDeviceBackups), fm, switches),
            std::make_shared<BViTunesApplicationsTask>(library, kb(BVScannerMobileApplications), fm, switches),
            std::make_shared<BViTunesDownloadsTask>(library, kb(BVScannerMediaLibraryDownloads), fm,
                                                    std::move(usage), switches),
            std::make_shared<BViTunesSoftwareUpdatesTask>(library, kb(BVScannerMobileSoftwareUpdates), fm, switches),
            std::make_shared<BViTunesCachesTask>(library, kb(BVScannerMediaLibraryCaches), fm, switches)};
}

BVModuleDescription description() {
    BVModuleDescription module;
    module.name = "media-library";
    module.displayName = "Media Library";
    module.section = BVSmartScanSection::Cleanup;
    module.makeTasks = [](const BVEnvironment& environment) { return scanTasks(environment); };
    module.stringTable = "MediaLibrary";
    // In the order of scanTasks.
    module.tasks = {{"BViTunesScanIdentifierBackups", "backups"},
                    {"BViTunesScanIdentifierApplications", "applications"},
                    {"BViTunesScanIdentifierDownloads", "downloads"},
                    {"BViTunesScanIdentifierSoftwareUpdates", "software-updates"},
                    {"BViTunesScanIdentifierCaches", "caches"}};
    // The group identifier ties the module to the media-library scanner group, while each task
    // keeps its own scanner's knowledge base.
    module.scannerIdentifier = BVScannerGroupMediaLibrary;
    return module;
}

}  // namespace BVMediaLibraryModule
