/*
 * Carries out the agent's file requests and packs each result into a two-value reply: a flag or a
 * size, then an encoded error or an empty value. A request path first goes through the path policy
 * with the use its request needs. The policy resolves the parent folder and checks the place. That
 * parent is then reopened as a Folder, and the change is made relative to its descriptor and
 * identity, with the last component passed by name. Moving into the trash reuses the private
 * rename and retries with numbered names while the kernel reports the name as taken. removeAt and
 * removeContents skip the policy and act on paths their caller already resolved.
 */
#include "Agent/BVAgentFileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/FileSystem/BVTreeRemoval.h"
#include "Foundation/FileSystem/QLFileSizer.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"

using Use = BVAgentPathPolicy::Use;

// The error slot holds the encoded error when one is given and an empty value otherwise, so [true,
// empty] is plain success and [false, encoded] is a failure.
BVArray BVAgentOk(bool ok, const std::optional<BVError>& error) {
    return {BVValue(ok), error ? BVAgentProtocol::encodeError(*error) : BVValue()};
}

BVArray BVAgentFailure(const BVError& error) { return BVAgentOk(false, error); }

namespace {

// A canonical folder opened again with no link followed: a link swapped in since the path was
// canonicalised and checked fails the open instead of being followed.
struct Folder {
    BVFileIdentity identity;  // before `fd`, which fills it in
    BVFd fd;
    // When the open fails, fd is left empty and the reason goes to error, so callers test fd
    // before they use identity.
    explicit Folder(const std::string& path, BVError* error)
        : fd(BVSafeResolver::openCanonicalFolder(path, O_PATH, &identity, error)) {}
};

}  // namespace

BVAgentFileOperations::BVAgentFileOperations(const BVAgentPathPolicy& policy, std::string trashFolder)
    : policy_(policy), trashFolder_(std::move(trashFolder)) {}

BVArray BVAgentFileOperations::fileExists(const std::string& path) const {
    BVError error;
    auto p = policy_.canonicalize(path, Use::Look, &error);
    // Look has no reach of its own, so a missing parent comes back as a plain ENOENT and answers
    // false instead of a failure. Refusals, such as a relative path, carry the agent's own error
    // domain and still fail.
    if (!p) return error.domain() == BVPOSIXErrorDomain && error.code() == ENOENT ? BVAgentOk(false) : BVAgentFailure(error);
    Folder parent(p->parent, &error);
    if (!parent.fd) {
        int e = error.posixCode();
        // A parent that vanished or stopped being a folder after canonicalisation means the item
        // is not there either.
        return e == ENOENT || e == ENOTDIR ? BVAgentOk(false) : BVAgentFailure(error);
    }
    // A successful lookup of the name in the parent answers true. On failure, errno still holds
    // the lookup's reason, and the next line reads it at once.
    if (BVIdentityAt(parent.fd.get(), p->name.c_str())) return BVAgentOk(true);
    if (errno == ENOENT || errno == ENOTDIR) return BVAgentOk(false);
    return BVAgentFailure(BVError::fromErrno(errno, path));
}

// Both parents are reopened without following links, then renameat2 moves the entry by name
// between the two descriptors. With RENAME_NOREPLACE a taken destination fails with EEXIST, which
// moveToTrash reads to try its next name.
BVArray BVAgentFileOperations::rename(const BVAgentPath& source, const BVAgentPath& destination) const {
    BVError error;
    Folder from(source.parent, &error);
    if (!from.fd) return BVAgentFailure(error);
    Folder to(destination.parent, &error);
    if (!to.fd) return BVAgentFailure(error);
    // Never replaces what is already at the destination.
    if (::renameat2(from.fd.get(), source.name.c_str(), to.fd.get(), destination.name.c_str(), RENAME_NOREPLACE) != 0)
        return BVAgentFailure(BVError::fromErrno(errno, source.full));
    return BVAgentOk(true);
}

// The source must lie in a MoveAway place and the destination in the quarantine (MoveInto). Either
// refusal answers before any folder is opened.
BVArray BVAgentFileOperations::move(const std::string& source, const std::string& destination) const {
    BVError error;
    auto from = policy_.canonicalize(source, Use::MoveAway, &error);
    if (!from) return BVAgentFailure(error);
    auto to = policy_.canonicalize(destination, Use::MoveInto, &error);
    if (!to) return BVAgentFailure(error);
    return rename(*from, *to);
}

BVArray BVAgentFileOperations::remove(const std::string& path, bool securely) const {
    BVError error;
    auto p = policy_.canonicalize(path, Use::Remove, &error);
    if (!p) return BVAgentFailure(error);
    return removeAt(*p, securely);
}

// path must already be canonical: its parent is opened as a Folder, and removeChild works from
// that descriptor, its identity and the name.
BVArray BVAgentFileOperations::removeAt(const BVAgentPath& path, bool securely) const {
    BVError error;
    Folder parent(path.parent, &error);
    if (!parent.fd) return BVAgentFailure(error);
    // securely picks Erase instead of Delete, and the other request fields are left empty.
    BVRemovalRequest request{securely ? BVRemovalMode::Erase : BVRemovalMode::Delete, std::nullopt, nullptr, {}};
    BVRemovalOutcome outcome;
    if (!BVTreeRemoval::removeChild(parent.fd.get(), parent.identity, path.parent, path.name, request, outcome, &error))
        return BVAgentFailure(error);
    return BVAgentOk(true);
}

std::optional<BVError> BVAgentFileOperations::removeContents(const std::string& folder) const {
    BVError error;
    Folder parent(folder, &error);
    if (!parent.fd) return error;
    // The folder is reopened through "." as a readable directory, because a descriptor opened with
    // O_PATH cannot be listed.
    BVFd readable(::openat(parent.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable) return BVError::fromErrno(errno, folder);
    // Every name is gathered before any is removed, so the removals do not change the directory
    // while it is being listed.
    std::vector<std::string> children;
    BVDirectoryReader listing(readable.get());
    while (auto entry = listing.next()) children.emplace_back(entry->name);
    // A listing cut short by a failed read leaves entries unseen: what was listed is still
    // removed, but the folder is not empty, and the reply says so.
    std::optional<BVError> first;
    if (listing.error()) first = BVError::fromErrno(listing.error(), folder);
    // Each child is removed with a default request. Only the first error is kept (a listing error
    // comes first), later ones are dropped, and an empty folder answers no error.
    for (const auto& child : children) {
        BVError failure;
        BVRemovalOutcome outcome;
        if (!BVTreeRemoval::removeChild(parent.fd.get(), parent.identity, folder, child, {}, outcome, &failure) && !first)
            first = failure;
    }
    return first;
}

BVArray BVAgentFileOperations::moveToTrash(const std::string& path) const {
    BVError error;
    auto p = policy_.canonicalize(path, Use::MoveAway, &error);
    if (!p) return BVAgentFailure(error);
    struct stat st;
    // The trash folder is checked with stat, which follows links. An unset or missing trash
    // answers an unsupported-request error rather than a path error.
    if (trashFolder_.empty() || ::stat(trashFolder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return BVAgentFailure(BVAgentProtocol::makeError(BVPrivilegedAgentErrorUnsupported,
                                                         path + ": the user's trash folder does not exist."));
    // The first candidate keeps the item's own name, and the policy checks that it lies in the
    // user's trash.
    auto trash = policy_.canonicalize(trashFolder_ + "/" + p->name, Use::TrashInto, &error);
    if (!trash) return BVAgentFailure(error);
    // Tries at most 999 names. n = 1 uses the canonical trash path, and from n = 2 on the name
    // gets a space and the number, e.g. report.log, then report.log 2, then report.log 3. Only
    // EEXIST moves on to the next name; success or any other error is answered at once, and 999
    // taken names answer EEXIST.
    for (int n = 1; n < 1000; ++n) {
        BVAgentPath target = *trash;
        if (n > 1) {
            target.name = p->name + " " + std::to_string(n);
            target.full = target.parent + "/" + target.name;
        }
        BVArray reply = rename(*p, target);
        auto failure = BVAgentProtocol::decodeError(reply[1]);
        if (!failure || failure->code() != EEXIST) return reply;
    }
    return BVAgentFailure(BVError::fromErrno(EEXIST, path));
}

BVArray BVAgentFileOperations::truncate(const std::string& path) const {
    BVError error;
    // Truncate reaches only the log folders, and the journal is excluded from them.
    auto p = policy_.canonicalize(path, Use::Truncate, &error);
    if (!p) return BVAgentFailure(error);
    Folder parent(p->parent, &error);
    if (!parent.fd) return BVAgentFailure(error);
    // A regular file only (never a device, a pipe or a socket); one with other hard links loses
    // this name instead of its content.
    BVRemovalOutcome outcome;
    if (!BVTreeRemoval::emptyChild(parent.fd.get(), parent.identity, p->parent, p->name, {}, outcome, &error))
        return BVAgentFailure(error);
    return BVAgentOk(true);
}

BVArray BVAgentFileOperations::size(const std::string& path) const {
    BVError error;
    auto p = policy_.canonicalize(path, Use::Size, &error);
    // Every failure still answers a size of 0 in the first slot, with the error in the second.
    if (!p) return {BVValue(int64_t(0)), BVAgentProtocol::encodeError(error)};
    Folder parent(p->parent, &error);
    if (!parent.fd) return {BVValue(int64_t(0)), BVAgentProtocol::encodeError(error)};
    // The item must exist before it is sized; errno then gives the reason, reported against the
    // canonical path.
    if (!BVIdentityAt(parent.fd.get(), p->name.c_str()))
        return {BVValue(int64_t(0)), BVAgentProtocol::encodeError(BVError::fromErrno(errno, p->full))};
    // The size is computed by name, relative to the parent's descriptor and identity.
    return {BVValue(int64_t(QLFileSizer::itemSizeInFolder(parent.fd.get(), parent.identity, p->parent, p->name))), BVValue()};
}
