// `brenvik clean` as a hostile tester would try it, end to end with the shipped knowledge base:
// links in a candidate's path, mounts at and inside items, a log with another name, a folder
// swapped while the question waits, excludes and ignore entries in any spelling, the user's own
// files, two cleans of one home at once, eight programs making the user database together, and
// an application writing into what is removed. Each test checks byte for byte that nothing
// outside what was chosen changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "Foundation/Core/BVJSONCodec.h"
#include "tests/fixtures/BVCommandRun.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVMountNamespace.h"
#include "tests/fixtures/BVStartedProcess.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVUnprivileged.h"

namespace {

struct Fixture {
    BVTemporaryFolder t;
    std::string layout;
    std::string home = t.folder("home"), root = t.folder("root");
    explicit Fixture(std::string layout = "linux") : layout(std::move(layout)) {
        t.fileWithText("home/Documents/thesis.doc", "four years of work");
        t.file("home/Documents/P/Data/Library/Caches/img/picture.raw", 30000, 'p');
        t.file("home/Documents/P/files/photo.jpg", 30000, 'j');
        // The program's own folders (its log, its knowledge base) exist from here on.
        t.folder("home/.local/share/brenvik");
        t.folder("home/.local/state/brenvik");
        t.folder("home/Library/Application Support/Brenvik X");
        run({"scan", "trash"});
    }
    std::vector<std::string> arguments(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--home", home, "--root", root, "--layout", layout, "--no-progress"});
        return arguments;
    }
    BVCommandRun run(std::vector<std::string> arguments, const std::string& input = {}) const {
        return BVRunBrenvik(this->arguments(std::move(arguments)), input);
    }
    // The fixture as it is, without the program's own log and knowledge-base files.
    BVDiskSnapshot snapshot() const {
        auto all = BVSnapshot(t.path());
        std::erase_if(all, [](const auto& entry) {
            for (const char* own : {"com.quillon.Brenvik4", "Brenvik X", "/.local/share/brenvik", "/.local/state/brenvik", "/.config/brenvik"})
                if (entry.first.find(own) != std::string::npos) return true;
            return false;
        });
        return all;
    }
    std::vector<std::string> relative(std::vector<std::string> paths) const {
        for (auto& p : paths) p = p.substr(t.path().size() + 1);
        return paths;
    }
};

std::string userName() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "";
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(BrenvikCleanSafety, ALinkInACandidatesPathIsNeverFollowed) {
    // A deep-searched cache folder that is a link into the documents (linux), and a sandbox
    // container that is one (macos): nothing behind them is listed or removed, whether the
    // kernel resolves the path (openat2) or the engine walks it one component at a time.
    for (const std::string layout : {"linux", "macos", "linux-by-components"}) {
        if (layout == "linux-by-components") ::setenv("BRENVIK_RESOLVE_BY_COMPONENTS", "1", 1);
        Fixture f(layout == "macos" ? "macos" : "linux");
        std::string junk = layout != "macos" ? "home/.cache/junk/blob" : "home/Library/Caches/com.example.junk/blob";
        f.t.file(junk, 20000);
        if (layout != "macos") f.t.symlink("home/.cache/mozilla", "../Documents");
        else f.t.symlink("home/Library/Containers/X", f.home + "/Documents/P");
        auto before = f.snapshot();
        BVCommandRun r = f.run({"clean", "system-junk", "--yes"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // On linux the cache folder is emptied and stays.
        std::string folder = junk.substr(0, junk.rfind('/'));
        auto expected = layout == "macos" ? std::vector<std::string>{folder, junk} : std::vector<std::string>{junk};
        EXPECT_EQ(f.relative(BVChangedPaths(before, f.snapshot())), expected) << layout << "\n" << r.out;
    }
    ::unsetenv("BRENVIK_RESOLVE_BY_COMPONENTS");
}

class BrenvikCleanMounts : public ::testing::TestWithParam<bool> {};

TEST_P(BrenvikCleanMounts, AtOrInsideItemsAreLeftAloneAndSaidSo) {
    BV_REQUIRE_PRIVATE_MOUNTS();
    if (GetParam()) ::setenv("BRENVIK_RESOLVE_BY_COMPONENTS", "1", 1);
    Fixture f;
    std::string why, documents = f.home + "/Documents/P";
    f.t.file("home/.cache/app/own", 20000);
    ASSERT_TRUE(BVBindMount(documents, f.t.folder("home/.cache/bound"), &why)) << why;      // at an item
    ASSERT_TRUE(BVBindMount(documents, f.t.folder("home/.cache/app/inner"), &why)) << why;  // inside one
    ASSERT_TRUE(BVMountTmpfs(f.t.folder("home/.cache/app/tmp"), &why)) << why;
    f.t.file("home/.cache/app/tmp/other-fs", 20000);
    ASSERT_TRUE(BVBindMount(documents, f.t.folder("home/.local/state/applog"), &why)) << why;  // a log folder
    // A removable volume whose per-user trash is a link to somewhere else on it.
    std::string volume = f.t.folder("root/media/" + userName() + "/USB");
    ASSERT_TRUE(BVMountTmpfs(volume, &why)) << why;
    f.t.file("root/media/" + userName() + "/USB/elsewhere/files/secret", 5000, 's');
    f.t.symlink("root/media/" + userName() + "/USB/.Trash-" + std::to_string(::getuid()), volume + "/elsewhere");
    // A large file on another file system inside the home is not the home's.
    f.t.folder("home/Videos/mounted");
    ASSERT_TRUE(BVMountTmpfs(f.home + "/Videos/mounted", &why)) << why;
    ASSERT_EQ(::truncate(f.t.file("home/Videos/mounted/big.iso").c_str(), 60'000'000), 0);

    auto before = f.snapshot();
    BVCommandRun junk = f.run({"clean", "system-junk", "--yes", "--include", "~/.local/state/applog", "--include", "~/.cache/bound"});
    EXPECT_EQ(junk.status, 1) << junk.out << junk.err;  // the mounted items failed
    EXPECT_NE(junk.out.find("another file system is mounted"), std::string::npos) << junk.out;
    EXPECT_EQ(junk.out.find("emptied  ~/.local/state/applog"), std::string::npos) << junk.out;
    BVCommandRun trash = f.run({"clean", "trash", "--yes"});
    EXPECT_EQ(trash.status, 0) << trash.out << trash.err;
    BVCommandRun large = f.run({"scan", "large-files", "--json"});
    EXPECT_EQ(large.out.find("big.iso"), std::string::npos) << large.out;

    // Only the cache's own file went; the rest, mounted or not, is as it was.
    EXPECT_EQ(f.relative(BVChangedPaths(before, f.snapshot())), std::vector<std::string>{"home/.cache/app/own"}) << junk.out;
}

// The second run takes the component walk that kernels without openat2 get.
INSTANTIATE_TEST_SUITE_P(BothResolutions, BrenvikCleanMounts, ::testing::Bool());

TEST(BrenvikCleanSafety, ALogWithAnotherNameLosesOnlyThatName) {
    Fixture f;
    std::string keep = f.t.file("home/Documents/keep.log", 40000, 'k');
    f.t.folder("home/.local/state/app");
    ASSERT_EQ(::link(keep.c_str(), (f.home + "/.local/state/app/app.log").c_str()), 0);
    auto before = BVSnapshot(f.home + "/Documents");
    BVCommandRun r = f.run({"clean", "system-junk", "--yes", "--include", "~/.local/state/app"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(BVSnapshot(f.home + "/Documents"), before);
    EXPECT_FALSE(exists(f.home + "/.local/state/app/app.log"));
    EXPECT_TRUE(exists(f.home + "/.local/state/app"));  // the log folder stays
}

TEST(BrenvikCleanSafety, AFolderSwappedWhileTheQuestionWaitsIsLeftAlone) {
    Fixture f;
    f.t.file("home/.cache/app/blob", 20000);
    // Started at a terminal; the folder becomes a link once the question shows.
    BVStartedProcess clean(BRENVIK_BINARY, {"clean", "system-junk", "--home", f.home, "--root", f.root, "--layout", "linux", "--no-progress"});
    ASSERT_TRUE(clean.waitFor("[y/N]")) << clean.err();
    std::filesystem::remove_all(f.home + "/.cache/app");
    f.t.symlink("home/.cache/app", f.home + "/Documents");
    auto before = f.snapshot();
    clean.type("y\n");
    auto finished = clean.finish();
    EXPECT_EQ(finished.status, 1) << finished.err;  // reported, not "removed"
    EXPECT_EQ(BVChangedPaths(before, f.snapshot()), std::vector<std::string>{});
}

TEST(BrenvikCleanSafety, ExcludesAndIgnoreEntriesInAnySpellingAreKept) {
    Fixture f;
    f.t.fileWithText("home/.cache/foo/keep.dat", "keep");
    f.t.file("home/.cache/foo/junk/a", 20000);
    auto listed = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"clean", "system-junk", "--dry-run", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto doc = BVJSONCodec::decode(f.run(args).out).value_or(BVValue());
        std::vector<std::string> paths;
        std::function<void(const BVValue&)> visit = [&](const BVValue& e) {
            if (e["path"].isString()) paths.push_back(e["path"].stringValue());
            for (const auto& child : e["children"].arrayValue()) visit(child);
        };
        for (const auto& item : doc["items"].arrayValue()) visit(item);
        return paths;
    };
    ASSERT_EQ(listed({}), std::vector<std::string>{f.home + "/.cache/foo"});
    for (const std::string& spelling : std::vector<std::string>{"~/.cache/foo/", "~//.cache/foo", f.home + "/.cache/../.cache/foo", "~/.cache/./foo"})
        EXPECT_TRUE(listed({"--exclude", spelling}).empty()) << spelling;

    // A path inside an item stays, and the list says so; a rule that names nothing is warned of.
    BVCommandRun r = f.run({"clean", "system-junk", "--yes", "--exclude", "~/.cache/foo/keep.dat", "--exclude", "~/.cache/nothing"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("keeps ~/.cache/foo/keep.dat"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("--exclude ~/.cache/nothing matches nothing"), std::string::npos) << r.err;
    EXPECT_EQ(BVReadText(f.home + "/.cache/foo/keep.dat"), "keep");
    EXPECT_FALSE(exists(f.home + "/.cache/foo/junk"));

    // The same for an ignore entry, however it was typed.
    f.t.file("home/.cache/bar/junk/a", 20000);
    f.t.fileWithText("home/.cache/bar/keep", "mine");
    BVCommandRun added = f.run({"ignore", "add", "system-junk", "~//.cache/bar/keep/"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(f.run({"ignore", "list", "system-junk"}).out.find("~/.cache/bar/keep\n"), std::string::npos);
    BVCommandRun cleaned = f.run({"clean", "system-junk", "--yes"});
    EXPECT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_EQ(BVReadText(f.home + "/.cache/bar/keep"), "mine");
    EXPECT_FALSE(exists(f.home + "/.cache/bar/junk"));
}

TEST(BrenvikCleanSafety, TheUsersOwnFilesGoOnlyWhenNamed) {
    Fixture f;
    ASSERT_EQ(::truncate(f.t.file("home/Videos/movie.mkv").c_str(), 60'000'000), 0);
    ASSERT_EQ(::truncate(f.t.file("home/.rustup/toolchains/stable/lib/libLLVM.so").c_str(), 60'000'000), 0);
    BVCommandRun scan = f.run({"scan", "large-files"});
    EXPECT_NE(scan.out.find("[ ] ~/Videos/movie.mkv"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("--include"), std::string::npos) << scan.out;
    EXPECT_EQ(scan.out.find("libLLVM"), std::string::npos) << scan.out;  // a toolchain's file, not the user's
    auto before = f.snapshot();
    BVCommandRun unchosen = f.run({"clean", "large-files", "--yes"});
    EXPECT_EQ(unchosen.status, 0) << unchosen.err;
    EXPECT_NE(unchosen.out.find("Nothing to remove"), std::string::npos) << unchosen.out;
    EXPECT_EQ(BVChangedPaths(before, f.snapshot()), std::vector<std::string>{});
    BVCommandRun chosen = f.run({"clean", "large-files", "--yes", "--include", "~/Videos/*.mkv"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(f.relative(BVChangedPaths(before, f.snapshot())), std::vector<std::string>{"home/Videos/movie.mkv"});
}

TEST(BrenvikCleanSafety, AnApplicationThatDoesNotRunDoesNotHoldItsCache) {
    Fixture f;
    f.t.file("home/.cache/chromium/Default/Cache/data", 20000);
    BVCommandRun r = f.run({"clean", "system-junk", "--yes", "--json"});
    auto doc = BVJSONCodec::decode(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    bool running = std::system("pgrep -x chromium >/dev/null 2>&1") == 0;
    if (running) GTEST_SKIP() << "a browser named chromium runs on this machine";
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ((*doc)["state"].uint64Value(), 1u) << r.out;
    EXPECT_FALSE(exists(f.home + "/.cache/chromium/Default"));
    EXPECT_TRUE(exists(f.home + "/.cache/chromium"));  // emptied, kept for the browser
}

TEST(BrenvikCleanSafety, WhatIsShownAndSaidMatchesWhatHappens) {
    Fixture f;
    f.t.file("home/.local/state/app/today.log", 20000);
    BVCommandRun dry = f.run({"clean", "system-junk", "--dry-run", "--include", "~/.local/state/app"});
    EXPECT_NE(dry.out.find("empty   ~/.local/state/app"), std::string::npos) << dry.out;
    BVCommandRun emptyTrash = f.run({"clean", "trash", "--yes"});
    EXPECT_EQ(emptyTrash.status, 0);
    EXPECT_EQ(emptyTrash.out, "Nothing to remove.\n");

    // An empty value for a folder is not the real home nor the real system.
    for (const char* option : {"--home", "--root"}) {
        BVCommandRun r = BVRunBrenvik({"scan", "system-junk", option, ""});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find("an empty value is not one"), std::string::npos) << r.err;
    }

    // A damaged defaults file is said once, on standard error; the output stays clean.
    f.t.fileWithText("home/.config/com.quillon.Brenvik4.plist", "<plist><dict><key>broken");
    BVCommandRun scan = f.run({"scan", "system-junk", "--json"});
    EXPECT_TRUE(BVJSONCodec::decode(scan.out)) << scan.out;
    size_t first = scan.err.find("cannot read");
    EXPECT_NE(first, std::string::npos) << scan.err;
    EXPECT_EQ(scan.err.find("cannot read", first + 1), std::string::npos) << scan.err;
}

// A cache file's name is whatever its program wrote: the listings and the confirmation show it
// escaped, one line each, and JSON keeps its exact bytes.
TEST(BrenvikCleanSafety, ControlCharactersInNamesNeverReachTheTerminal) {
    Fixture f;
    const std::string evil = "evil\x1b]0;owned\a\x1b[1A\x1b[2K\nnext\xc2\x9b\xff";
    f.t.file("home/.cache/" + evil + "/blob", 20000);
    auto raw = [](const std::string& text) {
        for (unsigned char c : text)
            if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
        return text.find("\xc2\x9b") != std::string::npos || text.find('\xff') != std::string::npos;
    };
    for (const std::vector<std::string>& command : {std::vector<std::string>{"scan", "system-junk/user-caches", "--color", "never"},
                                                    std::vector<std::string>{"clean", "system-junk/user-caches", "-n", "--color", "never"}}) {
        BVCommandRun r = f.run(command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(raw(r.out)) << r.out;
        EXPECT_NE(r.out.find("evil\\e]0;owned\\a\\e[1A\\e[2K\\nnext\\u009b\\xff"), std::string::npos) << r.out;
    }
    // JSON keeps the control characters as they are (escaped the JSON way, read back exact).
    BVCommandRun json = f.run({"scan", "system-junk/user-caches", "--json"});
    EXPECT_NE(json.out.find("evil\\u001b]0;owned\\u0007\\u001b[1A\\u001b[2K\\nnext"), std::string::npos) << json.out;
}

namespace {

// Cache folders of the home, each with a file: what a clean of the user's caches takes.
std::vector<std::string> makeCaches(Fixture& f, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back("home/.cache/app" + std::to_string(i) + "/blob");
    for (const auto& file : files) f.t.file(file, 3000);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(BrenvikCleanSafety, TwoCleansOfOneHomeTakeTurns) {
    Fixture f;
    auto blobs = makeCaches(f, 20);
    auto before = f.snapshot();
    // The first clean holds the home's clean lock from its start: here, while its question waits.
    BVStartedProcess first(BRENVIK_BINARY, f.arguments({"clean", "system-junk/user-caches"}));
    ASSERT_TRUE(first.waitFor("[y/N]")) << first.err();
    std::string holder = "by process " + std::to_string(first.pid()) + " is running";

    // Where no one could wait for it (no terminal, or --no-wait), a second one stops at once.
    struct Refused {
        const char* what;
        bool atTerminal;
        std::vector<std::string> options;
    } refused[] = {
        {"without a terminal", false, {"--yes"}},
        {"without a terminal, with --json", false, {"--yes", "--json"}},
        {"at a terminal with --no-wait", true, {"--yes", "--no-wait"}},
    };
    for (const auto& r : refused) {
        auto arguments = f.arguments({"clean", "system-junk/user-caches"});
        arguments.insert(arguments.end(), r.options.begin(), r.options.end());
        BVFinishedProcess second = r.atTerminal ? BVRunAtTerminal(BRENVIK_BINARY, arguments, "") : [&] {
            BVCommandRun run = BVRunBrenvik(arguments);
            return BVFinishedProcess{run.status, run.out, run.err};
        }();
        EXPECT_EQ(second.status, 4) << r.what << "\n" << second.out << second.err;
        EXPECT_NE(second.err.find("a clean started at "), std::string::npos) << r.what << "\n" << second.err;
        EXPECT_NE(second.err.find(holder), std::string::npos) << r.what << "\n" << second.err;
        if (r.options.back() == "--json") {
            EXPECT_EQ(BVJSONCodec::decode(second.out).value_or(BVValue())["reason"].stringValue(), "another clean is running") << second.out;
        }
    }
    // At a terminal it waits, saying for whom; Ctrl-C leaves the wait with nothing touched.
    {
        BVStartedProcess leaving(BRENVIK_BINARY, f.arguments({"clean", "system-junk/user-caches", "--yes"}));
        ASSERT_TRUE(leaving.waitFor("waiting for it to end")) << leaving.err();
        EXPECT_NE(leaving.err().find(holder), std::string::npos) << leaving.err();
        leaving.signal(SIGINT);
        EXPECT_EQ(leaving.finish().status, 130);
    }
    EXPECT_EQ(BVChangedPaths(before, f.snapshot()), std::vector<std::string>{});

    // One that waits goes on once the first has ended, and scans again: nothing is left to free
    // (the emptied cache folders stay for their programs).
    BVStartedProcess second(BRENVIK_BINARY, f.arguments({"clean", "system-junk/user-caches", "--yes"}));
    ASSERT_TRUE(second.waitFor("waiting for it to end")) << second.err();
    first.type("y\n");
    BVFinishedProcess one = first.finish();
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    BVFinishedProcess two = second.finish();
    EXPECT_EQ(two.status, 0) << two.out << two.err;
    EXPECT_NE(two.err.find(holder + "; waiting"), std::string::npos) << two.err;
    EXPECT_TRUE(two.out.ends_with("Zero KB  freed in total\n")) << two.out;
    EXPECT_EQ(f.relative(BVChangedPaths(before, f.snapshot())), blobs);
}

TEST(BrenvikCleanSafety, ACleanKilledWhileItHoldsTheLockHoldsUpNoOther) {
    Fixture f;
    auto blobs = makeCaches(f, 3);
    auto before = f.snapshot();
    BVStartedProcess first(BRENVIK_BINARY, f.arguments({"clean", "system-junk/user-caches"}));
    ASSERT_TRUE(first.waitFor("[y/N]")) << first.err();
    first.signal(SIGKILL);
    EXPECT_EQ(first.finish().status, 128 + SIGKILL);
    // The kernel gave the lock back with the process: the next clean starts at once.
    BVCommandRun next = f.run({"clean", "system-junk/user-caches", "--yes", "--no-wait"});
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(f.relative(BVChangedPaths(before, f.snapshot())), blobs) << next.out;
}

TEST(BrenvikCleanSafety, EightProgramsStartingOnANewHomeMakeOneUserDatabase) {
    BVTemporaryFolder t;
    std::string home = t.folder("home"), root = t.folder("root");
    t.fileWithText("home/Documents/thesis.doc", "four years of work");
    t.file("home/.cache/app/blob", 3000);
    auto before = BVSnapshot(home);
    // Each puts an entry on the ignore list, which makes the user database when it is missing.
    std::vector<std::unique_ptr<BVStartedProcess>> programs;
    for (int i = 0; i < 8; ++i)
        programs.push_back(std::make_unique<BVStartedProcess>(
            BRENVIK_BINARY,
            std::vector<std::string>{"ignore", "add", "system-junk", "~/.cache/app" + std::to_string(i), "--home", home, "--root", root,
                                     "--layout", "linux", "--no-progress"},
            BVStartedProcess::Input::Nothing));
    for (auto& p : programs) {
        BVFinishedProcess done = p->finish();
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(done.err.find("knowledge base"), std::string::npos) << done.err;
    }
    // One database, holding every entry, and nothing half-made beside it.
    std::string folder = home + "/.local/share/brenvik/KnowledgeBase";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"userInfo.brkkb"});
    BVCommandRun list = BVRunBrenvik({"ignore", "list", "system-junk", "--home", home, "--root", root, "--layout", "linux"});
    for (int i = 0; i < 8; ++i) EXPECT_NE(list.out.find("~/.cache/app" + std::to_string(i) + "\n"), std::string::npos) << list.out;
    // Outside the program's own folders, the home is as it was.
    auto after = BVSnapshot(home);
    std::erase_if(after, [&](const auto& entry) {
        bool own = entry.first.rfind(home + "/.local", 0) == 0 || entry.first.rfind(home + "/.config", 0) == 0;
        return own && !before.count(entry.first);
    });
    EXPECT_EQ(BVChangedPaths(before, after), std::vector<std::string>{});
}

namespace {

// What every entry below `root` occupies now: its inode and its blocks, by path.
std::map<std::string, std::pair<ino_t, uint64_t>> blocksBelow(const std::string& root) {
    std::map<std::string, std::pair<ino_t, uint64_t>> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0) out[entry.path()] = {st.st_ino, uint64_t(st.st_blocks) * 512};
    }
    return out;
}

// The result of the entity at `path` in a clean's JSON document.
BVValue resultAt(const BVValue& document, const std::string& path) {
    std::function<BVValue(const BVValue&)> find = [&](const BVValue& result) {
        if (result["path"].isString() && result["path"].stringValue() == path) return result;
        for (const auto& child : result["children"].arrayValue())
            if (auto found = find(child); !found.isNull()) return found;
        return BVValue();
    };
    for (const auto& result : document["results"].arrayValue())
        if (auto found = find(result); !found.isNull()) return found;
    return BVValue();
}

}  // namespace

TEST(BrenvikCleanSafety, AFolderAnApplicationWritesIntoWhileItIsRemovedIsNotReportedRemoved) {
    Fixture f;
    std::string cache = f.home + "/.cache/app";
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 1500; ++i) f.t.file("home/.cache/app/sub" + std::to_string(s) + "/f" + std::to_string(i), 4000);
    auto onDisk = blocksBelow(cache);
    auto outside = f.snapshot();
    std::erase_if(outside, [&](const auto& entry) { return entry.first.rfind(cache + "/", 0) == 0; });
    // The application writes into the folders of the cache all along (empty files: their
    // blocks do not blur what the clean freed), and makes them again when they are gone.
    BVStartedProcess writer("/usr/bin/python3", {"-c", "import os, select, sys, time\n"
                                                      "n = 0\n"
                                                      "print('writing', flush=True)\n"
                                                      "while not select.select([sys.stdin], [], [], 0)[0]:\n"
                                                      "    for s in range(4):\n"
                                                      "        folder = os.path.join(sys.argv[1], 'sub%d' % s)\n"
                                                      "        try:\n"
                                                      "            os.makedirs(folder, exist_ok=True)\n"
                                                      "            open(os.path.join(folder, 'w%d' % n), 'w').close()\n"
                                                      "        except OSError:\n"
                                                      "            pass\n"
                                                      "        n += 1\n"
                                                      "    time.sleep(0.001)\n",
                                                 cache});
    ASSERT_TRUE(writer.waitFor("writing")) << writer.err();
    BVCommandRun clean = f.run({"clean", "system-junk/user-caches", "--yes", "--json"});
    writer.type("\n");
    writer.finish();

    EXPECT_EQ(clean.status, 1) << clean.out << clean.err;
    auto document = BVJSONCodec::decode(clean.out).value_or(BVValue());
    BVValue result = resultAt(document, cache);
    ASSERT_FALSE(result.isNull()) << clean.out;
    EXPECT_NE(result["state"].uint64Value(), 1u) << clean.out;  // 1: all removed
    std::string errors = BVJSONCodec::encode(result["errors"]);
    EXPECT_NE(errors.find("not fully removed"), std::string::npos) << errors;
    // What it says it freed is what left the disk: the blocks of the entries that are gone.
    uint64_t left = 0;
    for (const auto& [path, was] : onDisk) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_ino != was.first) left += was.second;
    }
    uint64_t freed = document["cleanedSize"].uint64Value();
    EXPECT_GT(left, 0u);
    EXPECT_LE(std::max(freed, left) - std::min(freed, left), left / 100) << "freed " << freed << ", left the disk " << left;
    // Nothing outside the cache's folder changed.
    auto now = f.snapshot();
    std::erase_if(now, [&](const auto& entry) { return entry.first.rfind(cache + "/", 0) == 0; });
    EXPECT_EQ(BVChangedPaths(outside, now), std::vector<std::string>{});
}

namespace {

// The files of a home's caches and what a clean of them may change: the files that go and the
// folders above them (a folder emptied stays, one removed goes with what it held).
struct CacheFiles {
    static constexpr const char* kLarge = "home/.cache/thumbnails/large/a.png";    // below a searched folder
    static constexpr const char* kNormal = "home/.cache/thumbnails/normal/b.png";
    static constexpr const char* kKept = "home/.cache/app/keep/mine";               // inside an entity
    static constexpr const char* kJunk = "home/.cache/app/junk";
    static constexpr const char* kModel = "home/.cache/huggingface/hub/model.bin";  // not preselected

    static void make(Fixture& f) {
        for (const char* p : {kLarge, kNormal, kJunk, kModel}) f.t.file(p, 20000);
        f.t.fileWithText(kKept, "mine");
    }
    // The changed paths a clean that removed exactly `gone` may leave: those files and folders
    // between them and the caches folder.
    static bool onlyThese(const std::vector<std::string>& changed, const std::vector<std::string>& gone) {
        for (const auto& c : changed) {
            bool allowed = false;
            for (const auto& g : gone)
                allowed = allowed || c == g || (g.compare(0, c.size() + 1, c + "/") == 0 && c.size() > std::string("home/.cache").size());
            if (!allowed) return false;
        }
        for (const auto& g : gone)
            if (std::find(changed.begin(), changed.end(), g) == changed.end()) return false;
        return true;
    }
};

}  // namespace

TEST(BrenvikCleanSafety, AFolderExcludedOrIgnoredKeepsEverythingBelowItAndAnIncludeTakesIt) {
    using C = CacheFiles;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string ignored;  // an ignore entry made before the clean
        std::vector<std::string> gone;
    } cases[] = {
        {"the folder above the entities", {"--exclude", "~/.cache/thumbnails"}, "", {C::kKept, C::kJunk}},
        {"their parent", {"--exclude", "~/.cache"}, "", {}},
        {"a file inside an entity", {"--exclude", "~/.cache/app/keep/mine"}, "", {C::kLarge, C::kNormal, C::kJunk}},
        {"a folder inside an entity", {"--exclude", "~/.cache/app/keep/"}, "", {C::kLarge, C::kNormal, C::kJunk}},
        {"an include of the folder above", {"--include", "~/.cache/huggingface"}, "", {C::kLarge, C::kNormal, C::kKept, C::kJunk, C::kModel}},
        {"an ignore entry of the folder above", {}, "~/.cache/thumbnails", {C::kKept, C::kJunk}},
        {"an ignore entry inside an entity", {}, "~/.cache/app/keep", {C::kLarge, C::kNormal, C::kJunk}},
        {"an ignore entry wins over an include", {"--include", "~/.cache/*"}, "~/.cache/huggingface", {C::kLarge, C::kNormal, C::kKept, C::kJunk}},
    };
    for (const auto& k : cases) {
        Fixture f;
        C::make(f);
        if (!k.ignored.empty()) {
            ASSERT_EQ(f.run({"ignore", "add", "system-junk", k.ignored}).status, 0) << k.what;
        }
        auto before = f.snapshot();
        std::vector<std::string> arguments{"clean", "system-junk/user-caches,developer-junk", "--yes"};
        arguments.insert(arguments.end(), k.arguments.begin(), k.arguments.end());
        BVCommandRun r = f.run(arguments);
        EXPECT_EQ(r.status, 0) << k.what << "\n" << r.out << r.err;
        EXPECT_EQ(r.err.find("matches nothing"), std::string::npos) << k.what << "\n" << r.err;
        auto changed = f.relative(BVChangedPaths(before, f.snapshot()));
        EXPECT_TRUE(CacheFiles::onlyThese(changed, k.gone)) << k.what << "\n" << ::testing::PrintToString(changed) << "\n" << r.out;
    }
}

TEST(BrenvikCleanSafety, AnIgnoreListThatCannotBeReadStopsACleanAndTicksNothing) {
    Fixture f;
    f.t.file("home/.cache/app1/data", 20000);
    f.t.file("home/.cache/app2/data", 20000);
    ASSERT_EQ(f.run({"ignore", "add", "system-junk", "~/.cache/app1"}).status, 0);
    // Another program holds the user database locked, as a second copy of the program writing
    // its ignore list would.
    std::string database = f.home + "/.local/share/brenvik/KnowledgeBase/userInfo.brkkb";
    ASSERT_TRUE(exists(database));
    BVStartedProcess locker("/usr/bin/python3",
                            {"-c", "import sqlite3, sys\n"
                                   "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                   "c.execute('BEGIN EXCLUSIVE')\n"
                                   "print('locked', flush=True)\n"
                                   "sys.stdin.readline()\n",
                             database});
    ASSERT_TRUE(locker.waitFor("locked")) << locker.err();

    auto before = f.snapshot();
    BVCommandRun clean = f.run({"clean", "system-junk/user-caches", "--yes", "--include", "~/.cache/*", "--json"});
    EXPECT_EQ(clean.status, 1) << clean.out << clean.err;
    EXPECT_NE(clean.err.find("the ignore list cannot be read"), std::string::npos) << clean.err;
    auto aborted = BVJSONCodec::decode(clean.out).value_or(BVValue());
    EXPECT_EQ(aborted["reason"].stringValue(), "ignore list unreadable") << clean.out;
    EXPECT_EQ(BVChangedPaths(before, f.snapshot()), std::vector<std::string>{});
    // A scan still shows what it finds, with nothing ticked, and says why.
    BVCommandRun scan = f.run({"scan", "system-junk/user-caches", "--json"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("/.cache/app2"), std::string::npos) << scan.out;
    EXPECT_EQ(scan.out.find("\"autoselected\": true"), std::string::npos) << scan.out;
    BVCommandRun text = f.run({"scan", "system-junk/user-caches"});
    EXPECT_NE(text.out.find("[ ] ~/.cache/app2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("the ignore list cannot be read"), std::string::npos) << text.out;

    // Once the list can be read again, the clean keeps what it names.
    locker.type("\n");
    locker.finish();
    BVCommandRun later = f.run({"clean", "system-junk/user-caches", "--yes", "--include", "~/.cache/*"});
    EXPECT_EQ(later.status, 0) << later.out << later.err;
    EXPECT_EQ(f.relative(BVChangedPaths(before, f.snapshot())), std::vector<std::string>{"home/.cache/app2/data"}) << later.out;
}

TEST(BrenvikCleanSafety, AFixtureRootNeverAsksForAdministratorRights) {
    Fixture f;
    f.t.file("home/.cache/app/free", 20000);
    f.t.file("home/.cache/app/locked/blob", 20000);
    std::string locked = f.home + "/.cache/app/locked";
    auto before = f.snapshot();
    // The folder the user may not change: its file cannot be removed without more rights.
    BV_EXPECT_UNPRIVILEGED(f.t.path(), {
        BV_CHILD_CHECK(::chmod(locked.c_str(), 0555) == 0);
        BVCommandRun r = f.run({"clean", "system-junk/user-caches", "--yes", "--json", "--log-level", "debug"});
        ::chmod(locked.c_str(), 0755);
        BV_CHILD_CHECK(r.status == 1);
        // The failure as it is, never an authorisation asked for or refused.
        BV_CHILD_CHECK(r.out.find("Permission denied") != std::string::npos);
        BV_CHILD_CHECK(r.out.find("administrator") == std::string::npos);
        std::string log = BVReadText(f.home + "/.local/state/brenvik/Brenvik.log");
        BV_CHILD_CHECK(log.find("agent") == std::string::npos && log.find("uthoris") == std::string::npos);
        BV_CHILD_CHECK(f.relative(BVChangedPaths(before, f.snapshot())) == std::vector<std::string>{"home/.cache/app/free"});
    });
}

namespace {

// Whether a clean of the item at `claimed` may change `path`: the item, what lies in it, the
// folder that held it, and a trashed item's record (the freedesktop trash keeps
// info/NAME.trashinfo beside files/NAME, and it goes with the item).
bool goesWith(const std::string& path, const std::string& claimed) {
    if (path == claimed || path.rfind(claimed + "/", 0) == 0 || claimed.rfind(path + "/", 0) == 0) return true;
    size_t files = claimed.rfind("/files/");
    return files != std::string::npos &&
           path == claimed.substr(0, files) + "/info/" + claimed.substr(files + 7) + ".trashinfo";
}

// The paths of the entities a scan document calls "autoselected", each at its top: what is
// claimed to go with everything below it.
void collectAutoselected(const BVValue& entity, std::vector<std::string>& out) {
    if (entity["autoselected"].boolValue() && entity["path"].isString()) {
        out.push_back(entity["path"].stringValue());
        return;
    }
    for (const auto& child : entity["children"].arrayValue()) collectAutoselected(child, out);
}

}  // namespace

TEST(BrenvikCleanSafety, WhatJSONCallsAutoselectedIsWhatACleanWithYesRemoves) {
    // A home with something for each module of this layout: caches (one of them ignored,
    // below a searched folder), the user's logs, the trash, a large file of the user's own, a
    // test file the malware rules name, a toolchain cache offered unticked.
    Fixture f;
    f.t.file("home/.cache/app/data", 20000);
    f.t.file("home/.cache/thumbnails/large/a.png", 20000);
    f.t.file("home/.cache/thumbnails/normal/b.png", 20000);
    f.t.file("home/.cache/pip/http/wheel", 20000);
    f.t.file("home/.local/state/app/old.log", 20000);
    f.t.file("home/.local/share/Trash/files/letter.txt", 20000);
    f.t.fileWithText("home/.local/share/Trash/info/letter.txt.trashinfo", "[Trash Info]\nPath=/letter.txt\nDeletionDate=2024-01-01T00:00:00\n");
    f.t.fileWithText("home/Downloads/eicar.com", "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
    ASSERT_EQ(::truncate(f.t.file("home/Videos/movie.mkv").c_str(), 60'000'000), 0);
    ASSERT_EQ(f.run({"ignore", "add", "system-junk", "~/.cache/thumbnails/normal"}).status, 0);

    auto modules = BVJSONCodec::decode(f.run({"modules", "--json"}).out).value_or(BVValue());
    ASSERT_FALSE(modules["modules"].arrayValue().empty());
    size_t claimedSomewhere = 0;
    for (const auto& m : modules["modules"].arrayValue()) {
        std::string module = m["name"].stringValue();
        BVCommandRun scan = f.run({"scan", module, "--json"});
        ASSERT_EQ(scan.status, 0) << module << scan.err;
        auto document = BVJSONCodec::decode(scan.out);
        ASSERT_TRUE(document) << module << scan.out;
        std::vector<std::string> claimed;
        for (const auto& result : (*document)["results"].arrayValue())
            for (const auto& item : result["items"].arrayValue()) collectAutoselected(item, claimed);
        claimedSomewhere += claimed.size();

        auto before = f.snapshot();
        BVCommandRun clean = f.run({"clean", module, "--yes"});
        EXPECT_EQ(clean.status, 0) << module << "\n" << clean.out << clean.err;
        auto changed = BVChangedPaths(before, f.snapshot());
        // Everything that changed lies in something claimed (or is the folder that held it)...
        for (const auto& c : changed) {
            bool inClaimed = false;
            for (const auto& p : claimed) inClaimed = inClaimed || goesWith(c, p);
            EXPECT_TRUE(inClaimed) << module << ": " << c << " changed, but the scan did not claim it\n" << scan.out;
        }
        // ... and every claimed item lost something.
        for (const auto& p : claimed) {
            bool touched = false;
            for (const auto& c : changed) touched = touched || c == p || c.rfind(p + "/", 0) == 0;
            EXPECT_TRUE(touched) << module << ": " << p << " was claimed but the clean left it\n" << clean.out;
        }
    }
    EXPECT_GE(claimedSomewhere, 4u);  // the caches, the log, the trash item, the test file
    // The user's own file and the ignored cache stayed.
    EXPECT_TRUE(exists(f.home + "/Videos/movie.mkv"));
    EXPECT_TRUE(exists(f.home + "/.cache/thumbnails/normal/b.png"));
    EXPECT_TRUE(exists(f.home + "/.cache/pip/http/wheel"));
}
