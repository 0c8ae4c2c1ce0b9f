// The login-item scans of the optimization module: the session's login items
// (BVLaunchServicesLoginItemsScanTask), the helpers applications register
// (BVServiceManagementLoginItemsScanTask, macos layout only), and their compound
// (BVLoginItemsScanTask, in that order). Each skips what the knowledge base ignores (the item's
// path, or its application's identifier) and lists the rest in the order its manager knows them;
// an entry that does not parse is logged, not listed. A task runs once on one scan-queue thread.
#pragma once

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Startup/BVStartupServices.h"
#include "KnowledgeBase/BVKnowledgeBaseWrapper.h"
#include "ScanningService/CoreScanning/BVCompoundScanTask.h"
#include "ScanningService/CoreScanning/BVScanSwitches.h"

class BVLaunchServicesLoginItemsScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVLaunchServicesLoginItemsScanTask(BVStartupServicesPtr services, std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                       BVScanSwitches switches);
    std::string identifier() const override { return "BVOptimizationModuleScanIdentifierLaunchServicesLoginItems"; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;

private:
    BVStartupServicesPtr services_;
    std::shared_ptr<BVScanKnowledgeBase> knowledgeBase_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

class BVServiceManagementLoginItemsScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVServiceManagementLoginItemsScanTask(BVStartupServicesPtr services, std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                          BVScanSwitches switches, std::shared_ptr<const BVPaths> paths);
    std::string identifier() const override { return "BVOptimizationModuleScanIdentifierServiceManagementLoginItems"; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;

private:
    BVStartupServicesPtr services_;
    std::shared_ptr<BVScanKnowledgeBase> knowledgeBase_;
    std::shared_ptr<const BVPaths> paths_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

namespace BVLoginItemsScanTask {
inline constexpr const char* kIdentifier = "BVOptimizationModuleScanIdentifierLoginItemsCompound";
// The login items, then the helpers when the services have a service-management facility.
std::shared_ptr<BVCompoundScanTask> task(const BVStartupServicesPtr& services, std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                         const BVScanSwitches& switches, const std::shared_ptr<const BVPaths>& paths);
}  // namespace BVLoginItemsScanTask

// The debug switches of a scan: a canned result (or an empty one) when the JSON switch is on,
// an empty one when `emptyToo` and the empty-results switch is on; null to scan for real.
BVScanResultPtr BVOptimizationDebugResult(const BVScanSwitches& switches, const std::string& identifier, bool emptyToo);
