// `brenvik modules`, `brenvik scan MODULE[/KEY,...]` and `brenvik smart-scan`: what the modules
// find, nothing removed.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "App/BVCleanRun.h"
#include "App/BVCommands.h"
#include "App/BVInterruption.h"
#include "App/BVProgressDrawer.h"
#include "App/BVResultPrinter.h"
#include "App/BVScanRunner.h"
#include "App/BVSuggestions.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

namespace {

// This fixed order is the order of the JSON sections array and of the summary rows.
const BVSmartScanSection kSections[] = {BVSmartScanSection::Cleanup, BVSmartScanSection::Protection,
                                        BVSmartScanSection::Speed};

// Only depth and sort come from the listing options; childrenPerNode keeps its default.
BVResultPrinter::TreeOptions treeOptions(const BVListingOptions& o) {
    BVResultPrinter::TreeOptions t;
    t.depth = o.treeDepth;
    t.sort = o.sort;
    return t;
}

// Empty pieces are kept: "a,,b" gives a, an empty string and b, and an empty text gives one empty
// string. Callers skip empty keys themselves.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// "Cleanup" for "cleanup".
std::string sectionTitle(BVSmartScanSection section) {
    std::string name = BVSmartScanSectionName(section);
    // Raises only the first character, by its distance from 'a'.
    if (!name.empty()) name[0] = char(name[0] - 'a' + 'A');
    return name;
}

// Adds to the caller's running totals rather than resetting them, so one section can sum over its
// modules.
void sizesOf(const BVModuleScan& scan, uint64_t& found, uint64_t& selected) {
    for (const auto& o : scan.outcomes)
        if (o.result) found += o.result->size();
    selected += BVResultPrinter::selectedSize(scan);
}

// Why nothing is ticked, on standard error for JSON (the text says it under the listing);
// answers whether it said so.
bool warnWithheld(bool json, const BVModuleScan& scan) {
    // The smart scan uses the return value to warn only once across all its modules.
    if (scan.withheld.empty() || !json) return false;
    std::fprintf(stderr, "brenvik: warning: nothing is chosen: %s\n", scan.withheld.c_str());
    return true;
}

// A stopped scan: only JSON shows what had been found (marked cancelled); text shows nothing.
int reportCancelled(bool json, const BVValue& document) {
    // The exit status is 130 in both formats, distinct from the 0, 2 and 3 the commands return
    // otherwise.
    if (json) BVWriteOutput(BVJSONCodec::encode(document, 2) + "\n");
    std::fprintf(stderr, "brenvik: the scan was stopped\n");
    return 130;
}

}  // namespace

// On an unknown name it prints the error with BVDidYouMean's hint and returns null, so callers
// only need a null check.
const BVModule* BVModuleNamedOrExplain(const BVCommandContext& c, const std::string& name) {
    const BVModule* module = c.registry.moduleNamed(name);
    if (!module)
        std::fprintf(stderr, "brenvik: unknown module '%s'%s; `brenvik modules` lists them\n", name.c_str(),
                     BVDidYouMean(name, c.registry.moduleNames()).c_str());
    return module;
}

BVModuleChoice BVModuleChoiceOrExplain(const BVCommandContext& c, const std::string& text) {
    // Without a slash, substr up to npos is the whole text, so the module is chosen whole and no
    // keys are set.
    size_t slash = text.find('/');
    BVModuleChoice choice;
    const BVModule* module = BVModuleNamedOrExplain(c, text.substr(0, slash));
    if (!module || slash == std::string::npos) {
        choice.module = module;
        return choice;
    }
    auto known = module->taskKeys();
    // An unknown key aborts the whole choice with an empty BVModuleChoice whose module is null, so
    // callers see a single failure path.
    for (const auto& key : split(text.substr(slash + 1), ',')) {
        if (key.empty()) continue;
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            std::string list;
            for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
            std::fprintf(stderr, "brenvik: the module %s has no task '%s'%s; its tasks: %s\n", module->name.c_str(), key.c_str(),
                         BVDidYouMean(key, known).c_str(), list.c_str());
            return {};
        }
        // Duplicates are dropped and first-appearance order is kept: "m/a,b,a" chooses a, then b.
        if (std::find(choice.keys.begin(), choice.keys.end(), key) == choice.keys.end()) choice.keys.push_back(key);
    }
    // A slash followed by nothing or only commas, such as "m/" or "m/,,", fails instead of meaning
    // the whole module.
    if (choice.keys.empty()) {
        std::fprintf(stderr, "brenvik: %s names no task after the '/'; `brenvik modules` lists the keys\n", text.c_str());
        return {};
    }
    choice.module = module;
    return choice;
}

void BVWriteOutput(const std::string& text) {
    // Writes the bytes as they are, with no format string, and flushes at once.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

namespace {

struct ModulesOptions {
    bool json = false;
};

struct ScanOptions {
    BVListingOptions listing;
    std::string group;  // --group kind|size|date: the large-files review groups
};

int runModules(const BVCommandContext& c, const ModulesOptions& o) {
    BVOutputStyle style = c.outputStyle(o.json);
    BVArray list;
    std::string text;
    for (const auto& m : c.registry.modules()) {
        BVArray tasks;
        text += style.strong(m.displayName) + " (" + m.name + ", Smart Scan: " + BVSmartScanSectionName(m.section) + ")\n";
        std::vector<std::string> listed;
        // The tasks are built here only to read their identifiers and keys; none is run.
        for (const auto& t : m.makeTasks(c.environment)) {
            std::string id = t->identifier(), key = m.taskKey(id);
            tasks.push_back(BVValue(BVDictionary{{"identifier", BVValue(id)},
                                                 {"key", BVValue(key)},
                                                 {"displayName", BVValue(m.taskDisplayName(id))}}));
            // Tasks that share a key (one per volume, say) are chosen together: one line.
            if (std::find(listed.begin(), listed.end(), key) != listed.end()) continue;
            listed.push_back(key);
            // The "name/key" column is padded to 35 characters. For example, name "trash" and key
            // "user" get 25 spaces. Once name and key together reach 34 characters, a single space
            // separates the column from the display name.
            text += "  " + m.name + "/" + key + std::string(key.size() + m.name.size() < 34 ? 34 - key.size() - m.name.size() : 1, ' ') +
                    m.taskDisplayName(id) + "\n";
        }
        list.push_back(BVValue(BVDictionary{{"name", BVValue(m.name)},
                                            {"displayName", BVValue(m.displayName)},
                                            {"section", BVValue(BVSmartScanSectionName(m.section))},
                                            {"tasks", BVValue(std::move(tasks))}}));
    }
    if (o.json) {
        BVWriteOutput(BVJSONCodec::encode(BVValue(BVDictionary{{"modules", BVValue(std::move(list))}}), 2) + "\n");
    } else {
        BVWriteOutput(text.empty() ? "No modules are registered in this build.\n" : text);
    }
    return 0;
}

int runScan(const BVCommandContext& c, const ScanOptions& o) {
    // Exit codes: 2 for a bad module, task or option combination, 3 when the knowledge base does
    // not open, 130 after a stop, 0 otherwise.
    auto choice = BVModuleChoiceOrExplain(c, o.listing.module);
    const BVModule* module = choice.module;
    if (!module) return 2;
    // This is checked before the knowledge base is opened and before any scan, so a misused
    // --group fails without scanning.
    if (!o.group.empty() && module->name != "large-files") {
        std::fprintf(stderr, "brenvik: --group applies to the large-files module only\n");
        return 2;
    }
    if (!BVOpenKnowledgeBase(c)) return 3;
    BVProgressDrawer drawer(BVProgressDrawer::shouldDraw(c.global.noProgress));
    BVScanRunner runner(&drawer, c.interruption);
    // The members are initialised in BVModuleScan's declaration order. run returns only after the
    // queue has finished or been cancelled.
    BVModuleScan scan{module->name, module->displayName, module,
                      runner.run(module->name, module->tasksWithKeys(c.environment, choice.keys)), module->ownFiles};
    // Read after run returns, because run resets the flag at its start.
    scan.cancelled = runner.cancelled();
    BVChooseAsACleanWould(scan, c.environment);
    // The warning comes before the cancel check, so a stopped JSON scan still explains an empty
    // selection.
    warnWithheld(o.listing.json, scan);
    if (scan.cancelled) return reportCancelled(o.listing.json, BVResultPrinter::scanJSON(scan));
    bool grouped = !o.group.empty();
    if (o.listing.json) {
        BVValue document = BVResultPrinter::scanJSON(scan);
        if (grouped) {
            // The groups are added by copying the top-level dictionary and wrapping it again, with
            // "groups" placed beside module, displayName and results.
            BVDictionary members = document.dictionaryValue();
            members["groups"] = BVLargeFilesGroupsJSON(o.group, scan.outcomes);
            document = BVValue(std::move(members));
        }
        BVWriteOutput(BVJSONCodec::encode(document, 2) + "\n");
    } else {
        BVWriteOutput(BVResultPrinter::scanText(scan, c.paths, treeOptions(o.listing), c.outputStyle(o.listing.json, o.listing.exactBytes)) +
                      (grouped ? BVLargeFilesGroupsText(c, o.group, scan.outcomes) : std::string()));
    }
    return 0;
}

int runSmartScan(const BVCommandContext& c, const BVListingOptions& o) {
    BVOutputStyle style = c.outputStyle(o.json, o.exactBytes);
    if (!BVOpenKnowledgeBase(c)) return 3;
    BVProgressDrawer drawer(BVProgressDrawer::shouldDraw(c.global.noProgress));
    BVScanRunner runner(&drawer, c.interruption);
    BVArray sections;
    BVListing body, summary;
    uint64_t grandFound = 0, grandSelected = 0;
    bool cancelled = false, withheldSaid = false;
    // The sections run one after another on one runner. Once a section is cancelled, later ones
    // are skipped but still appear with empty module lists and zero sizes.
    for (BVSmartScanSection section : kSections) {
        auto modules = c.registry.modulesInSection(section);
        std::string name = BVSmartScanSectionName(section);
        BVArray moduleResults;
        uint64_t found = 0, selected = 0;
        if (!cancelled && !modules.empty()) {
            // One queue per section: the section's modules' tasks run together.
            std::vector<BVScanTaskPtr> tasks;
            // counts records how many tasks each module added. run returns outcomes in the order
            // of the tasks, so the flat list can be cut back into one slice per module.
            std::vector<size_t> counts;
            for (const auto* m : modules) {
                auto t = m->makeTasks(c.environment);
                counts.push_back(t.size());
                tasks.insert(tasks.end(), t.begin(), t.end());
            }
            auto outcomes = runner.run("smart-scan." + name, tasks);
            cancelled = runner.cancelled();
            size_t offset = 0;
            for (size_t i = 0; i < modules.size(); ++i) {
                // Each module gets the slice from offset to offset plus its count, along with the
                // section's cancel state.
                BVModuleScan scan{modules[i]->name, modules[i]->displayName, modules[i],
                                  {outcomes.begin() + long(offset), outcomes.begin() + long(offset + counts[i])},
                                  modules[i]->ownFiles, cancelled};
                offset += counts[i];
                BVChooseAsACleanWould(scan, c.environment);
                if (!withheldSaid) withheldSaid = warnWithheld(o.json, scan);
                // found and selected add up over the section's modules, and the section totals
                // then go into the grand totals.
                sizesOf(scan, found, selected);
                moduleResults.push_back(BVResultPrinter::scanJSON(scan));
                BVResultPrinter::appendScan(body, scan, c.paths, treeOptions(o), style);
            }
        }
        // A section without modules is said once, in the summary.
        if (modules.empty()) summary.addRow(std::nullopt, sectionTitle(section) + ": nothing to scan here yet");
        else summary.addRow(found, sectionTitle(section) + ", " + style.size(selected) + " selected");
        grandFound += found, grandSelected += selected;
        sections.push_back(BVValue(BVDictionary{{"section", BVValue(name)}, {"modules", BVValue(std::move(moduleResults))}}));
    }
    BVDictionary document{{"sections", BVValue(std::move(sections))}};
    // A cancelled smart scan returns before any text is written. JSON carries the sections scanned
    // so far.
    if (cancelled) {
        document["cancelled"] = BVValue(true);
        return reportCancelled(o.json, BVValue(std::move(document)));
    }
    if (o.json) {
        BVWriteOutput(BVJSONCodec::encode(BVValue(std::move(document)), 2) + "\n");
        return 0;
    }
    // The grand total row comes after all the section rows.
    summary.addRow(grandFound, "total, " + style.size(grandSelected) + " selected");
    // Body and summary share one size column.
    BVListing all = body;
    // The empty heading leaves a blank line between the module listings and the summary.
    all.addHeading("");
    all.addHeading(style.strong("Smart Scan"));
    all.append(summary);
    BVWriteOutput(all.render(style));
    return 0;
}

}  // namespace

BVCommand BVModulesCommand() {
    // The options live in a shared_ptr captured by both lambdas, so the values CLI11 parses
    // through addOptions are the ones run reads later.
    auto options = std::make_shared<ModulesOptions>();
    BVCommand command;
    command.name = "modules";
    command.description = "List the modules, their tasks and the tasks' keys";
    command.addOptions = [options](CLI::App& sub) { sub.add_flag("-j,--json", options->json, "Print JSON"); };
    command.run = [options](const BVCommandContext& c) { return runModules(c, *options); };
    return command;
}

BVCommand BVScanCommand() {
    auto options = std::make_shared<ScanOptions>();
    BVCommand command;
    command.name = "scan";
    command.description = "Scan one module, or some of its tasks; nothing is removed";
    command.addOptions = [options](CLI::App& sub) {
        options->listing.addModule(sub);
        options->listing.addListing(sub, true);
        // IsMember limits the value to kind, size or date; runScan checks that the module is
        // large-files.
        sub.add_option("--group", options->group, "large-files only: review groups by kind, size or date")
            ->type_name("BY")
            ->check(CLI::IsMember({"kind", "size", "date"}));
    };
    command.checkOptions = [options] { return options->listing.check(); };
    command.run = [options](const BVCommandContext& c) { return runScan(c, *options); };
    return command;
}

BVCommand BVSmartScanCommand() {
    auto options = std::make_shared<BVListingOptions>();
    BVCommand command;
    command.name = "smart-scan";
    command.description = "The cleanup, protection and speed sections together";
    command.addOptions = [options](CLI::App& sub) { options->addListing(sub, true); };
    command.checkOptions = [options] { return options->check(); };
    command.run = [options](const BVCommandContext& c) { return runSmartScan(c, *options); };
    return command;
}
