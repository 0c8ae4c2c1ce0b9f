// Scanner identifiers: groups, old scanner masks, default scopes and SQL conditions.
#include <gtest/gtest.h>

#include "KnowledgeBase/BVScannerIdentifiers.h"

using namespace BVScannerIdentifiers;

// Group identifiers expand to their member scanners. An identifier in the group range that is no
// group, a plain identifier and the all-scanners value come back as themselves.
TEST(BVScannerIdentifiers, GroupsNormaliseToTheirMembers) {
    EXPECT_EQ(normalize(1000001).size(), 16u);
    EXPECT_TRUE(normalize(1000001).count(10));
    EXPECT_EQ(normalize(1000007), (BVScannerSet{1, 2}));
    EXPECT_EQ(normalize(10), BVScannerSet{10});
    EXPECT_EQ(normalize(1500000), BVScannerSet{1500000});  // in the group range, but no group
    // The two groups together add only 24, and it merges with the plain identifier 40.
    EXPECT_EQ(normalize(BVScannerSet{1000004, 1000002, 40}), (BVScannerSet{24, 40}));
    EXPECT_EQ(normalize(BVAllScannersIdentifier), BVScannerSet{BVAllScannersIdentifier});
}

// In the low bits checked here, bit n maps to identifier n+1, while bit 34 maps to nothing and
// bits 57 and 62 map to 10006 and 10000. For example, 536871952 is bits 4, 10 and 29, which give
// 5, 11 and 30.
TEST(BVScannerIdentifiers, OldMasksMapBitByBit) {
    struct Case {
        uint64_t mask;
        BVScannerSet identifiers;
    } cases[] = {
        {0, {}},
        {1, {1}},
        {2, {2}},
        {uint64_t(1) << 9, {10}},
        {uint64_t(1) << 33, {34}},
        {uint64_t(1) << 34, {}},  // no entry for bit 34
        {uint64_t(1) << 38, {39}},
        {(uint64_t(1) << 57) | (uint64_t(1) << 62), {10006, 10000}},
        {536871952, {5, 11, 30}},
        {BVAllScannersIdentifier, {BVAllScannersIdentifier}},
    };
    for (const Case& c : cases) EXPECT_EQ(identifiersForOldScannerMask(c.mask), c.identifiers) << c.mask;
}

TEST(BVScannerIdentifiers, DefaultScopesAndConditions) {
    // Identifiers 10 and 24 share scope 29, and 67 and 78 share scope 16.
    std::pair<BVScannerIdentifier, uint64_t> scopes[] = {{5, 9}, {6, 8}, {9, 25}, {10, 29}, {24, 29}, {61, 24}, {67, 16}, {78, 16}, {40, 25}};
    for (auto [identifier, scope] : scopes) EXPECT_EQ(defaultScopeByIdentifier(identifier), scope) << identifier;
    // With the all-scanners value in the set, the condition is always true.
    EXPECT_EQ(scannerCondition({BVAllScannersIdentifier, 3}), "(1)");
    EXPECT_EQ(scannerCondition({9, 10}), "(Item.Scanner = 9223372036854775807 OR Item.Scanner = 9 OR Item.Scanner = 10)");
    // The removal condition names only the given scanners and leaves out the all-scanners row
    // value.
    EXPECT_EQ(removalScannerCondition({9, 10}), "(Item.Scanner = 9 OR Item.Scanner = 10)");
}
