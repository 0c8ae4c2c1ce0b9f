/*
 * A client for the privileged agent's Unix stream socket that writes one JSON request per line and
 * matches the agent's answers to them by numeric identifier. All state shared with the detached
 * reader thread lives in Core, held by shared_ptr, so the reader keeps it alive after the
 * BVAgentConnection is gone. The destructor only marks Core released, and the socket is shut down
 * once no reply is awaited. `resume` must run before `send`: it opens the socket and starts
 * `read`, which splits the incoming bytes into lines for `handle` and, at end of stream, fails
 * what still waits and closes the descriptor. Requests that expect a reply are registered in
 * `pending` by `send` and removed by `handle` or `failAll`, so their handlers run at most once.
 */
#include "PrivilegedOperationsPerformer/BVAgentConnection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "Foundation/Core/BVThreadSafety.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"

namespace {
// Shared by all connections in the process and atomic, so connections built concurrently still get
// distinct numbers, starting at 1.
std::atomic<uint64_t> nextConnectionIdentifier{1};

// A request still awaiting its reply. `shape` is used both to check the reply's kinds and to build
// a failure reply of the right form.
struct Pending {
    const BVAgentProtocol::RequestShape* shape;
    BVAgentConnection::ErrorHandler onError;
    BVAgentConnection::ReplyHandler reply;
};
}  // namespace

struct BVAgentConnection::Core {
    std::string socketPath;
    uint64_t identifier = nextConnectionIdentifier++;
    std::function<void()> interruptionHandler, invalidationHandler;
    // Receives Output messages; whether it is set also decides the `progress` flag of every
    // request sent.
    BVPrivilegedOperationProgressPtr exported;

    BVMutex mutex;  // guards everything below
    int fd BV_GUARDED_BY(mutex) = -1;
    pid_t peer BV_GUARDED_BY(mutex) = 0;
    // Set by a failed connect or by `failAll`; `send` then answers new requests at once instead of
    // writing them.
    bool failed BV_GUARDED_BY(mutex) = false;
    std::optional<BVError> failure BV_GUARDED_BY(mutex);  // why the connection failed, for requests sent afterwards
    // Set only by the destructor; together with an empty `pending` it lets the socket be shut
    // down.
    bool released BV_GUARDED_BY(mutex) = false;
    // Starts at 1 because `send` uses identifier 0 to mean "not sent".
    uint64_t nextRequest BV_GUARDED_BY(mutex) = 1;
    std::map<uint64_t, Pending> pending BV_GUARDED_BY(mutex);
    // Always taken before `mutex` when both are held (in `send` and at the end of `read`).
    BVMutex writeMutex;  // one request written at a time

    // Fails every waiting request with `error`; answers whether any was waiting.
    bool failAll(const BVError& error) {
        // The map is swapped out under the lock and the handlers are then called outside it, so
        // they run without `mutex` held.
        std::map<uint64_t, Pending> failing;
        {
            BVLockGuard lock(mutex);
            failed = true;
            // Only the first error is kept, so an agent's refusal is still what later requests
            // report, rather than the interruption that follows it.
            if (!failure) failure = error;
            failing.swap(pending);
        }
        for (auto& [id, p] : failing) finish(p, error);
        // The answer lets `read` decide whether the interruption handler runs.
        return !failing.empty();
    }

    // The error handler runs first, then the reply handler with a failure reply shaped like the
    // request's reply.
    static void finish(const Pending& p, const BVError& error) {
        if (p.onError) p.onError(error);
        if (p.reply) p.reply(BVAgentProtocol::failureReply(*p.shape, error));
    }

    void closeIfIdleLocked() BV_REQUIRES(mutex) {
        // Shutdown rather than close: the reader wakes with end of stream and does the closing
        // itself, so the descriptor stays valid under it.
        if (released && pending.empty() && fd >= 0) shutdown(fd, SHUT_RDWR);
    }

    void handle(const std::string& line) {
        BVError error;
        auto message = BVAgentProtocol::decodeAgentMessage(line, &error);
        using Type = BVAgentProtocol::AgentMessage::Type;
        // A Failure without an identifier concerns the whole connection rather than one request.
        if (!message || (message->type == Type::Failure && !message->identifier)) {
            // Either the agent speaks nonsense or it refused the connection: nothing more will come.
            if (message) error = message->error;
            // An agent that serves another user is as unusable as one that cannot be reached;
            // the performer is marked before any waiter learns of the failure.
            if (message && error.domain() == BVPrivilegedAgentErrorDomain &&
                error.code() == BVPrivilegedAgentErrorNotPermitted && invalidationHandler)
                invalidationHandler();
            // Waiters are failed before the shutdown, so they learn the agent's own error instead
            // of the generic interruption.
            failAll(error);
            BVLockGuard lock(mutex);
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
            return;
        }
        // Output changes no pending entry; the request keeps waiting for its reply.
        if (message->type == Type::Output) {
            if (exported) exported->receiveNewOutput(message->output);
            return;
        }
        Pending p;
        {
            BVLockGuard lock(mutex);
            auto it = pending.find(*message->identifier);
            // Identifiers that are unknown or already answered are ignored.
            if (it == pending.end()) return;
            p = std::move(it->second);
            pending.erase(it);
            // If the owner has already released the connection and this was the last awaited
            // reply, the socket is shut down now.
            closeIfIdleLocked();
        }
        if (message->type == Type::Failure) {
            if (p.reply) p.reply(BVAgentProtocol::failureReply(*p.shape, message->error));
        } else if (!BVAgentProtocol::matchesKinds(message->reply, p.shape->reply, false)) {
            if (p.reply)
                p.reply(BVAgentProtocol::failureReply(
                    *p.shape, BVAgentProtocol::makeError(BVPrivilegedAgentErrorMalformedMessage,
                                                         std::string("The agent's reply to ") + p.shape->name +
                                                             " is malformed.")));
        } else if (p.reply) {
            p.reply(message->reply);
        }
    }

    // The shared_ptr taken by value keeps Core alive for the thread's lifetime. The descriptor is
    // read once, since only this thread clears it after `resume` has set it.
    static void read(std::shared_ptr<Core> core) {
        std::string buffer;
        char chunk[8192];
        int fd;
        {
            BVLockGuard lock(core->mutex);
            fd = core->fd;
        }
        for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // Zero is end of stream and a negative value is an error; both end the loop.
            if (n <= 0) break;
            buffer.append(chunk, size_t(n));
            size_t start = 0, newline;
            // Every complete line is handled and the incomplete tail is kept: for a buffer "A\nB",
            // "A" is handled and "B" waits for more bytes.
            while ((newline = buffer.find('\n', start)) != std::string::npos) {
                core->handle(buffer.substr(start, newline - start));
                start = newline + 1;
            }
            buffer.erase(0, start);
            // A line that grows past the limit without a newline is handed over whole;
            // `decodeLine` rejects it for its size, and `handle` then fails all waiters and shuts
            // the socket.
            if (buffer.size() > BVAgentProtocol::kMaximumMessageBytes) {
                core->handle(buffer);  // answers the size error and ends the connection
                buffer.clear();
            }
        }
        bool wasReleased;
        {
            BVLockGuard lock(core->mutex);
            // Taken before `failAll` empties `pending`.
            wasReleased = core->released && core->pending.empty();
        }
        bool waited = core->failAll(BVAgentProtocol::makeError(
            BVPrivilegedAgentErrorConnection, "The connection to the privileged agent was interrupted."));
        // Interruption is reported when requests were waiting or when the agent closed a
        // connection its owner still held. A connection that ended because it was released and
        // idle stays quiet.
        if ((waited || !wasReleased) && core->interruptionHandler) core->interruptionHandler();
        // Writers check the descriptor under the write lock, so it is never reused under them.
        BVLockGuard writing(core->writeMutex);
        // Closing while holding `writeMutex` means no writer in `send` can be using this
        // descriptor number once it is reused.
        BVLockGuard lock(core->mutex);
        ::close(core->fd);
        core->fd = -1;
    }
};

// No socket is opened here; that happens in `resume`.
BVAgentConnection::BVAgentConnection(std::string socketPath) : core_(std::make_shared<Core>()) {
    core_->socketPath = std::move(socketPath);
}

// The connection is not closed here, because the reader may still be delivering replies to
// requests already sent.
BVAgentConnection::~BVAgentConnection() {
    BVLockGuard lock(core_->mutex);
    core_->released = true;
    core_->closeIfIdleLocked();
}

// The handlers are stored without the lock and read by the reader thread, which is why they must
// be set before `resume`.
void BVAgentConnection::setInterruptionHandler(std::function<void()> handler) { core_->interruptionHandler = std::move(handler); }
void BVAgentConnection::setInvalidationHandler(std::function<void()> handler) { core_->invalidationHandler = std::move(handler); }
void BVAgentConnection::setExportedObject(BVPrivilegedOperationProgressPtr object) { core_->exported = std::move(object); }

void BVAgentConnection::resume() {
    // SOCK_CLOEXEC keeps the descriptor from leaking into child processes.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path; a longer path fails just like a
    // refused connect.
    bool ok = fd >= 0 && core_->socketPath.size() < sizeof address.sun_path;
    if (ok) {
        std::memcpy(address.sun_path, core_->socketPath.c_str(), core_->socketPath.size() + 1);
        ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // A failed connect leaves `failure` empty, so later requests report the generic "cannot be
    // reached" error. The invalidation handler runs here, on the calling thread.
    if (!ok) {
        if (fd >= 0) ::close(fd);
        {
            BVLockGuard lock(core_->mutex);
            core_->failed = true;
        }
        if (core_->invalidationHandler) core_->invalidationHandler();
        return;
    }
    ucred credentials{};
    socklen_t length = sizeof credentials;
    {
        BVLockGuard lock(core_->mutex);
        core_->fd = fd;
        // The agent's pid comes from the kernel's peer credentials; if that query fails, `peer`
        // stays 0.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) core_->peer = credentials.pid;
    }
    std::thread(&Core::read, core_).detach();
}

void BVAgentConnection::send(BVAgentProtocol::RequestId request, BVArray arguments, ErrorHandler onError, ReplyHandler reply) {
    const auto* shape = &BVAgentProtocol::shapeOf(request);
    // The strict check rejects texts the agent could not read back as sent. The reply handler is
    // called here with a failure reply, but `onError` is not.
    if (!BVAgentProtocol::matchesKinds(arguments, shape->arguments, true)) {
        // Never send a text the agent would read differently (invalid UTF-8, NUL bytes).
        if (reply)
            reply(BVAgentProtocol::failureReply(
                *shape, BVAgentProtocol::makeError(BVPrivilegedAgentErrorMalformedMessage,
                                                   std::string("The arguments of ") + shape->name +
                                                       " cannot be sent to the agent.")));
        return;
    }
    // Identifier 0 is a placeholder until one is assigned under the lock.
    BVAgentProtocol::Request message{0, shape->name, std::move(arguments), core_->exported != nullptr};
    BVError error = BVAgentProtocol::makeError(BVPrivilegedAgentErrorConnection,
                                               "The privileged agent cannot be reached.");
    {
        BVLockGuard lock(core_->mutex);
        if (!core_->failed && core_->fd >= 0) {
            message.identifier = core_->nextRequest++;
            // A request whose shape has no reply is not registered, since nothing will ever answer
            // it.
            if (!shape->reply.empty()) core_->pending[message.identifier] = Pending{shape, onError, reply};
        } else if (core_->failure) {
            error = *core_->failure;  // the agent said why before the request was sent
        }
    }
    // Identifier 0 means the connection had failed, so both handlers run now, on the calling
    // thread.
    if (message.identifier == 0) {
        Core::finish(Pending{shape, onError, reply}, error);
        return;
    }
    std::string line = BVAgentProtocol::encodeRequest(message);
    bool written = true;
    {
        // Holding `writeMutex` keeps the bytes of two requests from interleaving on the socket.
        BVLockGuard writing(core_->writeMutex);
        int fd;
        {
            BVLockGuard lock(core_->mutex);
            fd = core_->fd;
        }
        size_t done = 0;
        // -1 means the reader has already closed the socket.
        if (fd < 0) written = false;
        while (written && done < line.size()) {
            // MSG_NOSIGNAL makes a write to a closed socket fail with an error instead of raising
            // SIGPIPE.
            ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                written = false;
                break;
            }
            done += size_t(n);
        }
    }
    // A request without a reply has no pending entry, so only `onError` can report its failed
    // write.
    if (written) return;
    // The agent has closed its side; the reader still reads what it said before (a refusal, a
    // failure) and then fails what is still waiting, so the request is not failed here.
    if (shape->reply.empty() && onError) onError(error);
}

pid_t BVAgentConnection::processIdentifier() const {
    BVLockGuard lock(core_->mutex);
    // Returns 0 once the reader has closed the descriptor, even though a pid was recorded earlier.
    return core_->fd >= 0 ? core_->peer : 0;
}

uint64_t BVAgentConnection::identifier() const { return core_->identifier; }
