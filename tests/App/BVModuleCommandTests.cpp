// `brenvik scan large-files|trash` end to end on fixture homes of both layouts: what is found,
// the JSON document, the review groups, and usage errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVCommandRun.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {

using CommandRun = BVCommandRun;

// Adds the home, layout and --no-progress flags after the caller's own arguments, so every call in
// this file runs against the fixture home with one layout; the vector is taken by value, so the
// caller's list is left unchanged.
CommandRun brenvik(std::vector<std::string> arguments, const std::string& home, const std::string& layout) {
    arguments.insert(arguments.end(), {"--home", home, "--layout", layout, "--no-progress"});
    return BVRunBrenvik(arguments);
}

// Decodes the run's standard output as JSON. A document that does not decode is a non-fatal
// failure that shows the decoder's message and both output streams, and an empty BVValue is
// returned so the test goes on to its other checks.
BVValue json(const CommandRun& r) {
    BVError error;
    auto doc = BVJSONCodec::decode(r.out, &error);
    EXPECT_TRUE(doc) << error.localizedDescription() << "\n" << r.out << r.err;
    return doc.value_or(BVValue());
}

// Sets the fixture file's length with truncate instead of writing its bytes, so sizes such as
// 2000000000 take no time to make; the ASSERT ends only this helper, not the calling test.
void sparse(const BVTemporaryFolder& home, const std::string& relative, uint64_t size) {
    ASSERT_EQ(::truncate(home.file(relative).c_str(), off_t(size)), 0);
}

// Cuts the home prefix off each item's path by its length, so "<home>/Movies/clip.mov" becomes
// "/Movies/clip.mov"; a set makes the comparison ignore the order the scan lists items in.
std::set<std::string> paths(const BVValue& items, const std::string& home) {
    std::set<std::string> out;
    for (const auto& e : items.arrayValue()) out.insert(e["path"].stringValue().substr(home.size()));
    return out;
}

}  // namespace

TEST(BrenvikModules, LargeFilesOnBothLayouts) {
    BVTemporaryFolder home;
    // The two files differ by one byte and only one-more.iso is expected on either layout, so a
    // file of exactly 52428800 bytes is below the bound and one byte more is above it.
    sparse(home, "Downloads/exact.iso", 52428800);
    sparse(home, "Downloads/one-more.iso", 52428801);
    sparse(home, "Movies/clip.mov", 600000000);
    // Expected only on the linux layout; on macos the Library/Caches folder is left out of the
    // large-files results.
    sparse(home, "Library/Caches/huge.bin", 2000000000);
    // Expected on neither layout: this file inside an application bundle is not reported, even at
    // 90000000 bytes.
    sparse(home, "Tools/Big.app/Contents/MacOS/Big", 90000000);
    const std::pair<const char*, std::set<std::string>> layouts[] = {
        {"macos", {"/Downloads/one-more.iso", "/Movies/clip.mov"}},
        {"linux", {"/Downloads/one-more.iso", "/Movies/clip.mov", "/Library/Caches/huge.bin"}},
    };
    for (const auto& [layout, expected] : layouts) {
        // Grouping by kind adds the "groups" document read below, alongside the scan results.
        CommandRun r = brenvik({"scan", "large-files", "--json", "--group", "kind"}, home.path(), layout);
        ASSERT_EQ(r.status, 0) << r.err;
        BVValue doc = json(r);
        EXPECT_EQ(doc["module"].stringValue(), "large-files");
        const BVValue& result = doc["results"].arrayValue().at(0);
        EXPECT_EQ(result["identifier"].stringValue(), "BVLAOFScanIdentifierMain");
        EXPECT_EQ(paths(result["items"], home.path()), expected) << layout;
        EXPECT_EQ(result["items"].arrayValue().at(0)["class"].stringValue(), "BVLAOFFileModel");
        std::map<std::string, uint64_t> counts;
        // operator[] makes a missing group key read as 0, so a group the module did not produce
        // fails the count checks instead of being skipped.
        for (const auto& g : doc["groups"]["groups"].arrayValue()) counts[g["key"].stringValue()] = g["count"].uint64Value();
        EXPECT_EQ(counts["FilterText_AllFiles"], expected.size());
        // Movies holds clip.mov alone and one-more.iso is the single archive on both layouts,
        // while the AllFiles count must equal the layout's whole expected set.
        EXPECT_EQ(counts["FilterText_Movies"], 1u);
        EXPECT_EQ(counts["FilterText_Archives"], 1u);  // the disk image
    }
    // The text form with size groups uses decimal units: 52428801 bytes shows as 52.4 MB and
    // 600000000 as 600 MB, each file under its own size band, with the home shortened to ~.
    CommandRun text = brenvik({"scan", "large-files", "--group", "size"}, home.path(), "macos");
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("By Size:\n  Small: 1 file, 52.4 MB\n    ~/Downloads/one-more.iso\n  Average: 1 file, 600 MB"),
              std::string::npos)
        << text.out;
    // An unknown group name, and a --group option given to the trash module, are both usage errors
    // with exit status 2.
    EXPECT_EQ(brenvik({"scan", "large-files", "--group", "colour"}, home.path(), "macos").status, 2);
    EXPECT_EQ(brenvik({"scan", "trash", "--group", "kind"}, home.path(), "macos").status, 2);
}

TEST(BrenvikModules, TrashOnBothLayoutsAndInSmartScan) {
    BVTemporaryFolder home;
    // One home carries the trash folders of both layouts; each layout must find only its own,
    // which the expected sets check.
    home.file(".Trash/old.doc", 3000);
    home.file("Library/Mobile Documents/com~apple~Numbers/Documents/.Trash/sheet.numbers", 10);
    home.file(".local/share/Trash/files/photo.png", 4000);
    // The .trashinfo record sits beside the trashed file, but only the file in files/ is listed as
    // an item on linux.
    home.fileWithText(".local/share/Trash/info/photo.png.trashinfo", "[Trash Info]\nPath=/home/x/photo.png\n");
    const std::pair<const char*, std::set<std::string>> layouts[] = {
        {"macos", {"/.Trash/old.doc", "/Library/Mobile Documents/com~apple~Numbers/Documents/.Trash/sheet.numbers"}},
        {"linux", {"/.local/share/Trash/files/photo.png"}},
    };
    for (const auto& [layout, expected] : layouts) {
        CommandRun r = brenvik({"scan", "trash", "--json"}, home.path(), layout);
        ASSERT_EQ(r.status, 0) << r.err;
        BVValue doc = json(r);
        const BVValue& result = doc["results"].arrayValue().at(0);
        EXPECT_EQ(result["identifier"].stringValue(), "BVTrashBinScanIdentifierTrashes");
        // The first item is a grouping node named "Trash" with no path of its own; the trashed
        // files are its children.
        const BVValue& group = result["items"].arrayValue().at(0);
        EXPECT_EQ(group["value"].stringValue(), "Trash");
        EXPECT_TRUE(group["path"].isNull());
        EXPECT_EQ(paths(group["children"], home.path()), expected) << layout;
        // Everything in the trash is selected for removal, so the selected size equals the whole
        // size.
        EXPECT_EQ(result["selectedSize"].uint64Value(), result["size"].uint64Value());
        EXPECT_GT(result["size"].uint64Value(), 0u);
    }
    // The smart scan's first section is cleanup; on the linux layout it takes in the trash module
    // but not large-files.
    BVValue smart = json(brenvik({"smart-scan", "--json"}, home.path(), "linux"));
    const BVValue& cleanup = smart["sections"].arrayValue().at(0);
    EXPECT_EQ(cleanup["section"].stringValue(), "cleanup");
    std::set<std::string> modules;
    for (const auto& m : cleanup["modules"].arrayValue()) modules.insert(m["module"].stringValue());
    EXPECT_TRUE(modules.count("trash"));
    EXPECT_FALSE(modules.count("large-files"));
}

TEST(BrenvikModules, CleanTrashRemovesItemsAndRecordsAndReports) {
    BVTemporaryFolder home;
    home.file(".local/share/Trash/files/a.bin", 5000);
    home.file(".local/share/Trash/files/Folder/in.txt", 100);
    home.fileWithText(".local/share/Trash/info/a.bin.trashinfo", "[Trash Info]\nPath=/x/a.bin\n");
    home.fileWithText(".local/share/Trash/info/Folder.trashinfo", "[Trash Info]\nPath=/x/Folder\n");
    std::string kept = home.file("Documents/keep.txt", 10);

    // The selected size before cleaning is the amount the clean must report as cleaned.
    uint64_t selected =
        json(brenvik({"scan", "trash", "--json"}, home.path(), "linux"))["results"].arrayValue().at(0)["selectedSize"].uint64Value();
    CommandRun r = brenvik({"clean", "trash", "--yes", "--json"}, home.path(), "linux");
    EXPECT_EQ(r.status, 0) << r.err;
    BVValue doc = json(r);
    EXPECT_EQ(doc["module"].stringValue(), "trash");
    EXPECT_EQ(doc["state"].uint64Value(), 1u);
    EXPECT_EQ(doc["cleanedSize"].uint64Value(), selected);
    // a.bin alone is 5000 bytes, so a selection above that shows the trashed folder is counted
    // too.
    EXPECT_GT(selected, 5000u);
    // Each trashed item and its .trashinfo record are both removed.
    for (const char* gone : {"files/a.bin", "files/Folder", "info/a.bin.trashinfo", "info/Folder.trashinfo"})
        EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(home / (std::string(".local/share/Trash/") + gone))) << gone;
    // The trash's files folder itself stays, so the trash is emptied rather than deleted.
    EXPECT_TRUE(BVTestFileManager()->isDirectoryAtPath(home / ".local/share/Trash/files"));
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(kept));

    // An empty trash afterwards: nothing found, nothing to clean, success.
    BVValue scan = json(brenvik({"scan", "trash", "--json"}, home.path(), "linux"));
    EXPECT_EQ(scan["results"].arrayValue().at(0)["size"].uint64Value(), 0u);
    // Cleaning a trash with nothing in it still exits with status 0.
    EXPECT_EQ(brenvik({"clean", "trash", "--yes"}, home.path(), "linux").status, 0);
}

// Every task a module lists has a name for people from the module's string table, never its
// key or its identifier, on both layouts.
TEST(BrenvikModules, EveryTaskHasADisplayName) {
    // The home is left empty; the module listing is still expected to name more than ten tasks on
    // each layout.
    BVTemporaryFolder home;
    for (const char* layout : {"macos", "linux"}) {
        CommandRun r = brenvik({"modules", "--json"}, home.path(), layout);
        ASSERT_EQ(r.status, 0) << r.err;
        size_t tasks = 0;
        BVValue doc = json(r);
        for (const auto& module : doc["modules"].arrayValue())
            for (const auto& task : module["tasks"].arrayValue()) {
                ++tasks;
                std::string name = task["displayName"].stringValue();
                // A display name equal to the task's key or its identifier means the string table
                // gave no name for it.
                EXPECT_NE(name, task["key"].stringValue()) << layout << " " << module["name"].stringValue();
                EXPECT_NE(name, task["identifier"].stringValue()) << layout << " " << module["name"].stringValue();
            }
        // The lower bound keeps an empty listing from passing with no name checked.
        EXPECT_GT(tasks, 10u) << layout;
    }
}

// The scan debug switches reach every task of every module through the run's own defaults:
// with "DebugModeFakeScanningEmptyResults" on, nothing is found in a home full of junk, and with
// "DebugModeFakeScanningJSONResults" on and no canned files, nothing either.
TEST(BrenvikModules, TheScanSwitchesReachEveryModuleFromTheRunsDefaults) {
    BVTemporaryFolder t;
    // Cache junk for system-junk and a trashed file with its record, so the baseline scans below
    // find something.
    t.file("home/.cache/com.example.app/blob", 64 * 1024);
    t.file("home/.local/share/Trash/files/old.txt", 4096);
    t.fileWithText("home/.local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/tmp/old.txt\nDeletionDate=2020-01-01T00:00:00\n");
    t.folder("root");
    // Like brenvik above, but it also points the root at an empty folder, so only the fixture home
    // holds findings.
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--home", t / "home", "--root", t / "root", "--layout", "linux", "--no-progress"});
        return BVRunBrenvik(arguments);
    };
    // Adds up the size of every result of one module's scan.
    auto found = [&](const std::string& module) {
        CommandRun r = run({"scan", module, "--json"});
        EXPECT_EQ(r.status, 0) << module << ": " << r.err;
        uint64_t size = 0;
        BVValue doc = json(r);
        for (const auto& result : doc["results"].arrayValue()) size += result["size"].uint64Value();
        return size;
    };
    // These baselines prove the fixture yields findings, so the zero sizes later come from the
    // switches and not from an empty home.
    ASSERT_GT(found("system-junk"), 0u);
    ASSERT_GT(found("trash"), 0u);

    std::vector<std::string> modules;
    BVValue listed = json(run({"modules", "--json"}));
    for (const auto& module : listed["modules"].arrayValue()) modules.push_back(module["name"].stringValue());
    ASSERT_GT(modules.size(), 5u);
    // Each switch is written into the run's defaults, every listed module is scanned with it on,
    // and it is deleted again before the next switch, so the two are tested one at a time.
    for (const char* key : {"DebugModeFakeScanningEmptyResults", "DebugModeFakeScanningJSONResults"}) {
        ASSERT_EQ(run({"defaults", "write", key, "true", "--type", "bool"}).status, 0);
        for (const auto& module : modules) {
            CommandRun r = run({"scan", module, "--json"});
            ASSERT_EQ(r.status, 0) << module << ": " << r.err;
            BVValue doc = json(r);
            for (const auto& result : doc["results"].arrayValue()) {
                EXPECT_EQ(result["size"].uint64Value(), 0u) << key << " " << module << " " << result["identifier"].stringValue();
                for (const auto& item : result["items"].arrayValue())  // at most the empty groups a scan always shows
                    EXPECT_EQ(item["children"].arrayValue().size(), 0u) << key << " " << module << " " << result["identifier"].stringValue();
            }
        }
        ASSERT_EQ(run({"defaults", "delete", key}).status, 0);
    }
}
