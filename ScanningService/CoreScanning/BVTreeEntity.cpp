/*
 * Keeps each tree's size and preselected size equal to the sums over its children. addChild and
 * removeChild change the list and push the child's sizes up to every ancestor along the weak
 * parent links. dependencies and remove recurse into the children in list order, and the ignore
 * strategy answers and acts for a tree through its children.
 */
#include "ScanningService/CoreScanning/BVTreeEntity.h"

#include <algorithm>

#include "ScanningService/CoreScanning/BVIgnoreStrategyType.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

// Walks from this node up through each live parent; e.g. adding a child of size 10 (4 preselected)
// to a node of 50 under a parent of 100 makes them 60 and 110, and raises both preselected sizes
// by 4.
void BVTreeEntity::adjustSizes(uint64_t size, uint64_t selected, bool add) {
    for (BVTreeEntity* node = this; node;) {
        node->setSize(add ? node->size() + size : node->size() - size);
        node->setAutoselectedSize(add ? node->autoselectedSize() + selected : node->autoselectedSize() - selected);
        // An expired parent ends the walk, so the sizes stop at the last ancestor still alive.
        auto parent = node->parent_.lock();
        node = parent.get();
    }
}

void BVTreeEntity::addChild(const BVEntityPtr& child) {
    if (!child) return;
    // Only tree children get a parent link, so what is later added under them reaches this node
    // too.
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(child))
        tree->parent_ = std::static_pointer_cast<BVTreeEntity>(shared_from_this());
    adjustSizes(child->size(), child->autoselectedSize(), true);
    children_.push_back(child);
}

void BVTreeEntity::removeChild(const BVEntityPtr& child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(child)) tree->parent_.reset();
    // Subtracts the child's sizes as they are now, not as they were when it was added.
    adjustSizes(child->size(), child->autoselectedSize(), false);
    children_.erase(it);
}

std::vector<BVRemovalDependencyPtr> BVTreeEntity::dependencies() const {
    auto all = BVEntity::dependencies();
    for (const auto& c : children_) {
        auto more = c->dependencies();
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

BVRemovalResultPtr BVTreeEntity::remove(BVFileRemover& remover) {
    auto result = BVRemovalResult::emptyResultWithModel(shared_from_this());
    for (const auto& c : children_) result->addChild(c->remove(remover));
    return result;
}

std::shared_ptr<BVFileSequenceModel> BVFileSequenceModel::sequenceWithAutoselected(bool autoselected) {
    return std::make_shared<BVFileSequenceModel>(autoselected);
}

// A tree that is gone is not ignorable; a tree without children is, since no child says otherwise.
bool BVTreeIgnoreStrategy::isIgnorable() const {
    auto tree = tree_.lock();
    if (!tree) return false;
    for (const auto& c : tree->children())
        if (!c->isIgnorable()) return false;
    return true;
}

void BVTreeIgnoreStrategy::ignore() {
    if (auto tree = tree_.lock())
        for (const auto& c : tree->children()) c->ignore();
}
