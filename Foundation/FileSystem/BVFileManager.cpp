/*
 * Path-shaped operations built on openFolder: each one normalises the path, opens the parent
 * folder once and acts on the last name through its BVFolderHandle, so no path is resolved twice
 * between the check and the act. findFile walks folders through the same handles and matches names
 * either exactly or by the words BVFileNameWords yields. Nothing is kept between calls. Reasons go
 * back through the optional BVError pointer and are dropped when it is null.
 */
#include "Foundation/FileSystem/BVFileManager.h"

#include <algorithm>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVSafeResolver.h"

namespace {

// Exact mode ignores ASCII case and allows one extension: for "Chrome", "CHROME.plist" matches,
// but "chrome.plist.bak" (a second dot) and "chrome." (nothing after the dot) do not.
bool namesMatch(const std::string& candidate, const std::string& name, bool byWords) {
    if (byWords) {
        auto wanted = BVFileNameWords(name);
        // A name made only of separators has no words, so it matches nothing.
        if (wanted.empty()) return false;
        if (BVFileNameWords(candidate) == wanted) return true;
        size_t dot = candidate.rfind('.');  // the extension may follow the matching words
        // dot > 0 keeps a name like ".plist" from being compared by an empty prefix.
        // "Google-Chrome.plist" fails the whole-name test (three words) but passes here.
        return dot != std::string::npos && dot > 0 && BVFileNameWords(candidate.substr(0, dot)) == wanted;
    }
    std::string c = BVASCIILowercase(candidate), n = BVASCIILowercase(name);
    if (c == n) return true;
    return c.size() > n.size() + 1 && c.compare(0, n.size(), n) == 0 && c[n.size()] == '.' &&
           c.find('.', n.size() + 1) == std::string::npos;
}

// The parent folder of `path` opened, and the last name; null with the reason.
std::unique_ptr<BVFolderHandle> openParent(const BVFileManager& fm, const std::string& path, std::string& name,
                                           BVError* error) {
    auto normal = BVSafeResolver::candidatePath(path, error);
    if (!normal) return nullptr;
    // The root has no parent to act through, so it cannot be removed, emptied or opened this way.
    if (*normal == "/") {
        BVSetError(error, BVError::fromErrno(EINVAL, path, "names no item that can be removed"));
        return nullptr;
    }
    name = BVFileIO::lastPathComponent(*normal);
    auto parent = fm.openFolder(BVFileIO::parentPath(*normal), std::nullopt, error);
    // The reason is re-aimed at the item's path, the one the caller asked about, rather than its
    // parent.
    if (!parent && error) *error = error->forPath(*normal);
    return parent;
}

}  // namespace

std::string BVFolderHandle::childPath(const std::string& name) const { return BVFileIO::appendPathComponent(path(), name); }

BVFd BVFolderHandle::openChildForReading(const std::string& name, BVError* error) const {
    // The base handle refuses every read; a handle that can read overrides this.
    BVSetError(error, BVError::fromErrno(ENOTSUP, childPath(name), "cannot be read through this file manager"));
    return BVFd();
}

// Spaces, dots, dashes and underscores end a word, and runs of them add no empty word:
// "Google-Chrome.plist" gives google, chrome, plist.
std::vector<std::string> BVFileNameWords(const std::string& name) {
    std::vector<std::string> words;
    std::string current;
    for (char c : name) {
        if (c == ' ' || c == '.' || c == '-' || c == '_') {
            if (!current.empty()) words.push_back(BVASCIILowercase(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(BVASCIILowercase(current));
    return words;
}

std::optional<BVFileIdentity> BVFileManager::identityAtPath(const std::string& path, BVError* error) const {
    auto normal = BVSafeResolver::candidatePath(path, error);
    if (!normal) return std::nullopt;
    // The root has no parent folder, so it is opened as a folder and its own identity is returned.
    if (*normal == "/") {
        auto root = openFolder("/", std::nullopt, error);
        return root ? std::optional<BVFileIdentity>(root->identity()) : std::nullopt;
    }
    std::string name;
    auto parent = openParent(*this, *normal, name, error);
    return parent ? parent->childIdentity(name, error) : std::nullopt;
}

// Any failure reads as absent, a path refused on the way included, since the reason is dropped.
bool BVFileManager::fileExistsAtPath(const std::string& path) const { return identityAtPath(path, nullptr).has_value(); }

bool BVFileManager::isDirectoryAtPath(const std::string& path) const {
    auto id = identityAtPath(path, nullptr);
    return id && id->isDirectory();
}

std::vector<std::string> BVFileManager::contentsOfDirectoryAtURL(const std::string& folder,
                                                                 const std::shared_ptr<BVComputableProgress>& progress,
                                                                 uint64_t options) const {
    // Cancellation is checked once, before listing; a listing error also yields an empty result.
    if (progress) {
        progress->setPath(folder);
        if (progress->isCancelled()) return {};
    }
    std::vector<std::string> out;
    if (!contentsOfDirectoryAtPath(folder, out, nullptr)) return {};
    if (options & BVDirectoryEnumerationSkipsHiddenFiles)
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const std::string& p) { return BVFileIO::lastPathComponent(p)[0] == '.'; }),
                  out.end());
    return out;
}

bool BVFileManager::contentsOfDirectoryAtPath(const std::string& folder, std::vector<std::string>& children,
                                              BVError* error) const {
    // Cleared first, so a failure leaves it empty; the order is the sorted order childNames gives.
    children.clear();
    auto handle = openFolder(folder, std::nullopt, error);
    std::vector<std::string> names;
    if (!handle || !handle->childNames(names, error)) return false;
    children.reserve(names.size());
    for (const auto& n : names) children.push_back(handle->childPath(n));
    return true;
}

BVFd BVFileManager::openFileForReadingAtPath(const std::string& path, BVError* error) const {
    std::string name;
    auto parent = openParent(*this, path, name, error);
    if (!parent) return BVFd();
    return parent->openChildForReading(name, error);
}

bool BVFileManager::removeItemAtPath(const std::string& path, const BVRemovalRequest& request, BVRemovalOutcome& outcome,
                                     BVError* error) const {
    std::string name;
    auto parent = openParent(*this, path, name, error);
    if (!parent) {
        // Set only when a reason is collected; with a null error, a missing path still leaves
        // wasMissing false here.
        outcome.wasMissing = error && error->posixCode() == ENOENT;
        return false;
    }
    return parent->removeChild(name, request, outcome, error);
}

bool BVFileManager::emptyFileAtPath(const std::string& path, const BVRemovalRequest& request, BVRemovalOutcome& outcome,
                                    BVError* error) const {
    std::string name;
    auto parent = openParent(*this, path, name, error);
    if (!parent) {
        outcome.wasMissing = error && error->posixCode() == ENOENT;
        return false;
    }
    return parent->emptyChild(name, request, outcome, error);
}

bool BVFileManager::removeFileAtPath(const std::string& path, BVError* error) const {
    BVRemovalOutcome outcome;
    return removeItemAtPath(path, {}, outcome, error);
}

bool BVFileManager::securelyRemoveFileAtPath(const std::string& path, BVError* error) const {
    BVRemovalOutcome outcome;
    // Only the mode differs from removeFileAtPath.
    return removeItemAtPath(path, {BVRemovalMode::Erase, std::nullopt, nullptr}, outcome, error);
}

bool BVFileManager::truncateFileAtPath(const std::string& path, BVError* error) const {
    BVRemovalOutcome outcome;
    return emptyFileAtPath(path, {}, outcome, error);
}

std::vector<std::string> BVFileManager::findFile(const std::string& name, const std::string& folder, bool matchByWords,
                                                 bool recursive) const {
    std::vector<std::string> out;
    // A stack of folders still to list, walked depth-first; a folder that cannot be opened or
    // listed is skipped silently.
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        auto handle = openFolder(current, std::nullopt, nullptr);
        std::vector<std::string> names;
        if (!handle || !handle->childNames(names, nullptr)) continue;
        for (const auto& n : names) {
            if (namesMatch(n, name, matchByWords)) out.push_back(handle->childPath(n));
            // A matching folder is both reported and walked. childIdentity does not follow links,
            // so a link to a folder is never entered.
            if (!recursive) continue;
            if (auto id = handle->childIdentity(n, nullptr); id && id->isDirectory()) pending.push_back(handle->childPath(n));
        }
    }
    // The stack visits folders out of name order, so the result is sorted here.
    std::sort(out.begin(), out.end());
    return out;
}
