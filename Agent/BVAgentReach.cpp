/*
 * Decides whether a canonical path lies in the places a use may reach for the served user. The
 * constructor resolves the root and home with realpath and stores each place as a list of path
 * components, where "*" matches any one name. Each check splits the path and compares it component
 * by component. allows combines the checks for each kind of place into the rule for a use, and
 * describe gives the matching wording for refusals. Trash and quarantine checks also ask the
 * kernel whether a folder is the top of a mounted file system.
 */
#include "Agent/BVAgentReach.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace {

using Names = std::vector<std::string>;

// Empty components are dropped: "/a//b/" gives {a, b}, and "/" gives no names.
Names split(const std::string& path) {
    Names names;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

std::string join(const Names& names) {
    std::string path;
    for (const auto& name : names) path += "/" + name;
    // No names join back to "/", the inverse of split on the root.
    return path.empty() ? "/" : path;
}

// An anchor as the kernel names it (the text itself when it cannot be resolved).
std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    // An empty path stands for the root, and when realpath fails the text is kept as written.
    return ::realpath(path.empty() ? "/" : path.c_str(), real) ? std::string(real) : path;
}

// `path` lies in `folder` ("*" there stands for any one name), at least `deeper` names below it.
bool within(const Names& path, const Names& folder, size_t deeper = 1) {
    // deeper is how many names must follow the folder: 1 means strictly inside, and 0 lets the
    // folder itself match. E.g. with folder {var, *, cache}, /var/x/cache/a matches, while
    // /var/x/cache matches only with deeper 0.
    if (path.size() < folder.size() + deeper) return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (folder[i] != "*" && folder[i] != path[i]) return false;
    return true;
}

bool withinAny(const Names& path, const std::vector<Names>& folders, size_t deeper = 1) {
    for (const auto& folder : folders)
        if (within(path, folder, deeper)) return true;
    return false;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The text must be strictly longer than the ending, so a name that is only ".plist" does not
    // count.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

BVAgentReach::BVAgentReach(const BVPaths& served, uid_t uid) : layout_(served.layout()), served_(std::to_string(uid)) {
    // The same places with the anchors as the kernel names them, so that canonical paths compare.
    std::string root = resolved(served.root());
    BVPaths paths(served.layout(), resolved(served.home()), root);
    root_ = split(root);
    auto add = [](std::vector<Names>& list, const std::optional<std::string>& folder, const std::string& below = {}) {
        if (folder) list.push_back(split(below.empty() ? *folder : *folder + "/" + below));
    };
    bool macos = layout_ == BVLayout::macos;
    add(logs_, paths.folder(BVFolder::localLogs));
    add(logs_, paths.folder(BVFolder::userLogs));
    // Every sandbox container's log folder, with "*" matching the container's name.
    add(logs_, paths.folder(BVFolder::sandboxContainer), macos ? "*/Data/Library/Logs" : "*/.local/state");
    add(journal_, paths.folder(BVFolder::diagnosticsLogs));
    add(journal_, paths.folder(BVFolder::aslLogs));
    add(caches_, paths.folder(BVFolder::localCaches));
    add(caches_, paths.folder(BVFolder::userCaches));
    add(caches_, paths.folder(BVFolder::sandboxContainer), macos ? "*/Data/Library/Caches" : "*/cache");
    add(trashes_, paths.folder(BVFolder::systemTrash));
    const std::pair<std::optional<std::string>, JobFolder> jobFolders[] = {
        {paths.folder(BVFolder::launchAgentsPath), JobFolder::UserAgents},
        {paths.folder(BVFolder::systemLaunchAgentsPath), JobFolder::AllUsersAgents},
        {paths.folder(BVFolder::launchDaemonsPath), JobFolder::Daemons}};
    for (const auto& [folder, kind] : jobFolders)
        if (folder) jobFolders_.emplace_back(split(*folder), kind);
    if (macos) {
        for (const char* folder : {"/Library", "/Applications"}) applicationFolders_.push_back(split(paths.systemPath(folder)));
        for (const char* folder : {"~/Library", "~/Applications"}) applicationFolders_.push_back(split(paths.expandTilde(folder)));
        volumes_.push_back(split(paths.systemPath("/Volumes")));
        quarantines_.push_back(split(paths.programDataFolder() + "/Quarantine"));
    } else {
        add(trashes_, paths.folder(BVFolder::userApplicationSupport), "Trash/info");  // the records beside the files
        for (const char* folder : {"/usr/share/locale", "/usr/share/man", "/usr/share/help"})
            languageFolders_.push_back(split(paths.systemPath(folder)));
        // On linux, the application folders are /opt and ~/Applications.
        applicationFolders_ = {split(paths.systemPath("/opt")), split(paths.expandTilde("~/Applications"))};
        // The served user's volumes (not those of the user the agent runs as).
        if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name)
            for (const std::string folder : {"/media/", "/run/media/"}) volumes_.push_back(split(paths.systemPath(folder + pw->pw_name)));
        quarantines_.push_back(split(paths.programDataFolder() + "/quarantine"));
    }
}

std::string BVAgentReach::describe(Use use) {
    switch (use) {
        case Use::Size: return "the log, journal, cache, language, trash and quarantine folders";
        case Use::Remove: return "the log, cache, language, trash and quarantine folders";
        case Use::Truncate: return "the log folders";
        case Use::MoveAway: return "the log, cache, language and trash folders";
        case Use::MoveInto: return "the quarantine";
        case Use::TrashInto: return "the user's trash";
        case Use::JobDescription: return "the job descriptions (.service on linux, .plist on macos) directly in a launch-agent or launch-daemon folder";
    }
    return {};
}

bool BVAgentReach::allows(Use use, const std::string& canonicalPath) const {
    Names path = split(canonicalPath);
    // The MoveAway places, which Size and Remove also reach.
    auto away = [&] { return inLogs(path) || inCaches(path) || inLanguages(path) || inTrashes(path); };
    switch (use) {
        case Use::Size: return away() || inJournal(path) || inQuarantine(path);
        case Use::Remove: return away() || inQuarantine(path);
        case Use::Truncate: return inLogs(path);
        case Use::MoveAway: return away();
        case Use::MoveInto: return inQuarantine(path);
        case Use::TrashInto: return inTrashes(path);
        case Use::JobDescription: return jobFolderOf(canonicalPath).has_value();
    }
    return false;
}

std::optional<BVAgentReach::JobFolder> BVAgentReach::jobFolderOf(const std::string& canonicalPath) const {
    Names path = split(canonicalPath);
    // A job description needs the layout's suffix and must sit directly in a job folder, exactly
    // one name deeper, so a file in a subfolder is not reached.
    if (path.empty() || !endsWith(path.back(), layout_ == BVLayout::macos ? ".plist" : ".service")) return std::nullopt;
    for (const auto& [folder, kind] : jobFolders_)
        if (path.size() == folder.size() + 1 && within(path, folder)) return kind;
    return std::nullopt;
}

// Depth 0 lets the journal folder itself count, not only what lies inside it.
bool BVAgentReach::inJournal(const Names& path) const { return withinAny(path, journal_, 0); }

// Logs exclude the journal, so Truncate and MoveAway never reach it even when it lies inside a log
// folder.
bool BVAgentReach::inLogs(const Names& path) const { return withinAny(path, logs_) && !inJournal(path); }

bool BVAgentReach::inCaches(const Names& path) const { return withinAny(path, caches_); }

// A language folder's direct child counts, e.g. /usr/share/locale/de. Under man, children starting
// with "man" or "cat" (man1, cat8) are sections and do not count.
bool BVAgentReach::inLanguages(const Names& path) const {
    for (const auto& folder : languageFolders_) {
        if (path.size() != folder.size() + 1 || !within(path, folder)) continue;
        // The manual pages keep their sections ("man1", "cat8") beside the languages.
        const std::string& name = path.back();
        if (folder.back() != "man" || (name.rfind("man", 0) != 0 && name.rfind("cat", 0) != 0)) return true;
    }
    for (const auto& folder : applicationFolders_) {
        if (!within(path, folder, 2)) continue;
        if (layout_ == BVLayout::macos && endsWith(path.back(), ".lproj")) return true;
        // An application folder, then its `locale` folder at some depth, then the language.
        if (layout_ == BVLayout::linux && path.size() >= folder.size() + 3 && path[path.size() - 2] == "locale") return true;
    }
    return false;
}

bool BVAgentReach::inTrashes(const Names& path) const {
    if (withinAny(path, trashes_)) return true;
    auto isPart = [](const std::string& name) { return name == "files" || name == "info"; };
    for (const auto& volume : volumes_) {
        if (!within(path, volume, 2)) continue;
        // The trash sits at the top of the volume, at least one folder below the volumes' folder.
        for (size_t i = volume.size() + 1; i < path.size(); ++i) {
            // On macos the path needs .Trashes, then the served uid, then at least one item. On
            // linux it needs .Trash-uid, or .Trash then uid, then files or info, then at least one
            // item. E.g. for /media/u/disk/.Trash-1000/files/a with volumes folder /media/u, i = 3
            // names .Trash-1000, so /media/u/disk must be a file-system top.
            bool trash = layout_ == BVLayout::macos
                             ? path[i] == ".Trashes" && i + 2 < path.size() && path[i + 1] == served_
                             : (path[i] == ".Trash-" + served_ && i + 2 < path.size() && isPart(path[i + 1])) ||
                                   (path[i] == ".Trash" && i + 3 < path.size() && path[i + 1] == served_ && isPart(path[i + 2]));
            // The folders before the trash must end at a mount top, so a trash folder made deeper
            // inside a volume is not reached.
            if (trash && isFileSystemTop(Names(path.begin(), path.begin() + long(i)))) return true;
        }
    }
    return false;
}

bool BVAgentReach::inQuarantine(const Names& path) const {
    if (withinAny(path, quarantines_)) return true;
    if (!within(path, root_, 2)) return false;
    const std::string name = ".brenvik-quarantine-" + served_;
    // Starts at root_.size() so a quarantine folder directly in the root also counts, because the
    // root is a top by definition. i + 1 < size requires an item below the quarantine folder.
    for (size_t i = root_.size(); i + 1 < path.size(); ++i)
        if (path[i] == name && isFileSystemTop(Names(path.begin(), path.begin() + long(i)))) return true;
    return false;
}

bool BVAgentReach::isFileSystemTop(const Names& folder) const {
    if (folder == root_) return true;
    if (!within(folder, root_)) return false;
    struct statx here {}, above {};
    const unsigned mask = STATX_TYPE | STATX_MNT_ID;
    // Neither lookup follows a link, so a link posing as a folder fails the directory test.
    if (::statx(AT_FDCWD, join(folder).c_str(), AT_SYMLINK_NOFOLLOW, mask, &here) != 0 ||
        ::statx(AT_FDCWD, join(Names(folder.begin(), folder.end() - 1)).c_str(), AT_SYMLINK_NOFOLLOW, mask, &above) != 0)
        return false;
    if (!S_ISDIR(here.stx_mode)) return false;
    // Mount ids are compared when both lookups report them; otherwise a different device number
    // marks a mount.
    if ((here.stx_mask & above.stx_mask & STATX_MNT_ID) != 0) return here.stx_mnt_id != above.stx_mnt_id;
    return here.stx_dev_major != above.stx_dev_major || here.stx_dev_minor != above.stx_dev_minor;
}
