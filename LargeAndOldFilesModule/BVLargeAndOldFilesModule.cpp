/*
 * Assembles the Large & Old Files module. It builds the module's single scan task from the
 * environment's knowledge base, paths, file manager, defaults and switches. It also fills the
 * description the scanning service uses to name the module, make its tasks and rebuild canned file
 * models from JSON.
 */
#include "LargeAndOldFilesModule/BVLargeAndOldFilesModule.h"

#include "LargeAndOldFilesModule/BVLAOFFileModel.h"
#include "LargeAndOldFilesModule/BVLAOFScanTask.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"

std::vector<BVScanTaskPtr> BVLargeAndOldFilesScanTasks(const BVEnvironment& environment) {
    return {std::make_shared<BVLAOFScanTask>(BVEnvironmentServices::knowledgeBase(environment, BVScannerLargeAndOldFiles),
                                             environment.paths, environment.fileManager, environment.defaults,
                                             BVLAOFScanTask::QueryFactory{}, BVScanSwitches(environment))};
}

BVModuleDescription BVLargeAndOldFilesModuleDescription() {
    BVModuleDescription module;
    module.name = "large-files";
    module.displayName = "Large & Old Files";
    module.makeTasks = BVLargeAndOldFilesScanTasks;
    module.ownFiles = true;
    module.stringTable = "LargeAndOldFiles";
    // This identifier must equal BVLAOFScanIdentifierMain, which the task reports as its
    // identifier.
    module.tasks = {{"BVLAOFScanIdentifierMain", "large-files"}};
    module.scannerIdentifier = BVScannerGroupLargeAndOldFiles;
    // Canned debug results name the file-model class; this maker turns their JSON dictionaries
    // back into entities.
    module.cannedClasses = {{BVLAOFFileModel::kClassName, [](const BVValue& d) -> BVEntityPtr {
                                 return BVLAOFFileModel::brk_fromJSONDictionary(d);
                             }}};
    return module;
}
