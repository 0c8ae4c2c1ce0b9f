// BVMountedTrashesScanTask: the user's trash on one mounted volume, which other users may write
// to too. On the macos layout it is ".Trashes/UID"; on the linux layout the freedesktop
// per-volume trashes: "$topdir/.Trash/UID" (only while ".Trash" is a folder with the sticky bit,
// not a link) and "$topdir/.Trash-UID", each used only when it and its "files" and "info"
// folders (info may be missing) are folders owned by the user, none a link; their "files"
// folders are listed. An item owned by someone else is never offered. The result is one group
// entity whose value is the volume, holding every item of those trashes (autoselected), or
// nothing when they hold nothing. BVMountedTrashesScanTasksFactory makes one task per cleanable
// volume: a volume that is browsable, local and writable, mounted where the layout mounts
// removable volumes ("/Volumes/" on macos, compared ignoring case; "/media/USER/" and
// "/run/media/USER/" on linux, under the root prefix). `scan` runs on one scan-queue thread;
// the factory may be used from any thread.
#pragma once

#include "ScanningService/CoreScanning/BVScanSwitches.h"
#include <sys/types.h>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/FileSystem/BVMountedVolumes.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "ScanningService/CoreScanning/BVScanResult.h"
#include "TrashAndMediaJunkModule/Trash/BVItemOwnership.h"

inline constexpr const char* BVTrashBinScanIdentifierMounted = "BVTrashBinScanIdentifierMounted";

class BVMountedTrashesScanTask : public BVScanTask, public BVProgressReporting {
public:
    // `uid` is the user whose trash it is; `ownership` answers who owns the folders on the way.
    BVMountedTrashesScanTask(std::string volumeURL, BVFileManagerPtr fileManager, BVLayout layout, uid_t uid,
                             std::shared_ptr<const BVItemOwnership> ownership, BVScanSwitches switches = {});

    const std::string& volumeURL() const { return volumeURL_; }
    std::string identifier() const override { return BVTrashBinScanIdentifierMounted; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;
    // The folders whose items are the user's trash, those that pass the checks above.
    std::vector<std::string> trashFolders() const;

private:
    bool isOwnedFolder(const std::string& path) const;
    bool isUsersTrash(const std::string& trash) const;  // the trash folder and its files and info

    std::string volumeURL_;
    BVFileManagerPtr fileManager_;
    BVLayout layout_;
    uid_t uid_;
    std::shared_ptr<const BVItemOwnership> ownership_;
    BVScanSwitches switches_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
};

class BVMountedTrashesScanTasksFactory {
public:
    BVMountedTrashesScanTasksFactory(std::shared_ptr<BVMountedVolumes> volumes, std::shared_ptr<const BVPaths> paths,
                                     std::string userName, uid_t uid, BVFileManagerPtr fileManager,
                                     std::shared_ptr<const BVItemOwnership> ownership, BVScanSwitches switches = {});

    // The name of the user this process runs as (the volume folders are named after it).
    static std::string currentUserName();
    bool isCleanableVolume(const BVVolume& volume) const;
    std::vector<BVScanTaskPtr> tasks() const;

private:
    std::shared_ptr<BVMountedVolumes> volumes_;
    std::shared_ptr<const BVPaths> paths_;
    std::string userName_;
    uid_t uid_;
    BVFileManagerPtr fileManager_;
    std::shared_ptr<const BVItemOwnership> ownership_;
    BVScanSwitches switches_;
};
