// Every request of the table in BVAgentRequests.h, sent by its proxy method and answered by the
// real agent's handler. The test stands between the two: it reads each line the proxy writes,
// hands it to the agent and hands the agent's answer back, so it sees both ends of every request.
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationProxy.h"
#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"

using namespace BVAgentProtocol;

TEST(BVAgentRequestTable, EveryRequestIsSentByItsProxyMethodAndAnsweredByTheAgentsHandler) {
    BVAgentEnvironment env;
    // The agent is installed for the current user and started first, because the raw client below
    // connects straight to its socket.
    env.install(::getuid());
    env.startInstalledAgent();
    const std::string standInPath = env.folder() / "stand-in.socket";
    BVAgentStandIn standIn(standInPath);
    auto connection = std::make_shared<BVAgentConnection>(standInPath);
    connection->resume();
    BVPrivilegedOperationProxy proxy(connection, nullptr);
    auto client = standIn.accept();
    ASSERT_TRUE(client);
    BVRawAgentClient agent(env.configuration().socketPath());
    ASSERT_TRUE(agent.isConnected());

    // Each method with arguments of its kinds; `done` runs in its reply. The paths lie outside
    // every place of the agent, so the requests that act on a path change nothing.
    using Done = std::function<void()>;
    using Call = std::function<void(BVPrivilegedOperation&, Done)>;
    const std::string path = env.folder() / "outside/item";
    // Adapts `done` to the common (bool, BVOptionalError) reply and ignores both values. Entries
    // whose replies have other shapes wrap `done` themselves.
    auto ok = [](Done done) { return [done](bool, BVOptionalError) { done(); }; };
    const std::vector<std::pair<RequestId, Call>> calls = {
        {RequestId::Echo, [](auto& a, Done done) { a.echo("hello", [done](std::string, BVOptionalError) { done(); }); }},
        {RequestId::FileExists, [&](auto& a, Done done) { a.fileExistsAtPath(path, ok(done)); }},
        {RequestId::MoveItem, [&](auto& a, Done done) { a.moveItemAtPath(path, path + ".moved", ok(done)); }},
        {RequestId::RemoveItem, [&](auto& a, Done done) { a.removeItemAtPath(path, ok(done)); }},
        {RequestId::SecurelyRemoveItem, [&](auto& a, Done done) { a.securelyRemoveItemAtPath(path, ok(done)); }},
        {RequestId::MoveToTrash, [&](auto& a, Done done) { a.moveToTrashItemAtPath(path, ok(done)); }},
        {RequestId::TruncateFile, [&](auto& a, Done done) { a.truncateFileAtPath(path, ok(done)); }},
        {RequestId::RemovePackage, [&](auto& a, Done done) { a.removePackageWithID("com.example.pkg", ok(done)); }},
        {RequestId::RemoveKext, [&](auto& a, Done done) { a.removeKextAtPath(path, ok(done)); }},
        {RequestId::RemoveASL, [&](auto& a, Done done) { a.removeASLWithReply(ok(done)); }},
        {RequestId::SlimBinary, [&](auto& a, Done done) { a.slimBinaryWithPath(path, {"arm64", "x86_64"}, ok(done)); }},
        {RequestId::RemoveLaunchdAgent, [&](auto& a, Done done) { a.removeLaunchdAgentAtPath(path, ok(done)); }},
        {RequestId::EnableLaunchdAgent, [&](auto& a, Done done) { a.enableLaunchdAgentAtPath(path, ok(done)); }},
        {RequestId::DisableLaunchdAgent, [&](auto& a, Done done) { a.disableLaunchdAgentAtPath(path, ok(done)); }},
        {RequestId::RemoveSMLoginItem, [&](auto& a, Done done) { a.removeSMLoginItem("com.example.helper", ok(done)); }},
        {RequestId::StartStartupItem, [&](auto& a, Done done) { a.startStartupItem("Item", ok(done)); }},
        {RequestId::StopStartupItem, [&](auto& a, Done done) { a.stopStartupItem("Item", ok(done)); }},
        {RequestId::RepairPermissions,
         [](auto& a, Done done) { a.repairPermissionsWithReply([done](bool, int32_t, std::string) { done(); }); }},
        {RequestId::RunPeriodicScript, [&](auto& a, Done done) { a.runPeriodicScript("weekly", ok(done)); }},
        {RequestId::StartSpotlightReindex, [&](auto& a, Done done) { a.startSpotlightReindexWithReply(ok(done)); }},
        {RequestId::RemoveLibraryFromLaunchdConf, [&](auto& a, Done done) { a.removeLibraryFromLauchdConf("/x.dylib", ok(done)); }},
        {RequestId::FlushDNS, [&](auto& a, Done done) { a.flushDNSWithReply(ok(done)); }},
        {RequestId::CleanPackageArchives, [&](auto& a, Done done) { a.cleanPackageArchivesWithReply(ok(done)); }},
        {RequestId::RemoveDiagnosticLogs,
         [](auto& a, Done done) {
             // This reply carries four values, so it cannot use `ok`.
             a.removeDiagnosticLogsWithReply([done](std::string, int64_t, std::string, BVOptionalError) { done(); });
         }},
        {RequestId::SizeOfItem, [&](auto& a, Done done) { a.sizeOfItemAtPath(path, [done](int64_t, BVOptionalError) { done(); }); }},
        // Last: the agent ends on it.
        {RequestId::PleaseTerminate, [](auto& a, Done) { a.pleaseTerminate(); }},
    };
    // The set drops repeated ids. Equal sizes therefore mean no request appears twice; for
    // example, two FileExists entries would leave the set one smaller than `calls`.
    std::set<RequestId> called;
    for (const auto& [id, call] : calls) called.insert(id);
    EXPECT_EQ(called.size(), calls.size());
    // Every request the protocol lists must be called here, so a request added without a table
    // entry fails this test.
    for (const auto& shape : allRequests()) EXPECT_TRUE(called.count(shape.id)) << shape.name << " is not called here";

    for (const auto& [id, call] : calls) {
        const RequestShape& shape = shapeOf(id);
        SCOPED_TRACE(shape.name);
        // The promise is shared with the callback. It stays valid even if the proxy runs the reply
        // after an assertion has left this iteration.
        auto replied = std::make_shared<std::promise<void>>();
        call(proxy, [replied] { replied->set_value(); });
        // Decoding the line the proxy wrote checks both that it is a well-formed request and that
        // it names the request this entry's id stands for.
        auto line = client->readLine();
        ASSERT_TRUE(line) << "the proxy sent nothing";
        BVError error;
        auto request = decodeRequest(*line, &error, nullptr);
        ASSERT_TRUE(request) << *line << ": " << error.localizedDescription();
        EXPECT_EQ(request->name, shape.name) << "the method sends another request";
        // The exact bytes the proxy wrote are relayed, so the agent judges the proxy's encoding
        // and not a re-encoded copy.
        ASSERT_TRUE(agent.send(*line));
        // An empty reply shape means the agent sends no answer. PleaseTerminate is such a request:
        // its call ignores `Done`, so success is the agent exiting with status 0 within 10
        // seconds.
        if (shape.reply.empty()) {
            EXPECT_EQ(env.waitForExit(10), 0);
            continue;
        }
        auto answer = agent.readLine();
        ASSERT_TRUE(answer) << "the agent did not answer " << *line;
        auto message = decodeAgentMessage(*answer, &error);
        ASSERT_TRUE(message) << *answer << ": " << error.localizedDescription();
        // A request the agent has no handler for, or whose arguments it refuses, gets a failure.
        EXPECT_EQ(message->type, AgentMessage::Type::Reply) << *answer;
        // Beyond being a reply rather than a failure, each replied value must have the kind the
        // request's shape declares.
        EXPECT_TRUE(matchesKinds(message->reply, shape.reply, false)) << *answer;
        // Handing the answer to the proxy's connection is what makes it run the reply. The
        // 10-second wait catches a proxy that fails to decode the answer or never calls `done`.
        ASSERT_TRUE(client->send(*answer));
        EXPECT_EQ(replied->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the proxy's reply did not run";
    }
}
