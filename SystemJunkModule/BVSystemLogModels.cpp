/*
 * Implements removal and naming for the two privileged log stores. remove() authorises through the
 * remover's performer, then calls the subclass's clearThroughAgent, which sends one request on the
 * performer's proxy and blocks in BVPrivilegedReplyWaiter until it gets a reply or the default
 * outcome. Each result becomes either success or a failure in the model's domain, coded as agent
 * failed or not authorised. shownName gives the name the not-authorised message uses.
 */
#include "SystemJunkModule/BVSystemLogModels.h"

#include <algorithm>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedReplyWaiter.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

namespace {

using Outcome = std::pair<bool, BVOptionalError>;

// The first character and every character after whitespace are uppercased, and all others
// lowercased, so "system LOGS" becomes "System Logs".
std::string capitalised(std::string text) {
    bool wordStart = true;
    for (auto& c : text) {
        bool space = BVASCIIIsSpace(c);
        c = wordStart ? BVASCIIToUpper(c) : BVASCIIToLower(c);
        wordStart = space;
    }
    return text;
}

std::optional<BVError> outcomeError(const Outcome& outcome) {
    if (outcome.first) return std::nullopt;
    // A failure with no error means the agent reported false without one, or the waiter fell back
    // to its default outcome; either way it becomes a generic "did not answer" error.
    return outcome.second ? *outcome.second : BVError::withDescription("BVPrivilegedOperationErrorDomain", 0, "The agent did not answer.");
}

}  // namespace

BVRemovalResultPtr BVPrivilegedLogModel::remove(BVFileRemover& remover) {
    bool authorized = false;
    const auto& performer = remover.performer();
    if (performer) {
        // Authorisation is requested first, so the check below sees its result. With no performer,
        // authorized stays false.
        performer->authorizeIfNeeded();
        authorized = performer->isAuthorized();
    }
    BVDictionary userInfo;
    bool succeeded = false;
    if (authorized) {
        auto error = clearThroughAgent(*performer);
        succeeded = !error;
        // The agent's details are kept in the userInfo, but the result's domain and code are
        // replaced by the model's own below.
        if (error) userInfo = error->userInfo();
    } else {
        std::string format = BVLocalizedString("Errors", "ErrorDescriptionRemoving_FileWasntAuthorized");
        // The localised message is formatted with the store's shown name, for example "ASL" for
        // the Apple System Log model.
        userInfo[BVLocalizedDescriptionKey] = BVValue(BVFormatLocalized(format, {shownName()}));
    }
    if (succeeded) return BVRemovalResult::successfulResultWithModel(shared_from_this());
    return BVRemovalResult::failedResultWithModel(
        shared_from_this(), BVError(domain(), authorized ? BVSystemLogErrorAgentFailed : BVSystemLogErrorNotAuthorized, userInfo));
}

// The Apple System Log store's display name is shown wholly in capitals.
std::string BVASLogModel::shownName() const { return BVASCIIUppercase(logItem()->displayName()); }

std::string BVUnifiedLogModel::shownName() const { return capitalised(logItem()->displayName()); }

std::optional<BVError> BVASLogModel::clearThroughAgent(BVPrivilegedOperationsPerformer& performer) {
    auto proxy = performer.remoteObjectProxy();
    // The default outcome (failure, no error) is what outcomeError turns into the "did not answer"
    // error.
    auto outcome = BVPrivilegedReplyWaiter::wait<Outcome>(
        BVPrivilegedReplyWaiter::connectionOf(proxy), Outcome{false, std::nullopt},
        [&](auto done) { proxy->removeASLWithReply([done](bool ok, BVOptionalError error) { done(Outcome{ok, error}); }); });
    return outcomeError(outcome);
}

std::optional<BVError> BVUnifiedLogModel::clearThroughAgent(BVPrivilegedOperationsPerformer& performer) {
    auto proxy = performer.remoteObjectProxy();
    auto outcome = BVPrivilegedReplyWaiter::wait<Outcome>(
        BVPrivilegedReplyWaiter::connectionOf(proxy), Outcome{false, std::nullopt}, [&](auto done) {
            // Only the error argument of the reply is used; success means the agent sent no error.
            proxy->removeDiagnosticLogsWithReply([done](std::string, int64_t, std::string, BVOptionalError error) {
                done(Outcome{!error, error});
            });
        });
    return outcomeError(outcome);
}

BVEntityPtr BVASLogModelFactory::logModelWithItem(const BVLogItemPtr& item, uint64_t size, bool autoselected,
                                                  const BVFileManagerPtr& fileManager) const {
    return std::make_shared<BVASLogModel>(item, size, autoselected, fileManager);
}

BVEntityPtr BVUnifiedLogModelFactory::logModelWithItem(const BVLogItemPtr& item, uint64_t size, bool autoselected,
                                                       const BVFileManagerPtr& fileManager) const {
    return std::make_shared<BVUnifiedLogModel>(item, size, autoselected, fileManager);
}
