// The performer's connections, deauthorisation and blocking wrappers.
#include "Foundation/Core/BVExecutor.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVNotificationCenter.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationProxy.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedReplyWaiter.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"

namespace {

// The cast does no check: it relies on the proxy having been made by
// remoteObjectProxyWithExportedObject below, which always builds a BVPrivilegedOperationProxy; any
// other BVPrivilegedOperation here is undefined behaviour.
std::shared_ptr<BVPrivilegedOperationProxy> proxyFor(const BVPrivilegedOperationPtr& proxy) {
    return std::static_pointer_cast<BVPrivilegedOperationProxy>(proxy);
}

// Packs a (bool, error) reply into one value so BVPrivilegedReplyWaiter::wait can store and return
// it; the default, ok false with no error, is what deauthorizeWithUninstall gets back when an
// interruption ends the wait.
struct OkReply {
    bool ok = false;
    BVOptionalError error;
};

}  // namespace

// Gives waiter callers the same identifier that the proxy's error handler below puts in the
// interruption notification, so the wait matches only its own connection.
uint64_t BVPrivilegedReplyWaiter::connectionOf(const BVPrivilegedOperationPtr& proxy) {
    return proxyFor(proxy)->connection()->identifier();
}

BVAgentConnectionPtr BVPrivilegedOperationsPerformer::lastConnection() const {
    BVLockGuard lock(mutex_);
    // Null once every owner of the connection, such as its proxies, has released it.
    return lastConnection_.lock();
}

BVPrivilegedOperationPtr BVPrivilegedOperationsPerformer::remoteObjectProxy() {
    return remoteObjectProxyWithExportedObject(nullptr);
}

// Each call opens a new connection to the agent's socket. Invalidation marks the performer broken,
// and the handler holds it only weakly so a connection cannot keep it alive. Every communication
// error posts "PrivilegedAgentHasInterrupted" with no object and with this connection's
// identifier, which ends only the waits keyed on this connection.
BVPrivilegedOperationPtr BVPrivilegedOperationsPerformer::remoteObjectProxyWithExportedObject(
    BVPrivilegedOperationProgressPtr exported) {
    auto connection = std::make_shared<BVAgentConnection>(configuration_.socketPath());
    std::weak_ptr<BVPrivilegedOperationsPerformer> weak = weak_from_this();
    connection->setInterruptionHandler([] { BVLogger::info("Called privileged agent interruption handler."); });
    connection->setInvalidationHandler([weak] {
        BVLogger::info("Called privileged agent invalidation handler.");
        if (auto performer = weak.lock()) performer->markBroken();
    });
    if (exported) connection->setExportedObject(std::move(exported));
    connection->resume();
    {
        BVLockGuard lock(mutex_);
        // Stored weakly, so the performer never keeps a connection open by itself.
        lastConnection_ = connection;
    }
    // The error handler captures just this number, not the connection.
    const uint64_t identifier = connection->identifier();
    return std::make_shared<BVPrivilegedOperationProxy>(connection, [identifier](const BVError& error) {
        BVLogger::error(fmt::format("Error while communicating with privileged agent {}", error.localizedDescription()));
        BVNotificationCenter::defaultCenter().postNotification(BVNotification{
            BVPrivilegedAgentHasInterrupted, nullptr, {{BVAgentConnectionIdentifierKey, BVValue(identifier)}}});
    });
}

// Blocks when `uninstall` is true: it asks the agent to remove its launchd configuration and waits
// for the reply or an interruption. Otherwise it only asks a still-open agent process to
// terminate, without waiting. Either way it then drops the authorisation, resets the controller,
// sets the status to not authorised (clearing broken) and posts the deauthentication notice.
void BVPrivilegedOperationsPerformer::deauthorizeWithUninstall(bool uninstall) {
    if (uninstall) {
        auto proxy = proxyFor(remoteObjectProxy());
        std::string config = configuration_.configFilePath();
        OkReply reply = BVPrivilegedReplyWaiter::wait<OkReply>(proxy->connection()->identifier(), OkReply{}, [&](auto done) {
            proxy->removeLaunchdAgentAtPath(config, [done](bool ok, BVOptionalError e) { done(OkReply{ok, e}); });
        });
        if (!reply.ok)
            BVLogger::error(fmt::format("Failed to deauthorize (uninstall agent) with error {}",
                                        reply.error ? reply.error->localizedDescription() : std::string("none")));
    } else if (auto connection = lastConnection(); connection && connection->processIdentifier() != 0) {
        BVLogger::info(fmt::format("Will try to terminate agent with pid {}", connection->processIdentifier()));
        // A temporary proxy with no error handler; nobody waits for the reply.
        BVPrivilegedOperationProxy(connection, nullptr).pleaseTerminate();
    }
    BVAuthorizationPtr authorization;
    {
        BVLockGuard lock(mutex_);
        // Taken out under the lock and freed after it, so the free call never runs while mutex_ is
        // held.
        authorization.swap(authRef_);
        status_ = BVAuthorizationStatusNotAuthorized;
        agentController_.reset();
    }
    if (authorization) {
        BVOSStatus status = authorization->free(true);
        if (status != errAuthorizationSuccess) BVLogger::error(fmt::format("Failed to deauthorize with error {}", status));
    }
    post(BVPrivilegedOperationDeauthenticated);
}

// When authorisation is refused, this fails with a not-permitted error naming `path` and opens no
// connection. When the wait ends by interruption, `failure` supplies the connection error.
// `*error` is written only for a failed reply that carries an error.
bool BVPrivilegedOperationsPerformer::launchAgentRequest(const std::string& path, const std::optional<std::string>& prompt,
                                                         BVError* error, const Request& request) {
    if (!isAuthorizedWithPrompt(prompt)) {
        BVSetError(error, BVAgentProtocol::makeError(BVPrivilegedAgentErrorNotPermitted,
                                                     "Administrator rights were not granted for " + path + "."));
        return false;
    }
    auto proxy = proxyFor(remoteObjectProxy());
    OkReply failure{false, BVAgentProtocol::makeError(BVPrivilegedAgentErrorConnection,
                                                      "The connection to the privileged agent was interrupted.")};
    OkReply reply = BVPrivilegedReplyWaiter::wait<OkReply>(proxy->connection()->identifier(), failure, [&](auto done) {
        request(*proxy, [done](bool ok, BVOptionalError e) { done(OkReply{ok, e}); });
    });
    if (!reply.ok && reply.error) BVSetError(error, *reply.error);
    return reply.ok;
}

bool BVPrivilegedOperationsPerformer::enableLaunchAgentAtURL(const std::string& path,
                                                             const std::optional<std::string>& prompt, BVError* error) {
    // Capturing `path` by reference holds because launchAgentRequest blocks until the request has
    // finished with it.
    return launchAgentRequest(path, prompt, error,
                              [&](BVPrivilegedOperation& agent, BVPrivilegedReply reply) { agent.enableLaunchdAgentAtPath(path, reply); });
}

bool BVPrivilegedOperationsPerformer::disableLaunchAgentAtURL(const std::string& path,
                                                              const std::optional<std::string>& prompt, BVError* error) {
    return launchAgentRequest(path, prompt, error,
                              [&](BVPrivilegedOperation& agent, BVPrivilegedReply reply) { agent.disableLaunchdAgentAtPath(path, reply); });
}

bool BVPrivilegedOperationsPerformer::removeLaunchAgentAtURL(const std::string& path,
                                                             const std::optional<std::string>& prompt, BVError* error) {
    return launchAgentRequest(path, prompt, error,
                              [&](BVPrivilegedOperation& agent, BVPrivilegedReply reply) { agent.removeLaunchdAgentAtPath(path, reply); });
}

// Unlike the launch-agent wrappers, this does not check authorisation first. The reply's error is
// ignored, and a size of zero or below is reported as 0.
uint64_t BVPrivilegedOperationsPerformer::fileSizeAtURL(const std::string& path, const BVProgressPtr& progress) {
    auto proxy = remoteObjectProxy();
    return BVExecutor(progress).executeWithDefaultValue<uint64_t>(0, [&](std::function<void(uint64_t)> done) {
        proxy->sizeOfItemAtPath(path, [done](int64_t size, BVOptionalError) { done(size > 0 ? uint64_t(size) : 0); });
    });
}
