/*
 * Assembles the privacy module. A platform value supplies the optional recent-items source, Wi-Fi
 * client and network authorization. scanTasks builds one task per client whose folder the paths
 * know, and always adds the three browser tasks at the end. cleanTasks sorts the chosen entities
 * into per-group, network and standalone clean tasks. The description's table lists identifiers in
 * the order scanTasks can produce them.
 */
#include "PrivacyModule/Sources/BVPrivacyModule.h"

#include <map>

#include "Foundation/Platform/BVNetworkManagerWiFiClient.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "PrivacyModule/Sources/Tasks/Chrome/BVChromeItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Finder/BVFinderItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Network/BVPreferredNetworks.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Skype/BVSkypeItemsTask.h"
#include "PrivacyModule/Sources/Tools/Finder/BVXBELRecentItems.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

BVPrivacyPlatform BVPrivacyPlatform::forEnvironment(const BVEnvironment& environment) {
    BVPrivacyPlatform platform;
    // Only the linux layout gets platform services; any other layout answers the empty platform,
    // with recent items, Wi-Fi client and authorization left null.
    if (environment.paths->layout() != BVLayout::linux) return platform;
    // The recent-items source exists only when the layout has a recently-used XBEL folder.
    if (auto xbel = environment.paths->folder(BVFolder::recentlyUsedXBEL)) platform.recentItems = std::make_shared<BVXBELRecentItems>(*xbel, environment.paths);
    platform.wiFiClient = std::make_shared<BVNetworkManagerWiFiClient>(environment.taskRunner);
    // NetworkManager asks polkit for each removal itself.
    platform.networkAuthorization = std::make_shared<BVNetworkConfigurationAuthorization>([] { return true; });
    return platform;
}

namespace BVPrivacyModule {

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment) {
    return scanTasks(environment, BVPrivacyPlatform::forEnvironment(environment));
}

std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, const BVPrivacyPlatform& platform) {
    // One factory is shared by the database-backed client tasks, so they all build controllers
    // from the same paths, file manager and knowledge base.
    BVPrivacyDatabaseControllerFactory factory(environment.paths, environment.fileManager, environment.knowledgeBase);
    const BVPaths& paths = *environment.paths;
    BVScanSwitches switches(environment);
    std::vector<BVScanTaskPtr> tasks;
    // The recent-items task is added only when the builder yields a non-null task.
    if (auto finder = BVFinderItemsTask(platform.recentItems, switches)) tasks.push_back(finder);
    // The Wi-Fi task needs a Wi-Fi client, which forEnvironment sets only on linux; it shares the
    // platform's authorization.
    if (platform.wiFiClient)
        tasks.push_back(std::make_shared<BVPreferredNetworksScanTask>(platform.networkAuthorization, platform.wiFiClient, switches));
    // The chat and Safari tasks depend on their folders being known to the paths; the three tasks
    // that follow are always added, so at least three tasks are returned.
    if (paths.folder(BVFolder::skypeURL)) tasks.push_back(std::make_shared<BVSkypeItemsTask>(factory, switches));
    if (paths.folder(BVFolder::safariURL)) tasks.push_back(std::make_shared<BVSafariItemsTask>(factory, platform.safariCookies, switches));
    tasks.push_back(std::make_shared<BVChromeItemsTask>(BVChromeBrowser::chrome(paths), factory, switches));
    tasks.push_back(std::make_shared<BVChromeItemsTask>(BVChromeBrowser::chromium(paths), factory, switches));
    tasks.push_back(std::make_shared<BVFirefoxItemsTask>(factory, switches));
    return tasks;
}

// Each entity goes to the first kind it matches. A whole group brings all its entries; a preferred
// network goes to one shared network task; a privacy entry with a live group joins that group's
// list; anything else is cleaned on its own.
std::vector<BVCleanTaskPtr> cleanTasks(const std::vector<BVEntityPtr>& chosen) {
    std::vector<std::shared_ptr<BVPrivacyGroupModel>> groups;
    std::map<BVPrivacyGroupModel*, std::vector<BVEntityPtr>> entries;
    std::vector<BVEntityPtr> own, networks;
    std::shared_ptr<BVNetworkConfigurationAuthorization> authorization;
    // Groups are keyed by raw pointer, while the vector keeps the order they were first seen, so
    // group tasks follow the order of chosen. A group chosen together with one of its entries
    // lists that entry twice.
    auto inGroup = [&](const std::shared_ptr<BVPrivacyGroupModel>& group, const std::vector<BVEntityPtr>& more) {
        if (!entries.count(group.get())) groups.push_back(group);
        auto& list = entries[group.get()];
        list.insert(list.end(), more.begin(), more.end());
    };
    for (const auto& e : chosen) {
        auto entry = dynamic_cast<BVPrivacyEntry*>(e.get());
        if (auto group = std::dynamic_pointer_cast<BVPrivacyGroupModel>(e)) {
            inGroup(group, group->entries());
        } else if (auto network = std::dynamic_pointer_cast<BVPreferredNetworkModel>(e)) {
            networks.push_back(network);
            // Only the first network's authorization is kept, and it is used for every chosen
            // network.
            if (!authorization) authorization = network->authorization();
        } else if (auto group = entry ? entry->group() : nullptr) {
            inGroup(group, {e});
        } else {
            own.push_back(e);
        }
    }
    std::vector<BVCleanTaskPtr> tasks;
    for (const auto& group : groups)
        if (auto task = group->cleanTaskForRemovingEntries(entries[group.get()])) tasks.push_back(task);
    // The returned order is the group tasks, then the network task, then the standalone task.
    if (!networks.empty()) tasks.push_back(std::make_shared<BVPreferredNetworksCleanTask>(networks, authorization));
    if (!own.empty()) tasks.push_back(std::make_shared<BVModelCleanTask>(own));
    return tasks;
}

BVModuleDescription description() {
    BVModuleDescription module;
    module.name = "privacy";
    module.displayName = "Privacy";
    module.section = BVSmartScanSection::Protection;
    module.makeTasks = [](const BVEnvironment& environment) { return scanTasks(environment); };
    // Clean tasks ignore the environment; everything they need travels with the chosen entities.
    module.makeCleanTasks = [](const BVEnvironment&, const std::vector<BVEntityPtr>& chosen) { return cleanTasks(chosen); };
    module.stringTable = "Privacy";
    // In the order of scanTasks.
    module.tasks = {{"BVPrivacyModuleScanIdentifierFinderItems", "recent-items"},
                    {"BVPrivacyModuleScanIdentifierPreferredNetworks", "wifi-networks"},
                    {"BVPrivacyModuleScanIdentifierSkype", "chat"},
                    {"BVPrivacyModuleScanIdentifierSafari", "safari"},
                    {"BVPrivacyModuleScanIdentifierChrome", "chrome"},
                    {"BVPrivacyModuleScanIdentifierChromium", "chromium"},
                    {"BVPrivacyModuleScanIdentifierFirefox", "firefox"}};
    return module;
}

}  // namespace BVPrivacyModule
