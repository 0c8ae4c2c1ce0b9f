/*
 * Runs one batch of scan tasks on a new BVScanQueue and blocks on the run loop until the queue
 * reports that it finished, storing each task's result under the task's address. Callbacks feed
 * the progress drawer and the optional taskFinished_ hook. An interruption scope or stopCheck_
 * cancels the queue. Results come back in the order of the given tasks, with null for tasks that
 * produced none.
 */
#include "App/BVScanRunner.h"

#include <map>

#include "App/BVInterruption.h"
#include "App/BVProgressDrawer.h"
#include "Foundation/Core/BVDispatchQueue.h"

std::vector<BVTaskOutcomeRecord> BVScanRunner::run(const std::string& name, const std::vector<BVScanTaskPtr>& tasks) {
    auto queue = BVScanQueue::create(name);
    std::map<BVScanTask*, BVScanResultPtr> results;
    bool finished = false;
    cancelled_ = false;
    queue->onTaskFinish([&](const BVScanTaskPtr& task, const BVScanResultPtr& result) {
        results[task.get()] = result;
        if (taskFinished_) taskFinished_(task, result);
    });
    // cancelled_ comes only from the queue's own report, so it is set when the loop ends.
    queue->onQueueFinish([&](BVScanQueue&, bool cancelled) { finished = true, cancelled_ = cancelled; });
    std::weak_ptr<BVScanQueue> weak = queue;
    // Holds the queue weakly, so the interruption handler does not keep it alive. A handler firing
    // after the queue is gone does nothing.
    BVInterruption::Scope stop(interruption_, [weak] {
        if (auto q = weak.lock()) q->cancel();
    });
    if (progress_) {
        queue->onQueueProgressFractionChange([this](BVScanQueue&, double f) { progress_->setFraction(f); });
        queue->onQueueProgressSizeChange([this](BVScanQueue&, uint64_t s) { progress_->setBytes(s); });
        queue->onQueueProgressPathChange([this](BVScanQueue&, const std::string& p) { progress_->setPath(p); });
        progress_->begin(name);
    }
    queue->addTasks(tasks);
    // Task results are delivered before the finish callback, all on this thread, in order.
    BVRunLoop::runUntil(
        [&] {
            if (stopCheck_ && stopCheck_()) queue->cancel();
            return finished;
        },
        std::chrono::hours(24 * 365));
    if (progress_) progress_->end();
    std::vector<BVTaskOutcomeRecord> out;
    // A task with no delivered result, for example after a cancel, gets nullptr.
    for (const auto& t : tasks) out.push_back({t, results.count(t.get()) ? results[t.get()] : nullptr});
    return out;
}
