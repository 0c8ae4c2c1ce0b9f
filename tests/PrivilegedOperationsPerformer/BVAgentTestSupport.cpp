#include "tests/PrivilegedOperationsPerformer/BVAgentTestSupport.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/Platform/BVTaskRunner.h"
#include "PrivilegedOperationsPerformer/BVAgentJobDescription.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"
#include "tests/fixtures/BVProcessEvents.h"

// Handed to posix_spawn so the agent inherits the test process's environment.
extern char** environ;

BVAuthorizationFactory BVScriptedAuthorization::factory(const std::shared_ptr<Script>& script) {
    return [script] { return std::make_shared<BVScriptedAuthorization>(script); };
}

BVOSStatus BVScriptedAuthorization::copyRights(const std::string& right, const std::string&, uint32_t) {
    BVLockGuard lock(script_->mutex);
    script_->rightsAsked.push_back(right);
    if (script_->copyRights.empty()) return errAuthorizationSuccess;
    BVOSStatus s = script_->copyRights.front();
    script_->copyRights.pop_front();
    return s;
}

// The run is logged and the next status is popped under the lock, and the lock is released before
// the tool runs, so a slow tool does not block threads that read runs. A run with a scripted
// failure is still logged but never executed. On a success the tool's own exit status decides: 0
// gives success, and anything else, including -1 for a tool that never launched, gives
// errAuthorizationToolExecuteFailure.
BVOSStatus BVScriptedAuthorization::executeWithPrivileges(const std::string& tool, const std::vector<std::string>& arguments) {
    BVOSStatus status = errAuthorizationSuccess;
    {
        BVLockGuard lock(script_->mutex);
        std::vector<std::string> run = {tool};
        run.insert(run.end(), arguments.begin(), arguments.end());
        script_->runs.push_back(run);
        if (!script_->execute.empty()) {
            status = script_->execute.front();
            script_->execute.pop_front();
        }
    }
    if (status != errAuthorizationSuccess) return status;
    std::vector<std::string> run = {tool};
    run.insert(run.end(), arguments.begin(), arguments.end());
    return BVRunTool(run) == 0 ? errAuthorizationSuccess : errAuthorizationToolExecuteFailure;
}

// The first element is the executable, so arguments must not be empty. A tool that could not be
// launched answers -1, which keeps it apart from exit status 0.
int BVRunTool(const std::vector<std::string>& arguments) {
    BVTaskRequest request;
    request.executable = arguments.front();
    request.arguments.assign(arguments.begin() + 1, arguments.end());
    BVTaskOutcome outcome = std::make_shared<BVPOSIXTaskRunner>()->run(request);
    return outcome.launched ? outcome.exitStatus : -1;
}

// Creates the layout's log and trash folders so the agent's places exist, plus the run folder that
// holds the socket. BVPaths gets both the temporary home and the temporary root.
BVAgentEnvironment::BVAgentEnvironment(BVLayout layout) {
    bool macos = layout == BVLayout::macos;
    folder_.folder(macos ? "root/Library/Logs" : "root/var/log");
    folder_.folder(macos ? "home/.Trash" : "home/.local/share/Trash/files");
    folder_.folder("run");
    configuration_.label = BVPrivilegedAgentLabel;
    configuration_.paths = std::make_shared<BVPaths>(layout, folder_ / "home", folder_ / "root");
    configuration_.bundledToolPath = BRENVIK_AGENT_PATH;
    configuration_.socketFolder = folder_ / "run";
    configuration_.startsService = false;
}

// Kills and reaps an agent that is still running, so it does not outlive the environment.
BVAgentEnvironment::~BVAgentEnvironment() {
    if (pid_ > 0) killAgent(SIGKILL);
}

// Runs the bundled tool as an ordinary process, without privileges. A nonzero status fails the
// assertion, which returns from install only, not from the calling test.
void BVAgentEnvironment::install(uid_t allowedUid) const {
    std::vector<std::string> run = {configuration_.bundledToolPath};
    auto arguments = configuration_.installArguments(allowedUid);
    run.insert(run.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(BVRunTool(run), 0);
}

void BVAgentEnvironment::startInstalledAgent(const std::vector<std::string>& extra) {
    // The description is read back from configFilePath, so the agent starts exactly as installed.
    // posix_spawn does not search PATH, so the first ProgramArguments entry must be a full path.
    // The argv pointers point into arguments, which stays alive across the spawn. The connect
    // probe below tries up to 100 times, 50 ms apart, which is about 5 s.
    auto job = BVAgentJobDescription::read(configuration_.paths->layout(), configuration_.label, configuration_.configFilePath());
    ASSERT_TRUE(job.has_value()) << "no launch-daemon description at " << configuration_.configFilePath();
    std::vector<std::string> arguments;
    for (const auto& a : job->at("ProgramArguments").arrayValue()) arguments.push_back(a.stringValue());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // The agent tells nobody that it listens (its socket file appears before it does): trying
    // to connect, now and then, is the only way to know.
    for (int i = 0; i < 100; ++i) {
        if (BVRawAgentClient(configuration_.socketPath()).isConnected()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "the agent did not start listening";
}

// Blocks in waitpid until the process is reaped. It does nothing when no agent is running.
void BVAgentEnvironment::killAgent(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
}

// seconds becomes milliseconds (2.5 gives 2500). pid_ stays set when the process has not ended, so
// the destructor still kills it. The answer is the exit code after a normal exit and -1 after
// death by a signal.
std::optional<int> BVAgentEnvironment::waitForExit(double seconds) {
    if (!BVProcessEnds(pid_, std::chrono::milliseconds(int64_t(seconds * 1000)))) return std::nullopt;
    int status;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// strncpy copies at most sun_path - 1 bytes into the zeroed address, so a long path is cut but
// stays terminated. On a socket or connect failure fd_ is -1, and isConnected reports false.
BVRawAgentClient::BVRawAgentClient(const std::string& socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

BVRawAgentClient::~BVRawAgentClient() {
    if (fd_ >= 0) ::close(fd_);
}

// Adds the newline that frames each line and loops over partial sends. MSG_NOSIGNAL makes a closed
// peer give an error return instead of a SIGPIPE that would kill the test.
bool BVRawAgentClient::send(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// A line already in the buffer is returned without touching the socket. Bytes after the newline
// stay for the next call: reading "a\nb" returns "a" and keeps "b". A timeout, a poll failure, end
// of stream or a read error answers none, and any partial line stays buffered.
std::optional<std::string> BVRawAgentClient::readLine(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (size_t at = buffer_.find('\n'); at != std::string::npos) {
            std::string line = buffer_.substr(0, at);
            buffer_.erase(0, at + 1);
            return line;
        }
        // The time left is recomputed on every round, so the limit covers the whole call and not
        // each read. Less than 1 ms left truncates to 0 and counts as expired.
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, size_t(n));
    }
}

// bind fails when a file already exists at the path, and fd_ then becomes -1, so accept answers
// none at once. The listen backlog is 4 pending clients.
BVAgentStandIn::BVAgentStandIn(const std::string& socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)) {
        ::close(fd_);
        fd_ = -1;
    }
}

BVAgentStandIn::~BVAgentStandIn() {
    if (fd_ >= 0) ::close(fd_);
}

// The wait is converted to milliseconds for poll. The returned client owns the accepted socket and
// closes it when destroyed.
std::unique_ptr<BVRawAgentClient> BVAgentStandIn::accept(double seconds) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, int(seconds * 1000)) <= 0) return nullptr;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<BVRawAgentClient>(fd);
}
