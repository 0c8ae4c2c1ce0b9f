/*
 * Decides what a clean may take given the ignore list, records the identity of every shown path in
 * a removal guard, and runs the removals of one module through a single clean queue. The anonymous
 * helpers walk entity trees recursively, so the paths of a group's members reach the guard as well
 * as the group's own. A `BVCleanRun` builds its tasks and gathers their dependencies when it is
 * made, so the blocking applications are known before anything changes. `run` then attaches the
 * queue to the stop, enqueues the preparation and the tasks while the queue is suspended, and
 * spins the run loop until the queue reports it has finished. `BVCleanStop` keeps its flag and a
 * weak reference to the queue under one mutex, so a request either cancels the attached queue or
 * makes the next `attach` fail.
 */
#include "App/BVCleanRun.h"

#include <map>

#include "App/BVCleanPreparation.h"
#include "App/BVResultPrinter.h"
#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "KnowledgeBase/BVKnowledgeBaseWrapper.h"
#include "KnowledgeBase/BVScannerIdentifiers.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"

namespace {

// How long the preparation waits for the applications it asked to quit.
constexpr std::chrono::seconds kQuitTimeout{30};

// What is removed later must still be the item that was shown (a folder swapped for a link or
// another folder meanwhile is left alone).
void recordIdentities(const BVEntityPtr& entity, BVRemovalGuard& guard, const BVFileManager& fileManager) {
    // An empty path (an entity that is not a file) records nothing, but its members are still
    // visited below.
    std::string path = BVResultPrinter::entityPath(entity);
    if (!path.empty()) guard.recordIdentity(path, fileManager);
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(entity))
        for (const auto& child : tree->children()) recordIdentities(child, guard, fileManager);
}

// Splits rules in normal form into the literal paths and the patterns a keep rule holds.
BVKeepRule keepRuleOf(const std::vector<std::string>& kept) {
    std::vector<std::string> literal, patterns;
    // Each rule goes to exactly one list, chosen by `BVKeepRule::isPattern`.
    for (const auto& k : kept) (BVKeepRule::isPattern(k) ? patterns : literal).push_back(k);
    return BVKeepRule(std::move(literal), std::move(patterns));
}

// Copies the identity `shown` recorded for each path of the entity and its members.
void copyIdentities(const BVEntityPtr& entity, const BVRemovalGuard& shown, BVRemovalGuard& guard) {
    std::string path = BVResultPrinter::entityPath(entity);
    // Only a path that `shown` recorded gets an identity; a chosen path it never recorded stays
    // without one in the new guard.
    if (auto identity = path.empty() ? std::nullopt : shown.identity(path)) guard.setIdentity(path, *identity);
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(entity))
        for (const auto& child : tree->children()) copyIdentities(child, shown, guard);
}

}  // namespace

void BVCleanStop::request() {
    BVLockGuard lock(mutex_);
    requested_ = true;
    // The queue is held weakly, so a stop never keeps a finished queue alive; once it is gone
    // there is nothing to cancel.
    if (auto queue = queue_.lock()) queue->cancel();
}

bool BVCleanStop::attach(const std::shared_ptr<BVCleanQueue>& queue) {
    BVLockGuard lock(mutex_);
    queue_ = queue;
    // The queue is stored even when a request came first; the caller then removes nothing.
    return !requested_;
}

bool BVCleanStop::requested() {
    BVLockGuard lock(mutex_);
    return requested_;
}

bool BVIgnoreListReadable(const std::shared_ptr<BVKnowledgeBase>& knowledgeBase) {
    // Without a knowledge base there is no list to fail reading, so it counts as readable.
    if (!knowledgeBase) return true;
    // A database that could not be made says nothing either: one another process was making at
    // the same moment may already hold entries.
    auto state = knowledgeBase->userDatabaseState();
    // Only these two states count as unreadable; any other state lets choosing and removing go
    // ahead.
    return state != BVUserDatabaseState::Damaged && state != BVUserDatabaseState::Unavailable;
}

std::vector<std::string> BVIgnoredPaths(const std::shared_ptr<BVKnowledgeBase>& kb, std::optional<BVScannerIdentifier> scanner) {
    // No knowledge base, or a module without a scanner identifier, names no paths.
    if (!kb || !scanner) return {};
    BVKnowledgeBaseWrapper handle(kb, *scanner, BVScannerIdentifiers::defaultScopeByIdentifier(*scanner));
    std::vector<std::string> out;
    for (const auto& item : handle.fetchIgnoreItems()) {
        if (item->isItemRegex()) continue;
        auto normal = BVFileIO::lexicallyNormalPath(kb->expandedFullValue(item->item(), false));
        // Only a non-empty absolute path in normal form is kept; an expansion that fails to
        // normalise or is relative is dropped.
        if (normal && !normal->empty() && (*normal)[0] == '/') out.push_back(*normal);
    }
    return out;
}

void BVChooseAsACleanWould(BVModuleScan& scan, const BVEnvironment& environment) {
    if (!BVIgnoreListReadable(environment.knowledgeBase)) {
        // The choice is emptied rather than left as it was, and `withheld` carries the reason to
        // show instead.
        scan.chosen = std::vector<BVEntityPtr>{};
        scan.withheld = "the ignore list cannot be read, so a clean would remove nothing (see `brenvik kb info`)";
        return;
    }
    auto scanner = scan.definition ? scan.definition->scannerIdentifier : std::nullopt;
    // A module of the user's own files (`ownFiles`) gets no preselection, so nothing is chosen
    // unless something else adds it.
    scan.chosen = BVPreselectedEntities(scan.outcomes, !scan.ownFiles, BVIgnoredPaths(environment.knowledgeBase, scanner));
}

std::shared_ptr<BVRemovalGuard> BVRecordShownEntities(const std::vector<BVEntityPtr>& entities, const std::vector<std::string>& kept,
                                                      const BVEnvironment& environment) {
    // The guard starts from the keep rule alone; identities are added entity by entity below.
    auto guard = std::make_shared<BVRemovalGuard>(keepRuleOf(kept));
    for (const auto& e : entities) recordIdentities(e, *guard, *environment.fileManager);
    return guard;
}

std::shared_ptr<BVRemovalGuard> BVGuardForChosen(const BVRemovalGuard& shown, const std::vector<BVEntityPtr>& entities,
                                                 const std::vector<std::string>& kept) {
    auto guard = std::make_shared<BVRemovalGuard>(keepRuleOf(kept));
    for (const auto& e : entities) copyIdentities(e, shown, *guard);
    return guard;
}

BVCleanRun::BVCleanRun(const BVEnvironment& environment, const BVModule& module, std::vector<BVEntityPtr> entities,
                       std::shared_ptr<BVRemovalGuard> guard)
    : environment_(environment), module_(module), entities_(std::move(entities)), guard_(std::move(guard)) {
    // A module without its own task factory removes all its entities through one model task.
    tasks_ = module_.makeCleanTasks ? module_.makeCleanTasks(environment_, entities_)
                                    : std::vector<BVCleanTaskPtr>{std::make_shared<BVModelCleanTask>(entities_)};
    std::vector<std::shared_ptr<BVRemovalDependency>> dependencies;
    for (const auto& t : tasks_) {
        auto more = t->dependencies();
        dependencies.insert(dependencies.end(), more.begin(), more.end());
    }
    // The blocking applications are computed here, before `run`, so the caller can ask the user
    // and `spare` can prune the list first.
    preparation_ = BVCleanPreparation::create(environment_.workspace, dependencies);
    blocking_ = preparation_->blockingApplications();
}

BVModuleClean BVCleanRun::run(bool quitApplications, BVProgressSink& progress, BVCleanStop& stop) {
    BVModuleClean clean{module_.name, {}};
    started_ = true;
    // Every entity of the clean removes through one remover holding the clean's guard.
    auto queue = BVCleanQueue::create(environment_.remover->forClean(guard_));
    // A stop requested before the queue existed ends the run with no results, marked interrupted.
    if (!stop.attach(queue)) {
        clean.interrupted = true;
        return clean;
    }
    // Right before the removals: quit what the user agreed to, and release the items of every
    // application that is not running (an application that runs keeps its items).
    auto preparation = preparation_;
    auto blocking = blocking_;
    // Quitting is attempted only when the user agreed and something actually blocks.
    bool quit = quitApplications && !blocking.empty();
    auto prepare = BVBlockOperation::blockOperationWithBlock([preparation, blocking, quit] {
        // A failed quit only logs a warning; the dependencies of applications not running are
        // still fulfilled.
        if (quit && !preparation->quit(blocking, kQuitTimeout))
            BVLogger::warning(fmt::format("Not every application quit within {} s; its items are kept", kQuitTimeout.count()));
        preparation->fulfilDependenciesOfApplicationsNotRunning();
    });
    std::map<BVCleanTask*, BVCleanTaskResultPtr> results;
    bool finished = false;
    // These callbacks capture locals by reference; this holds because `run` does not return before
    // `finished` is set. Results are keyed by task pointer and reordered below.
    queue->onTaskFinish([&](const BVCleanTaskPtr& task, const BVCleanTaskResultPtr& r) { results[task.get()] = r; });
    queue->onQueueFinish([&](BVCleanQueue&) { finished = true; });
    queue->onQueueProgressFractionChange([&](BVCleanQueue&, double f) { progress.setFraction(f); });
    queue->onQueueProgressSizeChange([&](BVCleanQueue&, uint64_t s) { progress.setBytes(s); });
    queue->onTaskWillRemoveEntity([&](BVCleanTask&, const BVEntityPtr& e) {
        std::string path = BVResultPrinter::entityPath(e);
        // The path is copied into the block, but `progress` is captured by reference, hence the
        // drain before `progress.end()`.
        BVDispatchQueue::main()->async([&progress, path] { progress.setPath(path); });
    });
    progress.begin("clean");
    // Suspending the queue lets the preparation and every task be added before any of them starts.
    queue->underlyingQueue().setSuspended(true);
    queue->addOperations({prepare});
    queue->addTasks(tasks_);
    queue->underlyingQueue().setSuspended(false);
    // The bound is a year, so in practice the wait ends only when the queue finishes.
    BVRunLoop::runUntil([&] { return finished; }, std::chrono::hours(24 * 365));
    // The path updates queued behind the last removal refer to `progress`: deliver them now.
    BVRunLoop::drain();
    progress.end();
    // Results come out in `tasks_` order; a task with no recorded result, or a null one, adds
    // nothing.
    for (const auto& t : tasks_)
        if (auto it = results.find(t.get()); it != results.end() && it->second)
            clean.results.insert(clean.results.end(), it->second->results().begin(), it->second->results().end());
    // Read after the queue finished, so a request that arrived during the last removal still marks
    // the clean interrupted.
    clean.interrupted = stop.requested();
    return clean;
}

void BVCleanRun::finish() {
    // Does nothing before `run`, and only once afterwards, so applications are relaunched at most
    // once.
    if (!started_ || finished_) return;
    finished_ = true;
    preparation_->relaunch();
}
