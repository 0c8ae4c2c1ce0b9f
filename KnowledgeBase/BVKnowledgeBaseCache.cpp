// The item cache and the membership queries built on it.
#include <set>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "KnowledgeBase/BVTextFolding.h"

namespace {

// A rule whose expression does not compile is logged once per process, not on every fill.
void logBadExpressionOnce(const std::string& pattern) {
    // Patterns stay in this process-wide set for its lifetime, so each distinct bad pattern is
    // logged only once.
    static BVMutex lock;
    static std::set<std::string> logged;
    BVLockGuard guard(lock);
    if (logged.insert(pattern).second)
        BVLogger::warning(fmt::format("Skipping a knowledge-base rule whose regular expression does not compile: {}", pattern));
}

// Every ASCII byte that is not a letter or digit gets a backslash, so a path inserted into an
// expression matches literally; bytes of 0x80 and above (UTF-8 sequences) are copied as they are.
// For example, "/Users/a.b" becomes "\/Users\/a\.b".
std::string escapedForExpression(const std::string& literal) {
    std::string out;
    for (unsigned char c : literal) {
        if (c < 0x80 && !BVASCIIIsAlphanumeric(char(c))) out += '\\';
        out += char(c);
    }
    return out;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// A plain value starting with "~" or "~/" is tilde-expanded. When a root other than "" or "/" is
// set, other absolute plain paths that lie outside both home and root go through systemPath. An
// expression keeps an optional leading ^ and gets the escaped home in place of "~", or the escaped
// root before a leading "/". Unlike plain paths, expressions get no exemption for home or root.
// For example, "^~/Library/.*" with home "/Users/x" becomes "^\/Users\/x/Library/.*".
std::string BVKnowledgeBase::expandedFullValue(const std::string& value, bool isRegex) const {
    const BVPaths& p = paths();
    bool hasRoot = !p.root().empty() && p.root() != "/";
    if (!isRegex) {
        if (value == "~" || startsWith(value, "~/")) return p.expandTilde(value);
        if (hasRoot && startsWith(value, "/") && !startsWith(value, p.home() + "/") && !startsWith(value, p.root() + "/"))
            return p.systemPath(value);
        return value;
    }
    std::string anchor = startsWith(value, "^") ? "^" : "";
    std::string rest = value.substr(anchor.size());
    if (rest == "~" || startsWith(rest, "~/")) return anchor + escapedForExpression(p.home()) + rest.substr(1);
    if (hasRoot && startsWith(rest, "/")) return anchor + escapedForExpression(p.root()) + rest;
    return value;
}

std::string BVKnowledgeBase::prefixForFileType(FMDatabase& database, int64_t fileType) {
    // An empty string is returned when the type has no FileType row.
    return database.stringForQuery("SELECT PrefixPath FROM FileType WHERE Type = ?", {fileType}).value_or("");
}

// There is one prefix per FileNote of the item, so an item noted for two types is matched under
// both. An item with no notes yields a single empty prefix.
std::vector<std::string> BVKnowledgeBase::prefixesForItem(FMDatabase& database, int64_t recordID) {
    std::vector<int64_t> types;
    if (auto rows = database.executeQuery("SELECT Type FROM FileNote WHERE File = ?", {recordID}))
        while (rows->next()) types.push_back(rows->longForColumnIndex(0));
    if (types.empty()) return {""};
    std::vector<std::string> prefixes;
    for (int64_t type : types) prefixes.push_back(prefixForFileType(database, type));
    return prefixes;
}

// The caller holds cacheLock_. In any-scanner mode every returned row goes into one set stored in
// anyScannerCache_. Otherwise rows go into per-scanner sets for the missing scanners, and
// all-scanner rows are added too when that entry is not cached yet. Rules from the application
// database and then the user database are merged into the same sets.
void BVKnowledgeBase::fillCache(int64_t itemType, const BVScannerSet& missing, bool anyScanner) {
    // Each database is read under its own lock, one after the other.
    std::map<BVScannerIdentifier, std::shared_ptr<BVItemSet>> built;
    auto any = std::make_shared<BVItemSet>();
    // This is decided before reading so that an existing all-scanners set is neither rebuilt nor
    // replaced.
    bool allScannersCached = cache_.count({itemType, BVAllScannersIdentifier}) != 0;
    std::string sql = "SELECT RecordID, Value, IsRegEx, Scanner FROM Item WHERE Item.ItemType = " +
                      std::to_string(itemType) + " AND " +
                      BVScannerIdentifiers::scannerCondition(anyScanner ? BVScannerSet{BVAllScannersIdentifier} : missing) +
                      " ORDER BY Item.Scanner ASC";
    for (const auto& locked : {appDatabase(), userDatabase()}) {
        if (!locked) continue;
        BVLockGuard lock(locked->lock);
        FMDatabase& db = *locked->database;
        struct Row { int64_t record; std::string value; bool regex; BVScannerIdentifier scanner; };
        std::vector<Row> rows;
        if (auto result = db.executeQuery(sql)) {
            while (result->next())
                rows.push_back({result->longForColumnIndex(0), result->stringForColumnIndex(1),
                                result->longForColumnIndex(2) != 0, BVScannerIdentifier(result->longForColumnIndex(3))});
        }
        // Every note's prefix in one statement, rather than two statements per rule: a large
        // knowledge base has a hundred thousand rules, and the fill runs before the first lookup.
        std::multimap<int64_t, std::string> notes;
        // RecordIDs belong to one database, so the notes are reloaded for each database. The LEFT
        // JOIN keeps notes whose type has no FileType row.
        if (auto result = db.executeQuery("SELECT FileNote.File, FileType.PrefixPath FROM FileNote LEFT JOIN FileType ON FileNote.Type = FileType.Type"))
            while (result->next()) notes.emplace(result->longForColumnIndex(0), result->stringForColumnIndex(1));
        for (const Row& row : rows) {
            // Rows with an empty value add nothing to any set.
            if (row.value.empty()) continue;
            BVItemSet* target = nullptr;
            if (anyScanner) target = any.get();
            else if (missing.count(row.scanner) || (row.scanner == BVAllScannersIdentifier && !allScannersCached)) {
                auto& slot = built[row.scanner];
                if (!slot) slot = std::make_shared<BVItemSet>();
                target = slot.get();
            }
            if (!target) continue;  // rows of scanner 0, or all-scanner rows already cached
            auto [first, last] = notes.equal_range(row.record);
            std::vector<std::string> prefixes;
            for (auto it = first; it != last; ++it) prefixes.push_back(it->second);
            if (prefixes.empty()) prefixes.push_back("");  // no notes: the value alone
            for (const std::string& prefix : prefixes) {
                std::string joined = prefix.empty() ? row.value : BVFileIO::appendPathComponent(prefix, row.value);
                // Expansion runs after joining, so a prefix written with "~" or a leading "/" is
                // expanded too.
                std::string full = expandedFullValue(joined, row.regex);
                if (row.regex) {
                    // A failed expression is only logged; the rest of the set is still built.
                    if (!target->addExpression(BVTextFolding::nfc(full))) logBadExpressionOnce(full);
                } else {
                    target->addPlain(BVTextFolding::foldedForMatching(full));
                }
            }
        }
    }
    // This mode leaves cache_ untouched.
    if (anyScanner) {
        any->finish();
        anyScannerCache_[itemType] = any;
        return;
    }
    // Every requested scanner gets an entry, even an empty set when it had no rows, so the next
    // lookup finds it and does not refill.
    BVScannerSet store = missing;
    if (!allScannersCached) store.insert(BVAllScannersIdentifier);
    for (BVScannerIdentifier scanner : store) {
        auto& slot = built[scanner];
        if (!slot) slot = std::make_shared<BVItemSet>();
        slot->finish();
        cache_[{itemType, scanner}] = slot;
    }
}

// Any request that includes the all-scanners identifier gets the single any-scanner set. Any other
// request gets one set per normalized scanner plus the all-scanners set last, filling first if a
// scanner or the all-scanners entry is absent. The sets are shared pointers, so a set already
// handed out stays usable after invalidation removes its map entry.
std::vector<BVItemSetPtr> BVKnowledgeBase::cachedItemsInfoOfType(int64_t itemType, const BVScannerSet& scanners) {
    noteAccess();
    BVScannerSet normalized = BVScannerIdentifiers::normalize(scanners);
    BVLockGuard lock(cacheLock_);
    if (normalized.count(BVAllScannersIdentifier)) {
        if (!anyScannerCache_.count(itemType)) fillCache(itemType, {}, true);
        return {anyScannerCache_[itemType]};
    }
    BVScannerSet missing;
    for (BVScannerIdentifier scanner : normalized)
        if (!cache_.count({itemType, scanner})) missing.insert(scanner);
    if (!missing.empty() || !cache_.count({itemType, BVAllScannersIdentifier})) fillCache(itemType, missing, false);
    std::vector<BVItemSetPtr> sets;
    for (BVScannerIdentifier scanner : normalized) sets.push_back(cache_[{itemType, scanner}]);
    sets.push_back(cache_[{itemType, BVAllScannersIdentifier}]);
    return sets;
}

// The any-scanner set for the type is always dropped. With the all-scanners identifier every
// cache_ entry of the type goes; otherwise only the listed scanners do, and the all-scanners entry
// stays.
void BVKnowledgeBase::invalidateCachesForItemType(int64_t itemType, const BVScannerSet& scanners) {
    BVScannerSet normalized = BVScannerIdentifiers::normalize(scanners);
    BVLockGuard lock(cacheLock_);
    anyScannerCache_.erase(itemType);
    if (normalized.count(BVAllScannersIdentifier)) {
        for (auto it = cache_.begin(); it != cache_.end();)
            it = it->first.first == itemType ? cache_.erase(it) : std::next(it);
        return;
    }
    for (BVScannerIdentifier scanner : normalized) cache_.erase({itemType, scanner});
}

// The value is expanded, folded and normalized once, and the first cached set that contains it
// decides the answer. Only when the caller asks for isUserItem is the matching pattern requested
// and the user database searched for an equal rule. Otherwise a match from either database is
// reported the same way.
bool BVKnowledgeBase::containsItemWithFullItemValue(const std::string& value, int64_t itemType,
                                                    const BVScannerSet& scanners, bool* isUserItem) {
    if (isUserItem) *isUserItem = false;
    if (value.empty()) return false;
    std::string expanded = expandedFullValue(value, false);
    std::string folded = BVTextFolding::foldedForMatching(expanded);
    std::string nfc = BVTextFolding::nfc(expanded);
    std::string pattern;
    bool matched = false;
    for (const BVItemSetPtr& set : cachedItemsInfoOfType(itemType, scanners)) {
        if (set && set->contains(folded, nfc, isUserItem ? &pattern : nullptr)) {
            matched = true;
            break;
        }
    }
    if (!matched || !isUserItem) return matched;
    // Which database the match came from: look for an equal rule among the user's own rows.
    auto user = userDatabase();
    // Without a user database, a match is reported with isUserItem left false.
    if (!user) return true;
    BVScannerSet normalized = BVScannerIdentifiers::normalize(scanners);
    BVLockGuard lock(user->lock);
    FMDatabase& db = *user->database;
    std::string sql = "SELECT RecordID, Value FROM Item WHERE IsRegEx = ? AND ItemType = ? AND " +
                      BVScannerIdentifiers::scannerCondition(normalized);
    std::vector<std::pair<int64_t, std::string>> rows;
    // An empty pattern means a plain value matched, so only plain user rows are compared;
    // otherwise only expressions are compared.
    if (auto result = db.executeQuery(sql, {int64_t(pattern.empty() ? 0 : 1), itemType}))
        while (result->next()) rows.emplace_back(result->longForColumnIndex(0), result->stringForColumnIndex(1));
    for (const auto& [record, stored] : rows) {
        for (const std::string& prefix : prefixesForItem(db, record)) {
            std::string joined = prefix.empty() ? stored : BVFileIO::appendPathComponent(prefix, stored);
            std::string full = expandedFullValue(joined, !pattern.empty());
            // Plain rules compare by their folded expanded form; expressions compare by their NFC
            // expanded form against the matched pattern.
            bool equal = pattern.empty() ? BVTextFolding::foldedForMatching(full) == folded : BVTextFolding::nfc(full) == pattern;
            if (equal) {
                *isUserItem = true;
                return true;
            }
        }
    }
    // No equal user rule was found, so the match came from the application database.
    return true;
}

bool BVKnowledgeBase::isBlackItem(const std::string& path, BVScannerIdentifier scanner, bool checkIfSystem) {
    if (containsItemWithFullItemValue(path, BVItemTypeBlack, {scanner})) return true;
    // The system-file check runs only when asked for, and only after the scanner's black rules
    // failed to match.
    return checkIfSystem && isSystemFileAtPath(path);
}

bool BVKnowledgeBase::isGrayItem(const std::string& path, BVScannerIdentifier scanner, bool* isUserItem) {
    return containsItemWithFullItemValue(path, BVItemTypeGray, {scanner}, isUserItem);
}

bool BVKnowledgeBase::isProtectedItem(const std::string& path, BVScannerIdentifier scanner) {
    return containsItemWithFullItemValue(path, BVItemTypeProtected, {scanner});
}

bool BVKnowledgeBase::isSystemFileAtPath(const std::string& path) {
    // System files are looked up across all scanners, which uses the single any-scanner set.
    return containsItemWithFullItemValue(path, BVItemTypeSystemFile, {BVAllScannersIdentifier});
}

bool BVKnowledgeBase::isDisabledBySelectionMemory(const std::string& path, BVScannerIdentifier scanner) {
    return containsItemWithFullItemValue(path, BVItemTypeSelectionMemory, {scanner});
}

bool BVKnowledgeBase::shouldPerformDeepSearch(const std::string& path, BVScannerIdentifier scanner) {
    return containsItemWithFullItemValue(path, BVItemTypeDeepSearch, {scanner});
}

// Counts come from one database only, and item types with no rows are absent from the map.
std::map<int64_t, int64_t> BVKnowledgeBase::ruleCountsByItemType(bool user) {
    std::map<int64_t, int64_t> counts;
    auto locked = user ? userDatabase() : appDatabase();
    if (!locked) return counts;
    BVLockGuard lock(locked->lock);
    if (auto rows = locked->database->executeQuery("SELECT ItemType, count(*) FROM Item GROUP BY ItemType"))
        while (rows->next()) counts[rows->longForColumnIndex(0)] = rows->longForColumnIndex(1);
    return counts;
}
