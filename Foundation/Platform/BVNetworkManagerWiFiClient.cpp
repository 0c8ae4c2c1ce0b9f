/*
 * Lists and deletes remembered Wi-Fi connections by running nmcli through the task runner. Listing
 * turns nmcli's terse output into profiles. A failure becomes an error built from nmcli's own
 * words. Both requests share one timeout. A missing nmcli counts as no networks. Any other launch
 * failure answers the launch errno, and a failed run answers toolError's message.
 */
#include "Foundation/Platform/BVNetworkManagerWiFiClient.h"

#include <cerrno>
#include <sstream>

namespace {

// Both listing and deletion get this long before the request times out.
constexpr double kTimeoutSeconds = 30;

// Splits one terse line at unescaped ":" and unescapes the fields.
std::vector<std::string> terseFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// When the first line is empty (text that is empty or starts with a newline), the whole text is
// answered instead.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? text : line;
}

// The reason prefers standard error, and uses standard output only when error is empty. A timeout
// replaces both. The exit status becomes the reason only when nothing else is left. The error code
// is nmcli's exit status.
BVError toolError(const BVTaskOutcome& outcome, const std::string& what) {
    std::string reason = firstLine(outcome.standardError.empty() ? outcome.standardOutput : outcome.standardError);
    if (outcome.timedOut) reason = "nmcli did not answer in time";
    if (reason.empty()) reason = "nmcli exited with status " + std::to_string(outcome.exitStatus);
    return BVError::withDescription("BVNetworkManagerErrorDomain", outcome.exitStatus, what + ": " + reason);
}

}  // namespace

BVNetworkManagerWiFiClient::BVNetworkManagerWiFiClient(BVTaskRunnerPtr runner, std::string nmcli)
    : runner_(std::move(runner)), nmcli_(std::move(nmcli)) {}

std::vector<BVNetworkProfile> BVNetworkManagerWiFiClient::parseConnections(const std::string& terseListing) {
    std::vector<BVNetworkProfile> out;
    std::istringstream lines(terseListing);
    std::string line;
    while (std::getline(lines, line)) {
        auto fields = terseFields(line);
        // Lines with fewer than four fields, and connections of any non-wireless type, are
        // skipped.
        if (fields.size() < 4) continue;
        const std::string& type = fields[2];
        if (type != "802-11-wireless" && type != "wifi") continue;
        BVNetworkProfile profile;
        profile.ssid = fields[0];
        profile.identifier = fields[1];
        char* end = nullptr;
        long long seconds = std::strtoll(fields[3].c_str(), &end, 10);
        // Only a timestamp that parses as a positive number of seconds sets lastConnected, so "0"
        // (never connected) or non-numeric text leaves it unset.
        if (end != fields[3].c_str() && seconds > 0) profile.lastConnected = BVDate{double(seconds)};
        out.push_back(std::move(profile));
    }
    return out;
}

std::optional<std::vector<std::vector<BVNetworkProfile>>> BVNetworkManagerWiFiClient::interfaceProfiles(BVError* error) const {
    BVTaskRequest request;
    request.executable = nmcli_;
    request.arguments = {"-t", "-f", "NAME,UUID,TYPE,TIMESTAMP", "connection", "show"};
    request.timeoutSeconds = kTimeoutSeconds;
    auto outcome = runner_->run(request);
    if (!outcome.launched) {
        // No nmcli on the host means no remembered networks, so this answers an empty list rather
        // than an error.
        if (outcome.launchErrno == ENOENT) return std::vector<std::vector<BVNetworkProfile>>{};
        BVSetError(error, BVError::fromErrno(outcome.launchErrno, nmcli_));
        return std::nullopt;
    }
    if (!outcome.succeeded()) {
        BVSetError(error, toolError(outcome, "The remembered Wi-Fi networks could not be listed"));
        return std::nullopt;
    }
    // NetworkManager keeps one list for all interfaces, so the answer holds a single inner list.
    return std::vector<std::vector<BVNetworkProfile>>{parseConnections(outcome.standardOutput)};
}

bool BVNetworkManagerWiFiClient::removeNetworkProfile(const BVNetworkProfile& profile, BVError* error) {
    BVTaskRequest request;
    request.executable = nmcli_;
    request.arguments = {"connection", "delete", "uuid", profile.identifier};
    request.timeoutSeconds = kTimeoutSeconds;
    auto outcome = runner_->run(request);
    if (!outcome.launched) {
        BVSetError(error, BVError::fromErrno(outcome.launchErrno, nmcli_));
        return false;
    }
    if (outcome.succeeded()) return true;
    BVSetError(error, toolError(outcome, "The Wi-Fi network " + profile.ssid + " could not be forgotten"));
    return false;
}
