/*
 * Implements each agent request by packing its arguments into a list for the connection, with a
 * handler that unpacks the reply values into the caller's callback. Carried maps each C++ value
 * type to a wire kind and its conversion. ReplyOf turns a callback type into its kinds and its
 * handler. send checks both lists against the request's line at compile time. A type without a
 * Carried specialisation, or one used the wrong way round (a text list in a reply, a bool as an
 * argument), does not compile.
 */
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationProxy.h"

#include <array>
#include <cstddef>
#include <utility>

#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"

using BVAgentProtocol::Kind;
using R = BVAgentProtocol::RequestId;

namespace {

// How a value of the BVPrivilegedOperation interface travels: the kind of its slot in the table
// and its conversion to or from the message.
template <typename T>
struct Carried;
template <>
struct Carried<std::string> {
    static constexpr Kind kind = Kind::Text;
    static BVValue encode(const std::string& text) { return BVValue(text); }
    static std::string decode(const BVValue& value) { return value.stringValue(); }
};
// Only sent, never read back: there is no decode, so a reply reading a text list does not compile.
// Each string becomes one value of the array.
template <>
struct Carried<std::vector<std::string>> {
    static constexpr Kind kind = Kind::TextList;
    static BVValue encode(const std::vector<std::string>& texts) { return BVValue(BVArray(texts.begin(), texts.end())); }
};
template <>
struct Carried<bool> {
    static constexpr Kind kind = Kind::Bool;
    static bool decode(const BVValue& value) { return value.boolValue(); }
};
template <>
struct Carried<int32_t> {
    static constexpr Kind kind = Kind::Int32;
    // The Int32 value arrives as a 64-bit number and is cast down to 32 bits here.
    static int32_t decode(const BVValue& value) { return int32_t(value.int64Value()); }
};
template <>
struct Carried<int64_t> {
    static constexpr Kind kind = Kind::Int64;
    static int64_t decode(const BVValue& value) { return value.int64Value(); }
};
template <>
struct Carried<BVOptionalError> {
    static constexpr Kind kind = Kind::Error;
    static BVOptionalError decode(const BVValue& value) { return BVAgentProtocol::decodeError(value); }
};

// The kinds of a type pack in order; for example, <std::string, std::vector<std::string>> gives
// (Text, TextList), the argument kinds of SlimBinary.
template <typename... Values>
inline constexpr std::array<Kind, sizeof...(Values)> kKindsOf{Carried<Values>::kind...};

// A reply callback: the kinds its parameters read, and the handler that reads them. Replies
// arrive checked against the request's shape, so the values have the kinds read here.
template <typename Reply>
struct ReplyOf;
// A request sent with nullptr reads zero kinds, which matches only a line with an empty reply,
// such as PleaseTerminate, and gets no handler.
template <>
struct ReplyOf<std::nullptr_t> {
    static constexpr std::array<Kind, 0> kinds{};
    static BVAgentConnection::ReplyHandler handler(std::nullptr_t) { return nullptr; }
};
template <typename... Values>
struct ReplyOf<std::function<void(Values...)>> {
    static constexpr const auto& kinds = kKindsOf<Values...>;
    static BVAgentConnection::ReplyHandler handler(std::function<void(Values...)> reply) {
        return [reply = std::move(reply)](const BVArray& values) {
            // An empty callback is skipped, so a caller may pass no reply even for a request that
            // has one.
            if (!reply) return;
            // Expands to one decode per parameter; for BVPrivilegedSizeReply, values[0] is read as
            // Int64 and values[1] as the optional error. The values are indexed without a bound
            // check.
            [&]<size_t... i>(std::index_sequence<i...>) {
                reply(Carried<Values>::decode(values[i])...);
            }(std::index_sequence_for<Values...>{});
        };
    }
};

// Runs as a constant expression, so a mismatch between the table and the C++ types stops
// compilation in send and never reaches run time.
template <size_t n>
constexpr bool sameKinds(std::span<const Kind> table, const std::array<Kind, n>& carried) {
    if (table.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (table[i] != carried[i]) return false;
    return true;
}

}  // namespace

template <R request, typename Reply, typename... Arguments>
void BVPrivilegedOperationProxy::send(Reply reply, const Arguments&... arguments) {
    // The shape is found by id through shapeOf, which relies on the table and the RequestId enum
    // both expanding the same list in the same order.
    constexpr const auto& shape = BVAgentProtocol::shapeOf(request);
    static_assert(sameKinds(shape.arguments, kKindsOf<Arguments...>),
                  "the arguments do not have the kinds of the request's line in BVAgentRequests.h");
    static_assert(sameKinds(shape.reply, ReplyOf<Reply>::kinds),
                  "the reply does not read the kinds of the request's line in BVAgentRequests.h");
    // The arguments are encoded in call order, and the proxy's one error handler goes with every
    // request.
    connection_->send(request, BVArray{Carried<Arguments>::encode(arguments)...}, errorHandler_,
                      ReplyOf<Reply>::handler(std::move(reply)));
}

BVPrivilegedOperationProxy::BVPrivilegedOperationProxy(BVAgentConnectionPtr connection,
                                                       BVAgentConnection::ErrorHandler errorHandler)
    : connection_(std::move(connection)), errorHandler_(std::move(errorHandler)) {}

// nullptr selects the no-reply ReplyOf, matching the empty reply of the PleaseTerminate line.
void BVPrivilegedOperationProxy::pleaseTerminate() { send<R::PleaseTerminate>(nullptr); }
void BVPrivilegedOperationProxy::echo(const std::string& text, BVPrivilegedTextReply reply) {
    send<R::Echo>(std::move(reply), text);
}
void BVPrivilegedOperationProxy::fileExistsAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::FileExists>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::moveItemAtPath(const std::string& source, const std::string& destination,
                                                BVPrivilegedReply reply) {
    // Source, then destination, fill the MoveItem line's two Text slots in that order; swapping
    // them would still compile, since both slots are Text.
    send<R::MoveItem>(std::move(reply), source, destination);
}
void BVPrivilegedOperationProxy::removeItemAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::RemoveItem>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::securelyRemoveItemAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::SecurelyRemoveItem>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::moveToTrashItemAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::MoveToTrash>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::truncateFileAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::TruncateFile>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::removePackageWithID(const std::string& identifier, BVPrivilegedReply reply) {
    send<R::RemovePackage>(std::move(reply), identifier);
}
void BVPrivilegedOperationProxy::removeKextAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::RemoveKext>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::removeASLWithReply(BVPrivilegedReply reply) { send<R::RemoveASL>(std::move(reply)); }
void BVPrivilegedOperationProxy::slimBinaryWithPath(const std::string& path, const std::vector<std::string>& archs,
                                                    BVPrivilegedReply reply) {
    // path and archs fill the Text and TextList slots of SlimBinary.
    send<R::SlimBinary>(std::move(reply), path, archs);
}
void BVPrivilegedOperationProxy::removeLaunchdAgentAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::RemoveLaunchdAgent>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::enableLaunchdAgentAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::EnableLaunchdAgent>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::disableLaunchdAgentAtPath(const std::string& path, BVPrivilegedReply reply) {
    send<R::DisableLaunchdAgent>(std::move(reply), path);
}
void BVPrivilegedOperationProxy::removeSMLoginItem(const std::string& identifier, BVPrivilegedReply reply) {
    send<R::RemoveSMLoginItem>(std::move(reply), identifier);
}
void BVPrivilegedOperationProxy::startStartupItem(const std::string& name, BVPrivilegedReply reply) {
    send<R::StartStartupItem>(std::move(reply), name);
}
void BVPrivilegedOperationProxy::stopStartupItem(const std::string& name, BVPrivilegedReply reply) {
    send<R::StopStartupItem>(std::move(reply), name);
}
void BVPrivilegedOperationProxy::repairPermissionsWithReply(BVPrivilegedRepairReply reply) {
    // The repair callback reads Bool, Int32 and Text, and has no error slot, as its line has none.
    send<R::RepairPermissions>(std::move(reply));
}
void BVPrivilegedOperationProxy::runPeriodicScript(const std::string& name, BVPrivilegedReply reply) {
    send<R::RunPeriodicScript>(std::move(reply), name);
}
void BVPrivilegedOperationProxy::startSpotlightReindexWithReply(BVPrivilegedReply reply) {
    send<R::StartSpotlightReindex>(std::move(reply));
}
void BVPrivilegedOperationProxy::removeLibraryFromLauchdConf(const std::string& library, BVPrivilegedReply reply) {
    send<R::RemoveLibraryFromLaunchdConf>(std::move(reply), library);
}
void BVPrivilegedOperationProxy::flushDNSWithReply(BVPrivilegedReply reply) { send<R::FlushDNS>(std::move(reply)); }
void BVPrivilegedOperationProxy::cleanPackageArchivesWithReply(BVPrivilegedReply reply) {
    send<R::CleanPackageArchives>(std::move(reply));
}
void BVPrivilegedOperationProxy::removeDiagnosticLogsWithReply(BVPrivilegedDiagnosticsReply reply) {
    // Four reply values: folder, freed bytes, output and error.
    send<R::RemoveDiagnosticLogs>(std::move(reply));
}
void BVPrivilegedOperationProxy::sizeOfItemAtPath(const std::string& path, BVPrivilegedSizeReply reply) {
    send<R::SizeOfItem>(std::move(reply), path);
}
