// The one reader of "[Group]" / "Key=value" files: the same text read in each syntax (where the
// formats part ways, and that every syntax writes back what it read), and desktop entries'
// values compared with GLib's key-file reader, which the desktops themselves read them with.
#include <gtest/gtest.h>

#include <glib.h>

#include <memory>

#include "Foundation/Core/BVKeyFile.h"

namespace {

using Syntax = BVKeyFile::Syntax;

// A parsed file as one line: each group with its assignments, then the number of skipped lines;
// a failure as its code and the line its description starts with.
std::string describe(const BVResult<BVKeyFile>& file) {
    if (!file) {
        const std::string description = file.error().localizedDescription();
        return "error " + std::to_string(file.error().code()) + " at " + description.substr(0, description.find(':'));
    }
    std::string out;
    for (const auto& group : file->groups()) {
        out += (out.empty() ? "[" : " [") + group.name + "]";
        for (const auto& entry : group.entries)
            out += " " + entry.key + (entry.locale.empty() ? "" : "{" + entry.locale + "}") + "=" + entry.value;
    }
    if (!file->warnings().empty()) out += " / " + std::to_string(file->warnings().size()) + " skipped";
    return out;
}

}  // namespace

TEST(BVKeyFile, OneSetOfLineRulesReadInEachSyntax) {
    struct Case {
        std::string text;
        const char* desktop;
        const char* unit;
        const char* plain;
    };
    const std::vector<Case> cases = {
        {"# c\n[G]\n; c\nK = v\n", "error 3 at line 3", "[G] K=v", "[G] K=v"},
        // Spaces after a desktop value belong to it; the other formats trim them, returns too.
        {"[G]\r\nK=v \r\r\n", "[G] K=v \r", "[G] K=v", "[G] K=v"},
        // Only units join lines; the comment inside the continued line is left out of it.
        {"[S]\nExec=/bin/a \\\n# note\n  --b\nNext=1\n", "error 3 at line 4", "[S] Exec=/bin/a  --b Next=1",
         "[S] Exec=/bin/a \\ Next=1 / 1 skipped"},
        {"[S]\nExec=/bin/a \\", "[S] Exec=/bin/a \\", "[S] Exec=/bin/a \\", "[S] Exec=/bin/a \\"},
        {"[G]\nK=1\nK=2\n[G]\nK=\n", "error 3 at line 3", "[G] K=1 K=2 [G] K=", "[G] K=1 K=2 [G] K="},
        {"[G]\nK=1\n[G]\n", "error 3 at line 3", "[G] K=1 [G]", "[G] K=1 [G]"},
        // After a header that is not one, nothing is put under the group before it.
        {"[G]\nK=1\n[H\nL=2\n[]\nM=3\n[I]\nN=4\n", "error 3 at line 3", "[G] K=1 [I] N=4 / 4 skipped",
         "[G] K=1 [I] N=4 / 4 skipped"},
        {"K=0\n[G]\nwords\nK=1\n", "error 3 at line 1", "[G] K=1 / 2 skipped", "[G] K=1 / 2 skipped"},
        {"[G]\nName[de_AT@euro]=x\nName=y\n", "[G] Name{de_AT@euro}=x Name=y", "[G] Name[de_AT@euro]=x Name=y",
         "[G] Name[de_AT@euro]=x Name=y"},
        {"[G]\nNa me=x\n", "error 3 at line 2", "[G] Na me=x", "[G] Na me=x"},
        {"[G]\nK=\xff\n", "error 2 at line 2", "[G] K=\xff", "[G] K=\xff"},
        {std::string("[G]\nK=a\0b\n", 10), "error 1 at line 2", "error 1 at line 2", "error 1 at line 2"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const std::pair<Syntax, const char*> expectations[] = {
            {Syntax::desktopEntry, c.desktop}, {Syntax::systemdUnit, c.unit}, {Syntax::plain, c.plain}};
        for (const auto& [syntax, expected] : expectations) {
            auto file = BVKeyFile::parse(c.text, syntax);
            EXPECT_EQ(describe(file), expected) << c.text << " as syntax " << int(syntax);
            // What was read is written back as it was (with a line end after the last line).
            if (file) {
                EXPECT_EQ(file->text(), c.text.empty() || c.text.back() == '\n' ? c.text : c.text + "\n") << c.text;
            }
        }
    }
}

TEST(BVKeyFile, RepeatedKeysAndGroupsAreReadInOrderWhereTheSyntaxAllowsThem) {
    auto unit = BVKeyFile::parse("[S]\nK=1\n[T]\nK=x\n[S]\nK=2\nK=3\n", Syntax::systemdUnit);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->rawValues("S", "K"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(unit->rawValue("S", "K"), "3");
    EXPECT_EQ(unit->groupNames(), (std::vector<std::string>{"S", "T", "S"}));
    EXPECT_EQ(unit->rawValue("U", "K"), std::nullopt);
    // Values of units and plain files have no escapes to undo.
    auto plain = BVKeyFile::parse("[P]\nPath=a\\sb\\\\c\n", Syntax::plain);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->stringValue("P", "Path"), "a\\sb\\\\c");
}

namespace {

struct GKeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
struct GStrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};

std::vector<std::string> strings(gchar** v, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; v && i < n; ++i) out.emplace_back(v[i]);
    return out;
}

}  // namespace

// GLib reads the desktops' own autostart entries and launchers. Where it reads a value (it
// refuses escapes the format does not know, which are kept as written here), the value is the
// same; every file it refuses is refused too (duplicates and odd key names it lets through are
// refused as well, so a file is never read two ways).
TEST(BVKeyFile, DesktopEntriesReadAsGLibReadsThem) {
    const std::vector<std::string> texts = {
        "# written by hand\n[Desktop Entry]\nType=Application\nName=Clock\nName[de]=Uhr\nName[de_AT]=Uhr (AT)\n"
        "Comment=Line one\\nline two\\ttabbed \\\\ done\\r\nExec = clock --flag\n\n[Desktop Action New]\nName=New window\n",
        "[G]\nLead=\\s two leading\nTrail=two trailing  \nTabs=\t\tafter tabs\nEmpty=\nOnlyEquals==\nHash=a # not a comment\n",
        "[G]\r\nList=GNOME;X\\;Y;\r\nNoEnd=a;b\r\nHoles=a;;b;\r\nOne=;\r\nEscaped=a\\sb;c\\\\;\\n;\r\n",
        "[G]\nHidden=true\nShown=false\nSpaced=  true  \nOdd=yes\n  # indented comment\n   [H]   \nK=v\n",
        "[G]\nUnknown=\\x and \\$\nTrailing=ends in \\\n",
        "[G]\nUnicode=\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\nName[sr@latin]=Sat\nName[de_DE.UTF-8]=x\n",
        // Refused by GLib, and so here.
        "Name=before any group\n[G]\n",
        "[G]\njust words\n",
        "[G\nK=v\n",
        "[G]\nName[=A\n",
        "[G]\nName[de]x=A\n",
        "[]\nK=v\n",
        "[G]\n=v\n",
    };
    for (const auto& text : texts) {
        auto ours = BVKeyFile::parse(text, Syntax::desktopEntry);
        std::unique_ptr<GKeyFile, GKeyFileDeleter> theirs(g_key_file_new());
        GError* error = nullptr;
        bool read = g_key_file_load_from_data(theirs.get(), text.data(), text.size(), G_KEY_FILE_KEEP_TRANSLATIONS, &error);
        g_clear_error(&error);
        if (!read) {
            EXPECT_FALSE(ours) << text;
            continue;
        }
        ASSERT_TRUE(ours) << text << ": " << ours.error().localizedDescription();
        gsize count = 0;
        std::unique_ptr<gchar*, GStrvDeleter> groups(g_key_file_get_groups(theirs.get(), &count));
        ASSERT_EQ(ours->groupNames(), strings(groups.get(), count)) << text;
        for (const auto& group : ours->groupNames()) {
            std::unique_ptr<gchar*, GStrvDeleter> keys(g_key_file_get_keys(theirs.get(), group.c_str(), &count, nullptr));
            std::vector<std::string> ourKeys;
            for (const auto& entry : ours->entries(group)) ourKeys.push_back(entry.first);
            EXPECT_EQ(ourKeys, strings(keys.get(), count)) << text;
            for (const auto& key : ourKeys) {
                if (key.find('[') != std::string::npos) continue;
                const std::string where = text + " [" + group + "] " + key;
                std::unique_ptr<gchar, GFreeDeleter> raw(g_key_file_get_value(theirs.get(), group.c_str(), key.c_str(), nullptr));
                ASSERT_TRUE(raw) << where;
                EXPECT_EQ(ours->rawValue(group, key), std::string(raw.get())) << where;
                std::unique_ptr<gchar, GFreeDeleter> value(g_key_file_get_string(theirs.get(), group.c_str(), key.c_str(), &error));
                const bool decoded = !error;
                if (error) {
                    g_clear_error(&error);
                } else {
                    EXPECT_EQ(ours->stringValue(group, key), std::string(value.get())) << where;
                }
                std::unique_ptr<gchar*, GStrvDeleter> list(
                    g_key_file_get_string_list(theirs.get(), group.c_str(), key.c_str(), &count, &error));
                if (error) {
                    g_clear_error(&error);
                } else {
                    EXPECT_EQ(ours->listValue(group, key), strings(list.get(), count)) << where;
                }
                // GLib also reads "1" and "0" as booleans; the format says "true" or "false".
                gboolean flag = g_key_file_get_boolean(theirs.get(), group.c_str(), key.c_str(), &error);
                if (error) {
                    g_clear_error(&error);
                    EXPECT_FALSE(ours->boolValue(group, key).has_value()) << where;
                } else if (std::string(raw.get()) != "1" && std::string(raw.get()) != "0") {
                    EXPECT_EQ(ours->boolValue(group, key), flag != FALSE) << where;
                }
                // GLib's localised reader gives what it could decode of an unknown escape without
                // saying so: only values it decodes are compared.
                for (const char* locale : {"de", "de_AT", "fr", "sr@latin"}) {
                    std::unique_ptr<gchar, GFreeDeleter> localized(
                        g_key_file_get_locale_string(theirs.get(), group.c_str(), key.c_str(), locale, &error));
                    if (error) {
                        g_clear_error(&error);
                    } else if (decoded) {
                        EXPECT_EQ(ours->localizedValue(group, key, locale), std::string(localized.get())) << where << " in " << locale;
                    }
                }
            }
        }
    }
}

TEST(BVKeyFile, EscapedValuesReadBackAsWritten) {
    for (const std::string value : {"", " leading", "  two", "tab\there", "line\nbreak", "cr\r", "back\\slash", "end\\", "a;b", "\\s"}) {
        const std::string raw = BVKeyFile::escape(value);
        EXPECT_EQ(raw.find_first_of("\n\r"), std::string::npos) << value;
        EXPECT_EQ(BVKeyFile::unescape(raw), value) << value;
        auto file = BVKeyFile::parse("[G]\nK=" + raw + "\n", Syntax::desktopEntry);
        ASSERT_TRUE(file) << value;
        EXPECT_EQ(file->stringValue("G", "K"), value);
    }
    EXPECT_EQ(BVKeyFile::localeCandidates("sr_RS.UTF-8@latin"), (std::vector<std::string>{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
    EXPECT_EQ(BVKeyFile::localeCandidates("POSIX"), std::vector<std::string>{});
}
