/*
 * Implements the privacy group kinds. The plain group is keyed by its scan identifier, localizes
 * its display name from it, links its entries back to itself and cleans them with a generic model
 * clean task. The generic variant defers cleaning to an injected factory. The files group keeps
 * its site object's count equal to its number of children.
 */
#include "PrivacyModule/Sources/BVPrivacyGroupModel.h"

#include "Foundation/Core/BVLocalizedStrings.h"
#include "ScanningService/CoreScanning/BVModelCleanTask.h"

BVPrivacyGroupModel::BVPrivacyGroupModel(const std::string& identifier)
    : BVTreeEntity(BVValueObject::with(BVValue(identifier)), 0, false) {}

std::string BVPrivacyGroupModel::displayName() const {
    static const std::string prefix = "BVPrivacyModuleScanIdentifier";
    std::string id = identifier();
    // Strips the prefix to form the key: "BVPrivacyModuleScanIdentifierChrome" looks up
    // "Kind.Chrome" in the Privacy table, falling back to the full identifier; an identifier
    // without the prefix is used whole.
    std::string kind = id.rfind(prefix, 0) == 0 ? id.substr(prefix.size()) : id;
    return BVLocalizedString("Privacy", "Kind." + kind, id);
}

void BVPrivacyGroupModel::adoptEntries() {
    // shared_from_this needs the group to be owned by a shared_ptr already; only children that are
    // privacy entries get the weak back-link that cleanTasks follows.
    auto self = std::static_pointer_cast<BVPrivacyGroupModel>(shared_from_this());
    for (const auto& e : childrenContainer())
        if (auto entry = dynamic_cast<BVPrivacyEntry*>(e.get())) entry->setGroup(self);
}

BVCleanTaskPtr BVPrivacyGroupModel::cleanTaskForRemovingEntries(const std::vector<BVEntityPtr>& entries) {
    return std::make_shared<BVModelCleanTask>(entries);
}

BVCleanTaskPtr BVGenericPrivacyGroupModel::cleanTaskForRemovingEntries(const std::vector<BVEntityPtr>& entries) {
    // Without a factory no clean task is made, and cleanTasks then drops this group's entries.
    return cleanTaskFactory_ ? cleanTaskFactory_(entries) : nullptr;
}

BVPrivacyFilesGroupModel::BVPrivacyFilesGroupModel(const std::string& name)
    : BVTreeEntity(std::make_shared<const BVPrivacySiteObject>(name, "file", "files"), 0, false) {}

std::string BVPrivacyFilesGroupModel::name() const {
    auto site = dynamic_cast<const BVPrivacySiteObject*>(value().get());
    // Falls back to the value's description when the value is not a site object.
    return site ? site->name() : value()->description();
}

void BVPrivacyFilesGroupModel::addFile(const std::shared_ptr<BVPrivacyFileModel>& file) {
    addChild(file);
    // The site's count is reset to the child count after each add.
    if (auto site = dynamic_cast<const BVPrivacySiteObject*>(value().get())) site->setCount(children().size());
}

uint64_t BVPrivacyFilesGroupModel::itemsCountForTimeIntervalSinceNow(double interval) const {
    uint64_t sum = 0;
    for (const auto& f : childrenContainer())
        if (auto entry = dynamic_cast<const BVPrivacyEntry*>(f.get())) sum += entry->itemsCountForTimeIntervalSinceNow(interval);
    return sum;
}
