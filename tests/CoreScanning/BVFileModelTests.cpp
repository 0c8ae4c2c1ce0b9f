// File entities removing themselves through a remover (no agent: a failure stays a failure),
// reporting the space really freed.
#include <gtest/gtest.h>

#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Paths are rooted at the temporary "home". The remover is built without a performer, so a refused
// removal stays a failure.
struct Fixture {
    BVTemporaryFolder t;
    std::shared_ptr<BVPaths> paths = std::make_shared<BVPaths>(BVLayout::linux, t / "home");
    BVFileRemoverPtr remover = BVTestRemover(paths);
};

}  // namespace

TEST(BVFileModel, RemovesImmediatelyOrSecurelyAndReportsFailures) {
    Fixture f;
    auto fm = BVTestFileManager();
    std::string a = f.t.file("home/.cache/a", 100), b = f.t.file("home/.cache/b", 100);
    auto plain = BVFileModel::modelWithPath(a, 4096, true);
    auto secure = BVFileModel::modelWithPath(b, 4096, true);
    secure->setRemoveMethod(BVRemoveMethodSecurely);
    uint64_t allocated = BVAllocatedBytes(a);
    auto r1 = plain->remove(*f.remover), r2 = secure->remove(*f.remover);
    EXPECT_EQ(r1->state(), uint64_t(BVRemovalStateSucceeded));
    // The reported size is the space the file really took on disk, not the declared 4096. Both
    // files have 100 bytes, so the secure removal reports the same amount.
    EXPECT_EQ(r1->size(), allocated);
    EXPECT_EQ(r2->size(), allocated);
    EXPECT_FALSE(fm->fileExistsAtPath(a));
    EXPECT_FALSE(fm->fileExistsAtPath(b));
    // Already gone: removed, nothing freed. A link on the way: refused, naming the link.
    auto missing = BVFileModel::modelWithPath(f.t / "home/.cache/none", 10, true)->remove(*f.remover);
    EXPECT_EQ(missing->state(), uint64_t(BVRemovalStateSucceeded));
    EXPECT_EQ(missing->size(), 0u);
    f.t.fileWithText("home/Documents/thesis.doc", "mine");
    f.t.symlink("home/.cache/docs", f.t / "home/Documents");
    auto through = BVFileModel::modelWithPath(f.t / "home/.cache/docs/thesis.doc", 10, true)->remove(*f.remover);
    // The path goes through a symbolic link to Documents. Removal is refused with ELOOP, the
    // message names the link, and the target file keeps its text.
    EXPECT_EQ(through->state(), uint64_t(BVRemovalStateFailed));
    ASSERT_EQ(through->errors().size(), 1u);
    EXPECT_EQ(through->errors()[0].domain(), BVPOSIXErrorDomain);
    EXPECT_EQ(through->errors()[0].code(), ELOOP);
    EXPECT_NE(through->errors()[0].localizedDescription().find(f.t / "home/.cache/docs is a symbolic link"), std::string::npos)
        << through->errors()[0].localizedDescription();
    EXPECT_EQ(BVReadText(f.t / "home/Documents/thesis.doc"), "mine");

    // Same URL, size and preselection: equal, whatever the uid.
    auto again = BVFileModel::modelWithPath(a, 4096, true);
    again->setUid(BVUUID::create());
    // Equality and hash ignore the uid, which is set here to a fresh one.
    EXPECT_TRUE(plain->isEqual(*again));
    EXPECT_EQ(plain->hash(), again->hash());
}

TEST(BVFolderModel, EmptiesTheFolderAndComposesTheChildrensErrors) {
    Fixture f;
    auto fm = BVTestFileManager();
    // The freed total is the two files plus the subfolder's own blocks. The emptied folder itself
    // stays, so its blocks are not counted.
    uint64_t freed = BVAllocatedBytes(f.t.file("home/.cache/app/x", 10)) + BVAllocatedBytes(f.t.file("home/.cache/app/sub/y", 10)) +
                     BVAllocatedBytes(f.t / "home/.cache/app/sub");
    auto folder = BVFolderModel::modelWithPath(f.t / "home/.cache/app", 8192, true);
    auto result = folder->remove(*f.remover);
    EXPECT_EQ(result->size(), freed);
    EXPECT_FALSE(result->error());
    EXPECT_TRUE(fm->isDirectoryAtPath(f.t / "home/.cache/app"));
    std::vector<std::string> left;
    ASSERT_TRUE(fm->contentsOfDirectoryAtPath(f.t / "home/.cache/app", left, nullptr));
    EXPECT_TRUE(left.empty());

    // A child that is a protected folder cannot go: one composed error, what the rest freed.
    uint64_t loose = BVAllocatedBytes(f.t.file("home/.local/loose.txt", 5));
    f.t.file("home/.local/share/app/settings", 5);
    f.t.file("home/.local/state/app.log", 5);
    auto shared = std::make_shared<BVFolderModel>(BVURL::fileURLWithPath(f.t / "home/.local", true), 77, true);
    auto partial = shared->remove(*f.remover);
    // Only loose.txt goes. share and state are refused, each giving one entry in the single
    // composed error with code 101, whose description spans several lines.
    EXPECT_EQ(partial->size(), loose);
    ASSERT_TRUE(partial->error());
    EXPECT_EQ(partial->error()->domain(), BVFolderModelErrorDomain);
    EXPECT_EQ(partial->error()->code(), 101);
    EXPECT_EQ(partial->error()->userInfo().at(BVFolderContentErrorsKey).arrayValue().size(), 2u);  // share and state
    EXPECT_NE(partial->error()->localizedDescription().find("\n"), std::string::npos);
    EXPECT_FALSE(fm->fileExistsAtPath(f.t / "home/.local/loose.txt"));
    EXPECT_TRUE(fm->fileExistsAtPath(f.t / "home/.local/share/app/settings"));
    // The home itself is never emptied.
    auto home = std::make_shared<BVFolderModel>(BVURL::fileURLWithPath(f.t / "home", true), 77, true)->remove(*f.remover);
    // Removing the home folder fails outright and leaves its content in place.
    EXPECT_EQ(home->state(), uint64_t(BVRemovalStateFailed));
    EXPECT_TRUE(fm->fileExistsAtPath(f.t / "home/.local/state/app.log"));
}

TEST(BVFileURLSequenceModel, RemovesItsFilesAndThenItselfWhenAsked) {
    Fixture f;
    auto fm = BVTestFileManager();
    for (bool removeSelf : {false, true}) {
        // Called on each pass. The first pass keeps the folder, so the second pass starts from an
        // existing folder that still holds "unlisted".
        std::string folder = f.t.folder("home/.cache/group");
        auto group = BVFileURLSequenceModel::sequenceWithPath(folder, true);
        group->addChild(BVFileModel::modelWithPath(f.t.file("home/.cache/group/one", 10), 4096, true));
        group->addChild(BVFileModel::modelWithPath(f.t.file("home/.cache/group/two", 10), 4096, true));
        f.t.file("home/.cache/group/unlisted", 10);
        group->setShouldRemoveSelf(removeSelf);
        // Lists the two added files and, only when asked to remove itself, the folder last. The
        // unlisted file is never listed.
        auto items = group->itemsToRemove(*fm);
        ASSERT_EQ(items.size(), removeSelf ? 3u : 2u);
        if (removeSelf) {
            EXPECT_EQ(std::dynamic_pointer_cast<BVFileModel>(items.back())->url()->path(), folder);
        }
        auto result = group->remove(*f.remover);
        EXPECT_EQ(result->state(), uint64_t(BVRemovalStateSucceeded));
        // When the group removes itself the folder goes too. Otherwise the folder stays with the
        // unlisted file still in it.
        EXPECT_EQ(fm->fileExistsAtPath(folder), !removeSelf);
        if (!removeSelf) {
            EXPECT_TRUE(fm->fileExistsAtPath(folder + "/unlisted"));
        }
        // The group's file URL is its folder path, whether or not the folder is still there.
        EXPECT_EQ(group->fileURL()->path(), folder);
    }
}
