/*
 * Parses INI-style key files in three syntaxes into a list of Line records that keep each source
 * line's text, so text() writes untouched lines back as read. parse walks the text one physical
 * line at a time and joins continued lines. It passes every line that is not blank or a comment to
 * take, which records headers and assignments or hands the line to refuse. Readers look values up
 * by group name and key in lines_, where the last assignment wins. setRawValue and removeKey edit
 * lines_ in place; an edited or new assignment has its text cleared and is written back as
 * key=value.
 */
#include "Foundation/Core/BVKeyFile.h"

#include <algorithm>
#include <set>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVUTF8.h"

namespace {

// What sets one syntax apart from the others; the line rules themselves are shared.
struct Rules {
    std::string_view spaces;    // trimmed around lines, keys and values
    std::string_view comments;  // the characters a comment line starts with
    bool continuation = false;  // a "\" at a line's end joins the next line
    bool strict = false;        // desktop entries: a line the grammar refuses fails the file, a
                                // group or key may come only once, keys are checked, text is UTF-8,
                                // spaces at a value's end belong to it
};

Rules rulesOf(BVKeyFile::Syntax syntax) {
    switch (syntax) {
    // Desktop entries are strict and trim only space and tab. systemd units add line continuation.
    // Plain files also trim carriage returns and take '#' or ';' as comment starts.
    case BVKeyFile::Syntax::desktopEntry: return {" \t", "#", false, true};
    case BVKeyFile::Syntax::systemdUnit: return {" \t\r", "#;", true, false};
    case BVKeyFile::Syntax::plain: break;
    }
    return {" \t\r", "#;", false, false};
}

// Only ASCII letters, digits and '-' may appear in a desktop-entry key.
bool isKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::string_view trimLeading(std::string_view text, std::string_view spaces) {
    size_t begin = text.find_first_not_of(spaces);
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

// Splits "ll_CC.ENCODING@MODIFIER" into its parts (the encoding is dropped, as matching ignores it).
void splitLocale(const std::string& locale, std::string& lang, std::string& country, std::string& modifier) {
    // For "sr_RS.UTF-8@latin", the modifier "latin" is cut off first, then the encoding, leaving
    // country "RS" and lang "sr".
    std::string rest = locale;
    if (size_t at = rest.find('@'); at != std::string::npos) {
        modifier = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    if (size_t dot = rest.find('.'); dot != std::string::npos) rest = rest.substr(0, dot);
    if (size_t underscore = rest.find('_'); underscore != std::string::npos) {
        country = rest.substr(underscore + 1);
        rest = rest.substr(0, underscore);
    }
    lang = rest;
}

}  // namespace

// Fails on a NUL byte, on non-UTF-8 text in strict syntax, or on any refused line in strict
// syntax. Otherwise every physical line's text ends up in lines_, and refused lines are kept as
// Other with a warning.
BVResult<BVKeyFile> BVKeyFile::parse(std::string_view text, Syntax syntax) {
    const Rules rules = rulesOf(syntax);
    BVKeyFile file;
    file.syntax_ = syntax;
    std::set<std::string> groupsSeen;
    // Keys are remembered per group index together with their locale, as "Name[de]", or as
    // "Name[]" for an unlocalised key.
    std::set<std::pair<size_t, std::string>> keysSeen;
    size_t group = kNoGroup;
    std::optional<BVError> failure;

    // A line the syntax cannot use: the file fails (strict) or the line is skipped with a warning.
    auto refuse = [&](Line& line, int64_t code, const std::string& reason, const std::string& skipped) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        // In strict mode refuse only records the failure, and the main loop stops before the next
        // line because it tests failure.
        if (rules.strict) {
            failure = BVError::withDescription(BVKeyFileErrorDomain, code, where + reason);
            return;
        }
        file.warnings_.push_back(where + skipped);
        line.kind = Line::Other;
        line.group = group;
        file.lines_.push_back(std::move(line));
    };

    // One logical line that is not blank or a comment: `t` trimmed, `source` where the key and
    // value are taken from (trimmed at its start only where spaces end values).
    auto take = [&](Line line, const std::string& t, std::string_view source) {
        if (t[0] == '[') {
            // The size test rejects "[]", which has no name.
            if (t.back() != ']' || t.size() < 3) {
                // Clearing the group makes every assignment up to the next valid header be refused
                // as outside any group.
                group = kNoGroup;
                return refuse(line, BVKeyFileErrorMalformed, "a group header must be \"[Name]\"",
                              "a group header that is not \"[Name]\" is skipped, and the lines under it");
            }
            std::string name = t.substr(1, t.size() - 2);
            if (rules.strict) {
                for (char c : name)
                    if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                        return refuse(line, BVKeyFileErrorMalformed, "a group name may not hold brackets or control characters", {});
                if (!groupsSeen.insert(name).second)
                    return refuse(line, BVKeyFileErrorMalformed, "the group [" + name + "] is given twice", {});
            }
            // Each header gets a new index even when its name repeats, which only strict mode
            // forbids. Lookups compare names, so the keys of both groups are searched together.
            group = file.groupNames_.size();
            file.groupNames_.push_back(name);
            line.kind = Line::Header;
            line.group = group;
            file.lines_.push_back(std::move(line));
            return;
        }
        // The first '=' splits key from value, so any later '=' belongs to the value.
        size_t equals = source.find('=');
        if (equals == std::string_view::npos)
            return refuse(line, BVKeyFileErrorMalformed, "a line must be a comment, a group or Key=value",
                          "a line without \"=\" is skipped");
        if (group == kNoGroup)
            return refuse(line, BVKeyFileErrorMalformed, "a key comes before the first group",
                          "an assignment outside any group is skipped");
        // Outside strict mode the key is not checked, so "Name[de]" is kept as a plain key with no
        // locale.
        std::string name = BVASCIITrim(source.substr(0, equals), rules.spaces);
        std::string locale;
        if (rules.strict) {
            if (size_t open = name.find('['); open != std::string::npos) {
                // At least one character must sit between the brackets: "Name[]" is refused, while
                // "Name[d]" passes.
                if (name.back() != ']' || open + 2 > name.size() - 1)
                    return refuse(line, BVKeyFileErrorMalformed, "a localised key must be Key[locale]", {});
                locale = name.substr(open + 1, name.size() - open - 2);
                name = name.substr(0, open);
                for (char c : locale)
                    if (!(isKeyCharacter(c) || c == '_' || c == '@' || c == '.'))
                        return refuse(line, BVKeyFileErrorMalformed, "the locale \"" + locale + "\" is malformed", {});
            }
            if (name.empty()) return refuse(line, BVKeyFileErrorMalformed, "a key is empty", {});
            for (char c : name)
                if (!isKeyCharacter(c))
                    return refuse(line, BVKeyFileErrorMalformed, "the key \"" + name + "\" holds a character keys may not hold", {});
            // A key and its localised forms count apart: Name and Name[de] may each appear once
            // per group.
            if (!keysSeen.insert({group, name + "[" + locale + "]"}).second)
                return refuse(line, BVKeyFileErrorMalformed,
                              "the key " + name + (locale.empty() ? "" : "[" + locale + "]") + " is given twice in [" +
                                  file.groupNames_[group] + "]",
                              {});
        }
        line.kind = Line::Assignment;
        line.group = group;
        line.key = std::move(name);
        line.locale = std::move(locale);
        // Only leading spaces are cut here. Trailing spaces were already trimmed from t outside
        // strict mode, and are kept in strict mode: "Name = Foo  " gives "Foo  " in a desktop
        // entry and "Foo" in a plain file.
        line.value = std::string(trimLeading(source.substr(equals + 1), rules.spaces));
        file.lines_.push_back(std::move(line));
    };

    std::optional<Line> continued;  // a line ended by "\", with the text joined so far
    std::string joined;
    size_t number = 0, start = 0;
    while (start < text.size() && !failure) {
        size_t end = text.find('\n', start);
        // A final line with no newline is still read; start then jumps to the end.
        bool last = end == std::string_view::npos;
        std::string_view raw = text.substr(start, last ? std::string_view::npos : end - start);
        start = last ? text.size() : end + 1;
        ++number;
        // A NUL byte fails the file in every syntax, without going through refuse.
        if (raw.find('\0') != std::string_view::npos)
            return BVError::withDescription(BVKeyFileErrorDomain, BVKeyFileErrorNotText,
                                            "line " + std::to_string(number) + ": a NUL byte: this is not a text file");
        if (rules.strict && !BVIsValidUTF8(std::string(raw)))
            return BVError::withDescription(BVKeyFileErrorDomain, BVKeyFileErrorNotUTF8,
                                            "line " + std::to_string(number) + ": the text is not UTF-8");
        std::string_view body = raw;
        // Only one carriage return at the line end is dropped, so CRLF files parse even where '\r'
        // is not among the trimmed spaces.
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        std::string t = BVASCIITrim(body, rules.spaces);
        bool comment = !t.empty() && rules.comments.find(t[0]) != std::string_view::npos;
        // A backslash on the file's final unterminated line does not continue it.
        bool continues = rules.continuation && !t.empty() && t.back() == '\\' && !last;
        if (continued) {
            // Comment lines inside a continued line are dropped from it, as the service manager does.
            continued->text += '\n';
            continued->text += raw;
            if (comment) continue;
            if (continues) {
                joined += t.substr(0, t.size() - 1) + " ";
                continue;
            }
            std::string whole = BVASCIITrim(joined + t, rules.spaces);
            // The joined line keeps the number of its first physical line, which is the one
            // warnings and errors report.
            Line line = std::move(*continued);
            continued.reset();
            // A continuation that joins to nothing is kept like a blank line.
            if (whole.empty()) {
                line.group = group;
                file.lines_.push_back(std::move(line));
            } else {
                take(std::move(line), whole, whole);
            }
            continue;
        }
        Line line;
        line.text = std::string(raw);
        line.number = number;
        if (t.empty() || comment) {
            line.group = group;
            file.lines_.push_back(std::move(line));
        } else if (continues) {
            continued = std::move(line);
            // Each continued piece loses its backslash and gains a space. So "ExecStart=/bin/a \"
            // followed by "-b" gives the value "/bin/a  -b", with two spaces.
            joined = t.substr(0, t.size() - 1) + " ";
        } else {
            // Where spaces end values, the value runs to the line's end.
            std::string_view source = rules.strict ? trimLeading(body, rules.spaces) : std::string_view(t);
            take(std::move(line), t, source);
        }
    }
    if (failure) return *failure;
    // A file that ends right after a line ending in "\", or with only comments after it, still
    // yields that line here.
    if (continued) {
        std::string whole = BVASCIITrim(joined, rules.spaces);
        Line line = std::move(*continued);
        if (whole.empty()) {
            line.group = group;
            file.lines_.push_back(std::move(line));
        } else {
            take(std::move(line), whole, whole);
        }
    }
    return file;
}

// Groups are matched by name, so repeated headers with one name act as one group.
bool BVKeyFile::isIn(const Line& line, const std::string& group) const {
    return line.group != kNoGroup && groupNames_[line.group] == group;
}

// Scans every line and keeps the last match, so a later assignment overrides an earlier one.
const BVKeyFile::Line* BVKeyFile::last(const std::string& group, const std::string& key, const std::string& locale) const {
    const Line* found = nullptr;
    for (const auto& line : lines_)
        if (line.kind == Line::Assignment && line.key == key && line.locale == locale && isIn(line, group)) found = &line;
    return found;
}

std::vector<BVKeyFile::Group> BVKeyFile::groups() const {
    std::vector<Group> out;
    for (const auto& name : groupNames_) out.push_back({name, {}});
    for (const auto& line : lines_)
        if (line.kind == Line::Assignment) out[line.group].entries.push_back({line.key, line.locale, line.value, line.number});
    return out;
}

bool BVKeyFile::hasGroup(const std::string& group) const {
    return std::find(groupNames_.begin(), groupNames_.end(), group) != groupNames_.end();
}

// Localised keys come back as "Key[locale]", in file order, with duplicates included.
std::vector<std::pair<std::string, std::string>> BVKeyFile::entries(const std::string& group) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : lines_)
        if (line.kind == Line::Assignment && isIn(line, group))
            out.emplace_back(line.locale.empty() ? line.key : line.key + "[" + line.locale + "]", line.value);
    return out;
}

// Returns every unlocalised value of the key in file order, for keys that may be given several
// times.
std::vector<std::string> BVKeyFile::rawValues(const std::string& group, const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& line : lines_)
        if (line.kind == Line::Assignment && line.key == key && line.locale.empty() && isIn(line, group)) out.push_back(line.value);
    return out;
}

std::optional<std::string> BVKeyFile::rawValue(const std::string& group, const std::string& key) const {
    if (const Line* line = last(group, key, {})) return line->value;
    return std::nullopt;
}

std::optional<std::string> BVKeyFile::stringValue(const std::string& group, const std::string& key) const {
    auto raw = rawValue(group, key);
    // Escapes are decoded only for desktop entries; other syntaxes return the value as written.
    if (!raw || syntax_ != Syntax::desktopEntry) return raw;
    return unescape(*raw);
}

std::optional<std::string> BVKeyFile::localizedValue(const std::string& group, const std::string& key,
                                                     const std::string& locale) const {
    // Candidates are tried from most to least specific, and the first one with an assignment wins.
    // The unlocalised value is the fallback, and other syntaxes go straight to it.
    if (syntax_ == Syntax::desktopEntry)
        for (const auto& candidate : localeCandidates(locale))
            if (const Line* line = last(group, key, candidate)) return unescape(line->value);
    return stringValue(group, key);
}

std::optional<bool> BVKeyFile::boolValue(const std::string& group, const std::string& key) const {
    auto raw = rawValue(group, key);
    if (!raw) return std::nullopt;
    std::string v = BVASCIITrim(*raw, " \t");
    // Only the exact words "true" and "false" count; "1", "yes" and "True" give no value.
    if (v == "true") return true;
    if (v == "false") return false;
    return std::nullopt;
}

std::vector<std::string> BVKeyFile::listValue(const std::string& group, const std::string& key) const {
    std::vector<std::string> items;
    auto raw = rawValue(group, key);
    if (!raw) return items;
    std::string current;
    // Empty items between separators are kept, but a trailing empty item is not: "a;;b;" gives
    // "a", "", "b", and "a\;b" gives the single item "a;b".
    for (size_t i = 0; i < raw->size(); ++i) {
        char c = (*raw)[i];
        if (c == '\\' && i + 1 < raw->size()) {
            // An escape is taken whole, so that in "a\\;b" the ";" after an escaped backslash
            // still separates.
            current += c;
            current += (*raw)[++i];
        } else if (c == ';') {
            items.push_back(unescape(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) items.push_back(unescape(current));
    return items;
}

std::vector<std::string> BVKeyFile::localeCandidates(const std::string& locale) {
    std::string lang, country, modifier;
    splitLocale(locale, lang, country, modifier);
    std::vector<std::string> candidates;
    // The C and POSIX locales have no translations, so they yield no candidates.
    if (lang.empty() || lang == "C" || lang == "POSIX") return candidates;
    // For "sr_RS@latin" the candidates are sr_RS@latin, sr_RS, sr@latin and sr.
    if (!country.empty() && !modifier.empty()) candidates.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) candidates.push_back(lang + "_" + country);
    if (!modifier.empty()) candidates.push_back(lang + "@" + modifier);
    candidates.push_back(lang);
    return candidates;
}

std::string BVKeyFile::escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // A leading space becomes "\s" so it survives the leading trim applied when the value is read
    // back. ';' is left as is.
    if (!out.empty() && out[0] == ' ') out = "\\s" + out.substr(1);
    return out;
}

std::string BVKeyFile::unescape(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape, so it is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        char next = raw[++i];
        switch (next) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case ';': out += ';'; break;
        // Not an escape of the format: kept as written, so that what a program reads is unchanged.
        default: out += '\\'; out += next;
        }
    }
    return out;
}

// The value is stored and later written exactly as given, without escaping.
void BVKeyFile::setRawValue(const std::string& group, const std::string& key, const std::string& raw) {
    auto index = std::find(groupNames_.begin(), groupNames_.end(), group);
    // A missing group gets its header appended at the end of the file.
    if (index == groupNames_.end()) {
        Line header;
        header.kind = Line::Header;
        header.group = groupNames_.size();
        header.text = "[" + group + "]";
        groupNames_.push_back(group);
        lines_.push_back(std::move(header));
    }
    // When several headers share the name, the first one's index is used.
    size_t g = size_t(std::find(groupNames_.begin(), groupNames_.end(), group) - groupNames_.begin());
    for (auto& line : lines_) {
        // Updates the first matching assignment. Clearing its text makes text() rebuild it as
        // key=value, which drops its original spacing.
        if (line.kind == Line::Assignment && line.group == g && line.key == key && line.locale.empty()) {
            line.value = raw;
            line.text.clear();
            return;
        }
    }
    Line line;
    line.kind = Line::Assignment;
    line.group = g;
    line.key = key;
    line.value = raw;
    // After the group's last assignment (before the blank lines and comments that lead to the next group).
    size_t at = lines_.size();
    // Only headers and assignments of group g move the position. For a group just created, that is
    // its own header at the end.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].group == g && lines_[i].kind != Line::Other) at = i + 1;
    lines_.insert(lines_.begin() + long(at), std::move(line));
}

void BVKeyFile::removeKey(const std::string& group, const std::string& key) {
    // Removes every unlocalised assignment of the key in any group of that name; localised
    // variants stay.
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [&](const Line& line) {
                                    return line.kind == Line::Assignment && line.key == key && line.locale.empty() &&
                                           isIn(line, group);
                                }),
                 lines_.end());
}

std::string BVKeyFile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        // Edited and new assignments have no text, so they are rebuilt from key, locale and value.
        // Every other line, continued ones included, is written as read.
        if (line.kind == Line::Assignment && line.text.empty())
            out += (line.locale.empty() ? line.key : line.key + "[" + line.locale + "]") + "=" + line.value;
        else
            out += line.text;
        // Every line ends in '\n', so a file read without a final newline gains one.
        out += '\n';
    }
    return out;
}
