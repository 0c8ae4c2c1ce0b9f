// The step before a clean, on real processes found through /proc: it names the running
// applications that block the clean, quits them and fulfils their dependencies, relaunches
// them afterwards, and leaves the dependencies of one that refuses unfulfilled.
#include <gtest/gtest.h>

#include <cstdlib>

#include "App/BVCleanPreparation.h"
#include "Foundation/Platform/BVProcWorkspace.h"
#include "tests/fixtures/BVTestApplicationProcess.h"

using namespace std::chrono_literals;

TEST(BVCleanPreparation, QuitsWhatBlocksTheCleanAndRelaunchesIt) {
    BVTemporaryFolder t;
    // Matched by file name: a name no other test's process has (test cases run side by side).
    BVTestApplicationProcess browser(t, "quitting-browser", false);
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{
        {"org.example.Browser", {"quitting-browser"}}, {"org.example.Absent", {"not-running"}}});
    auto onBrowser = BVRemovalDependency::dependencyOnApplication("org.example.browser");  // case differs
    auto again = BVRemovalDependency::dependencyOnApplication("org.example.Browser");
    auto onAbsent = BVRemovalDependency::dependencyOnApplication("org.example.Absent");
    auto preparation = BVCleanPreparation::create(workspace, {onBrowser, again, onAbsent});

    auto blocking = preparation->blockingApplications();
    ASSERT_EQ(blocking.size(), 1u);  // once, and nothing for the application that is not running
    EXPECT_EQ(blocking[0]->processIdentifier(), browser.pid);

    EXPECT_TRUE(preparation->quit(blocking, 10s));
    EXPECT_TRUE(onBrowser->isFulfilled());
    EXPECT_TRUE(again->isFulfilled());
    EXPECT_FALSE(onAbsent->isFulfilled());
    EXPECT_TRUE(preparation->blockingApplications().empty());

    preparation->relaunch();
    ASSERT_TRUE(browser.waitForLaunches(2));
    EXPECT_EQ(browser.launches(), 2u);
    // The relaunched copy is gone before the next test looks for this name.
    for (const auto& a : workspace->runningApplications()) {
        a->terminate();
        EXPECT_TRUE(BVProcessEnds(a->processIdentifier()));
    }
}

TEST(BVCleanPreparation, HelpersStartedFromTheApplicationsProgramGoWithItAndItIsRelaunchedOnce) {
    BVTemporaryFolder t;
    BVTestApplicationProcess browser(t, "example-tabbed-browser", false, true);
    ASSERT_EQ(browser.helpers().size(), 1u);
    pid_t helper = browser.helpers()[0];
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Tabbed", {"example-tabbed-browser"}}});
    auto preparation = BVCleanPreparation::create(workspace, {BVRemovalDependency::dependencyOnApplication("org.example.Tabbed")});

    auto blocking = preparation->blockingApplications();
    ASSERT_EQ(blocking.size(), 1u);  // the helper runs the same program but is no application of its own
    EXPECT_EQ(blocking[0]->processIdentifier(), browser.pid);
    EXPECT_TRUE(preparation->quit(blocking, 10s));
    EXPECT_TRUE(BVProcessEnds(helper)) << "the helper ends with its application";

    // `relaunch` returns once what it relaunches has started: one instance runs now, and it has
    // recorded its launch once it is waited for.
    preparation->relaunch();
    EXPECT_EQ(workspace->runningApplications().size(), 1u);  // once, not once per process that ran the program
    ASSERT_TRUE(browser.waitForLaunches(2));
    EXPECT_EQ(browser.launches(), 2u);
    // The relaunched copy is gone before the next test looks for this name.
    for (const auto& a : workspace->runningApplications()) {
        a->terminate();
        EXPECT_TRUE(BVProcessEnds(a->processIdentifier()));
    }
}

// Only an instance that uses the item holds it back: one started on another profile (as the
// headless browser that shows the review window is), or whose open files lie elsewhere, is
// neither named nor asked to quit, and the item's dependency is fulfilled while it runs.
TEST(BVCleanPreparation, OnlyInstancesUsingTheItemBlockIt) {
    BVTemporaryFolder t;
    std::string cache = t.folder("home/.cache/example-browser");
    std::string held = t.file("home/.cache/example-browser/Cache/data_1", 100);
    std::string elsewhere = t.folder("scratch-profile");
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Browser", {"profiled-browser"}}});
    struct Case {
        std::vector<std::string> arguments;
        bool blocks;
    } cases[] = {
        {{}, true},                                                 // the default profile
        {{"--user-data-dir=" + elsewhere}, false},                 // another profile
        {{"--user-data-dir", elsewhere}, false},
        {{"-profile", elsewhere}, false},
        {{"--user-data-dir=" + cache}, true},                      // this profile
        {{"--profile", t / "home/.cache"}, true},                  // a profile holding the item
        {{"--user-data-dir=" + elsewhere, "--hold", held}, true},  // a file of the item open
        // A data folder in ~/.config has its disk cache at the same place in ~/.cache.
        {{"--user-data-dir=" + t / "home/.config/example-browser"}, true},
        {{"--user-data-dir=" + t / "home/.config/other-browser"}, false},
    };
    // The browsers' home is the fixture's (their environment says so).
    std::string realHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", (t / "home").c_str(), 1);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        BVTestApplicationProcess browser(t, "run" + std::to_string(n++) + "/profiled-browser", c.arguments);
        auto dependency = BVRemovalDependency::dependencyOnApplication("org.example.Browser", cache);
        auto preparation = BVCleanPreparation::create(workspace, {dependency});
        auto blocking = preparation->blockingApplications();
        EXPECT_EQ(blocking.size(), c.blocks ? 1u : 0u);
        preparation->fulfilDependenciesOfApplicationsNotRunning();
        EXPECT_EQ(dependency->isFulfilled(), !c.blocks);
        EXPECT_EQ(::kill(browser.pid, 0), 0);  // nobody was asked to quit
    }
    ::setenv("HOME", realHome.c_str(), 1);
}

// A clean run by root for a user's home asks only that user's programs to quit.
TEST(BVCleanPreparation, AnotherUsersProcessesAreNeverNamed) {
    BVTemporaryFolder t;
    BVTestApplicationProcess browser(t, "example-browser", false);
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Browser", {"example-browser"}}});
    workspace->setUser(::getuid() + 1);
    auto preparation = BVCleanPreparation::create(workspace, {BVRemovalDependency::dependencyOnApplication("org.example.Browser")});
    EXPECT_TRUE(preparation->blockingApplications().empty());
    EXPECT_TRUE(workspace->runningApplications().empty());
}

TEST(BVCleanPreparation, AnApplicationThatRefusesKeepsItsDependencies) {
    BVTemporaryFolder t;
    BVTestApplicationProcess stubborn(t, "stubborn-mail", true);
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Mail", {stubborn.path}}});
    auto dependency = BVRemovalDependency::dependencyOnApplication("org.example.Mail");
    auto preparation = BVCleanPreparation::create(workspace, {dependency});
    auto blocking = preparation->blockingApplications();
    ASSERT_EQ(blocking.size(), 1u);
    EXPECT_FALSE(preparation->quit(blocking, 300ms));
    EXPECT_FALSE(dependency->isFulfilled());
    preparation->relaunch();  // it never quit, so nothing is started again
    EXPECT_EQ(workspace->runningApplications().size(), 1u);  // itself, still running
    EXPECT_EQ(stubborn.launches(), 1u);
}
