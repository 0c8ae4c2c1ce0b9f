// Sizing and walking real trees: the sizer agrees with du, never follows links, and counts a
// hard-linked file once; the ordered walk and the listings behave as the scanners expect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/FileSystem/BVDirectoryWalker.h"
#include "Foundation/FileSystem/BVFTSFileManager.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/FileSystem/QLFileSizer.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {

// Runs du with one-byte blocks and -s, so the first number on its single output line is the tree's
// allocated size in bytes. If popen fails or the output can't be parsed, the result is 0, which
// callers reject with ASSERT_GT.
uint64_t duBytes(const std::string& path) {
    std::string command = "du -s --block-size=1 '" + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    unsigned long long bytes = 0;
    if (p) {
        if (std::fscanf(p, "%llu", &bytes) != 1) bytes = 0;
        ::pclose(p);
    }
    return bytes;
}

// A tree with files of several sizes, a deep chain, hard links, and links leading outside.
void makeTree(const BVTemporaryFolder& t, const std::string& outside) {
    // Builds 8 folders of 20 files each, sized 0 to 28500 bytes in steps of 1500. f0 is empty, so
    // allocation and byte length differ across the set.
    for (int d = 0; d < 8; ++d)
        for (int f = 0; f < 20; ++f) t.file("tree/d" + std::to_string(d) + "/f" + std::to_string(f), uint64_t(f) * 1500);
    std::string deep = "tree/deep";
    // Nests 300 "n" folders, so a walk that stopped at a small depth would miss "bottom" and fall
    // short of du.
    for (int i = 0; i < 300; ++i) deep += "/n";
    t.file(deep + "/bottom", 9000);
    std::string original = t.file("tree/links/original", 200000);
    // Gives the 200000-byte original two more names, one in another folder. du counts the inode
    // once per run, so the sizer must match inodes across folders as well.
    ASSERT_EQ(::link(original.c_str(), (t / "tree/links/hard").c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), (t / "tree/d0/hard2").c_str()), 0);
    // to-outside leads to the folder holding the 5,000,000-byte file, and dangling leads nowhere.
    // A sizer that followed links would either add that file or fail on the dangling target.
    t.symlink("tree/links/to-outside", outside);
    t.symlink("tree/links/dangling", "/nonexistent/target");
}

}  // namespace

// The tree's total is checked at one, two and four threads, and each must equal du exactly. A hard
// link counted twice, or a link that was followed, would break the match at any thread count.
TEST(BVFileManagerSizing, AgreesWithDuAndNeverFollowsLinks) {
    BVTemporaryFolder t;
    auto files = BVTestFileManager();
    std::string outside = t.folder("outside");
    t.file("outside/huge", 5'000'000);
    makeTree(t, outside);
    // du -s does not follow symlinks by default and counts a hard-linked inode once, so its figure
    // is the target the sizer must meet.
    uint64_t expected = duBytes(t / "tree");
    ASSERT_GT(expected, 0u);
    for (unsigned threads : {1u, 2u, 4u}) EXPECT_EQ(files->itemSizeAtPath(t / "tree", threads), expected) << threads;
    // A hard-linked file inside one measurement counts once: the three names share 200 kB.
    EXPECT_EQ(files->itemSizeAtPath(t / "tree/links"), duBytes(t / "tree/links"));
    // Had to-outside been followed, the outside file's bytes would be added and the total would
    // reach this bound.
    EXPECT_LT(files->itemSizeAtPath(t / "tree"), expected + 5'000'000);
}

TEST(BVFileManagerSizing, MeasuresSingleItemsAndMissingPaths) {
    BVTemporaryFolder t;
    auto files = BVTestFileManager();
    std::string file = t.file("one", 10000);
    // A file is measured by its allocated bytes, not by its 10000-byte length.
    EXPECT_EQ(files->itemSizeAtPath(file), BVAllocatedBytes(file));
    std::string link = t.symlink("link", file);
    // The symlink is measured as the link itself, not as the 10000-byte file it leads to.
    EXPECT_EQ(files->itemSizeAtPath(link), BVAllocatedBytes(link));
    // A missing path and an empty path both give 0 rather than failing.
    EXPECT_EQ(files->itemSizeAtPath(t / "missing"), 0u);
    EXPECT_EQ(files->itemSizeAtPath(""), 0u);
}

TEST(QLFileSizer, DisplaysSizesInDecimalUnits) {
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "Zero KB"}, {999, "999 bytes"}, {1000, "1 KB"}, {1500, "2 KB"},
        {12'300'000, "12.3 MB"}, {123'400'000, "123 MB"}, {1'500'000'000, "1.5 GB"}};
    // Units step by 1000, not 1024. 999 stays in bytes and 0 is spelled "Zero KB". KB has no
    // decimals, so 1500 rounds to 2 KB. Larger units keep three significant digits, so 12.3 MB
    // keeps its decimal but 123.4 MB shows as 123 MB.
    for (const auto& [size, text] : cases) EXPECT_EQ(QLFileSizer::nonLocalizedDisplayItemSizeFromSize(size), text) << size;
}

TEST(BVFTSFileManager, WalksInPreOrderByNameAndStopsWhenAsked) {
    BVTemporaryFolder t;
    t.file("root/b/inner", 10);
    t.file("root/a", 10);
    t.file("root/c", 10);
    t.symlink("root/b/link", t / "root");  // a loop if it were followed
    std::vector<std::string> seen;
    BVFTSFileManager tree(BVTestFileManager());
    ASSERT_TRUE(tree.traverseContentAtPath(
        t / "root", [&](const std::string& path, const std::string& name, bool isDir, uint64_t) {
            // Drops the temporary folder's path plus "/root/" (6 characters), so
            // ".../root/b/inner" becomes "b/inner". Folders get a trailing "/".
            seen.push_back(path.substr(t.path().size() + 6) + (isDir ? "/" : ""));
            EXPECT_EQ(BVFileIO::lastPathComponent(path), name);
            return true;
        }));
    // The root itself is not reported. b/link is reported but not entered; entering it would
    // repeat a, b and c under it.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b/", "b/inner", "b/link", "c"}));

    int visits = 0;
    // On the second visit ++visits is 2 and 2 < 2 is false, so the walk stops after exactly two
    // entries. A stop asked for by the callback still reports true; only a path that can't be
    // walked gives false.
    EXPECT_TRUE(tree.traverseContentAtPath(t / "root", [&](auto&&...) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
    EXPECT_FALSE(tree.traverseContentAtPath(t / "missing", [](auto&&...) { return true; }));
}

TEST(BVFileManager, ListsChildrenAndFindsFilesByNameOrWords) {
    BVTemporaryFolder t;
    t.file("dir/.hidden");
    t.file("dir/b");
    t.file("dir/a");
    auto fm = BVTestFileManager();
    auto progress = BVComputableProgress::create();
    // With flags 0, hidden names are included. Full paths come back sorted by name, and ".hidden"
    // sorts first because '.' is below 'a'.
    EXPECT_EQ(fm->contentsOfDirectoryAtURL(t / "dir", progress, 0),
              (std::vector<std::string>{t / "dir/.hidden", t / "dir/a", t / "dir/b"}));
    EXPECT_EQ(progress->path(), t / "dir");
    // Skipping hidden files leaves only a and b.
    EXPECT_EQ(fm->contentsOfDirectoryAtURL(t / "dir", nullptr, BVDirectoryEnumerationSkipsHiddenFiles).size(), 2u);
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(fm->contentsOfDirectoryAtURL(t / "nope", nullptr, 0).empty());

    t.file("lib/com.vendor.App.plist");
    t.file("lib/com.vendor.AppHelper.plist");
    t.file("lib/Vendor App");
    t.file("lib/Vendor-App.savedState");
    t.file("lib/sub/vendor_app");
    t.file("lib/Vendor Apps");
    // Matching ignores case here: "com.vendor.app" finds com.vendor.App.plist but not
    // com.vendor.AppHelper.plist or the "Vendor App" names.
    EXPECT_EQ(fm->findFile("com.vendor.app", t / "lib", false, false), (std::vector<std::string>{t / "lib/com.vendor.App.plist"}));
    // With the third argument true, "Vendor App" also matches "Vendor-App.savedState" but not
    // "Vendor Apps".
    EXPECT_EQ(fm->findFile("Vendor App", t / "lib", true, false),
              (std::vector<std::string>{t / "lib/Vendor App", t / "lib/Vendor-App.savedState"}));
    // Setting the fourth argument too adds sub/vendor_app, for three results.
    EXPECT_EQ(fm->findFile("Vendor App", t / "lib", true, true).size(), 3u);
    EXPECT_TRUE(fm->isDirectoryAtPath(t / "lib/sub"));
    EXPECT_FALSE(fm->fileExistsAtPath(t / "lib/none"));
}

// A folder listing that needs several reads: every entry once, "." and ".." left out but other
// names starting with a dot kept, each with its type and inode; a link is listed, not followed.
TEST(BVDirectoryReader, ListsEveryEntryOnceWithItsTypeAndInode) {
    BVTemporaryFolder t;
    std::map<std::string, unsigned char> expected;
    // 2000 names of more than 120 bytes each make a listing far larger than one read returns. The
    // reader must therefore resume across reads without dropping or repeating entries.
    const std::string longName(120, 'n');
    for (int i = 0; i < 2000; ++i) {
        std::string name = longName + std::to_string(i);
        t.file("listed/" + name);
        expected[name] = DT_REG;
    }
    t.folder("listed/sub");
    t.file("listed/sub/not-listed");
    // The link leads into sub. It must be listed with its own type, and not-listed inside sub must
    // not appear.
    t.symlink("listed/link", t / "listed/sub");
    t.file("listed/.hidden");
    // This name starts with ".." but is not "..", so it must be kept.
    t.file("listed/..two-dots");
    expected.insert({{"sub", DT_DIR}, {"link", DT_LNK}, {".hidden", DT_REG}, {"..two-dots", DT_REG}});

    BVFd fd(::open((t / "listed").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(fd);
    BVDirectoryReader reader(fd.get());
    std::map<std::string, unsigned char> seen;
    while (auto entry = reader.next()) {
        EXPECT_TRUE(seen.emplace(entry->name, entry->type).second) << "listed twice: " << entry->name;
        struct stat st {};
        // lstat, not stat, so the link's own inode is compared rather than sub's.
        ASSERT_EQ(::lstat((t / "listed/" + entry->name).c_str(), &st), 0) << entry->name;
        EXPECT_EQ(entry->inode, uint64_t(st.st_ino)) << entry->name;
    }
    EXPECT_EQ(reader.error(), 0);
    EXPECT_FALSE(reader.next());  // stays at the end
    ASSERT_EQ(seen.size(), expected.size());
    for (const auto& [name, type] : expected) {
        ASSERT_TRUE(seen.count(name)) << name;
        // DT_UNKNOWN is accepted because some filesystems don't fill in the entry type; only a
        // type that was given is checked.
        if (seen[name] != DT_UNKNOWN) {
            EXPECT_EQ(seen[name], type) << name;
        }
    }
}

// What cannot be listed answers its error and no entry.
TEST(BVDirectoryReader, AnswersTheErrorOfWhatCannotBeListed) {
    BVTemporaryFolder t;
    t.file("folder/file");
    struct Case {
        const char* what;
        std::string path;
        int flags;
        int error;
    } cases[] = {
        {"a folder opened with O_PATH", t / "folder", O_PATH | O_DIRECTORY, EBADF},
        {"a file", t / "folder/file", O_RDONLY, ENOTDIR},
    };
    for (const auto& c : cases) {
        BVFd fd(::open(c.path.c_str(), c.flags | O_CLOEXEC));
        ASSERT_TRUE(fd) << c.what;
        BVDirectoryReader reader(fd.get());
        EXPECT_FALSE(reader.next()) << c.what;
        EXPECT_EQ(reader.error(), c.error) << c.what;
    }
}

TEST(BVDirectoryWalker, ATypesOnlyWalkSeesTheSameEntriesAndFollowsNoLink) {
    BVTemporaryFolder t;
    std::string outside = t.folder("outside");
    t.file("outside/never-seen", 10);
    makeTree(t, outside);
    const BVSafeResolver resolver(std::vector<std::string>{}, std::vector<std::string>{});
    auto entries = [&](bool typesOnly) {
        BVDirectoryWalker walker(2, resolver);
        walker.setTypesOnly(typesOnly);
        BVMutex mutex;
        std::set<std::string> seen;
        walker.walk(t / "tree", [&](unsigned, const BVWalkEntry& entry) {
            // The walker's callback can run on several threads at once, so the shared set is
            // guarded.
            BVLockGuard lock(mutex);
            // Directories are marked "/" and links "@", so a link taken for a directory or a file
            // would change the set.
            seen.insert(entry.path() + (entry.isDirectory() ? "/" : S_ISLNK(entry.status.stx_mode) ? "@" : ""));
            return true;
        });
        return seen;
    };
    auto typed = entries(true);
    // The types-only walk and the full-status walk must produce identical sets.
    EXPECT_EQ(typed, entries(false));
    EXPECT_TRUE(typed.count(t / "tree/links/to-outside@"));
    EXPECT_TRUE(typed.count(t / "tree/d0/"));
    // never-seen exists only behind to-outside, so any path containing it shows a link was
    // followed.
    for (const auto& path : typed) EXPECT_EQ(path.find("never-seen"), std::string::npos) << path;
}
