/*
 * Treats systemd units as launch agents (user scope) and daemons (system scope): it reads their
 * state, switches them, removes them and turns them into job dictionaries. Whether each scope has
 * a running manager is probed once and cached. With a manager, state and changes go through
 * systemctl; without one, enablement is read from, or removed as, the .wants and .requires links
 * in the unit folders. A unit plus its .conf drop-ins becomes a dictionary with Label, Program and
 * ProgramArguments, which lookUpProgram and startupApplicationPathFor use. Failures of the
 * switching methods are stored under errorLock_ and read back through lastError.
 */
#include "Foundation/Startup/BVSystemdLaunchdManager.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Startup/BVLoginItemsManager.h"
#include "Foundation/Platform/BVProgramLocator.h"
#include "Foundation/FileSystem/BVSafeFileIO.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// Largest unit or drop-in file that is read: 1 MiB.
constexpr size_t kLargestUnit = 1024 * 1024;
constexpr double kToolTimeout = 30;

// Falls back to the numeric uid when the password database gives no name for it.
std::string userName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return std::to_string(getuid());
}

// A mask is a link whose target is exactly /dev/null; a link that cannot be read counts as no
// mask.
bool isMaskLink(const std::string& path) {
    char target[4096];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 && std::string(target, size_t(n)) == "/dev/null";
}

// Trailing spaces and carriage returns are removed, so "enabled \r\nmore" gives "enabled".
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The entries of a folder that need not exist (a unit without drop-ins, a scope without links
// of its own): none when nothing folder-like is there. A folder that is there but cannot be
// listed fails with the reason, so that it never passes for an empty one.
bool listIfPresent(const BVFileManager& fileManager, const std::string& folder, std::vector<std::string>& children,
                   BVError* error) {
    BVError listError;
    if (fileManager.contentsOfDirectoryAtPath(folder, children, &listError)) return true;
    if (listError.posixCode() == ENOENT || listError.posixCode() == ENOTDIR) return true;
    BVSetError(error, listError);
    return false;
}

}  // namespace

BVSystemdLaunchdManager::BVSystemdLaunchdManager(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                 BVTaskRunnerPtr runner, std::optional<Managers> managers)
    : paths_(std::move(paths)), fileManager_(std::move(fileManager)), runner_(std::move(runner)) {
    // Given managers replace the probe: call_once with an empty body marks probed_ as done, so
    // managers() returns them without checking /run/systemd or running systemctl.
    if (managers) {
        managers_ = *managers;
        std::call_once(probed_, [] {});
    }
}

BVSystemdLaunchdManager::Managers BVSystemdLaunchdManager::managers() const {
    // Probes on first use only, and only once even across threads. The system manager needs an
    // empty root and /run/systemd/system to be present. The user manager is set from a successful
    // `systemctl --user show-environment`, and only on the live system.
    std::call_once(probed_, [this] {
        // A fixture (another home, a root prefix) is never what a running manager loads: asking
        // it would switch the real units of the same names.
        managers_.system = paths_->root().empty() && ::access("/run/systemd/system", F_OK) == 0;
        if (BVProgramLocator::isLiveSystem(*paths_)) {
            BVTaskRequest request;
            request.executable = "systemctl";
            request.arguments = {"--user", "show-environment"};
            request.timeoutSeconds = 10;
            managers_.user = runner_->run(request).succeeded();
        }
    });
    return managers_;
}

bool BVSystemdLaunchdManager::isLive(Scope scope) const {
    Managers m = managers();
    return scope == Scope::User ? m.user : m.system;
}

// One scope with a running manager is enough to offer switching.
bool BVSystemdLaunchdManager::canSwitchAgents() const {
    Managers m = managers();
    return m.user || m.system;
}

// User scope lists the user's own unit folder before the system folder of user units;
// enabledByLinks and isMasked read this as precedence. Folders the layout does not name are left
// out.
std::vector<std::string> BVSystemdLaunchdManager::unitFolders(Scope scope) const {
    std::vector<std::string> folders;
    if (scope == Scope::User) {
        if (auto f = paths_->folder(BVFolder::launchAgentsPath)) folders.push_back(*f);
        if (auto f = paths_->folder(BVFolder::systemLaunchAgentsPath)) folders.push_back(*f);
    } else if (auto f = paths_->folder(BVFolder::launchDaemonsPath)) {
        folders.push_back(*f);
    }
    return folders;
}

// The normalised parent folder must equal a scope folder exactly, user scope first. A unit in a
// subfolder, or outside them, has no scope.
std::optional<BVSystemdLaunchdManager::Scope> BVSystemdLaunchdManager::scopeOf(const std::string& path) const {
    std::string folder = BVFileIO::parentPath(BVFileIO::lexicallyNormalPath(path).value_or(path));
    for (Scope scope : {Scope::User, Scope::System})
        for (const auto& f : unitFolders(scope))
            if (f == folder) return scope;
    return std::nullopt;
}

// Both flags go in front, --no-ask-password first, giving for example `systemctl --no-ask-password
// --user is-enabled a.service`.
BVTaskOutcome BVSystemdLaunchdManager::systemctl(Scope scope, std::vector<std::string> arguments) const {
    BVTaskRequest request;
    request.executable = "systemctl";
    if (scope == Scope::User) arguments.insert(arguments.begin(), "--user");
    arguments.insert(arguments.begin(), "--no-ask-password");
    request.arguments = std::move(arguments);
    request.timeoutSeconds = kToolTimeout;
    return runner_->run(request);
}

// Stores the error for lastError and returns false, so callers can write `return fail(...)`.
bool BVSystemdLaunchdManager::fail(BVError error) {
    BVLockGuard lock(errorLock_);
    lastError_ = std::move(error);
    return false;
}

BVError BVSystemdLaunchdManager::lastError() const {
    BVLockGuard lock(errorLock_);
    return lastError_;
}

// Walks the scope's folders in precedence order. A /dev/null link of the unit's name met first
// gives false; otherwise any .wants or .requires folder holding an entry of that name gives true.
// Folders that cannot be listed are skipped.
bool BVSystemdLaunchdManager::enabledByLinks(const std::string& unitName, Scope scope) const {
    for (const auto& folder : unitFolders(scope)) {
        // A mask in a folder of higher precedence wins over everything below it.
        std::string own = BVFileIO::appendPathComponent(folder, unitName);
        if (auto identity = fileManager_->identityAtPath(own, nullptr); identity && identity->isLink() && isMaskLink(own))
            return false;
        std::vector<std::string> children;
        if (!fileManager_->contentsOfDirectoryAtPath(folder, children, nullptr)) continue;
        for (const auto& child : children) {
            std::string name = BVFileIO::lastPathComponent(child);
            if ((name.ends_with(".wants") || name.ends_with(".requires")) && fileManager_->identityAtPath(BVFileIO::appendPathComponent(child, unitName), nullptr))
                return true;
        }
    }
    return false;
}

// A path outside the unit folders gives the default state. Without a manager, only enabled is set,
// and it comes from the links.
BVJobState BVSystemdLaunchdManager::stateOfAgentAtPath(const std::string& path) {
    BVJobState state;
    auto scope = scopeOf(path);
    if (!scope) return state;
    std::string unit = BVFileIO::lastPathComponent(path);
    if (!isLive(*scope)) {
        state.enabled = enabledByLinks(unit, *scope);
        state.detail = state.enabled ? "enabled (from the .wants links)" : "disabled (from the .wants links)";
        return state;
    }
    // Only the answers enabled and enabled-runtime count as enabled; static, masked, disabled and
    // a failed call do not.
    BVTaskOutcome enabled = systemctl(*scope, {"is-enabled", unit});
    state.detail = firstLine(enabled.standardOutput);
    state.enabled = state.detail == "enabled" || state.detail == "enabled-runtime";
    // Each output line is matched by prefix. ActiveState=active with LoadState=loaded sets running
    // and appends ", active/loaded" to the detail. If show fails, running keeps its default and
    // the detail is just the is-enabled line.
    BVTaskOutcome shown = systemctl(*scope, {"show", "-p", "ActiveState,LoadState", unit});
    if (shown.succeeded()) {
        std::string active, load;
        size_t start = 0;
        const std::string& text = shown.standardOutput;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (line.rfind("ActiveState=", 0) == 0) active = line.substr(12);
            if (line.rfind("LoadState=", 0) == 0) load = line.substr(10);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        state.running = active == "active" || active == "activating" || active == "reloading";
        state.detail += ", " + active + "/" + load;
    }
    return state;
}

// Reports whether the unit is enabled, not whether it runs.
bool BVSystemdLaunchdManager::isLoadedLaunchAgentWithConfigPath(const std::string& path) {
    return stateOfAgentAtPath(path).enabled;
}

// Fails without running anything when the path is outside the unit folders or its scope has no
// manager.
bool BVSystemdLaunchdManager::switchAgent(const std::string& path, bool enable) {
    auto scope = scopeOf(path);
    if (!scope)
        return fail(BVStartupServicesErrorWith(BVStartupServicesErrorUnknownItem, path + " is not in a unit folder."));
    if (!isLive(*scope))
        return fail(BVStartupServicesErrorWith(
            BVStartupServicesErrorNoServiceManager,
            "No service manager runs here for " + path +
                " (a container, a fixture home or a root prefix): it was left as it was."));
    std::string unit = BVFileIO::lastPathComponent(path);
    // --now also starts or stops the unit, not just its enablement.
    BVTaskOutcome outcome = systemctl(*scope, {enable ? "enable" : "disable", "--now", unit});
    if (!outcome.succeeded()) {
        std::string text = firstLine(outcome.standardError);
        return fail(BVStartupServicesErrorWith(BVStartupServicesErrorToolFailed,
                                               "systemctl " + std::string(enable ? "enable" : "disable") + " " + unit +
                                                   " failed" + (text.empty() ? "." : ": " + text)));
    }
    // A unit every user's manager loads may still be enabled for all users: that needs rights.
    if (!enable && *scope == Scope::User && stateOfAgentAtPath(path).enabled)
        return fail(BVStartupServicesErrorWith(BVStartupServicesErrorToolFailed,
                                               unit + " is enabled for every user; switching it off needs administrator rights."));
    return true;
}

bool BVSystemdLaunchdManager::enableAgentAtPath(const std::string& path) { return switchAgent(path, true); }
bool BVSystemdLaunchdManager::disableAgentAtPath(const std::string& path) { return switchAgent(path, false); }

// Walks the scope's folders in precedence order until it reaches the unit's own folder: a
// /dev/null link of the same name in an earlier folder masks it, while the unit's own folder and
// later ones never do. A path that lies in none of them is checked against all of them.
bool BVSystemdLaunchdManager::isMasked(const std::string& path, Scope scope) const {
    std::string unit = BVFileIO::lastPathComponent(path), folder = BVFileIO::parentPath(path);
    for (const auto& f : unitFolders(scope)) {
        if (f == folder) return false;  // the folders below this one come after it
        std::string own = BVFileIO::appendPathComponent(f, unit);
        if (auto identity = fileManager_->identityAtPath(own, nullptr); identity && identity->isLink() && isMaskLink(own)) return true;
    }
    return false;
}

// Units outside the user's own unit folder are read directly, up to kLargestUnit. Inside that
// folder the file is read through a link when it is one. A followed link whose target has another
// file name, or lies in any unit folder, is refused as an alias with NotParsed and empty text.
bool BVSystemdLaunchdManager::readUnit(const std::string& path, std::string& text, BVError* error) const {
    auto userFolder = paths_->folder(BVFolder::launchAgentsPath);
    std::string normal = BVFileIO::lexicallyNormalPath(path).value_or(path);
    if (!userFolder || BVFileIO::parentPath(normal) != *userFolder)
        return BVSafeFileIO::readFile(paths_->resolver(), path, text, kLargestUnit, error);
    // `systemctl --user link` puts a link to a unit file kept elsewhere in the home here; a link
    // to a unit in a unit folder is an alias, not a unit of its own.
    BVSafeFileIO::BVLinkTarget link;
    if (!BVSafeFileIO::readFileThroughLink(*paths_, path, {}, text, kLargestUnit, link, error)) return false;
    if (link.kind != BVSafeFileIO::BVLinkTarget::Kind::Followed) return true;
    bool alias = BVFileIO::lastPathComponent(link.target) != BVFileIO::lastPathComponent(normal);
    for (Scope scope : {Scope::User, Scope::System})
        for (const auto& folder : unitFolders(scope)) alias = alias || BVFileIO::isPathInside(link.target, folder);
    if (!alias) return true;
    text.clear();
    BVSetError(error, BVStartupServicesErrorWith(BVStartupServicesErrorNotParsed,
                                                 path + " is an alias of " + link.target + ", not a unit of its own."));
    return false;
}

// Removes, without a manager, the links that enable the unit: aliases beside it and entries in
// .wants and .requires folders. destinations holds the unit's normal path and, when the unit is
// itself a link, its target, so links to either count. A link that is already gone counts as
// removed; any other removal or listing failure stops with that error.
bool BVSystemdLaunchdManager::removeEnablementLinks(const std::string& path, Scope scope, BVError* error) {
    std::string unit = BVFileIO::lastPathComponent(path);
    std::string normal = BVFileIO::lexicallyNormalPath(path).value_or(path);
    // What a link to this unit may lead to: its path, or the file a linked unit leads to.
    std::vector<std::string> destinations{normal};
    if (auto own = BVSafeFileIO::linkTarget(*paths_, normal, {}); !own.target.empty()) destinations.push_back(own.target);
    auto leadsHere = [&](const std::string& link) {
        std::string target = BVSafeFileIO::linkTarget(*paths_, link, unitFolders(scope)).target;
        return std::find(destinations.begin(), destinations.end(), target) != destinations.end();
    };
    auto removeLink = [&](const std::string& link) {
        BVRemovalOutcome outcome;
        return fileManager_->removeItemAtPath(link, BVRemovalRequest{}, outcome, error) || outcome.wasMissing;
    };
    auto isLink = [&](const std::string& p) {
        auto identity = fileManager_->identityAtPath(p, nullptr);
        return identity && identity->isLink();
    };
    // The unit's own folder comes first; for a user-scope unit kept elsewhere, the user's own
    // folder is searched too.
    std::vector<std::string> folders{BVFileIO::parentPath(normal)};
    // A user enables a unit of every user's folder with links in their own folder.
    if (auto own = paths_->folder(BVFolder::launchAgentsPath); own && scope == Scope::User && *own != folders[0]) folders.push_back(*own);
    for (const auto& folder : folders) {
        std::vector<std::string> children;
        if (!listIfPresent(*fileManager_, folder, children, error)) return false;
        for (const auto& child : children) {
            std::string name = BVFileIO::lastPathComponent(child);
            // An alias of the unit beside it.
            if (child != normal && isLink(child) && leadsHere(child) && !removeLink(child)) return false;
            if (!(name.ends_with(".wants") || name.ends_with(".requires"))) continue;
            std::vector<std::string> links;
            if (!listIfPresent(*fileManager_, child, links, error)) return false;
            // Its own name, or a link that leads to it under another (an instance of a template).
            for (const auto& link : links)
                if (isLink(link) && (BVFileIO::lastPathComponent(link) == unit || leadsHere(link)) && !removeLink(link)) return false;
        }
    }
    return true;
}

// With a live manager and a unit that is not a dangling link, `systemctl disable --now` drops the
// enablement; otherwise the links are removed by hand. Either way the file is then deleted, and a
// file that is already missing is accepted.
bool BVSystemdLaunchdManager::removeAgentAtPath(const std::string& path) {
    auto scope = scopeOf(path);
    if (!scope)
        return fail(BVStartupServicesErrorWith(BVStartupServicesErrorUnknownItem, path + " is not in a unit folder."));
    std::string unit = BVFileIO::lastPathComponent(path);
    BVError error;
    BVRemovalOutcome outcome;
    // The manager cannot load a dangling link, so its enablement is removed by hand even when a
    // manager runs.
    bool dangling = BVSafeFileIO::linkTarget(*paths_, path, {}).kind == BVSafeFileIO::BVLinkTarget::Kind::Dangling;
    if (isLive(*scope) && !dangling) {
        BVTaskOutcome disabled = systemctl(*scope, {"disable", "--now", unit});
        if (!disabled.succeeded())
            return fail(BVStartupServicesErrorWith(BVStartupServicesErrorToolFailed,
                                                   "systemctl disable " + unit + " failed: " + firstLine(disabled.standardError)));
    } else if (!removeEnablementLinks(path, *scope, &error)) {
        return fail(error);  // without a manager (or a unit it could load) the links go here
    }
    if (!fileManager_->removeItemAtPath(path, BVRemovalRequest{}, outcome, &error) && !outcome.wasMissing) return fail(error);
    // The reload's outcome does not change the answer; the file is already gone.
    if (isLive(*scope)) systemctl(*scope, {"daemon-reload"});
    return true;
}

// Reads the unit, then appends each .conf file of `<unit>.d` in listing order. A drop-in that
// cannot be read or parsed is skipped, but a .d folder that exists and cannot be listed fails the
// whole call.
std::optional<BVValue> BVSystemdLaunchdManager::jobConfigurationAtPath(const std::string& path, BVError* error) {
    std::string text;
    if (!readUnit(path, text, error)) return std::nullopt;
    auto unit = BVSystemdUnitFile::parse(text);
    if (!unit) {
        BVSetError(error, BVStartupServicesErrorWith(BVStartupServicesErrorNotParsed,
                                                     path + " does not parse: " + unit.error().localizedDescription()));
        return std::nullopt;
    }
    std::string name = BVFileIO::lastPathComponent(path);
    std::vector<std::string> dropIns;
    if (!listIfPresent(*fileManager_, path + ".d", dropIns, error)) return std::nullopt;
    for (const auto& dropIn : dropIns) {
        if (BVFileIO::pathExtension(dropIn) != "conf") continue;
        std::string dropInText;
        if (!BVSafeFileIO::readFile(paths_->resolver(), dropIn, dropInText, kLargestUnit, nullptr)) continue;
        if (auto parsed = BVSystemdUnitFile::parse(dropInText)) unit->append(*parsed);
    }
    // Label is the unit's file name, for example "backup.service".
    BVDictionary job{{"Label", BVValue(name)}};
    if (auto scope = scopeOf(path); scope && isMasked(path, *scope)) job[BVJobMaskedKey] = BVValue(true);
    BVArray folders;
    for (const auto& folder : BVSystemdSearchPath(*unit)) folders.push_back(BVValue(folder));
    job[BVJobSearchPathKey] = BVValue(std::move(folders));
    auto starts = unit->values("Service", "ExecStart");
    if (starts.empty()) {
        // Without ExecStart= the manager still runs a oneshot unit's other commands: nothing to judge.
        for (const char* other : {"ExecStop", "ExecStartPre", "ExecStartPost"})
            if (!unit->values("Service", other).empty()) job[BVJobProgramUnknownKey] = BVValue(true);
        return BVValue(std::move(job));
    }
    // Only the first ExecStart= line is used; if it does not parse, the job has no Program.
    auto command = BVSystemdCommandFromExecLine(starts.front());
    if (!command) return BVValue(std::move(job));
    BVSystemdSpecifiers specifiers;
    // Specifier values are the caller's home, name and uid in user scope, and /root, root and 0
    // otherwise, including for a path with no scope.
    bool user = scopeOf(path) == Scope::User;
    specifiers.home = user ? paths_->home() : "/root";
    specifiers.userName = user ? userName() : "root";
    specifiers.uid = user ? std::to_string(getuid()) : "0";
    specifiers.unitName = name;
    auto program = BVSystemdExpandSpecifiers(command->program, specifiers);
    // When expansion fails, the raw program is kept but flagged unknown, so
    // startupApplicationPathFor gives up on it.
    if (!program) job[BVJobProgramUnknownKey] = BVValue(true);
    BVArray arguments{BVValue(program.value_or(command->program))};
    for (const auto& a : command->arguments) arguments.push_back(BVValue(a));
    job["Program"] = BVValue(program.value_or(command->program));
    job["ProgramArguments"] = BVValue(std::move(arguments));
    return BVValue(std::move(job));
}

// An absolute program is mapped onto the run's root and must exist there; a bare name is searched
// in the job's search-path folders.
std::optional<std::string> BVSystemdLaunchdManager::lookUpProgram(const std::string& program, const BVValue& configuration) {
    if (!program.empty() && program[0] == '/') {
        std::string onDisk = BVProgramLocator::onDisk(*paths_, program);
        return BVProgramLocator::exists(onDisk) ? std::optional<std::string>(onDisk) : std::nullopt;
    }
    std::vector<std::string> folders;
    for (const auto& f : configuration[BVJobSearchPathKey].arrayValue()) folders.push_back(f.stringValue());
    return BVProgramLocator::find(*paths_, program, folders);
}

// Gives no answer for an unreadable unit, a missing Program or one flagged unknown. accurate is
// set only when a Program is found, and is true for an absolute path.
std::optional<std::string> BVSystemdLaunchdManager::startupApplicationPathFor(const std::string& path, bool& accurate) {
    auto job = jobConfigurationAtPath(path, nullptr);
    if (!job || !(*job)["Program"].isString() || (*job)[BVJobProgramUnknownKey].boolValue()) return std::nullopt;
    std::string program = (*job)["Program"].stringValue();
    accurate = !program.empty() && program[0] == '/';
    return lookUpProgram(program, *job);
}
