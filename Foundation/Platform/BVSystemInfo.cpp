/*
 * Answers questions about installed applications and launch files from the disk, reading through
 * BVPaths and the file manager. On the linux layout an application is a .desktop file named by its
 * path. On macos it is a .app folder whose Info.plist gives the identifier and version, together
 * with its volume and its first login-item helper. allFilteredApplications scans the application
 * folders and mounted volumes, and applicationsWithBundleIdentifier filters that scan.
 */
#include "Foundation/Platform/BVSystemInfo.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

std::optional<BVValue> infoPlist(const std::string& bundle) {
    auto info = BVPlistCodec::decodeFile(BVFileIO::appendPathComponent(bundle, "Contents/Info.plist"));
    // A plist that decodes to anything but a dictionary counts as missing.
    if (!info || !info->isDictionary()) return std::nullopt;
    return info;
}

}  // namespace

BVBundleSystemInfo::BVBundleSystemInfo(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager)
    : paths_(std::move(paths)), fileManager_(std::move(fileManager)) {}

std::optional<BVInstalledApplication> BVBundleSystemInfo::applicationByPath(const std::string& path) {
    BVInstalledApplication app;
    app.url = path;
    std::string name = BVFileIO::lastPathComponent(path);
    if (paths_->layout() == BVLayout::linux) {
        if (BVFileIO::pathExtension(name) != "desktop") return std::nullopt;
        // The identifier is the name without ".desktop", eight characters: "editor.desktop" gives
        // "editor".
        app.bundleID = name.substr(0, name.size() - 8);
        return app;
    }
    if (BVFileIO::pathExtension(name) != "app" || !fileManager_->isDirectoryAtPath(path)) return std::nullopt;
    auto info = infoPlist(path);
    if (!info) return std::nullopt;
    app.bundleID = (*info)["CFBundleIdentifier"].stringValue();
    app.version = (*info)["CFBundleShortVersionString"].stringValue();
    std::string volumes = paths_->systemPath("/Volumes");
    if (BVFileIO::isPathInside(path, volumes)) {
        // "/Volumes/Disk/Apps/X.app" gives rest "Disk/Apps/X.app" and volumeURL "/Volumes/Disk",
        // under the root prefix.
        std::string rest = path.substr(volumes.size() + 1);
        app.volumeURL = BVFileIO::appendPathComponent(volumes, rest.substr(0, rest.find('/')));
    }
    // Most bundles have no helpers folder; one that cannot be listed names no helper either.
    std::vector<std::string> helpers;
    if (!fileManager_->contentsOfDirectoryAtPath(BVFileIO::appendPathComponent(path, "Contents/Library/LoginItems"), helpers, nullptr))
        helpers.clear();
    // The first .app helper with a dictionary Info.plist wins; later ones are ignored.
    for (const auto& helper : helpers) {
        if (BVFileIO::pathExtension(helper) != "app") continue;
        if (auto helperInfo = infoPlist(helper)) {
            app.loginItemInfo = helperInfo;
            app.loginItemBundleURL = helper;
            break;
        }
    }
    return app;
}

std::vector<BVInstalledApplication> BVBundleSystemInfo::allFilteredApplications() {
    std::vector<BVInstalledApplication> apps;
    // Only the macos layout is scanned, so on linux this and applicationsWithBundleIdentifier
    // answer nothing.
    if (paths_->layout() != BVLayout::macos) return apps;
    std::vector<std::string> volumeApps;
    for (const auto& volume : fileManager_->contentsOfDirectoryAtURL(paths_->systemPath("/Volumes"), nullptr, 0))
        volumeApps.push_back(BVFileIO::appendPathComponent(volume, "Applications"));
    std::vector<std::optional<std::string>> folders = {paths_->folder(BVFolder::applications), paths_->folder(BVFolder::userApplications)};
    for (const auto& f : volumeApps) folders.push_back(f);
    for (const auto& folder : folders) {
        if (!folder) continue;
        for (const auto& child : fileManager_->contentsOfDirectoryAtURL(*folder, nullptr, 0)) {
            std::vector<std::string> candidates = {child};
            // A child that is not a bundle is opened one level, so bundles kept in a sub-folder
            // are found; deeper ones are not.
            if (BVFileIO::pathExtension(child) != "app")
                candidates = fileManager_->contentsOfDirectoryAtURL(child, nullptr, 0);
            for (const auto& candidate : candidates)
                if (BVFileIO::pathExtension(candidate) == "app")
                    if (auto app = applicationByPath(candidate)) apps.push_back(*app);
        }
    }
    return apps;
}

std::vector<BVInstalledApplication> BVBundleSystemInfo::applicationsWithBundleIdentifier(const std::string& bundleID) {
    std::vector<BVInstalledApplication> out;
    // Each call rescans every folder; nothing is kept between calls.
    for (auto& app : allFilteredApplications())
        if (app.bundleID == bundleID) out.push_back(std::move(app));
    return out;
}

std::vector<std::string> BVBundleSystemInfo::allLaunchFiles() {
    std::string extension = paths_->layout() == BVLayout::linux ? "service" : "plist";
    std::vector<std::string> files;
    auto userFolder = paths_->folder(BVFolder::launchAgentsPath);
    for (const auto& folder : {userFolder, paths_->folder(BVFolder::systemLaunchAgentsPath), paths_->folder(BVFolder::launchDaemonsPath)}) {
        if (!folder) continue;
        // Units are linked into the user's folder (`systemctl --user link`); the unit manager
        // says which of those links it reads through.
        bool linked = paths_->layout() == BVLayout::linux && folder == userFolder;
        for (const auto& path : fileManager_->contentsOfDirectoryAtURL(*folder, nullptr, 0)) {
            if (BVFileIO::pathExtension(path) != extension) continue;
            auto identity = fileManager_->identityAtPath(path, nullptr);
            // Only regular files count, except that links in the user's folder are kept on linux.
            if (identity && (identity->isRegularFile() || (linked && identity->isLink()))) files.push_back(path);
        }
    }
    return files;
}
