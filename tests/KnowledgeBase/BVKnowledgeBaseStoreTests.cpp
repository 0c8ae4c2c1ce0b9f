// The store: which application database is used, the tables new databases are made with, the
// user database's creation, damage and upgrade, the encryption of the shipped file and the
// AdditionalInfo encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "KnowledgeBase/BVKnowledgeBaseKey.h"
#include "KnowledgeBase/BVKnowledgeBaseMigration.h"
#include "KnowledgeBase/BVKnowledgeBaseSchema.h"
#include "KnowledgeBase/BVKnowledgeBaseWrapper.h"
#include "KnowledgeBase/FMEncryptedDatabase.h"
#include "tests/KnowledgeBase/BVKnowledgeBaseFixture.h"

namespace {

// Returns standard output only; the exit status is discarded.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// Single-quotes a path for the shell.
std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

// A column of sqlite_master ("name", "sql"), in the order the tables and indexes were created.
std::vector<std::string> storedSchema(FMDatabase& db, const std::string& column) {
    std::vector<std::string> values;
    // The column name is pasted into the SQL, so callers pass only "name" or "sql".
    if (auto rows = db.executeQuery("SELECT " + column + " FROM sqlite_master ORDER BY rowid"))
        while (rows->next()) values.push_back(rows->stringForColumnIndex(0));
    return values;
}

}  // namespace

// The override copy wins when its version is equal or higher. Versions compare part by part, so
// "2.1.1" beats "2.1".
TEST(BVKnowledgeBaseStore, ChoosesTheNewerOfOverrideAndShippedCopy) {
    struct Case {
        const char* overrideVersion;  // nullptr: no override copy
        const char* shippedVersion;
        bool overrideWins;
    } cases[] = {{nullptr, "1.0", false}, {"1.0", "2.0", false}, {"2.0", "2.0", true}, {"2.1.1", "2.1", true}};
    for (const Case& c : cases) {
        BVKnowledgeBaseFixture f;
        f.buildShipped({}, c.shippedVersion);
        if (c.overrideVersion) f.buildOverride({}, c.overrideVersion);
        auto kb = f.makeKnowledgeBase();
        ASSERT_TRUE(kb->appDatabase());
        // dbPath is the path actually opened.
        EXPECT_EQ(kb->dbPath(), c.overrideWins ? kb->appSupportDbPath() : f.shippedPath) << c.shippedVersion;
        EXPECT_EQ(kb->version(), c.overrideWins ? c.overrideVersion : c.shippedVersion);
    }
}

TEST(BVKnowledgeBaseStore, DamagedOverrideFallsBackAndExplicitPathDoesNot) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({}, "1.0");
    ASSERT_TRUE(BVFileIO::createDirectories(f.paths->knowledgeBaseFolder()));
    // 4096 bytes that are not a database are written where the override copy would be.
    ASSERT_TRUE(BVFileIO::writeFileAtomically(f.makeKnowledgeBase()->appSupportDbPath(), std::string(4096, 'z')));
    auto kb = f.makeKnowledgeBase();
    ASSERT_TRUE(kb->appDatabase());
    // The unreadable override is skipped and the shipped copy is opened.
    EXPECT_EQ(kb->dbPath(), f.shippedPath);

    // An explicit path replaces the candidates. When it does not exist nothing else is tried, and
    // version falls back to "0.0".
    auto missing = f.makeKnowledgeBase(f.folder / "nowhere/info.brkkb");
    EXPECT_FALSE(missing->appDatabase());
    EXPECT_EQ(missing->version(), "0.0");
    EXPECT_EQ(missing->applicationDatabaseCandidates(), std::vector<std::string>{f.folder / "nowhere/info.brkkb"});
}

TEST(BVKnowledgeBaseStore, ShippedFileOpensOnlyWithThePassphrase) {
    std::string shipped = BRENVIK_KB_FILE;
    std::string key = BVKnowledgeBaseKey::passphrase();
    std::string rounds = std::to_string(BVKnowledgeBaseKey::kKeyDerivationRounds);
    // The sqlcipher shell opens the shipped file with the passphrase and the program's round
    // count, then reads the Version row.
    std::string keyed = run("printf \"PRAGMA key='%s';\\nPRAGMA kdf_iter=%s;\\nSELECT Value FROM Global WHERE Key='Version';\\n\" " +
                            shellQuoted(key) + " " + rounds + " | sqlcipher " + shellQuoted(shipped) + " 2>&1");
    std::string version;
    ASSERT_TRUE(BVFileIO::readFile(BRENVIK_KB_DATA_DIR "/Version", version, 100));
    // The expected version is the first line of the Version file in the data folder.
    EXPECT_NE(keyed.find(version.substr(0, version.find('\n'))), std::string::npos) << keyed;
    // Without a key, sqlcipher reports the file as not a database.
    std::string plain = run("echo 'SELECT count(*) FROM Item;' | sqlcipher " + shellQuoted(shipped) + " 2>&1");
    EXPECT_NE(plain.find("not a database"), std::string::npos) << plain;
    // rotate moves the last five characters to the front of the string.
    EXPECT_EQ(BVKnowledgeBaseKey::rotate("0123456789abcdefghijKLMN"), "jKLMN0123456789abcdefghi");
}

// The shipped file is keyed with the program's few rounds; a copy written with the library's
// default count (the override copy of an older version, or one made from it by an import) still
// opens, and a file keyed otherwise does not.
TEST(BVKnowledgeBaseStore, FilesKeyedWithEitherRoundCountOpen) {
    std::string shipped = BRENVIK_KB_FILE;
    // The same passphrase without kdf_iter uses sqlcipher's default rounds, which must not open
    // the shipped file.
    std::string defaultRounds = run("printf \"PRAGMA key='%s';\\nSELECT count(*) FROM Item;\\n\" " +
                                    shellQuoted(BVKnowledgeBaseKey::passphrase()) + " | sqlcipher " + shellQuoted(shipped) + " 2>&1");
    EXPECT_NE(defaultRounds.find("not a database"), std::string::npos) << defaultRounds;

    BVTemporaryFolder folder;
    struct Case {
        const char* name;
        int rounds;
        bool opens;
    };
    // One file per round count: the program's, the library default, and 1000, which is expected
    // not to open.
    for (const Case& c : {Case{"current.brkkb", BVKnowledgeBaseKey::kKeyDerivationRounds, true},
                          Case{"older.brkkb", BVKnowledgeBaseKey::kLibraryDefaultRounds, true},
                          Case{"other.brkkb", 1000, false}}) {
        std::string path = folder / c.name;
        {
            // The inner scope closes the database before it is reopened below.
            FMEncryptedDatabase db(path);
            ASSERT_TRUE(db.createDatabase(c.rounds)) << c.name;
            ASSERT_TRUE(db.executeUpdate("CREATE TABLE Global (Key TEXT, Value TEXT)")) << c.name;
            ASSERT_TRUE(db.executeUpdate("INSERT INTO Global VALUES ('Version', ?)", {std::string(c.name)})) << c.name;
        }
        FMEncryptedDatabase db(path);
        // openDatabase must succeed for both known round counts and fail for any other. isOpen
        // agrees with the result.
        EXPECT_EQ(db.openDatabase(), c.opens) << c.name;
        EXPECT_EQ(db.isOpen(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(BVKnowledgeBaseStore::globalValueForKey("Version", db), std::string(c.name));
        }
    }
}

TEST(BVKnowledgeBaseStore, FreshUserDatabaseHasTheSchemaRows) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    auto user = kb->userDatabase();
    ASSERT_TRUE(user);
    EXPECT_EQ(kb->userDatabaseState(), BVUserDatabaseState::Open);
    FMDatabase& db = user->unguarded();
    // A new user database is seeded with 14 FileType and 5 AppType rows and stamped with version
    // 2.0.1.
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM FileType"), 14);
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM AppType"), 5);
    EXPECT_EQ(BVKnowledgeBase::globalValueForKey("Version", db), "2.0.1");
    // The shipped sources carry the same FileType rows as a new user database.
    for (const auto& type : BVShippedTypes()) {
        const char* sql = type.isApplicationType ? "SELECT AppSubpath FROM AppType WHERE Type = ?"
                                                 : "SELECT PrefixPath FROM FileType WHERE Type = ?";
        EXPECT_EQ(db.stringForQuery(sql, {type.type}).value_or("?"), type.path) << type.type;
    }
}

TEST(BVKnowledgeBaseStore, NewDatabasesHoldTheirTablesInOrderAsWritten) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    auto app = kb->appDatabase();
    auto user = kb->userDatabase();
    ASSERT_TRUE(app && user);
    struct Case {
        const char* database;
        FMDatabase& db;
        BVKnowledgeBaseTables tables;
        std::vector<std::string> names;
    } cases[] = {
        {"application", app->unguarded(), BVKnowledgeBaseTables::Application,
         {"Global", "FileType", "AppType", "Application", "Item", "Item_Value", "Item_ItemType", "FileNote", "FileNote_File",
          "AppNote", "AppNote_FileItem", "AppCompatibility", "AppUpdateFeed", "AppExecutable", "Malware", "MalwareRuleHash",
          "MalwareRuleHash_Size", "MalwareRuleSafariExtension", "MalwareRuleLaunchAgent", "MalwareRulePath",
          "MalwareModuleInfo"}},
        {"user", user->unguarded(), BVKnowledgeBaseTables::User,
         {"Global", "FileType", "AppType", "Application", "Item", "Item_Value", "Item_ItemType", "FileNote", "AppNote"}},
    };
    // Both the table and index names and the stored CREATE statements must match, in creation
    // order; sqlite_master keeps the statements as written.
    for (const Case& c : cases) {
        EXPECT_EQ(storedSchema(c.db, "name"), c.names) << c.database;
        EXPECT_EQ(storedSchema(c.db, "sql"), BVKnowledgeBaseSchema::statements(c.tables)) << c.database;
    }
}

TEST(BVKnowledgeBaseStore, DamagedUserDatabaseIsKeptAndNothingIsPreselected) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    std::string garbage(8192, '\x5a');
    ASSERT_TRUE(BVFileIO::createDirectories(f.paths->knowledgeBaseFolder()));
    // Only the path is taken from this first knowledge base. The garbage then replaces whatever is
    // at that path.
    std::string path = f.makeKnowledgeBase()->userDatabasePath();
    ASSERT_TRUE(BVFileIO::writeFileAtomically(path, garbage));

    auto kb = f.makeKnowledgeBase();
    // The damaged file yields no user database and the Damaged state, rather than a new empty
    // database.
    EXPECT_FALSE(kb->userDatabase());
    EXPECT_EQ(kb->userDatabaseState(), BVUserDatabaseState::Damaged);
    BVKnowledgeBaseWrapper handle(kb, 10, 29, &f.center);
    // With the user database unreadable, nothing is preselected and nothing can be added.
    EXPECT_FALSE(handle.shouldSelectItem(f.home() + "/.cache/anything"));
    EXPECT_FALSE(handle.createIgnoreItemWithInfo(BVIgnoreItemInfo("~/.cache/x")));
    std::string after;
    ASSERT_TRUE(BVFileIO::readFile(path, after, 1 << 20));
    EXPECT_EQ(after, garbage);  // untouched: not replaced by an empty list
}

TEST(BVKnowledgeBaseStore, UpgradeSplitsOldScannerMasks) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    std::string path = f.makeKnowledgeBase()->userDatabasePath();
    {
        auto db = BVKnowledgeBase::initialDatabaseAtPath(path);
        ASSERT_TRUE(db && db->open());
        // A version 1.4 database: no AdditionalInfo column yet, masks instead of identifiers.
        ASSERT_TRUE(db->executeUpdate("DROP TABLE Item"));
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE Item (RecordID INTEGER PRIMARY KEY, ItemType INTEGER DEFAULT 3, Value TEXT, IsRegEx INTEGER DEFAULT 0, Scanner INTEGER)"));
        ASSERT_TRUE(BVKnowledgeBase::setGlobalValue(std::string("1.4"), "Version", *db));
        // 1: gray item of an application, mask 16 (bit 4) intersects 536871952.
        db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (1, 4, 'gray', 16)");
        // The notes on record 1 must be copied to each row the split makes.
        db->executeUpdate("INSERT INTO AppNote (Application, FileItem) VALUES (7, 1)");
        db->executeUpdate("INSERT INTO FileNote (File, Type) VALUES (1, 9)");
        // Mask 0 names no scanner, so the row and its FileNote are dropped.
        db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (2, 3, 'nothing', 0)");
        db->executeUpdate("INSERT INTO FileNote (File, Type) VALUES (2, 3)");
        // INT64_MAX has all 63 bits set. It becomes the single all-scanners row rather than 63
        // rows.
        db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (3, 3, 'all', 9223372036854775807)");
        db->executeUpdate("INSERT INTO Item (RecordID, ItemType, Value, Scanner) VALUES (4, 3, 'two', 3)");  // bits 0, 1
    }
    auto kb = f.makeKnowledgeBase();
    auto user = kb->userDatabase();
    ASSERT_TRUE(user);
    FMDatabase& db = user->unguarded();
    // Opening the database ran the upgrade and stamped the current version.
    EXPECT_EQ(BVKnowledgeBase::globalValueForKey("Version", db), "2.0.1");
    auto scannersOf = [&](const char* value) {
        std::multiset<int64_t> scanners;
        auto rows = db.executeQuery("SELECT Scanner FROM Item WHERE Value = ?", {value});
        while (rows && rows->next()) scanners.insert(rows->longForColumnIndex(0));
        return scanners;
    };
    // 536871952 = bits 4, 10 and 29 -> identifiers 5, 11 and 30, one row each, each with the notes.
    EXPECT_EQ(scannersOf("gray"), (std::multiset<int64_t>{5, 11, 30}));
    // Three AppNote rows and three FileNote rows, one of each per split row.
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM AppNote WHERE Application = 7"), 3);
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM FileNote WHERE Type = 9"), 3);
    EXPECT_TRUE(scannersOf("nothing").empty());
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM FileNote WHERE Type = 3"), 0);
    EXPECT_EQ(scannersOf("all"), (std::multiset<int64_t>{int64_t(BVAllScannersIdentifier)}));
    EXPECT_EQ(scannersOf("two"), (std::multiset<int64_t>{1, 2}));
    // The update succeeds only because the column now exists.
    EXPECT_TRUE(db.executeUpdate("UPDATE Item SET AdditionalInfo = NULL"));  // the column was added
}

TEST(BVKnowledgeBaseStore, CurrentUserDatabaseIsNotUpgradedAgain) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    std::string path = f.makeKnowledgeBase()->userDatabasePath();
    {
        // initialDatabaseAtPath writes a database already at the current version, so its Scanner
        // values are kept as identifiers.
        auto db = BVKnowledgeBase::initialDatabaseAtPath(path);
        ASSERT_TRUE(db && db->open());
        // Scanner 3 would split into 1 and 2 if it were read as an old mask.
        db->executeUpdate("INSERT INTO Item (ItemType, Value, Scanner) VALUES (3, 'x', 3)");
    }
    auto kb = f.makeKnowledgeBase();
    ASSERT_TRUE(kb->userDatabase());
    EXPECT_EQ(kb->userDatabase()->unguarded().longForQuery("SELECT Scanner FROM Item WHERE Value = 'x'"), 3);
}

TEST(BVKnowledgeBaseStore, AdditionalInfoIsABinaryPropertyList) {
    BVDictionary info{{"nameInfo", BVDictionary{{"type", "name"}, {"value", "Thumbnails"}}}, {"count", 3}};
    auto blob = BVKnowledgeBase::blobDataForPropertyListItem(BVValue(info));
    ASSERT_TRUE(blob);
    // A binary property list starts with the magic "bplist00".
    EXPECT_EQ(blob->bytes.substr(0, 8), "bplist00");
    BVTemporaryFolder folder;
    std::string file = folder.fileWithText("info.plist", blob->bytes);
    // Python's plistlib decodes the blob independently of the program.
    std::string decoded = run("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                              "print(d['nameInfo']['value'], d['count'])\" " + shellQuoted(file));
    EXPECT_EQ(decoded, "Thumbnails 3\n");
    EXPECT_EQ(BVKnowledgeBase::propertyListItemForBlobData(blob->bytes), BVValue(info));
    // Empty data and text that is no property list both fail to decode, and an empty value cannot
    // be encoded.
    EXPECT_FALSE(BVKnowledgeBase::propertyListItemForBlobData(""));
    EXPECT_FALSE(BVKnowledgeBase::propertyListItemForBlobData("not a property list"));
    EXPECT_FALSE(BVKnowledgeBase::blobDataForPropertyListItem(BVValue()));
}

TEST(BVKnowledgeBaseStore, PreviousGenerationsUserDatabasesAreTakenOver) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    // Makes a legacy user database in the named generation's folder, holding one gray entry for
    // scanner 10.
    auto legacy = [&](const char* generation) {
        std::string path = f.home() + "/.local/share/" + generation + "/KnowledgeBase/userInfo.brkkb";
        auto db = BVKnowledgeBase::initialDatabaseAtPath(path);
        EXPECT_TRUE(db && db->open());
        db->executeUpdate("INSERT INTO Item (ItemType, Value, Scanner) VALUES (4, ?, 10)", {std::string("~/.cache/") + generation});
        return path;
    };
    legacy("Brenvik 3");
    BVUserDefaults defaults(f.folder / "defaults.plist");
    auto kb = f.makeKnowledgeBase();
    EXPECT_TRUE(BVKnowledgeBaseMigration::migrateFromPreviousGenerationIfNeeded(defaults, *kb));
    // A flag in the defaults records that the migration ran.
    EXPECT_TRUE(defaults.boolForKey("Migrated settings from BRK3"));
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/Brenvik 3", 10, false));  // gray became black
    EXPECT_FALSE(kb->isGrayItem(f.home() + "/.cache/Brenvik 3", 10));
    // Done once; and an existing database of this generation is never replaced.
    EXPECT_FALSE(BVKnowledgeBaseMigration::migrateFromPreviousGenerationIfNeeded(defaults, *kb));
    // Even with the always flag set, an existing database of this generation is not replaced.
    ASSERT_TRUE(defaults.setObject("Always Migrate settings from BRK3", true));
    EXPECT_FALSE(BVKnowledgeBaseMigration::migrateFromPreviousGenerationIfNeeded(defaults, *kb));
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/Brenvik 3", 10, false));

    // The generation before that is copied on first use when nothing newer exists.
    BVKnowledgeBaseFixture g;
    g.buildShipped({});
    std::string path = g.home() + "/.local/share/Brenvik 2/KnowledgeBase/userInfo.brkkb";
    {
        auto db = BVKnowledgeBase::initialDatabaseAtPath(path);
        ASSERT_TRUE(db && db->open());
        db->executeUpdate("INSERT INTO Item (ItemType, Value, Scanner) VALUES (3, '~/.cache/old', 10)");
    }
    // Opening the knowledge base is enough to take it over, without calling the migration.
    EXPECT_TRUE(g.makeKnowledgeBase()->isBlackItem(g.home() + "/.cache/old", 10, false));
}
