/*
 * Finds the translation folders of applications by walking their trees.
 * languagesForApplicationAtPath picks the bundle walk or the folder walk by layout. Each walk
 * first gathers resources or locale folders with foldersBelow, then lists each one's language
 * children into one map with scanResourcesForLanguages. A cancel stops the work between folders
 * and between entries, and the whole result is then an empty map rather than a partial one.
 */
#include "SystemJunkModule/BVLanguagesUtilities.h"

#include <algorithm>
#include <set>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/FileSystem/BVDirectoryWalker.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"

namespace {

// Locale folders are looked for at most this many levels below the application folder, as counted
// by depthBelow.
constexpr size_t kDeepestLocaleFolder = 6;

// Counts the slashes in path past root's length: for root "/opt/app" and path
// "/opt/app/share/locale", the rest "/share/locale" holds 2 slashes, so the depth is 2. A path no
// longer than root counts 0.
size_t depthBelow(const std::string& root, const std::string& path) {
    return size_t(std::count(path.begin() + std::min(path.size(), root.size()), path.end(), '/'));
}

// In a locale folder the child's whole name must be a locale code; otherwise only names ending in
// ".lproj" (in any case) are considered. None means the child is not a language folder.
std::optional<std::string> languageCode(const std::string& name, BVLanguageFolderKind kind) {
    if (kind == BVLanguageFolderKind::locale) return BVLanguageCodes::localeFolderCode(name);
    if (BVASCIILowercase(BVFileIO::pathExtension(name)) != "lproj") return std::nullopt;
    return BVLanguageCodes::shortLanguageNameFromDirectoryTwoLetters(name);
}

// Blocks while paused, then reports whether the work was cancelled; a null progress never pauses
// and is never cancelled.
bool pausedThenCancelled(const std::shared_ptr<BVComputableProgress>& progress) {
    if (!progress) return false;
    progress->sleepThreadWhilePaused();
    return progress->isCancelled();
}

// The folders of a walk below `root` that `isResources` names, not entering those that
// `isSealed` names nor any past `deepest` levels. None when the root cannot be opened.
std::optional<std::set<std::string>> foldersBelow(const BVSafeResolver& resolver, const std::string& root,
                                                  const std::function<bool(const std::string&)>& isResources,
                                                  const std::function<bool(const std::string&)>& isSealed, size_t deepest,
                                                  const std::shared_ptr<BVComputableProgress>& progress) {
    BVMutex mutex;
    std::set<std::string> folders;
    BVDirectoryWalker walker(1, resolver);
    // Only the entries' types are needed, since every test is on folder names.
    walker.setTypesOnly(true);
    BVDirectoryWalker::Summary summary;
    walker.walk(
        root,
        [&](unsigned, const BVWalkEntry& entry) {
            // The visitor's result decides whether the walk enters the entry; a non-folder has
            // nothing to enter.
            if (!entry.isDirectory()) return false;
            std::string name = entry.name;
            // A match is recorded before the sealed test, so a folder that is both matched and
            // sealed (as "locale" is in the application walk) is listed but not entered.
            if (isResources(name)) {
                BVLockGuard lock(mutex);
                folders.insert(entry.path());
            }
            if (isSealed(name)) return false;
            // A folder is entered only while it lies shallower than deepest: with deepest 6, a
            // folder at depth 6 is listed but not entered.
            return depthBelow(root, entry.path()) < deepest;
        },
        [&] { return progress && progress->isCancelled(); }, &summary);
    // Only a root that cannot be opened gives none; a walk stopped by a cancel still returns the
    // folders found so far.
    if (!summary.opened) return std::nullopt;
    return folders;
}

}  // namespace

namespace BVLanguagesUtilities {

void scanResourcesForLanguages(const BVFileManager& fileManager, const std::string& resourcesFolder, BVLanguageFolderKind kind,
                               BVLanguageMap& languages, const BVAppLangPreferences& preferences,
                               const std::shared_ptr<BVComputableProgress>& progress) {
    if (pausedThenCancelled(progress)) return;
    size_t counted = 0;
    BVLanguageMap found;
    // Only direct children are tested, so language folders nested deeper belong to their own
    // resources folder.
    for (const auto& entry : BVSystemJunk::searchedFolderContents(fileManager, resourcesFolder, progress)) {
        if (pausedThenCancelled(progress)) return;
        auto code = languageCode(BVFileIO::lastPathComponent(entry), kind);
        // The name is tested first and the disk only for names that give a code, so files named
        // like languages are skipped.
        if (!code || !fileManager.isDirectoryAtPath(entry)) continue;
        // counted includes protected codes, while found leaves them out; the test below relies on
        // this difference.
        ++counted;
        if (!preferences.isProtectedISOCode(*code)) found[*code].push_back(entry);
    }
    // Nothing is added when every language folder here would go. With "en.lproj" and "de.lproj"
    // and neither protected, counted is 2 and found holds 2, so nothing is added. With "en"
    // protected, found holds 1, so only "de" is added.
    if (counted > 0 && counted == found.size()) {
        std::string codes;
        for (const auto& [code, paths] : found) codes += (codes.empty() ? "" : ", ") + code;
        BVLogger::debug("Won't remove all localizations of " + resourcesFolder + ". Localizations: [" + codes + "]");
        return;
    }
    // Appending keeps folders from earlier resources folders ahead of later ones under the same
    // code.
    for (auto& [code, paths] : found) {
        auto& into = languages[code];
        into.insert(into.end(), paths.begin(), paths.end());
    }
}

BVLanguageMap languagesForBundleAtPath(const BVFileManager& fileManager, const BVSafeResolver& resolver, const std::string& bundle,
                                       const BVAppLangPreferences& preferences, const std::shared_ptr<BVComputableProgress>& progress) {
    BVLanguageMap languages;
    // A widget bundle holds its ".lproj" folders directly, so the bundle itself is the only
    // resources folder.
    if (BVASCIILowercase(BVFileIO::pathExtension(bundle)) == "wdgt") {
        scanResourcesForLanguages(fileManager, bundle, BVLanguageFolderKind::lproj, languages, preferences, progress);
        return languages;
    }
    // No depth limit here (SIZE_MAX); ".lproj" folders are matched by the sealed test and never
    // entered.
    auto resources = foldersBelow(
        resolver, bundle, [](const std::string& name) { return BVASCIILowercase(name) == "resources"; },
        [](const std::string& name) { return BVASCIILowercase(BVFileIO::pathExtension(name)) == "lproj"; }, SIZE_MAX, progress);
    if (!resources) {
        BVLogger::error("languagesForApplicationAtPath error in fts_open: " + bundle);
        return languages;
    }
    for (const auto& folder : *resources) {
        scanResourcesForLanguages(fileManager, folder, BVLanguageFolderKind::lproj, languages, preferences, progress);
        // A cancel between resources folders drops the map built so far.
        if (pausedThenCancelled(progress)) return {};
    }
    return languages;
}

BVLanguageMap languagesForApplicationFolderAtPath(const BVFileManager& fileManager, const BVSafeResolver& resolver,
                                                  const std::string& application,
                                                  const BVAppLangPreferences& preferences,
                                                  const std::shared_ptr<BVComputableProgress>& progress) {
    BVLanguageMap languages;
    auto isLocale = [](const std::string& name) { return name == "locale"; };
    // The same test both matches and seals, so a locale folder's inside is left to
    // scanResourcesForLanguages, and a locale folder nested inside another one is never found.
    auto localeFolders = foldersBelow(resolver, application, isLocale, isLocale, kDeepestLocaleFolder, progress);
    // An application folder that cannot be opened gives an empty map, with no log, unlike the
    // bundle walk.
    if (!localeFolders) return languages;
    for (const auto& folder : *localeFolders) {
        scanResourcesForLanguages(fileManager, folder, BVLanguageFolderKind::locale, languages, preferences, progress);
        if (progress && progress->isCancelled()) return {};
    }
    return languages;
}

BVLanguageMap languagesForApplicationAtPath(const BVFileManager& fileManager, const BVSafeResolver& resolver, BVLayout layout,
                                            const std::string& application,
                                            const BVAppLangPreferences& preferences,
                                            const std::shared_ptr<BVComputableProgress>& progress) {
    // Every layout other than macos takes the folder walk.
    if (layout == BVLayout::macos) return languagesForBundleAtPath(fileManager, resolver, application, preferences, progress);
    return languagesForApplicationFolderAtPath(fileManager, resolver, application, preferences, progress);
}

}  // namespace BVLanguagesUtilities
