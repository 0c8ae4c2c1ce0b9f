// The ignore lists from the window: "never offer again" for an entity of a scan, a module's
// list, and adding or taking back a path as `brenvik ignore` does.
#include <httplib.h>

#include "App/BVIgnoreListEditor.h"
#include "App/UI/BVUIRequestBodies.h"
#include "App/UI/BVUIRoutes.h"
#include "App/UI/BVUIServer.h"
#include "ScanningService/CoreScanning/BVIgnoreStrategyType.h"

void BVUIAddIgnoreRoutes(BVUIServer& server) {
    // The editor of a module's ignore list; none, with the error sent, when there is none.
    auto editorOf = [&server](const std::string& module, httplib::Response& response) -> std::optional<BVIgnoreListEditor> {
        const BVModule* named = server.registry_.moduleNamed(module);
        if (!named) {
            BVUISendError(response, 400, "no module named \"" + module + "\"");
            return std::nullopt;
        }
        const BVEnvironment& environment = server.environment_;
        auto editor = BVIgnoreListEditor::forModule(*named, environment.knowledgeBase, *environment.paths);
        if (!editor) BVUISendError(response, 400, "the module \"" + module + "\" has no ignore list");
        else if (environment.knowledgeBase->userDatabaseState() == BVUserDatabaseState::Damaged) {
            BVUISendError(response, 409, "the user knowledge base cannot be read; the ignore list is unavailable");
            return std::nullopt;
        }
        return editor;
    };

    // "Never offer again" for an entity of a scan: it goes on the ignore list the way the entity
    // says it is ignored (a cache group by its application, a file by its path).
    server.server_->Post(R"(/api/scans/(\d{1,18})/ignore)", [&server](const httplib::Request& request, httplib::Response& response) {
        auto chosen = server.choice(request, response);
        if (!chosen) return;
        if (chosen->entities.size() != 1) return BVUISendError(response, 400, "name one entity");
        if (!BVIgnoreListEditor::forModule(*chosen->module, server.environment_.knowledgeBase, *server.environment_.paths))
            return BVUISendError(response, 409, "the module \"" + chosen->module->name + "\" has no ignore list");
        const auto& entity = chosen->entities.front();
        if (!entity->ignoreStrategy() || !entity->ignoreStrategy()->isIgnorable())
            return BVUISendError(response, 409, "this item cannot be put on the ignore list");
        entity->ignore();
        BVUISendJSON(response, BVValue(BVDictionary{{"ignored", BVValue(true)}}));
    });
    // A module's ignore list, and adding or taking back a path as `brenvik ignore` does.
    server.server_->Get("/api/ignore", [editorOf](const httplib::Request& request, httplib::Response& response) {
        auto editor = editorOf(request.get_param_value("module"), response);
        if (!editor) return;
        BVArray items;
        for (const auto& entry : editor->entries()) {
            BVDictionary item{{"value", BVValue(entry.value)}, {"isRegex", BVValue(entry.isRegex)}, {"title", BVValue(entry.title)}};
            if (!entry.subtitle.empty()) item["subtitle"] = BVValue(entry.subtitle);
            items.push_back(BVValue(std::move(item)));
        }
        BVUISendJSON(response, BVValue(BVDictionary{{"module", BVValue(request.get_param_value("module"))}, {"items", BVValue(std::move(items))}}));
    });
    server.server_->Post(R"(/api/ignore/(add|remove))", [editorOf](const httplib::Request& request, httplib::Response& response) {
        std::string refusal;
        auto body = BVUIRequestBodies::ignoreEdit(request.body, &refusal);
        if (!body) return BVUISendError(response, 400, refusal);
        auto editor = editorOf(body->module, response);
        if (!editor) return;
        if (body->value.empty()) return BVUISendError(response, 400, "no value is given");
        std::string value = editor->storedValue(body->value, false);
        if (request.matches[1].str() == "add") {
            if (editor->add(value, false) == BVIgnoreListEditor::Outcome::Failed)
                return BVUISendError(response, 500, value + " could not be added to the ignore list");
        } else if (!editor->contains(value)) {
            return BVUISendError(response, 404, value + " is not on the ignore list");
        } else if (!editor->remove(value)) {
            return BVUISendError(response, 500, value + " could not be removed from the ignore list");
        }
        BVUISendJSON(response, BVValue(BVDictionary{{"value", BVValue(value)}}));
    });
}
