#include "Foundation/BVProcessItemUse.h"

#include <dirent.h>
#include <unistd.h>

#include "Foundation/BVFileIO.h"

namespace {

// "a" is "b" or lies below it.
bool isAtOrBelow(const std::string& a, const std::string& b) {
    if (b.empty()) return false;
    if (a == b) return true;
    std::string prefix = b.back() == '/' ? b : b + "/";
    return a.compare(0, prefix.size(), prefix) == 0;
}

std::string readLink(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The command line's arguments after the program; none when it cannot be read.
bool arguments(const std::string& process, std::vector<std::string>& out) {
    std::string text;
    if (!BVFileIO::readFile(process + "/cmdline", text, 1u << 20) || text.empty()) return false;
    size_t start = 0;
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
    DIR* dir = ::opendir((process + "/fd").c_str());
    if (!dir) return files;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string target = readLink(process + "/fd/" + entry->d_name);
        if (!target.empty() && target[0] == '/') files.push_back(std::move(target));
    }
    ::closedir(dir);
    return files;
}

}  // namespace

std::vector<std::string> BVProcessItemUse::profileFolders(const std::vector<std::string>& arguments) {
    static const char* const kOptions[] = {"--user-data-dir", "--profile", "-profile", "--profile-directory-root"};
    std::vector<std::string> folders;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        for (const char* option : kOptions) {
            std::string name = option;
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
    std::vector<std::string> args;
    if (!arguments(process, args)) return use;
    auto folders = profileFolders(args);
    if (folders.empty()) return use;
    std::string cwd = readLink(process + "/cwd");
    for (auto folder : folders) {
        if (folder.empty()) continue;
        if (folder[0] != '/') {
            if (cwd.empty()) return use;  // relative to a folder we cannot see: anywhere
            folder = cwd + "/" + folder;
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        use.profiles_.push_back(std::move(folder));
    }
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
