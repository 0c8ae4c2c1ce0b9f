/*
 * Finds cache files and folders from structure rules, below one home. For each rule, holders()
 * gives the folders that hold caches: either folders reached by the rule's holder patterns, or
 * profiles listed in a profiles file. A holder is used only when it has the rule's marker file, if
 * the rule names one. expand() then walks each cache pattern list below the holder, and find()
 * filters what it reaches. The `seen` set is shared by all rules, so a path is reported once, with
 * the group and reason of the first rule that reaches it.
 */
#include "SystemJunkModule/BVCacheStructureSearch.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileReplacement.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "ScanningService/Browsers/BVFirefoxProfiles.h"

namespace {

// A "profiles.ini" is a few lines; anything larger is not one.
constexpr size_t kMaximumProfilesFileBytes = 1024 * 1024;

// Drops one leading dot so a hidden folder groups under its plain name: ".mozilla" gives
// "mozilla". A lone "." is kept as it is.
std::string groupName(const std::string& name) { return name.size() > 1 && name[0] == '.' ? name.substr(1) : name; }

}  // namespace

BVCacheStructureSearch::BVCacheStructureSearch(const BVPaths& paths, const BVFileManager& fileManager,
                                               std::vector<std::string> applications,
                                               std::shared_ptr<BVComputableProgress> progress)
    : paths_(paths), fileManager_(fileManager), applications_(std::move(applications)), progress_(std::move(progress)) {}

bool BVCacheStructureSearch::cancelled() const { return progress_ && progress_->isCancelled(); }

std::vector<BVStructureCache> BVCacheStructureSearch::find(const std::vector<BVCacheStructureRule>& rules) {
    std::vector<BVStructureCache> found;
    std::set<std::string> seen;
    for (const auto& rule : rules) {
        for (const auto& holder : holders(rule)) {
            // Cancelling returns the caches found so far rather than nothing.
            if (cancelled()) return found;
            // Only a regular file of the marker's name counts, so a folder or link with that name
            // does not make the holder qualify.
            if (!rule.marker.empty()) {
                auto marker = fileManager_.identityAtPath(BVFileIO::appendPathComponent(holder.path, rule.marker), nullptr);
                if (!marker || !marker->isRegularFile()) continue;
            }
            for (const auto& cache : rule.caches)
                for (const auto& [path, unused] : expand(holder.path, cache, cache.size())) {
                    auto identity = fileManager_.identityAtPath(path, nullptr);
                    // Links, sockets and other special items are skipped, and so is a path the
                    // last pattern names but that does not exist.
                    if (!identity || !(identity->isDirectory() || identity->isRegularFile())) continue;
                    // Only folders are checked for user data; a file that matches is offered as it
                    // is.
                    if (identity->isDirectory() && looksLikeData(path, rule.marker)) continue;
                    // Checked after the filters above, so a path that one rule rejects can still
                    // be taken by a later rule.
                    if (!seen.insert(path).second) continue;
                    found.push_back({path, identity->isDirectory(), holder.group, rule.reason});
                }
        }
    }
    return found;
}

std::vector<BVCacheStructureSearch::Holder> BVCacheStructureSearch::holders(const BVCacheStructureRule& rule) {
    if (rule.listedInProfiles) return listedProfiles(rule);
    std::vector<Holder> out;
    // `groupComponent` is the index into the holder patterns whose matched name becomes the group.
    for (const auto& [path, group] : expand(paths_.home(), rule.holder, rule.groupComponent))
        if (fileManager_.isDirectoryAtPath(path)) out.push_back({path, groupName(group)});
    return out;
}

std::vector<BVCacheStructureSearch::Holder> BVCacheStructureSearch::listedProfiles(const BVCacheStructureRule& rule) {
    std::vector<Holder> out;
    std::string folder = paths_.home();
    // Every holder component but the last names the folder; the last is the list file inside it.
    // For example, {".mozilla", "firefox", "profiles.ini"} reads
    // home/.mozilla/firefox/profiles.ini.
    for (size_t i = 0; i + 1 < rule.holder.size(); ++i) folder = BVFileIO::appendPathComponent(folder, rule.holder[i]);
    if (!fileManager_.isDirectoryAtPath(folder)) return out;
    std::string text;
    // The read is capped at kMaximumProfilesFileBytes; a larger or unreadable file yields no
    // holders.
    if (!BVFileReplacement::readFile(paths_.resolver(), BVFileIO::appendPathComponent(folder, rule.holder.back()), text,
                                     kMaximumProfilesFileBytes, nullptr))
        return out;
    auto list = BVFirefoxProfiles::parseProfilesINI(text, folder);
    if (!list) return out;
    // Every listed profile shares one group, named by the literal holder component, not by the
    // profile.
    std::string group = groupName(rule.holder[rule.groupComponent]);
    for (const auto& profile : list->profiles) {
        // Only a profile below the folder of the list belongs to the structure; one the list
        // places elsewhere (an absolute path, a path going up) is not searched.
        auto path = BVSafeResolver::candidatePath(profile.path, nullptr);
        // The folder plus "/" is the prefix, so neither the folder itself nor a sibling such as
        // "firefox2" passes.
        if (!path || path->compare(0, folder.size() + 1, folder + "/") != 0) continue;
        bool exists = false;
        // A profile is skipped when the reader reports a problem, or when the profile does not
        // exist.
        if (BVFirefoxProfiles::profileProblem(paths_, *path, &exists) || !exists) continue;
        if (fileManager_.isDirectoryAtPath(*path)) out.push_back({*path, group});
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> BVCacheStructureSearch::expand(const std::string& start,
                                                                                const std::vector<std::string>& patterns,
                                                                                size_t groupIndex) {
    // The walk starts from `start` alone, with an empty group name that is carried until component
    // `groupIndex` sets one.
    std::vector<std::pair<std::string, std::string>> level{{start, std::string()}};
    // Stops early once no path survives a component.
    for (size_t i = 0; i < patterns.size() && !level.empty(); ++i) {
        bool last = i + 1 == patterns.size();
        std::vector<std::pair<std::string, std::string>> next;
        for (const auto& [folder, group] : level) {
            // Cancelling here discards the partial level, so callers see an empty expansion.
            if (cancelled()) return {};
            std::vector<std::string> children;
            if (BVCacheStructure::isPattern(patterns[i])) {
                // Listed through the file manager: a folder reached through a link lists nothing.
                std::vector<std::string> all;
                // A folder that cannot be listed adds nothing and is passed over.
                if (!fileManager_.contentsOfDirectoryAtPath(folder, all, nullptr)) continue;
                for (auto& child : all)
                    if (BVCacheStructure::matches(patterns[i], BVFileIO::lastPathComponent(child), applications_))
                        children.push_back(std::move(child));
            } else {
                // A literal component is joined without checking that it exists; the check below
                // or the caller's check catches a missing one.
                children.push_back(BVFileIO::appendPathComponent(folder, patterns[i]));
            }
            for (auto& child : children) {
                // The folders on the way must be folders themselves (a link to one is not); what
                // the last pattern reaches is for the caller to look at.
                if (!last && !fileManager_.isDirectoryAtPath(child)) continue;
                // For example, with patterns {".config", "*"} and groupIndex 1, each child of
                // .config takes its own name as its group.
                std::string name = i == groupIndex ? BVFileIO::lastPathComponent(child) : group;
                next.emplace_back(std::move(child), std::move(name));
            }
        }
        level = std::move(next);
    }
    return level;
}

bool BVCacheStructureSearch::looksLikeData(const std::string& folder, const std::string& marker) {
    std::vector<std::string> children;
    // A folder that cannot be listed counts as data, so it is never offered.
    if (!fileManager_.contentsOfDirectoryAtPath(folder, children, nullptr)) return true;
    for (const auto& child : children) {
        std::string name = BVFileIO::lastPathComponent(child);
        if ((!marker.empty() && name == marker) || BVCacheStructure::isDataStoreName(name)) return true;
    }
    return false;
}
