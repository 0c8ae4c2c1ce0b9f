/*
 * Decides which scanned rows still hold what the scan saw. `check` reads those rows again by their
 * integer "id", using a stored identity statement, and `compare` puts each id into either
 * `unchanged` or `changed`. A row without an integer id is skipped throughout, so it lands in
 * neither set. `changedError` builds the user-facing message for rows that were left alone.
 */
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyRowIdentity.h"

#include <map>

#include "PrivacyModule/Sources/Tools/Database/BVPrivacyDatabaseController.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyStatement.h"

namespace BVPrivacyRowIdentity {

namespace {

// Only an integer "id" counts: a missing id or a text one gives none, and that row is then never
// removed.
std::optional<int64_t> identifier(const BVDictionary& row) {
    auto found = row.find("id");
    if (found == row.end() || !found->second.isInteger()) return std::nullopt;
    return found->second.int64Value();
}

// Two integers are compared exactly as int64. An integer and a real fall through to doubles, so 5
// and 5.0 match. Anything else uses BVValue's own equality.
bool same(const BVValue& a, const BVValue& b) {
    if (a.isInteger() && b.isInteger()) return a.int64Value() == b.int64Value();
    if (a.isNumber() && b.isNumber()) return a.doubleValue() == b.doubleValue();
    return a == b;
}

}  // namespace

Check compare(const std::vector<BVDictionary>& scanned, const std::vector<BVDictionary>& current) {
    std::map<int64_t, const BVDictionary*> now;
    // When the store returns one id twice, the later row replaces the earlier in the map.
    for (const auto& row : current)
        if (auto id = identifier(row)) now[*id] = &row;
    Check out;
    std::set<int64_t> seen;
    for (const auto& row : scanned) {
        auto id = identifier(row);
        // A repeated scanned id is handled only once, so `unchanged` never lists the same id
        // twice.
        if (!id || !seen.insert(*id).second) continue;
        auto found = now.find(*id);
        bool unchanged = found != now.end();
        if (unchanged)
            for (const auto& [column, value] : *found->second) {
                auto before = row.find(column);
                if (before == row.end() || !same(before->second, value)) {
                    unchanged = false;
                    break;
                }
            }
        if (unchanged) out.unchanged.push_back(*id);
        else out.changed.insert(*id);
    }
    return out;
}

std::optional<Check> check(BVPrivacyDatabaseController& database, const char* key, const char* missing,
                           const std::vector<BVDictionary>& scanned) {
    auto statement = database.queryFromKnowledgeBaseForKey(key);
    if (!statement) {
        // The description goes onto the controller's error, which is where callers read it from
        // after getting none.
        database.failWithDescription(missing);
        return std::nullopt;
    }
    std::vector<int64_t> identifiers;
    for (const auto& row : scanned)
        if (auto id = identifier(row)) identifiers.push_back(*id);
    // With no integer ids there is nothing to read, so the database is never queried with an empty
    // identifier list.
    if (identifiers.empty()) return Check{};
    auto current = database.objectsForQuery(BVPrivacyStatement::format(*statement, {BVPrivacyStatement::joinedIdentifiers(identifiers, ",")}));
    // A query that fails leaves SQLite's error in the controller and gives none, which makes the
    // caller roll back.
    if (!current) return std::nullopt;
    return compare(scanned, *current);
}

BVError changedError(size_t changed, size_t total, const std::string& unit, const std::string& units,
                     const std::string& application) {
    std::string what;
    // Three wordings. With a total of at most 1, the singular is used. With exactly 1 changed, "1
    // of its N". Otherwise, for example 2 changed of 5 "cookies", the message reads "2 of its 5
    // cookies are no longer stored as listed". The error code is always 2.
    if (total <= 1) what = "it is no longer stored as listed (" + application + " removed it or stored another " + unit + " in its place)";
    else if (changed == 1) what = "1 of its " + std::to_string(total) + " " + units + " is no longer stored as listed (" + application +
                                  " removed it or stored another in its place)";
    else what = std::to_string(changed) + " of its " + std::to_string(total) + " " + units + " are no longer stored as listed (" +
                application + " removed them or stored others in their place)";
    return BVError::withDescription(BVPrivacyErrorDomain, 2,
                                    "changed since the scan: " + what + "; " +
                                        (changed == 1 ? "it was left as it is" : "they were left as they are") +
                                        ", and a new scan shows what is there now");
}

}  // namespace BVPrivacyRowIdentity
