// BVDropboxCacheScanTask: offers the contents of every linked account's ".dropbox.cache"
// folder (the default account's when the info file lists none), one file sequence per
// account holding every non-empty entry of the folder's tree; a cache folder that cannot be
// listed is not offered. Built for one scan, run once on one scan-queue thread; the accounts are
// read at most once.
#pragma once

#include <mutex>

#include "Foundation/Core/BVComputableProgress.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "Foundation/FileSystem/BVFTSFileManager.h"
#include "SystemJunkModule/BVDropbox.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"

class BVDropboxCacheScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVDropboxCacheScanTask(std::shared_ptr<BVDropbox> dropbox, BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase,
                           BVScanSwitches switches = {})
        : dropbox_(std::move(dropbox)),
          fileManager_(std::move(fileManager)),
          knowledgeBase_(std::move(knowledgeBase)),
          switches_(std::move(switches)) {}
    static BVScanTaskPtr task(const BVEnvironment& environment);

    std::string identifier() const override { return "BVSystemJunkScanIdentifierDropboxCache"; }
    BVProgressPtr progress() const override { return progress_; }
    // The fetched accounts, or the one default account when none are found.
    const std::vector<BVDropboxAccount>& dropboxAccounts();
    BVScanResultPtr scan() override;

private:
    std::shared_ptr<BVDropbox> dropbox_;
    BVFileManagerPtr fileManager_;
    BVJunkKnowledgeBasePtr knowledgeBase_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
    std::once_flag accountsOnce_;
    std::vector<BVDropboxAccount> accounts_;
};
