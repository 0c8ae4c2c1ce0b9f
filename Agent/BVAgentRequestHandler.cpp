/*
 * Answers each decoded request by passing its text arguments to the file operations or the system
 * operations, or by returning an unsupported failure for requests this host has no counterpart
 * for. `handle` looks up the request's shape by name, wraps the arguments and channels in a Call,
 * and switches on the shape's id. Its cases are generated from the same request table, so each
 * request in that table needs an `answer` specialisation below.
 */
#include "Agent/BVAgentRequestHandler.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

// Members are built in declaration order. The policy reads `*paths_`, so `paths_` must be moved in
// first, and the system operations take references to `policy_` and `files_`, which exist by then.
// When there is no system trash folder, the file operations get an empty path.
BVAgentRequestHandler::BVAgentRequestHandler(std::shared_ptr<const BVPaths> paths, BVAgentSystemContext context)
    : paths_(std::move(paths)),
      policy_(*paths_, context.servedUid),
      files_(policy_, paths_->folder(BVFolder::systemTrash).value_or("")),
      system_([&] {
          // The context's paths pointer is set to the handler's own paths, which stay alive as
          // long as `paths_` holds them.
          context.paths = paths_.get();
          return context;
      }(), policy_, files_) {}

using R = BVAgentProtocol::RequestId;
using S = BVAgentSystemOperations;

// Defines the answer to one request of the table.
#define BV_AGENT_ANSWER(Request) \
    template <>                  \
    BVArray BVAgentRequestHandler::answer<R::Request>([[maybe_unused]] const Call& call) const

// The server ends the agent on this request before any handler sees it; it has no reply.
BV_AGENT_ANSWER(PleaseTerminate) { return {}; }
// Replies with the first argument followed by a null value.
BV_AGENT_ANSWER(Echo) { return {call.arguments[0], BVValue()}; }
BV_AGENT_ANSWER(FileExists) { return files_.fileExists(call.text(0)); }
BV_AGENT_ANSWER(MoveItem) { return files_.move(call.text(0), call.text(1)); }
BV_AGENT_ANSWER(RemoveItem) { return files_.remove(call.text(0), false); }
// Same as RemoveItem, except that `true` asks for secure removal.
BV_AGENT_ANSWER(SecurelyRemoveItem) { return files_.remove(call.text(0), true); }
BV_AGENT_ANSWER(MoveToTrash) { return files_.moveToTrash(call.text(0)); }
BV_AGENT_ANSWER(TruncateFile) { return files_.truncate(call.text(0)); }
BV_AGENT_ANSWER(SizeOfItem) { return files_.size(call.text(0)); }
BV_AGENT_ANSWER(RemoveLaunchdAgent) { return system_.removeLaunchdAgent(call.text(0)); }
BV_AGENT_ANSWER(EnableLaunchdAgent) { return system_.switchLaunchdAgent(call.text(0), true, call.progress, call.output); }
BV_AGENT_ANSWER(DisableLaunchdAgent) { return system_.switchLaunchdAgent(call.text(0), false, call.progress, call.output); }
BV_AGENT_ANSWER(RunPeriodicScript) { return system_.runPeriodicScript(call.text(0), call.progress, call.output); }
BV_AGENT_ANSWER(FlushDNS) { return system_.flushDNS(call.progress, call.output); }
BV_AGENT_ANSWER(CleanPackageArchives) { return system_.cleanPackageArchives(call.progress, call.output); }
BV_AGENT_ANSWER(StartSpotlightReindex) { return system_.startSpotlightReindex(call.progress, call.output); }
BV_AGENT_ANSWER(RepairPermissions) { return system_.repairPermissions(call.progress, call.output); }
BV_AGENT_ANSWER(RemoveASL) { return system_.removeASL(); }
BV_AGENT_ANSWER(RemoveDiagnosticLogs) { return system_.removeDiagnosticLogs(call.progress, call.output); }
// These answer a BVPrivilegedAgentErrorUnsupported failure that names what is missing; none of
// their arguments is read.
BV_AGENT_ANSWER(RemovePackage) { return S::unsupported("This host has no installer package receipts to remove."); }
BV_AGENT_ANSWER(RemoveKext) { return S::unsupported("This host has no kernel extensions to remove."); }
BV_AGENT_ANSWER(SlimBinary) { return S::unsupported("This host has no universal binaries to slim."); }
BV_AGENT_ANSWER(RemoveSMLoginItem) { return S::unsupported("This host has no service-management login items."); }
BV_AGENT_ANSWER(StartStartupItem) { return S::unsupported("This host has no startup items to start."); }
BV_AGENT_ANSWER(StopStartupItem) { return S::unsupported("This host has no startup items to stop."); }
BV_AGENT_ANSWER(RemoveLibraryFromLaunchdConf) { return S::unsupported("This host has no launchd.conf to edit."); }

#undef BV_AGENT_ANSWER

BVArray BVAgentRequestHandler::handle(const BVAgentProtocol::Request& request, const BVProgressPtr& progress,
                                      const Output& output) const {
    const auto* shape = BVAgentProtocol::requestNamed(request.name);
    // A name that is not in the table gets an empty reply array, not a failure.
    if (!shape) return BVArray{};
    const Call call{request.arguments, progress, output};
    switch (shape->id) {
#define BV_AGENT_DISPATCH(Request, ...) \
    case R::Request: return answer<R::Request>(call);
        BV_AGENT_REQUESTS(BV_AGENT_DISPATCH)
#undef BV_AGENT_DISPATCH
    }
    // Reached only when the shape's id matches no generated case; the failure reply is built from
    // the request's own shape.
    return BVAgentProtocol::failureReply(
        *shape, BVAgentProtocol::makeError(BVPrivilegedAgentErrorMalformedMessage, "The request has no handler."));
}
