// Queries about applications: file types, quitting files, the applications a file belongs to,
// update feeds and compatibility versions. All on the application database.
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVVersionComparator.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "KnowledgeBase/BVTextFolding.h"

// The type is chosen by the longest FileType prefix that the path starts with. Both the path and
// each PrefixPath are expanded as plain values and folded before a leading-substring compare.
// Because the test is a strict >, the first row read keeps the type when two prefixes have equal
// length. For example, prefixes "~/Library" and "~/Library/Caches" both match
// "~/Library/Caches/a", and the longer one's Type wins. The result is 0 when there is no database,
// the path is empty or nothing matches.
int64_t BVKnowledgeBase::fileTypeForFilePath(const std::string& path) {
    auto app = appDatabase();
    if (!app || path.empty()) return 0;
    std::string folded = BVTextFolding::foldedForMatching(expandedFullValue(path, false));
    BVLockGuard lock(app->lock);
    int64_t best = 0;
    size_t bestLength = 0;
    if (auto rows = app->database->executeQuery("SELECT * FROM FileType")) {
        while (rows->next()) {
            std::string prefix = rows->stringForColumn("PrefixPath");
            // Rows without a prefix never count as a match.
            if (prefix.empty()) continue;
            std::string expanded = BVTextFolding::foldedForMatching(expandedFullValue(prefix, false));
            if (expanded.size() > bestLength && folded.compare(0, expanded.size(), expanded) == 0) {
                best = rows->longForColumn("Type");
                bestLength = expanded.size();
            }
        }
    }
    return best;
}

// The map is built once per object under call_once, and every later call returns the same map. If
// the application database is missing on the first call, the map stays empty for the object's
// lifetime. The first query's rows are all read before the per-row prefix queries run, so only one
// result set is open at a time.
const std::map<BVScannerIdentifier, std::vector<BVKnowledgeBase::QuittingFile>>& BVKnowledgeBase::allQuittingFilesInfo() {
    std::call_once(quittingOnce_, [this] {
        auto app = appDatabase();
        if (!app) return;
        BVLockGuard lock(app->lock);
        FMDatabase& db = *app->database;
        struct Row { int64_t record; std::string value; bool regex; BVScannerIdentifier scanner; std::string bundleId; };
        std::vector<Row> rows;
        // There is one row per (quitting-file item, application) pair, so an item noted for two
        // applications yields two entries with different bundle IDs. The ordering puts each
        // scanner's plain values before its expressions.
        if (auto result = db.executeQuery(
                "SELECT Item.RecordID as Record, Value, IsRegEx, Scanner, BundleID FROM Item, AppNote, Application WHERE Item.ItemType = ? "
                "AND Item.RecordID = AppNote.FileItem AND AppNote.Application = Application.RecordID ORDER BY Scanner ASC, IsRegEx ASC",
                {int64_t(BVItemTypeQuittingFile)}))
            while (result->next())
                rows.push_back({result->longForColumn("Record"), result->stringForColumn("Value"), result->boolForColumn("IsRegEx"),
                                BVScannerIdentifier(result->longForColumn("Scanner")), result->stringForColumn("BundleID")});
        for (const Row& row : rows) {
            std::vector<std::string> prefixes;
            // Each file type noted for the item adds a prefix. With no notes, a single empty
            // prefix stands for the value alone.
            if (auto result = db.executeQuery("SELECT PrefixPath FROM FileNote, FileType WHERE FileNote.File = ? AND FileNote.Type = FileType.Type", {row.record}))
                while (result->next()) prefixes.push_back(result->stringForColumnIndex(0));
            if (prefixes.empty()) prefixes.push_back("");
            for (const std::string& prefix : prefixes) {
                std::string joined = prefix.empty() ? row.value : BVFileIO::appendPathComponent(prefix, row.value);
                std::string full = expandedFullValue(joined, row.regex);
                auto matcher = std::make_shared<BVItemSet>();
                // Expressions are compiled in NFC form, and one that does not compile skips only
                // this entry. For plain values the comma expression adds the folded text and
                // yields false, so they are never skipped. Each entry gets its own matcher so that
                // a hit can be traced to its bundle ID.
                if (row.regex ? !matcher->addExpression(BVTextFolding::nfc(full)) : (matcher->addPlain(BVTextFolding::foldedForMatching(full)), false))
                    continue;
                matcher->finish();
                // The stored value is the expanded text before folding or normalization.
                quittingFiles_[row.scanner].push_back({full, row.regex, row.bundleId, matcher});
            }
        }
    });
    return quittingFiles_;
}

// The path is folded but not expanded, so it is compared as given against entries whose values
// were expanded when the table was built. The normalized scanners and the all-scanners key are
// searched in set order, and each bundle ID is returned once, in the order of its first match.
std::vector<std::string> BVKnowledgeBase::appBundleIDsForQuittingFile(const std::string& path, BVScannerIdentifier scanner) {
    const auto& table = allQuittingFilesInfo();
    BVScannerSet keys = BVScannerIdentifiers::normalize(scanner);
    keys.insert(BVAllScannersIdentifier);
    std::string folded = BVTextFolding::foldedForMatching(path), nfc = BVTextFolding::nfc(path);
    std::vector<std::string> bundles;
    for (BVScannerIdentifier key : keys) {
        auto found = table.find(key);
        if (found == table.end()) continue;
        for (const QuittingFile& file : found->second)
            if (file.matcher->contains(folded, nfc) && std::find(bundles.begin(), bundles.end(), file.bundleId) == bundles.end())
                bundles.push_back(file.bundleId);
    }
    return bundles;
}

std::vector<std::string> BVKnowledgeBase::bundleIDsForApplicationFileURL(const std::string& path, BVScannerIdentifier scanner) {
    // The file type comes from the longest matching prefix; a path under no known prefix uses type
    // 0.
    return bundleIDsForApplicationFileURL(path, fileTypeForFilePath(path), scanner);
}

// SQL first narrows the rows to items of type 1 for the scanner and file type. A plain value
// survives only if the folded path ends with it (SQL LIKE, where % and _ inside a value act as
// wildcards). Every expression survives and is checked in code. Each candidate is then rebuilt
// with the file type's prefix and matched against the folded and NFC forms of the path.
std::vector<std::string> BVKnowledgeBase::bundleIDsForApplicationFileURL(const std::string& path, int64_t fileType,
                                                                         BVScannerIdentifier scanner) {
    auto app = appDatabase();
    if (!app || path.empty()) return {};
    std::string p = BVTextFolding::foldedForMatching(path);
    BVLockGuard lock(app->lock);
    FMDatabase& db = *app->database;
    std::string prefix = prefixForFileType(db, fileType);
    // The type's prefix is expanded as a plain path, even when it is later joined to an
    // expression.
    if (!prefix.empty()) prefix = expandedFullValue(prefix, false);
    std::string sql = "SELECT Item.RecordID as RowNum, Value, IsRegEx FROM Item, FileNote WHERE Item.ItemType = 1 AND " +
                      BVScannerIdentifiers::scannerCondition(BVScannerIdentifiers::normalize(scanner)) +
                      " AND FileNote.Type = " + std::to_string(fileType) +
                      " AND FileNote.File = Item.RecordID AND ((Item.IsRegEx = 0 AND ? LIKE '%' || Item.Value) OR (Item.IsRegEx = 1)) ORDER BY IsRegEx ASC";
    std::vector<int64_t> kept;
    struct Row { int64_t record; std::string value; bool regex; };
    std::vector<Row> rows;
    if (auto result = db.executeQuery(sql, {p}))
        while (result->next()) rows.push_back({result->longForColumnIndex(0), result->stringForColumnIndex(1), result->longForColumnIndex(2) != 0});
    for (const Row& row : rows) {
        BVItemSet matcher;
        if (row.regex) {
            // With a prefix, the expression body is the expanded prefix joined to the stored
            // expression; without one, the stored expression is expanded as a regex.
            std::string body = prefix.empty() ? expandedFullValue(row.value, true) : BVFileIO::appendPathComponent(prefix, row.value);
            // The leading ^ makes the expression match only from the start of the path.
            std::string anchored = "^";
            anchored += BVTextFolding::nfc(body);
            if (!matcher.addExpression(anchored)) continue;
        } else {
            std::string candidate = prefix.empty() ? expandedFullValue(row.value, false) : BVFileIO::appendPathComponent(prefix, row.value);
            matcher.addPlain(BVTextFolding::foldedForMatching(candidate));
        }
        matcher.finish();
        if (matcher.contains(p, BVTextFolding::nfc(path))) kept.push_back(row.record);
    }
    std::vector<std::string> bundles;
    // Bundle IDs of every kept item's applications are collected once each, in first-seen order.
    for (int64_t record : kept) {
        if (auto result = db.executeQuery("SELECT BundleID FROM Application, AppNote WHERE AppNote.FileItem = ? AND AppNote.Application == Application.RecordID", {record}))
            while (result->next()) {
                std::string bundle = result->stringForColumnIndex(0);
                if (std::find(bundles.begin(), bundles.end(), bundle) == bundles.end()) bundles.push_back(bundle);
            }
    }
    return bundles;
}

std::vector<std::string> BVKnowledgeBase::applicationNamesWithBundleID(const std::string& bundleID) {
    auto app = appDatabase();
    if (!app) return {};
    BVLockGuard lock(app->lock);
    std::vector<std::string> names;
    // One bundle ID can have several Application rows, so several names may come back.
    if (auto rows = app->database->executeQuery("SELECT Name FROM Application WHERE BundleID = ?", {bundleID}))
        while (rows->next()) names.push_back(rows->stringForColumnIndex(0));
    return names;
}

std::optional<std::string> BVKnowledgeBase::updateFeedURLForApplicationBundleIdentifier(const std::string& bundleID) {
    auto app = appDatabase();
    if (!app) return std::nullopt;
    BVLockGuard lock(app->lock);
    // LIMIT 1: when a bundle has several feeds, whichever row SQLite returns first is used.
    return app->database->stringForQuery("SELECT SUFeedURL FROM AppUpdateFeed WHERE BundleID = ? LIMIT 1", {bundleID});
}

std::vector<BVApplicationExecutables> BVKnowledgeBase::applicationExecutables() {
    std::vector<BVApplicationExecutables> applications;
    auto app = appDatabase();
    if (!app) return applications;
    BVLockGuard lock(app->lock);
    // A database without an AppExecutable table gives an empty list instead of a failing query.
    if (!app->database->stringForQuery("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {"AppExecutable"}))
        return applications;
    // Ordering by BundleID keeps each bundle's rows together, and rowid keeps their insertion
    // order, so grouping needs to compare only with the last group.
    if (auto rows = app->database->executeQuery("SELECT BundleID, Executable FROM AppExecutable ORDER BY BundleID, rowid"))
        while (rows->next()) {
            std::string bundleID = rows->stringForColumnIndex(0);
            if (applications.empty() || applications.back().bundleIdentifier != bundleID)
                applications.push_back({bundleID, {}});
            applications.back().executables.push_back(rows->stringForColumnIndex(1));
        }
    return applications;
}

namespace {
// "4.2.0b3" -> "4.2.0": the text before the last "b" or "r", searched from the end without regard to case.
std::string releaseVersion(const std::string& version) {
    // For example, "4.2.0rc1" becomes "4.2.0", and a version with none of these letters is
    // returned unchanged.
    size_t cut = version.find_last_of("bBrR");
    return cut == std::string::npos ? version : version.substr(0, cut);
}
}  // namespace

// The suffix is stripped from the caller's version first. Each Application record with the bundle
// ID is visited in query order, reading compatibility rows of the requested kind (MinMaxState 1
// for max, 0 for min). A row applies when its BRK_Version, with empty meaning "0.0", does not
// compare Descending against the caller's version. Among the rows that apply, the highest
// BRK_Version gives the AppVersion. For example, with own "3.1b2" read as "3.1" and rows 2.0→10.5,
// 3.0→11.0 and 3.5→12.0, the 3.5 row is skipped and "11.0" is returned. The first record with any
// applicable row decides.
static std::optional<std::string> supportedVersion(BVKnowledgeBase& kb, const std::string& bundleID, bool max,
                                                   const std::string& ownVersion) {
    auto app = kb.appDatabase();
    if (!app) return std::nullopt;
    std::string own = releaseVersion(ownVersion);
    BVLockGuard lock(app->lock);
    FMDatabase& db = *app->database;
    std::vector<int64_t> records;
    if (auto rows = db.executeQuery("SELECT RecordID FROM Application WHERE BundleID = ?", {bundleID}))
        while (rows->next()) records.push_back(rows->longForColumnIndex(0));
    for (int64_t record : records) {
        std::optional<std::pair<std::string, std::string>> best;
        if (auto rows = db.executeQuery("SELECT BRK_Version, AppVersion FROM AppCompatibility WHERE CompatibleApp = ? AND MinMaxState = ?",
                                        {record, int64_t(max ? 1 : 0)})) {
            while (rows->next()) {
                std::string from = rows->stringForColumnIndex(0);
                if (from.empty()) from = "0.0";
                if (BVVersionComparator::compareVersion(from, own) == BVComparisonResult::Descending) continue;
                // On an equal BRK_Version the earlier row is kept.
                if (!best || BVVersionComparator::compareVersion(from, best->first) == BVComparisonResult::Descending)
                    best = {{from, rows->stringForColumnIndex(1)}};
            }
        }
        if (best) return best->second;
    }
    return std::nullopt;
}

std::optional<std::string> BVKnowledgeBase::maxSupportedVersionForApp(const std::string& bundleID, const std::string& ownVersion) {
    return supportedVersion(*this, bundleID, true, ownVersion);
}

std::optional<std::string> BVKnowledgeBase::minSupportedVersionForApp(const std::string& bundleID, const std::string& ownVersion) {
    return supportedVersion(*this, bundleID, false, ownVersion);
}
