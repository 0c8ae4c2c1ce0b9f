/*
 * Implements the two login-item models. The launch-services model reads its name and enabled state
 * from the login-items manager when it is made, switches through the manager and then rereads the
 * state. It removes its entry only after the startup removal check allows it. The
 * service-management model is keyed by the helper's bundle identifier and switches through the
 * helper's bundle URL. Every removal of that model fails with a restricted error.
 */
#include "OptimizationModule/BVLoginItemModels.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "ScanningService/Startup/BVStartupRemovalCheck.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

BVLaunchServicesLoginItemModel::BVLaunchServicesLoginItemModel(const std::string& applicationURL,
                                                               BVLoginItemsManagerPtr loginItemsManager)
    : BVEntity(BVURL::fileURLWithPath(applicationURL), 0, false),
      applicationURL_(applicationURL),
      name_(loginItemsManager->displayNameAtPath(applicationURL)),
      isEnabled_(!loginItemsManager->loginItemIsDisabled(applicationURL)),
      loginItemsManager_(std::move(loginItemsManager)) {}

BVURLPtr BVLaunchServicesLoginItemModel::fileURL() const { return BVURL::fileURLWithPath(applicationURL_); }

bool BVLaunchServicesLoginItemModel::setIsEnabled(bool enabled, BVError* error) {
    // An unchanged state succeeds without calling the manager.
    if (enabled == isEnabled_) return true;
    loginItemsManager_->setLoginItemAtPath(applicationURL_, enabled, error);
    // The state is reread rather than assumed, so a platform refusal keeps the old state and
    // answers false; error holds whatever the manager reported.
    isEnabled_ = !loginItemsManager_->loginItemIsDisabled(applicationURL_);
    return isEnabled_ == enabled;
}

BVRemovalResultPtr BVLaunchServicesLoginItemModel::remove(BVFileRemover& remover) {
    // The model is held as a shared pointer so the removal result can keep it.
    auto self = shared_from_this();
    std::string shown = remover.paths()->abbreviateHome(applicationURL_);
    BVError error;
    // A refusal by the startup removal check becomes the failure, and the manager is not called.
    if (auto refusal = BVStartupRemovalCheck::refusal(remover, applicationURL_)) {
        error = *refusal;
    } else if (loginItemsManager_->removeLoginItemAtPath(applicationURL_, &error) || error.code() == 0) {
        BVLogger::info("[optimization] login item at " + shown + " has been removed");
        return BVRemovalResult::successfulResultWithModel(self);
    }
    // Both a refusal and a manager failure with a nonzero code end here.
    BVLogger::error("[optimization] login item at " + shown + " coudn't be removed with error " + error.localizedDescription());
    return BVRemovalResult::failedResultWithModel(self, error);
}

BVServiceManagementLoginItemModel::BVServiceManagementLoginItemModel(const std::string& bundleIdentifier,
                                                                     const std::string& mainApplicationURL,
                                                                     const std::string& helperApplicationURL,
                                                                     BVServiceManagementPtr serviceManagement,
                                                                     std::shared_ptr<const BVPaths> paths)
    : BVEntity(BVValueObject::with(BVValue(bundleIdentifier)), 0, false),
      bundleIdentifier_(bundleIdentifier),
      applicationURL_(mainApplicationURL),
      helperApplicationURL_(helperApplicationURL),
      name_(BVFileIO::lastPathComponent(mainApplicationURL)),
      isEnabled_(serviceManagement->isLoginItemWithBundleIDEnabled(bundleIdentifier)),
      serviceManagement_(std::move(serviceManagement)),
      paths_(std::move(paths)) {}

bool BVServiceManagementLoginItemModel::setIsEnabled(bool enabled) {
    // An unchanged state answers true; a missing main or helper URL answers false without logging
    // or calling the facility.
    if (enabled == isEnabled_ || applicationURL_.empty() || helperApplicationURL_.empty()) return enabled == isEnabled_;
    BVLogger::info("[optimization] set login item at " + paths_->abbreviateHome(helperApplicationURL_) +
                   " enabled: " + std::to_string(enabled ? 1 : 0));
    // Only a call that succeeds updates the state; otherwise the stored state is kept and false is
    // returned.
    if (serviceManagement_->setLoginItemWithBundleURL(helperApplicationURL_, enabled)) isEnabled_ = enabled;
    return isEnabled_ == enabled;
}

BVRemovalResultPtr BVServiceManagementLoginItemModel::remove(BVFileRemover&) {
    // Every removal fails with the restricted code and a message that names the item.
    return BVRemovalResult::failedResultWithModel(
        shared_from_this(), BVError::withDescription(BVStartupServicesErrorDomain, BVStartupServicesErrorRestricted,
                                                     name_ + " registers its helper itself: it can be switched off, not removed."));
}
