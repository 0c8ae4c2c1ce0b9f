/*
 * Builds the brenvik command line with CLI11 and runs the command it names. The global options,
 * the table's commands and the version, help and completion subcommands are declared first, then
 * footers listing options and modules are attached. Shell completion and unknown command words are
 * answered before CLI11 parses anything. After parsing, help, completion and each command's option
 * check come before any setup. Only then are the home and root folders checked, the paths and
 * environment services built, the program's folders moved and logging configured, before the
 * version is printed or the chosen command runs; usage errors end with status 2.
 */
#include "App/BVCommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <set>

#include "App/BVCommands.h"
#include "App/BVCompletions.h"
#include "App/BVInterruption.h"
#include "App/BVModuleRegistry.h"
#include "App/BVSuggestions.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVProgramFolders.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"

#ifndef BRENVIK_VERSION
// Pasted next to string literals in versionText, so a build that defines it must give a quoted
// string; without one the version reads 0.
#define BRENVIK_VERSION "0"
#endif

namespace {

// stat follows symbolic links, so a link to a folder counts; a missing path or any stat failure
// gives false.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Joins the working directory and the path without tidying it: with /work as the working
// directory, a/../b becomes /work/a/../b. An empty path stays empty, which keeps an unset --root
// meaning no root; if getcwd fails, the path comes back still relative.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return path;
    return std::string(buffer) + "/" + path;
}

// The global options that take a value: what follows them is not the command.
const std::set<std::string> kGlobalOptionsWithValue = {"--home", "--root", "--layout", "--log-level", "--color"};

// The first word that is neither an option nor a global option's value: the command.
std::string commandWord(int argc, char** argv) {
    // Word 0 is the program. For `brenvik --home /tmp scan x`, --home and /tmp are skipped and
    // scan is answered; any other word starting with a dash is skipped alone, and no word at all
    // gives the empty string.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") return i + 1 < argc ? argv[i + 1] : "";
        if (kGlobalOptionsWithValue.count(word)) {
            ++i;
            continue;
        }
        if (!word.empty() && word[0] == '-') continue;
        return word;
    }
    return {};
}

std::string globalOptionsFooter() {
    return "Global options (before or after the command):\n"
           "  --home DIR          use DIR as the user's home folder\n"
           "  --root DIR          prefix every system path with DIR\n"
           "  --layout LAYOUT     folder layout: macos or linux (default: this host's)\n"
           "  --log-level LEVEL   debug, info, warning, error or off\n"
           "  --color WHEN        never, auto (default) or always\n"
           "  --no-progress       do not draw progress on standard error\n"
           "  -h, --help          this help\n";
}

// Names are padded to column 18 of the listing: a 6-letter name gets 12 spaces, a name of 18
// letters or more gets one.
std::string modulesFooter(const BVModuleRegistry& registry) {
    std::string text = "Modules (MODULE, or MODULE/KEY[,KEY...] for some of its tasks):\n";
    for (const auto& m : registry.modules()) {
        std::string keys;
        for (const auto& k : m.taskKeys()) keys += (keys.empty() ? "" : ", ") + k;
        text += "  " + m.name + std::string(m.name.size() < 18 ? 18 - m.name.size() : 1, ' ') + keys + "\n";
    }
    return text;
}

// CLI11 messages, said the way the program's own are.
std::string failureMessage(const CLI::App*, const CLI::Error& e) {
    return std::string("brenvik: ") + e.what() + "\n(`brenvik help` lists the commands and their options)\n";
}

std::string versionText(const BVEnvironment& environment) {
    std::string text = "brenvik " BRENVIK_VERSION "\n";
    auto kb = environment.knowledgeBase;
    if (kb && kb->appDatabase()) text += "knowledge base " + kb->version() + " (" + kb->dbPath() + ")\n";
    else text += "knowledge base: none found\n";
    return text;
}

}  // namespace

int BVRunCommandLine(int argc, char** argv) {
    // First, before any thread exists: Ctrl-C and SIGTERM become requests to stop.
    BVInterruption interruption;

    CLI::App app{"brenvik finds data that can be removed safely, and removes what you choose.", "brenvik"};
    // At most one subcommand at the top; fallthrough, inherited by the subcommands added later,
    // hands an option a subcommand does not know back to this app, so the global options may
    // follow the command.
    app.require_subcommand(0, 1);
    app.fallthrough();
    app.failure_message(failureMessage);
    app.set_help_flag("-h,--help", "Print this help and exit");

    BVModuleRegistry registry;
    BVRegisterModules(registry);

    BVGlobalOptions global;
    std::string colorWhen = "auto";
    bool showVersion = false;
    // Kept to find, after parsing, a --home or --root given with an empty value.
    auto* homeOption = app.add_option("--home", global.home, "Use DIR as the user's home folder")->type_name("DIR");
    auto* rootOption = app.add_option("--root", global.root, "Prefix every system path with DIR")->type_name("DIR");
    app.add_option("--layout", global.layout, "Folder layout: macos or linux (default: this host's)")
        ->type_name("LAYOUT")
        ->check(CLI::IsMember({"macos", "linux"}));
    app.add_option("--log-level", global.logLevel, "Minimum log level: debug, info, warning, error, off")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"debug", "info", "warning", "warn", "error", "off"}));
    app.add_option("--color", colorWhen, "Colour: never, auto (on a terminal, unless NO_COLOR is set) or always")
        ->type_name("WHEN")
        ->check(CLI::IsMember({"never", "auto", "always"}));
    app.add_flag("--no-progress", global.noProgress, "Do not draw progress on standard error");
    app.add_flag("-V,--version", showVersion, "Print the program's and the knowledge base's versions");

    // The commands, each with its own options; then those about the program and its command line.
    std::vector<BVCommand> table = BVCommandTable();
    // table is a local that lives to the end of this function, as BVDeclaredCommands requires.
    BVDeclaredCommands commands(app, table);
    auto* version = app.add_subcommand("version", "Print the program's and the knowledge base's versions");
    std::string helpTopic, completionShell;
    auto* help = app.add_subcommand("help", "Print the help of brenvik or of one command");
    help->add_option("COMMAND", helpTopic, "The command");
    auto* completion = app.add_subcommand("completion", "Print the shell completion script for bash, zsh or fish");
    completion->add_option("SHELL", completionShell, "bash, zsh or fish")->required()->check(CLI::IsMember({"bash", "zsh", "fish"}));

    std::vector<std::string> commandNames;
    // Every top-level subcommand, version, help and completion included; their names are what an
    // unknown command and `help COMMAND` are checked against.
    for (auto* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        commandNames.push_back(sub->get_name());
        std::string footer = globalOptionsFooter();
        // A command that takes a module lists them.
        if (sub->get_option_no_throw("MODULE")) footer = modulesFooter(registry) + "\n" + footer;
        sub->footer(footer);
    }
    app.footer("Run `brenvik help COMMAND` for a command's options.\n\n" + modulesFooter(registry));

    // `brenvik __complete WORDS... -- CURRENT`, run by the completion scripts at every Tab.
    if (argc >= 2 && std::string(argv[1]) == "__complete") {
        // Searches back from the last word for the final --; index 1 is __complete itself. For
        // `brenvik __complete scan -- ca` the words are {scan} and the current word is ca; a -- at
        // the very end leaves the current word empty. Without a --, the line goes on to the check
        // below, which refuses __complete as a command.
        int separator = argc - 1;
        while (separator > 1 && std::string(argv[separator]) != "--") --separator;
        if (separator > 1) {
            std::string current = separator + 1 < argc ? argv[separator + 1] : "";
            BVWriteOutput(BVCompletionCandidates(app, registry, std::vector<std::string>(argv + 2, argv + separator), current));
            return 0;
        }
    }
    // An unknown command is named, with the closest one, before CLI11 reads the rest.
    std::string word = commandWord(argc, argv);
    // Checked before parsing so the message can suggest the nearest name; status 2.
    if (!word.empty() && std::find(commandNames.begin(), commandNames.end(), word) == commandNames.end()) {
        std::fprintf(stderr, "brenvik: '%s' is not a command%s; `brenvik help` lists them\n", word.c_str(),
                     BVDidYouMean(word, commandNames).c_str());
        return 2;
    }
    try {
        // A help request is a ParseError too: app.exit prints it and answers 0, while any other
        // parse failure, printed through failureMessage, becomes 2.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    if (help->parsed()) {
        if (helpTopic.empty()) {
            // app.help() would describe the help command itself, the one parsed.
            BVWriteOutput(app.get_formatter()->make_help(&app, "brenvik", CLI::AppFormatMode::Normal));
            return 0;
        }
        auto found = std::find(commandNames.begin(), commandNames.end(), helpTopic);
        if (found == commandNames.end()) {
            std::fprintf(stderr, "brenvik: '%s' is not a command%s; `brenvik help` lists them\n", helpTopic.c_str(),
                         BVDidYouMean(helpTopic, commandNames).c_str());
            return 2;
        }
        BVWriteOutput(app.get_subcommand(helpTopic)->help("brenvik"));
        return 0;
    }
    if (completion->parsed()) {
        BVWriteOutput(BVCompletionScript(completionShell));
        return 0;
    }
    // No command and no --version: the general help goes to standard error, status 2.
    if (app.get_subcommands().empty() && !showVersion) {
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    // Null when the parsed command is version, which is not in the table.
    const BVCommand* chosen = commands.chosen();
    // A command's own usage check runs before any folder is touched or any file opened.
    if (chosen && chosen->checkOptions)
        if (auto status = chosen->checkOptions()) return *status;

    // An empty value (often an unset variable, as in --home "$FIXTURE") must not quietly mean
    // the real home or the real system.
    for (auto* option : {homeOption, rootOption}) {
        // count() is above 0 only when the option was given, so an option left out keeps its
        // default meaning.
        if (option->count() > 0 && option->as<std::string>().empty()) {
            std::fprintf(stderr, "brenvik: %s needs a folder; an empty value is not one\n", option->get_name().c_str());
            return 2;
        }
    }
    BVLayout layout = BVPaths::hostLayout();
    // --layout has passed its IsMember check, so only macos or linux reach layoutNamed.
    if (!global.layout.empty()) layout = *BVPaths::layoutNamed(global.layout);
    // A relative --home is taken from the working directory; without --home the home comes from
    // the shared BVPaths instance.
    std::string home = global.home.empty() ? BVPaths::sharedInstance()->home() : absolute(global.home);
    // Both an empty home and / are refused with status 2, asking for --home.
    if (home.empty() || home == "/") {
        std::fprintf(stderr, "brenvik: cannot tell which folder is your home (HOME is not set); use --home DIR\n");
        return 2;
    }
    // An empty --root stays empty: no prefix.
    std::string root = absolute(global.root);
    if (!isDirectory(home)) {
        std::fprintf(stderr, "brenvik: the home folder %s is not a folder\n", home.c_str());
        return 2;
    }
    if (!root.empty() && !isDirectory(root)) {
        std::fprintf(stderr, "brenvik: the root folder %s is not a folder\n", root.c_str());
        return 2;
    }
    auto paths = std::make_shared<const BVPaths>(layout, home, root);
    // The program's own files move to their current places before anything opens them.
    auto moved = BVProgramFolders::moveToCurrentPlaces(*paths);
    for (const auto& problem : moved.problems) std::fprintf(stderr, "brenvik: warning: %s\n", problem.c_str());
    // Minimum durations meant for a person watching a window only slow a command down.
    BVEnvironment::setBrkHumanFriendlyDelaysDisabled(true);
    // The environment gets the registry's canned classes before install makes it the one the
    // shared instances answer with.
    auto environment = BVEnvironmentServices::make(paths);
    environment->cannedClasses = registry.cannedClasses();
    BVEnvironmentServices::install(*environment);  // the shared instances are this run's

    BVLogger::Configuration logging;
    logging.logFolder = paths->logFolder();
    BVLogLevel level = BVLogLevel::Info;
    // Info is the file's level when --log-level is not given.
    if (!global.logLevel.empty()) BVLogger::parseLevel(global.logLevel, level);
    logging.level = level;
    // The console shows warnings unless asked for more; the file keeps the chosen level.
    logging.consoleLevel = global.logLevel.empty() ? BVLogLevel::Warning : level;
    // Standard output carries results only; log lines go to standard error.
    logging.consoleIsStandardError = true;
    BVLogger::configure(logging);
    for (const auto& done : moved.done) BVLogger::info(done);

    // Handled after setup so versionText can read this run's knowledge base.
    if (showVersion || version->parsed()) {
        BVWriteOutput(versionText(*environment));
        return 0;
    }
    if (!chosen) return 2;
    // The IsMember check on --color keeps colorWhen to never, auto or always, the names
    // dereferenced here.
    return chosen->run(BVCommandContext{*environment, *paths, registry, global, *BVColorWhenNamed(colorWhen), &interruption});
}
