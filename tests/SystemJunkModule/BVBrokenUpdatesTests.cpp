// Stale application updates on a macos-layout fixture: Java installer bundles, Chrome framework
// versions older than the one in use, Viber downloads not newer than the installed Viber.
#include <gtest/gtest.h>

#include "Foundation/Core/BVPlistCodec.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "SystemJunkModule/BVBrokenUpdatesScanTask.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Writes a bundle as nothing but Contents/Info.plist, encoded from the given keys; no executable
// or other bundle contents exist, so each fixture app is known only by these plist values.
void bundle(const BVTemporaryFolder& t, const std::string& relative, BVDictionary info) {
    t.fileWithText(relative + "/Contents/Info.plist", BVPlistCodec::encode(BVValue(std::move(info))));
}

}  // namespace

// The fixture holds one Java installer folder, Chrome in use at 120.0.6099.71 beside versions 119,
// 120 and 121, and Viber installed at 21.2 beside four download folders. Only the stale entries
// must come back, grouped by source in the order Java, Chrome, Viber.
TEST(BVBrokenUpdates, StaleUpdatesOfJavaChromeAndViberInSourceOrder) {
    BVTemporaryFolder removerHome;
    // The remover gets its own linux-layout paths under a separate temporary folder, apart from
    // the fixture tree that is snapshotted further down.
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    BVJunkFixture f({}, BVLayout::macos);
    const auto& t = f.kb.folder;
    std::string java = "home/Library/Application Support/Java";
    // Only this bundle carries the installer identifier. The folder expected back is its parent
    // "Java 8u351", not the .app itself, while Tool.app under Other has a different identifier and
    // is not offered.
    bundle(t, java + "/Java 8u351/JavaInstaller.app", {{"CFBundleIdentifier", BVValue("Oracle.MacJREInstaller")}});
    bundle(t, java + "/Other/Tool.app", {{"CFBundleIdentifier", BVValue("com.vendor.tool")}});
    t.symlink(java + "/Linked", t / (java + "/Java 8u351"));  // a link to an installer folder is not one
    std::string chrome = "root/Applications/Google Chrome.app";
    bundle(t, chrome, {{"CFBundleIdentifier", BVValue("com.google.Chrome")}, {"KSVersion", BVValue("120.0.6099.71")}});
    // Against the KSVersion 120.0.6099.71, only 119.0.6045.105 is older; the version in use and
    // the newer 121.0.1 stay.
    for (const char* v : {"119.0.6045.105", "120.0.6099.71", "121.0.1"}) t.file(chrome + "/Contents/Versions/" + v + "/blob", 4096);
    bundle(t, "root/Applications/Viber.app", {{"CFBundleIdentifier", BVValue("com.viber.osx")}, {"CFBundleShortVersionString", BVValue("21.2")}});
    std::string viber = "home/Library/Application Support/ViberPC";
    // Against the installed 21.2, 20.9.1 (older) and 21.2 (equal) are stale, 21.3.0 is newer and
    // kept, and "Settings" is not a version and never offered.
    for (const char* v : {"21.2", "21.3.0", "20.9.1", "Settings"}) t.file(viber + "/" + v + "/data", 4096);

    auto env = f.environment();
    auto sources = BVBrokenUpdateSources::standard(env.paths, env.fileManager,
                                                   std::make_shared<BVBundleSystemInfo>(env.paths, env.fileManager));
    BVBrokenApplicationsUpdatesScanTask task(env, sources);
    auto result = task.scan();
    // Viber's stale folders come back as 20.9.1 then 21.2.
    EXPECT_EQ(BVItemTexts(result), (std::vector<std::string>{t / (java + "/Java 8u351"),
                                                             t / (chrome + "/Contents/Versions/119.0.6045.105"),
                                                             t / (viber + "/20.9.1"), t / (viber + "/21.2")}));
    auto items = result->items().value_or(std::vector<BVEntityPtr>{});
    ASSERT_EQ(items.size(), 4u);
    auto first = std::dynamic_pointer_cast<BVBrokenUpdateModel>(items[0]);
    ASSERT_TRUE(first);
    // The Java item is described by its folder name, reports isPrefPane and is preselected.
    EXPECT_EQ(first->info().description(), "Java 8u351");
    EXPECT_TRUE(first->info().isPrefPane());
    EXPECT_TRUE(first->autoselected());
    // Chrome's old version waits for Chrome to quit; the others need nothing.
    auto chromeDependencies = items[1]->dependencies();
    // Exactly one dependency, naming the CFBundleIdentifier written into Chrome's Info.plist.
    ASSERT_EQ(chromeDependencies.size(), 1u);
    EXPECT_EQ(chromeDependencies[0]->applicationBundleID(), "com.google.Chrome");
    // items[2] is Viber's 20.9.1 folder.
    EXPECT_TRUE(items[2]->dependencies().empty());

    // Removing takes the update folders and nothing else.
    auto before = BVSnapshot(t.path());
    // Each removal must succeed on its own, and the item's description is printed when one does
    // not.
    for (const auto& item : items) EXPECT_EQ(item->remove(*remover)->state(), BVRemovalStateSucceeded) << item->description();
    auto changed = BVChangedPaths(before, BVSnapshot(t.path()));
    std::vector<std::string> expected;
    // Expected changes are every snapshotted path equal to an item's path or below it; rfind at
    // position 0 is a starts-with test, and the added "/" keeps a sibling such as ".../21.2x" from
    // matching ".../21.2".
    for (const auto& item : items)
        for (const auto& [path, _] : before)
            if (path == BVEntityPath(item) || path.rfind(BVEntityPath(item) + "/", 0) == 0) expected.push_back(path);
    // expected is gathered item by item, so it is sorted before being compared with the changed
    // paths.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
}

TEST(BVBrokenUpdates, TheLinuxLayoutHasNoSources) {
    BVJunkFixture f;
    auto env = f.environment();
    // With the default fixture and a null system info, standard yields no sources at all.
    EXPECT_TRUE(BVBrokenUpdateSources::standard(env.paths, env.fileManager, nullptr).empty());
}
