// Whole-file reads and writes of other programs' small configuration files (autostart entries,
// unit files) through the safe layer: the folder is reached from its anchor with no link
// followed and no mount crossed (BVSafeResolver), and the file is opened relative to it without
// following a link in its name. A write goes to a new file beside the old one, which is then
// renamed over it, so a reader never sees half a file and a failed write leaves the old one.
// Stateless; safe from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Foundation/Core/BVError.h"

class BVPaths;
class BVSafeResolver;

namespace BVSafeFileIO {

// Reads a regular file of at most `maximumBytes`; fails with the reason (ELOOP for a link).
// `owner`, when given, receives the file's owner.
[[nodiscard]] bool readFile(const BVSafeResolver& resolver, const std::string& path, std::string& contents, size_t maximumBytes,
                            BVError* error, uid_t* owner = nullptr);
// Replaces (or creates) the file at `path` with `contents`, mode 0644. Missing folders between
// its anchor (the home, the root) and it are created, mode 0700 (as ~/.config must be).
[[nodiscard]] bool writeFileAtomically(const BVSafeResolver& resolver, const std::string& path, const std::string& contents,
                                       BVError* error);

// A configuration file that is a link, as dotfile managers (`~/.config/autostart/x.desktop ->
// ../../dotfiles/autostart/x.desktop`) and `systemctl --user link` make them. The link is
// read with readlink in its folder, reached through the safe layer; a relative target is taken
// from that folder, an absolute one outside the home under the root prefix. The target is
// followed only when it is a regular file in the home owned by the user, or a regular file in
// one of `places` owned by the user or by root, reached with no further link; it is never
// written through the link.
struct BVLinkTarget {
    enum class Kind {
        NotALink,
        Followed,  // `target` is the file to read in the link's place
        Dangling,  // nothing is at `target` (a link to /dev/null is not dangling)
        Refused,   // `reason` says why the target is not read
    };
    Kind kind = Kind::NotALink;
    std::string target;
    std::string reason;
};
[[nodiscard]] BVLinkTarget linkTarget(const BVPaths& paths, const std::string& path, const std::vector<std::string>& places);
// Reads the file at `path`, or the target a link there leads to under the rules above (a link
// that is not followed fails with its reason, ENOENT for a dangling one). `link` receives what
// the link was.
[[nodiscard]] bool readFileThroughLink(const BVPaths& paths, const std::string& path, const std::vector<std::string>& places,
                                       std::string& contents, size_t maximumBytes, BVLinkTarget& link, BVError* error);

// True when the regular file at `path` carries the immutable attribute (nothing may change it).
[[nodiscard]] bool isImmutable(const BVSafeResolver& resolver, const std::string& path);

}  // namespace BVSafeFileIO
