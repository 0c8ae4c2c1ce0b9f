/*
 * Restarts the user's cfprefsd, once per request, by ending it with killall for the current uid.
 */
#include "Foundation/Startup/BVPrefsdManager.h"

#include <unistd.h>

#include "Foundation/Core/BVLogger.h"

void BVSystemPrefsdManager::relaunchIfNeeded() {
    // exchange reads and clears the flag in one step, so only one concurrent caller runs killall;
    // a failure is only logged and is not retried.
    if (!needsRelaunch_.exchange(false)) return;
    BVTaskRequest request;
    request.executable = "/usr/bin/killall";
    request.arguments = {"-u", std::to_string(getuid()), "cfprefsd"};
    request.timeoutSeconds = 10;
    BVTaskOutcome outcome = runner_->run(request);
    if (!outcome.succeeded()) BVLogger::info("[system junk] the preferences daemon was not restarted: " + outcome.standardError);
}
