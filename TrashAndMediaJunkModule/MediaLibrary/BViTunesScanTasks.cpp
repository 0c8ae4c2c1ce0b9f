/*
 * Runs the five media-library scans over the places a shared BViTunesLibrary lists, turning them
 * into file models checked against the knowledge base for selection and ignoring. The application,
 * download and software-update scans all go through filesResult, which differs only in its filter
 * and ignore key. The backups scan groups folders by the device named in each Info.plist, orders
 * every group by date and preselects only older backups. The caches scan collects the artwork
 * folders under one sequence model. Each scan first asks the switches for an early result.
 */
#include "TrashAndMediaJunkModule/MediaLibrary/BViTunesScanTasks.h"

#include <algorithm>
#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/Predicates/BVURLIterator.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BViTunesModels.h"

namespace {

// Gives none when the plist could not be read or when the key does not hold a date.
std::optional<BVDate> dateIn(const std::optional<BVValue>& plist, const char* key) {
    return plist ? (*plist)[key].dateValue() : std::nullopt;
}

struct DatedBackup {
    std::string folder;
    std::optional<BVDate> date;  // as the backup records it
    double sorting;              // seconds since 1970
};

// When the backup was made: its recorded date, else when its folder last changed; a backup
// with neither counts as the oldest.
double sortingDate(const std::string& folder, const std::optional<BVDate>& recorded, const BVFileManager& fileManager) {
    // A recorded date wins, and the folder's modification time is used only without one.
    if (recorded) return recorded->secondsSince1970;
    auto identity = fileManager.identityAtPath(folder, nullptr);
    // -1e300 places an undated, unreadable backup last in the newest-first order.
    if (!identity) return -1e300;
    return double(identity->modificationSeconds) + identity->modificationNanoseconds / 1e9;
}

}  // namespace

// Turns each item into a URL and lets the iterator enumerate them, using `keep` on paths as its
// filter. Each (url, size) it reports becomes a file model that the knowledge base may preselect,
// with its ignore key taken from `ignoreValue`.
BVScanResultPtr BViTunesScanTask::filesResult(const std::vector<std::string>& items, const std::function<bool(const std::string&)>& keep,
                                              const std::function<std::string(const std::string&)>& ignoreValue) {
    std::vector<BVURLPtr> urls;
    for (const auto& item : items) urls.push_back(BVURL::fileURLWithPath(item));
    std::vector<BVEntityPtr> models;
    BVURLIterator iterator(*fileManager_, progress_, [&](const BVURLPtr& url) { return keep(url->path()); });
    iterator.enumerate(urls, [&](const BVURLPtr& url, uint64_t size) {
        auto model = BVFileModel::modelWithPath(url->path(), size, knowledgeBase_->shouldSelectItem(url->path()));
        BVBaseIgnoreStrategy::attach(model, knowledgeBase_, ignoreValue(url->path()));
        models.push_back(model);
    });
    return BVScanResult::resultWithIdentifier(identifier(), models);
}

BVScanResultPtr BViTunesBackupsTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, "BViTunesBackupsTask")) return early;
    // A backup is a folder; anything else in the backups folder is not one. The list names a
    // backup by its folder's name or its path.
    std::vector<std::string> backups;
    for (const auto& url : library_->backupURLs())
        if (fileManager_->isDirectoryAtPath(url) && !knowledgeBase_->isIgnoreItem(BVFileIO::lastPathComponent(url)) &&
            !knowledgeBase_->isIgnoreItem(url))
            backups.push_back(url);
    // Two units per backup: one when its Info.plist is read and one when it is measured.
    progress_->addPendingUnitsCount(2 * backups.size());

    // The map keeps one list per device, and groups come out in the map's key order. Each entry
    // keeps its parsed Info.plist so it is not read again.
    std::map<BViTunesBackupDevice, std::vector<std::pair<std::string, std::optional<BVValue>>>> byDevice;
    std::vector<std::string> broken;
    for (const auto& backup : backups) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
        progress_->addUnitsCount(1);
        auto info = BVPlistCodec::decodeFile(backup + "/Info.plist");
        // An Info.plist that cannot be read, or one without a device name, makes the backup
        // broken.
        std::string name = info ? (*info)["Device Name"].stringValue() : "";
        if (!name.empty()) {
            BViTunesBackupDevice device{name, (*info)["Product Type"].stringValue()};
            // A backup of an ignored device is dropped whole and is never measured.
            if (!knowledgeBase_->isIgnoreItem(device.uniqueID())) byDevice[device].emplace_back(backup, info);
        } else if (!knowledgeBase_->isIgnoreItem(BViTunesBrokenBackupsKey)) {
            broken.push_back(backup);
        }
    }

    std::vector<BVEntityPtr> groups;
    auto measured = [&](const std::string& backup) {
        progress_->sleepThreadWhilePaused();
        uint64_t size = fileManager_->itemSizeAtPath(backup);
        progress_->setPath(backup);
        progress_->addSize(size);
        progress_->addUnitsCount(1);
        return size;
    };
    for (auto& [device, list] : byDevice) {
        std::vector<DatedBackup> dated;
        for (const auto& [backup, info] : list) {
            // Status.plist's "Date" is preferred, and Info.plist's "Last Backup Date" is used only
            // without it.
            auto date = dateIn(BVPlistCodec::decodeFile(backup + "/Status.plist"), "Date");
            if (!date) date = dateIn(info, "Last Backup Date");
            dated.push_back({backup, date, sortingDate(backup, date, *fileManager_)});
        }
        // Newest first. Every backup as new as the newest is kept: of two backups with the same
        // date neither is known to be the older.
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.sorting > b.sorting; });
        auto group = BViTunesBackupGroup::groupForDevice(device);
        BVBaseIgnoreStrategy::attach(group, knowledgeBase_, device.uniqueID());
        // Backups are measured here, one at a time, so a cancellation leaves the group with the
        // backups measured so far. The group is still added below.
        for (const auto& [backup, date, sorting] : dated) {
            if (progress_->isCancelled()) break;
            // With sorting values 10, 10 and 5, the first two are both latest and only the third
            // can be preselected.
            bool latest = sorting == dated.front().sorting;
            auto model = std::make_shared<BViTunesBackup>(backup, measured(backup), !latest && knowledgeBase_->shouldSelectItem(backup), latest, date);
            BVBaseIgnoreStrategy::attach(model, knowledgeBase_, BVFileIO::lastPathComponent(backup));
            group->addChild(model);
        }
        groups.push_back(group);
    }
    if (!broken.empty()) {
        auto group = BViTunesBackupGroup::groupForDevice(std::nullopt);
        BVBaseIgnoreStrategy::attach(group, knowledgeBase_, BViTunesBrokenBackupsKey);
        for (const auto& backup : broken) {
            if (progress_->isCancelled()) break;
            // Offered, never ticked: an Info.plist that cannot be read does not prove the backup
            // useless, and it may be the only copy of a device's data.
            auto model = std::make_shared<BViTunesBackup>(backup, measured(backup), false, false, std::nullopt);
            BVBaseIgnoreStrategy::attach(model, knowledgeBase_, BVFileIO::lastPathComponent(backup));
            group->addChild(model);
        }
        groups.push_back(group);
    }
    return BVScanResult::resultWithIdentifier(identifier(), groups);
}

BVScanResultPtr BViTunesApplicationsTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, "BViTunesApplicationsTask")) return early;
    return filesResult(
        library_->applications(),
        [&](const std::string& path) { return BVFileIO::pathExtension(path) == "ipa" && !knowledgeBase_->isIgnoreItem(path); },
        [](const std::string& path) { return path; });
}

BVScanResultPtr BViTunesDownloadsTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, "BViTunesDownloadsTask")) return early;
    // Files the player holds open are read once, before the walk, and every download is checked
    // against that set.
    auto open = usage_->filesUsedByProcessBundleIdentifier("com.apple.iTunes");
    return filesResult(
        library_->downloadURLs(),
        [&](const std::string& path) {
            // A download is dropped when it is held open, or when it or its folder is ignored.
            return !open.count(path) && !knowledgeBase_->isIgnoreItem(path) && !knowledgeBase_->isIgnoreItem(BVFileIO::parentPath(path));
        },
        [](const std::string& path) { return BVFileIO::parentPath(path); });
}

BVScanResultPtr BViTunesSoftwareUpdatesTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, "BViTunesSoftwareUpdatesTask")) return early;
    return filesResult(
        library_->softwareUpdatesURLs(), [&](const std::string& path) { return !knowledgeBase_->isIgnoreItem(path); },
        [](const std::string& path) { return path; });
}

BVScanResultPtr BViTunesCachesTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, "BViTunesCachesTask")) return early;
    // An ignored artwork cache skips the walk entirely.
    if (knowledgeBase_->isIgnoreItem(BViTunesArtworkCachesKey)) return BVScanResult::emptyResultWithIdentifier(identifier());
    // The sequence starts at size 0, and the children added below make up its content.
    auto sequence = std::make_shared<BVFileSequenceModel>(BVValueObject::with(BVValue("Album artwork caches")), 0,
                                                          knowledgeBase_->shouldSelectItem(BViTunesArtworkCachesKey));
    BVBaseIgnoreStrategy::attach(sequence, knowledgeBase_, BViTunesArtworkCachesKey);
    std::vector<BVURLPtr> urls;
    for (const auto& folder : library_->albumCachesDirectories()) urls.push_back(BVURL::fileURLWithPath(folder, true));
    // Only directories pass the filter, and only when neither the directory nor its parent is
    // ignored.
    BVURLIterator iterator(*fileManager_, progress_, [&](const BVURLPtr& url) {
        return fileManager_->isDirectoryAtPath(url->path()) && !knowledgeBase_->isIgnoreItem(url->path()) &&
               !knowledgeBase_->isIgnoreItem(BVFileIO::parentPath(url->path()));
    });
    iterator.enumerate(urls, [&](const BVURLPtr& url, uint64_t size) {
        auto model = BVFileModel::modelWithPath(url->path(), size, knowledgeBase_->shouldSelectItem(url->path()));
        // Each child is ignored by its parent folder, so ignoring it hides that whole cache
        // folder.
        BVBaseIgnoreStrategy::attach(model, knowledgeBase_, BVFileIO::parentPath(url->path()));
        sequence->addChild(model);
    });
    // A group that holds nothing is not offered.
    if (sequence->children().empty()) return BVScanResult::emptyResultWithIdentifier(identifier());
    return BVScanResult::resultWithIdentifier(identifier(), {sequence});
}
