// libFuzzer target for the review window's request bodies: the bytes are decoded as each kind of
// body. Nothing crashes, the same text decodes the same way twice, a refusal carries a message,
// and the entities of a choice are what the server relies on: in scan order, each once, none
// inside another, each index a non-negative integer, every path named among them or inside one
// of them; written back as a body, they decode to themselves.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "App/UI/BVUIRequestBodies.h"
#include "Foundation/Core/BVJSONCodec.h"

namespace {

using namespace BVUIRequestBodies;

bool operator==(const Scan& a, const Scan& b) { return a.smartScan == b.smartScan && a.module == b.module; }
bool operator==(const EntityChoice& a, const EntityChoice& b) {
    return a.entities == b.entities && a.quitApplications == b.quitApplications;
}
bool operator==(const IgnoreEdit& a, const IgnoreEdit& b) { return a.module == b.module && a.value == b.value; }
bool operator==(const StartupSwitch& a, const StartupSwitch& b) { return a.item == b.item && a.enabled == b.enabled; }

// Decodes twice; the outcomes agree, and a refusal says why.
template <class T, class Decode>
std::optional<T> decodedTwice(const std::string& text, Decode decode) {
    std::string error, again;
    auto first = decode(text, &error);
    auto second = decode(text, &again);
    if (first.has_value() != second.has_value() || error != again) std::abort();
    if (first && !(*first == *second)) std::abort();
    if (!first && error.empty()) std::abort();
    return first;
}

std::string choiceBody(const EntityChoice& choice) {
    BVArray entities;
    for (const auto& path : choice.entities) {
        BVArray indexes;
        for (size_t index : path) indexes.push_back(BVValue(int64_t(index)));
        entities.push_back(BVValue(std::move(indexes)));
    }
    return BVJSONCodec::encode(BVValue(BVDictionary{{"entities", BVValue(std::move(entities))},
                                                    {"quitApplications", BVValue(choice.quitApplications)}}));
}

bool startsWith(const std::vector<size_t>& path, const std::vector<size_t>& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

void checkChoice(const std::string& text, const EntityChoice& choice) {
    const auto& paths = choice.entities;
    // Every path named is kept or inside one kept (the greatest kept path not after it).
    const auto document = BVJSONCodec::decode(text);
    for (const auto& item : (*document)["entities"].arrayValue()) {
        std::vector<size_t> named;
        for (const auto& index : item.arrayValue()) named.push_back(size_t(index.int64Value()));
        auto after = std::upper_bound(paths.begin(), paths.end(), named);
        if (after == paths.begin() || !startsWith(named, *(after - 1))) std::abort();
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t index : paths[i])
            if (index > size_t(INT64_MAX)) std::abort();
        if (i == 0) continue;
        const auto& outer = paths[i - 1];
        if (!(outer < paths[i])) std::abort();
        for (size_t j = 0; j < i; ++j)
            if (startsWith(paths[i], paths[j])) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (!(scan(text) == scan(text))) std::abort();
    if (auto s = scan(text); s.smartScan && !s.module.empty()) std::abort();

    if (auto choice = decodedTwice<EntityChoice>(text, entityChoice)) {
        checkChoice(text, *choice);
        std::string error;
        auto again = entityChoice(choiceBody(*choice), &error);
        if (!again || !(*again == *choice)) std::abort();
    }
    (void)decodedTwice<IgnoreEdit>(text, ignoreEdit);
    if (auto change = decodedTwice<StartupSwitch>(text, startupSwitch)) {
        std::string error;
        auto again = startupSwitch(BVJSONCodec::encode(BVValue(BVDictionary{{"item", BVValue(change->item)},
                                                                           {"enabled", BVValue(change->enabled)}})),
                                   &error);
        if (!again || !(*again == *change)) std::abort();
    }
    return 0;
}
