/*
 * Implements the Firefox clean tasks. The four database tasks share `BVFirefoxStoreCleanTask` and
 * differ only in two callables: one maps a chosen entity to its rows, and one passes all the rows
 * to a controller. The controller reports which rows changed, and `resultLeavingChanged` uses the
 * same row mapping to mark the entries that hold them. The saved-logins task instead edits the
 * profile's two login files in two passes: it reads, filters and checks the writability of both,
 * and only then writes those that changed.
 */
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxCleanTasks.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "Foundation/Core/BVFileIO.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxScanTasks.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyDatabaseController.h"

namespace {

template <class M>
std::vector<BVEntityPtr> entities(const std::vector<std::shared_ptr<M>>& models) {
    return std::vector<BVEntityPtr>(models.begin(), models.end());
}

template <class M>
BVPrivacyRows rowsOf(const BVEntityPtr& entity) {
    auto model = std::dynamic_pointer_cast<M>(entity);
    return model ? model->records() : BVPrivacyRows{};
}

}  // namespace

BVFirefoxStoreCleanTask::BVFirefoxStoreCleanTask(std::vector<BVEntityPtr> models, RowsOf rowsOf, Remove remove)
    : BVPrivacyCleanTask(std::move(models), {BVFirefoxBundleIdentifier}), rowsOf_(std::move(rowsOf)), remove_(std::move(remove)) {}

BVCleanTaskResultPtr BVFirefoxStoreCleanTask::removeModels() {
    auto progress = computableProgress();
    // Progress counts one unit per chosen entity as its rows are gathered, not one per row.
    progress->addPendingUnitsCount(models().size());
    BVPrivacyRows rows;
    for (const auto& m : models()) {
        // Cancelling stops the gathering, but the rows already gathered are still removed.
        if (progress->isCancelled()) break;
        auto more = rowsOf_(m);
        rows.insert(rows.end(), more.begin(), more.end());
        progress->addUnitsCount(1);
    }
    // When there is nothing to remove, the task succeeds without calling the controller.
    if (rows.empty()) return BVCleanTaskResult::successfulResultForModelsTask(*this);
    BVError error;
    auto changed = remove_(rows, &error);
    // The controller's failure fails the whole task, so no entry is reported as removed.
    if (!changed) return BVCleanTaskResult::failedResultForModelsTask(*this, error);
    // Each entry's row identifiers are matched against the changed rows, so only entries whose
    // rows changed since the scan are reported as left.
    return resultLeavingChanged([this](const BVEntityPtr& m) { return BVPrivacyRowIdentifiers(rowsOf_(m)); }, *changed, "Firefox");
}

BVFirefoxCookiesCleanTask::BVFirefoxCookiesCleanTask(const std::vector<std::shared_ptr<BVFirefoxCookiesModel>>& models,
                                                     std::shared_ptr<BVFirefoxCookiesController> controller)
    : BVFirefoxStoreCleanTask(entities(models), rowsOf<BVFirefoxCookiesModel>,
                              [controller](const BVPrivacyRows& rows, BVError* e) { return controller->removeCookies(rows, e); }) {}

BVFirefoxBrowsingHistoryCleanTask::BVFirefoxBrowsingHistoryCleanTask(const std::vector<std::shared_ptr<BVFirefoxBrowsingHistoryModel>>& models,
                                                                     std::shared_ptr<BVFirefoxBrowsingHistoryController> controller)
    : BVFirefoxStoreCleanTask(entities(models), rowsOf<BVFirefoxBrowsingHistoryModel>,
                              [controller](const BVPrivacyRows& rows, BVError* e) { return controller->removeBrowsingHistoryItems(rows, e); }) {}

// A download entry holds a single row, so it maps to a one-row list.
BVFirefoxDownloadsHistoryCleanTask::BVFirefoxDownloadsHistoryCleanTask(const std::vector<std::shared_ptr<BVFirefoxDownloadsHistoryModel>>& models,
                                                                       std::shared_ptr<BVFirefoxDownloadsHistoryController> controller)
    : BVFirefoxStoreCleanTask(
          entities(models),
          [](const BVEntityPtr& e) {
              auto model = std::dynamic_pointer_cast<BVFirefoxDownloadsHistoryModel>(e);
              return model ? BVPrivacyRows{model->row()} : BVPrivacyRows{};
          },
          [controller](const BVPrivacyRows& rows, BVError* e) { return controller->removeDownloads(rows, e); }) {}

// Autofill entries carry their rows as `autofillItems` rather than `records`.
BVFirefoxAutofillItemsCleanTask::BVFirefoxAutofillItemsCleanTask(const std::vector<std::shared_ptr<BVFirefoxAutofillItemsModel>>& models,
                                                                 std::shared_ptr<BVFirefoxAutofillItemsController> controller)
    : BVFirefoxStoreCleanTask(
          entities(models),
          [](const BVEntityPtr& e) {
              auto model = std::dynamic_pointer_cast<BVFirefoxAutofillItemsModel>(e);
              return model ? model->autofillItems() : BVPrivacyRows{};
          },
          [controller](const BVPrivacyRows& rows, BVError* e) { return controller->removeAutofillValues(rows, e); }) {}

BVFirefoxSavedPasswordsCleanTask::BVFirefoxSavedPasswordsCleanTask(const std::vector<std::shared_ptr<BVFirefoxSavedPasswordsModel>>& models,
                                                                   std::optional<std::string> profilePath, BVJSONReader reader)
    : BVPrivacyCleanTask(entities(models), {BVFirefoxBundleIdentifier}), profilePath_(std::move(profilePath)), reader_(std::move(reader)) {}

BVCleanTaskResultPtr BVFirefoxSavedPasswordsCleanTask::removeModels() {
    // Without a profile path neither file can be located, so the task fails before reading
    // anything.
    if (!profilePath_)
        return BVCleanTaskResult::failedResultForModelsTask(*this, BVError::withDescription(BVPrivacyErrorDomain, 1, "Firefox has no profile"));
    // Chosen logins are kept whole for exact matching in logins.json, and their string guids are
    // kept apart for the backup; a login without a string guid can only be matched in the main
    // file.
    std::vector<nlohmann::ordered_json> chosen;
    std::set<std::string> guids;
    for (const auto& m : models())
        if (auto model = std::dynamic_pointer_cast<BVFirefoxSavedPasswordsModel>(m))
            for (const auto& login : model->savedPasswords()) {
                chosen.push_back(login);
                if (login.contains("guid") && login["guid"].is_string()) guids.insert(login["guid"].get<std::string>());
            }
    // The main file: entries equal to a chosen one go. The backup the browser restores from:
    // entries of the same guid go (it may hold an older copy of an entry). Both are read and
    // checked before either is written, so a file that cannot be changed (a link, a file with
    // other hard links, one that does not parse) leaves both as they were.
    struct File {
        const char* name;
        bool byGuid;
        std::string path;
        nlohmann::ordered_json document;
    };
    // logins.json comes first, so it is read and written before the backup, and that order is what
    // the error messages report.
    std::vector<File> files{{"logins.json", false, {}, {}}, {"logins-backup.json", true, {}, {}}};
    std::vector<File*> changed;
    // Used for any error that happens before a write, when both files are still unchanged.
    auto untouched = [&](const BVError& error) {
        return BVCleanTaskResult::failedResultForModelsTask(
            *this, BVError::withDescription(error.domain(), error.code(),
                                            error.localizedDescription() + "; nothing was changed (logins.json and logins-backup.json are as they were)"));
    };
    for (auto& file : files) {
        file.path = BVFileIO::appendPathComponent(*profilePath_, file.name);
        BVError error;
        auto document = reader_.readJsonAtPath(file.path, &error);
        if (!document) {
            // A missing backup is skipped, but a main file that is missing or cannot be read stops
            // the whole task.
            if (file.byGuid && error.posixCode() == ENOENT) continue;
            return untouched(error);
        }
        // A document without a `logins` array has nothing to remove and is left as it is.
        if (!document->is_object() || !(*document)["logins"].is_array()) continue;
        auto& logins = (*document)["logins"];
        nlohmann::ordered_json kept = nlohmann::ordered_json::array();
        for (const auto& login : logins) {
            // For example, with a chosen login whose guid is "g1", logins.json drops only an entry
            // equal to it in every field, while the backup drops any entry with guid "g1", even
            // one with older fields.
            bool remove = file.byGuid ? (login.contains("guid") && login["guid"].is_string() && guids.count(login["guid"].get<std::string>()))
                                      : std::find(chosen.begin(), chosen.end(), login) != chosen.end();
            if (!remove) kept.push_back(login);
        }
        // A file where nothing matched is not rewritten.
        if (kept.size() == logins.size()) continue;
        logins = std::move(kept);
        // Writability is checked in the first pass, so a file that would refuse the write is found
        // before anything is written.
        if (!reader_.canWrite(file.path, &error)) return untouched(error);
        // `changed` holds pointers into `files`, which is not resized after this point, so the
        // pointers stay valid.
        file.document = std::move(*document);
        changed.push_back(&file);
    }
    std::vector<std::string> written;
    for (File* file : changed) {
        BVError error;
        if (reader_.writeJSON(file->document, file->path, &error)) {
            written.push_back(file->name);
            continue;
        }
        // If the first write fails, nothing has changed yet, so the "nothing was changed" message
        // is accurate.
        if (written.empty()) return untouched(error);
        // A file that could be written a moment ago could not be now: say which changed.
        return BVCleanTaskResult::failedResultForModelsTask(
            *this, BVError::withDescription(error.domain(), error.code(),
                                            error.localizedDescription() + "; " + written.front() + " no longer holds them, " + file->name +
                                                " still does"));
    }
    // Also reached when neither file held any chosen login.
    return BVCleanTaskResult::successfulResultForModelsTask(*this);
}
