// BVAgentSystemOperations: the agent's requests on the system: launch-daemon descriptions,
// periodic maintenance scripts, the DNS cache, the package manager's downloaded archives, the
// search index, the system log stores, package permissions, and the requests this host has no counterpart for, which answer a
// BVPrivilegedAgentErrorUnsupported error naming what is missing, never a success.
// Each operation answers its reply values (Agent/PROTOCOL.md). Safe from any thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "Agent/BVAgentFileOperations.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Core/BVProgress.h"
#include "Foundation/Platform/BVTaskRunner.h"

struct BVAgentSystemContext {
    const BVPaths* paths = nullptr;
    uid_t servedUid = 0;            // the user the agent serves (its trashes and quarantines)
    std::string configFilePath;     // the agent's own launch-daemon description
    std::string installedToolPath;
    bool systemdRunning = false;    // units can be switched with systemctl
    std::function<void()> terminateAfterReply;  // the agent uninstalled itself
    BVTaskRunnerPtr runner;  // runs the system tools
};

class BVAgentSystemOperations {
public:
    using Output = std::function<void(const std::string&)>;

    BVAgentSystemOperations(BVAgentSystemContext context, const BVAgentPathPolicy& policy,
                            const BVAgentFileOperations& files);

    BVArray removeLaunchdAgent(const std::string& path) const;
    BVArray switchLaunchdAgent(const std::string& path, bool enable, const BVProgressPtr& progress, const Output& output) const;
    BVArray runPeriodicScript(const std::string& name, const BVProgressPtr& progress, const Output& output) const;
    BVArray flushDNS(const BVProgressPtr& progress, const Output& output) const;
    // `apt-get clean` on the live linux system: the package manager empties its downloaded
    // archives under its own lock (a running install makes it fail with apt's message); no
    // argument of the request reaches the command. Unsupported under a root prefix or without apt.
    BVArray cleanPackageArchives(const BVProgressPtr& progress, const Output& output) const;
    BVArray startSpotlightReindex(const BVProgressPtr& progress, const Output& output) const;
    BVArray repairPermissions(const BVProgressPtr& progress, const Output& output) const;
    BVArray removeASL() const;
    BVArray removeDiagnosticLogs(const BVProgressPtr& progress, const Output& output) const;
    // A request with the [ok, error] reply that this host cannot perform.
    static BVArray unsupported(const std::string& what);

private:
    // Runs a tool; none on success, else the error (its output goes to `output` as well).
    std::optional<BVError> run(const std::string& tool, const std::vector<std::string>& arguments,
                               const BVProgressPtr& progress, const Output& output) const;

    BVAgentSystemContext context_;
    const BVAgentPathPolicy& policy_;
    const BVAgentFileOperations& files_;
};
