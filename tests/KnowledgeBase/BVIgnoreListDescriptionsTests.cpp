// Text and icon descriptions of ignore-list entries: what the factories make, what survives a trip
// through a stored binary property list, and how each text type is shown.
#include <gtest/gtest.h>

#include "Foundation/Core/BVPlistCodec.h"
#include "KnowledgeBase/BVIgnoreListDescriptions.h"

using Text = BVIgnoreListMigrationTextInfo;
using Icon = BVIgnoreListMigrationIconInfo;

namespace {

// Encodes as the AdditionalInfo column does and reads back.
BVValue throughBinaryPlist(const BVDictionary& dictionary) {
    // Encoding and decoding use their default arguments; if decoding fails the result is an empty
    // BVValue, which fromDictionary refuses, as the last test checks.
    auto decoded = BVPlistCodec::decode(BVPlistCodec::encode(BVValue(dictionary)));
    return decoded ? *decoded : BVValue();
}

}  // namespace

// Each text factory stores a dictionary with a type, a value and, only for texts backed by a
// string table, a table. After a binary plist round trip it must give back the same fields and an
// equal dictionary.
TEST(BVIgnoreListDescriptions, TextsSurviveTheStoredDictionary) {
    struct Case {
        BVIgnoreListMigrationTextInfoPtr text;
        std::string type, value, table;
    } cases[] = {
        {Text::textInfoForName("Old Downloads"), "name", "Old Downloads", ""},
        {Text::textInfoForLocalizedPreferences("IgnoreList_ItemDescriptionApplication"), "copy",
         "IgnoreList_ItemDescriptionApplication", "Preferences"},
        {Text::textInfoForLocalizedLegacy("IgnoreList_Legacy_Cache"), "copy", "IgnoreList_Legacy_Cache", "Legacy"},
        {Text::textInfoForLocalizedSystemJunk("ItemTitle_DownloadsLog"), "copy", "ItemTitle_DownloadsLog", "SystemJunkModule"},
        {Text::textInfoForLanguage("pt-BR"), "lang", "pt-BR", ""},
        {Text::textInfoForLocalizedLegacyFormat("IgnoreList_Legacy_CacheFormat", "Notes"), "format", "Notes", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.text) << c.type;
        BVDictionary stored = c.text->dictionaryValue();
        // Only copy texts carry a "table" key. Name, lang and format texts store none, so their
        // expected table is empty.
        EXPECT_EQ(stored.count("table"), c.table.empty() ? 0u : 1u) << c.type;
        auto back = Text::fromDictionary(throughBinaryPlist(stored));
        ASSERT_TRUE(back) << c.type;
        EXPECT_EQ(back->type(), c.type);
        EXPECT_EQ(back->value(), c.value);
        EXPECT_EQ(back->localizedTable(), c.table);
        // Comparing the whole dictionaries as BVValues also covers nested entries such as a
        // format's lhs and rhs, which the three accessors above do not show.
        EXPECT_EQ(BVValue(back->dictionaryValue()), BVValue(stored)) << c.type;
    }
    // cases[5] is the legacy format text. Its stored form nests two texts: lhs is a copy of the
    // format key from the Legacy table, and rhs is a plain name holding the argument "Notes".
    auto format = Text::fromDictionary(throughBinaryPlist(cases[5].text->dictionaryValue()));
    ASSERT_TRUE(format && format->lhs() && format->rhs());
    EXPECT_EQ(format->lhs()->type(), "copy");
    EXPECT_EQ(format->lhs()->value(), "IgnoreList_Legacy_CacheFormat");
    EXPECT_EQ(format->lhs()->localizedTable(), "Legacy");
    EXPECT_EQ(format->rhs()->type(), "name");
    EXPECT_EQ(format->rhs()->value(), "Notes");
}

// Each icon factory's stored type string and its value must come back unchanged after the plist
// round trip.
TEST(BVIgnoreListDescriptions, IconsSurviveTheStoredDictionary) {
    std::pair<BVIgnoreListMigrationIconInfoPtr, std::string> cases[] = {
        {Icon::iconInfoForApp("com.example.notes"), "apps"},   {Icon::iconInfoForPath("~/Library/Caches/x"), "path"},
        {Icon::iconInfoForLang("de"), "lang"},                 {Icon::iconInfoForName("SmartFolderPurple"), "name"},
        {Icon::iconInfoForDeviceType("iPhone10,3"), "device"}, {Icon::iconInfoForIPA("~/Music/Apps/A.ipa"), "ios"},
    };
    for (const auto& [icon, type] : cases) {
        ASSERT_TRUE(icon) << type;
        auto back = Icon::fromDictionary(throughBinaryPlist(icon->dictionaryValue()));
        ASSERT_TRUE(back) << type;
        EXPECT_EQ(back->type(), type);
        // The value is compared with the original icon's value rather than the literal passed in,
        // so the test holds even if a factory rewrites it, for example a "~/" path.
        EXPECT_EQ(back->value(), icon->value());
    }
}

// A name is shown literally. A copy is looked up in its table, falling back to the key when the
// key or table is missing. A language code, written with "-" or "_", becomes its language name. A
// format puts its argument into the looked-up text once, leaving any "%@" inside the argument as
// it is.
TEST(BVIgnoreListDescriptions, DisplayTextPerType) {
    struct Case {
        BVIgnoreListMigrationTextInfoPtr text;
        std::string shown;
    } cases[] = {
        {Text::textInfoForName("50%@ off"), "50%@ off"},  // literal: never treated as a format
        {Text::textInfoForLocalized("ErrorDescriptionRemoving_GenericSingleFileError", "Errors"), "Couldn't remove %@."},
        {Text::textInfoForLocalized("NoSuchKey", "Errors"), "NoSuchKey"},
        {Text::textInfoForLocalized("Anything", "NoSuchTable"), "Anything"},
        {Text::textInfoForLanguage("de"), "German"},
        {Text::textInfoForLanguage("pt-BR"), "Portuguese (Brazil)"},
        {Text::textInfoForLanguage("pt_BR"), "Portuguese (Brazil)"},
        {Text::textInfoForLocalizedFormat("ErrorDescriptionRemoving_GenericSingleFileError", "Errors", "a%@.txt"),
         "Couldn't remove a%@.txt."},
        {Text::textInfoForLocalizedFormat("NoSuchKey %@", "Errors", "x"), "NoSuchKey x"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.text) << c.shown;
        EXPECT_EQ(c.text->displayText(), c.shown);
    }
}

// Factories give no description for an empty value. fromDictionary refuses missing, empty or
// non-string fields, unknown types, a copy without a table, and a format lacking either side or
// with a side that is not a dictionary.
TEST(BVIgnoreListDescriptions, MissingValueOrTypeGivesNoDescription) {
    EXPECT_FALSE(Text::textInfoForName(""));
    EXPECT_FALSE(Text::textInfoForLocalizedPreferences(""));
    EXPECT_FALSE(Text::textInfoForLanguage(""));
    EXPECT_FALSE(Text::textInfoForLocalizedLegacyFormat("", "Notes"));
    EXPECT_FALSE(Text::textInfoForLocalizedLegacyFormat("IgnoreList_Legacy_CacheFormat", ""));
    EXPECT_FALSE(Icon::iconInfoForApp(""));
    EXPECT_FALSE(Icon::iconInfoForPath(""));

    BVDictionary name{{"type", "name"}, {"value", "x"}};
    BVDictionary badTexts[] = {
        {{"value", "x"}},
        {{"type", "name"}},
        {{"type", "name"}, {"value", ""}},
        {{"type", ""}, {"value", "x"}},
        {{"type", "shout"}, {"value", "x"}},
        {{"type", "name"}, {"value", int64_t(5)}},
        {{"type", "copy"}, {"value", "Key"}},  // a string-table key needs its table
        {{"type", "format"}, {"value", "x"}, {"rhs", name}},
        {{"type", "format"}, {"value", "x"}, {"lhs", name}},
        {{"type", "format"}, {"value", "x"}, {"lhs", name}, {"rhs", "x"}},
    };
    for (const BVDictionary& bad : badTexts) EXPECT_FALSE(Text::fromDictionary(bad)) << BVValue(bad).description();
    // Values that are not dictionaries, such as a bare string or an empty BVValue, are refused
    // rather than read as a type.
    EXPECT_FALSE(Text::fromDictionary(BVValue("name")));
    EXPECT_FALSE(Text::fromDictionary(BVValue()));

    BVDictionary badIcons[] = {{{"value", "x"}}, {{"type", "path"}}, {{"type", "path"}, {"value", ""}}, {{"type", "video"}, {"value", "x"}}};
    for (const BVDictionary& bad : badIcons) EXPECT_FALSE(Icon::fromDictionary(bad)) << BVValue(bad).description();
    // An array holding the type and value in order is still not a dictionary, so it is refused.
    EXPECT_FALSE(Icon::fromDictionary(BVValue(BVArray{"path", "x"})));
}
