// BVAgentRequests: the one list of the requests the privileged agent serves, shared by the
// client (BVPrivilegedOperationProxy builds each request from its line) and the agent
// (BVAgentRequestHandler dispatches each line to its answer). A line gives the request's name in
// this code, its name on the wire, the kinds of its arguments, in order, and the kinds of its
// reply's values; a request whose reply is empty gets no reply. Arguments travel as a list, so a
// request has no argument keys, only positions.
//
// Adding a request is one line here, its answer in Agent/BVAgentRequestHandler.cpp (the agent
// does not link without it) and its method in BVPrivilegedOperation and the proxy (the proxy
// does not compile when the method's values do not have the kinds of its line). The names on
// the wire are the protocol's (Agent/PROTOCOL.md); renaming one breaks installed agents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace BVAgentProtocol {

enum class Kind { Text, TextList, Bool, Int32, Int64, Error };

// REQUEST(Name, "name on the wire", (argument kinds), (reply kinds))
#define BV_AGENT_REQUESTS(REQUEST)                                                                         \
    REQUEST(PleaseTerminate, "pleaseTerminate", (), ())                                                    \
    REQUEST(Echo, "echo:withReply:", (Text), (Text, Error))                                                \
    REQUEST(FileExists, "fileExistsAtPath:withReply:", (Text), (Bool, Error))                              \
    REQUEST(MoveItem, "moveItemAtPath:toPath:withReply:", (Text, Text), (Bool, Error))                     \
    REQUEST(RemoveItem, "removeItemAtPath:withReply:", (Text), (Bool, Error))                              \
    REQUEST(SecurelyRemoveItem, "securelyRemoveItemAtPath:withReply:", (Text), (Bool, Error))              \
    REQUEST(MoveToTrash, "moveToTrashItemAtPath:withReply:", (Text), (Bool, Error))                        \
    REQUEST(TruncateFile, "truncateFileAtPath:withReply:", (Text), (Bool, Error))                          \
    REQUEST(RemovePackage, "removePackageWithID:withReply:", (Text), (Bool, Error))                        \
    REQUEST(RemoveKext, "removeKextAtPath:withReply:", (Text), (Bool, Error))                              \
    REQUEST(RemoveASL, "removeASLWithReply:", (), (Bool, Error))                                           \
    REQUEST(SlimBinary, "slimBinaryWithPath:archs:withReply:", (Text, TextList), (Bool, Error))            \
    REQUEST(RemoveLaunchdAgent, "removeLaunchdAgentAtPath:withReply:", (Text), (Bool, Error))              \
    REQUEST(EnableLaunchdAgent, "enableLaunchdAgentAtPath:withReply:", (Text), (Bool, Error))              \
    REQUEST(DisableLaunchdAgent, "disableLaunchdAgentAtPath:withReply:", (Text), (Bool, Error))            \
    REQUEST(RemoveSMLoginItem, "removeSMLoginItem:withReply:", (Text), (Bool, Error))                      \
    REQUEST(StartStartupItem, "startStartupItem:withReply:", (Text), (Bool, Error))                        \
    REQUEST(StopStartupItem, "stopStartupItem:withReply:", (Text), (Bool, Error))                          \
    REQUEST(RepairPermissions, "repairPermissionsWithReply:", (), (Bool, Int32, Text))                     \
    REQUEST(RunPeriodicScript, "runPeriodicScript:withReply:", (Text), (Bool, Error))                      \
    REQUEST(StartSpotlightReindex, "startSpotlightReindexWithReply:", (), (Bool, Error))                   \
    REQUEST(RemoveLibraryFromLaunchdConf, "removeLibraryFromLauchdConf:withReply:", (Text), (Bool, Error)) \
    REQUEST(FlushDNS, "flushDNSWithReply:", (), (Bool, Error))                                             \
    REQUEST(CleanPackageArchives, "cleanPackageArchivesWithReply:", (), (Bool, Error))                     \
    REQUEST(RemoveDiagnosticLogs, "removeDiagnosticLogsWithReply:", (), (Text, Int64, Text, Error))        \
    REQUEST(SizeOfItem, "sizeOfItemAtPath:reply:", (Text), (Int64, Error))

enum class RequestId : uint8_t {
#define BV_AGENT_REQUEST_ID(Name, ...) Name,
    BV_AGENT_REQUESTS(BV_AGENT_REQUEST_ID)
#undef BV_AGENT_REQUEST_ID
};

struct RequestShape {
    RequestId id;
    const char* name;  // on the wire
    std::span<const Kind> arguments;
    std::span<const Kind> reply;  // empty: the request has no reply
};

namespace requestTable {

using enum Kind;

template <Kind... kinds>
inline constexpr std::array<Kind, sizeof...(kinds)> kKinds{kinds...};

#define BV_AGENT_KINDS(...) kKinds<__VA_ARGS__>
#define BV_AGENT_REQUEST_SHAPE(Name, wireName, arguments, reply) \
    RequestShape{RequestId::Name, wireName, BV_AGENT_KINDS arguments, BV_AGENT_KINDS reply},
inline constexpr std::array kShapes{BV_AGENT_REQUESTS(BV_AGENT_REQUEST_SHAPE)};
#undef BV_AGENT_REQUEST_SHAPE
#undef BV_AGENT_KINDS

consteval bool namesAreUnique() {
    for (size_t i = 0; i < kShapes.size(); ++i)
        for (size_t j = i + 1; j < kShapes.size(); ++j)
            if (std::string_view(kShapes[i].name) == kShapes[j].name) return false;
    return true;
}
static_assert(namesAreUnique(), "two requests of BV_AGENT_REQUESTS have the same name on the wire");

}  // namespace requestTable

// Every request, in the order of the list (a request's shape is at the index of its id).
constexpr std::span<const RequestShape> allRequests() { return requestTable::kShapes; }
constexpr const RequestShape& shapeOf(RequestId id) { return requestTable::kShapes[size_t(id)]; }

}  // namespace BVAgentProtocol
