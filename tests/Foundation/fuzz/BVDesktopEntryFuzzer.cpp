// libFuzzer target for desktop entries: parsing never crashes, a parsed entry is written back
// as text that parses to the same text, and a value that is set reads back as set.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Foundation/Startup/BVDesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto entry = BVDesktopEntry::parse(text, &error);
    if (!entry) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string last;
    for (const auto& group : entry->groupNames()) {
        for (const auto& [key, raw] : entry->entries(group)) {
            const std::string bare = key.substr(0, key.find('['));
            (void)entry->localizedValue(group, bare, "de_AT.UTF-8@euro");
            (void)entry->boolValue(group, bare);
            (void)entry->listValue(group, bare);
            if (auto value = entry->stringValue(group, bare)) last = *value;
            (void)raw;
        }
    }
    auto again = BVDesktopEntry::parse(entry->text());
    if (!again || again->text() != entry->text()) std::abort();

    // Any value read from the file, set again, is written so that it reads back unchanged.
    entry->setStringValue(BVDesktopEntry::kMainGroup, "X-Fuzz", last);
    auto written = BVDesktopEntry::parse(entry->text());
    if (!written || written->stringValue(BVDesktopEntry::kMainGroup, "X-Fuzz") != last) std::abort();
    return 0;
}
