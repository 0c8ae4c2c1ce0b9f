/*
 * Wraps one job file together with the service manager and privileged performer bound at
 * construction, directly or through maker. setEnabled and remove try the service manager first and
 * fall back to the performer only when it is authorized. Failures go to lastError_ or into the
 * removal result, and each outcome is logged with the home abbreviated.
 */
#include "ScanningService/Startup/BVLaunchAgentModel.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "ScanningService/Startup/BVStartupRemovalCheck.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

namespace {

// Builds an error in the model's domain whose text is the localized string for `key`, filled in
// with the path.
BVError launchAgentError(int64_t code, const char* key, const std::string& path) {
    return BVError::withDescription(BVLaunchAgentModelErrorDomain, code,
                                    BVFormatLocalized(BVLocalizedString("Errors", key, "Couldn't remove %@."), {path}));
}

}  // namespace

BVLaunchAgentModel::BVLaunchAgentModel(const std::string& specificationURL, std::optional<BVLaunchAgentExecutable> executable,
                                       bool isAutoselected, std::shared_ptr<BVPrivilegedOperationsPerformer> performer,
                                       BVLaunchdManagerPtr launchdManager, std::shared_ptr<BVUserDefaults> defaults,
                                       std::shared_ptr<const BVPaths> paths)
    : BVEntity(BVURL::fileURLWithPath(specificationURL), 0, isAutoselected),
      specificationURL_(specificationURL),
      executable_(std::move(executable)),
      isEnabled_(launchdManager->isLoadedLaunchAgentWithConfigPath(specificationURL)),
      performer_(std::move(performer)),
      launchdManager_(std::move(launchdManager)),
      defaults_(std::move(defaults)),
      paths_(std::move(paths)) {}

BVLaunchAgentModelMaker BVLaunchAgentModel::maker(const BVEnvironment& environment, BVLaunchdManagerPtr launchdManager) {
    // Captures by value, so the maker does not refer to `environment` after it returns.
    return [performer = environment.performer, launchdManager = std::move(launchdManager), defaults = environment.defaults, paths = environment.paths](
               const std::string& specificationURL, std::optional<BVLaunchAgentExecutable> executable, bool isAutoselected) {
        return std::make_shared<BVLaunchAgentModel>(specificationURL, std::move(executable), isAutoselected, performer,
                                                    launchdManager, defaults, paths);
    };
}

BVURLPtr BVLaunchAgentModel::fileURL() const { return BVURL::fileURLWithPath(specificationURL_); }

std::string BVLaunchAgentModel::identifier() const {
    std::string name = BVFileIO::lastPathComponent(specificationURL_);
    size_t dot = name.rfind('.');
    // E.g. job.plist gives job; a name with no dot, or whose last dot is its first character as in
    // .agent, is kept whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool BVLaunchAgentModel::setEnabled(bool enabled, const std::optional<std::string>& prompt) {
    // Asking for the state already held succeeds without calling anything and leaves lastError_ as
    // it is.
    if (enabled == isEnabled_) return true;
    bool done = enabled ? launchdManager_->enableAgentAtPath(specificationURL_) : launchdManager_->disableAgentAtPath(specificationURL_);
    if (!done) lastError_ = launchdManager_->lastError();
    // The performer is tried only after the service manager failed; if the performer then
    // succeeds, lastError_ still holds the service manager's error.
    if (!done && performer_ && performer_->isAuthorizedWithPrompt(prompt)) {
        BVError error;
        done = enabled ? performer_->enableLaunchAgentAtURL(specificationURL_, prompt, &error)
                       : performer_->disableLaunchAgentAtURL(specificationURL_, prompt, &error);
        if (!done) lastError_ = error;
    }
    // Enabling records the outcome either way; a failed disable leaves the job counted as enabled.
    if (enabled)
        isEnabled_ = done;
    else if (done)
        isEnabled_ = false;
    std::string shown = paths_->abbreviateHome(specificationURL_);
    BVLogger::info("[optimization] login item at " + shown + " " + (done ? "has" : "hasn't") +
                   (enabled ? " been enable" : " been disabled"));
    return done;
}

BVRemovalResultPtr BVLaunchAgentModel::remove(BVFileRemover& remover) {
    auto self = shared_from_this();
    // The debug switches are read at each removal; without defaults both are off.
    auto isOn = [&](const char* key) { return defaults_ && BVDebugSwitches::isOn(*defaults_, key); };
    if (isOn(BVDebugModeAllFailedRemove))
        return BVRemovalResult::failedResultWithModel(
            self, launchAgentError(BVLaunchAgentModelErrorDebug, "ErrorDescriptionRemoving_CouldntRemoveWithPrivileges", specificationURL_));
    // A fake removal reports the full size as freed without touching the job.
    if (isOn(BVDebugModeFakeRemove)) return std::make_shared<BVRemovalResult>(self, size(), std::nullopt);

    std::string shown = remover.paths()->abbreviateHome(specificationURL_);
    BVError error;
    bool removed = false;
    // The identity check comes first, so neither the service manager nor the performer acts on an
    // item that is no longer the one listed.
    if (auto refusal = BVStartupRemovalCheck::refusal(remover, specificationURL_)) {
        error = *refusal;
    } else if (launchdManager_->removeAgentAtPath(specificationURL_)) {
        removed = true;
    } else if (performer_ && performer_->isAuthorizedWithPrompt(std::nullopt)) {
        BVError agentError;
        removed = performer_->removeLaunchAgentAtURL(specificationURL_, std::nullopt, &agentError);
        // A performer failure without an error domain gets the generic privileged-removal error
        // instead.
        if (!removed)
            error = agentError.domain().empty()
                        ? launchAgentError(BVLaunchAgentModelErrorPrivilegedRemoval,
                                           "ErrorDescriptionRemoving_CouldntRemoveWithPrivileges", specificationURL_)
                        : agentError;
    } else {
        // Reached when the service manager failed and the performer is missing or not authorized.
        error = launchAgentError(BVLaunchAgentModelErrorNotAuthorized, "ErrorDescriptionRemoving_FileWasntAuthorized",
                                 specificationURL_);
    }
    if (removed) {
        BVLogger::info("[optimization] login item at " + shown + " has been removed");
        return std::make_shared<BVRemovalResult>(self, size(), std::nullopt);
    }
    BVLogger::error("[optimization] login item at " + shown + " hasn't been removed with error " + error.localizedDescription());
    // A failed removal frees nothing, so its size is 0.
    return std::make_shared<BVRemovalResult>(self, 0, error);
}
