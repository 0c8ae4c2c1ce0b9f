/*
 * Reads and edits the user's login-item list by running one-line AppleScript commands through
 * osascript, and keeps switched-off items in a plist so that they stay listed. Every read of the
 * list goes through activeItems, which runs script and splits its comma-separated answer into
 * paths; validLoginItemsList and loginItemInfos add the stored disabled paths to those. The two
 * changing methods hold changes_ across the whole read-edit-store sequence, so two changes cannot
 * interleave between reading the plist and writing it back. When live_ is false, script fails
 * before any tool runs, so reads give nothing and changes fail.
 */
#include "Foundation/Startup/BVMacLoginItemsManager.h"

#include <algorithm>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/Platform/BVProgramLocator.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

// Wraps text in double quotes for an AppleScript string literal and puts a backslash before each
// quote and backslash. The path a"b\c becomes "a\"b\\c", so a path cannot end the literal early.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// paths_ is declared before live_, so it is already set when the default for `live` dereferences
// it.
BVMacLoginItemsManager::BVMacLoginItemsManager(std::shared_ptr<const BVPaths> paths, BVTaskRunnerPtr runner,
                                               std::optional<bool> live)
    : paths_(std::move(paths)), runner_(std::move(runner)), live_(live.value_or(BVProgramLocator::isLiveSystem(*paths_))) {}

std::string BVMacLoginItemsManager::disabledListPath() const {
    // Falls back to the home folder when the layout names no user preferences folder, so a path is
    // always returned.
    return BVFileIO::appendPathComponent(paths_->folder(BVFolder::userPreferences).value_or(paths_->home()),
                                         "com.quillon.Brenvik4.DisabledLoginItems.plist");
}

// Runs one AppleScript line with a 30-second limit and hands back its standard output.
bool BVMacLoginItemsManager::script(const std::string& text, std::string* output, BVError* error) const {
    if (!live_) {
        BVSetError(error, BVStartupServicesErrorWith(BVStartupServicesErrorNoServiceManager,
                                                     "The login-item list of a fixture home cannot be reached."));
        return false;
    }
    BVTaskRequest request;
    request.executable = "/usr/bin/osascript";
    request.arguments = {"-e", text};
    request.timeoutSeconds = 30;
    BVTaskOutcome outcome = runner_->run(request);
    // A tool that launched but failed gives ToolFailed with its standard error; one that never
    // launched gives NoServiceManager.
    if (!outcome.succeeded()) {
        BVSetError(error, BVStartupServicesErrorWith(outcome.launched ? BVStartupServicesErrorToolFailed
                                                                      : BVStartupServicesErrorNoServiceManager,
                                                     outcome.launched ? "osascript failed: " + outcome.standardError
                                                                      : "The login-item list cannot be reached here (no osascript)."));
        return false;
    }
    if (output) *output = outcome.standardOutput;
    return true;
}

std::optional<std::vector<std::string>> BVMacLoginItemsManager::activeItems(BVError* error) const {
    std::string text;
    // The code expects all paths on one line joined by ", ", with trailing newlines or spaces that
    // are trimmed next.
    if (!script("tell application \"System Events\" to get the path of every login item", &text, error)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        // Splits only where a comma and space are followed by a slash, so a comma inside a name
        // stays in the item. For "/A.app, /B.app" the comma is at 6, the first item is "/A.app",
        // start becomes 8 and the second item is "/B.app". Empty output gives an empty list.
        size_t comma = text.find(", /", start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    return items;
}

std::vector<std::string> BVMacLoginItemsManager::disabledItems() const {
    std::vector<std::string> items;
    // A plist that cannot be decoded gives an empty list, and entries that are not strings are
    // skipped.
    if (auto stored = BVPlistCodec::decodeFile(disabledListPath()))
        for (const auto& v : stored->arrayValue())
            if (v.isString()) items.push_back(v.stringValue());
    return items;
}

bool BVMacLoginItemsManager::storeDisabledItems(const std::vector<std::string>& items, BVError* error) const {
    BVArray list;
    for (const auto& item : items) list.push_back(BVValue(item));
    BVError reason;
    // Rewrites the whole list as an XML plist; on failure the codec's own description is reported
    // as ToolFailed.
    if (BVPlistCodec::encodeToFile(BVValue(std::move(list)), disabledListPath(), BVPlistCodec::Format::XML, &reason)) return true;
    BVSetError(error, BVStartupServicesErrorWith(BVStartupServicesErrorToolFailed, reason.localizedDescription()));
    return false;
}

std::vector<std::string> BVMacLoginItemsManager::validLoginItemsList() {
    // An unreadable list counts as empty, so a non-live manager lists only the stored disabled
    // items. Active items come first, and a stored path that is also active is not added twice.
    auto items = activeItems().value_or(std::vector<std::string>{});
    for (const auto& item : disabledItems())
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    return items;
}

std::vector<BVDictionary> BVMacLoginItemsManager::loginItemInfos() {
    std::vector<BVDictionary> out;
    for (const auto& path : validLoginItemsList())
        out.push_back({{BVLoginItemURLKey, BVValue(path)}, {BVLoginItemNameKey, BVValue(displayNameAtPath(path))},
                       {BVLoginItemPathKey, BVValue(path)}});
    return out;
}

bool BVMacLoginItemsManager::loginItemIsDisabled(const std::string& path) {
    auto active = activeItems().value_or(std::vector<std::string>{});
    // Any path missing from the active list counts as disabled, including one that never was a
    // login item. An unreadable list makes every path disabled.
    return std::find(active.begin(), active.end(), path) == active.end();
}

std::string BVMacLoginItemsManager::displayNameAtPath(const std::string& path) {
    std::string name = BVFileIO::lastPathComponent(path);
    // Drops a ".app" extension, four characters with the dot: "/Applications/Editor.app" gives
    // "Editor", while "/usr/bin/tool" stays "tool".
    return BVFileIO::pathExtension(name) == "app" ? name.substr(0, name.size() - 4) : name;
}

bool BVMacLoginItemsManager::setLoginItemAtPath(const std::string& path, bool enabled, BVError* error) {
    BVLockGuard lock(changes_);
    auto active = activeItems(error);
    if (!active) return false;
    // Returns early when the item is already in the wanted state. The test is true when "absent"
    // equals "switching off": for example, enabling a path that is present compares false with
    // false.
    if ((std::find(active->begin(), active->end(), path) == active->end()) == !enabled) return true;
    auto disabled = disabledItems();
    if (enabled) {
        // Enabling appends the item to the end of the list and then drops it from the stored list;
        // if the script fails, the plist is left as it was.
        if (!script("tell application \"System Events\" to make login item at end with properties {path:" + quoted(path) +
                        ", hidden:false}",
                    nullptr, error))
            return false;
        disabled.erase(std::remove(disabled.begin(), disabled.end(), path), disabled.end());
        return storeDisabledItems(disabled, error);
    }
    // The item is deleted by its display name, not its path; the path is then stored so that it
    // stays listed as off.
    if (!script("tell application \"System Events\" to delete login item " + quoted(displayNameAtPath(path)), nullptr, error))
        return false;
    disabled.push_back(path);
    return storeDisabledItems(disabled, error);
}

bool BVMacLoginItemsManager::removeLoginItemAtPath(const std::string& path, BVError* error) {
    BVLockGuard lock(changes_);
    auto active = activeItems(error);
    if (!active) return false;
    // Only an item that is in the live list is deleted there; an absent item goes straight to the
    // plist step.
    if (std::find(active->begin(), active->end(), path) != active->end() &&
        !script("tell application \"System Events\" to delete login item " + quoted(displayNameAtPath(path)), nullptr, error))
        return false;
    auto disabled = disabledItems();
    // When the path was never stored, the plist is not rewritten, so removing an unknown item
    // succeeds without touching the file.
    if (std::find(disabled.begin(), disabled.end(), path) == disabled.end()) return true;
    disabled.erase(std::remove(disabled.begin(), disabled.end(), path), disabled.end());
    return storeDisabledItems(disabled, error);
}
