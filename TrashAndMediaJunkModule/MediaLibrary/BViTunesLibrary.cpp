/*
 * Finds the media player's library folder and lists what the scans may remove below it and below
 * the home folder: device backups, copied application packages, interrupted downloads, software
 * images and album-artwork cache folders. Every list except backups and software images starts
 * from currentLibraryLocation, which reads the preference files on the first call and caches the
 * answer, a missing library included. The walks go through findBelow, which uses visibleContents
 * and so never lists hidden items.
 */
#include "TrashAndMediaJunkModule/MediaLibrary/BViTunesLibrary.h"

#include <algorithm>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVPlistCodec.h"

BViTunesLibrary::BViTunesLibrary(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager)
    : paths_(std::move(paths)), fileManager_(std::move(fileManager)) {}

const std::vector<std::string>& BViTunesLibrary::affectedAlbumCachesFolders() {
    static const std::vector<std::string> folders = {"Cache", "Remote", "Editorial", "Cloud Purchases", "Cloud", "Generated", "Custom", "Store"};
    return folders;
}

std::optional<std::string> BViTunesLibrary::pathOfFileURL(const std::string& url) {
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    if (rest.starts_with("localhost/")) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(uint8_t(rest[i + 1])) && std::isxdigit(uint8_t(rest[i + 2]))) {
            path += char(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A decoded NUL or ".." would make another path than the one written.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    auto normal = BVFileIO::lexicallyNormalPath(path);
    // The decoded path must already be lexically normal, allowing one trailing slash: "/a/b/"
    // passes as "/a/b", while "/a/../b" normalizes to "/b", differs, and gives none.
    if (!normal || *normal != (path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path)) return std::nullopt;
    return normal;
}

// location_ has two levels: the outer optional records that the lookup already ran, and the inner
// one holds its answer. A failed lookup therefore also stays cached, and the preference files are
// read only once.
std::optional<std::string> BViTunesLibrary::currentLibraryLocation() {
    if (location_) return *location_;
    // Sets the answer to "looked up, not found" before any file is read, so every return below
    // gives either that or a path.
    location_.emplace();
    std::string home = paths_->home();
    for (const char* file : {"/Library/Preferences/com.apple.iApps.plist",
                             "/Library/Containers/com.apple.iApps/Library/Preferences/com.apple.iApps.plist"}) {
        auto plist = BVPlistCodec::decodeFile(home + file);
        if (!plist) continue;
        const auto& recent = (*plist)["iTunesRecentDatabases"].arrayValue();
        // The first preference file with a non-empty recent list decides. If its URL does not
        // parse, the answer is none and the container copy is not tried.
        if (recent.empty()) continue;
        if (auto path = pathOfFileURL(recent.front().stringValue())) *location_ = BVFileIO::parentPath(*path);
        return *location_;
    }
    // Only reached when neither iApps file lists a database. A bookmark is only logged, and the
    // location stays none.
    if (auto plist = BVPlistCodec::decodeFile(home + "/Library/Preferences/com.apple.iTunes.plist")) {
        const BVValue& bookmark = (*plist)["Database Location"];
        if (!bookmark.isNull())
            BVLogger::debug("iTunes library cannot be found:the bookmark cannot be resolved on this system\nURL:(none)");
    }
    return *location_;
}

std::vector<std::string> BViTunesLibrary::albumCachesDirectories() {
    auto location = currentLibraryLocation();
    if (!location) return {};
    std::vector<std::string> folders;
    // One path per name in affectedAlbumCachesFolders, under "Album Artwork". The folders are not
    // checked for existence here.
    for (const auto& name : affectedAlbumCachesFolders()) folders.push_back(*location + "/Album Artwork/" + name);
    return folders;
}

std::vector<std::string> BViTunesLibrary::visibleContents(const std::string& folder) const {
    return fileManager_->contentsOfDirectoryAtURL(folder, nullptr, BVDirectoryEnumerationSkipsHiddenFiles);
}

// Walks `folder` (hidden items skipped, links not entered), collecting what `wanted` accepts.
void BViTunesLibrary::findBelow(const std::string& folder, const std::function<bool(const std::string&)>& wanted,
                                std::vector<std::string>& found) const {
    for (const auto& child : visibleContents(folder)) {
        if (wanted(child)) found.push_back(child);
        // A child is offered to `wanted` before it is walked, so a folder can be both collected
        // and descended into.
        if (fileManager_->isDirectoryAtPath(child)) findBelow(child, wanted, found);
    }
}

std::vector<std::string> BViTunesLibrary::applications() {
    auto location = currentLibraryLocation();
    if (!location) return {};
    std::vector<std::string> items;
    // Three roots are searched in this order. An item already listed is not added again, so the
    // first-seen order is kept.
    for (const auto& folder : {*location + "/iTunes Media", *location, *location + "/iTunes Music"})
        for (const auto& item : visibleContents(folder + "/Mobile Applications"))
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    return items;
}

std::vector<std::string> BViTunesLibrary::downloadURLs() {
    auto location = currentLibraryLocation();
    if (!location) return {};
    std::string downloads = *location + "/iTunes Media/Downloads";
    std::vector<std::string> found;
    // A library without a Downloads folder gives an empty list without walking anything.
    if (!fileManager_->isDirectoryAtPath(downloads)) return found;
    findBelow(downloads, [](const std::string& path) {
        std::string name = BVFileIO::lastPathComponent(path);
        auto dot = name.rfind('.');
        // Only the stem is compared: "download.tmp" and "download" match, and "a.download" does
        // not. A name that starts with its only dot, such as ".download", is compared whole.
        return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) == "download";
    }, found);
    return found;
}

std::vector<std::string> BViTunesLibrary::backupURLs() {
    // Lists every visible entry. Whether each entry is a folder is checked by the backups task.
    return visibleContents(paths_->home() + "/Library/Application Support/MobileSync/Backup");
}

std::vector<std::string> BViTunesLibrary::softwareUpdatesURLs() {
    std::vector<std::string> found;
    findBelow(paths_->home() + "/Library/iTunes",
              [](const std::string& path) { return BVASCIILowercase(BVFileIO::pathExtension(path)) == "ipsw"; }, found);
    return found;
}
