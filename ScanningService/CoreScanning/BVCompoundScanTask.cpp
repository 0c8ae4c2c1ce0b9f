/*
 * Runs scan tasks one after another on the caller's thread and merges their items into one result
 * under the compound's identifier. The photo-library variant wraps that same run between opening
 * and closing the library. The constructor requires every sub-task to report progress, so `scan`
 * can cast without a null test. `scan` attaches those progresses to the compound's own progress,
 * then waits out pauses and checks cancellation before each sub-task. The debug switches are read
 * at each call, not kept.
 */
#include "ScanningService/CoreScanning/BVCompoundScanTask.h"

#include <stdexcept>

#include "ScanningService/CoreScanning/BVDebugSwitches.h"

BVCompoundScanTask::BVCompoundScanTask(std::string identifier, std::vector<BVScanTaskPtr> tasks, BVScanSwitches switches)
    : identifier_(std::move(identifier)), tasks_(std::move(tasks)), progress_(BVCompoundProgress::create()), switches_(std::move(switches)) {
    // Checking here, once, is what lets `scan` use the cast result without testing it for null.
    for (const auto& t : tasks_)
        if (!std::dynamic_pointer_cast<BVProgressReporting>(t))
            throw std::invalid_argument("BVCompoundScanTask: task " + t->identifier() + " reports no progress");
}

BVScanResultPtr BVCompoundScanTask::cannedResult(const std::string& name) const { return switches_.cannedResult(name, identifier_); }

bool BVCompoundScanTask::switchIsOn(const std::string& key) const { return switches_.isOn(key); }

BVScanResultPtr BVCompoundScanTask::scan() {
    if (switchIsOn(BVDebugModeFakeScanningEmptyResults)) return BVScanResult::emptyResultWithIdentifier(identifier_);
    // This runs on every call of `scan`, before the first cancellation check. The cast cannot be
    // null, because the constructor refused such tasks.
    for (const auto& t : tasks_) progress_->attachProgress(std::dynamic_pointer_cast<BVProgressReporting>(t)->progress());
    // A compound already cancelled answers an empty result, not an error.
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier_);
    std::vector<BVEntityPtr> collected;
    for (const auto& t : tasks_) {
        progress_->sleepThreadWhilePaused();
        // The check comes after the pause wait, so a cancellation made while paused stops before
        // the next sub-task. The items already collected are still returned.
        if (progress_->isCancelled()) break;
        auto result = t->scan();
        // A null result, or one without items, adds nothing. A sub-result's error is not carried
        // into the merged result.
        if (result)
            if (auto items = result->items()) collected.insert(collected.end(), items->begin(), items->end());
    }
    return BVScanResult::resultWithIdentifier(identifier_, collected);
}

BVPhotosLibraryCompoundScanTask::BVPhotosLibraryCompoundScanTask(std::string identifier, std::vector<BVScanTaskPtr> tasks,
                                                                 BVPhotosPtr photos, BVScanSwitches switches)
    : BVCompoundScanTask(std::move(identifier), std::move(tasks), std::move(switches)), photos_(std::move(photos)) {}

BVScanResultPtr BVPhotosLibraryCompoundScanTask::scan() {
    // A canned result answers before the library is touched.
    if (auto canned = cannedResult("BVPhotosLibraryCompoundScanTask")) return canned;
    BVError error;
    // Without a library, or when it does not open within 60 seconds, the answer carries an error
    // and no sub-task runs. When `photos_` is null nothing has filled `error`, so the next line
    // does.
    if (!photos_ || !photos_->openLibraryWithTimeout(60, &error)) {
        if (!photos_) error = BVError::withDescription("BVPhotosErrorDomain", 1, "no photo library");
        return BVScanResult::resultWithIdentifier(identifier(), error);
    }
    auto result = BVCompoundScanTask::scan();
    // The library is closed only on this path, after it opened successfully.
    photos_->closeLibrary();
    return result;
}
