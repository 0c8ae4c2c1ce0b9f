// Test support for the performer and the agent: a scripted authorisation, an agent environment
// (a temporary root, home and socket folder; the test plays the service manager and starts the
// installed agent from its launch-daemon description), and a raw line client for the socket.
#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Core/BVThreadSafety.h"
#include "PrivilegedOperationsPerformer/BVAgentConfiguration.h"
#include "PrivilegedOperationsPerformer/BVAuthorization.h"
#include "tests/fixtures/BVTemporaryFolder.h"

// Answers scripted statuses (success once a script runs out). A privileged run that is
// answered with success really runs the tool, unprivileged, and records it.
class BVScriptedAuthorization final : public BVAuthorization {
public:
    struct Script {
        BVMutex mutex;
        std::deque<BVOSStatus> copyRights BV_GUARDED_BY(mutex);
        std::deque<BVOSStatus> execute BV_GUARDED_BY(mutex);
        std::vector<std::string> rightsAsked BV_GUARDED_BY(mutex);        // every right requested, in order
        std::vector<std::vector<std::string>> runs BV_GUARDED_BY(mutex);  // every privileged run: tool, arguments...
    };
    explicit BVScriptedAuthorization(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    static BVAuthorizationFactory factory(const std::shared_ptr<Script>& script);

    BVOSStatus create(uint32_t) override { return errAuthorizationSuccess; }
    BVOSStatus copyRights(const std::string& right, const std::string& prompt, uint32_t flags) override;
    BVOSStatus executeWithPrivileges(const std::string& tool, const std::vector<std::string>& arguments) override;
    BVOSStatus free(bool) override { return errAuthorizationSuccess; }

private:
    std::shared_ptr<Script> script_;
};

class BVAgentEnvironment {
public:
    // The agent serves this layout (its places, Agent/PROTOCOL.md) on the temporary home and root.
    explicit BVAgentEnvironment(BVLayout layout = BVLayout::linux);
    ~BVAgentEnvironment();

    const BVTemporaryFolder& folder() const { return folder_; }
    const BVAgentConfiguration& configuration() const { return configuration_; }
    std::string rootPath(const std::string& relative) const { return folder_ / ("root/" + relative); }

    // Installs with the built agent directly (as the privileged run would).
    void install(uid_t allowedUid) const;
    // Starts the installed agent as its description says, extra arguments appended, and waits
    // until it accepts connections.
    void startInstalledAgent(const std::vector<std::string>& extra = {});
    void killAgent(int signal);
    // Waits for the agent to exit by itself; its exit status, none after `seconds`.
    std::optional<int> waitForExit(double seconds);
    pid_t agentPid() const { return pid_; }

private:
    BVTemporaryFolder folder_;
    BVAgentConfiguration configuration_;
    pid_t pid_ = 0;
};

// A connection that writes lines and reads lines, with a time limit.
class BVRawAgentClient {
public:
    explicit BVRawAgentClient(const std::string& socketPath);
    // Takes over a connected socket (one a BVAgentStandIn accepted).
    explicit BVRawAgentClient(int connectedSocket) : fd_(connectedSocket) {}
    ~BVRawAgentClient();
    bool isConnected() const { return fd_ >= 0; }
    bool send(const std::string& line);
    // The next line, none on end of stream or after `seconds`.
    std::optional<std::string> readLine(double seconds = 10);

private:
    int fd_ = -1;
    std::string buffer_;
};

// A socket the test listens on in place of the agent's, to read what a client sends.
class BVAgentStandIn {
public:
    explicit BVAgentStandIn(const std::string& socketPath);
    ~BVAgentStandIn();
    BVAgentStandIn(const BVAgentStandIn&) = delete;
    BVAgentStandIn& operator=(const BVAgentStandIn&) = delete;
    // The next client's connection; none when no client came within `seconds`.
    std::unique_ptr<BVRawAgentClient> accept(double seconds = 10);

private:
    int fd_ = -1;
};

// Runs a tool and answers its exit status.
int BVRunTool(const std::vector<std::string>& arguments);
