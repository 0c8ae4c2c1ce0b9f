// Display information for the previous generation's ignore entries: taken over from a real
// older user database, written to every row of an entry, nothing the user excluded lost.
#include <gtest/gtest.h>

#include "KnowledgeBase/BVKnowledgeBaseMigration.h"
#include "tests/KnowledgeBase/BVKnowledgeBaseFixture.h"

namespace {

// Returns the decoded AdditionalInfo property list of one Item row. A missing row, a NULL blob and
// a blob that does not decode all give an empty BVValue rather than an error, so the expectations
// below fail on a value comparison.
BVValue additionalInfoOfRecord(FMDatabase& db, int64_t record) {
    auto rows = db.executeQuery("SELECT AdditionalInfo FROM Item WHERE RecordID = ?", {record});
    if (!rows || !rows->next()) return BVValue();
    auto blob = rows->dataForColumn("AdditionalInfo");
    if (!blob) return BVValue();
    auto decoded = BVKnowledgeBase::propertyListItemForBlobData(*blob);
    return decoded ? *decoded : BVValue();
}

// Collects the RecordIDs of every Item row whose Value matches exactly, ordered by Scanner. An
// entry split over several scanners therefore shows up as several ids, in a stable order.
std::vector<int64_t> recordsWithValue(FMDatabase& db, const std::string& value) {
    std::vector<int64_t> records;
    auto rows = db.executeQuery("SELECT RecordID FROM Item WHERE Value = ? ORDER BY Scanner", {value});
    while (rows && rows->next()) records.push_back(rows->longForColumnIndex(0));
    return records;
}

}  // namespace

// A version 1.4 user database is built in the previous generation's folder and then migrated. The
// checks cover display information, notes that follow their rows, the empty entry being dropped,
// and scans that still honor every entry.
TEST(BVIgnoreListMigration, PreviousGenerationEntriesGetDisplayInformationAndAreKept) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    // The previous generation's user database is read from under "Brenvik 3" before anything of
    // this generation exists for the user.
    std::string legacy = f.home() + "/.local/share/Brenvik 3/KnowledgeBase/userInfo.brkkb";
    {
        auto db = BVKnowledgeBase::initialDatabaseAtPath(legacy);
        ASSERT_TRUE(db && db->open());
        // The previous generation's form: version 1.4, no AdditionalInfo column, scanner bit masks,
        // entries of the ignore list as gray items.
        ASSERT_TRUE(db->executeUpdate("DROP TABLE Item"));
        // The table is recreated without AdditionalInfo, so the migration has to add the column as
        // well as fill it.
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE Item (RecordID INTEGER PRIMARY KEY, ItemType INTEGER DEFAULT 3, Value TEXT, IsRegEx INTEGER DEFAULT 0, Scanner INTEGER)"));
        // Version 1.4 is what makes the Scanner values be read as bit masks and split during the
        // upgrade.
        ASSERT_TRUE(BVKnowledgeBase::setGlobalValue(std::string("1.4"), "Version", *db));
        // Bits 8 and 9: system and user caches, one entry on two rows after the split.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (1, 4, '~/.cache/com.example.tool', 768)"));
        // Stored for every scanner: no display kind describes it.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (2, 3, '~/Projects/keep me.txt', 9223372036854775807)"));
        // Application 8 notes record 2. The note is later expected on whichever record id that row
        // ends up with.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO AppNote (Application, FileItem) VALUES (8, 2)"));
        // Bit 38: system localizations.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (3, 4, 'fr', 274877906944)"));
        // No value: matches nothing.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (4, 3, '', 512)"));
        // FileNote and AppNote rows on the empty entry 4: both must vanish along with it.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO FileNote (File, Type) VALUES (4, 7)"));
        ASSERT_TRUE(db->executeUpdate("INSERT INTO AppNote (Application, FileItem) VALUES (9, 4)"));
    }
    // A fresh defaults file, so the migrated flag is not set yet and the migration runs.
    BVUserDefaults defaults(f.folder / "defaults.plist");
    auto kb = f.makeKnowledgeBase();
    // True only when a migration took place. The store tests show a second call returning false.
    ASSERT_TRUE(BVKnowledgeBaseMigration::migrateFromPreviousGenerationIfNeeded(defaults, *kb));
    // The raw connection is used directly because this test runs on one thread only.
    FMDatabase& db = kb->userDatabase()->unguarded();

    // Mask 768 = 256 + 512 has bits 8 and 9 set. The split turns that into two rows, one per
    // scanner identifier.
    std::vector<int64_t> cache = recordsWithValue(db, "~/.cache/com.example.tool");
    ASSERT_EQ(cache.size(), 2u);
    for (int64_t record : cache) {
        BVValue info = additionalInfoOfRecord(db, record);
        // The name shown is the last path component of the value.
        EXPECT_EQ(info["nameInfo"], BVValue(BVDictionary{{"type", "name"}, {"value", "com.example.tool"}})) << record;
        // Description key chosen for an entry under the user cache folder.
        EXPECT_EQ(info["descriptionInfo"]["value"].stringValue(), "IgnoreList_ItemDescriptionUserCache") << record;
        EXPECT_EQ(info["iconInfo"]["type"].stringValue(), "path") << record;
    }
    std::vector<int64_t> kept = recordsWithValue(db, "~/Projects/keep me.txt");
    ASSERT_EQ(kept.size(), 1u);
    // The name of a file drops its extension, so "keep me.txt" is shown as "keep me".
    EXPECT_EQ(additionalInfoOfRecord(db, kept[0])["nameInfo"]["value"].stringValue(), "keep me");
    // The AppNote row moved with its item to the migrated record id.
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM AppNote WHERE FileItem = ? AND Application = 8", {kept[0]}), 1);
    std::vector<int64_t> language = recordsWithValue(db, "fr");
    ASSERT_EQ(language.size(), 1u);
    // Type "lang" marks a language entry whose displayed value is the code itself.
    EXPECT_EQ(additionalInfoOfRecord(db, language[0])["nameInfo"], BVValue(BVDictionary{{"type", "lang"}, {"value", "fr"}}));

    // The empty-valued entry is dropped rather than migrated, and its FileNote and AppNote rows go
    // with it.
    EXPECT_TRUE(recordsWithValue(db, "").empty());
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM FileNote WHERE Type = 7"), 0);
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM AppNote WHERE Application = 9"), 0);

    // Scans still skip everything the user excluded.
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/com.example.tool", 9, false));
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/com.example.tool", 10, false));
    // Scanner 24 is covered only because entry 2 was stored for every scanner.
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/Projects/keep me.txt", 24, false));
    // Every surviving row is black. The two cache rows and the language row were gray (type 4) and
    // became type 3; together with the kept file row that makes four.
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM Item WHERE ItemType = 3"), 4);
}

// Two rows of one value carry old-style AdditionalInfo with a bundle id.
// migrateAllBRK3IgnoreInformation rewrites the value to that bundle id on both rows and adds
// display information, keeping the old keys.
TEST(BVIgnoreListMigration, RewrittenValueAndKeptInformationReachEveryRow) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    FMDatabase& db = kb->userDatabase()->unguarded();
    // Only the old keys: no nameInfo, descriptionInfo or iconInfo yet.
    BVDictionary old{{"BVNodeInfoCacheBundleId", "com.example.notes"}, {"BVNodeInfoCacheRelationState", 1}};
    auto blob = BVKnowledgeBase::blobDataForPropertyListItem(BVValue(old));
    ASSERT_TRUE(blob);
    // Two scanners, so the same value sits on two rows and both must be rewritten.
    for (int64_t scanner : {10, 26})
        ASSERT_TRUE(db.executeUpdate("INSERT INTO Item (ItemType, Value, Scanner, AdditionalInfo) VALUES (3, '~/.cache/notes', ?, ?)",
                                     {scanner, BVValue(*blob)}));
    ASSERT_TRUE(kb->migrateAllBRK3IgnoreInformation());
    // After migration the rows are found by the bundle id, no longer by the old path.
    std::vector<int64_t> rows = recordsWithValue(db, "com.example.notes");
    ASSERT_EQ(rows.size(), 2u);
    for (int64_t record : rows) {
        BVValue info = additionalInfoOfRecord(db, record);
        EXPECT_EQ(info["BVNodeInfoCacheBundleId"].stringValue(), "com.example.notes");  // what was stored stays
        EXPECT_EQ(info["nameInfo"]["type"].stringValue(), "format");
        EXPECT_EQ(info["descriptionInfo"]["value"].stringValue(), "IgnoreList_ItemDescriptionCacheGroup");
        // An icon of type "apps" names the bundle id.
        EXPECT_EQ(info["iconInfo"], BVValue(BVDictionary{{"type", "apps"}, {"value", "com.example.notes"}}));
    }
    // No row still carries the old path value.
    EXPECT_TRUE(recordsWithValue(db, "~/.cache/notes").empty());
}
