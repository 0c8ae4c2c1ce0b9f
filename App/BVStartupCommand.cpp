// `brenvik startup list|disable|enable|remove`: what starts by itself (login items, helper
// registrations, launch agents and daemons) from the optimization module's scan, and switching
// or removing one item, named by the name `list` shows or by its file's path.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "App/BVCleanLock.h"
#include "App/BVCommands.h"
#include "App/BVConfirmation.h"
#include "App/BVStartupItems.h"
#include "App/BVSuggestions.h"
#include "App/BVTerminalText.h"
#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "OptimizationModule/BVOptimizationModule.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"

namespace {

// CLI11 fills this through the shared pointer made in BVStartupCommand, and runStartup reads it
// once. The IsMember check limits action to four values, so runStartup treats anything that is not
// list, enable or disable as remove.
struct StartupOptions {
    std::string action;  // list, disable, enable or remove
    std::string item;    // its name as list shows it, or its file's path
    bool json = false;   // list
    bool yes = false;    // remove without asking
};

// Exit codes: 0 is done, and 1 is a switch or removal that failed, a declined question or a lock
// error. 2 is a usage problem (no ITEM, an ambiguous or unknown item, or a question with no
// terminal). 3 is a knowledge base that does not open, and 4 is a clean lock held by another
// clean.
int runStartup(const BVCommandContext& c, const StartupOptions& o) {
    if (!BVOpenKnowledgeBase(c)) return 3;
    // The scan runs for every action, so enable, disable and remove look the item up among what
    // the scan finds now.
    auto services = BVOptimizationModule::standardServices(c.environment);
    auto items = BVListStartupItems(c.environment, services);
    const std::string& action = o.action;
    if (action == "list") {
        std::string text;
        // Each line holds the state tag, kind, name, program (or "(no program)", with " (missing)"
        // when it is not found) and the item's own file. Everything but the fixed kind goes
        // through BVTerminalText.
        for (const auto& item : items)
            text += std::string(item.enabled ? "[on ] " : "[off] ") + item.kind + "  " + BVTerminalText(item.name) + "  " +
                    (item.program.empty() ? "(no program)" : BVTerminalText(c.paths.abbreviateHome(item.program))) +
                    (item.programExists ? "" : " (missing)") + "  " + BVTerminalText(c.paths.abbreviateHome(item.path)) + "\n";
        for (const auto& invalid : services->loginItems->invalidLoginItems())
            text += "[?? ] login item  " + BVTerminalText(c.paths.abbreviateHome(invalid.path)) + "  does not parse: " + BVTerminalText(invalid.reason) + "\n";
        // JSON carries the exact, unescaped text, and the text built above is then unused. With no
        // items and no unparseable entries, text mode prints the "Nothing starts" line instead.
        if (o.json) BVWriteOutput(BVJSONCodec::encode(BVStartupItemsDocument(items, services), 2) + "\n");
        else BVWriteOutput(text.empty() ? "Nothing starts by itself here.\n" : text);
        return 0;
    }
    // Every action but list needs an ITEM.
    if (o.item.empty()) {
        std::fprintf(stderr, "brenvik: startup %s needs an ITEM (a name `brenvik startup list` shows, or its file's path)\n", action.c_str());
        return 2;
    }
    // A path match yields only one item, so more than one result means a shared name or the
    // .desktop file-name fallback.
    auto found = BVFindStartupItems(items, c.paths, o.item);
    if (found.size() > 1) {
        // Acting on one of them would leave the other as it was while saying it was done.
        std::string candidates;
        for (const auto* candidate : found) candidates += "\n  " + BVTerminalText(candidate->name) + "  (" + BVTerminalText(c.paths.abbreviateHome(candidate->path)) + ")";
        std::fprintf(stderr, "brenvik: '%s' names %zu start-up items; name one by its path:%s\n", o.item.c_str(),
                     found.size(), candidates.c_str());
        return 2;
    }
    const BVStartupItem* item = found.empty() ? nullptr : found.front();
    if (!item) {
        std::string close;
        // A candidate is suggested when its lowercased name contains the wanted text, is contained
        // in it, or BVClosestName accepts it. "slack" would suggest "com.slack.helper" by the
        // first test.
        std::string wanted = BVASCIILowercase(o.item);
        for (const auto& candidate : items)
            if (BVASCIILowercase(candidate.name).find(wanted) != std::string::npos ||
                wanted.find(BVASCIILowercase(candidate.name)) != std::string::npos ||
                BVClosestName(wanted, {BVASCIILowercase(candidate.name)}))
                close += "\n  " + BVTerminalText(candidate.name) + "  (" + BVTerminalText(c.paths.abbreviateHome(candidate.path)) + ")";
        std::fprintf(stderr, "brenvik: no start-up item is named '%s'%s\n", o.item.c_str(),
                     close.empty() ? " (see `brenvik startup list`)" : (", did you mean:" + close).c_str());
        return 2;
    }
    if (action == "enable" || action == "disable") {
        bool on = action == "enable";
        // A returned reason means the switch failed.
        if (auto reason = BVSetStartupItemEnabled(*item, on)) {
            std::fprintf(stderr, "brenvik: %s was left as it was: %s\n", item->name.c_str(), reason->c_str());
            return 1;
        }
        // The confirmation goes to stderr like every other message here, which keeps stdout for
        // list output.
        std::fprintf(stderr, "%s is %s.\n", item->name.c_str(), on ? "on" : "off");
        return 0;
    }
    // remove
    if (!o.yes) {
        // Without --yes the question needs a terminal. With piped input the command stops with 2
        // rather than read an answer from the pipe.
        if (!BVConfirmation::inputIsTerminal()) {
            std::fprintf(stderr, "brenvik: standard input is not a terminal; use --yes to remove without asking\n");
            return 2;
        }
        if (!BVConfirmation::ask("Remove " + BVTerminalText(item->name) + " (" + BVTerminalText(c.paths.abbreviateHome(item->path)) + ")?")) {
            std::fprintf(stderr, "Abort.\n");
            return 1;
        }
    }
    // A clean of this home may be removing the same item: removals take the clean lock, one at a
    // time, and a running clean makes this one stop rather than wait.
    auto attempt = BVCleanLock::tryToTake(BVCleanLock::pathFor(c.paths));
    // With an error the lock could not be taken at all. Otherwise `holder` says which clean holds
    // it.
    if (!attempt.lock) {
        std::string why = attempt.error ? "the clean lock cannot be taken (" + attempt.error->localizedDescription() + ")"
                                        : attempt.holder + "; try again when it has ended";
        std::fprintf(stderr, "brenvik: %s was left as it was: %s\n", item->name.c_str(), why.c_str());
        return attempt.error ? 1 : 4;  // 4: another clean runs, as a clean answers
    }
    // `attempt` stays in scope until return, so what it holds lasts through the removal.
    auto result = item->entity->remove(*c.environment.remover);
    // Any state other than succeeded is a failure, and every error of the result is printed.
    if (result->state() != BVRemovalStateSucceeded) {
        for (const auto& error : result->errors()) std::fprintf(stderr, "brenvik: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    std::fprintf(stderr, "%s was removed.\n", item->name.c_str());
    return 0;
}

}  // namespace

// `options` is shared by both lambdas. CLI11 writes the parsed arguments through addOptions'
// bindings before run reads them in runStartup.
BVCommand BVStartupCommand() {
    auto options = std::make_shared<StartupOptions>();
    BVCommand command;
    command.name = "startup";
    command.description = "What starts by itself: list, switch off or on, remove";
    command.addOptions = [options](CLI::App& sub) {
        auto& o = *options;
        sub.add_option("ACTION", o.action, "list, disable, enable or remove")
            ->required()
            ->check(CLI::IsMember({"list", "disable", "enable", "remove"}));
        // ITEM is optional at parse time so that `list` works without it, and runStartup enforces
        // it for the other actions.
        sub.add_option("ITEM", o.item, "The item's name as list shows it, or its file's path");
        sub.add_flag("-j,--json", o.json, "Print JSON (list)");
        sub.add_flag("-y,--yes", o.yes, "Do not ask before removing");
    };
    command.run = [options](const BVCommandContext& c) { return runStartup(c, *options); };
    return command;
}
