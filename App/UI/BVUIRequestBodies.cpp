/*
 * Each function decodes the body with BVJSONCodec and reads fixed keys from the document. scan
 * cannot fail. The other three return nullopt for a body they refuse and, when given an error
 * pointer, write a fixed message through it. Only the checks written here reject a body: a missing
 * text key reads as an empty string.
 */
#include "App/UI/BVUIRequestBodies.h"

#include <algorithm>

#include "Foundation/Core/BVJSONCodec.h"

namespace BVUIRequestBodies {

namespace {

// Lets each decoder refuse in one statement; error may be null, and then the empty optional alone
// tells the caller the body was refused.
template <class T>
std::optional<T> refuse(std::string* error, const char* message) {
    if (error) *error = message;
    return std::nullopt;
}

}  // namespace

Scan scan(const std::string& body) {
    auto document = BVJSONCodec::decode(body);
    if (!document) return {};
    // smartScan wins: a body with both "smartScan": true and a module starts a Smart Scan and the
    // module is ignored.
    if ((*document)["smartScan"].boolValue()) return Scan{true, ""};
    return Scan{false, (*document)["module"].stringValue()};
}

std::optional<EntityChoice> entityChoice(const std::string& body, std::string* error) {
    constexpr const char* kRefusal = "the entities are not this scan's";
    auto document = BVJSONCodec::decode(body);
    if (!document) return refuse<EntityChoice>(error, kRefusal);
    std::vector<std::vector<size_t>> paths;
    for (const auto& item : (*document)["entities"].arrayValue()) {
        std::vector<size_t> path;
        for (const auto& index : item.arrayValue()) {
            // The fallback of -1 makes an unreadable index fail the same test as a negative one.
            // For example, [0, -2] is refused, and [0, 2] becomes the path {0, 2}.
            if (!index.isInteger() || index.int64Value(-1) < 0) return refuse<EntityChoice>(error, kRefusal);
            path.push_back(size_t(index.int64Value()));
        }
        paths.push_back(std::move(path));
    }
    EntityChoice choice;
    choice.quitApplications = (*document)["quitApplications"].boolValue();
    // Sorted, a path inside the one kept last comes right after it (or is the same path).
    std::sort(paths.begin(), paths.end());
    for (auto& path : paths) {
        if (!choice.entities.empty()) {
            const auto& outer = choice.entities.back();
            // Worked example: [[1],[0,3],[0],[0,3,1]] sorts to [[0],[0,3],[0,3,1],[1]]. [0,3] and
            // [0,3,1] both start with the kept [0] and are dropped, leaving [[0],[1]]. A duplicate
            // drops the same way, since a path starts with itself.
            if (path.size() >= outer.size() && std::equal(outer.begin(), outer.end(), path.begin())) continue;
        }
        choice.entities.push_back(std::move(path));
    }
    return choice;
}

std::optional<IgnoreEdit> ignoreEdit(const std::string& body, std::string* error) {
    auto document = BVJSONCodec::decode(body);
    if (!document) return refuse<IgnoreEdit>(error, "the request is not JSON");
    return IgnoreEdit{(*document)["module"].stringValue(), (*document)["value"].stringValue()};
}

std::optional<StartupSwitch> startupSwitch(const std::string& body, std::string* error) {
    auto document = BVJSONCodec::decode(body);
    // Only "enabled" is type-checked; a missing or non-text item becomes "" and the server decides
    // what that names.
    if (!document || !(*document)["enabled"].isBool())
        return refuse<StartupSwitch>(error, "say which item, and whether it is to be on");
    return StartupSwitch{(*document)["item"].stringValue(), (*document)["enabled"].boolValue()};
}

}  // namespace BVUIRequestBodies
