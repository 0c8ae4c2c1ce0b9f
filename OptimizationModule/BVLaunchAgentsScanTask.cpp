/*
 * Lists launch-agent and daemon job files. task gathers the layout's three folders and picks the
 * extension to match. scan reads every folder's entries and keeps those that have that extension,
 * are not ignored, are regular files or links, and that the launchd manager reads as a job. It
 * makes one model for each, with the job's program when the manager finds one. Every listed file
 * counts in the progress, and pause and cancel are checked at each file.
 */
#include "OptimizationModule/BVLaunchAgentsScanTask.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "ScanningService/Startup/BVLaunchAgentModel.h"
#include "OptimizationModule/BVLoginItemsScanTasks.h"
#include "ScanningService/Startup/BVStartupKnowledgeBase.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

BVLaunchAgentsScanTask::BVLaunchAgentsScanTask(std::vector<std::string> scanLocations, std::string extension,
                                               BVFileManagerPtr fileManager, std::shared_ptr<BVScanKnowledgeBase> knowledgeBase,
                                               BVLaunchdManagerPtr launchdManager, BVLaunchAgentModelMaker makeModel,
                                               BVScanSwitches switches)
    : scanLocations_(std::move(scanLocations)),
      extension_(std::move(extension)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      launchdManager_(std::move(launchdManager)),
      makeModel_(std::move(makeModel)),
      switches_(std::move(switches)) {}

std::shared_ptr<BVLaunchAgentsScanTask> BVLaunchAgentsScanTask::task(const BVEnvironment& environment,
                                                                     const BVStartupServicesPtr& services) {
    const BVPaths& paths = *environment.paths;
    std::vector<std::string> locations;
    for (const auto& folder : {paths.folder(BVFolder::launchAgentsPath), paths.folder(BVFolder::systemLaunchAgentsPath), paths.folder(BVFolder::launchDaemonsPath)})
        if (folder) locations.push_back(*folder);
    // The linux layout matches systemd units by "service", every other layout by "plist".
    return std::make_shared<BVLaunchAgentsScanTask>(locations, paths.layout() == BVLayout::linux ? "service" : "plist",
                                                    environment.fileManager,
                                                    BVStartupKnowledgeBase(environment, BVScannerLaunchAgents),
                                                    services->launchd, BVLaunchAgentModel::maker(environment, services->launchd),
                                                    BVScanSwitches(environment));
}

BVScanResultPtr BVLaunchAgentsScanTask::scan() {
    // A canned result replaces the scan; false means this task never uses a fake empty result.
    if (auto debug = BVOptimizationDebugResult(switches_, identifier(), false)) return debug;
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    std::vector<std::string> files;
    for (const auto& location : scanLocations_) {
        // All entries are gathered first so that the pending count is known before any file is
        // checked.
        auto contents = fileManager_->contentsOfDirectoryAtURL(location, nullptr, 0);
        files.insert(files.end(), contents.begin(), contents.end());
    }
    progress_->addPendingUnitsCount(files.size());
    std::vector<BVEntityPtr> items;
    for (const auto& file : files) {
        progress_->setPath(file);
        progress_->addUnitsCount(1);
        // The file is counted before the pause and cancel check, so the file the scan stops at is
        // still counted.
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        if (BVFileIO::pathExtension(file) != extension_ || knowledgeBase_->isIgnoreItem(file)) continue;
        // A link is listed only when the manager reads a unit through it (one linked into place).
        auto identity = fileManager_->identityAtPath(file, nullptr);
        // Anything that is neither a regular file nor a link, or that the manager cannot read as a
        // job, is dropped.
        if (!identity || !(identity->isRegularFile() || identity->isLink()) || !launchdManager_->jobConfigurationAtPath(file, nullptr))
            continue;
        // Only kept files add their size.
        progress_->addSize(fileManager_->itemSizeAtPath(file));
        bool accurate = true;
        std::optional<BVLaunchAgentExecutable> executable;
        // The manager sets accurate; the executable carries the program path and !accurate, and
        // stays absent when no program is found.
        if (auto program = launchdManager_->startupApplicationPathFor(file, accurate))
            executable = BVLaunchAgentExecutable{*program, !accurate};
        // false: no launch agent is preselected.
        items.push_back(makeModel_(file, executable, false));
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
