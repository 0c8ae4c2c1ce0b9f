// `brenvik defaults read [KEY] | read --known | write KEY VALUE | delete KEY`: the user defaults.
// A write names a key some part of the program reads (or is forced), is checked against the
// kind of value that key takes, and says what was stored.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "App/BVCommands.h"
#include "App/BVKnownDefaults.h"
#include "App/BVSuggestions.h"
#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVUTF8.h"
#include "Foundation/Platform/BVUserDefaults.h"

namespace {

// One instance per BVDefaultsCommand call, filled by CLI11 while parsing and read by run
// afterwards.
struct DefaultsOptions {
    std::string action;  // read, write or delete
    std::string key, value;
    std::string type;    // --type bool|int|float|string; none: the key's, or guessed
    bool known = false;  // read --known
    bool force = false;  // write --force
    bool json = false;
};

// 1 and 0 count only when digitsToo is set, as for --type bool; when guessing, 1 stays a whole
// number.
std::optional<bool> asBool(const std::string& text, bool digitsToo) {
    std::string t = BVASCIILowercase(text);
    if (t == "true" || t == "yes" || (digitsToo && t == "1")) return true;
    if (t == "false" || t == "no" || (digitsToo && t == "0")) return false;
    return std::nullopt;
}

std::optional<int64_t> asInt(const std::string& t) {
    char* end = nullptr;
    // errno is cleared first so an ERANGE left by this call alone marks an overflow: a 20-digit
    // number is refused. Empty text is refused even though strtoll leaves end on its terminator.
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end || errno) return std::nullopt;
    return int64_t(v);
}

std::optional<double> asDouble(const std::string& t) {
    char* end = nullptr;
    // Same rules as asInt: text left over or an out-of-range value such as 1e999 is refused.
    errno = 0;
    double d = std::strtod(t.c_str(), &end);
    if (t.empty() || *end || errno) return std::nullopt;
    return d;
}

// The value as the type asked for; without one, the most likely type (yes/no/true/false are
// booleans, then whole numbers, then decimals, else text).
std::optional<BVValue> parseValue(const std::string& text, const std::string& type) {
    // --type string takes the text as it is, even empty.
    if (type == "string") return BVValue(text);
    if (type == "bool") {
        if (auto b = asBool(text, true)) return BVValue(*b);
        return std::nullopt;
    }
    if (type == "int") {
        if (auto i = asInt(text)) return BVValue(*i);
        return std::nullopt;
    }
    if (type == "float") {
        if (auto d = asDouble(text)) return BVValue(*d);
        return std::nullopt;
    }
    // Without --type, in this order: yes gives true, 42 an int, 4.5 a float, anything else text; 1
    // is an int here, not true.
    if (auto b = asBool(text, false)) return BVValue(*b);
    if (auto i = asInt(text)) return BVValue(*i);
    if (auto d = asDouble(text)) return BVValue(*d);
    return BVValue(text);
}

// Names the kind in the same words --type takes.
std::string typeOf(const BVValue& value) {
    if (value.isBool()) return "bool";
    if (value.isInteger()) return "int";
    if (value.isNumber()) return "float";
    return "string";
}

// Text is shown without JSON quotes; other values as JSON.
std::string shown(const BVValue& value) { return value.isString() ? value.stringValue() : BVJSONCodec::encode(value); }

// A key or value typed on the command line must be text that the file can hold and a listing
// can show as it is.
bool acceptableText(const std::string& what, const std::string& text) {
    if (!BVIsValidUTF8(text)) {
        std::fprintf(stderr, "brenvik: the %s is not UTF-8 text\n", what.c_str());
        return false;
    }
    if (BVHasControlCharacter(text)) {
        std::fprintf(stderr, "brenvik: the %s holds a control character (a tab, a new line or the like)\n", what.c_str());
        return false;
    }
    return true;
}

int listKnown(bool json) {
    if (json) {
        BVArray list;
        for (const auto& known : BVKnownDefaults())
            list.push_back(BVValue(BVDictionary{{"key", BVValue(known.key)},
                                                {"type", BVValue(BVDefaultKindName(known.kind))},
                                                {"meaning", BVValue(known.meaning)}}));
        BVWriteOutput(BVJSONCodec::encode(BVValue(BVDictionary{{"known", BVValue(std::move(list))}}), 2) + "\n");
        return 0;
    }
    // Keys are padded to the longest key plus two spaces and kinds to eight columns: with a
    // longest key of 12 letters, a 5-letter key gets 9 spaces.
    size_t width = 0;
    for (const auto& known : BVKnownDefaults()) width = std::max(width, known.key.size());
    std::string text;
    for (const auto& known : BVKnownDefaults()) {
        std::string kind = BVDefaultKindName(known.kind);
        text += known.key + std::string(width - known.key.size() + 2, ' ') + kind + std::string(8 - kind.size(), ' ') +
                known.meaning + "\n";
    }
    BVWriteOutput(text);
    return 0;
}

std::vector<std::string> knownKeys() {
    std::vector<std::string> keys;
    for (const auto& known : BVKnownDefaults()) keys.push_back(known.key);
    return keys;
}

int write(const DefaultsOptions& o, BVUserDefaults& defaults) {
    // The order of checks: text, then an empty value (allowed only with --type string), then
    // whether a known key takes it, then its kind, then the parse.
    if (!acceptableText("key", o.key) || !acceptableText("value", o.value)) return 2;
    if (o.value.empty() && o.type != "string") {
        std::fprintf(stderr, "brenvik: defaults write needs a VALUE (an empty text is written with --type string)\n");
        return 2;
    }
    const BVKnownDefault* known = BVKnownDefaultNamed(o.key);
    // An unknown key needs --force; the refusal suggests the closest known key.
    if (!known && !o.force) {
        std::fprintf(stderr,
                     "brenvik: no part of brenvik reads the default '%s'%s; `brenvik defaults read --known` lists those "
                     "it reads, and --force stores it anyway\n",
                     o.key.c_str(), BVDidYouMean(o.key, knownKeys()).c_str());
        return 2;
    }
    std::string type = o.type;
    // A known key's kind wins over a different --type unless --force is given, and fills in a
    // missing --type; a forced unknown key with no --type gets a guessed type.
    if (known) {
        std::string expected = BVDefaultKindName(known->kind);
        if (!type.empty() && type != expected && !o.force) {
            std::fprintf(stderr, "brenvik: %s takes a %s, not a %s (--force stores it anyway)\n", known->key.c_str(),
                         expected.c_str(), type.c_str());
            return 2;
        }
        if (type.empty()) type = expected;
    }
    auto value = parseValue(o.value, type);
    // For example a known int key given abc reaches here: 'abc' is not a int, status 2.
    if (!value) {
        std::fprintf(stderr, "brenvik: '%s' is not a %s%s\n", o.value.c_str(), type.c_str(),
                     type == "bool" ? " (yes, no, true or false)" : "");
        return 2;
    }
    BVError error;
    // A failure to store is status 1, not a usage error.
    if (!defaults.setObject(o.key, *value, &error)) {
        std::fprintf(stderr, "brenvik: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    // Echoes what was stored and the kind it was stored as.
    BVWriteOutput(o.key + " = " + shown(*value) + " (" + typeOf(*value) + ")\n");
    return 0;
}

int runDefaults(const BVCommandContext& c, const DefaultsOptions& o) {
    // The defaults file comes from this run's paths, so --home and --root choose which file is
    // read and changed.
    BVUserDefaults defaults(c.paths.userDefaultsFile());
    if (o.action == "read") {
        if (o.known) return listKnown(o.json);
        if (o.key.empty()) {
            // read without KEY prints the whole set as indented JSON, with or without --json.
            BVWriteOutput(BVJSONCodec::encode(BVValue(defaults.dictionaryRepresentation()), 2) + "\n");
            return 0;
        }
        auto v = defaults.objectForKey(o.key);
        if (!v) {
            std::fprintf(stderr, "brenvik: the default %s is not set\n", o.key.c_str());
            return 1;
        }
        BVWriteOutput(shown(*v) + "\n");
        return 0;
    }
    // write and delete both need KEY; VALUE is checked only by write.
    if (o.key.empty()) {
        std::fprintf(stderr, "brenvik: defaults %s needs a KEY\n", o.action.c_str());
        return 2;
    }
    if (o.action == "write") return write(o, defaults);
    // Deleting a key that is not set is status 1, not a silent success.
    if (!defaults.objectForKey(o.key)) {
        std::fprintf(stderr, "brenvik: the default %s is not set\n", o.key.c_str());
        return 1;
    }
    BVError error;
    if (!defaults.removeObjectForKey(o.key, &error)) {
        std::fprintf(stderr, "brenvik: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    BVWriteOutput(o.key + " deleted\n");
    return 0;
}

}  // namespace

BVCommand BVDefaultsCommand() {
    // Held by a shared pointer captured by both lambdas, so the options outlive this function and
    // addOptions and run see the same values.
    auto options = std::make_shared<DefaultsOptions>();
    BVCommand command;
    command.name = "defaults";
    command.description = "Read and change the user defaults";
    command.addOptions = [options](CLI::App& sub) {
        auto& o = *options;
        // ACTION, KEY and VALUE are positional in that order, so a VALUE needs a KEY before it.
        sub.add_option("ACTION", o.action, "read, write or delete")->required()->check(CLI::IsMember({"read", "write", "delete"}));
        sub.add_option("KEY", o.key, "The key");
        sub.add_option("VALUE", o.value, "The value to write");
        sub.add_option("--type", o.type, "Type of VALUE: bool, int, float or string (default: guessed)")
            ->type_name("TYPE")
            ->check(CLI::IsMember({"bool", "int", "float", "string"}));
        sub.add_flag("--known", o.known, "read: list the keys the program reads");
        sub.add_flag("--force", o.force, "write: store a key the program does not read");
        sub.add_flag("-j,--json", o.json, "Print JSON (read)");
    };
    command.run = [options](const BVCommandContext& c) { return runDefaults(c, *options); };
    return command;
}
