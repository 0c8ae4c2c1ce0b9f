// Running tools: output capture, status, limits, cancellation and launch failures.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"
#include "Foundation/Platform/BVProcess.h"

TEST(BVProcess, CapturesOutputAndReportsTheProcessIdentifier) {
    BVProcess p("/bin/sh", {"-c", "echo out; echo err >&2; cat"}, std::make_shared<BVPOSIXTaskRunner>());
    p.setStandardInput("from stdin\n");
    pid_t launched = 0;
    p.onLaunch([&](pid_t pid) { launched = pid; });
    std::string out;
    // The shell writes "out" to standard output and "err" to standard error, then cat copies the
    // text given to setStandardInput, so the captured output holds both lines in order. A call
    // that succeeds returns an error that tests false.
    EXPECT_FALSE(p.executeWithProgress(nullptr, BVStandardOutput{&out}));
    EXPECT_EQ(out, "out\nfrom stdin\n");
    EXPECT_EQ(p.outcome().standardError, "err\n");
    EXPECT_GT(launched, 0);
    // actualID must equal the process identifier that was passed to the onLaunch callback.
    EXPECT_EQ(p.actualID(), launched);

    std::string big;
    // A million bytes is more than a pipe buffers, so the capture only comes out complete if
    // output is read while the tool is still writing.
    BVProcess large("/bin/sh", {"-c", "head -c 1000000 /dev/zero"}, std::make_shared<BVPOSIXTaskRunner>());
    EXPECT_FALSE(large.executeWithProgress(nullptr, BVStandardOutput{&big}));
    EXPECT_EQ(big.size(), 1000000u);  // more than a pipe holds
}

TEST(BVProcess, MapsFailuresToProcessErrors) {
    struct Case {
        const char* name;
        std::string executable;
        std::vector<std::string> arguments;
        // Seconds given to setTimeout. Only the time-out case sets a non-zero value: 0.2 s against
        // a 10 s sleep.
        double timeout;
        int64_t code;
        int signal;  // what ended the tool: a time-out ends it rather than waits for it
    };
    const std::vector<Case> cases = {
        {"non-zero status", "/bin/sh", {"-c", "exit 3"}, 0, BVProcessErrorUnsuccessfulTermination, 0},
        {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, 0, BVProcessErrorUnsuccessfulTermination, SIGKILL},
        {"missing tool", "/nonexistent/tool", {}, 0, BVProcessErrorLaunchFailed, 0},
        {"time-out", "/bin/sleep", {"10"}, 0.2, BVProcessErrorTimedOut, SIGTERM},
    };
    for (const auto& c : cases) {
        BVProcess p(c.executable, c.arguments, std::make_shared<BVPOSIXTaskRunner>());
        p.setTimeout(c.timeout);
        auto error = p.executeWithProgress(nullptr);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), BVProcessErrorDomain) << c.name;
        // The description is printed on failure so that a wrong code can be diagnosed.
        EXPECT_EQ(error->code(), c.code) << c.name << ": " << error->localizedDescription();
        // Rows with 0 expect no terminating signal: a normal non-zero exit, or a launch that never
        // happened.
        EXPECT_EQ(p.outcome().terminatingSignal, c.signal) << c.name;
    }
}

TEST(BVProcess, CancellingTheProgressEndsTheTool) {
    auto progress = BVComputableProgress::create();
    BVProcess p("/bin/sleep", {"30"}, std::make_shared<BVPOSIXTaskRunner>());
    // Cancelled from another thread once the tool has started.
    std::promise<void> launched;
    // The promise is set only from onLaunch, so the cancel comes after the tool has started.
    p.onLaunch([&](pid_t) { launched.set_value(); });
    std::thread canceller([&] {
        // If the tool never starts, the wait gives up after 20 s and still cancels, so the test
        // cannot hang.
        launched.get_future().wait_for(std::chrono::seconds(20));  // not forever if it never starts
        progress->cancel();
    });
    // Blocks this thread; only the cancellation can end a 30 s sleep early.
    auto error = p.executeWithProgress(progress);
    // Joined before the checks, because the thread's lambda refers to locals of this test.
    canceller.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), BVProcessErrorCancelled);
    EXPECT_EQ(p.outcome().terminatingSignal, SIGTERM);  // ended, not waited for
}
