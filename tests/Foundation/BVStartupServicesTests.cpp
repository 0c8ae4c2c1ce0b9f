// The start-up services on real files in fixture homes of both layouts: autostart entries
// (overrides, switching, removal, desktops, files that do not parse), systemd units without a
// running manager (state from the .wants links, programs, removal) and with the real user
// manager where one runs, and the macos layout's tools played by a scripted runner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"
#include "Foundation/Startup/BVLaunchctlLaunchdManager.h"
#include "Foundation/Startup/BVMacLoginItemsManager.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/Platform/BVProgramLocator.h"
#include "Foundation/Platform/BVSystemInfo.h"
#include "Foundation/Startup/BVSystemdLaunchdManager.h"
#include "Foundation/Startup/BVXDGAutostartManager.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVFaultInjectingFileManager.h"
#include "tests/fixtures/BVStartupFakes.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// Each test gets its own home and root under a temporary folder. BVPaths built on them places
// absolute system paths, such as /etc/xdg and /usr/bin, below the fixture's root, as the later
// expectations show.
struct Fixture {
    BVTemporaryFolder t;
    std::shared_ptr<const BVPaths> paths;
    // The layout defaults to linux; the macos tests pass BVLayout::macos.
    explicit Fixture(BVLayout layout = BVLayout::linux) {
        t.folder("home");
        t.folder("root");
        paths = std::make_shared<BVPaths>(layout, t / "home", t / "root");
    }
    // Writes a shell-script stub and marks it 0755, because program lookups in these tests expect
    // an executable file. Returns the full path.
    std::string executable(const std::string& relative) const {
        std::string path = t.fileWithText(relative, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

// Options for an XFCE session in a German locale. The desktop decides OnlyShowIn checks, the
// locale picks Name[de], and /usr/bin, taken below the fixture root, is where bare program names
// are looked up.
BVXDGAutostartManager::Options xfce() {
    BVXDGAutostartManager::Options o;
    o.desktops = {"XFCE"};
    o.locale = "de_DE.UTF-8";
    o.programFolders = {"/usr/bin"};
    o.configurationFolders = {"/etc/xdg"};
    return o;
}

// A system entry whose Exec ends with the %u field code, which is not part of the program.
const char* kClock = "[Desktop Entry]\nType=Application\nName=Clock\nName[de]=Uhr\nExec=clock --show %u\n";

}  // namespace

TEST(BVXDGAutostartManager, UserEntriesOverrideSystemOnesAndSwitchingFollowsTheAutostartRules) {
    Fixture f;
    f.executable("root/usr/bin/clock");
    std::string system = f.t.fileWithText("root/etc/xdg/autostart/clock.desktop", kClock);
    // Same file name as the system entry, so this user copy stands in for it and adds only
    // Hidden=true.
    std::string user = f.t.fileWithText("home/.config/autostart/clock.desktop", std::string(kClock) + "Hidden=true\n");
    std::string gnome = f.t.fileWithText("root/etc/xdg/autostart/gnome-only.desktop",
                                         "[Desktop Entry]\nType=Application\nName=Panel\nExec=/usr/bin/panel\nOnlyShowIn=GNOME;\n");
    // The second line is neither a header nor a key, so this entry does not parse.
    std::string broken = f.t.fileWithText("root/etc/xdg/autostart/broken.desktop", "[Desktop Entry]\nthis is not an entry\n");
    // Exec quotes a path with a space and ends with the %F field code.
    std::string mine = f.t.fileWithText("home/.config/autostart/mine.desktop",
                                        "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"" + (f.t / "home/My Tools/run") +
                                            "\" --x %F\nX-GNOME-Autostart-enabled=true\n");
    BVXDGAutostartManager m(f.paths, BVTestFileManager(), xfce());

    // The system clock.desktop is not listed on its own, because the user copy replaces it. The
    // broken file is left out of the list and reported instead.
    EXPECT_EQ(m.validLoginItemsList(), (std::vector<std::string>{user, gnome, mine}));
    ASSERT_EQ(m.invalidLoginItems().size(), 1u);
    EXPECT_EQ(m.invalidLoginItems()[0].path, broken);
    // The reason carries the parse error with its line.
    EXPECT_NE(m.invalidLoginItems()[0].reason.find("line 2"), std::string::npos);
    EXPECT_TRUE(m.loginItemIsDisabled(user));   // the user's copy hides the system's entry
    EXPECT_TRUE(m.loginItemIsDisabled(gnome));  // not for the desktop in use
    EXPECT_FALSE(m.loginItemIsDisabled(mine));
    // Name[de] is shown under de_DE.UTF-8.
    EXPECT_EQ(m.displayNameAtPath(user), "Uhr");
    auto infos = m.loginItemInfos();
    ASSERT_EQ(infos.size(), 3u);
    // The bare "clock" is found in the fixture's /usr/bin.
    EXPECT_EQ(infos[0][BVLoginItemURLKey].stringValue(), f.t / "root/usr/bin/clock");
    // The quoted path keeps its space, and %F is dropped.
    EXPECT_EQ(infos[2][BVLoginItemURLKey].stringValue(), f.t / "home/My Tools/run");

    // On again: the copy said nothing but Hidden, so it goes and the system's entry starts.
    std::string systemText = BVReadText(system);
    BVError error;
    // The copy differs from the system text only by Hidden, so switching it on deletes the copy
    // instead of writing Hidden=false, and the system entry applies again.
    ASSERT_TRUE(m.setLoginItemAtPath(user, true, &error)) << error.localizedDescription();
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(user));
    EXPECT_FALSE(m.loginItemIsDisabled(system));
    // Off again: a user copy with Hidden=true; the system's file is never written.
    ASSERT_TRUE(m.setLoginItemAtPath(system, false, &error));
    EXPECT_EQ(BVReadText(user), std::string(kClock) + "Hidden=true\n");
    EXPECT_EQ(BVReadText(system), systemText);

    // A copy the user changed keeps its changes when switched on.
    f.t.fileWithText("home/.config/autostart/clock.desktop",
                     "[Desktop Entry]\nType=Application\nName=Clock\nExec=clock --quiet\nX-GNOME-Autostart-enabled=false\n");
    // This copy differs from the system text beyond the switch keys, so it is kept. Only
    // X-GNOME-Autostart-enabled is rewritten in place, and no Hidden line is added.
    ASSERT_TRUE(m.setLoginItemAtPath(user, true, &error));
    EXPECT_EQ(BVReadText(user), "[Desktop Entry]\nType=Application\nName=Clock\nExec=clock --quiet\nX-GNOME-Autostart-enabled=true\n");

    // A desktop restriction is not switched over; nothing is written.
    EXPECT_FALSE(m.setLoginItemAtPath(gnome, true, &error));
    EXPECT_EQ(error.code(), BVStartupServicesErrorRestricted);
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(f.t / "home/.config/autostart/gnome-only.desktop"));
    // A file that did not parse cannot be switched and gives NotParsed.
    EXPECT_FALSE(m.setLoginItemAtPath(broken, false, &error));
    EXPECT_EQ(error.code(), BVStartupServicesErrorNotParsed);

    // Removing: the user's own entry is deleted; a system entry is hidden by a user copy.
    ASSERT_TRUE(m.removeLoginItemAtPath(mine, &error));
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(mine));
    // A system entry is not deleted. Removal writes a user copy with Hidden=true, and the system
    // file stays.
    ASSERT_TRUE(m.removeLoginItemAtPath(gnome, &error));
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(gnome));
    EXPECT_NE(BVReadText(f.t / "home/.config/autostart/gnome-only.desktop").find("Hidden=true"), std::string::npos);
    // A path that no listing knows gives UnknownItem rather than success.
    EXPECT_FALSE(m.removeLoginItemAtPath(f.t / "home/.config/autostart/none.desktop", &error));
    EXPECT_EQ(error.code(), BVStartupServicesErrorUnknownItem);
}

TEST(BVXDGAutostartManager, ProgramsOfExecAndTryExec) {
    Fixture f;
    f.executable("root/usr/bin/present");
    struct Case {
        const char* lines;
        std::optional<std::string> program;  // relative to the fixture when it starts with "root/" or "home/"
    };
    // Bare names are searched in programFolders below root. Absolute ones are placed below root
    // whether or not they exist, and a bare name that is not found comes back unchanged. TryExec
    // is preferred over Exec. The quoted case is escaped twice: the entry's escaping turns the
    // doubled backslash into one, and Exec's double quotes then turn backslash-quote into a quote.
    // "\s%f" reads as a space and a field code, so there is no program.
    const std::vector<Case> cases = {
        {"Exec=present %U", "root/usr/bin/present"},
        {"Exec=/usr/bin/present --x", "root/usr/bin/present"},
        {"Exec=absent-tool", "absent-tool"},
        {"Exec=/usr/bin/absent", "root/usr/bin/absent"},
        {"TryExec=present\nExec=/opt/other", "root/usr/bin/present"},
        {"Exec=\"/opt/with \\\\\"quote\\\\\" and space/run\" -a", "root/opt/with \"quote\" and space/run"},
        {"Exec=\\s%f", std::nullopt},
        {"Name=No exec at all", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case rewrites the same file and builds a fresh manager, so nothing carries over
        // from the previous case.
        f.t.fileWithText("home/.config/autostart/case.desktop", std::string("[Desktop Entry]\nType=Application\n") + c.lines + "\n");
        BVXDGAutostartManager m(f.paths, BVTestFileManager(), xfce());
        auto entry = BVDesktopEntry::parse(BVReadText(f.t / "home/.config/autostart/case.desktop"));
        ASSERT_TRUE(entry) << c.lines;
        std::optional<std::string> expected = c.program;
        // rfind at position 0 tests for a prefix. Only fixture-relative expectations are joined to
        // the fixture path, and the bare "absent-tool" is compared as it is.
        if (expected && (expected->rfind("root/", 0) == 0 || expected->rfind("home/", 0) == 0)) expected = f.t / *expected;
        EXPECT_EQ(m.programOf(*entry), expected) << c.lines;
    }
}

TEST(BVXDGAutostartManager, LinkedEntriesAreJudgedByWhatTheyLeadToAndChangedOnlyAsLinks) {
    Fixture f;
    f.executable("root/usr/bin/clock");
    f.t.fileWithText("home/dotfiles/autostart/mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/clock\n");
    f.t.fileWithText("home/dotfiles/autostart/garbled.desktop", "not an entry\n");
    std::string foreign = f.t.fileWithText("home/dotfiles/autostart/foreign.desktop", kClock);
    // Giving the file away needs the privilege to change owners, and the assertion stops the test
    // without it.
    ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
    // chained.desktop is itself a link, so an entry leading to it is a link to a link.
    f.t.symlink("home/dotfiles/autostart/chained.desktop", "mine.desktop");
    f.t.fileWithText("elsewhere/outside.desktop", kClock);
    f.t.fileWithText("root/etc/xdg/autostart/panel.desktop", "[Desktop Entry]\nType=Application\nName=Panel\nExec=/usr/bin/clock\n");
    // Read means listed and enabled. StartsNothing means reported as judged: it was read and
    // starts nothing. NotJudged means reported without its target being read.
    enum Expect { Read, StartsNothing, NotJudged };
    struct Case {
        const char* name;
        std::string target;
        Expect expect;
    };
    // Relative, absolute and root-reaching links to regular entries are read. A dangling link or a
    // garbled target starts nothing. A foreign owner, a target outside home and root, a link to a
    // link, a ".." after a name, and /dev/null are not judged.
    const std::vector<Case> cases = {
        {"relative", "../../dotfiles/autostart/mine.desktop", Read},
        {"absolute", f.t / "home/dotfiles/autostart/mine.desktop", Read},
        {"system", "/etc/xdg/autostart/panel.desktop", Read},
        {"system-relative", "../../../root/etc/xdg/autostart/panel.desktop", Read},
        {"dangling", "../../dotfiles/autostart/gone.desktop", StartsNothing},
        {"garbled", "../../dotfiles/autostart/garbled.desktop", StartsNothing},
        {"foreign", "../../dotfiles/autostart/foreign.desktop", NotJudged},
        {"outside", "../../../elsewhere/outside.desktop", NotJudged},
        {"chained", "../../dotfiles/autostart/chained.desktop", NotJudged},
        {"stepping-back", "../../dotfiles/autostart/../autostart/mine.desktop", NotJudged},
        {"masked", "/dev/null", NotJudged},
    };
    // Every case becomes a link in the user's autostart folder, named after the case.
    for (const auto& c : cases) f.t.symlink(std::string("home/.config/autostart/") + c.name + ".desktop", c.target);
    BVXDGAutostartManager m(f.paths, BVTestFileManager(), xfce());
    auto valid = m.validLoginItemsList();
    auto invalid = m.invalidLoginItems();
    for (const auto& c : cases) {
        std::string link = f.t / (std::string("home/.config/autostart/") + c.name + ".desktop");
        bool listed = std::find(valid.begin(), valid.end(), link) != valid.end();
        auto reported = std::find_if(invalid.begin(), invalid.end(), [&](const BVInvalidLoginItem& i) { return i.path == link; });
        EXPECT_EQ(listed, c.expect == Read) << c.name;
        // This ASSERT makes sure that reported points at a real item before the else branch
        // dereferences it.
        ASSERT_EQ(reported != invalid.end(), c.expect != Read) << c.name;
        if (c.expect == Read) {
            EXPECT_FALSE(m.loginItemIsDisabled(link)) << c.name;
        } else {
            EXPECT_EQ(reported->judged, c.expect == StartsNothing) << c.name << ": " << reported->reason;
            // No reason may be the system's link-loop error text; each refusal comes from the
            // manager's own checks.
            EXPECT_EQ(reported->reason.find("Too many levels"), std::string::npos) << c.name << ": " << reported->reason;
        }
    }
    // Every listed link leads to an entry whose Exec is /usr/bin/clock, found below the fixture
    // root.
    for (const auto& info : m.loginItemInfos())
        EXPECT_EQ(BVValue(info)[BVLoginItemURLKey].stringValue(), f.t / "root/usr/bin/clock") << BVValue(info)[BVLoginItemPathKey].stringValue();

    // Switching off and removing act on the links; what they lead to keeps every byte.
    auto before = BVSnapshot(f.t.path());
    std::string relative = f.t / "home/.config/autostart/relative.desktop", system = f.t / "home/.config/autostart/system.desktop";
    BVError error;
    // Switching a link off replaces the link with a regular user copy of what it led to plus
    // Hidden=true; mine.desktop itself is unchanged.
    ASSERT_TRUE(m.setLoginItemAtPath(relative, false, &error)) << error.localizedDescription();
    ASSERT_TRUE(m.setLoginItemAtPath(system, false, &error)) << error.localizedDescription();
    // Removal deletes only the links, including the dangling one and the one leading to a garbled
    // file.
    for (const char* name : {"absolute", "dangling", "garbled"})
        ASSERT_TRUE(m.removeLoginItemAtPath(f.t / (std::string("home/.config/autostart/") + name + ".desktop"), &error)) << name;
    // Exactly the five links changed, listed here in name order, and no target was touched.
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.t.path())),
              (std::vector<std::string>{f.t / "home/.config/autostart/absolute.desktop", f.t / "home/.config/autostart/dangling.desktop",
                                        f.t / "home/.config/autostart/garbled.desktop", relative, system}));
    EXPECT_EQ(BVReadText(relative), "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/clock\nHidden=true\n");
    EXPECT_TRUE(m.loginItemIsDisabled(relative));
    EXPECT_TRUE(m.loginItemIsDisabled(system));
}

TEST(BVXDGAutostartManager, AMissingConfigFolderIsCreatedPrivateWhenAnEntryIsSwitchedOffOrRemoved) {
    for (bool removing : {false, true}) {
        Fixture f;
        std::string system = f.t.fileWithText("root/etc/xdg/autostart/clock.desktop", kClock);
        BVXDGAutostartManager m(f.paths, BVTestFileManager(), xfce());
        BVError error;
        ASSERT_TRUE(removing ? m.removeLoginItemAtPath(system, &error) : m.setLoginItemAtPath(system, false, &error))
            << error.localizedDescription();
        // Both missing folders are created, and masking with 07777 checks the permission bits,
        // including the special ones, for exactly 0700.
        for (const char* folder : {"home/.config", "home/.config/autostart"}) {
            struct stat st {};
            ASSERT_EQ(::stat((f.t / folder).c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        }
        EXPECT_EQ(BVReadText(f.t / "home/.config/autostart/clock.desktop"), std::string(kClock) + "Hidden=true\n");
        EXPECT_EQ(BVReadText(system), kClock);
        // removalOnlyHides stays true for the system entry even after the user copy exists.
        EXPECT_TRUE(m.removalOnlyHides(system));
    }
}

TEST(BVSystemdLaunchdManager, LinkedMaskedAndRemovedUnits) {
    Fixture f;
    f.executable("home/bin/sync");
    // A unit kept with the dotfiles and linked into place (`systemctl --user link`), enabled.
    std::string kept = f.t.fileWithText("home/dotfiles/units/kept.service", "[Service]\nExecStart=%h/bin/sync\n");
    // The user unit folder gets a symlink to the unit kept with the dotfiles, and the .wants link
    // below enables it.
    std::string linked = f.t.symlink("home/.config/systemd/user/kept.service", kept);
    f.t.symlink("home/.config/systemd/user/default.target.wants/kept.service", kept);
    // The alias is a relative link to kept.service in the same folder, and the lost link leads to
    // a file that does not exist.
    std::string alias = f.t.symlink("home/.config/systemd/user/alias.service", "kept.service");
    std::string lost = f.t.symlink("home/.config/systemd/user/lost.service", "../../../dotfiles/units/lost.service");
    // Every user's unit, masked by this user.
    std::string global = f.t.fileWithText("root/etc/systemd/user/global.service", "[Service]\nExecStart=/usr/bin/absent\n");
    // A link to /dev/null in the user folder masks the unit of the same name in the root's user
    // unit folder.
    std::string mask = f.t.symlink("home/.config/systemd/user/global.service", "/dev/null");
    // A template enabled twice (its instances), a unit enabled under .requires/, and another unit's link.
    std::string dead = f.t.fileWithText("home/.config/systemd/user/dead@.service", "[Service]\nExecStart=/opt/dead %i\n");
    // Two instances of the template are enabled, one under .wants and one under .requires, through
    // relative and absolute targets.
    f.t.symlink("home/.config/systemd/user/default.target.wants/dead@one.service", "../dead@.service");
    f.t.symlink("home/.config/systemd/user/timers.target.requires/dead@two.service", dead);
    f.t.fileWithText("home/.config/systemd/user/other.service", "[Service]\nExecStart=%h/bin/sync\n");
    // This enabling link belongs to other.service and must survive every removal below.
    f.t.symlink("home/.config/systemd/user/default.target.wants/other.service", "../other.service");

    BVSystemdLaunchdManager m(f.paths, BVTestFileManager(), std::make_shared<BVScriptedTaskRunner>());
    BVBundleSystemInfo info(f.paths, BVTestFileManager());
    auto files = info.allLaunchFiles();
    // All six appear among the launch files, links included.
    for (const auto& path : {linked, alias, lost, mask, dead, global})
        EXPECT_NE(std::find(files.begin(), files.end(), path), files.end()) << path;
    bool accurate = false;
    // %h expands to the fixture home, and the unit is read through its link.
    EXPECT_EQ(m.startupApplicationPathFor(linked, accurate), f.t / "home/bin/sync");
    // The unit counts as loaded because a .wants link leads to the same file.
    EXPECT_TRUE(m.isLoadedLaunchAgentWithConfigPath(linked));
    // The alias, the dangling link and the mask have no configuration of their own.
    for (const auto& path : {alias, lost, mask}) EXPECT_FALSE(m.jobConfigurationAtPath(path, nullptr)) << path;
    // The root's unit is described, and it carries the mask from the user folder.
    auto masked = m.jobConfigurationAtPath(global, nullptr);
    ASSERT_TRUE(masked);
    EXPECT_TRUE((*masked)[BVJobMaskedKey].boolValue());
    EXPECT_FALSE((*m.jobConfigurationAtPath(dead, nullptr))[BVJobMaskedKey].boolValue());

    // Removing without a manager takes the unit and every link that enabled it, nothing else;
    // a linked unit goes as its link, and what it led to stays.
    auto before = BVSnapshot(f.t.path());
    // Removing the template also takes both instance links, though they are named dead@one and
    // dead@two rather than dead@.service. other.service's link stays.
    ASSERT_TRUE(m.removeAgentAtPath(dead)) << m.lastError().localizedDescription();
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.t.path())),
              (std::vector<std::string>{dead, f.t / "home/.config/systemd/user/default.target.wants/dead@one.service",
                                        f.t / "home/.config/systemd/user/timers.target.requires/dead@two.service"}));
    before = BVSnapshot(f.t.path());
    // The linked unit goes as its link, together with the alias and the enabling link that lead to
    // the same file, and kept.service in the dotfiles stays.
    ASSERT_TRUE(m.removeAgentAtPath(linked)) << m.lastError().localizedDescription();
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.t.path())),
              (std::vector<std::string>{alias, f.t / "home/.config/systemd/user/default.target.wants/kept.service", linked}));
}

TEST(BVSystemdLaunchdManager, WithoutARunningManagerStateComesFromTheWantsLinksAndSwitchingIsRefused) {
    Fixture f;
    f.executable("home/bin/sync");
    std::string sync = f.t.fileWithText("home/.config/systemd/user/sync.service",
                                        "[Service]\nExecStart=%h/bin/sync\n[Install]\nWantedBy=default.target\n");
    f.t.symlink("home/.config/systemd/user/default.target.wants/sync.service", "../sync.service");
    std::string global = f.t.fileWithText("root/etc/systemd/user/global.service", "[Service]\nExecStart=tool\n");
    std::string gone = f.t.fileWithText("root/etc/systemd/system/gone.service", "[Service]\nExecStart=/usr/local/bin/gone\n");
    // The absolute target /etc/systemd/system/gone.service resolves below the fixture root.
    f.t.symlink("root/etc/systemd/system/multi-user.target.wants/gone.service", "/etc/systemd/system/gone.service");
    f.t.fileWithText("root/etc/systemd/system/other.service", "[Service]\nExecStart=/bin/true\n");
    f.t.symlink("root/etc/systemd/system/multi-user.target.wants/other.service", "/etc/systemd/system/other.service");
    // This alias leads to a file that does not exist below the root.
    f.t.symlink("root/etc/systemd/system/alias.service", "/lib/systemd/system/real.service");
    f.t.fileWithText("home/.config/systemd/user/masked.service", "[Service]\nExecStart=/bin/true\n");
    f.t.symlink("home/.config/systemd/user/default.target.wants/masked.service", "../masked.service");

    auto runner = std::make_shared<BVScriptedTaskRunner>();
    BVSystemdLaunchdManager m(f.paths, BVTestFileManager(), runner);
    EXPECT_FALSE(m.managers().user);  // a fixture home is never the running manager's
    EXPECT_FALSE(m.managers().system);
    // With no manager, a unit counts as loaded when an enabling link leads to it: sync through
    // default.target.wants, and gone through the root's multi-user.target.wants.
    EXPECT_TRUE(m.isLoadedLaunchAgentWithConfigPath(sync));
    EXPECT_TRUE(m.isLoadedLaunchAgentWithConfigPath(gone));
    // Nothing enables global, so it does not count as loaded.
    EXPECT_FALSE(m.isLoadedLaunchAgentWithConfigPath(global));
    // Without a manager, whether the unit runs is unknown (nullopt), not false.
    EXPECT_EQ(m.stateOfAgentAtPath(sync).running, std::nullopt);
    BVBundleSystemInfo info(f.paths, BVTestFileManager());
    // User units come first, then the root's user units, then its system units. alias.service,
    // whose target is missing, is not listed.
    EXPECT_EQ(info.allLaunchFiles(), (std::vector<std::string>{f.t / "home/.config/systemd/user/masked.service", sync, global,
                                                               gone, f.t / "root/etc/systemd/system/other.service"}));

    auto before = BVSnapshot(f.t.path());
    // Switching needs a manager, so both requests are refused with NoServiceManager.
    EXPECT_FALSE(m.disableAgentAtPath(sync));
    EXPECT_EQ(m.lastError().code(), BVStartupServicesErrorNoServiceManager);
    EXPECT_FALSE(m.enableAgentAtPath(global));
    EXPECT_TRUE(BVChangedPaths(before, BVSnapshot(f.t.path())).empty());
    // Neither the files nor systemctl were touched by the refused requests.
    EXPECT_TRUE(runner->runs().empty());  // systemctl was never asked about a fixture

    // Removing the broken one takes its file and its own enablement link, nothing else.
    ASSERT_TRUE(m.removeAgentAtPath(gone)) << m.lastError().localizedDescription();
    auto changed = BVChangedPaths(before, BVSnapshot(f.t.path()));
    EXPECT_EQ(changed, (std::vector<std::string>{gone, f.t / "root/etc/systemd/system/multi-user.target.wants/gone.service"}));
}

TEST(BVSystemdLaunchdManager, AFolderOfLinksOrDropInsThatCannotBeListedIsAnErrorNotAnEmptyOne) {
    Fixture f;
    std::string units = f.t.folder("home/.config/systemd/user");
    std::string sync = f.t.fileWithText("home/.config/systemd/user/sync.service", "[Service]\nExecStart=/bin/true\n");
    f.t.fileWithText("home/.config/systemd/user/sync.service.d/late.conf", "[Service]\nExecStart=/bin/false\n");
    std::string wants = f.t.folder("home/.config/systemd/user/default.target.wants");
    std::string link = f.t.symlink("home/.config/systemd/user/default.target.wants/sync.service", "../sync.service");
    // Wraps the test file manager so that chosen operations on chosen paths fail with a given
    // errno until they are healed.
    auto files = std::make_shared<BVFaultInjectingFileManager>(BVTestFileManager(f.paths));
    BVSystemdLaunchdManager m(f.paths, files, std::make_shared<BVScriptedTaskRunner>());
    using Operation = BVFaultInjectingFileManager::Operation;

    // Drop-ins that cannot be listed leave no description (not the unit without them).
    files->fail(Operation::List, sync + ".d", EACCES);
    BVError error;
    // The description fails with that errno instead of falling back to the unit without late.conf.
    EXPECT_FALSE(m.jobConfigurationAtPath(sync, &error));
    EXPECT_EQ(error.posixCode(), EACCES);
    files->heal(Operation::List, sync + ".d");
    EXPECT_TRUE(m.jobConfigurationAtPath(sync, nullptr));

    // Without a manager, a folder that may hold the unit's enabling links and cannot be listed
    // fails the removal, and nothing goes: the links would stay behind enabling nothing.
    for (const auto& folder : {units, wants}) {
        files->fail(Operation::List, folder, EACCES);
        auto before = BVSnapshot(f.t.path());
        EXPECT_FALSE(m.removeAgentAtPath(sync)) << folder;
        EXPECT_EQ(m.lastError().posixCode(), EACCES) << folder;
        EXPECT_TRUE(BVChangedPaths(before, BVSnapshot(f.t.path())).empty()) << folder;
        files->heal(Operation::List, folder);
    }
    auto before = BVSnapshot(f.t.path());
    ASSERT_TRUE(m.removeAgentAtPath(sync)) << m.lastError().localizedDescription();
    // After healing, only the enabling link and the unit go, and the drop-in folder is not among
    // the changed paths.
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.t.path())), (std::vector<std::string>{link, sync}));
}

TEST(BVSystemdLaunchdManager, ProgramLines) {
    Fixture f;
    f.executable("root/usr/bin/present");
    f.executable("root/opt/bin/only-here");
    f.executable("root/opt/My App/run");
    f.executable("home/bin/mine");
    // accurate means the program was given as a path rather than looked up. unknown is the value
    // of BVJobProgramUnknownKey.
    struct Case {
        const char* service;
        const char* dropIn;
        std::optional<std::string> program;  // relative to the fixture
        bool accurate;
        bool unknown;
    };
    // A bare name is searched in the default folders below root and reported as not accurate, and
    // Environment=PATH adds /opt/bin to that search. An absolute path that is missing gives no
    // program. %t cannot be expanded, so the program is unknown. A drop-in's empty ExecStart=
    // replaces the unit's command. A oneshot with no command has no program and is not unknown,
    // but one with only ExecStop counts as unknown.
    const std::vector<Case> cases = {
        {"ExecStart=/usr/bin/present --a", nullptr, "root/usr/bin/present", true, false},
        {"ExecStart=present --a", nullptr, "root/usr/bin/present", false, false},
        {"ExecStart=only-here", nullptr, std::nullopt, false, false},
        {"Environment=PATH=/opt/bin\nExecStart=only-here", nullptr, "root/opt/bin/only-here", false, false},
        {"ExecStart=\"/opt/My App/run\" --x", nullptr, "root/opt/My App/run", true, false},
        {"ExecStart=-@+/usr/bin/present argv0", nullptr, "root/usr/bin/present", true, false},
        {"ExecStart=/usr/bin/absent", nullptr, std::nullopt, true, false},
        {"ExecStart=%h/bin/mine", nullptr, "home/bin/mine", true, false},
        {"ExecStart=%t/runtime-tool", nullptr, std::nullopt, false, true},
        {"ExecStart=/usr/bin/absent", "[Service]\nExecStart=\nExecStart=/usr/bin/present\n", "root/usr/bin/present", true, false},
        {"Type=oneshot", nullptr, std::nullopt, false, false},
        {"Type=oneshot\nExecStop=/usr/bin/present", nullptr, std::nullopt, false, true},
    };
    auto runner = std::make_shared<BVScriptedTaskRunner>();
    for (const auto& c : cases) {
        std::string unit = f.t.fileWithText("home/.config/systemd/user/case.service", std::string("[Service]\n") + c.service + "\n");
        ::unlink((f.t / "home/.config/systemd/user/case.service.d/override.conf").c_str());
        if (c.dropIn) f.t.fileWithText("home/.config/systemd/user/case.service.d/override.conf", c.dropIn);
        // An empty Managers means no running manager is considered.
        BVSystemdLaunchdManager m(f.paths, BVTestFileManager(), runner, BVSystemdLaunchdManager::Managers{});
        // accurate starts as the opposite of the expectation, so the check proves that the call
        // wrote it.
        bool accurate = !c.accurate;
        auto program = m.startupApplicationPathFor(unit, accurate);
        EXPECT_EQ(program, c.program ? std::optional<std::string>(f.t / *c.program) : std::nullopt) << c.service;
        // Accuracy is checked only when a program was found.
        if (program) {
            EXPECT_EQ(accurate, c.accurate) << c.service;
        }
        auto job = m.jobConfigurationAtPath(unit, nullptr);
        // Every case has a description, including those with no program.
        ASSERT_TRUE(job) << c.service;
        EXPECT_EQ((*job)[BVJobProgramUnknownKey].boolValue(), c.unknown) << c.service;
    }
}

TEST(BVSystemdLaunchdManager, TheRealUserManager) {
    const char* home = std::getenv("HOME");
    // Paths are built on the normalised HOME, or on "/" when HOME is unset.
    auto paths = std::make_shared<BVPaths>(BVLayout::linux, BVFileIO::lexicallyNormalPath(home ? home : "/").value_or("/"));
    BVSystemdLaunchdManager m(paths, BVTestFileManager(), std::make_shared<BVPOSIXTaskRunner>());
    if (!m.managers().user)
        GTEST_SKIP() << "No systemd user manager answers here (`systemctl --user show-environment` fails, or HOME is not "
                        "this user's home): the real systemctl --user is not driven.";
    // The process id in the name keeps test runs that happen at the same time apart.
    std::string name = "brenvik-test-" + std::to_string(::getpid()) + ".service";
    std::string unit = BVFileIO::appendPathComponent(*paths->folder(BVFolder::launchAgentsPath), name);
    ASSERT_TRUE(BVFileIO::createDirectories(*paths->folder(BVFolder::launchAgentsPath)));
    // WantedBy gives the enable request something to link. sleep 600 keeps the service running
    // while its state is read.
    ASSERT_TRUE(BVFileIO::writeFileAtomically(unit, "[Service]\nExecStart=/bin/sleep 600\n[Install]\nWantedBy=default.target\n"));
    BVTaskRequest reload;
    reload.executable = "systemctl";
    reload.arguments = {"--user", "daemon-reload"};
    // daemon-reload makes the manager read the new file before it is queried; its result is not
    // checked.
    std::make_shared<BVPOSIXTaskRunner>()->run(reload);
    EXPECT_FALSE(m.isLoadedLaunchAgentWithConfigPath(unit));
    ASSERT_TRUE(m.enableAgentAtPath(unit)) << m.lastError().localizedDescription();
    BVJobState on = m.stateOfAgentAtPath(unit);
    EXPECT_TRUE(on.enabled) << on.detail;
    // After enabling, the unit runs, so running is true rather than unknown.
    EXPECT_EQ(on.running, true) << on.detail;
    ASSERT_TRUE(m.disableAgentAtPath(unit)) << m.lastError().localizedDescription();
    EXPECT_FALSE(m.isLoadedLaunchAgentWithConfigPath(unit));
    // The unit is disabled before its file is removed.
    ASSERT_TRUE(m.removeAgentAtPath(unit)) << m.lastError().localizedDescription();
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(unit));
}

TEST(BVLaunchctlLaunchdManager, JobsOfTheMacosLayoutWithLaunchctlPlayed) {
    Fixture f(BVLayout::macos);
    f.executable("root/Applications/Ex.app/Contents/MacOS/ex");
    std::string job = f.t / "home/Library/LaunchAgents/com.example.agent.plist";
    f.t.folder("home/Library/LaunchAgents");
    // An XML job that names its program as the first of ProgramArguments.
    ASSERT_TRUE(BVPlistCodec::encodeToFile(
        BVValue(BVDictionary{{"Label", BVValue("com.example.agent")},
                             {"ProgramArguments", BVValue(BVArray{BVValue("/Applications/Ex.app/Contents/MacOS/ex")})}}),
        job, BVPlistCodec::Format::XML));
    std::string relative = f.t / "home/Library/LaunchAgents/com.example.relative.plist";
    // A binary job with a relative Program, a WorkingDirectory starting with ~, and Disabled set.
    ASSERT_TRUE(BVPlistCodec::encodeToFile(
        BVValue(BVDictionary{{"Program", BVValue("bin/tool")}, {"WorkingDirectory", BVValue("~/Tools")}, {"Disabled", BVValue(true)}}),
        relative, BVPlistCodec::Format::Binary));

    auto runner = std::make_shared<BVScriptedTaskRunner>();
    // The scripted answers: version exits 0, listing the agent prints a PID, the plain list exits
    // 113, unload exits 0, and whereis finds tool in /usr/local/bin.
    runner->answer({"/bin/launchctl", "version"}, 0);
    runner->answer({"/bin/launchctl", "list", "com.example.agent"}, 0, "{\n\t\"PID\" = 412;\n\t\"Label\" = \"com.example.agent\";\n};\n");
    runner->answer({"/bin/launchctl", "list"}, 113);
    runner->answer({"/bin/launchctl", "unload"}, 0);
    runner->answer({"/usr/bin/whereis", "tool"}, 0, "/usr/local/bin/tool\n");
    BVLaunchctlLaunchdManager live(f.paths, BVTestFileManager(), runner, true);
    // The PID in the list output makes the job running as well as enabled.
    BVJobState state = live.stateOfAgentAtPath(job);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.running, true);
    EXPECT_FALSE(live.isLoadedLaunchAgentWithConfigPath(relative));
    bool accurate = false;
    EXPECT_EQ(live.startupApplicationPathFor(job, accurate), f.t / "root/Applications/Ex.app/Contents/MacOS/ex");
    EXPECT_TRUE(accurate);  // given as a path, though as the first of ProgramArguments
    // bin/tool is taken relative to WorkingDirectory, whose ~ stands for the fixture home.
    EXPECT_EQ(live.programOf(*live.jobConfigurationAtPath(relative, nullptr)), f.t / "home/Tools/bin/tool");
    // A bare name is looked up through whereis, and "nowhere" has no scripted answer and gives no
    // path.
    EXPECT_EQ(live.lookUpProgram("tool", BVValue()), "/usr/local/bin/tool");
    EXPECT_EQ(live.lookUpProgram("nowhere", BVValue()), std::nullopt);
    ASSERT_TRUE(live.disableAgentAtPath(job));
    // Disabling unloads the job with -w and its full path.
    EXPECT_EQ(runner->runs().back(), "/bin/launchctl unload -w " + job);

    // Where launchctl may not run, the job's own Disabled key tells, and switching is refused.
    auto quiet = std::make_shared<BVScriptedTaskRunner>();
    // Built without the last argument, this manager does not call launchctl.
    BVLaunchctlLaunchdManager fixture(f.paths, BVTestFileManager(), quiet);
    // The job's own Disabled key decides here: it is absent in the agent and true in the relative
    // job.
    EXPECT_TRUE(fixture.isLoadedLaunchAgentWithConfigPath(job));
    EXPECT_FALSE(fixture.isLoadedLaunchAgentWithConfigPath(relative));
    // Switching is refused with NoServiceManager, and the runner saw no command.
    EXPECT_FALSE(fixture.enableAgentAtPath(relative));
    EXPECT_EQ(fixture.lastError().code(), BVStartupServicesErrorNoServiceManager);
    EXPECT_TRUE(quiet->runs().empty());
    // A truncated plist does not parse and gives NotParsed.
    std::string notAJob = f.t.fileWithText("home/Library/LaunchAgents/broken.plist", "<plist><dict><key>");
    BVError error;
    EXPECT_FALSE(fixture.jobConfigurationAtPath(notAJob, &error));
    EXPECT_EQ(error.code(), BVStartupServicesErrorNotParsed);
}

TEST(BVMacLoginItemsManager, TheLoginItemListWithTheScriptingToolPlayed) {
    Fixture f(BVLayout::macos);
    f.t.folder("home/Library/Preferences");
    auto runner = std::make_shared<BVScriptedTaskRunner>();
    const std::vector<std::string> list = {"/usr/bin/osascript", "-e",
                                           "tell application \"System Events\" to get the path of every login item"};
    // The tool prints the paths joined by ", ", and the second name itself contains ", ".
    runner->answer(list, 0, "/Applications/A.app, /Applications/B, C.app\n");
    // The delete command names the item by its display name.
    runner->answer({"/usr/bin/osascript", "-e", "tell application \"System Events\" to delete login item \"B, C\""}, 0);
    BVMacLoginItemsManager m(f.paths, runner, true);
    // The split gives two items and keeps "B, C.app" whole.
    EXPECT_EQ(m.validLoginItemsList(), (std::vector<std::string>{"/Applications/A.app", "/Applications/B, C.app"}));
    BVError error;
    ASSERT_TRUE(m.setLoginItemAtPath("/Applications/B, C.app", false, &error)) << error.localizedDescription();
    // After the delete, the tool lists only A.
    runner->answer(list, 0, "/Applications/A.app\n");
    // Off, and still listed so that it can be switched on again.
    EXPECT_EQ(m.validLoginItemsList(), (std::vector<std::string>{"/Applications/A.app", "/Applications/B, C.app"}));
    EXPECT_TRUE(m.loginItemIsDisabled("/Applications/B, C.app"));
    // The display name is the bundle name without its folder and ".app".
    EXPECT_EQ(m.displayNameAtPath("/Applications/B, C.app"), "B, C");

    // Built without the last argument, this manager refuses to switch and gives NoServiceManager.
    BVMacLoginItemsManager fixture(f.paths, std::make_shared<BVScriptedTaskRunner>());
    EXPECT_FALSE(fixture.setLoginItemAtPath("/Applications/A.app", false, &error));
    EXPECT_EQ(error.code(), BVStartupServicesErrorNoServiceManager);
}

TEST(BVBundleSystemInfo, ApplicationsTheirHelpersAndVolumes) {
    Fixture f(BVLayout::macos);
    // Writes a bundle's Contents/Info.plist with its identifier and a version string.
    auto bundle = [&](const std::string& relative, const std::string& identifier) {
        f.t.folder(relative + "/Contents");
        ASSERT_TRUE(BVPlistCodec::encodeToFile(BVValue(BVDictionary{{"CFBundleIdentifier", BVValue(identifier)},
                                                                    {"CFBundleShortVersionString", BVValue("2.1")}}),
                                               f.t / (relative + "/Contents/Info.plist"), BVPlistCodec::Format::XML));
    };
    bundle("root/Applications/Ex.app", "com.example.ex");
    // A helper in the application's Contents/Library/LoginItems.
    bundle("root/Applications/Ex.app/Contents/Library/LoginItems/ExHelper.app", "com.example.ex.helper");
    // An application one folder deeper, in Utilities.
    bundle("root/Applications/Utilities/Tool.app", "com.example.tool");
    // A second copy of Ex.app on another volume.
    bundle("root/Volumes/External/Applications/Ex.app", "com.example.ex");
    f.t.folder("root/Library/LaunchDaemons");
    f.t.fileWithText("root/Library/LaunchDaemons/com.example.daemon.plist", "<plist/>");
    // A link to the daemon's plist in the same folder.
    f.t.symlink("root/Library/LaunchDaemons/com.example.link.plist", "com.example.daemon.plist");
    BVBundleSystemInfo info(f.paths, BVTestFileManager());
    auto apps = info.applicationsWithBundleIdentifier("com.example.ex");
    // Both copies of com.example.ex are found.
    ASSERT_EQ(apps.size(), 2u);
    // The copy below the fixture root reports its volume as "/", and its helper is found with the
    // helper's own Info.plist.
    EXPECT_EQ(apps[0].volumeURL, "/");
    EXPECT_EQ(apps[0].loginItemBundleURL, f.t / "root/Applications/Ex.app/Contents/Library/LoginItems/ExHelper.app");
    EXPECT_EQ((*apps[0].loginItemInfo)["CFBundleIdentifier"].stringValue(), "com.example.ex.helper");
    // The other copy reports the external volume's folder.
    EXPECT_EQ(apps[1].volumeURL, f.t / "root/Volumes/External");
    // Tool.app is found inside Utilities.
    EXPECT_EQ(info.applicationsWithBundleIdentifier("com.example.tool").size(), 1u);
    // The link to the daemon's plist is not listed, only the file itself.
    EXPECT_EQ(info.allLaunchFiles(), (std::vector<std::string>{f.t / "root/Library/LaunchDaemons/com.example.daemon.plist"}));
}
