/*
 * Builds the real startup services for the run's layout, with one task runner shared by every
 * service that runs tools.
 */
#include "Foundation/Startup/BVStartupServices.h"

#include "Foundation/Startup/BVLaunchctlLaunchdManager.h"
#include "Foundation/Startup/BVMacLoginItemsManager.h"
#include "Foundation/Startup/BVSystemdLaunchdManager.h"
#include "Foundation/Startup/BVXDGAutostartManager.h"

std::shared_ptr<const BVStartupServices> BVStartupServices::standard(std::shared_ptr<const BVPaths> paths,
                                                                     BVFileManagerPtr fileManager, BVTaskRunnerPtr runner) {
    auto services = std::make_shared<BVStartupServices>();
    services->taskRunner = runner;
    services->systemInfo = std::make_shared<BVBundleSystemInfo>(paths, fileManager);
    // Built for every layout; setNeedsRelaunch only keeps a request on the macos layout.
    services->prefsd = std::make_shared<BVSystemPrefsdManager>(paths->layout(), runner);
    // The linux layout gets autostart entries and systemd units and leaves serviceManagement
    // empty. Every other layout gets the login-item list driven by osascript, launchctl agents and
    // launchctl helper registrations.
    if (paths->layout() == BVLayout::linux) {
        services->loginItems = std::make_shared<BVXDGAutostartManager>(paths, fileManager, BVXDGAutostartManager::hostOptions());
        services->launchd = std::make_shared<BVSystemdLaunchdManager>(paths, fileManager, runner);
    } else {
        services->loginItems = std::make_shared<BVMacLoginItemsManager>(paths, runner);
        services->launchd = std::make_shared<BVLaunchctlLaunchdManager>(paths, fileManager, runner);
        services->serviceManagement = std::make_shared<BVLaunchctlServiceManagement>(runner);
    }
    return services;
}
