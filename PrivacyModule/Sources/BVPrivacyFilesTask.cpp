/*
 * Lists a client's trace files as one privacy group. Fixed names, plus the entries of a folder
 * that match each prefix, are resolved under the account folder. Each existing regular file or
 * folder becomes a dated, sized file entry carrying the task's dependencies fetcher. Progress
 * counts every name, whether or not it exists.
 */
#include "PrivacyModule/Sources/BVPrivacyFilesTask.h"

#include <unistd.h>

#include "Foundation/Core/BVFileIO.h"

BVPrivacyFilesTask::BVPrivacyFilesTask(std::string identifier, std::string accountPath, std::vector<std::string> fileNames,
                                       std::vector<std::string> dependenciesBundleIDs, BVFileManagerPtr fileManager,
                                       BVScanSwitches switches)
    : BVPrivacyScanTask(identifier, "BVPrivacyFilesTask", std::move(dependenciesBundleIDs), std::move(switches)),
      accountPath_(std::move(accountPath)),
      fileNames_(std::move(fileNames)),
      fileManager_(std::move(fileManager)) {}

std::optional<std::vector<BVEntityPtr>> BVPrivacyFilesTask::makeItems(BVError*) {
    auto group = std::make_shared<BVPrivacyGroupModel>(identifier());
    std::vector<std::string> names = fileNames_;
    for (const auto& prefix : namePrefixes_) {
        // The leading slash makes a bare prefix split cleanly: "Sessions/Session_" gives folder
        // "Sessions" and start "Session_", while "Session_" alone gives an empty folder, meaning
        // the account folder itself.
        std::string folder = BVFileIO::parentPath("/" + prefix).substr(1), start = BVFileIO::lastPathComponent(prefix);
        for (const auto& child : fileManager_->contentsOfDirectoryAtURL(BVFileIO::appendPathComponent(accountPath_, folder), nullptr,
                                                                        BVDirectoryEnumerationSkipsHiddenFiles)) {
            std::string name = BVFileIO::lastPathComponent(child);
            // rfind at 0 is a prefix test; the stored name stays relative to the account folder.
            if (name.rfind(start, 0) == 0) names.push_back(BVFileIO::appendPathComponent(folder, name));
        }
    }
    computableProgress()->addPendingUnitsCount(names.size());
    // Removing a name needs write access to its folder.
    bool deletable = ::access(accountPath_.c_str(), W_OK | X_OK) == 0;
    for (const auto& name : names) {
        std::string path = BVFileIO::appendPathComponent(accountPath_, name);
        auto identity = deletable ? fileManager_->identityAtPath(path, nullptr) : std::nullopt;
        // Links and other file types are skipped.
        if (identity && (identity->isRegularFile() || identity->isDirectory())) {
            BVDate date{identity->birthSeconds > 0 ? double(identity->birthSeconds) : -62135769600.0};
            // Folders are sized by walking their contents; files by allocated bytes rather than
            // logical length.
            uint64_t size = identity->isDirectory() ? fileManager_->itemSizeAtPath(path) : identity->allocatedBytes;
            auto file = BVPrivacyFileModel::modelWithPath(path, size, date);
            file->setRemovalDependenciesFetcher(dependenciesFetcher());
            group->addChild(file);
        }
        // When advance answers false the listing stops early, and the group built so far is still
        // returned.
        if (!advance(path)) break;
    }
    // One group is answered in every case, even an empty one, and the error pointer is left
    // untouched.
    return std::vector<BVEntityPtr>{group};
}
