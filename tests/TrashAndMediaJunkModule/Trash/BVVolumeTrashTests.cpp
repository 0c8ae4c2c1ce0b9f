// The trashes of removable volumes end to end: `brenvik scan trash` and `clean trash --yes` on a
// fixture root whose volumes are mounted in the test's own mount namespace. Only the user's own
// per-volume trashes are offered (folders the user owns, none a link; the shared ".Trash" only
// with its sticky bit), never an item of another user, and the clean changes exactly the offered
// items and their records, byte for byte.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

#include <functional>
#include <set>

#include "Foundation/Core/BVJSONCodec.h"
#include "tests/fixtures/BVCommandRun.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVMountNamespace.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

// Another user of the machine: only root can give files to it.
constexpr uid_t kOther = 4343;

int giveToOther(const char* path, const struct stat* st, int, struct FTW*) {
    if (::lchown(path, kOther, kOther) != 0) return -1;
    return S_ISDIR(st->st_mode) ? ::chmod(path, 0777) : 0;
}

// Gives `path` and everything in it to the other user, folders open to everyone (mode 0777).
void giveAway(const std::string& path) { ASSERT_EQ(::nftw(path.c_str(), giveToOther, 16, FTW_PHYS), 0) << path; }

void setMode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

std::string userName() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "";
}

}  // namespace

TEST(BVVolumeTrash, OnlyTheUsersOwnTrashFoldersAreEmptied) {
    BV_REQUIRE_PRIVATE_MOUNTS();
    const bool root = ::geteuid() == 0;
    const std::string uid = std::to_string(::getuid());
    BVTemporaryFolder t;
    t.folder("home");
    t.folder("root");
    struct Case {
        const char* volume;
        bool needsOtherUser;
        // Builds the volume's trashes; `v` is the volume's path relative to the fixture.
        std::function<void(const std::string& v)> make;
        std::set<std::string> offered;  // relative to the volume
    };
    const std::string own = ".Trash-" + uid;
    auto item = [&](const std::string& v, const std::string& trash, const std::string& name) {
        t.file(v + "/" + trash + "/files/" + name, 3000);
        t.fileWithText(v + "/" + trash + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x/" + name + "\n");
    };
    const Case cases[] = {
        {"own", false, [&](const std::string& v) { item(v, own, "a.txt"); }, {own + "/files/a.txt"}},
        // Named after the user, but every folder of it is another user's (and open to all).
        {"others-trash", true,
         [&](const std::string& v) {
             item(v, own, "a.txt");
             giveAway(t / v + "/" + own);
         },
         {}},
        {"others-files", true,
         [&](const std::string& v) {
             item(v, own, "a.txt");
             giveAway(t / v + "/" + own + "/files");
         },
         {}},
        {"others-info", true,
         [&](const std::string& v) {
             item(v, own, "a.txt");
             giveAway(t / v + "/" + own + "/info");
         },
         {}},
        // Someone dropped an item into the user's trash: it is not offered.
        {"others-item", true,
         [&](const std::string& v) {
             item(v, own, "mine.txt");
             item(v, own, "theirs.txt");
             giveAway(t / v + "/" + own + "/files/theirs.txt");
         },
         {own + "/files/mine.txt"}},
        {"linked-trash", false,
         [&](const std::string& v) {
             item(v, "elsewhere", "a.txt");
             t.symlink(v + "/" + own, t / v + "/elsewhere");
         },
         {}},
        {"linked-files", false,
         [&](const std::string& v) {
             item(v, "elsewhere", "a.txt");
             t.folder(v + "/" + own + "/info");
             t.symlink(v + "/" + own + "/files", "../elsewhere/files");
         },
         {}},
        {"linked-info", false,
         [&](const std::string& v) {
             item(v, "elsewhere", "a.txt");
             t.file(v + "/" + own + "/files/a.txt", 3000);
             t.symlink(v + "/" + own + "/info", "../elsewhere/info");
         },
         {}},
        // The shared trash folder keeps one trash per user while its sticky bit stops users
        // from removing each other's.
        {"shared", false,
         [&](const std::string& v) {
             item(v, ".Trash/" + uid, "b.txt");
             setMode(t / v + "/.Trash", 01777);
         },
         {".Trash/" + uid + "/files/b.txt"}},
        {"shared-not-sticky", false,
         [&](const std::string& v) {
             item(v, ".Trash/" + uid, "b.txt");
             setMode(t / v + "/.Trash", 0777);
         },
         {}},
        {"shared-linked", false,
         [&](const std::string& v) {
             item(v, "shared/" + uid, "b.txt");
             setMode(t / v + "/shared", 01777);
             t.symlink(v + "/.Trash", "shared");
         },
         {}},
        {"shared-others", true,
         [&](const std::string& v) {
             item(v, ".Trash/" + uid, "b.txt");
             setMode(t / v + "/.Trash", 01777);
             giveAway(t / v + "/.Trash/" + uid);
         },
         {}},
        {"both", false,
         [&](const std::string& v) {
             item(v, ".Trash/" + uid, "x.txt");
             setMode(t / v + "/.Trash", 01777);
             item(v, own, "y.txt");
         },
         {".Trash/" + uid + "/files/x.txt", own + "/files/y.txt"}},
    };

    std::set<std::string> expected;
    std::vector<std::string> skipped;
    const std::string media = "root/media/" + userName() + "/";
    for (const auto& c : cases) {
        if (c.needsOtherUser && !root) {
            skipped.push_back(c.volume);
            continue;
        }
        std::string why, v = media + c.volume;
        ASSERT_TRUE(BVMountTmpfs(t.folder(v), &why)) << why;
        c.make(v);
        for (const auto& offered : c.offered) expected.insert(t / v + "/" + offered);
    }

    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--home", t / "home", "--root", t / "root", "--layout", "linux", "--no-progress"});
        return BVRunBrenvik(arguments);
    };
    BVCommandRun scan = run({"scan", "trash/volume-trashes", "--json"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    auto document = BVJSONCodec::decode(scan.out);
    ASSERT_TRUE(document) << scan.out;
    std::set<std::string> offered;
    for (const auto& result : (*document)["results"].arrayValue())
        for (const auto& volume : result["items"].arrayValue())
            for (const auto& child : volume["children"].arrayValue()) offered.insert(child["path"].stringValue());
    EXPECT_EQ(offered, expected) << scan.out;

    // The clean takes the offered items and their records, nothing else.
    auto before = BVSnapshot(t / "root");
    BVCommandRun clean = run({"clean", "trash", "--yes"});
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    std::vector<std::string> gone;
    for (const auto& item : expected) {
        size_t files = item.rfind("/files/");
        std::string record = item.substr(0, files) + "/info/" + item.substr(files + 7) + ".trashinfo";
        for (const auto& [path, what] : before)
            if (path == item || path == record) gone.push_back(path);
    }
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(t / "root")), gone) << clean.out;

    if (!skipped.empty()) GTEST_SKIP() << "the volumes of other users need root to be made: " << skipped.size() << " cases not run";
}
