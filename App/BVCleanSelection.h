// BVCleanSelection: what `brenvik clean` removes. Starting from the preselection of a scan (or
// from nothing, for a module of the user's own files), an --include glob adds entities whose
// path (or an ancestor's path; for an entity that is not a file, the value it shows) matches, and an --exclude glob drops them the same way; excludes
// win. A glob matches a path when it matches the path or a folder above it, so a folder named
// takes (or keeps) what lies in it. What the user keeps otherwise (the ignore list's paths, rows
// left unticked in the review window) is dropped the same way, without a warning. A tree whose
// every entity is selected is removed as a whole; otherwise its selected parts are; a group that
// holds nothing is never selected. Globs are fnmatch patterns ("*" also crosses "/") written the
// one way first: a leading "~" is the home, repeated slashes, "." and ".." components and a
// trailing slash are dropped, as a person typing them means.
// Pure; no file-system access.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "App/BVScanRunner.h"
#include "Foundation/FileSystem/BVPaths.h"

struct BVCleanSelectionRules {
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    // False for a module of the user's own files: only what an --include names is chosen.
    bool usePreselection = true;
    // Absolute paths in normal form (not patterns) that stay with everything below them.
    std::vector<std::string> kept{};
};

struct BVCleanSelection {
    std::vector<BVEntityPtr> entities;  // to hand to the clean tasks, in scan order
    // The rules as given that name no entity: includes that chose nothing, and excludes that
    // neither dropped an entity nor lie inside a chosen one.
    std::vector<std::string> unmatchedIncludes;
    std::vector<std::string> unmatchedExcludes;
    // The excludes (normal form) that name something inside a chosen entity: those paths stay
    // while the entity around them is emptied.
    std::vector<std::string> excludesInside;
};

// A glob or path as the user wrote it, in the one form paths are compared in.
std::string BVNormalizedPattern(const std::string& glob, const BVPaths& paths);

BVCleanSelection BVSelectEntities(const std::vector<BVTaskOutcomeRecord>& outcomes, const BVCleanSelectionRules& rules,
                                  const BVPaths& paths);

// What a clean without globs takes: the preselection (none when `usePreselection` is false) less
// what `kept` covers. What listings show ticked.
std::vector<BVEntityPtr> BVPreselectedEntities(const std::vector<BVTaskOutcomeRecord>& outcomes, bool usePreselection,
                                               const std::vector<std::string>& kept);

// Paths that stay with everything below them. A lookup costs one probe per folder of the path
// looked up, however many paths there are (an ignore list may hold thousands).
class BVKeptPaths {
public:
    explicit BVKeptPaths(const std::vector<std::string>& paths) : paths_(paths.begin(), paths.end()) {}
    // True when `path` is one of the paths or lies below one.
    bool covers(const std::string& path) const;

private:
    std::unordered_set<std::string> paths_;
};

// The paths of what a review leaves unticked among `items` when `chosen` is ticked (each
// largest subtree that holds no chosen entity) that matter to a clean of `chosen`: those inside
// a chosen entity's path, and those holding one. A row that stands for one of the layout's
// protected roots ("/", the home) is a group's label, not a folder to keep.
std::vector<std::string> BVUntickedPaths(const std::vector<BVEntityPtr>& items, const std::vector<BVEntityPtr>& chosen,
                                         const BVPaths& paths);
