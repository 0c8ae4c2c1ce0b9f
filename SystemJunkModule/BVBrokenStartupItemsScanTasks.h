// The broken start-up items of System Junk: login items whose program is gone
// (BVBrokenLoginItemsScanTask; on linux also the user's own autostart entries that do not
// parse or are links that lead nowhere, which start nothing) and launch agents and daemons whose
// program is missing (BVBrokenLaunchdAgentsItemsScanTask; a unit linked into the user's folder
// that leads nowhere too), and their compound (BVBrokenStartupItemsScanTask, in that order).
// What the user switched off (Hidden=true, X-GNOME-Autostart-enabled=false, a masked unit) is a
// setting and never broken: removing it would switch the item back on. A job whose program
// cannot be judged (a specifier only the running manager knows, a oneshot unit without
// ExecStart=) is never broken; an entry or job description that cannot be read (a link that
// is not followed among them) is skipped. Each task runs once on one scan-queue thread and may block while the privileged agent
// answers an existence question.
#pragma once

#include "Foundation/Core/BVComputableProgress.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "Foundation/Startup/BVStartupServices.h"
#include "ScanningService/CoreScanning/BVCompoundScanTask.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"

class BVBrokenLoginItemsScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVBrokenLoginItemsScanTask(BVStartupServicesPtr services, BVJunkKnowledgeBasePtr knowledgeBase,
                               std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager, BVScanSwitches switches);
    std::string identifier() const override { return "BVSystemJunkScanIdentifierBrokenLoginItems"; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;

private:
    BVStartupServicesPtr services_;
    BVJunkKnowledgeBasePtr knowledgeBase_;
    std::shared_ptr<const BVPaths> paths_;
    BVFileManagerPtr fileManager_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

class BVBrokenLaunchdAgentsItemsScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVBrokenLaunchdAgentsItemsScanTask(BVStartupServicesPtr services, BVJunkKnowledgeBasePtr knowledgeBase,
                                       std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                       BVPrivilegedReaderPtr reader, BVScanSwitches switches = {});
    std::string identifier() const override { return "BVSystemJunkScanIdentifierBrokenLaunchdAgents"; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;
    // Whether the job a description describes cannot start because its program is missing.
    bool isBroken(const BVValue& configuration);

private:
    bool programExists(const std::string& program, const BVValue& configuration);

    BVStartupServicesPtr services_;
    BVJunkKnowledgeBasePtr knowledgeBase_;
    std::shared_ptr<const BVPaths> paths_;
    BVFileManagerPtr fileManager_;
    BVPrivilegedReaderPtr reader_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

namespace BVBrokenStartupItemsScanTask {
std::shared_ptr<BVCompoundScanTask> task(const BVEnvironment& environment, const BVStartupServicesPtr& services);
}
