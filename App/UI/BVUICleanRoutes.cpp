// Cleans from the window: what removing the chosen entities of a scan would take, removing
// exactly them, a clean's progress and report, and stopping it. Cleans run on the main thread
// (BVUIServer::runClean), re-checking each path as the command line does.
#include <httplib.h>

#include <algorithm>

#include "App/BVCleanRun.h"
#include "App/BVResultPrinter.h"
#include "App/UI/BVUIRoutes.h"
#include "App/UI/BVUIServer.h"
#include "App/UI/BVUIViewers.h"
#include "Foundation/Core/BVASCIICase.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"

namespace {

// The paths of the chosen items that wait for `application` (at most a few: enough to say why).
std::vector<std::string> itemsWaitingFor(const BVRunningApplication& application, const std::vector<BVEntityPtr>& entities) {
    constexpr size_t kShown = 5;
    std::vector<std::string> paths;
    for (const auto& entity : entities)
        for (const auto& d : entity->dependencies()) {
            if (paths.size() == kShown) return paths;
            if (BVASCIILowercase(d->applicationBundleID()) != BVASCIILowercase(application.bundleIdentifier())) continue;
            std::string path = d->itemPath().empty() ? BVResultPrinter::entityPath(entity) : d->itemPath();
            if ((d->itemPath().empty() || application.usesItemAtPath(path)) &&
                std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(path);
        }
    return paths;
}

// True when an item the scan listed (or one below it) is no longer the one it recorded: gone, or
// another item in its place (a folder swapped for a link). A clean would refuse it.
bool changedSinceListed(const BVEntityPtr& entity, const BVRemovalGuard& guard, const BVFileManager& fileManager) {
    std::string path = BVResultPrinter::entityPath(entity);
    if (!path.empty())
        if (auto recorded = guard.identity(path)) {
            auto now = fileManager.identityAtPath(path, nullptr);
            if (!now || !now->isSameItem(*recorded)) return true;
        }
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(entity))
        for (const auto& child : tree->children())
            if (changedSinceListed(child, guard, fileManager)) return true;
    return false;
}

}  // namespace

void BVUIAddCleanRoutes(BVUIServer& server) {
    // What a clean of the chosen entities would take, and the applications it would have to quit.
    server.server_->Post(R"(/api/scans/(\d{1,18})/preview)", [&server](const httplib::Request& request, httplib::Response& response) {
        auto chosen = server.choice(request, response);
        if (!chosen) return;
        const auto& entities = chosen->entities;
        const BVEnvironment& environment = server.environment_;
        BVCleanRun run(environment, *chosen->module, entities, chosen->guard);
        // Which application each item waits for; one that shows this window is never offered to
        // quit (its items stay until it is closed).
        auto viewers = BVUIViewerProcesses(server.port_);
        BVArray applications;
        for (const auto& a : run.blockingApplications()) {
            BVArray items;
            for (const auto& path : itemsWaitingFor(*a, entities)) items.push_back(BVValue(environment.paths->abbreviateHome(path)));
            applications.push_back(BVValue(BVDictionary{{"bundleIdentifier", BVValue(a->bundleIdentifier())},
                                                        {"processIdentifier", BVValue(int64_t(a->processIdentifier()))},
                                                        {"showsThisWindow", BVValue(viewers.count(a->processIdentifier()) > 0)},
                                                        {"items", BVValue(std::move(items))}}));
        }
        bool changed = std::any_of(entities.begin(), entities.end(),
                                   [&](const BVEntityPtr& e) { return changedSinceListed(e, *chosen->guard, *environment.fileManager); });
        BVUISendJSON(response, BVValue(BVDictionary{{"count", BVValue(int64_t(entities.size()))},
                                                    {"size", BVValue(int64_t(BVCleanPrinter::totalSize(entities)))},
                                                    {"stale", BVValue(changed || server.scans_.isStale(chosen->scan))},
                                                    {"applications", BVValue(std::move(applications))}}));
    });
    // Removes exactly the chosen entities of a scan, re-checking each path as the command line does.
    server.server_->Post(R"(/api/scans/(\d{1,18})/clean)", [&server](const httplib::Request& request, httplib::Response& response) {
        // Without the ignore list there is no telling what the user asked never to remove.
        if (!BVIgnoreListReadable(server.environment_.knowledgeBase))
            return BVUISendError(response, 409, "the ignore list cannot be read, so nothing is removed");
        auto chosen = server.choice(request, response);
        if (!chosen) return;
        if (chosen->entities.empty()) return BVUISendError(response, 400, "nothing is chosen");
        // One clean at a time per home: another program's clean refuses this one, saying whose.
        std::string busy;
        auto hold = server.cleanLocks_.take(&busy);
        if (!hold) return BVUISendError(response, 409, busy);
        auto begun = server.scans_.beginClean(chosen->scan);
        if (!begun) return BVUISendError(response, 409, "scan again");
        uint64_t id = *begun;
        auto guard = BVGuardForChosen(*chosen->guard, chosen->entities, chosen->kept);
        // The hold goes with the job, once the clean has run (or the window stopped first).
        server.post([&server, id, chosen = *chosen, guard, hold] {
            server.runClean(id, *chosen.module, chosen.entities, guard, chosen.quitApplications);
        });
        BVUISendJSON(response, BVValue(BVDictionary{{"id", BVValue(int64_t(id))}}), 202);
    });
    server.server_->Get(R"(/api/cleans/(\d{1,18}))", [&server](const httplib::Request& request, httplib::Response& response) {
        auto snapshot = server.scans_.cleanSnapshot(std::stoull(request.matches[1].str()));
        if (!snapshot) return BVUISendError(response, 404, "no such clean");
        BVUISendJSON(response, *snapshot);
    });
    // Stops a clean the page started (the Stop button).
    server.server_->Post(R"(/api/cleans/(\d{1,18})/stop)", [&server](const httplib::Request& request, httplib::Response& response) {
        uint64_t id = std::stoull(request.matches[1].str());
        if (!server.scans_.requestCleanStop(id)) return BVUISendError(response, 409, "the clean is not running");
        {
            BVLockGuard lock(server.mutex_);
            if (server.cleanStop_ && server.runningClean_ == id) server.cleanStop_->request();
        }
        BVUISendJSON(response, BVValue(BVDictionary{{"stopping", BVValue(true)}}));
    });
}
