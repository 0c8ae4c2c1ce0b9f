/*
 * Turns language names found in folder names, locale names and user settings into canonical codes
 * and their base codes, and builds the set of base languages the user keeps. canonical() is the
 * shared normaliser: codes pass through it before baseCode() cuts off region, charset and
 * modifier. BVInstalledLocales reads the system's locale list from the locale archive's header and
 * name tables and from the locale folders, and generated() keeps that list for the process.
 * BVAppLangPreferences gathers raw names from the environment or a plist, and its constructor
 * reduces them to the base codes that shouldKeepLanguageWithCode() later matches against.
 */
#include "SystemJunkModule/BVAppLangPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/FileSystem/BVFd.h"

namespace {

// Folder names written as the language's English name, as older bundles have them.
const std::map<std::string, std::string>& namesInWords() {
    // Keys are lower case because canonical() lower-cases the language before looking it up, so a
    // key with a capital letter could never match.
    static const std::map<std::string, std::string> names{
        {"english", "en"},    {"french", "fr"},     {"german", "de"},    {"japanese", "ja"},   {"spanish", "es"},
        {"italian", "it"},    {"dutch", "nl"},      {"portuguese", "pt"}, {"swedish", "sv"},   {"danish", "da"},
        {"finnish", "fi"},    {"norwegian", "nb"},  {"russian", "ru"},   {"polish", "pl"},     {"korean", "ko"},
        {"chinese", "zh"},    {"czech", "cs"},      {"hungarian", "hu"}, {"turkish", "tr"},    {"greek", "el"},
        {"hebrew", "he"},     {"arabic", "ar"},     {"thai", "th"},      {"ukrainian", "uk"},  {"catalan", "ca"},
        {"croatian", "hr"},   {"romanian", "ro"},   {"slovak", "sk"},    {"vietnamese", "vi"}, {"indonesian", "id"},
        {"malay", "ms"},      {"hindi", "hi"},
    };
    return names;
}

// Language then region, "-" between them; the language lower-cased, the short names fixed.
std::string canonical(const std::string& text) {
    // Underscores become dashes first, so "pt_BR" and "pt-BR" split the same way. Only the first
    // dash separates the language from the rest, which is kept as written. Example: "English_GB"
    // becomes "English-GB", "english" maps to "en", and the result is "en-GB".
    std::string code = text;
    for (auto& c : code)
        if (c == '_') c = '-';
    auto dash = code.find('-');
    std::string language = BVASCIILowercase(code.substr(0, dash));
    std::string rest = dash == std::string::npos ? "" : code.substr(dash);
    if (auto found = namesInWords().find(language); found != namesInWords().end()) language = found->second;
    if (language == "ua") language = "uk";
    if (language == "jp") language = "ja";
    return language + rest;
}

}  // namespace

namespace BVLanguageCodes {

std::string baseCode(const std::string& code) {
    // The first of "-", "_", "." or "@" ends the language, and with none of them the whole code is
    // lower-cased. Example: "pt_BR.UTF-8" gives "pt" and "sr@latin" gives "sr". An empty code
    // gives an empty base, which the constructor skips.
    auto end = code.find_first_of("-_.@");
    return BVASCIILowercase(code.substr(0, end));
}

std::string shortLanguageNameFromDirectoryTwoLetters(const std::string& name) {
    // Only the last path component is examined. ".lproj" is searched for in a lower-cased copy,
    // whose positions match the original because ASCII lower-casing keeps the length. Example:
    // ".../Resources/English.lproj" gives the stem "English" and then "en", and "Base.lproj" gives
    // "base". A name without ".lproj" is returned whole, path included, and ".lproj" alone gives
    // an empty string.
    auto slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    auto dot = BVASCIILowercase(last).find(".lproj");
    if (dot == std::string::npos) return name;
    std::string stem = last.substr(0, dot);
    if (stem.empty()) return stem;
    return canonical(stem);
}

std::optional<std::string> localeFolderCode(const std::string& name) {
    // The two portable locale names are returned as they are, without canonical(), so they keep
    // their capitals.
    if (name == "C" || name == "POSIX") return name;
    // language (2 or 3 letters), then optional _REGION, .charset and @modifier
    size_t i = 0;
    while (i < name.size() && BVASCIIIsLower(name[i])) ++i;
    if (i < 2 || i > 3) return std::nullopt;
    // Everything after the language must be a letter, a digit or one of "_@.-", which keeps names
    // with spaces, slashes or other punctuation out.
    for (size_t j = i; j < name.size(); ++j) {
        char c = name[j];
        if (!(BVASCIIIsAlphanumeric(c) || c == '_' || c == '@' || c == '.' || c == '-')) return std::nullopt;
    }
    // The character right after the language must open a region, a charset or a modifier; a dash
    // is allowed later in the name but not there.
    if (i < name.size() && name[i] != '_' && name[i] != '@' && name[i] != '.') return std::nullopt;
    // Everything from the first "." on is dropped before canonicalising. So "pt_BR.UTF-8" yields
    // "pt-BR", "de_DE.utf8@euro" yields "de-DE", and "sr_RS@latin" yields "sr-RS@latin".
    std::string code = canonical(name.substr(0, name.find('.')));
    return code;
}

}  // namespace BVLanguageCodes

namespace BVInstalledLocales {

namespace {

// The header is fourteen 32-bit numbers and each name-table entry is three; the file must start
// with kArchiveMagic in host byte order.
constexpr uint32_t kArchiveMagic = 0xde020109;
constexpr size_t kHeaderBytes = 14 * 4;
constexpr uint64_t kNameEntryBytes = 12;
// Far above any real archive's tables (a few thousand names, some kilobytes of text), so that a
// damaged count cannot make the reader take memory in proportion to the whole file.
constexpr uint64_t kMaximumTableBytes = 16u << 20;

// memcpy reads the number byte by byte, so the offset need not be aligned; callers keep offset + 4
// inside bytes.
uint32_t numberAt(const std::string& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A name as the C library takes it: printable ASCII without a path separator.
bool plausibleName(const std::string& name) {
    // Empty names, "." and ".." are refused. The per-character test also refuses spaces, control
    // characters, 0x7f and every byte above it, whether char is signed or not.
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f && c != '/'; });
}

}  // namespace

std::optional<std::vector<std::string>> archiveNames(uint64_t size, const RangeReader& read) {
    std::string header;
    // A file shorter than the header, or a reader that returns fewer bytes than asked, makes the
    // archive unreadable rather than partly read.
    if (size < kHeaderBytes || !read(0, kHeaderBytes, header) || header.size() != kHeaderBytes) return std::nullopt;
    auto field = [&header](size_t index) { return uint64_t(numberAt(header, index * 4)); };
    if (field(0) != kArchiveMagic) return std::nullopt;
    // The name table's size counts entries; the string table's counts bytes, of which `used` hold names.
    const uint64_t nameTable = field(2), nameSlots = field(4);
    const uint64_t stringTable = field(5), stringsUsed = field(6), stringsSize = field(7);
    // A 32-bit count times 12 cannot overflow 64 bits, so the product is exact before it is
    // compared.
    const uint64_t nameBytes = nameSlots * kNameEntryBytes;
    // Size limits are checked before bounds. A table over kMaximumTableBytes is refused even when
    // the file is large enough, and the used part of the string table may not exceed its declared
    // size.
    if (nameBytes > kMaximumTableBytes || stringsUsed > stringsSize || stringsUsed > kMaximumTableBytes) return std::nullopt;
    // Each check compares the offset with the size, then the length with the remainder, so no sum
    // can overflow. Example: size 1000, nameTable 990 and two slots (24 bytes) fail, because 24
    // exceeds 10.
    if (nameTable > size || nameBytes > size - nameTable) return std::nullopt;
    if (stringTable > size || stringsSize > size - stringTable) return std::nullopt;
    std::string names, strings;
    if (!read(nameTable, size_t(nameBytes), names) || names.size() != nameBytes) return std::nullopt;
    // Only the used part of the string table is read; names that point past it are dropped below.
    if (!read(stringTable, size_t(stringsUsed), strings) || strings.size() != stringsUsed) return std::nullopt;
    std::vector<std::string> found;
    // Each entry holds a hash, a name offset and a record offset; the hash at byte 0 is not
    // needed.
    for (size_t entry = 0; entry < names.size(); entry += kNameEntryBytes) {
        uint64_t nameOffset = numberAt(names, entry + 4), record = numberAt(names, entry + 8);
        if (record == 0) continue;  // an empty slot
        // The name offset is absolute in the file and becomes an index into strings. Example: with
        // stringTable 4096 and stringsUsed 300, nameOffset 4106 gives start 10, while 4396 or
        // anything below 4096 is skipped.
        if (nameOffset < stringTable || nameOffset - stringTable >= stringsUsed) continue;
        size_t start = size_t(nameOffset - stringTable);
        size_t end = strings.find('\0', start);
        if (end == std::string::npos) continue;  // runs past the names
        std::string name = strings.substr(start, end - start);
        // A name that fails plausibleName is dropped alone, without making the whole archive
        // unreadable. Duplicates are kept here and merged by the caller's set.
        if (plausibleName(name)) found.push_back(std::move(name));
    }
    return found;
}

std::optional<std::vector<std::string>> archiveNames(const std::string& bytes) {
    return archiveNames(bytes.size(), [&bytes](uint64_t offset, size_t length, std::string& out) {
        // Bounds are checked by subtraction so that offset + length cannot overflow. An
        // out-of-range request returns false, which archiveNames treats as damage.
        if (offset > bytes.size() || length > bytes.size() - offset) return false;
        out.assign(bytes, size_t(offset), length);
        return true;
    });
}

std::vector<std::string> inFolder(const std::string& folder) {
    // The set gives a sorted, duplicate-free result and keeps "C" and "POSIX" even when nothing
    // else can be read.
    std::set<std::string> names{"C", "POSIX"};
    // The locale folder is the system's own (as /proc is), opened by path as the C library does.
    BVFd directory = BVDirectoryReader::openTrusted(folder);
    if (!directory) return {names.begin(), names.end()};
    // The archive is opened relative to the directory descriptor, so it comes from the folder
    // already opened. A missing archive leaves the folder scan below to supply the names.
    BVFd archive(::openat(directory.get(), "locale-archive", O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Anything other than a regular file, such as a directory or a device, is not read as an
    // archive.
    if (archive && ::fstat(archive.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        int fd = archive.get();
        // Only the header and the two tables are read, never the locale data (megabytes).
        auto read = [fd](uint64_t offset, size_t length, std::string& out) {
            out.assign(length, '\0');
            size_t done = 0;
            // pread is repeated until the full length arrives. An interrupted call is retried,
            // while an error, or end of file (n == 0) before the length is reached, reports
            // failure.
            while (done < length) {
                ssize_t n = ::pread(fd, out.data() + done, length - done, off_t(offset + done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                done += size_t(n);
            }
            return true;
        };
        // A damaged archive is logged and skipped; the folder entries below are still counted.
        if (auto found = archiveNames(uint64_t(st.st_size), read)) names.insert(found->begin(), found->end());
        else BVLogger::warning("The locale archive in " + folder + " could not be read; its locales are not counted");
    }
    BVDirectoryReader reader(directory.get());
    while (auto entry = reader.next()) {
        // Links and DT_UNKNOWN entries are accepted too, since some file systems report no type;
        // the fstatat below decides.
        if (entry->type != DT_DIR && entry->type != DT_LNK && entry->type != DT_UNKNOWN) continue;
        std::string name = entry->name;
        if (!plausibleName(name)) continue;
        // A locale folder has its identification file; some folders hold translations only.
        struct stat identification {};
        // fstatat is called with no flags, so it follows links, and a link to a locale folder
        // passes. Requiring LC_IDENTIFICATION as a regular file separates locale folders from
        // other folders.
        if (::fstatat(directory.get(), (name + "/LC_IDENTIFICATION").c_str(), &identification, 0) == 0 &&
            S_ISREG(identification.st_mode))
            names.insert(name);
    }
    return {names.begin(), names.end()};
}

const std::vector<std::string>& generated() {
    // As a function-local static, the list is built on the first call only, and C++ makes
    // concurrent first calls wait for that single initialisation.
    static const std::vector<std::string> locales = inFolder(kLocaleFolder);
    return locales;
}

}  // namespace BVInstalledLocales

// Each name is canonicalised and then cut to its base. So "English", "en_GB.UTF-8" and "en-US" all
// add "en", and "C.UTF-8" adds "c". Names that give an empty base, such as empty strings, are
// skipped.
BVAppLangPreferences::BVAppLangPreferences(const std::vector<std::string>& userLanguages) {
    for (const auto& language : userLanguages) {
        std::string code = canonical(language);
        std::string base = BVLanguageCodes::baseCode(code);
        if (!base.empty()) kept_.insert(base);
    }
}

BVAppLangPreferences BVAppLangPreferences::fromEnvironment() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string text = list;
        size_t start = 0;
        // LANGUAGE is a colon list, and every piece is taken, including the empty ones from "::"
        // or a trailing colon, which the constructor then drops. Example: "de:fr_FR:" gives "de",
        // "fr_FR" and "".
        while (start <= text.size()) {
            auto colon = text.find(':', start);
            languages.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // All three single-locale variables are added, whichever of them takes precedence, since every
    // listed language is kept.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable)) languages.emplace_back(value);
    const auto& generated = BVInstalledLocales::generated();
    // Every locale generated on the host is added, so its language is kept as well.
    languages.insert(languages.end(), generated.begin(), generated.end());
    return BVAppLangPreferences(languages);
}

BVAppLangPreferences BVAppLangPreferences::fromGlobalPreferences(const std::string& file) {
    BVError error;
    // error is filled only when decoding fails, and it is read below only in that case.
    auto preferences = BVPlistCodec::decodeFile(file, &error);
    std::vector<std::string> languages;
    if (preferences && preferences->isDictionary()) {
        for (const auto& language : (*preferences)["AppleLanguages"].arrayValue())
            if (language.isString()) languages.push_back(language.stringValue());
        // AppleLocale adds the region's language: "en_GB" keeps "en".
        if (auto locale = (*preferences)["AppleLocale"]; locale.isString()) languages.push_back(locale.stringValue());
    }
    // When no usable language is found, whether the file failed or held none, the preferences are
    // unknown rather than an empty kept set.
    if (languages.empty()) {
        BVLogger::warning("The user's languages could not be read from " + file + (preferences ? "" : ": " + error.localizedDescription()));
        return unknown();
    }
    return BVAppLangPreferences(languages);
}

BVAppLangPreferences BVAppLangPreferences::forLayout(const BVPaths& paths) {
    // Every layout other than macos uses the environment.
    if (paths.layout() == BVLayout::macos)
        return fromGlobalPreferences(paths.home() + "/Library/Preferences/.GlobalPreferences.plist");
    return fromEnvironment();
}

BVAppLangPreferences BVAppLangPreferences::unknown() {
    // The empty list gives an empty kept set; known_ set to false is what tells scans to offer
    // nothing.
    BVAppLangPreferences preferences(std::vector<std::string>{});
    preferences.known_ = false;
    return preferences;
}

bool BVAppLangPreferences::shouldKeepLanguageWithCode(const std::string& code) const {
    // The code is canonicalised before its base is taken, so "English", "jp" and "pt_BR" match as
    // "en", "ja" and "pt".
    return kept_.count(BVLanguageCodes::baseCode(canonical(code))) != 0;
}

bool BVAppLangPreferences::isProtectedISOCode(const std::string& code) const {
    // The base is taken without canonical(), so the code must already be in short form. "en-GB",
    // "C", "POSIX.UTF-8" and "Base" match, while "English" gives "english" and does not.
    std::string base = BVLanguageCodes::baseCode(code);
    return base == "en" || base == "c" || base == "posix" || base == "base";
}
