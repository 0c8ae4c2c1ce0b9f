// Where the profile profiles.ini names may lie. A profile is used only when it is reached with no
// link and no ".." on the way and, outside the home, belongs to the home's owner; a home given in
// place of its owner's own home (a fixture) is kept to itself and the root. A profile that is not
// used says why in the scan's error, and neither a scan nor a clean touches anything outside the
// profile in use.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxItemsTask.h"
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxScanTasks.h"
#include "ScanningService/Browsers/BVFirefoxProfiles.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "tests/PrivacyModule/BVPrivacyFixtures.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestRemover.h"

TEST(BVFirefoxProfilePlaces, AProfileIsUsedOnlyWhereItIsReachedWithoutLinksAndInsideTheHome) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    struct Case {
        const char* name;
        const char* place;    // where the profile folder is moved, below the fixture folder
        const char* link;     // when set: a link at this place (below the fixture folder) to `place`
        const char* listed;   // the Path= line; "ABS" stands for the fixture folder
        const char* relative;
        const char* reason;   // in the error; "" when the profile is used
    } cases[] = {
        {"absolute inside the home", "home/profiles/abs.default", nullptr, "ABS/home/profiles/abs.default", "0", ""},
        {"absolute outside the home", "outside/abs.default", nullptr, "ABS/outside/abs.default", "0",
         "outside the home folder in use"},
        {"up a folder", "home/.mozilla/up.default", nullptr, "../up.default", "1", "goes up a folder"},
        {"a linked profile folder", "home/elsewhere/linked.default", "home/.mozilla/firefox/linked.default", "linked.default", "1",
         "symbolic link"},
        {"a link inside the path", "home/elsewhere/sub/p.default", "home/.mozilla/firefox/sub", "sub/p.default", "1", "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BVPrivacyHome home;
        home.make({"firefox"});
        std::string fixture = home.kb.folder.path();
        std::string place = fixture + "/" + c.place;
        std::filesystem::create_directories(std::filesystem::path(place).parent_path());
        std::filesystem::rename(home / ".mozilla/firefox/inuse.default-esr", place);
        if (c.link) {
            std::string target = std::string(c.link) == "home/.mozilla/firefox/sub" ? fixture + "/home/elsewhere/sub" : place;
            ASSERT_EQ(::symlink(target.c_str(), (fixture + "/" + c.link).c_str()), 0);
        }
        std::string listed = c.listed;
        if (listed.rfind("ABS", 0) == 0) listed = fixture + listed.substr(3);
        home.kb.folder.fileWithText("home/.mozilla/firefox/profiles.ini",
                                    "[Profile0]\nName=p\nIsRelative=" + std::string(c.relative) + "\nPath=" + listed + "\nDefault=1\n");
        auto before = BVSnapshot(fixture);

        auto result = BVFirefoxItemsTask(home.factory()).scan();
        auto sessions = std::dynamic_pointer_cast<BVPrivacyGroupModel>(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxLastSessionTabs));
        ASSERT_TRUE(sessions);
        std::string reason = c.reason;
        if (reason.empty()) {
            EXPECT_FALSE(result->error()) << result->error()->localizedDescription();
            EXPECT_EQ(BVShownChildren(BVGroupNamed(result, BVPrivacyModuleScanIdentifierFirefoxCookies)).size(), 3u);
        } else {
            ASSERT_TRUE(result->error());
            std::string text = result->error()->localizedDescription();
            EXPECT_NE(text.find("is not used: "), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
            for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{}))
                EXPECT_TRUE(BVShownChildren(std::dynamic_pointer_cast<BVTreeEntity>(item)).empty()) << item->value()->description();
        }
        EXPECT_EQ(BVChangedPaths(before, BVSnapshot(fixture)), std::vector<std::string>{}) << "a scan changes nothing";

        // A clean of the last session takes the files of the profile in use, and nothing else.
        auto chosen = sessions->entries();
        if (!chosen.empty()) {
            auto task = sessions->cleanTaskForRemovingEntries(chosen);
            for (const auto& d : task->dependencies()) d->fulfill();
            task->perform(*remover);
        }
        std::vector<std::string> expected;
        if (reason.empty())
            expected = {place + "/sessionstore-backups", place + "/sessionstore-backups/recovery.jsonlz4", place + "/sessionstore.jsonlz4"};
        EXPECT_EQ(BVChangedPaths(before, BVSnapshot(fixture)), expected);
    }
}

TEST(BVFirefoxProfilePlaces, OutsideTheOwnersOwnHomeAProfileMustBeTheOwners) {
    // The paths of the user's own home (only looked at, never changed) and profiles in a
    // temporary folder: one of the user's, one handed to another user.
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_dir);
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    BVPaths paths(BVLayout::linux, user->pw_dir);
    BVTemporaryFolder t;
    std::string mine = t.folder("mine.default"), theirs = t.folder("theirs.default");
    struct stat top {}, here {};
    if (::stat("/", &top) != 0 || ::stat(mine.c_str(), &here) != 0 || top.st_dev != here.st_dev)
        GTEST_SKIP() << "the temporary folder is on another mount, which a profile is never reached across";
    ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
    bool exists = false;
    EXPECT_FALSE(BVFirefoxProfiles::profileProblem(paths, mine, &exists));
    EXPECT_TRUE(exists);
    auto problem = BVFirefoxProfiles::profileProblem(paths, theirs, &exists);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->localizedDescription().find("belongs to another user"), std::string::npos) << problem->localizedDescription();
    EXPECT_FALSE(BVFirefoxProfiles::profileProblem(paths, t / "missing.default", &exists));
    EXPECT_FALSE(exists) << "a profile that is not there says nothing";
}
