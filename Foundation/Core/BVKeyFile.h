// BVKeyFile: the one reader of the "[Group]" / "Key=value" text files that start-up items and
// browsers keep: desktop entries (autostart entries, application launchers), systemd unit files
// and plain INI files such as Firefox's "profiles.ini".
//
// Desktop entries read as GLib's key-file reader (the desktops' own) reads them wherever it reads
// a value at all (an escape the format does not know it refuses; here it is kept as written);
// the tests and the fuzz target compare the two. GLib's reader is not used itself: it merges a group or key
// given twice (units repeat keys on purpose, a desktop entry that does is refused), refuses ";"
// comments, cuts a line at a NUL byte and rewrites every line when a file is saved.
//
// One set of line rules for all of them:
//   - lines end at "\n", and a "\r" before it belongs to the line end (it is kept when the text
//     is written back);
//   - a line is blank, a comment, a group header "[Name]" or an assignment "Key=value"; the
//     spaces around the key and before the value belong to neither;
//   - a line that starts with "[" is a group header; one without its "]" or without a name is
//     malformed, and no assignment after it belongs to the group before it;
//   - a text with a NUL byte is no such file: it fails whatever the syntax.
// The syntaxes differ only where the formats do:
//
//                               desktopEntry          systemdUnit           plain
//   comment lines start with    #                     # or ;                # or ;
//   spaces trimmed              space, tab            space, tab, CR        space, tab, CR
//   spaces at a value's end     part of the value     trimmed               trimmed
//   "\" at a line's end         kept                  joins the next line   kept
//   a malformed line, or an     fails, naming the     skipped, with a       skipped, with a
//     assignment outside any    line                  warning               warning
//     group
//   a group or key given twice  fails                 kept in order         kept in order
//   key names                   A-Z a-z 0-9 -, and    anything              anything
//                               an optional [locale]
//   text that is not UTF-8      fails                 read as bytes         read as bytes
//   escapes in values           \s \n \t \r \\, and   none                  none
//                               \; in lists
//
// The files come from users' homes: whatever the text, parsing gives a file or an error, never a
// crash. A file keeps its lines as written, so that a changed value rewrites only its own line
// and comments, order and unknown keys survive a round trip. A value, not thread-safe; copy it
// to share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Core/BVResult.h"

inline constexpr const char* BVKeyFileErrorDomain = "BVKeyFileErrorDomain";
// The text holds a NUL byte.
inline constexpr int64_t BVKeyFileErrorNotText = 1;
// A desktop entry that is not UTF-8.
inline constexpr int64_t BVKeyFileErrorNotUTF8 = 2;
// A desktop entry with a line its grammar refuses (its description names the line).
inline constexpr int64_t BVKeyFileErrorMalformed = 3;

class BVKeyFile {
public:
    enum class Syntax { desktopEntry, systemdUnit, plain };

    struct Entry {
        std::string key;     // without its locale
        std::string locale;  // a desktop entry's "Key[locale]"; empty without (and in the other syntaxes)
        std::string value;   // as written, escapes kept
        size_t line = 0;     // where it starts, from 1
    };
    struct Group {
        std::string name;
        std::vector<Entry> entries;  // in file order
    };

    [[nodiscard]] static BVResult<BVKeyFile> parse(std::string_view text, Syntax syntax);

    Syntax syntax() const { return syntax_; }

    // Each group header in file order with the assignments under it (a group given twice, where
    // the syntax allows it, is listed twice).
    std::vector<Group> groups() const;
    std::vector<std::string> groupNames() const { return groupNames_; }
    bool hasGroup(const std::string& group) const;
    // Every (Key or Key[locale], raw value) of the groups named `group`, in file order.
    std::vector<std::pair<std::string, std::string>> entries(const std::string& group) const;

    // Every value of the key (without locale) in the groups named `group`, in file order.
    std::vector<std::string> rawValues(const std::string& group, const std::string& key) const;
    // The last of them; none when the key is absent.
    std::optional<std::string> rawValue(const std::string& group, const std::string& key) const;
    // The value with its escapes undone (a desktop entry's; the others have none).
    std::optional<std::string> stringValue(const std::string& group, const std::string& key) const;
    // The value for the best match of `locale` (see localeCandidates), else the unlocalised one.
    std::optional<std::string> localizedValue(const std::string& group, const std::string& key,
                                              const std::string& locale) const;
    // "true" or "false" (spaces around ignored); none when absent or anything else.
    std::optional<bool> boolValue(const std::string& group, const std::string& key) const;
    // A ";"-separated list: a trailing ";" ends the last element, "\;" is a literal semicolon,
    // and each element has its escapes undone (an escape is read before the separators, so
    // "a\\;b" is the two elements "a\" and "b").
    std::vector<std::string> listValue(const std::string& group, const std::string& key) const;

    // Removes every assignment of the key without locale from the groups named `group`.
    void removeKey(const std::string& group, const std::string& key);
    // The file as text: its lines as read, changed ones rewritten, each ended by "\n".
    std::string text() const;
    // The lines skipped (in the syntaxes that skip rather than fail), each with its number.
    const std::vector<std::string>& warnings() const { return warnings_; }

    // A desktop entry's escapes: `escape` makes a value that `unescape` reads back unchanged.
    // An escape the format does not know is kept as written.
    static std::string escape(const std::string& value);
    static std::string unescape(const std::string& raw);
    // The locales a desktop entry's localised key is looked up under, best first: for
    // "ll_CC.ENCODING@MODIFIER" they are ll_CC@MODIFIER, ll_CC, ll@MODIFIER, ll (the encoding
    // never counts); none for C, POSIX and the empty locale.
    static std::vector<std::string> localeCandidates(const std::string& locale);

protected:
    // Sets the unlocalised key in the first group named `group` to `raw` (one line, escapes
    // already applied), appended after the group's last assignment when it is new; the group is
    // made at the end when missing.
    void setRawValue(const std::string& group, const std::string& key, const std::string& raw);

private:
    static constexpr size_t kNoGroup = static_cast<size_t>(-1);
    struct Line {
        enum Kind { Other, Header, Assignment } kind = Other;
        std::string text;          // the line as written (several for a continued one); empty once rewritten
        size_t group = kNoGroup;   // the header the line is under (an index into groupNames_)
        std::string key, locale, value;
        size_t number = 0;
    };
    const Line* last(const std::string& group, const std::string& key, const std::string& locale) const;
    bool isIn(const Line& line, const std::string& group) const;

    Syntax syntax_ = Syntax::plain;
    std::vector<Line> lines_;
    std::vector<std::string> groupNames_;
    std::vector<std::string> warnings_;
};
