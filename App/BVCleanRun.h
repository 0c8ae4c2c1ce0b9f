// BVCleanRun: the part of a clean that the command line and the review window share, once the
// entities are chosen and shown. The chosen entities remove through a remover made for the run
// from the environment's, holding a guard with the identity each listed path had when it was
// shown and the paths that stay inside them. Made, a run knows the applications that use the
// entities and run now, and has changed nothing. `run` quits those applications (when the user
// agreed), releases the items of applications that do not run, removes through one clean queue
// on the main thread, and reports the removal results in task order; `finish` relaunches what
// was quit. A stop request
// (BVCleanStop, any thread) cancels the queue: the entity being removed is finished, the rest
// stay.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/BVCleanPrinter.h"
#include "App/BVCleanSelection.h"
#include "App/BVModuleRegistry.h"
#include "App/BVProgressDrawer.h"
#include "App/BVResultPrinter.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "ScanningService/CoreScanning/BVCleanQueue.h"
#include "ScanningService/CoreScanning/BVRemovalGuard.h"
#include "ScanningService/CoreScanning/BVRunningApplicationsTerminator.h"

class BVCleanPreparation;
class BVKnowledgeBase;

class BVCleanStop {
public:
    void request();
    // The queue the request cancels; false when a request came first.
    bool attach(const std::shared_ptr<BVCleanQueue>& queue);
    bool requested();

private:
    BVMutex mutex_;
    bool requested_ BV_GUARDED_BY(mutex_) = false;
    std::weak_ptr<BVCleanQueue> queue_ BV_GUARDED_BY(mutex_);
};

// Whether the user's ignore list can be read now. While it cannot, nothing may be chosen for
// the user and nothing may be removed: what it names is unknown.
bool BVIgnoreListReadable(const std::shared_ptr<BVKnowledgeBase>& knowledgeBase);
// The absolute paths the ignore list kept under `scanner` (a module's scannerIdentifier) names,
// in normal form (entries that are not paths, and expressions, are left to the scans); none for
// a module without a list.
std::vector<std::string> BVIgnoredPaths(const std::shared_ptr<BVKnowledgeBase>& knowledgeBase,
                                        std::optional<BVScannerIdentifier> scanner);

// Gives `scan` what a clean of it without globs would take (its preselection less what the
// ignore list covers), or nothing, with the reason, while the ignore list cannot be read.
void BVChooseAsACleanWould(BVModuleScan& scan, const BVEnvironment& environment);

// The identity every path of `entities` has now, and what stays inside them: `kept` (paths and
// patterns in normal form: excludes that name something inside one, ignore entries, rows left
// unticked).
std::shared_ptr<BVRemovalGuard> BVRecordShownEntities(const std::vector<BVEntityPtr>& entities, const std::vector<std::string>& kept,
                                                      const BVEnvironment& environment);
// A guard for a clean of `entities` chosen from what `shown` recorded: the identities recorded
// then, and `kept` as what stays.
std::shared_ptr<BVRemovalGuard> BVGuardForChosen(const BVRemovalGuard& shown, const std::vector<BVEntityPtr>& entities,
                                                 const std::vector<std::string>& kept);

class BVCleanRun {
public:
    BVCleanRun(const BVEnvironment& environment, const BVModule& module, std::vector<BVEntityPtr> entities,
               std::shared_ptr<BVRemovalGuard> guard);
    // The running applications that use the entities (ask the user before `run` quits them).
    const std::vector<BVRunningApplicationPtr>& blockingApplications() const { return blocking_; }
    // Leaves these processes running whatever `run` is told (the browser that shows the review
    // window): the items they use wait for them and are reported.
    void spare(const std::set<pid_t>& processes) {
        std::erase_if(blocking_, [&](const BVRunningApplicationPtr& a) { return processes.count(a->processIdentifier()) > 0; });
    }
    // Must be called on the main thread.
    BVModuleClean run(bool quitApplications, BVProgressSink& progress, BVCleanStop& stop);
    // After `run`: relaunches what was quit and lifts the guard (nothing when `run` never ran).
    void finish();
    const std::vector<BVEntityPtr>& entities() const { return entities_; }

private:
    const BVEnvironment& environment_;
    const BVModule& module_;
    std::vector<BVEntityPtr> entities_;
    std::shared_ptr<BVRemovalGuard> guard_;
    std::vector<BVCleanTaskPtr> tasks_;
    std::shared_ptr<BVCleanPreparation> preparation_;
    std::vector<BVRunningApplicationPtr> blocking_;
    bool started_ = false;
    bool finished_ = false;
};
