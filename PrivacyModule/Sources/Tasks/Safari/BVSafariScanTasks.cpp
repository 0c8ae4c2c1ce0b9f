/*
 * Turns each Safari store into one group entity whose children are the found items. Each makeItems
 * adds pending progress units per row, entry or cookie (one unit for local storage) and calls
 * advance per item; when advance returns false the loop stops and the partial group is still
 * returned as a success. History, cookies and local storage are grouped by key through
 * OrderedModels, which creates a child the first time its key is met and attaches it to the group
 * at once. Every model created carries the task's dependencies fetcher.
 */
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariScanTasks.h"

#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariModels.h"
#include "PrivacyModule/Sources/Tools/BVURLText.h"

namespace {

// The entries of a map kept in the order their keys were first met.
template <class M>
struct OrderedModels {
    // The map is only for lookup; the order shown comes from addChild being called when a key is
    // first created.
    std::map<std::string, std::shared_ptr<M>> byKey;
    template <class Make>
    std::shared_ptr<M> get(const std::string& key, Make make, const std::shared_ptr<BVTreeEntity>& group) {
        // operator[] inserts a null pointer for a new key, so make runs once per key. For example,
        // keys "a", "b", "a" call make twice, and the group's children are a then b.
        auto& model = byKey[key];
        if (!model) {
            model = make();
            group->addChild(model);
        }
        return model;
    }
};

// Joins the split birth time into fractional seconds: 10 seconds and 500000000 nanoseconds give
// 10.5.
BVDate birthDate(const BVFileIdentity& identity) { return BVDate{double(identity.birthSeconds) + identity.birthNanoseconds / 1e9}; }

}  // namespace

BVSafariBrowsingHistoryTask::BVSafariBrowsingHistoryTask(std::shared_ptr<BVSafariBrowsingHistoryDataController> controller,
                                                         std::vector<std::string> bundleIDs, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierSafariBrowsingHistory, "BVSafariBrowsingHistoryTask", std::move(bundleIDs),
                        std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVSafariBrowsingHistoryTask::makeItems(BVError* error) {
    auto group = std::make_shared<BVSafariBrowsingHistoryGroupModel>(identifier(), controller_);
    auto rows = controller_->fetchVisitsHistoryWithError(error);
    if (!rows) {
        // A missing statement finds nothing; a store that cannot be read is the error.
        if (controller_->databaseController()->error()) return std::nullopt;
        return std::vector<BVEntityPtr>{group};
    }
    // Units are counted for every row, including rows skipped below, because advance is called
    // once per row.
    computableProgress()->addPendingUnitsCount(rows->size());
    OrderedModels<BVSafariBrowsingHistoryModel> sites;
    for (const auto& row : *rows) {
        auto id = row.find("id"), url = row.find("url"), time = row.find("visit_time"), title = row.find("title");
        // The link is read before validation so that advance gets a label even for a rejected row.
        // The label is empty when there is no url.
        std::string link = url == row.end() ? std::string() : url->second.stringValue();
        // A row is kept only with an integer id, a string url and a numeric visit_time. Other rows
        // are skipped silently.
        if (id != row.end() && id->second.isInteger() && url != row.end() && url->second.isString() && time != row.end() &&
            time->second.isNumber()) {
            std::string site = title == row.end() ? std::string() : title->second.stringValue();
            if (site.empty()) site = BVURLText::host(link);
            // Sites are keyed by display text, so pages with the same title share one model even
            // across different hosts.
            auto model = sites.get(site, [&] {
                auto m = std::make_shared<BVSafariBrowsingHistoryModel>(site);
                m->setRemovalDependenciesFetcher(dependenciesFetcher());
                return m;
            }, group);
            // visit_time is stored in the BVDate as the raw double the database returned.
            model->addRecord({id->second.int64Value(), link, BVDate{time->second.doubleValue()}});
        }
        if (!advance(link)) break;
    }
    return std::vector<BVEntityPtr>{group};
}

BVSafariDownloadsHistoryTask::BVSafariDownloadsHistoryTask(std::shared_ptr<BVSafariDownloadsHistoryDataController> controller,
                                                           std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                           std::vector<std::string> bundleIDs, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierSafariDownloadsHistory, "BVSafariDownloadsHistoryTask", std::move(bundleIDs),
                        std::move(switches)),
      controller_(std::move(controller)),
      paths_(std::move(paths)),
      fileManager_(std::move(fileManager)) {}

std::optional<std::vector<BVEntityPtr>> BVSafariDownloadsHistoryTask::makeItems(BVError* error) {
    auto group = std::make_shared<BVSafariDownloadsHistoryGroupModel>(identifier(), controller_);
    // The fetch error is kept locally and only passed on once the list is known to exist.
    BVError problem;
    auto history = controller_->fetchDownloadsHistoryWithError(&problem);
    if (!history) {
        // No download list is nothing to show; one that cannot be read is the error.
        if (!fileManager_->fileExistsAtPath(controller_->downloadsPath())) return std::vector<BVEntityPtr>{group};
        BVSetError(error, problem);
        return std::nullopt;
    }
    computableProgress()->addPendingUnitsCount(history->size());
    for (const auto& entry : *history) {
        // The DownloadEntryPostPath value is preferred when it is a string. With neither key
        // present the path is empty and the entry is skipped.
        std::string path = entry["DownloadEntryPostPath"].isString() ? entry["DownloadEntryPostPath"].stringValue()
                                                                    : entry["DownloadEntryPath"].stringValue();
        // Tilde expansion lets the path be looked up on disk and named by its last component.
        path = paths_->expandTilde(path);
        if (!path.empty() && entry["DownloadEntryIdentifier"].isString()) {
            // The entry's own date comes first. Failing that, the file's birth time is used, but
            // only when birthSeconds is positive. An entry with neither date is dropped, though
            // progress still advances.
            std::optional<BVDate> date = entry["DownloadEntryDateAddedKey"].dateValue();
            if (!date)
                if (auto identity = fileManager_->identityAtPath(path, nullptr); identity && identity->birthSeconds > 0) date = birthDate(*identity);
            if (date) {
                // The whole entry dictionary is kept in the model so the clean can match it in the
                // list it writes back.
                auto model = std::make_shared<BVSafariDownloadsHistoryModel>(entry.dictionaryValue(), BVFileIO::lastPathComponent(path), *date);
                model->setRemovalDependenciesFetcher(dependenciesFetcher());
                group->addChild(model);
            }
        }
        if (!advance(path)) break;
    }
    return std::vector<BVEntityPtr>{group};
}

BVSafariCookiesTask::BVSafariCookiesTask(BVHTTPCookieStoragePtr storage, std::vector<std::string> bundleIDs, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierSafariCookies, "BVSafariCookiesTask", std::move(bundleIDs), std::move(switches)),
      storage_(std::move(storage)) {}

std::optional<std::vector<BVEntityPtr>> BVSafariCookiesTask::makeItems(BVError*) {
    auto group = std::make_shared<BVPrivacyGroupModel>(identifier());
    // A missing store gives an empty group, not an error.
    if (!storage_) return std::vector<BVEntityPtr>{group};
    auto cookies = storage_->cookies();
    computableProgress()->addPendingUnitsCount(cookies.size());
    OrderedModels<BVSafariCookiesModel> domains;
    for (const auto& cookie : cookies) {
        // A cookie is kept only with a domain and a "Created" property. Domains containing
        // BVPrivacyMakerWebDomain anywhere, subdomains included, are left out.
        if (!cookie.domain.empty() && cookie.properties.count("Created") && cookie.domain.find(BVPrivacyMakerWebDomain) == std::string::npos) {
            domains.get(cookie.domain, [&] {
                auto m = std::make_shared<BVSafariCookiesModel>(cookie.domain, storage_);
                m->setRemovalDependenciesFetcher(dependenciesFetcher());
                return m;
            }, group)->addCookie(cookie);
        }
        if (!advance(cookie.domain)) break;
    }
    return std::vector<BVEntityPtr>{group};
}

std::optional<std::string> BVSafariLocalStorageSite(const std::string& relativePath) {
    std::string name = BVFileIO::lastPathComponent(relativePath);
    if (BVFileIO::pathExtension(name) != "localstorage") return std::nullopt;
    // The whole relative path is searched, so a matching folder name also excludes the file.
    if (relativePath.find(BVPrivacyMakerWebDomain) != std::string::npos || relativePath.find("file__") != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at every "_", keeping empty parts: "a__b" gives "a", "", "b".
    for (size_t at; (at = name.find('_', start)) != std::string::npos; start = at + 1) parts.push_back(name.substr(start, at - start));
    parts.push_back(name.substr(start));
    if (parts.size() < 2) return std::nullopt;
    // Current names lead with the origin's scheme; the site is the host after it.
    if (parts.size() >= 3 && (parts[0] == "http" || parts[0] == "https")) return parts[1];
    return parts[0];
}

BVSafariLocalStorageTask::BVSafariLocalStorageTask(std::string safariFolder, BVFileManagerPtr fileManager, std::vector<std::string> bundleIDs,
                                                   BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierSafariLocalStorage, "BVSafariLocalStorageTask", std::move(bundleIDs), std::move(switches)),
      safariFolder_(std::move(safariFolder)),
      fileManager_(std::move(fileManager)) {}

std::optional<std::vector<BVEntityPtr>> BVSafariLocalStorageTask::makeItems(BVError*) {
    auto group = std::make_shared<BVPrivacyGroupModel>(identifier());
    // One unit covers the whole walk, and advance runs once at the end with its result ignored, so
    // progress does not move during the walk.
    computableProgress()->addPendingUnitsCount(1);
    std::string root = BVFileIO::appendPathComponent(safariFolder_, "LocalStorage");
    OrderedModels<BVPrivacyFilesGroupModel> sites;
    // An explicit stack makes the walk depth-first. Folders more than 16 levels below the root are
    // not entered.
    std::vector<std::pair<std::string, int>> pending{{root, 0}};
    // Cancellation is checked only between folders, so a folder that has been started is finished.
    while (!pending.empty() && !computableProgress()->isCancelled()) {
        auto [folder, depth] = pending.back();
        pending.pop_back();
        // Listing errors are not requested, so an unreadable folder simply yields no children.
        for (const auto& child : fileManager_->contentsOfDirectoryAtURL(folder, nullptr, BVDirectoryEnumerationNone)) {
            auto identity = fileManager_->identityAtPath(child, nullptr);
            // Entries whose identity cannot be read are skipped, as are entries that are neither
            // folders nor regular files.
            if (!identity) continue;
            if (identity->isDirectory()) {
                if (depth < 16) pending.push_back({child, depth + 1});
                continue;
            }
            if (!identity->isRegularFile()) continue;
            // Stripping the root and its separator means the site check sees only the path below
            // LocalStorage.
            auto site = BVSafariLocalStorageSite(child.substr(root.size() + 1));
            if (!site) continue;
            // Size is the allocated bytes, and the date is the file's birth time.
            auto file = BVPrivacyFileModel::modelWithPath(child, identity->allocatedBytes, birthDate(*identity));
            file->setRemovalDependenciesFetcher(dependenciesFetcher());
            sites.get(*site, [&] {
                auto m = std::make_shared<BVPrivacyFilesGroupModel>(*site);
                m->setRemovalDependenciesFetcher(dependenciesFetcher());
                return m;
            }, group)->addFile(file);
        }
    }
    advance(root);
    return std::vector<BVEntityPtr>{group};
}
