// Scan output: the runner keeps task order, and the JSON and tree forms carry the contract.
#include <gtest/gtest.h>

#include <thread>

#include "App/BVResultPrinter.h"
#include "App/BVTerminalText.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "App/BVScanRunner.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"
#include "tests/CoreScanning/BVScanTestTasks.h"

namespace {

// An entity whose value is a file URL: fileURL casts the value back to BVURL, and remove reports
// an empty result without touching the disk.
class FileLeaf : public BVEntity, public BVURLRepresentableModel {
    BV_ENTITY_CLASS(FileLeaf)
public:
    FileLeaf(BVObjectPtr value, uint64_t size, bool autoselected) : BVEntity(std::move(value), size, autoselected) {}
    BVURLPtr fileURL() const override { return std::dynamic_pointer_cast<const BVURL>(value()); }
    BVRemovalResultPtr remove(BVFileRemover&) override { return BVRemovalResult::emptyResultWithModel(shared_from_this()); }
};

// A task that returns the same prepared result under a fixed identifier on every scan.
class FixedTask : public BVScanTask {
public:
    FixedTask(std::string id, BVScanResultPtr result) : id_(std::move(id)), result_(std::move(result)) {}
    std::string identifier() const override { return id_; }
    BVScanResultPtr scan() override { return result_; }

private:
    std::string id_;
    BVScanResultPtr result_;
};

}  // namespace

TEST(BVResultPrinter, WritesTheContractsJSONAndATreeInTaskOrder) {
    auto group = std::make_shared<BVGroupedSequenceModel>(BVValueObject::with(BVValue("com.vendor.app")), true);
    // The group's children are 4000 bytes selected and 1000 bytes not, so the group reports a size
    // of 5000 and an autoselected size of 4000 below.
    group->addChild(BVEntity::model<FileLeaf>(BVURL::fileURLWithPath("/home/u/.cache/app/a"), 4000, true));
    // The trailing byte is not valid UTF-8; the leaf still has to pass through JSON encoding and
    // the text tree.
    group->addChild(BVEntity::model<FileLeaf>(BVURL::fileURLWithPath("/home/u/.cache/app/b\xff"), 1000, false));
    auto withItems = BVScanResult::resultWithIdentifier("Items", std::vector<BVEntityPtr>{group});
    auto withError = BVScanResult::resultWithIdentifier("Broken", BVError::withDescription("D", 5, "it broke"));
    // The first task waits until another one's result is in, so it finishes after it. (The scan
    // queue runs as many tasks at once as there are processors; with one, they run in order.)
    bool concurrent = std::thread::hardware_concurrency() > 1;
    BVTestGate anotherFinished;
    // 30 is the item count checked in the first result below. The gate is handed over only with
    // several processors, because with one the tasks run in order and the slow task would wait on
    // a task that has not started.
    auto slow = std::make_shared<BVSteppingTask>("Slow", 30, 10, concurrent ? &anotherFinished : nullptr);
    std::vector<BVScanTaskPtr> tasks = {slow, std::make_shared<FixedTask>("Items", withItems),
                                        std::make_shared<FixedTask>("Broken", withError)};
    BVScanRunner runner;
    std::vector<std::string> finished;
    // Records the order tasks finish in, and opens the gate as soon as any task but the slow one
    // is done.
    runner.onTaskFinish([&](const BVScanTaskPtr& task, const BVScanResultPtr&) {
        finished.push_back(task->identifier());
        if (task != slow) anotherFinished.open();
    });
    BVModuleScan scan{"test-module", "Test Module", nullptr, runner.run("test-module", tasks)};
    ASSERT_EQ(scan.outcomes.size(), 3u);
    ASSERT_EQ(finished.size(), 3u);
    // Only with more than one processor can the slow task finish later, so the finishing order is
    // checked only then.
    if (concurrent) {
        EXPECT_NE(finished.front(), "Slow");
    }
    EXPECT_EQ(scan.outcomes[0].task->identifier(), "Slow");  // finished later, listed first

    // Encoding and decoding again checks the document as a reader of the output would see it.
    auto doc = BVJSONCodec::decode(BVJSONCodec::encode(BVResultPrinter::scanJSON(scan)));
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["module"].stringValue(), "test-module");
    const auto& results = (*doc)["results"].arrayValue();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["items"].arrayValue().size(), 30u);
    const auto& item = results[1]["items"].arrayValue().at(0);
    EXPECT_EQ(item["class"].stringValue(), "BVGroupedSequenceModel");
    EXPECT_EQ(item["value"].stringValue(), "com.vendor.app");
    // A grouping node has no path; its value is what names it.
    EXPECT_TRUE(item["path"].isNull());
    EXPECT_EQ(item["size"].uint64Value(), 5000u);
    EXPECT_EQ(item["autoselectedSize"].uint64Value(), 4000u);
    const auto& leaf = item["children"].arrayValue().at(0);
    EXPECT_EQ(leaf["path"].stringValue(), "/home/u/.cache/app/a");
    EXPECT_TRUE(leaf["autoselected"].boolValue());
    // The result's selected size counts only the selected leaf.
    EXPECT_EQ(results[1]["selectedSize"].uint64Value(), 4000u);
    EXPECT_TRUE(results[1]["error"].isNull());
    EXPECT_EQ(results[2]["error"]["code"].int64Value(), 5);
    EXPECT_EQ(results[2]["error"]["description"].stringValue(), "it broke");

    // The text: sizes right-aligned in one column, the task's display name (its identifier
    // when the module names none), the error in words, and a total.
    BVPaths paths(BVLayout::linux, "/home/u");
    BVOutputStyle plain;
    std::string tree = BVResultPrinter::scanText(scan, paths, {}, plain);
    // The group shows [-] because only one of its two children is selected, and its size leads the
    // line in the size column.
    EXPECT_NE(tree.find("  5 KB    [-] com.vendor.app\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("  4 KB      [x] ~/.cache/app/a\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("        Broken: it broke\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("total, "), std::string::npos) << tree;
    // A depth of 1 folds the group's children into a count.
    std::string shallow = BVResultPrinter::scanText(scan, paths, {1, 50}, plain);
    EXPECT_NE(shallow.find("(2 items)"), std::string::npos) << shallow;
    BVResultPrinter::TreeOptions bySize{2, 50, BVSortOrder::Size};
    // The second style flag makes sizes print as byte counts (4000 instead of 4 KB), and size
    // order puts the 4000-byte leaf before the 1000-byte one.
    std::string sorted = BVResultPrinter::scanText(scan, paths, bySize, BVOutputStyle{false, true});
    EXPECT_LT(sorted.find("~/.cache/app/a"), sorted.find("~/.cache/app/b"));
    EXPECT_NE(sorted.find("  4000      [x] ~/.cache/app/a\n"), std::string::npos) << sorted;
}

TEST(BVOutputStyle, ColourOnlyWhenWantedAndCountsInWords) {
    struct Case {
        BVColorWhen when;
        bool json, terminal;
        const char *noColor, *term;
        bool expected;
    };
    // Auto colours only a terminal whose TERM is not dumb and where NO_COLOR is unset or empty;
    // Always overrides both, but not JSON output; Never turns colour off on a terminal too.
    const std::vector<Case> cases = {
        {BVColorWhen::Auto, false, true, nullptr, "xterm", true},
        {BVColorWhen::Auto, false, false, nullptr, "xterm", false},   // a pipe or a file
        {BVColorWhen::Auto, false, true, "1", "xterm", false},       // NO_COLOR
        {BVColorWhen::Auto, false, true, "", "xterm", true},         // set but empty: ignored
        {BVColorWhen::Auto, false, true, nullptr, "dumb", false},
        {BVColorWhen::Always, false, false, "1", "dumb", true},
        {BVColorWhen::Always, true, true, nullptr, "xterm", false},  // never in JSON
        {BVColorWhen::Never, false, true, nullptr, "xterm", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(BVOutputStyle::wantsColour(c.when, c.json, c.terminal, c.noColor, c.term), c.expected) << "case " << i;
    }
    // With the first flag on, a tick is wrapped in green escape codes; a default style returns the
    // text unchanged.
    EXPECT_EQ((BVOutputStyle{true, false}.ticked("[x]")), "\033[32m[x]\033[0m");
    EXPECT_EQ(BVOutputStyle{}.failure("failed"), "failed");
    // The plural adds an s unless a form of its own is given.
    EXPECT_EQ(BVCountOf(1, "item"), "1 item");
    EXPECT_EQ(BVCountOf(2, "item"), "2 items");
    EXPECT_EQ(BVCountOf(0, "entry", "entries"), "0 entries");
}

// Names reach a terminal escaped, the way `ls -b` shows them: nothing in a name can move the
// cursor, retitle the window or split a listing line.
TEST(BVTerminalText, EscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"évènement 日本", "évènement 日本"},
        {"evil\x1b]0;title\a", "evil\\e]0;title\\a"},
        {"up\x1b[1A\x1b[2K", "up\\e[1A\\e[2K"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"tab\there\x7f", "tab\\there\\x7f"},
        {"c1 \xc2\x9b" "2J", "c1 \\u009b2J"},  // CSI in its 8-bit form
        {"not utf-8 \xff\xfe", "not utf-8 \\xff\\xfe"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"gpj.\xe2\x80\xae" "exe", "gpj.\\u202eexe"},  // a name that would show reversed
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(BVTerminalText(c.name), c.shown) << c.shown;
}
