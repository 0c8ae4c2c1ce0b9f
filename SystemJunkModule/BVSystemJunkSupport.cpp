/*
 * Builds the entities the system junk scanners report (a file, a folder, or a folder's children as
 * one sequence), each taking its preselection, ignore strategy and removal-dependency fetcher from
 * the knowledge base. It measures item sizes, asking the privileged reader only when the user
 * cannot read an item and the agent is already authorised, and lists searched folders, logging
 * those refused because of a link or a mount. folderContentsModel chains these steps:
 * searchedFolderContents, then the filter, then itemSizes, then fileModel for each measured child.
 * The remaining helpers locate container subfolders per layout and test paths against the system's
 * integrity protection. All functions keep no state of their own.
 */
#include "SystemJunkModule/BVSystemJunkSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVSystemVersion.h"
#include "Foundation/FileSystem/QLFileSizer.h"
#include "Foundation/Core/BVWorkerPool.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"

namespace BVSystemJunk {

void attachIgnoreStrategy(const BVEntityPtr& entity, const BVJunkKnowledgeBasePtr& knowledgeBase, const std::string& value) {
    BVBaseIgnoreStrategy::attach(entity, knowledgeBase, value);
}

std::shared_ptr<BVFileModel> fileModel(const std::string& path, uint64_t size, const BVJunkKnowledgeBasePtr& knowledgeBase,
                                       std::optional<bool> autoselected) {
    // An explicit selection overrides the knowledge base; the languages task passes its language's
    // selection so that every folder matches its group.
    bool selected = autoselected ? *autoselected : knowledgeBase->shouldSelectItem(path);
    auto model = BVFileModel::modelWithPath(path, size, selected);
    attachIgnoreStrategy(model, knowledgeBase, path);
    model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase, path));
    return model;
}

std::shared_ptr<BVFolderModel> folderModel(const std::string& path, uint64_t size, const BVJunkKnowledgeBasePtr& knowledgeBase) {
    auto model = BVFolderModel::modelWithPath(path, size, knowledgeBase->shouldSelectItem(path));
    attachIgnoreStrategy(model, knowledgeBase, path);
    model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase, path));
    return model;
}

uint64_t itemSize(const BVFileManager& fileManager, const std::string& path,
                  const BVPrivilegedReaderPtr& reader, const BVProgressPtr& progress,
                  unsigned threads) {
    uint64_t size = fileManager.itemSizeAtPath(path, threads);
    // A non-zero size is final, and with no reader a zero cannot be checked further. A readable
    // but empty item also measures zero and falls through to the readability test below.
    if (size != 0 || !reader) return size;
    // Gone, or reached through a link or a mount: nothing to measure, and nothing the agent
    // should measure either.
    auto identity = fileManager.identityAtPath(path, nullptr);
    if (!identity) return 0;
    // A directory needs read and search rights to be walked, a file only read. access tests the
    // calling process's own rights, not the agent's.
    bool readable = identity->isDirectory() ? access(path.c_str(), R_OK | X_OK) == 0 : access(path.c_str(), R_OK) == 0;
    // When the item is readable, its zero is a real size. An agent that is not yet authorised is
    // not asked, so a scan never triggers authorisation.
    if (readable || !reader->isAuthorized()) return 0;
    return reader->sizeOfItemAtPath(path, progress);
}

std::vector<std::optional<uint64_t>> itemSizes(const BVFileManager& fileManager, const std::vector<std::string>& paths,
                                               const BVPrivilegedReaderPtr& reader,
                                               const std::shared_ptr<BVComputableProgress>& progress, bool countsUnits) {
    std::vector<std::optional<uint64_t>> sizes(paths.size());
    // One item alone is walked with every thread; many are shared out one walker thread each.
    unsigned threadsPerItem = paths.size() > 1 ? 1 : 0;
    std::atomic<size_t> next{0};
    auto measure = [&] {
        // Each worker claims the next index with a post-increment, so every index is measured by
        // exactly one worker and sizes[i] has a single writer, needing no lock. With 3 paths and 2
        // workers, indices 0, 1 and 2 go to whichever worker asks first.
        for (size_t i = next++; i < paths.size(); i = next++) {
            progress->sleepThreadWhilePaused();
            // A cancelled run leaves the unclaimed entries empty, and callers skip those.
            if (progress->isCancelled()) return;
            progress->setPath(paths[i]);
            uint64_t size = itemSize(fileManager, paths[i], reader, progress, threadsPerItem);
            progress->addSize(size);
            if (countsUnits) progress->addUnitsCount(1);
            sizes[i] = size;
        }
    };
    // Two workers share a list of many paths; a single path gets one worker, which walks it with
    // every thread (threadsPerItem 0).
    BVWorkerPool::shared().runParallel(paths.size() > 1 ? 2 : 1, [&](unsigned) { measure(); });
    return sizes;
}

std::shared_ptr<BVFileURLSequenceModel> folderContentsModel(const BVFileManager& fileManager, const std::string& folder,
                                                            const BVPredicatePtr& filter, const BVJunkKnowledgeBasePtr& knowledgeBase,
                                                            const BVPrivilegedReaderPtr& reader,
                                                            const std::shared_ptr<BVComputableProgress>& progress,
                                                            const BVFolderGroupMaker& makeGroup) {
    // The sequence's preselection comes from the folder's own path, while each child's comes from
    // its own path in fileModel.
    bool autoselected = knowledgeBase->shouldSelectItem(folder);
    auto sequence = makeGroup ? makeGroup(folder, autoselected) : BVFileURLSequenceModel::sequenceWithPath(folder, autoselected);
    attachIgnoreStrategy(sequence, knowledgeBase, folder);
    sequence->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase, folder));
    std::vector<std::string> inner;
    for (const auto& child : searchedFolderContents(fileManager, folder, progress))
        if (!filter->shouldIgnoreObject(child)) inner.push_back(child);
    auto sizes = itemSizes(fileManager, inner, reader, progress, false);
    for (size_t i = 0; i < inner.size(); ++i)
        if (sizes[i]) sequence->addChild(fileModel(inner[i], *sizes[i], knowledgeBase));
    // An empty sequence yields nullptr, so the caller offers nothing for this folder.
    if (sequence->files().empty()) return nullptr;
    return sequence;
}

std::vector<std::string> searchedFolderContents(const BVFileManager& fileManager, const std::string& folder,
                                                const std::shared_ptr<BVComputableProgress>& progress) {
    if (progress) {
        progress->setPath(folder);
        // A cancelled progress returns no children without listing the folder.
        if (progress->isCancelled()) return {};
    }
    std::vector<std::string> children;
    BVError error;
    if (fileManager.contentsOfDirectoryAtPath(folder, children, &error)) return children;
    // Only ELOOP and EXDEV failures are logged; any other listing failure, such as a missing
    // folder, returns nothing silently.
    if (error.posixCode() == ELOOP || error.posixCode() == EXDEV)
        BVLogger::warning("[system junk] not searched: " + error.localizedDescription());
    return {};
}

std::string containerCachesSubpath(BVLayout layout) {
    return layout == BVLayout::macos ? "Data/Library/Caches" : "cache";
}

std::string containerLogsSubpath(BVLayout layout) {
    return layout == BVLayout::macos ? "Data/Library/Logs" : ".local/state";
}

std::vector<std::string> containerContents(const BVFileManager& fileManager, const std::optional<std::string>& containersFolder,
                                           const std::string& subpath, const std::shared_ptr<BVComputableProgress>& progress) {
    std::vector<std::string> contents;
    if (!containersFolder) return contents;
    for (const auto& container : fileManager.contentsOfDirectoryAtURL(*containersFolder, nullptr, 0)) {
        // Cancellation is tested before each container, so a container already being listed is
        // finished first.
        if (progress && progress->isCancelled()) break;
        auto children = searchedFolderContents(fileManager, container + "/" + subpath, progress);
        contents.insert(contents.end(), children.begin(), children.end());
    }
    return contents;
}

bool isSystemIntegrityProtected(const BVPaths& paths, const std::string& path) {
    if (paths.layout() != BVLayout::macos) return false;
    auto version = BVSystemVersion::current();
    // Versions 10.0 to 10.10 have no protection. A major version of 11 or above passes this test,
    // so its system folders are checked below.
    if (version.majorVersion == 10 && version.minorVersion < 11) return false;
    auto within = [&](const char* folder) {
        std::string place = paths.systemPath(folder);
        return path == place || BVFileIO::isPathInside(path, place);
    };
    // "/usr/local" must be tested first because it lies inside "/usr", which is protected.
    if (within("/usr/local")) return false;
    return within("/System") || within("/usr") || within("/bin") || within("/sbin");
}

}  // namespace BVSystemJunk
