#include "Foundation/FileSystem/BVKeepRule.h"

#include <fnmatch.h>

#include "Foundation/Core/BVFileIO.h"

namespace {

// Whether something below `folder` can start with `prefix`: one of them extends the other.
bool prefixesMeet(const std::string& folder, const std::string& prefix) {
    std::string below = folder == "/" ? "/" : folder + "/";
    size_t n = std::min(below.size(), prefix.size());
    return below.compare(0, n, prefix, 0, n) == 0;
}

// Whether `pattern` matches `path` or one of the folders above it: what a rule names stays with
// everything in it.
bool matchesPathOrAncestor(const std::string& pattern, const std::string& path) {
    if (::fnmatch(pattern.c_str(), path.c_str(), 0) == 0) return true;
    if (path.empty() || path[0] != '/') return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (::fnmatch(pattern.c_str(), path.substr(0, slash).c_str(), 0) == 0) return true;
    return ::fnmatch(pattern.c_str(), "/", 0) == 0;
}

}  // namespace

BVKeepRule::BVKeepRule(std::vector<std::string> paths, std::vector<std::string> patterns)
    : paths_(std::move(paths)), patterns_(std::move(patterns)) {
    for (const auto& p : patterns_) patternPrefixes_.push_back(p.substr(0, p.find_first_of("*?[\\")));
}

bool BVKeepRule::isPattern(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// A path stays when a rule names it or a folder above it.
bool BVKeepRule::keeps(const std::string& path) const {
    for (const auto& p : paths_)
        if (p == path || BVFileIO::isPathInside(path, p)) return true;
    for (const auto& p : patterns_)
        if (matchesPathOrAncestor(p, path)) return true;
    return false;
}

bool BVKeepRule::mayHoldKept(const std::string& folder) const {
    for (const auto& p : paths_)
        if (p == folder || BVFileIO::isPathInside(p, folder) || BVFileIO::isPathInside(folder, p)) return true;
    // A pattern that matches the folder or a folder above it starts with its prefix too.
    for (const auto& prefix : patternPrefixes_)
        if (prefixesMeet(folder, prefix)) return true;
    return false;
}

std::vector<std::string> BVKeepRule::rulesInside(const std::string& folder) const {
    std::vector<std::string> out;
    for (const auto& p : paths_)
        if (BVFileIO::isPathInside(p, folder)) out.push_back(p);
    for (size_t i = 0; i < patterns_.size(); ++i)
        if (prefixesMeet(folder, patternPrefixes_[i])) out.push_back(patterns_[i]);
    return out;
}
