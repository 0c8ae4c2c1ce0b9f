/*
 * Parses and checks cache-structure rule text, and matches rule component patterns against folder
 * names. `parse` splits a rule at "|" into holder, marker and cache list, turns the holder into
 * path components below the home, picks the group component, and refuses any cache whose last
 * component could name user data. `matches` expands "{application}" once per application name
 * before handing the pattern to fnmatch. `rulesForScanner` copies the stored rows while holding
 * the application database's lock, then parses them after releasing it, keeping only rules that
 * parse and carry a non-empty reason.
 */
#include "KnowledgeBase/BVCacheStructure.h"

#include <fnmatch.h>

#include <algorithm>
#include <set>

#include "Foundation/Core/BVASCIICase.h"
#include "KnowledgeBase/BVKnowledgeBase.h"

namespace {

constexpr const char* kApplicationToken = "{application}";

// Every part is trimmed and empty parts are kept, so "a||b" gives three parts with an empty middle
// one and "" gives one empty part. This lets `parse` count exactly three sections and lets
// `components` refuse "a//b".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // `start` moves past each separator found; the tail after the last separator is pushed after
    // the loop, so the result is never empty.
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(BVASCIITrim(text.substr(start, at - start)));
    parts.push_back(BVASCIITrim(text.substr(start)));
    return parts;
}

// A path's components, refusing empty ones, "." and "..".
bool components(const std::string& path, std::vector<std::string>& out, std::string& message) {
    out = split(path, '/');
    for (const auto& c : out)
        if (c.empty() || c == "." || c == "..") return (message = "an empty, \".\" or \"..\" component in " + path), false;
    return true;
}

// Escapes fnmatch's special characters in a name put into a pattern.
std::string escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The backslash is escaped too, because fnmatch is called without FNM_NOESCAPE; a name
        // such as "a\b" then stays literal.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// True when the pattern matches every name (it has no literal character).
bool isWildcardAlone(const std::string& pattern) {
    return !pattern.empty() && pattern.find_first_not_of("*?") == std::string::npos;
}

}  // namespace

namespace BVCacheStructure {

bool isPattern(const std::string& pattern) {
    // Only "[" is tested, since a character class has to open with it; a lone "]" is literal.
    return pattern.find_first_of("*?[") != std::string::npos || pattern.find(kApplicationToken) != std::string::npos;
}

bool matches(const std::string& pattern, const std::string& name, const std::vector<std::string>& applications) {
    size_t token = pattern.find(kApplicationToken);
    // Without the token the comparison is case-sensitive. FNM_PERIOD keeps "*" and "?" from
    // matching a leading ".".
    if (token == std::string::npos) return ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
    // With the token, both the name and the whole pattern are lowercased, so the surrounding
    // literal parts also match regardless of case.
    std::string folded = BVASCIILowercase(name);
    for (const auto& application : applications) {
        // Only a bare, non-empty name is put into a single path component. Empty names and names
        // with "/" are skipped, and if none is left the pattern matches nothing.
        if (application.empty() || application.find('/') != std::string::npos) continue;
        // For example, pattern "{application}*" with application "Foo[1]" expands to "foo\[1\]*".
        // That matches "Foo[1]-Cache" but not "foo1".
        std::string expanded = BVASCIILowercase(pattern.substr(0, token)) + escaped(BVASCIILowercase(application)) +
                               BVASCIILowercase(pattern.substr(token + std::string(kApplicationToken).size()));
        if (::fnmatch(expanded.c_str(), folded.c_str(), FNM_PERIOD) == 0) return true;
    }
    return false;
}

bool isDataStoreName(const std::string& name) {
    static const std::set<std::string> stores{
        "local storage", "session storage", "indexeddb", "databases", "file system", "cookies", "cookies-journal",
        "local extension settings", "sync extension settings", "extension state", "extensions", "preferences",
        "secure preferences", "web data", "login data", "history", "bookmarks", "prefs.js", "user.js", "places.sqlite",
        "cookies.sqlite", "storage", "key4.db", "logins.json", "mail", "imapmail", "sessionstore-backups", "share", "config",
    };
    // The set holds lowercase names only, so the name is folded before the lookup.
    return stores.count(BVASCIILowercase(name)) != 0;
}

bool parse(const std::string& text, BVCacheStructureRule& rule, std::string& message) {
    // The rule is reset first. On a refusal it holds only fields filled from this text up to the
    // point where it was refused.
    rule = BVCacheStructureRule{};
    rule.text = text;
    auto parts = split(text, '|');
    // A "|" inside a component produces more than three parts and is refused the same way.
    if (parts.size() != 3) return (message = "a structure rule is 'HOLDER | MARKER | CACHE, CACHE...'"), false;
    std::string holder = parts[0];
    const std::string listed = "listed in ";
    if (holder.compare(0, listed.size(), listed) == 0) {
        rule.listedInProfiles = true;
        holder = BVASCIITrim(holder.substr(listed.size()));
    }
    // "~/" alone leaves an empty remainder, which `components` refuses as an empty component.
    if (holder.compare(0, 2, "~/") != 0) return (message = "a structure's holder begins with \"~/\""), false;
    if (!components(holder.substr(2), rule.holder, message)) return false;
    bool grouped = false;
    for (size_t i = 0; i < rule.holder.size(); ++i) {
        auto& c = rule.holder[i];
        // A component needs at least one character inside its parentheses. For example,
        // "~/.config/(Foo)/Default" gives holder [".config", "Foo", "Default"] and groupComponent
        // 1.
        if (c.size() > 2 && c.front() == '(' && c.back() == ')') {
            if (grouped) return (message = "only one component names the group"), false;
            c = c.substr(1, c.size() - 2);
            rule.groupComponent = i;
            grouped = true;
        }
    }
    if (rule.listedInProfiles) {
        // The holder must end in "profiles.ini" with at least one folder above it. Without
        // parentheses, the group is the folder holding the file: "~/.foo/bar/profiles.ini" gives
        // index 1 ("bar").
        if (rule.holder.size() < 2 || rule.holder.back() != "profiles.ini")
            return (message = "a listed holder is '~/FOLDER/profiles.ini'"), false;
        for (const auto& c : rule.holder)
            if (isPattern(c)) return (message = "a listed holder's path has no wildcards"), false;
        if (!grouped) rule.groupComponent = rule.holder.size() - 2;
    } else if (!grouped) {
        auto wildcard = std::find_if(rule.holder.begin(), rule.holder.end(), isPattern);
        if (wildcard == rule.holder.end()) return (message = "a holder without wildcards names its group in parentheses"), false;
        rule.groupComponent = size_t(wildcard - rule.holder.begin());
    }
    // This catches a group component that still has a parenthesis at either end after stripping.
    // For example, "~/(a*" is not taken as parenthesised, because it does not end in ")". It
    // becomes the group as the first wildcard component, and is then refused here.
    if (rule.holder[rule.groupComponent] != BVASCIITrim(rule.holder[rule.groupComponent], "()"))
        return (message = "parentheses only around a whole component"), false;
    // The marker was trimmed by `split` and may be empty, meaning no marker is required.
    rule.marker = parts[1];
    if (rule.marker.find('/') != std::string::npos || isPattern(rule.marker) || rule.marker == "." || rule.marker == "..")
        return (message = "the marker is one file name"), false;
    // A trailing or empty cache list yields an empty cache, which `components` refuses, so a rule
    // that parses has at least one cache.
    for (const auto& cache : split(parts[2], ',')) {
        std::vector<std::string> path;
        if (!components(cache, path, message)) return false;
        // `back()` always has an element, because `split` never returns an empty vector.
        const std::string& last = path.back();
        if (isWildcardAlone(last) || isDataStoreName(last) || (!rule.marker.empty() && last == rule.marker))
            return (message = "\"" + cache + "\" could name the user's data, not a cache"), false;
        for (const auto& c : path)
            if (c.find_first_of("()") != std::string::npos) return (message = "a cache's path names no group"), false;
        rule.caches.push_back(std::move(path));
    }
    return true;
}

std::vector<BVCacheStructureRule> rulesForScanner(BVKnowledgeBase& knowledgeBase, BVScannerIdentifier scanner) {
    std::vector<BVCacheStructureRule> rules;
    auto app = knowledgeBase.appDatabase();
    // Without an application database the answer is an empty list.
    if (!app) return rules;
    std::vector<std::pair<std::string, std::string>> rows;
    {
        // The lock covers only the query and the copying of rows; parsing happens after it is
        // released.
        BVLockGuard lock(app->lock);
        auto result = app->database->executeQuery(
            "SELECT Value, AdditionalInfo FROM Item WHERE ItemType = ? AND " +
                BVScannerIdentifiers::scannerCondition(BVScannerIdentifiers::normalize(scanner)) + " ORDER BY RecordID ASC",
            {int64_t(BVItemTypeCacheStructure)});
        while (result && result->next()) {
            std::string reason;
            // A missing blob, a non-dictionary property list, or a missing key leaves the reason
            // empty, and such a row is dropped below.
            if (auto blob = result->dataForColumn("AdditionalInfo"))
                if (auto info = BVKnowledgeBase::propertyListItemForBlobData(*blob); info && info->isDictionary()) {
                    auto found = info->dictionaryValue().find(ReasonKey);
                    if (found != info->dictionaryValue().end()) reason = found->second.stringValue();
                }
            rows.emplace_back(result->stringForColumnIndex(0), reason);
        }
    }
    for (const auto& [text, reason] : rows) {
        BVCacheStructureRule rule;
        std::string message;
        // Refused rules are skipped silently and their message is discarded.
        if (!parse(text, rule, message) || reason.empty()) continue;
        rule.reason = reason;
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace BVCacheStructure
