/*
 * Writes and reads back the agent's launch-daemon description in the form each layout uses, and
 * finds the version string embedded in an agent executable. `encode` adds RunAtLoad and KeepAlive
 * to a property list, or builds a systemd unit whose ExecStart joins the arguments passed through
 * `quote`. `read` parses either form back into the same Label/ProgramArguments dictionary, and
 * `unquote` undoes `quote`. `bundleVersionOfToolAtPath` scans the file's raw bytes for the marker.
 */
#include "PrivilegedOperationsPerformer/BVAgentJobDescription.h"

#include <sstream>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"

namespace {

// Read limits: 1 MiB for a description and 256 MiB for a tool executable; larger files are treated
// as unreadable.
constexpr size_t kMaximumDescriptionBytes = 1 << 20;
constexpr size_t kMaximumToolBytes = 256u << 20;

// systemd's quoting: every argument in double quotes with backslash escapes, and "%" and "$"
// doubled, since systemd would otherwise expand them as specifiers and variables.
std::string quote(const std::string& argument) {
    // Example: a%b"c becomes "a%%b\"c".
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '%' || c == '$') out += c;
        out += c;
    }
    return out + "\"";
}

// Splits on spaces. A word in double quotes runs to the next unescaped quote; a backslash takes
// the next character literally, and a doubled % or $ collapses to one. Example: "a%%b\"c" gives
// a%b"c.
std::vector<std::string> unquote(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = text[i] == '"';
        if (quoted) ++i;
        while (i < text.size() && (quoted ? text[i] != '"' : text[i] != ' ')) {
            // A backslash or doubled sign at the very end of the text is kept as it is.
            if ((text[i] == '\\' || ((text[i] == '%' || text[i] == '$') && i + 1 < text.size() && text[i + 1] == text[i])) &&
                i + 1 < text.size())
                ++i;
            word += text[i++];
        }
        // Skips the closing quote; an unterminated quote simply ends at the end of the text.
        if (quoted && i < text.size()) ++i;
        out.push_back(std::move(word));
    }
    return out;
}

}  // namespace

namespace BVAgentJobDescription {

BVDictionary jobDictionary(const std::string& label, const std::vector<std::string>& programArguments) {
    return {{"Label", BVValue(label)}, {"ProgramArguments", BVValue(BVArray(programArguments.begin(), programArguments.end()))}};
}

std::string encode(BVLayout layout, const BVDictionary& job) {
    if (layout == BVLayout::macos) {
        BVDictionary plist = job;
        // The agent is started at load and restarted whenever it exits.
        plist["RunAtLoad"] = BVValue(true);
        plist["KeepAlive"] = BVValue(true);
        return BVPlistCodec::encode(BVValue(plist), BVPlistCodec::Format::XML);
    }
    std::string command;
    for (const auto& a : job.at("ProgramArguments").arrayValue()) {
        if (!command.empty()) command += ' ';
        command += quote(a.stringValue());
    }
    // Restart=always with a one-second delay is the systemd counterpart of KeepAlive.
    return "[Unit]\nDescription=Brenvik privileged agent (" + job.at("Label").stringValue() +
           ")\n\n[Service]\nExecStart=" + command + "\nRestart=always\nRestartSec=1\n\n[Install]\nWantedBy=multi-user.target\n";
}

std::optional<BVDictionary> read(BVLayout layout, const std::string& label, const std::string& path) {
    std::string bytes;
    if (!BVFileIO::readFile(path, bytes, kMaximumDescriptionBytes)) return std::nullopt;
    std::vector<std::string> arguments;
    if (layout == BVLayout::macos) {
        auto plist = BVPlistCodec::decode(bytes);
        // A description with another label yields nothing, as if it were missing.
        if (!plist || (*plist)["Label"].stringValue() != label) return std::nullopt;
        // Non-text entries are dropped instead of failing the whole read.
        for (const auto& a : (*plist)["ProgramArguments"].arrayValue())
            if (a.isString()) arguments.push_back(a.stringValue());
    } else {
        std::istringstream lines(bytes);
        std::string line;
        // If several ExecStart lines exist, the last one wins.
        while (std::getline(lines, line))
            if (line.rfind("ExecStart=", 0) == 0) arguments = unquote(line.substr(10));
    }
    if (arguments.empty()) return std::nullopt;
    return jobDictionary(label, arguments);
}

std::optional<std::string> bundleVersionOfToolAtPath(const std::string& path) {
    std::string bytes;
    if (!BVFileIO::readFile(path, bytes, kMaximumToolBytes)) return std::nullopt;
    const std::string marker = "BVAgentBundleVersion=";
    // The marker text itself also appears in executables that search for it (followed by its
    // terminating NUL), so the first occurrence with a non-empty version counts.
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        // At most 32 characters from letters, digits, '.' and '-' are taken, and they must be
        // followed directly by NUL. "BVAgentBundleVersion=1.4.2\0" gives "1.4.2"; the marker
        // followed directly by NUL gives end == start and is skipped.
        size_t start = at + marker.size(), end = start;
        while (end < bytes.size() && end - start < 32 &&
               (BVASCIIIsAlphanumeric(bytes[end]) || bytes[end] == '.' || bytes[end] == '-'))
            ++end;
        if (end > start && end < bytes.size() && bytes[end] == '\0') return bytes.substr(start, end - start);
    }
    return std::nullopt;
}

}  // namespace BVAgentJobDescription
