/*
 * Sorts scanned cache items into BVCacheGroupModel groups, one per identifier. An identifier comes
 * from the item's own grouping, a special application's name, or the item's path. A path inside
 * the sandbox containers folder groups by container; any other path groups by its last component.
 * Groups named on the knowledge base's ignore list are skipped. heldPaths_ is shared across all
 * groups, so an item at or below a path that is already held is added only once.
 */
#include "SystemJunkModule/BVCachesContext.h"

#include "Foundation/Core/BVFileIO.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "SystemJunkModule/BVSpecialAppsProvider.h"

namespace {

// An empty result, for an entity with no file URL, makes the item ungroupable by path.
std::string entityPath(const BVEntityPtr& entity) {
    if (auto representable = std::dynamic_pointer_cast<BVURLRepresentableModel>(entity))
        if (auto url = representable->fileURL()) return url->path();
    return {};
}

}  // namespace

BVCachesContext::BVCachesContext(BVJunkKnowledgeBasePtr knowledgeBase, std::optional<std::string> sandboxContainerPath)
    : sandboxContainerPath_(std::move(sandboxContainerPath)), knowledgeBase_(std::move(knowledgeBase)) {}

// With containers "/c", "/c/com.a/Data/Library/Caches" gives "com.a"; outside it,
// "/u/Library/Caches/com.b" gives "com.b".
std::optional<std::string> BVCachesContext::groupIdentifier(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (sandboxContainerPath_ && !sandboxContainerPath_->empty()) {
        std::string prefix = *sandboxContainerPath_;
        // The trailing slash keeps a sibling such as "/cX" from matching "/c".
        if (prefix.back() != '/') prefix += '/';
        if (path.compare(0, prefix.size(), prefix) == 0) {
            std::string rest = path.substr(prefix.size());
            auto slash = rest.find('/');
            std::string container = rest.substr(0, slash);
            // A path that is the prefix itself, ending in a slash, names no container and is
            // dropped.
            if (container.empty()) return std::nullopt;
            return container;
        }
        // The containers folder itself is never a group.
        if (path == *sandboxContainerPath_) return std::nullopt;
    }
    return BVFileIO::lastPathComponent(path);
}

void BVCachesContext::addItem(const BVEntityPtr& item) {
    // A task that knows the applications hands its items already grouped.
    if (auto grouped = std::dynamic_pointer_cast<BVCacheGroupModel>(item)) {
        // Children of an already grouped item are added one by one under that group's identifier,
        // so each still passes the held-path check.
        for (const auto& child : grouped->children()) addItem(child, grouped->identifier());
        return;
    }
    // A cache kept outside the caches folders is shown under its application's name.
    if (auto special = std::dynamic_pointer_cast<BVSpecialApplicationCacheModel>(item)) {
        addItem(item, special->cacheInfo()->applicationName());
        return;
    }
    auto identifier = groupIdentifier(entityPath(item));
    // Items without a path or identifier are dropped.
    if (identifier) addItem(item, *identifier);
}

void BVCachesContext::addItem(const BVEntityPtr& item, const std::string& groupIdentifier) {
    // An ignored identifier drops the item before any group is made.
    if (knowledgeBase_->isIgnoreItem(groupIdentifier)) return;
    std::shared_ptr<BVCacheGroupModel> group;
    for (const auto& candidate : groups_)
        if (candidate->identifier() == groupIdentifier) group = candidate;
    // A group is made only when none with this identifier exists; the search above finds it by
    // comparing identifiers.
    bool created = !group;
    if (created) {
        group = std::make_shared<BVCacheGroupModel>(groupIdentifier);
        BVSystemJunk::attachIgnoreStrategy(group, knowledgeBase_, groupIdentifier);
    }
    // A sequence is flattened so each of its files is checked and held separately.
    if (auto sequence = std::dynamic_pointer_cast<BVFileURLSequenceModel>(item)) {
        for (const auto& file : sequence->files()) addChild(group, file);
    } else {
        addChild(group, item);
    }
    // A new group is kept only if a child was accepted; otherwise a later item creates it again.
    if (created && !group->children().empty()) groups_.push_back(group);
}

void BVCachesContext::addChild(const std::shared_ptr<BVCacheGroupModel>& group, const BVEntityPtr& child) {
    std::string path = entityPath(child);
    if (!path.empty()) {
        // Items with a path that is already held, or lies below a held path, are dropped; items
        // with no path are always added.
        if (isHeld(path)) return;
        heldPaths_.insert(path);
    }
    group->addChild(child);
}

// Walks up the path: "/a/b/c" checks "/a/b/c", then "/a/b", then "/a". The root "/" is never
// checked.
bool BVCachesContext::isHeld(const std::string& path) const {
    // The held path equal to `path` or the nearest one sorting before it that is its ancestor.
    std::string probe = path;
    while (!probe.empty()) {
        if (heldPaths_.count(probe)) return true;
        auto slash = probe.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        probe.resize(slash);
    }
    return false;
}
