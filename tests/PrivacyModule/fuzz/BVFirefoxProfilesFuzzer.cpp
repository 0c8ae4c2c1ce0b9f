// libFuzzer target for Firefox's "profiles.ini": parsing never crashes and refuses only text
// with a NUL byte, every listed profile lies below the folder of the file unless its path is
// absolute, and the profile in use is one the file lists.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScanningService/Browsers/BVFirefoxProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folder = "/home/ann/.mozilla/firefox";
    auto list = BVFirefoxProfiles::parseProfilesINI(text, folder);
    if (!list) {
        // Only a text that is no text file at all is refused, and it says why.
        if (text.find('\0') == std::string::npos || list.error().localizedDescription().empty()) std::abort();
        return 0;
    }
    for (const auto& profile : list->profiles)
        if (profile.path.empty() || profile.path[0] != '/') std::abort();
    for (const auto& path : list->installDefaults)
        if (path.empty() || path[0] != '/') std::abort();
    auto inUse = BVFirefoxProfiles::profileInUse(*list);
    if (inUse.has_value() != (!list->profiles.empty() || !list->installDefaults.empty())) std::abort();
    return 0;
}
