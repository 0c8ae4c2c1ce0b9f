// The grammars of what starts by itself: desktop entries (groups, keys, localised keys,
// escapes, lists; files that do not parse) and systemd unit files (continuations, comments,
// resets, drop-ins) with their ExecStart= command lines.
#include <gtest/gtest.h>

#include "Foundation/Startup/BVDesktopEntry.h"
#include "Foundation/Startup/BVSystemdUnitFile.h"

// Every value below is read through the parsed entry, so the escapes, lists and booleans are
// undone by the reader and not by the test.
TEST(BVDesktopEntry, ReadsGroupsKeysLocalesEscapesAndLists) {
    const std::string text =
        "# written by hand\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Clock\n"
        "Name[de]=Uhr\n"
        "Name[de_AT]=Uhr (AT)\n"
        "Name[sr@latin]=Sat\n"
        "Comment=Line one\\nline two\\ttabbed \\\\ done\n"
        "Exec = clock --flag\n"
        "OnlyShowIn=GNOME;X\\;Y;\n"
        "Hidden=true\n"
        "X-Odd=not a bool\n"
        "\n"
        "[Desktop Action New]\n"
        "Name=New window\n";
    auto entry = BVDesktopEntry::parse(text);
    ASSERT_TRUE(entry) << entry.error().localizedDescription();
    const char* g = BVDesktopEntry::kMainGroup;
    // Only the spaces around '=' are stripped; the space inside the value is kept.
    EXPECT_EQ(entry->stringValue(g, "Exec"), "clock --flag");  // spaces around "=" are not part of key or value
    // In the file, backslash-n, backslash-t and a doubled backslash become a newline, a tab and a
    // single backslash in the value.
    EXPECT_EQ(entry->stringValue(g, "Comment"), "Line one\nline two\ttabbed \\ done");
    // ';' separates the items, and the trailing one adds no empty item. An escaped ';' stays
    // inside its item, so 'X\;Y' reads as 'X;Y'.
    EXPECT_EQ(entry->listValue(g, "OnlyShowIn"), (std::vector<std::string>{"GNOME", "X;Y"}));
    EXPECT_EQ(entry->boolValue(g, "Hidden"), true);
    // A value that is neither true nor false gives no boolean at all, not false.
    EXPECT_EQ(entry->boolValue(g, "X-Odd"), std::nullopt);
    EXPECT_EQ(entry->stringValue("Desktop Action New", "Name"), "New window");
    // Locales are matched by language, country and modifier, and the encoding after '.' plays no
    // part. de_AT finds its own key, de_DE falls back to Name[de], and sr_RS@latin finds
    // Name[sr@latin] once the country is dropped. fr_FR, C and the empty locale get the plain
    // Name.
    const std::vector<std::pair<const char*, const char*>> locales = {
        {"de_AT.UTF-8", "Uhr (AT)"}, {"de_DE.UTF-8", "Uhr"}, {"de", "Uhr"}, {"sr_RS@latin", "Sat"},
        {"fr_FR", "Clock"},          {"C", "Clock"},         {"", "Clock"}};
    for (const auto& [locale, name] : locales) EXPECT_EQ(entry->localizedValue(g, "Name", locale), name) << locale;
    // Comments, blank lines, escapes and the spaces around '=' all come back byte for byte.
    EXPECT_EQ(entry->text(), text);  // read and written back unchanged
}

TEST(BVDesktopEntry, FilesThatDoNotParseAreReportedWithTheirLine) {
    // Each text is paired with what its error must mention. The keys before any group, the
    // repeated key, the repeated group, the line with no '=', the unclosed header, the space
    // inside a key and the unclosed locale bracket are each reported with their line. Bytes that
    // are not UTF-8 are reported by naming the encoding.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Name=Before any group\n[Desktop Entry]\n", "line 1"},
        {"[Desktop Entry]\nName=A\nName=B\n", "line 3"},
        {"[Desktop Entry]\n[Desktop Entry]\n", "line 2"},
        {"[Desktop Entry]\njust words\n", "line 2"},
        {"[Desktop Entry\nName=A\n", "line 1"},
        {"[Desktop Entry]\nNa me=A\n", "line 2"},
        {"[Desktop Entry]\nName[=A\n", "line 2"},
        {"[Desktop Entry]\nName=\xff\xfe\n", "UTF-8"},
    };
    for (const auto& [text, where] : cases) {
        auto entry = BVDesktopEntry::parse(text);
        EXPECT_FALSE(entry) << text;
        // error() is read only on failure; a text that parses has already failed the expectation
        // above.
        if (entry) continue;
        const std::string error = entry.error().localizedDescription();
        EXPECT_NE(error.find(where), std::string::npos) << text << ": " << error;
    }
}

TEST(BVDesktopEntry, ChangesRewriteOnlyTheirLine) {
    auto entry = BVDesktopEntry::parse("[Desktop Entry]\n# keep me\nName=A\nHidden=false\n\n[Other]\nK=v\n");
    ASSERT_TRUE(entry);
    // An existing key is rewritten on its own line, so Hidden=false becomes Hidden=true where it
    // stood.
    entry->setBoolValue("Desktop Entry", "Hidden", true);
    // A new key goes after the last key of its group, before the blank line that precedes [Other].
    // Its leading space is written as \s and its newline as \n, so the value stays on one line.
    entry->setStringValue("Desktop Entry", "Comment", " leading space\nand a line");
    // Removing the only key of [Other] keeps the group's header.
    entry->removeKey("Other", "K");
    EXPECT_EQ(entry->text(), "[Desktop Entry]\n# keep me\nName=A\nHidden=true\nComment=\\sleading space\\nand a line\n\n[Other]\n");
    // Parsing the rewritten text undoes both escapes and gives the value that was set.
    auto again = BVDesktopEntry::parse(entry->text());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->stringValue("Desktop Entry", "Comment"), " leading space\nand a line");
}

TEST(BVDesktopEntry, LineEndsSurviveARewrite) {
    // CRLF ends, and a stray CR before one that belongs to the value or the comment.
    const std::string text = "[Desktop Entry]\r\nName=A\r\nComment=ends in CR\r\r\n# note\r\r\n";
    auto entry = BVDesktopEntry::parse(text);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->stringValue("Desktop Entry", "Name"), "A");
    EXPECT_EQ(entry->text(), text);
    auto again = BVDesktopEntry::parse(entry->text());
    ASSERT_TRUE(again);
    // Only the CR directly before the LF belongs to the line end. The stray CR before it stays in
    // the value, while Name, ended by a plain CRLF, reads as "A".
    EXPECT_EQ(again->stringValue("Desktop Entry", "Comment"), "ends in CR\r");
    EXPECT_EQ(again->text(), text);
}

TEST(BVSystemdUnitFile, ReadsAsTheManagerDoes) {
    auto unit = BVSystemdUnitFile::parse(
        "[Unit]\nDescription=Sync ; not a comment here\n"
        "; a comment\n# another\n"
        "[Service]\n"
        "ExecStart=/usr/bin/first\n"
        "ExecStart=\n"
        "ExecStart=/usr/bin/sync \\\n"
        "  # dropped inside a continuation\n"
        "  --all\n"
        "Environment=\"PATH=/opt/bin:/usr/bin\" LANG=C\n"
        "garbage line\n");
    ASSERT_TRUE(unit);
    // ';' starts a comment only at the start of a line, so inside a value it is kept.
    EXPECT_EQ(unit->value("Unit", "Description"), "Sync ; not a comment here");
    // The empty ExecStart= drops the earlier /usr/bin/first. The backslash joins the following
    // lines into one value, and the comment line inside the continuation is skipped.
    EXPECT_EQ(unit->values("Service", "ExecStart"), (std::vector<std::string>{"/usr/bin/sync  --all"}));
    // The quotes keep PATH=/opt/bin:/usr/bin as one assignment, which is then split at ':' into
    // its folders; LANG=C adds nothing.
    EXPECT_EQ(BVSystemdSearchPath(*unit), (std::vector<std::string>{"/opt/bin", "/usr/bin"}));
    // A line without '=' is a warning, not a failure. Counting [Unit] as the first line, "garbage
    // line" is the twelfth.
    ASSERT_EQ(unit->warnings().size(), 1u);
    EXPECT_NE(unit->warnings()[0].find("line 12"), std::string::npos);

    auto dropIn = BVSystemdUnitFile::parse("[Service]\nExecStart=\nExecStart=/opt/other\n");
    // append layers a drop-in over the unit, and the drop-in's empty ExecStart= clears the unit's
    // command before /opt/other is added.
    unit->append(*dropIn);
    EXPECT_EQ(unit->values("Service", "ExecStart"), (std::vector<std::string>{"/opt/other"}));
    // The explicit length 27 (9 + 1 + 10 + 6 + 1) keeps the trailing NUL byte in the text, and a
    // text holding a NUL does not parse.
    EXPECT_FALSE(BVSystemdUnitFile::parse(std::string("[Service]\nExecStart=/bin/x\0", 27)));
}

TEST(BVSystemdUnitFile, ExecStartLines) {
    struct Case {
        const char* line;
        const char* prefixes;
        const char* program;
        std::vector<std::string> arguments;
    };
    // Prefix characters are returned apart from the program. With '@' the second word stays the
    // first argument. Quotes and \x20 both allow a space inside the program, and a lone ';' word
    // ends the command, so "/bin/b" is ignored.
    const std::vector<Case> cases = {
        {"/usr/bin/tool --a b", "", "/usr/bin/tool", {"--a", "b"}},
        {"-@/usr/bin/tool argv0 x", "-@", "/usr/bin/tool", {"argv0", "x"}},
        {"+!!:tool", "+!!:", "tool", {}},
        {"\"/opt/My App/run\" 'two words'", "", "/opt/My App/run", {"two words"}},
        {"/opt/My\\x20App/run", "", "/opt/My App/run", {}},
        {"/bin/a ; /bin/b", "", "/bin/a", {}},
    };
    for (const auto& c : cases) {
        auto command = BVSystemdCommandFromExecLine(c.line);
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->prefixes, c.prefixes) << c.line;
        EXPECT_EQ(command->program, c.program) << c.line;
        EXPECT_EQ(command->arguments, c.arguments) << c.line;
    }
    // The empty line, the blank line, the unclosed quote and a prefix with no program after it
    // give no command.
    for (const char* bad : {"", "  ", "\"/opt/unclosed", "-"}) EXPECT_FALSE(BVSystemdCommandFromExecLine(bad)) << bad;

    BVSystemdSpecifiers s{"/home/ann", "ann", "1000", "sync@x.service"};
    // %h gives the home, %p gives the part of the unit name before '@' ("sync"), %u gives the user
    // name, and %% gives one '%'.
    EXPECT_EQ(BVSystemdExpandSpecifiers("%h/bin/%p-%u 100%%", s), "/home/ann/bin/sync-ann 100%");
    // %t has no value in these specifiers, so the whole expansion fails instead of leaving the
    // specifier in place.
    EXPECT_EQ(BVSystemdExpandSpecifiers("%t/socket", s), std::nullopt);  // the manager's runtime folder
}
