/*
 * Runs the agent's socket service. `listen` binds a Unix socket and a wake pipe, and `run` accepts
 * connections on the calling thread, giving each one a Session and a detached reader thread
 * running `serve`. `serve` splits the input into lines and passes each decoded request to
 * `dispatch`, which runs it on another detached thread. Sessions live in `sessions_` under
 * `mutex_`, and a session's `running` count, kept under its own mutex, holds its descriptor open
 * until every reply is written. `terminate` cancels the shared progress, wakes `poll` and stops
 * all reading, and `run` returns once the last session has removed itself.
 */
#include "Agent/BVAgentServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"

using namespace BVAgentProtocol;

// One connection, shared by its reader thread and its request threads; each of them holds a shared
// pointer to it.
struct BVAgentServer::Session {
    int fd = -1;
    BVMutex writeMutex;
    BVMutex mutex;
    BVConditionVariable finished;
    size_t running BV_GUARDED_BY(mutex) = 0;

    // Writes under `writeMutex` so that a reply and another request's output never interleave.
    // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
    void write(const std::string& line) {
        BVLockGuard lock(writeMutex);
        size_t done = 0;
        while (done < line.size()) {
            ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the client went away or stopped reading
            done += size_t(n);
        }
    }
};

BVAgentServer::BVAgentServer(std::string socketPath, uid_t allowedUid, std::shared_ptr<const BVAgentRequestHandler> handler)
    : socketPath_(std::move(socketPath)), allowedUid_(allowedUid), handler_(std::move(handler)) {}

BVAgentServer::~BVAgentServer() {
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool BVAgentServer::listen(BVError* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path, hence `>=`.
    if (socketPath_.size() >= sizeof address.sun_path) {
        BVSetError(error, BVError::fromErrno(ENAMETOOLONG, socketPath_));
        return false;
    }
    if (!BVFileIO::createDirectories(BVFileIO::parentPath(socketPath_), error)) return false;
    struct stat st;
    // bind fails on an existing path, so a leftover socket is unlinked first; any other kind of
    // file is refused with EEXIST instead of being deleted.
    if (::lstat(socketPath_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            BVSetError(error, BVError::fromErrno(EEXIST, socketPath_));
            return false;
        }
        ::unlink(socketPath_.c_str());
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        // Anyone may connect; who is served is decided by the peer credentials.
        ::chmod(socketPath_.c_str(), 0666) != 0 || ::listen(listener_, 16) != 0) {
        // errno is the one set by the first call that failed; any descriptors already opened are
        // closed by the destructor.
        BVSetError(error, BVError::fromErrno(errno, socketPath_));
        return false;
    }
    return true;
}

void BVAgentServer::terminate() {
    // Only the first call acts; later calls return at once.
    if (terminating_.exchange(true)) return;
    cancellation_->cancel();
    // The byte on the pipe wakes the blocking poll in `run`, so that it sees `terminating_`.
    char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    // Shutting down reading makes each reader's blocked read return end of input, which ends its
    // loop.
    BVLockGuard lock(mutex_);
    // Stop reading; running requests still write their replies.
    for (const auto& s : sessions_) ::shutdown(s->fd, SHUT_RD);
}

int BVAgentServer::run() {
    while (!terminating_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked again after waking, so a connection that is pending during shutdown is not
        // accepted.
        if (terminating_) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        auto session = std::make_shared<Session>();
        session->fd = fd;
        // With SO_SNDTIMEO, a send that stays blocked for 10 seconds fails, which ends that write.
        timeval sendLimit{10, 0};  // a client that stops reading cannot hold a request forever
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        // The uid comes from the kernel's peer credentials. A refused client gets one failure line
        // and is closed before anything it sent is read.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != allowedUid_) {
            BVLogger::warning(fmt::format("Refused a connection from uid {}", peer.uid));
            session->write(encodeFailure(std::nullopt, makeError(BVPrivilegedAgentErrorNotPermitted,
                                                                 "The privileged agent serves another user.")));
            ::close(fd);
            continue;
        }
        BVLockGuard lock(mutex_);
        // Once kMaximumConnections (16) sessions exist, each new connection is told the agent is
        // busy and is closed.
        if (sessions_.size() >= kMaximumConnections) {
            session->write(encodeFailure(std::nullopt, makeError(BVPrivilegedAgentErrorBusy, "The privileged agent is busy.")));
            ::close(fd);
            continue;
        }
        sessions_.insert(session);
        // The thread holds its own shared pointer, so the session outlives its removal from the
        // set until the thread ends.
        std::thread([this, session] { serve(session); }).detach();
    }
    {
        BVLockGuard lock(mutex_);
        // Each session leaves the set only after its requests have written their replies, so every
        // reply is out before the socket is unlinked and `run` returns.
        sessionEnded_.wait(mutex_, [&]() BV_REQUIRES(mutex_) { return sessions_.empty(); });
    }
    ::unlink(socketPath_.c_str());
    return 0;
}

void BVAgentServer::serve(const std::shared_ptr<Session>& session) {
    std::string buffer;
    char chunk[8192];
    bool open = true;
    // Example: a buffer holding "a\nb" yields the line "a"; `start` becomes 2, and the erase below
    // keeps "b" for the next read to complete.
    while (open) {
        ssize_t n = ::read(session->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, size_t(n));
        size_t start = 0, newline;
        bool tooLarge = false;
        while (open && (newline = buffer.find('\n', start)) != std::string::npos) {
            std::string line = buffer.substr(start, newline - start);
            start = newline + 1;
            // A complete line over kMaximumMessageBytes gets the same answer as an unterminated
            // one.
            if (line.size() > kMaximumMessageBytes) {
                tooLarge = true;  // answered below, like an endless line
                break;
            }
            BVError error;
            std::optional<uint64_t> identifier;
            auto request = decodeRequest(line, &error, &identifier);
            // A failed decode answers with the identifier if the decoder found one, otherwise with
            // none; the connection goes on.
            if (!request) session->write(encodeFailure(identifier, error));
            else if (request->name == shapeOf(RequestId::PleaseTerminate).name) terminate(), open = false;
            else dispatch(session, std::move(*request));
        }
        // Drops the lines already handled.
        buffer.erase(0, start);
        if (tooLarge || buffer.size() > kMaximumMessageBytes) {
            // A peer that sends more than the bound without a newline cannot be resynchronised.
            session->write(encodeFailure(std::nullopt, makeError(BVPrivilegedAgentErrorMessageTooLarge,
                                                                 "The message is larger than the agent accepts.")));
            break;
        }
    }
    {
        // Keeps the descriptor open until every running request on this session has written its
        // reply.
        BVLockGuard lock(session->mutex);
        session->finished.wait(session->mutex, [&]() BV_REQUIRES(session->mutex) { return session->running == 0; });
    }
    BVLockGuard lock(mutex_);
    sessions_.erase(session);
    ::close(session->fd);  // under the lock, so `terminate` never shuts a reused descriptor
    // Wakes `run`, which waits for the set to become empty.
    sessionEnded_.notifyAll();
}

void BVAgentServer::dispatch(const std::shared_ptr<Session>& session, BVAgentProtocol::Request request) {
    {
        BVLockGuard lock(session->mutex);
        // kMaximumRequestsPerConnection is 4, so a fifth concurrent request is answered busy under
        // its own identifier and does not run.
        if (session->running >= kMaximumRequestsPerConnection) {
            session->write(encodeFailure(request.identifier,
                                         makeError(BVPrivilegedAgentErrorBusy, "Too many requests on one connection.")));
            return;
        }
        ++session->running;
    }
    std::thread([this, session, request = std::move(request)] {
        auto output = [&](const std::string& text) {
            // Output lines are sent only when the request asked for them.
            if (request.wantsOutput) session->write(encodeOutput(request.identifier, text));
        };
        // Every request shares `cancellation_`, so `terminate` cancels all of them at once.
        BVArray reply = handler_->handle(request, cancellation_, output);
        session->write(encodeReply(request.identifier, reply));
        // The count drops only after the reply is written, so `serve` cannot close the descriptor
        // before then.
        BVLockGuard lock(session->mutex);
        --session->running;
        session->finished.notifyAll();
    }).detach();
}
