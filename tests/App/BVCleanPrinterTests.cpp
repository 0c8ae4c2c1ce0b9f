// The clean report: the contract's JSON (sizes, states, errors per entity, children) and the
// text form, which lists failures under their parent and says what was freed.
#include <gtest/gtest.h>

#include "App/BVCleanPrinter.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"

TEST(BVCleanPrinter, ReportsEveryEntityWithItsStateAndErrors) {
    BVPaths paths(BVLayout::linux, "/home/u");
    auto folder = BVFolderModel::modelWithPath("/home/u/.cache/app", 0, true);
    auto kept = BVFileModel::modelWithPath("/home/u/.cache/app/locked", 300, true);
    auto gone = BVFileModel::modelWithPath("/home/u/.cache/app/data", 700, true);
    auto folderResult = BVRemovalResult::emptyResultWithModel(folder);
    folderResult->addChild(BVRemovalResult::successfulResultWithModel(gone));
    folderResult->addChild(BVRemovalResult::failedResultWithModel(kept, BVError::withDescription("BVEntityErrorDomain", -12, "in use")));
    auto log = BVFileModel::modelWithPath("/home/u/.local/state/x.log", 50, true);
    BVModuleClean clean{"system-junk", {folderResult, BVRemovalResult::successfulResultWithModel(log)}};

    // Only successful removals count: gone's 700 and the log's 50 make 750, while the failed
    // child's 300 add nothing.
    EXPECT_EQ(BVCleanPrinter::cleanedSize(clean), 750u);
    EXPECT_EQ(BVCleanPrinter::state(clean), uint64_t(BVRemovalStatePartlySucceeded));
    auto json = BVCleanPrinter::cleanJSON(clean);
    // A failed child reports size 0, state 2 and its error with domain, code and description; the
    // encoded keys come out in alphabetical order.
    EXPECT_EQ(BVJSONCodec::encode(json["results"].arrayValue()[0]["children"].arrayValue()[1]),
              R"({"children":[],"class":"BVFileModel","errors":[{"code":-12,"description":"in use","domain":"BVEntityErrorDomain"}],)"
              R"("path":"/home/u/.cache/app/locked","size":0,"state":2,"value":"/home/u/.cache/app/locked"})");
    // A folder with one child removed and one failed is partly succeeded, state 3, and so is the
    // whole clean.
    EXPECT_EQ(json["results"].arrayValue()[0]["state"].uint64Value(), 3u);
    EXPECT_EQ(json["state"].uint64Value(), 3u);
    EXPECT_EQ(json["cleanedSize"].uint64Value(), 750u);

    // Sizes freed in one right-aligned column, failures under their parent, and the total.
    BVOutputStyle plain;
    // A failed line carries no size and is indented under its parent; the folder with a failed
    // child reads "partly emptied".
    EXPECT_EQ(BVCleanPrinter::cleanText(clean, paths, plain),
              "  700 bytes  partly emptied  ~/.cache/app\n"
              "               failed  ~/.cache/app/locked\n"
              "                 error: in use\n"
              "   50 bytes  removed  ~/.local/state/x.log\n"
              "  750 bytes  freed in total; 1 item not (fully) removed\n");
    // The third field marks the clean as cancelled, so the text ends "stopped before the rest" and
    // the JSON sets "cancelled"; with this style the sizes print as bare numbers.
    BVModuleClean stopped{"system-junk", {BVRemovalResult::successfulResultWithModel(log)}, true};
    EXPECT_EQ(BVCleanPrinter::cleanText(stopped, paths, BVOutputStyle{false, true}),
              "  50  removed  ~/.local/state/x.log\n"
              "  50  freed in total; stopped before the rest\n");
    EXPECT_TRUE(BVCleanPrinter::cleanJSON(stopped)["cancelled"].boolValue());

    // A group without a path of its own is listed as what it holds.
    auto group = std::make_shared<BVGroupedSequenceModel>(BVValueObject::with(BVValue("/")), true);
    group->addChild(gone);
    group->addChild(kept);
    // The group's value "/" is no path, so its two children are listed in its place; the total of
    // 1050 bytes rounds to "1 KB" over three items.
    EXPECT_EQ(BVCleanPrinter::selectionText({group, log}, paths, plain),
              "  700 bytes  remove  ~/.cache/app/data\n"
              "  300 bytes  remove  ~/.cache/app/locked\n"
              "   50 bytes  remove  ~/.local/state/x.log\n"
              "       1 KB  total, 3 items\n");
    // Size order puts the largest first, so the group's children come before the 50-byte log even
    // though the log was passed first.
    EXPECT_EQ(BVCleanPrinter::selectionText({log, group}, paths, plain, BVSortOrder::Size),
              "  700 bytes  remove  ~/.cache/app/data\n"
              "  300 bytes  remove  ~/.cache/app/locked\n"
              "   50 bytes  remove  ~/.local/state/x.log\n"
              "       1 KB  total, 3 items\n");
    // What the user keeps inside an item is named under it; an item emptied in place says so.
    BVKeepRule keep({"/home/u/.cache/app/data/mine"}, {"/home/u/.cache/other/*"});
    // Only the kept path inside data is named under it; the pattern below .cache/other matches
    // nothing in this selection.
    EXPECT_EQ(BVCleanPrinter::selectionText({gone}, paths, plain, BVSortOrder::Found, &keep),
              "  700 bytes  remove  ~/.cache/app/data\n"
              "               keeps ~/.cache/app/data/mine\n"
              "  700 bytes  total, 1 item\n");
    // The 0-byte folder shows as "Zero KB" and is listed as "empty" rather than "remove", with the
    // kept path below it.
    EXPECT_EQ(BVCleanPrinter::selectionText({folder}, paths, plain, BVSortOrder::Found, &keep),
              "  Zero KB  empty   ~/.cache/app\n"
              "             keeps ~/.cache/app/data/mine\n"
              "  Zero KB  total, 1 item\n");

    BVModuleClean nothing{"trash", {}};
    // A clean with no results counts as succeeded.
    EXPECT_EQ(BVCleanPrinter::state(nothing), uint64_t(BVRemovalStateSucceeded));
}

TEST(BVCleanPrinter, AnItemThatFailedAfterGivingSpaceBackIsNotFullyRemovedAndItsBytesCount) {
    // A folder another program wrote into while it was removed: part of it went (and freed its
    // blocks), the folder stays. An item already gone freed nothing and is no failure.
    BVPaths paths(BVLayout::linux, "/home/u");
    auto written = BVFileModel::modelWithPath("/home/u/.cache/app/sub", 9000, true);
    auto cache = BVFolderModel::modelWithPath("/home/u/.cache/other", 5000, true);
    auto locked = BVFileModel::modelWithPath("/home/u/.cache/locked", 100, true);
    auto goneAlready = BVFileModel::modelWithPath("/home/u/.cache/gone", 800, true);
    BVError writtenInto = BVError::withDescription(BVPOSIXErrorDomain, ENOTEMPTY,
                                                   "/home/u/.cache/app/sub: not fully removed: something was written into it");
    // Each explicit result pairs a model with the bytes actually freed and an optional error;
    // freed bytes together with an error make a partial removal.
    BVModuleClean clean{"system-junk",
                        {std::make_shared<BVRemovalResult>(written, 8192, writtenInto),
                         std::make_shared<BVRemovalResult>(cache, 4096, writtenInto),
                         BVRemovalResult::failedResultWithModel(locked, BVError::withDescription(BVPOSIXErrorDomain, EACCES, "denied")),
                         std::make_shared<BVRemovalResult>(goneAlready, 0, std::nullopt)}};
    BVOutputStyle plain;
    // Listed sizes are the freed bytes, not the models' sizes: 8192 shows as 8 KB although the
    // model says 9000. A file reads "not fully removed" and a folder "not fully emptied". The item
    // already gone freed 0 bytes with no error, so it reads "removed".
    EXPECT_EQ(BVCleanPrinter::cleanText(clean, paths, plain),
              "     8 KB  not fully removed  ~/.cache/app/sub\n"
              "             error: /home/u/.cache/app/sub: not fully removed: something was written into it\n"
              "     4 KB  not fully emptied  ~/.cache/other\n"
              "             error: /home/u/.cache/app/sub: not fully removed: something was written into it\n"
              "           failed  ~/.cache/locked\n"
              "             error: denied\n"
              "  Zero KB  removed  ~/.cache/gone\n"
              "    12 KB  freed in total; 3 items not (fully) removed\n");
    // The document says the same: the bytes freed, and which items failed.
    auto json = BVCleanPrinter::cleanJSON(clean);
    // 8192 + 4096 + 0 + 0 = 12288; the locked item's 100 bytes never count.
    EXPECT_EQ(json["cleanedSize"].uint64Value(), 12288u);
    EXPECT_EQ(json["state"].uint64Value(), uint64_t(BVRemovalStatePartlySucceeded));
    std::vector<uint64_t> states;
    for (const auto& r : json["results"].arrayValue()) states.push_back(r["state"].uint64Value());
    // The partial removals and the outright failure all get state 2; only the item already gone
    // gets 1.
    EXPECT_EQ(states, (std::vector<uint64_t>{2, 2, 2, 1}));
}
