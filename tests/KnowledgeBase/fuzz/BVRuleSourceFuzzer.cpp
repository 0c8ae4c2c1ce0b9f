// libFuzzer target for the knowledge base's rule sources and types files: parsing never crashes
// or throws, a source that fails says why, and every rule read has its value and its reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KnowledgeBase/BVRuleSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<BVRuleRecord> rules;
    BVMalwareSource malware;
    BVError error;
    if (BVRuleSource::parseRules(text, "fuzz", rules, &error, &malware)) {
        for (const auto& rule : rules)
            if (rule.value.empty() || rule.reason.empty()) std::abort();
        for (const auto& family : malware.families)
            for (const auto& hash : family.hashes)
                if (!BVRuleSource::isSHA256Text(hash.hash)) std::abort();
    } else if (error.localizedDescription().rfind("fuzz:", 0) != 0) {
        std::abort();
    }
    std::vector<BVTypeRecord> types;
    error = BVError();
    if (!BVRuleSource::parseTypes(text, "fuzz", types, &error) && error.localizedDescription().rfind("fuzz:", 0) != 0)
        std::abort();
    return 0;
}
