// The commands the agent's system requests run, seen through a scripted task runner: nothing is
// run for real, so the live-system branches can be checked on any host. The file operations they
// use act on real folders.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Agent/BVAgentSystemOperations.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVStartupFakes.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

// The agent's system operations over `paths`, running tools through `runner`.
struct Agent {
    Agent(BVPaths paths, BVTaskRunnerPtr runner)
        : paths(std::move(paths)), policy(this->paths, ::getuid()), files(policy, ""), system([&] {
              BVAgentSystemContext context;
              context.paths = &this->paths;
              context.servedUid = ::getuid();
              context.runner = std::move(runner);
              return context;
          }(), policy, files) {}
    BVPaths paths;
    BVAgentPathPolicy policy;
    BVAgentFileOperations files;
    BVAgentSystemOperations system;
};

std::optional<BVError> errorOf(const BVArray& reply) { return BVAgentProtocol::decodeError(reply[1]); }

}  // namespace

TEST(BVAgentSystemOperations, PackageArchivesAreCleanedByAptGetCleanOnTheLiveSystemOnly) {
    if (::access("/usr/bin/apt-get", X_OK) != 0) GTEST_SKIP() << "this host has no apt-get";
    BVTemporaryFolder folder;
    const std::string lockMessage =
        "E: Could not get lock /var/cache/apt/archives/lock. It is held by process 4242 (apt-get)\n"
        "E: Unable to lock directory /var/cache/apt/archives/\n";
    struct Case {
        const char* name;
        BVPaths paths;
        int status;  // apt-get's exit status, when it runs
        std::vector<std::string> runs;
        bool ok;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {"live system", BVPaths(BVLayout::linux, folder / "home"), 0, {"/usr/bin/apt-get clean"}, true, 0},
        {"an install holds apt's lock", BVPaths(BVLayout::linux, folder / "home"), 100, {"/usr/bin/apt-get clean"}, false,
         BVPrivilegedAgentErrorToolFailed},
        {"fixture root", BVPaths(BVLayout::linux, folder / "home", folder / "root"), 0, {}, false,
         BVPrivilegedAgentErrorUnsupported},
        {"macos layout", BVPaths(BVLayout::macos, folder / "home"), 0, {}, false, BVPrivilegedAgentErrorUnsupported},
    };
    for (const auto& c : cases) {
        auto runner = std::make_shared<BVScriptedTaskRunner>();
        runner->answer({"/usr/bin/apt-get", "clean"}, c.status, "", c.status == 0 ? "" : lockMessage);
        Agent agent(c.paths, runner);
        std::string streamed;
        auto reply = agent.system.cleanPackageArchives(nullptr, [&](const std::string& s) { streamed += s; });
        EXPECT_EQ(runner->runs(), c.runs) << c.name;
        EXPECT_EQ(reply[0].boolValue(), c.ok) << c.name;
        auto error = errorOf(reply);
        EXPECT_EQ(error ? error->code() : 0, c.code) << c.name;
        if (c.status != 0) {
            // apt's own words reach the user: which process holds the lock.
            ASSERT_TRUE(error) << c.name;
            EXPECT_NE(error->localizedDescription().find("Could not get lock"), std::string::npos) << c.name;
            EXPECT_EQ(streamed, lockMessage) << c.name;
        }
    }
}

// Emptying a log store: every child goes (names with a dot too), a link as a link, the folder
// itself and everything beside it stay.
TEST(BVAgentFileOperations, RemovingContentsEmptiesOnlyTheFolder) {
    BVTemporaryFolder folder;
    folder.file("root/store/a.log", 100);
    folder.file("root/store/.hidden", 10);
    folder.file("root/store/sub/deep/x.log", 10);
    folder.file("root/beside/kept", 10);
    folder.symlink("root/store/link", folder / "root/beside");
    Agent agent(BVPaths(BVLayout::linux, folder / "home"), std::make_shared<BVScriptedTaskRunner>());
    auto before = BVSnapshot(folder / "root");

    EXPECT_EQ(agent.files.removeContents(folder / "root/store"), std::nullopt);

    const std::vector<std::string> removed = {
        folder / "root/store/.hidden",  folder / "root/store/a.log",           folder / "root/store/link",
        folder / "root/store/sub",      folder / "root/store/sub/deep",        folder / "root/store/sub/deep/x.log",
    };
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(folder / "root")), removed);
    struct stat st {};
    EXPECT_EQ(::lstat((folder / "root/store").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}
