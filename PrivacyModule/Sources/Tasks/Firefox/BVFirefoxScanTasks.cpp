/*
 * Turns the browser's stores into entries for the privacy scan. Each makeItems fetches its rows
 * and adds the row count to the progress's pending units. It then builds models under one group
 * named by the task's identifier and stops early when advance() says so. Each group gets a closure
 * that captures the controller (for logins, the profile path and paths), so a later clean of
 * chosen entries builds its clean task on the same store. Cookies and history share groupRows;
 * downloads and form values make one model per row; logins come from a JSON file grouped by host.
 */
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxScanTasks.h"

#include <cerrno>
#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxCleanTasks.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxModels.h"
#include "PrivacyModule/Sources/Tools/BVURLText.h"

namespace {

// A missing column gives an empty string rather than an error, so callers treat absent and empty
// alike.
std::string text(const BVPrivacyRow& row, const char* key) {
    auto found = row.find(key);
    return found == row.end() ? std::string() : found->second.stringValue();
}

// Rows grouped by `key(row)` into models of type M, in the order each key is first met.
template <class M, class Key>
std::vector<std::shared_ptr<M>> groupRows(const BVPrivacyRows& rows, Key key, const std::function<bool(const std::string&)>& advance,
                                          const std::shared_ptr<BVRemovalDependenciesFetcher>& fetcher, bool skipEmpty) {
    // models keeps first-seen order for the result; byKey only finds an existing model, since
    // iterating a std::map would reorder by key.
    std::vector<std::shared_ptr<M>> models;
    std::map<std::string, std::shared_ptr<M>> byKey;
    for (const auto& row : rows) {
        std::string k = key(row);
        // advance gets the row's "url" when it has one, else the key. It is called for every row,
        // even one skipped below, so progress matches the pending count the caller added.
        bool go = advance(text(row, "url").empty() ? k : text(row, "url"));
        // With skipEmpty, a row whose key is empty is counted but belongs to no model.
        if (!(skipEmpty && k.empty())) {
            // operator[] inserts a null pointer for a new key, so a null model means the key is
            // met for the first time. Example: keys a, b, a give two models, a with two records
            // and then b.
            auto& model = byKey[k];
            if (!model) {
                model = std::make_shared<M>(k);
                model->setRemovalDependenciesFetcher(fetcher);
                models.push_back(model);
            }
            model->addRecord(row);
        }
        // The break comes after the row is recorded, so the row on which advance says stop is
        // still included.
        if (!go) break;
    }
    return models;
}

}  // namespace

// A URL with no host keeps the empty host unless its scheme is "file", which maps to "localhost".
// History groups rows with an empty host under the empty key, because it does not skip empty keys.
std::string BVFirefoxHistoryHost(const std::string& url) {
    std::string host = BVURLText::host(url);
    if (host.empty() && BVURLText::scheme(url) == "file") return "localhost";
    return host;
}

BVFirefoxCookiesScanTask::BVFirefoxCookiesScanTask(std::shared_ptr<BVFirefoxCookiesController> controller, std::vector<std::string> bundleIDs,
                                                   BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierFirefoxCookies, "BVFirefoxCookiesScanTask", std::move(bundleIDs), std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVFirefoxCookiesScanTask::makeItems(BVError* error) {
    // The shared_ptr is copied into a local so the lambda holds the controller by value. This
    // keeps the controller alive as long as the group and avoids capturing this.
    auto controller = controller_;
    auto group = std::make_shared<BVGenericPrivacyGroupModel>(identifier(), [controller](const std::vector<BVEntityPtr>& entries) {
        return std::make_shared<BVFirefoxCookiesCleanTask>(BVEntriesOfType<BVFirefoxCookiesModel>(entries), controller);
    });
    // On failure the controller fills error, and returning nullopt passes that failure to the base
    // scan task.
    auto rows = controller_->fetchCookiesWithError(error);
    if (!rows) return std::nullopt;
    // Pending units are added before grouping, one per row, including rows that grouping will
    // skip.
    computableProgress()->addPendingUnitsCount(rows->size());
    // Cookies without a host are counted in the progress but not listed.
    auto models = groupRows<BVFirefoxCookiesModel>(*rows, [](const BVPrivacyRow& r) { return text(r, "host"); },
                                                   [this](const std::string& p) { return advance(p); }, dependenciesFetcher(), true);
    for (const auto& m : models) group->addChild(m);
    return std::vector<BVEntityPtr>{group};
}

BVFirefoxBrowsingHistoryScanTask::BVFirefoxBrowsingHistoryScanTask(std::shared_ptr<BVFirefoxBrowsingHistoryController> controller,
                                                                   std::vector<std::string> bundleIDs, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory, "BVFirefoxBrowsingHistoryScanTask", std::move(bundleIDs),
                        std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVFirefoxBrowsingHistoryScanTask::makeItems(BVError* error) {
    auto controller = controller_;
    auto group = std::make_shared<BVGenericPrivacyGroupModel>(identifier(), [controller](const std::vector<BVEntityPtr>& entries) {
        return std::make_shared<BVFirefoxBrowsingHistoryCleanTask>(BVEntriesOfType<BVFirefoxBrowsingHistoryModel>(entries), controller);
    });
    auto rows = controller_->fetchBrowsingHistoryItemsWithError(error);
    if (!rows) return std::nullopt;
    computableProgress()->addPendingUnitsCount(rows->size());
    // Rows with no host are not skipped here: they form one model whose key is empty.
    auto models = groupRows<BVFirefoxBrowsingHistoryModel>(*rows, [](const BVPrivacyRow& r) { return BVFirefoxHistoryHost(text(r, "url")); },
                                                           [this](const std::string& p) { return advance(p); }, dependenciesFetcher(), false);
    for (const auto& m : models) group->addChild(m);
    return std::vector<BVEntityPtr>{group};
}

BVFirefoxDownloadsHistoryScanTask::BVFirefoxDownloadsHistoryScanTask(std::shared_ptr<BVFirefoxDownloadsHistoryController> controller,
                                                                     std::vector<std::string> bundleIDs, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory, "BVFirefoxDownloadsHistoryScanTask", std::move(bundleIDs),
                        std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVFirefoxDownloadsHistoryScanTask::makeItems(BVError* error) {
    auto controller = controller_;
    auto group = std::make_shared<BVGenericPrivacyGroupModel>(identifier(), [controller](const std::vector<BVEntityPtr>& entries) {
        return std::make_shared<BVFirefoxDownloadsHistoryCleanTask>(BVEntriesOfType<BVFirefoxDownloadsHistoryModel>(entries), controller);
    });
    auto rows = controller_->fetchDownloadsWithError(error);
    if (!rows) return std::nullopt;
    computableProgress()->addPendingUnitsCount(rows->size());
    // There is no grouping, so two rows with the same URL stay separate entries.
    for (const auto& row : *rows) {
        auto model = std::make_shared<BVFirefoxDownloadsHistoryModel>(row);
        model->setRemovalDependenciesFetcher(dependenciesFetcher());
        group->addChild(model);
        // advance is called after the model is added, so the row on which it says stop is kept.
        if (!advance(text(row, "url"))) break;
    }
    return std::vector<BVEntityPtr>{group};
}

BVFirefoxAutofillItemsScanTask::BVFirefoxAutofillItemsScanTask(std::shared_ptr<BVFirefoxAutofillItemsController> controller,
                                                               std::vector<std::string> bundleIDs, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierFirefoxAutofillValues, "BVFirefoxAutofillItemsScanTask", std::move(bundleIDs),
                        std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVFirefoxAutofillItemsScanTask::makeItems(BVError* error) {
    auto controller = controller_;
    auto group = std::make_shared<BVGenericPrivacyGroupModel>(identifier(), [controller](const std::vector<BVEntityPtr>& entries) {
        return std::make_shared<BVFirefoxAutofillItemsCleanTask>(BVEntriesOfType<BVFirefoxAutofillItemsModel>(entries), controller);
    });
    auto rows = controller_->fetchAutofillValuesWithError(error);
    if (!rows) return std::nullopt;
    computableProgress()->addPendingUnitsCount(rows->size());
    for (const auto& row : *rows) {
        auto model = std::make_shared<BVFirefoxAutofillItemsModel>(row);
        model->setRemovalDependenciesFetcher(dependenciesFetcher());
        group->addChild(model);
        // Form values report their field name to progress, not the stored value.
        if (!advance(text(row, "fieldname"))) break;
    }
    return std::vector<BVEntityPtr>{group};
}

BVFirefoxSavedPasswordsScanTask::BVFirefoxSavedPasswordsScanTask(std::optional<std::string> profilePath,
                                                                 std::shared_ptr<const BVPaths> paths, std::vector<std::string> bundleIDs,
                                                                 BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierFirefoxSavedPasswords, "BVFirefoxSavedPasswordsScanTask", std::move(bundleIDs),
                        std::move(switches)),
      profilePath_(std::move(profilePath)),
      paths_(std::move(paths)) {}

std::optional<std::vector<BVEntityPtr>> BVFirefoxSavedPasswordsScanTask::makeItems(BVError* error) {
    // The path and paths are copied so the clean closure owns them, and a fresh BVJSONReader is
    // built from paths when the clean runs.
    auto profile = profilePath_;
    auto paths = paths_;
    auto group = std::make_shared<BVGenericPrivacyGroupModel>(identifier(), [profile, paths](const std::vector<BVEntityPtr>& entries) {
        return std::make_shared<BVFirefoxSavedPasswordsCleanTask>(BVEntriesOfType<BVFirefoxSavedPasswordsModel>(entries), profile,
                                                                  BVJSONReader(paths));
    });
    // Without a profile the result is an empty group, not an error.
    if (!profile) return std::vector<BVEntityPtr>{group};
    std::string path = BVFileIO::appendPathComponent(*profile, "logins.json");
    BVError problem;
    auto document = BVJSONReader(paths_).readJsonAtPath(path, &problem);
    if (!document) {
        // A profile without saved logins has no such file.
        if (problem.posixCode() == ENOENT) return std::vector<BVEntityPtr>{group};
        // Any failure other than a missing file is passed out through error, and the task fails.
        BVSetError(error, problem);
        return std::nullopt;
    }
    // A document that is not an object, or has no "logins" key, gives a null JSON value. That
    // fails is_array below and yields an empty group rather than an error.
    const auto logins = document->is_object() && document->contains("logins") ? (*document)["logins"] : nlohmann::ordered_json();
    if (!logins.is_array()) return std::vector<BVEntityPtr>{group};
    // Every element is counted, malformed ones too, since each one gets exactly one advance call.
    computableProgress()->addPendingUnitsCount(logins.size());
    // Unlike groupRows, models go straight into the group when first met, so the group keeps
    // first-seen order and the map only finds existing hosts.
    std::map<std::string, std::shared_ptr<BVFirefoxSavedPasswordsModel>> byHost;
    for (const auto& login : logins) {
        bool go = true;
        // An element without a string "hostname" belongs to no model but still advances progress,
        // reported with the file's path.
        if (login.is_object() && login.contains("hostname") && login["hostname"].is_string()) {
            std::string url = login["hostname"].get<std::string>();
            // Logins whose hostname has no host part all share one model under the empty host.
            std::string host = BVURLText::host(url);
            auto& model = byHost[host];
            if (!model) {
                model = std::make_shared<BVFirefoxSavedPasswordsModel>(host);
                model->setRemovalDependenciesFetcher(dependenciesFetcher());
                group->addChild(model);
            }
            model->addRecord(login);
            go = advance(url);
        } else {
            go = advance(path);
        }
        if (!go) break;
    }
    return std::vector<BVEntityPtr>{group};
}

// The names are relative to the profile path. How they are matched, and what a missing one means,
// is decided by BVPrivacyFilesTask.
std::shared_ptr<BVPrivacyFilesTask> BVFirefoxLastSessionTabsTask(const std::string& profilePath, std::vector<std::string> bundleIDs,
                                                                 BVFileManagerPtr fileManager, BVScanSwitches switches) {
    return std::make_shared<BVPrivacyFilesTask>(BVPrivacyModuleScanIdentifierFirefoxLastSessionTabs, profilePath,
                                                std::vector<std::string>{"sessionstore.js", "sessionstore.bak", "sessionstore.jsonlz4",
                                                                         "sessionstore-backups"},
                                                std::move(bundleIDs), std::move(fileManager), std::move(switches));
}
