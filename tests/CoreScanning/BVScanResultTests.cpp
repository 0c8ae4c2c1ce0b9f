// Scan results, mutable results, compound tasks and canned results.
#include <gtest/gtest.h>

#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "ScanningService/CoreScanning/BVCannedResults.h"
#include "ScanningService/CoreScanning/BVCompoundScanTask.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "ScanningService/CoreScanning/BVScanSwitches.h"
#include "tests/CoreScanning/BVScanTestTasks.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

// Builds a tree entity whose value is the string `v`, so that two results can hold equal but
// distinct entities.
BVEntityPtr item(const std::string& v, uint64_t size, bool selected) {
    return BVEntity::model<BVTreeEntity>(BVValueObject::with(BVValue(v)), size, selected);
}

// The environment of a run on a fixture home: its user defaults, its "~/BRKX/Tasks", and a
// canned-class registry of its own.
class FixtureHome : public ::testing::Test {
protected:
    // Roots everything at the temporary home: Linux-layout paths, a POSIX file manager and user
    // defaults over them, and the fixture's own registry; the switches are built from this
    // environment, and the tests rely on them seeing what setSwitch writes.
    void SetUp() override {
        auto paths = std::make_shared<const BVPaths>(BVLayout::linux, home.path());
        auto environment = std::make_shared<BVEnvironment>();
        environment->paths = paths;
        environment->fileManager = std::make_shared<BVPOSIXFileManager>(paths);
        environment->defaults = std::make_shared<BVUserDefaults>(paths->userDefaultsFile());
        environment->cannedClasses = registry;
        env = environment;
        switches = BVScanSwitches(*env);
    }
    // ASSERT_TRUE in a void helper returns from the helper only; the failure is still recorded
    // against the running test.
    void setSwitch(const char* key, bool on) { ASSERT_TRUE(env->defaults->setObject(key, BVValue(on))); }
    BVTemporaryFolder home;
    // One registry per fixture, so classes registered by one test do not reach the others.
    std::shared_ptr<BVCannedEntityRegistry> registry = std::make_shared<BVCannedEntityRegistry>();
    BVEnvironmentPtr env;
    BVScanSwitches switches;
};

// Counts opens and closes, checks the 60-second open timeout and, when `openFails` is set, refuses
// the open with code 3, which the test reads back from the failed result.
class PhotosFake : public BVPhotos {
public:
    bool openFails = false;
    int opens = 0, closes = 0;
    bool openLibraryWithTimeout(double seconds, BVError* error) override {
        ++opens;
        EXPECT_EQ(seconds, 60);
        // The error is written only when the caller passes somewhere to put it; the return value
        // reports the failure either way.
        if (openFails && error) *error = BVError("BVPhotosErrorDomain", 3);
        return !openFails;
    }
    void closeLibrary() override { ++closes; }
};

}  // namespace

TEST(BVScanResult, SizesEqualityAndMutableCopies) {
    auto a = item("a", 10, true), b = item("b", 5, false);
    auto r1 = BVScanResult::resultWithIdentifier("one", std::vector<BVEntityPtr>{a, b});
    auto r2 = BVScanResult::resultWithIdentifier("two", std::vector<BVEntityPtr>{item("a", 10, true), item("b", 5, false)});
    // 10 + 5 gives 15, while selectedSize counts only the selected `a`, giving 10.
    EXPECT_EQ(r1->size(), 15u);
    EXPECT_EQ(r1->selectedSize(), 10u);
    EXPECT_TRUE(r1->isEqual(*r2));  // identifiers are not compared
    // Equal results also hash the same, so they can share a hashed container.
    EXPECT_EQ(r1->hash(), r2->hash());
    // With neither items nor an error, a result is not equal even to itself.
    BVScanResult neither("x", std::nullopt, std::nullopt);
    EXPECT_FALSE(neither.isEqual(neither));
    // Error results compare by their error (same domain and code here) and have no item list at
    // all.
    auto e1 = BVScanResult::resultWithIdentifier("x", BVError("D", 1)), e2 = BVScanResult::resultWithIdentifier("y", BVError("D", 1));
    EXPECT_TRUE(e1->isEqual(*e2));
    EXPECT_FALSE(e1->items());

    auto m = r1->mutableCopy();
    m->addItem(a);  // now twice
    EXPECT_EQ(m->size(), 25u);
    m->removeItem(a);  // both occurrences go, the size once
    EXPECT_EQ(m->items()->size(), 1u);
    // 25 less a's 10, taken once, gives 15, while the items now hold only `b`.
    EXPECT_EQ(m->size(), 15u);
    // The copy is a snapshot: clearing the mutable result afterwards leaves it with its one item,
    // and setItems({}) sets both sizes back to 0.
    auto frozen = m->copy();
    m->setItems({});
    EXPECT_EQ(frozen->items()->size(), 1u);
    EXPECT_EQ(m->size(), 0u);
    EXPECT_EQ(m->selectedSize(), 0u);
}

TEST_F(FixtureHome, CompoundTaskRunsSubTasksInOrderAndStopsOnCancel) {
    std::vector<std::shared_ptr<BVSteppingTask>> subs;
    std::vector<BVScanTaskPtr> tasks;
    for (int i = 0; i < 5; ++i) {
        subs.push_back(std::make_shared<BVSteppingTask>("sub" + std::to_string(i), 2));
        tasks.push_back(subs.back());
    }
    // Cancels the compound once the second sub-task has run.
    class Canceller : public BVScanTask, public BVProgressReporting {
    public:
        // Holds a pointer to the compound's progress pointer because the compound is built after
        // this task; it is filled in once the compound exists, before the scan.
        Canceller(std::shared_ptr<BVCompoundProgress>* target) : target_(target), p_(BVComputableProgress::create()) {}
        std::string identifier() const override { return "canceller"; }
        BVProgressPtr progress() const override { return p_; }
        // Cancels the whole compound's progress, so the compound stops before the next sub-task
        // starts.
        BVScanResultPtr scan() override {
            (*target_)->cancel();
            return BVScanResult::emptyResultWithIdentifier("canceller");
        }
        std::shared_ptr<BVCompoundProgress>* target_;
        BVProgressPtr p_;
    };
    std::shared_ptr<BVCompoundProgress> compoundProgress;
    // The order becomes sub0, sub1, canceller, sub2, sub3, sub4.
    tasks.insert(tasks.begin() + 2, std::make_shared<Canceller>(&compoundProgress));
    BVCompoundScanTask compound("compound", tasks, switches);
    // The cast takes the compound's progress to be a BVCompoundProgress.
    compoundProgress = std::static_pointer_cast<BVCompoundProgress>(compound.progress());
    // The sub-tasks' items are gathered under the compound's own identifier: 2 sub-tasks × 2 steps
    // gives 4, and the canceller's empty result adds none.
    auto result = compound.scan();
    EXPECT_EQ(result->identifier(), "compound");
    EXPECT_EQ(result->items()->size(), 4u);  // the first two sub-tasks' items
    EXPECT_FALSE(subs[2]->started);

    // With no sub-tasks the result still has an item list, empty rather than absent.
    BVCompoundScanTask empty("empty", {}, switches);
    EXPECT_EQ(empty.scan()->items()->size(), 0u);

    auto sub = std::make_shared<BVSteppingTask>("s", 3);
    BVCompoundScanTask cancelledFirst("c", {sub}, switches);
    // Cancelled before the scan, no sub-task starts and the result's items are empty.
    cancelledFirst.progress()->cancel();
    EXPECT_TRUE(cancelledFirst.scan()->items()->empty());
    EXPECT_FALSE(sub->started);

    // The plain task, unlike the stepping task, reports no progress; the constructor rejects it
    // with std::invalid_argument.
    EXPECT_THROW(BVCompoundScanTask("bad", {std::make_shared<BVPlainTask>("plain")}, switches), std::invalid_argument);
}

TEST_F(FixtureHome, DebugSwitchesReturnEmptyOrCannedResults) {
    auto sub = std::make_shared<BVSteppingTask>("s", 3);
    BVCompoundScanTask compound("compound", {sub}, switches);
    // With this switch on, the scan returns an empty result without running any sub-task.
    setSwitch(BVDebugModeFakeScanningEmptyResults, true);
    EXPECT_TRUE(compound.scan()->items()->empty());
    EXPECT_FALSE(sub->started);
    // Switched off again so that the photos scans below run their sub-tasks.
    setSwitch(BVDebugModeFakeScanningEmptyResults, false);

    auto photos = std::make_shared<PhotosFake>();
    BVPhotosLibraryCompoundScanTask library("photos", {std::make_shared<BVSteppingTask>("p", 1)}, photos, switches);
    // The library is opened around the sub-task and closed after it: one item, one close.
    EXPECT_EQ(library.scan()->items()->size(), 1u);
    EXPECT_EQ(photos->closes, 1);
    // A refused open gives a result carrying the open's error instead of items.
    photos->openFails = true;
    auto failed = library.scan();
    ASSERT_TRUE(failed->error());
    EXPECT_EQ(failed->error()->code(), 3);

    setSwitch(BVDebugModeFakeScanningJSONResults, true);
    int before = photos->opens;
    EXPECT_TRUE(library.scan()->items()->empty());  // no canned file: empty
    // Under the JSON switch the library is never opened; with no canned file the result is empty.
    EXPECT_EQ(photos->opens, before);
    // The canned file is named after the task's class under BRKX/Tasks in the home; an "error"
    // string becomes an error with domain com.json.scanresult and that string as its description.
    home.fileWithText("BRKX/Tasks/BVPhotosLibraryCompoundScanTask.json", R"({"identifier": "canned", "error": "boom"})");
    auto canned = library.scan();
    ASSERT_TRUE(canned->error());
    EXPECT_EQ(canned->error()->domain(), "com.json.scanresult");
    EXPECT_EQ(canned->error()->localizedDescription(), "boom");
}

TEST_F(FixtureHome, CannedResultsStripCommentLinesAndBuildRegisteredClasses) {
    // Returns null when the dictionary has no "size", so the "declined" entry yields no item.
    registry->registerClass("TestCanned", [](const BVValue& d) -> BVEntityPtr {
        if (!d.contains("size")) return nullptr;
        return BVEntity::model<BVTreeEntity>(BVValueObject::with(d["name"]), d["size"].uint64Value(), true);
    });
    home.fileWithText("BRKX/Tasks/T.json",
                      "{\n"
                      "   // a comment line, indented\n"
                      "  \"identifier\": \"T\",\n"
                      "  \"items\": [\n"
                      "    {\"classname\": \"TestCanned\", \"name\": \"http://a//b\", \"size\": 7}, // kept: text before it\n"
                      "    {\"classname\": \"Unknown\"},\n"
                      "    {\"classname\": \"TestCanned\", \"name\": \"declined\"}\n"
                      "  ]\n"
                      "}\n");
    // The trailing "//" after text stays, so this file does not parse...
    EXPECT_EQ(switches.cannedResultNamed("T"), nullptr);
    // Lines whose first non-blank text is "//" are removed, and a "//" after other text is kept:
    // "a", "  // x", "b // y", "//z" becomes "a" and "b // y", with no trailing newline.
    EXPECT_EQ(brk_stripCommentLines("a\n  // x\nb // y\n//z"), "a\nb // y");
    // ...and without it, it does.
    home.fileWithText("BRKX/Tasks/T.json",
                      "{\n   // note\n  \"identifier\": \"T\", \"items\": [\n"
                      "    {\"classname\": \"TestCanned\", \"name\": \"http://a//b\", \"size\": 7},\n"
                      "    {\"classname\": \"Unknown\"}, {\"classname\": \"TestCanned\", \"name\": \"declined\"}]}\n");
    // Only the first of the three entries becomes an item: the unregistered class is skipped and
    // the factory declines the entry without a size.
    auto r = switches.cannedResultNamed("T");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->items()->size(), 1u);
    // The "//" inside a string value survives, because only whole comment lines are stripped.
    EXPECT_EQ(r->items()->at(0)->value()->description(), "http://a//b");
    EXPECT_EQ(r->size(), 7u);
    // A missing file gives no result at all rather than an empty one.
    EXPECT_EQ(switches.cannedResultNamed("missing"), nullptr);
    // When a file has both an error and items, the result carries the error and no item list.
    home.fileWithText("BRKX/Tasks/E.json", R"({"identifier": "E", "error": "bad", "items": [{"classname": "TestCanned", "size": 1}]})");
    auto e = switches.cannedResultNamed("E");
    ASSERT_TRUE(e && e->error());
    EXPECT_FALSE(e->items());
}
