/*
 * Builds the Mail module's scan work: on the macos layout it makes the one attachments task, and
 * `description` tells the scanning service the module's name, section, string table and task
 * identifier.
 */
#include "TrashAndMediaJunkModule/Mail/BVMailModule.h"

#include "Foundation/Platform/BVMailBox.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "KnowledgeBase/BVScannerIdentifiers.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "TrashAndMediaJunkModule/Mail/BVMailTask.h"

namespace BVMailModule {

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, std::shared_ptr<BVMailInfo> mailInfo) {
    // Any other layout gets no tasks, so the module adds nothing to the scan there.
    if (environment.paths->layout() != BVLayout::macos) return {};
    // A null mailInfo falls back to the shared BVMailInfo; a given one is moved in, which lets a
    // caller supply its own mail data.
    return {std::make_shared<BVMailTask>(environment.fileManager,
                                         BVEnvironmentServices::knowledgeBase(environment, BVScannerMailAttachments),
                                         mailInfo ? std::move(mailInfo) : BVMailInfo::sharedMailInfo(), environment.paths,
                                         BVScanSwitches(environment))};
}

BVModuleDescription description() {
    BVModuleDescription module;
    module.name = "mail";
    module.displayName = "Mail Attachments";
    module.section = BVSmartScanSection::Cleanup;
    module.makeTasks = [](const BVEnvironment& environment) { return scanTasks(environment); };
    module.stringTable = "Mail";
    module.tasks = {{"BVMailModuleScanIdentifierMail", "attachments"}};
    module.scannerIdentifier = BVScannerGroupMail;
    return module;
}

}  // namespace BVMailModule
