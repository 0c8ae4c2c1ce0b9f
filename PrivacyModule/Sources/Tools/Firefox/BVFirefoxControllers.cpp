/*
 * Reads and removes Firefox store rows through statements kept in the knowledge base. `fetch` runs
 * one statement, treating a missing statement or a missing database as an empty result.
 * `removeRows` loads every removal statement up front, then in a single transaction rereads the
 * chosen rows with the identity statement. The removal statements run only on the ids whose rows
 * still match the scan. The ids that changed are returned so the caller can report them. Each
 * store controller supplies its own keys, separator and whether the connection is closed
 * afterwards.
 */
#include "PrivacyModule/Sources/Tools/Firefox/BVFirefoxControllers.h"

#include "PrivacyModule/Sources/Tools/BVURLText.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyRowIdentity.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyStatement.h"

namespace {
// These texts are the error descriptions used when a statement is missing from the knowledge base.
constexpr const char* kPlacesMissing = "Cannot get information about places query for FireFox from KnowledgeBase";
constexpr const char* kVisitsMissing = "Cannot get information about visits query for Firefox from KnowledgeBase";
constexpr const char* kAutofillMissing = "Cannot get information about autofill removal query for FireFox from KnowledgeBase";
constexpr const char* kCookiesMissing = "Cannot get information about cookies removal query for FireFox from KnowledgeBase";
constexpr const char* kCookiesIdentityMissing = "Cannot get the statement that identifies Firefox's cookies from KnowledgeBase";
constexpr const char* kPlacesIdentityMissing = "Cannot get the statement that identifies Firefox's pages from KnowledgeBase";
constexpr const char* kDownloadsIdentityMissing = "Cannot get the statement that identifies Firefox's downloads from KnowledgeBase";
constexpr const char* kAutofillIdentityMissing = "Cannot get the statement that identifies Firefox's form values from KnowledgeBase";
}  // namespace

// Collects only integer "id" values, in row order; rows without one are skipped.
std::vector<int64_t> BVPrivacyRowIdentifiers(const BVPrivacyRows& rows) {
    std::vector<int64_t> out;
    for (const auto& row : rows) {
        auto found = row.find("id");
        if (found != row.end() && found->second.isInteger()) out.push_back(found->second.int64Value());
    }
    return out;
}

std::optional<BVPrivacyRows> BVPrivacyDatabaseDependentController::fetch(const char* key, bool closeAfter, BVError* error) {
    auto statement = databaseController_->queryFromKnowledgeBaseForKey(key);
    // A statement missing from the knowledge base, or a store never created, gives an empty list
    // rather than an error.
    if (!statement || !databaseController_->databaseExists()) return BVPrivacyRows{};
    auto rows = databaseController_->objectsForQuery(*statement);
    // The error is copied only when the read failed and the controller recorded one.
    if (!rows && databaseController_->error()) BVSetError(error, *databaseController_->error());
    // The connection is closed even after a failed read, when the caller asked for it.
    if (closeAfter) databaseController_->closeConnection();
    return rows;
}

std::optional<BVPrivacyChangedRows> BVPrivacyDatabaseDependentController::removeRows(
    std::pair<const char*, const char*> identity, const BVPrivacyRows& rows,
    const std::vector<std::pair<const char*, const char*>>& keysAndMissing, const char* separator, bool closeAfter, BVError* error) {
    std::vector<std::string> statements;
    for (const auto& [key, missing] : keysAndMissing) {
        auto statement = databaseController_->queryFromKnowledgeBaseForKey(key);
        // All removal statements are checked before the transaction opens; one missing statement
        // fails the whole removal and leaves the database untouched.
        if (!statement) {
            databaseController_->failWithDescription(missing);
            BVSetError(error, *databaseController_->error());
            return std::nullopt;
        }
        statements.push_back(*statement);
    }
    BVPrivacyChangedRows changed;
    bool ok = databaseController_->performInTransaction([&] {
        auto check = BVPrivacyRowIdentity::check(*databaseController_, identity.first, identity.second, rows);
        // A failed identity check makes the body answer false, so the transaction rolls back with
        // the controller's error in place.
        if (!check) return false;
        changed = check->changed;
        // When every row has changed, nothing runs: the empty transaction commits and only the
        // changed ids are returned.
        if (check->unchanged.empty()) return true;
        // Ids are joined with the store's separator: ids 4 and 9 become "4,9" for cookies and "4,
        // 9" elsewhere. Each statement gets the list in its first slot.
        std::string list = BVPrivacyStatement::joinedIdentifiers(check->unchanged, separator);
        bool all = true;
        // Every statement runs even after one failed; the transaction then undoes them all.
        for (const auto& s : statements) all = databaseController_->performQuery(BVPrivacyStatement::format(s, {list})) && all;
        return all;
    });
    if (!ok && databaseController_->error()) BVSetError(error, *databaseController_->error());
    if (closeAfter) databaseController_->closeConnection();
    // On failure the changed set is dropped, because the rollback undid everything the body did.
    if (!ok) return std::nullopt;
    return changed;
}

std::optional<BVPrivacyRows> BVFirefoxCookiesController::fetchCookiesWithError(BVError* error) {
    return fetch("PrivacyFirefoxCookiesQuery", false, error);
}

std::optional<BVPrivacyChangedRows> BVFirefoxCookiesController::removeCookies(const BVPrivacyRows& cookies, BVError* error) {
    // The cookies connection stays open afterwards, since closeAfter is false here, unlike history
    // and form values.
    return removeRows({"PrivacyFirefoxCookiesIdentityQuery", kCookiesIdentityMissing}, cookies,
                      {{"PrivacyFirefoxRemoveCookiesQuery", kCookiesMissing}}, ",", false, error);
}

std::optional<BVPrivacyRows> BVFirefoxBrowsingHistoryController::fetchBrowsingHistoryItemsWithError(BVError* error) {
    return fetch("PrivacyFirefoxHistoryQuery", true, error);
}

std::optional<BVPrivacyChangedRows> BVFirefoxBrowsingHistoryController::removeBrowsingHistoryItems(const BVPrivacyRows& items,
                                                                                                     BVError* error) {
    return removeRows({"PrivacyFirefoxHistoryIdentityQuery", kPlacesIdentityMissing}, items,
                      {{"PrivacyFirefoxRemoveHistoryPlacesQuery", kPlacesMissing}, {"PrivacyFirefoxRemoveHistoryVisitsQuery", kVisitsMissing}},
                      ", ", true, error);
}

std::optional<BVPrivacyRows> BVFirefoxDownloadsHistoryController::fetchDownloadsWithError(BVError* error) {
    // Each row with a text "url" gets a "filename" derived from it. The identity comparison
    // ignores this extra column.
    auto rows = fetch("PrivacyFirefoxDownloadsQuery", false, error);
    if (rows)
        for (auto& row : *rows)
            if (auto url = row.find("url"); url != row.end() && url->second.isString())
                row["filename"] = BVFirefoxDownloadFileName(url->second.stringValue());
    return rows;
}

std::optional<BVPrivacyChangedRows> BVFirefoxDownloadsHistoryController::removeDownloads(const BVPrivacyRows& downloads, BVError* error) {
    // Downloads are removed with the same places and visits statements as browsing history,
    // because both live in places.sqlite.
    return removeRows({"PrivacyFirefoxDownloadsIdentityQuery", kDownloadsIdentityMissing}, downloads,
                      {{"PrivacyFirefoxRemoveHistoryPlacesQuery", kPlacesMissing}, {"PrivacyFirefoxRemoveHistoryVisitsQuery", kVisitsMissing}},
                      ", ", true, error);
}

std::optional<BVPrivacyRows> BVFirefoxAutofillItemsController::fetchAutofillValuesWithError(BVError* error) {
    return fetch("PrivacyFirefoxAutofillItemsQuery", true, error);
}

std::optional<BVPrivacyChangedRows> BVFirefoxAutofillItemsController::removeAutofillValues(const BVPrivacyRows& values, BVError* error) {
    return removeRows({"PrivacyFirefoxAutofillIdentityQuery", kAutofillIdentityMissing}, values,
                      {{"PrivacyFirefoxRemoveAutofillQuery", kAutofillMissing}}, ", ", true, error);
}

// Returns the part after the last slash of the URL's path, percent-decoded; a path without a slash
// is decoded whole.
std::string BVFirefoxDownloadFileName(const std::string& url) {
    std::string path = BVURLText::path(url);
    size_t slash = path.find_last_of('/');
    return BVURLText::percentDecoded(slash == std::string::npos ? path : path.substr(slash + 1));
}
