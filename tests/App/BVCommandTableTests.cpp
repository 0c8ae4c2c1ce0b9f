// The table of commands as the command line declares it: every command once, each one either
// running or holding others, and a parsed line choosing one command, which reads the options of
// its own table.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <set>

#include "App/BVCommands.h"

namespace {

// The command `words` (the line after "brenvik") chooses among a fresh table's, and what
// checking its values answers; no name when it chooses none.
struct Chosen {
    std::string name;
    std::optional<int> check;
};

Chosen choose(std::vector<std::string> words) {
    auto table = BVCommandTable();
    CLI::App app;
    BVDeclaredCommands declared(app, table);
    std::reverse(words.begin(), words.end());  // CLI11 takes the words last first
    app.parse(words);
    const BVCommand* command = declared.chosen();
    if (!command) return {};
    return {command->name, command->checkOptions ? command->checkOptions() : std::nullopt};
}

void expectWellFormed(const std::vector<BVCommand>& commands, const std::string& above) {
    std::set<std::string> names;
    for (const auto& command : commands) {
        std::string path = above + command.name;
        EXPECT_TRUE(names.insert(command.name).second) << path << " is in the table twice";
        EXPECT_FALSE(command.description.empty()) << path;
        // A command runs, or holds the commands that do.
        EXPECT_NE(bool(command.run), !command.subcommands.empty()) << path;
        expectWellFormed(command.subcommands, path + " ");
    }
}

}  // namespace

TEST(BVCommandTable, EveryCommandIsDeclaredOnceAndRunsOrHoldsOthers) {
    auto table = BVCommandTable();
    expectWellFormed(table, "");
    CLI::App app;
    // CLI11 refuses a command or an option declared twice.
    ASSERT_NO_THROW((BVDeclaredCommands{app, table}));
    EXPECT_EQ(app.get_subcommands([](CLI::App*) { return true; }).size(), table.size());
}

TEST(BVCommandTable, TheParsedLineChoosesOneCommandWithOptionsOfItsOwn) {
    struct Case {
        std::vector<std::string> words;
        std::string chosen;
        std::optional<int> check;
    };
    // In this order: a table made after one given a bad --tree must not see it.
    const std::vector<Case> cases = {
        {{"modules", "--json"}, "modules", std::nullopt},
        {{"kb", "info", "-j"}, "info", std::nullopt},
        {{"kb", "import-signatures", "signatures.hsb"}, "import-signatures", std::nullopt},
        {{"scan", "trash", "--tree", "two"}, "scan", 2},
        {{"scan", "trash"}, "scan", std::nullopt},
        {{"smart-scan", "--tree", "1001"}, "smart-scan", 2},
        {{"smart-scan", "--tree", "0", "--sort", "size"}, "smart-scan", std::nullopt},
        {{"clean", "trash/trashes", "--include", "*.bin", "--sort", "name"}, "clean", std::nullopt},
        {{}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& word : c.words) line += word + " ";
        Chosen chosen = choose(c.words);
        EXPECT_EQ(chosen.name, c.chosen) << line;
        EXPECT_EQ(chosen.check, c.check) << line;
    }
}
