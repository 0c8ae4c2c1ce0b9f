/*
 * Runs one external tool through the task runner and turns the runner's outcome into an optional
 * error. execute builds a request from the stored executable, arguments, input and time-out, then
 * hands it to the runner. It keeps the outcome in outcome_ and maps it to the first matching
 * error: launch failure, time-out, cancellation, then a non-zero status. Every public form goes
 * through execute; the capturing forms copy stdout or stderr from the stored outcome afterwards.
 */
#include "Foundation/Platform/BVProcess.h"


BVProcess::BVProcess(std::string executable, std::vector<std::string> arguments, BVTaskRunnerPtr runner)
    : executable_(std::move(executable)), arguments_(std::move(arguments)), runner_(std::move(runner)) {}

std::optional<BVError> BVProcess::execute(const BVProgressPtr& progress) {
    BVTaskRequest request;
    request.executable = executable_;
    request.arguments = arguments_;
    request.standardInput = input_;
    request.timeoutSeconds = timeout_;
    // The callback captures this, so the object must outlive any call the runner makes to it; pid_
    // is set before the caller's own handler sees the identifier.
    request.onLaunch = [this](pid_t pid) {
        pid_ = pid;
        if (onLaunch_) onLaunch_(pid);
    };
    if (progress) request.shouldCancel = [progress] { return progress->isCancelled(); };
    // A progress already cancelled ends the call before the runner is asked, leaving outcome_ from
    // any earlier run as it was.
    if (progress && progress->isCancelled()) {
        return BVError::withDescription(BVProcessErrorDomain, BVProcessErrorCancelled, executable_ + " was cancelled");
    }
    outcome_ = runner_->run(request);
    if (!outcome_.launched) {
        return BVError::withDescription(BVProcessErrorDomain, BVProcessErrorLaunchFailed,
                                        "cannot start " + executable_ + ": " +
                                            BVError::fromErrno(outcome_.launchErrno).localizedDescription());
    }
    if (outcome_.timedOut)
        return BVError::withDescription(BVProcessErrorDomain, BVProcessErrorTimedOut, executable_ + " timed out");
    if (outcome_.cancelled)
        return BVError::withDescription(BVProcessErrorDomain, BVProcessErrorCancelled, executable_ + " was cancelled");
    if (outcome_.exitStatus != 0) {
        // A signal wins over the status in the message: with executable_ "x", signal 9 gives "x
        // ended by signal 9", otherwise status 2 gives "x exited with status 2".
        std::string why = outcome_.terminatingSignal ? "ended by signal " + std::to_string(outcome_.terminatingSignal)
                                                     : "exited with status " + std::to_string(outcome_.exitStatus);
        return BVError::withDescription(BVProcessErrorDomain, BVProcessErrorUnsuccessfulTermination,
                                        executable_ + " " + why);
    }
    return std::nullopt;
}

std::optional<BVError> BVProcess::executeWithProgress(const BVProgressPtr& progress) { return execute(progress); }

std::optional<BVError> BVProcess::executeWithProgress(const BVProgressPtr& progress, BVStandardOutput output) {
    auto error = execute(progress);
    // The output is copied whatever the error, so a failed run still hands back what the tool
    // printed.
    if (output.text) *output.text = outcome_.standardOutput;
    return error;
}

std::optional<BVError> BVProcess::executeWithProgress(const BVProgressPtr& progress, BVStandardError error) {
    auto result = execute(progress);
    if (error.text) *error.text = outcome_.standardError;
    return result;
}
