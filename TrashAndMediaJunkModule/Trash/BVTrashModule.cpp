/*
 * Assembles the Trash module. BVTrashScanTasks builds the scan tasks in a fixed order from the
 * environment. BVTrashCleanTasks splits a selection by entity kind into at most three clean tasks.
 * BVTrashModuleDescription registers both with the module's name, section, string table and task
 * keys. Its lambdas pass no photo library, so the two photo scans are not created through it.
 */
#include "TrashAndMediaJunkModule/Trash/BVTrashModule.h"

#include <unistd.h>

#include "Foundation/Platform/BVMailBox.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "TrashAndMediaJunkModule/Trash/BVMailTrashScanTask.h"
#include "TrashAndMediaJunkModule/Trash/BVMountedTrashesScanTask.h"
#include "TrashAndMediaJunkModule/Trash/BVPhotosItemModel.h"
#include "TrashAndMediaJunkModule/Trash/BVPhotosTrashCleanTasks.h"
#include "TrashAndMediaJunkModule/Trash/BVPhotosTrashScanTasks.h"
#include "TrashAndMediaJunkModule/Trash/BVTrashesScanTask.h"

std::vector<BVScanTaskPtr> BVTrashScanTasks(const BVEnvironment& environment, BVPhotosPtr photos) {
    // The one switches value made from the environment is handed to every task, so all trash scans
    // answer the same debug switches.
    BVScanSwitches switches(environment);
    std::vector<BVScanTaskPtr> tasks{std::make_shared<BVTrashesScanTask>(environment.fileManager, environment.paths, switches)};
    // The mounted-volume factory gets the current user's name and uid and a kernel ownership
    // checker; its tasks follow the home trashes in the list.
    BVMountedTrashesScanTasksFactory mounted(environment.volumes, environment.paths, BVMountedTrashesScanTasksFactory::currentUserName(),
                                             ::getuid(), environment.fileManager,
                                             std::make_shared<BVKernelItemOwnership>(), switches);
    for (auto& t : mounted.tasks()) tasks.push_back(t);
    for (auto& t : BVMailTrashScanTasksFactory(BVMailInfo::sharedMailInfo(), environment.fileManager, switches).tasks())
        tasks.push_back(t);
    // Both photo scans share the one library object; without a library neither is added.
    if (photos) {
        tasks.push_back(std::make_shared<BVPhotosTrashScanTask>(photos, environment.fileManager, switches));
        tasks.push_back(std::make_shared<BVTwinaraTrashScanTask>(photos, environment.fileManager, switches));
    }
    return tasks;
}

std::vector<BVCleanTaskPtr> BVTrashCleanTasks(const std::vector<BVEntityPtr>& entities, BVPhotosPtr photos) {
    std::vector<BVEntityPtr> files;
    std::vector<std::shared_ptr<BVPhotosItemModel>> trashed, album;
    for (const auto& e : entities) {
        // A photo entity of any type other than the album's goes to the library-trash task. Every
        // entity that is not a photo, group entities included, is removed as files by one
        // BVModelCleanTask.
        auto photo = std::dynamic_pointer_cast<BVPhotosItemModel>(e);
        if (!photo) files.push_back(e);
        else if (photo->type() == BVPhotosItemTypeTwinaraAlbum) album.push_back(photo);
        else trashed.push_back(photo);
    }
    std::vector<BVCleanTaskPtr> tasks;
    if (!files.empty()) tasks.push_back(std::make_shared<BVModelCleanTask>(files));
    // With no library passed (the default), photo entities still get these tasks. Their perform
    // then finds photos_ null and fails every model with the open error, freeing nothing.
    if (!trashed.empty()) tasks.push_back(std::make_shared<BVPhotosTrashCleanTask>(trashed, photos));
    if (!album.empty()) tasks.push_back(std::make_shared<BVTwinaraTrashCleanTask>(album, photos));
    return tasks;
}

BVModuleDescription BVTrashModuleDescription() {
    BVModuleDescription module;
    module.name = "trash";
    module.displayName = "Trash";
    module.section = BVSmartScanSection::Cleanup;
    module.makeTasks = [](const BVEnvironment& environment) { return BVTrashScanTasks(environment); };
    module.makeCleanTasks = [](const BVEnvironment&, const std::vector<BVEntityPtr>& chosen) { return BVTrashCleanTasks(chosen); };
    module.stringTable = "Trash";
    // In the order of BVTrashScanTasks; every mounted volume's task has the one key.
    module.tasks = {{"BVTrashBinScanIdentifierTrashes", "trashes"},
                    {"BVTrashBinScanIdentifierMounted", "volume-trashes"},
                    {"BVTrashBinScanIdentifierMail", "mail-trashes"},
                    {"BVTrashBinScanIdentifierPhotos", "photos-trash"},
                    {"BVTrashBinScanIdentifierTwinara", "duplicates-album"}};
    return module;
}
