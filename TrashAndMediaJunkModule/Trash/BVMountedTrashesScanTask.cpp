/*
 * Finds the current user's trash folders on one mounted volume and lists their items, keeping only
 * those the user owns; the factory chooses which mounted volumes get a task. scan asks
 * trashFolders for the folders that pass the ownership checks and lists them through
 * BVTrashListing. It then drops foreign items and groups the rest under an entity for the volume.
 * Every owner and type question goes through the shared BVItemOwnership.
 */
#include "TrashAndMediaJunkModule/Trash/BVMountedTrashesScanTask.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include "TrashAndMediaJunkModule/Trash/BVTrashListing.h"

namespace {

// Prefixes end in "/", so "/Volumes/" matches "/Volumes/USB" but neither "/VolumesX" nor
// "/Volumes/" itself; strncasecmp compares only the prefix's length.
bool beginsWith(const std::string& path, const std::string& prefix, bool ignoringCase) {
    if (path.size() <= prefix.size()) return false;  // the folder itself is not a volume of it
    return ignoringCase ? ::strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) == 0
                        : path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

BVMountedTrashesScanTask::BVMountedTrashesScanTask(std::string volumeURL, BVFileManagerPtr fileManager, BVLayout layout,
                                                   uid_t uid, std::shared_ptr<const BVItemOwnership> ownership,
                                                   BVScanSwitches switches)
    : volumeURL_(std::move(volumeURL)),
      fileManager_(std::move(fileManager)),
      layout_(layout),
      uid_(uid),
      ownership_(std::move(ownership)),
      switches_(std::move(switches)) {}

bool BVMountedTrashesScanTask::isOwnedFolder(const std::string& path) const {
    auto found = ownership_->ownershipAtPath(path);
    // A missing or unreadable item, anything whose own mode is not a folder, or one owned by
    // another user fails.
    return found && found->isDirectory() && found->owner == uid_;
}

bool BVMountedTrashesScanTask::isUsersTrash(const std::string& trash) const {
    if (!isOwnedFolder(trash) || !isOwnedFolder(trash + "/files")) return false;
    // The records may be missing (items without them are still the user's), never someone else's.
    std::string info = trash + "/info";
    return !fileManager_->fileExistsAtPath(info) || isOwnedFolder(info);
}

std::vector<std::string> BVMountedTrashesScanTask::trashFolders() const {
    std::string uid = std::to_string(uid_);
    // On macos the per-user folder itself is the trash and is listed whole, with no files or info
    // check.
    if (layout_ == BVLayout::macos) {
        std::string trash = volumeURL_ + "/.Trashes/" + uid;
        return isOwnedFolder(trash) ? std::vector<std::string>{trash} : std::vector<std::string>{};
    }
    std::vector<std::string> folders;
    // The shared ".Trash" holds one trash per user only when nobody can remove or rename
    // another's: without the sticky bit (or as a link) it is not a trash at all.
    auto shared = ownership_->ownershipAtPath(volumeURL_ + "/.Trash");
    if (shared && shared->isDirectory() && shared->isSticky() && isUsersTrash(volumeURL_ + "/.Trash/" + uid))
        folders.push_back(volumeURL_ + "/.Trash/" + uid + "/files");
    // Both linux trashes may be returned; each contributes only its files folder.
    if (isUsersTrash(volumeURL_ + "/.Trash-" + uid)) folders.push_back(volumeURL_ + "/.Trash-" + uid + "/files");
    return folders;
}

BVScanResultPtr BVMountedTrashesScanTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_)) return early;
    auto items = BVTrashListing::contentsOfTrashFolders(trashFolders(), *fileManager_, progress_);
    // Items inside the user's trash may still belong to others; those, and items whose owner
    // cannot be read, are left out.
    std::erase_if(items, [&](const BVURLPtr& item) {
        auto found = ownership_->ownershipAtPath(item->path());
        return !found || found->owner != uid_;
    });
    // The group's value is the volume folder, with a starting size of zero.
    auto group = std::make_shared<BVFileURLSequenceModel>(BVURL::fileURLWithPath(volumeURL_, true), uint64_t(0), true);
    return BVScanResult::resultWithIdentifier(identifier(), BVTrashListing::groupOfItems(group, items, *fileManager_, progress_));
}

std::string BVMountedTrashesScanTasksFactory::currentUserName() {
    // Uses the real user id; with no password entry the name is empty, and isCleanableVolume then
    // refuses every linux volume.
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    return {};
}

BVMountedTrashesScanTasksFactory::BVMountedTrashesScanTasksFactory(std::shared_ptr<BVMountedVolumes> volumes,
                                                                   std::shared_ptr<const BVPaths> paths,
                                                                   std::string userName, uid_t uid,
                                                                   BVFileManagerPtr fileManager,
                                                                   std::shared_ptr<const BVItemOwnership> ownership,
                                                                   BVScanSwitches switches)
    : volumes_(std::move(volumes)),
      paths_(std::move(paths)),
      userName_(std::move(userName)),
      uid_(uid),
      fileManager_(std::move(fileManager)),
      ownership_(std::move(ownership)),
      switches_(std::move(switches)) {}

bool BVMountedTrashesScanTasksFactory::isCleanableVolume(const BVVolume& v) const {
    // Hidden, unbrowsable, non-local or read-only volumes are refused on either layout.
    if (v.isHidden || !v.isBrowsable || !v.isLocal || v.isReadOnly) return false;
    if (paths_->layout() == BVLayout::macos) return beginsWith(v.path, paths_->systemPath("/Volumes") + "/", true);
    if (userName_.empty()) return false;
    // Under the root prefix, "/media/USER/stick" matches but "/media/USER" alone does not, and
    // case counts here.
    return beginsWith(v.path, paths_->systemPath("/media/" + userName_) + "/", false) ||
           beginsWith(v.path, paths_->systemPath("/run/media/" + userName_) + "/", false);
}

std::vector<BVScanTaskPtr> BVMountedTrashesScanTasksFactory::tasks() const {
    std::vector<BVScanTaskPtr> tasks;
    // All tasks share the factory's file manager, ownership reader and switches.
    for (const auto& v : volumes_->mountedVolumes())
        if (isCleanableVolume(v))
            tasks.push_back(std::make_shared<BVMountedTrashesScanTask>(v.path, fileManager_, paths_->layout(), uid_, ownership_, switches_));
    return tasks;
}
