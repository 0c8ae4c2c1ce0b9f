/*
 * Removes, erases and empties files for entities, refusing protected folders and sparing what a
 * clean's guard keeps. Each path-based call first applies the debug switches, then resolves the
 * path, opens its parent folder and hands the entry to `act`. `act` checks the entry against the
 * protected folders and the guard's listed identity, acts through the folder handle, and confirms
 * the item is gone. It turns to the privileged agent only after a permission failure. Outcomes are
 * reports of bytes freed, missing items and kept items. `forClean` makes a copy bound to one
 * guard. The shared instance is either installed or made lazily.
 */
#include "ScanningService/CoreScanning/BVFileRemover.h"

#include <sys/stat.h>

#include <random>
#include <thread>

#include "Foundation/Core/BVExecutor.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include "Foundation/FileSystem/BVSafeResolver.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"

namespace {
// This is compared with the performer's last error code so that a dismissed authorisation request
// does not mark the performer broken.
constexpr int kUserCancelled = -60006;
// These are the codes, in the remover's domain, of `agentFailure`'s errors when authorisation
// fails and when the agent failed without an error of its own.
constexpr int64_t kNotAuthorized = 3;
constexpr int64_t kFailedWithPrivileges = 4;

std::mt19937& generator() {
    // Each thread has its own generator, so fake removals on several threads share no state.
    thread_local std::mt19937 g{std::random_device{}()};
    return g;
}

// These are the only two errors that can lead to asking the agent.
bool isPermissionFailure(const BVError& e) { return e.posixCode() == EACCES || e.posixCode() == EPERM; }

// `freed`: what went before the failure (the rest of a folder that could not be removed whole).
BVRemoverReport failed(BVError error, uint64_t freed = 0) {
    BVRemoverReport r;
    r.error = std::move(error);
    // The freed count is always set here (0 by default), so a caller summing a folder's entries
    // keeps a known total after a failure.
    r.freedBytes = freed;
    return r;
}

// Whether the entry is gone from the folder: only a lookup that finds nothing says so.
bool isGone(const BVFolderHandle& folder, const std::string& name) {
    BVError error;
    // A lookup that fails for another reason, EACCES for example, does not count as gone.
    return !folder.childIdentity(name, &error) && error.posixCode() == ENOENT;
}

BVRemoverReport succeeded(std::optional<uint64_t> freed, bool missing = false, uint64_t kept = 0) {
    BVRemoverReport r;
    r.succeeded = true;
    // A null freed count means unknown (fake removals); `BVRemovalResultFromReport` then credits
    // the listed size.
    r.freedBytes = freed;
    r.wasMissing = missing;
    r.keptItems = kept;
    return r;
}

BVError withUnderlying(BVError error, const BVError& underlying) {
    BVDictionary info = error.userInfo();
    // The existing user info is kept. The underlying error is stored as a plain dictionary of
    // domain, code and description.
    info[BVUnderlyingErrorKey] = BVValue(BVDictionary{{"domain", BVValue(underlying.domain())},
                                                      {"code", BVValue(underlying.code())},
                                                      {BVLocalizedDescriptionKey, BVValue(underlying.localizedDescription())}});
    return BVError(error.domain(), error.code(), std::move(info));
}

}  // namespace

namespace {

struct SharedRemover {
    BVMutex mutex;
    std::shared_ptr<BVFileRemover> remover BV_GUARDED_BY(mutex);
};

SharedRemover& sharedRemover() {
    // The holder is never deleted, so it stays usable while static objects are destroyed at exit.
    static SharedRemover* shared = new SharedRemover();
    return *shared;
}

}  // namespace

std::shared_ptr<BVFileRemover> BVFileRemover::sharedInstance() {
    SharedRemover& s = sharedRemover();
    BVLockGuard lock(s.mutex);
    // A remover is made from the other shared instances only when none has been installed, and it
    // has no guard.
    if (!s.remover) {
        auto paths = BVPaths::sharedInstance();
        s.remover = std::make_shared<BVFileRemover>(BVPrivilegedOperationsPerformer::sharedInstance(),
                                                    std::make_shared<BVPOSIXFileManager>(paths), paths,
                                                    std::make_shared<BVUserDefaults>(paths->userDefaultsFile()));
    }
    return s.remover;
}

void BVFileRemover::setSharedInstance(std::shared_ptr<BVFileRemover> remover) {
    SharedRemover& s = sharedRemover();
    BVLockGuard lock(s.mutex);
    s.remover = std::move(remover);
}

BVFileRemover::BVFileRemover(std::shared_ptr<BVPrivilegedOperationsPerformer> performer, BVFileManagerPtr fileManager,
                             std::shared_ptr<const BVPaths> paths, std::shared_ptr<BVUserDefaults> defaults,
                             std::shared_ptr<const BVRemovalGuard> guard)
    : performer_(std::move(performer)),
      fileManager_(std::move(fileManager)),
      paths_(std::move(paths)),
      defaults_(std::move(defaults)),
      guard_(std::move(guard)) {
    // Each root is recorded two ways: as normalised text, and, when it exists as a folder at
    // construction, as a device and inode pair. A root missing at this time gets no identity
    // entry.
    for (const auto& root : paths_->protectedRoots()) {
        if (auto normal = BVFileIO::lexicallyNormalPath(root)) protectedRoots_.insert(*normal);
        // The folder itself, wherever the names that lead to it go: another name for it (a link
        // above an anchor, a second mount of it) is refused as well.
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) protectedIdentities_.emplace(st.st_dev, st.st_ino);
    }
}

std::string BVFileRemover::text(const char* key, const std::string& path) const {
    // Looks the key up in the "Errors" table and puts the path into its one placeholder.
    return BVFormatLocalized(BVLocalizedString("Errors", key), {path});
}

// Without defaults, every switch reads as off.
bool BVFileRemover::debugSwitchIsOn(const std::string& key) const { return defaults_ && BVDebugSwitches::isOn(*defaults_, key); }

// This is 0 to 9 steps of 0.5 ms, so at most 4.5 ms.
double BVFileRemover::fakeRemoveTime() const { return double(std::uniform_int_distribution<int>(0, 9)(generator())) * 0.0005; }

void BVFileRemover::performFakeRemove() {
    // About half the calls sleep and the rest return at once.
    if (std::uniform_int_distribution<int>(0, 1)(generator()) == 1)
        std::this_thread::sleep_for(std::chrono::duration<double>(fakeRemoveTime()));
}

std::shared_ptr<BVFileRemover> BVFileRemover::forClean(std::shared_ptr<const BVRemovalGuard> guard) const {
    // The copy shares the performer, file manager, paths and defaults; only the guard differs.
    return std::make_shared<BVFileRemover>(performer_, fileManager_, paths_, defaults_, std::move(guard));
}

std::optional<std::string> BVFileRemover::protectionRefusal(const std::string& path) const {
    auto normal = BVFileIO::lexicallyNormalPath(path);
    // A path that cannot be normalised is refused as well. This is a text comparison only;
    // `refusal` adds the identity check.
    if (!normal || protectedRoots_.count(*normal)) return "Refusing to remove " + path + ": it is a protected folder";
    return std::nullopt;
}

std::optional<BVError> BVFileRemover::refusal(const std::string& path, const BVFileIdentity& identity) const {
    auto byText = protectionRefusal(path);
    // Only folders are compared by identity, because identities were recorded only for folders.
    if (!byText && identity.isDirectory() && protectedIdentities_.count({identity.device, identity.inode}))
        byText = "Refusing to remove " + path + ": it is a protected folder under another name";
    if (!byText) return std::nullopt;
    return BVError::withDescription(BVFileRemoverErrorDomain, BVFileRemoverErrorProtectedPath, *byText);
}

bool BVFileRemover::runThroughAgent(Operation operation, const std::string& path, std::optional<BVError>& error) {
    auto proxy = performer_->remoteObjectProxy();
    if (!proxy) {
        error = BVError::withDescription(BVFileRemoverErrorDomain, BVFileRemoverErrorNoAgentConnection,
                                         "no connection to the privileged agent");
        return false;
    }
    using Reply = std::pair<bool, std::optional<BVError>>;
    // Blocks the calling thread until the agent's callback delivers the outcome and its error.
    auto reply = runSync<Reply>([&](std::function<void(Reply)> done) {
        auto callback = [done](bool ok, BVOptionalError e) { done({ok, std::move(e)}); };
        switch (operation) {
            case Operation::Remove: proxy->removeItemAtPath(path, callback); break;
            case Operation::SecurelyRemove: proxy->securelyRemoveItemAtPath(path, callback); break;
            case Operation::Truncate: proxy->truncateFileAtPath(path, callback); break;
        }
    });
    error = reply.second;
    return reply.first;
}

bool BVFileRemover::authorize() {
    if (!performer_) return false;
    // This may put an authorisation request to the user; the answer is whether the performer is
    // authorised afterwards.
    performer_->authorizeIfNeeded();
    return performer_->isAuthorized();
}

BVError BVFileRemover::agentFailure(Operation operation, const std::string& path, bool authorized,
                                    const std::optional<BVError>& agentError) {
    if (!authorized) {
        // Not authorised: unless the user cancelled the dialog, stop asking for this session.
        if (operation == Operation::Remove && performer_ && performer_->lastErrorCode() != kUserCancelled)
            performer_->markBroken();
        return BVError::withDescription(BVFileRemoverErrorDomain, kNotAuthorized, text("ErrorDescriptionRemoving_FileWasntAuthorized", path));
    }
    std::string agentText;
    if (agentError) {
        auto it = agentError->userInfo().find(BVLocalizedDescriptionKey);
        if (it != agentError->userInfo().end() && it->second.isString()) agentText = it->second.stringValue();
    }
    std::string description;
    if (agentText.empty())
        description = text(operation == Operation::SecurelyRemove ? "ErrorDescriptionRemoving_GenericSingleFileError"
                                                                  : "ErrorDescriptionRemoving_CouldntRemoveWithPrivileges",
                           path);
    else if (agentText.find(path) != std::string::npos || operation == Operation::SecurelyRemove)
        description = agentText;
    else
        description = path + ": " + agentText;
    // With an agent error, that error's domain and code are kept and only its description is
    // replaced.
    if (!agentError) return BVError::withDescription(BVFileRemoverErrorDomain, kFailedWithPrivileges, description);
    return BVError(agentError->domain(), agentError->code(),
                   [&] {
                       BVDictionary info = agentError->userInfo();
                       info[BVLocalizedDescriptionKey] = BVValue(description);
                       return info;
                   }());
}

BVRemoverReport BVFileRemover::act(const BVFolderHandle& folder, const std::string& name, Operation operation,
                                   BVRemovalFlags flags) {
    std::string path = folder.childPath(name);
    std::string shown = paths_->abbreviateHome(path);
    // The guard is null for a remover not made for a clean; there is then no keep rule and no
    // listed identities.
    auto guard = removalGuard();
    BVError error;
    // The identity is read once and used for the refusal, the guard comparison and the request, so
    // all three judge the same item.
    auto identity = folder.childIdentity(name, &error);
    BVRemovalOutcome outcome;
    bool acted = false;
    if (identity) {
        if (auto refused = refusal(path, *identity)) {
            BVLogger::error("[remove file] " + refused->localizedDescription());
            return failed(*refused);
        }
        // What the user keeps (an exclude, an ignore entry, an unticked item naming it or a
        // folder above it) stays, whatever asked for it (a folder being emptied, say).
        if (guard && guard->keepRule().keeps(path)) {
            BVLogger::info("[remove file] kept, as the clean promised: " + shown);
            return succeeded(0, false, 1);
        }
        auto listed = guard ? guard->identity(path) : std::nullopt;
        // The scan's listed identity against the current one: a different item now under the same
        // name is refused, not removed.
        if (listed && !listed->isSameItem(*identity)) {
            auto changed = BVChangedRefusal(path, *listed, *identity);
            BVLogger::error("[remove file] " + changed.localizedDescription());
            return failed(changed);
        }
        BVRemovalRequest request{operation == Operation::SecurelyRemove ? BVRemovalMode::Erase : BVRemovalMode::Delete,
                                 listed.value_or(*identity), guard ? &guard->keepRule() : nullptr, flags};
        acted = operation == Operation::Truncate ? folder.emptyChild(name, request, outcome, &error)
                                                 : folder.removeChild(name, request, outcome, &error);
        // A removal is a removal only when the item is gone afterwards: an application that
        // wrote into a folder while it was being removed, or made it anew, keeps it there.
        if (acted && operation != Operation::Truncate && outcome.keptItems == 0 && !isGone(folder, name)) {
            auto left = BVError::fromErrno(EEXIST, path, "not fully removed: it is there again after its removal "
                                                         "(something wrote into it or made it anew meanwhile)");
            BVLogger::error("[remove file] " + left.localizedDescription());
            return failed(left, outcome.freedBytes);
        }
        if (acted) {
            // `unlinkedInstead` means a file with other hard links had only this name removed, not
            // its contents emptied.
            if (operation == Operation::Truncate && outcome.unlinkedInstead)
                BVLogger::info(fmt::format("[remove file] removed the name {}: its file has other links, which keep it", shown));
            else if (operation == Operation::Truncate)
                BVLogger::info(fmt::format("[remove file] file truncated at path: {}", shown));
            else
                BVLogger::info(fmt::format("[remove file] removed at path: {}", shown));
            return succeeded(outcome.freedBytes, false, outcome.keptItems);
        }
    }
    // An item that is not there (any more) is removed, whatever failed inside it: another process
    // removed it first, or took what this one could not reach. What counts is what this one freed.
    bool gone = operation == Operation::Truncate ? error.posixCode() == ENOENT || outcome.wasMissing
                                                 : !identity ? error.posixCode() == ENOENT : isGone(folder, name);
    if (gone) {
        BVLogger::info((operation == Operation::Truncate ? "[truncate file] file doesn't exist at path: "
                                                         : "[remove file] already gone: ") + shown);
        // `wasMissing` is set only when the entry was not found at the start or the outcome says
        // so. An item found, then removed by someone else, is a success that is not missing.
        return succeeded(outcome.freedBytes, !identity || outcome.wasMissing, outcome.keptItems);
    }
    BVLogger::info(fmt::format("[remove file] couldn remove at path: {} with error {}", path, error.localizedDescription()));
    // Only a lack of rights is worth administrator rights, and never for an item that holds
    // something to keep (the agent would remove it along with the rest) or that is to go only
    // when empty (the agent removes whole trees). Without an agent for these paths (a fixture
    // root) the failure is reported as it is.
    bool keepsInside = guard && operation != Operation::Truncate && guard->keepRule().mayHoldKept(path);
    // The agent is tried only for EACCES or EPERM, and only when nothing inside is to be kept, the
    // removal is not only-if-empty, and a performer exists.
    if (!(isPermissionFailure(error) || outcome.permissionDenied) || keepsInside || flags.onlyIfEmpty || !performer_) {
        BVLogger::error(fmt::format("[remove file] couldn't remove at path: {} with error {}", path, error.localizedDescription()));
        return failed(error, outcome.freedBytes);
    }
    std::optional<BVError> agentError;
    bool authorized = authorize();
    // What the agent frees: the file's blocks when it empties one, its own measure when it removes.
    uint64_t remaining = 0;
    // Emptying frees the file's allocated blocks as read before acting. Removal uses the agent's
    // own size measure, taken before it removes.
    if (authorized && operation == Operation::Truncate) remaining = identity ? identity->allocatedBytes : 0;
    else if (authorized) remaining = performer_->fileSizeAtURL(path, nullptr);
    if (authorized && runThroughAgent(operation, path, agentError)) {
        BVLogger::info(operation == Operation::Truncate ? "[remove file] file truncated using agent at path: " + path
                                                        : "[remove file] removed using agent at path: " + path + " ");
        // Freed is the local part plus the agent's part; for example, 100 bytes freed locally and
        // 900 measured give 1000.
        return succeeded(outcome.freedBytes + remaining, false, outcome.keptItems);
    }
    // An agent that finds nothing there counts as success with the item marked missing.
    if (agentError && agentError->posixCode() == ENOENT) return succeeded(outcome.freedBytes, true, outcome.keptItems);
    // The local error is attached as the underlying error of the agent's failure.
    auto failure = withUnderlying(agentFailure(operation, path, authorized, agentError), error);
    if (operation == Operation::SecurelyRemove)
        BVLogger::error(fmt::format("[secremove file] couldn't remove file with error: {}", failure.localizedDescription()));
    else if (operation == Operation::Truncate)
        BVLogger::error(fmt::format("[remove file] couldn't truncate file at path: {}", path));
    else
        BVLogger::error(fmt::format("[remove file] couldn't remove at path: {} with error {}", path, error.localizedDescription()));
    return failed(failure, outcome.freedBytes);
}

std::unique_ptr<BVFolderHandle> BVFileRemover::openFolder(const std::string& path, BVError* error) const {
    auto guard = removalGuard();
    return fileManager_->openFolder(path, guard ? guard->identity(path) : std::nullopt, error);
}

BVRemoverReport BVFileRemover::removeInFolder(const BVFolderHandle& folder, const std::string& name, BVRemovalMode mode) {
    return removeInFolder(folder, name, mode, switches());
}

BVFileRemover::Switches BVFileRemover::switches() const {
    // This makes two reads of the defaults on every call.
    return {debugSwitchIsOn(BVDebugModeAllFailedRemove), debugSwitchIsOn(BVDebugModeFakeRemove)};
}

BVRemoverReport BVFileRemover::removeInFolder(const BVFolderHandle& folder, const std::string& name, BVRemovalMode mode,
                                              Switches switches) {
    // The all-fail switch applies to deletion only; an erase goes on to the fake switch or to the
    // real work.
    if (mode == BVRemovalMode::Delete && switches.allFailedRemove) {
        performFakeRemove();
        return failed(BVError::withDescription(BVOSStatusErrorDomain, 404,
                                               text("ErrorDescriptionRemoving_CouldntRemoveWithPrivileges", folder.childPath(name))));
    }
    if (switches.fakeRemove) {
        if (mode == BVRemovalMode::Erase) BVLogger::info(fmt::format("[remove file] fake securely remove {}", folder.childPath(name)));
        performFakeRemove();
        // A fake removal touches nothing and reports an unknown freed count.
        return succeeded(std::nullopt);
    }
    return act(folder, name, mode == BVRemovalMode::Erase ? Operation::SecurelyRemove : Operation::Remove);
}

BVRemoverReport BVFileRemover::emptyInFolder(const BVFolderHandle& folder, const std::string& name) {
    // Only the fake switch applies to emptying; the all-fail switch does not.
    if (debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[remove file] fake truncate {}", folder.childPath(name)));
        performFakeRemove();
        return succeeded(std::nullopt);
    }
    return act(folder, name, Operation::Truncate);
}

BVRemoverReport BVFileRemover::removeItem(const Path& path, BVRemovalMode mode, BVRemovalFlags flags) {
    bool deleting = mode == BVRemovalMode::Delete;
    if (deleting && debugSwitchIsOn(BVDebugModeAllFailedRemove)) {
        performFakeRemove();
        return failed(BVError::withDescription(BVOSStatusErrorDomain, 404,
                                               text("ErrorDescriptionRemoving_CouldntRemoveWithPrivileges", path.value_or(""))));
    }
    if (debugSwitchIsOn(BVDebugModeFakeRemove)) {
        if (!deleting) BVLogger::info(fmt::format("[remove file] fake securely remove {}", path.value_or("")));
        performFakeRemove();
        return succeeded(std::nullopt);
    }
    // The switches apply even without a path. No path then means nothing to do: success, 0 bytes
    // freed, not marked missing.
    if (!path) return succeeded(0);
    BVError error;
    auto normal = BVSafeResolver::candidatePath(*path, &error);
    if (!normal) return failed(error);
    // The text check runs before any folder is opened; identity checks follow in `act`.
    if (auto refused = protectionRefusal(*normal)) {
        BVLogger::error("[remove file] " + *refused);
        return failed(BVError::withDescription(BVFileRemoverErrorDomain, BVFileRemoverErrorProtectedPath, *refused));
    }
    // The parent is opened without an expected identity, unlike `openFolder`, which passes the
    // guard's one.
    auto parent = fileManager_->openFolder(BVFileIO::parentPath(*normal), std::nullopt, &error);
    // The error is reworded to name the item, not its parent.
    if (!parent) error = error.forPath(*normal);
    if (!parent) {
        // A missing parent means the item is missing too: success, marked missing.
        if (error.posixCode() == ENOENT) return succeeded(0, true);
        // A folder on the way the user cannot search: only the agent can look (where there is
        // one, and when nothing below is to stay).
        auto guard = removalGuard();
        bool keepsInside = guard && guard->keepRule().mayHoldKept(*normal);
        if (!isPermissionFailure(error) || flags.onlyIfEmpty || !performer_ || keepsInside) return failed(error);
        std::optional<BVError> agentError;
        Operation operation = deleting ? Operation::Remove : Operation::SecurelyRemove;
        bool authorized = authorize();
        // The size is measured before the agent acts and reported as the freed count, with no
        // local part.
        uint64_t size = authorized ? performer_->fileSizeAtURL(*normal, nullptr) : 0;
        if (authorized && runThroughAgent(operation, *normal, agentError)) return succeeded(size);
        return failed(withUnderlying(agentFailure(operation, *normal, authorized, agentError), error));
    }
    // The flags reach `act` only on this path.
    return act(*parent, BVFileIO::lastPathComponent(*normal), deleting ? Operation::Remove : Operation::SecurelyRemove, flags);
}

BVRemoverReport BVFileRemover::emptyFile(const Path& path) {
    if (debugSwitchIsOn(BVDebugModeFakeRemove)) {
        BVLogger::info(fmt::format("[remove file] fake truncate {}", path.value_or("")));
        performFakeRemove();
        return succeeded(std::nullopt);
    }
    if (!path) return succeeded(0);
    BVError error;
    auto normal = BVSafeResolver::candidatePath(*path, &error);
    // The root itself is never emptied, and neither is a path that cannot be resolved.
    if (!normal || *normal == "/") return failed(error);
    auto parent = fileManager_->openFolder(BVFileIO::parentPath(*normal), std::nullopt, &error);
    if (!parent) error = error.forPath(*normal);
    if (!parent) {
        if (error.posixCode() == ENOENT) {
            BVLogger::info(fmt::format("[truncate file] file doesn't exist at path: {}", *path));
            return succeeded(0, true);
        }
        BVLogger::error(fmt::format("[remove file] couldn't truncate file at path: {}", *path));
        return failed(error);
    }
    return act(*parent, BVFileIO::lastPathComponent(*normal), Operation::Truncate);
}

BVRemoverReport BVFileRemover::removeContentsOfDirectory(const Path& path, const std::shared_ptr<BVComputableProgress>& progress,
                                                         std::vector<BVError>* errors) {
    // The list is cleared first, so an early return leaves no stale errors.
    if (errors) errors->clear();
    if (progress) progress->sleepThreadWhilePaused();
    // No path, or a progress already cancelled, is a success with 0 bytes freed and nothing
    // touched.
    if (!path || (progress && progress->isCancelled())) return succeeded(0);
    auto fail = [&](BVError e) {
        BVLogger::error(fmt::format("[remove contents of directory] directory: {} error {}", *path, e.localizedDescription()));
        if (errors) *errors = {e};
        return failed(e);
    };
    BVError error;
    auto normal = BVSafeResolver::candidatePath(*path, &error);
    if (!normal) return fail(error);
    // Whatever a caller asks, the whole system, the root prefix and the home are never emptied.
    if (*normal == "/" || *normal == paths_->home() || (!paths_->root().empty() && *normal == paths_->root()))
        return fail(BVError::withDescription(BVFileRemoverErrorDomain, BVFileRemoverErrorProtectedPath,
                                             "Refusing to empty " + *path + ": it is a protected folder"));
    // The folder is opened with the guard's listed identity for it, when there is one.
    auto folder = openFolder(*normal, &error);
    std::vector<std::string> names;
    if (!folder || !folder->childNames(names, &error)) return fail(error);
    // One pending unit is added per entry, and each entry adds one unit as it finishes.
    if (progress) progress->addPendingUnitsCount(names.size());
    // The debug switches are read once for the folder, not once for each of its entries (each
    // read is a read of the defaults file).
    Switches switchesNow = switches();
    std::vector<BVError> collected;
    BVRemoverReport report = succeeded(0);
    for (const auto& name : names) {
        if (progress) {
            progress->sleepThreadWhilePaused();
            // A cancellation stops before the next entry; the report keeps what was done so far.
            if (progress->isCancelled()) break;
            progress->setPath(folder->childPath(name));
        }
        auto child = removeInFolder(*folder, name, BVRemovalMode::Delete, switchesNow);
        if (progress) progress->addUnitsCount(1);
        // What a child that failed freed before it failed was freed all the same.
        if (report.freedBytes && child.freedBytes) *report.freedBytes += *child.freedBytes;
        else report.freedBytes.reset();
        if (child.succeeded) {
            report.keptItems += child.keptItems;
        } else {
            // Only each failure's text is kept, in an error with an empty domain and code 0.
            collected.push_back(BVError::withDescription("", 0, child.description()));
            report.succeeded = false;
        }
    }
    if (!collected.empty()) {
        std::string texts;
        for (const auto& e : collected) texts += (texts.empty() ? "" : ", ") + e.localizedDescription();
        BVLogger::error(fmt::format("[remove contents of directory] directory: {} errors ({})", *path, texts));
    } else {
        BVLogger::info(fmt::format("[remove contents of directory] removed contents of: {}", *path));
    }
    if (errors) *errors = std::move(collected);
    return report;
}

bool BVFileRemover::removeFileAtPath(const Path& path, std::string* errorDescription) {
    // This uses `removeItem`'s default mode and flags.
    auto report = removeItem(path);
    if (!report.succeeded && errorDescription) *errorDescription = report.description();
    return report.succeeded;
}

bool BVFileRemover::removeFileAtPath(const Path& path, BVError* error) { return removeFileAtPath(path, false, error); }

bool BVFileRemover::removeFileAtPath(const Path& path, bool removeParentFolderIfEmpty, BVError* error) {
    auto report = removeItem(path);
    if (!report.succeeded) {
        // The failure becomes a URL-domain error with code 0 and the report's text, with the
        // remover's error underneath it.
        BVSetError(error, withUnderlying(BVError::withDescription(BVURLErrorDomain, 0, report.description()),
                                         report.error.value_or(BVError())));
        return false;
    }
    if (removeParentFolderIfEmpty && path) {
        // Removed only while it is empty: something put into it since the check stays, with it.
        std::string parent = BVFileIO::parentPath(*path);
        std::vector<std::string> children;
        // The parent goes only when it is empty now, is not protected by text, and is still empty
        // when removed (only-if-empty). The outcome is ignored.
        if (fileManager_->contentsOfDirectoryAtPath(parent, children, nullptr) && children.empty() &&
            !protectionRefusal(parent)) {
            BVRemovalFlags onlyEmpty;
            onlyEmpty.onlyIfEmpty = true;
            (void)removeItem(parent, BVRemovalMode::Delete, onlyEmpty);  // best effort: an emptied parent that stays is harmless
        }
    }
    return true;
}

bool BVFileRemover::securelyRemoveFileAtPath(const Path& path, std::string* errorDescription) {
    auto report = removeItem(path, BVRemovalMode::Erase);
    if (!report.succeeded && errorDescription) *errorDescription = report.description();
    return report.succeeded;
}

bool BVFileRemover::securelyRemoveFileAtPath(const Path& path, BVError* error) {
    auto report = removeItem(path, BVRemovalMode::Erase);
    if (report.succeeded) return true;
    // The same wrapping as the plain removal: the report's text, with the remover's error as the
    // underlying error.
    BVSetError(error, withUnderlying(BVError::withDescription(BVURLErrorDomain, 0, report.description()),
                                     report.error.value_or(BVError())));
    return false;
}

bool BVFileRemover::removeContentsOfDirectoryAtPath(const Path& path) { return removeContentsOfDirectoryAtPath(path, nullptr, nullptr); }

bool BVFileRemover::removeContentsOfDirectoryAtPath(const Path& path, std::vector<BVError>* errors) {
    return removeContentsOfDirectoryAtPath(path, nullptr, errors);
}

bool BVFileRemover::removeContentsOfDirectoryAtPath(const Path& path, const std::shared_ptr<BVComputableProgress>& progress,
                                                    std::vector<BVError>* errors) {
    // The progress and errors are passed through; only the success flag of the report is returned.
    return removeContentsOfDirectory(path, progress, errors).succeeded;
}

// Only the success flag of emptying the file is returned; freed bytes are dropped.
bool BVFileRemover::truncateFileAtPath(const Path& path) { return emptyFile(path).succeeded; }
