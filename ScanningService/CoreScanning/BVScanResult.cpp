/*
 * Builds scan results and compares, hashes, copies and parses them. The immutable result sums its
 * items' sizes once, in the constructor. The mutable subclass keeps `size_` and `selectedSize_` up
 * to date on every add, remove and set, and its `copy` creates an immutable snapshot.
 * `fromJSONDictionary` turns a canned dictionary into either an error result or an item result.
 */
#include "ScanningService/CoreScanning/BVScanResult.h"

#include <algorithm>

#include "ScanningService/CoreScanning/BVCannedResults.h"

BVScanResultPtr BVScanResult::resultWithIdentifier(const std::string& identifier, const std::vector<BVEntityPtr>& items) {
    return std::make_shared<BVScanResult>(identifier, items, std::nullopt);
}

BVScanResultPtr BVScanResult::resultWithIdentifier(const std::string& identifier, const BVError& error) {
    return std::make_shared<BVScanResult>(identifier, std::nullopt, error);
}

BVScanResultPtr BVScanResult::emptyResultWithIdentifier(const std::string& identifier) {
    return resultWithIdentifier(identifier, std::vector<BVEntityPtr>{});
}

BVScanResult::BVScanResult(std::string identifier, std::optional<std::vector<BVEntityPtr>> items,
                           std::optional<BVError> error)
    : identifier_(std::move(identifier)), items_(std::move(items)), error_(std::move(error)) {
    // Both totals are sums over the top-level items only: items of sizes 10 and 30 give `size_`
    // 40; with no items both stay 0.
    if (items_)
        for (const auto& i : *items_) {
            size_ += i->size();
            selectedSize_ += i->autoselectedSize();
        }
}

bool BVScanResult::isEqual(const BVScanResult& other) const {
    // `items()` is virtual; a mutable result always returns a list, so it is compared by its items
    // and never by its error.
    auto mine = items();
    if (mine) {
        auto theirs = other.items();
        return theirs && BVEntityListsEqual(*mine, *theirs);
    }
    if (error_) return other.error() && *other.error() == *error_;
    return false;
}

size_t BVScanResult::hash() const {
    if (auto mine = items()) {
        // The hash starts from the item count and folds in each item's hash: item hashes 5 and 7
        // give 2*31+5=67, then 67*31+7=2084.
        size_t h = mine->size();
        for (const auto& e : *mine) h = h * 31 + e->hash();
        return h;
    }
    if (error_) return error_->hash();
    // A result with neither items nor an error hashes by its address, which matches `isEqual`
    // treating it as equal to nothing.
    return std::hash<const void*>{}(this);
}

std::shared_ptr<BVMutableScanResult> BVScanResult::mutableCopy() const {
    auto copy = std::make_shared<BVMutableScanResult>(identifier_);
    if (auto mine = items()) copy->setItems(*mine);
    copy->setError(error_);
    return copy;
}

BVScanResultPtr BVScanResult::fromJSONDictionary(const BVValue& dictionary, const BVCannedEntityRegistry& registry) {
    std::string identifier = dictionary["identifier"].stringValue();
    // When the dictionary has an "error" key, any "items" are ignored, and the error's text is the
    // description of that value.
    if (dictionary.contains("error")) {
        return resultWithIdentifier(identifier,
                                    BVError::withDescription("com.json.scanresult", 0, dictionary["error"].description()));
    }
    std::vector<BVEntityPtr> items;
    for (const auto& element : dictionary["items"].arrayValue()) {
        // Elements for which the registry returns null are skipped, so the result can hold fewer
        // items than the array.
        if (auto entity = registry.entityFromJSONDictionary(element)) items.push_back(entity);
    }
    return resultWithIdentifier(identifier, items);
}

std::shared_ptr<BVMutableScanResult> BVMutableScanResult::resultWithIdentifier(const std::string& identifier,
                                                                               const std::vector<BVEntityPtr>& items) {
    auto r = std::make_shared<BVMutableScanResult>(identifier);
    r->setItems(items);
    return r;
}

std::shared_ptr<BVMutableScanResult> BVMutableScanResult::resultWithIdentifier(const std::string& identifier,
                                                                               const BVError& error) {
    auto r = std::make_shared<BVMutableScanResult>(identifier);
    r->setError(error);
    return r;
}

std::optional<std::vector<BVEntityPtr>> BVMutableScanResult::items() const {
    // An unset list is reported as empty, so a mutable result always appears to have items.
    if (!items_) return std::vector<BVEntityPtr>{};  // the container exists from first use
    return items_;
}

void BVMutableScanResult::addItem(const BVEntityPtr& item) {
    // The list is created on the first add, which turns a result that held only an error into one
    // with items.
    if (!items_) items_.emplace();
    items_->push_back(item);
    size_ += item->size();
    selectedSize_ += item->autoselectedSize();
}

void BVMutableScanResult::removeItem(const BVEntityPtr& item) {
    if (!items_) return;
    auto before = items_->size();
    items_->erase(std::remove_if(items_->begin(), items_->end(),
                                 [&](const BVEntityPtr& e) { return e == item || e->isEqual(*item); }),
                  items_->end());
    // Sizes are changed only when something was actually removed, so removing an absent item
    // leaves the totals unchanged.
    if (items_->size() != before) {
        size_ -= item->size();
        selectedSize_ -= item->autoselectedSize();
    }
}

void BVMutableScanResult::setItems(const std::vector<BVEntityPtr>& items) {
    items_ = items;
    // The totals are rebuilt from scratch rather than adjusted, so the result of earlier adds and
    // removes is discarded.
    size_ = selectedSize_ = 0;
    for (const auto& i : items) {
        size_ += i->size();
        selectedSize_ += i->autoselectedSize();
    }
}

BVScanResultPtr BVMutableScanResult::copy() const {
    // A result with only an error stays an error result; otherwise `items()` returns at least an
    // empty list, so the copy has items and may also carry the error.
    if (error_ && !items_) return BVScanResult::resultWithIdentifier(identifier_, *error_);
    return std::make_shared<BVScanResult>(identifier_, items(), error_);
}
