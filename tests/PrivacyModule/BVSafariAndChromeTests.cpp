// Safari (macos layout) and the Chrome family: the scans on stores of the real shape, the
// history clean with its redirect chains, the download list rewritten with its other keys, the
// cookie store, the files of the last session, and the refusals while the browser runs or holds
// its store.
#include <gtest/gtest.h>

#include "Foundation/Core/BVPlistCodec.h"
#include "PrivacyModule/Sources/Tasks/Chrome/BVChromeItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariScanTasks.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "tests/PrivacyModule/BVPrivacyFixtures.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// A scripted platform cookie store that records what was deleted.
struct FakeCookieStorage : BVHTTPCookieStorage {
    // Cookies the fake hands out from cookies(); the SafariHome constructor fills it, and the scan
    // reads it through the shared pointer.
    std::vector<BVHTTPCookie> stored;
    // Each cookie passed to deleteCookie, in call order. stored is never changed, so a later scan
    // still sees every cookie; tests check what was deleted here instead.
    std::vector<BVHTTPCookie> deleted;
    std::vector<BVHTTPCookie> cookies() const override { return stored; }
    void deleteCookie(const BVHTTPCookie& cookie) override { deleted.push_back(cookie); }
};

// Builds a cookie for a domain and name with path "/" and properties holding Name and, unless
// created is false, a Created value of 1.0. It gives equal cookies for equal arguments, which is
// what lets the cookie clean test compare the deleted list against fresh calls.
BVHTTPCookie cookie(const std::string& domain, const std::string& name, bool created = true) {
    BVDictionary properties{{"Name", BVValue(name)}};
    if (created) properties["Created"] = BVValue(1.0);
    return {domain, name, "/", properties};
}

// A macos-layout privacy home with the "safari" fixture made and a fake cookie store. scan and
// clean share that store, so a clean's deletions show up in cookies->deleted.
struct SafariHome : BVPrivacyHome {
    std::shared_ptr<FakeCookieStorage> cookies = std::make_shared<FakeCookieStorage>();
    SafariHome() : BVPrivacyHome(BVLayout::macos) {
        make({"safari"});
        cookies->stored = {cookie("www.example.com", "a"), cookie("www.example.com", "b"), cookie(".quillon.com", "own"),
                           cookie("", "nodomain"), cookie("news.example.org", "uncreated", false)};
    }
    // The SQLite history store that the clean tests query and lock directly.
    std::string history() const { return home() + "/Library/Safari/History.db"; }
    // Each call makes a new task, so every scan reads the store as it is now, including after a
    // clean or while the store is locked.
    BVScanResultPtr scan() const { return BVSafariItemsTask(factory(), cookies).scan(); }
    // Scans, finds the group by its identifier and picks one child per prefix. It fulfils every
    // dependency unless running is true; then the task runs as if the browser were still open and
    // must refuse.
    BVCleanTaskResultPtr clean(const char* kind, const std::vector<std::string>& prefixes, bool running = false) const {
        // The group must be a privacy group to offer cleanTaskForRemovingEntries. A failed cast is
        // reported and turns into a null result rather than a crash.
        auto group = std::dynamic_pointer_cast<BVPrivacyGroupModel>(BVGroupNamed(scan(), kind));
        EXPECT_TRUE(group) << kind;
        if (!group) return nullptr;
        auto chosen = BVChildrenShowing(group, prefixes);
        // Exactly one child per prefix. A prefix matching nothing, or matching two children, shows
        // up here as a count mismatch.
        EXPECT_EQ(chosen.size(), prefixes.size());
        auto task = group->cleanTaskForRemovingEntries(chosen);
        // Dependencies stand for the browser being closed. Fulfilling them is what lets perform go
        // ahead.
        if (!running)
            for (const auto& d : task->dependencies()) d->fulfill();
        // The remover works on the home's own paths, so the clean changes the fixture's files.
        return task->perform(*BVTestRemover(paths));
    }
};

}  // namespace

// One scan of the fixture gives the expected shown children for each of the six Safari groups. A
// linux home without any Safari folder still yields the six groups, all empty.
TEST(BVSafariScan, SitesDownloadsFilesCookiesAndLocalStorage) {
    SafariHome home;
    auto result = home.scan();
    EXPECT_FALSE(result->error());
    // An empty title is the host; titles differing in case are two sites.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierSafariBrowsingHistory)),
              (std::vector<std::string>{"Example (1 visit)", "www.example.com (1 visit)", "News (1 visit)", "short.example (1 visit)",
                                        "Target (1 visit)", "example (1 visit)"}));
    // A download whose file is gone and whose entry has no date is not listed, nor one without
    // an identifier.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierSafariDownloadsHistory)),
              (std::vector<std::string>{"present.zip", "dated.pdf"}));
    // File-backed groups show the full path of their file, built with the home's / operator.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierSafariAutofillValues)),
              (std::vector<std::string>{home / "Library/Safari/Form Values"}));
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierSafariLastSessionTabs)),
              (std::vector<std::string>{home / "Library/Safari/LastSession.plist"}));
    // The maker's own domain, cookies without a domain or a creation date are not listed.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierSafariCookies)),
              (std::vector<std::string>{"www.example.com (2 cookies)"}));
    // "file__" origins, other extensions and names without "_" are not local storage of a site.
    EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierSafariLocalStorage)),
              (std::vector<std::string>{"news.example.org (1 file)", "www.example.com (1 file)"}));

    // A linux-layout home with nothing made, so the Safari folders the task looks for are absent.
    BVPrivacyHome linux;
    // A null cookie store is accepted; the scan still returns its groups rather than an error.
    auto none = BVSafariItemsTask(linux.factory(), nullptr).scan();
    ASSERT_TRUE(none->items());
    EXPECT_EQ(none->items()->size(), 6u) << "the linux layout has no Safari folder: six empty groups";
}

// Only the file name counts, so "sub/https_a.example_0.localstorage" gives "a.example". The scheme
// prefix and the "_0.localstorage" suffix are cut off, and a name without a scheme keeps its whole
// host. An expected "" stands for no site, because value_or turns nullopt into "".
TEST(BVSafariLocalStorage, TheSiteIsTheHostAfterTheScheme) {
    struct Case {
        const char* name;
        const char* site;
    } cases[] = {{"https_www.example.com_0.localstorage", "www.example.com"}, {"http_old.example_0.localstorage", "old.example"},
                 {"legacy.example_0.localstorage", "legacy.example"},        {"sub/https_a.example_0.localstorage", "a.example"},
                 {"https_www.quillon.com_0.localstorage", ""},                {"file__0.localstorage", ""},
                 {"https_www.example.com_0.localstorage-wal", ""},            {"plain.localstorage", ""}};
    for (const auto& c : cases) EXPECT_EQ(BVSafariLocalStorageSite(c.name).value_or(""), c.site) << c.name;
}

// Removing a visit also removes the visits it redirected to, and pages left with no visit. Pages
// that keep a visit stay untouched.
TEST(BVSafariClean, AVisitGoesWithItsRedirectChainAndPagesLeftWithoutVisits) {
    SafariHome home;
    // Rows of history_items before the clean, compared afterwards to show that the surviving pages
    // were not rewritten.
    auto items = BVTableRows(home.history(), "history_items");
    // One state per chosen entry, both 1, in the order the prefixes were given. The refused cleans
    // below report 2 instead.
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierSafariBrowsingHistory, {"short.example", "Example"})),
              (std::vector<uint64_t>{1, 1}));
    // An empty problem report means the rewritten database still passes its checks.
    EXPECT_EQ(BVDatabaseProblems(home.history()), "");
    // The short link (visit 4) redirected to visit 5; "Example" is visit 1, whose page keeps its
    // other visit (6, titled "example").
    EXPECT_EQ(BVColumnTexts(home.history(), "SELECT id FROM history_visits ORDER BY id"), (std::vector<std::string>{"2", "3", "6"}));
    // Pages 1 to 3 stay; page 1 stays because visit 6 still points at it.
    EXPECT_EQ(BVColumnTexts(home.history(), "SELECT id FROM history_items ORDER BY id"), (std::vector<std::string>{"1", "2", "3"}));
    // No surviving row differs from its row before the clean.
    EXPECT_EQ(BVRowsGone(BVTableRows(home.history(), "history_items"), items).size(), 0u) << "the pages that stay are unchanged";
    // The tag links are cut down to a single row.
    EXPECT_EQ(BVColumnTexts(home.history(), "SELECT COUNT(*) FROM history_items_to_tags"), (std::vector<std::string>{"1"}));
}

// Two refusals are tested. One is the browser still running, through unfulfilled dependencies. The
// other is the store held by a database lock, during both scan and clean. The visits table must
// come out byte-for-byte as before.
TEST(BVSafariClean, WhileSafariRunsOrHoldsItsStoreNothingChanges) {
    BVTemporaryFolder removerHome;
    // The remover gets its own linux home in a separate folder, so only the task's own checks can
    // stop the clean.
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    SafariHome home;
    auto visits = BVTableRows(home.history(), "history_visits");
    // running=true leaves the dependencies unfulfilled. The one chosen entry fails with state 2
    // and BVEntityErrorDependantApplication.
    auto running = home.clean(BVPrivacyModuleScanIdentifierSafariBrowsingHistory, {"News"}, /*running=*/true);
    ASSERT_EQ(BVResultStates(running), (std::vector<uint64_t>{2}));
    EXPECT_EQ(running->results()[0]->errors().front().code(), BVEntityErrorDependantApplication);
    {
        // While this lock is held, a scan reports an error whose description names Safari as using
        // the store.
        BVDatabaseLock lock(home.history());
        ASSERT_TRUE(lock.held());
        auto scan = home.scan();
        ASSERT_TRUE(scan->error());
        EXPECT_NE(scan->error()->localizedDescription().find("Safari is using"), std::string::npos) << scan->error()->localizedDescription();
    }
    // Once the lock scope has ended, the scan succeeds again, so the task can be built.
    auto group = std::dynamic_pointer_cast<BVPrivacyGroupModel>(BVGroupNamed(home.scan(), BVPrivacyModuleScanIdentifierSafariBrowsingHistory));
    auto task = group->cleanTaskForRemovingEntries(BVChildrenShowing(group, {"News"}));
    // Dependencies are fulfilled here, so only the lock taken next can stop the clean.
    for (const auto& d : task->dependencies()) d->fulfill();
    {
        BVDatabaseLock lock(home.history());
        // Performed under the lock: state 2, with an error mentioning Safari.
        auto failed = task->perform(*remover);
        ASSERT_EQ(BVResultStates(failed), (std::vector<uint64_t>{2}));
        EXPECT_NE(failed->results()[0]->errors().front().localizedDescription().find("Safari"), std::string::npos);
    }
    // Neither refused attempt changed a single visit row.
    EXPECT_EQ(BVTableRows(home.history(), "history_visits"), visits);
}

// The plist is rewritten without the chosen entry. DownloadsVersion and the unchosen entries,
// including ones the scan never listed, stay in their order. The downloaded file itself stays on
// disk.
TEST(BVSafariClean, TheDownloadListLosesTheChosenEntriesAndKeepsEverythingElse) {
    SafariHome home;
    EXPECT_EQ(BVResultStates(home.clean(BVPrivacyModuleScanIdentifierSafariDownloadsHistory, {"present.zip"})), (std::vector<uint64_t>{1}));
    // Decodes the rewritten Downloads.plist from disk, not from the scan model.
    auto list = BVPlistCodec::decodeFile(home / "Library/Safari/Downloads.plist");
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["DownloadsVersion"], BVValue(int64_t(3)));
    std::vector<std::string> kept;
    // An entry without an identifier reads as "none" through stringValue's default, so it still
    // appears in the kept list.
    for (const auto& entry : (*list)["DownloadHistory"].arrayValue())
        kept.push_back(entry["DownloadEntryIdentifier"].stringValue("none") + " " + entry["DownloadEntryPath"].stringValue());
    // The entries for gone.dmg, for dated.pdf.download and the one without an identifier remain,
    // even though the scan showed only present.zip and dated.pdf.
    EXPECT_EQ(kept, (std::vector<std::string>{"B2 ~/Downloads/gone.dmg", "C3 ~/Downloads/dated.pdf.download", "none ~/Downloads/no-identifier.txt"}));
    EXPECT_TRUE(home.fileManager->fileExistsAtPath(home / "Downloads/present.zip")) << "the downloaded file itself stays";
}

// The cookies of one listed domain are removed through the platform store's deleteCookie. No file
// is touched.
TEST(BVSafariClean, CookiesOfADomainAreDeletedFromTheStore) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    SafariHome home;
    // No cast is needed here: a BVModelCleanTask is built straight from the chosen entries.
    auto group = BVGroupNamed(home.scan(), BVPrivacyModuleScanIdentifierSafariCookies);
    auto entries = BVChildrenShowing(group, {"www.example.com"});
    ASSERT_EQ(entries.size(), 1u);
    BVModelCleanTask task(entries);
    for (const auto& d : task.dependencies()) d->fulfill();
    EXPECT_EQ(BVResultStates(task.perform(*remover)), (std::vector<uint64_t>{1}));
    EXPECT_EQ(home.cookies->deleted, (std::vector<BVHTTPCookie>{cookie("www.example.com", "a"), cookie("www.example.com", "b")}));
}

// Chromium's last-session group lists the session files of its Default profile and depends on the
// Chromium application. Chrome finds nothing in the same home, and a clean removes only the chosen
// file.
TEST(BVChromeScan, TheLastSessionOfEachBrowserOfTheFamilyIsItsSessionFiles) {
    BVPrivacyHome home;
    home.make({"chromium"});
    // Both the browser description and the task are made from the same home's paths.
    auto chromium = BVChromeItemsTask(BVChromeBrowser::chromium(*home.paths), home.factory()).scan();
    auto tabs = BVGroupNamed(chromium, BVPrivacyModuleScanIdentifierChromiumLastSessionTabs);
    std::string sessions = home / ".config/chromium/Default/Sessions/";
    // The Session_ and Tabs_ files are listed as two separate children with full paths.
    EXPECT_EQ(BVShownChildren(tabs), (std::vector<std::string>{sessions + "Session_13400000000000000", sessions + "Tabs_13400000000000000"}));
    ASSERT_FALSE(tabs->dependencies().empty());
    // The first dependency names the Chromium bundle identifier, so a clean waits for that browser
    // and not for another one of the family.
    EXPECT_EQ(tabs->dependencies().front()->applicationBundleID(), BVChromiumBundleIdentifier);
    // Chrome is scanned in the same home, where only the "chromium" fixture exists.
    auto chrome = BVChromeItemsTask(BVChromeBrowser::chrome(*home.paths), home.factory()).scan();
    EXPECT_TRUE(BVShownChildren(BVGroupNamed(chrome, BVPrivacyModuleScanIdentifierChromeLastSessionTabs)).empty())
        << "Google Chrome is not installed in this home";

    // The files are removed as files, each by itself.
    auto remover = BVTestRemover(home.paths, nullptr, home.fileManager);
    // The prefix matches the Session_ file only.
    auto chosen = BVChildrenShowing(tabs, {sessions + "Session_"});
    auto task = std::dynamic_pointer_cast<BVPrivacyGroupModel>(tabs)->cleanTaskForRemovingEntries(chosen);
    for (const auto& d : task->dependencies()) d->fulfill();
    EXPECT_EQ(BVResultStates(task->perform(*remover)), (std::vector<uint64_t>{1}));
    // The chosen session file is gone.
    EXPECT_FALSE(home.fileManager->fileExistsAtPath(sessions + "Session_13400000000000000"));
    // Its Tabs_ sibling, not chosen, remains.
    EXPECT_TRUE(home.fileManager->fileExistsAtPath(sessions + "Tabs_13400000000000000"));
}
