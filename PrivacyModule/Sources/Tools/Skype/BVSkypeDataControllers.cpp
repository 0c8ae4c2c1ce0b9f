/*
 * Reads and removes the chat client's messages through the knowledge base's statements. Both
 * removal paths share removeMessages, which re-checks the scanned rows in one transaction and
 * hands the unchanged ids to a per-kind deletion. History deletion first repairs the
 * conversation's recent times through removeRecentConversationWithMessageIdentifier, inside that
 * same transaction.
 */
#include "PrivacyModule/Sources/Tools/Skype/BVSkypeDataControllers.h"

#include <functional>

#include "PrivacyModule/Sources/Tools/Database/BVPrivacyRowIdentity.h"
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyStatement.h"

namespace {

std::string joined(const std::vector<int64_t>& identifiers) { return BVPrivacyStatement::joinedIdentifiers(identifiers, ","); }

// In one transaction: the messages that still hold what the scan saw are handed to `remove`;
// the identifiers of the others, or none with `error`.
std::optional<BVPrivacyChangedRows> removeMessages(const BVPrivacyDatabaseControllerPtr& controller, const BVPrivacyRows& messages,
                                                   BVError* error, const std::function<bool(const std::vector<int64_t>&)>& remove) {
    // The changed ids are kept from the check but answered only if the transaction succeeds. The
    // connection is closed in every case after the transaction.
    BVPrivacyChangedRows changed;
    bool ok = controller->performInTransaction([&] {
        auto check = BVPrivacyRowIdentity::check(*controller, "PrivacySkypeMessagesIdentityQuery",
                                                 "Cannot get the statement that identifies Skype's messages from KnowledgeBase", messages);
        if (!check) return false;
        changed = check->changed;
        // When no message is unchanged, the transaction succeeds without calling `remove`.
        return check->unchanged.empty() || remove(check->unchanged);
    });
    if (!ok && controller->error()) BVSetError(error, *controller->error());
    controller->closeConnection();
    if (!ok) return std::nullopt;
    return changed;
}

// Unlike the Safari fetch, a missing statement here sets `error`. The connection is closed only
// once the query has run.
std::optional<BVPrivacyRows> fetchAndClose(const BVPrivacyDatabaseControllerPtr& controller, const std::string& key,
                                           const char* missing, BVError* error) {
    auto statement = controller->queryFromKnowledgeBaseForKey(key);
    if (!statement) {
        controller->failWithDescription(missing);
        BVSetError(error, *controller->error());
        return std::nullopt;
    }
    auto rows = controller->objectsForQuery(*statement);
    if (!rows && controller->error()) BVSetError(error, *controller->error());
    controller->closeConnection();
    return rows;
}

}  // namespace

// The two factories differ only in the knowledge-base key used for fetching.
std::shared_ptr<BVSkypeHistoryDataController> BVSkypeHistoryDataController::callHistoryControllerWithDatabaseController(
    BVPrivacyDatabaseControllerPtr controller) {
    return std::make_shared<BVSkypeHistoryDataController>(std::move(controller), "PrivacySkypeCallHistoryQuery");
}

std::shared_ptr<BVSkypeHistoryDataController> BVSkypeHistoryDataController::conversationHistoryControllerWithDatabaseController(
    BVPrivacyDatabaseControllerPtr controller) {
    return std::make_shared<BVSkypeHistoryDataController>(std::move(controller), "PrivacySkypeConversationHistoryQuery");
}

std::optional<BVPrivacyRows> BVSkypeHistoryDataController::fetchHistoryWithError(BVError* error) {
    return fetchAndClose(databaseController_, fetchQueryIdentifier_, "Cannot get history fetch query for Skype from KnowledgeBase", error);
}

// This takes three steps: find the message's conversation, fetch a timestamp for that conversation
// given the message, then write that time back. A missing statement answers its description as the
// error. An empty answer answers whatever error the controller holds, possibly none. A missing or
// non-numeric column answers none, which callers treat as success.
std::optional<BVError> BVSkypeHistoryDataController::removeRecentConversationWithMessageIdentifier(int64_t message) {
    auto& db = databaseController_;
    auto convoQuery = db->queryFromKnowledgeBaseForKey("PrivacySkypeRemoveRecentsConvoQuery");
    if (!convoQuery) {
        db->failWithDescription("Cannot get fetch conversation query for Skype from KnowledgeBase");
        return db->error();
    }
    auto rows = db->objectsForQuery(BVPrivacyStatement::format(*convoQuery, {std::to_string(message)}));
    if (!rows || rows->empty()) return db->error();
    auto convo = rows->front().find("convo_id");
    if (convo == rows->front().end() || !convo->second.isInteger()) return std::nullopt;
    std::string conversation = std::to_string(convo->second.int64Value());

    auto lastQuery = db->queryFromKnowledgeBaseForKey("PrivacySkypeRemoveRecentsLastTimestampQuery");
    if (!lastQuery) {
        db->failWithDescription("Cannot get fetch timestamp query for Skype from KnowledgeBase");
        return db->error();
    }
    // The statement is filled with the message id first, then the conversation id.
    rows = db->objectsForQuery(BVPrivacyStatement::format(*lastQuery, {std::to_string(message), conversation}));
    if (!rows || rows->empty()) return db->error();
    auto timestamp = rows->front().find("timestamp");
    if (timestamp == rows->front().end() || !timestamp->second.isNumber()) return std::nullopt;
    std::string time = std::to_string(timestamp->second.int64Value());

    auto update = db->queryFromKnowledgeBaseForKey("PrivacySkypeRemoveRecentsUpdateTimestampQuery");
    if (!update) {
        db->failWithDescription("Cannot get update timestamp query for Skype from KnowledgeBase");
        return db->error();
    }
    // The update takes the time three times, then the conversation id. Its outcome is read only
    // from the controller's error.
    db->performQuery(BVPrivacyStatement::format(*update, {time, time, time, conversation}));
    return db->error();
}

std::optional<BVPrivacyChangedRows> BVSkypeHistoryDataController::removeHistory(const BVPrivacyRows& messages, BVError* error) {
    if (messages.empty()) return BVPrivacyChangedRows{};
    // The removal statement is looked up before the transaction, so a missing one runs nothing.
    auto remove = databaseController_->queryFromKnowledgeBaseForKey("PrivacySkypeRemoveConversationHistoryQuery");
    if (!remove) {
        databaseController_->failWithDescription("Cannot get remove history query for Skype from KnowledgeBase");
        BVSetError(error, *databaseController_->error());
        return std::nullopt;
    }
    return removeMessages(databaseController_, messages, error, [&](const std::vector<int64_t>& unchanged) {
        // Only the first unchanged message's conversation is repaired. Any error answered fails
        // the transaction, so nothing is deleted.
        if (removeRecentConversationWithMessageIdentifier(unchanged.front())) return false;
        return databaseController_->performQuery(BVPrivacyStatement::format(*remove, {joined(unchanged)}));
    });
}

std::optional<BVPrivacyRows> BVSkypeTransfersDataController::fetchTransfersWithError(BVError* error) {
    return fetchAndClose(databaseController_, "PrivacySkypeFileTransfersQuery", "Cannot get transfers fetch query for Skype from KnowledgeBase",
                         error);
}

std::optional<BVPrivacyChangedRows> BVSkypeTransfersDataController::removeTransfers(const BVPrivacyRows& messages, BVError* error) {
    if (messages.empty()) return BVPrivacyChangedRows{};
    return removeMessages(databaseController_, messages, error, [&](const std::vector<int64_t>& unchanged) {
        // The deletion uses a fixed statement rather than a knowledge-base key, and no recent
        // times are repaired.
        return databaseController_->performQuery(BVPrivacyStatement::format("DELETE FROM Messages WHERE id IN (%@)", {joined(unchanged)}));
    });
}
