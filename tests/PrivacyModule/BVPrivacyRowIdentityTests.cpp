// Rows between a scan and a clean: the browser deletes a row the scan listed and stores another
// that gets the same number (a bank's session cookie where a tracker's was). The clean removes a
// row only while it still holds what the scan saw, leaves the other one and says so, and every
// other row of the store stays as it was. And a scan only reads: a write-ahead log or a rollback
// journal a browser left behind is neither folded into its database nor rolled back by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxScanTasks.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariScanTasks.h"
#include "PrivacyModule/Sources/Tasks/Skype/BVSkypeItemsTask.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyRowIdentity.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "tests/PrivacyModule/BVPrivacyFixtures.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Runs `sql` on the store as the browser would, between the scan and the clean.
void browserChanges(const std::string& path, const std::string& sql) {
    FMDatabase db(path);
    ASSERT_TRUE(db.openReadWriteExisting());
    ASSERT_TRUE(db.executeStatements(sql)) << db.lastErrorMessage() << "\n" << sql;
    db.close();
}

// Every table of the store, row by row.
std::map<std::string, std::set<std::string>> allRows(const std::string& path) {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& table : BVTableNames(path)) out[table] = BVTableRows(path, table);
    return out;
}

// The removal of the entries showing `prefixes` from the group `kind` of `scan`.
BVCleanTaskResultPtr clean(const BVScanResultPtr& scan, const char* kind, const std::vector<std::string>& prefixes) {
    auto group = std::dynamic_pointer_cast<BVPrivacyGroupModel>(BVGroupNamed(scan, kind));
    EXPECT_TRUE(group) << kind;
    if (!group) return nullptr;
    auto chosen = BVChildrenShowing(group, prefixes);
    EXPECT_EQ(chosen.size(), prefixes.size()) << kind;
    auto task = group->cleanTaskForRemovingEntries(chosen);
    for (const auto& d : task->dependencies()) d->fulfill();
    BVTemporaryFolder removerHome;
    return task->perform(*BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path())));
}

std::string errorsOf(const BVCleanTaskResultPtr& result) {
    std::string out;
    if (result)
        for (const auto& r : result->results())
            for (const auto& e : r->errors()) out += e.localizedDescription() + "\n";
    return out;
}

}  // namespace

TEST(BVPrivacyRowIdentity, ARowIsUnchangedOnlyWhileEveryIdentifyingColumnHoldsWhatTheScanSaw) {
    auto row = [](int64_t id, const std::string& host, BVValue time) {
        return BVDictionary{{"id", BVValue(id)}, {"host", BVValue(host)}, {"creationTime", std::move(time)}};
    };
    std::vector<BVDictionary> scanned = {row(1, "a", BVValue(int64_t(10))), row(2, "b", BVValue(int64_t(20))),
                                         row(3, "c", BVValue(int64_t(30))), row(4, "d", BVValue(40.0)), row(1, "a", BVValue(int64_t(10)))};
    // 1 as it was; 2 now another site's; 3 gone; 4 the same number stored as an integer.
    std::vector<BVDictionary> current = {row(1, "a", BVValue(int64_t(10))), row(2, "bank", BVValue(int64_t(20))),
                                         row(4, "d", BVValue(int64_t(40)))};
    auto check = BVPrivacyRowIdentity::compare(scanned, current);
    EXPECT_EQ(check.unchanged, (std::vector<int64_t>{1, 4}));
    EXPECT_EQ(check.changed, (std::set<int64_t>{2, 3}));
    // A column the scan did not read cannot be vouched for.
    auto missing = BVPrivacyRowIdentity::compare({BVDictionary{{"id", BVValue(int64_t(1))}}}, {row(1, "a", BVValue(int64_t(10)))});
    EXPECT_TRUE(missing.unchanged.empty());
}

TEST(BVPrivacyRowReuse, FirefoxRemovesOnlyTheRowsThatStillHoldWhatTheScanListed) {
    struct Case {
        const char* kind;
        const char* store;  // in the profile
        const char* chosen;
        const char* race;  // what the browser did between the scan and the clean
        uint64_t state;
        std::vector<std::pair<const char*, std::vector<std::string>>> after;  // query, its first column
        size_t rowsGone;  // when not 0: the rows gone, no other row changed
    } cases[] = {
        // Cookie 2 of .example.com expired; the bank's session cookie got its number.
        {BVPrivacyModuleScanIdentifierFirefoxCookies, "cookies.sqlite", ".example.com",
         "DELETE FROM moz_cookies WHERE id = 2;"
         "INSERT INTO moz_cookies (id, originAttributes, name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly)"
         " VALUES (2, '', 'session', 'secret', '.bank.example', '/', 1, 1, 1766000000000000, 1, 1)",
         3,
         {{"SELECT host || ':' || name FROM moz_cookies ORDER BY id",
           {".bank.example:session", "news.example.org:c", "127.0.0.1:session", ":hostless"}}},
         1},  // cookie 1
        // The same name and host, set again later: another cookie.
        {BVPrivacyModuleScanIdentifierFirefoxCookies, "cookies.sqlite", "127.0.0.1",
         "UPDATE moz_cookies SET creationTime = creationTime + 1, value = 'new' WHERE id = 4", 2,
         {{"SELECT value FROM moz_cookies WHERE id = 4", {"new"}}}, 0},
        // Page 2 of www.example.com was forgotten and its number went to the bank's page.
        {BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory, "places.sqlite", "www.example.com",
         "DELETE FROM moz_inputhistory WHERE place_id = 2;"
         "UPDATE moz_places_metadata SET referrer_place_id = NULL WHERE referrer_place_id = 2;"
         "DELETE FROM moz_historyvisits WHERE place_id = 2;"
         "UPDATE moz_historyvisits SET from_visit = 0 WHERE from_visit = 2;"
         "DELETE FROM moz_places WHERE id = 2;"
         "INSERT INTO moz_origins (id, prefix, host, frecency) VALUES (7, 'https://', 'bank.example', 100);"
         "INSERT INTO moz_places (id, url, title, rev_host, visit_count, foreign_count, guid, origin_id, url_hash, last_visit_date)"
         " VALUES (2, 'https://bank.example/account', 'Account', 'elpmaxe.knab.', 1, 0, 'guidbank', 7, 77, 1766000000000000);"
         "INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type, source) VALUES (9, 0, 2, 1766000000000000, 1, 0)",
         3,
         {{"SELECT id || ' ' || url FROM moz_places WHERE id IN (1, 2) ORDER BY id", {"2 https://bank.example/account"}},
          {"SELECT id FROM moz_historyvisits WHERE place_id = 2", {"9"}},
          {"SELECT host FROM moz_origins WHERE id = 7", {"bank.example"}}},
         0},  // removing page 1 also unlinks what pointed at it
        // The page was visited again: its last visit is not the one listed.
        {BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory, "places.sqlite", "news.example.org",
         "INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type, source) VALUES (9, 0, 3, 1766000000000000, 1, 0);"
         "UPDATE moz_places SET visit_count = 2, last_visit_date = 1766000000000000 WHERE id = 3",
         2, {{"SELECT id FROM moz_historyvisits WHERE place_id = 3 ORDER BY id", {"3", "9"}}}, 0},
        // The file was downloaded again.
        {BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory, "places.sqlite", "report final.pdf",
         "UPDATE moz_places SET last_visit_date = 1766000000000000 WHERE id = 6", 2,
         {{"SELECT COUNT(*) FROM moz_annos WHERE place_id = 6", {"2"}}}, 0},
        // The search term was cleared and a card number typed into a form took its number.
        {BVPrivacyModuleScanIdentifierFirefoxAutofillValues, "formhistory.sqlite", "q: hello",
         "DELETE FROM moz_history_to_sources WHERE history_id = 1; DELETE FROM moz_formhistory WHERE id = 1;"
         "INSERT INTO moz_formhistory (id, fieldname, value, timesUsed, firstUsed, lastUsed, guid)"
         " VALUES (1, 'cc-number', '4111111111111111', 1, 1, 1, 'formcard')",
         2,
         {{"SELECT fieldname || '=' || value FROM moz_formhistory ORDER BY id",
           {"cc-number=4111111111111111", "q=world", "email=someone@example.com"}},
          {"SELECT COUNT(*) FROM moz_deleted_formhistory", {"0"}}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.chosen);
        BVPrivacyHome home;
        home.make({"firefox"});
        std::string store = home / (std::string(".mozilla/firefox/inuse.default-esr/") + c.store);
        auto outside = BVSnapshot(home / ".mozilla/firefox/unused.default");
        auto scan = BVFirefoxItemsTask(home.factory()).scan();
        ASSERT_FALSE(scan->error()) << scan->error()->localizedDescription();
        browserChanges(store, c.race);
        auto raced = allRows(store);

        auto result = clean(scan, c.kind, {c.chosen});
        EXPECT_EQ(BVResultStates(result), (std::vector<uint64_t>{c.state}));
        EXPECT_NE(errorsOf(result).find("changed since the scan"), std::string::npos) << errorsOf(result);
        EXPECT_EQ(BVDatabaseProblems(store), "");
        for (const auto& [query, expected] : c.after) EXPECT_EQ(BVColumnTexts(store, query), expected) << query;
        // Nothing but the rows that still held what the scan listed was touched.
        auto now = allRows(store);
        if (c.state == 2) {
            EXPECT_EQ(now, raced) << "an entry whose every row changed leaves the store as it is";
        }
        if (c.rowsGone) {
            size_t gone = 0;
            for (const auto& [table, rows] : raced) {
                EXPECT_TRUE(BVRowsGone(now[table], rows).empty()) << table << ": a row changed";
                gone += BVRowsGone(rows, now[table]).size();
            }
            EXPECT_EQ(gone, c.rowsGone);
        }
        EXPECT_EQ(BVSnapshot(home / ".mozilla/firefox/unused.default"), outside);
    }
}

TEST(BVPrivacyRowReuse, SafariHistoryAndChatMessagesAreMatchedTheSameWay) {
    {
        BVPrivacyHome home(BVLayout::macos);
        home.make({"safari"});
        std::string store = home / "Library/Safari/History.db";
        auto scan = BVSafariItemsTask(home.factory(), nullptr).scan();
        // Visit 3 ("News") was removed and its number went to a visit of the login page.
        browserChanges(store, "DELETE FROM history_visits WHERE id = 3;"
                              "INSERT INTO history_visits (id, history_item, visit_time, title) VALUES (3, 2, 800000000, 'Bank login')");
        auto raced = allRows(store);
        auto result = clean(scan, BVPrivacyModuleScanIdentifierSafariBrowsingHistory, {"News"});
        EXPECT_EQ(BVResultStates(result), (std::vector<uint64_t>{2}));
        EXPECT_NE(errorsOf(result).find("Safari removed it"), std::string::npos) << errorsOf(result);
        EXPECT_EQ(allRows(store), raced);
        // A site whose visits are as listed still goes, with its redirect chain.
        EXPECT_EQ(BVResultStates(clean(BVSafariItemsTask(home.factory(), nullptr).scan(), BVPrivacyModuleScanIdentifierSafariBrowsingHistory,
                                       {"Target"})),
                  (std::vector<uint64_t>{1}));
        EXPECT_EQ(BVColumnTexts(store, "SELECT id FROM history_visits ORDER BY id"), (std::vector<std::string>{"1", "2", "3", "6"}));
        EXPECT_EQ(BVDatabaseProblems(store), "");
    }
    {
        BVPrivacyHome home(BVLayout::macos);
        home.make({"skype"});
        std::string store = home / "Library/Application Support/Skype/live.account/main.db";
        auto scan = BVSkypeItemsTask(home.factory()).scan();
        // Alice's first message was deleted and a new message of Bob's took its number.
        browserChanges(store, "DELETE FROM Messages WHERE id = 1;"
                              "INSERT INTO Messages (id, convo_id, author, from_dispname, timestamp, type, body_xml)"
                              " VALUES (1, 2, 'bob', 'Bob', 1766000000, 61, 'the code is 1234')");
        auto raced = BVTableRows(store, "Messages");
        auto result = clean(scan, BVPrivacyModuleScanIdentifierSkypeConversationHistory, {"Alice"});
        EXPECT_EQ(BVResultStates(result), (std::vector<uint64_t>{3}));
        EXPECT_NE(errorsOf(result).find("1 of its 3 messages"), std::string::npos) << errorsOf(result);
        EXPECT_EQ(BVColumnTexts(store, "SELECT id || ':' || body_xml FROM Messages WHERE type = 61 ORDER BY id"),
                  (std::vector<std::string>{"1:the code is 1234", "3:yo"}));
        EXPECT_EQ(BVRowsGone(BVTableRows(store, "Messages"), raced).size(), 0u) << "no message left was changed";
        EXPECT_EQ(BVDatabaseProblems(store), "");
    }
}

TEST(BVPrivacyScanOnlyReads, ALogOrAJournalTheBrowserLeftIsReadNeverFoldedInNorRolledBack) {
    namespace fs = std::filesystem;
    BVPrivacyHome home;
    home.make({"firefox"});
    std::string profile = home / ".mozilla/firefox/inuse.default-esr";
    // The browser stopped with a committed cookie still in the write-ahead log of cookies.sqlite,
    // and in the middle of a change of formhistory.sqlite (its journal holds what to roll back).
    std::string cookies = profile + "/cookies.sqlite", forms = profile + "/formhistory.sqlite";
    std::string saved = home.kb.folder.folder("saved");
    {
        FMDatabase db(cookies);
        ASSERT_TRUE(db.openReadWriteExisting());
        ASSERT_TRUE(db.executeStatements(
            "PRAGMA wal_autocheckpoint = 0;"
            "INSERT INTO moz_cookies (id, originAttributes, name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly)"
            " VALUES (6, '', 'late', 'v', 'late.example', '/', 1, 1, 1, 0, 0)"));
        fs::copy_file(cookies, saved + "/cookies.sqlite");
        fs::copy_file(cookies + "-wal", saved + "/cookies.sqlite-wal");
        FMDatabase db2(forms);
        ASSERT_TRUE(db2.openReadWriteExisting());
        ASSERT_TRUE(db2.executeStatements("PRAGMA cache_size = 1; BEGIN; DELETE FROM moz_formhistory WHERE id = 1;"
                                          "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                                          " INSERT INTO filler SELECT hex(randomblob(64)) FROM n"));
        fs::copy_file(forms, saved + "/formhistory.sqlite");
        fs::copy_file(forms + "-journal", saved + "/formhistory.sqlite-journal");
        db2.rollback();
    }
    for (const char* name : {"cookies.sqlite", "cookies.sqlite-wal", "formhistory.sqlite", "formhistory.sqlite-journal"})
        fs::copy_file(saved + "/" + name, profile + "/" + name, fs::copy_options::overwrite_existing);
    fs::remove(cookies + "-shm");
    ASSERT_TRUE(fs::exists(forms + "-journal"));

    auto before = BVSnapshot(profile);
    auto scan = BVFirefoxItemsTask(home.factory()).scan();
    EXPECT_FALSE(scan->error()) << scan->error()->localizedDescription();
    auto hosts = BVShownChildren(BVGroupNamed(scan, BVPrivacyModuleScanIdentifierFirefoxCookies));
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "late.example (1 cookie)"), hosts.end()) << "the log is read";
    // The databases, the log and the journal are as the browser left them; SQLite keeps an index
    // of the log beside it ("-shm", rebuilt by whoever opens the database next).
    auto changed = BVChangedPaths(before, BVSnapshot(profile));
    EXPECT_EQ(changed, std::vector<std::string>{cookies + "-shm"});

    // The clean rolls the unfinished change back first, then removes by what the rows hold.
    auto result = clean(scan, BVPrivacyModuleScanIdentifierFirefoxAutofillValues, {"q: world"});
    EXPECT_EQ(BVResultStates(result), (std::vector<uint64_t>{1})) << errorsOf(result);
    EXPECT_FALSE(fs::exists(forms + "-journal"));
    EXPECT_EQ(BVDatabaseProblems(forms), "");
    EXPECT_EQ(BVColumnTexts(forms, "SELECT value FROM moz_formhistory ORDER BY id"), (std::vector<std::string>{"hello", "someone@example.com"}));
    EXPECT_EQ(BVTableNames(forms), (std::vector<std::string>{"moz_deleted_formhistory", "moz_formhistory", "moz_history_to_sources", "moz_sources"}));
}
