/*
 * Reads Safari's visits through the knowledge base's statements on the database controller,
 * follows redirect chains one step at a time, and removes checked visits with their chains in one
 * transaction. The download list goes the other way: it is read and decoded as a property list,
 * its "DownloadHistory" is read or replaced, and the whole dictionary is encoded and written back.
 */
#include "PrivacyModule/Sources/Tools/Safari/BVSafariDataControllers.h"

#include <unistd.h>

#include "Foundation/FileSystem/BVFileReplacement.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyRowIdentity.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyStatement.h"

namespace {
// Filled with a visit's id, this selects the visit that redirected to it. The row also carries
// that visit's own redirect_source, so the walk can step back again.
constexpr const char* kSourcesStatement = "SELECT id, redirect_source FROM history_visits WHERE redirect_destination = %@";
// The mirror of kSourcesStatement: it selects the visit that the given one redirected to, with
// that visit's own redirect_destination.
constexpr const char* kDestinationsStatement = "SELECT id, redirect_destination FROM history_visits WHERE redirect_source = %@";

// Every download-list failure answers this error with the path, whether the file was missing,
// unwritable, undecodable or could not be replaced.
BVError noPermission(const std::string& path) {
    BVError error(BVCocoaErrorDomain, BVCocoaErrorFileReadNoPermission,
                  BVDictionary{{BVLocalizedDescriptionKey, BVValue("The file " + path + " couldn't be opened because you don't have permission to view it.")},
                               {BVFilePathErrorKey, BVValue(path)}});
    return error;
}
}  // namespace

// A missing statement answers none and leaves `error` untouched. Once the query has run, the
// connection is closed whether it succeeded or not.
std::optional<BVPrivacyRows> BVSafariBrowsingHistoryDataController::fetchVisitsHistoryWithError(BVError* error) {
    auto statement = databaseController_->queryFromKnowledgeBaseForKey("PrivacySafariHistoryQuery");
    if (!statement) return std::nullopt;
    auto rows = databaseController_->objectsForQuery(*statement);
    if (!rows && databaseController_->error()) BVSetError(error, *databaseController_->error());
    databaseController_->closeConnection();
    return rows;
}

// Walks from `visit` one step per query, keeping only each answer's first row. It stops on no
// rows, a non-integer "id", an id already met (the start visit counts), or a null `next` column. A
// visit is kept before its link is checked. Example: 5 ← 3 ← 1 with 1's redirect_source null: the
// query for 5 gives id 3, linking on to 1, so out is [3]; the query for 3 gives id 1 with a null
// link, so out is [3, 1] and the walk stops.
std::optional<std::vector<int64_t>> BVSafariBrowsingHistoryDataController::chain(int64_t visit, const char* statement,
                                                                                 const char* next) {
    std::vector<int64_t> out;
    std::set<int64_t> seen{visit};
    int64_t at = visit;
    for (;;) {
        // A failed query ends the walk the same way as an empty answer, and its error is not
        // reported here.
        auto rows = databaseController_->objectsForQuery(BVPrivacyStatement::format(statement, {std::to_string(at)}));
        if (!rows || rows->empty()) break;
        const BVPrivacyRow& first = rows->front();
        auto id = first.find("id");
        if (id == first.end() || !id->second.isInteger()) break;
        int64_t found = id->second.int64Value();
        if (!seen.insert(found).second) break;
        out.push_back(found);
        auto link = first.find(next);
        if (link == first.end() || link->second.isNull()) break;
        at = found;
    }
    // An empty walk answers none, so callers cannot tell "no chain" from a failed first query.
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::vector<int64_t>> BVSafariBrowsingHistoryDataController::fetchSourceIdentifiersForVisitIdentifiers(int64_t visit) {
    return chain(visit, kSourcesStatement, "redirect_source");
}

std::optional<std::vector<int64_t>> BVSafariBrowsingHistoryDataController::fetchDestinationIdentifiersForVisitIdentifier(int64_t visit) {
    return chain(visit, kDestinationsStatement, "redirect_destination");
}

std::optional<BVPrivacyChangedRows> BVSafariBrowsingHistoryDataController::removeBrowsingHistory(const BVPrivacyRows& visits,
                                                                                               BVError* error) {
    // With no visits, nothing is opened or checked.
    if (visits.empty()) return BVPrivacyChangedRows{};
    auto items = databaseController_->queryFromKnowledgeBaseForKey("PrivacySafariHistoryRemoveQuery");
    auto visitsStatement = databaseController_->queryFromKnowledgeBaseForKey("PrivacySafariHistoryItemsRemoveQuery");
    // Both statements are looked up before the transaction starts, so a missing one runs nothing.
    if (!items || !visitsStatement) {
        databaseController_->failWithDescription("Cannot get history removal queries for Safari from KnowledgeBase");
        BVSetError(error, *databaseController_->error());
        return std::nullopt;
    }
    BVPrivacyChangedRows changed;
    bool ok = databaseController_->performInTransaction([&] {
        // The identity check splits the scanned rows into changed and unchanged ids. A missing
        // identity statement fails the whole transaction with the message given.
        auto check = BVPrivacyRowIdentity::check(*databaseController_, "PrivacySafariHistoryIdentityQuery",
                                                 "Cannot get the statement that identifies Safari's visits from KnowledgeBase", visits);
        if (!check) return false;
        changed = check->changed;
        // The unchanged visits with the redirect chains they belong to, as the store holds them now.
        std::set<int64_t> chosen;
        auto add = [&](const std::optional<std::vector<int64_t>>& chain) {
            if (chain) chosen.insert(chain->begin(), chain->end());
        };
        // For each visit, this collects the visit, its sources, its destinations, and the
        // destinations of every source. That reaches the branches that leave the chain from an
        // earlier hop. The set drops duplicates that chains share.
        for (int64_t visit : check->unchanged) {
            chosen.insert(visit);
            auto sources = fetchSourceIdentifiersForVisitIdentifiers(visit);
            add(sources);
            add(fetchDestinationIdentifiersForVisitIdentifier(visit));
            if (sources)
                for (int64_t source : *sources) add(fetchDestinationIdentifiersForVisitIdentifier(source));
        }
        // The set is only empty when no visit was unchanged, and then no statement runs.
        if (chosen.empty()) return true;
        std::string list = BVPrivacyStatement::joinedIdentifiers(std::vector<int64_t>(chosen.begin(), chosen.end()), ",");
        // Both statements get the same comma-joined id list. If the first fails, the second is
        // skipped and the transaction fails.
        return databaseController_->performQuery(BVPrivacyStatement::format(*items, {list})) &&
               databaseController_->performQuery(BVPrivacyStatement::format(*visitsStatement, {list}));
    });
    if (!ok && databaseController_->error()) BVSetError(error, *databaseController_->error());
    databaseController_->closeConnection();
    // The changed ids are answered only when the transaction succeeded.
    if (!ok) return std::nullopt;
    return changed;
}

std::optional<BVDictionary> BVSafariDownloadsHistoryDataController::readDictionary() const {
    // Write access is required even for reading, so a read-only or missing list answers none.
    if (::access(downloadsPath_.c_str(), W_OK) != 0) return std::nullopt;
    std::string bytes;
    // The read is capped at the codec's maximum input size.
    if (!BVFileReplacement::readFile(paths_->resolver(), downloadsPath_, bytes, BVPlistCodec::kMaximumInputBytes, nullptr))
        return std::nullopt;
    auto decoded = BVPlistCodec::decode(bytes);
    if (!decoded || !decoded->isDictionary()) return std::nullopt;
    return decoded->dictionaryValue();
}

std::optional<BVArray> BVSafariDownloadsHistoryDataController::fetchDownloadsHistoryWithError(BVError* error) const {
    auto dictionary = readDictionary();
    if (!dictionary) {
        BVSetError(error, noPermission(downloadsPath_));
        return std::nullopt;
    }
    auto found = dictionary->find("DownloadHistory");
    // A list without "DownloadHistory" answers an empty array, not an error.
    if (found == dictionary->end()) return BVArray{};
    return found->second.arrayValue();
}

std::optional<BVError> BVSafariDownloadsHistoryDataController::saveDonwloadsHistory(const BVArray& history) const {
    // The file is read again at save time, so every other key is kept as it stands then.
    auto dictionary = readDictionary();
    if (!dictionary) return noPermission(downloadsPath_);
    (*dictionary)["DownloadHistory"] = BVValue(history);
    // A history the codec cannot write exactly leaves the file as it is.
    std::string bytes = BVPlistCodec::encode(BVValue(*dictionary));
    if (bytes.empty() || !BVFileReplacement::replaceFile(paths_->resolver(), downloadsPath_, bytes, nullptr))
        return noPermission(downloadsPath_);
    return std::nullopt;
}
