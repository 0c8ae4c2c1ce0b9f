// Path predicates, their combinations, and the URL iterator.
#include <gtest/gtest.h>

#include <set>

#include "Foundation/Core/BVSystemVersion.h"
#include "Foundation/FileSystem/QLAccessPermissions.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "ScanningService/CoreScanning/Predicates/BVMojaveProtectedPathPredicate.h"
#include "ScanningService/CoreScanning/Predicates/BVURLIterator.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {

// Answers from a fixed set; only the ignore check matters to the predicate.
class SetKnowledgeBase : public BVScanKnowledgeBase {
public:
    // Each entry is either a full path or a bare last component; the ignore predicate asks about
    // both, so either form can make a path ignored.
    std::set<std::string> ignored;
    // Records every question in order, so a test can check which paths were asked about and in
    // what sequence.
    std::vector<std::string> asked;
    bool isIgnoreItem(const std::string& path) override {
        asked.push_back(path);
        return ignored.count(path) > 0;
    }
    // The size is dropped: this overload answers and records exactly as the path-only one does.
    bool isIgnoreItem(const std::string& path, uint64_t) override { return isIgnoreItem(path); }
    bool shouldSelectItem(const std::string&) override { return false; }
    bool shouldPerformDeepSearchForItem(const std::string&) override { return false; }
    std::vector<std::string> applicationsDependentOnFile(const std::string&) override { return {}; }
};

// Wraps a path as a file URL candidate, so a case can give the same predicate a URL instead of a
// plain string.
BVPredicateCandidate url(const std::string& p) { return BVURL::fileURLWithPath(p); }

}  // namespace

TEST(BVPredicates, EachAnswersItsQuestionForTheKindsItKnows) {
    BVTemporaryFolder t;
    // The file takes 5000 bytes; the folder holds a 9000-byte file, so its whole tree is larger
    // than the file.
    std::string file = t.file("cache/item", 5000), dir = t.folder("cache/dir");
    t.file("cache/dir/inner", 9000);
    auto kb = std::make_shared<SetKnowledgeBase>();
    kb->ignored = {t / "cache/item", "Cookies"};
    BVFileIgnorePredicate ignore(kb);
    BVFileExistancePredicate exists(BVTestFileManager());
    BVFileNamePredicate name(".DS_Store");
    // The limit is the file's own allocated size, so the file is not above it ("exactly the limit"
    // expects false), while the folder is, because its tree counts the 9000-byte inner file.
    BVFileSizePredicate size(BVTestFileManager(), BVAllocatedBytes(file));
    BVFileIsReachablePredicate reachable;

    struct Case {
        const char* what;
        const BVPredicate& predicate;
        BVPredicateCandidate candidate;
        bool ignored;
    };
    // Each case pairs a predicate with one kind of candidate (path string, URL, FTS entity or an
    // empty candidate) and the expected answer; a kind the predicate does not handle answers
    // false.
    const std::vector<Case> cases = {
        {"ignored path", ignore, file, true},
        {"ignored last component", ignore, url(t / "Library/Cookies"), true},
        {"ignored entity name", ignore, BVFTSEntity{t / "x/Cookies", "Cookies", false, 1}, true},
        {"not ignored", ignore, t / "other", false},
        {"existing", exists, url(file), true},
        {"vanished", exists, t / "gone", false},
        {"entity kind unsupported", exists, BVFTSEntity{file, "item", false, 1}, false},
        {"exact name", name, t / "a/.DS_Store", true},
        {"other case", name, t / "a/.ds_store", false},
        {"folder above", name, t / ".DS_Store/file", false},
        {"entity name", name, BVFTSEntity{"/x/.DS_Store", ".DS_Store", false, 0}, true},
        {"exactly the limit", size, file, false},
        {"a folder's tree is measured", size, dir, true},
        {"entity's own size", size, BVFTSEntity{"/x", "x", false, 1'000'000}, true},
        {"reachable", reachable, file, true},
        {"dangling link", reachable, t.symlink("dangling", t / "nowhere"), false},
        {"other kind", reachable, BVPredicateCandidate{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.predicate.shouldIgnoreObject(c.candidate), c.ignored) << c.what;
    // The full path is asked first, then the last component.
    kb->asked.clear();
    // Neither "x/y" nor "y" is in the ignored set, so the predicate asks both questions instead of
    // stopping after the first.
    ignore.shouldIgnoreObject(t / "x/y");
    EXPECT_EQ(kb->asked, (std::vector<std::string>{t / "x/y", "y"}));
}

TEST(BVCompoundPredicate, CombinesInOrderAndRefusesMisuse) {
    auto yes = std::make_shared<BVFileNamePredicate>("a"), no = std::make_shared<BVFileNamePredicate>("b");
    auto exists = std::make_shared<BVFileExistancePredicate>(BVTestFileManager());
    using C = BVCompoundPredicate;
    // Or is true as soon as one subpredicate is: "/x/a" matches the name "a" even though "b" is
    // listed first.
    EXPECT_TRUE(C::orPredicateWithSubpredicates({no, yes})->shouldIgnoreObject(std::string("/x/a")));
    // And needs every subpredicate: "b" does not match "/x/a", so the whole is false.
    EXPECT_FALSE(C::andPredicateWithSubpredicates({yes, no})->shouldIgnoreObject(std::string("/x/a")));
    EXPECT_TRUE(C::andPredicateWithSubpredicates({yes, yes})->shouldIgnoreObject(std::string("/x/a")));
    EXPECT_TRUE(C::notPredicateWithSubpredicate(no)->shouldIgnoreObject(std::string("/x/a")));
    // The existence predicate does not know entities: its answer is false, so "not" is true.
    EXPECT_TRUE(C::notPredicateWithSubpredicate(exists)->shouldIgnoreObject(BVFTSEntity{"/", "/", true, 0}));
    // The usual filter: skip vanished or ignored items.
    auto filter = C::orPredicateWithSubpredicates({C::notPredicateWithSubpredicate(exists), yes});
    EXPECT_TRUE(filter->shouldIgnoreObject(std::string("/nonexistent/zzz")));
    EXPECT_FALSE(filter->shouldIgnoreObject(std::string("/")));
    // An And compound built with no subpredicates throws at construction.
    EXPECT_THROW(C(C::And, {}), std::invalid_argument);
    // A compound predicate does not report supported types: asking throws std::logic_error.
    EXPECT_THROW(filter->supportedTypes(), std::logic_error);
}

TEST(BVMojaveProtectedPathPredicate, FollowsTheSystemVersionAndThePermissions) {
    const std::string contacts = "/Users/u/Library/Application Support/AddressBook/db";
    QLAccessPermissions::setAuthorizationStatusForPermissionType(2, 0);  // contacts not granted
    // Below 10.14 the predicate ignores nothing, even a path whose permission is not granted.
    BVSystemVersion::setCurrent({10, 13, 0});
    EXPECT_FALSE(BVMojaveProtectedPathPredicate().shouldIgnoreObject(contacts));
    BVSystemVersion::setCurrent({10, 14, 0});
    // This predicate is built under 10.14 and takes the permission statuses as they stand now;
    // later changes do not reach it.
    BVMojaveProtectedPathPredicate predicate;
    EXPECT_TRUE(predicate.shouldIgnoreObject(contacts));
    EXPECT_TRUE(predicate.shouldIgnoreObject(url("/Users/u/Library/Containers/com.apple.AddressBook/x")));
    EXPECT_FALSE(predicate.shouldIgnoreObject(std::string("/Users/u/Library/Calendars/x")));  // granted
    QLAccessPermissions::setAuthorizationStatusForPermissionType(2, 2);
    EXPECT_TRUE(predicate.shouldIgnoreObject(contacts));  // statuses are read once per predicate
    // A predicate built after the status change sees it and no longer ignores the same path.
    EXPECT_FALSE(BVMojaveProtectedPathPredicate().shouldIgnoreObject(contacts));
    // With the version reset, a predicate that is built afterwards ignores nothing, even with the
    // status set back.
    BVSystemVersion::resetCurrent();  // this host's current version: nothing is protected
    QLAccessPermissions::setAuthorizationStatusForPermissionType(2, 0);
    EXPECT_FALSE(BVMojaveProtectedPathPredicate().shouldIgnoreObject(contacts));
    QLAccessPermissions::reset();
}

TEST(BVURLIterator, MeasuresKeptItemsCountsRejectedOnesAndStopsOnCancel) {
    BVTemporaryFolder t;
    std::vector<BVURLPtr> urls;
    for (const char* n : {"a", "skip", "b", "c"}) urls.push_back(BVURL::fileURLWithPath(t.file(n, 3000)));
    auto progress = BVComputableProgress::create();
    auto files = BVTestFileManager();
    // URLs whose path contains "skip" are rejected: they still count as completed units but never
    // reach the callback.
    BVURLIterator iterator(*files, progress, [](const BVURLPtr& u) { return u->path().find("skip") == std::string::npos; });
    std::vector<std::string> seen;
    iterator.enumerate(urls, [&](const BVURLPtr& u, uint64_t size) {
        seen.push_back(u->path());
        EXPECT_EQ(size, BVAllocatedBytes(u->path()));
        // Cancelling after "b" stops the run before "c": completed units are a, skip and b (3) out
        // of 4, and the size is a plus b, which are the same size, so twice a's size.
        if (seen.size() == 2) progress->cancel();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{t / "a", t / "b"}));
    EXPECT_EQ(progress->completedUnitsCount(), 3u);  // "skip" counted, "c" not reached
    EXPECT_EQ(progress->totalUnitsCount(), 4u);
    EXPECT_EQ(progress->size(), BVAllocatedBytes(t / "a") * 2);
    EXPECT_EQ(progress->path(), t / "b");
}
