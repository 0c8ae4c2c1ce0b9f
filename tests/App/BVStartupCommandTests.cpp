// `brenvik startup` end to end on a linux fixture home and root: the list (text and JSON), an
// unknown item with its close matches, a name several items carry, switching an autostart
// entry, a unit that cannot be switched without a service manager, removal, entries and units
// linked into place, and a broken system entry that a clean switches off for the user once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "App/BVCleanLock.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "tests/fixtures/BVCommandRun.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVStartedProcess.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {
// Puts "startup" before the caller's arguments, and the fixture home, fixture root, linux layout
// and --no-progress after them.
BVCommandRun startup(std::vector<std::string> arguments, const BVTemporaryFolder& t) {
    arguments.insert(arguments.begin(), "startup");
    arguments.insert(arguments.end(), {"--home", t / "home", "--root", t / "root", "--layout", "linux", "--no-progress"});
    return BVRunBrenvik(arguments);
}

// What changed on disk apart from the program's own log and user database.
std::vector<std::string> changedItems(const BVDiskSnapshot& before, const BVTemporaryFolder& t) {
    std::vector<std::string> changed;
    // home/.local is left out both as the folder itself and for everything inside it, since either
    // can show up as changed.
    for (const auto& path : BVChangedPaths(before, BVSnapshot(t.path())))
        if (path != t / "home/.local" && !BVFileIO::isPathInside(path, t / "home/.local")) changed.push_back(path);
    return changed;
}

// Returns only the permission bits, or 0 when the path cannot be stat'd, so a missing folder fails
// a 0700 check.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
}  // namespace

TEST(BrenvikStartup, ListSwitchAndRemove) {
    BVTemporaryFolder t;
    // The clock program exists under the fixture root while /opt/gone does not, which the
    // programExists flags below tell apart.
    t.fileWithText("root/usr/bin/clock", "#!/bin/sh\n");
    std::string system = t.fileWithText("root/etc/xdg/autostart/clock.desktop", "[Desktop Entry]\nType=Application\nName=Clock\nExec=/usr/bin/clock\n");
    std::string gone = t.fileWithText("home/.config/autostart/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=/opt/gone\n");
    std::string unit = t.fileWithText("root/etc/systemd/system/sync.service", "[Service]\nExecStart=/usr/bin/clock\n");
    // The .wants link names its target as an absolute path as seen from the root, and its presence
    // makes the unit count as enabled.
    t.symlink("root/etc/systemd/system/multi-user.target.wants/sync.service", "/etc/systemd/system/sync.service");

    BVCommandRun list = startup({"list", "--json"}, t);
    ASSERT_EQ(list.status, 0) << list.err;
    auto doc = BVJSONCodec::decode(list.out);
    ASSERT_TRUE(doc) << list.out;
    const auto& items = (*doc)["items"].arrayValue();
    // Listed in order: the system entry, then the user entry, then the unit.
    ASSERT_EQ(items.size(), 3u) << list.out;
    EXPECT_EQ(items[0]["name"].stringValue(), "Clock");
    EXPECT_TRUE(items[0]["programExists"].boolValue());
    EXPECT_EQ(items[1]["name"].stringValue(), "Gone");
    EXPECT_FALSE(items[1]["programExists"].boolValue());
    EXPECT_EQ(items[2]["kind"].stringValue(), "launch daemon");
    EXPECT_TRUE(items[2]["enabled"].boolValue());  // from its .wants link

    // A misspelled name is a usage error whose message suggests the close match.
    BVCommandRun unknown = startup({"disable", "Clok"}, t);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("Clock"), std::string::npos) << unknown.err;

    // Disabling a system entry writes a user copy with Hidden=true; enabling it by its system path
    // removes that copy again.
    EXPECT_EQ(startup({"disable", "Clock"}, t).status, 0);
    EXPECT_NE(BVReadText(t / "home/.config/autostart/clock.desktop").find("Hidden=true"), std::string::npos);
    EXPECT_EQ(startup({"enable", system}, t).status, 0);
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(t / "home/.config/autostart/clock.desktop"));

    BVCommandRun unit1 = startup({"disable", "sync"}, t);
    EXPECT_EQ(unit1.status, 1);  // no service manager runs for a fixture: said, not pretended
    EXPECT_NE(unit1.err.find("left as it was"), std::string::npos) << unit1.err;

    // Without --yes the removal asks. At a terminal, answering no exits 1; with no terminal to
    // ask, it is a usage error with status 2. Neither removes the file.
    std::vector<std::string> removeGone{"startup", "remove", "Gone", "--home", t / "home", "--root", t / "root", "--layout", "linux"};
    EXPECT_EQ(BVRunAtTerminal(BRENVIK_BINARY, removeGone, "n\n").status, 1);  // declined
    EXPECT_EQ(BVRunBrenvik(removeGone).status, 2);                           // no one to ask
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(gone));
    {
        // While a clean of this home runs, a removal stops and says why.
        auto clean = BVCleanLock::tryToTake(BVCleanLock::pathFor(BVPaths(BVLayout::linux, t / "home", t / "root")));
        ASSERT_TRUE(clean.lock);
        BVCommandRun refused = startup({"remove", "~/.config/autostart/gone.desktop", "--yes"}, t);
        EXPECT_EQ(refused.status, 4);
        EXPECT_NE(refused.err.find("is running"), std::string::npos) << refused.err;
        EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(gone));
    }
    // With the lock released, the same removal succeeds, and the system unit file stays in place.
    EXPECT_EQ(startup({"remove", "~/.config/autostart/gone.desktop", "--yes"}, t).status, 0);
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(gone));
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(unit));
}

TEST(BrenvikStartup, ANameSeveralItemsCarryIsAUsageErrorThatListsThem) {
    BVTemporaryFolder t;
    t.fileWithText("root/usr/bin/clock", "#!/bin/sh\n");
    // Two user entries share the Name "Same".
    t.fileWithText("home/.config/autostart/first.desktop", "[Desktop Entry]\nType=Application\nName=Same\nExec=/usr/bin/clock\n");
    std::string second =
        t.fileWithText("home/.config/autostart/second.desktop", "[Desktop Entry]\nType=Application\nName=Same\nExec=/usr/bin/clock\n");
    auto before = BVSnapshot(t.path());
    // With or without --yes, and for disable too, an ambiguous name is refused before anything
    // changes, and each message lists both paths.
    const std::vector<std::vector<std::string>> commands = {{"remove", "Same", "--yes"}, {"remove", "Same"}, {"disable", "Same"}};
    for (const auto& command : commands) {
        BVCommandRun run = startup(command, t);
        EXPECT_EQ(run.status, 2) << command[0] << ": " << run.err;
        EXPECT_NE(run.err.find("~/.config/autostart/first.desktop"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("~/.config/autostart/second.desktop"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(changedItems(before, t).empty());
    // Named by its path, one of them is switched off alone.
    BVCommandRun one = startup({"disable", "~/.config/autostart/second.desktop"}, t);
    EXPECT_EQ(one.status, 0) << one.err;
    // Only the file named by path changed.
    EXPECT_EQ(changedItems(before, t), std::vector<std::string>{second});
}

TEST(BrenvikStartup, EntriesAndUnitsLinkedIntoPlaceAreListedAndChangedAsTheLinks) {
    BVTemporaryFolder t;
    t.fileWithText("root/usr/bin/clock", "#!/bin/sh\n");
    t.fileWithText("home/dotfiles/autostart/mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/clock\n");
    t.fileWithText("home/dotfiles/units/kept.service", "[Service]\nExecStart=/usr/bin/clock\n");
    // Both are relative symlinks into a dotfiles folder.
    std::string entry = t.symlink("home/.config/autostart/mine.desktop", "../../dotfiles/autostart/mine.desktop");
    std::string unit = t.symlink("home/.config/systemd/user/kept.service", "../../../dotfiles/units/kept.service");

    BVCommandRun list = startup({"list", "--json"}, t);
    ASSERT_EQ(list.status, 0) << list.err;
    auto doc = BVJSONCodec::decode(list.out);
    ASSERT_TRUE(doc) << list.out;
    std::vector<std::string> listed;
    for (const auto& item : (*doc)["items"].arrayValue()) {
        EXPECT_FALSE(item["error"].isString()) << list.out;
        EXPECT_TRUE(item["programExists"].boolValue()) << list.out;
        listed.push_back(item["kind"].stringValue() + " " + item["path"].stringValue());
    }
    // Each item is listed at its link path, not its target's, as a login item and a launch agent.
    EXPECT_EQ(listed, (std::vector<std::string>{"login item " + entry, "launch agent " + unit}));

    auto before = BVSnapshot(t.path());
    BVCommandRun off = startup({"disable", "Mine"}, t);
    EXPECT_EQ(off.status, 0) << off.err;
    // The link path now holds the entry's text with Hidden=true appended.
    EXPECT_EQ(BVReadText(entry), "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/clock\nHidden=true\n");
    BVCommandRun removed = startup({"remove", "~/.config/systemd/user/kept.service", "--yes"}, t);
    EXPECT_EQ(removed.status, 0) << removed.err;
    // The link became a file of its own, the unit's link is gone; the dotfiles keep every byte.
    EXPECT_EQ(changedItems(before, t), (std::vector<std::string>{entry, unit}));
}

TEST(BrenvikStartup, ABrokenSystemEntryIsSwitchedOffForYouOnceAndAMissingConfigFolderIsMadePrivate) {
    BVTemporaryFolder t;
    // The home has no .config folder yet.
    t.folder("home");
    t.fileWithText("root/etc/xdg/autostart/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=/usr/bin/gone\n");
    std::vector<std::string> clean = {"clean", "system-junk/broken-startup-items", "--yes", "--home", t / "home",
                                      "--root", t / "root", "--layout", "linux", "--no-progress"};
    // Three rounds of the same clean: the first makes .config, autostart and a hiding copy of
    // gone.desktop; the later rounds find nothing left to do and change nothing.
    for (int round = 1; round <= 3; ++round) {
        auto before = BVSnapshot(t.path());
        BVCommandRun run = BVRunBrenvik(clean);
        EXPECT_EQ(run.status, 0) << round << ": " << run.out << run.err;
        auto changed = changedItems(before, t);
        if (round == 1) {
            EXPECT_NE(run.out.find("disable "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("disabled for you"), std::string::npos) << run.out;
            // The entry lives under the system root, so it is switched off with a user copy and
            // never removed.
            EXPECT_EQ(run.out.find("removed"), std::string::npos) << run.out;
            EXPECT_EQ(changed, (std::vector<std::string>{t / "home/.config", t / "home/.config/autostart",
                                                         t / "home/.config/autostart/gone.desktop"}));
        } else {
            EXPECT_EQ(run.out.find("gone.desktop"), std::string::npos) << round << ": " << run.out;
            EXPECT_TRUE(changed.empty()) << round;
        }
    }
    // The .config folder the clean made is open only to its owner.
    EXPECT_EQ(modeOf(t / "home/.config"), 0700u);

    // Switching an entry off from the command line makes the folders the same way.
    BVTemporaryFolder fresh;
    // A fresh home without .config, for switching off from the command line.
    fresh.folder("home");
    fresh.fileWithText("root/usr/bin/clock", "#!/bin/sh\n");
    fresh.fileWithText("root/etc/xdg/autostart/clock.desktop", "[Desktop Entry]\nType=Application\nName=Clock\nExec=/usr/bin/clock\n");
    BVCommandRun off = startup({"disable", "Clock"}, fresh);
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(modeOf(fresh / "home/.config"), 0700u);
    EXPECT_NE(BVReadText(fresh / "home/.config/autostart/clock.desktop").find("Hidden=true"), std::string::npos);
}
