/*
 * Looks up localised texts in string tables compiled into the program and fills "%@" placeholders.
 * BVLocalizedString asks BVBuiltInStringTable for a table's text only on the first lookup of that
 * table. It parses the text with BVParseStringTable and caches the map under a mutex, so later
 * lookups are map searches. The parser is a small scanner: readQuoted reads one quoted string, and
 * skipSpaceAndComments steps over whitespace and comments between tokens.
 */
#include "Foundation/Core/BVLocalizedStrings.h"

#include <map>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVThreadSafety.h"

// The tables compiled into a program: the generated BVStringTables library defines this; a
// program that does not link it has no tables and gets every fallback.
__attribute__((weak)) const char* BVBuiltInStringTable(const std::string&) { return nullptr; }

namespace {

// Reads a quoted string starting at text[i] == '"'; answers false when unterminated.
bool readQuoted(const std::string& text, size_t& i, std::string& out) {
    out.clear();
    // Starts past the opening quote and leaves i just after the closing one, so the caller
    // continues from there.
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            continue;
        }
        out += c;
    }
    return false;
}

void skipSpaceAndComments(const std::string& text, size_t& i) {
    while (i < text.size()) {
        if (BVASCIIIsSpace(text[i])) {
            ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else {
            return;
        }
    }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> BVParseStringTable(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    for (;;) {
        skipSpaceAndComments(text, i);
        // Parsing stops at the first text that is not a well-formed "key" = "value" pair and
        // answers the pairs read so far. For example, "a" = "b"; "c" "d" gives only (a, b).
        if (i >= text.size() || text[i] != '"') break;
        std::string key, value;
        if (!readQuoted(text, i, key)) break;
        skipSpaceAndComments(text, i);
        if (i >= text.size() || text[i] != '=') break;
        ++i;
        skipSpaceAndComments(text, i);
        if (i >= text.size() || text[i] != '"' || !readQuoted(text, i, value)) break;
        skipSpaceAndComments(text, i);
        // The ";" after a pair is optional.
        if (i < text.size() && text[i] == ';') ++i;
        out.emplace_back(std::move(key), std::move(value));
    }
    return out;
}

std::string BVLocalizedString(const std::string& table, const std::string& key, const std::string& fallback) {
    static BVMutex mutex;
    static std::map<std::string, std::map<std::string, std::string>> tables;
    BVLockGuard lock(mutex);
    auto it = tables.find(table);
    if (it == tables.end()) {
        std::map<std::string, std::string> parsed;
        if (const char* text = BVBuiltInStringTable(table))
            for (auto& [k, v] : BVParseStringTable(text)) parsed[k] = v;
        // A missing or empty table is cached as an empty map, so it is not asked for again and
        // every key in it gets the fallback.
        it = tables.emplace(table, std::move(parsed)).first;
    }
    auto entry = it->second.find(key);
    return entry == it->second.end() ? fallback : entry->second;
}

std::string BVFormatLocalized(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // Example: "Cannot open %@ (%@)" with the single argument "x" gives "Cannot open x ()". A
        // "%@" past the last argument is dropped, extra arguments are ignored, and a lone "%" is
        // copied as is.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next < arguments.size()) out += arguments[next++];
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}
