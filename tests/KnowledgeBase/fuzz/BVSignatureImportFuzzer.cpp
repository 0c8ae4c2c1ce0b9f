// libFuzzer target for the signature lines of an import (HASH:SIZE:NAME): parsing never crashes,
// every line read is either kept or skipped with its reason, and a kept line holds a lower-case
// SHA-256 digest and a name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KnowledgeBase/BVMalwareSignatureImport.h"
#include "KnowledgeBase/BVRuleSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BVSignatureImportReport report;
    auto lines = BVMalwareSignatureImport::parse(text, report);
    if (lines.size() + report.skipped != report.read || report.problems.size() != report.skipped) std::abort();
    for (const auto& line : lines) {
        if (!BVRuleSource::isSHA256Text(line.hash) || line.hash.find_first_of("ABCDEF") != std::string::npos) std::abort();
        if (line.name.empty()) std::abort();
        (void)BVMalwareSignatureImport::typeForName(line.name);
    }
    return 0;
}
