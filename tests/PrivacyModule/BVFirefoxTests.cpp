// Firefox: the scan of the profile in use on a profile of the real shape, and the clean of each
// kind. After every clean the store passes its integrity and foreign-key checks and every row
// that was not chosen is still there, unchanged; a locked store gives the scan an error and the
// clean a failure naming the browser, and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxScanTasks.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "tests/PrivacyModule/BVPrivacyFixtures.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Fixture home with the Firefox stores made by the fixture script; `profile` is the in-use profile
// folder, and the three accessors give the paths of its SQLite stores so the checks can read them
// directly.
struct FirefoxProfile : BVPrivacyHome {
    std::string profile;
    FirefoxProfile() {
        make({"firefox"});
        // The home also holds an unused.default profile, which the cookie test reads before and
        // after to show that only this profile is cleaned.
        profile = home() + "/.mozilla/firefox/inuse.default-esr";
    }
    std::string places() const { return profile + "/places.sqlite"; }
    std::string cookies() const { return profile + "/cookies.sqlite"; }
    std::string forms() const { return profile + "/formhistory.sqlite"; }

    // Builds a fresh task on every call, so each scan reads the stores as they stand; `clean`
    // calls it, and a test can scan again after a clean to see its effect.
    BVScanResultPtr scan() const { return BVFirefoxItemsTask(factory()).scan(); }
    // Cleans the entries of `kind` shown with one of `prefixes`, the browser not running.
    BVCleanTaskResultPtr clean(const char* kind, const std::vector<std::string>& prefixes, bool browserRuns = false) const {
        // If the kind is missing or is not a privacy group, the failure is recorded and null is
        // returned, which BVResultStates turns into an empty list, so the caller's comparison
        // fails instead of crashing.
        auto group = std::dynamic_pointer_cast<BVPrivacyGroupModel>(BVGroupNamed(scan(), kind));
        EXPECT_TRUE(group) << kind;
        if (!group) return nullptr;
        auto chosen = BVChildrenShowing(group, prefixes);
        EXPECT_EQ(chosen.size(), prefixes.size()) << kind;
        auto task = group->cleanTaskForRemovingEntries(chosen);
        // Fulfilling each dependency lets the task run as if Firefox were closed; left
        // unfulfilled, as with browserRuns, the clean fails with BVEntityErrorDependantApplication
        // and changes nothing.
        if (!browserRuns)
            for (const auto& d : task->dependencies()) d->fulfill();
        // Each chosen entry gets its own result, whose state the tests read: 1 where the removal
        // went through, 2 where it was refused or failed in the cases below.
        return task->perform(*BVTestRemover(paths));
    }
};

}  // namespace

// Runs the scan once and checks the six kinds in their fixed order, what each lists and how it
// counts, and that no entry is chosen to begin with.
TEST(BVFirefoxScan, EveryKindOfTheProfileInUseShowsSitesAndCountsNeverRowIdentifiers) {
    FirefoxProfile home;
    auto result = home.scan();
    ASSERT_TRUE(result);
    // The streamed message is built only when the check fails, that is when an error is present,
    // so the dereference is reached only then.
    EXPECT_FALSE(result->error()) << result->error()->localizedDescription();
    EXPECT_EQ(result->identifier(), BVPrivacyModuleScanIdentifierFirefox);
    std::vector<std::string> kinds;
    // A result without items gives an empty list here, so the order check below fails instead of
    // crashing.
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) kinds.push_back(item->value()->description());
    EXPECT_EQ(kinds, (std::vector<std::string>{BVPrivacyModuleScanIdentifierFirefoxCookies, BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory,
                                               BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory, BVPrivacyModuleScanIdentifierFirefoxAutofillValues,
                                               BVPrivacyModuleScanIdentifierFirefoxLastSessionTabs, BVPrivacyModuleScanIdentifierFirefoxSavedPasswords}));
    // The cookie without a host is not listed.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxCookies)),
              (std::vector<std::string>{".example.com (2 cookies)", "127.0.0.1 (1 cookie)", "news.example.org (1 cookie)"}));
    // Pages with a visit other than a download; a file page is "localhost"; the bookmark that
    // was never visited is not history.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory)),
              (std::vector<std::string>{"www.example.com (2 pages)", "news.example.org (1 page)", "bookmarked.example.net (1 page)",
                                        "localhost (1 page)", "127.0.0.1 (1 page)"}));
    // Downloads are listed by file name, spaces kept, not by site.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory)),
              (std::vector<std::string>{"report final.pdf"}));
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxAutofillValues)),
              (std::vector<std::string>{"email: someone@example.com", "q: hello", "q: world"}));
    // Session tabs are listed by full path: the profile's session file and its backup folder.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxLastSessionTabs)),
              (std::vector<std::string>{home.profile + "/sessionstore.jsonlz4", home.profile + "/sessionstore-backups"}));
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxSavedPasswords)),
              (std::vector<std::string>{"www.example.com (2 logins)", "news.example.org (1 login)"}));
    // Nothing is preselected, and a group that holds entries is blocked while Firefox runs.
    EXPECT_EQ(result->selectedSize(), 0u);
    // The cookie group's dependency carries Firefox's bundle identifier; that dependency is what
    // blocks a clean while the browser runs.
    auto cookies = BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxCookies);
    ASSERT_FALSE(cookies->dependencies().empty());
    EXPECT_EQ(cookies->dependencies().front()->applicationBundleID(), BVFirefoxBundleIdentifier);
}

// A home with no Firefox profile: the scan still gives all six kinds, each empty, and a missing
// profile is not an error.
TEST(BVFirefoxScan, WithoutAProfileEveryKindIsAnEmptyGroup) {
    BVPrivacyHome home;
    auto result = BVFirefoxItemsTask(home.factory()).scan();
    ASSERT_TRUE(result->items());
    EXPECT_EQ(result->items()->size(), 6u);
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) EXPECT_TRUE(BVShownChildren(std::dynamic_pointer_cast<BVTreeEntity>(item)).empty());
    EXPECT_FALSE(result->error());
}

TEST(BVFirefoxClean, CookiesOfTheChosenHostsGoAndNoOtherRow) {
    FirefoxProfile home;
    auto before = BVTableRows(home.cookies(), "moz_cookies");
    auto unused = BVTableRows(home.home() + "/.mozilla/firefox/unused.default/cookies.sqlite", "moz_cookies");
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierFirefoxCookies, {".example.com", "127.0.0.1"})),
              (std::vector<uint64_t>{1, 1}));
    EXPECT_EQ(BVDatabaseProblems(home.cookies()), "");
    auto after = BVTableRows(home.cookies(), "moz_cookies");
    EXPECT_EQ(BVRowsGone(before, after).size(), 3u);
    // Rows are compared as whole text lines, so a row rewritten in place would show up as gone in
    // both directions; this direction being empty means nothing was added or changed.
    EXPECT_EQ(BVRowsGone(after, before).size(), 0u) << "no row changed";
    // Ordered by id; the empty host is the cookie the scan never lists.
    EXPECT_EQ(BVColumnTexts(home.cookies(), "SELECT host FROM moz_cookies ORDER BY id"), (std::vector<std::string>{"news.example.org", ""}));
    EXPECT_EQ(BVTableRows(home.home() + "/.mozilla/firefox/unused.default/cookies.sqlite", "moz_cookies"), unused)
        << "the profile that is not in use is never touched";
}

TEST(BVFirefoxClean, HistoryOfASiteTakesItsVisitsAndWhatHangsOnThemOnly) {
    FirefoxProfile home;
    std::map<std::string, std::set<std::string>> before;
    // Snapshot of every table, so untouched tables and unchosen rows can be compared after the
    // clean.
    for (const auto& table : BVTableNames(home.places())) before[table] = BVTableRows(home.places(), table);
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory, {"www.example.com"})),
              (std::vector<uint64_t>{1}));
    EXPECT_EQ(BVDatabaseProblems(home.places()), "");
    auto texts = [&](const std::string& q) { return BVColumnTexts(home.places(), q); };
    // Six pages remain; with two gone (checked below), the chosen site's pages were the ones
    // outside ids 3 to 8.
    EXPECT_EQ(texts("SELECT id FROM moz_places ORDER BY id"), (std::vector<std::string>{"3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(texts("SELECT id FROM moz_historyvisits ORDER BY id"), (std::vector<std::string>{"3", "4", "5", "6", "8"}));
    // The visit that came from a removed page, and was triggered by one, no longer points at it.
    EXPECT_EQ(texts("SELECT from_visit || ',' || IFNULL(triggeringPlaceId, 'NULL') FROM moz_historyvisits WHERE id = 3"),
              (std::vector<std::string>{"0,NULL"}));
    // Side tables keep only the rows that point at survivors; here each is left with the one for
    // visit or page 8.
    EXPECT_EQ(texts("SELECT visit_id FROM moz_historyvisits_extra"), (std::vector<std::string>{"8"}));
    EXPECT_EQ(texts("SELECT place_id FROM moz_inputhistory"), (std::vector<std::string>{"8"}));
    EXPECT_EQ(texts("SELECT id FROM moz_places_metadata"), (std::vector<std::string>{"2"})) << "a page referred from a removed one";
    EXPECT_EQ(texts("SELECT COUNT(*) FROM moz_places_metadata_search_queries"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(texts("SELECT place_id FROM moz_places_extra"), (std::vector<std::string>{"8"}));
    EXPECT_EQ(texts("SELECT place_id FROM moz_newtab_shortcuts_interaction"), (std::vector<std::string>{"8"}));
    // The chosen site's origin is gone, while the others, the empty host and downloads.example.com
    // among them, stay in id order.
    EXPECT_EQ(texts("SELECT host FROM moz_origins ORDER BY id"),
              (std::vector<std::string>{"news.example.org", "127.0.0.1:8765", "bookmarked.example.net", "", "downloads.example.com"}));
    // Every row of the untouched tables, and every row of the touched ones that was not chosen,
    // is still there as it was.
    for (const char* table : {"moz_bookmarks", "moz_annos", "moz_anno_attributes", "moz_keywords", "moz_meta"})
        EXPECT_EQ(BVTableRows(home.places(), table), before[table]) << table;
    auto places = BVTableRows(home.places(), "moz_places");
    // Two pages gone and no surviving page row altered, so the visit counts and dates of other
    // pages were left as they were.
    EXPECT_EQ(BVRowsGone(before["moz_places"], places).size(), 2u);
    EXPECT_EQ(BVRowsGone(places, before["moz_places"]).size(), 0u);
    auto visits = BVTableRows(home.places(), "moz_historyvisits");
    // Since rows are compared as text, the rewritten visit 3 counts as gone beside the three
    // removed visits.
    EXPECT_EQ(BVRowsGone(before["moz_historyvisits"], visits).size(), 4u) << "three removed, one pointed elsewhere";
}

// A page with a bookmark keeps its row and its origin but loses every visit: its count drops to 0,
// its last visit date becomes null, and the bookmarks table is unchanged.
TEST(BVFirefoxClean, ABookmarkedPageLosesItsVisitsButStays) {
    FirefoxProfile home;
    auto bookmarks = BVTableRows(home.places(), "moz_bookmarks");
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory, {"bookmarked.example.net"})),
              (std::vector<uint64_t>{1}));
    EXPECT_EQ(BVDatabaseProblems(home.places()), "");
    // Each row renders as id:visit_count:last_visit_date; page 7, another site's, keeps its single
    // visit and its date.
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT id || ':' || visit_count || ':' || IFNULL(last_visit_date, 'NULL') FROM moz_places WHERE id IN (4, 7) ORDER BY id"),
              (std::vector<std::string>{"4:0:NULL", "7:1:1765000000000000"}));
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT COUNT(*) FROM moz_historyvisits WHERE place_id = 4"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(BVTableRows(home.places(), "moz_bookmarks"), bookmarks);
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT COUNT(*) FROM moz_origins WHERE host = 'bookmarked.example.net'"),
              (std::vector<std::string>{"1"}));
}

// Removing the download takes its page (id 6), the annotations and the page's origin, leaving 7
// pages; a new scan then lists no downloads.
TEST(BVFirefoxClean, ADownloadTakesItsPageAnnotationsAndOrigin) {
    FirefoxProfile home;
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory, {"report final.pdf"})),
              (std::vector<uint64_t>{1}));
    EXPECT_EQ(BVDatabaseProblems(home.places()), "");
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT COUNT(*) FROM moz_places WHERE id = 6"), (std::vector<std::string>{"0"}));
    // Zero annotations left means every annotation in the fixture hung on the downloaded page.
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT COUNT(*) FROM moz_annos"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT COUNT(*) FROM moz_places"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(BVColumnTexts(home.places(), "SELECT COUNT(*) FROM moz_origins WHERE host = 'downloads.example.com'"),
              (std::vector<std::string>{"0"}));
    auto rescan = home.scan();
    EXPECT_TRUE(BVShownChildren(BVGroupNamed(rescan, BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory)).empty());
}

// Removing "q: hello" leaves "world" and the e-mail value, keeps only the source link of history
// entry 3, keeps one source, and records one guid in moz_deleted_formhistory.
TEST(BVFirefoxClean, FormValuesTakeTheirSourcesAndLeaveATombstoneForSync) {
    FirefoxProfile home;
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierFirefoxAutofillValues, {"q: hello"})), (std::vector<uint64_t>{1}));
    EXPECT_EQ(BVDatabaseProblems(home.forms()), "");
    EXPECT_EQ(BVColumnTexts(home.forms(), "SELECT value FROM moz_formhistory ORDER BY id"),
              (std::vector<std::string>{"world", "someone@example.com"}));
    EXPECT_EQ(BVColumnTexts(home.forms(), "SELECT history_id FROM moz_history_to_sources"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(BVColumnTexts(home.forms(), "SELECT source FROM moz_sources"), (std::vector<std::string>{"https://news.example.org/"}));
    EXPECT_EQ(BVColumnTexts(home.forms(), "SELECT guid FROM moz_deleted_formhistory"), (std::vector<std::string>{"form0001"}));
}

TEST(BVFirefoxClean, SavedLoginsOfAHostGoFromTheFileWhichKeepsItsOtherKeysAndPermissions) {
    FirefoxProfile home;
    std::string logins = home.profile + "/logins.json";
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierFirefoxSavedPasswords, {"www.example.com"})),
              (std::vector<uint64_t>{1, }));
    auto document = nlohmann::json::parse(BVReadText(logins));
    ASSERT_EQ(document["logins"].size(), 1u);
    EXPECT_EQ(document["logins"][0]["hostname"], "https://news.example.org");
    EXPECT_EQ(document["nextId"], 4);
    EXPECT_EQ(document["version"], 3);
    EXPECT_TRUE(document.contains("potentiallyVulnerablePasswords"));
    struct stat st {};
    ASSERT_EQ(::stat(logins.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, so a regular file readable and writable by its
    // owner alone compares as 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a file of passwords stays readable by its owner only";
}

// With browserRuns the dependencies stay unfulfilled: the single entry gets state 2,
// BVEntityErrorDependantApplication is its first error, and no cookie row changes.
TEST(BVFirefoxClean, WhileTheBrowserRunsNothingIsTouched) {
    FirefoxProfile home;
    auto before = BVTableRows(home.cookies(), "moz_cookies");
    auto result = home.clean(BVPrivacyModuleScanIdentifierFirefoxCookies, {".example.com"}, /*browserRuns=*/true);
    ASSERT_EQ(BVResultStates(result), (std::vector<uint64_t>{2}));
    EXPECT_EQ(result->results()[0]->errors().front().code(), BVEntityErrorDependantApplication);
    EXPECT_EQ(BVTableRows(home.cookies(), "moz_cookies"), before);
}

// The entry is chosen from a scan taken before the lock, since the scan under the lock lists no
// history; the clean then runs against the locked store.
TEST(BVFirefoxLocked, ALockedStoreIsTheScansErrorAndTheCleansFailureNamingTheBrowser) {
    BVTemporaryFolder removerHome;
    // This remover works on its own temporary home rather than on the fixture's paths; the clean
    // still has to fail on the locked store.
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    FirefoxProfile home;
    auto history = std::dynamic_pointer_cast<BVPrivacyGroupModel>(BVGroupNamed(home.scan(), BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory));
    ASSERT_TRUE(history);
    auto chosen = BVChildrenShowing(history, {"www.example.com"});
    std::map<std::string, std::set<std::string>> before;
    for (const auto& table : BVTableNames(home.places())) before[table] = BVTableRows(home.places(), table);
    {
        // Holds the store locked until the end of this block; held() confirms the lock was taken
        // before any check depends on it.
        BVDatabaseLock lock(home.places());
        ASSERT_TRUE(lock.held());
        auto result = home.scan();
        ASSERT_TRUE(result->error());
        EXPECT_NE(result->error()->localizedDescription().find("Firefox is using ~/.mozilla/firefox/inuse.default-esr/places.sqlite"),
                  std::string::npos)
            << result->error()->localizedDescription();
        std::string description = result->error()->localizedDescription();
        // find equals rfind only when the name occurs at most once; the check above has already
        // shown that it occurs.
        EXPECT_EQ(description.find("places.sqlite"), description.rfind("places.sqlite"))
            << "history and downloads share the store: its lock is reported once\n" << description;
        EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxCookies)).size(), 3u)
            << "the other stores are still listed";
        EXPECT_TRUE(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory)) << "the locked kind shows as an empty group";

        auto task = history->cleanTaskForRemovingEntries(chosen);
        // Dependencies are fulfilled so that the failure comes from the lock and not from the
        // browser check.
        for (const auto& d : task->dependencies()) d->fulfill();
        auto cleaned = task->perform(*remover);
        ASSERT_EQ(BVResultStates(cleaned), (std::vector<uint64_t>{2}));
        std::string text = cleaned->results()[0]->errors().front().localizedDescription();
        EXPECT_NE(text.find("Firefox"), std::string::npos) << text;
        EXPECT_NE(text.find("database is locked"), std::string::npos) << text;
    }
    // Once the block ends the lock is rolled back and released, and every table read before the
    // lock is compared row for row.
    for (const auto& table : BVTableNames(home.places())) EXPECT_EQ(BVTableRows(home.places(), table), before[table]) << table;
}

// The knowledge base holds only Applications.rules, so the Firefox places statement is absent: the
// fetch gives an empty list rather than a failure, and the removal fails with the knowledge-base
// message and leaves moz_places as it was.
TEST(BVFirefoxClean, AStatementMissingFromTheKnowledgeBaseRemovesNothing) {
    BVPrivacyHome home(BVLayout::linux, {"Applications.rules"});
    home.make({"firefox"});
    std::string places = home.home() + "/.mozilla/firefox/inuse.default-esr/places.sqlite";
    auto before = BVTableRows(places, "moz_places");
    // The controller is built directly from the factory's database controller, so fetch and remove
    // can be called without a scan.
    auto controller = std::make_shared<BVFirefoxBrowsingHistoryController>(home.factory().firefoxBrowsingHistoryDatabaseController());
    BVError error;
    auto rows = controller->fetchBrowsingHistoryItemsWithError(&error);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty()) << "a fetch without its statement finds nothing";
    // A row naming page id 1 is enough to reach the missing-statement failure.
    EXPECT_FALSE(controller->removeBrowsingHistoryItems({BVPrivacyRow{{"id", BVValue(int64_t(1))}}}, &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot get information about places query for FireFox from KnowledgeBase");
    EXPECT_EQ(BVTableRows(places, "moz_places"), before);
}

// The backup is a regular file, a symbolic link, or a hard link to a copy outside the home; only
// the regular file lets both files change (state 1), while either link gives state 2 with nothing
// changed anywhere, the outside copy included.
TEST(BVFirefoxClean, SavedLoginsChangeInBothFilesOrInNeither) {
    struct Case {
        const char* backup;  // what logins-backup.json is
        // Expected state of the single entry's result: 1 removed, 2 refused.
        uint64_t state;
    } cases[] = {{"file", 1}, {"link", 2}, {"hard link", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup);
        // A fresh home for each case, so one case's clean cannot affect the next.
        FirefoxProfile home;
        std::string logins = home.profile + "/logins.json", backup = home.profile + "/logins-backup.json";
        // A copy of logins.json outside the home, used as the target in both link cases.
        std::string elsewhere = home.kb.folder.fileWithText("elsewhere/logins-copy.json", BVReadText(logins));
        if (std::string(c.backup) == "file") home.kb.folder.fileWithText("home/.mozilla/firefox/inuse.default-esr/logins-backup.json", BVReadText(logins));
        if (std::string(c.backup) == "link") {
            ASSERT_EQ(::symlink(elsewhere.c_str(), backup.c_str()), 0);
        }
        if (std::string(c.backup) == "hard link") {
            ASSERT_EQ(::link(elsewhere.c_str(), backup.c_str()), 0);
        }
        // Snapshots of the home and of the outside copy, compared after the clean.
        auto before = BVSnapshot(home.home()), copy = BVSnapshot(home.kb.folder.path() + "/elsewhere");

        auto result = home.clean(BVPrivacyModuleScanIdentifierFirefoxSavedPasswords, {"news.example.org"});
        ASSERT_EQ(BVResultStates(result), (std::vector<uint64_t>{c.state}));
        auto after = BVSnapshot(home.home());
        if (c.state == 1) {
            // Exactly the two files changed, and neither still names the removed host.
            EXPECT_EQ(BVChangedPaths(before, after), (std::vector<std::string>{backup, logins}));
            for (const auto& path : {logins, backup}) EXPECT_EQ(BVReadText(path).find("news.example.org"), std::string::npos) << path;
            continue;
        }
        // The refusal names the backup and says that nothing was changed.
        std::string text = result->results()[0]->errors().front().localizedDescription();
        EXPECT_NE(text.find("logins-backup.json"), std::string::npos) << text;
        EXPECT_NE(text.find("nothing was changed"), std::string::npos) << text;
        EXPECT_EQ(BVChangedPaths(before, after), std::vector<std::string>{}) << "the main file keeps the login too";
        EXPECT_EQ(BVSnapshot(home.kb.folder.path() + "/elsewhere"), copy);
        EXPECT_EQ(BVShownChildren(BVGroupNamed(home.scan(), BVPrivacyModuleScanIdentifierFirefoxSavedPasswords)),
                  (std::vector<std::string>{"www.example.com (2 logins)", "news.example.org (1 login)"}))
            << "a later scan still shows it";
    }
}
