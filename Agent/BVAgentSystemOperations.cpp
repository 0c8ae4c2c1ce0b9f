/*
 * Carries out the agent's system requests. Each method checks the host layout, the served root and
 * whether the tool it needs exists, and answers an unsupported failure when something is missing.
 * Otherwise it runs a fixed system tool through `run` or removes files through the shared file
 * operations. Job-description paths from the client are canonicalised by the path policy before
 * any action, and the policy's reach maps them to a job folder, which selects the systemctl
 * arguments. Most methods reply through BVAgentOk or BVAgentFailure; `repairPermissions` and
 * `removeDiagnosticLogs` build their own reply shapes.
 */
#include "Agent/BVAgentSystemOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Platform/BVProcess.h"
#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

using Use = BVAgentPathPolicy::Use;
using JobFolder = BVAgentReach::JobFolder;

namespace {

// access(2) checks against the process's real ids.
bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BVError unsupportedError(const std::string& what) {
    return BVAgentProtocol::makeError(BVPrivilegedAgentErrorUnsupported, what);
}

// The space a store occupies, reached through the agent's own paths (borrowed: they outlive
// every request).
uint64_t storeSize(const BVPaths& paths, const std::string& folder) {
    // The aliasing constructor with an empty owner gives a pointer that owns nothing, so the paths
    // are not deleted when the manager goes away.
    return BVPOSIXFileManager(std::shared_ptr<const BVPaths>(std::shared_ptr<const BVPaths>(), &paths)).itemSizeAtPath(folder);
}

}  // namespace

BVAgentSystemOperations::BVAgentSystemOperations(BVAgentSystemContext context, const BVAgentPathPolicy& policy,
                                                 const BVAgentFileOperations& files)
    : context_(std::move(context)), policy_(policy), files_(files) {}

BVArray BVAgentSystemOperations::unsupported(const std::string& what) { return BVAgentFailure(unsupportedError(what)); }

// Standard output is collected and standard error appended after it. The combined text goes to
// `output` in one call after the tool ends, not as it runs. On failure, the error carries that
// text, or the process error's description if the tool printed nothing.
std::optional<BVError> BVAgentSystemOperations::run(const std::string& tool, const std::vector<std::string>& arguments,
                                                    const BVProgressPtr& progress, const Output& output) const {
    BVProcess process(tool, arguments, context_.runner);
    std::string text;
    auto error = process.executeWithProgress(progress, BVStandardOutput{&text});
    text += process.outcome().standardError;
    if (!text.empty() && output) output(text);
    if (!error) return std::nullopt;
    return BVAgentProtocol::makeError(BVPrivilegedAgentErrorToolFailed,
                                      tool + " failed: " + (text.empty() ? error->localizedDescription() : text));
}

BVArray BVAgentSystemOperations::removeLaunchdAgent(const std::string& path) const {
    BVError error;
    auto p = policy_.canonicalize(path, Use::JobDescription, &error);
    if (!p) return BVAgentFailure(error);
    // Resolved with the Look use and no error, so if the agent's own description cannot be
    // resolved, the path is treated as some other job.
    auto own = policy_.canonicalize(context_.configFilePath, Use::Look, nullptr);
    if (own && p->full == own->full) {
        // Uninstalling the agent itself: its description and its tool go, then it stops.
        auto failure = files_.removeAt(*p, false);
        // The first reply value is the ok flag. A failed removal returns its failure reply
        // unchanged, and nothing else is done.
        if (!failure[0].boolValue()) return failure;
        // Removing the tool and disabling the unit are best-effort: their results are not checked,
        // and the reply is still success.
        if (auto tool = policy_.canonicalize(context_.installedToolPath, Use::Own, nullptr)) files_.removeAt(*tool, false);
        if (context_.systemdRunning) run("systemctl", {"disable", BVFileIO::lastPathComponent(p->full)}, nullptr, nullptr);
        if (context_.terminateAfterReply) context_.terminateAfterReply();
        return BVAgentOk(true);
    }
    // Example: /etc/systemd/system/foo.service is a Daemons unit; it gets `systemctl disable --now
    // foo.service`, is removed, and then `daemon-reload` runs. A unit in the user's own folder is
    // only removed.
    auto folder = policy_.reach().jobFolderOf(p->full);
    bool unit = BVFileIO::pathExtension(p->name) == "service";
    if (unit && context_.systemdRunning) {
        // Disabled first, so that no link is left pointing at a removed file.
        if (folder == JobFolder::Daemons) run("systemctl", {"disable", "--now", p->name}, nullptr, nullptr);
        if (folder == JobFolder::AllUsersAgents) run("systemctl", {"--global", "disable", p->name}, nullptr, nullptr);
    }
    // No launchd here loads a property-list job, so removing its description removes the job.
    auto removed = files_.removeAt(*p, false);
    // The reload follows only a successful removal of a system unit, so that systemd drops the
    // unit it had loaded.
    if (unit && context_.systemdRunning && folder == JobFolder::Daemons && removed[0].boolValue())
        run("systemctl", {"daemon-reload"}, nullptr, nullptr);
    return removed;
}

BVArray BVAgentSystemOperations::switchLaunchdAgent(const std::string& path, bool enable, const BVProgressPtr& progress,
                                                    const Output& output) const {
    BVError error;
    auto p = policy_.canonicalize(path, Use::JobDescription, &error);
    if (!p) return BVAgentFailure(error);
    auto folder = policy_.reach().jobFolderOf(p->full);
    // Property-list jobs, and any job on a host without systemd, are answered as unsupported.
    if (BVFileIO::pathExtension(p->name) != "service" || !context_.systemdRunning)
        return unsupported(path + ": this host has no service manager that loads this job.");
    if (folder == JobFolder::UserAgents)
        return unsupported(path + ": the user's own units are switched by the user's own service manager.");
    // Example: disabling a unit in /etc/systemd/user gives `systemctl --global disable
    // foo.service`, and enabling one in /etc/systemd/system gives `systemctl enable --now
    // foo.service`.
    std::vector<std::string> arguments = {enable ? "enable" : "disable"};
    if (folder == JobFolder::Daemons) arguments.push_back("--now");
    else arguments.insert(arguments.begin(), "--global");  // every user's manager reads these links
    arguments.push_back(p->name);
    if (auto failure = run("systemctl", arguments, progress, output)) return BVAgentFailure(*failure);
    return BVAgentOk(true);
}

BVArray BVAgentSystemOperations::runPeriodicScript(const std::string& name, const BVProgressPtr& progress,
                                                   const Output& output) const {
    // Only these three names pass, so the name can never point the tool at any other folder.
    if (name != "daily" && name != "weekly" && name != "monthly")
        return BVAgentFailure(BVAgentProtocol::makeError(BVPrivilegedAgentErrorMalformedMessage,
                                                         "There is no periodic script named \"" + name + "\"."));
    std::optional<BVError> failure;
    if (context_.paths->layout() == BVLayout::macos && isExecutable("/usr/sbin/periodic")) {
        failure = run("/usr/sbin/periodic", {name}, progress, output);
    } else {
        // Resolved through systemPath, so under a served root the cron folder is looked for below
        // that root.
        std::string folder = context_.paths->systemPath("/etc/cron." + name);
        if (!isFolder(folder) || !isExecutable("/bin/run-parts"))
            return unsupported("This host has no " + folder + " scripts to run.");
        // run-parts runs each script in the folder.
        failure = run("/bin/run-parts", {folder}, progress, output);
    }
    return failure ? BVAgentFailure(*failure) : BVAgentOk(true);
}

BVArray BVAgentSystemOperations::flushDNS(const BVProgressPtr& progress, const Output& output) const {
    if (context_.paths->layout() == BVLayout::macos && isExecutable("/usr/bin/dscacheutil")) {
        if (auto failure = run("/usr/bin/dscacheutil", {"-flushcache"}, progress, output)) return BVAgentFailure(*failure);
        return BVAgentOk(true);
    }
    // resolvectl acts on the running system only, so any served root makes this request
    // unsupported.
    if (!isExecutable("/usr/bin/resolvectl") || !context_.paths->root().empty())
        return unsupported("This host has no DNS cache service to flush (resolvectl).");
    if (auto failure = run("/usr/bin/resolvectl", {"flush-caches"}, progress, output)) return BVAgentFailure(*failure);
    return BVAgentOk(true);
}

BVArray BVAgentSystemOperations::cleanPackageArchives(const BVProgressPtr& progress, const Output& output) const {
    const std::string tool = "/usr/bin/apt-get";
    if (context_.paths->layout() != BVLayout::linux || !context_.paths->root().empty() || !isExecutable(tool))
        return unsupported("The package manager's downloaded archives are emptied by apt-get clean on the live system only.");
    if (auto failure = run(tool, {"clean"}, progress, output)) return BVAgentFailure(*failure);
    return BVAgentOk(true);
}

BVArray BVAgentSystemOperations::startSpotlightReindex(const BVProgressPtr& progress, const Output& output) const {
    if (context_.paths->layout() != BVLayout::macos || !isExecutable("/usr/bin/mdutil"))
        return unsupported("This host has no search index to rebuild.");
    // -E erases and rebuilds the index of the root volume.
    if (auto failure = run("/usr/bin/mdutil", {"-E", "/"}, progress, output)) return BVAgentFailure(*failure);
    return BVAgentOk(true);
}

BVArray BVAgentSystemOperations::repairPermissions(const BVProgressPtr& progress, const Output& output) const {
    const std::string tool = "/usr/libexec/repair_packages";
    // This request replies [ok, code, message] instead of the usual failure form; success is
    // [true, 0, ""].
    if (context_.paths->layout() != BVLayout::macos || !isExecutable(tool))
        return {BVValue(false), BVValue(int64_t(BVPrivilegedAgentErrorUnsupported)),
                BVValue("Repairing package permissions is not available on this host.")};
    auto failure = run(tool, {"--repair", "--standard-pkgs", "--volume", "/"}, progress, output);
    return {BVValue(!failure), BVValue(int64_t(failure ? failure->code() : 0)),
            BVValue(failure ? failure->localizedDescription() : std::string())};
}

BVArray BVAgentSystemOperations::removeASL() const {
    auto folder = context_.paths->folder(BVFolder::aslLogs);
    // The store must exist as a folder; its contents are removed through the file operations.
    if (!folder || !isFolder(*folder)) return unsupported("This host has no Apple System Log store.");
    if (auto failure = files_.removeContents(*folder)) return BVAgentFailure(*failure);
    return BVAgentOk(true);
}

BVArray BVAgentSystemOperations::removeDiagnosticLogs(const BVProgressPtr& progress, const Output& output) const {
    auto folder = context_.paths->folder(BVFolder::diagnosticsLogs);
    auto fail = [&](const BVError& e) {
        // The reply is [folder, bytes freed, tool text, error]. Failures carry zero bytes and the
        // encoded error, and an empty folder when none is defined.
        return BVArray{BVValue(folder.value_or("")), BVValue(int64_t(0)), BVValue(""), BVAgentProtocol::encodeError(e)};
    };
    if (!folder || !isFolder(*folder)) return fail(unsupportedError("This host has no diagnostic log store."));
    uint64_t before = storeSize(*context_.paths, *folder);
    std::string text;
    // Gathers the tools' text for the reply while still forwarding it to the client.
    Output collect = [&](const std::string& s) {
        text += s;
        if (output) output(s);
    };
    // On linux, the journal is left alone under a served root, because journalctl acts only on the
    // live system's journal.
    if (context_.paths->layout() == BVLayout::macos) {
        if (auto failure = files_.removeContents(*folder)) return fail(*failure);
    } else {
        // The journal is vacuumed by its own tool; its files are never deleted under journald.
        if (!context_.paths->root().empty() || !isExecutable("/usr/bin/journalctl"))
            return fail(unsupportedError("The journal in " + *folder + " can only be vacuumed by journalctl on the live system."));
        // Rotation comes first so that the active files become archived files, since vacuuming
        // deletes only archived files; here it deletes those older than one second.
        if (auto failure = run("/usr/bin/journalctl", {"--rotate"}, progress, collect)) return fail(*failure);
        if (auto failure = run("/usr/bin/journalctl", {"--vacuum-time=1s"}, progress, collect)) return fail(*failure);
    }
    uint64_t after = storeSize(*context_.paths, *folder);
    // The freed size is clamped: 5000 bytes before and 6000 after (the journal grew meanwhile)
    // reports 0, not a wrapped unsigned difference. The null last value means no error.
    return {BVValue(*folder), BVValue(int64_t(before > after ? before - after : 0)), BVValue(text), BVValue()};
}
