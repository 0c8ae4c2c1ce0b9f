/*
 * Runs several cache scan tasks as one task and merges their items into cache groups. The
 * constructor attaches each sub-task's progress to one compound progress. scan() runs the plain
 * tasks and then the grouped ones, in order, on the calling thread. It feeds their items into a
 * fresh BVCachesContext and returns that context's groups. Two factories build the system-wide and
 * per-user compounds.
 */
#include "SystemJunkModule/BVCachesCompoundTask.h"

#include <stdexcept>

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "SystemJunkModule/BVApplicationFolderCachesScanTask.h"
#include "SystemJunkModule/BVCacheScanTask.h"
#include "SystemJunkModule/BVCachesContext.h"
#include "SystemJunkModule/BVDropboxCacheScanTask.h"
#include "SystemJunkModule/BVSpecialAppsCacheScanTask.h"
#include "SystemJunkModule/BVSpotifyCacheScanTask.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// Fails construction with std::invalid_argument for any sub-task that is not BVProgressReporting,
// because its progress could not be attached.
BVProgressPtr progressOf(const BVScanTaskPtr& task) {
    auto reporting = std::dynamic_pointer_cast<BVProgressReporting>(task);
    if (!reporting) throw std::invalid_argument("a cache compound's sub-task must report progress");
    return reporting->progress();
}

}  // namespace

BVCachesCompoundTask::BVCachesCompoundTask(std::string identifier, BVJunkKnowledgeBasePtr knowledgeBase,
                                           std::vector<BVScanTaskPtr> tasks, std::map<std::string, BVScanTaskPtr> groupedTasks,
                                           std::optional<std::string> sandboxContainerPath, BVScanSwitches switches)
    : identifier_(std::move(identifier)),
      progress_(BVCompoundProgress::create()),
      tasks_(std::move(tasks)),
      groupedTasks_(std::move(groupedTasks)),
      knowledgeBase_(std::move(knowledgeBase)),
      sandboxContainerPath_(std::move(sandboxContainerPath)),
      switches_(std::move(switches)) {
    // Attaching in the constructor means a task without progress fails when the compound is built,
    // not when it is scanned.
    for (const auto& task : tasks_) progress_->attachProgress(progressOf(task));
    for (const auto& [key, task] : groupedTasks_) progress_->attachProgress(progressOf(task));
}

BVScanResultPtr BVCachesCompoundTask::scan() {
    // Switch results come first: a canned result, then a forced empty one; both skip all
    // sub-tasks.
    if (auto canned = switches_.cannedResult("BVCachesCompoundTask", identifier_)) return canned;
    if (auto empty = switches_.fakeEmptyResult(identifier_)) return empty;
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier_);

    // A new context for each scan, so held paths and groups from an earlier scan are never carried
    // over.
    BVCachesContext context(knowledgeBase_, sandboxContainerPath_);
    for (const auto& task : tasks_) {
        // Pausing and cancelling are checked before each sub-task; after a cancel, the groups
        // gathered so far are still returned.
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        auto result = task->scan();
        // A result without items counts as empty.
        for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) context.addItem(item);
    }
    // The map iterates in key order, so grouped tasks run sorted by their group identifier, not in
    // the order they were listed.
    for (const auto& [group, task] : groupedTasks_) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        auto result = task->scan();
        for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{}))
            if (item->size() != 0) context.addItem(item, group);
    }
    std::vector<BVEntityPtr> groups;
    // Groups keep the order in which the context created them.
    for (const auto& group : context.cacheGroups()) groups.push_back(group);
    return BVScanResult::resultWithIdentifier(identifier_, groups);
}

namespace BVSystemCachesCompoundTask {
std::shared_ptr<BVCachesCompoundTask> task(const BVEnvironment& environment) {
    // System caches have no grouped tasks; items that fall in the sandbox container folder still
    // group by container.
    return std::make_shared<BVCachesCompoundTask>(
        "BVSystemJunkScanIdentifierSystemCachesCompound", BVEnvironmentServices::knowledgeBase(environment, BVScannerSystemCaches),
        std::vector<BVScanTaskPtr>{BVSystemCachesScanTask::task(environment), BVSpecialAppsCacheScanTask::systemAppsCacheScanTask(environment)},
        std::map<std::string, BVScanTaskPtr>{},
        environment.paths->folder(BVFolder::sandboxContainer), BVScanSwitches(environment));
}
}  // namespace BVSystemCachesCompoundTask

namespace BVUserCachesCompoundTask {
std::shared_ptr<BVCachesCompoundTask> task(const BVEnvironment& environment) {
    // Dropbox and Spotify caches go under fixed group identifiers, whatever their paths.
    return std::make_shared<BVCachesCompoundTask>(
        "BVSystemJunkScanIdentifierUserCachesCompound", BVEnvironmentServices::knowledgeBase(environment, BVScannerUserCaches),
        std::vector<BVScanTaskPtr>{BVUserCachesScanTask::task(environment), BVDarwinUserCachesScanTask::task(environment),
                                   BVSandboxContainersCachesScanTask::task(environment),
                                   BVApplicationFolderCachesScanTask::task(environment),
                                   BVSpecialAppsCacheScanTask::userAppsCacheScanTask(environment)},
        std::map<std::string, BVScanTaskPtr>{{"com.getdropbox.dropbox", BVDropboxCacheScanTask::task(environment)},
                                             {"com.spotify.client", BVSpotifyCacheScanTask::task(environment)}},
        environment.paths->folder(BVFolder::sandboxContainer), BVScanSwitches(environment));
}
}  // namespace BVUserCachesCompoundTask
