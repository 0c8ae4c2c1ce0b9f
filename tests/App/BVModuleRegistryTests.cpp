// The modules' descriptions against what the modules do: every task a module makes on a fixture
// home of either layout is one its description names, once, with a key of its own; every
// canned class a description lists comes back from a canned result file; the ignore lists are
// kept under the scanners the user databases already use.
#include <gtest/gtest.h>

#include <set>

#include "App/BVModuleRegistry.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVTemporaryFolder.h"

TEST(BVModuleDescriptions, EveryTaskAModuleMakesIsNamedOnce) {
    for (BVLayout layout : {BVLayout::linux, BVLayout::macos}) {
        BVJunkFixture fixture({}, layout);
        size_t made = 0;
        for (const auto& module : BVModuleDescriptions()) {
            std::set<std::string> identifiers, keys;
            for (const auto& task : module.tasks) {
                EXPECT_TRUE(identifiers.insert(task.identifier).second) << module.name << ": " << task.identifier << " twice";
                EXPECT_TRUE(keys.insert(task.key).second) << module.name << ": key " << task.key << " twice";
            }
            for (const auto& task : module.makeTasks(fixture.environment())) {
                ++made;
                EXPECT_TRUE(identifiers.count(task->identifier())) << module.name << " makes an unnamed task " << task->identifier();
            }
        }
        EXPECT_GT(made, 10u);
    }
}

TEST(BVModuleDescriptions, EveryCannedClassComesBackFromACannedResult) {
    BVJunkFixture fixture;  // the shared paths the decoders read
    BVModuleRegistry registry;
    BVRegisterModules(registry);
    BVTemporaryFolder folder;
    BVArray items;
    for (const auto& module : registry.modules())
        for (const auto& canned : module.cannedClasses)
            items.push_back(BVValue(BVDictionary{{"classname", BVValue(canned.name)},
                                                 {"url", BVValue(folder.path() + "/" + canned.name)},
                                                 {"size", BVValue(int64_t(7))}}));
    ASSERT_GE(items.size(), 2u);
    std::string path = folder.fileWithText(
        "canned.json", BVJSONCodec::encode(BVValue(BVDictionary{{"identifier", BVValue("canned")}, {"items", BVValue(items)}})));
    auto result = brk_scanResultFromJSONAtPath(path, *registry.cannedClasses());
    ASSERT_TRUE(result);
    auto decoded = result->items().value_or(std::vector<BVEntityPtr>{});
    ASSERT_EQ(decoded.size(), items.size());
    for (const auto& entity : decoded) EXPECT_EQ(entity->size(), 7u) << entity->className();
}

TEST(BVModuleDescriptions, IgnoreListsAreKeptUnderTheStoredScanners) {
    BVModuleRegistry registry;
    BVRegisterModules(registry);
    ASSERT_TRUE(registry.moduleNamed("media-library"));
    EXPECT_EQ(registry.moduleNamed("media-library")->scannerIdentifier, std::optional<BVScannerIdentifier>(1000005));
    ASSERT_TRUE(registry.moduleNamed("trash"));
    EXPECT_FALSE(registry.moduleNamed("trash")->scannerIdentifier);
}
