/*
 * Works out which running applications stand in the way of a clean's removal dependencies, quits
 * them, fulfils the dependencies that nothing holds back, and relaunches what was quit. `create`
 * connects the terminator's termination events to `applicationTerminated`. That method fulfils
 * dependencies and records the lower-cased bundle identifier under `mutex_`, then wakes `quit`,
 * which waits on `terminated_` until every application it asked about is recorded. The expected
 * order is `blockingApplications`, `quit`, `fulfilDependenciesOfApplicationsNotRunning`, the
 * clean, then `relaunch`.
 */
#include "App/BVCleanPreparation.h"

#include <algorithm>
#include <map>

#include "Foundation/Core/BVASCIICase.h"

std::shared_ptr<BVCleanPreparation> BVCleanPreparation::create(BVWorkspacePtr workspace,
                                                               std::vector<std::shared_ptr<BVRemovalDependency>> dependencies) {
    auto preparation = std::make_shared<BVCleanPreparation>(std::move(workspace), std::move(dependencies));
    std::weak_ptr<BVCleanPreparation> weak = preparation;
    // The terminator belongs to this object, so a strong capture would keep both alive in a cycle;
    // once the preparation is gone an event does nothing.
    preparation->terminator_->addTerminationHandler([weak](const BVRunningApplicationPtr& application) {
        if (auto self = weak.lock()) self->applicationTerminated(application);
    });
    return preparation;
}

BVCleanPreparation::BVCleanPreparation(BVWorkspacePtr workspace, std::vector<std::shared_ptr<BVRemovalDependency>> dependencies)
    : workspace_(workspace), terminator_(BVRunningApplicationsTerminator::create(workspace)), dependencies_(std::move(dependencies)) {}

bool BVCleanPreparation::holds(const BVRunningApplicationPtr& application, const BVRemovalDependency& dependency) {
    // Bundle identifiers are compared in ASCII lower case; a dependency without an item path is
    // held by any running instance of its application.
    if (BVASCIILowercase(application->bundleIdentifier()) != BVASCIILowercase(dependency.applicationBundleID())) return false;
    return dependency.itemPath().empty() || application->usesItemAtPath(dependency.itemPath());
}

std::vector<BVRunningApplicationPtr> BVCleanPreparation::blockingApplications() {
    std::vector<BVRunningApplicationPtr> applications;
    // When every dependency is already fulfilled (or there are none), the workspace is not asked
    // for running applications at all.
    if (std::none_of(dependencies_.begin(), dependencies_.end(), [](const auto& d) { return !d->isFulfilled(); })) return applications;
    auto running = workspace_->runningApplications();
    // Deduplication by process identifier lists an instance that blocks several dependencies once,
    // but lists two instances of one application separately.
    std::set<pid_t> seen;
    for (const auto& d : dependencies_) {
        if (d->isFulfilled()) continue;
        for (const auto& application : running)
            if (!seen.count(application->processIdentifier()) && holds(application, *d)) {
                seen.insert(application->processIdentifier());
                applications.push_back(application);
            }
    }
    return applications;
}

void BVCleanPreparation::applicationTerminated(const BVRunningApplicationPtr& application) {
    std::string bundleID = BVASCIILowercase(application->bundleIdentifier());
    // Every dependency naming this bundle identifier is fulfilled, whatever item it names.
    for (const auto& d : dependencies_)
        if (BVASCIILowercase(d->applicationBundleID()) == bundleID) d->fulfill();
    {
        BVLockGuard lock(mutex_);
        terminatedBundleIDs_.insert(bundleID);
    }
    // Notifying after the guard is released lets the waiting predicate in `quit` take the mutex
    // and see the new identifier.
    terminated_.notifyAll();
}

bool BVCleanPreparation::quit(const std::vector<BVRunningApplicationPtr>& applications, std::chrono::milliseconds timeout) {
    for (const auto& application : applications) {
        terminator_->terminateApplication(application, true);
        terminator_->listenForTermination(application);
    }
    BVLockGuard lock(mutex_);
    // The predicate runs under `mutex_` and matches by bundle identifier, which is never removed
    // from the set. It returns false when the timeout passes first.
    return terminated_.waitFor(mutex_, timeout, [&]() BV_REQUIRES(mutex_) {
        auto terminated = [&](const BVRunningApplicationPtr& a) BV_REQUIRES(mutex_) {
            return terminatedBundleIDs_.count(BVASCIILowercase(a->bundleIdentifier())) > 0;
        };
        return std::all_of(applications.begin(), applications.end(), terminated);
    });
}

void BVCleanPreparation::fulfilDependenciesOfApplicationsNotRunning() {
    if (std::none_of(dependencies_.begin(), dependencies_.end(), [](const auto& d) { return !d->isFulfilled(); })) return;
    auto running = workspace_->runningApplications();
    for (const auto& d : dependencies_) {
        if (d->isFulfilled()) continue;
        // A dependency is fulfilled when no running application holds it in the sense of `holds`.
        if (std::none_of(running.begin(), running.end(), [&](const BVRunningApplicationPtr& a) { return holds(a, *d); })) d->fulfill();
    }
}

void BVCleanPreparation::relaunch() {
    // Returns only after the terminator's queued work has been done.
    terminator_->restartTerminatedApplications();
    terminator_->waitForQueuedWork();
}
