/*
 * Clears logs by emptying or deleting them through a BVFileRemover. For a file, remove checks the
 * item's current identity and then truncates or removes it. For a folder, it opens the folder
 * once, treats each direct child the same way, and gathers the errors and freed bytes into one
 * result. removalAction gives the main choice in advance, and openFiles supplies the files held
 * open by processes, which are emptied rather than removed. fromJSONDictionary decodes a canned
 * entity whose remove reports only its recorded outcome.
 */
#include "SystemJunkModule/BVLogModel.h"

#include <algorithm>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPOSIXFileManager.h"

#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

bool BVLogModel::isEmptiedInPlace(const std::string& path) {
    // The extension is compared in lowercase, so "Sys.LOG" counts.
    std::string extension = BVASCIILowercase(BVFileIO::pathExtension(path));
    return extension == "log" || extension == "txt";
}

BVRemovalAction BVLogModel::removalAction() const {
    // An item without a path has nothing to empty, so it is shown as a removal, and remove returns
    // an empty result for it.
    if (!item_ || item_->url().empty()) return BVRemovalAction::Remove;
    // A folder is always shown as emptied: the folder stays while its children go.
    return isEmptiedOnly() || isEmptiedInPlace(item_->url()) || fileManager_->isDirectoryAtPath(item_->url()) ? BVRemovalAction::Empty
                                                                                                         : BVRemovalAction::Remove;
}

std::set<BVFileKey> BVLogModel::openFiles() const {
    // Without a source set by setFilesInUse, the open files are read from the host's processes at
    // each call.
    return filesInUse_ ? filesInUse_->filesInUse() : BVProcOpenFiles().filesInUse();
}

BVRemovalResultPtr BVLogModel::remove(BVFileRemover& remover) {
    auto self = shared_from_this();
    if (!item_ || item_->url().empty()) return BVRemovalResult::emptyResultWithModel(self);
    const std::string& path = item_->url();
    BVError error;
    // The identity is taken now, at removal, not at scan time; it gives the kind and the device
    // and inode.
    auto identity = fileManager_->identityAtPath(path, &error);
    if (!identity) {
        if (error.posixCode() == ENOENT) return BVRemovalResult::emptyResultWithModel(self);  // already gone: nothing freed
        return BVRemovalResult::failedResultWithModel(self, error);
    }
    // clearError wraps a failed report in this domain with the given code, keeping the report's
    // description and, when the report carries one, its underlying error's domain and code.
    auto clearError = [](const BVRemoverReport& report, int64_t code) {
        return BVError(BVLogModelDomain, code,
                       BVDictionary{{BVLocalizedDescriptionKey, BVValue(report.description())},
                                    {BVUnderlyingErrorKey, report.error ? BVValue(BVDictionary{{"domain", BVValue(report.error->domain())},
                                                                                                {"code", BVValue(report.error->code())}})
                                                                        : BVValue()}});
    };
    if (!identity->isDirectory()) {
        // Open files are matched by device and inode, so a file is found whatever path the process
        // opened it by.
        bool emptied = isEmptiedOnly() || isEmptiedInPlace(path) || openFiles().count({identity->device, identity->inode});
        auto report = emptied ? remover.emptyFile(path) : remover.removeItem(path);
        if (!report.succeeded)
            return BVRemovalResult::failedResultWithModel(self, clearError(report, emptied ? BVLogModelErrorTruncate : BVLogModelErrorRemove));
        return BVRemovalResultFromReport(self, report);
    }
    // A folder of logs: each entry treated so, relative to the folder opened once (a folder
    // swapped for a link or another folder since it was listed is refused as a whole).
    auto folder = remover.openFolder(path, &error);
    std::vector<std::string> names;
    // If the folder cannot be opened or listed, the whole entity fails with that error.
    if (!folder || !folder->childNames(names, &error)) return BVRemovalResult::failedResultWithModel(self, error);
    std::vector<BVError> errors;
    uint64_t freed = 0;
    bool measured = true;  // false once a removal could not tell (a debug switch)
    // The open files are read once for the whole folder, not once per child.
    auto open = openFiles();
    for (const auto& name : names) {
        auto child = folder->childIdentity(name, nullptr);
        if (!child) continue;  // gone since the listing
        // For a child, only its name and open state decide; a child folder is always removed
        // whole, never emptied.
        bool emptied = !child->isDirectory() && (isEmptiedInPlace(name) || open.count({child->device, child->inode}));
        auto report = emptied ? remover.emptyInFolder(*folder, name) : remover.removeInFolder(*folder, name);
        if (!report.succeeded) errors.push_back(clearError(report, emptied ? BVLogModelErrorTruncate : BVLogModelErrorRemove));
        // A folder that could not be removed whole still gave back what went of it.
        if (report.freedBytes) freed += *report.freedBytes;
        else measured = false;
    }
    // When some child failed, the freed bytes are given only if every report measured its own,
    // else 0.
    if (!errors.empty()) return std::make_shared<BVRemovalResult>(self, measured ? freed : 0, BVFolderContentsError(errors));
    // When all succeeded but some report could not measure, the entity's scanned size is given
    // instead.
    return std::make_shared<BVRemovalResult>(self, measured ? freed : size(), std::nullopt);
}

BVEntityPtr BVLogModel::fromJSONDictionary(const BVValue& dictionary) {
    auto paths = BVPaths::sharedInstance();
    // The quarantine list is empty, so a decoded item is never of the quarantine kind.
    auto item = std::make_shared<BVLogItem>(dictionary["url"].stringValue(), *paths, std::vector<std::string>{});
    std::optional<std::string> removalError;
    // A removal error is kept only when it is a string; any other value means the canned removal
    // succeeds.
    if (dictionary["removal_error"].isString()) removalError = dictionary["removal_error"].stringValue();
    // A canned entity is decoded without a scan's environment: it reads its log through a file
    // manager on the same paths its item is named by.
    return std::make_shared<BVLogModelJSONModel>(item, dictionary["size"].uint64Value(), dictionary["autoselected"].boolValue(),
                                                 removalError, std::make_shared<BVPOSIXFileManager>(paths));
}

BVRemovalResultPtr BVLogModelJSONModel::remove(BVFileRemover&) {
    if (removalError_)
        return BVRemovalResult::failedResultWithModel(shared_from_this(),
                                                      BVError::withDescription("com.json.removalerror", 0, *removalError_));
    return BVRemovalResult::successfulResultWithModel(shared_from_this());
}

BVEntityPtr BVLogModelFactory::logModelWithItem(const BVLogItemPtr& item, uint64_t size, bool autoselected,
                                                const BVFileManagerPtr& fileManager) const {
    // The base factory makes a plain BVLogModel; since the method is virtual, a subclass can make
    // another entity kind.
    return std::make_shared<BVLogModel>(item, size, autoselected, fileManager);
}
