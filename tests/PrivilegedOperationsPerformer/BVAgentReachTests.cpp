// The places the real agent acts on: every request that names a path, asked on its socket about
// paths outside its places (system files, other users' homes, the user's own documents, and
// paths that only become those after ".." or a link), is refused with its own code and changes
// nothing; inside them the cleaning flows still work.
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "Foundation/Core/BVJSONCodec.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVMountNamespace.h"

namespace {

// The user id in decimal, appended to per-user folder names, e.g. uid 1000 gives ".Trash-1000".
const std::string kUid = std::to_string(::getuid());

// Empty when the user has no passwd entry; the media paths built from it would then lack their
// user folder.
std::string userName() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

// lstat does not follow links, so a symlink counts as existing even when its target is absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// One request of the agent that names a path: its arguments for that path, and the slots of
// its reply that hold the outcome and the error.
struct Operation {
    // The request name as sent on the socket.
    const char* name;
    // Builds the request's arguments around the path under test.
    std::function<BVArray(const std::string&)> arguments;
    // Index of the error in the reply; slot 0 holds the outcome.
    size_t errorSlot = 1;
};

class BVAgentReachTest : public ::testing::Test {
protected:
    // Tests build their files before calling this, so the installed agent starts with the tree
    // already in place.
    void start() {
        env.install(::getuid());
        env.startInstalledAgent();
    }

    // Sends one request on a fresh raw connection and returns the "reply" array of the answer. The
    // last character of the encoded request is dropped before sending.
    BVArray ask(const std::string& name, const BVArray& arguments) {
        BVRawAgentClient client(env.configuration().socketPath());
        std::string line = BVAgentProtocol::encodeRequest({1, name, arguments, false});
        line.pop_back();
        EXPECT_TRUE(client.send(line));
        auto answer = client.readLine();
        EXPECT_TRUE(answer) << "no answer to " << name;
        // A missing or undecodable answer yields an empty reply. The size assertions of the
        // callers then fail with the request's name.
        if (!answer) return {};
        auto decoded = BVJSONCodec::decode(*answer);
        return decoded ? (*decoded)["reply"].arrayValue() : BVArray{};
    }

    // The fake system root inside the environment folder. The system paths under test live here.
    std::string root(const std::string& relative) const { return env.folder() / ("root/" + relative); }
    // The user's fake home inside the environment folder.
    std::string home(const std::string& relative) const { return env.folder() / ("home/" + relative); }

    // Every request that names a path; `path` is the one the case is about.
    std::vector<Operation> operations() const {
        // An existing cache file. It is the source when the path under test is checked as a move
        // destination.
        std::string cacheFile = root("var/cache/app/data.bin");
        std::string quarantine = home(".local/share/brenvik/quarantine/");
        auto one = [](const std::string& p) { return BVArray{BVValue(p)}; };
        // Ten entries, with the move listed twice: once with the path as source into the
        // quarantine, once with the path as the destination of the cache file. Every path is
        // therefore checked at both ends of a move.
        return {
            {"removeItemAtPath:withReply:", one},
            {"securelyRemoveItemAtPath:withReply:", one},
            {"truncateFileAtPath:withReply:", one},
            {"moveItemAtPath:toPath:withReply:", [=](const std::string& p) { return BVArray{BVValue(p), BVValue(quarantine + "moved")}; }},
            {"moveItemAtPath:toPath:withReply:", [=](const std::string& p) { return BVArray{BVValue(cacheFile), BVValue(p + ".new")}; }},
            {"moveToTrashItemAtPath:withReply:", one},
            {"sizeOfItemAtPath:reply:", one},
            {"removeLaunchdAgentAtPath:withReply:", one},
            {"enableLaunchdAgentAtPath:withReply:", one},
            {"disableLaunchdAgentAtPath:withReply:", one},
        };
    }

    // Asks `operation` about `path` and checks the refusal: no success (no size), code 9.
    void expectOutsideReach(const Operation& operation, const std::string& path) {
        BVArray reply = ask(operation.name, operation.arguments(path));
        ASSERT_GT(reply.size(), operation.errorSlot) << operation.name << " " << path;
        // Failure reads as false, or as 0 for the size request, whose first slot is a number.
        EXPECT_TRUE(reply[0] == BVValue(false) || reply[0] == BVValue(int64_t(0))) << operation.name << " " << path;
        EXPECT_EQ(reply[operation.errorSlot]["domain"].stringValue(), BVPrivilegedAgentErrorDomain) << operation.name << " " << path;
        // The description is printed on mismatch, to show which check refused the path.
        EXPECT_EQ(reply[operation.errorSlot]["code"].int64Value(), BVPrivilegedAgentErrorOutsideReach)
            << operation.name << " " << path << ": " << reply[operation.errorSlot]["userInfo"]["NSLocalizedDescription"].stringValue();
    }

    BVAgentEnvironment env;
};

}  // namespace

// Each of the ten requests is refused for each outside path with
// BVPrivilegedAgentErrorOutsideReach, and the tree is unchanged. The outside paths include paths
// that only resolve outside through ".." or a symlink.
TEST_F(BVAgentReachTest, EveryRequestOutsideTheAgentsPlacesIsRefusedAndNothingChanges) {
    const auto& f = env.folder();
    f.fileWithText("root/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
    f.fileWithText("root/usr/bin/tool", "#!/bin/sh\n");
    f.fileWithText("root/root/.bashrc", "the administrator's\n");
    f.file("root/root/.cache/junk", 100);
    f.file("root/home/other/.cache/junk", 100);
    f.fileWithText("root/home/other/notes.txt", "another user's\n");
    f.fileWithText("home/Documents/report.txt", "the user's own\n");
    f.fileWithText("root/var/lib/dpkg/status", "Package: x\n");
    f.file("root/var/cache/app/data.bin", 4000);  // the source of the moves towards each path
    f.folder("home/.local/share/brenvik/quarantine");
    f.folder("home/.cache");
    // This link in the cache folder leads to the fake /etc. The two below lead from the user's
    // cache to the fake /root and to another user's cache.
    f.symlink("root/var/cache/evil", root("etc"));
    f.symlink("home/.cache/escape", root("root"));
    f.symlink("home/.cache/other", root("home/other/.cache"));
    // Started after the tree exists, so the agent serves this exact layout.
    start();
    // Every later change is measured against this snapshot.
    const BVDiskSnapshot before = BVSnapshot(f.path());

    const std::vector<std::string> outside = {
        root("etc/passwd"),
        root("etc/ld.so.preload"),  // absent: a move must never create it
        root("usr/bin/tool"),
        root("root/.bashrc"),
        root("root/.cache/junk"),          // the caches of another user
        root("home/other/.cache/junk"),
        root("home/other/notes.txt"),
        home("Documents/report.txt"),      // the user's own files are the user's to remove
        root("var/lib/dpkg/status"),       // beside the caches, not in them
        root("var/cache/../../etc/passwd"),
        root("var/cache/app/../../../usr/bin/tool"),
        root("var/cache/evil/passwd"),     // a link in the cache folder leads to /etc
        home(".cache/escape/.bashrc"),     // ... and one in the user's caches to /root
        home(".cache/other/junk"),         // ... or to another user's caches
        // The real system's, never served here, named by absent paths.
        "/etc/brenvik-agent-test-absent",
        "/usr/bin/brenvik-agent-test-absent",
        "/root/brenvik-agent-test-absent",
        "/home/brenvik-agent-test-absent/.cache/junk",
    };
    // 10 requests times 18 paths, i.e. 180 refusals, each checked separately.
    for (const auto& operation : operations())
        for (const auto& path : outside) expectOutsideReach(operation, path);

    // No file under the environment changed, was created or was removed.
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.path())), std::vector<std::string>{});
    // The real-system paths, and the ".new" destinations a move towards them would have made,
    // still do not exist.
    for (const char* path : {"/etc/brenvik-agent-test-absent", "/etc/brenvik-agent-test-absent.new",
                             "/usr/bin/brenvik-agent-test-absent.new", "/root/brenvik-agent-test-absent.new"})
        EXPECT_FALSE(exists(path)) << path;
}

// Each request is allowed only on the kinds of path it is meant for. Everything else fails with
// BVPrivilegedAgentErrorOutsideReach, except a layout folder itself, which fails with
// BVPrivilegedAgentErrorPathRefused. Sizing the journal is still served.
TEST_F(BVAgentReachTest, EachRequestReachesOnlyItsOwnPlaces) {
    const auto& f = env.folder();
    f.file("root/var/cache/app/data.bin", 4000);
    f.file("root/var/log/journal/abc/system.journal", 8000);
    f.file("root/usr/share/locale/de/LC_MESSAGES/app.mo", 300);
    f.file("root/usr/share/man/man1/ls.1.gz", 300);
    f.file("root/opt/app/bin/app", 300);
    f.file("root/opt/app/locale/de/app.mo", 300);
    f.file("home/.local/share/brenvik/quarantine/kept", 10);
    f.file("home/.local/share/Trash/files/old.txt", 10);
    // A quarantine and a trash placed where no volume top is, under the fake /var, the fake root
    // and a plain media folder.
    f.file("root/var/.brenvik-quarantine-" + kUid + "/x", 10);
    f.file("root/.Trash-" + kUid + "/files/x", 10);
    f.file("root/media/" + userName() + "/plain/.Trash-" + kUid + "/files/x", 10);
    f.file("root/media/" + userName() + "/plain/.brenvik-quarantine-" + kUid + "/x", 10);
    start();
    const BVDiskSnapshot before = BVSnapshot(f.path());

    auto one = [](const std::string& p) { return BVArray{BVValue(p)}; };
    // into sends the path under test as the source of a move to a fixed destination.
    auto into = [&](const std::string& destination) {
        return [=](const std::string& source) { return BVArray{BVValue(source), BVValue(destination)}; };
    };
    // from moves a fixed source onto the path under test as the destination.
    auto from = [&](const std::string& source) {
        return [=](const std::string& destination) { return BVArray{BVValue(source), BVValue(destination)}; };
    };
    const Operation remove{"removeItemAtPath:withReply:", one}, truncate{"truncateFileAtPath:withReply:", one},
        moveToQuarantine{"moveItemAtPath:toPath:withReply:", into(home(".local/share/brenvik/quarantine/moved"))},
        moveCacheTo{"moveItemAtPath:toPath:withReply:", from(root("var/cache/app/data.bin"))};
    const std::vector<std::pair<Operation, std::string>> refused = {
        {truncate, root("var/cache/app/data.bin")},                    // caches go whole, logs are emptied
        {truncate, root("usr/share/locale/de/LC_MESSAGES/app.mo")},
        {remove, root("var/log/journal/abc/system.journal")},          // the journal is journalctl's
        {truncate, root("var/log/journal/abc/system.journal")},
        {remove, root("usr/share/man/man1")},                          // a section of manual pages, not a language
        {remove, root("usr/share/locale/de/LC_MESSAGES")},             // a language folder whole, nothing inside it
        {remove, root("opt/app/bin/app")},                             // an application's files beside its languages
        {moveCacheTo, root("var/cache/app/elsewhere")},                // only the quarantine receives
        {moveCacheTo, home(".local/share/Trash/files/moved")},
        {moveToQuarantine, home(".local/share/brenvik/quarantine/kept")},  // nothing leaves it
        {remove, root("var/.brenvik-quarantine-" + kUid + "/x")},      // not at the top of a file system
        {moveCacheTo, root("var/.brenvik-quarantine-" + kUid + "/y")},
        {remove, root(".Trash-" + kUid + "/files/x")},                 // a trash only on a volume
        {remove, root("media/" + userName() + "/plain/.Trash-" + kUid + "/files/x")},  // a folder, not a volume
        {moveCacheTo, root("media/" + userName() + "/plain/.brenvik-quarantine-" + kUid + "/y")},
        {remove, root("var/log")},                                     // never the folders themselves
    };
    // Each refused pair must fail with exactly two reply slots, false and an error.
    for (const auto& [operation, path] : refused) {
        BVArray reply = ask(operation.name, operation.arguments(path));
        ASSERT_EQ(reply.size(), 2u) << path;
        EXPECT_EQ(reply[0], BVValue(false)) << operation.name << " " << path;
        int64_t code = reply[1]["code"].int64Value();
        // The layout's folders themselves are protected (4) before they are outside (9).
        EXPECT_EQ(code, path == root("var/log") ? BVPrivilegedAgentErrorPathRefused : BVPrivilegedAgentErrorOutsideReach)
            << operation.name << " " << path;
    }
    // None of the 16 refusals left a change on disk.
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.path())), std::vector<std::string>{});

    // The journal is sized for the log scan, which offers it as the store the agent vacuums.
    BVArray size = ask("sizeOfItemAtPath:reply:", {BVValue(root("var/log/journal"))});
    ASSERT_EQ(size.size(), 2u);
    EXPECT_GT(size[0].int64Value(), 0);
    EXPECT_TRUE(size[1].isNull());
}

// The allowed flows succeed and change only their own paths. A file is emptied, a file or a whole
// language folder is removed, or a path is moved into the home or root quarantine.
TEST_F(BVAgentReachTest, TheCleaningFlowsStillReachTheirFolders) {
    const auto& f = env.folder();
    // The root quarantine sits at the top of the fake root and is named with the user id.
    const std::string quarantine = ".brenvik-quarantine-" + kUid;
    f.fileWithText("root/var/log/syslog", "a log being written\n");
    f.file("root/var/log/old.log.1", 2000);
    f.file("root/var/log/journal/abc/system.journal", 8000);
    f.file("root/var/cache/app/data.bin", 4000);
    f.file("root/var/cache/app/more.bin", 4000);
    f.file("root/usr/share/locale/de/LC_MESSAGES/app.mo", 300);
    f.file("root/usr/share/locale/fr/LC_MESSAGES/app.mo", 300);
    f.file("root/usr/share/man/de/man1/ls.1.gz", 300);
    f.file("root/usr/share/man/man1/ls.1.gz", 300);
    f.file("root/opt/app/locale/de/app.mo", 300);
    f.file("home/.cache/thumbnails/x.png", 300);
    f.file("home/.cache/pip/y", 300);
    f.file("home/.local/state/app/app.log", 300);
    f.file("home/.var/app/org.example.App/cache/z", 300);
    f.file("home/.local/share/Trash/files/old.txt", 10);
    f.fileWithText("home/.local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x\n");
    f.folder("home/.local/share/brenvik/quarantine");
    f.folder("root/" + quarantine);
    start();
    const BVDiskSnapshot before = BVSnapshot(f.path());

    struct Case {
        const char* name;
        BVArray arguments;
    };
    const std::vector<Case> cases = {
        {"truncateFileAtPath:withReply:", {BVValue(root("var/log/syslog"))}},
        {"truncateFileAtPath:withReply:", {BVValue(home(".local/state/app/app.log"))}},
        {"removeItemAtPath:withReply:", {BVValue(root("var/log/old.log.1"))}},
        {"removeItemAtPath:withReply:", {BVValue(root("var/cache/app/data.bin"))}},
        {"removeItemAtPath:withReply:", {BVValue(root("usr/share/locale/de"))}},
        {"removeItemAtPath:withReply:", {BVValue(root("usr/share/man/de"))}},
        {"removeItemAtPath:withReply:", {BVValue(root("opt/app/locale/de"))}},
        {"securelyRemoveItemAtPath:withReply:", {BVValue(home(".cache/thumbnails/x.png"))}},
        {"removeItemAtPath:withReply:", {BVValue(home(".var/app/org.example.App/cache/z"))}},
        {"removeItemAtPath:withReply:", {BVValue(home(".local/share/Trash/files/old.txt"))}},
        {"removeItemAtPath:withReply:", {BVValue(home(".local/share/Trash/info/old.txt.trashinfo"))}},
        {"moveItemAtPath:toPath:withReply:", {BVValue(home(".cache/pip")), BVValue(home(".local/share/brenvik/quarantine/pip"))}},
        {"moveItemAtPath:toPath:withReply:", {BVValue(root("var/cache/app/more.bin")), BVValue(root(quarantine + "/more.bin"))}},
    };
    // Every case must succeed. On failure, the agent's description is printed next to the path.
    for (const auto& c : cases) {
        BVArray reply = ask(c.name, c.arguments);
        ASSERT_EQ(reply.size(), 2u) << c.name;
        EXPECT_EQ(reply[0], BVValue(true)) << c.name << " " << c.arguments[0].stringValue() << ": "
                                           << reply[1]["userInfo"]["NSLocalizedDescription"].stringValue();
    }

    // Exactly those changed: emptied, removed (with what was inside) or moved into a quarantine.
    const std::vector<std::string> touched = {
        "root/var/log/syslog", "home/.local/state/app/app.log", "root/var/log/old.log.1", "root/var/cache/app/data.bin",
        "root/usr/share/locale/de", "root/usr/share/man/de", "root/opt/app/locale/de", "home/.cache/thumbnails/x.png",
        "home/.var/app/org.example.App/cache/z", "home/.local/share/Trash/files/old.txt",
        "home/.local/share/Trash/info/old.txt.trashinfo", "home/.cache/pip", "home/.local/share/brenvik/quarantine/pip",
        "root/var/cache/app/more.bin", "root/" + quarantine + "/more.bin"};
    // Each changed path must be a touched path or lie beneath one. The trailing "/" keeps "pip"
    // from also matching a sibling such as "pipx".
    auto changed = BVChangedPaths(before, BVSnapshot(f.path()));
    for (const auto& path : changed) {
        bool expected = false;
        for (const auto& t : touched) expected = expected || path == f / t || path.rfind(f / t + "/", 0) == 0;
        EXPECT_TRUE(expected) << path << " changed";
    }
    // A truncated log still exists, but is empty.
    EXPECT_EQ(BVReadText(root("var/log/syslog")), "");
    // The French locale and the man1 section, beside the removed folders, are kept.
    EXPECT_TRUE(exists(root("usr/share/locale/fr/LC_MESSAGES/app.mo")));
    EXPECT_TRUE(exists(root("usr/share/man/man1/ls.1.gz")));
    // The moved folder arrives in the quarantine with its contents.
    EXPECT_TRUE(exists(home(".local/share/brenvik/quarantine/pip/y")));
    EXPECT_TRUE(exists(root(quarantine + "/more.bin")));
    // The journal stays, since no request in this test touches it.
    EXPECT_TRUE(exists(root("var/log/journal/abc/system.journal")));
}

// On a mounted volume, the user's trash and quarantine are reached only at the volume's top. A
// nested trash, or a trash with another uid, is refused both for removal and as a move source.
TEST_F(BVAgentReachTest, TrashesAndTheQuarantineOnAVolumeAreReachedOnlyAtItsTop) {
    // Private mounts are needed to mount a tmpfs; this macro decides whether the test can run.
    BV_REQUIRE_PRIVATE_MOUNTS();
    const auto& f = env.folder();
    const std::string volume = f.folder("root/media/" + userName() + "/USB");
    std::string reason;
    // The tmpfs makes USB its own file system, so its folder is a volume top; if the mount fails,
    // the test is skipped.
    if (!BVMountTmpfs(volume, &reason)) GTEST_SKIP() << reason;
    const std::string trash = ".Trash-" + kUid, quarantine = ".brenvik-quarantine-" + kUid;
    f.file("root/media/" + userName() + "/USB/" + trash + "/files/a", 100);
    f.file("root/media/" + userName() + "/USB/" + trash + "/files/b", 100);
    f.file("root/media/" + userName() + "/USB/" + trash + "/info/a.trashinfo", 10);
    f.folder("root/media/" + userName() + "/USB/" + quarantine);
    // This trash is one level below the top, so it is outside reach.
    f.file("root/media/" + userName() + "/USB/sub/" + trash + "/files/c", 100);  // below the top
    // A trash named with a uid other than the user's.
    f.file("root/media/" + userName() + "/USB/.Trash-99999/files/d", 100);      // another user's
    start();
    const BVDiskSnapshot before = BVSnapshot(f.path());

    auto on = [&](const std::string& relative) { return volume + "/" + relative; };
    auto reply = ask("removeItemAtPath:withReply:", {BVValue(on(trash + "/files/a"))});
    EXPECT_EQ(reply.at(0), BVValue(true));
    reply = ask("removeItemAtPath:withReply:", {BVValue(on(trash + "/info/a.trashinfo"))});
    EXPECT_EQ(reply.at(0), BVValue(true));
    reply = ask("moveItemAtPath:toPath:withReply:", {BVValue(on(trash + "/files/b")), BVValue(on(quarantine + "/b"))});
    EXPECT_EQ(reply.at(0), BVValue(true));
    // Both the nested trash and the other user's trash are refused with
    // BVPrivilegedAgentErrorOutsideReach.
    for (const std::string& path : {on("sub/" + trash + "/files/c"), on(".Trash-99999/files/d")}) {
        reply = ask("removeItemAtPath:withReply:", {BVValue(path)});
        EXPECT_EQ(reply.at(1)["code"].int64Value(), BVPrivilegedAgentErrorOutsideReach) << path;
    }
    // A file in the nested trash cannot be moved into the top quarantine either.
    reply = ask("moveItemAtPath:toPath:withReply:", {BVValue(on("sub/" + trash + "/files/c")), BVValue(on(quarantine + "/c"))});
    EXPECT_EQ(reply.at(1)["code"].int64Value(), BVPrivilegedAgentErrorOutsideReach);

    std::vector<std::string> expected = {on(quarantine + "/b"), on(trash + "/files/a"), on(trash + "/files/b"),
                                         on(trash + "/info/a.trashinfo")};
    // Sorted so the comparison is against a sorted list; the four paths are the only changes
    // expected.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f.path())), expected);
    // The agent is stopped before the volume is detached. MNT_DETACH lets the temporary folder be
    // removed afterwards.
    env.killAgent(SIGTERM);
    ::umount2(volume.c_str(), MNT_DETACH);  // so that the temporary folder can go
}
