// The chat client's database ("main.db" of the account in use): its call and conversation
// history and its file transfers, all rows of the Messages table. Removing history first
// repairs the conversation's "recent" times (so the conversation list does not point at a
// removed message), then deletes the messages; both happen in one transaction, and a repair
// that fails deletes nothing. The chosen messages are read again in that transaction and only
// those that still hold what the scan saw go (BVPrivacyRowIdentity). One controller per task;
// not locked.
#pragma once

#include <optional>
#include <set>

#include "PrivacyModule/Sources/Tools/Firefox/BVFirefoxControllers.h"

class BVSkypeHistoryDataController {
public:
    static std::shared_ptr<BVSkypeHistoryDataController> callHistoryControllerWithDatabaseController(BVPrivacyDatabaseControllerPtr controller);
    static std::shared_ptr<BVSkypeHistoryDataController> conversationHistoryControllerWithDatabaseController(BVPrivacyDatabaseControllerPtr controller);
    BVSkypeHistoryDataController(BVPrivacyDatabaseControllerPtr controller, std::string fetchQueryIdentifier)
        : databaseController_(std::move(controller)), fetchQueryIdentifier_(std::move(fetchQueryIdentifier)) {}

    const BVPrivacyDatabaseControllerPtr& databaseController() const { return databaseController_; }
    const std::string& fetchQueryIdentifier() const { return fetchQueryIdentifier_; }

    // Rows with "id", "displayname", "timestamp"; none with `error` on failure.
    std::optional<BVPrivacyRows> fetchHistoryWithError(BVError* error);
    // Removes the messages seen by the scan (rows as the fetch read them) that did not change
    // since; the identifiers of those left because they changed, or none with `error`.
    std::optional<BVPrivacyChangedRows> removeHistory(const BVPrivacyRows& messages, BVError* error);
    std::optional<BVError> removeRecentConversationWithMessageIdentifier(int64_t message);

private:
    BVPrivacyDatabaseControllerPtr databaseController_;
    std::string fetchQueryIdentifier_;
};

class BVSkypeTransfersDataController {
public:
    explicit BVSkypeTransfersDataController(BVPrivacyDatabaseControllerPtr controller) : databaseController_(std::move(controller)) {}
    const BVPrivacyDatabaseControllerPtr& databaseController() const { return databaseController_; }
    // Rows with "id", "filename", "timestamp".
    std::optional<BVPrivacyRows> fetchTransfersWithError(BVError* error);
    // As BVSkypeHistoryDataController::removeHistory, for file-transfer messages.
    std::optional<BVPrivacyChangedRows> removeTransfers(const BVPrivacyRows& messages, BVError* error);

private:
    BVPrivacyDatabaseControllerPtr databaseController_;
};
