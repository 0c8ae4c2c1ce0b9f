// libFuzzer target for the recent-items list (XBEL): the bytes are written as the list in a
// temporary folder (removed when the run ends), read, and the first item removed. Reading and
// removing never crash, and a removal leaves every other item and only those.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "PrivacyModule/Sources/Tools/Finder/BVXBELRecentItems.h"

namespace {

// Made once and never destroyed, so that it is still there when the folder is removed at exit.
const std::string& folder() {
    static const std::string* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "BVXBELFuzzer.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return new std::string(pattern);
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/recently-used.xbel";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    } else {
        std::abort();
    }
    auto paths = std::make_shared<const BVPaths>(BVLayout::linux, folder());
    BVXBELRecentItems list(path, paths);
    const auto kind = BVSharedFileListKind::RecentDocuments;
    auto before = list.snapshot(kind);
    if (before.empty()) return 0;
    const std::string gone = before.front().identifier;
    if (auto error = list.removeItem(kind, before.front())) std::abort();
    size_t kept = 0;
    for (const auto& item : before) kept += item.identifier == gone ? 0 : 1;
    auto after = list.snapshot(kind);
    if (after.size() != kept) std::abort();
    for (const auto& item : after)
        if (item.identifier == gone) std::abort();
    return 0;
}
