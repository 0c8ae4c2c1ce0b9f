// Broken items of System Junk on real files: login items and units whose programs are gone,
// preference files that do not parse in a judged format, and what their removal does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Core/BVPlistCodec.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "SystemJunkModule/BVBrokenPreferences.h"
#include "SystemJunkModule/BVBrokenStartupItemsScanTasks.h"
#include "SystemJunkModule/BVStartupItemModel.h"
#include "tests/OptimizationModule/BVOptimizationTestSupport.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVStartupFakes.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

// Builds a linux-layout fixture with autostart entries and systemd units in both the home and the
// root, some whose programs exist and some not. It then checks which ones the broken startup
// compound offers and what removing each one does. The remover works in its own temporary folder
// outside t, so anything it writes there stays out of the snapshots of t.
TEST(BVBrokenStartupItems, LoginItemsAndUnitsWhoseProgramsAreGoneOnTheLinuxLayout) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    BVJunkFixture f;
    const auto& t = f.kb.folder;
    // "present" lies in root/usr/bin, so an entry or unit naming it bare, without a path, counts
    // as having its program, while /opt/gone and /usr/bin/absent do not.
    t.fileWithText("root/usr/bin/present", "#!/bin/sh\n");
    // The %u after the program is a field code, not part of the program; the entry is offered
    // because /opt/gone does not exist.
    std::string gone = t.fileWithText("home/.config/autostart/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=/opt/gone %u\n");
    t.fileWithText("home/.config/autostart/fine.desktop", "[Desktop Entry]\nType=Application\nName=Fine\nExec=present\n");
    // A file without a [Desktop Entry] group does not parse and is offered as broken.
    std::string garbled = t.fileWithText("home/.config/autostart/garbled.desktop", "not an entry\n");
    t.fileWithText("root/etc/xdg/autostart/bare.desktop", "[Desktop Entry]\nType=Application\nName=Bare\nExec=nowhere-on-path\n");
    std::string deadUnit = t.fileWithText("root/etc/systemd/system/dead.service", "[Service]\nExecStart=/usr/bin/absent\n");
    t.fileWithText("root/etc/systemd/system/fine.service", "[Service]\nExecStart=present --flag\n");
    // A program that starts with the %t specifier is not resolved; the unit is absent from the
    // expected list, so it is not judged broken.
    t.fileWithText("root/etc/systemd/system/unknown.service", "[Service]\nExecStart=%t/tool\n");
    // A unit with no ExecStart at all is offered as well.
    std::string noExec = t.fileWithText("home/.config/systemd/user/noexec.service", "[Unit]\nDescription=nothing to run\n");

    // The services take the fixture environment's paths, file manager and task runner, so the scan
    // looks only at the fixture's root and home.
    auto services = BVStartupServices::standard(f.environment().paths, f.environment().fileManager, f.environment().taskRunner);
    auto compound = BVBrokenStartupItemsScanTask::task(f.environment(), services);
    EXPECT_EQ(compound->identifier(), "BVSystemJunkScanIdentifierBrokenStartupItems");
    // The expected order is compared exactly: the system entry first, then the user entries, the
    // user unit, and last the system unit.
    auto result = compound->scan();
    // The system's entry whose bare program is on no PATH folder is broken too.
    EXPECT_EQ(BVItemTexts(result), (std::vector<std::string>{t / "root/etc/xdg/autostart/bare.desktop", gone, garbled, noExec, deadUnit}));

    // Removing the broken unit takes only its file; a user entry is deleted, a system one hidden.
    auto before = BVSnapshot(t.path());
    // An empty vector stands in when the result has no items, so the loop then removes nothing.
    auto items = result->items().value_or(std::vector<BVEntityPtr>{});
    for (const auto& item : items) EXPECT_EQ(item->remove(*remover)->state(), BVRemovalStateSucceeded) << item->description();
    auto changed = BVChangedPaths(before, BVSnapshot(t.path()));
    // The system's bare.desktop is not in this list, so it stays untouched; a copy appears in the
    // home instead, beside the deleted user files.
    EXPECT_EQ(changed, (std::vector<std::string>{t / "home/.config/autostart/bare.desktop", garbled, gone, noExec, deadUnit}));
    // The copy switches the entry off for the user through Hidden=true.
    EXPECT_NE(BVReadText(t / "home/.config/autostart/bare.desktop").find("Hidden=true"), std::string::npos);
}

// Runs scan and clean three times, with and without a .config folder already present in the home,
// and checks that only the first round changes anything.
TEST(BVBrokenStartupItems, ASwitchedOffItemIsASettingSoRepeatedCleansChangeNothingMore) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    // A system entry whose program is gone is switched off for the user by the first clean (a
    // copy that hides it, freeing nothing); that copy, like every other switch the user made, is
    // never offered again: removing it would switch the system's entry back on.
    for (bool withConfig : {false, true}) {
        // Each pass gets a fresh fixture, so the copy written in the first pass does not carry
        // into the second.
        BVJunkFixture f;
        const auto& t = f.kb.folder;
        std::string system = t.fileWithText("root/etc/xdg/autostart/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=/usr/bin/gone\n");
        if (withConfig) {
            // A system entry that the user's copy below already hides; it is offered in no round,
            // although its program is absent.
            t.fileWithText("root/etc/xdg/autostart/off.desktop", "[Desktop Entry]\nType=Application\nName=Off\nExec=/usr/bin/absent\n");
            t.fileWithText("home/.config/autostart/off.desktop", "[Desktop Entry]\nType=Application\nName=Off\nExec=/usr/bin/absent\nHidden=true\n");
            // A user entry switched off through X-GNOME-Autostart-enabled=false; it is not
            // offered, although /opt/mine is gone.
            t.fileWithText("home/.config/autostart/mine.desktop",
                           "[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine\nX-GNOME-Autostart-enabled=false\n");
            t.fileWithText("root/etc/systemd/user/masked.service", "[Service]\nExecStart=/usr/bin/absent\n");
            // Linking a unit to /dev/null masks it, so it is not offered either.
            t.symlink("home/.config/systemd/user/masked.service", "/dev/null");
        } else {
            // Here .config must not exist yet, so the first clean has to create .config and
            // .config/autostart, and both show up among round 1's changes.
            ASSERT_FALSE(BVTestFileManager()->fileExistsAtPath(f.home() + "/.config"));
        }
        std::string copy = f.home() + "/.config/autostart/gone.desktop";
        for (int round = 1; round <= 3; ++round) {
            // Services and task are rebuilt each round, so each scan sees the disk as the previous
            // round's clean left it.
            auto services = BVStartupServices::standard(f.environment().paths, f.environment().fileManager, f.environment().taskRunner);
            auto result = BVBrokenStartupItemsScanTask::task(f.environment(), services)->scan();
            auto items = result->items().value_or(std::vector<BVEntityPtr>{});
            // Round 1 offers only the system entry; rounds 2 and 3 offer nothing, not even the
            // hiding copy written in round 1.
            EXPECT_EQ(BVItemTexts(result), round == 1 ? std::vector<std::string>{system} : std::vector<std::string>{}) << round;
            auto before = BVSnapshot(t.path());
            for (const auto& item : items) {
                auto model = std::dynamic_pointer_cast<BVStartupItemModel>(item);
                ASSERT_TRUE(model && model->onlyHides());
                // Hiding frees nothing, so the model's size and the removal's size are both 0.
                EXPECT_EQ(model->size(), 0u);
                auto removal = item->remove(*remover);
                EXPECT_EQ(removal->state(), BVRemovalStateSucceeded) << (removal->errors().empty() ? "" : removal->errors()[0].localizedDescription());
                EXPECT_EQ(removal->size(), 0u);
            }
            std::vector<std::string> expected;
            // The order compared is .config, then .config/autostart, then the copy.
            if (round == 1 && !withConfig) expected = {f.home() + "/.config", f.home() + "/.config/autostart"};
            if (round == 1) expected.push_back(copy);
            EXPECT_EQ(BVChangedPaths(before, BVSnapshot(t.path())), expected) << round;
        }
        // The copy is the system entry's text with Hidden=true added as its last line.
        EXPECT_EQ(BVReadText(copy), "[Desktop Entry]\nType=Application\nName=Gone\nExec=/usr/bin/gone\nHidden=true\n");
        struct stat st {};
        ASSERT_EQ(::stat((f.home() + "/.config").c_str(), &st), 0);
        if (!withConfig) {
            // When the clean created .config itself, its permission bits (masked with 07777) must
            // be 0700; where the fixture made it, the mode is not checked.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

// Entries and units that are links into a dotfiles folder are judged by what their targets hold,
// and removing one takes only the link.
TEST(BVBrokenStartupItems, LinkedEntriesAndUnitsAreJudgedByWhatTheyLeadToAndRemovedAsLinks) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    BVJunkFixture f;
    const auto& t = f.kb.folder;
    t.fileWithText("root/usr/bin/present", "#!/bin/sh\n");
    t.fileWithText("home/dotfiles/autostart/good.desktop", "[Desktop Entry]\nType=Application\nName=Good\nExec=present\n");
    t.fileWithText("home/dotfiles/autostart/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=/opt/gone\n");
    t.fileWithText("home/dotfiles/autostart/garbled.desktop", "not an entry\n");
    std::string foreign = t.fileWithText("home/dotfiles/autostart/foreign.desktop", "not an entry either\n");
    // Giving the file to uid 12345 needs the right to change owners; without it the ASSERT ends
    // the test here.
    ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
    t.fileWithText("home/dotfiles/units/fine.service", "[Service]\nExecStart=/usr/bin/present\n");
    t.fileWithText("home/dotfiles/units/dead.service", "[Service]\nExecStart=/opt/dead\n");
    struct Case {
        const char* link;
        const char* target;
        bool offered;
    };
    // Targets are relative to the link's folder: two levels up from home/.config/autostart and
    // three from home/.config/systemd/user both reach home.
    const std::vector<Case> cases = {
        {"home/.config/autostart/good.desktop", "../../dotfiles/autostart/good.desktop", false},
        {"home/.config/autostart/gone.desktop", "../../dotfiles/autostart/gone.desktop", true},         // its program is gone
        {"home/.config/autostart/garbled.desktop", "../../dotfiles/autostart/garbled.desktop", true},   // it does not parse
        {"home/.config/autostart/dangling.desktop", "../../dotfiles/autostart/nothing.desktop", true},  // it leads nowhere
        {"home/.config/autostart/foreign.desktop", "../../dotfiles/autostart/foreign.desktop", false},  // another user's file: not read
        {"home/.config/systemd/user/fine.service", "../../../dotfiles/units/fine.service", false},
        {"home/.config/systemd/user/dead.service", "../../../dotfiles/units/dead.service", true},
        {"home/.config/systemd/user/lost.service", "../../../dotfiles/units/lost.service", true},
        {"home/.config/systemd/user/masked.service", "/dev/null", false},
    };
    std::vector<std::string> offered;
    for (const auto& c : cases) {
        std::string link = t.symlink(c.link, c.target);
        // offered keeps the absolute link paths that t.symlink returns, to compare with the item
        // texts.
        if (c.offered) offered.push_back(link);
    }
    auto services = BVStartupServices::standard(f.environment().paths, f.environment().fileManager, f.environment().taskRunner);
    auto result = BVBrokenStartupItemsScanTask::task(f.environment(), services)->scan();
    auto texts = BVItemTexts(result);
    // Both lists are sorted, so the order in which the scan reports the links does not matter.
    std::sort(texts.begin(), texts.end());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(texts, offered);

    // Only the links go; the dotfiles they lead to keep every byte.
    auto before = BVSnapshot(t.path());
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{}))
        EXPECT_EQ(item->remove(*remover)->state(), BVRemovalStateSucceeded) << item->description();
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(t.path())), offered);
}

// A fake launchd fails for this unit's path; removing the model must then report one error, code
// 103 in BVStartupItemModelDomain, and free nothing.
TEST(BVBrokenStartupItems, AFailedRemovalWithoutRightsIsCode103) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    BVFakeStartupServices fakes;
    fakes.launchd->failing.insert("/etc/systemd/system/dead.service");
    // The model is built directly with the fakes' login items and launchd, so no scan is involved.
    auto model = std::make_shared<BVStartupItemModel>("/etc/systemd/system/dead.service", 4096, true, "dead.service",
                                                      BVStartupItemModel::LaunchAgent, BVValue(), fakes.loginItems, fakes.launchd);
    auto result = model->remove(*remover);
    ASSERT_EQ(result->errors().size(), 1u);
    EXPECT_EQ(result->errors()[0].domain(), "BVStartupItemModelDomain");
    EXPECT_EQ(result->errors()[0].code(), 103);
    EXPECT_EQ(result->size(), 0u);
}

// Writes one file per case into the user preferences folder on each layout, then checks which
// files are offered as broken, which are reported as unreadable, how they are preselected and what
// their removal runs.
TEST(BVBrokenPreferences, OnlyJudgedFormatsThatDoNotParse) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    struct Case {
        const char* name;
        std::string content;
        bool linuxBroken, macosBroken;
    };
    // 513 opening brackets followed by 513 closing ones: well nested, and per its case not broken
    // on either layout.
    std::string deepArrays = std::string(513, '[') + std::string(513, ']');
    // 300 nested arrays; not broken, but named in the scan's error as nested too deeply.
    std::string deepPlist = "<plist>";
    for (int i = 0; i < 300; ++i) deepPlist += "<array>";
    for (int i = 0; i < 300; ++i) deepPlist += "</array>";
    deepPlist += "</plist>";
    // A binary list whose dictionary key is UTF-16 holding U+0000 (libplist aborts on it).
    std::string nulKey = std::string("bplist00\xD1\x01\x02\x63\x00\xE9\x00\x00\x00\x62\x10\x01\x08\x0B\x12", 23) +
                         std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x03" + std::string(15, '\0') + "\x14";
    // [7,7,7,7,7] as plistlib writes it: the array and one 7 it refers to five times.
    std::string shared = std::string("bplist00\xA5\x01\x01\x01\x01\x01\x10\x07\x08\x0E", 18) + std::string(6, '\0') + "\x01\x01" +
                         std::string(7, '\0') + "\x02" + std::string(15, '\0') + "\x10";
    // Each of the 100000 repetitions opens an array whose closing tag lies inside a comment, so
    // the real depth grows with every repetition and neither the arrays nor the plist are closed.
    std::string hiddenDepth = "<plist>";
    for (int i = 0; i < 100000; ++i) hiddenDepth += "<array><!--</array>-->";
    // On macos only the cut and bad plists are broken; an empty plist, a hidden file, a lockfile,
    // an ini file and a file without an extension are never judged on either layout.
    const std::vector<Case> cases = {
        {"bad.json", "{\"a\": ", true, false},
        {"good.json", "{\"a\": 1}", false, false},
        // JSON is broken only when nothing was written or the document stops short; a limit or
        // a stricter dialect of our parser says nothing about the file.
        {"deep.json", deepArrays, false, false},
        {"huge-number.json", "{\"n\": 1e400}", false, false},
        {"lone-surrogate.json", "{\"s\": \"\\ud800\"}", false, false},
        {"comments.json", "// editor settings\n{\"a\": 1, /* why */ \"b\": [1, 2,],}\n", false, false},
        {"only-comments.json", "// nothing set yet\n", false, false},
        {"mismatched.json", "{\"a\": 1]", false, false},
        {"cut-in-array.json", "{\"a\": [1, {\"b\": 2}", true, false},
        {"cut-in-string.json", "{\"a\": \"x]}", true, false},
        {"cut-in-comment.json", "{\"a\": 1} /* unfinished", true, false},
        {"zeros.json", std::string(64, '\0'), true, false},
        {"blank.json", " \n\t\n", true, false},
        {"deep.plist", deepPlist, false, false},
        // Valid lists our codec cannot represent are not broken: the task names them instead.
        {"nul-key.plist", nulKey, false, false},
        {"hidden-depth.plist", hiddenDepth, false, false},
        {"shared.plist", shared, false, false},
        {"cut.plist", shared.substr(0, 30), true, true},
        {"bad.plist", "<plist><dict><key>x</key>", true, true},
        {"good.plist", BVPlistCodec::encode(BVValue(BVDictionary{{"k", BVValue(1)}})), false, false},
        {"bad.desktop", "[Desktop Entry]\nno equals\n", true, false},
        {"empty.plist", "", false, false},
        {".hidden.plist", "garbage", false, false},
        {"app.plist.lockfile", "garbage", false, false},
        {"settings.ini", "[[[garbage", false, false},
        {"noextension", "{{{", false, false},
    };
    for (BVLayout layout : {BVLayout::linux, BVLayout::macos}) {
        // A fresh fixture per layout, so files from one pass do not appear in the other.
        BVJunkFixture f({}, layout);
        std::string folder = *f.environment().paths->folder(BVFolder::userPreferences);
        std::vector<std::string> expected;
        for (const auto& c : cases) {
            // folder is absolute under the fixture; cutting the fixture path and its slash gives
            // the relative path that fileWithText takes.
            f.kb.folder.fileWithText(folder.substr(f.kb.folder.path().size() + 1) + "/" + c.name, c.content);
            if (layout == BVLayout::linux ? c.linuxBroken : c.macosBroken) expected.push_back(folder + "/" + c.name);
        }
        std::sort(expected.begin(), expected.end());
        BVFakeStartupServices fakes;
        // Defaults domains exist only in the macos pass, the only one expected to run defaults
        // delete.
        fakes.prefsd->defaultsDomains = layout == BVLayout::macos;
        BVBrokenPreferencesScanTask task(f.environment(), fakes.services());
        auto result = task.scan();
        EXPECT_EQ(BVItemTexts(result), expected) << BVPaths::layoutName(layout);
        // The three valid plists the codec cannot represent are not items; the result's error
        // counts them, with each name and reason.
        ASSERT_TRUE(result->error());
        std::string unreadable = result->error()->localizedDescription();
        EXPECT_NE(unreadable.find("Could not read 3 files: "), std::string::npos) << unreadable;
        for (const char* name : {"/deep.plist (property list nested too deeply)", "/hidden-depth.plist (property list nested too deeply)",
                                 "/nul-key.plist (binary property list has a dictionary key holding U+0000)"})
            EXPECT_NE(unreadable.find(name), std::string::npos) << unreadable;
        // On linux the user decides: a file an application cannot read is still their settings.
        auto items = result->items().value_or(std::vector<BVEntityPtr>{});
        // On macos every broken file is preselected; on linux none is.
        for (const auto& item : items) EXPECT_EQ(item->autoselected(), layout == BVLayout::macos) << item->description();

        // Removal: the defaults domain first and a daemon relaunch where the layout has them.
        fakes.runner->answer({"/usr/bin/defaults", "delete"}, 1);
        BVLogCapture log;
        // Only the home is snapshotted, so just the preferences files are compared.
        auto before = BVSnapshot(f.home());
        for (const auto& item : items) EXPECT_EQ(item->remove(*remover)->state(), BVRemovalStateSucceeded);
        EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.home())), expected) << BVPaths::layoutName(layout);
        if (layout == BVLayout::macos) {
            // The domain is the file name without .plist: bad.plist gives bad and cut.plist gives
            // cut, in the sorted order of the items.
            EXPECT_EQ(fakes.runner->runs(), (std::vector<std::string>{"/usr/bin/defaults delete bad", "/usr/bin/defaults delete cut"}));
            // One relaunch request per removed plist, each of them true.
            EXPECT_EQ(fakes.prefsd->relaunchRequests, (std::vector<bool>{true, true}));
            EXPECT_NE(log.text().find("Failed to remove from defaults domain bad. Exit status: 1"), std::string::npos);
        } else {
            // On linux removal deletes the files and runs no command.
            EXPECT_TRUE(fakes.runner->runs().empty());
        }
    }
}
