// BVMailTrashScanTask: the trash mailbox of one mail account. The result is a mailbox entity
// (none when the mailbox holds no message) holding one entity per message file (".emlx" or
// ".emlxpart"), each removing itself together with its downloaded attachments
// ("../../Attachments/ID/PART/FILE" beside the message, ID being the message file's name
// without its extension), which are its children. BVMailTrashScanTasksFactory makes one task
// per enabled IMAP account that has a trash mailbox. `scan` runs on one scan-queue thread.
#pragma once

#include "ScanningService/CoreScanning/BVScanSwitches.h"
#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/Platform/BVMailBox.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

inline constexpr const char* BVTrashBinScanIdentifierMail = "BVTrashBinScanIdentifierMail";

class BVMailTrashScanTask : public BVScanTask, public BVProgressReporting {
public:
    BVMailTrashScanTask(BVMailBoxPtr mailbox, BVFileManagerPtr fileManager, BVScanSwitches switches = {});

    const BVMailBoxPtr& mailbox() const { return mailbox_; }
    std::string identifier() const override { return BVTrashBinScanIdentifierMail; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;

private:
    BVMailBoxPtr mailbox_;
    BVFileManagerPtr fileManager_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

class BVMailTrashScanTasksFactory {
public:
    BVMailTrashScanTasksFactory(std::shared_ptr<BVMailInfo> mailInfo, BVFileManagerPtr fileManager, BVScanSwitches switches = {});
    static bool isEligibleMailbox(const BVMailBox& mailbox);
    std::vector<BVScanTaskPtr> tasks() const;

private:
    std::shared_ptr<BVMailInfo> mailInfo_;
    BVFileManagerPtr fileManager_;
    BVScanSwitches switches_;
};
