/*
 * Manages the authorisation and installation of the privileged agent. A factory makes a
 * BVAuthorization, preAuthorize keeps it under mutex_, and agentController builds the controller
 * that installs and inspects the agent with it. authorizeWithPrompt runs the whole flow: it
 * acquires rights, removes a broken agent, installs and retries once, then posts a notification
 * for the outcome. The process-wide performer is made lazily, and the prompt text is shared by
 * every performer.
 */
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"

#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVNotificationCenter.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"
#include "PrivilegedOperationsPerformer/BVPolkitAuthorization.h"

namespace {

constexpr const char* kAuthorizationPromptText = "Brenvik needs administrator rights to remove these items.";

struct PromptText {
    BVMutex mutex;
    std::optional<std::string> text BV_GUARDED_BY(mutex);
};

PromptText& alertPrompt() {
    // Allocated once and never freed, so it stays usable during static destruction.
    static PromptText* prompt = new PromptText();
    return *prompt;
}

}  // namespace

namespace {

struct SharedPerformer {
    BVMutex mutex;
    bool made BV_GUARDED_BY(mutex) = false;
    std::shared_ptr<BVPrivilegedOperationsPerformer> performer BV_GUARDED_BY(mutex);
};

SharedPerformer& sharedPerformer() {
    static SharedPerformer* shared = new SharedPerformer();
    return *shared;
}

}  // namespace

std::shared_ptr<BVPrivilegedOperationsPerformer> BVPrivilegedOperationsPerformer::sharedInstance() {
    SharedPerformer& s = sharedPerformer();
    BVLockGuard lock(s.mutex);
    // The made flag, rather than a null check, means a creation that failed (create answers null)
    // is not retried, and a null set through setSharedInstance stands too.
    if (!s.made) {
        s.performer = create([] { return std::make_shared<BVPolkitAuthorization>(std::make_shared<BVPOSIXTaskRunner>()); }, BVAgentConfiguration::defaultConfiguration());
        s.made = true;
    }
    return s.performer;
}

void BVPrivilegedOperationsPerformer::setSharedInstance(std::shared_ptr<BVPrivilegedOperationsPerformer> performer) {
    SharedPerformer& s = sharedPerformer();
    BVLockGuard lock(s.mutex);
    s.performer = std::move(performer);
    s.made = true;
}

std::shared_ptr<BVPrivilegedOperationsPerformer> BVPrivilegedOperationsPerformer::systemPerformer(std::shared_ptr<const BVPaths> paths) {
    return create([] { return std::make_shared<BVPolkitAuthorization>(std::make_shared<BVPOSIXTaskRunner>()); }, BVAgentConfiguration::defaultConfiguration(std::move(paths)));
}

std::shared_ptr<BVPrivilegedOperationsPerformer> BVPrivilegedOperationsPerformer::create(BVAuthorizationFactory factory,
                                                                                         BVAgentConfiguration configuration) {
    auto performer = std::make_shared<BVPrivilegedOperationsPerformer>(std::move(factory), std::move(configuration));
    // A performer whose authorisation cannot be created is never handed out; with polkit, create
    // always succeeds.
    if (performer->preAuthorize() != errAuthorizationSuccess) return nullptr;
    return performer;
}

BVPrivilegedOperationsPerformer::BVPrivilegedOperationsPerformer(BVAuthorizationFactory factory,
                                                                 BVAgentConfiguration configuration)
    : factory_(std::move(factory)), configuration_(std::move(configuration)) {}

BVPrivilegedOperationsPerformer::~BVPrivilegedOperationsPerformer() { deauthorizeWithUninstall(false); }

void BVPrivilegedOperationsPerformer::setAlertPromptText(const std::string& text) {
    BVLockGuard lock(alertPrompt().mutex);
    alertPrompt().text = text;
}

void BVPrivilegedOperationsPerformer::post(const char* name) {
    // The notification's object is this performer while a shared_ptr owns it, and null otherwise,
    // as while the destructor runs.
    BVNotificationCenter::defaultCenter().postNotification(BVNotification{name, weak_from_this().lock(), {}});
}

BVOSStatus BVPrivilegedOperationsPerformer::preAuthorize() {
    // A missing factory or a null authorisation counts as errAuthorizationInternal, and
    // lastErrorCode_ keeps the result either way.
    BVAuthorizationPtr authorization = factory_ ? factory_() : nullptr;
    BVOSStatus status = authorization ? authorization->create(kBVAuthorizationFlags) : errAuthorizationInternal;
    lastErrorCode_ = status;
    if (status != errAuthorizationSuccess) {
        BVLogger::error(fmt::format("Failed to create AuthorizationRef, return code {}", status));
        return status;
    }
    BVLockGuard lock(mutex_);
    // A controller made earlier with a null reference is handed the new one.
    authRef_ = authorization;
    if (agentController_) agentController_->setAuthRef(authorization);
    return status;
}

std::shared_ptr<BVAgentController> BVPrivilegedOperationsPerformer::agentController() {
    BVLockGuard lock(mutex_);
    if (!agentController_) agentController_ = std::make_shared<BVAgentController>(authRef_, configuration_);
    return agentController_;
}

int64_t BVPrivilegedOperationsPerformer::authorizationStatus() const {
    BVLockGuard lock(mutex_);
    return status_;
}

bool BVPrivilegedOperationsPerformer::isAuthorized() {
    // The controller is fetched before mutex_ is taken, since agentController locks mutex_ itself.
    auto controller = agentController();
    BVLockGuard lock(mutex_);
    // Unknown is resolved once from an installed, up-to-date agent and cached; later calls skip
    // the agent check.
    if (status_ == BVAuthorizationStatusUnknown)
        status_ = controller->isInstalled() && !controller->needsToBeUpdated() ? BVAuthorizationStatusAuthorized
                                                                               : BVAuthorizationStatusNotAuthorized;
    return status_ == BVAuthorizationStatusAuthorized;
}

void BVPrivilegedOperationsPerformer::markBroken() {
    BVLockGuard lock(mutex_);
    status_ = BVAuthorizationStatusBroken;
}

BVOSStatus BVPrivilegedOperationsPerformer::copyRightsWithPrompt(const std::optional<std::string>& prompt) {
    // An explicit prompt wins; otherwise the shared text is used, and when none is set an empty
    // text is passed after a warning.
    std::string text;
    if (prompt) {
        text = *prompt;
    } else {
        BVLockGuard lock(alertPrompt().mutex);
        if (alertPrompt().text) text = *alertPrompt().text;
        else BVLogger::warning("Alert prompt text not provided!");
    }
    BVAuthorizationPtr authorization;
    {
        BVLockGuard lock(mutex_);
        authorization = authRef_;
    }
    if (!authorization) return errAuthorizationInternal;
    return authorization->copyRights(kBVBlessHelperRight, text, kBVAuthorizationFlags);
}

bool BVPrivilegedOperationsPerformer::installAgent(BVOSStatus* status) { return agentController()->install(status); }

void BVPrivilegedOperationsPerformer::authorizeWithPrompt(const std::optional<std::string>& prompt) {
    // authorizeIfNeeded and isAuthorizedWithPrompt already hold authorizing_mutex_ when they call
    // here, so it is taken twice on their thread.
    std::lock_guard serial(authorizing_mutex_);
    authorizing_ = true;
    post(BVPrivilegedOperationStartedAuthenticating);
    bool haveReference;
    {
        BVLockGuard lock(mutex_);
        haveReference = authRef_ != nullptr;
    }
    // If the reference cannot be created, the started notification is followed by deauthenticated,
    // so listeners see the attempt end.
    if (!haveReference && preAuthorize() != errAuthorizationSuccess) {
        authorizing_ = false;
        post(BVPrivilegedOperationDeauthenticated);
        return;
    }
    BVOSStatus status = copyRightsWithPrompt(prompt);
    lastErrorCode_ = status;
    // A cancel stops further automatic prompts through shouldAskForAuthorization_, and any other
    // status is logged; both deauthorise without uninstalling.
    auto refused = [this](BVOSStatus s) {
        if (s == errAuthorizationCanceled) {
            BVLogger::info("User cancelled authorization.");
            shouldAskForAuthorization_ = false;
        } else {
            BVLogger::error(fmt::format("Failed to copy rights {}", s));
        }
        deauthorizeWithUninstall(false);
    };
    if (status != errAuthorizationSuccess) refused(status);
    authorizing_ = false;
    if (status != errAuthorizationSuccess) {
        post(BVPrivilegedOperationDeauthenticated);
        return;
    }
    if (authorizationStatus() == BVAuthorizationStatusBroken) forceUninstall();
    BVOSStatus installStatus = errAuthorizationSuccess;
    if (!installAgent(&installStatus)) {
        // Here the dialog appears while installing: a cancel or a refusal is the user's answer
        // and is not retried, only an install that failed for another reason is.
        if (installStatus == errAuthorizationCanceled || installStatus == errAuthorizationDenied) {
            lastErrorCode_ = installStatus;
            refused(installStatus);
            post(BVPrivilegedOperationDeauthenticated);
            return;
        }
        // Marked broken first, so a failed retry leaves status_ broken and isAuthorized answers
        // false without rechecking the agent.
        markBroken();
        forceUninstall();
        if (!installAgent(&installStatus)) {
            lastErrorCode_ = installStatus;
            post(BVPrivilegedOperationDeauthenticated);
            return;
        }
    }
    {
        BVLockGuard lock(mutex_);
        status_ = BVAuthorizationStatusAuthorized;
    }
    post(BVPrivilegedOperationAuthorized);
}

void BVPrivilegedOperationsPerformer::authorizeIfNeeded() {
    std::lock_guard serial(authorizing_mutex_);
    // After a cancel, no prompt is shown until toggleAuthorization sets asking again.
    if (isAuthorized() || !shouldAskForAuthorization_) return;
    authorizeWithPrompt(std::nullopt);
}

void BVPrivilegedOperationsPerformer::authorize() {
    if (!shouldAskForAuthorization_) return;
    auto main = BVDispatchQueue::main();
    // The flow runs on the main queue; another thread blocks in sync until it ends, while a caller
    // already on main runs it directly instead of syncing onto its own queue.
    if (main->isCurrent()) authorizeWithPrompt(std::string(kAuthorizationPromptText));
    else main->sync([this] { authorizeWithPrompt(std::string(kAuthorizationPromptText)); });
}

bool BVPrivilegedOperationsPerformer::isAuthorizedWithPrompt(const std::optional<std::string>& prompt) {
    std::lock_guard serial(authorizing_mutex_);
    // Asked again afterwards, because the flow may have set status_ to authorised or left it
    // unchanged.
    if (!isAuthorized()) authorizeWithPrompt(prompt);
    return isAuthorized();
}

void BVPrivilegedOperationsPerformer::toggleAuthorization(bool shouldAsk) {
    shouldAskForAuthorization_ = shouldAsk;
    // An unauthorised performer authorises and an authorised one deauthorises and uninstalls; with
    // shouldAsk false, authorize returns at once.
    if (!isAuthorized()) authorize();
    else deauthorizeWithUninstall(true);
}

void BVPrivilegedOperationsPerformer::forceUninstall() {
    BVAuthorizationPtr authorization = factory_ ? factory_() : nullptr;
    if (!authorization || authorization->create(kBVAuthorizationFlags) != errAuthorizationSuccess) return;
    BVOSStatus status = authorization->copyRights(kBVAdministratorRight, "", kBVAuthorizationFlags);
    // Any status but a cancel, including a denial or errAuthorizationInternal, still attempts the
    // removal.
    if (status != errAuthorizationCanceled)
        authorization->executeWithPrivileges(
            "/bin/rm", {"-rf", configuration_.configFilePath(), configuration_.installedToolPath()});
    // free(true) asks for the rights to be destroyed; with polkit it does nothing.
    authorization->free(true);
}
