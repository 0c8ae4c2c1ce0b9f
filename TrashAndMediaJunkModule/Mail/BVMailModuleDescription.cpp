/*
 * Fills in the Mail module's description, whose task factory calls `scanTasks` with no mail info
 * so that the shared one is used.
 */
#include "TrashAndMediaJunkModule/Mail/BVMailModule.h"

namespace BVMailModule {

BVModuleDescription description() {
    BVModuleDescription module;
    module.name = "mail";
    module.displayName = "Mail Attachments";
    module.section = BVSmartScanSection::Cleanup;
    module.makeTasks = [](const BVEnvironment& environment) { return scanTasks(environment); };
    module.stringTable = "Mail";
    // The one task entry pairs the identifier that BVMailTask reports with its short name.
    module.tasks = {{"BVMailModuleScanIdentifierMail", "attachments"}};
    module.scannerIdentifier = BVScannerGroupMail;
    return module;
}

}  // namespace BVMailModule
