// The optimization module: its scans on fakes and on real unit files, and the switch and
// removal of each kind of item, with the privileged fallback through the real agent in test mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Startup/BVSystemdLaunchdManager.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "ScanningService/Startup/BVLaunchAgentModel.h"
#include "OptimizationModule/BVLaunchAgentsScanTask.h"
#include "OptimizationModule/BVLoginItemModels.h"
#include "OptimizationModule/BVLoginItemsScanTasks.h"
#include "OptimizationModule/BVOptimizationModule.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "ScanningService/CoreScanning/BVScanResult.h"
#include "tests/OptimizationModule/BVOptimizationTestSupport.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVStartupFakes.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Collects the description of each item's value in the scan's order. A result with no items gives
// an empty list, so it can be compared directly with an expected vector.
std::vector<std::string> values(const BVScanResultPtr& result) {
    std::vector<std::string> out;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) out.push_back(item->value()->description());
    return out;
}

// Builds a fake installed application on the given volume, which is "/" by default. Only a
// non-empty helperID gives it a login item: an info dictionary whose CFBundleIdentifier is
// helperID, and a helper bundle at url + "/Contents/Library/LoginItems/Helper.app". With an empty
// helperID both stay unset.
BVInstalledApplication app(const std::string& url, const std::string& id, const std::string& helperID,
                           const std::string& volume = "/") {
    BVInstalledApplication a;
    a.url = url;
    a.bundleID = id;
    a.volumeURL = volume;
    if (!helperID.empty()) {
        a.loginItemInfo = BVValue(BVDictionary{{"CFBundleIdentifier", BVValue(helperID)}});
        a.loginItemBundleURL = url + "/Contents/Library/LoginItems/Helper.app";
    }
    return a;
}

// A performer on the agent environment that is refused (not installed; the dialog cancelled),
// or authorised with the agent running.
BVPrivilegedOperationsPerformerPtr performer(BVAgentEnvironment& env, bool authorised,
                                             const std::shared_ptr<BVScriptedAuthorization::Script>& script) {
    if (authorised) {
        env.install(::getuid());
        env.startInstalledAgent();
    } else {
        BVLockGuard lock(script->mutex);
        script->copyRights.push_back(errAuthorizationCanceled);
    }
    // Both branches build the performer the same way; only the environment and the script differ,
    // so a test picks refusal or authorisation through the flag alone.
    return BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
}

}  // namespace

// The black rules exclude one login item by its path, one by its application's bundle identifier
// and one helper by its identifier. Traced through: Ignored.app goes by its path and ById.app by
// com.example.ignored-id, which leaves B and A in the manager's order. Among the helpers, One and
// Two share an identifier, Three lies on /Volumes/Ext and Four's helper is ignored, which leaves
// the shared helper and Five's.
TEST(BVOptimizationScans, LoginItemsAndHelpersInTheirManagersOrderWithoutIgnoredOnes) {
    BVJunkFixture fixture({BVRule(BVItemTypeBlack, "/apps/Ignored.app", 14), BVRule(BVItemTypeBlack, "com.example.ignored-id", 14),
                           BVRule(BVItemTypeBlack, "com.example.ignored.helper", 14)},
                          BVLayout::macos);
    BVFakeStartupServices fakes;
    // A is the only entry with its fourth field set to true, and it is the entry expected to be
    // reported disabled.
    fakes.loginItems->items = {{"/apps/B.app", "B", "/apps/B.app"}, {"/apps/Ignored.app", "I", ""},
                               {"/apps/ById.app", "ById", ""},      {"/apps/A.app", "A", "", true}};
    fakes.systemInfo->applications = {app("/apps/ById.app", "com.example.ignored-id", ""),
                                      app("/apps/One.app", "com.example.one", "com.example.shared.helper"),
                                      app("/apps/Two.app", "com.example.two", "com.example.shared.helper"),
                                      app("/Volumes/Ext/Three.app", "com.example.three", "com.example.three.helper", "/Volumes/Ext"),
                                      app("/apps/Four.app", "com.example.four", "com.example.ignored.helper"),
                                      app("/apps/Five.app", "com.example.five", "com.example.five.helper")};
    // Only Five's helper is registered as enabled with the fake service management, and the test
    // expects its model to say so.
    fakes.serviceManagement->enabled = {"com.example.five.helper"};
    auto tasks = BVOptimizationModule::scanTasks(fixture.environment(), fakes.services());
    // The first task is expected to be a compound of the login items task and the helpers task, in
    // that order.
    ASSERT_EQ(tasks.size(), 2u);
    auto compound = std::dynamic_pointer_cast<BVCompoundScanTask>(tasks[0]);
    ASSERT_TRUE(compound);
    ASSERT_EQ(compound->tasks().size(), 2u);
    auto logins = compound->tasks()[0]->scan();
    EXPECT_EQ(values(logins), (std::vector<std::string>{"/apps/B.app", "/apps/A.app"}));
    // Index 1 is A, because B comes first in the manager's order.
    auto a = std::dynamic_pointer_cast<BVLaunchServicesLoginItemModel>(logins->items()->at(1));
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->name(), "A");
    auto helpers = compound->tasks()[1]->scan();
    // One entity per helper identifier (the first application), none from another volume.
    EXPECT_EQ(values(helpers), (std::vector<std::string>{"com.example.shared.helper", "com.example.five.helper"}));
    auto five = std::dynamic_pointer_cast<BVServiceManagementLoginItemModel>(helpers->items()->at(1));
    EXPECT_TRUE(five->isEnabled());
    // The expected name is Five.app, the last part of the application's url, rather than the
    // helper's identifier.
    EXPECT_EQ(five->name(), "Five.app");

    // The linux layout has no helper registrations: the compound holds the login items only.
    BVJunkFixture linux;
    auto linuxTasks = BVOptimizationModule::scanTasks(linux.environment(), fakes.services(false));
    EXPECT_EQ(std::dynamic_pointer_cast<BVCompoundScanTask>(linuxTasks[0])->tasks().size(), 1u);
}

// Builds a small tree under the fixture folder: a present program, a user unit enabled by a link
// in default.target.wants, a global user unit whose program is missing, an ignored system unit, a
// file without the .service suffix, a unit made of binary bytes and a link to a unit outside the
// tree. Only mine and global are expected in the result.
TEST(BVOptimizationScans, LaunchAgentsFromRealUnitFiles) {
    BVJunkFixture fixture({BVRule(BVItemTypeBlack, "/etc/systemd/system/ignored.service", 65)});
    const auto& t = fixture.kb.folder;
    t.fileWithText("root/usr/bin/present", "#!/bin/sh\n");
    std::string mine = t.fileWithText("home/.config/systemd/user/mine.service", "[Service]\nExecStart=present\n");
    // Mine is the only unit with a link in default.target.wants, and it is the only one expected
    // to be enabled.
    t.symlink("home/.config/systemd/user/default.target.wants/mine.service", "../mine.service");
    std::string global = t.fileWithText("root/etc/systemd/user/global.service", "[Service]\nExecStart=/usr/bin/absent\n");
    t.fileWithText("root/etc/systemd/system/ignored.service", "[Service]\nExecStart=/usr/bin/present\n");
    t.fileWithText("root/etc/systemd/system/notes.txt", "not a unit");
    t.fileWithText("root/etc/systemd/system/binary.service", std::string("\0\1\2", 3));
    t.symlink("root/etc/systemd/system/alias.service", "/lib/systemd/system/real.service");
    // The real services are built on the fixture's environment, so the unit files are read from
    // disk rather than from fakes.
    auto services = BVOptimizationModule::standardServices(fixture.environment());
    auto task = BVLaunchAgentsScanTask::task(fixture.environment(), services);
    // The locations come in this order: the user's own units, then the global user units, then the
    // system units, each under the fixture folder.
    EXPECT_EQ(task->scanLocations(), (std::vector<std::string>{t / "home/.config/systemd/user", t / "root/etc/systemd/user",
                                                               t / "root/etc/systemd/system"}));
    auto result = task->scan();
    EXPECT_EQ(values(result), (std::vector<std::string>{mine, global}));
    auto first = std::dynamic_pointer_cast<BVLaunchAgentModel>(result->items()->at(0));
    ASSERT_TRUE(first->executable());
    // ExecStart=present has no slash; the expected executable is the program found under usr/bin
    // in the fixture root.
    EXPECT_EQ(first->executable()->url, t / "root/usr/bin/present");
    EXPECT_TRUE(first->executable()->isHelper);  // looked up by name
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->identifier(), "mine");
    auto second = std::dynamic_pointer_cast<BVLaunchAgentModel>(result->items()->at(1));
    EXPECT_FALSE(second->executable());  // the program is missing: still listed, without one
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(second->autoselected());
    // Every file was counted, listed or not.
    EXPECT_EQ(std::dynamic_pointer_cast<BVComputableProgress>(task->progress())->completedUnitsCount(), 7u);
}

// The fake launchd manager fails to disable the path and the performer's request for rights is
// cancelled, so the switch is expected to fail, keep the unit enabled and log that. Once the
// manager stops failing, switching off and then on both succeed with no prompt given.
TEST(BVLaunchAgentModel, SwitchingWithoutRightsAndARefusedAgentKeepsTheStateAndSaysSo) {
    BVLogCapture log;
    BVAgentEnvironment env;
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    auto refused = performer(env, false, script);
    auto launchd = std::make_shared<BVFakeLaunchdManager>();
    std::string path = "/etc/systemd/system/sync.service";
    // The job starts loaded, and the fake refuses every change to this path until failing is
    // cleared.
    launchd->jobs[path].loaded = true;
    launchd->failing.insert(path);
    BVLaunchAgentModel agent(path, std::nullopt, false, refused, launchd, nullptr,
                             std::make_shared<BVPaths>(BVLayout::linux, env.rootPath("home")));
    EXPECT_FALSE(agent.setEnabled(false, "Brenvik wants to switch off sync"));
    EXPECT_TRUE(agent.isEnabled());
    // Only one disable call reaches the manager. The fallback goes to the performer, which asks
    // for rights once and gets the cancelled answer queued by performer().
    EXPECT_EQ(launchd->calls, (std::vector<std::string>{"disable " + path}));
    {
        BVLockGuard lock(script->mutex);
        EXPECT_EQ(script->rightsAsked.size(), 1u);
    }
    EXPECT_NE(log.text().find("[optimization] login item at " + path + " hasn't been disabled"), std::string::npos) << log.text();

    launchd->failing.clear();
    EXPECT_TRUE(agent.setEnabled(false, std::nullopt));
    EXPECT_FALSE(agent.isEnabled());
    EXPECT_TRUE(agent.setEnabled(true, std::nullopt));
    EXPECT_TRUE(agent.isEnabled());
    EXPECT_NE(log.text().find("[optimization] login item at " + path + " has been disabled"), std::string::npos);
    EXPECT_NE(log.text().find("[optimization] login item at " + path + " has been enable\n"), std::string::npos);
}

// Runs four removals in turn. A unit that launchd fails to remove is taken by the running agent. A
// file outside any unit folder is refused by the agent. A unit with a refused performer fails.
// Finally the two debug switches are read from user defaults.
TEST(BVLaunchAgentModel, RemovalFallsBackToTheAgentAndFailsWithItsCodes) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    BVLogCapture log;
    BVAgentEnvironment env;
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    auto agentPerformer = performer(env, true, script);
    // The performer is authorised because the environment installed and started the agent.
    ASSERT_TRUE(agentPerformer && agentPerformer->isAuthorized());
    std::string broken = env.folder().fileWithText("root/etc/systemd/system/broken.service", "[Service]\nExecStart=/gone\n");
    std::string other = env.folder().fileWithText("root/etc/systemd/system/other.service", "[Service]\nExecStart=/bin/true\n");
    auto launchd = std::make_shared<BVFakeLaunchdManager>();
    // Marking broken as failing in the fake manager leaves the agent as the only way the file can
    // be removed.
    launchd->failing = {broken};
    auto model = std::make_shared<BVLaunchAgentModel>(broken, std::nullopt, false, agentPerformer, launchd, nullptr, remover->paths());
    auto result = model->remove(*remover);
    EXPECT_EQ(result->state(), BVRemovalStateSucceeded);
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(broken));
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(other));  // only that file
    EXPECT_NE(log.text().find("[optimization] login item at " + broken + " has been removed"), std::string::npos);

    // The agent refuses what is not a unit in a unit folder: its error is the item's.
    std::string outside = env.folder().fileWithText("root/opt/outside.service", "[Service]\n");
    launchd->failing.insert(outside);
    auto refusedByAgent = std::make_shared<BVLaunchAgentModel>(outside, std::nullopt, false, agentPerformer, launchd, nullptr, remover->paths())
                              ->remove(*remover);
    // The agent's own error is passed through as the item's single error, and the file stays in
    // place.
    ASSERT_EQ(refusedByAgent->errors().size(), 1u);
    EXPECT_EQ(refusedByAgent->errors()[0].domain(), "BVPrivilegedAgentErrorDomain");
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(outside));

    // Without rights: 101, and nothing changed.
    BVAgentEnvironment other2;
    auto noScript = std::make_shared<BVScriptedAuthorization::Script>();
    auto refused = performer(other2, false, noScript);
    auto unauthorised = std::make_shared<BVLaunchAgentModel>(other, std::nullopt, false, refused, launchd, nullptr, remover->paths());
    launchd->failing.insert(other);
    auto failed = unauthorised->remove(*remover);
    ASSERT_EQ(failed->errors().size(), 1u);
    EXPECT_EQ(failed->errors()[0].domain(), "kBVLaunchAgentModel");
    EXPECT_EQ(failed->errors()[0].code(), 101);
    EXPECT_EQ(failed->size(), 0u);
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(other));
    EXPECT_NE(log.text().find("[optimization] login item at " + other + " hasn't been removed with error "), std::string::npos);

    // The debug switches.
    BVTemporaryFolder prefs;
    auto defaults = std::make_shared<BVUserDefaults>(prefs / "defaults.plist");
    // This model is given the defaults, while the earlier models received nullptr in that place.
    auto debug = std::make_shared<BVLaunchAgentModel>(other, std::nullopt, false, refused, launchd, defaults, remover->paths());
    ASSERT_TRUE(defaults->setObject("DebugModeFakeRemove", BVValue(true)));
    // The fake removal reports success without touching the file, which is still there at the end.
    EXPECT_EQ(debug->remove(*remover)->state(), BVRemovalStateSucceeded);
    // DebugModeFakeRemove is still set here. With both switches set the result is the failure, so
    // the all-failed switch takes precedence.
    ASSERT_TRUE(defaults->setObject("DebugModeAllFailedRemove", BVValue(true)));
    auto allFailed = debug->remove(*remover);
    ASSERT_EQ(allFailed->errors().size(), 1u);
    EXPECT_EQ(allFailed->errors()[0].code(), -100);
    EXPECT_EQ(allFailed->errors()[0].localizedDescription(), "Couldn't remove " + other + ", even with administrator rights.");
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(other));
}

// A desktop autostart entry goes through the fake login items manager, and a helper goes through
// the fake service management. Every attempt, failed or not, is recorded in the fake's calls and
// logged with the home written as ~.
TEST(BVLoginItemModels, SwitchingAndRemovalGoThroughTheirManagersAndLogWhatHappened) {
    BVLogCapture log;
    BVJunkFixture fixture;  // its paths: the home is written "~" in the log
    auto remover = BVTestRemover(fixture.environment().paths);  // a removal's log writes the home "~" too
    auto manager = std::make_shared<BVFakeLoginItemsManager>();
    std::string item = fixture.home() + "/.config/autostart/clock.desktop";
    manager->items = {{item, "Clock", "/usr/bin/clock"}};
    // The model takes its state from the manager, which lists the entry as enabled.
    auto model = std::make_shared<BVLaunchServicesLoginItemModel>(item, manager);
    EXPECT_TRUE(model->isEnabled());
    EXPECT_TRUE(model->setIsEnabled(false));
    EXPECT_FALSE(model->isEnabled());
    // From here on, the fake refuses every change to this entry; the failure text it gives,
    // "refused", appears in the log.
    manager->failing.insert(item);
    EXPECT_FALSE(model->setIsEnabled(true));
    EXPECT_FALSE(model->isEnabled());  // what the manager reports
    auto failed = model->remove(*remover);
    EXPECT_EQ(failed->state(), BVRemovalStateFailed);
    EXPECT_NE(log.text().find("[optimization] login item at ~/.config/autostart/clock.desktop coudn't be removed with error refused"),
              std::string::npos) << log.text();
    manager->failing.clear();
    EXPECT_EQ(model->remove(*remover)->state(), BVRemovalStateSucceeded);
    EXPECT_NE(log.text().find("[optimization] login item at ~/.config/autostart/clock.desktop has been removed"), std::string::npos);
    // The calls hold each attempt in order, including the failed switch on and the failed removal.
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"set " + item + " off", "set " + item + " on", "remove " + item, "remove " + item}));

    auto sm = std::make_shared<BVFakeServiceManagement>();
    std::string helperURL = fixture.home() + "/Applications/Five.app/Contents/Library/LoginItems/Helper.app";
    // The fake maps the helper bundle to its identifier and refuses it while failing holds its
    // url.
    sm->helperIdentifiers[helperURL] = "com.example.five.helper";
    sm->failing.insert(helperURL);
    BVServiceManagementLoginItemModel helper("com.example.five.helper", fixture.home() + "/Applications/Five.app", helperURL, sm,
                                             fixture.kb.paths);
    EXPECT_FALSE(helper.setIsEnabled(true));
    EXPECT_FALSE(helper.isEnabled());  // stored only when the facility agreed
    // The log line for the request is expected even though this attempt failed.
    EXPECT_NE(log.text().find("[optimization] set login item at ~/Applications/Five.app/Contents/Library/LoginItems/Helper.app enabled: 1"),
              std::string::npos);
    sm->failing.clear();
    EXPECT_TRUE(helper.setIsEnabled(true));
    EXPECT_TRUE(helper.isEnabled());
    // The helper model reports itself as not removable, while the desktop entry above could be
    // removed.
    EXPECT_FALSE(helper.isRemovable());
}
