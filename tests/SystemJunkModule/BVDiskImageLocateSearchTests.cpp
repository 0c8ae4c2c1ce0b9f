// The disk-image search through the file-name index: real fixture trees, with only the index
// tool's output scripted. What the index lists is checked on disk the way the walk sees it; a
// failing tool gives the walk's answer; the factory asks the index only when its database is
// fresh; and both searches answer the same items for a tree the index lists entirely.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "Foundation/Core/BVClock.h"
#include "SystemJunkModule/BVDiskImageLocateSearch.h"
#include "SystemJunkModule/BVDiskImageWalkSearch.h"
#include "SystemJunkModule/BVUnusedDiskImagesScanTask.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVMountNamespace.h"
#include "tests/fixtures/BVStartupFakes.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

constexpr double kHour = 60 * 60;

// Sets a file's modification time, in seconds since 1970.
void setModified(const std::string& path, double seconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A runner whose every run ends as `outcome` says; it keeps the last request.
class BVOutcomeTaskRunner : public BVTaskRunner {
public:
    explicit BVOutcomeTaskRunner(BVTaskOutcome outcome) : outcome_(std::move(outcome)) {}
    BVTaskOutcome run(const BVTaskRequest& request) override {
        last = request;
        return outcome_;
    }
    BVTaskRequest last;

private:
    BVTaskOutcome outcome_;
};

// A fixture home with an installed index (tool and database under the fixture's root), the
// index's output scripted, and the environment the factory is asked with.
struct IndexedHome {
    BVJunkFixture f;
    BVTemporaryFolder outside;
    std::shared_ptr<BVScriptedTaskRunner> runner = std::make_shared<BVScriptedTaskRunner>();
    BVDiskImageLocateSearch::Index plocate, mlocate;
    BVDate now = BVDate::now();

    IndexedHome() {
        auto indexes = BVDiskImageLocateSearch::systemIndexes(*f.environment().paths);
        plocate = indexes.at(0);
        mlocate = indexes.at(1);
        install(plocate);
    }

    void install(const BVDiskImageLocateSearch::Index& index) const {
        std::string tool = f.kb.folder.file(index.tool.substr(f.kb.folder.path().size() + 1), 10);
        ::chmod(tool.c_str(), 0755);
        f.kb.folder.file(index.database.substr(f.kb.folder.path().size() + 1), 100);
    }

    BVEnvironment environment(BVTaskRunnerPtr taskRunner = nullptr) {
        BVEnvironment e = f.environment();
        e.taskRunner = taskRunner ? taskRunner : runner;
        e.clock = std::make_shared<BVFixedClock>(now);
        return e;
    }

    // The search the factory makes with the system's indexes (under the fixture's root).
    BVMetadataSearchPtr search(BVTaskRunnerPtr taskRunner = nullptr) {
        auto e = environment(std::move(taskRunner));
        return BVUnusedDiskImagesScanTask::linuxSearch(e, BVDiskImageLocateSearch::systemIndexes(*e.paths));
    }

    // The index lists `paths` (relative ones below the home).
    void lists(const std::vector<std::string>& paths) const {
        std::string output;
        for (const auto& path : paths) output += (path.starts_with("/") ? path : f.home() + "/" + path) + '\0';
        runner->answer({plocate.tool}, 0, output);
    }

    // The found items as "path type length allocated", paths below the home relative to it.
    std::vector<std::string> found(const BVMetadataSearchPtr& s) const {
        auto result = s->searchFilesWithTypes(BVDiskImageWalkSearch::contentTypes(), nullptr);
        std::vector<std::string> lines;
        if (result.error) lines.push_back("error: " + result.error->localizedDescription());
        for (const auto& item : result.objects) {
            std::string path = item->valueForAttribute(kBVMDItemPath)->stringValue();
            if (path.starts_with(f.home() + "/")) path = path.substr(f.home().size() + 1);
            lines.push_back(path + " " + item->valueForAttribute(kBVMDItemContentType)->stringValue() + " " +
                            std::to_string(item->valueForAttribute(kBVMDItemFSSize)->uint64Value()) + " " +
                            std::to_string(item->valueForAttribute(kBVMDItemPhysicalSize)->uint64Value()));
        }
        return lines;
    }

    std::string line(const std::string& relative, const std::string& type, uint64_t length) const {
        return relative + " " + type + " " + std::to_string(length) + " " + std::to_string(BVAllocatedBytes(f.home() + "/" + relative));
    }
};

}  // namespace

TEST(BVDiskImageLocateSearch, ChecksWhatTheIndexListsAsTheWalkWouldSeeIt) {
    IndexedHome h;
    h.f.file("Downloads/debian.iso", 30000);
    h.f.file("vm/disk.qcow2", 20000);
    h.f.file("Pictures/RAW.IMG", 10000);
    h.f.file(".local/share/Trash/files/old.iso", 10000);
    h.f.file("vm/attached.img", 10000);
    h.f.file("Downloads/notes.txt", 10000);
    h.f.kb.folder.folder("home/Folder.iso");
    std::string hidden = h.outside.file("images/hidden.iso", 10000);
    h.f.kb.folder.symlink("home/linked", h.outside / "images");
    h.f.kb.folder.symlink("home/Downloads/shortcut.iso", hidden);
    h.f.kb.folder.fileWithText("root/sys/block/loop0/loop/backing_file", h.f.home() + "/vm/attached.img\n");
    h.f.file("locked/secret.iso", 10000);
    ::chmod((h.f.home() + "/locked").c_str(), 0);

    struct Case {
        std::string listed;
        std::vector<std::string> reported;
    };
    const std::string iso = "public.iso-image";
    std::vector<Case> cases = {
        {"Downloads/debian.iso", {h.line("Downloads/debian.iso", iso, 30000)}},
        {"vm/disk.qcow2", {h.line("vm/disk.qcow2", "public.virtual-machine-disk", 20000)}},
        {"Pictures/RAW.IMG", {h.line("Pictures/RAW.IMG", "public.disk-image", 10000)}},
        {"Downloads/gone.iso", {}},                  // removed since the index was written
        {"linked/hidden.iso", {}},                   // behind a linked folder
        {"Downloads/shortcut.iso", {}},              // a link named like an image
        {hidden, {}},                                // outside the home
        {"Folder.iso", {}},                          // a folder named like an image
        {".local/share/Trash/files/old.iso", {}},    // the trash module's
        {"vm/attached.img", {}},                     // attached to a loop device
        {"Downloads/notes.txt", {}},                 // no disk image
        {"Downloads/../Downloads/debian.iso", {}},   // not a path the index writes
    };
    // Permissions bind everyone but root: the walk cannot list a folder the user may not read.
    if (::geteuid() != 0) cases.push_back({"locked/secret.iso", {}});

    auto search = h.search();
    ASSERT_TRUE(std::dynamic_pointer_cast<BVDiskImageLocateSearch>(search));
    std::vector<std::string> all, expected;
    for (const auto& c : cases) {
        h.lists({c.listed});
        EXPECT_EQ(h.found(search), c.reported) << c.listed;
        all.push_back(c.listed);
        expected.insert(expected.end(), c.reported.begin(), c.reported.end());
    }
    // All at once, listed twice and out of order: each once, in path order.
    std::vector<std::string> shuffled(all.rbegin(), all.rend());
    shuffled.insert(shuffled.end(), all.begin(), all.end());
    h.lists(shuffled);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(h.found(search), expected);
    ::chmod((h.f.home() + "/locked").c_str(), 0755);

    // Every run is one query of the index's database, the user's paths in no shell.
    auto runs = h.runner->runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), h.plocate.tool + " -d " + h.plocate.database + " -0 -i -r " + BVDiskImageLocateSearch::pattern());
    EXPECT_EQ(BVDiskImageLocateSearch::pattern(), "\\.\\(dmg\\|img\\|iso\\|qcow2\\|vdi\\|vmdk\\)$");
}

TEST(BVDiskImageLocateSearch, AFailingToolGivesTheWalksAnswer) {
    IndexedHome h;
    h.f.file("Downloads/debian.iso", 30000);
    h.f.file("vm/disk.qcow2", 20000);
    const std::vector<std::string> walked = {h.line("Downloads/debian.iso", "public.iso-image", 30000),
                                             h.line("vm/disk.qcow2", "public.virtual-machine-disk", 20000)};

    // Nothing matching: the tools exit with 1 and say nothing; that is an answer, not a failure.
    h.runner->answer({h.plocate.tool}, 1);
    EXPECT_EQ(h.found(h.search()), std::vector<std::string>{});

    // A database it cannot read.
    h.runner->answer({h.plocate.tool}, 1, "", "plocate: /var/lib/plocate/plocate.db: Permission denied\n");
    EXPECT_EQ(h.found(h.search()), walked);
    h.runner->answer({h.plocate.tool}, 2, std::string("Downloads/debian.iso") + '\0');
    EXPECT_EQ(h.found(h.search()), walked);

    // A tool that cannot start, is killed or runs out of time.
    BVTaskOutcome notStarted;
    notStarted.launchErrno = ENOENT;
    BVTaskOutcome killed;
    killed.launched = true;
    killed.terminatingSignal = SIGKILL;
    BVTaskOutcome timedOut;
    timedOut.launched = true;
    timedOut.timedOut = true;
    timedOut.exitStatus = 0;
    timedOut.standardOutput = h.f.home() + "/vm/disk.qcow2" + '\0';
    for (const auto& outcome : {notStarted, killed, timedOut}) {
        auto runner = std::make_shared<BVOutcomeTaskRunner>(outcome);
        EXPECT_EQ(h.found(h.search(runner)), walked);
        // The run is bounded in time.
        EXPECT_GT(runner->last.timeoutSeconds, 0);
        EXPECT_EQ(runner->last.executable, h.plocate.tool);
    }
}

TEST(BVDiskImageLocateSearch, TheIndexIsAskedOnlyWhenItsDatabaseIsFresh) {
    IndexedHome h;
    auto isLocate = [](const BVMetadataSearchPtr& s) { return bool(std::dynamic_pointer_cast<BVDiskImageLocateSearch>(s)); };
    auto isWalk = [](const BVMetadataSearchPtr& s) { return bool(std::dynamic_pointer_cast<BVDiskImageWalkSearch>(s)); };
    setModified(h.plocate.database, h.now.secondsSince1970 - 23 * kHour);
    EXPECT_TRUE(isLocate(h.search()));
    EXPECT_EQ(BVDiskImageLocateSearch::usableIndex({h.plocate, h.mlocate}, h.now)->tool, h.plocate.tool);

    // A day old or more: the walk, as without an index.
    setModified(h.plocate.database, h.now.secondsSince1970 - 25 * kHour);
    EXPECT_TRUE(isWalk(h.search()));
    // Then mlocate's, when it is fresh.
    h.install(h.mlocate);
    setModified(h.mlocate.database, h.now.secondsSince1970 - kHour);
    EXPECT_EQ(BVDiskImageLocateSearch::usableIndex({h.plocate, h.mlocate}, h.now)->tool, h.mlocate.tool);
    EXPECT_TRUE(isLocate(h.search()));

    // A tool that is no executable, or missing; a database missing: the walk.
    ::chmod(h.mlocate.tool.c_str(), 0644);
    if (::geteuid() != 0) {
        EXPECT_TRUE(isWalk(h.search()));
    }
    ::unlink(h.mlocate.tool.c_str());
    EXPECT_TRUE(isWalk(h.search()));
    setModified(h.plocate.database, h.now.secondsSince1970 - kHour);
    EXPECT_TRUE(isLocate(h.search()));
    ::unlink(h.plocate.database.c_str());
    EXPECT_TRUE(isWalk(h.search()));

    // No runner to start the tool with: the walk.
    h.install(h.plocate);
    setModified(h.plocate.database, h.now.secondsSince1970 - kHour);
    BVEnvironment e = h.environment();
    e.taskRunner = nullptr;
    EXPECT_TRUE(isWalk(BVUnusedDiskImagesScanTask::linuxSearch(e, BVDiskImageLocateSearch::systemIndexes(*e.paths))));

    // The task the module makes asks the index too.
    h.f.file("Downloads/debian.iso", 30000);
    h.lists({"Downloads/debian.iso"});
    EXPECT_EQ(BVItemTexts(BVUnusedDiskImagesScanTask::task(h.environment())->scan()),
              std::vector<std::string>{h.f.home() + "/Downloads/debian.iso"});
    EXPECT_EQ(h.runner->runs().size(), 1u);
}

TEST(BVDiskImageLocateSearch, AnswersAsTheWalkForATreeTheIndexListsEntirely) {
    IndexedHome h;
    h.f.file("Downloads/debian.iso", 30000);
    h.f.file("Downloads/DEBIAN-2.ISO", 3000);
    h.f.file("vm/disk.qcow2", 20000);
    h.f.file("vm/deep/er/win.vdi", 5000);
    h.f.file("vm/old.vmdk", 0);
    h.f.file("Pictures/RAW.IMG", 10000);
    h.f.file("Desktop/installer.dmg", 7000);
    h.f.file("Downloads/notes.txt", 10000);
    h.f.file(".local/share/Trash/files/old.iso", 10000);
    h.f.file("vm/attached.img", 10000);
    h.f.file("vm/open.vmdk", 10000);
    h.f.kb.folder.folder("home/Folder.iso");
    std::string hidden = h.outside.file("images/hidden.iso", 10000);
    h.f.kb.folder.symlink("home/linked", h.outside / "images");
    h.f.kb.folder.symlink("home/Downloads/shortcut.iso", hidden);
    h.f.kb.folder.fileWithText("root/sys/block/loop0/loop/backing_file", h.f.home() + "/vm/attached.img\n");
    // A sparse image: its allocated bytes are far fewer than its length.
    std::string sparse = h.f.file("vm/sparse.img", 0);
    ASSERT_EQ(::truncate(sparse.c_str(), 1 << 24), 0);
    int fd = ::open((h.f.home() + "/vm/open.vmdk").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    // What the index would list: every name in the tree, links as they are named, folders too.
    std::vector<std::string> listed = {hidden, h.f.home() + "/linked/hidden.iso"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(h.f.home()))
        listed.push_back(entry.path().string());
    h.lists(listed);

    auto walk = h.search(std::make_shared<BVOutcomeTaskRunner>(BVTaskOutcome{}));
    auto locate = h.search();
    ASSERT_TRUE(std::dynamic_pointer_cast<BVDiskImageLocateSearch>(locate));
    // The walk without a usable index: the same factory with the database gone stale.
    setModified(h.plocate.database, h.now.secondsSince1970 - 2 * 24 * kHour);
    auto stale = h.search();
    ASSERT_TRUE(std::dynamic_pointer_cast<BVDiskImageWalkSearch>(stale));
    std::vector<std::string> walked = h.found(stale);
    EXPECT_EQ(walked.size(), 8u);
    EXPECT_EQ(h.found(locate), walked);
    EXPECT_EQ(h.found(walk), walked);  // the locate search whose tool fails
    ::close(fd);
}

TEST(BVDiskImageLocateSearch, ImagesOnAnotherMountInsideTheHomeAreNotReported) {
    BV_REQUIRE_PRIVATE_MOUNTS();
    IndexedHome h;
    h.f.file("Downloads/kept.iso", 10000);
    std::string mounted = h.f.home() + "/usb", bound = h.f.file("Downloads/bound.img", 0);
    ::mkdir(mounted.c_str(), 0755);
    std::string why;
    ASSERT_TRUE(BVMountTmpfs(mounted, &why)) << why;
    h.f.file("usb/stick.iso", 10000);                                          // a file system of its own
    ASSERT_TRUE(BVBindMount(h.outside.file("elsewhere.img", 10000), bound, &why)) << why;  // a file bind-mounted in
    h.lists({"Downloads/kept.iso", "usb/stick.iso", "Downloads/bound.img"});
    EXPECT_EQ(h.found(h.search()), std::vector<std::string>{h.line("Downloads/kept.iso", "public.iso-image", 10000)});
}

TEST(BVDiskImageLocateSearch, AHomeNamedThroughALinkIsMatchedAtItsRealPlace) {
    IndexedHome h;
    h.f.file("Downloads/debian.iso", 30000);
    // The home as the user's session names it: through a linked folder above it. The index lists
    // the real place; the items are named as the walk names them.
    std::string named = h.outside.symlink("homes", h.f.kb.folder.path()) + "/home";
    auto paths = std::make_shared<BVPaths>(BVLayout::linux, named, h.f.root());
    BVDiskImageLocateSearch search(paths, {named}, {}, {}, h.runner, h.plocate, nullptr);
    h.lists({"Downloads/debian.iso", named + "/Downloads/debian.iso"});
    auto result = search.searchFilesWithTypes(BVDiskImageWalkSearch::contentTypes(), nullptr);
    ASSERT_EQ(result.objects.size(), 1u);
    EXPECT_EQ(result.objects[0]->valueForAttribute(kBVMDItemPath)->stringValue(), named + "/Downloads/debian.iso");
    BVDiskImageWalkSearch walk(paths, {named}, {});
    auto walked = walk.searchFilesWithTypes(BVDiskImageWalkSearch::contentTypes(), nullptr);
    ASSERT_EQ(walked.objects.size(), 1u);
    EXPECT_EQ(walked.objects[0]->valueForAttribute(kBVMDItemPath)->stringValue(), named + "/Downloads/debian.iso");
}
