/*
 * Finds which Firefox profile folders may be used, starting from "profiles.ini". The file is read
 * from the first listed profiles folder that exists, capped at 1 MiB, and parsed into profiles and
 * install defaults. One path is then chosen: the first install default, else the first profile
 * marked default, else the first profile. Each path is vetted against escapes, its location,
 * links, other mounts and its owner. A refused profile yields a privacy error, domain code 3. A
 * missing file or folder yields nothing and no error.
 */
#include "ScanningService/Browsers/BVFirefoxProfiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVKeyFile.h"
#include "Foundation/FileSystem/BVFileReplacement.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// "abc.default" with IsRelative=1 under "/home/u/.mozilla/firefox" becomes
// "/home/u/.mozilla/firefox/abc.default". A non-relative value that does not start with '/' is
// also joined to the folder.
std::string absoluteProfilePath(const std::string& value, bool relative, const std::string& folder) {
    if (!relative && !value.empty() && value[0] == '/') return value;
    return BVFileIO::appendPathComponent(folder, value);
}

// Compares whole path components: "/home/u" contains "/home/u" and "/home/u/x" but not
// "/home/user". An empty folder contains nothing, and "/" contains everything.
bool isInside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// The home's owner, and whether the home is that user's own home folder (not a folder given in
// its place).
struct HomeOwner {
    uid_t uid = 0;
    bool ownHome = false;
};

// The home counts as the owner's own when the passwd entry's home folder is the same file (same
// device and inode), so another path to that folder still qualifies. When stat fails, the result
// is uid 0 and not own home.
HomeOwner homeOwner(const std::string& home) {
    HomeOwner owner;
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0) return owner;
    owner.uid = st.st_uid;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // If the entry's strings do not fit, getpwuid_r fails and ownHome stays false.
    char buffer[4096];
    struct stat own {};
    if (::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        ::stat(found->pw_dir, &own) == 0)
        owner.ownHome = own.st_dev == st.st_dev && own.st_ino == st.st_ino;
    return owner;
}

BVError notUsed(const BVPaths& paths, const std::string& path, const std::string& reason) {
    return BVError::withDescription("BVPrivacyErrorDomain", 3,
                                    "Firefox's profile " + paths.abbreviateHome(path) + " is not used: " + reason);
}

}  // namespace

namespace BVFirefoxProfiles {

// `*exists` is cleared only on ENOENT, so nullopt means the folder is either usable or missing,
// and `*exists` tells which. Outside the home, a path passes only if the home is its owner's own
// or the path lies under the root. It must also be owned by the home's owner. Example: own home
// /home/u, profile /data/p owned by u passes; owned by another user, it is refused.
std::optional<BVError> profileProblem(const BVPaths& paths, const std::string& path, bool* exists) {
    *exists = true;
    BVError error;
    auto candidate = BVSafeResolver::candidatePath(path, &error);
    if (!candidate) return notUsed(paths, path, "its path goes up a folder (\"..\"), which is not followed");
    bool inHome = isInside(*candidate, paths.home());
    HomeOwner owner = homeOwner(paths.home());
    if (!inHome && !owner.ownHome && !isInside(*candidate, paths.root()))
        return notUsed(paths, *candidate, "it lies outside the home folder in use, which is not its owner's own home, and outside the root folder");
    BVFileIdentity identity;
    // O_PATH gives a descriptor without reading the folder, and the fstat below checks that opened
    // folder itself rather than resolving the path again.
    BVFd folder = paths.resolver().openFolder(*candidate, O_PATH, &identity, &error);
    if (!folder) {
        switch (error.posixCode()) {
        case ENOENT:
            *exists = false;
            return std::nullopt;
        case ELOOP: return notUsed(paths, *candidate, "a symbolic link is on its path, and links are not followed");
        case EXDEV: return notUsed(paths, *candidate, "it is reached across another mount");
        default: return notUsed(paths, *candidate, error.localizedDescription());
        }
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) return notUsed(paths, *candidate, BVError::fromErrno(errno).localizedDescription());
    if (!inHome && st.st_uid != owner.uid) return notUsed(paths, *candidate, "it lies outside the home and belongs to another user");
    return std::nullopt;
}


std::optional<std::string> profilesFolder(const BVPaths& paths, const BVFileManager& fileManager) {
    if (auto folder = paths.folder(BVFolder::firefoxProfiles); folder && fileManager.isDirectoryAtPath(*folder)) return folder;
    if (auto folder = paths.folder(BVFolder::firefoxProfilesXDG); folder && fileManager.isDirectoryAtPath(*folder)) return folder;
    return std::nullopt;
}

// IsRelative counts as relative unless it is exactly "0", and only Default=1 marks a default.
// Section names are matched by prefix, and any other section is ignored. A profile section with an
// empty Path is skipped.
BVResult<BVFirefoxProfilesList> parseProfilesINI(const std::string& text, const std::string& folder) {
    auto file = BVKeyFile::parse(text, BVKeyFile::Syntax::plain);
    if (!file) return file.error();
    BVFirefoxProfilesList list;
    for (const auto& section : file->groups()) {
        // A key given twice in a section: the last one counts, as in the browser.
        std::map<std::string, std::string> values;
        for (const auto& entry : section.entries) values[entry.key] = entry.value;
        auto value = [&](const char* key) {
            auto found = values.find(key);
            return found == values.end() ? std::string() : found->second;
        };
        if (section.name.rfind("Profile", 0) == 0 && !value("Path").empty()) {
            bool relative = value("IsRelative") != "0";
            list.profiles.push_back({value("Name"), absoluteProfilePath(value("Path"), relative, folder), value("Default") == "1"});
        } else if (section.name.rfind("Install", 0) == 0 && !value("Default").empty()) {
            // An install's default is written as the profile's Path= value.
            list.installDefaults.push_back(absoluteProfilePath(value("Default"), value("Default")[0] != '/', folder));
        }
    }
    return list;
}

// Example: an install default "/p/x" and a profile "/p/y" with Default=1 give "/p/x". The install
// default need not be among the listed profiles.
std::optional<std::string> profileInUse(const BVFirefoxProfilesList& list) {
    if (!list.installDefaults.empty()) return list.installDefaults.front();
    for (const auto& p : list.profiles)
        if (p.isDefault) return p.path;
    if (!list.profiles.empty()) return list.profiles.front().path;
    return std::nullopt;
}

namespace {

// What "profiles.ini" lists: nothing when there is no such file (the browser has made no profile
// yet), and why not when the file is there but is not one.
struct Listed {
    BVFirefoxProfilesList list;
    std::optional<BVError> problem;
};

// A missing folder, or a file that cannot be read for any reason, gives an empty list with no
// problem. Only a file that fails to parse gives a problem.
Listed listedProfiles(const BVPaths& paths, const BVFileManager& fileManager) {
    auto folder = profilesFolder(paths, fileManager);
    if (!folder) return {};
    std::string text, file = BVFileIO::appendPathComponent(*folder, "profiles.ini");
    if (!BVFileReplacement::readFile(paths.resolver(), file, text, 1024 * 1024, nullptr)) return {};
    auto list = parseProfilesINI(text, *folder);
    if (!list)
        return {{}, BVError::withDescription("BVPrivacyErrorDomain", 3, "Firefox's list of profiles " + paths.abbreviateHome(file) +
                                                                         " is not read: " + list.error().localizedDescription())};
    return {std::move(*list), std::nullopt};
}

}  // namespace

// A profile that is missing or is not a folder gives an empty choice without a problem, unlike a
// profile that was refused.
BVFirefoxProfileChoice profileInUseOnDisk(const BVPaths& paths, const BVFileManager& fileManager) {
    auto listed = listedProfiles(paths, fileManager);
    if (listed.problem) return {std::nullopt, listed.problem};
    auto profile = profileInUse(listed.list);
    if (!profile) return {};
    bool exists = false;
    if (auto problem = profileProblem(paths, *profile, &exists)) return {std::nullopt, problem};
    if (!exists || !fileManager.isDirectoryAtPath(*profile)) return {};
    return {profile, std::nullopt};
}

std::optional<std::string> firefoxAccountPath(const BVPaths& paths, const BVFileManager& fileManager) {
    return profileInUseOnDisk(paths, fileManager).path;
}

// Only Profile sections are checked here, not install defaults. A list problem is recorded and the
// loop runs on an empty list, and `problems` may be null.
std::vector<std::string> usableProfiles(const BVPaths& paths, const BVFileManager& fileManager, std::vector<BVError>* problems) {
    std::vector<std::string> out;
    auto listed = listedProfiles(paths, fileManager);
    if (listed.problem && problems) problems->push_back(*listed.problem);
    for (const auto& profile : listed.list.profiles) {
        bool exists = false;
        if (auto problem = profileProblem(paths, profile.path, &exists)) {
            if (problems) problems->push_back(*problem);
            continue;
        }
        if (exists && fileManager.isDirectoryAtPath(profile.path)) out.push_back(profile.path);
    }
    return out;
}

}  // namespace BVFirefoxProfiles
