// Cache structure rules: caches recognised by the shape of the folders around them (a browser
// profile holding its "Preferences", a mail profile holding "prefs.js") rather than by a full
// path. In the rule sources (under `type: cache-structure`):
//
//   structure HOLDER | MARKER | CACHE, CACHE... -- REASON
//
// HOLDER is "~/" and folder name patterns separated by "/": a literal name, or one with "*"
// (any characters), "?" (one character) and "[...]" classes, matched as fnmatch does with
// FNM_PERIOD (a wildcard never matches a leading "."; "~/.kde*" names it). "{application}" in a
// pattern stands for the bare name of a program the knowledge base records for an application
// (its `executable` lines), compared without regard to case. One component may be put in
// parentheses: its name is the group the caches are shown in; without one, the first component
// with a wildcard names it. A leading "." is left out of the group's name.
// HOLDER may instead be "listed in ~/FOLDER/profiles.ini": the profiles that file lists, as far
// as they lie below FOLDER (reached with no link on the way; the file is read as the browser
// profile reader reads one).
// MARKER is a file the holder must hold as a regular file (not a link); empty for none.
// CACHE is a path below the holder, its components patterns as in HOLDER (no parentheses); a
// folder found there is offered by its contents (the folder stays), a regular file itself.
// A cache must not be the holder, and its last component must not be a wildcard alone nor the
// name of a store that holds the user's data or settings (see isDataStoreName): a rule that
// would offer one does not compile.
//
// Stored as items of BVItemTypeCacheStructure: the rule's text as the value, its reason in the
// additional info. Pure functions apart from `rulesForScanner`, which reads the application
// database; any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KnowledgeBase/BVScannerIdentifiers.h"

class BVKnowledgeBase;

struct BVCacheStructureRule {
    std::vector<std::string> holder;  // patterns below the home; the last one is "profiles.ini" when listed
    bool listedInProfiles = false;
    size_t groupComponent = 0;        // index into `holder` whose name is the group
    std::string marker;
    std::vector<std::vector<std::string>> caches;
    std::string reason;
    std::string text;  // as written
};

namespace BVCacheStructure {

inline constexpr const char* ReasonKey = "BVCacheStructureReason";

// Parses a rule's text ("HOLDER | MARKER | CACHES"); false with the message when it is refused.
[[nodiscard]] bool parse(const std::string& text, BVCacheStructureRule& rule, std::string& message);
// True when the pattern has a wildcard or names an application.
bool isPattern(const std::string& pattern);
// Whether `name` matches the component pattern; `applications` are the names "{application}"
// stands for.
bool matches(const std::string& pattern, const std::string& name, const std::vector<std::string>& applications);
// Names of what holds a program's data or settings rather than a cache ("Local Storage",
// "IndexedDB", "Cookies", "Preferences", "prefs.js", ...), compared without regard to case.
bool isDataStoreName(const std::string& name);
// The structure rules of the scanner (and of all scanners) in the application database, in row
// order; a stored rule that does not parse is left out.
std::vector<BVCacheStructureRule> rulesForScanner(BVKnowledgeBase& knowledgeBase, BVScannerIdentifier scanner);

}  // namespace BVCacheStructure
