/*
 * Builds and runs the log scan tasks. Each factory goes through make, pairing a path provider with
 * a model factory, an optional privileged reader and an optional exclusion predicate; make also
 * adds the scanner's knowledge base and the switches. scan gets the provider's paths and skips
 * those the predicate or knowledge base ignores. It sizes each remaining path and turns it into a
 * log model, or hands it to BVSystemLogsOffer once offerByRotation has been called. The two
 * compound factories group the system tasks and the user tasks.
 */
#include "SystemJunkModule/BVLogsScanTask.h"

#include "Foundation/Core/BVSystemVersion.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "SystemJunkModule/BVSystemLogModels.h"
#include "SystemJunkModule/BVSystemLogsOffer.h"

namespace {

// The size handed to BVFileSizePredicate in sizeFilter; quarantineFilter passes 0 instead.
constexpr uint64_t kSmallestOfferedLog = 10240;

// Shared by every factory, so each task gets the environment's paths, file manager and switches,
// plus the knowledge base of the given scanner.
std::shared_ptr<BVLogsScanTask> make(const BVEnvironment& environment, const char* identifier, BVScannerIdentifier scanner,
                                     BVLogsPathsProviderPtr provider, BVLogModelFactoryPtr factory,
                                     BVPrivilegedReaderPtr reader, BVPredicatePtr predicate) {
    return std::make_shared<BVLogsScanTask>(identifier, BVEnvironmentServices::knowledgeBase(environment, scanner), std::move(provider),
                                            std::move(factory), std::move(reader), std::move(predicate), environment.paths,
                                            environment.fileManager, BVScanSwitches(environment));
}

BVLogModelFactoryPtr plainLogs() { return std::make_shared<BVLogModelFactory>(); }

}  // namespace

BVLogsScanTask::BVLogsScanTask(std::string identifier, BVJunkKnowledgeBasePtr knowledgeBase, BVLogsPathsProviderPtr provider,
                               BVLogModelFactoryPtr modelFactory, BVPrivilegedReaderPtr reader,
                               BVPredicatePtr predicate, std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                               BVScanSwitches switches)
    : identifier_(std::move(identifier)),
      knowledgeBase_(std::move(knowledgeBase)),
      provider_(std::move(provider)),
      modelFactory_(modelFactory ? std::move(modelFactory) : plainLogs()),
      reader_(std::move(reader)),
      predicate_(std::move(predicate)),
      paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      switches_(std::move(switches)) {}

BVPredicatePtr BVLogsScanTask::sizeFilter(BVFileManagerPtr fileManager) {
    // Ignores a path when either branch holds: its name is .DS_Store, or the size predicate does
    // not hold for it.
    return BVCompoundPredicate::orPredicateWithSubpredicates(
        {BVFileNamePredicate::dsStoreFileNamePredicate(),
         BVCompoundPredicate::notPredicateWithSubpredicate(std::make_shared<BVFileSizePredicate>(std::move(fileManager), kSmallestOfferedLog))});
}

BVPredicatePtr BVLogsScanTask::quarantineFilter(BVFileManagerPtr fileManager) {
    // Ignores a store unless both hold: it is reachable, and the size predicate built with 0 holds
    // for it.
    return BVCompoundPredicate::notPredicateWithSubpredicate(BVCompoundPredicate::andPredicateWithSubpredicates(
        {std::make_shared<BVFileIsReachablePredicate>(), std::make_shared<BVFileSizePredicate>(std::move(fileManager), 0)}));
}

std::shared_ptr<BVLogsScanTask> BVLogsScanTask::systemLogsScanTask(const BVEnvironment& environment) {
    auto task = make(environment, "BVSystemJunkScanIdentifierLocalLogs", BVScannerSystemLogs,
                     BVFolderLogsProvider::localLogsProvider(environment.paths, environment.fileManager), plainLogs(), nullptr,
                     sizeFilter(environment.fileManager));
    // Only the linux layout offers the local log folder by rotation, with the running processes'
    // open files as the in-use source. Other layouts keep one model per entry.
    if (environment.paths->layout() == BVLayout::linux) task->offerByRotation(environment.fileManager, std::make_shared<BVProcOpenFiles>());
    return task;
}

void BVLogsScanTask::offerByRotation(BVFileManagerPtr fileManager, BVFilesInUseSourcePtr openFiles) {
    // The rotation file manager doubles as the switch: scan builds a BVSystemLogsOffer only when
    // it is set.
    rotationFileManager_ = std::move(fileManager);
    openFiles_ = std::move(openFiles);
}

std::shared_ptr<BVLogsScanTask> BVLogsScanTask::userLogsScanTask(const BVEnvironment& environment) {
    return make(environment, "BVSystemJunkScanIdentifierUserLogs", BVScannerUserLogs,
                BVFolderLogsProvider::userLogsProvider(environment.paths, environment.fileManager), plainLogs(), nullptr,
                sizeFilter(environment.fileManager));
}

std::shared_ptr<BVLogsScanTask> BVLogsScanTask::sandboxLogsScanTask(const BVEnvironment& environment) {
    return make(environment, "BVSystemJunkScanIdentifierSandboxLogs", BVScannerUserLogs,
                std::make_shared<BVSandboxLogsProvider>(environment.paths, environment.fileManager), plainLogs(), nullptr,
                sizeFilter(environment.fileManager));
}

std::shared_ptr<BVLogsScanTask> BVLogsScanTask::quarantineLogsScanTask(const BVEnvironment& environment) {
    return make(environment, "BVSystemJunkScanIdentifierQuarantineLogs", BVScannerUserLogs,
                std::make_shared<BVQuarantineLogsProvider>(environment.paths), plainLogs(), nullptr,
                quarantineFilter(environment.fileManager));
}

std::shared_ptr<BVLogsScanTask> BVLogsScanTask::diagnosticLogsScanTask(const BVEnvironment& environment) {
    // The only factory that passes the privileged reader, so this store alone can be sized through
    // the agent. It uses the unified-log model factory and no predicate.
    return make(environment, "BVSystemJunkScanIdentifierDiagnosticLogs", BVScannerSystemLogs,
                BVStoreLogsProvider::diagnosticLogsProvider(*environment.paths),
                std::make_shared<BVUnifiedLogModelFactory>(), environment.privilegedReader, nullptr);
}

std::shared_ptr<BVLogsScanTask> BVLogsScanTask::appleLogsScanTask(const BVEnvironment& environment) {
    return make(environment, "BVSystemJunkScanIdentifierAppleLogs", BVScannerSystemLogs,
                BVStoreLogsProvider::appleLogsProvider(*environment.paths),
                std::make_shared<BVASLogModelFactory>(), nullptr, nullptr);
}

BVScanResultPtr BVLogsScanTask::scan() {
    // When the switches supply a canned result under this task's key, it replaces the whole scan.
    if (auto canned = switches_.cannedResult(std::string("BVLogsScanTask-") + identifier_, identifier_)) return canned;
    auto ignoreFilter = std::make_shared<BVFileIgnorePredicate>(knowledgeBase_);
    std::vector<std::string> candidates;
    BVError error;
    // A provider failure, or a cancellation before any work, gives an empty result rather than an
    // error. The filled-in error is dropped.
    if (!provider_->scanningPaths(candidates, &error) || progress_->isCancelled())
        return BVScanResult::emptyResultWithIdentifier(identifier_);

    // Computed once per scan and shared by every BVLogItem built in the loop.
    auto quarantine = BVQuarantine(paths_).downloadsLogsURLs();
    std::optional<BVSystemLogsOffer> byRotation;
    if (rotationFileManager_)
        byRotation.emplace(rotationFileManager_, knowledgeBase_, ignoreFilter, paths_,
                           openFiles_ ? openFiles_->filesInUse() : std::set<BVFileKey>{});
    // One unit per candidate, including candidates skipped later, so progress can reach its total.
    progress_->addPendingUnitsCount(candidates.size());
    std::vector<BVEntityPtr> items;
    for (const auto& path : candidates) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        progress_->setPath(path);
        if ((predicate_ && predicate_->shouldIgnoreObject(path)) || ignoreFilter->shouldIgnoreObject(path)) continue;
        // The reader is used only when it exists and is authorised; otherwise the task's file
        // manager sizes the path. The size is added to progress even if rotation then offers
        // nothing.
        uint64_t size = reader_ && reader_->isAuthorized() ? reader_->sizeOfItemAtPath(path, progress_)
                                                           : fileManager_->itemSizeAtPath(path);
        progress_->addSize(size);
        // In rotation mode the offer decides alone: it may return no entity, and the plain model
        // path below is never reached.
        if (byRotation) {
            if (auto entity = byRotation->entityForPath(path, size, *progress_)) items.push_back(entity);
            continue;
        }
        auto item = std::make_shared<BVLogItem>(path, *paths_, quarantine);
        // Whether the model starts selected is decided per path by the knowledge base. The model
        // then gets that base's ignore strategy and removal dependencies.
        auto model = modelFactory_->logModelWithItem(item, size, knowledgeBase_->shouldSelectItem(path), fileManager_);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
        items.push_back(model);
    }
    return BVScanResult::resultWithIdentifier(identifier_, items);
}

namespace BVSystemLogsScanTask {
std::shared_ptr<BVCompoundScanTask> taskWithTasks(BVScanTaskPtr systemLogs, BVScanTaskPtr appleLogs, BVScanTaskPtr diagnosticLogs,
                                                  BVScanSwitches switches) {
    // The system and Apple log tasks are always included, in that order.
    std::vector<BVScanTaskPtr> tasks{std::move(systemLogs), std::move(appleLogs)};
    auto version = BVSystemVersion::current();
    // Any major version above 10, or 10.12 and later, adds the diagnostics task. For example,
    // 10.11 leaves it out and 11.0 includes it.
    if (version.majorVersion > 10 || (version.majorVersion == 10 && version.minorVersion >= 12))
        tasks.push_back(std::move(diagnosticLogs));
    return std::make_shared<BVCompoundScanTask>("BVSystemJunkScanIdentifierSystemLogsCompound", tasks, std::move(switches));
}

std::shared_ptr<BVCompoundScanTask> task(const BVEnvironment& environment) {
    return taskWithTasks(BVLogsScanTask::systemLogsScanTask(environment), BVLogsScanTask::appleLogsScanTask(environment),
                         BVLogsScanTask::diagnosticLogsScanTask(environment), BVScanSwitches(environment));
}
}  // namespace BVSystemLogsScanTask

namespace BVUserLogsScanTask {
std::shared_ptr<BVCompoundScanTask> task(const BVEnvironment& environment) {
    // The user group holds the user folder, sandbox container and quarantine tasks, in that order.
    return std::make_shared<BVCompoundScanTask>(
        "BVSystemJunkScanIdentifierUserLogsCompound",
        std::vector<BVScanTaskPtr>{BVLogsScanTask::userLogsScanTask(environment), BVLogsScanTask::sandboxLogsScanTask(environment),
                                   BVLogsScanTask::quarantineLogsScanTask(environment)},
        BVScanSwitches(environment));
}
}  // namespace BVUserLogsScanTask
