// Deleting, erasing and truncating real trees, with a precious tree beside the fixture that
// must come through byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/FileSystem/BVFileManager.h"
#include "tests/fixtures/BVMountNamespace.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVUnprivileged.h"

namespace {

// Every path below `root` with its content (files) or link target (links), for byte-for-byte
// comparison.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // Keys are full paths; values are "<dir>", "-> target" or the file's text, so equal maps mean
    // the same names and the same contents.
    std::map<std::string, std::string> out;
    // Depth-first walk with an explicit stack, so the tree's depth does not limit it.
    std::vector<std::string> stack{root};
    auto fm = BVTestFileManager();
    while (!stack.empty()) {
        std::string dir = stack.back();
        stack.pop_back();
        for (const auto& child : fm->contentsOfDirectoryAtURL(dir, nullptr, 0)) {
            // lstat does not follow links, so a link to a folder is recorded as a link and never
            // entered. If lstat fails, st stays zeroed and the entry is read as a file.
            struct stat st {};
            ::lstat(child.c_str(), &st);
            if (S_ISDIR(st.st_mode)) {
                out[child] = "<dir>";
                stack.push_back(child);
            } else if (S_ISLNK(st.st_mode)) {
                char target[4096];
                ssize_t n = ::readlink(child.c_str(), target, sizeof target);
                // readlink does not add a terminator, so n gives the length. A failure (-1) is
                // clamped to an empty target.
                out[child] = "-> " + std::string(target, size_t(std::max<ssize_t>(n, 0)));
            } else {
                out[child] = BVReadText(child);
            }
        }
    }
    return out;
}

// The precious tree sits beside every test item. Its snapshot is taken once at construction, so
// any later change to it shows up in expectPreciousIntact.
struct Fixture {
    BVTemporaryFolder t;
    std::string precious;
    std::map<std::string, std::string> before;
    Fixture() {
        t.fileWithText("precious/keep.txt", "do not lose me");
        t.file("precious/deep/data.bin", 50000, 'p');
        precious = t / "precious";
        before = snapshot(precious);
    }
    void expectPreciousIntact() const { EXPECT_EQ(snapshot(precious), before); }
};

}  // namespace

TEST(BVFileManagerRemoval, DeletesTreesWithoutFollowingLinks) {
    Fixture f;
    auto fm = BVTestFileManager();
    f.t.file("victim/a/b/c.txt", 3000);
    f.t.file("victim/empty-file");
    f.t.folder("victim/empty-folder");
    // A link to the precious folder, a link to its file, and a hard link to keep.txt: three ways
    // into precious from inside the item.
    f.t.symlink("victim/link-to-precious", f.precious);
    f.t.symlink("victim/a/link-to-file", f.precious + "/keep.txt");
    // Removing a hard link drops only this name; keep.txt must keep its name and content.
    ASSERT_EQ(::link((f.precious + "/keep.txt").c_str(), (f.t / "victim/hard-link").c_str()), 0);
    BVError error;
    // Prints the error's description if the removal fails.
    ASSERT_TRUE(fm->removeFileAtPath(f.t / "victim", &error)) << error.localizedDescription();
    EXPECT_FALSE(fm->fileExistsAtPath(f.t / "victim"));
    f.expectPreciousIntact();

    // A link given directly is removed as a link, even one to a folder.
    std::string link = f.t.symlink("direct-link", f.precious);
    ASSERT_TRUE(fm->removeFileAtPath(link, &error));
    EXPECT_FALSE(fm->fileExistsAtPath(link));
    f.expectPreciousIntact();

    // A missing path fails with ENOENT in the POSIX error domain.
    EXPECT_FALSE(fm->removeFileAtPath(f.t / "missing", &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.domain(), BVPOSIXErrorDomain);
}

TEST(BVFileManagerRemoval, AFolderSwappedForALinkAfterTheScanIsRemovedAsALink) {
    Fixture f;
    auto fm = BVTestFileManager();
    f.t.file("cache/app/data", 100);
    // Scanned as a folder; before the clean it becomes a link to the precious tree.
    ASSERT_TRUE(fm->removeFileAtPath(f.t / "cache/app", nullptr));
    f.t.symlink("cache/app", f.precious);
    // Only the link may go: its target stays, and so does the parent cache folder.
    ASSERT_TRUE(fm->removeFileAtPath(f.t / "cache/app", nullptr));
    EXPECT_FALSE(fm->fileExistsAtPath(f.t / "cache/app"));
    EXPECT_TRUE(fm->isDirectoryAtPath(f.t / "cache"));
    f.expectPreciousIntact();
}

TEST(BVFileManagerRemoval, DeletesTreesDeeperThanPathsAndOpenFolderLimitsAllow) {
    BVTemporaryFolder t;
    std::string top = t.folder("deep");
    // 3000 levels: the full path is longer than PATH_MAX, so build it relative to each parent.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        // The next folder is opened before the current one is closed, so at most two folder
        // descriptors are open at a time.
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        // Each level also gets an empty file f, so every folder holds a file as well as the next
        // folder.
        int file = ::openat(fd, "f", O_CREAT | O_WRONLY, 0644);
        ::close(file);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    BVError error;
    // Must remove all 3000 folders and 3000 files.
    EXPECT_TRUE(BVTestFileManager()->removeFileAtPath(top, &error)) << error.localizedDescription();
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(top));
}

TEST(BVFileManagerRemoval, SecureRemovalOverwritesContentBeforeUnlinking) {
    Fixture f;
    auto fm = BVTestFileManager();
    std::string secret = f.t.fileWithText("secret/inner/secret.txt", std::string(10000, 's'));
    // shared is a second name for precious/keep.txt; overwriting it would damage the precious
    // tree.
    ASSERT_EQ(::link((f.precious + "/keep.txt").c_str(), (f.t / "secret/shared").c_str()), 0);
    // An open descriptor keeps the inode readable after its last name is unlinked, so the content
    // left after removal can be inspected.
    int watcher = ::open(secret.c_str(), O_RDONLY);  // still reads the inode after the unlink
    ASSERT_GE(watcher, 0);
    ASSERT_TRUE(fm->securelyRemoveFileAtPath(f.t / "secret", nullptr));
    EXPECT_FALSE(fm->fileExistsAtPath(f.t / "secret"));
    std::string after(10000, 'x');
    ASSERT_EQ(::pread(watcher, after.data(), after.size(), 0), 10000);
    ::close(watcher);
    // All 10000 bytes read back as zero, which shows the content was overwritten before the
    // unlink.
    EXPECT_EQ(after, std::string(10000, '\0'));
    f.expectPreciousIntact();  // the hard-linked file was unlinked, not overwritten
}

TEST(BVFileManagerRemoval, TruncationKeepsTheFileAndRefusesLinksAndFolders) {
    BVTemporaryFolder t;
    auto fm = BVTestFileManager();
    std::string log = t.file("app.log", 5000);
    // The file keeps its name and ends with length 0.
    ASSERT_TRUE(fm->truncateFileAtPath(log, nullptr));
    EXPECT_TRUE(fm->fileExistsAtPath(log));
    EXPECT_EQ(BVReadText(log).size(), 0u);
    std::string target = t.fileWithText("target", "keep");
    BVError error;
    // A link is refused, and its target keeps its text.
    EXPECT_FALSE(fm->truncateFileAtPath(t.symlink("link", target), &error));
    EXPECT_EQ(BVReadText(target), "keep");
    EXPECT_FALSE(fm->truncateFileAtPath(t.folder("dir"), &error));
    EXPECT_FALSE(fm->truncateFileAtPath(t / "missing", &error));
    EXPECT_EQ(error.code(), ENOENT);

    std::vector<std::string> children;
    EXPECT_TRUE(fm->contentsOfDirectoryAtPath(t.path(), children, &error));
    // The four entries are app.log, target, link and dir; "missing" was never created.
    EXPECT_EQ(children.size(), 4u);
    EXPECT_FALSE(fm->contentsOfDirectoryAtPath(t / "missing", children, &error));
}

TEST(BVFileManagerRemoval, StaysOnTheItemsFileSystem) {
    BV_REQUIRE_PRIVATE_MOUNTS();
    BVTemporaryFolder t;
    std::string mountPoint = t.folder("victim/mounted");
    t.file("victim/own", 100);
    std::string why;
    // The tmpfs puts a different filesystem inside the item.
    ASSERT_TRUE(BVMountTmpfs(mountPoint, &why)) << why;
    std::ofstream(mountPoint + "/other-fs-file") << "keep";
    BVError error;
    // The mounted folder makes the whole removal fail with EXDEV, yet what lies on the item's own
    // filesystem is still removed.
    EXPECT_FALSE(BVTestFileManager()->removeFileAtPath(t / "victim", &error));
    EXPECT_EQ(error.code(), EXDEV);
    EXPECT_EQ(BVReadText(mountPoint + "/other-fs-file"), "keep");
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(t / "victim/own"));  // the rest went
}

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // Keeps the set-uid, set-gid, sticky and permission bits, without following links; 0 when
    // lstat fails.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(BVFileManagerRemoval, ReadOnlyFoldersAreMadeWritableOnlyInsideTheItemAndOnlyWhenAsked) {
    BVTemporaryFolder t;
    // A store that makes its trees read-only, as Go's module cache does, and a read-only folder
    // beside it that must stay as it is.
    t.file("gopath/pkg/mod/example.com/lib@v1.0.0/sub/lib.go", 2000);
    t.file("gopath/pkg/mod/example.com/lib@v1.0.0/go.mod", 100);
    t.file("beside/kept.txt", 100);
    // Files are made 0444 and folders 0555; an entry cannot be unlinked without write permission
    // on its folder.
    for (const char* file : {"gopath/pkg/mod/example.com/lib@v1.0.0/sub/lib.go", "gopath/pkg/mod/example.com/lib@v1.0.0/go.mod"})
        ASSERT_EQ(::chmod((t / file).c_str(), 0444), 0);
    for (const char* folder : {"gopath/pkg/mod/example.com/lib@v1.0.0/sub", "gopath/pkg/mod/example.com/lib@v1.0.0", "beside"})
        ASSERT_EQ(::chmod((t / folder).c_str(), 0555), 0);
    // mod is the item; gopath/pkg is its parent and must still be 0755 afterwards.
    std::string mod = t / "gopath/pkg/mod";
    // Root ignores folder permissions, so these expectations hold only for a user without that
    // privilege.
    BV_EXPECT_UNPRIVILEGED(t.path(), {
        auto fm = BVTestFileManager();
        BVRemovalOutcome outcome;
        BVError error;
        // As they are, the read-only folders cannot be emptied: only the writable parts go.
        BV_CHILD_CHECK(!fm->removeItemAtPath(mod, BVRemovalRequest{}, outcome, &error));
        BV_CHILD_CHECK(error.posixCode() == EACCES);
        BV_CHILD_CHECK(modeOf(t / "gopath/pkg/mod/example.com/lib@v1.0.0") == 0555);
        BVRemovalRequest writable;
        writable.flags.makeFoldersWritable = true;
        BVRemovalOutcome second;
        BV_CHILD_CHECK(fm->removeItemAtPath(mod, writable, second, &error));
        BV_CHILD_CHECK(!fm->fileExistsAtPath(mod));
        BV_CHILD_CHECK(second.freedBytes > 0);
        // Nothing outside the item changed.
        BV_CHILD_CHECK(modeOf(t / "gopath/pkg") == 0755);
        BV_CHILD_CHECK(modeOf(t / "beside") == 0555);
        BV_CHILD_CHECK(fm->fileExistsAtPath(t / "beside/kept.txt"));
    });
}

TEST(BVFileManagerRemoval, AFolderToGoOnlyWhenEmptyStaysWithWhatItHolds) {
    BVTemporaryFolder t;
    t.file("docsets/late-arrival.txt", 10);
    t.folder("empty");
    auto fm = BVTestFileManager();
    BVRemovalRequest onlyIfEmpty;
    onlyIfEmpty.flags.onlyIfEmpty = true;
    BVRemovalOutcome outcome;
    BVError error;
    // docsets still holds a file, so a removal limited to empty folders fails with ENOTEMPTY and
    // the file stays.
    EXPECT_FALSE(fm->removeItemAtPath(t / "docsets", onlyIfEmpty, outcome, &error));
    EXPECT_EQ(error.posixCode(), ENOTEMPTY);
    EXPECT_TRUE(fm->fileExistsAtPath(t / "docsets/late-arrival.txt"));
    // The same request removes a folder that really is empty.
    EXPECT_TRUE(fm->removeItemAtPath(t / "empty", onlyIfEmpty, outcome, &error)) << error.localizedDescription();
    EXPECT_FALSE(fm->fileExistsAtPath(t / "empty"));
}
