// What `brenvik clean` would remove: the preselection adjusted by include and exclude globs,
// written in any spelling of a path; and which rules matched nothing.
#include <gtest/gtest.h>

#include "App/BVCleanSelection.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

namespace {

class Task : public BVScanTask {
public:
    std::string identifier() const override { return "T"; }
    BVScanResultPtr scan() override { return nullptr; }
};

std::vector<std::string> names(const std::vector<BVEntityPtr>& units) {
    std::vector<std::string> out;
    for (const auto& u : units) out.push_back(u->value()->description());
    return out;
}

}  // namespace

TEST(BVCleanSelection, StartsFromThePreselectionAndAppliesGlobs) {
    BVPaths paths(BVLayout::linux, "/home/u");
    auto full = BVFileURLSequenceModel::sequenceWithPath("/home/u/.cache/full", true);
    full->addChild(BVFileModel::modelWithPath("/home/u/.cache/full/a", 1, true));
    full->addChild(BVFileModel::modelWithPath("/home/u/.cache/full/b", 1, true));
    auto partial = BVFileURLSequenceModel::sequenceWithPath("/home/u/.cache/partial", true);
    partial->addChild(BVFileModel::modelWithPath("/home/u/.cache/partial/yes", 1, true));
    partial->addChild(BVFileModel::modelWithPath("/home/u/.cache/partial/no.log", 1, false));
    auto loose = BVFileModel::modelWithPath("/home/u/.cache/loose", 1, false);
    // A group holding nothing (an empty trash) is never something to remove.
    auto empty = std::make_shared<BVFileURLSequenceModel>(BVURL::fileURLWithPath("/", true), uint64_t(0), true);
    std::vector<BVTaskOutcomeRecord> outcomes{
        {std::make_shared<Task>(), BVScanResult::resultWithIdentifier("T", std::vector<BVEntityPtr>{full, partial, loose, empty})}};

    struct Case {
        BVCleanSelectionRules rules;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{}, {"/home/u/.cache/full", "/home/u/.cache/partial/yes"}},
        // Including the unselected child completes its group, which then goes as a whole.
        {{{"*.log"}, {}}, {"/home/u/.cache/full", "/home/u/.cache/partial"}},
        // An ancestor's match reaches its children; excludes win over the preselection.
        {{{"~/.cache/loose"}, {"~/.cache/full"}}, {"/home/u/.cache/partial/yes", "/home/u/.cache/loose"}},
        {{{}, {"/home/u/.cache/full/a"}}, {"/home/u/.cache/full/b", "/home/u/.cache/partial/yes"}},
        {{{}, {"*"}}, {}},
        // Every spelling of one path excludes it.
        {{{}, {"~/.cache/full/"}}, {"/home/u/.cache/partial/yes"}},
        {{{}, {"~//.cache/./full"}}, {"/home/u/.cache/partial/yes"}},
        {{{}, {"/home/u/.cache/../.cache/full"}}, {"/home/u/.cache/partial/yes"}},
        // A module of the user's own files: only includes choose.
        {{{}, {}, false}, {}},
        {{{"~/.cache/full/a"}, {}, false}, {"/home/u/.cache/full/a"}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(names(BVSelectEntities(outcomes, cases[i].rules, paths).entities), cases[i].expected) << i;

    // Rules that name nothing are reported as given; an exclude inside a chosen item is kept
    // there instead of being dropped.
    auto selection = BVSelectEntities(
        outcomes, {{"~/.cache/nothing*", "*.log"}, {"~/.cache/full/a/inner.dat", "~/elsewhere", "~/.cache/partial/yes/*.tmp"}}, paths);
    EXPECT_EQ(selection.unmatchedIncludes, std::vector<std::string>{"~/.cache/nothing*"});
    EXPECT_EQ(selection.unmatchedExcludes, std::vector<std::string>{"~/elsewhere"});
    EXPECT_EQ(selection.excludesInside,
              (std::vector<std::string>{"/home/u/.cache/full/a/inner.dat", "/home/u/.cache/partial/yes/*.tmp"}));
}

TEST(BVCleanSelection, AFolderNamedCoversEverythingBelowIt) {
    // Cache groups without a path of their own, each holding a folder below the one a person
    // names: a browser's cache two levels down, as ~/.cache/mozilla/firefox is.
    BVPaths paths(BVLayout::linux, "/home/u");
    auto group = [](const std::string& name, const std::string& path, bool preselected) {
        auto g = std::make_shared<BVGroupedSequenceModel>(BVValueObject::with(BVValue(name)), false);
        g->addChild(BVFileModel::modelWithPath(path, 1, preselected));
        return g;
    };
    auto mozilla = group("mozilla", "/home/u/.cache/mozilla/firefox", true);
    auto app = group("app", "/home/u/.cache/app", true);
    auto pip = group("pip", "/home/u/.cache/pip/http", false);
    std::vector<BVTaskOutcomeRecord> outcomes{
        {std::make_shared<Task>(), BVScanResult::resultWithIdentifier("T", std::vector<BVEntityPtr>{mozilla, app, pip})}};

    struct Case {
        const char* what;
        BVCleanSelectionRules rules;
        std::vector<std::string> expected;
        std::vector<std::string> unmatchedExcludes;
    };
    const std::vector<Case> cases = {
        {"the folder above an entity", {{}, {"~/.cache/mozilla"}}, {"app"}, {}},
        {"its parent, in another spelling", {{}, {"~/.cache/"}}, {}, {}},
        {"a glob matching the folder above", {{}, {"~/.cache/m[o]zilla"}}, {"app"}, {}},
        {"a sibling's name is no folder above", {{}, {"~/.cache/mozill"}}, {"mozilla", "app"}, {"~/.cache/mozill"}},
        {"an include takes what lies below the folder it names", {{"~/.cache/pip"}, {}}, {"mozilla", "app", "pip"}, {}},
        {"what the user keeps, with everything below it", {{}, {}, true, {"/home/u/.cache/mozilla"}}, {"app"}, {}},
        {"kept wins over an include", {{"~/.cache/*"}, {}, true, {"/home/u/.cache/pip"}}, {"mozilla", "app"}, {}},
        {"a kept path is no prefix of a sibling", {{}, {}, true, {"/home/u/.cache/ap"}}, {"mozilla", "app"}, {}},
    };
    for (const auto& k : cases) {
        auto selection = BVSelectEntities(outcomes, k.rules, paths);
        EXPECT_EQ(names(selection.entities), k.expected) << k.what;
        EXPECT_EQ(selection.unmatchedExcludes, k.unmatchedExcludes) << k.what;
    }
    // Without globs: what listings tick.
    EXPECT_EQ(names(BVPreselectedEntities(outcomes, true, {"/home/u/.cache/app"})), std::vector<std::string>{"mozilla"});
    EXPECT_EQ(names(BVPreselectedEntities(outcomes, false, {})), std::vector<std::string>{});
}

TEST(BVCleanSelection, WhatAReviewLeavesUntickedStaysWithWhatIsBelowIt) {
    // Two tasks whose items overlap: a cache folder, and a row of another task inside it; a
    // folder of logs, and a row of another task that holds it.
    BVPaths paths(BVLayout::linux, "/home/u");
    auto cache = BVFileModel::modelWithPath("/home/u/.cache/tool", 1, true);
    auto models = BVFileModel::modelWithPath("/home/u/.cache/tool/models", 1, false);
    auto logs = BVFileURLSequenceModel::sequenceWithPath("/home/u/.local/state/app/logs", true);
    auto today = BVFileModel::modelWithPath("/home/u/.local/state/app/logs/today.log", 1, true);
    auto old = BVFileModel::modelWithPath("/home/u/.local/state/app/logs/old.log", 1, true);
    logs->addChild(today);
    logs->addChild(old);
    auto state = BVFileModel::modelWithPath("/home/u/.local/state/app", 1, false);
    auto elsewhere = BVFileModel::modelWithPath("/home/u/.cache/other", 1, true);
    // A row labelled with a root folder (an empty trash shows as "/", a task may show its
    // folder) keeps nothing.
    auto label = std::make_shared<BVFileURLSequenceModel>(BVURL::fileURLWithPath("/", true), uint64_t(0), true);
    auto caches = BVFileModel::modelWithPath("/home/u/.cache", 1, false);
    std::vector<BVEntityPtr> items{cache, logs, models, state, elsewhere, label, caches};

    struct Case {
        const char* what;
        std::vector<BVEntityPtr> chosen;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"a row inside a chosen folder", {cache}, {"/home/u/.cache/tool/models"}},
        {"a row holding a chosen one", {old}, {"/home/u/.local/state/app"}},
        {"unrelated rows matter not", {elsewhere}, {}},
        {"everything ticked", {cache, logs, models, state, elsewhere}, {}},
    };
    for (const auto& k : cases) EXPECT_EQ(BVUntickedPaths(items, k.chosen, paths), k.kept) << k.what;

    BVKeptPaths kept({"/home/u/.cache/app"});
    EXPECT_TRUE(kept.covers("/home/u/.cache/app"));
    EXPECT_TRUE(kept.covers("/home/u/.cache/app/x/y"));
    EXPECT_FALSE(kept.covers("/home/u/.cache/app2"));
    EXPECT_FALSE(kept.covers("/home/u/.cache"));
}
