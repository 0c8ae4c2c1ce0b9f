/*
 * Runs one application's compound privacy scan. Member tasks run in order on the calling thread
 * and their items are pooled. A failing member leaves a placeholder group for its kind. Groups
 * with entries get a removal-dependencies fetcher for the application's bundle IDs, then the empty
 * groups are appended. All errors, the construction-time problem first, are merged into one error.
 */
#include "PrivacyModule/Sources/BVPrivacyCompoundScanTask.h"

#include <algorithm>

#include "ScanningService/CoreScanning/BVDebugSwitches.h"

BVPrivacyCompoundScanTask::BVPrivacyCompoundScanTask(std::string identifier, std::vector<BVScanTaskPtr> tasks,
                                                     std::vector<std::string> bundleIDs,
                                                     std::vector<std::shared_ptr<BVPrivacyGroupModel>> emptyPrivacyGroups,
                                                     BVScanSwitches switches, std::optional<BVError> problem)
    : BVCompoundScanTask(std::move(identifier), std::move(tasks), std::move(switches)),
      bundleIDs_(std::move(bundleIDs)),
      emptyPrivacyGroups_(std::move(emptyPrivacyGroups)),
      problem_(std::move(problem)) {}

BVScanResultPtr BVPrivacyCompoundScanTask::scan() {
    // The empty-results debug switch answers before any member progress is attached.
    if (switchIsOn(BVDebugModeFakeScanningEmptyResults)) return BVScanResult::emptyResultWithIdentifier(identifier());
    auto compound = std::dynamic_pointer_cast<BVCompoundProgress>(progress());
    // Every member's progress is attached to the compound's before any member runs, so the whole
    // reflects all members from the start.
    for (const auto& t : tasks()) compound->attachProgress(std::dynamic_pointer_cast<BVProgressReporting>(t)->progress());
    if (progress()->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    std::vector<BVEntityPtr> items;
    std::vector<BVError> errors;
    if (problem_) errors.push_back(*problem_);
    for (const auto& t : tasks()) {
        progress()->sleepThreadWhilePaused();
        // Pause and cancel are honoured only between members; a cancel skips the remaining members
        // but keeps what earlier ones found.
        if (progress()->isCancelled()) break;
        auto result = t->scan();
        // A member answering null contributes neither items nor an error.
        if (!result) continue;
        if (auto found = result->items()) items.insert(items.end(), found->begin(), found->end());
        if (result->error()) {
            errors.push_back(*result->error());
            // Items the failing member did return are still kept; the placeholder group, named by
            // the member's identifier, stands for its kind.
            items.push_back(std::make_shared<BVPrivacyGroupModel>(t->identifier()));
        }
    }
    // Only groups with children get the fetcher, so placeholders get none; emptyPrivacyGroups_ are
    // appended afterwards and never get one.
    if (!bundleIDs_.empty())
        for (const auto& item : items)
            if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(item); tree && !tree->children().empty())
                tree->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcher::fetcherWithBundleIDs(bundleIDs_));
    items.insert(items.end(), emptyPrivacyGroups_.begin(), emptyPrivacyGroups_.end());
    std::optional<BVError> error;
    if (!errors.empty()) {
        std::string text;
        // Kinds that share a store (history and downloads) report its lock once.
        std::vector<std::string> seen;
        for (const auto& e : errors) {
            std::string line = e.localizedDescription();
            // Duplicates are dropped by exact description text: errors reading A, B, A give the
            // text "A\nB".
            if (std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
            seen.push_back(line);
            text += (text.empty() ? "" : "\n") + line;
        }
        // Domain and code come from the first error, which is problem_ whenever one was given.
        error = BVError::withDescription(errors.front().domain(), errors.front().code(), text);
    }
    return std::make_shared<BVScanResult>(identifier(), items, error);
}
