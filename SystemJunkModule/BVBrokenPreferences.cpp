/*
 * Finds preference files that fail to parse in their claimed format and removes them on request.
 * The scan task lists the direct entries of the user's preferences folder, drops ignored and
 * protected paths, and asks isBroken about each one. isBroken filters files by kind and size,
 * reads them through the path resolver, and judges them by extension with the plist codec, the
 * lenient JSON ending check below, or the desktop-entry parser. Broken files become
 * BVBrokenPreferencesModel items, while valid files the codec cannot represent are gathered into
 * the result's error. A model's remove first clears the defaults domain, where the preferences
 * daemon uses them, and then deletes the file.
 */
#include "SystemJunkModule/BVBrokenPreferences.h"

#include <algorithm>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Startup/BVDesktopEntry.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/FileSystem/BVSafeFileIO.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/BVFileRemover.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "ScanningService/CoreScanning/Predicates/BVMojaveProtectedPathPredicate.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// How a JSON text ends, read for its structure only and as leniently as the dialects that
// applications write (comments, single-quoted strings, numbers of any size, any escape, any
// depth): the document is cut short when the text stops inside a string, a comment or an open
// object or array, and holds nothing when it is only white space and NUL bytes (what a crash
// leaves of a file being written). Anything else is left to the application that reads it.
enum class JSONEnding { Nothing, CutShort, Other };

// Scans once, left to right, keeping a stack of the closers still owed. For example, `{"a": [1, 2`
// leaves `}` and `]` on the stack, so it is CutShort. `{"a": "x` stops inside a string, so it is
// CutShort. `{]` is Other, and four NUL bytes plus a newline give Nothing.
JSONEnding jsonEnding(const std::string& text) {
    std::vector<char> open;
    bool written = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0') continue;
        written = true;
        // A line comment runs to the newline, which the loop's increment then steps past; with no
        // newline the text ends inside the comment, which leaves nothing open and so is not a cut.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) return JSONEnding::CutShort;
            ++i;
        } else if (c == '"' || c == '\'') {
            // A backslash skips the next character, so an escaped quote does not end the string; a
            // backslash as the last byte also runs past the end and counts as cut short.
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            if (i >= text.size()) return JSONEnding::CutShort;
        } else if (c == '{' || c == '[') {
            open.push_back(c == '{' ? '}' : ']');
        } else if (c == '}' || c == ']') {
            // A stray or mismatched closer is a fault other than truncation, so the file is left
            // to its application.
            if (open.empty() || open.back() != c) return JSONEnding::Other;
            open.pop_back();
        }
    }
    if (!written) return JSONEnding::Nothing;
    return open.empty() ? JSONEnding::Other : JSONEnding::CutShort;
}

}  // namespace

BVBrokenPreferencesModel::BVBrokenPreferencesModel(const std::string& path, uint64_t size, bool autoselected, std::string name,
                                                   BVFileManagerPtr fileManager, BVPrefsdManagerPtr prefsdManager,
                                                   BVTaskRunnerPtr taskRunner)
    : BVEntity(BVURL::fileURLWithPath(path), size, autoselected),
      path_(path),
      name_(std::move(name)),
      fileManager_(std::move(fileManager)),
      prefsdManager_(std::move(prefsdManager)),
      taskRunner_(std::move(taskRunner)) {}

BVRemovalResultPtr BVBrokenPreferencesModel::remove(BVFileRemover& remover) {
    auto self = shared_from_this();
    // A file that is already gone reports nothing freed and no error, and its defaults domain is
    // not touched.
    if (!fileManager_->fileExistsAtPath(path_)) return std::make_shared<BVRemovalResult>(self, 0, std::nullopt);
    // Lock files get no domain deletion. The domain is a folder's name, or a file's name up to its
    // last dot: "com.example.app.plist" gives "com.example.app".
    if (BVFileIO::pathExtension(path_) != "lockfile" && prefsdManager_->usesDefaultsDomains()) {
        std::string domain = fileManager_->isDirectoryAtPath(path_) ? BVFileIO::lastPathComponent(path_)
                                                                    : BVFileIO::lastPathComponent(path_).substr(
                                                                          0, BVFileIO::lastPathComponent(path_).rfind('.'));
        BVTaskRequest request;
        request.executable = "/usr/bin/defaults";
        request.arguments = {"delete", domain};
        request.timeoutSeconds = 30;
        // A failed or timed-out deletion is only logged; the daemon is still marked for relaunch
        // and the file is still removed.
        BVTaskOutcome outcome = taskRunner_->run(request);
        if (!outcome.succeeded())
            BVLogger::info("Failed to remove from defaults domain " + domain + ". Exit status: " + std::to_string(outcome.exitStatus));
        prefsdManager_->setNeedsRelaunch(true);
    }
    return BVRemovalResultFromReport(self, remover.removeItem(path_));
}

BVBrokenPreferencesScanTask::BVBrokenPreferencesScanTask(const BVEnvironment& environment, BVStartupServicesPtr services)
    : paths_(environment.paths),
      fileManager_(environment.fileManager),
      knowledgeBase_(BVEnvironmentServices::knowledgeBase(environment, BVScannerBrokenPreferences)),
      services_(std::move(services)),
      switches_(environment) {}

std::vector<std::string> BVBrokenPreferencesScanTask::judgedExtensions(BVLayout layout) {
    if (layout == BVLayout::macos) return {"plist"};
    return {"plist", "json", "desktop"};
}

bool BVBrokenPreferencesScanTask::isBroken(const std::string& path, std::string* unreadable) const {
    std::string name = BVFileIO::lastPathComponent(path);
    auto identity = fileManager_->identityAtPath(path, nullptr);
    auto judged = judgedExtensions(paths_->layout());
    std::string extension = BVASCIILowercase(BVFileIO::pathExtension(name));
    // Missing or non-regular entries, hidden names, unjudged extensions, paths containing
    // ".lockfile" and empty files are never judged, so JSON's Nothing arises only for non-empty
    // runs of white space and NUL bytes.
    if (!identity || !identity->isRegularFile() || name.empty() || name[0] == '.' ||
        std::find(judged.begin(), judged.end(), extension) == judged.end() || path.find(".lockfile") != std::string::npos ||
        identity->length == 0)
        return false;
    // An immutable file is logged and passed over without being read.
    if (BVSafeFileIO::isImmutable(paths_->resolver(), path)) {
        BVLogger::debug("Failed to read pref file: " + path);
        return false;
    }
    if (progress_->isCancelled()) return false;
    std::string bytes;
    // Reading stops at the codec's input cap; a file that cannot be read is not judged broken.
    if (!BVSafeFileIO::readFile(paths_->resolver(), path, bytes, BVPlistCodec::kMaximumInputBytes, nullptr)) return false;
    if (extension == "plist") {
        BVError error;
        // The failure kind starts as Malformed, so a failed decode counts as broken unless the
        // codec names another kind. Those other kinds leave the file possibly valid, so only their
        // description is passed back.
        auto failure = BVPlistCodec::Failure::Malformed;
        if (BVPlistCodec::decode(bytes, &error, &failure)) return false;
        if (failure == BVPlistCodec::Failure::Malformed) return true;
        if (unreadable) *unreadable = error.localizedDescription();
        return false;
    }
    // A JSON file is broken only when it holds nothing or stops short.
    if (extension == "json") return jsonEnding(bytes) != JSONEnding::Other;
    // A file reaching this line is a desktop entry, broken when the parser returns nothing.
    return !BVDesktopEntry::parse(bytes).has_value();
}

BVScanResultPtr BVBrokenPreferencesScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVBrokenPreferencesScanTask", identifier())) return canned;
    auto folder = paths_->folder(BVFolder::userPreferences);
    if (progress_->isCancelled() || !folder || !fileManager_->isDirectoryAtPath(*folder))
        return BVScanResult::emptyResultWithIdentifier(identifier());
    auto ignore = std::make_shared<BVFileIgnorePredicate>(knowledgeBase_);
    auto protectedPaths = std::make_shared<BVMojaveProtectedPathPredicate>();
    // The entry count becomes the pending units, so progress reaches its total even when entries
    // are passed over.
    auto entries = fileManager_->contentsOfDirectoryAtURL(*folder, nullptr, BVDirectoryEnumerationSkipsHiddenFiles);
    progress_->addPendingUnitsCount(entries.size());
    std::vector<BVEntityPtr> items;
    std::vector<std::string> unreadable;
    for (const auto& path : entries) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        progress_->addUnitsCount(1);
        progress_->setPath(path);
        if (ignore->shouldIgnoreObject(path) || protectedPaths->shouldIgnoreObject(path)) continue;
        std::string why;
        if (!isBroken(path, &why)) {
            if (!why.empty()) unreadable.push_back(path + " (" + why + ")");
            continue;
        }
        std::string file = BVFileIO::lastPathComponent(path);
        // The shown name is the file name before its last dash: "com.app-1234.plist" shows as
        // "com.app"; with no dash, the whole name, extension included, is used.
        size_t dash = file.rfind('-');
        uint64_t size = fileManager_->itemSizeAtPath(path);
        // On linux a file its application cannot read still holds the user's settings: the user decides.
        bool selected = paths_->layout() != BVLayout::linux && knowledgeBase_->shouldSelectItem(path);
        auto model = std::make_shared<BVBrokenPreferencesModel>(path, size, selected,
                                                                dash == std::string::npos ? file : file.substr(0, dash), fileManager_,
                                                                services_->prefsd, services_->taskRunner);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
        progress_->addSize(size);
        items.push_back(model);
    }
    // For example, two unreadable files give "Could not read 2 files: a (x); b (y)", returned
    // beside the offered items rather than instead of them.
    if (unreadable.empty()) return BVScanResult::resultWithIdentifier(identifier(), items);
    // Valid files our codec cannot represent are neither offered nor passed over in silence.
    std::string text = "Could not read " + std::to_string(unreadable.size()) + (unreadable.size() == 1 ? " file: " : " files: ");
    for (size_t i = 0; i < unreadable.size(); ++i) text += (i ? "; " : "") + unreadable[i];
    return std::make_shared<BVScanResult>(identifier(), items, BVError::withDescription("BVBrokenPreferencesErrorDomain", 1, text));
}
