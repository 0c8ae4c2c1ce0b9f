/*
 * Quits running applications, turns their termination into handler calls and relaunches the ones
 * marked for restart. Each public method queues its work on the serial work queue, so handlers,
 * the restart list and observer registrations change in call order. An application already
 * terminated when its listen block runs gets its handler calls at once; the others are registered
 * with the termination observer, whose delegate callback queues those calls.
 */
#include "ScanningService/CoreScanning/BVRunningApplicationsTerminator.h"

#include <algorithm>

#include "Foundation/Core/BVASCIICase.h"

std::shared_ptr<BVRunningApplicationsTerminator> BVRunningApplicationsTerminator::create(BVWorkspacePtr workspace) {
    auto terminator = std::make_shared<BVRunningApplicationsTerminator>(std::move(workspace));
    // The delegate link needs a shared pointer to the terminator, so it is set here after
    // construction.
    terminator->terminationObserver_->setDelegate(terminator);
    return terminator;
}

BVRunningApplicationsTerminator::BVRunningApplicationsTerminator(BVWorkspacePtr workspace)
    : terminationObserver_(std::make_shared<BVRunningApplicationsTerminationObserver>()),
      workspace_(std::move(workspace)),
      workQueue_(BVDispatchQueue::serial("BVRunningApplicationsTerminator.WorkQueue")) {}

BVRunningApplicationPtr BVRunningApplicationsTerminator::runningApplicationWithBundleID(const std::string& bundleID) {
    // Both sides are lowercased in ASCII so identifiers differing only in case match; this runs on
    // the calling thread, not the queue.
    std::string wanted = BVASCIILowercase(bundleID);
    for (const auto& app : workspace_->runningApplications())
        if (BVASCIILowercase(app->bundleIdentifier()) == wanted) return app;
    return nullptr;
}

void BVRunningApplicationsTerminator::terminateApplication(const BVRunningApplicationPtr& application, bool restartLater) {
    auto self = shared_from_this();
    workQueue_->async([self, application, restartLater] {
        // Only an application that accepted termination is remembered for a restart.
        if (application->terminate() && restartLater) self->restartList_.push_back(application);
    });
}

void BVRunningApplicationsTerminator::listenForTermination(const BVRunningApplicationPtr& application) {
    auto self = shared_from_this();
    workQueue_->async([self, application] {
        if (application->isTerminated()) {
            for (const auto& h : self->handlers_) h(application);
            return;
        }
        self->terminationObserver_->observeTerminationForApplication(application);
    });
}

void BVRunningApplicationsTerminator::addTerminationHandler(Handler handler) {
    auto self = shared_from_this();
    workQueue_->async([self, handler = std::move(handler)] { self->handlers_.push_back(handler); });
}

void BVRunningApplicationsTerminator::terminationObserver(BVRunningApplicationsTerminationObserver&,
                                                          const BVRunningApplicationPtr& application) {
    // Weak: once the terminator is gone, a late termination reaches no handler.
    std::weak_ptr<BVRunningApplicationsTerminator> weak = weak_from_this();
    workQueue_->async([weak, application] {
        if (auto self = weak.lock())
            for (const auto& h : self->handlers_) h(application);
    });
}

void BVRunningApplicationsTerminator::restartTerminatedApplications() {
    auto self = shared_from_this();
    workQueue_->async([self] {
        for (const auto& app : self->restartList_) {
            auto url = app->bundleURL();
            if (app->isTerminated() && url) self->workspace_->launchApplicationAtURL(*url, BVWorkspaceLaunchWithoutActivation, nullptr);
        }
        // Cleared whether or not each relaunch happened, so a second call relaunches nothing.
        self->restartList_.clear();
    });
}

void BVRunningApplicationsTerminator::waitForQueuedWork() { workQueue_->sync([] {}); }
