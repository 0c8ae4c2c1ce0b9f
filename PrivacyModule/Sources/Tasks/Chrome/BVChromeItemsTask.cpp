/*
 * Builds the scan of one Chrome-family browser. The profile in use is looked up through the
 * browser's preferences in its folder. When one is found, a single files task for the last
 * session's tabs becomes the compound's only member. When none is found, the compound gets no
 * members and instead one empty group under the tabs identifier, so the kind still shows.
 */
#include "PrivacyModule/Sources/Tasks/Chrome/BVChromeItemsTask.h"

#include "PrivacyModule/Sources/BVPrivacyFilesTask.h"
#include "PrivacyModule/Sources/Tools/Chrome/BVChromePreferences.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

std::optional<std::string> activeProfile(const BVChromeBrowser& browser, const BVPrivacyDatabaseControllerFactory& factory) {
    // No folder, or a folder that is not a directory, means no profile, and the preferences are
    // not read.
    if (!browser.folder || !factory.fileManager()->isDirectoryAtPath(*browser.folder)) return std::nullopt;
    auto profile = BVChromePreferences::activeProfilePath(*browser.folder, BVJSONReader(factory.paths()));
    // The preferences can name a profile that is not a directory on disk, so the returned path is
    // checked again.
    if (!profile || !factory.fileManager()->isDirectoryAtPath(*profile)) return std::nullopt;
    return profile;
}

std::vector<BVScanTaskPtr> members(const BVChromeBrowser& browser, const std::optional<std::string>& profile,
                                   const BVPrivacyDatabaseControllerFactory& factory, const BVScanSwitches& switches) {
    if (!profile) return {};
    // The three fixed names cover the older layout; the prefixes set below match the newer
    // per-session files, such as "Sessions/Session_123".
    auto tabs = std::make_shared<BVPrivacyFilesTask>(browser.lastSessionTabsIdentifier, *profile,
                                                     std::vector<std::string>{"Current Session", "Current Tabs", "session.db"},
                                                     std::vector<std::string>{browser.bundleIdentifier}, factory.fileManager(), switches);
    tabs->setNamePrefixes({"Sessions/Session_", "Sessions/Tabs_"});
    return {tabs};
}

std::vector<std::shared_ptr<BVPrivacyGroupModel>> emptyGroups(const BVChromeBrowser& browser, const std::optional<std::string>& profile) {
    // For the same profile result exactly one of `members` and `emptyGroups` is non-empty, so the
    // compound gets either the tabs task or its empty group.
    if (profile) return {};
    return {std::make_shared<BVPrivacyGroupModel>(browser.lastSessionTabsIdentifier)};
}

}  // namespace

BVChromeBrowser BVChromeBrowser::chrome(const BVPaths& paths) {
    return {BVPrivacyModuleScanIdentifierChrome, BVPrivacyModuleScanIdentifierChromeLastSessionTabs, BVChromeBundleIdentifier,
            paths.folder(BVFolder::chromeURL)};
}

BVChromeBrowser BVChromeBrowser::chromium(const BVPaths& paths) {
    return {BVPrivacyModuleScanIdentifierChromium, BVPrivacyModuleScanIdentifierChromiumLastSessionTabs, BVChromiumBundleIdentifier,
            paths.folder(BVFolder::chromiumURL)};
}

BVChromeItemsTask::BVChromeItemsTask(const BVChromeBrowser& browser, const BVPrivacyDatabaseControllerFactory& factory,
                                     const BVScanSwitches& switches)
    : BVPrivacyCompoundScanTask(browser.identifier, members(browser, activeProfile(browser, factory), factory, switches),
                                {browser.bundleIdentifier}, emptyGroups(browser, activeProfile(browser, factory)), switches) {}
