// BVCacheScanTask: offers the direct children of one caches folder, each as a file entity, or,
// for a folder the knowledge base marks for deep search, as a group of that folder's own
// children. The concrete tasks differ only in their folder, scanner and identifier:
// system caches (all users), user caches, the Darwin per-user cache folder and the caches
// inside every sandbox container. A task is built for one scan and runs once on one scan-queue
// thread; its progress may be read from any thread.
#pragma once

#include <optional>

#include "Foundation/Core/BVComputableProgress.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "ScanningService/CoreScanning/Predicates/BVPredicate.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"

class BVCacheScanTask : public BVScanTask, public BVProgressReporting {
public:
    // Made without the switches of a run, it scans for real.
    BVCacheScanTask(std::optional<std::string> cachesDirectory, BVFileManagerPtr fileManager,
                    BVJunkKnowledgeBasePtr knowledgeBase, BVPrivilegedReaderPtr reader, BVScanSwitches switches = {});

    std::string identifier() const override { return "BVSystemJunkScanIdentifierCache"; }
    BVProgressPtr progress() const override { return progress_; }
    const std::optional<std::string>& cachesDirectoryURL() const { return cachesDirectory_; }
    // Folders another task offers: a child that is one of them is left to it, a child that
    // holds one is shown by its other contents (as a deep-searched folder).
    void setFoldersOfferedElsewhere(std::vector<std::string> folders) { offeredElsewhere_ = std::move(folders); }
    // Cache folders are emptied rather than removed: the folder stays with its owner, group and
    // mode, which the program (or the package) that made it relies on. The linux layout's way.
    void setKeepsFolders(bool keeps) { keepsFolders_ = keeps; }
    BVScanResultPtr scan() override;

protected:
    // The candidates: the folder's direct children (none when the layout has no such folder).
    virtual std::vector<std::string> contentOfCachesDirectoryURL();
    virtual const char* canonicalName() const { return "BVCacheScanTask"; }

    const BVFileManagerPtr& fileManager() const { return fileManager_; }
    const std::shared_ptr<BVComputableProgress>& computableProgress() const { return progress_; }
    const BVJunkKnowledgeBasePtr& knowledgeBase() const { return knowledgeBase_; }
    // True when every candidate is shown by its contents (the folder itself is never offered).
    virtual bool offersContentsOnly() const { return false; }
    // What makes the group of a folder shown by its contents (a plain group when none).
    virtual BVSystemJunk::BVFolderGroupMaker groupMakerFor(const std::string&) const { return nullptr; }
    const BVPrivilegedReaderPtr& reader() const { return reader_; }

private:
    std::optional<std::string> cachesDirectory_;
    BVFileManagerPtr fileManager_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
    BVJunkKnowledgeBasePtr knowledgeBase_;
    BVPrivilegedReaderPtr reader_;
    BVScanSwitches switches_;
    std::vector<std::string> offeredElsewhere_;
    bool keepsFolders_ = false;
};

// On the linux layout only the cache folders the rules name as filling again by themselves
// (regenerating caches, directly in the caches folder or one level down) are offered, each by
// its contents: packages own the folders of /var/cache, and most of what they keep there (the
// password checker's dictionaries, compiled security profiles, a display manager's choices) is
// not rebuilt until something breaks. On the live system the package manager's downloaded
// archives, when the rules offer them, are a BVPackageArchivesModel: taken whole, apt empties them.
class BVSystemCachesScanTask : public BVCacheScanTask {
public:
    using BVCacheScanTask::BVCacheScanTask;
    static BVScanTaskPtr task(const BVEnvironment& environment);
    std::string identifier() const override { return "BVSystemJunkScanIdentifierSystemCache"; }
    void setRegeneratingOnly(bool only) { regeneratingOnly_ = only; }
    // The folder apt-get clean empties; none under a root prefix, whose archives are not the
    // ones the live system's apt would empty.
    void setPackageArchivesFolder(std::optional<std::string> folder) { packageArchivesFolder_ = std::move(folder); }

protected:
    std::vector<std::string> contentOfCachesDirectoryURL() override;
    bool offersContentsOnly() const override { return regeneratingOnly_; }
    BVSystemJunk::BVFolderGroupMaker groupMakerFor(const std::string& folder) const override;
    const char* canonicalName() const override { return "BVSystemCachesScanTask"; }

private:
    bool regeneratingOnly_ = false;
    std::optional<std::string> packageArchivesFolder_;
};

class BVUserCachesScanTask : public BVCacheScanTask {
public:
    using BVCacheScanTask::BVCacheScanTask;
    static BVScanTaskPtr task(const BVEnvironment& environment);
    std::string identifier() const override { return "BVSystemJunkScanIdentifierUserCache"; }

protected:
    const char* canonicalName() const override { return "BVUserCachesScanTask"; }
};

class BVDarwinUserCachesScanTask : public BVCacheScanTask {
public:
    using BVCacheScanTask::BVCacheScanTask;
    static BVScanTaskPtr task(const BVEnvironment& environment);
    std::string identifier() const override { return "BVSystemJunkScanIdentifierDarwinUserCache"; }

protected:
    const char* canonicalName() const override { return "BVDarwinUserCachesScanTask"; }
};

// `cachesDirectory` is the folder of the containers; each container's caches folder is listed.
class BVSandboxContainersCachesScanTask : public BVCacheScanTask {
public:
    BVSandboxContainersCachesScanTask(std::optional<std::string> containersFolder, BVFileManagerPtr fileManager,
                                      BVJunkKnowledgeBasePtr knowledgeBase,
                                      BVPrivilegedReaderPtr reader, BVLayout layout, BVScanSwitches switches = {})
        : BVCacheScanTask(std::move(containersFolder), std::move(fileManager), std::move(knowledgeBase), std::move(reader),
                          std::move(switches)),
          layout_(layout) {}
    static BVScanTaskPtr task(const BVEnvironment& environment);
    std::string identifier() const override { return "BVSystemJunkScanIdentifierSandboxContainersCache"; }

protected:
    std::vector<std::string> contentOfCachesDirectoryURL() override;
    const char* canonicalName() const override { return "BVSandboxContainersCachesScanTask"; }

private:
    BVLayout layout_;
};
