// Developer junk on the macos layout: the Xcode groups in their order with what each offers and
// preselects, archive titles from their property lists, the ignore list by group name, item
// path and module-cache name, and removals that take exactly the chosen items (the last
// documentation set with its folder, the device logs as one folder).
#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "KnowledgeBase/BVIgnoreItemInfo.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "SystemJunkModule/BVXcodeJunkTask.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Both prefixes are relative to the home and end in a slash, so names join straight onto them;
// tests add home and "/" in front to get absolute paths.
const std::string kXcode = "Library/Developer/Xcode/";
const std::string kDocSets = "Library/Developer/Shared/Documentation/DocSets/";

// 2026-12-10 17:30:00 UTC.
const BVDate kCreation{1796923800};

// Every result has the version strings under ApplicationProperties and the fixed creation date,
// and gets Name only when one is passed, so one helper covers both the named and the nameless
// archive.
BVValue archiveInfo(std::optional<std::string> name) {
    BVDictionary info{{"ApplicationProperties", BVDictionary{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "314"}}},
                      {"CreationDate", kCreation}};
    if (name) info["Name"] = *name;
    return info;
}

// An ASSERT in a void helper returns only from the helper, so a failed plist write is reported but
// does not stop the calling test.
void writeArchive(BVJunkFixture& f, const std::string& relative, const BVValue& info) {
    // Writing a product file creates the archive's folder first, so the Info.plist has a folder to
    // be encoded into.
    f.file(relative + "/Products/Applications/App.app/App", 6000);
    ASSERT_TRUE(BVPlistCodec::encodeToFile(info, f.home() + "/" + relative + "/Info.plist", BVPlistCodec::Format::XML));
}

// A home with some of every kind, and what must never be offered beside it.
void populate(BVJunkFixture& f) {
    // Project folders end in a dash and a hash; the expected item name keeps what comes before the
    // last dash, so My-App-Two-fmrqeoyjxgwpab gives My-App-Two.
    f.file(kXcode + "DerivedData/Shop-bxqzhgtdlkcrdw/Build/Products/Shop", 4000);
    f.file(kXcode + "DerivedData/My-App-Two-fmrqeoyjxgwpab/Index/data", 3000);
    // Only the .noindex folder is expected in Module Caches; the plain ModuleCache folder and the
    // .DS_Store beside the project folders are expected in no group.
    f.file(kXcode + "DerivedData/ModuleCache/Foundation.pcm", 2000);          // Xcode 8's module cache
    f.file(kXcode + "DerivedData/ModuleCache.noindex/Foundation.pcm", 2000);  // today's: a module cache
    f.file(kXcode + "DerivedData/.DS_Store", 100);
    writeArchive(f, kXcode + "Archives/2026-12-10/Shop 10-12-2026, 17.30.xcarchive", archiveInfo("Shop"));
    // Expected to be left out of Archives; the notes file below is not an archive either, so only
    // two archives are listed.
    f.file(kXcode + "Archives/2026-12-10/Broken.xcarchive/Products/App", 5000);  // no Info.plist
    writeArchive(f, kXcode + "Archives/2026-12-11/Nameless.xcarchive", archiveInfo(std::nullopt));
    f.file(kXcode + "Archives/2026-12-11/notes.txt", 10);
    f.file(kXcode + "iOS DeviceSupport/17.2 (21C62)/Symbols/dyld", 7000);
    f.file(kXcode + "watchOS DeviceSupport/10.2 (21S364)/Symbols/dyld", 7000);
    // Expected as the whole logs folder under one group, not as a separate crash-file item.
    f.file(kXcode + "iOS Device Logs/Shop-2026-12-10.crash", 900);
    f.file(kDocSets + "com.apple.adc.documentation.iOS.docset/Contents/Info.plist", 800);
    f.file("Library/Caches/com.apple.dt.Xcode/Downloads/Simulator.dmg", 9000);
    // Expected in no group, and untouched by any removal.
    f.file("Library/Developer/Xcode/UserData/FontAndColorThemes/Mine.xccolortheme", 50);  // the user's own
}

// Returns the first top-level group model with that name, or null when none matches, for example a
// group the ignore list hid.
std::shared_ptr<BVXcodeJunkGroupModel> groupNamed(const BVScanResultPtr& result, const std::string& name) {
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{}))
        if (auto group = std::dynamic_pointer_cast<BVXcodeJunkGroupModel>(item); group && group->groupModel()->name() == name)
            return group;
    return nullptr;
}

// A null group gives an empty list, so helpers can be called on groupNamed's result without
// checking it first.
std::vector<std::shared_ptr<BVXcodeJunkItemModel>> itemsOf(const std::shared_ptr<BVXcodeJunkGroupModel>& group) {
    std::vector<std::shared_ptr<BVXcodeJunkItemModel>> items;
    for (const auto& child : group ? group->children() : std::vector<BVEntityPtr>{})
        items.push_back(std::dynamic_pointer_cast<BVXcodeJunkItemModel>(child));
    return items;
}

// Keeps child order, so comparisons check the order the scan produced.
std::vector<std::string> namesOf(const std::shared_ptr<BVXcodeJunkGroupModel>& group) {
    std::vector<std::string> names;
    for (const auto& item : itemsOf(group)) names.push_back(item->junkItem()->name());
    return names;
}

// compare with a length past the end of the text compares only what exists, so a text shorter than
// the prefix yields false rather than throwing.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

TEST(BVXcodeJunk, EveryKindIsOneGroupInOrderWithWhatItOffersAndPreselects) {
    BVJunkFixture f({}, BVLayout::macos);
    populate(f);
    auto task = BVXcodeJunkTask::task(f.environment());
    auto result = task->scan();
    // "~/" plus the prefix matches how BVGroupSummary rewrites paths below the home.
    std::string x = "~/" + kXcode;
    EXPECT_EQ(BVGroupSummary(result, f.home()),
              (std::vector<std::string>{
                  "Xcode Derived Data: " + x + "DerivedData/My-App-Two-fmrqeoyjxgwpab " + x + "DerivedData/Shop-bxqzhgtdlkcrdw",
                  "Module Caches: " + x + "DerivedData/ModuleCache.noindex",
                  "iOS Device Logs:",
                  "Archives: " + x + "Archives/2026-12-10/Shop 10-12-2026, 17.30.xcarchive " + x +
                      "Archives/2026-12-11/Nameless.xcarchive",
                  "iOS Device Support: " + x + "iOS DeviceSupport/17.2 (21C62)",
                  "watchOS Device Support: " + x + "watchOS DeviceSupport/10.2 (21S364)",
                  "Xcode Documentation Cache: ~/" + kDocSets + "com.apple.adc.documentation.iOS.docset",
                  "Downloads: ~/Library/Caches/com.apple.dt.Xcode/Downloads/Simulator.dmg",
              }));
    EXPECT_DOUBLE_EQ(task->progress()->fractionCompleted(), 1.0);

    auto derived = groupNamed(result, "Xcode Derived Data");
    EXPECT_EQ(namesOf(derived), (std::vector<std::string>{"My-App-Two", "Shop"}));  // cut at the last "-"
    for (const auto& item : itemsOf(derived)) {
        EXPECT_TRUE(item->autoselected());
        EXPECT_EQ(item->junkItem()->type(), BVXcodeJunkItemTypeDerivedData);
    }
    auto modules = groupNamed(result, "Module Caches");
    // The module cache is offered under an identifier rather than its folder name, and nothing in
    // its group is preselected.
    EXPECT_EQ(namesOf(modules), (std::vector<std::string>{"com.apple.dt.xcode"}));
    EXPECT_EQ(modules->autoselectedSize(), 0u);

    auto logs = groupNamed(result, "iOS Device Logs");
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->groupModel()->type(), BVXcodeJunkItemTypeDeviceLogs);
    // The group itself carries the folder URL, a nonzero size and the preselection, even though it
    // lists no children.
    EXPECT_EQ(logs->groupModel()->url(), f.home() + "/" + kXcode + "iOS Device Logs");
    EXPECT_GT(logs->size(), 0u);
    EXPECT_TRUE(logs->autoselected());

    auto archives = namesOf(groupNamed(result, "Archives"));
    ASSERT_EQ(archives.size(), 2u);
    // Only the prefix is checked, because the date text that follows depends on formatting.
    EXPECT_TRUE(startsWith(archives[0], "Shop 2.1 (314) - ")) << archives[0];
    EXPECT_TRUE(startsWith(archives[1], "2.1 (314) - ")) << archives[1];  // no "Name": the version leads
    EXPECT_EQ(groupNamed(result, "Archives")->autoselectedSize(), 0u);
    EXPECT_EQ(namesOf(groupNamed(result, "iOS Device Support")), (std::vector<std::string>{"17.2 (21C62)"}));
    EXPECT_EQ(namesOf(groupNamed(result, "Xcode Documentation Cache")),
              (std::vector<std::string>{"iOS com.apple.adc.documentation.iOS.docset"}));

    // Only the derived data and the device logs are preselected.
    EXPECT_EQ(result->selectedSize(), derived->size() + logs->size());
}

// Each case leaves out part of the property list; the expected prefix shows that a missing part
// drops both its text and its separator.
TEST(BVXcodeJunk, ArchiveTitlesSkipWhatTheListLacks) {
    struct Case {
        BVValue info;
        std::string title;
    };
    BVDictionary versions{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "314"}};
    // For example, without CFBundleShortVersionString only "(314)" follows the name, and an
    // ApplicationProperties that is not a dictionary leaves just "Shop".
    const std::vector<Case> cases = {
        {archiveInfo("Shop"), "Shop 2.1 (314) - Dec 10, 2026"},
        {archiveInfo(std::nullopt), "2.1 (314) - Dec 10, 2026"},
        {BVDictionary{{"Name", "Shop"}, {"CreationDate", kCreation}}, "Shop - Dec 10, 2026"},
        {BVDictionary{{"Name", "Shop"}, {"ApplicationProperties", BVDictionary{{"CFBundleVersion", "314"}}}}, "Shop (314)"},
        {BVDictionary{{"ApplicationProperties", versions}}, "2.1 (314)"},
        {BVDictionary{{"Name", "Shop"}, {"ApplicationProperties", "not a dictionary"}}, "Shop"},
    };
    for (const auto& c : cases) {
        // A fixed locale and time zone keep the date and time text the same on every machine.
        std::string title = BVXcodeArchivesScanTask::archiveTitle(c.info, "en_US", "UTC");
        EXPECT_TRUE(startsWith(title, c.title)) << title;
        // The short time follows the medium date; nothing follows a title without a date.
        if (c.info.contains("CreationDate")) EXPECT_NE(title.find("5:30"), std::string::npos) << title;
        else EXPECT_EQ(title, c.title);
    }
}

// Ignore entries of three kinds: a group name hides that whole group, an absolute path hides one
// derived-data item, and the module-cache identifier is expected to make the Module Caches group
// vanish along with its only item.
TEST(BVXcodeJunk, TheIgnoreListHidesAGroupByNameAnItemByPathAModuleCacheByName) {
    BVJunkFixture f({}, BVLayout::macos);
    populate(f);
    auto kb = f.handle(BVScannerDeveloperToolJunk);
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("Archives")));
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("iOS Device Logs")));
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("com.apple.dt.xcode")));
    // The ignored path must match the item's absolute folder path, home included.
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo(f.home() + "/" + kXcode + "DerivedData/Shop-bxqzhgtdlkcrdw")));
    auto result = BVXcodeJunkTask::task(f.environment())->scan();
    std::vector<std::string> groups;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) groups.push_back(item->value()->description());
    EXPECT_EQ(groups, (std::vector<std::string>{"Xcode Derived Data", "iOS Device Support", "watchOS Device Support",
                                                "Xcode Documentation Cache", "Downloads"}));
    EXPECT_EQ(namesOf(groupNamed(result, "Xcode Derived Data")), (std::vector<std::string>{"My-App-Two"}));
}

TEST(BVXcodeJunk, RemovalsTakeTheChosenItemsAndNothingElse) {
    BVJunkFixture f({}, BVLayout::macos);
    populate(f);
    // A second documentation set lets the test check that removing the first keeps the shared
    // DocSets folder and removing the last takes it.
    f.file(kDocSets + "com.apple.adc.documentation.macOS.docset/Contents/Info.plist", 800);
    auto remover = BVTestRemover(f.environment().paths);
    auto result = BVXcodeJunkTask::task(f.environment())->scan();
    auto logs = groupNamed(result, "iOS Device Logs");
    auto docs = itemsOf(groupNamed(result, "Xcode Documentation Cache"));
    auto derived = itemsOf(groupNamed(result, "Xcode Derived Data"));
    ASSERT_TRUE(logs);
    ASSERT_EQ(docs.size(), 2u);
    ASSERT_EQ(derived.size(), 2u);
    std::string docSets = f.home() + "/" + kDocSets;
    // Dropping the trailing slash makes the path name the DocSets folder itself, in the form used
    // by the existence checks and by isPathInside.
    docSets.pop_back();

    std::vector<std::string> removed;
    // Each removal must report no error and exactly the size the scan gave the entity; the
    // recorded path is what later changes are checked against.
    auto remove = [&](const BVEntityPtr& entity, const std::string& path) {
        auto removal = entity->remove(*remover);
        EXPECT_FALSE(removal->error()) << path;
        EXPECT_EQ(removal->size(), entity->size()) << path;
        removed.push_back(path);
    };
    BVDiskSnapshot before = BVSnapshot(f.home());
    // The order matters: the folder check between the two removals needs one set still present.
    remove(docs[0], docs[0]->junkItem()->url());
    EXPECT_TRUE(BVTestFileManager()->isDirectoryAtPath(docSets));  // another set is left in it
    remove(docs[1], docs[1]->junkItem()->url());
    EXPECT_FALSE(BVTestFileManager()->fileExistsAtPath(docSets));  // the last takes its folder
    remove(logs, logs->groupModel()->url());
    remove(derived[1], derived[1]->junkItem()->url());
    // No entity names the DocSets folder, so it is added by hand; its removal is expected.
    removed.push_back(docSets);

    // Every change is a removed item or lies inside one.
    for (const auto& changed : BVChangedPaths(before, BVSnapshot(f.home()))) {
        // A changed path counts only if it equals a removed item or lies inside one.
        bool inside = std::any_of(removed.begin(), removed.end(), [&](const std::string& item) {
            return changed == item || BVFileIO::isPathInside(changed, item);
        });
        EXPECT_TRUE(inside) << changed;
    }
    // These checks mark the edge of the removal: the Documentation parent stays, the derived-data
    // item that was not chosen stays, and the module cache, which was never removed, keeps its
    // file.
    EXPECT_TRUE(BVTestFileManager()->isDirectoryAtPath(f.home() + "/Library/Developer/Shared/Documentation"));
    EXPECT_TRUE(BVTestFileManager()->isDirectoryAtPath(derived[0]->junkItem()->url()));
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(f.home() + "/" + kXcode + "DerivedData/ModuleCache.noindex/Foundation.pcm"));
}
