/*
 * Turns one entry of the system log folder into an offered entity: a file becomes a log model, and
 * a folder becomes a group of the models found beneath it. entityForPath checks what the path is
 * and hands it to fileEntity or folderEntity. folderEntity recurses into child folders up to a
 * fixed depth and calls fileEntity for every other child. A file held open by a process, or one
 * whose name is not a rotated name, becomes a current-log model with a localized reason; only a
 * rotated copy that no process holds gets a plain log model, preselected as the knowledge base
 * says.
 */
#include "SystemJunkModule/BVSystemLogsOffer.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "SystemJunkModule/BVLogModel.h"
#include "SystemJunkModule/BVLogRotation.h"

namespace {

// Log folders nest a few levels at most (a service's folder, its per-instance folders).
constexpr int kDeepestFolder = 8;

// Looks up the reason in the user's language, with the key itself as the fallback text when no
// translation exists.
std::string reason(const char* key) { return BVLocalizedString("SystemJunkModule", key, key); }

}  // namespace

BVSystemLogsOffer::BVSystemLogsOffer(BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase, BVPredicatePtr ignore,
                                     std::shared_ptr<const BVPaths> paths, std::set<BVFileKey> openFiles)
    : fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      ignore_(std::move(ignore)),
      paths_(std::move(paths)),
      openFiles_(std::move(openFiles)) {}

BVEntityPtr BVSystemLogsOffer::entityForPath(const std::string& path, uint64_t size, BVComputableProgress& progress) const {
    // No identity (the entry is gone or cannot be read) means nothing is offered.
    auto identity = fileManager_->identityAtPath(path, nullptr);
    if (!identity) return nullptr;
    // A folder starts at depth 0. The size argument is used only for a file, because children
    // inside a folder are sized by their own allocated bytes.
    if (identity->isDirectory()) return folderEntity(path, *identity, progress, 0);
    return fileEntity(path, *identity, size);
}

BVEntityPtr BVSystemLogsOffer::fileEntity(const std::string& path, const BVFileIdentity& identity, uint64_t size) const {
    // A link is not a log (Debian's /var/log/README points at documentation), nor is a socket
    // or a device.
    if (!identity.isRegularFile() || size == 0) return nullptr;
    auto item = std::make_shared<BVLogItem>(path, *paths_, std::vector<std::string>{});
    BVEntityPtr model;
    // The open-file set taken at construction is matched by device and inode, so a file opened
    // through another link to the same inode still counts as open.
    if (openFiles_.count({identity.device, identity.inode}))
        model = std::make_shared<BVCurrentLogModel>(item, size, reason("LogReason.Open"), fileManager_);
    else if (!BVLogRotation::isRotatedName(BVFileIO::lastPathComponent(path)))
        model = std::make_shared<BVCurrentLogModel>(item, size, reason("LogReason.Current"), fileManager_);
    else
        model = std::make_shared<BVLogModel>(item, size, knowledgeBase_->shouldSelectItem(path), fileManager_);
    // The ignore strategy and the dependencies fetcher are both keyed on the file's path,
    // whichever model was chosen.
    BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
    model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
    return model;
}

BVEntityPtr BVSystemLogsOffer::folderEntity(const std::string& path, const BVFileIdentity& identity, BVComputableProgress& progress,
                                            int depth) const {
    // The top entry has depth 0, so folders from depth 0 through 8 are entered (nine levels), and
    // anything deeper yields nothing.
    if (depth > kDeepestFolder) return nullptr;
    // Opened as removals open it: a link or a mount on the way refuses the whole folder.
    auto folder = fileManager_->openFolder(path, identity, nullptr);
    std::vector<std::string> names;
    // A folder that cannot be opened or listed yields nothing, not an empty group.
    if (!folder || !folder->childNames(names, nullptr)) return nullptr;
    auto group = BVFileURLSequenceModel::sequenceWithPath(path, false);
    BVSystemJunk::attachIgnoreStrategy(group, knowledgeBase_, path);
    for (const auto& name : names) {
        // Cancelling stops the listing but keeps the children already added, so a partial group
        // can still be returned.
        if (progress.isCancelled()) break;
        std::string child = path + "/" + name;
        if (ignore_->shouldIgnoreObject(child)) continue;
        auto childIdentity = folder->childIdentity(name, nullptr);
        // A child on a different mount than this folder is skipped, so the walk stays on the
        // folder's own filesystem.
        if (!childIdentity || childIdentity->isOtherMountThan(identity)) continue;
        BVEntityPtr entity = childIdentity->isDirectory() ? folderEntity(child, *childIdentity, progress, depth + 1)
                                                           : fileEntity(child, *childIdentity, childIdentity->allocatedBytes);
        if (entity) group->addChild(entity);
    }
    // Empty groups are dropped, so a parent gains a child folder only when that folder holds at
    // least one offered log.
    if (group->children().empty()) return nullptr;
    return group;
}
