/*
 * Works out from /proc which paths a process may touch: its open files and its direct children's,
 * plus the profile or data folders its command line names. Those folders are resolved against its
 * working folder, and one in ~/.config is mirrored into ~/.cache. ofProcess gathers this once into
 * a value; usesItem answers from it without reading /proc again. A process with an unreadable
 * command line, no named folder, or a relative one with an unreadable working folder keeps
 * everywhere_ set.
 */
#include "Foundation/Platform/BVProcessItemUse.h"

#include <unistd.h>

#include <cstdlib>

#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/Core/BVFileIO.h"

namespace {

// "a" is "b" or lies below it.
bool isAtOrBelow(const std::string& a, const std::string& b) {
    // An empty b holds nothing. With b "/a/b", "/a/b/c" matches through the prefix "/a/b/", while
    // "/a/bc" does not.
    if (b.empty()) return false;
    if (a == b) return true;
    std::string prefix = b.back() == '/' ? b : b + "/";
    return a.compare(0, prefix.size(), prefix) == 0;
}

std::string readLink(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    // An unreadable link yields an empty string, which callers skip.
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The command line's arguments after the program; none when it cannot be read.
bool arguments(const std::string& process, std::vector<std::string>& out) {
    std::string text;
    // An empty command line counts as unreadable, so such a process keeps the everywhere answer.
    if (!BVFileIO::readFile(process + "/cmdline", text, 1u << 20) || text.empty()) return false;
    size_t start = 0;
    // Entries end in NUL: "p\0-x\0" gives "p" and "-x", since the last start lands exactly on the
    // size and no empty entry follows.
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!out.empty()) out.erase(out.begin());
    return true;
}

std::vector<std::string> openFiles(const std::string& process) {
    std::vector<std::string> files;
    BVFd dir = BVDirectoryReader::openTrusted(process + "/fd");
    if (!dir) return files;
    BVDirectoryReader reader(dir.get());
    while (auto entry = reader.next()) {
        std::string target = readLink(process + "/fd/" + entry->name);
        // Only absolute targets are kept; pipes and sockets have targets like "socket:[...]" and
        // drop out.
        if (!target.empty() && target[0] == '/') files.push_back(std::move(target));
    }
    return files;
}

// The processes whose parent is `pid` (a browser's helpers hold its cache files open).
std::vector<std::string> children(const std::string& procRoot, pid_t pid) {
    std::vector<std::string> out;
    BVFd proc = BVDirectoryReader::openTrusted(procRoot);
    if (!proc) return out;
    BVDirectoryReader reader(proc.get());
    while (auto entry = reader.next()) {
        // Only numeric entries are processes; each one's stat file is read, so this costs one read
        // per process on the system.
        if (entry->name[0] < '0' || entry->name[0] > '9') continue;
        if (BVParentProcess(procRoot, pid_t(std::atol(entry->name))) == pid) out.push_back(procRoot + "/" + entry->name);
    }
    return out;
}

// The process's HOME, from its environment; empty when it cannot be read.
std::string homeOf(const std::string& process) {
    std::string environment;
    if (!BVFileIO::readFile(process + "/environ", environment, 1u << 20)) return {};
    for (size_t start = 0; start < environment.size();) {
        size_t end = environment.find('\0', start);
        if (end == std::string::npos) end = environment.size();
        // HOME= is matched only at the start of an entry, so a value that merely contains that
        // text is not taken.
        if (environment.compare(start, 5, "HOME=") == 0) return environment.substr(start + 5, end - start - 5);
        start = end + 1;
    }
    return {};
}

}  // namespace

// "PID (COMM) STATE PPID ...": the name may hold spaces and parentheses, so the fields are
// counted after its last ")".
pid_t BVParentProcess(const std::string& procRoot, pid_t pid) {
    std::string stat;
    if (!BVFileIO::readFile(procRoot + "/" + std::to_string(pid) + "/stat", stat, 4096)) return 0;
    // In "42 (a) b) S 7 ...", the last ")" is followed by " S "; four characters on lies the
    // parent, 7.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return 0;
    return pid_t(std::atol(stat.c_str() + close + 4));
}

std::vector<std::string> BVProcessItemUse::profileFolders(const std::vector<std::string>& arguments) {
    static const char* const kOptions[] = {"--user-data-dir", "--profile", "-profile", "--profile-directory-root"};
    std::vector<std::string> folders;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        for (const char* option : kOptions) {
            std::string name = option;
            // Both "--profile dir" and "--profile=dir" count; the "=" in the compare keeps
            // "--profile-directory-root=x" from counting as "--profile".
            if (argument == name && i + 1 < arguments.size()) {
                folders.push_back(arguments[i + 1]);
            } else if (argument.compare(0, name.size() + 1, name + "=") == 0) {
                folders.push_back(argument.substr(name.size() + 1));
            }
        }
    }
    return folders;
}

BVProcessItemUse BVProcessItemUse::ofProcess(const std::string& procRoot, pid_t pid) {
    std::string process = procRoot + "/" + std::to_string(pid);
    BVProcessItemUse use;
    use.openFiles_ = openFiles(process);
    // Open files are gathered first but matter only when a profile folder is found, since
    // otherwise everywhere_ stays true.
    for (const auto& child : children(procRoot, pid))
        for (auto& file : openFiles(child)) use.openFiles_.push_back(std::move(file));
    std::vector<std::string> args;
    if (!arguments(process, args)) return use;
    auto folders = profileFolders(args);
    if (folders.empty()) return use;
    std::string cwd = readLink(process + "/cwd");
    std::string home = homeOf(process);
    for (auto folder : folders) {
        if (folder.empty()) continue;
        if (folder[0] != '/') {
            // Returning here leaves everywhere_ at its default true, so profiles already collected
            // are ignored.
            if (cwd.empty()) return use;  // relative to a folder we cannot see: anywhere
            folder = cwd + "/" + folder;
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // A data folder in ~/.config keeps its disk cache at the same place in ~/.cache.
        std::string config = home + "/.config/";
        if (!home.empty() && folder.compare(0, config.size(), config) == 0)
            use.profiles_.push_back(home + "/.cache/" + folder.substr(config.size()));
        use.profiles_.push_back(std::move(folder));
    }
    // Folders that were all empty leave no profile, which counts the same as naming none.
    use.everywhere_ = use.profiles_.empty();
    return use;
}

bool BVProcessItemUse::usesItem(const std::string& path) const {
    if (everywhere_) return true;
    for (const auto& file : openFiles_)
        if (isAtOrBelow(file, path)) return true;
    for (const auto& profile : profiles_)
        if (isAtOrBelow(path, profile) || isAtOrBelow(profile, path)) return true;
    return false;
}
