/*
 * Gives the cache info its equality and fills the provider's two lists once, from fixed places on
 * the macos layout.
 */
#include "SystemJunkModule/BVSpecialAppsProvider.h"

#include "Foundation/Core/BVFileIO.h"

// Equality ignores the application name, matching hash, which uses only the path. Two infos with
// the same folder but different names count as the same cache.
bool BVSpecialApplicationCacheInfo::isEqual(const BVObject& other) const {
    auto* o = dynamic_cast<const BVSpecialApplicationCacheInfo*>(&other);
    return o && o->cachePath_ == cachePath_;
}

BVSpecialApplicationCacheModel::BVSpecialApplicationCacheModel(BVSpecialApplicationCacheInfoPtr info, uint64_t size, bool autoselected)
    : BVFolderModel(BVURL::fileURLWithPath(info->cachePath(), true), size, autoselected), info_(std::move(info)) {}

BVSpecialAppsProvider::BVSpecialAppsProvider(const BVPaths& paths, const BVFileManager& fileManager) {
    // For any other layout both lists stay empty, so the tasks built from them find nothing.
    if (paths.layout() != BVLayout::macos) return;
    userApps_.push_back(std::make_shared<BVSpecialApplicationCacheInfo>(
        "Adobe Premier Pro Media Cache", paths.home() + "/Library/Application Support/Adobe/Common/Media Cache Files"));
    std::string history = paths.systemPath("/Library/SystemMigration/History");
    for (const auto& entry : fileManager.contentsOfDirectoryAtURL(history, nullptr, BVDirectoryEnumerationNone)) {
        std::string name = BVFileIO::lastPathComponent(entry);
        // Entries without the "Migration-" prefix are passed over. The break below stops at the
        // first match, so "Migration-A" and "Migration-B" give one cache.
        if (!name.starts_with("Migration-")) continue;
        systemApps_.push_back(std::make_shared<BVSpecialApplicationCacheInfo>(
            "System Migration Cache", history + "/" + name + "/QuarantineRoot/private/var/db/dyld"));
        break;
    }
}
