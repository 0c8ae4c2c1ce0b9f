/*
 * Builds the privileged agent's settings: its label, the helper executable next to the running
 * program or in the installed tree, the socket folder for the platform layout, and the command
 * lines for serving and installing. The paths object decides the layout, home and root folders
 * that every derived path and argument uses.
 */
#include "PrivilegedOperationsPerformer/BVAgentConfiguration.h"

#include <unistd.h>

#include <climits>

#include "Foundation/Core/BVFileIO.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

BVAgentConfiguration BVAgentConfiguration::defaultConfiguration() { return defaultConfiguration(BVPaths::sharedInstance()); }

BVAgentConfiguration BVAgentConfiguration::defaultConfiguration(std::shared_ptr<const BVPaths> paths) {
    BVAgentConfiguration c;
    c.label = BVPrivilegedAgentLabel;
    c.paths = std::move(paths);
    char self[PATH_MAX];
    // readlink does not end the text with a terminator, so only the `n` bytes it answers are used.
    // A failure falls back to the current folder.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? BVFileIO::parentPath(std::string(self, size_t(n))) : std::string(".");
    // Beside the executable in a build; in an installed tree, in PREFIX/libexec/brenvik.
    c.bundledToolPath = BVFileIO::appendPathComponent(folder, "brenvik-agent");
    // Example: an executable in "/usr/bin" gives "/usr/libexec/brenvik/brenvik-agent".
    std::string installed = BVFileIO::appendPathComponent(BVFileIO::parentPath(folder), "libexec/brenvik/brenvik-agent");
    // The installed copy is used only when the copy beside the executable is not executable and
    // the installed one is.
    if (::access(c.bundledToolPath.c_str(), X_OK) != 0 && ::access(installed.c_str(), X_OK) == 0) c.bundledToolPath = installed;
    c.socketFolder = c.paths->layout() == BVLayout::macos ? "/var/run" : "/run";
    return c;
}

std::string BVAgentConfiguration::installedToolPath() const {
    // The tool is named by the label, in the helper-tools folder or, without one, in the system
    // "/usr/local/libexec".
    return BVFileIO::appendPathComponent(paths->folder(BVFolder::privilegedHelperTools).value_or(paths->systemPath("/usr/local/libexec")),
                                         label);
}

std::string BVAgentConfiguration::configFilePath() const {
    // On the macos layout, the result is a launchd property list in the launch-daemons folder. On
    // any other layout, it is a systemd unit.
    if (paths->layout() == BVLayout::macos)
        return BVFileIO::appendPathComponent(*paths->folder(BVFolder::launchDaemonsPath), label + ".plist");
    return BVFileIO::appendPathComponent(paths->systemPath("/etc/systemd/system"), label + ".service");
}

std::string BVAgentConfiguration::socketPath() const {
    return BVFileIO::appendPathComponent(socketFolder, label + ".socket");
}

std::vector<std::string> BVAgentConfiguration::serveArguments(uid_t uid) const {
    std::vector<std::string> a = {"serve", "--allowed-uid", std::to_string(uid), "--layout",
                                  BVPaths::layoutName(paths->layout()), "--home", paths->home(),
                                  "--socket-dir", socketFolder};
    // "--root" is passed only when a root is set.
    if (!paths->root().empty()) a.insert(a.end(), {"--root", paths->root()});
    return a;
}

std::vector<std::string> BVAgentConfiguration::installArguments(uid_t uid) const {
    std::vector<std::string> a = serveArguments(uid);
    // Indexes 0 and 1 rely on serveArguments' order: "serve" becomes "install" and "--allowed-uid"
    // becomes "--uid", with the uid still at index 2.
    a[0] = "install";
    a[1] = "--uid";
    // "--no-start" goes last, after any "--root".
    if (!startsService) a.push_back("--no-start");
    return a;
}
