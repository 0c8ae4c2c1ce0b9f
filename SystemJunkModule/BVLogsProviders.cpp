/*
 * Implements the log-area providers. Each scanningPaths replaces the output vector with candidate
 * paths and returns false only when a listed folder cannot be read. The folder providers list one
 * folder through the file manager and drop the two system stores. The store providers offer their
 * single path when lstat finds it. The quarantine provider delegates to BVQuarantine, which names
 * stores only on the macos layout.
 */
#include "SystemJunkModule/BVLogsProviders.h"

#include <sys/stat.h>

#include "SystemJunkModule/BVSystemJunkSupport.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

std::vector<std::string> BVQuarantine::downloadsLogsURLs() const {
    // Any other layout, or a layout without a user preferences folder, yields an empty list rather
    // than an error.
    if (paths_->layout() != BVLayout::macos) return {};
    auto preferences = paths_->folder(BVFolder::userPreferences);
    if (!preferences) return {};
    return {*preferences + "/com.apple.LaunchServices.QuarantineEventsV2", *preferences + "/com.apple.LaunchServices.QuarantineEvents"};
}

BVLogsPathsProviderPtr BVFolderLogsProvider::localLogsProvider(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager) {
    auto folder = paths->folder(BVFolder::localLogs);
    return std::make_shared<BVFolderLogsProvider>(folder, std::move(paths), std::move(fileManager));
}

BVLogsPathsProviderPtr BVFolderLogsProvider::userLogsProvider(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager) {
    auto folder = paths->folder(BVFolder::userLogs);
    return std::make_shared<BVFolderLogsProvider>(folder, std::move(paths), std::move(fileManager));
}

bool BVFolderLogsProvider::scanningPaths(std::vector<std::string>& paths, BVError* error) const {
    paths.clear();
    // An absent or non-directory folder is not a failure: the output stays empty and the call
    // reports success.
    if (!folder_ || !fileManager_->isDirectoryAtPath(*folder_)) return true;
    std::vector<std::string> children;
    if (!fileManager_->contentsOfDirectoryAtPath(*folder_, children, error)) return false;
    // On linux the journal lives in /var/log: it is offered as the diagnostics store, which the
    // agent vacuums; deleting its files one by one under the running journal would corrupt it.
    auto diagnostics = paths_->folder(BVFolder::diagnosticsLogs);
    auto asl = paths_->folder(BVFolder::aslLogs);
    // Each child is moved into the output unless it equals one of the two store paths. A store the
    // layout lacks is nullopt, which matches no child.
    for (auto& child : children)
        if (child != diagnostics && child != asl) paths.push_back(std::move(child));
    return true;
}

bool BVSandboxLogsProvider::scanningPaths(std::vector<std::string>& paths, BVError*) const {
    // Listing problems are not reported: a null error pointer is passed on, and this call always
    // succeeds.
    paths = BVSystemJunk::containerContents(*fileManager_, paths_->folder(BVFolder::sandboxContainer),
                                            BVSystemJunk::containerLogsSubpath(paths_->layout()), nullptr);
    return true;
}

bool BVQuarantineLogsProvider::scanningPaths(std::vector<std::string>& paths, BVError*) const {
    paths = quarantine_.downloadsLogsURLs();
    return true;
}

BVLogsPathsProviderPtr BVStoreLogsProvider::diagnosticLogsProvider(const BVPaths& paths) {
    return std::make_shared<BVStoreLogsProvider>(paths.folder(BVFolder::diagnosticsLogs));
}

BVLogsPathsProviderPtr BVStoreLogsProvider::appleLogsProvider(const BVPaths& paths) {
    return std::make_shared<BVStoreLogsProvider>(paths.folder(BVFolder::aslLogs));
}

bool BVStoreLogsProvider::scanningPaths(std::vector<std::string>& paths, BVError*) const {
    paths.clear();
    struct stat st {};
    // lstat rather than stat, so a store that is a symbolic link counts as present even when its
    // target is missing.
    if (store_ && lstat(store_->c_str(), &st) == 0) paths.push_back(*store_);
    return true;
}
