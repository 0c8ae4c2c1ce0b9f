/*
 * Installs the agent as a system service. install reads the bundled executable and writes it to
 * its installed place with mode 0755. It then writes a job description whose program line is that
 * copy followed by the serve arguments for the user. Only on a linux layout with no test root and
 * a running systemd does it then reload, enable and restart the unit and poll its socket.
 * writeFile puts each file under a temporary name and renames it over the target, so a reader sees
 * either the old file or the whole new one.
 */
#include "Agent/BVAgentInstaller.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"
#include "Foundation/Platform/BVProcess.h"
#include "PrivilegedOperationsPerformer/BVAgentJobDescription.h"

namespace {

// 256 << 20 is 268,435,456 bytes (256 MiB), the most that is read from the bundled tool.
constexpr size_t kMaximumToolBytes = 256u << 20;

// Parent folders are created first. The bytes go to path + ".installing", get their mode and are
// renamed over path. If chmod or rename fails the temporary file is unlinked, while a failed write
// returns before that step.
bool writeFile(const std::string& path, const std::string& bytes, mode_t mode, BVError* error) {
    if (!BVFileIO::createDirectories(BVFileIO::parentPath(path), error)) return false;
    std::string temporary = path + ".installing";
    if (!BVFileIO::writeFileAtomically(temporary, bytes, error)) return false;
    if (::chmod(temporary.c_str(), mode) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        BVSetError(error, BVError::fromErrno(errno, path));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Probes the socket with one connect and closes it at once; true only when the connect succeeds.
// The zeroed address and the copy limit of sizeof sun_path - 1 keep the path terminated.
bool accepts(const std::string& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// On failure the error keeps the runner's domain and code and adds the first argument plus
// systemctl's standard error.
bool systemctl(const std::vector<std::string>& arguments, BVError* error) {
    BVProcess process("systemctl", arguments, std::make_shared<BVPOSIXTaskRunner>());
    if (auto failure = process.executeWithProgress(nullptr)) {
        BVSetError(error, BVError::withDescription(failure->domain(), failure->code(),
                                                   "systemctl " + arguments.front() + ": " + process.outcome().standardError));
        return false;
    }
    return true;
}

}  // namespace

namespace BVAgentInstaller {

bool install(const BVAgentConfiguration& configuration, uid_t uid, BVError* error) {
    std::string tool;
    if (!BVFileIO::readFile(configuration.bundledToolPath, tool, kMaximumToolBytes, error)) return false;
    const std::string installed = configuration.installedToolPath();
    if (!writeFile(installed, tool, 0755, error)) return false;
    std::vector<std::string> program = {installed};
    auto serve = configuration.serveArguments(uid);
    program.insert(program.end(), serve.begin(), serve.end());
    const BVLayout layout = configuration.paths->layout();
    std::string description =
        BVAgentJobDescription::encode(layout, BVAgentJobDescription::jobDictionary(configuration.label, program));
    if (!writeFile(configuration.configFilePath(), description, 0644, error)) return false;

    struct stat st;
    // A test root or a non-linux layout never touches the real service manager, and an existing
    // /run/systemd/system marks systemd as running.
    bool liveSystemd = layout == BVLayout::linux && configuration.paths->root().empty() &&
                       ::stat("/run/systemd/system", &st) == 0;
    // With --no-start, or without a live systemd, installing ends once both files are written.
    if (!configuration.startsService || !liveSystemd) return true;
    const std::string unit = configuration.label + ".service";
    // The steps run in order and stop at the first failure: the manager rereads the files before
    // the unit is enabled and then restarted.
    if (!systemctl({"daemon-reload"}, error) || !systemctl({"enable", unit}, error) || !systemctl({"restart", unit}, error))
        return false;
    // Polls 50 times at 100 ms, about five seconds, for the restarted service to accept a
    // connection, and answers ETIMEDOUT otherwise.
    for (int i = 0; i < 50; ++i) {
        if (accepts(configuration.socketPath())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    BVSetError(error, BVError::withDescription(BVPOSIXErrorDomain, ETIMEDOUT,
                                               "the agent did not start listening on " + configuration.socketPath()));
    return false;
}

}  // namespace BVAgentInstaller
