/*
 * Builds the real environment for one set of paths, installs it as the process's shared instances,
 * and hands out per-scanner knowledge-base handles. `make` creates the services in dependency
 * order. The file manager and defaults come from the paths. The knowledge base comes before the
 * workspace, which asks it for applications. The performer comes before the reader and the
 * remover, which are given it. `install` only copies four members into their shared instances.
 */
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"

#include <sys/stat.h>

#include "Foundation/Core/BVClock.h"
#include "Foundation/FileSystem/BVMountedVolumes.h"
#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"
#include "Foundation/Platform/BVProcWorkspace.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "KnowledgeBase/BVKnowledgeBaseResources.h"
#include "PrivilegedOperationsPerformer/BVPerformerPrivilegedReader.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVCannedResults.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

namespace BVEnvironmentServices {

std::shared_ptr<BVEnvironment> make(std::shared_ptr<const BVPaths> paths) {
    auto env = std::make_shared<BVEnvironment>();
    env->paths = paths;
    env->fileManager = std::make_shared<BVPOSIXFileManager>(paths);
    env->defaults = std::make_shared<BVUserDefaults>(paths->userDefaultsFile());
    env->clock = BVClock::system();
    env->taskRunner = std::make_shared<BVPOSIXTaskRunner>();
    BVKnowledgeBaseConfiguration configuration;
    configuration.paths = paths;
    configuration.shippedDatabaseCandidates = BVKnowledgeBaseResources::candidatesForResource("info.brkkb");
    env->knowledgeBase = std::make_shared<BVKnowledgeBase>(std::move(configuration));
    // The workspace's callback holds the knowledge base weakly. Once the knowledge base is gone,
    // the callback answers an empty list of applications.
    std::weak_ptr<BVKnowledgeBase> kb = env->knowledgeBase;
    auto workspace = std::make_shared<BVProcWorkspace>([kb] {
        auto base = kb.lock();
        return base ? base->applicationExecutables() : std::vector<BVApplicationExecutables>{};
    });
    // The programs that may hold the items are those of the home's owner, whoever runs the clean.
    struct stat home {};
    // When the home cannot be stat'ed, no user is set and the workspace keeps its own default.
    if (::stat(paths->home().c_str(), &home) == 0) workspace->setUser(home.st_uid);
    env->workspace = workspace;
    env->volumes = std::make_shared<BVProcMountedVolumes>();
    // The agent serves the real system only: under a fixture root a lack of rights is reported
    // as it is, and nobody is asked for administrator rights.
    if (paths->root().empty()) env->performer = BVPrivilegedOperationsPerformer::systemPerformer(paths);
    // The reader and the remover are made from `performer` whether or not one was created.
    env->privilegedReader = BVPerformerPrivilegedReader::make(env->performer);
    env->remover = std::make_shared<BVFileRemover>(env->performer, env->fileManager, paths, env->defaults);
    env->cannedClasses = std::make_shared<const BVCannedEntityRegistry>();
    // The process-wide value is copied at this moment; setting the switch later does not change
    // this environment's copy.
    env->humanFriendlyDelaysDisabled = BVEnvironment::brkHumanFriendlyDelaysDisabled();
    return env;
}

void install(const BVEnvironment& environment) {
    BVPaths::setSharedInstance(environment.paths);
    BVKnowledgeBase::setSharedInstance(environment.knowledgeBase);
    BVPrivilegedOperationsPerformer::setSharedInstance(environment.performer);
    BVFileRemover::setSharedInstance(environment.remover);
}

std::shared_ptr<BVKnowledgeBaseWrapper> knowledgeBase(const BVEnvironment& environment, BVScannerIdentifier scanner) {
    // Both settings are written to the knowledge base the environment shares. They therefore hold
    // for every handle made from it, not only the one returned.
    environment.knowledgeBase->setSearchForBundles(false);
    environment.knowledgeBase->setUserDatabaseDisabled(false);
    return std::make_shared<BVKnowledgeBaseWrapper>(environment.knowledgeBase, scanner,
                                                    BVScannerIdentifiers::defaultScopeByIdentifier(scanner));
}

}  // namespace BVEnvironmentServices
