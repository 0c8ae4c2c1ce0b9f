#include "App/UI/BVUIServer.h"

#include <httplib.h>

#include <algorithm>
#include <future>

#include "App/BVCleanRun.h"
#include "App/BVIgnoreListEditor.h"
#include "App/BVInterruption.h"
#include "App/BVResultPrinter.h"
#include "App/BVStartupItems.h"
#include "ScanningService/CoreScanning/BVIgnoreStrategyType.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"
#include "App/UI/BVUIAssets.h"
#include "App/UI/BVUIRequestBodies.h"
#include "App/UI/BVUIViewers.h"
#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVLogger.h"
#include "App/BVScanRunner.h"
#include "OptimizationModule/BVOptimizationModule.h"

namespace {

constexpr std::chrono::seconds kReadTimeout{5};
constexpr size_t kWorkers = 32;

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

// The documents go uncompressed: on the loopback address compressing costs time and saves
// nothing, and the server's compressor would spend seconds on a scan of many entities. The
// server compresses "application/json" exactly, not the type with its charset.
void sendJSON(httplib::Response& response, const BVValue& document, int status = 200) {
    response.status = status;
    response.set_content(BVJSONCodec::encode(document), "application/json; charset=utf-8");
}

void sendError(httplib::Response& response, int status, const std::string& message) {
    sendJSON(response, BVValue(BVDictionary{{"error", BVValue(message)}}), status);
}

const BVSmartScanSection kSections[] = {BVSmartScanSection::Cleanup, BVSmartScanSection::Protection,
                                        BVSmartScanSection::Speed};

BVValue modulesDocument(const BVModuleRegistry& registry, const BVPaths& paths) {
    auto withLists = BVIgnoreListEditor::modulesWithLists(registry);
    BVArray modules;
    for (const auto& m : registry.modules()) {
        BVArray tasks;
        for (const auto& t : m.tasks)
            tasks.push_back(BVValue(BVDictionary{{"identifier", BVValue(t.identifier)}, {"key", BVValue(t.key)},
                                                 {"displayName", BVValue(m.taskDisplayName(t.identifier))}}));
        modules.push_back(BVValue(BVDictionary{{"name", BVValue(m.name)},
                                               {"displayName", BVValue(m.displayName)},
                                               {"section", BVValue(BVSmartScanSectionName(m.section))},
                                               {"ownFiles", BVValue(m.ownFiles)},
                                               {"ignoreList", BVValue(std::find(withLists.begin(), withLists.end(), m.name) != withLists.end())},
                                               {"tasks", BVValue(std::move(tasks))}}));
    }
    return BVValue(BVDictionary{{"modules", BVValue(std::move(modules))}, {"home", BVValue(paths.home())}});
}

// A scan's or a clean's progress as the window keeps it: each change hands over the whole of it.
class BVUIProgress : public BVProgressSink {
public:
    using Report = std::function<void(double fraction, uint64_t bytes, const std::string& path)>;
    explicit BVUIProgress(Report report) : report_(std::move(report)) {}
    void begin(const std::string&) override {}
    void setFraction(double fraction) override { report_(fraction_ = fraction, bytes_, ""); }
    void setBytes(uint64_t bytes) override { report_(fraction_, bytes_ = bytes, ""); }
    void setPath(const std::string& path) override { report_(fraction_, bytes_, path); }
    void end() override {}

private:
    Report report_;
    double fraction_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace

BVUIServer::BVUIServer(const BVEnvironment& environment, const BVModuleRegistry& registry)
    : environment_(environment), registry_(registry), server_(std::make_unique<httplib::Server>()),
      token_(BVUIAccessPolicy::makeToken()) {}

BVUIServer::~BVUIServer() {
    requestStop();
    if (server_) server_->stop();
    if (listener_.joinable()) listener_.join();
}

bool BVUIServer::start(uint16_t port) {
    int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return false;
    port_ = uint16_t(bound);
    policy_ = std::make_unique<BVUIAccessPolicy>(token_, port_);
    // A connection that sends nothing (or half a request) gives its worker back after a few
    // seconds, and there are workers enough that a few such connections never hold up the page.
    server_->set_read_timeout(kReadTimeout);
    server_->set_write_timeout(kReadTimeout);
    server_->set_keep_alive_timeout(kReadTimeout.count());
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    routes();
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

std::string BVUIServer::address() const { return policy_->origin() + "/?token=" + token_; }

void BVUIServer::routes() {
    // The gate every request passes first.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // A header the gate reads must be there once: with two, the gate and the handler could
        // each read another.
        for (const char* name : {"Host", "Origin", "Cookie"})
            if (request.get_header_value_count(name) > 1) {
                BVLogger::warning("Review window: refused " + request.method + " " + request.path + " (" + name + " given twice)");
                response.status = 400;
                response.set_content("Bad Request\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
        BVUIRequestFacts facts{request.method, request.get_header_value("Host"), std::nullopt, request.get_header_value("Cookie"),
                               std::nullopt};
        if (request.has_header("Origin")) facts.origin = request.get_header_value("Origin");
        if (request.has_param("token")) facts.queryToken = request.get_param_value("token");
        auto decision = policy_->decide(facts);
        if (!decision.allowed) {
            BVLogger::warning("Review window: refused " + request.method + " " + request.path + " (" + decision.reason + ")");
            response.status = 403;
            response.set_content("Forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (decision.setCookie) response.set_header("Set-Cookie", policy_->cookie());
        // The pages are this program's own: no framing by others, nothing fetched from elsewhere.
        response.set_header("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            pageLoaded_ = true;
        }
        const BVUIAsset* page = BVUIAssetNamed("index.html");
        response.set_content(std::string(page->body), page->type);
    });
    server_->Get(R"(/assets/([A-Za-z0-9_.-]+))", [](const httplib::Request& request, httplib::Response& response) {
        const BVUIAsset* asset = BVUIAssetNamed(request.matches[1].str());
        if (!asset) return sendError(response, 404, "no such asset");
        response.set_content(std::string(asset->body), asset->type);
    });
    server_->Get("/api/modules", [this](const httplib::Request&, httplib::Response& response) {
        sendJSON(response, modulesDocument(registry_, *environment_.paths));
    });
    // One module's scan, or Smart Scan: a scan of every module of each section, in section order.
    server_->Post("/api/scans", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = BVUIRequestBodies::scan(request.body);
        if (body.smartScan) {
            BVArray scans;
            for (BVSmartScanSection section : kSections)
                for (const BVModule* module : registry_.modulesInSection(section)) {
                    uint64_t id = scans_.begin(module->name);
                    post([this, id, module] { runScan(id, *module); });
                    scans.push_back(BVValue(BVDictionary{{"id", BVValue(int64_t(id))}, {"module", BVValue(module->name)},
                                                         {"section", BVValue(BVSmartScanSectionName(section))}}));
                }
            return sendJSON(response, BVValue(BVDictionary{{"scans", BVValue(std::move(scans))}}), 202);
        }
        const BVModule* module = registry_.moduleNamed(body.module);
        if (!module) return sendError(response, 400, "no module named \"" + body.module + "\"");
        uint64_t id = scans_.begin(module->name);
        post([this, id, module] { runScan(id, *module); });
        sendJSON(response, BVValue(BVDictionary{{"id", BVValue(int64_t(id))}}), 202);
    });
    server_->Get(R"(/api/scans/(\d{1,18}))", [this](const httplib::Request& request, httplib::Response& response) {
        auto snapshot = scans_.snapshot(std::stoull(request.matches[1].str()));
        if (!snapshot) return sendError(response, 404, "no such scan");
        sendJSON(response, *snapshot);
    });
    // What a clean of the chosen entities would take, and the applications it would have to quit.
    server_->Post(R"(/api/scans/(\d{1,18})/preview)", [this](const httplib::Request& request, httplib::Response& response) {
        auto chosen = choice(request, response);
        if (!chosen) return;
        const auto& entities = chosen->entities;
        BVCleanRun run(environment_, *chosen->module, entities, chosen->guard);
        // Which application each item waits for; one that shows this window is never offered to
        // quit (its items stay until it is closed).
        auto viewers = BVUIViewerProcesses(port_);
        BVArray applications;
        for (const auto& a : run.blockingApplications()) {
            BVArray items;
            for (const auto& path : itemsWaitingFor(*a, entities)) items.push_back(BVValue(environment_.paths->abbreviateHome(path)));
            applications.push_back(BVValue(BVDictionary{{"bundleIdentifier", BVValue(a->bundleIdentifier())},
                                                        {"processIdentifier", BVValue(int64_t(a->processIdentifier()))},
                                                        {"showsThisWindow", BVValue(viewers.count(a->processIdentifier()) > 0)},
                                                        {"items", BVValue(std::move(items))}}));
        }
        bool changed = std::any_of(entities.begin(), entities.end(),
                                   [&](const BVEntityPtr& e) { return changedSinceListed(e, *chosen->guard, *environment_.fileManager); });
        sendJSON(response, BVValue(BVDictionary{{"count", BVValue(int64_t(entities.size()))},
                                                {"size", BVValue(int64_t(BVCleanPrinter::totalSize(entities)))},
                                                {"stale", BVValue(changed || scans_.isStale(chosen->scan))},
                                                {"applications", BVValue(std::move(applications))}}));
    });
    // Removes exactly the chosen entities of a scan, re-checking each path as the command line does.
    server_->Post(R"(/api/scans/(\d{1,18})/clean)", [this](const httplib::Request& request, httplib::Response& response) {
        // Without the ignore list there is no telling what the user asked never to remove.
        if (!BVIgnoreListReadable(environment_.knowledgeBase))
            return sendError(response, 409, "the ignore list cannot be read, so nothing is removed");
        auto chosen = choice(request, response);
        if (!chosen) return;
        if (chosen->entities.empty()) return sendError(response, 400, "nothing is chosen");
        // One clean at a time per home: another program's clean refuses this one, saying whose.
        std::string busy;
        auto hold = cleanLocks_.take(&busy);
        if (!hold) return sendError(response, 409, busy);
        auto begun = scans_.beginClean(chosen->scan);
        if (!begun) return sendError(response, 409, "scan again");
        uint64_t id = *begun;
        auto guard = BVGuardForChosen(*chosen->guard, chosen->entities, chosen->kept);
        // The hold goes with the job, once the clean has run (or the window stopped first).
        post([this, id, chosen = *chosen, guard, hold] { runClean(id, *chosen.module, chosen.entities, guard, chosen.quitApplications); });
        sendJSON(response, BVValue(BVDictionary{{"id", BVValue(int64_t(id))}}), 202);
    });
    server_->Get(R"(/api/cleans/(\d{1,18}))", [this](const httplib::Request& request, httplib::Response& response) {
        auto snapshot = scans_.cleanSnapshot(std::stoull(request.matches[1].str()));
        if (!snapshot) return sendError(response, 404, "no such clean");
        sendJSON(response, *snapshot);
    });
    // "Never offer again" for an entity of a scan: it goes on the ignore list the way the entity
    // says it is ignored (a cache group by its application, a file by its path).
    server_->Post(R"(/api/scans/(\d{1,18})/ignore)", [this](const httplib::Request& request, httplib::Response& response) {
        auto chosen = choice(request, response);
        if (!chosen) return;
        if (chosen->entities.size() != 1) return sendError(response, 400, "name one entity");
        if (!BVIgnoreListEditor::forModule(*chosen->module, environment_.knowledgeBase, *environment_.paths))
            return sendError(response, 409, "the module \"" + chosen->module->name + "\" has no ignore list");
        const auto& entity = chosen->entities.front();
        if (!entity->ignoreStrategy() || !entity->ignoreStrategy()->isIgnorable())
            return sendError(response, 409, "this item cannot be put on the ignore list");
        entity->ignore();
        sendJSON(response, BVValue(BVDictionary{{"ignored", BVValue(true)}}));
    });
    // A module's ignore list, and adding or taking back a path as `brenvik ignore` does.
    server_->Get("/api/ignore", [this](const httplib::Request& request, httplib::Response& response) {
        auto editor = ignoreListEditor(request.get_param_value("module"), response);
        if (!editor) return;
        BVArray items;
        for (const auto& entry : editor->entries()) {
            BVDictionary item{{"value", BVValue(entry.value)}, {"isRegex", BVValue(entry.isRegex)}, {"title", BVValue(entry.title)}};
            if (!entry.subtitle.empty()) item["subtitle"] = BVValue(entry.subtitle);
            items.push_back(BVValue(std::move(item)));
        }
        sendJSON(response, BVValue(BVDictionary{{"module", BVValue(request.get_param_value("module"))}, {"items", BVValue(std::move(items))}}));
    });
    server_->Post(R"(/api/ignore/(add|remove))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string refusal;
        auto body = BVUIRequestBodies::ignoreEdit(request.body, &refusal);
        if (!body) return sendError(response, 400, refusal);
        auto editor = ignoreListEditor(body->module, response);
        if (!editor) return;
        if (body->value.empty()) return sendError(response, 400, "no value is given");
        std::string value = editor->storedValue(body->value, false);
        if (request.matches[1].str() == "add") {
            if (editor->add(value, false) == BVIgnoreListEditor::Outcome::Failed)
                return sendError(response, 500, value + " could not be added to the ignore list");
        } else if (!editor->contains(value)) {
            return sendError(response, 404, value + " is not on the ignore list");
        } else if (!editor->remove(value)) {
            return sendError(response, 500, value + " could not be removed from the ignore list");
        }
        sendJSON(response, BVValue(BVDictionary{{"value", BVValue(value)}}));
    });
    // What starts by itself, and switching one item. The items come from a scan, which runs on
    // the main thread between the other jobs.
    server_->Get("/api/startup", [this](const httplib::Request&, httplib::Response& response) {
        auto answer = onMainThread([this] {
            auto services = BVOptimizationModule::standardServices(environment_);
            return Answer{200, BVStartupItemsDocument(BVListStartupItems(environment_, services), services)};
        });
        if (!answer) return sendError(response, 503, "the window is stopping");
        sendJSON(response, answer->document, answer->status);
    });
    server_->Post("/api/startup", [this](const httplib::Request& request, httplib::Response& response) {
        std::string refusal;
        auto body = BVUIRequestBodies::startupSwitch(request.body, &refusal);
        if (!body) return sendError(response, 400, refusal);
        std::string wanted = body->item;
        bool on = body->enabled;
        auto answer = onMainThread([this, wanted, on] {
            auto services = BVOptimizationModule::standardServices(environment_);
            auto items = BVListStartupItems(environment_, services);
            const BVStartupItem* item = BVFindStartupItem(items, *environment_.paths, wanted);
            auto error = [](int status, const std::string& message) {
                return Answer{status, BVValue(BVDictionary{{"error", BVValue(message)}})};
            };
            if (!item) return error(404, "no start-up item is named \"" + wanted + "\"");
            if (auto reason = BVSetStartupItemEnabled(*item, on)) return error(409, item->name + " was left as it was: " + *reason);
            return Answer{200, BVStartupItemsDocument(BVListStartupItems(environment_, services), services)};
        });
        if (!answer) return sendError(response, 503, "the window is stopping");
        sendJSON(response, answer->document, answer->status);
    });
    // Stops a scan or a clean the page started (the Stop button).
    server_->Post(R"(/api/(scans|cleans)/(\d{1,18})/stop)", [this](const httplib::Request& request, httplib::Response& response) {
        uint64_t id = std::stoull(request.matches[2].str());
        if (request.matches[1].str() == "scans") {
            if (!scans_.requestStop(id)) return sendError(response, 409, "the scan is not running");
        } else {
            if (!scans_.requestCleanStop(id)) return sendError(response, 409, "the clean is not running");
            std::lock_guard lock(mutex_);
            if (cleanStop_ && runningClean_ == id) cleanStop_->request();
        }
        sendJSON(response, BVValue(BVDictionary{{"stopping", BVValue(true)}}));
    });
    // The page's one event stream: every scan's progress whenever something changed, and a
    // comment every few seconds so that a closed page is noticed. While one is open the window
    // counts as in use.
    server_->Get("/api/events", [this](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            ++openStreams_;
        }
        auto seen = std::make_shared<uint64_t>(UINT64_MAX);
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, seen](size_t, httplib::DataSink& sink) {
                auto quiet = std::chrono::steady_clock::now();
                for (;;) {
                    {
                        std::lock_guard lock(mutex_);
                        if (stop_) return false;
                    }
                    if (uint64_t generation = scans_.generation(); generation != *seen) {
                        *seen = generation;
                        std::string event = "data: " + BVJSONCodec::encode(scans_.progressOfAll()) + "\n\n";
                        if (!sink.write(event.data(), event.size())) return false;
                        quiet = std::chrono::steady_clock::now();
                    } else if (std::chrono::steady_clock::now() - quiet > std::chrono::seconds(5)) {
                        if (!sink.write(": still here\n\n", 14)) return false;
                        quiet = std::chrono::steady_clock::now();
                    }
                    if (!sink.is_writable()) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            },
            [this](bool) {
                std::lock_guard lock(mutex_);
                --openStreams_;
                lastStreamClosed_ = std::chrono::steady_clock::now();
            });
    });
}

void BVUIServer::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_all();
}

std::optional<BVUIServer::Answer> BVUIServer::onMainThread(std::function<Answer()> work) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    post([promise, work = std::move(work)] { promise->set_value(work()); });
    // A job the loop drops when it stops breaks its promise.
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

std::optional<BVIgnoreListEditor> BVUIServer::ignoreListEditor(const std::string& module, httplib::Response& response) const {
    const BVModule* named = registry_.moduleNamed(module);
    if (!named) {
        sendError(response, 400, "no module named \"" + module + "\"");
        return std::nullopt;
    }
    auto editor = BVIgnoreListEditor::forModule(*named, environment_.knowledgeBase, *environment_.paths);
    if (!editor) sendError(response, 400, "the module \"" + module + "\" has no ignore list");
    else if (environment_.knowledgeBase->userDatabaseState() == BVUserDatabaseState::Damaged) {
        sendError(response, 409, "the user knowledge base cannot be read; the ignore list is unavailable");
        return std::nullopt;
    }
    return editor;
}

void BVUIServer::requestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (cleanStop_) cleanStop_->request();
    wake_.notify_all();
}

void BVUIServer::runScan(uint64_t id, const BVModule& module) {
    auto tasks = module.makeTasks(environment_);
    std::vector<std::string> identifiers;
    for (const auto& t : tasks) identifiers.push_back(t->identifier());
    scans_.setTasks(id, identifiers);
    BVUIProgress progress([this, id](double fraction, uint64_t bytes, const std::string& path) {
        scans_.setProgress(id, fraction, bytes, path);
    });
    BVScanRunner runner(&progress);
    runner.onTaskFinish([this, id](const BVScanTaskPtr& task, const BVScanResultPtr& result) {
        scans_.taskFinished(id, task->identifier(), result ? result->size() : 0);
    });
    runner.setStopCheck([this, id] {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return true;
        }
        return scans_.stopRequested(id);
    });
    auto outcomes = runner.run("ui." + module.name, tasks);
    BVModuleScan scan{module.name, module.displayName, &module, std::move(outcomes), module.ownFiles, runner.cancelled()};
    // Ticked is what a clean without the user's changes would take, as on the command line.
    BVChooseAsACleanWould(scan, environment_);
    // What is shown is what a clean may take: the identity of every path, as it is now.
    std::vector<BVEntityPtr> shown;
    for (const auto& o : scan.outcomes)
        if (o.result)
            for (const auto& item : o.result->items().value_or(std::vector<BVEntityPtr>{})) shown.push_back(item);
    auto guard = BVRecordShownEntities(shown, {}, environment_);
    scans_.finish(id, std::move(scan), std::move(guard));
}

std::optional<BVUIServer::Choice> BVUIServer::choice(const httplib::Request& request, httplib::Response& response) const {
    Choice chosen;
    chosen.scan = std::stoull(request.matches[1].str());
    auto finished = scans_.finishedScan(chosen.scan);
    if (!finished) {
        sendError(response, 404, "no finished scan " + std::to_string(chosen.scan));
        return std::nullopt;
    }
    chosen.module = registry_.moduleNamed(finished->first);
    chosen.guard = finished->second;
    std::string refusal = "the entities are not this scan's";
    auto refuse = [&] {
        sendError(response, 400, refusal);
        return std::nullopt;
    };
    // In scan order, each once, and nothing inside something already chosen.
    auto body = BVUIRequestBodies::entityChoice(request.body, &refusal);
    if (!body) return refuse();
    chosen.quitApplications = body->quitApplications;
    std::vector<BVEntityPtr> named;
    for (const auto& path : body->entities) {
        auto entity = scans_.entityAt(chosen.scan, path);
        if (!entity) return refuse();
        named.push_back(entity);
    }
    // What stays: the ignore list's paths and every row left unticked, each with everything
    // below it, also where a chosen item holds it.
    chosen.kept = BVIgnoredPaths(environment_.knowledgeBase, chosen.module->scannerIdentifier);
    auto unticked = BVUntickedPaths(scans_.itemsOf(chosen.scan), named, *environment_.paths);
    chosen.kept.insert(chosen.kept.end(), unticked.begin(), unticked.end());
    BVKeptPaths kept(chosen.kept);
    for (const auto& entity : named)
        if (!kept.covers(BVResultPrinter::entityPath(entity))) chosen.entities.push_back(entity);
    return chosen;
}

void BVUIServer::runClean(uint64_t id, const BVModule& module, std::vector<BVEntityPtr> entities,
                          std::shared_ptr<BVRemovalGuard> guard, bool quitApplications) {
    BVUIProgress progress([this, id](double fraction, uint64_t bytes, const std::string& path) {
        scans_.setCleanProgress(id, fraction, bytes, path);
    });
    BVCleanStop stop;
    {
        std::lock_guard lock(mutex_);
        cleanStop_ = &stop;
        runningClean_ = id;
        if (stop_ || scans_.cleanStopRequested(id)) stop.request();
    }
    BVCleanRun run(environment_, module, std::move(entities), std::move(guard));
    run.spare(BVUIViewerProcesses(port_));
    auto clean = run.run(quitApplications, progress, stop);
    {
        std::lock_guard lock(mutex_);
        cleanStop_ = nullptr;
    }
    run.finish();
    scans_.finishClean(id, clean);
}

void BVUIServer::runMainLoop(BVInterruption* interruption, std::chrono::milliseconds idleTimeout) {
    BVInterruption::Scope stop(interruption, [this] { requestStop(); });
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_ || !jobs_.empty(); });
            if (stop_) break;
            // A minute after the last page closed, or after the start when no page was ever loaded.
            if ((!pageLoaded_ || openStreams_ == 0) && jobs_.empty() &&
                std::chrono::steady_clock::now() - lastStreamClosed_ > idleTimeout) {
                BVLogger::info(pageLoaded_ ? "Review window: no page open any more; stopping"
                                           : "Review window: no page was opened; stopping");
                break;
            }
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        if (job) job();
        BVRunLoop::drain();
    }
    // Requests waiting for a job that will not run now are answered (their promises break).
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    server_->stop();
}
