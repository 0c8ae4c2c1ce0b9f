/*
 * Assembles the optimization module. The real startup services are built from the environment's
 * paths, file manager and task runner and feed two tasks: the login-items compound and the
 * launch-agents task. The description lists both tasks for the module registry in that same order,
 * so its table and scanTasks must be changed together.
 */
#include "OptimizationModule/BVOptimizationModule.h"

#include "OptimizationModule/BVLaunchAgentsScanTask.h"
#include "OptimizationModule/BVLoginItemsScanTasks.h"
#include "ScanningService/Startup/BVStartupKnowledgeBase.h"

namespace BVOptimizationModule {

BVStartupServicesPtr standardServices(const BVEnvironment& environment) {
    return BVStartupServices::standard(environment.paths, environment.fileManager, environment.taskRunner);
}

// This one-argument form is what makeTasks calls; the two-argument form lets a caller supply its
// own services.
std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment) { return scanTasks(environment, standardServices(environment)); }

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, const BVStartupServicesPtr& services) {
    // The knowledge base is the startup one narrowed to the login-items scanner, and the same
    // services object is shared by both tasks.
    return {BVLoginItemsScanTask::task(services, BVStartupKnowledgeBase(environment, BVScannerLoginItems), BVScanSwitches(environment),
                                       environment.paths),
            BVLaunchAgentsScanTask::task(environment, services)};
}

BVModuleDescription description() {
    BVModuleDescription module;
    module.name = "optimization";
    module.displayName = "Optimization";
    module.section = BVSmartScanSection::Speed;
    module.makeTasks = [](const BVEnvironment& environment) { return scanTasks(environment); };
    module.stringTable = "Optimization";
    // In the order of scanTasks.
    module.tasks = {{"BVOptimizationModuleScanIdentifierLoginItemsCompound", "login-items"},
                    {"BVOptimizationModuleScanIdentifierLaunchAgents", "launch-agents"}};
    return module;
}

}  // namespace BVOptimizationModule
