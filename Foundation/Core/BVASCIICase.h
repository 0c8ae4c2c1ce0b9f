// ASCII-only text helpers for identifiers, names and the lines of configuration files: case
// folding, classification and trimming. Other bytes, UTF-8 included, pass unchanged and are
// never letters or spaces, whatever locale the process runs in (the C library's tolower and
// isspace follow the locale: in a Turkish one, "I" lowers to a byte that is not "i").
#pragma once

#include <string>
#include <string_view>

constexpr char BVASCIIToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char BVASCIIToUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr bool BVASCIIIsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool BVASCIIIsLetter(char c) { return BVASCIIIsLower(BVASCIIToLower(c)); }
constexpr bool BVASCIIIsAlphanumeric(char c) { return BVASCIIIsLetter(c) || (c >= '0' && c <= '9'); }

// What the C locale's isspace takes: space, tab, newline, vertical tab, form feed, return.
inline constexpr std::string_view kBVASCIISpaces = " \t\n\v\f\r";
constexpr bool BVASCIIIsSpace(char c) { return kBVASCIISpaces.find(c) != std::string_view::npos; }

inline std::string BVASCIILowercase(std::string text) {
    for (auto& c : text) c = BVASCIIToLower(c);
    return text;
}

inline std::string BVASCIIUppercase(std::string text) {
    for (auto& c : text) c = BVASCIIToUpper(c);
    return text;
}

// `text` without the `spaces` it starts and ends with (a file format names its own: a desktop
// entry's are space and tab).
inline std::string BVASCIITrim(std::string_view text, std::string_view spaces = kBVASCIISpaces) {
    size_t begin = text.find_first_not_of(spaces);
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(spaces) - begin + 1));
}
