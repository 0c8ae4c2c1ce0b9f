// BVLogsScanTask: offers the logs one provider names, each as the log entity its factory makes
// (plain logs, or one of the two system stores), sized by the agent when one is given and
// authorised, else through the file manager. The six configurations and the two compounds (system logs, user logs) are made
// by the factories below. A task is built for one scan and runs once on one scan-queue thread.
#pragma once

#include "Foundation/Core/BVComputableProgress.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "ScanningService/CoreScanning/BVCompoundScanTask.h"
#include "ScanningService/CoreScanning/Predicates/BVPredicate.h"
#include "SystemJunkModule/BVLogModel.h"
#include "SystemJunkModule/BVLogsProviders.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"

class BVLogsScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVLogsScanTask(std::string identifier, BVJunkKnowledgeBasePtr knowledgeBase, BVLogsPathsProviderPtr provider,
                   BVLogModelFactoryPtr modelFactory, BVPrivilegedReaderPtr reader,
                   BVPredicatePtr predicate, std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                   BVScanSwitches switches = {});

    // The system-logs or user-logs scanner's tasks on the environment's knowledge base and paths.
    static std::shared_ptr<BVLogsScanTask> systemLogsScanTask(const BVEnvironment& environment);
    static std::shared_ptr<BVLogsScanTask> userLogsScanTask(const BVEnvironment& environment);
    static std::shared_ptr<BVLogsScanTask> sandboxLogsScanTask(const BVEnvironment& environment);
    static std::shared_ptr<BVLogsScanTask> quarantineLogsScanTask(const BVEnvironment& environment);
    static std::shared_ptr<BVLogsScanTask> diagnosticLogsScanTask(const BVEnvironment& environment);
    static std::shared_ptr<BVLogsScanTask> appleLogsScanTask(const BVEnvironment& environment);

    // Entries of 10240 bytes or less, and ".DS_Store" files, are not worth offering (sized
    // through `fileManager`).
    static BVPredicatePtr sizeFilter(BVFileManagerPtr fileManager);
    // A quarantine store is offered only when it can be reached and is not empty.
    static BVPredicatePtr quarantineFilter(BVFileManagerPtr fileManager);

    // Offers each entry by its rotation (BVSystemLogsOffer) instead of as one log: the linux
    // layout's system log folder, where every program writes its current log beside the copies
    // rotation finished. `openFiles` names the files processes hold open.
    void offerByRotation(BVFileManagerPtr fileManager, BVFilesInUseSourcePtr openFiles);

    std::string identifier() const override { return identifier_; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;

private:
    std::string identifier_;
    BVJunkKnowledgeBasePtr knowledgeBase_;
    BVLogsPathsProviderPtr provider_;
    BVLogModelFactoryPtr modelFactory_;
    BVPrivilegedReaderPtr reader_;
    BVPredicatePtr predicate_;
    std::shared_ptr<const BVPaths> paths_;
    BVFileManagerPtr fileManager_;
    BVFileManagerPtr rotationFileManager_;  // set when offered by rotation
    BVFilesInUseSourcePtr openFiles_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

// System logs, Apple System Log store and (on system version 10.12 or later) the
// diagnostics store.
namespace BVSystemLogsScanTask {
std::shared_ptr<BVCompoundScanTask> task(const BVEnvironment& environment);
std::shared_ptr<BVCompoundScanTask> taskWithTasks(BVScanTaskPtr systemLogs, BVScanTaskPtr appleLogs, BVScanTaskPtr diagnosticLogs,
                                                  BVScanSwitches switches = {});
}

// User logs, sandbox logs, quarantine stores.
namespace BVUserLogsScanTask {
std::shared_ptr<BVCompoundScanTask> task(const BVEnvironment& environment);
}
