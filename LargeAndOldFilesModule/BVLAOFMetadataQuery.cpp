/*
 * Stands in for a metadata index search by walking the given scope folders. It compiles a narrow
 * predicate, a size threshold plus excluded types joined by "&&". Each scope is walked on several
 * threads, and a dictionary-backed metadata item is collected for each regular file above the
 * threshold whose type tree avoids the excluded types. Bundle and package folders, folders of
 * excluded types, and folders the pruning callback rejects are not entered. execute replaces the
 * results each run, and resultAtIndex reads them afterwards.
 */
#include "LargeAndOldFilesModule/BVLAOFMetadataQuery.h"

#include <algorithm>
#include <charconv>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/FileSystem/BVDirectoryWalker.h"
#include "LargeAndOldFilesModule/BVLAOFContentTypes.h"

namespace {

// Converts to fractional seconds: tv_sec 10 with tv_nsec 500000000 gives 10.5.
double seconds(const struct statx_timestamp& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

// The tree holds every ancestor, so excluding "public.archive" also excludes every zip, tar or
// disk-image file.
bool isExcluded(const std::vector<std::string>& tree, const std::set<std::string>& excluded) {
    return std::any_of(tree.begin(), tree.end(), [&](const std::string& t) { return excluded.count(t) > 0; });
}

BVMetadataItemPtr itemFor(const BVWalkEntry& entry, const std::string& type, std::vector<std::string> tree) {
    BVArray treeValues;
    for (auto& t : tree) treeValues.push_back(BVValue(std::move(t)));
    // The last use of a file is the later of its last read and its last change: access times
    // alone are unreliable where the file system is mounted with noatime or relatime.
    double lastUsed = std::max(seconds(entry.status.stx_atime), seconds(entry.status.stx_mtime));
    return std::make_shared<BVDictionaryMetadataItem>(BVDictionary{
        {kBVMDItemPath, BVValue(entry.path())},
        {kBVMDItemContentType, BVValue(type)},
        {kBVMDItemContentTypeTree, BVValue(std::move(treeValues))},
        {kBVMDItemFSSize, BVValue(uint64_t(entry.status.stx_size))},
        {kBVMDItemLastUsedDate, BVValue(BVDate{lastUsed})},
    });
}

}  // namespace

// Accepts clauses split on "&&", each trimmed of spaces. There must be exactly one "kMDItemFSSize
// > N", plus any number of "kMDItemContentTypeTree != type". "kMDItemFSSize > 1000 &&
// kMDItemContentTypeTree != public.image" gives sizeAbove 1000 and excludes public.image. Any
// other clause, a second size, or no size gives nullopt.
std::optional<BVLAOFQueryPredicate> BVLAOFCompileQueryPredicate(const std::string& predicate) {
    BVLAOFQueryPredicate compiled;
    bool hasSize = false;
    size_t start = 0;
    // The <= bound lets the text after the last "&&" be read as a clause, and start is set to size
    // + 1 to end the loop. An empty predicate or a trailing "&&" therefore yields an empty clause,
    // which matches neither form and fails.
    while (start <= predicate.size()) {
        size_t end = predicate.find("&&", start);
        std::string clause = BVASCIITrim(predicate.substr(start, end == std::string::npos ? std::string::npos : end - start), " ");
        start = end == std::string::npos ? predicate.size() + 1 : end + 2;
        const std::string size = "kMDItemFSSize > ", tree = "kMDItemContentTypeTree != ";
        if (clause.rfind(size, 0) == 0) {
            std::string number = BVASCIITrim(clause.substr(size.size()), " ");
            auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), compiled.sizeAbove);
            // The number must fill the whole clause: "100MB" fails because parsing stops before
            // "MB". A second size clause is rejected here too.
            if (ec != std::errc() || p != number.data() + number.size() || hasSize) return std::nullopt;
            hasSize = true;
        } else if (clause.rfind(tree, 0) == 0) {
            std::string type = BVASCIITrim(clause.substr(tree.size()), " ");
            // The type must be one space-free token, and it is kept exactly as written.
            if (type.empty() || type.find(' ') != std::string::npos) return std::nullopt;
            compiled.excludedTypes.insert(type);
        } else {
            return std::nullopt;
        }
    }
    if (!hasSize) return std::nullopt;
    return compiled;
}

std::unique_ptr<BVLAOFHomeWalkQuery> BVLAOFHomeWalkQuery::create(const std::string& predicate, std::shared_ptr<const BVPaths> paths,
                                                                 std::vector<std::string> scopes, FolderPruning pruning,
                                                                 unsigned threads) {
    auto compiled = BVLAOFCompileQueryPredicate(predicate);
    // An uncompilable predicate gives null, so a query made here always holds a compiled
    // predicate.
    if (!compiled) return nullptr;
    return std::unique_ptr<BVLAOFHomeWalkQuery>(
        new BVLAOFHomeWalkQuery(std::move(*compiled), std::move(paths), std::move(scopes), std::move(pruning), threads));
}

BVLAOFHomeWalkQuery::BVLAOFHomeWalkQuery(BVLAOFQueryPredicate predicate, std::shared_ptr<const BVPaths> paths,
                                         std::vector<std::string> scopes, FolderPruning pruning, unsigned threads)
    : predicate_(std::move(predicate)),
      paths_(std::move(paths)),
      scopes_(std::move(scopes)),
      pruning_(std::move(pruning)),
      threads_(threads) {}

bool BVLAOFHomeWalkQuery::execute(const BVProgressPtr& progress) {
    // When already cancelled, earlier results are kept and false is answered. A cancel during the
    // walk instead breaks out, sorts the partial results and answers true.
    if (progress && progress->isCancelled()) return false;
    results_.clear();
    BVDirectoryWalker walker(threads_, paths_->resolver());
    // Guards `results_` against the walk's worker threads, whose callbacks run concurrently.
    BVMutex mutex;
    // Blocks while the progress is paused, then reports cancellation. It is passed to the walker
    // and is also checked between scopes.
    auto shouldStop = [&] {
        if (!progress) return false;
        progress->sleepThreadWhilePaused();
        return progress->isCancelled();
    };
    for (const auto& scope : scopes_) {
        walker.walk(
            scope,
            [&](unsigned, const BVWalkEntry& entry) {
                // For a directory, the returned value decides whether the walk enters it: false
                // keeps the walk out of that folder.
                if (entry.isDirectory()) {
                    // Bundles, photo libraries and package documents are single items to an
                    // index: their inner files are never offered, because removing one would
                    // break the whole (an application, a library, a presentation).
                    std::string type = BVLAOFContentTypes::contentTypeForExtension(
                        BVLAOFContentTypes::pathExtension(entry.name), true);
                    if (type != "public.folder") {
                        auto tree = BVLAOFContentTypes::contentTypeTree(type);
                        // "Foo.app" resolves to application-bundle, whose tree includes
                        // com.apple.package, so it is never entered. "X.framework" is only a
                        // bundle, so it is entered unless the predicate excludes com.apple.bundle.
                        if (isExcluded(tree, predicate_.excludedTypes) || isExcluded(tree, {"com.apple.package"}))
                            return false;
                    }
                    // An empty pruning callback prunes nothing; otherwise a folder is skipped when
                    // the callback answers true for its path.
                    return !(pruning_ && pruning_(entry.path()));
                }
                // Symlinks, devices and other non-regular entries are skipped, and so are files at
                // or below the threshold: the test is strictly greater, as in the predicate's ">".
                if (!S_ISREG(entry.status.stx_mode) || entry.status.stx_size <= predicate_.sizeAbove) return true;
                std::string type =
                    BVLAOFContentTypes::contentTypeForExtension(BVLAOFContentTypes::pathExtension(entry.name));
                auto tree = BVLAOFContentTypes::contentTypeTree(type);
                if (isExcluded(tree, predicate_.excludedTypes)) return true;
                // The item is built outside the lock, so only the append is serialised.
                auto item = itemFor(entry, type, std::move(tree));
                BVLockGuard lock(mutex);
                results_.push_back(std::move(item));
                return true;
            },
            shouldStop);
        // Checked after each scope, so a cancel or pause also applies before the next scope
        // starts.
        if (shouldStop()) break;
    }
    // Worker order is arbitrary; answer in path order so that repeated scans list alike.
    std::sort(results_.begin(), results_.end(), [](const BVMetadataItemPtr& a, const BVMetadataItemPtr& b) {
        // Compares path strings byte by byte; every item carries kBVMDItemPath, because itemFor
        // always sets it.
        return a->valueForAttribute(kBVMDItemPath)->stringValue() < b->valueForAttribute(kBVMDItemPath)->stringValue();
    });
    return true;
}

BVMetadataItemPtr BVLAOFHomeWalkQuery::resultAtIndex(size_t index) const {
    // An index past the end gives null rather than failing.
    return index < results_.size() ? results_[index] : nullptr;
}
