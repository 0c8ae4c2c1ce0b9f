/*
 * Maps program paths named by start-up items to where they lie on this run's disk, and searches
 * PATH-style folder lists for bare names, using the home and root prefix from BVPaths.
 */
#include "Foundation/Platform/BVProgramLocator.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVPaths.h"

namespace BVProgramLocator {

std::string onDisk(const BVPaths& paths, const std::string& absolute) {
    // Home paths are used as they are; a path already under a non-empty root prefix is kept rather
    // than prefixed twice.
    if (absolute == paths.home() || BVFileIO::isPathInside(absolute, paths.home())) return absolute;
    if (!paths.root().empty() && (absolute == paths.root() || BVFileIO::isPathInside(absolute, paths.root()))) return absolute;
    return paths.systemPath(absolute);
}

bool exists(const std::string& onDiskPath) {
    struct stat st {};
    // stat follows links, so a link to a program counts while a folder does not.
    return ::stat(onDiskPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::string> find(const BVPaths& paths, const std::string& name, const std::vector<std::string>& folders) {
    // A name with a slash is not a bare name and is never searched for.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    for (const auto& folder : folders) {
        std::string candidate = onDisk(paths, BVFileIO::appendPathComponent(folder, name));
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

bool isLiveSystem(const BVPaths& paths) {
    const passwd* pw = getpwuid(getuid());
    return paths.root().empty() && pw && pw->pw_dir && paths.home() == BVFileIO::lexicallyNormalPath(pw->pw_dir).value_or("");
}

std::vector<std::string> searchFolders(const std::string& list) {
    std::vector<std::string> folders;
    size_t start = 0;
    // The "<=" lets an empty last entry be seen: "/bin::x:/opt:" gives "/bin" and "/opt".
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return folders;
}

}  // namespace BVProgramLocator
