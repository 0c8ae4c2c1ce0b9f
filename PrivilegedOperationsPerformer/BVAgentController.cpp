/*
 * Decides whether the privileged agent is installed and up to date, and installs it with
 * administrator rights. `isInstalled` only checks that the tool and its job description exist.
 * `needsToBeUpdated` reads the description back, takes the installed tool from its first program
 * argument, and compares that tool's embedded version with the bundled tool's version; when the
 * versions are equal, it also compares their SHA-256 digests. `install` runs the bundled tool with
 * privileges and the install arguments for the current user.
 */
#include "PrivilegedOperationsPerformer/BVAgentController.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVSHA256.h"
#include "Foundation/Core/BVVersionComparator.h"
#include "PrivilegedOperationsPerformer/BVAgentJobDescription.h"

namespace {
// lstat does not follow symbolic links, so a dangling link counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}
}  // namespace

BVAgentController::BVAgentController(BVAuthorizationPtr authRef, BVAgentConfiguration configuration)
    : authRef_(std::move(authRef)), configuration_(std::move(configuration)) {}

bool BVAgentController::isInstalled() const {
    return exists(configuration_.installedToolPath()) && exists(configFilePath());
}

bool BVAgentController::needsToBeUpdated() const {
    auto job = BVAgentJobDescription::read(configuration_.paths->layout(), agentLabel(), configFilePath());
    // A missing, unreadable or foreign-labelled description counts as needing an update.
    if (!job) return true;
    BVLogger::info(fmt::format("helperJobData: {}", BVValue(*job).description()));
    // `read` returns nothing when the argument list is empty, so `front()` always has an element
    // here.
    const std::string installedTool = job->at("ProgramArguments").arrayValue().front().stringValue();
    std::string installed = BVAgentJobDescription::bundleVersionOfToolAtPath(installedTool).value_or("");
    std::string current = BVAgentJobDescription::bundleVersionOfToolAtPath(configuration_.bundledToolPath).value_or("");
    // An update is assumed unless both versions are known and equal and both digests match. For
    // example, two tools both reporting "1.2" but with different digests still need an update.
    bool needsUpdate = true;
    if (!installed.empty() && !current.empty() &&
        BVVersionComparator::compareVersion(installed, current) == BVComparisonResult::Same) {
        auto installedDigest = BVSHA256::hexDigestOfFile(installedTool);
        auto currentDigest = BVSHA256::hexDigestOfFile(configuration_.bundledToolPath);
        needsUpdate = !installedDigest || !currentDigest || *installedDigest != *currentDigest;
    }
    BVLogger::info(fmt::format("Agent installed version: {}, current version: {}. Needs update: {}.", installed,
                               current, int(needsUpdate)));
    return needsUpdate;
}

bool BVAgentController::install(BVOSStatus* status) {
    // Without an authorization reference or a label, the attempt reports an internal authorization
    // error.
    BVOSStatus result = errAuthorizationInternal;
    if (authRef_ && !agentLabel().empty())
        result = authRef_->executeWithPrivileges(configuration_.bundledToolPath, configuration_.installArguments(::getuid()));
    if (status) *status = result;
    if (result == errAuthorizationSuccess) {
        BVLogger::info(fmt::format("Agent {} is ready to serve you", agentLabel()));
        return true;
    }
    BVLogger::error(fmt::format("Failed to install agent {} with error {}", agentLabel(), result));
    return false;
}
