/*
 * Scans and removes Skype conversation, call and transfer records. Each scan task fetches rows
 * from its data controller and groups them by one text column into models. Each model's records
 * hold a row's id, timestamp and the full row. On removal a model checks the debug switches, gives
 * its rows back to its controller, and turns the returned changed-rows report into a result
 * through outcome. The compound task takes three database controllers. When the conversations
 * controller is missing it has no member tasks, and three empty groups stand in for them.
 */
#include "PrivacyModule/Sources/Tasks/Skype/BVSkypeItemsTask.h"

#include <map>

#include "Foundation/Core/BVLogger.h"
#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"

namespace {

// The debug switches' answer for an entry, or null.
BVRemovalResultPtr debugResult(const BVEntityPtr& entity, const std::string& name, const BVFileRemover& remover) {
    // The all-failed switch takes precedence over fake remove. A null result means the real
    // removal should go ahead.
    if (remover.debugSwitchIsOn(BVDebugModeAllFailedRemove)) return BVRemovalResult::failedResultWithModel(entity, BVError(BVOSStatusErrorDomain, 404));
    if (remover.debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[remove privacy item] fake remove {}", name));
        return BVRemovalResult::emptyResultWithModel(entity);
    }
    return nullptr;
}

// No changed set means the controller failed, and its error is reported. Otherwise
// BVPrivacyRemovalLeavingChanged builds the result from the model's identifiers and the changed
// rows.
BVRemovalResultPtr outcome(const BVEntityPtr& entity, const std::vector<int64_t>& identifiers,
                           const std::optional<BVPrivacyChangedRows>& changed, const BVError& error) {
    if (!changed) return BVRemovalResult::failedResultWithModel(entity, error);
    return BVPrivacyRemovalLeavingChanged(entity, identifiers, *changed, "Skype");
}

// Rows grouped by their `key` column into models made by `make`, in the order names are met.
template <class M, class Make>
std::shared_ptr<BVPrivacyGroupModel> groupRows(const std::string& identifier, const BVPrivacyRows& rows, const char* key, Make make,
                                               const std::function<bool(const std::string&)>& advance) {
    auto group = std::make_shared<BVPrivacyGroupModel>(identifier);
    std::map<std::string, std::shared_ptr<M>> byName;
    for (const auto& row : rows) {
        auto id = row.find("id");
        auto name = row.find(key);
        // A row without the key column is grouped under the empty name.
        std::string text = name == row.end() ? std::string() : name->second.stringValue();
        // Rows need an integer id to become records. Skipped rows still advance progress with
        // their text.
        if (id != row.end() && id->second.isInteger()) {
            // Models are looked up by name here, while children are added to the group on first
            // creation, so they appear in first-seen order.
            auto& model = byName[text];
            if (!model) {
                model = make(text);
                group->addChild(model);
            }
            auto stamp = row.find("timestamp");
            // A missing timestamp gives the date 0.0.
            model->addRecord({id->second.int64Value(), BVDate{stamp == row.end() ? 0.0 : stamp->second.doubleValue()}, row});
        }
        // Stopping early returns the partial group as if the scan had completed.
        if (!advance(text)) break;
    }
    return group;
}

}  // namespace

// The set drops duplicate codes and sorts them, whereas identifiers() keeps record order and
// duplicates.
std::set<int64_t> BVSkypeItemModel::codes() const {
    std::set<int64_t> out;
    for (const auto& r : records()) out.insert(r.code);
    return out;
}

BVPrivacyRows BVSkypeItemModel::rows() const {
    BVPrivacyRows out;
    // The controller receives the full fetched rows, not just their ids.
    for (const auto& r : records()) out.push_back(r.row);
    return out;
}

std::vector<int64_t> BVSkypeItemModel::identifiers() const {
    std::vector<int64_t> out;
    for (const auto& r : records()) out.push_back(r.code);
    return out;
}

BVRemovalResultPtr BVSkypeHistoryItemModel::remove(BVFileRemover& remover) {
    if (auto debug = debugResult(shared_from_this(), name(), remover)) return debug;
    BVError error;
    // The changed report is empty (no value) on failure, with error filled for outcome.
    auto changed = controller_->removeHistory(rows(), &error);
    return outcome(shared_from_this(), identifiers(), changed, error);
}

BVRemovalResultPtr BVSkypeTransferItemModel::remove(BVFileRemover& remover) {
    if (auto debug = debugResult(shared_from_this(), name(), remover)) return debug;
    BVError error;
    auto changed = controller_->removeTransfers(rows(), &error);
    return outcome(shared_from_this(), identifiers(), changed, error);
}

BVSkypeHistoryItemsTask::BVSkypeHistoryItemsTask(std::shared_ptr<BVSkypeHistoryDataController> controller, std::vector<std::string> bundleIDs,
                                                 std::string identifier, BVScanSwitches switches)
    : BVPrivacyScanTask(std::move(identifier), "BVSkypeHistoryItemsTask", std::move(bundleIDs), std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVSkypeHistoryItemsTask::makeItems(BVError* error) {
    // Unlike the Safari history scan, any fetch failure is an error here; the fetch has already
    // set it.
    auto rows = controller_->fetchHistoryWithError(error);
    if (!rows) return std::nullopt;
    computableProgress()->addPendingUnitsCount(rows->size());
    // Local copies are captured by reference in the make lambda, which groupRows calls only during
    // this statement.
    auto controller = controller_;
    auto fetcher = dependenciesFetcher();
    auto group = groupRows<BVSkypeHistoryItemModel>(identifier(), *rows, "displayname", [&](const std::string& name) {
        auto m = std::make_shared<BVSkypeHistoryItemModel>(name, controller);
        m->setRemovalDependenciesFetcher(fetcher);
        return m;
    }, [this](const std::string& p) { return advance(p); });
    return std::vector<BVEntityPtr>{group};
}

BVSkypeTransferItemsTask::BVSkypeTransferItemsTask(std::shared_ptr<BVSkypeTransfersDataController> controller, std::vector<std::string> bundleIDs,
                                                   BVScanSwitches switches)
    : BVPrivacyScanTask(BVPrivacyModuleScanIdentifierSkypeTransfers, "BVSkypeTransferItemsTask", std::move(bundleIDs), std::move(switches)),
      controller_(std::move(controller)) {}

std::optional<std::vector<BVEntityPtr>> BVSkypeTransferItemsTask::makeItems(BVError* error) {
    auto rows = controller_->fetchTransfersWithError(error);
    if (!rows) return std::nullopt;
    computableProgress()->addPendingUnitsCount(rows->size());
    auto controller = controller_;
    auto fetcher = dependenciesFetcher();
    auto group = groupRows<BVSkypeTransferItemModel>(identifier(), *rows, "filename", [&](const std::string& name) {
        auto m = std::make_shared<BVSkypeTransferItemModel>(name, controller);
        m->setRemovalDependenciesFetcher(fetcher);
        return m;
    }, [this](const std::string& p) { return advance(p); });
    return std::vector<BVEntityPtr>{group};
}

namespace {

std::vector<BVScanTaskPtr> skypeMembers(const BVPrivacyDatabaseControllerPtr& conversations, const BVPrivacyDatabaseControllerPtr& calls,
                                        const BVPrivacyDatabaseControllerPtr& transfers, const BVScanSwitches& switches) {
    // Without a conversations controller no task is built at all, even when calls or transfers
    // controllers exist. skypeEmptyGroups tests the same condition, so each kind appears either as
    // a task or as an empty group.
    if (!conversations) return {};
    std::vector<std::string> bundle{BVSkypeBundleIdentifier};
    // Each history task receives its kind's identifier, while the transfers task sets its own
    // identifier in its constructor.
    return {std::make_shared<BVSkypeHistoryItemsTask>(BVSkypeHistoryDataController::conversationHistoryControllerWithDatabaseController(conversations),
                                                      bundle, BVPrivacyModuleScanIdentifierSkypeConversationHistory, switches),
            std::make_shared<BVSkypeHistoryItemsTask>(BVSkypeHistoryDataController::callHistoryControllerWithDatabaseController(calls), bundle,
                                                      BVPrivacyModuleScanIdentifierSkypeCallHistory, switches),
            std::make_shared<BVSkypeTransferItemsTask>(std::make_shared<BVSkypeTransfersDataController>(transfers), bundle, switches)};
}

// This mirrors skypeMembers' test exactly: empty groups appear only when no tasks are built.
std::vector<std::shared_ptr<BVPrivacyGroupModel>> skypeEmptyGroups(const BVPrivacyDatabaseControllerPtr& conversations) {
    if (conversations) return {};
    return {std::make_shared<BVPrivacyGroupModel>(BVPrivacyModuleScanIdentifierSkypeConversationHistory),
            std::make_shared<BVPrivacyGroupModel>(BVPrivacyModuleScanIdentifierSkypeCallHistory),
            std::make_shared<BVPrivacyGroupModel>(BVPrivacyModuleScanIdentifierSkypeTransfers)};
}

}  // namespace

// The factory is asked once for each of the three kinds.
BVSkypeItemsTask::BVSkypeItemsTask(const BVPrivacyDatabaseControllerFactory& factory, const BVScanSwitches& switches)
    : BVSkypeItemsTask(factory.skypeDatabaseController(), factory.skypeDatabaseController(), factory.skypeDatabaseController(), switches) {}

// Taking three controllers allows each kind to be given its own database controller.
BVSkypeItemsTask::BVSkypeItemsTask(BVPrivacyDatabaseControllerPtr conversations, BVPrivacyDatabaseControllerPtr calls,
                                   BVPrivacyDatabaseControllerPtr transfers, const BVScanSwitches& switches)
    : BVPrivacyCompoundScanTask(BVPrivacyModuleScanIdentifierSkype, skypeMembers(conversations, calls, transfers, switches),
                                {BVSkypeBundleIdentifier}, skypeEmptyGroups(conversations), switches) {}
