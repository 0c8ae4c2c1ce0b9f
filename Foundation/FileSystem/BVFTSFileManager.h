// BVFTSFileManager: an ordered walk of a folder tree on the calling thread, in pre-order (a
// folder before its contents, entries of a folder by name). Links are reported, never followed;
// folders are opened through the file manager it is given (its safe layer), and entries on
// another mount are left out.
// The handler answers whether to go on; answering false ends the walk. Immutable; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Foundation/FileSystem/BVFileManager.h"

class BVFTSFileManager {
public:
    // path, name, isDirectory, size (allocated bytes of the entry itself) -> continue?
    using Handler = std::function<bool(const std::string& path, const std::string& name, bool isDirectory, uint64_t size)>;

    explicit BVFTSFileManager(BVFileManagerPtr fileManager) : fileManager_(std::move(fileManager)) {}
    virtual ~BVFTSFileManager() = default;

    // Visits everything below `path` (not `path` itself). Answers false when `path` could not
    // be read as a folder (nothing was visited); a folder below it that cannot be read is
    // visited without its contents.
    [[nodiscard]] virtual bool traverseContentAtPath(const std::string& path, const Handler& handler) const;

private:
    BVFileManagerPtr fileManager_;
};
