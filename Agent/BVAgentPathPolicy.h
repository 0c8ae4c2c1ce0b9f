// BVAgentPathPolicy: how the agent turns a path from a request into the place it acts on.
//
// A path must be absolute. Its parent is resolved (links, "." and ".." in the parent are
// followed to the real folder); its last component is kept as it is and never followed, so a
// link is acted on as a link. A path whose last component is empty, "." or ".." is refused.
// For requests that change something, the result must not be a protected folder of the layout
// (those of the real system and those under the test root, "/", the home and the layout's root
// folders) nor a folder that contains one (code 4). Then the canonical path must lie in the
// places of its use (BVAgentReach), or it is refused with code 9. Every refusal is logged.
// Immutable after construction; safe from any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "Agent/BVAgentReach.h"
#include "Foundation/Core/BVError.h"
#include "Foundation/FileSystem/BVPaths.h"

struct BVAgentPath {
    std::string parent;  // resolved, no trailing slash ("/" for the root)
    std::string name;    // the last component, not followed
    std::string full;
};

class BVAgentPathPolicy {
public:
    // What a request does with a path. `Look` (is something there?) reaches everywhere: a
    // start-up item's program may be anywhere. `Own` is one of the agent's own files, named by
    // its configuration, never by a request: only the protected folders are refused there.
    // Every other use reaches only its places of BVAgentReach.
    enum class Use { Look, Own, Size, Remove, Truncate, MoveAway, MoveInto, TrashInto, JobDescription };

    BVAgentPathPolicy(const BVPaths& paths, uid_t servedUid);

    std::optional<BVAgentPath> canonicalize(const std::string& path, Use use, BVError* error) const;
    bool isProtected(const std::string& canonicalPath) const;
    const BVAgentReach& reach() const { return reach_; }

private:
    std::vector<std::string> protected_;
    BVAgentReach reach_;
};
