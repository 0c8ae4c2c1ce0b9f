/*
 * Builds the places the engine works with, for one layout, one home and one root prefix: the
 * well-known folders from BVPathsFolders.def, a sorted list of protected roots, the volume folders
 * and a resolver made from them. A process-wide instance is kept behind a mutex. Unless one was
 * set before, it is created on first use with the host's layout and home. A place starting with
 * "~" goes to the home and every other place gets the root prefix, so pointing home and root at a
 * fixture moves everything.
 */
#include "Foundation/FileSystem/BVPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/FileSystem/BVPathsFolders.h"
#include "Foundation/FileSystem/BVSafeResolver.h"

namespace {

std::string trimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string hostHome() {
    // HOME wins when it is set and non-empty, then the password entry of the real user id, and "/"
    // when neither gives a folder.
    if (const char* h = std::getenv("HOME"); h && *h) return trimTrailingSlashes(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return trimTrailingSlashes(pw->pw_dir);
    return "/";
}

struct SharedPaths {
    BVMutex mutex;
    std::shared_ptr<const BVPaths> paths BV_GUARDED_BY(mutex);
};

SharedPaths& sharedPaths() {
    // Allocated once and never destroyed, so calls made while other static objects are being torn
    // down still find it.
    static SharedPaths* s = new SharedPaths();
    return *s;
}

// System folders of each layout that are never removed as a whole.
const std::vector<std::string> kMacSystemRoots = {
    "/", "/System", "/System/Library", "/Library", "/Applications", "/Users", "/usr", "/bin", "/sbin",
    "/etc", "/var", "/private", "/private/var", "/private/etc", "/opt", "/Volumes", "/cores", "/dev",
    "/Library/Caches", "/Library/Logs", "/Library/Application Support", "/Library/Preferences",
    "/Library/LaunchAgents", "/Library/LaunchDaemons"};
const std::vector<std::string> kLinuxSystemRoots = {
    "/", "/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/lib32", "/lib64", "/media", "/mnt", "/opt",
    "/proc", "/root", "/run", "/sbin", "/srv", "/sys", "/tmp", "/usr", "/usr/local", "/usr/share", "/var",
    "/var/cache", "/var/lib", "/var/log", "/var/tmp"};
const std::vector<std::string> kMacHomeRoots = {
    "~/Library", "~/Documents", "~/Desktop", "~/Downloads", "~/Pictures", "~/Music", "~/Movies",
    "~/Public", "~/Applications", "~/Library/Caches", "~/Library/Logs", "~/Library/Application Support",
    "~/Library/Preferences", "~/Library/Containers", "~/Library/Mail", "~/.Trash"};
const std::vector<std::string> kLinuxHomeRoots = {
    "~/.config", "~/.local", "~/.local/share", "~/.local/state", "~/.cache", "~/Documents", "~/Desktop",
    "~/Downloads", "~/Pictures", "~/Music", "~/Videos", "~/Public", "~/Templates", "~/.local/share/Trash",
    "~/.local/share/Trash/files", "~/.var", "~/.var/app", "~/.mozilla", "~/.ssh", "~/.gnupg"};

}  // namespace

std::shared_ptr<const BVPaths> BVPaths::sharedInstance() {
    SharedPaths& s = sharedPaths();
    BVLockGuard lock(s.mutex);
    // Made lazily with the host's layout and home and no root prefix; after
    // setSharedInstance(nullptr), the next call makes a fresh one this way.
    if (!s.paths) s.paths = std::make_shared<BVPaths>(hostLayout(), hostHome());
    return s.paths;
}

void BVPaths::setSharedInstance(std::shared_ptr<const BVPaths> paths) {
    SharedPaths& s = sharedPaths();
    BVLockGuard lock(s.mutex);
    // Callers that already hold the previous instance keep it; only later calls see the new one.
    s.paths = std::move(paths);
}

BVLayout BVPaths::hostLayout() {
#ifdef __APPLE__
    return BVLayout::macos;
#else
    return BVLayout::linux;
#endif
}

std::optional<BVLayout> BVPaths::layoutNamed(const std::string& name) {
    if (name == "macos") return BVLayout::macos;
    if (name == "linux") return BVLayout::linux;
    return std::nullopt;
}

std::string BVPaths::layoutName(BVLayout layout) { return layout == BVLayout::macos ? "macos" : "linux"; }

BVPaths::BVPaths(BVLayout layout, std::string home, std::string root)
    : layout_(layout), home_(trimTrailingSlashes(std::move(home))), root_(trimTrailingSlashes(std::move(root))) {
    // "/" is stored as empty so that systemPath returns places unchanged for the real system.
    if (root_ == "/") root_.clear();
    const auto& systemRoots = layout_ == BVLayout::macos ? kMacSystemRoots : kLinuxSystemRoots;
    const auto& homeRoots = layout_ == BVLayout::macos ? kMacHomeRoots : kLinuxHomeRoots;
    protectedRoots_.push_back("/");
    if (!root_.empty()) protectedRoots_.push_back(root_);
    // Each system root gets the prefix, so with root "/fx", "/etc" is protected as "/fx/etc"; "/"
    // itself stays protected either way.
    for (const auto& r : systemRoots) protectedRoots_.push_back(systemPath(r));
    protectedRoots_.push_back(home_);
    for (const auto& r : homeRoots) protectedRoots_.push_back(expandTilde(r));
    // Sorted and made unique for the binary search in isProtectedRoot; duplicates do occur, for
    // example a home of "/" repeats "/".
    std::sort(protectedRoots_.begin(), protectedRoots_.end());
    protectedRoots_.erase(std::unique(protectedRoots_.begin(), protectedRoots_.end()), protectedRoots_.end());
    if (layout_ == BVLayout::macos) {
        volumeFolders_ = {systemPath("/Volumes")};
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) {
        volumeFolders_ = {systemPath(std::string("/media/") + pw->pw_name), systemPath(std::string("/run/media/") + pw->pw_name)};
    }
    // Made last, once every field of this object that it could read is set.
    resolver_ = std::make_shared<const BVSafeResolver>(*this);
}

std::vector<std::string> BVPaths::anchorFolders() const {
    // May list a folder twice, for example "/" again when the home is "/".
    std::vector<std::string> anchors = {"/", home_};
    if (!root_.empty()) anchors.push_back(root_);
    anchors.insert(anchors.end(), volumeFolders_.begin(), volumeFolders_.end());
    return anchors;
}

std::optional<std::string> BVPaths::resolve(const char* place) const {
    // A null or empty place is how the table marks a folder the layout lacks, and it is answered
    // as none.
    if (!place) return std::nullopt;
    std::string p = place;
    if (p.empty()) return std::nullopt;
    // Only "~" and "~/..." are expanded; any other text starting with "~" comes back from
    // expandTilde unchanged.
    if (p[0] == '~') return expandTilde(p);
    return systemPath(p);
}

namespace {
struct BVFolderPlaces {
    const char* name;
    const char* mac;
    const char* lin;
};
// Built from the same .def file as BVFolder and in the same order, so an enumerator's value is the
// index of its row.
constexpr BVFolderPlaces kFolderPlaces[] = {
#define BV_FOLDER(name, mac, lin) {#name, mac, lin},
#include "Foundation/FileSystem/BVPathsFolders.def"
#undef BV_FOLDER
};
}  // namespace

std::optional<std::string> BVPaths::folder(BVFolder folder) const {
    const BVFolderPlaces& places = kFolderPlaces[static_cast<size_t>(folder)];
    // Each row holds one place per layout, and the layout picks which one is resolved.
    return resolve(layout_ == BVLayout::macos ? places.mac : places.lin);
}

std::vector<std::pair<std::string, std::string>> BVPaths::allFolders() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const BVFolderPlaces& places : kFolderPlaces)
        if (auto p = resolve(layout_ == BVLayout::macos ? places.mac : places.lin)) out.emplace_back(places.name, *p);
    return out;
}

std::string BVPaths::programDataFolder() const {
    // The optional is dereferenced without a check, so the table must give the user's application
    // support folder a place in both layouts.
    if (layout_ == BVLayout::macos) return BVFileIO::appendPathComponent(*folder(BVFolder::userApplicationSupport), "Brenvik X");
    return BVFileIO::appendPathComponent(*folder(BVFolder::userApplicationSupport), "brenvik");
}

std::string BVPaths::knowledgeBaseFolder() const {
    return BVFileIO::appendPathComponent(programDataFolder(), "KnowledgeBase");
}

std::string BVPaths::logFolder() const {
    // The optional is dereferenced without a check, so the table must give the user's logs folder
    // a place in both layouts.
    return BVFileIO::appendPathComponent(*folder(BVFolder::userLogs), layout_ == BVLayout::macos ? "com.quillon.Brenvik4" : "brenvik");
}

std::string BVPaths::userDefaultsFile() const {
    if (layout_ == BVLayout::macos) return BVFileIO::appendPathComponent(*folder(BVFolder::userPreferences), "com.quillon.Brenvik4.plist");
    // On linux the file sits in a subfolder named after the program, not directly in the
    // preferences folder.
    return BVFileIO::appendPathComponent(*folder(BVFolder::userPreferences), "brenvik/defaults.plist");
}

std::string BVPaths::systemPath(const std::string& absolute) const {
    // Expects an absolute place: with root "/fx", "/" gives "/fx" and "/etc" gives "/fx/etc".
    if (root_.empty()) return absolute;
    if (absolute == "/") return root_;
    return root_ + absolute;
}

std::string BVPaths::expandTilde(const std::string& path) const {
    if (path == "~") return home_;
    // With a home of "/", only the "~" is dropped, so "~/x" becomes "/x" and not "//x".
    if (path.rfind("~/", 0) == 0) return home_ == "/" ? path.substr(1) : home_ + path.substr(1);
    return path;
}

std::string BVPaths::abbreviateHome(const std::string& path) const {
    // With a home of "/" every path would start with it, so nothing is abbreviated.
    if (home_ == "/" || home_.empty()) return path;
    if (path == home_) return "~";
    // The prefix includes the slash: with home "/home/u", "/home/u/x" becomes "~/x" but "/home/ux"
    // is left alone.
    if (path.rfind(home_ + "/", 0) == 0) return std::string(1, '~').append(path, home_.size());
    return path;
}

bool BVPaths::isProtectedRoot(const std::string& path) const {
    std::string p = trimTrailingSlashes(path);
    // Only an exact match counts once trailing slashes are trimmed. "/usr/" is protected and
    // "/usr/lib/x" is not, and no "." or ".." is resolved.
    return std::binary_search(protectedRoots_.begin(), protectedRoots_.end(), p);
}
