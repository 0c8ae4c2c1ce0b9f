// Entities of store items, the knowledge-base ignore strategy and dependency fetcher.
#include <gtest/gtest.h>

#include "Foundation/Platform/BVUserDefaults.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "ScanningService/CoreScanning/BVStoreItemModels.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Counts its removals and compares by identity; when `fails` is set, a removal reports error code
// 9 and returns false.
class Version : public BVFileVersion {
public:
    explicit Version(bool fails) : fails_(fails) {}
    mutable int removals = 0;
    std::optional<BVDate> modificationDate() const override { return std::nullopt; }
    std::string URL() const override { return "/versions/1"; }
    bool removeAndReturnError(BVError* error) const override {
        ++removals;
        if (fails_) BVSetError(error, BVError("Versions", 9));
        return !fails_;
    }
    bool isEqual(const BVObject& o) const override { return &o == this; }
    size_t hash() const override { return 1; }
    std::string description() const override { return "version"; }

private:
    bool fails_;
};

// Equal by name, so two separate "Inbox" mailboxes compare equal and hash alike.
class Mailbox : public BVMailBox {
public:
    explicit Mailbox(std::string n) : name_(std::move(n)) {}
    std::string name() const override { return name_; }
    std::string folderPath() const override { return "/mail/" + name_; }
    bool isEqual(const BVObject& o) const override {
        auto* m = dynamic_cast<const Mailbox*>(&o);
        return m && m->name_ == name_;
    }
    size_t hash() const override { return std::hash<std::string>{}(name_); }
    std::string description() const override { return name_; }

private:
    std::string name_;
};

// Records ignore entries and names dependent applications; stands in for the knowledge base.
class RecordingBase : public BVUserKnowledgeBase, public BVScanKnowledgeBase {
public:
    // Each info passed to createIgnoreItemWithInfo, in order, so the test can read what the
    // strategy built.
    std::vector<BVIgnoreItemInfo> created;
    std::vector<BVIgnoreItemInfoPtr> fetchIgnoreItems() override { return {}; }
    bool createIgnoreItemWithInfo(const BVIgnoreItemInfo& info) override {
        created.push_back(info);
        return true;
    }
    bool removeIgnoreItem(const std::string&) override { return false; }
    bool removeIgnoreItems() override { return false; }
    void handleUpdate(UpdateBlock) override {}
    void handleOnQueue(BVDispatchQueuePtr, UpdateBlock) override {}
    bool isIgnoreItem(const std::string&) override { return false; }
    bool isIgnoreItem(const std::string&, uint64_t) override { return false; }
    bool shouldSelectItem(const std::string&) override { return false; }
    bool shouldPerformDeepSearchForItem(const std::string&) override { return false; }
    // Counts its calls and names one dependent application only for paths containing "Browser".
    std::vector<std::string> applicationsDependentOnFile(const std::string& path) override {
        ++asked;
        return path.find("Browser") != std::string::npos ? std::vector<std::string>{"org.example.Browser"} : std::vector<std::string>{};
    }
    int asked = 0;
};

}  // namespace

TEST(BVMetadataItemModel, ResolvesItsURLOnceAndRemovesTheFile) {
    BVTemporaryFolder t;
    auto paths = std::make_shared<BVPaths>(BVLayout::linux, t / "home");
    auto remover = BVTestRemover(paths);
    std::string file = t.file("home/Movies/big.mov", 1000);
    // Three ways to find the file: a file URL, a plain path, or neither, which leaves the model
    // without a URL.
    auto byURL = BVEntity::model<BVMetadataItemModel>(
        std::make_shared<BVDictionaryMetadataItem>(BVDictionary{{BVMetadataItemURLKey, BVValue("file://" + file)}}), 4096, true);
    auto byPath = BVEntity::model<BVMetadataItemModel>(
        std::make_shared<BVDictionaryMetadataItem>(BVDictionary{{BVMetadataItemPathKey, BVValue(file)}}), 1, true);
    auto none = BVEntity::model<BVMetadataItemModel>(std::make_shared<BVDictionaryMetadataItem>(BVDictionary{}), 1, true);
    EXPECT_EQ(byURL->url()->path(), file);
    EXPECT_EQ(byPath->url()->path(), file);
    EXPECT_EQ(none->url(), nullptr);
    // The removal reports the model's size, 4096, not the 1000 bytes of the file on disk.
    auto result = byURL->remove(*remover);
    EXPECT_EQ(result->size(), 4096u);
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(file));
}

TEST(BVFileVersionModel, RemovesFromTheStoreOrFakesAsTheSwitchesSay) {
    BVTemporaryFolder home;
    auto paths = std::make_shared<BVPaths>(BVLayout::linux, home.path());
    auto remover = BVTestRemover(paths);
    auto ok = std::make_shared<Version>(false), bad = std::make_shared<Version>(true);
    auto good = BVEntity::model<BVFileVersionModel>(ok, 50, true), failing = BVEntity::model<BVFileVersionModel>(bad, 50, true);
    EXPECT_EQ(good->remove(*remover)->size(), 50u);
    auto failed = failing->remove(*remover);
    // A failed removal reports the Failed state with the version's own error.
    EXPECT_EQ(failed->state(), uint64_t(BVRemovalStateFailed));
    EXPECT_EQ(failed->errors().at(0).code(), 9);
    auto defaults = std::make_shared<BVUserDefaults>(paths->userDefaultsFile());  // the remover's
    // With fake removal on, the result says it succeeded, with size 0, and the version is not
    // touched.
    ASSERT_TRUE(defaults->setObject(BVDebugModeFakeRemove, BVValue(true)));
    auto fake = good->remove(*remover);
    EXPECT_EQ(fake->size(), 0u);
    EXPECT_EQ(fake->state(), uint64_t(BVRemovalStateSucceeded));
    // With all-failed removal on, each removal fails with code 404, again without touching the
    // version.
    ASSERT_TRUE(defaults->setObject(BVDebugModeAllFailedRemove, BVValue(true)));
    EXPECT_EQ(good->remove(*remover)->errors().at(0).code(), 404);
    // Only the first, real removal reached the version; both fake modes stopped before it.
    EXPECT_EQ(ok->removals, 1);
}

TEST(BVMailboxModel, ComparesMailboxes) {
    BVMailboxModel a(std::make_shared<Mailbox>("Inbox")), b(std::make_shared<Mailbox>("Inbox")), c(std::make_shared<Mailbox>("Sent"));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(c));
    EXPECT_EQ(a.hash(), b.hash());
    // A mailbox model is never autoselected here and reports size 0.
    EXPECT_FALSE(a.autoselected());
    EXPECT_EQ(a.size(), 0u);
}

TEST(BVBaseIgnoreStrategy, AddsTheItemWithTheStrategysInfoAndFetchesDependencies) {
    auto base = std::make_shared<RecordingBase>();
    BVBaseIgnoreStrategy strategy(base, std::make_shared<BVIgnoreItemInfo>("~/Library/Caches/com.example"));
    // This user info is stored with the ignore item when the strategy's info carries none of its
    // own.
    strategy.setUserInfo(BVDictionary{{"BVNodeInfoGenericLocalizedName", BVValue("Example")}});
    EXPECT_TRUE(strategy.isIgnorable());
    strategy.ignore();
    ASSERT_EQ(base->created.size(), 1u);
    EXPECT_EQ(base->created[0].item(), "~/Library/Caches/com.example");
    EXPECT_EQ(base->created[0].userInfo()->at("BVNodeInfoGenericLocalizedName"), BVValue("Example"));
    // This info brings its own user info, which is kept over the one set on the strategy.
    BVBaseIgnoreStrategy own(base, std::make_shared<BVIgnoreItemInfo>("x", false, BVDictionary{{"k", BVValue(1)}}));
    own.setUserInfo(BVDictionary{{"other", BVValue(2)}});
    own.ignore();
    EXPECT_TRUE(base->created[1].userInfo()->count("k"));  // its own info is kept
    // An empty item path makes the strategy not ignorable.
    EXPECT_FALSE(BVBaseIgnoreStrategy(base, std::make_shared<BVIgnoreItemInfo>("")).isIgnorable());

    // The fetcher asks the base only when its dependencies are first requested.
    auto fetcher = BVRemovalDependenciesFetcherWithBase(base, "/home/u/.cache/Browser/data");
    EXPECT_EQ(base->asked, 0);  // asked when first needed
    auto deps = fetcher->dependencies();
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0]->applicationBundleID(), "org.example.Browser");
    // The second request is answered without asking the base again, so it is asked once in all.
    fetcher->dependencies();
    EXPECT_EQ(base->asked, 1);
}
