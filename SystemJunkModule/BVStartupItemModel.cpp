/*
 * Builds a start-up item model and removes it. Removal first asks BVStartupRemovalCheck for a
 * refusal, then branches on the type. Login items go through the login items manager. Jobs go
 * through launchd, then through the privileged performer when it is authorised. Each failure
 * returns a result with zero bytes freed and an error.
 */
#include "SystemJunkModule/BVStartupItemModel.h"

#include "ScanningService/Startup/BVStartupRemovalCheck.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

// onlyHides is set in the initialiser list from the type and the login items manager. A launch
// agent never only hides, and neither does a login item built without a manager.
BVStartupItemModel::BVStartupItemModel(const std::string& path, uint64_t size, bool autoselected, std::string name, Type type,
                                       BVValue configuration, BVLoginItemsManagerPtr loginItems, BVLaunchdManagerPtr launchd)
    : BVEntity(BVURL::fileURLWithPath(path), size, autoselected),
      path_(path),
      name_(std::move(name)),
      type_(type),
      onlyHides_(type == LoginItem && loginItems && loginItems->removalOnlyHides(path)),
      configuration_(std::move(configuration)),
      loginItems_(std::move(loginItems)),
      launchd_(std::move(launchd)) {
    if (onlyHides_) setSize(0);  // the entry stays: switching it off frees nothing
}

BVURLPtr BVStartupItemModel::fileURL() const { return BVURL::fileURLWithPath(path_); }

BVRemovalResultPtr BVStartupItemModel::remove(BVFileRemover& remover) {
    auto self = shared_from_this();
    if (auto refusal = BVStartupRemovalCheck::refusal(remover, path_)) return std::make_shared<BVRemovalResult>(self, 0, *refusal);
    if (type_ == LoginItem) {
        BVError error;
        // A false return whose error code is 0 is counted as success, and the full size is
        // reported as freed.
        if (!loginItems_->removeLoginItemAtPath(path_, &error) && error.code() != 0)
            return std::make_shared<BVRemovalResult>(self, 0, error);
        return std::make_shared<BVRemovalResult>(self, size(), std::nullopt);
    }
    // The unprivileged launchd attempt comes first. Its last error is copied below, so it is kept
    // when the privileged attempt is skipped, and the performer may replace it.
    if (launchd_->removeAgentAtPath(path_)) return std::make_shared<BVRemovalResult>(self, size(), std::nullopt);
    const auto& performer = remover.performer();
    // Without a performer, or with one that is not authorised, the privileged attempt is skipped
    // and the error code is NotAuthorized.
    bool authorized = performer && performer->isAuthorized();
    BVError agentError = launchd_->lastError();
    if (authorized && performer->removeLaunchAgentAtURL(path_, std::nullopt, &agentError))
        return std::make_shared<BVRemovalResult>(self, size(), std::nullopt);
    BVDictionary info = agentError.userInfo();
    // A description is added only when the underlying error has none, so a message from launchd or
    // the performer stays as it is.
    if (!info.count(BVLocalizedDescriptionKey))
        info[BVLocalizedDescriptionKey] = BVValue("Couldn't remove " + path_ + ".");
    BVError error(BVStartupItemModelDomain, authorized ? BVStartupItemModelErrorPrivilegedRemoval : BVStartupItemModelErrorNotAuthorized,
                  info);
    return std::make_shared<BVRemovalResult>(self, 0, error);
}
