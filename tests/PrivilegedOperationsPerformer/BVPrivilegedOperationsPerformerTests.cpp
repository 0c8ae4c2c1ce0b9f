// The performer against the real agent: installing through a scripted authorisation into a
// temporary root, the test starting the installed agent as the service manager would.
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/Core/BVExecutor.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVNotificationCenter.h"
#include "PrivilegedOperationsPerformer/BVAgentJobDescription.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedReplyWaiter.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/fixtures/BVProcessEvents.h"

namespace {

// Counts the notifications of one name while it lives.
class NotificationCounter {
public:
    // The observer captures this, so the destructor must remove it before count_ goes away. count_
    // is atomic, so increments in the observer and reads in the test do not race.
    explicit NotificationCounter(const std::string& name)
        : token_(BVNotificationCenter::defaultCenter().addObserver(name, [this](const BVNotification&) { ++count_; })) {}
    ~NotificationCounter() { BVNotificationCenter::defaultCenter().removeObserver(token_); }
    int count() const { return count_; }

private:
    std::atomic<int> count_{0};
    BVNotificationCenter::Token token_;
};

class BVPrivilegedOperationsPerformerTest : public ::testing::Test {
protected:
    // Every performer built here gets authorisations that share `script`, so the test sees every
    // right asked and every run across all performers. EXPECT rather than ASSERT lets the test go
    // on and report further failures.
    BVPrivilegedOperationsPerformerPtr makePerformer() {
        auto p = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env().configuration());
        EXPECT_TRUE(p);
        return p;
    }
    // Counts only runs whose first argument is "install". For {tool install ...}, {/bin/rm -rf
    // ...}, {tool install ...} it gives 2: a forced uninstall does not count, while a scripted
    // failure does, because failed runs are logged too.
    size_t installRuns() {
        BVLockGuard lock(script->mutex);
        size_t n = 0;
        for (const auto& run : script->runs) n += run.size() > 1 && run[1] == "install";
        return n;
    }

    // A fresh environment and script, for tests that run several cases.
    void reset() {
        // Replacing the environment destroys the previous one, killing any agent it still ran, so
        // each case starts with nothing installed.
        environment_ = std::make_unique<BVAgentEnvironment>();
        script = std::make_shared<BVScriptedAuthorization::Script>();
    }
    BVAgentEnvironment& env() { return *environment_; }

    std::unique_ptr<BVAgentEnvironment> environment_ = std::make_unique<BVAgentEnvironment>();
    std::shared_ptr<BVScriptedAuthorization::Script> script = std::make_shared<BVScriptedAuthorization::Script>();
};

}  // namespace

// The first authorizeIfNeeded asks once, installs once and posts one started and one authorized
// notification. A second call finds the performer authorised and runs nothing.
TEST_F(BVPrivilegedOperationsPerformerTest, FirstUseAsksOnceInstallsAndServes) {
    auto performer = makePerformer();
    NotificationCounter started(BVPrivilegedOperationStartedAuthenticating), authorized(BVPrivilegedOperationAuthorized);
    EXPECT_FALSE(performer->agentController()->isInstalled());
    EXPECT_FALSE(performer->isAuthorized());
    EXPECT_EQ(performer->authorizationStatus(), BVAuthorizationStatusNotAuthorized);

    performer->authorizeIfNeeded();
    EXPECT_EQ(installRuns(), 1u);
    EXPECT_EQ(performer->authorizationStatus(), BVAuthorizationStatusAuthorized);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(authorized.count(), 1);
    performer->authorizeIfNeeded();
    EXPECT_EQ(installRuns(), 1u);  // authorised: no second dialog
    EXPECT_TRUE(performer->agentController()->isInstalled());

    // A later start finds the installed agent up to date and asks nothing.
    env().startInstalledAgent();
    auto later = makePerformer();
    EXPECT_FALSE(later->agentController()->needsToBeUpdated());
    EXPECT_TRUE(later->isAuthorized());
    // runSync blocks until the echo callback hands back its text.
    auto reply = runSync<std::string>([&](std::function<void(std::string)> done) {
        later->remoteObjectProxy()->echo("ping", [done](std::string text, BVOptionalError) { done(text); });
    });
    EXPECT_EQ(reply, "ping");
}

// In the install case the rights call succeeds and the install run is cancelled, but it is still
// logged, so one install counts. In the dialog case nothing is installed. Once the flag is set
// again, the next authorizeIfNeeded asks and installs, which takes the count from 0 to 1 or from 1
// to 2.
TEST_F(BVPrivilegedOperationsPerformerTest, AUserWhoCancelsIsNotAskedAgainUntilTheNextClean) {
    // The cancel comes from the rights dialog or, on polkit, from the privileged install run.
    for (bool atInstall : {false, true}) {
        SCOPED_TRACE(atInstall ? "cancelled at install" : "cancelled at the rights dialog");
        reset();
        {
            BVLockGuard lock(script->mutex);
            (atInstall ? script->execute : script->copyRights).push_back(errAuthorizationCanceled);
        }
        auto performer = makePerformer();
        NotificationCounter deauthenticated(BVPrivilegedOperationDeauthenticated);
        performer->authorizeIfNeeded();
        EXPECT_FALSE(performer->isAuthorized());
        EXPECT_EQ(performer->authorizationStatus(), BVAuthorizationStatusNotAuthorized);
        EXPECT_FALSE(performer->shouldAskForAuthorization());
        EXPECT_EQ(performer->lastErrorCode(), errAuthorizationCanceled);
        EXPECT_GE(deauthenticated.count(), 1);
        size_t asked = 0;
        {
            BVLockGuard lock(script->mutex);
            asked = script->rightsAsked.size();
        }
        performer->authorizeIfNeeded();
        {
            BVLockGuard lock(script->mutex);
            EXPECT_EQ(script->rightsAsked.size(), asked);  // no second dialog within the clean
        }
        EXPECT_EQ(installRuns(), atInstall ? 1u : 0u);

        performer->setShouldAskForAuthorization(true);  // the next clean starts
        performer->authorizeIfNeeded();
        EXPECT_TRUE(performer->isAuthorized());
        EXPECT_EQ(installRuns(), atInstall ? 2u : 1u);
    }
}

// Each case reinstalls the real tool in the same environment, then changes the installed copy.
// needsToBeUpdated must notice either a different version or the same version with other bytes,
// and one more install must follow. The copy a fresh performer then sees must be up to date.
TEST_F(BVPrivilegedOperationsPerformerTest, AnInstalledAgentThatIsNotOurCopyIsReinstalled) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    const std::vector<Case> cases = {
        {"another version", [](std::string& bytes) {
             // "BVAgentBundleVersion=" is 21 characters long, so at + 21 is the first character of
             // the version. That character becomes '8' when it is '9' and '9' otherwise, so the
             // version always differs.
             size_t at = bytes.find(std::string("BVAgentBundleVersion=") + BRENVIK_PROJECT_VERSION);
             ASSERT_NE(at, std::string::npos);
             bytes[at + 21] = bytes[at + 21] == '9' ? '8' : '9';
         }},
        {"same version, other bytes", [](std::string& bytes) { bytes += "tampered"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env().install(::getuid());
        const std::string tool = env().configuration().installedToolPath();
        std::string bytes;
        // Reads at most 1 << 28 bytes, which is 256 MiB.
        ASSERT_TRUE(BVFileIO::readFile(tool, bytes, 1u << 28));
        c.change(bytes);
        ASSERT_TRUE(BVFileIO::writeFileAtomically(tool, bytes));

        auto performer = makePerformer();
        EXPECT_TRUE(performer->agentController()->isInstalled());
        EXPECT_TRUE(performer->agentController()->needsToBeUpdated());
        EXPECT_FALSE(performer->isAuthorized());
        size_t before = installRuns();
        performer->authorizeIfNeeded();
        EXPECT_EQ(installRuns(), before + 1);
        EXPECT_TRUE(performer->isAuthorized());
        EXPECT_FALSE(makePerformer()->agentController()->needsToBeUpdated());
    }
}

// The execute queue scripts a first install that fails without running, a forced uninstall that
// succeeds (the rm really runs on the temporary paths), then a retry that succeeds or fails. Both
// cases must make exactly three runs, the last right asked must be the administrator right, and a
// failed retry leaves the performer broken with no authorized notification.
TEST_F(BVPrivilegedOperationsPerformerTest, AFailedInstallIsRetriedOnceAfterAForcedUninstall) {
    for (bool retrySucceeds : {true, false}) {
        SCOPED_TRACE(retrySucceeds ? "retry succeeds" : "retry fails");
        reset();
        {
            BVLockGuard lock(script->mutex);
            script->execute = {errAuthorizationToolExecuteFailure, errAuthorizationSuccess,
                               retrySucceeds ? errAuthorizationSuccess : errAuthorizationToolExecuteFailure};
        }
        auto performer = makePerformer();
        NotificationCounter authorized(BVPrivilegedOperationAuthorized);
        performer->authorizeIfNeeded();
        {
            BVLockGuard lock(script->mutex);
            ASSERT_EQ(script->runs.size(), 3u);
            EXPECT_EQ(script->runs[1], (std::vector<std::string>{"/bin/rm", "-rf", env().configuration().configFilePath(),
                                                                 env().configuration().installedToolPath()}));
            EXPECT_EQ(script->rightsAsked.back(), kBVAdministratorRight);
        }
        EXPECT_EQ(performer->isAuthorized(), retrySucceeds);
        EXPECT_EQ(performer->authorizationStatus(), retrySucceeds ? BVAuthorizationStatusAuthorized : BVAuthorizationStatusBroken);
        EXPECT_EQ(authorized.count(), retrySucceeds ? 1 : 0);
    }
}

TEST_F(BVPrivilegedOperationsPerformerTest, AWaiterReturnsFailureWhenTheAgentDiesMidRequest) {
    // The script marks its start by touching a file, then uses exec to replace the shell with
    // sleep 3, so the request is still open when the agent is killed.
    env().folder().fileWithText("root/etc/cron.daily/slow",
                              "#!/bin/sh\necho started\ntouch \"" + env().folder() / "started" + "\"\nexec sleep 3\n");
    ::chmod((env().folder() / "root/etc/cron.daily/slow").c_str(), 0755);
    env().install(::getuid());
    env().startInstalledAgent();
    auto performer = makePerformer();
    ASSERT_TRUE(performer->isAuthorized());
    NotificationCounter interrupted(BVPrivilegedAgentHasInterrupted);

    std::atomic<int> answer{-1};
    // Two requests go out on separate proxies: one waits through BVPrivilegedReplyWaiter and one
    // through runSync. Both answers start at -1 and must become 0, meaning false, once the agent
    // dies, and the test expects two interrupted notifications.
    std::thread worker([&] {
        auto proxy = performer->remoteObjectProxy();
        answer = BVPrivilegedReplyWaiter::wait<bool>(BVPrivilegedReplyWaiter::connectionOf(proxy), false, [&](auto done) {
            proxy->runPeriodicScript("daily", [done](bool ok, BVOptionalError) { done(ok); });
        });
    });
    // The file remover waits with runSync, for the reply only: the reply must come all the same.
    std::atomic<int> runSyncAnswer{-1};
    std::thread remover([&] {
        auto proxy = performer->remoteObjectProxy();
        runSyncAnswer = runSync<bool>([&](std::function<void(bool)> done) {
            proxy->runPeriodicScript("daily", [done](bool ok, BVOptionalError) { done(ok); });
        });
    });
    // The script says it has started by making a file, which the test sees made.
    EXPECT_TRUE(BVWhenFolderChanges(env().folder().path(), [&] { return std::ifstream(env().folder() / "started").good(); }));
    EXPECT_EQ(answer, -1);  // still waiting while the script runs
    env().killAgent(SIGKILL);
    worker.join();
    remover.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(runSyncAnswer, 0);
    EXPECT_EQ(interrupted.count(), 2);

    // With no agent listening the connection is invalid: sizes are 0 and the performer is broken.
    EXPECT_EQ(performer->fileSizeAtURL(env().rootPath("var/log"), nullptr), 0u);
    EXPECT_EQ(performer->authorizationStatus(), BVAuthorizationStatusBroken);
    EXPECT_FALSE(performer->isAuthorized());
}

// toggleAuthorization(true) must make the agent exit by itself with status 0 within 10 s. The
// description and the tool must then be gone, which lstat shows by failing.
TEST_F(BVPrivilegedOperationsPerformerTest, DeauthorizingWithUninstallRemovesTheAgent) {
    env().install(::getuid());
    env().startInstalledAgent();
    auto performer = makePerformer();
    ASSERT_TRUE(performer->isAuthorized());
    NotificationCounter deauthenticated(BVPrivilegedOperationDeauthenticated);
    performer->toggleAuthorization(true);
    EXPECT_EQ(env().waitForExit(10), 0);
    struct stat st;
    EXPECT_NE(::lstat(env().configuration().configFilePath().c_str(), &st), 0);
    EXPECT_NE(::lstat(env().configuration().installedToolPath().c_str(), &st), 0);
    EXPECT_EQ(performer->authorizationStatus(), BVAuthorizationStatusNotAuthorized);
    EXPECT_EQ(deauthenticated.count(), 1);
}

// The extra arguments go after the description's own, so the agent serves getuid() + 1 instead of
// this user. An echo must then fail with NotPermitted and empty text, post one interrupted
// notification and leave the performer broken.
TEST_F(BVPrivilegedOperationsPerformerTest, AnAgentServingAnotherUserFailsRequestsAndMarksTheAgentBroken) {
    env().install(::getuid());
    env().startInstalledAgent({"--allowed-uid", std::to_string(::getuid() + 1)});
    auto performer = makePerformer();
    ASSERT_TRUE(performer->isAuthorized());
    NotificationCounter interrupted(BVPrivilegedAgentHasInterrupted);
    struct Echo {
        std::string text;
        BVOptionalError error;
    };
    Echo echo = runSync<Echo>([&](std::function<void(Echo)> done) {
        performer->remoteObjectProxy()->echo("hello", [done](std::string t, BVOptionalError e) { done(Echo{t, e}); });
    });
    EXPECT_EQ(echo.text, "");
    ASSERT_TRUE(echo.error);
    EXPECT_EQ(echo.error->code(), BVPrivilegedAgentErrorNotPermitted);
    EXPECT_EQ(interrupted.count(), 1);
    EXPECT_EQ(performer->authorizationStatus(), BVAuthorizationStatusBroken);
}
