// The command-line commands, as a table (BVCommandTable): each entry holds a command's name and
// description, what declares its arguments and options, and what runs it. A command keeps its
// own options, next to its run function in its own file. Each writes its output (text or one
// JSON document) to standard output, messages for the user to standard error, and answers the
// exit status.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/BVModuleRegistry.h"
#include "App/BVOutputStyle.h"
#include "App/BVScanRunner.h"
#include "App/BVSortOrder.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "Foundation/FileSystem/BVPaths.h"

namespace CLI {
class App;
}
class BVInterruption;

struct BVGlobalOptions {
    std::string home, root, layout, logLevel;
    bool noProgress = false;
};

// What a command runs with: this run's environment, modules and global options.
struct BVCommandContext {
    const BVEnvironment& environment;
    const BVPaths& paths;
    const BVModuleRegistry& registry;
    const BVGlobalOptions& global;
    BVColorWhen color = BVColorWhen::Auto;   // --color
    BVInterruption* interruption = nullptr;  // Ctrl-C and SIGTERM; none in some tests

    // How the command's standard output looks: coloured as --color says, never for JSON.
    BVOutputStyle outputStyle(bool json, bool exactBytes = false) const {
        return BVOutputStyle::forStandardOutput(color, json, exactBytes);
    }
};

// A command of the command line. Its entry keeps the command's options: `addOptions` binds them
// to what it declares, the other functions read them once the line is parsed.
struct BVCommand {
    std::string name;         // "clean", as typed
    std::string description;  // its line in `brenvik help`
    // Declares the command's arguments and options on its subcommand.
    std::function<void(CLI::App& command)> addOptions;
    // Once the line is parsed, before anything is set up: a usage error in the values, said on
    // standard error, as the exit status; none when they are good. Unset: nothing to check.
    std::function<std::optional<int>()> checkOptions;
    // Runs the command; answers its exit status. Unset for a command that only holds others.
    std::function<int(const BVCommandContext& context)> run;
    // The commands below this one (`kb info`); one of them must be given.
    std::vector<BVCommand> subcommands;
};

// The commands, in the order `brenvik help` lists them, each with fresh options of its own.
// `version`, `help` and `completion`, which are about the program and its command line, are
// BVRunCommandLine's own and follow them.
std::vector<BVCommand> BVCommandTable();

// A table's commands declared as subcommands of a CLI11 app, with the commands below them.
class BVDeclaredCommands {
public:
    // The table and the app must outlive this.
    BVDeclaredCommands(CLI::App& app, const std::vector<BVCommand>& table);
    // The command the parsed line chose (the one below, for `kb info`); none when it chose
    // none of the table's.
    const BVCommand* chosen() const;

private:
    void declare(CLI::App& parent, const BVCommand& command);
    std::vector<std::pair<const CLI::App*, const BVCommand*>> runnable_;
};

// The table's entries, each made in the file of its run function.
BVCommand BVModulesCommand();
BVCommand BVScanCommand();
BVCommand BVSmartScanCommand();
BVCommand BVCleanCommand();
BVCommand BVUICommand();
BVCommand BVDefaultsCommand();
BVCommand BVKnowledgeBaseCommand();  // `kb`: `kb info` and `kb import-signatures`
BVCommand BVImportSignaturesCommand();
BVCommand BVIgnoreCommand();
BVCommand BVStartupCommand();

// The options scan, clean and smart-scan share: the module named, and how the listing prints.
// Each command declares those it takes.
struct BVListingOptions {
    std::string module;                     // MODULE or MODULE/KEY[,KEY...]
    bool json = false;
    bool exactBytes = false;                // --bytes
    BVSortOrder sort = BVSortOrder::Found;  // --sort found|size|name
    int treeDepth = 2;                      // --tree LEVELS
    std::string sortText = "found", treeText;  // --sort and --tree as typed

    // MODULE, required.
    void addModule(CLI::App& command);
    // --json, --bytes and --sort, and --tree for a listing that is a tree.
    void addListing(CLI::App& command, bool tree);
    // Once parsed: --sort and --tree as values. A --tree that is not a number of levels is a
    // usage error, said on standard error: status 2.
    std::optional<int> check();
};

// The review groups of a large-files scan (`grouping`: kind, size or date), as text or as the
// "groups" member of the JSON document.
std::string BVLargeFilesGroupsText(const BVCommandContext& context, const std::string& grouping,
                                   const std::vector<BVTaskOutcomeRecord>& outcomes);
BVValue BVLargeFilesGroupsJSON(const std::string& grouping, const std::vector<BVTaskOutcomeRecord>& outcomes);

class BVKnowledgeBase;
// The knowledge base of this run, or none after telling the user which files were tried (the
// commands that need it then stop with status 3).
std::shared_ptr<BVKnowledgeBase> BVOpenKnowledgeBase(const BVCommandContext& context);

// The module `name` names, or none after telling the user (the command then stops with
// status 2).
const BVModule* BVModuleNamedOrExplain(const BVCommandContext& context, const std::string& name);

// What MODULE/KEY[,KEY...] names: the module and the keys of the tasks chosen (none: all).
struct BVModuleChoice {
    const BVModule* module = nullptr;
    std::vector<std::string> keys;
};
// The module and tasks `text` (MODULE or MODULE/KEY[,KEY...]) names, or a choice without a
// module after telling the user what is wrong (the command then stops with status 2).
BVModuleChoice BVModuleChoiceOrExplain(const BVCommandContext& context, const std::string& text);

// Writes text to standard output in full.
void BVWriteOutput(const std::string& text);
