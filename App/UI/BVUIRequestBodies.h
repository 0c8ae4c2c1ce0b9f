// BVUIRequestBodies: the review window's request bodies (JSON), decoded. Text in; the request's
// values out, or the message the server answers a body it refuses with. Nothing here knows a
// scan, a module or the home: whether a named module or entity exists is the server's question.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace BVUIRequestBodies {

// POST /api/scans: {"smartScan": true}, or {"module": NAME}. Never refused: a body that is not
// JSON, or names no module, asks for the module "" (which the server does not know).
struct Scan {
    bool smartScan = false;
    std::string module;
};
Scan scan(const std::string& body);

// POST /api/scans/N/preview|clean|ignore: {"entities": [INDEX PATH, ...], "quitApplications":
// BOOL}. The paths come back in scan order, each once, and without those inside another one
// named (removing the outer entity takes them). Refused when the body is not JSON or an index is
// not a non-negative integer; a path that is empty or names nothing is the scan's to refuse.
struct EntityChoice {
    std::vector<std::vector<size_t>> entities;
    bool quitApplications = false;
};
std::optional<EntityChoice> entityChoice(const std::string& body, std::string* error);

// POST /api/ignore/add|remove: {"module": NAME, "value": PATH}. Refused when not JSON; a missing
// module or value is an empty text.
struct IgnoreEdit {
    std::string module;
    std::string value;
};
std::optional<IgnoreEdit> ignoreEdit(const std::string& body, std::string* error);

// POST /api/startup: {"item": NAME or PATH, "enabled": BOOL}. Refused when not JSON or
// "enabled" is not a boolean; a missing item is an empty text.
struct StartupSwitch {
    std::string item;
    bool enabled = false;
};
std::optional<StartupSwitch> startupSwitch(const std::string& body, std::string* error);

}  // namespace BVUIRequestBodies
