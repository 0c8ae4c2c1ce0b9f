// What starts by itself, and switching one item, from the window. The items come from a scan,
// which runs on the main thread between the other jobs.
#include <httplib.h>

#include "App/BVStartupItems.h"
#include "App/UI/BVUIRequestBodies.h"
#include "App/UI/BVUIRoutes.h"
#include "App/UI/BVUIServer.h"
#include "OptimizationModule/BVOptimizationModule.h"

// Both routes capture the server by reference, so the server must outlive its httplib server; each
// request lists the start-up items afresh on the main thread instead of keeping them between
// requests.
void BVUIAddStartupRoutes(BVUIServer& server) {
    using Answer = BVUIServer::Answer;
    server.server_->Get("/api/startup", [&server](const httplib::Request&, httplib::Response& response) {
        auto answer = server.onMainThread([&server] {
            const BVEnvironment& environment = server.environment_;
            auto services = BVOptimizationModule::standardServices(environment);
            return Answer{200, BVStartupItemsDocument(BVListStartupItems(environment, services), services)};
        });
        // onMainThread gives nothing when the window stopped before the job ran, which becomes
        // 503.
        if (!answer) return BVUISendError(response, 503, "the window is stopping");
        BVUISendJSON(response, answer->document, answer->status);
    });
    server.server_->Post("/api/startup", [&server](const httplib::Request& request, httplib::Response& response) {
        std::string refusal;
        auto body = BVUIRequestBodies::startupSwitch(request.body, &refusal);
        // A body that the parser refuses gets 400 with its reason and never reaches the main
        // thread.
        if (!body) return BVUISendError(response, 400, refusal);
        std::string wanted = body->item;
        bool on = body->enabled;
        // The item and the wanted state are captured by value, so the job keeps no reference into
        // the request.
        auto answer = server.onMainThread([&server, wanted, on] {
            const BVEnvironment& environment = server.environment_;
            auto services = BVOptimizationModule::standardServices(environment);
            auto items = BVListStartupItems(environment, services);
            // The name or path is resolved against a list taken in the same job, so the match
            // reflects the items as they are when the switch runs.
            const BVStartupItem* item = BVFindStartupItem(items, *environment.paths, wanted);
            auto error = [](int status, const std::string& message) {
                return Answer{status, BVValue(BVDictionary{{"error", BVValue(message)}})};
            };
            if (!item) return error(404, "no start-up item is named \"" + wanted + "\"");
            // A reason returned by the switch becomes 409 carrying that reason.
            if (auto reason = BVSetStartupItemEnabled(*item, on)) return error(409, item->name + " was left as it was: " + *reason);
            // The items are listed again after the switch so the answer shows their state
            // afterwards.
            return Answer{200, BVStartupItemsDocument(BVListStartupItems(environment, services), services)};
        });
        if (!answer) return BVUISendError(response, 503, "the window is stopping");
        BVUISendJSON(response, answer->document, answer->status);
    });
}
