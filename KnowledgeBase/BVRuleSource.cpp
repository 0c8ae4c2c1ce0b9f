/*
 * Parses the plain-text rule and type sources line by line into record vectors. It stops at the
 * first bad line with an error naming the origin and line number. parseRules keeps a running
 * context of type, scanner, app and file type, set by 'key: value' lines, and copies it into each
 * rule line that follows. Malware sections append families to an optional malware source, and
 * stored statements gather their text from the '|' lines after them. Regular expressions are
 * compiled while parsing, so a bad one is reported at its own line.
 */
#include "KnowledgeBase/BVRuleSource.h"

#include <unicode/regex.h>

#include <map>
#include <sstream>

#include "Foundation/Core/BVASCIICase.h"
#include "KnowledgeBase/BVCacheStructure.h"
#include "KnowledgeBase/BVItemSet.h"

namespace {

// Names accepted after 'type:', mapped to the numeric item types stored in the records; any other
// name fails the line.
const std::map<std::string, int64_t> kItemTypeNames = {
    {"quitting-file", 0}, {"application-file", 1}, {"protected", 2},        {"black", 3},
    {"gray", 4},          {"deep-search", 5},      {"system-file", 6},      {"selection-memory", 7},
    {"suite", 8},         {"globally-excluded", 9}, {"regenerating-cache", 10}, {"stored-statement", 11},
    {"cache-structure", 12},
};

// The spaces around a line and its fields (a line may end in a return).
constexpr std::string_view kSpaces = " \t\r";

// Accepts digits only and at most 19 of them, so the value always fits in uint64_t and stoull
// cannot throw. A sign, an inner space or empty text returns false and leaves `number` untouched.
bool parseNumber(const std::string& text, uint64_t& number) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
    number = std::stoull(text);
    return true;
}

// Always returns false so callers can write `return fail(...)`. The message reads 'origin:line:
// message'.
bool fail(BVError* error, const std::string& origin, int line, const std::string& message) {
    BVSetError(error, BVError::withDescription(BVRuleSourceErrorDomain, BVRuleSourceErrorMalformed,
                                               origin + ":" + std::to_string(line) + ": " + message));
    return false;
}

// The parts of a malware rule's value, split at " | ".
std::vector<std::string> parts(const std::string& value) {
    // Padding lets a bar at either end count as ' | ', so an empty first or last part is kept.
    // Example: '| b' gives '' and 'b', and 'x | y |' gives 'x', 'y' and ''. A value with no bar
    // gives one part.
    std::string padded = " " + value + " ";
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t bar; (bar = padded.find(" | ", start)) != std::string::npos; start = bar + 3)
        out.push_back(BVASCIITrim(padded.substr(start, bar - start), kSpaces));
    out.push_back(BVASCIITrim(padded.substr(start), kSpaces));
    return out;
}

// As the scan compiles them: case-sensitive ICU expressions.
bool compiles(const std::string& expression) {
    // An empty part is accepted without compiling anything.
    if (expression.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // Both a failing status and a null pattern count as not compiling.
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(expression), 0, parseError, status));
    return U_SUCCESS(status) && pattern;
}

// Checks one malware line's value and appends it to `family`. On failure it sets `message` and
// returns false, and `family` is left unchanged because each append comes after all checks.
bool parseMalwareRule(const std::string& word, const std::string& value, BVMalwareRecord& family, std::string& message) {
    auto p = parts(value);
    if (word == "hash") {
        // Hash rules are split at whitespace, not at bars, and a third field is rejected. Example:
        // a 64-digit digest followed by 1024 is stored lowercased with size 1024.
        std::istringstream fields(value);
        std::string hash, size, extra;
        fields >> hash >> size >> extra;
        uint64_t bytes = 0;
        if (!BVRuleSource::isSHA256Text(hash) || !parseNumber(size, bytes) || !extra.empty())
            return (message = "a hash rule is 'hash SHA256 SIZE'"), false;
        family.hashes.push_back({BVASCIILowercase(hash), bytes});
    } else if (word == "extension") {
        if (p.size() != 1 || p[0].empty()) return (message = "an extension rule is one expression"), false;
        if (!compiles(p[0])) return (message = "the regular expression does not compile"), false;
        family.extensionRegexes.push_back(p[0]);
    } else if (word == "agent") {
        // There must be exactly two parts. Either one may be empty, but not both.
        if (p.size() != 2 || (p[0].empty() && p[1].empty()))
            return (message = "an agent rule is 'NAME-REGEX | CONTENTS-REGEX' with at least one part"), false;
        if (!compiles(p[0]) || !compiles(p[1])) return (message = "a regular expression does not compile"), false;
        family.agents.push_back({p[0], p[1]});
    } else {
        // The caller passes only four words, so this branch is the 'file' rule. It needs five
        // parts and a non-empty path.
        if (p.size() != 5 || p[0].empty())
            return (message = "a file rule is 'PATH | NAME-REGEX | CONTENTS-REGEX | MAX-SIZE | SHA256'"), false;
        // The digest is lowercased before it is checked. The largest size stays empty unless the
        // fourth part has text.
        BVMalwareRecord::Path rule{p[0], p[1], p[2], BVASCIILowercase(p[4]), std::nullopt};
        if (!compiles(rule.nameRegex) || !compiles(rule.contentsRegex))
            return (message = "a regular expression does not compile"), false;
        uint64_t maxSize = 0;
        if (!p[3].empty()) {
            if (!parseNumber(p[3], maxSize)) return (message = "the largest size is a number"), false;
            rule.maxSize = int64_t(maxSize);
        }
        // An empty digest skips the digest check.
        if (!rule.hash.empty() && !BVRuleSource::isSHA256Text(rule.hash))
            return (message = "the digest is 64 hexadecimal digits"), false;
        family.paths.push_back(std::move(rule));
    }
    return true;
}

}  // namespace

namespace BVRuleSource {

// Accepts either letter case; the rules above lowercase a digest before storing it.
bool isSHA256Text(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Appends to `rules` as it goes, so after a failure the vector still holds the rules parsed before
// the bad line. A setting line affects only the rules after it.
bool parseRules(const std::string& text, const std::string& origin, std::vector<BVRuleRecord>& rules, BVError* error,
                BVMalwareSource* malware) {
    // Reset to the new back element after each push_back to families, because growing that vector
    // may move the families already in it.
    BVMalwareRecord* family = nullptr;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    BVRuleRecord context;
    bool haveType = false;
    // The stored statement whose "|" lines are being read, as an index into `rules`.
    std::optional<size_t> statement;
    std::string statementText;
    // Runs before any line that is not '|', blank or a comment, and once at the end of the text.
    // It stores the collected text as the statement's additionalInfo. A statement with no '|'
    // lines fails, reported at the line that closed it.
    auto finishStatement = [&]() {
        if (!statement) return true;
        if (statementText.empty()) return fail(error, origin, number, "the statement " + rules[*statement].value + " has no text");
        rules[*statement].additionalInfo = BVValue(BVDictionary{{"BVPrivacyQueryFormat", BVValue(statementText)}});
        statement.reset();
        statementText.clear();
        return true;
    };
    while (std::getline(lines, raw)) {
        ++number;
        std::string line = BVASCIITrim(raw, kSpaces);
        // '|' lines are tested before comments, so a '|' line is never taken for one. The text
        // after the bar is trimmed and joined with newlines. Example: '| SELECT a' then '| FROM b'
        // gives 'SELECT a' and 'FROM b' on two lines.
        if (!line.empty() && line[0] == '|') {
            if (!statement) return fail(error, origin, number, "a '|' line outside a statement");
            if (!statementText.empty()) statementText += '\n';
            statementText += BVASCIITrim(line.substr(1), kSpaces);
            continue;
        }
        // Blank lines and '#' comments are skipped without closing the current statement.
        if (line.empty() || line[0] == '#') continue;
        if (!finishStatement()) return false;
        size_t colon = line.find(':');
        // The text up to the first space decides the kind of line. A setting such as 'type: black'
        // yields the word 'type:', which matches no rule word and falls through to the colon
        // branch below.
        std::string word = line.substr(0, line.find(' '));
        // Path and regex rules copy the current context, so a 'type:' line must come first.
        if (word == "path" || word == "regex") {
            if (!haveType) return fail(error, origin, number, "a rule before any 'type:' line");
            if (context.itemType == BVItemTypeCacheStructure)
                return fail(error, origin, number, "a cache-structure section holds 'structure' rules only");
            std::string rest = line.substr(word.size());
            // The reason follows the first ' -- ', and both the value before it and the reason
            // after it are trimmed.
            size_t separator = rest.find(" -- ");
            if (separator == std::string::npos || BVASCIITrim(rest.substr(separator + 4), kSpaces).empty())
                return fail(error, origin, number, "the rule has no reason (' -- why')");
            BVRuleRecord rule = context;
            rule.value = BVASCIITrim(rest.substr(0, separator), kSpaces);
            rule.reason = BVASCIITrim(rest.substr(separator + 4), kSpaces);
            rule.isRegex = word == "regex";
            rule.origin = origin + ":" + std::to_string(number);
            if (rule.value.empty()) return fail(error, origin, number, "the rule has no value");
            if (rule.isRegex) {
                // The expression is test-compiled through a throwaway BVItemSet, which is then
                // discarded.
                BVItemSet probe;
                if (!probe.addExpression(rule.value)) return fail(error, origin, number, "the regular expression does not compile");
            }
            rules.push_back(std::move(rule));
            continue;
        }
        if (word == "hash" || word == "extension" || word == "agent" || word == "file") {
            std::string rest = line.substr(word.size());
            size_t separator = rest.find(" -- ");
            if (separator == std::string::npos || BVASCIITrim(rest.substr(separator + 4), kSpaces).empty())
                return fail(error, origin, number, "the rule has no reason (' -- why')");
            // The reason is checked before the section, so a line lacking both reports the missing
            // reason.
            if (!family) return fail(error, origin, number, "a malware rule outside a 'malware:' section");
            std::string message;
            if (!parseMalwareRule(word, BVASCIITrim(rest.substr(0, separator), kSpaces), *family, message))
                return fail(error, origin, number, message);
            continue;
        }
        if (word == "structure") {
            std::string rest = line.substr(word.size());
            size_t separator = rest.find(" -- ");
            if (separator == std::string::npos || BVASCIITrim(rest.substr(separator + 4), kSpaces).empty())
                return fail(error, origin, number, "the structure has no reason (' -- why')");
            if (!haveType || context.itemType != BVItemTypeCacheStructure)
                return fail(error, origin, number, "a structure outside 'type: cache-structure'");
            BVRuleRecord rule = context;
            rule.value = BVASCIITrim(rest.substr(0, separator), kSpaces);
            rule.reason = BVASCIITrim(rest.substr(separator + 4), kSpaces);
            rule.origin = origin + ":" + std::to_string(number);
            BVCacheStructureRule parsed;
            std::string message;
            // The parsed structure serves only as a check. The record keeps the raw text, and its
            // additionalInfo holds the reason.
            if (!BVCacheStructure::parse(rule.value, parsed, message)) return fail(error, origin, number, message);
            rule.additionalInfo = BVValue(BVDictionary{{BVCacheStructure::ReasonKey, BVValue(rule.reason)}});
            rules.push_back(std::move(rule));
            continue;
        }
        if (word == "statement") {
            std::string rest = line.substr(word.size());
            size_t separator = rest.find(" -- ");
            if (separator == std::string::npos || BVASCIITrim(rest.substr(separator + 4), kSpaces).empty())
                return fail(error, origin, number, "the statement has no reason (' -- why')");
            // 11 is 'stored-statement' in the name table above.
            if (!haveType || context.itemType != 11) return fail(error, origin, number, "a statement outside 'type: stored-statement'");
            if (context.bundleID.empty()) return fail(error, origin, number, "a statement outside an 'app:' section");
            BVRuleRecord rule = context;
            rule.value = BVASCIITrim(rest.substr(0, separator), kSpaces);
            rule.reason = BVASCIITrim(rest.substr(separator + 4), kSpaces);
            rule.origin = origin + ":" + std::to_string(number);
            // The key must be a single non-empty word with no space.
            if (rule.value.empty() || rule.value.find(' ') != std::string::npos)
                return fail(error, origin, number, "a statement's key is one word");
            rules.push_back(std::move(rule));
            // The '|' lines that follow attach to this record through its index.
            statement = rules.size() - 1;
            continue;
        }
        if (word == "executable") {
            std::string rest = line.substr(word.size());
            size_t separator = rest.find(" -- ");
            if (separator == std::string::npos || BVASCIITrim(rest.substr(separator + 4), kSpaces).empty())
                return fail(error, origin, number, "the executable has no reason (' -- why')");
            // An executable needs an app section but no 'type:' line, so it may appear before any
            // type.
            if (context.bundleID.empty()) return fail(error, origin, number, "an executable outside an 'app:' section");
            BVRuleRecord executable = context;
            executable.isExecutable = true;
            executable.value = BVASCIITrim(rest.substr(0, separator), kSpaces);
            executable.reason = BVASCIITrim(rest.substr(separator + 4), kSpaces);
            executable.origin = origin + ":" + std::to_string(number);
            if (executable.value.empty()) return fail(error, origin, number, "the executable has no value");
            rules.push_back(std::move(executable));
            continue;
        }
        // Any line that is no rule must be a 'key: value' setting.
        if (colon == std::string::npos) return fail(error, origin, number, "not a rule or a setting: " + line);
        std::string key = BVASCIITrim(line.substr(0, colon), kSpaces), value = BVASCIITrim(line.substr(colon + 1), kSpaces);
        if (key == "type") {
            auto found = kItemTypeNames.find(value);
            if (found == kItemTypeNames.end()) return fail(error, origin, number, "unknown item type " + value);
            context.itemType = found->second;
            haveType = true;
        } else if (key == "scanner") {
            uint64_t scanner = 0;
            if (value == "all") context.scanner = 9223372036854775807ull;
            else if (parseNumber(value, scanner)) context.scanner = scanner;
            else return fail(error, origin, number, "a scanner is 'all' or a number");
        } else if (key == "app") {
            // 'app: none' clears both the name and the bundle, so statements and executables are
            // refused until the next 'app:' line.
            if (value == "none") {
                context.applicationName.clear();
                context.bundleID.clear();
                continue;
            }
            // The line is split at the first '|' only; everything after it is the bundle
            // identifier.
            size_t bar = value.find('|');
            if (bar == std::string::npos) return fail(error, origin, number, "an app is 'Name | bundle.identifier'");
            context.applicationName = BVASCIITrim(value.substr(0, bar), kSpaces);
            context.bundleID = BVASCIITrim(value.substr(bar + 1), kSpaces);
        } else if (key == "malware" || key == "malware-date") {
            // Malware settings fail when no malware source was passed in.
            if (!malware) return fail(error, origin, number, "malware statements are not read here");
            if (key == "malware-date") {
                // The date text is kept as written, without any check.
                malware->updateDate = value;
                continue;
            }
            if (value == "none") {
                // Later malware rules fail until another family begins.
                family = nullptr;
                continue;
            }
            auto p = parts(value);
            if (p.size() != 3 || p[0].empty()) return fail(error, origin, number, "a malware family is 'NAME | TYPE | INFO-LINK'");
            // A new family starts with empty rule lists. Its three parts are the name, the type
            // and the link.
            malware->families.push_back({p[0], p[1], p[2], {}, {}, {}, {}});
            family = &malware->families.back();
        } else if (key == "filetype") {
            uint64_t type = 0;
            // 'filetype: none' clears the file type for the rules after it.
            if (value == "none") context.fileType.reset();
            else if (parseNumber(value, type)) context.fileType = int64_t(type);
            else return fail(error, origin, number, "a filetype is a number or 'none'");
        } else {
            return fail(error, origin, number, "unknown setting " + key);
        }
    }
    // A statement still open at the end of the text is closed here, so an empty final statement
    // also fails.
    return finishStatement();
}

// Each line that is not blank or a comment reads 'filetype N | PATH | DESCRIPTION', or the same
// with 'apptype'. The description is everything after the second bar, so it may contain bars.
// Example: 'apptype 4 | /Library/Widgets/ | System Widget' gives app type 4 with that path and
// description.
bool parseTypes(const std::string& text, const std::string& origin, std::vector<BVTypeRecord>& types, BVError* error) {
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        std::string line = BVASCIITrim(raw, kSpaces);
        if (line.empty() || line[0] == '#') continue;
        std::string word = line.substr(0, line.find(' '));
        // `second` stays npos when there is no first bar, so a single check covers a line with
        // fewer than two bars.
        size_t first = line.find('|'), second = first == std::string::npos ? first : line.find('|', first + 1);
        if ((word != "filetype" && word != "apptype") || second == std::string::npos)
            return fail(error, origin, number, "expected 'filetype|apptype N | PATH | DESCRIPTION'");
        uint64_t type = 0;
        // The type number is the trimmed text between the word and the first bar.
        if (!parseNumber(BVASCIITrim(line.substr(word.size(), first - word.size()), kSpaces), type))
            return fail(error, origin, number, "the type is not a number");
        types.push_back({word == "apptype", int64_t(type), BVASCIITrim(line.substr(first + 1, second - first - 1), kSpaces),
                         BVASCIITrim(line.substr(second + 1), kSpaces)});
    }
    return true;
}

}  // namespace BVRuleSource
