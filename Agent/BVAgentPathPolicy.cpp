/*
 * Decides which real place a request path names and whether the agent may act on it for a given
 * use. The constructor builds the list of protected folders and the reach. canonicalize then
 * checks the path's form and resolves only its parent with realpath. For uses that change
 * something it refuses protected results, and for every use with a reach it checks the result
 * against that reach, logging each refusal. reachOf maps each use to its reach; Look and Own have
 * none.
 */
#include "Agent/BVAgentPathPolicy.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"

namespace {

std::optional<BVAgentReach::Use> reachOf(BVAgentPathPolicy::Use use) {
    using Use = BVAgentPathPolicy::Use;
    using Reach = BVAgentReach::Use;
    switch (use) {
        case Use::Look:
        // With no reach, these uses are checked only for form and, in the case of Own, for
        // protection.
        case Use::Own: return std::nullopt;
        case Use::Size: return Reach::Size;
        case Use::Remove: return Reach::Remove;
        case Use::Truncate: return Reach::Truncate;
        case Use::MoveAway: return Reach::MoveAway;
        case Use::MoveInto: return Reach::MoveInto;
        case Use::TrashInto: return Reach::TrashInto;
        case Use::JobDescription: return Reach::JobDescription;
    }
    return std::nullopt;
}

}  // namespace

BVAgentPathPolicy::BVAgentPathPolicy(const BVPaths& paths, uid_t servedUid) : reach_(paths, servedUid) {
    // The real system's roots stay protected when a test root is set, and so do the test root's.
    BVPaths system(paths.layout(), paths.home());
    protected_ = system.protectedRoots();
    protected_.insert(protected_.end(), paths.protectedRoots().begin(), paths.protectedRoots().end());
    // Iterates over a copy because resolved spellings are appended to protected_ itself. Each root
    // is kept both as written and as realpath resolves it, so canonical paths through links still
    // match.
    for (auto& p : std::vector<std::string>(protected_)) {
        char resolved[PATH_MAX];
        if (::realpath(p.c_str(), resolved)) protected_.emplace_back(resolved);
    }
}

// True when path is a protected root or an ancestor of one, and for "/" whenever the list is
// non-empty. E.g. with root /usr/lib, /usr matches, because root is longer, starts with /usr and
// continues with '/'. /us does not match, because the next character is 'r'.
bool BVAgentPathPolicy::isProtected(const std::string& path) const {
    for (const auto& root : protected_) {
        if (path == root) return true;
        // A folder that contains a protected root would take it along.
        if (path == "/" || (root.size() > path.size() && root.compare(0, path.size(), path) == 0 && root[path.size()] == '/'))
            return true;
    }
    return false;
}

std::optional<BVAgentPath> BVAgentPathPolicy::canonicalize(const std::string& path, Use use, BVError* error) const {
    auto refuse = [&](BVPrivilegedAgentErrorCode code, const std::string& why) {
        BVLogger::warning("Refused a request on " + path + ": " + why);
        BVSetError(error, BVAgentProtocol::makeError(code, path + ": " + why));
        return std::nullopt;
    };
    if (path.empty() || path[0] != '/') return refuse(BVPrivilegedAgentErrorPathRefused, "the path is not absolute.");
    if (path.find('\0') != std::string::npos || path.size() >= PATH_MAX)
        return refuse(BVPrivilegedAgentErrorPathRefused, "the path is not valid.");
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // Trailing slashes are dropped first, so "/var/log/" gives parent "/var" and name "log". "/"
    // stays "/", its name is empty, and it is refused.
    size_t slash = trimmed.rfind('/');
    std::string name = trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return refuse(BVPrivilegedAgentErrorPathRefused, "the path names no item.");
    std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
    auto reach = reachOf(use);
    auto outside = [&](const std::string& canonical) {
        // Shows the canonical path only when it differs from the path that was asked for.
        std::string shown = canonical == path ? "it" : canonical;
        return refuse(BVPrivilegedAgentErrorOutsideReach, shown + " is outside " + BVAgentReach::describe(*reach) +
                                                             ", the only places the agent acts on for this request.");
    };
    char resolved[PATH_MAX];
    // Only the parent is resolved, so a link in the last component stays a link.
    if (!::realpath(parent.c_str(), resolved)) {
        // Outside its places a path gets the same answer whether its folders exist or not.
        int e = errno;
        auto normal = BVFileIO::lexicallyNormalPath(trimmed);
        // A use with a reach checks the lexically normal path: outside the reach it answers
        // outside-reach whether or not the folders exist. Inside the reach, and for Look and Own,
        // the realpath errno (e.g. ENOENT) is reported instead.
        if (reach && (!normal || !reach_.allows(*reach, *normal))) return outside(normal.value_or(path));
        BVSetError(error, BVError::fromErrno(e, path));
        return std::nullopt;
    }
    BVAgentPath out;
    out.parent = resolved;
    out.name = name;
    out.full = out.parent == "/" ? "/" + name : out.parent + "/" + name;
    // Look and Size change nothing, so they skip the protection check.
    if (use != Use::Look && use != Use::Size && isProtected(out.full))
        return refuse(BVPrivilegedAgentErrorPathRefused, "the folder is protected and is never changed.");
    if (reach && !reach_.allows(*reach, out.full)) return outside(out.full);
    return out;
}
