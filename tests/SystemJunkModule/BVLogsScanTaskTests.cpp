// Log scanning and log removal on fixture trees: the size threshold, the quarantine stores,
// the system stores and their compound, emptying logs in place, and the privileged stores'
// removal without authorisation.
#include <gtest/gtest.h>

#include "tests/fixtures/BVFaultInjectingFileManager.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Foundation/Core/BVSystemVersion.h"
#include "KnowledgeBase/BVKnowledgeBaseTypes.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "SystemJunkModule/BVLogRotation.h"
#include "SystemJunkModule/BVLogsScanTask.h"
#include "SystemJunkModule/BVSystemLogModels.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"

namespace {

constexpr BVScannerIdentifier kSystemLogs = 26;
constexpr BVScannerIdentifier kUserLogs = 27;

// Builds a user-logs scan task named "T" over the given provider and predicate, with two null
// collaborators. The file manager is made from paths before paths is moved into the constructor.
// Built inside the argument list, the unspecified evaluation order could hand it an already
// moved-from pointer.
std::shared_ptr<BVLogsScanTask> task(BVJunkFixture& f, BVLogsPathsProviderPtr provider, BVPredicatePtr predicate,
                                     std::shared_ptr<const BVPaths> paths, BVScannerIdentifier scanner = kUserLogs) {
    auto files = BVTestFileManager(paths);
    return std::make_shared<BVLogsScanTask>("T", f.handle(scanner), std::move(provider), nullptr, nullptr, std::move(predicate),
                                            std::move(paths), std::move(files));
}

}  // namespace

// Seven entries go in and three come out. small.log (two blocks) and tiny.txt are under the
// threshold. .DS_Store is dropped despite its size, and ignored.log is dropped by its black rule.
// The App folder is offered as one entry.
TEST(BVLogsScanTask, OffersLogsLargerThanTenKilobytes) {
    BVJunkFixture f({BVRule(BVItemTypeBlack, "~/logs/ignored.log", kUserLogs),
                     BVRule(BVItemTypeSelectionMemory, "~/logs/remembered.log", kUserLogs)});
    // The threshold is on the space an entry occupies, as every size here is: two 4 KiB blocks
    // stay under it, a 10241-byte file (three blocks) is over it.
    f.file("logs/small.log", 8192);
    f.file("logs/tiny.txt", 10);
    f.file("logs/big.log", 10241);
    f.file("logs/.DS_Store", 20000);
    f.file("logs/ignored.log", 20000);
    f.file("logs/remembered.log", 20000);
    f.file("logs/App/a.log", 20000);
    auto paths = std::make_shared<const BVPaths>(BVLayout::linux, f.home());
    auto provider = std::make_shared<BVFolderLogsProvider>(f.home() + "/logs", paths, BVTestFileManager());
    // The size filter is built on a file manager bound to the same paths as the task, so both
    // measure entries the same way.
    auto result = task(f, provider, BVLogsScanTask::sizeFilter(BVTestFileManager(paths)), paths)->scan();
    std::string logs = f.home() + "/logs/";
    // Items come back in path order, so index 1 is big.log and index 2 is remembered.log.
    EXPECT_EQ(BVItemTexts(result), (std::vector<std::string>{logs + "App", logs + "big.log", logs + "remembered.log"}));
    // big.log has no rule and is preselected. remembered.log matches a selection-memory rule, so
    // it is offered unselected and marked ignorable.
    EXPECT_TRUE(result->items()->at(1)->autoselected());
    EXPECT_FALSE(result->items()->at(2)->autoselected());
    EXPECT_TRUE(result->items()->at(2)->isIgnorable());
}

// The same scan runs twice on one fixture, before and after the V2 store is created. Both stores
// use the macOS layout's preferences folder under the fixture home.
TEST(BVLogsScanTask, QuarantineStoresAreOfferedOnlyWhenPresentAndNotEmpty) {
    BVJunkFixture f;
    auto paths = std::make_shared<const BVPaths>(BVLayout::macos, f.home());
    std::string v2 = f.home() + "/Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2";
    f.file("Library/Preferences/com.apple.LaunchServices.QuarantineEvents", 0);  // empty
    auto scan = [&] { return task(f, std::make_shared<BVQuarantineLogsProvider>(paths), BVLogsScanTask::quarantineFilter(BVTestFileManager(paths)), paths)->scan(); };
    // Only the zero-byte store exists here, and the quarantine filter rejects it, so nothing is
    // offered.
    EXPECT_TRUE(scan()->items()->empty());
    f.file("Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2", 3000);
    auto result = scan();
    // Once the 3000-byte V2 store exists, only it is offered; the still-empty older store stays
    // out.
    ASSERT_EQ(BVItemTexts(result), std::vector<std::string>{v2});
    // Each quarantine entry must come back as a log model whose item carries the quarantine type,
    // not as a plain file entry.
    auto model = std::dynamic_pointer_cast<BVLogModel>(result->items()->at(0));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->logItem()->type(), uint64_t(BVLogItemTypeQuarantine));
    // The linux layout has no quarantine store.
    EXPECT_TRUE(BVQuarantine(std::make_shared<const BVPaths>(BVLayout::linux, f.home())).downloadsLogsURLs().empty());
}

TEST(BVLogsScanTask, LinuxJournalIsTheDiagnosticsStoreNotAPlainLog) {
    BVJunkFixture f;
    std::string root = f.kb.folder.folder("root");
    // The third argument moves the system root into the fixture, so /var/log resolves under root
    // rather than on the host.
    auto paths = std::make_shared<const BVPaths>(BVLayout::linux, f.home(), root);
    f.kb.folder.file("root/var/log/journal/abc/system.journal", 50000);
    f.kb.folder.file("root/var/log/syslog", 50000);
    // The local provider walks root/var/log with the size filter. It still leaves out the journal
    // folder, although the journal file inside is 50000 bytes and well over the threshold.
    auto local = task(f, BVFolderLogsProvider::localLogsProvider(paths, BVTestFileManager()), BVLogsScanTask::sizeFilter(BVTestFileManager(paths)), paths, kSystemLogs);
    EXPECT_EQ(BVItemTexts(local->scan()), std::vector<std::string>{root + "/var/log/syslog"});

    // This task gets a unified-log model factory and no predicate, so whatever the diagnostics
    // provider lists becomes a store model without size filtering.
    auto diagnostics = std::make_shared<BVLogsScanTask>("D", f.handle(kSystemLogs), BVStoreLogsProvider::diagnosticLogsProvider(*paths),
                                                        std::make_shared<BVUnifiedLogModelFactory>(), nullptr, nullptr, paths,
                                                        BVTestFileManager(paths));
    auto result = diagnostics->scan();
    // The journal is offered as one folder entry, not as its individual journal files.
    ASSERT_EQ(BVItemTexts(result), std::vector<std::string>{root + "/var/log/journal"});
    auto store = std::dynamic_pointer_cast<BVUnifiedLogModel>(result->items()->at(0));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->logItem()->type(), uint64_t(BVLogItemTypeDiagnostics));
    // The store's size is at least the 50000 bytes of the one journal file inside it.
    EXPECT_GE(store->size(), 50000u);
    // No Apple System Log store on linux: nothing to offer.
    std::vector<std::string> none;
    // scanningPaths reports success while adding no paths, so a missing store is not an error.
    EXPECT_TRUE(BVStoreLogsProvider::appleLogsProvider(*paths)->scanningPaths(none, nullptr));
    EXPECT_TRUE(none.empty());
}

TEST(BVSystemLogsScanTask, DiagnosticsJoinFromTenTwelve) {
    BVJunkFixture f;
    // On 10.11 the compound keeps two of the three tasks; from 10.12 it keeps all three.
    for (auto [minor, count] : {std::pair{11, 2u}, std::pair{12, 3u}}) {
        // The system version is a process-wide override. It must be reset after the loop or later
        // tests would see 10.12.
        BVSystemVersion::setCurrent({10, minor, 0});
        const auto& env = f.environment();
        auto compound = BVSystemLogsScanTask::taskWithTasks(BVLogsScanTask::systemLogsScanTask(env), BVLogsScanTask::appleLogsScanTask(env),
                                                            BVLogsScanTask::diagnosticLogsScanTask(env));
        // EXPECT does not abort the test, so a mismatch still reaches resetCurrent below.
        EXPECT_EQ(compound->tasks().size(), count) << minor;
    }
    BVSystemVersion::resetCurrent();
    // Without an override, the default compound task carries the compound identifier.
    EXPECT_EQ(BVSystemLogsScanTask::task(f.environment())->identifier(), "BVSystemJunkScanIdentifierSystemLogsCompound");
    // The user-logs compound holds three subtasks in a fixed order: user, sandbox, then quarantine
    // logs.
    auto user = BVUserLogsScanTask::task(f.environment());
    std::vector<std::string> identifiers;
    for (const auto& t : user->tasks()) identifiers.push_back(t->identifier());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"BVSystemJunkScanIdentifierUserLogs", "BVSystemJunkScanIdentifierSandboxLogs",
                                                     "BVSystemJunkScanIdentifierQuarantineLogs"}));
}

// Shared setup for removal tests: a linux layout rooted at the fixture home and a test remover
// bound to it.
class BVLogRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        paths = std::make_shared<const BVPaths>(BVLayout::linux, f.home());
        remover = BVTestRemover(paths);
    }
    // Wraps a path in a log model with the given listed size, which defaults to 1. The file
    // manager shares the fixture's paths.
    std::shared_ptr<BVLogModel> model(const std::string& path, uint64_t size = 1) {
        auto m = std::make_shared<BVLogModel>(std::make_shared<BVLogItem>(path, *paths, std::vector<std::string>{}), size, true,
                                              BVTestFileManager(paths));
        return m;
    }
    BVJunkFixture f;
    std::shared_ptr<const BVPaths> paths;
    BVFileRemoverPtr remover;
};

// Five entries of 30000 bytes each. Plain-text logs are emptied, whatever the case of their
// extension. Compressed logs, crash reports and folders are deleted.
TEST_F(BVLogRemovalTest, EmptiesTextLogsInPlaceAndRemovesTheRest) {
    std::string app = f.home() + "/logs/App";
    f.file("logs/App/today.log", 30000);
    f.file("logs/App/NOTES.TXT", 30000);
    f.file("logs/App/old.log.gz", 30000);
    f.file("logs/App/crash.ips", 30000);
    f.file("logs/App/archive.log/inner", 30000);  // a folder named like a log: removed as a whole
    // The expected size is measured before removal: the whole folder minus the folder entry's own
    // allocation, since the folder itself is kept.
    uint64_t freed = BVTestFileManager(paths)->itemSizeAtPath(app) - BVAllocatedBytes(app);
    // The listed size of 150000 is deliberately different from what is freed, so the check below
    // proves the result reports measured bytes.
    auto result = model(app, 150000)->remove(*remover);
    EXPECT_EQ(result->state(), uint64_t(BVRemovalStateSucceeded));
    EXPECT_EQ(result->size(), freed);  // what really went, not the listed size
    struct stat st {};
    ASSERT_EQ(stat((app + "/today.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(stat((app + "/NOTES.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // lstat is used so that a leftover link at any of these names would still count as present.
    for (const char* gone : {"/old.log.gz", "/crash.ips", "/archive.log"}) EXPECT_NE(lstat((app + gone).c_str(), &st), 0) << gone;
    EXPECT_EQ(stat(app.c_str(), &st), 0);  // the folder stays

    // A single file; a path that is gone counts as removed.
    std::string single = f.file("logs/single.txt", 20000);
    EXPECT_EQ(model(single)->remove(*remover)->state(), uint64_t(BVRemovalStateSucceeded));
    ASSERT_EQ(stat(single.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The path never existed, yet removal still reports success.
    EXPECT_EQ(model(f.home() + "/logs/never-there.log")->remove(*remover)->state(), uint64_t(BVRemovalStateSucceeded));
}

// A program goes on writing into a file it holds open: such a file is emptied whatever its name,
// alone or inside a folder of logs, so its name and inode stay where the program writes.
TEST_F(BVLogRemovalTest, FilesHeldOpenAreEmptiedNeverDeleted) {
    std::string app = f.home() + "/logs/App";
    std::string open = f.file("logs/App/events.jsonl", 30000);
    std::string closed = f.file("logs/App/events.0.jsonl", 30000);
    std::string single = f.file("logs/daemon.out", 30000);
    // Both descriptors stay open across the removals and are closed only at the end of the test.
    int holdOpen = ::open(open.c_str(), O_WRONLY | O_APPEND);
    int holdSingle = ::open(single.c_str(), O_RDONLY);
    ASSERT_GE(holdOpen, 0);
    ASSERT_GE(holdSingle, 0);
    struct stat was {}, st {};
    ASSERT_EQ(stat(open.c_str(), &was), 0);
    EXPECT_EQ(model(app)->remove(*remover)->state(), uint64_t(BVRemovalStateSucceeded));
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    // The same inode with size zero shows the file was truncated in place, not deleted and
    // recreated.
    EXPECT_EQ(st.st_ino, was.st_ino);
    EXPECT_EQ(st.st_size, 0);
    // Its closed sibling with the same kind of name is deleted outright, so the open descriptor
    // alone decides the outcome.
    EXPECT_NE(lstat(closed.c_str(), &st), 0);
    EXPECT_EQ(model(single)->remove(*remover)->state(), uint64_t(BVRemovalStateSucceeded));
    ASSERT_EQ(stat(single.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ::close(holdOpen);
    ::close(holdSingle);
}

// Numeric suffixes, compression extensions, ".old" and 8- or 10-digit date stamps mark a rotated
// copy. A bare four-digit year, dotted numbers, a lone extension and the "backup-" case do not.
TEST(BVLogRotation, TellsRotatedCopiesFromCurrentLogs) {
    struct Case {
        const char* name;
        bool rotated;
    } cases[] = {
        {"syslog", false},          {"syslog.1", true},          {"syslog.2.gz", true},       {"dpkg.log.12", true},
        {"kern.log", false},        {"Xorg.0.log", false},       {"Xorg.0.log.old", true},    {"messages-20250101", true},
        {"messages-2025010112", true}, {"app-20250101.log", true}, {"app-2025.log", false},    {"log.192.168.1.5", false},
        {"eipp.log.xz", true},      {"trace.zst", true},         {"error.log.bz2", true},     {"access_log", false},
        {"php8.2-fpm.log", false},  {".gz", false},              {"backup-12345678", false},  {"fontconfig.log", false},
    };
    // The name is streamed with each expectation, so a failure shows which case broke.
    for (const auto& c : cases) EXPECT_EQ(BVLogRotation::isRotatedName(c.name), c.rotated) << c.name;
}

// The two removable files are named to sort before and after the failing entries. This shows
// removal goes on past each failure.
TEST_F(BVLogRemovalTest, FailuresInsideAFolderAreGatheredAndTheRestStillGoes) {
    std::string app = f.home() + "/logs/App";
    // Allocated bytes are taken before removal; once the files are gone they can no longer be
    // measured.
    uint64_t removable = BVAllocatedBytes(f.file("logs/App/a-removable.gz", 30000));
    f.file("logs/App/locked/keep", 30000);
    f.file("logs/App/readonly.log", 30000);
    removable += BVAllocatedBytes(f.file("logs/App/z-removable.gz", 30000));
    // Faults are injected into a wrapper around the test file manager. The model and the remover
    // both get this wrapper, so every operation passes through the injected failures.
    auto fm = std::make_shared<BVFaultInjectingFileManager>(BVTestFileManager());
    fm->fail(BVFaultInjectingFileManager::Operation::Remove, app + "/locked", EACCES);
    fm->fail(BVFaultInjectingFileManager::Operation::Empty, app + "/readonly.log", EACCES);
    // The listed size of 120000 does not match the bytes actually freed.
    auto logs = std::make_shared<BVLogModel>(std::make_shared<BVLogItem>(app, *paths, std::vector<std::string>{}), 120000, true, fm);
    auto result = logs->remove(*BVTestRemover(paths, nullptr, fm));
    ASSERT_TRUE(result->error());
    EXPECT_EQ(result->error()->domain(), BVFolderModelErrorDomain);
    EXPECT_EQ(result->error()->code(), BVFolderModelErrorContents);
    // The folder-level error gathers one nested error per failed entry, in walk order. The locked
    // folder's removal comes first, then readonly.log's truncation.
    const auto& errors = result->error()->userInfo().at(BVFolderContentErrorsKey).arrayValue();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0]["domain"].stringValue(), BVLogModelDomain);
    EXPECT_EQ(errors[0]["code"].int64Value(), BVLogModelErrorRemove);
    EXPECT_EQ(errors[1]["code"].int64Value(), BVLogModelErrorTruncate);
    EXPECT_EQ(result->state(), uint64_t(BVRemovalStateFailed));
    // Only the two deleted files count. The locked folder and the file that failed to empty add
    // nothing.
    EXPECT_EQ(result->size(), removable);  // what the others gave back
    struct stat st {};
    EXPECT_NE(stat((app + "/a-removable.gz").c_str(), &st), 0);
    EXPECT_NE(stat((app + "/z-removable.gz").c_str(), &st), 0);
    EXPECT_EQ(stat((app + "/locked/keep").c_str(), &st), 0);
    ASSERT_EQ(stat((app + "/readonly.log").c_str(), &st), 0);
    // readonly.log's truncation failed, so it keeps all 30000 bytes.
    EXPECT_EQ(st.st_size, 30000);
}

TEST_F(BVLogRemovalTest, SystemStoresWithoutAuthorisationFailNamingTheStore) {
    BVAgentEnvironment env;
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    // The performer is built from a scripted authorization and the agent environment's
    // configuration. No agent is installed here.
    auto performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
    ASSERT_TRUE(performer);
    performer->setShouldAskForAuthorization(false);  // as after a cancelled dialog
    auto item = [&](const std::string& name) { return std::make_shared<BVLogItem>(f.home() + "/" + name, *paths, std::vector<std::string>{}); };
    auto files = BVTestFileManager(paths);
    struct Case {
        BVEntityPtr model;
        bool withAgent;  // the clean's remover has a performer (not authorised)
        const char* domain;
        const char* shown;
    };
    // The two stores that get the performer and the journal that gets none all fail the same way.
    // With or without an unauthorised performer, the result is NotAuthorized.
    const std::vector<Case> cases = {
        {std::make_shared<BVASLogModel>(item("asl"), 500, true, files), true, BVASLogModelDomain, "ASL"},
        {std::make_shared<BVUnifiedLogModel>(item("diagnostics"), 500, true, files), true, BVUnifiedLogModelDomain, "Diagnostics"},
        {std::make_shared<BVUnifiedLogModel>(item("journal"), 500, true, files), false, BVUnifiedLogModelDomain, "Journal"},
    };
    for (const auto& c : cases) {
        auto result = c.model->remove(*BVTestRemover(paths, c.withAgent ? performer : nullptr));
        ASSERT_TRUE(result->error()) << c.shown;
        EXPECT_EQ(result->error()->domain(), c.domain);
        EXPECT_EQ(result->error()->code(), BVSystemLogErrorNotAuthorized);
        // The description must name the store, so the user can tell which one was skipped.
        EXPECT_NE(result->error()->localizedDescription().find(c.shown), std::string::npos) << result->error()->localizedDescription();
        // A failed store reports zero bytes freed.
        EXPECT_EQ(result->size(), 0u);
    }
}

TEST(BVLogModel, CannedRecordsRemoveNothing) {
    BVTemporaryFolder removerHome;
    // The remover gets its own temporary home, separate from the fixture that holds the real file.
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    BVJunkFixture f;
    std::string file = f.file("logs/real.log", 20000);
    // A model decoded from a record with a removal_error field fails with that text under the
    // record error domain. No file operation is attempted.
    auto failing = BVLogModel::fromJSONDictionary(BVValue(BVDictionary{
        {"url", BVValue(file)}, {"size", BVValue(int64_t(7))}, {"autoselected", BVValue(true)}, {"removal_error", BVValue("nope")}}));
    // A record with only a size decodes to a model whose removal succeeds.
    auto passing = BVLogModel::fromJSONDictionary(BVValue(BVDictionary{{"size", BVValue(int64_t(3))}}));
    auto failed = failing->remove(*remover);
    ASSERT_TRUE(failed->error());
    EXPECT_EQ(failed->error()->domain(), "com.json.removalerror");
    EXPECT_EQ(failed->error()->localizedDescription(), "nope");
    EXPECT_TRUE(failing->autoselected());
    EXPECT_EQ(passing->remove(*remover)->state(), uint64_t(BVRemovalStateSucceeded));
    // The file named by the failing record's url keeps its full allocation, so decoded records
    // never touch the disk.
    EXPECT_EQ(BVAllocatedBytes(file) >= 20000, true);  // untouched
}

TEST_F(BVLogRemovalTest, SystemStoresGoThroughTheAgentAndCarryItsError) {
    // The agent runs on this host's linux layout with a fixture root: it has no Apple System Log
    // store, and it vacuums the journal only on the live system. Both requests reach it and fail
    // with its own error, which the models report under their domains, code 101.
    BVAgentEnvironment env;
    // The agent is installed for the current user and started, so this performer reaches a live
    // agent and is authorised.
    env.install(::getuid());
    env.startInstalledAgent();
    auto script = std::make_shared<BVScriptedAuthorization::Script>();
    auto performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
    ASSERT_TRUE(performer && performer->isAuthorized());
    // Both models share one item under the fixture home; the agent fails before it touches any
    // path.
    auto item = std::make_shared<BVLogItem>(f.home() + "/store", *paths, std::vector<std::string>{});
    const std::vector<std::pair<BVEntityPtr, const char*>> cases = {
        {std::make_shared<BVASLogModel>(item, 500, true, BVTestFileManager(paths)), BVASLogModelDomain},
        {std::make_shared<BVUnifiedLogModel>(item, 500, true, BVTestFileManager(paths)), BVUnifiedLogModelDomain},
    };
    for (const auto& [model, domain] : cases) {
        // Each model gets a fresh remover carrying the authorised performer.
        auto result = model->remove(*BVTestRemover(paths, performer));
        ASSERT_TRUE(result->error()) << domain;
        EXPECT_EQ(result->error()->domain(), domain);
        EXPECT_EQ(result->error()->code(), BVSystemLogErrorAgentFailed);
        EXPECT_FALSE(result->error()->localizedDescription().empty());
        // The agent's failure is reported with zero bytes freed, as with a missing authorisation.
        EXPECT_EQ(result->size(), 0u);
    }
}
