/*
 * Finds the client's cache folder from its prefs file. The prefs text is read up to a size limit.
 * A quoted value is looked for after "storage.last-location=" and then after "storage.location=".
 * On a read failure or an unusable value the default folder is used instead.
 */
#include "SystemJunkModule/BVSpotify.h"

#include <unistd.h>

#include <memory>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"

namespace {
// 4 << 20 is 4 MiB, the most of the prefs file that is read.
constexpr size_t kMaximumPrefsBytes = 4 << 20;

// Returns the text between the quote that directly follows the first occurrence of marker and the
// next quote. For example, with marker "k=", the text k="/a/b" gives "/a/b". An absent marker
// gives none.
std::optional<std::string> quotedValueAfter(const std::string& text, const std::string& marker) {
    std::string opening = marker + "\"";
    auto start = text.find(opening);
    if (start == std::string::npos) return std::nullopt;
    start += opening.size();
    auto end = text.find('"', start);
    if (end == std::string::npos) return std::string();  // found, but not closed
    return text.substr(start, end - start);
}
}  // namespace

std::shared_ptr<BVSpotify> BVSpotify::spotify(const BVPaths& paths) {
    if (paths.layout() == BVLayout::macos) {
        std::string support = paths.home() + "/Library/Application Support/Spotify";
        return std::make_shared<BVSpotify>(support + "/prefs", support + "/PersistentCache/Storage");
    }
    return std::make_shared<BVSpotify>(paths.home() + "/.config/spotify/prefs", paths.home() + "/.cache/spotify/Storage");
}

std::optional<std::string> BVSpotify::persistentStorageLocation() const {
    // A missing prefs file gives none rather than the default, so the caller offers nothing at
    // all.
    if (access(prefsFile_.c_str(), F_OK) != 0) return std::nullopt;
    std::string text;
    BVError error;
    // A read failure, unlike a missing file, is logged and still yields the default folder.
    if (!BVFileIO::readFile(prefsFile_, text, kMaximumPrefsBytes, &error)) {
        BVLogger::error("Failed to read " + prefsFile_ + " with error " + error.localizedDescription());
        return defaultStorage_;
    }
    auto location = quotedValueAfter(text, "storage.last-location=");
    // The second key is tried only when the first is absent. An unclosed or empty last-location
    // value gives an empty string, which leads to the default even when storage.location is set.
    if (!location) location = quotedValueAfter(text, "storage.location=");
    // The location comes from another program's file and ends up offered for removal: only an
    // absolute path is taken.
    if (!location || location->empty() || location->front() != '/') return defaultStorage_;
    return location;
}
