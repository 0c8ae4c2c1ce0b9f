#include "App/UI/BVUIServer.h"

#include <httplib.h>

#include <future>

#include "App/BVCleanRun.h"
#include "App/BVInterruption.h"
#include "App/BVResultPrinter.h"
#include "App/UI/BVUIRequestBodies.h"
#include "App/UI/BVUIRoutes.h"
#include "App/UI/BVUIViewers.h"
#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVLogger.h"
#include "App/BVScanRunner.h"

namespace {

constexpr std::chrono::seconds kReadTimeout{5};
constexpr size_t kWorkers = 32;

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

void BVUISendJSON(httplib::Response& response, const BVValue& document, int status) {
    response.status = status;
    response.set_content(BVJSONCodec::encode(document), "application/json; charset=utf-8");
}

void BVUISendError(httplib::Response& response, int status, const std::string& message) {
    BVUISendJSON(response, BVValue(BVDictionary{{"error", BVValue(message)}}), status);
}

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
    // The gate every request passes first; then the routes, by subject (BVUIRoutes.h).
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

    BVUIAddPageRoutes(*this);
    BVUIAddScanRoutes(*this);
    BVUIAddCleanRoutes(*this);
    BVUIAddIgnoreRoutes(*this);
    BVUIAddStartupRoutes(*this);
}

void BVUIServer::post(std::function<void()> job) {
    BVLockGuard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notifyAll();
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

void BVUIServer::requestStop() {
    BVLockGuard lock(mutex_);
    stop_ = true;
    if (cleanStop_) cleanStop_->request();
    wake_.notifyAll();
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
            BVLockGuard lock(mutex_);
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
        BVUISendError(response, 404, "no finished scan " + std::to_string(chosen.scan));
        return std::nullopt;
    }
    chosen.module = registry_.moduleNamed(finished->first);
    chosen.guard = finished->second;
    std::string refusal = "the entities are not this scan's";
    auto refuse = [&] {
        BVUISendError(response, 400, refusal);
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
        BVLockGuard lock(mutex_);
        cleanStop_ = &stop;
        runningClean_ = id;
        if (stop_ || scans_.cleanStopRequested(id)) stop.request();
    }
    BVCleanRun run(environment_, module, std::move(entities), std::move(guard));
    run.spare(BVUIViewerProcesses(port_));
    auto clean = run.run(quitApplications, progress, stop);
    {
        BVLockGuard lock(mutex_);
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
            BVLockGuard lock(mutex_);
            wake_.waitFor(mutex_, std::chrono::milliseconds(200), [this]() BV_REQUIRES(mutex_) { return stop_ || !jobs_.empty(); });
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
        BVLockGuard lock(mutex_);
        jobs_.clear();
    }
    server_->stop();
}
