// BVAgentReach: the places the agent acts on, fixed here for each use, for the layout, home,
// root and user it serves (Agent/PROTOCOL.md lists them). Every place is the served home or
// root, each resolved once when the agent starts, joined with fixed names below it: a link the
// user puts at ~/.cache or anywhere below the anchors never widens the reach, because the path
// checked is the canonical one (its parent resolved) and the folders it is compared with are
// not resolved below their anchor.
//
//   logs        below the system and user log folders and the sandboxes' log folders, the
//               journal excepted (journalctl alone clears it)
//   caches      below the system and user cache folders and the sandboxes' cache folders
//   languages   a language folder of the system's message catalogues, manual pages and help,
//               or one in a `locale` folder of an application folder (linux); a `.lproj` item
//               of an application or a library folder (macos)
//   trashes     below the user's trash (its files and records) and the user's trash at the top
//               of a mounted volume
//   quarantine  below the quarantine in the program's data folder and below
//               `.brenvik-quarantine-UID` at the top of a file system (the served root, or a
//               mount point below it)
//
//   job descriptions  a job description of the layout's kind (.service, .plist) directly in a
//               job folder: the user's launch agents, every user's, and the launch daemons (on
//               linux ~/.config/systemd/user, /etc/systemd/user and /etc/systemd/system)
//
// Size: every area and the journal; Remove: logs, caches, languages, trashes, quarantine;
// Truncate: logs; MoveAway: logs, caches, languages, trashes; MoveInto: quarantine;
// TrashInto: trashes; JobDescription: job descriptions. Immutable after construction; safe from
// any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/FileSystem/BVPaths.h"

class BVAgentReach {
public:
    enum class Use { Size, Remove, Truncate, MoveAway, MoveInto, TrashInto, JobDescription };
    enum class JobFolder { UserAgents, AllUsersAgents, Daemons };

    BVAgentReach(const BVPaths& paths, uid_t servedUid);

    // `canonicalPath` is absolute, its parent resolved, with no trailing slash.
    bool allows(Use use, const std::string& canonicalPath) const;
    // The job folder a job description lies directly in; none for any other path.
    std::optional<JobFolder> jobFolderOf(const std::string& canonicalPath) const;
    // What the use may reach, for refusals ("the log folders").
    static std::string describe(Use use);

private:
    using Names = std::vector<std::string>;

    bool inLogs(const Names& path) const;
    bool inJournal(const Names& path) const;
    bool inCaches(const Names& path) const;
    bool inLanguages(const Names& path) const;
    bool inTrashes(const Names& path) const;
    bool inQuarantine(const Names& path) const;
    // A folder where a file system starts: the served root, or a mount point below it.
    bool isFileSystemTop(const Names& folder) const;

    BVLayout layout_;
    std::string served_;      // the user's id, as the names of per-user folders carry it
    Names root_;
    std::vector<Names> logs_, journal_, caches_, trashes_, quarantines_, volumes_;
    std::vector<Names> languageFolders_;    // whose children are language folders
    std::vector<Names> applicationFolders_; // below which applications keep languages
    std::vector<std::pair<Names, JobFolder>> jobFolders_;
};
