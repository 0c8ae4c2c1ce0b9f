// Finding Firefox's profiles: the folder that holds "profiles.ini" on each layout, the profiles
// it lists, and the one in use.
//
// "profiles.ini" may list several profiles, and the first one listed is often one the browser
// no longer uses (a fresh installation makes a "default" profile and then its own
// "default-esr" one). The profile in use is the `Default=` of an "[Install...]" section; without
// one, the profile marked `Default=1`; without that, the first `Path=`. A relative path
// (`IsRelative=1`, the usual case) is taken below the folder of "profiles.ini", an absolute one
// as it stands.
//
// A listed folder is used only when it is reached with no link and no ".." on the way and, when
// it lies outside the home, belongs to the home's owner. A home that is not its owner's own
// home folder (a fixture or a copy given instead) is kept to itself: a profile outside it and
// outside the root prefix is not used at all. A profile that is not used says why; one that
// does not exist says nothing; a "profiles.ini" that is no text file at all says so. Pure
// functions apart from reading "profiles.ini" and looking at the listed folders; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Core/BVError.h"
#include "Foundation/Core/BVResult.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/FileSystem/BVPaths.h"

struct BVFirefoxProfileEntry {
    std::string name;
    std::string path;  // absolute
    bool isDefault = false;  // Default=1
};

// The profile in use, or why none is (no error: no profile at all).
struct BVFirefoxProfileChoice {
    std::optional<std::string> path;
    std::optional<BVError> problem;
};

struct BVFirefoxProfilesList {
    std::vector<BVFirefoxProfileEntry> profiles;  // in the order the file lists them
    std::vector<std::string> installDefaults;     // absolute, in the order of the [Install] sections
};

namespace BVFirefoxProfiles {

// The folder of "profiles.ini": on macos "Firefox" in Application Support; on linux
// "~/.mozilla/firefox", or "~/.config/mozilla/firefox" when the first does not exist. None when
// the layout's folder does not exist.
std::optional<std::string> profilesFolder(const BVPaths& paths, const BVFileManager& fileManager);

// The profiles of a "profiles.ini" text that lies in `folder`, read as plain INI (BVKeyFile): a
// line the browser would not use is skipped; only a text that is not one (a NUL byte) fails.
[[nodiscard]] BVResult<BVFirefoxProfilesList> parseProfilesINI(const std::string& text, const std::string& folder);

// The profile in use, as above; none when the list names none.
std::optional<std::string> profileInUse(const BVFirefoxProfilesList& list);

// Why the profile folder `path` (absolute, as listed) is not used, as above; none when it may be
// used or does not exist (then `exists` is false).
std::optional<BVError> profileProblem(const BVPaths& paths, const std::string& path, bool* exists);

// The profile in use on this layout, when its folder exists and may be used.
BVFirefoxProfileChoice profileInUseOnDisk(const BVPaths& paths, const BVFileManager& fileManager);
std::optional<std::string> firefoxAccountPath(const BVPaths& paths, const BVFileManager& fileManager);

// Every listed profile that exists and may be used, in the order listed; why the others that
// exist are not used in `problems`.
std::vector<std::string> usableProfiles(const BVPaths& paths, const BVFileManager& fileManager, std::vector<BVError>* problems);

}  // namespace BVFirefoxProfiles
