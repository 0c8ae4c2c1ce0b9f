/*
 * Describes the Trash module to the host: its name and display name, the Cleanup section, and the
 * factories for its scan and clean tasks, both called without a photo library. It also gives the
 * short key for each scan identifier.
 */
#include "TrashAndMediaJunkModule/Trash/BVTrashModule.h"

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
