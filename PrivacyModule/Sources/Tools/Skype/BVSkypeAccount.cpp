/*
 * Finds the chat client's account in use by walking its folder recursively, at most 17 levels
 * deep. Every "config.xml" is parsed, and the folder holding the one whose root "timestamp" is
 * largest wins. The best value and the winner are shared across the whole recursion through
 * references.
 */
#include "PrivacyModule/Sources/Tools/Skype/BVSkypeAccount.h"

#include <pugixml.hpp>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileReplacement.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// `best` and `winner` carry over between sibling and nested calls. A timestamp that is missing or
// non-numeric reads as 0, so it never beats the starting 0.
void walk(const std::string& folder, const BVPaths& paths, const BVFileManager& fileManager, int depth, double& best,
          std::optional<std::string>& winner) {
    std::vector<std::string> children;
    if (depth > 16 || !fileManager.contentsOfDirectoryAtPath(folder, children, nullptr)) return;
    for (const auto& child : children) {
        std::string name = BVFileIO::lastPathComponent(child);
        if (name.empty() || name[0] == '.') continue;
        if (fileManager.isDirectoryAtPath(child)) {
            walk(child, paths, fileManager, depth + 1, best, winner);
            continue;
        }
        if (name != "config.xml") continue;
        std::string text;
        // Files over 16 MiB, unreadable files and unparsable files are skipped without stopping
        // the walk.
        if (!BVFileReplacement::readFile(paths.resolver(), child, text, 16 * 1024 * 1024, nullptr)) continue;
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size())) continue;
        double timestamp = document.document_element().attribute("timestamp").as_double(0);
        // A strict comparison keeps the first file met among equal timestamps.
        if (timestamp > best) {
            best = timestamp;
            winner = BVFileIO::parentPath(child);
        }
    }
}

}  // namespace

namespace BVSkypeAccount {

std::optional<std::string> skypeAccountPath(const BVPaths& paths, const BVFileManager& fileManager) {
    auto folder = paths.folder(BVFolder::skypeURL);
    if (!folder || !fileManager.isDirectoryAtPath(*folder)) return std::nullopt;
    double best = 0;
    std::optional<std::string> winner;
    // Example: a winner at "<skype>/x/alice" yields "<skype>/alice", because only its last
    // component is kept.
    walk(*folder, paths, fileManager, 0, best, winner);
    if (!winner) return std::nullopt;
    // The account is the Skype folder joined with the name of the folder holding the winner.
    return BVFileIO::appendPathComponent(*folder, BVFileIO::lastPathComponent(*winner));
}

}  // namespace BVSkypeAccount
