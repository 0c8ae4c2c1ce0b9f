/*
 * Scans login items in two parts joined by a compound task. One part lists the login-items
 * manager's valid items, and the other lists the service-management helpers declared in installed
 * applications' login-item info. Both parts consult the debug switches first, check pause once and
 * cancel at each item, and drop anything the knowledge base ignores. The helper part is added only
 * when the services provide a service-management facility.
 */
#include "OptimizationModule/BVLoginItemsScanTasks.h"

#include <set>

#include "Foundation/Core/BVLogger.h"
#include "OptimizationModule/BVLoginItemModels.h"
BVScanResultPtr BVOptimizationDebugResult(const BVScanSwitches& switches, const std::string& identifier, bool emptyToo) {
    // The identifier is both the canned task name and the result identifier.
    if (auto canned = switches.cannedResult(identifier, identifier)) return canned;
    // emptyToo decides whether a fake empty result may stand in; the launch-agents task passes
    // false.
    if (emptyToo) return switches.fakeEmptyResult(identifier);
    return nullptr;
}

BVLaunchServicesLoginItemsScanTask::BVLaunchServicesLoginItemsScanTask(BVStartupServicesPtr services,
                                                                       std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                                                       BVScanSwitches switches)
    : services_(std::move(services)), knowledgeBase_(std::move(knowledgeBase)), switches_(std::move(switches)) {}

BVScanResultPtr BVLaunchServicesLoginItemsScanTask::scan() {
    if (auto debug = BVOptimizationDebugResult(switches_, identifier(), true)) return debug;
    progress_->sleepThreadWhilePaused();
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    // Invalid items are only logged with their reason; they are neither listed nor counted.
    auto paths = services_->loginItems->validLoginItemsList();
    for (const auto& invalid : services_->loginItems->invalidLoginItems())
        BVLogger::warning("[optimization] login item not listed: " + invalid.reason);
    progress_->addPendingUnitsCount(paths.size());
    std::vector<BVEntityPtr> items;
    for (const auto& path : paths) {
        // A cancel ends the loop before the current path is counted.
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        progress_->setPath(path);
        // An item is dropped when its path is ignored or when the application at that path has an
        // ignored bundle identifier; an unknown application, or one with an empty identifier, is
        // judged by path alone.
        auto application = services_->systemInfo->applicationByPath(path);
        if (knowledgeBase_->isIgnoreItem(path) ||
            (application && !application->bundleID.empty() && knowledgeBase_->isIgnoreItem(application->bundleID)))
            continue;
        items.push_back(std::make_shared<BVLaunchServicesLoginItemModel>(path, services_->loginItems));
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

BVServiceManagementLoginItemsScanTask::BVServiceManagementLoginItemsScanTask(BVStartupServicesPtr services,
                                                                             std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                                                             BVScanSwitches switches,
                                                                             std::shared_ptr<const BVPaths> paths)
    : services_(std::move(services)), knowledgeBase_(std::move(knowledgeBase)), paths_(std::move(paths)), switches_(std::move(switches)) {}

BVScanResultPtr BVServiceManagementLoginItemsScanTask::scan() {
    if (auto debug = BVOptimizationDebugResult(switches_, identifier(), true)) return debug;
    progress_->sleepThreadWhilePaused();
    // Without a service-management facility there is nothing to switch, so the result is empty.
    if (progress_->isCancelled() || !services_->serviceManagement) return BVScanResult::emptyResultWithIdentifier(identifier());
    auto applications = services_->systemInfo->allFilteredApplications();
    progress_->addPendingUnitsCount(applications.size());
    std::vector<BVEntityPtr> items;
    std::set<std::string> taken;
    for (const auto& application : applications) {
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        progress_->setPath(application.url);
        // The helper is identified by CFBundleIdentifier in loginItemInfo; an application without
        // that info gives an empty string and is skipped.
        std::string helper = application.loginItemInfo ? (*application.loginItemInfo)["CFBundleIdentifier"].stringValue() : "";
        // Only applications on the root volume count, and taken keeps the first application per
        // helper: if apps A and B both name helper h, A makes the item and B is skipped.
        if (helper.empty() || knowledgeBase_->isIgnoreItem(helper) || application.volumeURL != "/" || taken.count(helper)) continue;
        taken.insert(helper);
        items.push_back(std::make_shared<BVServiceManagementLoginItemModel>(
            helper, application.url, application.loginItemBundleURL.value_or(""), services_->serviceManagement, paths_));
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

namespace BVLoginItemsScanTask {
std::shared_ptr<BVCompoundScanTask> task(const BVStartupServicesPtr& services, std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                         const BVScanSwitches& switches, const std::shared_ptr<const BVPaths>& paths) {
    // Launch-services items are always scanned; the helper task is added second only when the
    // facility exists.
    std::vector<BVScanTaskPtr> tasks{std::make_shared<BVLaunchServicesLoginItemsScanTask>(services, knowledgeBase, switches)};
    if (services->serviceManagement)
        tasks.push_back(std::make_shared<BVServiceManagementLoginItemsScanTask>(services, knowledgeBase, switches, paths));
    // The compound gets the same switches as its parts.
    return std::make_shared<BVCompoundScanTask>(kIdentifier, tasks, switches);
}
}  // namespace BVLoginItemsScanTask
