// Cache scanning on fixture trees: what a plain cache task offers and preselects, deep search,
// sandbox containers, and how the compound groups items across roots.
#include <gtest/gtest.h>

#include "KnowledgeBase/BVKnowledgeBaseTypes.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "SystemJunkModule/BVCacheScanTask.h"
#include "SystemJunkModule/BVCachesCompoundTask.h"
#include "SystemJunkModule/BVCachesContext.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {

// Every BVRule below carries this identifier so that it applies through f.handle(kUserCaches).
constexpr BVScannerIdentifier kUserCaches = 10;

// Each call builds a fresh user caches task over one folder with a new test file manager, the
// kUserCaches handle and a null last argument.
std::shared_ptr<BVCacheScanTask> userCachesTask(BVJunkFixture& f, const std::string& folder) {
    return std::make_shared<BVUserCachesScanTask>(folder, BVTestFileManager(), f.handle(kUserCaches), nullptr);
}

}  // namespace

TEST(BVCacheScanTask, OffersChildrenWithTheKnowledgeBasesVerdicts) {
    // Rules are one of each kind: black by full path, black by bare name, selection memory on pip,
    // and deep search on Google and on a vendor folder that holds only .DS_Store.
    BVJunkFixture f({BVRule(BVItemTypeBlack, "~/.cache/fontconfig", kUserCaches),
                     BVRule(BVItemTypeBlack, "com.apple.FontRegistry", kUserCaches),
                     BVRule(BVItemTypeSelectionMemory, "~/.cache/pip", kUserCaches),
                     BVRule(BVItemTypeDeepSearch, "Google", kUserCaches),
                     BVRule(BVItemTypeDeepSearch, "empty-vendor", kUserCaches)});
    std::string caches = f.home() + "/.cache";
    f.file(".cache/app/data", 5000);
    f.file(".cache/pip/wheel", 3000);
    f.file(".cache/fontconfig/cache-7", 100);          // black by path
    f.file(".cache/com.apple.FontRegistry/x", 100);    // black by name
    f.file(".cache/.DS_Store", 10);
    f.file(".cache/Google/Chrome/Default/Cache/a", 4000);
    f.file(".cache/Google/Earth/b", 2000);
    f.file(".cache/Google/.DS_Store", 10);
    f.file(".cache/empty-vendor/.DS_Store", 10);       // deep-searched, nothing left in it
    auto result = userCachesTask(f, caches)->scan();

    // Only Google, app and pip are offered: both black entries are dropped, .DS_Store is never an
    // item, and the deep-searched empty-vendor has nothing left once .DS_Store is skipped.
    EXPECT_EQ(BVItemTexts(result),
              (std::vector<std::string>{caches + "/Google", caches + "/app", caches + "/pip"}));
    auto items = *result->items();
    auto google = std::dynamic_pointer_cast<BVFileURLSequenceModel>(items[0]);
    ASSERT_TRUE(google);
    // Deep search offers Google as a sequence of its children, Chrome and Earth; Google's own
    // .DS_Store is not one of them.
    ASSERT_EQ(google->files().size(), 2u);
    EXPECT_EQ(BVEntityPath(google->files()[0]), caches + "/Google/Chrome");
    // Chrome's size must exceed the 4000 bytes of its one file, so more than that file's own bytes
    // are counted.
    EXPECT_GT(google->files()[0]->size(), 4000u);
    // app has no rule and is preselected.
    EXPECT_TRUE(items[1]->autoselected());
    EXPECT_FALSE(items[2]->autoselected());  // selection memory: offered, not preselected
    EXPECT_TRUE(items[2]->isIgnorable());
    // The selected total is Google's preselected part plus app; pip's bytes are left out because
    // it is not preselected.
    EXPECT_EQ(result->selectedSize(), google->autoselectedSize() + items[1]->size());
}

TEST(BVCacheScanTask, AbsentFolderAndCancellation) {
    BVJunkFixture f;
    f.file(".cache/app/data", 5000);
    auto cancelled = userCachesTask(f, f.home() + "/.cache");
    cancelled->progress()->cancel();
    // A task cancelled before scanning still returns an items list, just an empty one.
    EXPECT_TRUE(cancelled->scan()->items()->empty());
    // A compound cancelled before it starts runs none of its tasks.
    BVCachesCompoundTask compound("C", f.handle(kUserCaches), {userCachesTask(f, f.home() + "/.cache")}, {}, std::nullopt);
    compound.progress()->cancel();
    EXPECT_TRUE(compound.scan()->items()->empty());
    // A folder that does not exist and a task with no folder at all also give empty lists rather
    // than failures.
    EXPECT_TRUE(userCachesTask(f, f.home() + "/missing")->scan()->items()->empty());
    BVUserCachesScanTask noFolder(std::nullopt, BVTestFileManager(), f.handle(kUserCaches), nullptr);
    EXPECT_TRUE(noFolder.scan()->items()->empty());
}

TEST(BVCachesCompoundTask, GroupsByFolderNameAndContainerAcrossRoots) {
    // Both layouts run the same tree; only the caches folder inside a container differs,
    // Data/Library/Caches on macos and cache on linux.
    for (BVLayout layout : {BVLayout::macos, BVLayout::linux}) {
        BVJunkFixture f({BVRule(BVItemTypeBlack, "com.ignored.app", kUserCaches)});
        std::string home = f.home();
        std::string containerCaches = layout == BVLayout::macos ? "/Data/Library/Caches" : "/cache";
        f.file("user/com.shared.app/one", 3000);
        f.file("user/com.ignored.app/x", 3000);             // the whole group is on the ignore list
        f.file("darwin/com.shared.app/two", 3000);          // same name, other root: same group
        f.file("containers/org.box.App" + containerCaches + "/img/p", 3000);
        f.kb.folder.folder("home/containers/org.nocache.App/Data");  // no caches folder: no group
        f.file("dropbox/zero", 0);                          // a grouped item of size 0

        auto kb = f.handle(kUserCaches);
        auto fm = BVTestFileManager();
        // The three root tasks cover the plain, darwin and container caches; only the container
        // task is given the layout.
        std::vector<BVScanTaskPtr> tasks{
            std::make_shared<BVUserCachesScanTask>(home + "/user", fm, kb, nullptr),
            std::make_shared<BVDarwinUserCachesScanTask>(home + "/darwin", fm, kb, nullptr),
            std::make_shared<BVSandboxContainersCachesScanTask>(home + "/containers", fm, kb, nullptr, layout)};
        // A grouped task that reports a folder already offered, and an empty one.
        auto again = std::make_shared<BVUserCachesScanTask>(home + "/user/com.shared.app", fm, kb, nullptr);
        // dropbox holds only a zero-byte file.
        auto empty = std::make_shared<BVUserCachesScanTask>(home + "/dropbox", fm, kb, nullptr);
        // The extra named tasks are grouped with the rest, and the containers root is passed as
        // BVCachesContext takes it below.
        BVCachesCompoundTask compound("C", kb, tasks, {{"again", again}, {"empty", empty}}, home + "/containers");
        auto result = compound.scan();

        // Two groups remain: com.shared.app joins its user and darwin folders, and again's
        // re-offer of ~/user/com.shared.app adds no duplicate. The ignored group, the container
        // without caches and the empty dropbox task give nothing, while the container group's item
        // is the img folder inside its caches.
        EXPECT_EQ(BVGroupSummary(result, home),
                  (std::vector<std::string>{"com.shared.app: ~/user/com.shared.app ~/darwin/com.shared.app",
                                            "org.box.App: ~/containers/org.box.App" + containerCaches + "/img"}))
            << int(layout);
        // The group itself is not preselected, yet part of it is, since its preselected size is
        // above zero.
        EXPECT_FALSE(result->items()->at(0)->autoselected());
        EXPECT_GT(result->items()->at(0)->autoselectedSize(), 0u);
        EXPECT_TRUE(result->items()->at(0)->isIgnorable());
    }
}

TEST(BVCachesContext, GroupIdentifiers) {
    BVJunkFixture f;
    BVCachesContext context(f.handle(kUserCaches), std::string("/h/.var/app"));
    // Below the root, the identifier is the first component after it; the root itself has none.
    // "/h/.var/apps" shares the root's text but is treated as outside it, and both outside paths
    // yield their final component.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/h/.var/app/org.x.App/cache/a", "org.x.App"},
        {"/h/.var/app/org.x.App", "org.x.App"},
        {"/h/.var/app", std::nullopt},
        {"/h/.var/apps/thing", "thing"},
        {"/h/.cache/com.y", "com.y"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(context.groupIdentifier(path), expected) << path;
}

TEST(BVCacheScanTask, FoldersOfferedByAnotherTaskAreNotOfferedAgain) {
    BVJunkFixture f;
    std::string caches = f.home() + "/.cache";
    f.file(".cache/pip/http/a", 3000);                           // another task offers the folder
    f.file(".cache/com.example.ide/Downloads/tool.xip", 3000);   // ... or a folder inside this one
    f.file(".cache/com.example.ide/index/db", 2000);
    f.file(".cache/com.example.ide/Downloads2/x", 2000);
    auto task = userCachesTask(f, caches);
    // pip is excluded whole, while com.example.ide stays with its Downloads child removed.
    task->setFoldersOfferedElsewhere({caches + "/pip", caches + "/com.example.ide/Downloads"});
    auto result = task->scan();
    EXPECT_EQ(BVItemTexts(result), (std::vector<std::string>{caches + "/com.example.ide"}));
    auto ide = std::dynamic_pointer_cast<BVFileURLSequenceModel>(result->items()->at(0));
    ASSERT_TRUE(ide);
    std::vector<std::string> inside;
    for (const auto& file : ide->files()) inside.push_back(BVEntityPath(file));
    // Downloads2 is kept although its name begins with the excluded Downloads, so the exclusion
    // works by whole path components.
    EXPECT_EQ(inside, (std::vector<std::string>{caches + "/com.example.ide/Downloads2", caches + "/com.example.ide/index"}));
}
