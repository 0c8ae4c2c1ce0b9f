// What scans ask the privileged agent, and only that: the reader over a performer answers from
// the agent without ever asking for rights, and the scans that use one (item sizes, the logs,
// the broken start-up items' programs) ask it only when it is authorised already and only what
// the user cannot see for themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "PrivilegedOperationsPerformer/BVPerformerPrivilegedReader.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "SystemJunkModule/BVBrokenStartupItemsScanTasks.h"
#include "SystemJunkModule/BVLogsScanTask.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVFakePrivilegedReader.h"
#include "tests/fixtures/BVStartupFakes.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVUnprivileged.h"

TEST(BVPerformerPrivilegedReader, AnswersFromTheAgentAndNeverAsksForRights) {
    EXPECT_EQ(BVPerformerPrivilegedReader::make(nullptr), nullptr);

    // Not installed: not authorised, and nobody was asked for administrator rights.
    BVAgentEnvironment absent;
    auto noRights = std::make_shared<BVScriptedAuthorization::Script>();
    auto refused = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(noRights), absent.configuration());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(BVPerformerPrivilegedReader::make(refused)->isAuthorized());
    {
        BVLockGuard lock(noRights->mutex);
        EXPECT_TRUE(noRights->rightsAsked.empty());
        EXPECT_TRUE(noRights->runs.empty());
    }

    BVAgentEnvironment env;
    env.install(::getuid());
    env.startInstalledAgent();
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    auto performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
    ASSERT_TRUE(performer);
    auto reader = BVPerformerPrivilegedReader::make(performer);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isAuthorized());
    std::string cache = env.folder().folder("root/var/cache/app");
    env.folder().file("root/var/cache/app/data", 50000);
    EXPECT_TRUE(reader->fileExistsAtPath(cache + "/data"));
    EXPECT_FALSE(reader->fileExistsAtPath(cache + "/gone"));
    EXPECT_EQ(reader->sizeOfItemAtPath(cache, nullptr), BVTestFileManager()->itemSizeAtPath(cache));
    EXPECT_GE(reader->sizeOfItemAtPath(cache, nullptr), 50000u);
    EXPECT_EQ(reader->sizeOfItemAtPath(cache + "/gone", nullptr), 0u);
    {
        BVLockGuard lock(script->mutex);
        EXPECT_TRUE(script->rightsAsked.empty());
    }
}

TEST(BVSystemJunkItemSize, OnlyWhatTheUserCannotReadIsMeasuredByAnAlreadyAuthorisedAgent) {
    BVJunkFixture f;
    std::string readable = f.kb.folder.folder("home/readable");
    f.file("readable/data", 30000);
    // The user measures what it cannot read as nothing only where nothing is allocated to it
    // (an unreadable folder still shows its own blocks): an empty file it may not read.
    std::string locked = f.kb.folder.file("home/locked", 0);
    std::string gone = f.home() + "/gone";
    auto fileManager = f.environment().fileManager;
    auto checks = [&] {
        BV_CHILD_CHECK(::chmod(locked.c_str(), 0) == 0);
        struct Case {
            std::string path;
            bool withReader;
            bool authorized;
            std::optional<uint64_t> expected;  // none: the size on disk, as the user measures it
            bool asked;
        };
        const std::vector<Case> cases = {
            {readable, true, true, std::nullopt, false},
            {locked, true, true, 777777, true},         // the agent does
            {locked, true, false, 0, false},            // not authorised: not asked
            {locked, false, false, 0, false},           // no agent
            {gone, true, true, 0, false},               // nothing there to measure
        };
        for (const auto& c : cases) {
            auto fake = std::make_shared<BVFakePrivilegedReader>();
            fake->authorized = c.authorized;
            fake->sizes[locked] = 777777;
            uint64_t size = BVSystemJunk::itemSize(*fileManager, c.path, c.withReader ? fake : nullptr, nullptr);
            BV_CHILD_CHECK(size == c.expected.value_or(BVTestFileManager()->itemSizeAtPath(c.path)));
            BV_CHILD_CHECK(size != 0 || c.expected == 0u);
            BV_CHILD_CHECK(fake->asked() == (c.asked ? std::vector<std::string>{"size " + c.path} : std::vector<std::string>{}));
        }
    };
    BV_EXPECT_UNPRIVILEGED(std::string(f.kb.folder.path()), checks());
}

TEST(BVLogsScanTask, AnAuthorisedAgentSizesEveryLogAndAnUnauthorisedOneIsNotAsked) {
    BVJunkFixture f;
    std::string log = f.file("logs/app.log", 20000);
    auto paths = std::make_shared<const BVPaths>(BVLayout::linux, f.home());
    auto provider = std::make_shared<BVFolderLogsProvider>(f.home() + "/logs", paths, BVTestFileManager());
    for (bool authorized : {true, false}) {
        auto fake = std::make_shared<BVFakePrivilegedReader>();
        fake->authorized = authorized;
        fake->sizes[log] = 123456789;
        auto result = std::make_shared<BVLogsScanTask>("T", f.handle(BVScannerUserLogs), provider, nullptr, fake, nullptr, paths,
                                                       BVTestFileManager(paths))->scan();
        ASSERT_EQ(BVItemTexts(result), (std::vector<std::string>{log})) << authorized;
        EXPECT_EQ(result->items()->at(0)->size(), authorized ? 123456789u : BVTestFileManager()->itemSizeAtPath(log)) << authorized;
        EXPECT_EQ(fake->asked(), authorized ? std::vector<std::string>{"size " + log} : std::vector<std::string>{});
    }
}

TEST(BVBrokenLaunchdAgentsItemsScanTask, AProgramTheUserCannotLookForIsLookedForByAnAuthorisedAgent) {
    BVJunkFixture f;
    std::string locked = f.kb.folder.folder("root/opt/locked");
    f.kb.folder.fileWithText("root/opt/locked/tool", "#!/bin/sh\n");
    auto knowledgeBase = f.handle(BVScannerBrokenLoginItems);
    auto paths = f.environment().paths;
    BVFakeStartupServices fakes;
    auto services = fakes.services();
    auto checks = [&] {
        BV_CHILD_CHECK(::chmod(locked.c_str(), 0) == 0);
        struct Case {
            const char* program;
            bool withReader;
            bool authorized;
            bool seen;    // the agent sees the program
            bool broken;
            bool asked;
        };
        const std::vector<Case> cases = {
            {"/opt/locked/tool", true, true, true, false, true},
            {"/opt/locked/tool", true, true, false, true, true},
            {"/opt/locked/tool", true, false, false, false, false},  // unasked, it counts as there
            {"/opt/locked/tool", false, false, false, false, false},
            {"/opt/absent", true, true, true, true, false},  // the user can look: the agent is not asked
        };
        for (const auto& c : cases) {
            auto fake = std::make_shared<BVFakePrivilegedReader>();
            fake->authorized = c.authorized;
            std::string onDisk = f.root() + c.program;
            if (c.seen) fake->existing.insert(onDisk);
            BVBrokenLaunchdAgentsItemsScanTask task(services, knowledgeBase, paths, BVTestFileManager(paths), c.withReader ? fake : nullptr);
            BV_CHILD_CHECK(task.isBroken(BVValue(BVDictionary{{"Program", BVValue(std::string(c.program))}})) == c.broken);
            BV_CHILD_CHECK(fake->asked() == (c.asked ? std::vector<std::string>{"exists " + onDisk} : std::vector<std::string>{}));
        }
    };
    BV_EXPECT_UNPRIVILEGED(std::string(f.kb.folder.path()), checks());
}
