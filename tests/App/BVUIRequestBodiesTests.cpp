// The review window's request bodies: what a choice of entities becomes (the server removes each
// path it gets, so one inside another must not reach it twice), and the bodies refused, with the
// message the page is answered.
#include <gtest/gtest.h>

#include "App/UI/BVUIRequestBodies.h"

using Paths = std::vector<std::vector<size_t>>;

// Paths are ordered element by element, a duplicate is kept once, and a path is dropped when a
// chosen path is its prefix: [0,3] covers [0,3,1,4] but not [0,31], and the empty path covers
// everything.
TEST(BVUIRequestBodies, AChoiceIsItsOutermostPathsInScanOrderEachOnce) {
    struct Case {
        const char* body;
        Paths entities;
    } cases[] = {
        {R"({"entities":[[1,0],[0,2],[0,1]]})", {{0, 1}, {0, 2}, {1, 0}}},
        {R"({"entities":[[0,3],[0,3]]})", {{0, 3}}},
        {R"({"entities":[[0,3,1,4],[0,3],[0,3,2]]})", {{0, 3}}},
        {R"({"entities":[[0,3,1],[0,31],[0,3]]})", {{0, 3}, {0, 31}}},
        {R"({"entities":[[0],[0,1],[1,2]]})", {{0}, {1, 2}}},
        {R"({"entities":[[],[0,1]]})", {{}}},
        {R"({"entities":"all"})", {}},
        {R"({})", {}},
    };
    // A non-array entities value, or none at all, gives an empty choice rather than an error.
    for (const auto& c : cases) {
        std::string error;
        auto choice = BVUIRequestBodies::entityChoice(c.body, &error);
        ASSERT_TRUE(choice) << c.body << ": " << error;
        EXPECT_EQ(choice->entities, c.entities) << c.body;
    }
    // quitApplications is read from the same body, and a null error pointer is accepted.
    EXPECT_TRUE(BVUIRequestBodies::entityChoice(R"({"entities":[],"quitApplications":true})", nullptr)->quitApplications);
}

TEST(BVUIRequestBodies, BodiesThatCannotBeReadAreRefusedWithTheirMessage) {
    const std::string notThisScans = "the entities are not this scan's";
    // Negative, string, fractional, boolean and null indexes, and one past the largest signed
    // 64-bit value, all fail with the same message.
    for (const char* body : {"not json", R"({"entities":[[0,-1]]})", R"({"entities":[["0"]]})", R"({"entities":[[0,1.0]]})",
                             R"({"entities":[[0,9223372036854775808]]})", R"({"entities":[[0,true]]})", R"({"entities":[[0,1],[null]]})"}) {
        std::string error;
        EXPECT_FALSE(BVUIRequestBodies::entityChoice(body, &error)) << body;
        EXPECT_EQ(error, notThisScans) << body;
    }
    // A switch needs item, and enabled as a boolean; "true" and 1 are refused.
    for (const char* body : {"", R"({"item":"Notes"})", R"({"item":"Notes","enabled":"true"})", R"({"item":"Notes","enabled":1})"}) {
        std::string error;
        EXPECT_FALSE(BVUIRequestBodies::startupSwitch(body, &error)) << body;
        EXPECT_EQ(error, "say which item, and whether it is to be on") << body;
    }
    std::string error;
    EXPECT_FALSE(BVUIRequestBodies::ignoreEdit("{", &error));
    EXPECT_EQ(error, "the request is not JSON");
    // A value that is not text is read as empty rather than refused.
    auto edit = BVUIRequestBodies::ignoreEdit(R"({"module":"trash","value":7})", &error);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->module, "trash");
    EXPECT_EQ(edit->value, "") << "a value that is not text is none";
    // scan never fails: an unreadable body gives an empty module name.
    EXPECT_EQ(BVUIRequestBodies::scan("not json").module, "") << "names no module, which the server refuses";
    EXPECT_TRUE(BVUIRequestBodies::scan(R"({"smartScan":true,"module":"trash"})").smartScan);
}
