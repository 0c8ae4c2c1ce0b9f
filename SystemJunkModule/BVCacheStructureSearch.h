// BVCacheStructureSearch: finds the caches the knowledge base's structure rules describe
// (see KnowledgeBase/BVCacheStructure.h) in one home. Every folder is listed and every item
// looked at through the file manager, so a link anywhere on the way (a linked profile folder, a
// cache folder that is a link to the user's data) is never followed and nothing behind it is
// found; a folder the rules would reach only through a link is not a candidate at all. Profiles
// a "profiles.ini" lists are read with the browser profile reader and used only when they lie
// below the folder of that file.
//
// A cache folder is not offered when it holds the rule's marker or a folder or file named like
// a store of the user's data: what looks like a profile is none of the rule's caches. Each
// cache is found once, by the first rule that reaches it.
//
// Used by one scan on one thread; the progress is only asked whether the scan was cancelled.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "KnowledgeBase/BVCacheStructure.h"

struct BVStructureCache {
    std::string path;
    bool isFolder = false;  // a folder is offered by its contents; a file itself
    std::string group;
    std::string reason;
};

class BVCacheStructureSearch {
public:
    // `applications` are the names "{application}" stands for.
    BVCacheStructureSearch(const BVPaths& paths, const BVFileManager& fileManager, std::vector<std::string> applications,
                           std::shared_ptr<BVComputableProgress> progress = nullptr);

    std::vector<BVStructureCache> find(const std::vector<BVCacheStructureRule>& rules);

private:
    struct Holder {
        std::string path;
        std::string group;
    };
    std::vector<Holder> holders(const BVCacheStructureRule& rule);
    std::vector<Holder> listedProfiles(const BVCacheStructureRule& rule);
    // What the patterns reach below `start` (folders on the way, items of any kind at the last
    // component), each with the name its path has at component `groupIndex`.
    std::vector<std::pair<std::string, std::string>> expand(const std::string& start, const std::vector<std::string>& patterns,
                                                            size_t groupIndex);
    bool looksLikeData(const std::string& folder, const std::string& marker);
    bool cancelled() const;

    const BVPaths& paths_;
    const BVFileManager& fileManager_;
    std::vector<std::string> applications_;
    std::shared_ptr<BVComputableProgress> progress_;
};
