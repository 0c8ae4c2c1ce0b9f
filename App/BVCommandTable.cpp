// The table of commands, how the command line declares it, and the options scan, clean and
// smart-scan share.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "App/BVCommands.h"

// The commands as `brenvik help` lists them: one line each. What a command takes and does it
// says itself, in its own file.
std::vector<BVCommand> BVCommandTable() {
    // The order here is the order of `brenvik help`; each call builds new entries, so each command
    // gets options of its own.
    return {
        BVModulesCommand(),
        BVScanCommand(),
        BVCleanCommand(),
        BVSmartScanCommand(),
        BVUICommand(),
        BVDefaultsCommand(),
        BVKnowledgeBaseCommand(),
        BVIgnoreCommand(),
        BVStartupCommand(),
    };
}

BVDeclaredCommands::BVDeclaredCommands(CLI::App& app, const std::vector<BVCommand>& table) {
    for (const auto& command : table) declare(app, command);
}

// Recursive: a command without subcommands is recorded as runnable, with a pointer into the table,
// so the table must not be moved or resized afterwards; one with subcommands is never runnable
// itself, and CLI11 must see exactly one of them.
void BVDeclaredCommands::declare(CLI::App& parent, const BVCommand& command) {
    CLI::App* declared = parent.add_subcommand(command.name, command.description);
    if (command.addOptions) command.addOptions(*declared);
    for (const auto& below : command.subcommands) declare(*declared, below);
    if (command.subcommands.empty()) runnable_.emplace_back(declared, &command);
    else declared->require_subcommand(1);
}

// Answers the first parsed runnable command in declaration order; null for version, help,
// completion or nothing.
const BVCommand* BVDeclaredCommands::chosen() const {
    for (const auto& [declared, command] : runnable_)
        if (declared->parsed()) return command;
    return nullptr;
}

void BVListingOptions::addModule(CLI::App& command) {
    command.add_option("MODULE", module, "A module, or MODULE/KEY[,KEY...]")->required();
}

void BVListingOptions::addListing(CLI::App& command, bool tree) {
    command.add_flag("-j,--json", json, "Print JSON");
    command.add_flag("--bytes", exactBytes, "Print sizes as exact byte counts");
    command.add_option("--sort", sortText, "Order of listings: found (default), size or name")
        ->type_name("ORDER")
        ->check(CLI::IsMember({"found", "size", "name"}));
    if (tree) command.add_option("--tree", treeText, "Entity levels shown below each task (default 2)")->type_name("LEVELS");
}

std::optional<int> BVListingOptions::check() {
    if (!treeText.empty()) {
        char* end = nullptr;
        // Base 10 with the whole text read: 3 gives depth 3, while 3x, -1 and 1001 are refused
        // with status 2; without --tree the depth stays 2.
        long depth = std::strtol(treeText.c_str(), &end, 10);
        if (*end || depth < 0 || depth > 1000) {
            std::fprintf(stderr, "brenvik: --tree takes a number of levels, 0 or more\n");
            return 2;
        }
        treeDepth = int(depth);
    }
    // The IsMember check on --sort limits sortText to found, size or name.
    sort = *BVSortOrderNamed(sortText);
    return std::nullopt;
}
