/*
 * Lists remembered Wi-Fi networks and forgets chosen ones. The scan task asks the Wi-Fi client for
 * each interface's profiles and wraps each in a BVPreferredNetworkModel that shares the task's
 * client and authorization object. A model's remove later checks that authorization and calls the
 * client. The clean task brackets the base removal with authorizeIfNeeded and deauthorize, so a
 * removal outside such a clean fails unless the shared object is already authorized.
 */
#include "PrivacyModule/Sources/Tasks/Network/BVPreferredNetworks.h"

#include "Foundation/Core/BVLogger.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

// The lock is held across obtain_, so concurrent callers wait for one prompt instead of each
// asking. A denial or an empty obtain_ leaves authorized_ false, and the next call asks again.
bool BVNetworkConfigurationAuthorization::authorizeIfNeeded() {
    BVLockGuard lock(mutex_);
    if (!authorized_) authorized_ = obtain_ && obtain_();
    return authorized_;
}

void BVNetworkConfigurationAuthorization::deauthorize() {
    BVLockGuard lock(mutex_);
    authorized_ = false;
}

bool BVNetworkConfigurationAuthorization::isAuthorized() const {
    BVLockGuard lock(mutex_);
    return authorized_;
}

BVPreferredNetworkModel::BVPreferredNetworkModel(BVNetworkProfile profile, BVWiFiClientPtr client,
                                                 std::shared_ptr<BVNetworkConfigurationAuthorization> authorization)
    : BVPrivacyRecordModel(BVValue(BVDictionary{{"ssid", BVValue(profile.ssid)}, {"identifier", BVValue(profile.identifier)}}), profile.ssid),
      profile_(std::move(profile)),
      client_(std::move(client)),
      authorization_(std::move(authorization)) {}

// The checks run in order: forced failure, fake removal, authorization, then the real removal.
BVRemovalResultPtr BVPreferredNetworkModel::remove(BVFileRemover& remover) {
    // The forced debug failure uses a fixed code in the OSStatus domain, not this model's error
    // domain.
    if (remover.debugSwitchIsOn(BVDebugModeAllFailedRemove))
        return BVRemovalResult::failedResultWithModel(shared_from_this(), BVError(BVOSStatusErrorDomain, 404));
    if (remover.debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[privacy] fake remove wi-fi network {}", name()));
        return BVRemovalResult::emptyResultWithModel(shared_from_this());
    }
    // This reads isAuthorized rather than calling authorizeIfNeeded, so a single removal never
    // prompts.
    if (!authorization_ || !authorization_->isAuthorized())
        return BVRemovalResult::failedResultWithModel(
            shared_from_this(), BVError::withDescription(BVPreferredNetworkModelErrorDomain, BVPreferredNetworkModelErrorNotAuthorized,
                                                         "The Wi-Fi network " + name() + " was not forgotten: changing the network settings was not authorized."));
    BVError error;
    if (!client_->removeNetworkProfile(profile_, &error)) {
        // The client's error is flattened into its description plus its domain and code under the
        // underlying-error key, reported in this model's domain with code 101.
        BVError failed(BVPreferredNetworkModelErrorDomain, BVPreferredNetworkModelErrorRemovalFailed,
                       BVDictionary{{BVLocalizedDescriptionKey, BVValue(error.localizedDescription())},
                                    {BVUnderlyingErrorKey, BVValue(BVDictionary{{"domain", BVValue(error.domain())}, {"code", BVValue(error.code())}})}});
        return BVRemovalResult::failedResultWithModel(shared_from_this(), failed);
    }
    return BVRemovalResult::successfulResultWithModel(shared_from_this());
}

BVPreferredNetworksScanTask::BVPreferredNetworksScanTask(std::shared_ptr<BVNetworkConfigurationAuthorization> authorization,
                                                         BVWiFiClientPtr wiFiClient, BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierPreferredNetworks, "BVPreferredNetworksScanTask", {}, std::move(switches)),
      authorization_(std::move(authorization)),
      client_(std::move(wiFiClient)) {}

std::optional<std::vector<BVEntityPtr>> BVPreferredNetworksScanTask::makeItems(BVError* error) {
    auto interfaces = client_->interfaceProfiles(error);
    if (!interfaces) return std::nullopt;
    std::vector<BVEntityPtr> items;
    // Each element is one interface's profile list. Pause and cancel are checked only between
    // interfaces, so a cancel keeps the networks already listed. A network known on two interfaces
    // yields two entries.
    for (const auto& profiles : *interfaces) {
        computableProgress()->sleepThreadWhilePaused();
        if (computableProgress()->isCancelled()) break;
        computableProgress()->addPendingUnitsCount(profiles.size());
        for (const auto& profile : profiles) {
            items.push_back(std::make_shared<BVPreferredNetworkModel>(profile, client_, authorization_));
            computableProgress()->addUnitsCount(1);
            computableProgress()->setPath(profile.ssid);
        }
    }
    return items;
}

BVCleanTaskResultPtr BVPreferredNetworksCleanTask::perform(BVFileRemover& remover) {
    // The answer is ignored. When authorization is denied, each model's remove reports code 102.
    if (authorization_) authorization_->authorizeIfNeeded();
    auto result = BVModelCleanTask::perform(remover);
    // The authorization is dropped after every clean, failed or not, so the next clean asks again.
    if (authorization_) authorization_->deauthorize();
    return result;
}
