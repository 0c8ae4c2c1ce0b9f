// Entity trees, removal results and dependencies.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScanningService/CoreScanning/BVIgnoreStrategyType.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// Entity values in these tests are plain strings wrapped as value objects. Entities with the same
// string have equal values.
BVObjectPtr name(const std::string& n) { return BVValueObject::with(BVValue(n)); }

// A leaf whose removal succeeds or fails as told, recording that it ran.
class TestLeaf : public BVEntity {
    BV_ENTITY_CLASS(TestLeaf)
public:
    TestLeaf(BVObjectPtr value, uint64_t size, bool autoselected) : BVEntity(std::move(value), size, autoselected) {}
    bool fail = false;
    int removals = 0;
    // Never touches the disk. It counts the call and returns success, or a failure in domain
    // "Test" with code 7.
    BVRemovalResultPtr remove(BVFileRemover&) override {
        ++removals;
        if (fail) return BVRemovalResult::failedResultWithModel(shared_from_this(), BVError("Test", 7));
        return BVRemovalResult::successfulResultWithModel(shared_from_this());
    }
};

// Answers isIgnorable with a fixed value and counts ignore calls, so a test can see which children
// a tree asked.
class FixedIgnore : public BVIgnoreStrategyType {
public:
    explicit FixedIgnore(bool ignorable) : ignorable_(ignorable) {}
    bool isIgnorable() const override { return ignorable_; }
    void ignore() override { ++ignored; }
    int ignored = 0;

private:
    bool ignorable_;
};

std::shared_ptr<BVTreeEntity> tree(bool autoselected = false) {
    // A tree has its own size 0 and is not autoselected by default, so in the tests its sizes come
    // from its children.
    return BVEntity::model<BVTreeEntity>(name("tree"), 0, autoselected);
}

}  // namespace

TEST(BVTreeEntity, SizesAddUpThroughEveryAncestor) {
    auto root = tree(), middle = tree();
    root->addChild(middle);
    EXPECT_EQ(middle->parent(), root);
    auto selected = BVEntity::model<TestLeaf>(name("a"), 100, true);
    auto unselected = BVEntity::model<TestLeaf>(name("b"), 30, false);
    middle->addChild(selected);  // added inside the child after the child joined the root
    middle->addChild(unselected);
    // 100 + 30 = 130 in all, but only the selected 100 counts toward the autoselected size. The
    // root reflects a child added below it after the middle tree had joined.
    EXPECT_EQ(root->size(), 130u);
    EXPECT_EQ(root->autoselectedSize(), 100u);

    middle->addChild(selected);  // no duplicate check: counted twice
    EXPECT_EQ(root->size(), 230u);
    middle->removeChild(selected);
    // Removing the twice-added leaf takes off one occurrence: 230 − 100 = 130.
    EXPECT_EQ(root->size(), 130u);

    unselected->setSize(50);  // changed after it was added: the new size is subtracted
    middle->removeChild(unselected);
    // The removal subtracts the current size of 50, not the 30 that was added: 130 − 50 = 80.
    EXPECT_EQ(root->size(), 80u);
    // An entity that is not a child changes nothing.
    middle->removeChild(BVEntity::model<TestLeaf>(name("stranger"), 999, true));
    EXPECT_EQ(root->size(), 80u);

    root->removeChild(middle);
    EXPECT_EQ(middle->parent(), nullptr);
    // Detaching the middle tree clears its parent and drops everything it held from the root.
    EXPECT_EQ(root->size(), 0u);
}

TEST(BVTreeEntity, EmptyTreeIsZeroIgnorableAndRemovesToAnEmptySuccess) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    auto t = tree();
    t->setIgnoreStrategy(std::make_shared<BVTreeIgnoreStrategy>(t));
    EXPECT_EQ(t->size(), 0u);
    // A tree with no children counts as ignorable.
    EXPECT_TRUE(t->isIgnorable());
    auto r = t->remove(*remover);
    EXPECT_EQ(r->state(), uint64_t(BVRemovalStateSucceeded));
    EXPECT_EQ(r->size(), 0u);
    EXPECT_TRUE(r->errors().empty());
    // A tree's own size counts toward its autoselected size when the tree is autoselected, even
    // with no children.
    EXPECT_EQ(BVEntity::model<BVTreeEntity>(name("sized"), 7, true)->autoselectedSize(), 7u);
}

TEST(BVTreeEntity, IgnoringAskesEveryChildAndOneRefusalMakesItUnignorable) {
    auto t = tree();
    t->setIgnoreStrategy(std::make_shared<BVTreeIgnoreStrategy>(t));
    auto yes = std::make_shared<FixedIgnore>(true), no = std::make_shared<FixedIgnore>(false);
    auto a = BVEntity::model<TestLeaf>(name("a"), 1, true), b = BVEntity::model<TestLeaf>(name("b"), 1, true);
    a->setIgnoreStrategy(yes);
    t->addChild(a);
    // A tree is ignorable only while each of its children is ignorable.
    EXPECT_TRUE(t->isIgnorable());
    // A child with no ignore strategy is not ignorable, and that makes the tree unignorable.
    t->addChild(b);  // no strategy: not ignorable
    EXPECT_FALSE(t->isIgnorable());
    b->setIgnoreStrategy(no);
    EXPECT_FALSE(t->isIgnorable());
    // Ignoring the tree asks every child, including the one that refused, so both counters reach
    // 1.
    t->ignore();
    EXPECT_EQ(yes->ignored, 1);
    EXPECT_EQ(no->ignored, 1);
    b->ignore();
    EXPECT_FALSE(BVEntity::model<TestLeaf>(name("c"), 1, true)->isIgnorable());

    // The temporary tree is destroyed at the end of this statement. A strategy whose tree is gone
    // reports not ignorable.
    auto gone = std::make_shared<BVTreeIgnoreStrategy>(tree());  // its tree is already released
    EXPECT_FALSE(gone->isIgnorable());
}

TEST(BVTreeEntity, RemovalGoesOnAfterAFailureAndReportsPartialSuccess) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    auto t = tree();
    auto ok = BVEntity::model<TestLeaf>(name("ok"), 40, true);
    auto bad = BVEntity::model<TestLeaf>(name("bad"), 60, true);
    bad->fail = true;
    auto after = BVEntity::model<TestLeaf>(name("after"), 5, true);
    t->addChild(ok);
    t->addChild(bad);
    t->addChild(after);
    auto r = t->remove(*remover);
    // The failure of the middle child does not stop the last child from being removed.
    EXPECT_EQ(after->removals, 1);
    EXPECT_EQ(r->state(), uint64_t(BVRemovalStatePartlySucceeded));
    // 40 + 5 = 45: the failed child's 60 is not counted. Its one error, code 7, is carried up, and
    // all three child results are kept.
    EXPECT_EQ(r->size(), 45u);
    ASSERT_EQ(r->errors().size(), 1u);
    EXPECT_EQ(r->errors()[0].code(), 7);
    ASSERT_EQ(r->children().size(), 3u);

    // A bare result with no model, size 0 and no error. Its state comes only from its children.
    auto allFailed = std::make_shared<BVRemovalResult>(nullptr, 0, std::nullopt);
    allFailed->addChild(BVRemovalResult::failedResultWithModel(bad, BVError("Test", 1)));
    allFailed->addChild(BVRemovalResult::failedResultWithModel(bad, BVError("Test", 2)));
    // Every child failed, so the parent is a full failure, not a partial one.
    EXPECT_EQ(allFailed->state(), uint64_t(BVRemovalStateFailed));
    auto child = allFailed->children()[0];
    allFailed->removeChild(child);
    EXPECT_EQ(allFailed->children().size(), 1u);
}

// A subclass of the leaf, for equality across one level of subclassing.
class TestSubLeaf : public TestLeaf {
    BV_ENTITY_CLASS(TestSubLeaf)
public:
    using TestLeaf::TestLeaf;
};

TEST(BVEntity, EqualityAllowsSubclassesOnOneSideOnly) {
    auto base = BVEntity::model<TestLeaf>(name("x"), 10, true);
    auto sub = BVEntity::model<TestSubLeaf>(name("x"), 10, true);
    // Equality accepts a subclass only as the argument, so it is not symmetric: the subclass does
    // not accept the base.
    EXPECT_TRUE(base->isEqual(*sub));
    EXPECT_FALSE(sub->isEqual(*base));
    // Size, autoselection and value each take part in equality.
    EXPECT_FALSE(base->isEqual(*BVEntity::model<TestLeaf>(name("x"), 11, true)));
    EXPECT_FALSE(base->isEqual(*BVEntity::model<TestLeaf>(name("x"), 10, false)));
    EXPECT_FALSE(base->isEqual(*BVEntity::model<TestLeaf>(name("y"), 10, true)));
    EXPECT_EQ(base->hash(), BVEntity::model<TestLeaf>(name("x"), 10, true)->hash());
    // The uid is made once and then kept. Two different entities get different uids, even when
    // they compare equal.
    EXPECT_EQ(base->uid(), base->uid());  // made once
    EXPECT_NE(base->uid(), sub->uid());
}

TEST(BVRemovalDependency, TreesCollectDependenciesAndFetchersRunOnce) {
    int calls = 0;
    auto fetcher = BVRemovalDependenciesFetcher::fetcherWithBlock([&] {
        ++calls;
        return std::vector<BVRemovalDependencyPtr>{BVRemovalDependency::dependencyOnApplication("org.example.browser")};
    });
    auto t = tree();
    t->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcher::fetcherWithBundleIDs({"org.example.mail"}));
    auto leaf = BVEntity::model<TestLeaf>(name("a"), 1, true);
    leaf->setRemovalDependenciesFetcher(fetcher);
    t->addChild(leaf);
    auto deps = t->dependencies();
    // The tree's own fetcher comes first (mail), then each child's (browser).
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0]->applicationBundleID(), "org.example.mail");
    EXPECT_EQ(deps[1]->applicationBundleID(), "org.example.browser");
    t->dependencies();
    // The second dependencies call reuses what the fetcher returned the first time instead of
    // running its block again.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(deps[1]->isFulfilled());
    leaf->dependencies()[0]->fulfill();  // the same object, kept by the fetcher
    EXPECT_TRUE(deps[1]->isFulfilled());
    // Dependencies compare by identity, not by bundle ID.
    EXPECT_FALSE(deps[1]->isEqual(*BVRemovalDependency::dependencyOnApplication("org.example.browser")));
}
