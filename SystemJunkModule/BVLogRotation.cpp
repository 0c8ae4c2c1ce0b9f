/*
 * Decides from a file name alone whether the file is a rotated log copy. isRotatedName first
 * accepts names ending in a compression or ".old" suffix. Failing that, it defers to two parsers:
 * endsInRotationNumber looks for a short numeric last extension, and endsInDate looks for a dash
 * followed by a date-shaped digit run. Nothing is stored between calls.
 */
#include "SystemJunkModule/BVLogRotation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "Foundation/Core/BVASCIICase.h"

namespace {

// Compares from the end, ignoring ASCII case, so "ERR.GZ" matches ".gz". A suffix longer than the
// text never matches.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                      [](char a, char b) { return BVASCIIToLower(a) == BVASCIIToLower(b); });
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The number of digits at the end of `text`.
size_t trailingDigits(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[text.size() - 1 - n]))) ++n;
    return n;
}

bool endsInRotationNumber(std::string_view name) {
    auto dot = name.rfind('.');
    // The part after the last dot must be one to four digits, and that dot must not be the first
    // character. So "syslog.1" passes, while ".1", "syslog." and "syslog.12345" fail.
    if (dot == std::string_view::npos || dot == 0 || !allDigits(name.substr(dot + 1)) || name.size() - dot - 1 > 4) return false;
    std::string_view rest = name.substr(0, dot);
    // "log.192.168.1.5" names a host, not the fifth copy of "log.192.168.1".
    auto restDot = rest.rfind('.');
    return !(restDot != std::string_view::npos && allDigits(rest.substr(restDot + 1)));
}

bool endsInDate(std::string_view name) {
    if (endsWith(name, ".log")) name.remove_suffix(4);
    size_t digits = trailingDigits(name);
    // Needs 8 to 14 trailing digits with a dash right before them, after any ".log" is stripped.
    // Only the first eight digits are checked, as year, month and day.
    if (digits < 8 || digits > 14 || name.size() <= digits || name[name.size() - digits - 1] != '-') return false;
    std::string_view date = name.substr(name.size() - digits, 8);
    int month = (date[4] - '0') * 10 + (date[5] - '0');
    int day = (date[6] - '0') * 10 + (date[7] - '0');
    // The year check is a two-character string comparison, so any run starting "19" or higher
    // passes. Month must be 01 to 12 and day 01 to 31.
    return date.substr(0, 2) >= "19" && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

bool BVLogRotation::isRotatedName(const std::string& name) {
    static constexpr std::array<std::string_view, 6> kFinished{".gz", ".xz", ".bz2", ".zst", ".lz4", ".old"};
    for (auto suffix : kFinished)
        if (name.size() > suffix.size() && endsWith(name, suffix)) return true;
    return endsInRotationNumber(name) || endsInDate(name);
}
