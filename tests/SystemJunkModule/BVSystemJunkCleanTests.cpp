// The module's own tasks on a fixture home and root, cleaned through the clean queue: what was
// offered is gone (logs emptied in place), what was not offered stays, and the report adds up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KnowledgeBase/BVKnowledgeBaseTypes.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVCleanQueue.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include "SystemJunkModule/BVPackageArchivesModel.h"
#include "SystemJunkModule/BVSystemJunkModule.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVMainQueueWaiter.h"
#include "tests/fixtures/BVTestRemover.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"

TEST(BVSystemJunkClean, CleansWhatTheScanOfferedThroughTheCleanQueue) {
    BVJunkFixture f({BVRule(BVItemTypeBlack, "com.apple.FontRegistry", 10)}, BVLayout::macos);
    std::string home = f.home(), root = f.root();
    f.file("Library/Caches/com.example.app/blobs/1", 40000);
    f.file("Library/Caches/com.apple.FontRegistry/db", 40000);  // never offered
    f.file("Library/Containers/com.example.box/Data/Library/Caches/img/p", 30000);
    f.file("Library/Logs/App/today.log", 20000);
    f.file("Library/Logs/App/old.gz", 20000);
    f.file("Library/Logs/small.log", 100);  // under the threshold
    f.kb.folder.file("root/Library/Caches/com.example.daemon/c", 30000);
    f.kb.folder.file("root/Library/Logs/install.log", 30000);

    std::vector<BVEntityPtr> offered;
    std::vector<std::string> identifiers;
    for (const auto& task : BVSystemJunkModule::scanTasks(f.environment())) {
        identifiers.push_back(task->identifier());
        for (const auto& item : task->scan()->items().value_or(std::vector<BVEntityPtr>{})) offered.push_back(item);
    }
    EXPECT_EQ(identifiers, (std::vector<std::string>{"BVSystemJunkScanIdentifierDocumentVersions",
                                                     "BVSystemJunkScanIdentifierSystemLanguages", "BVSystemJunkScanIdentifierXcodeJunk", "BVSystemJunkScanIdentifierBrokenStartupItems",
                                                     "BVSystemJunkScanIdentifierUnusedDiskImages", "BVSystemJunkScanIdentifierPhotoSyncCaches",
                                                     "BVSystemJunkScanIdentifierUserLogsCompound", "BVSystemJunkScanIdentifierSystemLogsCompound",
                                                     "BVSystemJunkScanIdentifierBrokenPreferences",
                                                     "BVSystemJunkScanIdentifierBrokenApplicationsUpdates",
                                                     "BVSystemJunkScanIdentifierApplicationLanguages",
                                                     "BVSystemJunkScanIdentifierSystemCachesCompound",
                                                     "BVSystemJunkScanIdentifierUserCachesCompound"}));
    ASSERT_EQ(offered.size(), 5u);  // two logs, three cache groups
    uint64_t offeredSize = 0;
    for (const auto& e : offered) offeredSize += e->size();

    BVAgentEnvironment env;
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    auto performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
    ASSERT_TRUE(performer);
    auto queue = BVCleanQueue::create(BVTestRemover(f.environment().paths, performer));
    BVCleanTaskResultPtr result;
    bool finished = false;
    queue->onTaskFinish([&](const BVCleanTaskPtr&, const BVCleanTaskResultPtr& r) { result = r; });
    queue->onQueueFinish([&](BVCleanQueue&) { finished = true; });
    queue->addTasks({std::make_shared<BVModelCleanTask>(offered)});
    ASSERT_TRUE(BVRunMainQueueUntil([&] { return finished; }));

    ASSERT_TRUE(result);
    EXPECT_EQ(result->state(), uint64_t(BVRemovalStateSucceeded));
    // Everything offered went, but the log folder itself, which stays emptied.
    EXPECT_EQ(result->cleanedSize(), offeredSize - BVAllocatedBytes(home + "/Library/Logs/App"));
    struct stat st {};
    for (const std::string& gone : {home + "/Library/Caches/com.example.app", home + "/Library/Logs/App/old.gz",
                                   home + "/Library/Containers/com.example.box/Data/Library/Caches/img",
                                   root + "/Library/Caches/com.example.daemon"})
        EXPECT_NE(lstat(gone.c_str(), &st), 0) << gone;
    for (const std::string& emptied : {home + "/Library/Logs/App/today.log", root + "/Library/Logs/install.log"}) {
        ASSERT_EQ(stat(emptied.c_str(), &st), 0) << emptied;
        EXPECT_EQ(st.st_size, 0) << emptied;
    }
    for (const std::string& kept : {home + "/Library/Caches/com.apple.FontRegistry/db", home + "/Library/Logs/small.log",
                                   home + "/Library/Containers/com.example.box/Data/Library/Caches"})
        EXPECT_EQ(stat(kept.c_str(), &st), 0) << kept;
}

namespace {

// apt's archives folder as the live system has it: two downloaded packages, apt's lock and its
// download folder. The group lists the two packages, as the scan offers them.
struct PackageArchives {
    explicit PackageArchives(const BVTemporaryFolder& folder) : root(folder / "root") {
        for (const char* name : {"tool_1.0_amd64.deb", "lib_2.1_amd64.deb"}) debs.push_back(folder.file(std::string("root/var/cache/apt/archives/") + name, 20000));
        folder.file("root/var/cache/apt/archives/lock", 0);
        folder.file("root/var/cache/apt/archives/partial/next_3.0_amd64.deb", 10000);
    }
    std::shared_ptr<BVPackageArchivesModel> group() const {
        auto model = std::make_shared<BVPackageArchivesModel>(archives, false);
        for (const auto& deb : debs) {
            auto file = BVFileModel::modelWithPath(deb, 20000, false);
            model->addChild(file);
        }
        return model;
    }
    std::string root;
    std::string archives = root + "/var/cache/apt/archives";
    std::vector<std::string> debs;
};

}  // namespace

TEST(BVPackageArchives, TakenWholeTheyAreLeftToTheAgentWhichEmptiesOnlyTheLiveSystems) {
    // The agent serves a fixture root, where apt-get clean would not empty these archives: the
    // group asks it (not the file remover) and carries its refusal; nothing is removed.
    BVAgentEnvironment env;
    env.install(::getuid());
    env.startInstalledAgent();
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    auto performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
    ASSERT_TRUE(performer && performer->isAuthorized());
    PackageArchives apt(env.folder());
    auto paths = std::make_shared<const BVPaths>(BVLayout::linux, env.folder() / "home", apt.root);
    auto remover = BVTestRemover(paths, performer);
    auto before = BVSnapshot(apt.root);

    auto result = apt.group()->remove(*remover);
    ASSERT_TRUE(result->error());
    EXPECT_EQ(result->error()->domain(), BVPrivilegedAgentErrorDomain);
    EXPECT_EQ(result->error()->code(), BVPrivilegedAgentErrorUnsupported);
    EXPECT_NE(result->error()->localizedDescription().find("apt-get clean"), std::string::npos);
    EXPECT_EQ(result->size(), 0u);
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(apt.root)), std::vector<std::string>{});
}

TEST(BVPackageArchives, FilesGoOneByOneWhenTheGroupIsNotAllAptWouldRemove) {
    // Whenever apt-get clean would take more than the group lists, or the clean keeps something
    // in the folder, the listed packages go one by one and everything else stays. The performer
    // may not ask for rights: a request to the agent would fail and leave the packages.
    struct Case {
        const char* name;
        bool withPerformer;
        const char* unlisted;   // a package in the folder the group does not list (an ignored one)
        const char* keptInside; // a path the clean keeps, relative to the archives
    };
    const std::vector<Case> cases = {
        {"a package the user keeps is not listed", true, "kept_4.0_amd64.deb", nullptr},
        {"the clean keeps a path inside the folder", true, nullptr, "partial"},
        {"no agent", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        BVAgentEnvironment env;
        auto script = std::make_shared<BVScriptedAuthorization::Script>();
        auto performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
        ASSERT_TRUE(performer);
        performer->setShouldAskForAuthorization(false);
        PackageArchives apt(env.folder());
        if (c.unlisted) env.folder().file(std::string("root/var/cache/apt/archives/") + c.unlisted, 5000);
        auto paths = std::make_shared<const BVPaths>(BVLayout::linux, env.folder() / "home", apt.root);
        auto guard = c.keptInside ? std::make_shared<BVRemovalGuard>(BVKeepRule({apt.archives + "/" + c.keptInside}, {})) : nullptr;
        auto remover = BVTestRemover(paths, c.withPerformer ? performer : nullptr, nullptr, guard);
        auto before = BVSnapshot(apt.root);

        auto result = apt.group()->remove(*remover);
        EXPECT_FALSE(result->error()) << c.name;
        EXPECT_EQ(result->state(), uint64_t(BVRemovalStateSucceeded)) << c.name;
        std::vector<std::string> gone;
        for (const auto& deb : apt.debs) gone.push_back(deb.substr(apt.root.size() + 1));
        std::sort(gone.begin(), gone.end());
        auto changed = BVChangedPaths(before, BVSnapshot(apt.root));
        for (auto& p : changed)
            if (p.rfind(apt.root + "/", 0) == 0) p = p.substr(apt.root.size() + 1);
        EXPECT_EQ(changed, gone) << c.name;
    }
}
