// libFuzzer target for a Chrome-family profile. The bytes up to the first NUL are the profile's
// "Preferences" and the browser's "Local State", the bytes after it the profile's "Secure
// Preferences" (absent when there is no NUL); they are written into a browser folder under a
// temporary home (removed when the run ends). The profile is read as a scan reads it (the sync
// queries, every extension's settings) and changed as a clean changes it (one extension's settings
// updated, one removed, saved). Nothing crashes or throws; what is saved parses again as an
// object, and the profile read back holds the same extensions less the removed one. The profile
// in use that "Local State" names is one folder of the browser's.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "PrivacyModule/Sources/Tools/BVJSONReader.h"
#include "PrivacyModule/Sources/Tools/Chrome/BVChromePreferences.h"

namespace {

// Made once and never destroyed, so that it is still there when the folder is removed at exit.
const std::string& home() {
    static const std::string* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "BVChromeFuzzer.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::filesystem::create_directories(pattern + "/.config/google-chrome/Default");
        std::atexit([] { std::filesystem::remove_all(home()); });
        return new std::string(pattern);
    }();
    return *path;
}

void write(const std::string& path, const char* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(bytes, 1, size, file) != size) std::abort();
    std::fclose(file);
}

bool parsesAsObject(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
}

void readAsAScanDoes(BVChromePreferences& profile) {
    (void)profile.profileName();
    (void)profile.loggedIn();
    (void)profile.fullSync();
    (void)profile.extensionsSynced();
    (void)profile.historySynced();
    (void)profile.autofillSynced();
    (void)profile.passwordsSynced();
    (void)profile.lastSessionItemsSynced();
    (void)profile.extensionsSecured();
    for (const auto& identifier : profile.extensionIdentifiers()) {
        auto settings = profile.settingsForExtension(identifier);
        if (!settings) std::abort();
        (void)settings->state();
        (void)settings->name();
        (void)settings->path();
        (void)settings->icons();
        (void)settings->enabled();
        (void)settings->needsSync();
        (void)settings->disableReasons();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto paths = std::make_shared<const BVPaths>(BVLayout::linux, home());
    const std::string browser = home() + "/.config/google-chrome";
    const std::string profileFolder = browser + "/Default";
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
    const size_t first = nul ? size_t(static_cast<const char*>(nul) - bytes) : size;
    write(browser + "/Local State", bytes, first);
    write(profileFolder + "/Preferences", bytes, first);
    const std::string secure = profileFolder + "/Secure Preferences";
    if (nul) write(secure, bytes + first + 1, size - first - 1);
    else std::filesystem::remove(secure);

    if (auto inUse = BVChromePreferences::activeProfilePath(browser, BVJSONReader(paths))) {
        if (inUse->compare(0, browser.size() + 1, browser + "/") != 0) std::abort();
        const std::string name = inUse->substr(browser.size() + 1);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos)
            std::abort();
    }

    auto profile = BVChromePreferences::withProfileDirectoryName(browser, "Default", paths);
    if (!profile) return 0;
    readAsAScanDoes(*profile);
    auto identifiers = profile->extensionIdentifiers();
    if (identifiers.empty()) return 0;

    // The first extension switched off, the last one removed.
    auto settings = profile->settingsForExtension(identifiers.front());
    settings->setEnabled(false);
    settings->setDisableReasons(settings->disableReasons() | 1);
    profile->updateSettings(*settings, identifiers.front());
    const std::string removed = identifiers.back();
    profile->removeSettingsForExtension(removed);
    const bool secured = profile->extensionsSecured();
    readAsAScanDoes(*profile);
    profile->save();

    if (!parsesAsObject(profileFolder + "/Preferences")) std::abort();
    if (secured && !parsesAsObject(secure)) std::abort();
    auto again = BVChromePreferences::withProfileDirectoryName(browser, "Default", paths);
    if (!again) std::abort();
    std::vector<std::string> expected;
    for (const auto& identifier : identifiers)
        if (identifier != removed) expected.push_back(identifier);
    if (again->extensionIdentifiers() != expected) std::abort();
    if (identifiers.front() != removed && again->settingsForExtension(identifiers.front())->enabled()) std::abort();
    readAsAScanDoes(*again);
    return 0;
}
