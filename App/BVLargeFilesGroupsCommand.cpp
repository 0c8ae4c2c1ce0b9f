// Rendering of the large-files review groups for `brenvik scan large-files --group G`.
#include "App/BVCommands.h"
#include "App/BVLargeFilesGroups.h"
#include "App/BVResultPrinter.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "Foundation/FileSystem/QLFileSizer.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

namespace {

constexpr const char* kTable = "LargeAndOldFiles";

// Gathers the large-file models of every outcome; outcomes without a result are skipped, absent
// item lists count as empty, and entities of any other type are dropped by the cast.
std::vector<std::shared_ptr<BVLAOFFileModel>> foundFiles(const std::vector<BVTaskOutcomeRecord>& outcomes) {
    std::vector<std::shared_ptr<BVLAOFFileModel>> files;
    for (const auto& o : outcomes) {
        if (!o.result) continue;
        auto items = o.result->items();  // a copy: the optional is answered by value
        for (const auto& e : items.value_or(std::vector<BVEntityPtr>{}))
            if (auto m = std::dynamic_pointer_cast<BVLAOFFileModel>(e)) files.push_back(m);
    }
    return files;
}

// g starts as Kind and the return value is ignored, so a name groupingNamed does not set falls
// back to grouping by kind.
BVLargeFilesGroups::Grouping groupingOf(const std::string& name) {
    BVLargeFilesGroups::Grouping g = BVLargeFilesGroups::Grouping::Kind;
    BVLargeFilesGroups::groupingNamed(name, g);
    return g;
}

}  // namespace

BVValue BVLargeFilesGroupsJSON(const std::string& groupingName, const std::vector<BVTaskOutcomeRecord>& outcomes) {
    // The grouping name is echoed back as given, even when it fell back to kind.
    auto grouping = groupingOf(groupingName);
    BVArray list;
    // The time is taken once per call, so all ages in one report share it.
    for (const auto& g : BVLargeFilesGroups::groups(grouping, foundFiles(outcomes), BVDate::now())) {
        BVArray paths;
        for (const auto& m : g.models) paths.push_back(BVValue(BVResultPrinter::entityPath(m)));
        list.push_back(BVValue(BVDictionary{{"key", BVValue(g.titleKey)},
                                            {"title", BVValue(BVLocalizedString(kTable, g.titleKey, g.titleKey))},
                                            {"tooltip", BVValue(BVLocalizedString(kTable, g.tooltipKey, g.tooltipKey))},
                                            {"count", BVValue(uint64_t(g.models.size()))},
                                            {"size", BVValue(g.size())},
                                            {"paths", BVValue(std::move(paths))}}));
    }
    std::string heading = BVLargeFilesGroups::headingKey(grouping);
    return BVValue(BVDictionary{{"grouping", BVValue(groupingName)},
                                {"title", BVValue(BVLocalizedString(kTable, heading, heading))},
                                {"groups", BVValue(std::move(list))}});
}

// Each group gets a line with its count and total size, then one indented line per file; a count
// of 1 reads "file".
std::string BVLargeFilesGroupsText(const BVCommandContext& c, const std::string& groupingName,
                                   const std::vector<BVTaskOutcomeRecord>& outcomes) {
    auto grouping = groupingOf(groupingName);
    std::string heading = BVLargeFilesGroups::headingKey(grouping);
    std::string out = BVLocalizedString(kTable, heading, heading) + ":\n";
    // Groups come in display order with empty ones included, so an empty group still prints as 0
    // files.
    for (const auto& g : BVLargeFilesGroups::groups(grouping, foundFiles(outcomes), BVDate::now())) {
        out += "  " + BVLocalizedString(kTable, g.titleKey, g.titleKey) + ": " + std::to_string(g.models.size()) +
               (g.models.size() == 1 ? " file, " : " files, ") +
               QLFileSizer::nonLocalizedDisplayItemSizeFromSize(g.size()) + "\n";
        for (const auto& m : g.models) out += "    " + BVResultPrinter::displayValue(m, c.paths) + "\n";
    }
    return out;
}
