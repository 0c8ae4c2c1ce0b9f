/*
 * Moves the program's files on the linux layout from their old places to the current ones without
 * overwriting anything. Each move first creates the target's parent, then tries one no-replace
 * rename. When the target exists and both sides are real folders, it merges child by child, then
 * removes the old folder if the merge emptied it. Each outcome goes into the report as done or as
 * a problem.
 */
#include "Foundation/Platform/BVProgramFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Foundation/Core/BVError.h"
#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

bool isRealFolder(const std::string& path) {
    struct stat st {};
    // lstat, so a link to a folder is not treated as a folder and is never merged through.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One rename that fails with EEXIST rather than replace what is at `to`.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    // Answers 0 or the errno of the failure, such as EXDEV when the places lie on different file
    // systems.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

std::vector<std::string> childNames(const std::string& folder) {
    std::vector<std::string> names;
    BVFd d = BVDirectoryReader::openTrusted(folder);
    if (!d) return names;
    BVDirectoryReader reader(d.get());
    while (auto e = reader.next()) names.emplace_back(e->name);
    return names;
}

std::string cannotMove(const BVPaths& paths, const BVProgramFolderMove& move, int error) {
    return "could not move " + paths.abbreviateHome(move.from) + " to " + paths.abbreviateHome(move.to) + ": " +
           BVError::fromErrno(error).localizedDescription() + "; it stays where it is and is not used";
}

}  // namespace

namespace BVProgramFolders {

std::vector<BVProgramFolderMove> moves(const BVPaths& paths) {
    if (paths.layout() != BVLayout::linux) return {};
    // Three moves in order: the preferences file, the data folder and the log folder, each to the
    // current place BVPaths gives.
    return {{BVFileIO::appendPathComponent(*paths.folder(BVFolder::userPreferences), "com.quillon.Brenvik4.plist"), paths.userDefaultsFile()},
            {BVFileIO::appendPathComponent(*paths.folder(BVFolder::userApplicationSupport), "Brenvik X"), paths.programDataFolder()},
            {BVFileIO::appendPathComponent(*paths.folder(BVFolder::userLogs), "com.quillon.Brenvik4"), paths.logFolder()}};
}

BVProgramFolderReport moveToCurrentPlaces(const BVPaths& paths) {
    BVProgramFolderReport report;
    for (const auto& move : moves(paths)) {
        struct stat st {};
        // lstat, so even a dangling link at the old place is moved.
        if (::lstat(move.from.c_str(), &st) != 0) continue;  // nothing at the old place
        std::string parent = BVFileIO::parentPath(move.to);
        if (!BVFileIO::createDirectories(parent)) {
            report.problems.push_back(cannotMove(paths, move, errno));
            continue;
        }
        int error = renameWithoutReplacing(move.from, move.to);
        if (error == 0) {
            report.done.push_back("Moved " + move.from + " to " + move.to);
            continue;
        }
        // Either code means the new place is taken; any other failure is a problem, and the old
        // entry stays.
        if (error != EEXIST && error != ENOTEMPTY) {
            report.problems.push_back(cannotMove(paths, move, error));
            continue;
        }
        // Both places exist. Two folders are merged entry by entry, each entry moved only where
        // the new folder has none of its name; whatever stays keeps the old folder.
        if (!isRealFolder(move.from) || !isRealFolder(move.to)) {
            report.done.push_back(move.from + " is left alone: " + move.to + " is in use");
            continue;
        }
        // Only direct children are moved; one whose name is taken at the new place stays, however
        // its contents differ.
        for (const auto& name : childNames(move.from)) {
            std::string from = BVFileIO::appendPathComponent(move.from, name), to = BVFileIO::appendPathComponent(move.to, name);
            int childError = renameWithoutReplacing(from, to);
            if (childError == 0) report.done.push_back("Moved " + from + " to " + to);
            else if (childError == EEXIST || childError == ENOTEMPTY) report.done.push_back(from + " is left alone: " + to + " is in use");
            else report.problems.push_back(cannotMove(paths, {from, to}, childError));
        }
        // rmdir fails on any leftover, so the old folder stays exactly when something in it could
        // not move.
        if (::rmdir(move.from.c_str()) == 0) report.done.push_back("Removed the empty folder " + move.from);
    }
    return report;
}

}  // namespace BVProgramFolders
