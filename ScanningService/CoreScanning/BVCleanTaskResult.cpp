/*
 * Gathers the removal results of one clean task, sums their sizes once at construction and derives
 * an overall state. It also builds whole-task results that give every model of a task the same
 * outcome, including the outcomes the remover's debug switches ask for.
 */
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"

#include "Foundation/Core/BVLogger.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

BVCleanTaskResult::BVCleanTaskResult(std::vector<BVRemovalResultPtr> results) : results_(std::move(results)) {
    for (const auto& r : results_) cleanedSize_ += r->size();
}

uint64_t BVCleanTaskResult::state() const {
    bool allSucceeded = true, allFailed = true;
    // Both flags start true, so no results read as succeeded; [succeeded, failed] clears both and
    // gives partly succeeded, as does any single result of another state.
    for (const auto& r : results_) {
        uint64_t s = r->state();
        allSucceeded = allSucceeded && s == BVRemovalStateSucceeded;
        allFailed = allFailed && s == BVRemovalStateFailed;
    }
    if (allSucceeded) return BVRemovalStateSucceeded;
    if (allFailed) return BVRemovalStateFailed;
    return BVRemovalStatePartlySucceeded;
}

BVCleanTaskResultPtr BVCleanTaskResult::successfulResultForModelsTask(const BVCleanTask& task) {
    std::vector<BVRemovalResultPtr> results;
    for (const auto& m : task.models()) results.push_back(BVRemovalResult::successfulResultWithModel(m));
    return std::make_shared<BVCleanTaskResult>(std::move(results));
}

BVCleanTaskResultPtr BVCleanTaskResult::failedResultForModelsTask(const BVCleanTask& task, const BVError& error) {
    std::vector<BVRemovalResultPtr> results;
    for (const auto& m : task.models()) results.push_back(BVRemovalResult::failedResultWithModel(m, error));
    return std::make_shared<BVCleanTaskResult>(std::move(results));
}

BVCleanTaskResultPtr BVCleanTaskResult::fakeResultForModelsTask(const BVCleanTask& task, const BVFileRemover& remover) {
    // All-failed is checked first, so it wins when both switches are on.
    if (remover.debugSwitchIsOn(BVDebugModeAllFailedRemove))
        return failedResultForModelsTask(task, BVError(BVOSStatusErrorDomain, 404));
    if (remover.debugSwitchIsOn(BVDebugModeFakeRemove)) {
        std::string names;
        // Model descriptions are joined with ", " for the log line.
        for (const auto& m : task.models()) names += (names.empty() ? "" : ", ") + m->value()->description();
        BVLogger::info(fmt::format("[Remove Clean Task item] fake remove ({})", names));
        return successfulResultForModelsTask(task);
    }
    // Null tells the caller to remove for real.
    return nullptr;
}
