// Language files: codes from folder names, the languages the user keeps, the system's and the
// applications' translations on linux fixtures (grouped by language, never preselected) and on
// macos fixtures (".lproj" folders of bundles, preselected, code seals respected); the system's
// generated locales read from the locale archive and folders, damaged archives included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/Core/BVSystemVersion.h"
#include "KnowledgeBase/BVIgnoreItemInfo.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "SystemJunkModule/BVApplicationLanguagesScanTask.h"
#include "SystemJunkModule/BVSystemLanguagesScanTask.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

TEST(BVLanguageCodes, FolderNamesGiveCodes) {
    struct Case {
        const char* name;
        const char* code;
    };
    // Old names such as "ua", "jp", "English" and "German" give standard codes, and an underscore
    // becomes a hyphen. A leading path and the case of the suffix do not matter. An unknown name
    // comes back lower-cased without its suffix, and a name without ".lproj" comes back unchanged.
    for (const Case& c : std::vector<Case>{{"ua.lproj", "uk"},
                                           {"jp.lproj", "ja"},
                                           {"English.lproj", "en"},
                                           {"German.lproj", "de"},
                                           {"pt_BR.lproj", "pt-BR"},
                                           {"zh-Hans.lproj", "zh-Hans"},
                                           {"/Apps/A.app/Contents/Resources/fr.LPROJ", "fr"},
                                           {"Klingon.lproj", "klingon"},  // nothing known: the text itself
                                           {"notes.txt", "notes.txt"}}) {
        EXPECT_EQ(BVLanguageCodes::shortLanguageNameFromDirectoryTwoLetters(c.name), c.code) << c.name;
    }
    struct Folder {
        const char* name;
        std::optional<std::string> code;
    };
    // In locale folder names, a codeset after a dot is dropped ("zh_CN.GB2312" gives "zh-CN"), a
    // modifier after '@' stays, and "C" counts. Manual sections, LC_ folders, plain files such as
    // locale.alias and a one-letter name give no code.
    for (const Folder& f : std::vector<Folder>{{"de", "de"},
                                               {"pt_BR", "pt-BR"},
                                               {"sr@latin", "sr@latin"},
                                               {"ast", "ast"},
                                               {"zh_CN.GB2312", "zh-CN"},
                                               {"C", "C"},
                                               {"man1", std::nullopt},
                                               {"locale.alias", std::nullopt},
                                               {"LC_MESSAGES", std::nullopt},
                                               {"x", std::nullopt}}) {
        EXPECT_EQ(BVLanguageCodes::localeFolderCode(f.name), f.code) << f.name;
    }
}

TEST(BVAppLangPreferences, KeepsTheUsersBaseLanguagesAndAlwaysEnglish) {
    // Only the base code of each preferred locale counts: "de_DE.UTF-8" keeps every German
    // variant, and "pt" keeps "pt-BR".
    BVAppLangPreferences preferences({"de_DE.UTF-8", "pt", "C.UTF-8"});
    for (const char* kept : {"de", "de-AT", "de_CH", "pt-BR", "pt"}) EXPECT_TRUE(preferences.shouldKeepLanguageWithCode(kept)) << kept;
    for (const char* gone : {"fr", "es-ES", "sr@latin"}) EXPECT_FALSE(preferences.shouldKeepLanguageWithCode(gone)) << gone;
    // English in any form, C and POSIX are protected whatever the preferences say. German is kept
    // only through the preferences and is not protected.
    for (const char* never : {"en", "en-GB", "en@quot", "C", "POSIX"}) EXPECT_TRUE(preferences.isProtectedISOCode(never)) << never;
    EXPECT_FALSE(preferences.isProtectedISOCode("de"));

    // The environment's languages: LANGUAGE's list, then the locale variables.
    ::setenv("LANGUAGE", "fr_CA:nl", 1);
    ::setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    auto fromEnvironment = BVAppLangPreferences::fromEnvironment();
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_MESSAGES");
    for (const char* kept : {"fr", "nl", "ja"}) EXPECT_TRUE(fromEnvironment.keptBaseCodes().count(kept)) << kept;
}

namespace {

// A locale archive as the C library writes one: header, name table (with empty slots between
// the names), string table, and a stand-in record area the name entries point into.
struct ArchiveLayout {
    std::vector<std::string> names;
    uint32_t slots = 0;  // name-table entries; twice the names when 0
};

// Numbers are copied in the host's byte order with memcpy, which works at any offset, aligned or
// not.
void putNumber(std::string& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, sizeof value); }
uint32_t getNumber(const std::string& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Header fields by index: 0 magic, 2 name table offset, 4 its entries, 5 string table offset,
// 6 its bytes used, 7 its size, 8 record table offset.
constexpr size_t kNameTableField = 2 * 4, kNameSlotsField = 4 * 4, kStringTableField = 5 * 4, kStringsUsedField = 6 * 4,
                 kStringsSizeField = 7 * 4;

// Lays out the archive: a 56-byte header of fourteen 32-bit words, then the name table of 12-byte
// entries, then the string table, then 64 zero bytes of records per name plus 64. With the four
// names of the first test there are 9 slots, strings start at 56 + 108 = 164, 40 bytes of strings
// sit in a 56-byte table, records start at 220, and the file is 220 + 256 + 64 = 540 bytes.
std::string localeArchive(const ArchiveLayout& layout) {
    // When no slot count is given, there are 2n + 1 slots: 4 names give 9.
    uint32_t slots = layout.slots ? layout.slots : uint32_t(layout.names.size() * 2 + 1);
    std::string strings;
    std::vector<uint32_t> offsets;
    const uint32_t nameTable = 56, stringTable = nameTable + slots * 12;
    for (const auto& name : layout.names) {
        offsets.push_back(stringTable + uint32_t(strings.size()));
        strings += name;
        strings += '\0';
    }
    const uint32_t stringsSize = uint32_t(strings.size()) + 16;  // room left, as the C library keeps
    const uint32_t records = stringTable + stringsSize;
    std::string bytes(records + 64 * layout.names.size() + 64, '\0');
    uint32_t header[14] = {0xde020109, 1, nameTable, uint32_t(layout.names.size()), slots, stringTable, uint32_t(strings.size()),
                           stringsSize, records, uint32_t(layout.names.size()), uint32_t(layout.names.size() + 4), 0, 0, 0};
    for (size_t i = 0; i < 14; ++i) putNumber(bytes, i * 4, header[i]);
    for (size_t i = 0; i < layout.names.size(); ++i) {
        // Name i goes to slot 2i + 1, so slot 0 and every even slot stay all zero. Each entry
        // holds a nonzero value distinct for each name, the name's offset in the file, and its
        // record's offset. For i = 0 the entry starts at 56 + 12 = 68.
        size_t entry = nameTable + (i * 2 + 1) * 12;  // every other slot is empty
        putNumber(bytes, entry, uint32_t(0x9e3779b9u * (i + 1)));
        putNumber(bytes, entry + 4, offsets[i]);
        putNumber(bytes, entry + 8, records + uint32_t(i) * 64);
    }
    // The names, each ending in NUL, go at the start of the string table; the 16 bytes after them
    // stay zero.
    bytes.replace(stringTable, strings.size(), strings);
    return bytes;
}

// Name lists are compared sorted, so the order the reader returns them in does not matter.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(BVInstalledLocales, ReadsTheNamesOfAnArchiveAndNothingFromADamagedOne) {
    const std::vector<std::string> names{"de_DE.utf8", "en_US.utf8", "pt_BR", "sr_RS@latin"};
    const std::string good = localeArchive({names});
    ASSERT_EQ(BVInstalledLocales::archiveNames(good).has_value(), true);
    EXPECT_EQ(sorted(*BVInstalledLocales::archiveNames(good)), names);

    // Damage that leaves no trustworthy table: the archive gives nothing.
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    // Each damage here breaks the header or a table bound, and the whole archive must be refused
    // rather than partly read. For the test archive, "cut before the string table ends" leaves 164
    // + 4 = 168 bytes. "name entries past the end" sets the count to 540 / 12 = 45 entries, whose
    // table starting at 56 would end past the file.
    const std::vector<Damage> unreadable{
        {"empty", [](std::string& b) { b.clear(); }},
        {"shorter than the header", [](std::string& b) { b.resize(40); }},
        {"not an archive", [](std::string& b) { putNumber(b, 0, 0x090102de); }},
        {"cut before the string table ends", [](std::string& b) { b.resize(getNumber(b, kStringTableField) + 4); }},
        {"name table past the end", [](std::string& b) { putNumber(b, kNameTableField, uint32_t(b.size()) - 8); }},
        {"name table offset at the limit", [](std::string& b) { putNumber(b, kNameTableField, 0xffffffffu); }},
        {"name entries beyond any file", [](std::string& b) { putNumber(b, kNameSlotsField, 0xffffffffu); }},
        {"name entries past the end", [](std::string& b) { putNumber(b, kNameSlotsField, uint32_t(b.size() / 12)); }},
        {"string table past the end", [](std::string& b) { putNumber(b, kStringTableField, uint32_t(b.size())); }},
        {"string table offset at the limit", [](std::string& b) { putNumber(b, kStringTableField, 0xfffffff0u); }},
        {"more strings used than the table holds", [](std::string& b) { putNumber(b, kStringsUsedField, getNumber(b, kStringsSizeField) + 1); }},
        {"string table larger than the file", [](std::string& b) { putNumber(b, kStringsSizeField, 0xffffffffu); }},
    };
    for (const auto& damage : unreadable) {
        std::string bytes = good;
        damage.apply(bytes);
        EXPECT_FALSE(BVInstalledLocales::archiveNames(bytes).has_value()) << damage.what;
    }

    // Damage to one entry: that name is left out, the others are read.
    auto entryOf = [&good](size_t index) { return size_t(getNumber(good, kNameTableField)) + (index * 2 + 1) * 12; };
    // Each damage spoils only entry 0. It puts the name offset before or past the used strings,
    // sets the record offset to 0 (which marks a slot as empty), or makes the name text empty or
    // gives it a '/' or a control character.
    const std::vector<Damage> oneNameLost{
        {"name before the string table", [&](std::string& b) { putNumber(b, entryOf(0) + 4, 3); }},
        {"name after the used strings", [&](std::string& b) { putNumber(b, entryOf(0) + 4, getNumber(b, kStringTableField) + getNumber(b, kStringsUsedField)); }},
        {"name offset at the limit", [&](std::string& b) { putNumber(b, entryOf(0) + 4, 0xffffffffu); }},
        {"no record (an empty slot)", [&](std::string& b) { putNumber(b, entryOf(0) + 8, 0); }},
        {"a path separator in the name", [&](std::string& b) { b[getNumber(b, entryOf(0) + 4) + 2] = '/'; }},
        {"a control character in the name", [&](std::string& b) { b[getNumber(b, entryOf(0) + 4)] = '\n'; }},
        {"an empty name", [&](std::string& b) { b[getNumber(b, entryOf(0) + 4)] = '\0'; }},
    };
    for (const auto& damage : oneNameLost) {
        std::string bytes = good;
        damage.apply(bytes);
        auto found = BVInstalledLocales::archiveNames(bytes);
        ASSERT_TRUE(found.has_value()) << damage.what;
        EXPECT_EQ(sorted(*found), std::vector<std::string>(names.begin() + 1, names.end())) << damage.what;
    }
    // The last name's end is cut off: it runs past the used strings and is left out.
    std::string unended = good;
    // With one used byte fewer, the last name's NUL falls outside the used strings. So
    // "sr_RS@latin", written last and also last when sorted, is the name dropped.
    putNumber(unended, kStringsUsedField, getNumber(good, kStringsUsedField) - 1);
    auto found = BVInstalledLocales::archiveNames(unended);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(sorted(*found), std::vector<std::string>(names.begin(), names.end() - 1));
}

// Random damage (flipped bytes, header and entry numbers set to edge values, cut files): the
// reader never reads outside the bytes it was given and names only text that is in them.
TEST(BVInstalledLocales, RandomlyDamagedArchivesAreReadSafely) {
    // The fixed seed makes the 20000 rounds the same on every run, so a failure can be reproduced.
    const std::string good = localeArchive({{"C.utf8", "de_AT.utf8", "ja_JP.eucjp", "zh_TW", "uk_UA.koi8u", "ca_ES@valencia"}});
    std::mt19937 random(20261213);
    // The edge values sit next to the 12-byte entry size and the 56-byte header, at the sign bit,
    // near the 32-bit limit, and at the file's own length.
    const uint32_t edges[] = {0, 1, 11, 12, 55, 56, 0x7fffffff, 0x80000000u, 0xfffffff4u, 0xffffffffu, uint32_t(good.size())};
    int readable = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        // Each round makes one to four changes: a random byte, a header word set to an edge value,
        // or any 4-byte-aligned word set to a random number.
        int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c) {
            switch (random() % 3) {
            case 0: bytes[random() % bytes.size()] = char(random() & 0xff); break;
            case 1: putNumber(bytes, (random() % 14) * 4, edges[random() % std::size(edges)]); break;
            default: putNumber(bytes, (random() % (bytes.size() / 4)) * 4, uint32_t(random())); break;
            }
        }
        // One round in four also cuts the file to a random length below its size, zero included.
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());  // cut, perhaps inside the header
        auto names = BVInstalledLocales::archiveNames(bytes);
        if (!names) continue;
        ++readable;
        for (const auto& name : *names) {
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(name.find('/'), std::string::npos) << name;
            // A name must appear in the input followed by NUL, which shows the reader named only
            // text found within the given bytes.
            EXPECT_NE(bytes.find(name + '\0'), std::string::npos) << name;
        }
    }
    EXPECT_GT(readable, 1000);  // the damage did not always land in the header
}

TEST(BVInstalledLocales, ListsTheArchiveAndTheLocaleFoldersWithCAndPOSIX) {
    BVTemporaryFolder folder;
    ASSERT_TRUE(BVFileIO::writeFileAtomically(folder / "locale-archive", localeArchive({{"fr_FR.utf8", "en_GB.utf8"}})));
    folder.file("de_DE.utf8/LC_IDENTIFICATION", 100);
    folder.file("de_DE.utf8/LC_CTYPE", 100);
    folder.file("translations/LC_MESSAGES/x.mo", 10);  // no locale: translations only
    folder.folder("nl_NL/LC_IDENTIFICATION");         // not a file
    folder.file("C.utf8/LC_IDENTIFICATION", 10);
    folder.file("stray-file", 10);
    folder.symlink("de_DE", "de_DE.utf8");  // a link to a locale folder is a locale
    // inFolder lists the archive's names and each folder, or link to one, that holds an
    // LC_IDENTIFICATION file; it always adds C and POSIX and sorts the result. nl_NL is left out
    // because its LC_IDENTIFICATION is a folder. translations has no such file at its top and is
    // left out, as is stray-file.
    EXPECT_EQ(BVInstalledLocales::inFolder(folder.path()),
              (std::vector<std::string>{"C", "C.utf8", "POSIX", "de_DE", "de_DE.utf8", "en_GB.utf8", "fr_FR.utf8"}));

    // A damaged archive takes only its own names away.
    ASSERT_TRUE(BVFileIO::writeFileAtomically(folder / "locale-archive", std::string(300, '\x7f')));
    EXPECT_EQ(BVInstalledLocales::inFolder(folder.path()), (std::vector<std::string>{"C", "C.utf8", "POSIX", "de_DE", "de_DE.utf8"}));
    // A missing folder still gives C and POSIX.
    EXPECT_EQ(BVInstalledLocales::inFolder(folder / "missing"), (std::vector<std::string>{"C", "POSIX"}));
}

// An archive the C library's own tool writes, when it is on this host: the same names as the
// tool lists (two locales, each under its full and its short name).
TEST(BVInstalledLocales, ReadsAnArchiveTheLocaleCompilerWrote) {
    if (::access("/usr/bin/localedef", X_OK) != 0 || ::access("/usr/share/i18n/locales/de_DE", R_OK) != 0 ||
        ::access("/usr/share/i18n/locales/fr_FR", R_OK) != 0)
        GTEST_SKIP() << "no locale compiler or locale sources on this host";
    BVTemporaryFolder prefix;
    std::string folder = prefix.folder("usr/lib/locale");
    // Runs a shell command and returns its standard output, with standard error dropped. A failed
    // start gives an empty string, and failures of the commands themselves are caught only by the
    // size check below.
    auto run = [](const std::string& command) {
        std::string output;
        FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe) return output;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
        return output;
    };
    // --prefix makes localedef write its archive under the temporary folder, at usr/lib/locale,
    // which is the folder read below, instead of the system's.
    std::string compile = "/usr/bin/localedef --prefix='" + prefix.path() + "' ";
    run(compile + "-i de_DE -f ISO-8859-1 de_DE");
    run(compile + "-i fr_FR -f ISO-8859-15 fr_FR@euro");
    std::set<std::string> listed{"C", "POSIX"};
    std::string text = run(compile + "--list-archive");
    // Splits the listing into lines. Taking the smaller of the newline position and the length
    // also ends a last line that has no newline, and empty lines are skipped.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        if (end > start) listed.insert(text.substr(start, end - start));
    }
    // At least four: C and POSIX, added above, plus at least two names from the compiled locales.
    ASSERT_GE(listed.size(), 4u) << text;  // the tool made the archive
    auto found = BVInstalledLocales::inFolder(folder);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), listed);
}

// What this host's `locale -a` lists, when the program is there: the same set of names.
TEST(BVInstalledLocales, AgreesWithTheLocaleProgramOfThisHost) {
    std::string program;
    for (const char* candidate : {"/usr/bin/locale", "/bin/locale"})
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    if (program.empty()) GTEST_SKIP() << "no locale program on this host";
    std::string listed;
    FILE* pipe = ::popen((program + " -a 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) listed.append(buffer, n);
    // A nonzero exit status from the program fails the test and prints what the program wrote.
    ASSERT_EQ(::pclose(pipe), 0) << listed;
    std::set<std::string> expected;
    size_t start = 0;
    while (start < listed.size()) {
        size_t end = listed.find('\n', start);
        if (end == std::string::npos) end = listed.size();
        if (end > start) expected.insert(listed.substr(start, end - start));
        start = end + 1;
    }
    // Both lists are compared as sets, so order and duplicate names do not matter.
    const auto& generated = BVInstalledLocales::generated();
    EXPECT_EQ(std::set<std::string>(generated.begin(), generated.end()), expected);
    EXPECT_EQ(&BVInstalledLocales::generated(), &generated);  // read once
}

namespace {

// Every entity is preselected on macos and none on linux.
std::vector<std::string> languageSummary(const BVScanResultPtr& result, const std::string& root, bool preselected = false) {
    std::vector<std::string> summary;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) {
        auto language = std::dynamic_pointer_cast<BVLocalizationLanguageModel>(item);
        std::string line = language ? language->languageISOCode() + ":" : "?";
        for (const auto& file : language ? language->files() : std::vector<BVEntityPtr>{}) {
            std::string path = BVEntityPath(file);
            line += ' ';
            line += path.substr(path.compare(0, root.size(), root) == 0 ? root.size() : 0);
            EXPECT_EQ(file->autoselected(), preselected) << path;
        }
        EXPECT_EQ(item->autoselected(), preselected) << line;
        summary.push_back(line);
    }
    return summary;
}

}  // namespace

TEST(BVSystemLanguagesScanTask, OffersTheSystemsOtherLanguagesGroupedByLanguage) {
    BVJunkFixture f;
    auto& folder = f.kb.folder;
    for (const char* file : {"root/usr/share/locale/de/LC_MESSAGES/coreutils.mo", "root/usr/share/locale/de_AT/LC_MESSAGES/a.mo",
                             "root/usr/share/locale/fr/LC_MESSAGES/coreutils.mo", "root/usr/share/locale/pt_BR/LC_MESSAGES/a.mo",
                             "root/usr/share/locale/en_GB/LC_MESSAGES/a.mo", "root/usr/share/locale/en@quot/LC_MESSAGES/a.mo",
                             "root/usr/share/man/fr/man1/ls.1.gz", "root/usr/share/man/man1/ls.1.gz",
                             "root/usr/share/man/pt_BR/man1/ls.1.gz", "root/usr/share/help/C/gnome-help/index.page",
                             "root/usr/share/help/fr/gnome-help/index.page"})
        folder.file(file, 3000);
    folder.file("root/usr/share/locale/locale.alias", 3000);
    // A new task is made for each scan, so changes to the ignore list between scans are seen.
    auto scan = [&](std::vector<std::string> languages) {
        BVSystemLanguagesScanTask task(f.environment().paths, BVTestFileManager(),
                                       f.handle(BVScannerSystemLocalizations), BVAppLangPreferences(languages), nullptr);
        return task.scan();
    };
    std::string share = f.root() + "/usr/share/";
    auto result = scan({"de_DE.UTF-8"});
    // The user keeps German, so de and de_AT stay, and en_GB, en@quot and help/C are protected.
    // locale.alias is a file and man1 gives no code. French is gathered from locale, man and help,
    // and pt-BR from locale and man.
    EXPECT_EQ(languageSummary(result, share),
              (std::vector<std::string>{"fr: locale/fr man/fr help/fr", "pt-BR: locale/pt_BR man/pt_BR"}));
    // Linux languages are never preselected, so nothing is selected.
    EXPECT_EQ(result->selectedSize(), 0u);

    // A language on the ignore list is hidden, and so is a folder on it.
    auto kb = f.handle(BVScannerSystemLocalizations);
    // One ignore item names a language code and the other a folder path. The folder item hides
    // only that folder, so the language's other folders are still offered.
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("pt-BR")));
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo(share + "help/fr")));
    EXPECT_EQ(languageSummary(scan({"de"}), share), (std::vector<std::string>{"fr: locale/fr man/fr"}));

    // Removing a language removes its folders and nothing of the languages kept.
    auto french = scan({"de"})->items()->at(0);
    auto remover = BVTestRemover(f.environment().paths);
    auto removal = french->remove(*remover);
    EXPECT_GT(removal->size(), 0u);
    auto fm = BVTestFileManager();
    EXPECT_FALSE(fm->fileExistsAtPath(share + "locale/fr"));
    EXPECT_FALSE(fm->fileExistsAtPath(share + "man/fr"));
    EXPECT_TRUE(fm->fileExistsAtPath(share + "help/fr"));  // ignored: not offered, not removed
    EXPECT_TRUE(fm->fileExistsAtPath(share + "locale/de/LC_MESSAGES/coreutils.mo"));
    EXPECT_TRUE(fm->fileExistsAtPath(share + "man/man1/ls.1.gz"));
}

namespace {

// "code: application=folder folder" per language of an application languages result.
// Every entity is preselected on macos and none on linux.
std::vector<std::string> applicationSummary(const BVScanResultPtr& result, const std::string& base, bool preselected = false) {
    std::vector<std::string> summary;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) {
        auto language = std::dynamic_pointer_cast<BVApplicationLanguageModel>(item);
        if (!language) return {"?"};
        std::string line = language->languageISOCode() + ":";
        EXPECT_EQ(language->autoselected(), preselected) << line;
        for (const auto& entity : language->applications()) {
            auto application = std::dynamic_pointer_cast<BVLocalizedApplicationFilesModel>(entity);
            line += " " + application->applicationInfo()->name() + "=";
            EXPECT_EQ(application->autoselected(), preselected) << line;
            for (const auto& file : application->files()) {
                std::string path = BVEntityPath(file);
                EXPECT_EQ(file->autoselected(), preselected) << path;
                line += ' ';
                line += path.substr(path.compare(0, base.size(), base) == 0 ? base.size() : 0);
            }
        }
        summary.push_back(line);
    }
    return summary;
}

}  // namespace

TEST(BVApplicationLanguagesScanTask, GroupsByLanguageThenApplicationAndNeverTakesEveryTranslation) {
    BVJunkFixture f;
    auto& folder = f.kb.folder;
    for (const char* file : {// an extracted image: English, German, French, Spanish
                             "home/Applications/Editor/usr/share/locale/en/LC_MESSAGES/editor.mo",
                             "home/Applications/Editor/usr/share/locale/de/LC_MESSAGES/editor.mo",
                             "home/Applications/Editor/usr/share/locale/fr/LC_MESSAGES/editor.mo",
                             "home/Applications/Editor/usr/share/locale/es_ES/LC_MESSAGES/editor.mo",
                             // a bundled tool with no English: every one of its translations would go
                             "home/Applications/Editor/lib/helper/locale/fr/LC_MESSAGES/helper.mo",
                             "home/Applications/Editor/lib/helper/locale/es/LC_MESSAGES/helper.mo",
                             // a vendor's bundle in /opt
                             "root/opt/viewer/share/locale/C/LC_MESSAGES/viewer.mo",
                             "root/opt/viewer/share/locale/fr/LC_MESSAGES/viewer.mo",
                             "root/opt/viewer/share/locale/de_AT/LC_MESSAGES/viewer.mo",
                             // too deep to be an application's own locale folder
                             "root/opt/viewer/a/b/c/d/e/f/locale/fr/x.mo",
                             "root/opt/viewer/a/b/c/d/e/f/locale/en/x.mo"})
        folder.file(file, 3000);
    folder.symlink("home/Applications/Linked", folder / "root/opt/viewer");  // a link is not an application
    auto scan = [&] {
        BVApplicationLanguagesScanTask task(f.environment().paths, std::make_shared<BVBundleSystemInfo>(f.environment().paths, BVTestFileManager()),
                                            BVTestFileManager(),
                                            f.handle(BVScannerApplicationLocalizations), BVAppLangPreferences({"de_DE.UTF-8"}), nullptr);
        return task.scan();
    };
    std::string base = folder.path() + "/";
    // The editor keeps en, which is protected, and de, which the user reads; it offers fr and
    // es_ES as es-ES. The helper has no English and would lose every translation, so all of them
    // stay. The viewer keeps C and de_AT and offers fr. Folders below a/b/c/d/e/f are never
    // reached, and the Linked link is not read as a second viewer.
    EXPECT_EQ(applicationSummary(scan(), base),
              (std::vector<std::string>{"es-ES: Editor= home/Applications/Editor/usr/share/locale/es_ES",
                                        "fr: Editor= home/Applications/Editor/usr/share/locale/fr viewer= root/opt/viewer/share/locale/fr"}));

    // Ignored for one application, a language is still offered for the others; ignored for
    // any application, it is gone everywhere.
    auto kb = f.handle(BVScannerApplicationLocalizations);
    // An ignore item of the form code-application hides that language for one application;
    // code-ANY hides it for every application.
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("fr-Editor")));
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("es-ES-ANY")));
    EXPECT_EQ(applicationSummary(scan(), base), (std::vector<std::string>{"fr: viewer= root/opt/viewer/share/locale/fr"}));
}

namespace {

// The user's global preferences on a macos fixture: the preferred languages and the region.
void writeGlobalPreferences(const BVJunkFixture& f, std::vector<std::string> languages, const std::string& locale) {
    BVArray list;
    for (const auto& language : languages) list.push_back(BVValue(language));
    std::string file = f.home() + "/Library/Preferences/.GlobalPreferences.plist";
    ASSERT_TRUE(BVFileIO::createDirectories(BVFileIO::parentPath(file)));
    ASSERT_TRUE(BVPlistCodec::encodeToFile(BVValue(BVDictionary{{"AppleLanguages", BVValue(list)}, {"AppleLocale", BVValue(locale)}}),
                                           file, BVPlistCodec::Format::Binary));
}

void writeBundle(const BVJunkFixture& f, const std::string& bundle, const std::string& identifier) {
    // A bundle here is only a folder whose Contents/Info.plist names an identifier, which is what
    // the ignore item below refers to.
    ASSERT_TRUE(BVFileIO::createDirectories(f.kb.folder / (bundle + "/Contents")));
    ASSERT_TRUE(BVPlistCodec::encodeToFile(BVValue(BVDictionary{{"CFBundleIdentifier", BVValue(identifier)}}),
                                           f.kb.folder / (bundle + "/Contents/Info.plist"), BVPlistCodec::Format::XML));
}

}  // namespace

TEST(BVApplicationLanguagesScanTask, OffersMacosLocalisationsTheUserDoesNotReadAndNoSealedOne) {
    BVJunkFixture f({}, BVLayout::macos);
    auto& folder = f.kb.folder;
    std::string editor = "root/Applications/Editor.app/Contents/";
    writeBundle(f, "root/Applications/Editor.app", "com.example.editor");
    // The user reads German and Portuguese, so Base, English, de and pt_BR stay. fr, ua and jp are
    // offered under the codes fr, uk and ja.
    for (const char* lproj : {"Base", "English", "de", "fr", "ua", "jp", "pt_BR"})
        folder.file(editor + "Resources/" + lproj + ".lproj/Localizable.strings", 3000);
    // An embedded framework whose every localisation would go keeps them; its Resources link
    // leads to the same folder and is not read twice.
    for (const char* lproj : {"fr", "es"}) folder.file(editor + "Frameworks/Kit.framework/Versions/A/Resources/" + lproj + ".lproj/a.nib", 3000);
    folder.symlink(editor + "Frameworks/Kit.framework/Resources", "Versions/A/Resources");
    // A plug-in's resources are judged on their own.
    for (const char* lproj : {"en", "fr"}) folder.file(editor + "PlugIns/Filter.bundle/Contents/Resources/" + lproj + ".lproj/b.strings", 3000);
    // A signed application: French is sealed, Italian optional.
    std::string signedApp = "root/Applications/Signed.app/Contents/";
    writeBundle(f, "root/Applications/Signed.app", "com.example.signed");
    for (const char* lproj : {"en", "fr", "it"}) folder.file(signedApp + "Resources/" + lproj + ".lproj/Localizable.strings", 3000);
    // French is a required entry of the seal and Italian is marked optional. Only the optional one
    // is offered, since removing a sealed file would break the application's signature.
    BVDictionary sealed = {{"Resources/fr.lproj/Localizable.strings", BVValue(BVDictionary{{"hash2", BVValue(BVData{"x"})}})},
                           {"Resources/it.lproj/Localizable.strings",
                            BVValue(BVDictionary{{"hash2", BVValue(BVData{"y"})}, {"optional", BVValue(true)}})}};
    folder.folder(signedApp + "_CodeSignature");
    ASSERT_TRUE(BVPlistCodec::encodeToFile(BVValue(BVDictionary{{"files2", BVValue(sealed)}}),
                                           folder / (signedApp + "_CodeSignature/CodeResources"), BVPlistCodec::Format::XML));
    // In the user's applications folder, ignored by its bundle identifier.
    writeBundle(f, "home/Applications/Ignored.app", "com.example.ignored");
    for (const char* lproj : {"en", "fr"}) folder.file("home/Applications/Ignored.app/Contents/Resources/" + std::string(lproj) + ".lproj/c", 3000);
    auto kb = f.handle(BVScannerApplicationLocalizations);
    ASSERT_TRUE(kb->createIgnoreItemWithInfo(BVIgnoreItemInfo("com.example.ignored")));

    writeGlobalPreferences(f, {"de-DE", "pt"}, "de_DE");
    auto scan = [&] {
        BVApplicationLanguagesScanTask task(f.environment().paths, std::make_shared<BVBundleSystemInfo>(f.environment().paths, BVTestFileManager()),
                                            BVTestFileManager(), f.handle(BVScannerApplicationLocalizations),
                                            BVAppLangPreferences::forLayout(*f.environment().paths), nullptr);
        return task.scan();
    };
    std::string base = folder.path() + "/root/Applications/";
    auto result = scan();
    // The expected lines run in code order: fr, it, ja, uk. Kit.framework keeps both its
    // localisations, Ignored.app is left out entirely, and Signed keeps English and French.
    EXPECT_EQ(applicationSummary(result, base, true),
              (std::vector<std::string>{"fr: Editor= Editor.app/Contents/PlugIns/Filter.bundle/Contents/Resources/fr.lproj "
                                        "Editor.app/Contents/Resources/fr.lproj",
                                        "it: Signed= Signed.app/Contents/Resources/it.lproj",
                                        "ja: Editor= Editor.app/Contents/Resources/jp.lproj",
                                        "uk: Editor= Editor.app/Contents/Resources/ua.lproj"}));
    // On macos every offered entity is preselected, so the selected size equals the whole size.
    EXPECT_EQ(result->selectedSize(), result->size());

    // Removing what is offered takes those folders and nothing else.
    BVDiskSnapshot before = BVSnapshot(folder.path());
    auto remover = BVTestRemover(f.environment().paths);
    std::vector<std::string> removed;
    auto languages = result->items().value_or(std::vector<BVEntityPtr>{});
    for (const auto& language : languages)
        for (const auto& application : std::dynamic_pointer_cast<BVApplicationLanguageModel>(language)->applications())
            for (const auto& file : std::dynamic_pointer_cast<BVLocalizedApplicationFilesModel>(application)->files()) {
                for (const auto& [path, what] : before)
                    if (path == BVEntityPath(file) || path.starts_with(BVEntityPath(file) + "/")) removed.push_back(path);
            }
    for (const auto& language : languages) EXPECT_GT(language->remove(*remover)->size(), 0u);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(BVChangedPaths(before, BVSnapshot(folder.path())), removed);

    // Without the user's languages nothing is offered: every language might be one they read.
    std::filesystem::remove(f.home() + "/Library/Preferences/.GlobalPreferences.plist");
    folder.file(editor + "Resources/sv.lproj/Localizable.strings", 3000);
    // With the preferences file gone, even the newly added sv.lproj is not offered.
    EXPECT_EQ(applicationSummary(scan(), base, true), std::vector<std::string>{});
}

TEST(BVSystemLanguagesScanTask, OffersTheLocalisationsOfBundlesInTheMacosLibraryFolders) {
    BVJunkFixture f({}, BVLayout::macos);
    auto& folder = f.kb.folder;
    for (const char* file : {"root/Library/Frameworks/Media.framework/Versions/A/Resources/en.lproj/a",
                             "root/Library/Frameworks/Media.framework/Versions/A/Resources/fr.lproj/a",
                             "root/Library/Frameworks/Media.framework/Versions/A/Resources/de.lproj/a",
                             // a widget is read from its top folder
                             "home/Library/Widgets/Clock.wdgt/en.lproj/a", "home/Library/Widgets/Clock.wdgt/fr.lproj/a",
                             // every localisation of this pane would go: it keeps them
                             "home/Library/PreferencePanes/Pane.prefPane/Contents/Resources/fr.lproj/a",
                             "home/Library/PreferencePanes/Pane.prefPane/Contents/Resources/es.lproj/a",
                             // a bundle deep in plain folders
                             "root/Library/Application Support/Vendor/Tools/Tool.bundle/Contents/Resources/en.lproj/a",
                             "root/Library/Application Support/Vendor/Tools/Tool.bundle/Contents/Resources/ja.lproj/a",
                             // hidden folders are not searched
                             "root/Library/.hidden/X.bundle/Contents/Resources/en.lproj/a",
                             "root/Library/.hidden/X.bundle/Contents/Resources/ja.lproj/a",
                             // the system's own, kept by its integrity protection on current systems
                             "root/System/Library/Frameworks/Core.framework/Versions/A/Resources/en.lproj/a",
                             "root/System/Library/Frameworks/Core.framework/Versions/A/Resources/ja.lproj/a"})
        folder.file(file, 3000);
    writeGlobalPreferences(f, {"de"}, "de_DE");
    auto scan = [&] {
        BVSystemLanguagesScanTask task(f.environment().paths, BVTestFileManager(), f.handle(BVScannerSystemLocalizations),
                                       BVAppLangPreferences::forLayout(*f.environment().paths), nullptr);
        return task.scan();
    };
    std::string base = folder.path() + "/";
    // The preferences name German. Media.framework offers fr, and Clock.wdgt's top-level fr.lproj
    // is offered. Pane keeps both fr and es. Tool.bundle, several plain folders deep, offers ja.
    // The bundles under .hidden and System are not searched here.
    EXPECT_EQ(languageSummary(scan(), base, true),
              (std::vector<std::string>{"fr: root/Library/Frameworks/Media.framework/Versions/A/Resources/fr.lproj "
                                        "home/Library/Widgets/Clock.wdgt/fr.lproj",
                                        "ja: root/Library/Application Support/Vendor/Tools/Tool.bundle/Contents/Resources/ja.lproj"}));

    // Before 10.11 the system's folders are searched too.
    BVSystemVersion::setCurrent({10, 9, 0});
    auto old = languageSummary(scan(), base, true);
    BVSystemVersion::resetCurrent();
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[1], "ja: root/Library/Application Support/Vendor/Tools/Tool.bundle/Contents/Resources/ja.lproj "
                      "root/System/Library/Frameworks/Core.framework/Versions/A/Resources/ja.lproj");
}
