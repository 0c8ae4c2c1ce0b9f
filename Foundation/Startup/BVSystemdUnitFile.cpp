/*
 * Reads systemd unit text as a stack of key files, the unit's own first and then its drop-ins, and
 * answers settings across that stack, so a later file's assignments override earlier ones. Beside
 * the unit type, free functions split an ExecStart= value into prefixes, program and arguments,
 * expand the specifiers that do not depend on the running manager, and work out the folders a bare
 * program name is looked up in from the unit's Environment= PATH.
 */
#include "Foundation/Startup/BVSystemdUnitFile.h"

#include "Foundation/Platform/BVProgramLocator.h"
#include "Foundation/Startup/BVLoginItemsManager.h"

#include <algorithm>
#include <cctype>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One C escape after a backslash at `i` (which points at the character after it); appends what
// it stands for and advances `i` past it. False when it is not an escape.
bool unescapeC(const std::string& s, size_t& i, std::string& out) {
    // A backslash at the very end of the value has nothing to escape, so the caller reports an
    // unknown escape.
    if (i >= s.size()) return false;
    char c = s[i++];
    switch (c) {
        case 'a': out += '\a'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'v': out += '\v'; return true;
        case 's': out += ' '; return true;
        // An escaped backslash, quote or space stands for itself.
        case '\\': case '"': case '\'': case ' ': out += c; return true;
        case 'x': {
            // Exactly two hex digits must follow; "\x4g" or a value ending after "\x4" is not an
            // escape.
            if (i + 2 > s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
                !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
                return false;
            out += char(std::stoi(s.substr(i, 2), nullptr, 16));
            i += 2;
            return true;
        }
        default:
            // Octal takes exactly three digits, the first being `c`, which was already consumed;
            // "\12" followed by a non-digit fails.
            if (c >= '0' && c <= '7' && i + 2 <= s.size() && s[i] >= '0' && s[i] <= '7' && s[i + 1] >= '0' && s[i + 1] <= '7') {
                // `i - 1` steps back to `c` so all three digits are read.
                out += char(std::stoi(s.substr(i - 1, 3), nullptr, 8));
                i += 2;
                return true;
            }
            return false;
    }
}

}  // namespace

BVSystemdUnitFile::BVSystemdUnitFile(BVKeyFile file) : warnings_(file.warnings()) {
    files_.push_back(std::move(file));
}

BVResult<BVSystemdUnitFile> BVSystemdUnitFile::parse(const std::string& text) {
    auto file = BVKeyFile::parse(text, BVKeyFile::Syntax::systemdUnit);
    if (!file) return file.error();
    return BVSystemdUnitFile(std::move(*file));
}

void BVSystemdUnitFile::append(const BVSystemdUnitFile& dropIn) {
    files_.insert(files_.end(), dropIn.files_.begin(), dropIn.files_.end());
    warnings_.insert(warnings_.end(), dropIn.warnings_.begin(), dropIn.warnings_.end());
}

std::vector<std::string> BVSystemdUnitFile::values(const std::string& section, const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& file : files_) {
        for (const auto& value : file.rawValues(section, key)) {
            // An empty assignment drops everything before it, across files: ExecStart=/a in the
            // unit, then ExecStart= and ExecStart=/b in a drop-in, gives {"/b"}.
            if (value.empty())
                out.clear();
            else
                out.push_back(value);
        }
    }
    return out;
}

std::optional<std::string> BVSystemdUnitFile::value(const std::string& section, const std::string& key) const {
    std::optional<std::string> out;
    // Each file's last assignment replaces the one before, so the last drop-in that sets the key
    // wins.
    for (const auto& file : files_)
        if (auto last = file.rawValue(section, key)) out = last;
    return out;
}

bool BVSystemdUnitFile::hasSection(const std::string& section) const {
    return std::any_of(files_.begin(), files_.end(), [&](const BVKeyFile& file) { return file.hasGroup(section); });
}

BVResult<BVSystemdCommand> BVSystemdCommandFromExecLine(const std::string& value) {
    auto fail = [](const std::string& reason) -> BVResult<BVSystemdCommand> {
        return BVError::withDescription(BVStartupServicesErrorDomain, BVStartupServicesErrorNotParsed, reason);
    };
    BVSystemdCommand command;
    size_t i = 0;
    while (i < value.size() && isSpace(value[i])) ++i;
    while (i < value.size() && std::string("-@+!:").find(value[i]) != std::string::npos) command.prefixes += value[i++];
    std::vector<std::string> words;
    while (i < value.size()) {
        while (i < value.size() && isSpace(value[i])) ++i;
        if (i >= value.size()) break;
        std::string word;
        char quote = 0;
        while (i < value.size()) {
            char c = value[i];
            // Only unquoted whitespace ends a word; quotes may open mid-word, so a"b c"d is the
            // single word "ab cd".
            if (!quote && isSpace(c)) break;
            ++i;
            if (quote && c == quote) {
                quote = 0;
            } else if (!quote && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '\\') {
                // Escapes are undone both inside and outside quotes.
                if (!unescapeC(value, i, word)) return fail("the escape at " + std::to_string(i) + " is not one the manager knows");
            } else {
                word += c;
            }
        }
        if (quote) return fail("a quotation is not closed");
        // A lone ";" separates this command from the next one.
        if (word == ";") break;
        words.push_back(word);
    }
    // An empty first word, as from `""`, counts as no program.
    if (words.empty() || words[0].empty()) return fail("there is no program");
    command.program = words[0];
    command.arguments.assign(words.begin() + 1, words.end());
    return command;
}

std::optional<std::string> BVSystemdExpandSpecifiers(const std::string& text, const BVSystemdSpecifiers& s) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A lone '%' at the end is not a specifier, so the text cannot be expanded.
        if (++i >= text.size()) return std::nullopt;
        std::string prefix = s.unitName.substr(0, s.unitName.find('@'));
        if (size_t dot = prefix.rfind('.'); dot != std::string::npos) prefix = prefix.substr(0, dot);
        switch (text[i]) {
            case '%': out += '%'; break;
            case 'h': out += s.home; break;
            case 'u': out += s.userName; break;
            case 'U': out += s.uid; break;
            case 'n': out += s.unitName; break;
            case 'N': out += s.unitName.substr(0, s.unitName.rfind('.')); break;
            case 'p': out += prefix; break;
            default: return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> BVSystemdSearchPath(const BVSystemdUnitFile& unit) {
    std::optional<std::string> path;
    // Every Environment= line is scanned and a later PATH= replaces an earlier one.
    for (const auto& line : unit.values("Service", "Environment")) {
        // Environment= holds assignments separated by spaces, each possibly quoted.
        auto words = BVSystemdCommandFromExecLine(line);
        if (!words) continue;
        // The prefixes are put back on the first word because the command parser strips leading
        // "-@+!:" characters that may belong to an assignment.
        std::vector<std::string> all = {words->prefixes + words->program};
        all.insert(all.end(), words->arguments.begin(), words->arguments.end());
        for (const auto& word : all)
            if (word.rfind("PATH=", 0) == 0) path = word.substr(5);
    }
    // Without a PATH= the manager's fixed search path is used.
    return BVProgramLocator::searchFolders(path.value_or("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
}
