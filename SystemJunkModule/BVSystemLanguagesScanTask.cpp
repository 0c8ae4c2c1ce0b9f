/*
 * Finds the translation folders of languages the user does not keep and reports them grouped by
 * language code. scan() returns early for a canned result, a cancellation, or unknown user
 * languages; otherwise it collects a code-to-folders map, through macosLanguages or
 * linuxLanguages, from the locations scanLocations() computes once and caches. On macos, every
 * location is walked for bundle folders, and each bundle's localisations are read only after the
 * walk, in sorted path order. scan() then drops ignored and kept languages, measures the remaining
 * folders with itemSizes, and builds one BVLocalizationLanguageModel per language from the folders
 * with a size above zero.
 */
#include "SystemJunkModule/BVSystemLanguagesScanTask.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "Foundation/FileSystem/BVDirectoryWalker.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVSystemVersion.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "ScanningService/CoreScanning/Predicates/BVMojaveProtectedPathPredicate.h"

namespace {

size_t depthBelow(const std::string& root, const std::string& path) {
    // Counts the slashes after root's length. For root "/Library" and path
    // "/Library/Frameworks/X.framework", the suffix "/Frameworks/X.framework" gives 2. The min
    // keeps the start inside a path shorter than root.
    return size_t(std::count(path.begin() + std::min(path.size(), root.size()), path.end(), '/'));
}

// A bundle folder named without an extension: it has "Contents/Info.plist". Looked up beside
// the walk's open folder, as this is asked of every folder of the library folders.
bool isPackageWithoutExtension(const BVWalkEntry& entry) {
    struct stat status {};
    std::string info = std::string(entry.name) + "/Contents/Info.plist";
    // AT_SYMLINK_NOFOLLOW means a link named Info.plist does not count; the entry must be a
    // regular file.
    return ::fstatat(entry.folderFd, info.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

BVSystemLanguagesScanTask::BVSystemLanguagesScanTask(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                     BVJunkKnowledgeBasePtr knowledgeBase, BVAppLangPreferences preferences,
                                                     BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      preferences_(std::move(preferences)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

std::shared_ptr<BVSystemLanguagesScanTask> BVSystemLanguagesScanTask::task(const BVEnvironment& environment) {
    // The knowledge base is the one for the system localisations scanner, so its ignores and
    // selections are the ones this task uses.
    return std::make_shared<BVSystemLanguagesScanTask>(
        environment.paths, environment.fileManager, BVEnvironmentServices::knowledgeBase(environment, BVScannerSystemLocalizations),
        BVAppLangPreferences::forLayout(*environment.paths), environment.privilegedReader,
        BVScanSwitches(environment));
}

const std::vector<std::string>& BVSystemLanguagesScanTask::scanLocations() {
    if (scanLocations_) return *scanLocations_;
    scanLocations_.emplace();
    // On linux the three share folders are fixed, and each is mapped through the layout's system
    // root.
    if (paths_->layout() == BVLayout::linux) {
        for (const char* place : {"/usr/share/locale", "/usr/share/man", "/usr/share/help"})
            scanLocations_->push_back(paths_->systemPath(place));
        return *scanLocations_;
    }
    std::vector<std::string> roots = {paths_->systemPath("/Library"), paths_->home() + "/Library"};
    auto version = BVSystemVersion::current();
    // Only 10.x minors are tested. 10.10 adds "/System" and 10.12 does not, while a major of 11
    // adds it again; its locations are then skipped by the integrity check in macosLanguages.
    if (!(version.majorVersion == 10 && version.minorVersion > 10)) roots.push_back(paths_->systemPath("/System"));
    BVFileIgnorePredicate ignored(knowledgeBase_);
    BVMojaveProtectedPathPredicate protectedPaths;
    for (const auto& root : roots) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // Each visible child of a root becomes one location, such as "/Library/Frameworks", unless
        // the user ignores it or it is a privacy-protected area.
        for (const auto& entry : fileManager_->contentsOfDirectoryAtURL(root, nullptr, BVDirectoryEnumerationSkipsHiddenFiles))
            if (!ignored.shouldIgnoreObject(entry) && !protectedPaths.shouldIgnoreObject(entry)) scanLocations_->push_back(entry);
    }
    return *scanLocations_;
}

BVLanguageMap BVSystemLanguagesScanTask::linuxLanguages(const BVPredicatePtr& filter) {
    BVLanguageMap languages;
    for (const auto& location : scanLocations()) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // A location that is not a directory, or that the user ignores, is skipped whole.
        if (!fileManager_->isDirectoryAtPath(location) || filter->shouldIgnoreObject(location)) continue;
        for (const auto& entry : BVSystemJunk::searchedFolderContents(*fileManager_, location, progress_)) {
            auto code = BVLanguageCodes::localeFolderCode(BVFileIO::lastPathComponent(entry));
            // Folders whose names carry no locale code, or whose code is protected, are skipped,
            // and this is checked before the costlier directory test.
            if (!code || preferences_.isProtectedISOCode(*code)) continue;
            if (!fileManager_->isDirectoryAtPath(entry) || filter->shouldIgnoreObject(entry)) continue;
            // One code gathers its folders from all three share folders, so "de" can hold entries
            // from locale, man and help.
            languages[*code].push_back(entry);
        }
    }
    return languages;
}

BVLanguageMap BVSystemLanguagesScanTask::macosLanguages(const BVPredicatePtr& filter) {
    BVMojaveProtectedPathPredicate protectedPaths;
    const auto& locations = scanLocations();
    uint64_t pending = 0;
    // The pending total is the number of grandchildren of every location, which is the depth at
    // which the walk below adds one unit per folder, so the progress can reach its total.
    for (const auto& location : locations)
        for (const auto& child : fileManager_->contentsOfDirectoryAtURL(location, nullptr, BVDirectoryEnumerationSkipsHiddenFiles))
            if (!protectedPaths.shouldIgnoreObject(child))
                pending += fileManager_->contentsOfDirectoryAtURL(child, nullptr, BVDirectoryEnumerationSkipsHiddenFiles).size();
    progress_->addPendingUnitsCount(pending);

    BVLanguageMap languages;
    for (const auto& location : locations) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        if (BVSystemJunk::isSystemIntegrityProtected(*paths_, location)) continue;
        // The bundles below the location; their maps are read after the walk, in path order.
        BVMutex mutex;
        std::vector<std::string> bundles;
        BVDirectoryWalker walker(0, paths_->resolver());
        walker.setTypesOnly(true);
        walker.walk(
            location,
            [&](unsigned, const BVWalkEntry& entry) {
                progress_->sleepThreadWhilePaused();
                // Returning false stops descent: hidden names and non-directories are never
                // entered.
                if (entry.name[0] == '.' || !entry.isDirectory()) return false;
                std::string path = entry.path();
                if (protectedPaths.shouldIgnoreObject(path)) return false;
                // Units are counted at depth 2 to match the pending total. For location
                // "/Library/Application Support", "/Library/Application Support/Foo/Bar" counts,
                // and "/Library/Application Support/Foo" does not.
                if (depthBelow(location, path) == 2) {
                    progress_->addUnitsCount(1);
                    progress_->setPath(path);
                }
                // Protected and user-ignored folders are pruned together with everything below
                // them.
                if (BVSystemJunk::isSystemIntegrityProtected(*paths_, path) || filter->shouldIgnoreObject(path)) return false;
                // A folder with any extension, or an extensionless package, is taken as a bundle
                // and not entered further.
                if (!BVFileIO::pathExtension(entry.name).empty() || isPackageWithoutExtension(entry)) {
                    BVLockGuard lock(mutex);
                    bundles.push_back(path);
                    return false;
                }
                return true;
            },
            [&] { return progress_->isCancelled(); });
        // The walk's order depends on its threads; sorting makes each language's folder list come
        // out in path order on every run.
        std::sort(bundles.begin(), bundles.end());
        for (const auto& bundle : bundles) {
            if (progress_->isCancelled()) break;
            for (auto& [code, folders] : BVLanguagesUtilities::languagesForBundleAtPath(*fileManager_, paths_->resolver(), bundle, preferences_, progress_)) {
                auto& into = languages[code];
                into.insert(into.end(), folders.begin(), folders.end());
            }
        }
    }
    return languages;
}

BVScanResultPtr BVSystemLanguagesScanTask::scan() {
    // A canned result from the scan switches replaces the whole scan.
    if (auto canned = switches_.cannedResult("BVSystemLanguagesScanTask", identifier())) return canned;
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    if (!preferences_.known()) {
        BVLogger::info("[Languages] The user's languages are unknown: no system languages are offered");
        return BVScanResult::emptyResultWithIdentifier(identifier());
    }
    bool macos = paths_->layout() == BVLayout::macos;
    auto filter = std::make_shared<BVFileIgnorePredicate>(knowledgeBase_);
    auto languages = macos ? macosLanguages(filter) : linuxLanguages(filter);

    std::vector<BVEntityPtr> items;
    for (const auto& [code, folders] : languages) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // A language is skipped when the user ignores its code or the preferences keep it.
        if (knowledgeBase_->isIgnoreItem(code) || preferences_.shouldKeepLanguageWithCode(code)) continue;
        std::vector<std::string> kept;
        for (const auto& folder : folders)
            if (!filter->shouldIgnoreObject(folder)) kept.push_back(folder);
        // On linux, itemSizes counts one unit per folder (countsUnits is !macos), so the pending
        // units are added here. On macos, the units were already counted by the walk.
        if (!macos) progress_->addPendingUnitsCount(kept.size());
        auto sizes = BVSystemJunk::itemSizes(*fileManager_, kept, reader_, progress_, !macos);
        // Package files on linux: the user decides, knowing that an upgrade brings them back.
        bool selected = macos && knowledgeBase_->shouldSelectItem(code);
        auto language = std::make_shared<BVLocalizationLanguageModel>(code, selected);
        BVSystemJunk::attachIgnoreStrategy(language, knowledgeBase_, code);
        for (size_t i = 0; i < kept.size(); ++i)
            if (sizes[i] && *sizes[i] > 0) language->addChild(BVSystemJunk::fileModel(kept[i], *sizes[i], knowledgeBase_, selected));
        // A language with no folder of non-zero size is not offered.
        if (language->size() == 0) continue;
        items.push_back(language);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
