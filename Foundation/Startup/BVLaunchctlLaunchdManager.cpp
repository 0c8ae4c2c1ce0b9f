/*
 * Manages launchd jobs by reading their property-list descriptions through BVSafeFileIO and by
 * running /bin/launchctl through the task runner, each call limited to 30 seconds. `live_` is
 * fixed at construction; when it is false no launchctl call is made, the state comes from the
 * job's Disabled key, and switching fails. Switch and removal failures are kept in `lastError_`
 * under `errorLock_` and answered as false. Program paths come from `programOf`, then are mapped
 * with BVProgramLocator::onDisk and checked for existence.
 */
#include "Foundation/Startup/BVLaunchctlLaunchdManager.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Startup/BVLoginItemsManager.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/Platform/BVProgramLocator.h"
#include "Foundation/FileSystem/BVSafeFileIO.h"

namespace {

// The size cap, 4 MiB, passed to readFile for a job description.
constexpr size_t kLargestJob = 4 * 1024 * 1024;

// Uses "Label" when it is a string, else the file name without its last extension: "a.b.plist"
// gives "a.b", and a name with no dot is kept whole.
std::string labelOf(const BVValue& job, const std::string& path) {
    if (job["Label"].isString()) return job["Label"].stringValue();
    std::string name = BVFileIO::lastPathComponent(path);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

BVLaunchctlLaunchdManager::BVLaunchctlLaunchdManager(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                     BVTaskRunnerPtr runner, std::optional<bool> live)
    : paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      runner_(std::move(runner)),
      live_(live.value_or(BVProgramLocator::isLiveSystem(*paths_))) {}

BVTaskOutcome BVLaunchctlLaunchdManager::launchctl(const std::vector<std::string>& arguments) const {
    BVTaskRequest request;
    request.executable = "/bin/launchctl";
    request.arguments = arguments;
    request.timeoutSeconds = 30;
    return runner_->run(request);
}

// Always answers false, so callers can write `return fail(...)`.
bool BVLaunchctlLaunchdManager::fail(BVError error) {
    BVLockGuard lock(errorLock_);
    lastError_ = std::move(error);
    return false;
}

BVError BVLaunchctlLaunchdManager::lastError() const {
    BVLockGuard lock(errorLock_);
    return lastError_;
}

bool BVLaunchctlLaunchdManager::canSwitchAgents() const {
    // Requires launchctl to actually start as well; it runs "version" on every call.
    return live_ && launchctl({"version"}).launched;
}

std::optional<BVValue> BVLaunchctlLaunchdManager::jobConfigurationAtPath(const std::string& path, BVError* error) {
    std::string bytes;
    if (!BVSafeFileIO::readFile(paths_->resolver(), path, bytes, kLargestJob, error)) return std::nullopt;
    BVError reason;
    auto job = BVPlistCodec::decode(bytes, &reason);
    if (!job || !job->isDictionary()) {
        BVSetError(error, BVStartupServicesErrorWith(BVStartupServicesErrorNotParsed,
                                                     path + " is not a job description: " + (job ? "not a dictionary" : reason.localizedDescription())));
        return std::nullopt;
    }
    return job;
}

BVJobState BVLaunchctlLaunchdManager::stateOfAgentAtPath(const std::string& path) {
    BVJobState state;
    // An unreadable description still gets a label from the file name; without launchctl it then
    // counts as disabled, and `running` stays none.
    auto job = jobConfigurationAtPath(path, nullptr);
    std::string label = labelOf(job.value_or(BVValue()), path);
    BVTaskOutcome listed = live_ ? launchctl({"list", label}) : BVTaskOutcome{};
    if (!listed.launched) {
        state.enabled = job && !(*job)["Disabled"].boolValue();
        state.detail = state.enabled ? "enabled (from the job's Disabled key)" : "disabled (from the job's Disabled key)";
        return state;
    }
    // Exit status 0 from "list LABEL" means loaded; a "PID" entry in the output means running.
    state.enabled = listed.exitStatus == 0;
    state.running = listed.standardOutput.find("\"PID\" = ") != std::string::npos;
    state.detail = state.enabled ? "loaded" : "not loaded";
    return state;
}

bool BVLaunchctlLaunchdManager::isLoadedLaunchAgentWithConfigPath(const std::string& path) {
    return stateOfAgentAtPath(path).enabled;
}

bool BVLaunchctlLaunchdManager::switchAgent(const std::string& path, bool enable) {
    if (!canSwitchAgents())
        return fail(BVStartupServicesErrorWith(BVStartupServicesErrorNoServiceManager,
                                               "launchctl cannot be run here: " + path + " was left as it was."));
    BVTaskOutcome outcome = launchctl({enable ? "load" : "unload", "-w", path});
    // Any text on standard error counts as failure, even when the exit status is 0.
    if (!outcome.succeeded() || !outcome.standardError.empty())
        return fail(BVStartupServicesErrorWith(BVStartupServicesErrorToolFailed,
                                               "launchctl " + std::string(enable ? "load" : "unload") + " " + path +
                                                   " failed: " + outcome.standardError));
    return true;
}

bool BVLaunchctlLaunchdManager::enableAgentAtPath(const std::string& path) { return switchAgent(path, true); }
bool BVLaunchctlLaunchdManager::disableAgentAtPath(const std::string& path) { return switchAgent(path, false); }

bool BVLaunchctlLaunchdManager::removeAgentAtPath(const std::string& path) {
    // A loaded job is unloaded first, only when switching is possible; a failed unload returns
    // before the file is touched. A file that is already missing counts as removed.
    if (canSwitchAgents() && isLoadedLaunchAgentWithConfigPath(path) && !disableAgentAtPath(path)) return false;
    BVError error;
    BVRemovalOutcome outcome;
    if (!fileManager_->removeItemAtPath(path, BVRemovalRequest{}, outcome, &error) && !outcome.wasMissing) return fail(error);
    return true;
}

std::optional<std::string> BVLaunchctlLaunchdManager::programOf(const BVValue& job) const {
    std::string program;
    // "Program" wins over the first of "ProgramArguments"; a relative one is joined to
    // "WorkingDirectory". For example, "/opt/app" with ["bin/run"] gives "/opt/app/bin/run".
    if (job["Program"].isString())
        program = job["Program"].stringValue();
    else if (!job["ProgramArguments"].arrayValue().empty() && job["ProgramArguments"].arrayValue()[0].isString())
        program = job["ProgramArguments"].arrayValue()[0].stringValue();
    if (program.empty()) return std::nullopt;
    if (job["WorkingDirectory"].isString() && program[0] != '/')
        program = BVFileIO::appendPathComponent(job["WorkingDirectory"].stringValue(), program);
    program = paths_->expandTilde(program);
    // When normalisation answers none, the path is kept as written.
    if (program[0] == '/') program = BVFileIO::lexicallyNormalPath(program).value_or(program);
    return program;
}

std::optional<std::string> BVLaunchctlLaunchdManager::lookUpProgram(const std::string& program, const BVValue&) {
    // An absolute path that exists on disk is answered without running whereis; any other name,
    // absolute or bare, is passed to whereis.
    if (!program.empty() && program[0] == '/') {
        std::string onDisk = BVProgramLocator::onDisk(*paths_, program);
        if (BVProgramLocator::exists(onDisk)) return onDisk;
    }
    BVTaskRequest request;
    request.executable = "/usr/bin/whereis";
    request.arguments = {program};
    request.timeoutSeconds = 30;
    BVTaskOutcome outcome = runner_->run(request);
    std::string text = outcome.standardOutput;
    // Some whereis tools answer "name:" followed by what they found.
    std::string name = BVFileIO::lastPathComponent(program) + ":";
    // For example, "tool" with output "tool: /usr/bin/tool\n" loses the "tool:" prefix, skips the
    // space and answers "/usr/bin/tool"; empty or blank output answers none.
    if (text.compare(0, name.size(), name) == 0) text = text.substr(name.size());
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return std::nullopt;
    return text.substr(start, text.find_first_of(" \t\n", start) - start);
}

std::optional<std::string> BVLaunchctlLaunchdManager::startupApplicationPathFor(const std::string& path, bool& accurate) {
    auto job = jobConfigurationAtPath(path, nullptr);
    if (!job) return std::nullopt;
    auto program = programOf(*job);
    if (!program) return std::nullopt;
    // Accurate when "Program" is given, or when an absolute first argument has no working folder;
    // only absolute paths that exist are answered, and bare names give none here.
    accurate = (*job)["Program"].isString() || (!(*job)["WorkingDirectory"].isString() && (*program)[0] == '/');
    std::string onDisk = BVProgramLocator::onDisk(*paths_, *program);
    if ((*program)[0] == '/' && BVProgramLocator::exists(onDisk)) return onDisk;
    return std::nullopt;
}
