// `brenvik kb info` and `brenvik ignore list|add|remove MODULE [VALUE]`.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "App/BVCommands.h"
#include "App/BVIgnoreListEditor.h"
#include "App/BVSuggestions.h"
#include "Foundation/Core/BVJSONCodec.h"

namespace {

// What the rules of each item type do, in the words `kb info` uses.
const char* itemTypeName(int64_t type) {
    // Maps the numeric rule types of ruleCountsByItemType to the labels `kb info` prints; any
    // number not listed is shown as "other".
    switch (type) {
    case 0: return "used by running applications";
    case 1: return "application files";
    case 2: return "protected";
    case 3: return "never offered";
    case 4: return "old user marks";
    case 5: return "searched inside";
    case 6: return "system files";
    case 7: return "offered unticked";
    case 8: return "application suites";
    case 9: return "excluded for every scanner";
    case 10: return "caches that fill again by themselves";
    case 11: return "stored statements";
    case 12: return "caches found by the folders around them";
    default: return "other";
    }
}

const char* userStateText(BVUserDatabaseState state) {
    switch (state) {
    case BVUserDatabaseState::Open: return "open";
    case BVUserDatabaseState::Damaged: return "damaged";
    case BVUserDatabaseState::Unavailable: return "unavailable";
    case BVUserDatabaseState::Disabled: return "disabled";
    // Any state not named above prints as "not opened".
    default: return "not opened";
    }
}

// Printed to stderr after any output, so JSON on stdout stays parseable.
void reportDamaged(const BVKnowledgeBase& kb) {
    std::fprintf(stderr,
                 "brenvik: the user knowledge base %s cannot be read. It is kept as it is; until it can be read "
                 "the ignore list is unavailable and scans preselect nothing.\n",
                 kb.userDatabasePath().c_str());
}

}  // namespace

// The environment's knowledge base counts as opened only when its application database is;
// otherwise every candidate path is listed and null is returned, which the commands turn into
// status 3.
std::shared_ptr<BVKnowledgeBase> BVOpenKnowledgeBase(const BVCommandContext& c) {
    auto kb = c.environment.knowledgeBase;
    if (kb->appDatabase()) return kb;
    std::string tried;
    for (const auto& path : kb->applicationDatabaseCandidates()) tried += "\n  " + path;
    std::fprintf(stderr, "brenvik: no knowledge base could be opened; tried:%s\n", tried.c_str());
    return nullptr;
}

namespace {

struct InfoOptions {
    bool json = false;
};

int runInfo(const BVCommandContext& c, const InfoOptions& o) {
    auto kb = BVOpenKnowledgeBase(c);
    if (!kb) return 3;
    BVUserDatabaseState state = kb->userDatabaseState();
    // Two counts by item type are taken; the one with true is where the ignore-entry count is read
    // from.
    auto rules = kb->ruleCountsByItemType(false);
    auto user = kb->ruleCountsByItemType(true);
    // Only a damaged user database makes the count unknown; unavailable or disabled still report a
    // number, 0 when the type is absent.
    bool readable = state != BVUserDatabaseState::Damaged;
    // count() is checked first so a missing type gives 0 without touching the map through
    // operator[].
    int64_t ignoreEntries = user.count(BVItemTypeBlack) ? user[BVItemTypeBlack] : 0;
    // In JSON an unknown count is an empty value rather than a number.
    BVValue ignoreValue = readable ? BVValue(ignoreEntries) : BVValue();
    if (o.json) {
        BVDictionary counts;
        // JSON keys are the rule type numbers as strings, not the labels the text uses.
        for (auto [type, count] : rules) counts[std::to_string(type)] = count;
        BVDictionary document{{"version", kb->version()},
                              {"path", kb->dbPath()},
                              {"rules", counts},
                              {"userDatabase", BVDictionary{{"path", kb->userDatabasePath()},
                                                            {"state", userStateText(state)},
                                                            {"ignoreEntries", ignoreValue}}}};
        BVWriteOutput(BVJSONCodec::encode(BVValue(document), 2) + "\n");
    } else {
        std::string text = "Knowledge base " + kb->version() + "\n  path: " + kb->dbPath() + "\n  rules by item type:\n";
        for (auto [type, count] : rules) text += "    " + std::string(itemTypeName(type)) + ": " + std::to_string(count) + "\n";
        text += "User knowledge base (" + std::string(userStateText(state)) + ")\n  path: " + kb->userDatabasePath() +
                "\n  ignore entries: " + (readable ? std::to_string(ignoreEntries) : std::string("unknown (cannot be read)")) + "\n";
        BVWriteOutput(text);
    }
    // A damaged user database is reported after the output, yet the command still succeeds.
    if (state == BVUserDatabaseState::Damaged) reportDamaged(*kb);
    return 0;
}

struct IgnoreOptions {
    std::string action;  // list, add or remove
    std::string module;
    std::string value;   // the path, name or pattern
    bool regex = false;  // --regex: the value is a regular expression
    bool json = false;
};

int runIgnore(const BVCommandContext& c, const IgnoreOptions& o) {
    auto withLists = BVIgnoreListEditor::modulesWithLists(c.registry);
    // The module is checked before the knowledge base is opened, so a mistyped name fails fast
    // with status 2.
    if (std::find(withLists.begin(), withLists.end(), o.module) == withLists.end()) {
        std::string list;
        for (const auto& name : withLists) list += (list.empty() ? "" : ", ") + name;
        // A known module without a list and an unknown name get different messages; only the
        // unknown name gets a suggestion.
        if (c.registry.moduleNamed(o.module))
            std::fprintf(stderr, "brenvik: the module '%s' has no ignore list; modules with one: %s\n", o.module.c_str(), list.c_str());
        else
            std::fprintf(stderr, "brenvik: unknown module '%s'%s; modules with an ignore list: %s\n", o.module.c_str(),
                         BVDidYouMean(o.module, withLists).c_str(), list.c_str());
        return 2;
    }
    // Only list may run without VALUE; add and remove exit 2 without one.
    if (o.action != "list" && o.value.empty()) {
        std::fprintf(stderr, "brenvik: ignore %s needs a VALUE\n", o.action.c_str());
        return 2;
    }
    auto kb = BVOpenKnowledgeBase(c);
    if (!kb) return 3;
    // A damaged user database is left untouched: no listing or change is tried, status 1.
    if (kb->userDatabaseState() == BVUserDatabaseState::Damaged) {
        reportDamaged(*kb);
        return 1;
    }
    // Both dereferences hold here: the name passed the check against modulesWithLists, so the
    // module exists and has a scanner identifier.
    auto editor = BVIgnoreListEditor::forModule(*c.registry.moduleNamed(o.module), kb, c.paths);
    // Normalised once, so the warning, the messages and the list operations all use the same
    // stored form.
    std::string value = editor->storedValue(o.value, o.regex);
    if (o.action == "list") {
        auto entries = editor->entries();
        if (o.json) {
            BVArray array;
            for (const auto& entry : entries) {
                BVDictionary item{{"value", entry.value}, {"isRegex", entry.isRegex}, {"title", entry.title}};
                if (!entry.subtitle.empty()) item["subtitle"] = entry.subtitle;
                array.push_back(item);
            }
            BVWriteOutput(BVJSONCodec::encode(BVValue(BVDictionary{{"module", o.module}, {"items", array}}), 2) + "\n");
        } else {
            // One line per entry: the value, then what it is.
            std::string text;
            for (const auto& entry : entries)
                text += entry.value + (entry.isRegex ? "  (regular expression)" : "") + "\n    " + entry.title +
                        (entry.subtitle.empty() ? "" : " - " + entry.subtitle) + "\n";
            BVWriteOutput(text);
        }
        return 0;
    }
    if (o.action == "add") {
        // The warning is given only for a new path outside the scanned places; the entry is still
        // added.
        if (!o.regex && !editor->contains(value) && !editor->isInScannedPlaces(value))
            std::fprintf(stderr, "brenvik: warning: %s is neither in your home nor in a folder brenvik scans; it is added all the same\n",
                         value.c_str());
        switch (editor->add(value, o.regex)) {
        case BVIgnoreListEditor::Outcome::AlreadyListed:
            std::fprintf(stderr, "brenvik: %s is already on the %s ignore list\n", value.c_str(), o.module.c_str());
            // Asking again for an entry already present is not an error and exits 0.
            return 0;
        case BVIgnoreListEditor::Outcome::Failed:
            std::fprintf(stderr, "brenvik: %s could not be added to the %s ignore list\n", value.c_str(), o.module.c_str());
            return 1;
        case BVIgnoreListEditor::Outcome::Added: break;
        }
        // Confirmations go to stderr; stdout carries only list output.
        std::fprintf(stderr, "Added %s to the %s ignore list.\n", value.c_str(), o.module.c_str());
        return 0;
    }
    // Every action but list and add ends here, and the parser admits only remove; presence is
    // checked first so a missing value gets its own message.
    if (!editor->contains(value)) {
        std::fprintf(stderr, "brenvik: %s is not on the %s ignore list\n", value.c_str(), o.module.c_str());
        return 1;
    }
    if (!editor->remove(value)) {
        std::fprintf(stderr, "brenvik: %s could not be removed from the %s ignore list\n", value.c_str(), o.module.c_str());
        return 1;
    }
    std::fprintf(stderr, "Removed %s from the %s ignore list.\n", value.c_str(), o.module.c_str());
    return 0;
}

}  // namespace

BVCommand BVKnowledgeBaseCommand() {
    auto options = std::make_shared<InfoOptions>();
    BVCommand info;
    info.name = "info";
    info.description = "Knowledge-base version, path, rule counts";
    info.addOptions = [options](CLI::App& sub) { sub.add_flag("-j,--json", options->json, "Print JSON"); };
    info.run = [options](const BVCommandContext& c) { return runInfo(c, *options); };
    BVCommand command;
    command.name = "kb";
    command.description = "The knowledge base";
    // `kb` only groups its subcommands: info and import-signatures.
    command.subcommands = {info, BVImportSignaturesCommand()};
    return command;
}

BVCommand BVIgnoreCommand() {
    auto options = std::make_shared<IgnoreOptions>();
    BVCommand command;
    command.name = "ignore";
    command.description = "A module's ignore list: what its scans never offer";
    command.addOptions = [options](CLI::App& sub) {
        auto& o = *options;
        // IsMember rejects any other ACTION at parse time, before runIgnore runs.
        sub.add_option("ACTION", o.action, "list, add or remove")->required()->check(CLI::IsMember({"list", "add", "remove"}));
        sub.add_option("MODULE", o.module, "The module")->required();
        // VALUE is optional to the parser; runIgnore requires it for add and remove.
        sub.add_option("VALUE", o.value, "The path, name or pattern");
        sub.add_flag("--regex", o.regex, "VALUE is a regular expression");
        sub.add_flag("-j,--json", o.json, "Print JSON");
    };
    command.run = [options](const BVCommandContext& c) { return runIgnore(c, *options); };
    return command;
}
