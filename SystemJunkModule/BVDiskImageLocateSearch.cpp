#include "SystemJunkModule/BVDiskImageLocateSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVSafeResolver.h"

namespace {

constexpr double kDaySeconds = 24 * 60 * 60;

using Found = BVDiskImageWalkSearch::Image;

std::string describe(const BVTaskOutcome& outcome) {
    if (!outcome.launched) return "could not start (errno " + std::to_string(outcome.launchErrno) + ")";
    if (outcome.timedOut) return "timed out";
    if (outcome.terminatingSignal) return "ended by signal " + std::to_string(outcome.terminatingSignal);
    std::string error = outcome.standardError.substr(0, 200);
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return "exited with status " + std::to_string(outcome.exitStatus) + (error.empty() ? "" : ": " + error);
}

}  // namespace

std::vector<BVDiskImageLocateSearch::Index> BVDiskImageLocateSearch::systemIndexes(const BVPaths& paths) {
    return {{paths.systemPath("/usr/bin/plocate"), paths.systemPath("/var/lib/plocate/plocate.db")},
            {paths.systemPath("/usr/bin/locate"), paths.systemPath("/var/lib/mlocate/mlocate.db")}};
}

std::optional<BVDiskImageLocateSearch::Index> BVDiskImageLocateSearch::usableIndex(const std::vector<Index>& indexes, BVDate now) {
    for (const auto& index : indexes) {
        struct stat tool {}, database {};
        if (::stat(index.tool.c_str(), &tool) != 0 || !S_ISREG(tool.st_mode) || ::access(index.tool.c_str(), X_OK) != 0) continue;
        if (::stat(index.database.c_str(), &database) != 0 || !S_ISREG(database.st_mode)) continue;
        double written = double(database.st_mtim.tv_sec) + double(database.st_mtim.tv_nsec) / 1e9;
        // A database from the future (a clock set back) says nothing about what is on disk now.
        if (written > now.secondsSince1970 + 60 || now.secondsSince1970 - written >= kDaySeconds) continue;
        return index;
    }
    return std::nullopt;
}

std::string BVDiskImageLocateSearch::pattern() {
    // A basic expression (what -r takes), with the C library's \( \| \) for the alternatives.
    std::string alternatives;
    for (const auto& extension : BVDiskImageWalkSearch::extensions())
        alternatives += (alternatives.empty() ? "" : "\\|") + extension;
    return "\\.\\(" + alternatives + "\\)$";
}

BVDiskImageLocateSearch::BVDiskImageLocateSearch(std::shared_ptr<const BVPaths> paths, std::vector<std::string> scopes,
                                                 std::vector<BVFilesInUseSourcePtr> inUse,
                                                 BVDiskImageWalkSearch::FolderPruning pruning, BVTaskRunnerPtr runner,
                                                 Index index, BVMetadataSearchPtr fallback, double timeoutSeconds)
    : paths_(std::move(paths)),
      scopes_(std::move(scopes)),
      inUse_(std::move(inUse)),
      pruning_(std::move(pruning)),
      runner_(std::move(runner)),
      index_(std::move(index)),
      fallback_(std::move(fallback)),
      timeoutSeconds_(timeoutSeconds) {}

BVMetadataSearchResult BVDiskImageLocateSearch::searchFilesWithTypes(const std::set<std::string>& types,
                                                                     const BVProgressPtr& progress) {
    auto shouldStop = [&] {
        if (!progress) return false;
        progress->sleepThreadWhilePaused();
        return progress->isCancelled();
    };
    if (shouldStop()) return {};

    // The user's paths never pass through a shell: the runner takes the arguments as they are.
    BVTaskRequest request;
    request.executable = index_.tool;
    request.arguments = {"-d", index_.database, "-0", "-i", "-r", pattern()};
    request.timeoutSeconds = timeoutSeconds_;
    request.shouldCancel = [progress] { return progress && progress->isCancelled(); };
    BVTaskOutcome outcome = runner_->run(request);
    if (outcome.cancelled || shouldStop()) return {};
    // The tools exit with 1, saying nothing, when no name matches.
    bool nothingFound = outcome.launched && !outcome.timedOut && outcome.exitStatus == 1 &&
                        outcome.standardOutput.empty() && outcome.standardError.empty();
    if (!outcome.succeeded() && !nothingFound) {
        BVLogger::warning("The file-name index (" + index_.tool + ") " + describe(outcome) +
                          "; disk images are looked for by walking the folders instead");
        if (fallback_) return fallback_->searchFilesWithTypes(types, progress);
        return BVMetadataSearchResult::failure(BVError::withDescription("BVDiskImageLocateSearch", 1, index_.tool + " " + describe(outcome)));
    }

    // The index writes the paths the daily job reached, without the links above the scope (a
    // home under a linked /home, say): a hit below a scope's real place is taken as below the
    // scope, named and then opened as the walk names and opens it.
    struct Scope {
        std::string path, real;
    };
    std::vector<Scope> scopes;
    for (const auto& scope : scopes_) {
        auto normal = BVSafeResolver::candidatePath(scope, nullptr);
        if (!normal) continue;
        std::string real = *normal;
        if (char* resolved = ::realpath(normal->c_str(), nullptr)) {
            real = resolved;
            ::free(resolved);
        }
        scopes.push_back({*normal, real});
    }

    // Folders already opened for reading, by path: the walk lists only folders it can read.
    std::map<std::string, BVFd> folders;
    auto readableFolder = [&](const std::string& path) -> int {
        auto it = folders.find(path);
        if (it == folders.end()) {
            BVError error;
            it = folders.emplace(path, paths_->resolver().openFolder(path, O_RDONLY, nullptr, &error)).first;
        }
        return it->second.get();
    };

    std::set<std::string> seen;
    std::vector<Found> found;
    const std::string& text = outcome.standardOutput;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        std::string listed = text.substr(start, end - start);
        start = end + 1;
        if (shouldStop()) return {};

        auto path = BVSafeResolver::candidatePath(listed, nullptr);
        if (!path) continue;
        auto scope = std::find_if(scopes.begin(), scopes.end(), [&](const Scope& s) {
            return BVFileIO::isPathInside(*path, s.path) || BVFileIO::isPathInside(*path, s.real);
        });
        if (scope == scopes.end()) continue;
        if (!BVFileIO::isPathInside(*path, scope->path)) *path = scope->path + path->substr(scope->real.size());
        if (!seen.insert(*path).second) continue;
        size_t slash = path->rfind('/');
        std::string name = path->substr(slash + 1), parent = slash == 0 ? "/" : path->substr(0, slash);
        std::string type = BVDiskImageWalkSearch::contentTypeForName(name);
        if (type.empty() || !types.count(type)) continue;

        // Every folder from the scope down to the file's: pruned ones are left out, and each must
        // be readable through the resolver, as the walk would have listed it.
        bool reachable = readableFolder(scope->path) >= 0;
        for (size_t at = scope->path.size(); reachable && at < parent.size();) {
            at = parent.find('/', at + 1);
            if (at == std::string::npos) at = parent.size();
            std::string folder = parent.substr(0, at);
            reachable = !(pruning_ && pruning_(folder)) && readableFolder(folder) >= 0;
        }
        if (!reachable) continue;

        int folderFd = readableFolder(parent);
        struct statx file {}, folder {};
        unsigned mask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;
        if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &file) != 0 ||
            ::statx(folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0 || !S_ISREG(file.stx_mode))
            continue;
        // A file bind-mounted into the home belongs to another file system's tree.
        bool otherMount = (file.stx_mask & STATX_MNT_ID) && (folder.stx_mask & STATX_MNT_ID) && file.stx_mnt_id != folder.stx_mnt_id;
        if (otherMount) continue;
        found.push_back({*path, type, {uint64_t(makedev(file.stx_dev_major, file.stx_dev_minor)), uint64_t(file.stx_ino)},
                         uint64_t(file.stx_size), uint64_t(file.stx_blocks) * 512});
    }

    return BVDiskImageWalkSearch::answer(std::move(found), inUse_);
}
