// Quitting, observing and relaunching real processes found through /proc. The tests wait for
// what happens (a handler's call, a launch recorded) rather than for a while; a launch that
// should not happen is looked for once the terminator's queue has run, since launching is done
// there and ends with the process started.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/Platform/BVProcWorkspace.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/BVRunningApplicationsTerminator.h"
#include "tests/fixtures/BVTestApplicationProcess.h"

extern char** environ;

using Application = BVTestApplicationProcess;

namespace {

// Counts a handler's calls; the test waits for a number of them.
class Calls {
public:
    void add() {
        BVLockGuard lock(mutex_);
        ++count_;
        changed_.notifyAll();
    }
    int count() {
        BVLockGuard lock(mutex_);
        return count_;
    }
    // False when they have not come within ten seconds.
    bool waitFor(int count) {
        BVLockGuard lock(mutex_);
        return changed_.waitFor(mutex_, std::chrono::seconds(10), [&]() BV_REQUIRES(mutex_) { return count_ >= count; });
    }

private:
    BVMutex mutex_;
    BVConditionVariable changed_;
    int count_ BV_GUARDED_BY(mutex_) = 0;
};

// The running applications with this bundle identifier.
size_t instances(BVWorkspace& workspace, const std::string& bundleID) {
    auto running = workspace.runningApplications();
    return size_t(std::count_if(running.begin(), running.end(), [&](const auto& a) { return a->bundleIdentifier() == bundleID; }));
}

}  // namespace

TEST(BVRunningApplicationsTerminator, QuitsFulfilsDependenciesAndRelaunchesOnce) {
    BVTemporaryFolder t;
    Application browser(t, "example-browser", false), other(t, "example-mail", false);
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{
        {"org.example.Browser", {browser.path}}, {"org.example.Mail", {"example-mail"}}});
    auto terminator = BVRunningApplicationsTerminator::create(workspace);

    auto app = terminator->runningApplicationWithBundleID("ORG.EXAMPLE.browser");  // case does not matter
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier(), browser.pid);
    ASSERT_TRUE(terminator->runningApplicationWithBundleID("org.example.mail"));  // matched by file name
    EXPECT_FALSE(terminator->runningApplicationWithBundleID("org.example.none"));

    // The preparation step: a handler fulfils the dependencies on the terminated application.
    auto dependency = BVRemovalDependency::dependencyOnApplication("org.example.Browser");
    auto unrelated = BVRemovalDependency::dependencyOnApplication("org.example.Mail");
    Calls calls;
    terminator->addTerminationHandler([&](const BVRunningApplicationPtr& gone) {
        for (auto& d : {dependency, unrelated})
            if (d->applicationBundleID() == gone->bundleIdentifier()) d->fulfill();
        calls.add();
    });
    terminator->terminateApplication(app, true);
    terminator->listenForTermination(app);
    ASSERT_TRUE(calls.waitFor(1));
    EXPECT_TRUE(dependency->isFulfilled());
    EXPECT_FALSE(unrelated->isFulfilled());
    EXPECT_TRUE(app->isTerminated());
    ::waitpid(browser.pid, nullptr, 0);

    terminator->restartTerminatedApplications();
    ASSERT_TRUE(browser.waitForLaunches(2));
    terminator->restartTerminatedApplications();  // the list was emptied: no second relaunch
    terminator->waitForQueuedWork();
    EXPECT_EQ(instances(*workspace, "org.example.Browser"), 1u);
    EXPECT_EQ(browser.launches(), 2u);
    EXPECT_EQ(calls.count(), 1);
    // Stop the relaunched copy.
    for (const auto& a : workspace->runningApplications())
        if (a->bundleIdentifier() == "org.example.Browser") a->terminate();
}

TEST(BVRunningApplicationsTerminator, ARefusedQuitCallsNoHandlerAndIsNotRelaunched) {
    BVTemporaryFolder t;
    Application stubborn(t, "stubborn", true);
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Stubborn", {"stubborn"}}});
    auto terminator = BVRunningApplicationsTerminator::create(workspace);
    auto app = terminator->runningApplicationWithBundleID("org.example.stubborn");
    ASSERT_TRUE(app);
    Calls calls;
    terminator->addTerminationHandler([&](const BVRunningApplicationPtr&) { calls.add(); });
    terminator->terminateApplication(app, false);
    terminator->listenForTermination(app);
    // The quit request has been sent and refused (an ignored signal is dropped as it is sent),
    // and the application is observed.
    terminator->waitForQueuedWork();
    EXPECT_EQ(calls.count(), 0);
    EXPECT_FALSE(app->isTerminated());
    EXPECT_EQ(::kill(stubborn.pid, 0), 0);

    // Once it really ends (here: killed), the handler runs; quit without restartLater, it is
    // not relaunched.
    ::kill(stubborn.pid, SIGKILL);
    ASSERT_TRUE(calls.waitFor(1));
    EXPECT_EQ(calls.count(), 1);
    terminator->restartTerminatedApplications();
    terminator->waitForQueuedWork();
    EXPECT_EQ(instances(*workspace, "org.example.Stubborn"), 0u);
    EXPECT_EQ(stubborn.launches(), 1u);
}

TEST(BVRunningApplicationsTerminator, AnApplicationAlreadyGoneIsReportedAtOnce) {
    BVTemporaryFolder t;
    auto* application = new Application(t, "short-lived", false);
    auto workspace = std::make_shared<BVProcWorkspace>(std::vector<BVApplicationExecutables>{{"org.example.Short", {"short-lived"}}});
    auto terminator = BVRunningApplicationsTerminator::create(workspace);
    auto app = terminator->runningApplicationWithBundleID("org.example.Short");
    ASSERT_TRUE(app);
    delete application;  // killed and reaped before anyone listens
    std::atomic<int> calls{0};
    terminator->addTerminationHandler([&](const BVRunningApplicationPtr&) { ++calls; });
    terminator->listenForTermination(app);
    terminator->waitForQueuedWork();
    EXPECT_EQ(calls.load(), 1);  // called on the queue, without observing

    BVRunningApplicationsTerminationObserver observer;
    observer.cancelObserveTerminationForApplication(app);  // not observed: nothing changes
    EXPECT_EQ(observer.observedCount(), 0u);
}
