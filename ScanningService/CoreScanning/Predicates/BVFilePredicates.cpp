/*
 * Each predicate's evaluate reads the path out of the candidate, where a tree-walk entry gives its
 * path and name directly, and answers whether the item is to be ignored. BVIsIgnoredWithin extends
 * an ignore entry for a folder to everything under it.
 */
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"

#include <sys/stat.h>

#include "Foundation/Core/BVFileIO.h"

bool BVFileIgnorePredicate::evaluate(const BVPredicateCandidate& candidate) const {
    // Without a knowledge base nothing is ignored.
    if (!knowledgeBase_) return false;
    if (auto e = std::get_if<BVFTSEntity>(&candidate))
        return knowledgeBase_->isIgnoreItem(e->path) || knowledgeBase_->isIgnoreItem(e->name);
    std::string path = BVCandidatePath(candidate);
    return knowledgeBase_->isIgnoreItem(path) || knowledgeBase_->isIgnoreItem(BVFileIO::lastPathComponent(path));
}

bool BVIsIgnoredWithin(BVScanKnowledgeBase& knowledgeBase, const std::string& path, const std::string& folder) {
    if (knowledgeBase.isIgnoreItem(path)) return true;
    if (folder.empty() || !path.starts_with(folder + "/")) return false;
    // E.g. path /a/b/c/f in folder /a/b checks /a/b/c/f, then /a/b/c and /a/b; the walk ends once
    // the parent is shorter than the folder.
    for (std::string above = BVFileIO::parentPath(path); above.size() >= folder.size(); above = BVFileIO::parentPath(above))
        if (knowledgeBase.isIgnoreItem(above)) return true;
    return false;
}

bool BVFileExistancePredicate::evaluate(const BVPredicateCandidate& candidate) const {
    std::string path = BVCandidatePath(candidate);
    return !path.empty() && fileManager_ && fileManager_->fileExistsAtPath(path);
}

BVPredicatePtr BVFileNamePredicate::dsStoreFileNamePredicate() { return std::make_shared<BVFileNamePredicate>(".DS_Store"); }

bool BVFileNamePredicate::evaluate(const BVPredicateCandidate& candidate) const {
    if (auto e = std::get_if<BVFTSEntity>(&candidate)) return e->name == pattern_;
    return BVFileIO::lastPathComponent(BVCandidatePath(candidate)) == pattern_;
}

bool BVFileSizePredicate::evaluate(const BVPredicateCandidate& candidate) const {
    uint64_t size;
    // Folder entries are measured through the file manager at their path, while file entries use
    // the size the walk recorded; only sizes strictly above the limit are ignored.
    if (auto e = std::get_if<BVFTSEntity>(&candidate)) size = e->isDirectory ? fileManager_->itemSizeAtPath(e->path) : e->size;
    else size = fileManager_->itemSizeAtPath(BVCandidatePath(candidate));
    return size > limit_;
}

bool BVFileIsReachablePredicate::evaluate(const BVPredicateCandidate& candidate) const {
    std::string path = BVCandidatePath(candidate);
    struct stat st {};
    // stat follows links, so a link whose target is gone is not reachable.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
