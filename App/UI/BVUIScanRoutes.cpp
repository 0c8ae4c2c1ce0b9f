// The modules the window can scan, and its scans: starting one (or a Smart Scan), reading one,
// stopping one. Scans run on the main thread, one after the other (BVUIServer::runScan).
#include <httplib.h>

#include <algorithm>

#include "App/BVIgnoreListEditor.h"
#include "App/UI/BVUIRequestBodies.h"
#include "App/UI/BVUIRoutes.h"
#include "App/UI/BVUIServer.h"

namespace {

// A Smart Scan walks the sections in this order, so its scans are numbered and queued Cleanup
// first, then Protection, then Speed.
const BVSmartScanSection kSections[] = {BVSmartScanSection::Cleanup, BVSmartScanSection::Protection,
                                        BVSmartScanSection::Speed};

// Builds the /api/modules answer: each module with its tasks, its section's name, ownFiles, and
// whether it is among the modules that have ignore lists, plus the home path. The membership test
// is a linear search of that list for each module.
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

}  // namespace

void BVUIAddScanRoutes(BVUIServer& server) {
    server.server_->Get("/api/modules", [&server](const httplib::Request&, httplib::Response& response) {
        BVUISendJSON(response, modulesDocument(server.registry_, *server.environment_.paths));
    });
    // One module's scan, or Smart Scan: a scan of every module of each section, in section order.
    server.server_->Post("/api/scans", [&server](const httplib::Request& request, httplib::Response& response) {
        auto body = BVUIRequestBodies::scan(request.body);
        // A Smart Scan is never refused: a section without modules adds nothing, so the answer can
        // be an empty "scans" list.
        if (body.smartScan) {
            BVArray scans;
            for (BVSmartScanSection section : kSections)
                for (const BVModule* module : server.registry_.modulesInSection(section)) {
                    // The scan is registered before its job is queued, so the id in the 202 answer
                    // can already be read through GET /api/scans/N and the event stream while the
                    // job waits for the main loop.
                    uint64_t id = server.scans_.begin(module->name);
                    // The queued jobs run one at a time on the main loop, in the order they were
                    // posted, so a Smart Scan's modules are scanned one after another.
                    server.post([&server, id, module] { server.runScan(id, *module); });
                    scans.push_back(BVValue(BVDictionary{{"id", BVValue(int64_t(id))}, {"module", BVValue(module->name)},
                                                         {"section", BVValue(BVSmartScanSectionName(section))}}));
                }
            // The status is 202 because nothing has been scanned yet; the page follows each scan
            // by its id.
            return BVUISendJSON(response, BVValue(BVDictionary{{"scans", BVValue(std::move(scans))}}), 202);
        }
        const BVModule* module = server.registry_.moduleNamed(body.module);
        // An unknown or empty name is a 400 that quotes it; for example, {"module": "x"} gets: no
        // module named "x".
        if (!module) return BVUISendError(response, 400, "no module named \"" + body.module + "\"");
        uint64_t id = server.scans_.begin(module->name);
        server.post([&server, id, module] { server.runScan(id, *module); });
        BVUISendJSON(response, BVValue(BVDictionary{{"id", BVValue(int64_t(id))}}), 202);
    });
    // Capping the number at 18 digits keeps it below 2^64, so stoull cannot throw for being out of
    // range. snapshot includes the result document once the scan is done.
    server.server_->Get(R"(/api/scans/(\d{1,18}))", [&server](const httplib::Request& request, httplib::Response& response) {
        auto snapshot = server.scans_.snapshot(std::stoull(request.matches[1].str()));
        if (!snapshot) return BVUISendError(response, 404, "no such scan");
        BVUISendJSON(response, *snapshot);
    });
    // Stops a scan the page started (the Stop button).
    server.server_->Post(R"(/api/scans/(\d{1,18})/stop)", [&server](const httplib::Request& request, httplib::Response& response) {
        // requestStop answers false for an unknown id as well as for a finished or cancelled scan,
        // so all of these get the 409.
        if (!server.scans_.requestStop(std::stoull(request.matches[1].str())))
            return BVUISendError(response, 409, "the scan is not running");
        BVUISendJSON(response, BVValue(BVDictionary{{"stopping", BVValue(true)}}));
    });
}
