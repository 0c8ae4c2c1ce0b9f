// `brenvik clean MODULE`: rescan, select, record, show, ask, quit blocking applications, remove,
// report, relaunch. What is removed is exactly what was shown: the identity of every listed path
// is recorded before the list is shown, and the remover leaves alone (and reports) a path that
// is no longer that item. Paths the user excluded or put on the ignore list stay, also inside an
// item that is removed (it is emptied around them). One clean at a time per home: from its
// start to its end a clean holds the clean lock, and a second one waits for it at a terminal or
// stops at once.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>

#include "App/BVCleanLock.h"
#include "App/BVCleanPrinter.h"
#include "App/BVCleanRun.h"
#include "App/BVCleanSelection.h"
#include "App/BVCommands.h"
#include "App/BVConfirmation.h"
#include "App/BVInterruption.h"
#include "App/BVProgressDrawer.h"
#include "App/BVResultPrinter.h"
#include "App/BVScanRunner.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "ScanningService/CoreScanning/BVRemovalGuard.h"

namespace {

struct CleanOptions {
    BVListingOptions listing;  // MODULE, --json, --bytes, --sort
    bool dryRun = false, yes = false;
    bool noWait = false;  // another clean running ends this one at once
    std::vector<std::string> include, exclude;
};

void warnUnmatched(const BVCleanSelection& selection, const BVFileManager& fileManager) {
    for (const auto& g : selection.unmatchedIncludes)
        std::fprintf(stderr, "brenvik: warning: --include %s matches nothing this scan found\n", g.c_str());
    for (const auto& g : selection.unmatchedExcludes)
        std::fprintf(stderr, "brenvik: warning: --exclude %s matches nothing that would be removed\n", g.c_str());
    for (const auto& g : selection.excludesInside)
        if (!BVKeepRule::isPattern(g) && !fileManager.fileExistsAtPath(g))
            std::fprintf(stderr, "brenvik: warning: --exclude %s names nothing that exists\n", g.c_str());
}

std::string applicationList(const std::vector<BVRunningApplicationPtr>& applications) {
    std::string text;
    for (const auto& a : applications)
        text += "  " + a->bundleIdentifier() + " (process " + std::to_string(a->processIdentifier()) + ")\n";
    return text;
}

// The exit status of a clean that found another one running and did not wait for it.
constexpr int kAnotherCleanRuns = 4;

// Takes the clean lock of this home, waiting for another clean where a person can see the wait
// and leave it (a terminal, without --no-wait); elsewhere a clean that runs stops this one at
// once. None, with the exit status in `status`, when this clean must not go on.
std::unique_ptr<BVCleanLock> takeCleanLock(const BVCommandContext& c, const CleanOptions& o, const std::string& module,
                                           int& status) {
    std::string path = BVCleanLock::pathFor(c.paths);
    bool waited = false;
    auto attempt = !o.noWait && BVConfirmation::inputIsTerminal()
                       ? BVCleanLock::take(path,
                                           [&waited](const std::string& holder) {
                                               waited = true;
                                               std::fprintf(stderr, "brenvik: %s; waiting for it to end (Ctrl-C leaves, nothing removed)\n",
                                                            holder.c_str());
                                           })
                       : BVCleanLock::tryToTake(path);
    if (attempt.lock) {
        if (waited) std::fprintf(stderr, "brenvik: the other clean has ended; scanning again\n");
        return std::move(attempt.lock);
    }
    if (attempt.error) {
        if (o.listing.json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::abortedJSON(module, "clean lock unavailable"), 2) + "\n");
        std::fprintf(stderr, "brenvik: the clean lock cannot be taken (%s), so nothing is removed\n",
                     attempt.error->localizedDescription().c_str());
        status = 1;
        return nullptr;
    }
    if (o.listing.json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::abortedJSON(module, "another clean is running"), 2) + "\n");
    std::fprintf(stderr, "brenvik: %s, so nothing was removed; try again once it has ended\n", attempt.holder.c_str());
    status = kAnotherCleanRuns;
    return nullptr;
}

int runClean(const BVCommandContext& c, const CleanOptions& o) {
    bool json = o.listing.json;
    BVOutputStyle style = c.outputStyle(json, o.listing.exactBytes);
    auto choice = BVModuleChoiceOrExplain(c, o.listing.module);
    const BVModule* module = choice.module;
    if (!module) return 2;
    // Asking needs a person at a terminal: what a pipe or a file holds is no answer.
    if (!o.dryRun && !o.yes && !BVConfirmation::inputIsTerminal()) {
        if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::abortedJSON(module->name, "no terminal"), 2) + "\n");
        std::fprintf(stderr, "brenvik: standard input is not a terminal, so there is no one to ask; use --yes to clean without asking\n");
        return 2;
    }
    // Held until the command ends: the scan, the question and the removals of this clean.
    std::unique_ptr<BVCleanLock> lock;
    if (!o.dryRun) {
        int status = 0;
        lock = takeCleanLock(c, o, module->name, status);
        if (!lock) return status;
    }
    auto kb = BVOpenKnowledgeBase(c);
    const BVEnvironment& env = c.environment;
    if (!kb) return 3;
    // Without the ignore list there is no telling what the user asked never to remove.
    if (!BVIgnoreListReadable(kb)) {
        if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::abortedJSON(module->name, "ignore list unreadable"), 2) + "\n");
        std::fprintf(stderr,
                     "brenvik: the ignore list cannot be read (the user knowledge base %s is damaged, locked by another "
                     "program, or could not be made), so nothing is removed; try again once it can be read (`brenvik kb info`)\n",
                     kb->userDatabasePath().c_str());
        return 1;
    }

    BVProgressDrawer drawer(BVProgressDrawer::shouldDraw(c.global.noProgress));
    BVScanRunner runner(&drawer, c.interruption);
    auto outcomes = runner.run(module->name, module->tasksWithKeys(env, choice.keys));
    if (runner.cancelled()) {
        if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::abortedJSON(module->name, "cancelled"), 2) + "\n");
        std::fprintf(stderr, "brenvik: the scan was stopped; nothing was removed\n");
        return 130;
    }
    // What the scan could not list cannot be chosen: say why (a browser holding its store, say).
    for (const auto& o : outcomes)
        if (o.result && o.result->error())
            std::fprintf(stderr, "brenvik: %s: %s\n", o.task->identifier().c_str(), o.result->error()->localizedDescription().c_str());
    // A module of the user's own files chooses nothing by itself: only --include does.
    // What the ignore list names stays, with everything in it, as the excludes do.
    auto ignored = BVIgnoredPaths(kb, module->scannerIdentifier);
    auto selection = BVSelectEntities(outcomes, {o.include, o.exclude, !module->ownFiles, ignored}, c.paths);
    const auto& entities = selection.entities;
    warnUnmatched(selection, *env.fileManager);
    auto kept = ignored;
    kept.insert(kept.end(), selection.excludesInside.begin(), selection.excludesInside.end());
    auto guard = BVRecordShownEntities(entities, kept, env);
    std::string ownFilesNote = module->ownFiles && o.include.empty()
                                   ? "These are your own files, so none is chosen for you: name what to remove with --include GLOB.\n"
                                   : std::string();
    std::string list = BVCleanPrinter::selectionText(entities, c.paths, style, o.listing.sort, &guard->keepRule());

    if (o.dryRun) {
        if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::selectionJSON(module->name, entities), 2) + "\n");
        else BVWriteOutput(entities.empty() ? "Nothing to remove.\n" + ownFilesNote : "Would remove:\n" + list);
        return 0;
    }
    if (entities.empty()) {
        if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::cleanJSON({module->name, {}}), 2) + "\n");
        else BVWriteOutput("Nothing to remove.\n" + ownFilesNote);
        return 0;
    }
    // Ctrl-C stops the clean from the moment it is decided; until then (while a question waits)
    // it ends the program, nothing having been removed.
    BVCleanStop stop;
    std::optional<BVInterruption::Scope> stopScope;
    auto decided = [&] {
        if (!stopScope) stopScope.emplace(c.interruption, [&stop] { stop.request(); });
    };
    if (o.yes) decided();
    // The list goes to standard error with --json (uncoloured, as JSON output is), which keeps
    // standard output for the report.
    std::string listing = "Will remove:\n" + list;
    if (json) std::fputs(listing.c_str(), stderr);
    else BVWriteOutput(listing);
    if (!o.yes && !BVConfirmation::ask("Remove these items?")) {
        if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::abortedJSON(module->name, "declined"), 2) + "\n");
        std::fprintf(stderr, "Abort.\n");
        return 1;
    }
    BVCleanRun run(env, *module, entities, guard);
    const auto& blocking = run.blockingApplications();
    bool quit = false;
    if (!blocking.empty()) {
        std::fprintf(stderr, "These applications are running and use items to be removed:\n%s", applicationList(blocking).c_str());
        quit = o.yes || BVConfirmation::ask("Quit them now? (their items are kept otherwise)");
    }
    decided();
    BVModuleClean clean = run.run(quit, drawer, stop);
    if (json) BVWriteOutput(BVJSONCodec::encode(BVCleanPrinter::cleanJSON(clean), 2) + "\n");
    else BVWriteOutput(BVCleanPrinter::cleanText(clean, c.paths, style));
    run.finish();
    if (clean.interrupted) return 130;
    return BVCleanPrinter::state(clean) == BVRemovalStateSucceeded ? 0 : 1;
}

}  // namespace

BVCommand BVCleanCommand() {
    auto options = std::make_shared<CleanOptions>();
    BVCommand command;
    command.name = "clean";
    command.description = "Rescan a module and remove its preselected items, after asking";
    command.addOptions = [options](CLI::App& sub) {
        auto& o = *options;
        o.listing.addModule(sub);
        sub.add_flag("-n,--dry-run", o.dryRun, "Show what would be removed, and stop");
        sub.add_flag("-y,--yes", o.yes, "Do not ask: remove, and quit applications that use the items");
        sub.add_flag("--no-wait", o.noWait, "When another clean of this home runs, stop at once instead of waiting");
        sub.add_option("--include", o.include, "Also remove entities whose path matches GLOB (repeatable)")
            ->type_name("GLOB")
            ->allow_extra_args(false);
        sub.add_option("--exclude", o.exclude, "Keep entities whose path matches GLOB (repeatable)")
            ->type_name("GLOB")
            ->allow_extra_args(false);
        o.listing.addListing(sub, false);
    };
    command.checkOptions = [options] { return options->listing.check(); };
    command.run = [options](const BVCommandContext& c) { return runClean(c, *options); };
    return command;
}
