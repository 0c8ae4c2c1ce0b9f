/*
 * Authorises on polkit by running each privileged tool through pkexec with the task runner; create
 * and free hold nothing and succeed at once.
 */
#include "PrivilegedOperationsPerformer/BVPolkitAuthorization.h"

#include <unistd.h>

#include "Foundation/Core/BVLogger.h"
BVPolkitAuthorization::BVPolkitAuthorization(BVTaskRunnerPtr runner, std::string pkexecPath)
    : runner_(std::move(runner)), pkexec_(std::move(pkexecPath)) {}

BVOSStatus BVPolkitAuthorization::create(uint32_t) { return errAuthorizationSuccess; }

BVOSStatus BVPolkitAuthorization::copyRights(const std::string&, const std::string&, uint32_t) {
    // The right, prompt and flags are ignored; a missing or non-executable pkexec gives
    // errAuthorizationInternal.
    return ::access(pkexec_.c_str(), X_OK) == 0 ? errAuthorizationSuccess : errAuthorizationInternal;
}

BVOSStatus BVPolkitAuthorization::executeWithPrivileges(const std::string& tool,
                                                        const std::vector<std::string>& arguments) {
    BVTaskRequest request;
    request.executable = pkexec_;
    request.arguments.push_back(tool);
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    BVTaskOutcome outcome = runner_->run(request);
    // A tool that never launched is an internal error, kept apart from pkexec's refusal statuses.
    if (!outcome.launched) return errAuthorizationInternal;
    if (outcome.succeeded()) return errAuthorizationSuccess;
    if (outcome.exitStatus == 126) return errAuthorizationCanceled;
    if (outcome.exitStatus == 127) return errAuthorizationDenied;
    // Any other failing status is logged with pkexec's standard error; for example, a tool exiting
    // with 1 gives errAuthorizationToolExecuteFailure.
    BVLogger::warning(fmt::format("{} {} ended with status {}: {}", pkexec_, tool, outcome.exitStatus,
                                  outcome.standardError));
    return errAuthorizationToolExecuteFailure;
}

BVOSStatus BVPolkitAuthorization::free(bool) { return errAuthorizationSuccess; }
