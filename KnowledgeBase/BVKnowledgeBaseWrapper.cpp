/*
 * Adapts the shared knowledge base to one scanner. Path checks pass the scanner's own identifier,
 * while ignore-list reads and writes pass its normalized identifier set. Update callbacks are
 * registered once per handle on a notification center. They run the latest block on the latest
 * queue set through handleOnQueue, and they reach these through a shared Updates record so they
 * can outlive the handle. Each provider function changes bundle search and user-database settings
 * on the shared instance before making a handle.
 */
#include "KnowledgeBase/BVKnowledgeBaseWrapper.h"

#include <set>

// A null notification center falls back to the default one. The normalized set is computed once
// here and is used by every ignore-list operation below.
BVKnowledgeBaseWrapper::BVKnowledgeBaseWrapper(BVKnowledgeBasePtr knowledgeBase, BVScannerIdentifier identifier,
                                               uint64_t defaultScope, BVNotificationCenter* notificationCenter)
    : knowledgeBase_(std::move(knowledgeBase)),
      identifier_(identifier),
      normalized_(BVScannerIdentifiers::normalize(identifier)),
      defaultScope_(defaultScope),
      notificationCenter_(notificationCenter ? notificationCenter : &BVNotificationCenter::defaultCenter()) {}

// Removes the observers added by handleOnQueue. An observer already running still holds Updates
// through its own shared pointer, so it never touches the handle's members.
BVKnowledgeBaseWrapper::~BVKnowledgeBaseWrapper() {
    for (auto token : observers_) notificationCenter_->removeObserver(token);
}

// Checks run in this order and stop at the first match, and each scope bit enables one check.
// Black items are looked up for this scanner's identifier, globally excluded ones for all
// scanners. Example: a scope with only BVIgnoreScopeSystemFile set consults the system-file rule
// and nothing else.
bool BVKnowledgeBaseWrapper::isIgnoreItem(const std::string& path, uint64_t scope) {
    BVKnowledgeBase& kb = *knowledgeBase_;
    if ((scope & (BVIgnoreScopeBlack | BVIgnoreScopeBlackUser)) &&
        kb.containsItemWithFullItemValue(path, BVItemTypeBlack, {identifier_}))
        return true;
    if ((scope & BVIgnoreScopeSystemFile) && kb.isSystemFileAtPath(path)) return true;
    if ((scope & BVIgnoreScopeProtected) && kb.isProtectedItem(path, identifier_)) return true;
    if ((scope & BVIgnoreScopeGloballyExcluded) &&
        kb.containsItemWithFullItemValue(path, BVItemTypeGloballyExcluded, {BVAllScannersIdentifier}))
        return true;
    return false;
}

bool BVKnowledgeBaseWrapper::shouldSelectItem(const std::string& path) {
    // Identifier 0 never preselects anything, whatever the knowledge base says.
    if (identifier_ == 0) return false;
    // Without a readable ignore list nothing is preselected: the user may have excluded it.
    if (knowledgeBase_->userDatabaseState() == BVUserDatabaseState::Damaged) return false;
    // In every other case the item is preselected unless selection memory disabled it for this
    // path and scanner.
    return !knowledgeBase_->isDisabledBySelectionMemory(path, identifier_);
}

bool BVKnowledgeBaseWrapper::shouldPerformDeepSearchForItem(const std::string& path) {
    return knowledgeBase_->shouldPerformDeepSearch(path, identifier_);
}

bool BVKnowledgeBaseWrapper::isRegeneratingCache(const std::string& path) {
    return knowledgeBase_->containsItemWithFullItemValue(path, BVItemTypeRegeneratingCache, {identifier_});
}

std::vector<std::string> BVKnowledgeBaseWrapper::applicationsDependentOnFile(const std::string& path) {
    return knowledgeBase_->appBundleIDsForQuittingFile(path, identifier_);
}

// Turns each user ignore row into an item. Rows that fail to convert are skipped, and only the
// first row for each item value is kept, so the same value returned for several scanners appears
// once.
std::vector<BVIgnoreItemInfoPtr> BVKnowledgeBaseWrapper::fetchIgnoreItems() {
    std::vector<BVIgnoreItemInfoPtr> items;
    std::set<std::string> seen;
    for (const BVDictionary& info : knowledgeBase_->userIgnoreItemsForScanners(normalized_)) {
        auto item = BVIgnoreItemInfo::withBaseInfo(info);
        if (item && seen.insert(item->item()).second) items.push_back(item);
    }
    return items;
}

bool BVKnowledgeBaseWrapper::createIgnoreItemWithInfo(const BVIgnoreItemInfo& info) {
    // Stored as a black item under the whole normalized scanner set, not under the raw identifier.
    return knowledgeBase_->addItemWithItemInfo(info.makeBaseInfo(), BVItemTypeBlack, normalized_);
}

bool BVKnowledgeBaseWrapper::removeIgnoreItem(const std::string& value) {
    return knowledgeBase_->removeItemWithFullItemValue(value, BVItemTypeBlack, normalized_);
}

bool BVKnowledgeBaseWrapper::removeIgnoreItems() { return knowledgeBase_->resetUserIgnoreListForScanners(normalized_); }

// The block and queue are replaced on every call, but observers are registered only on the first.
// Later calls change only what the existing observers post. A null queue means the main queue.
void BVKnowledgeBaseWrapper::handleOnQueue(BVDispatchQueuePtr queue, UpdateBlock block) {
    {
        BVLockGuard lock(updates_->lock);
        updates_->block = std::move(block);
        updates_->queue = queue ? std::move(queue) : BVDispatchQueue::main();
    }
    BVLockGuard lock(lock_);
    if (!observers_.empty()) return;
    auto updates = updates_;
    BVScannerSet mine = normalized_;
    // Captures the shared Updates and a copy of the scanner set rather than `this`, so a
    // notification delivered after the handle is destroyed touches no freed member.
    auto observer = [updates, mine](const BVNotification& notification) {
        auto found = notification.userInfo.find(BVKnowledgeBaseScanners);
        if (found == notification.userInfo.end()) return;
        BVScannerSet changed = BVScannerSetFromValue(found->second);
        // A change marked for all scanners touches every handle; otherwise any overlap with this
        // handle's set counts. Notifications without a scanners entry are ignored.
        bool touches = changed.count(BVAllScannersIdentifier) != 0;
        for (BVScannerIdentifier s : changed) touches = touches || mine.count(s);
        if (!touches) return;
        BVLockGuard guard(updates->lock);
        // Nothing is posted until both a block and a queue have been set.
        if (updates->block && updates->queue) updates->queue->async(updates->block);
    };
    // Additions and removals go through the same filter and post the same block.
    observers_.push_back(notificationCenter_->addObserver(BVKnowledgeBaseDidAddItemNotification, observer));
    observers_.push_back(notificationCenter_->addObserver(BVKnowledgeBaseDidRemoveItemNotification, observer));
}

namespace BVKnowledgeBaseProvider {

// Scan handles turn bundle search off and use the user database.
std::shared_ptr<BVKnowledgeBaseWrapper> baseWithIdentifier(BVScannerIdentifier identifier) {
    auto kb = BVKnowledgeBase::sharedInstance();
    kb->setSearchForBundles(false);
    kb->setUserDatabaseDisabled(false);
    return std::make_shared<BVKnowledgeBaseWrapper>(kb, identifier, defaultScopeByIdentifier(identifier));
}

// Menu handles turn bundle search on and stop using the user database, on the same shared instance
// that scan handles use.
std::shared_ptr<BVKnowledgeBaseWrapper> menuBaseWithIdentifier(BVScannerIdentifier identifier) {
    auto kb = BVKnowledgeBase::sharedInstance();
    kb->setSearchForBundles(true);
    kb->setUserDatabaseDisabled(true);
    return std::make_shared<BVKnowledgeBaseWrapper>(kb, identifier, defaultScopeByIdentifier(identifier));
}

}  // namespace BVKnowledgeBaseProvider
