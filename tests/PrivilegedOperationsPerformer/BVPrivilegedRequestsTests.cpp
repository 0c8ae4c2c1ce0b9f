// Every request a caller sends, through the performer's proxies to the real agent.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVExecutor.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {

// The [ok, error] pair of a reply.
struct Outcome {
    bool ok = false;
    BVOptionalError error;
};

// Collects the output a periodic script streams to the exported object. mutex_ guards text_
// because receiveNewOutput and text can run on different threads.
class OutputCollector final : public BVPrivilegedOperationProgress {
public:
    void receiveNewOutput(const std::string& output) override {
        BVLockGuard lock(mutex_);
        text_ += output;
    }
    std::string text() {
        BVLockGuard lock(mutex_);
        return text_;
    }

private:
    BVMutex mutex_;
    std::string text_ BV_GUARDED_BY(mutex_);
};

class BVPrivilegedRequestsTest : public ::testing::Test {
protected:
    // Each test installs and starts the agent first, and the performer must already be authorised,
    // so no test needs an authorisation dialog.
    void SetUp() override {
        env.install(::getuid());
        env.startInstalledAgent();
        performer = BVPrivilegedOperationsPerformer::create(BVScriptedAuthorization::factory(script), env.configuration());
        ASSERT_TRUE(performer && performer->isAuthorized());
    }
    // Sends one [ok, error] request on a new proxy and waits for its reply.
    Outcome send(const std::function<void(BVPrivilegedOperation&, BVPrivilegedReply)>& request,
                 BVPrivilegedOperationProgressPtr exported = nullptr) {
        // A new proxy per request carries the optional exported object. runSync blocks until the
        // reply callback runs.
        auto proxy = performer->remoteObjectProxyWithExportedObject(std::move(exported));
        return runSync<Outcome>([&](std::function<void(Outcome)> done) {
            request(*proxy, [done](bool ok, BVOptionalError e) { done(Outcome{ok, e}); });
        });
    }

    BVAgentEnvironment env;
    std::shared_ptr<BVScriptedAuthorization::Script> script = std::make_shared<BVScriptedAuthorization::Script>();
    BVPrivilegedOperationsPerformerPtr performer;
};

// A reply without an error counts as code 0, so a success compares equal to 0.
int64_t codeOf(const Outcome& o) { return o.error ? o.error->code() : 0; }

}  // namespace

TEST_F(BVPrivilegedRequestsTest, TheRemoversRequestsAndSizing) {
    const auto& f = env.folder();
    std::string plain = f.file("root/var/log/app/plain.bin", 5000);
    std::string secret = f.file("root/var/log/app/secret.bin", 3000);
    std::string log = f.file("root/var/log/app/system.log", 2000);

    EXPECT_TRUE(send([&](auto& a, auto r) { a.fileExistsAtPath(plain, r); }).ok);
    // The agent's size of the folder must match the test file manager's size, measured before
    // anything is removed.
    EXPECT_EQ(performer->fileSizeAtURL(f / "root/var/log/app", nullptr), BVTestFileManager()->itemSizeAtPath(f / "root/var/log/app"));
    EXPECT_TRUE(send([&](auto& a, auto r) { a.removeItemAtPath(plain, r); }).ok);
    EXPECT_FALSE(send([&](auto& a, auto r) { a.fileExistsAtPath(plain, r); }).ok);
    EXPECT_TRUE(send([&](auto& a, auto r) { a.securelyRemoveItemAtPath(secret, r); }).ok);
    EXPECT_TRUE(send([&](auto& a, auto r) { a.truncateFileAtPath(log, r); }).ok);
    EXPECT_EQ(BVReadText(log), "");

    // The file is already gone, so removing it again must fail with a POSIX-domain error whose
    // text holds the path unchanged.
    Outcome missing = send([&](auto& a, auto r) { a.removeItemAtPath(plain, r); });
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error->domain(), BVPOSIXErrorDomain);
    EXPECT_NE(missing.error->localizedDescription().find(plain), std::string::npos);  // the remover shows it as is

    auto cancelled = BVComputableProgress::create();
    cancelled->cancel();
    // A progress that is already cancelled makes sizing answer 0.
    EXPECT_EQ(performer->fileSizeAtURL(log, cancelled), 0u);
}

TEST_F(BVPrivilegedRequestsTest, LaunchAgentWrappers) {
    // On this layout no service manager loads units, so enable and disable answer unsupported.
    // Removal still works, both for a system unit and for a user unit under home.
    std::string job = env.folder().fileWithText("root/etc/systemd/system/com.example.job.service", "[Service]\nExecStart=/bin/true\n");
    std::string own = env.folder().fileWithText("home/.config/systemd/user/mine.service", "[Service]\nExecStart=/bin/true\n");
    BVError error;
    EXPECT_FALSE(performer->enableLaunchAgentAtURL(job, "Enable it", &error));
    EXPECT_EQ(error.code(), BVPrivilegedAgentErrorUnsupported);  // no service manager loads it here
    EXPECT_FALSE(performer->disableLaunchAgentAtURL(job, std::nullopt, &error));
    EXPECT_EQ(error.code(), BVPrivilegedAgentErrorUnsupported);
    EXPECT_TRUE(performer->removeLaunchAgentAtURL(job, std::nullopt, &error));
    EXPECT_FALSE(std::ifstream(job).good());
    EXPECT_TRUE(performer->removeLaunchAgentAtURL(own, std::nullopt, &error));
    EXPECT_FALSE(std::ifstream(own).good());

    // Nothing but a unit file in a unit folder: not a text file, not a unit anywhere else, not a
    // property list on this layout, not a unit reached through a folder link.
    env.folder().symlink("root/etc/systemd/linked", env.folder() / "root/opt");
    const std::vector<std::string> refused = {
        env.folder().fileWithText("root/data/notes.txt", "x"),
        env.folder().fileWithText("root/opt/evil.service", "[Service]\nExecStart=/bin/true\n"),
        env.folder().fileWithText("root/etc/systemd/system/job.plist", "<plist/>"),
        env.folder().fileWithText("root/etc/systemd/system/sub/nested.service", "[Service]\n"),
        env.folder() / "root/etc/systemd/linked/evil.service",
    };
    // Each refused path must fail with OutsideReach for both remove and enable, and the two real
    // files must still exist afterwards.
    for (const auto& path : refused) {
        EXPECT_FALSE(performer->removeLaunchAgentAtURL(path, std::nullopt, &error)) << path;
        EXPECT_EQ(error.code(), BVPrivilegedAgentErrorOutsideReach) << path;
        EXPECT_FALSE(performer->enableLaunchAgentAtURL(path, std::nullopt, &error)) << path;
        EXPECT_EQ(error.code(), BVPrivilegedAgentErrorOutsideReach) << path;
    }
    EXPECT_TRUE(std::ifstream(env.folder() / "root/opt/evil.service").good());
    EXPECT_TRUE(std::ifstream(env.folder() / "root/data/notes.txt").good());
}

TEST_F(BVPrivilegedRequestsTest, RequestsThisHostCannotPerformAnswerAnErrorNeverASuccess) {
    using Request = std::function<void(BVPrivilegedOperation&, BVPrivilegedReply)>;
    const std::vector<std::pair<const char*, Request>> requests = {
        {"removeASL", [](auto& a, auto r) { a.removeASLWithReply(r); }},
        {"flushDNS", [](auto& a, auto r) { a.flushDNSWithReply(r); }},
        {"startSpotlightReindex", [](auto& a, auto r) { a.startSpotlightReindexWithReply(r); }},
        {"runPeriodicScript weekly", [](auto& a, auto r) { a.runPeriodicScript("weekly", r); }},
        {"removePackageWithID", [](auto& a, auto r) { a.removePackageWithID("com.example.pkg", r); }},
        {"removeKextAtPath", [](auto& a, auto r) { a.removeKextAtPath("/Library/Extensions/x.kext", r); }},
        {"slimBinaryWithPath", [](auto& a, auto r) { a.slimBinaryWithPath("/usr/bin/true", {"arm64"}, r); }},
        {"removeSMLoginItem", [](auto& a, auto r) { a.removeSMLoginItem("com.example.helper", r); }},
        {"startStartupItem", [](auto& a, auto r) { a.startStartupItem("Item", r); }},
        {"stopStartupItem", [](auto& a, auto r) { a.stopStartupItem("Item", r); }},
        {"removeLibraryFromLauchdConf", [](auto& a, auto r) { a.removeLibraryFromLauchdConf("/x.dylib", r); }},
    };
    // Every request in the list must answer unsupported, never success. The code check fails when
    // there is no error, so the message check below in effect demands a non-empty message.
    for (const auto& [name, request] : requests) {
        Outcome o = send(request);
        EXPECT_FALSE(o.ok) << name;
        EXPECT_EQ(codeOf(o), BVPrivilegedAgentErrorUnsupported) << name;
        EXPECT_FALSE(o.error && o.error->localizedDescription().empty()) << name;
    }
    // A name that climbs out of the periodic folders is rejected as malformed, not as unsupported.
    EXPECT_EQ(codeOf(send([](auto& a, auto r) { a.runPeriodicScript("../../bin/sh", r); })), BVPrivilegedAgentErrorMalformedMessage);

    auto proxy = performer->remoteObjectProxy();
    struct Diagnostics {
        int64_t freed;
        BVOptionalError error;
    };
    // These two replies have their own shapes. Diagnostic log removal must free 0 bytes and fail
    // as unsupported. The permissions repair gives its code as an int32 and must give some text.
    Diagnostics d = runSync<Diagnostics>([&](std::function<void(Diagnostics)> done) {
        proxy->removeDiagnosticLogsWithReply(
            [done](std::string, int64_t freed, std::string, BVOptionalError e) { done(Diagnostics{freed, e}); });
    });
    EXPECT_EQ(d.freed, 0);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.error->code(), BVPrivilegedAgentErrorUnsupported);
    struct Repair {
        bool ok;
        int32_t code;
        std::string text;
    };
    Repair repair = runSync<Repair>([&](std::function<void(Repair)> done) {
        proxy->repairPermissionsWithReply([done](bool ok, int32_t code, std::string text) { done(Repair{ok, code, text}); });
    });
    EXPECT_FALSE(repair.ok);
    EXPECT_EQ(repair.code, BVPrivilegedAgentErrorUnsupported);
    EXPECT_FALSE(repair.text.empty());
}

TEST_F(BVPrivilegedRequestsTest, PackageArchivesAreLeftAloneUnderATestRoot) {
    // The agent serves a fixture root: apt-get clean would empty the live system's archives,
    // not these, so the request is unsupported and the archives stay as they are.
    const auto& f = env.folder();
    f.file("root/var/cache/apt/archives/tool_1.0_amd64.deb", 3000);
    f.file("root/var/cache/apt/archives/lock", 0);
    f.file("root/var/cache/apt/archives/partial/next_2.0_amd64.deb", 2000);
    f.file("root/var/cache/apt/pkgcache.bin", 1000);
    // The snapshot before and after must show no changed path, the lock file and the partial
    // folder included.
    auto before = BVSnapshot(f / "root");
    Outcome o = send([](auto& a, auto r) { a.cleanPackageArchivesWithReply(r); });
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(codeOf(o), BVPrivilegedAgentErrorUnsupported);
    EXPECT_NE(o.error->localizedDescription().find("apt-get clean"), std::string::npos);
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(f / "root")), std::vector<std::string>{});
}

TEST_F(BVPrivilegedRequestsTest, PeriodicScriptsStreamTheirOutputAndPleaseTerminateStopsThem) {
    const auto& f = env.folder();
    f.fileWithText("root/etc/cron.daily/hello", "#!/bin/sh\necho hello from daily\n");
    ::chmod((f / "root/etc/cron.daily/hello").c_str(), 0755);
    auto output = std::make_shared<OutputCollector>();
    // The daily script's echo must reach the exported collector before the reply is handled.
    EXPECT_TRUE(send([](auto& a, auto r) { a.runPeriodicScript("daily", r); }, output).ok);
    EXPECT_NE(output->text().find("hello from daily"), std::string::npos);

    // A cancelled maintenance task sends pleaseTerminate on the same proxy while it waits. The
    // script would leave a mark at its end: the reply comes before that, not after the script.
    f.fileWithText("root/etc/cron.monthly/slow", "#!/bin/sh\nsleep 30\ntouch \"" + f / "slow-ended" + "\"\n");
    ::chmod((f / "root/etc/cron.monthly/slow").c_str(), 0755);
    auto proxy = performer->remoteObjectProxyWithExportedObject(output);
    // pleaseTerminate is sent right after the request, on the same proxy, without waiting. The
    // reply must then be false, and it must arrive while the 30 s sleep has not yet reached the
    // touch.
    Outcome slow = runSync<Outcome>([&](std::function<void(Outcome)> done) {
        proxy->runPeriodicScript("monthly", [done](bool ok, BVOptionalError e) { done(Outcome{ok, e}); });
        proxy->pleaseTerminate();
    });
    EXPECT_FALSE(slow.ok);
    EXPECT_FALSE(std::filesystem::exists(f / "slow-ended")) << "the reply waited for the script to end";
    // pleaseTerminate also ends the agent, which must exit with status 0 within 10 s.
    EXPECT_EQ(env.waitForExit(10), 0);
}
