/*
 * Asks launchctl about helper login items in the user's gui/UID domain and builds each target from
 * the helper's bundle identifier.
 */
#include "Foundation/Startup/BVServiceManagement.h"

#include <unistd.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"

namespace {
// For uid 501 and the identifier org.example.helper this gives "gui/501/org.example.helper".
std::string domainOf(const std::string& bundleID) { return "gui/" + std::to_string(getuid()) + "/" + bundleID; }
}  // namespace

BVTaskOutcome BVLaunchctlServiceManagement::launchctl(const std::vector<std::string>& arguments) const {
    BVTaskRequest request;
    request.executable = "/bin/launchctl";
    request.arguments = arguments;
    request.timeoutSeconds = 30;
    return runner_->run(request);
}

bool BVLaunchctlServiceManagement::isLoginItemWithBundleIDEnabled(const std::string& bundleID) {
    // Any failure of print, including a tool that never launched, reads as not enabled.
    return launchctl({"print", domainOf(bundleID)}).succeeded();
}

bool BVLaunchctlServiceManagement::setLoginItemWithBundleURL(const std::string& helperURL, bool enabled) {
    auto info = BVPlistCodec::decodeFile(BVFileIO::appendPathComponent(helperURL, "Contents/Info.plist"));
    std::string bundleID = info ? (*info)["CFBundleIdentifier"].stringValue() : std::string();
    // A helper whose Info.plist cannot be decoded, or has no CFBundleIdentifier, fails without
    // running launchctl.
    if (bundleID.empty()) return false;
    return launchctl({enabled ? "enable" : "disable", domainOf(bundleID)}).succeeded();
}
