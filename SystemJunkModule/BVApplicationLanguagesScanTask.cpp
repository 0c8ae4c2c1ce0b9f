/*
 * Finds the localisation folders of the user's applications in languages the user does not keep,
 * and returns them grouped by language, then by application. scan() first collects, for each
 * application, the folders of each unkept language with their sizes. It then builds one language
 * model per code, in sorted order, holding one application model for each application that has
 * that code. BVAppLangPreferences decides which languages are kept. Ignore items of the forms
 * "code-ANY" and "code-name", and the regex "^code-.*$", connect user ignores to the models.
 */
#include "SystemJunkModule/BVApplicationLanguagesScanTask.h"

#include <set>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "SystemJunkModule/BVCodeSignedLocalizations.h"

bool BVApplicationInfo::isEqual(const BVObject& other) const {
    auto* o = dynamic_cast<const BVApplicationInfo*>(&other);
    // Equal only to another BVApplicationInfo with the same path, name and bundle identifier; any
    // other object type compares unequal.
    return o && o->path_ == path_ && o->name_ == name_ && o->bundleID_ == bundleID_;
}

namespace BVLanguageIgnoreItems {
// Example for "fr" and "Safari": the items are "fr-ANY" and "fr-Safari", and the regex is
// "^fr-.*$". The regex covers every application's item for that language, including the ANY one.
std::string ignoreItemForAnyApplication(const std::string& code) { return code + "-ANY"; }
std::string ignoreItemForName(const std::string& code, const std::string& name) { return code + "-" + name; }
std::string ignoreItemRegex(const std::string& code) { return "^" + code + "-.*$"; }
}  // namespace BVLanguageIgnoreItems

BVApplicationLanguagesScanTask::BVApplicationLanguagesScanTask(std::shared_ptr<const BVPaths> paths, BVSystemInfoPtr systemInfo,
                                                               BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase,
                                                               BVAppLangPreferences preferences,
                                                               BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : paths_(std::move(paths)),
      systemInfo_(std::move(systemInfo)),
      fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      preferences_(std::move(preferences)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

std::shared_ptr<BVApplicationLanguagesScanTask> BVApplicationLanguagesScanTask::task(const BVEnvironment& environment) {
    // The preferences are read when the task is built, from the plist on macos or from the
    // environment elsewhere.
    return std::make_shared<BVApplicationLanguagesScanTask>(
        environment.paths, std::make_shared<BVBundleSystemInfo>(environment.paths, environment.fileManager), environment.fileManager,
        BVEnvironmentServices::knowledgeBase(environment, BVScannerApplicationLocalizations),
        BVAppLangPreferences::forLayout(*environment.paths), environment.privilegedReader,
        BVScanSwitches(environment));
}

std::vector<std::shared_ptr<const BVApplicationInfo>> BVApplicationLanguagesScanTask::userApplications() const {
    std::vector<std::shared_ptr<const BVApplicationInfo>> applications;
    if (paths_->layout() == BVLayout::macos) {
        for (const auto& application : systemInfo_->allFilteredApplications()) {
            // Applications under system integrity protection are left out.
            if (BVSystemJunk::isSystemIntegrityProtected(*paths_, application.url)) continue;
            std::string name = BVFileIO::lastPathComponent(application.url);
            // The last four characters are cut off as ".app", so the URL is expected to end with
            // it: "Safari.app" gives "Safari".
            name = name.substr(0, name.size() - std::string(".app").size());
            applications.push_back(std::make_shared<BVApplicationInfo>(name, application.url, application.bundleID));
        }
        return applications;
    }
    // Elsewhere, each visible folder directly inside ~/Applications or /opt (below the system
    // root) is an application, named after the folder and without a bundle identifier.
    for (const auto& folder : {paths_->home() + "/Applications", paths_->systemPath("/opt")}) {
        if (!fileManager_->isDirectoryAtPath(folder)) continue;
        for (const auto& entry : BVSystemJunk::searchedFolderContents(*fileManager_, folder, progress_))
            if (BVFileIO::lastPathComponent(entry)[0] != '.' && fileManager_->isDirectoryAtPath(entry))
                applications.push_back(std::make_shared<BVApplicationInfo>(BVFileIO::lastPathComponent(entry), entry));
    }
    return applications;
}

BVScanResultPtr BVApplicationLanguagesScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVApplicationLanguagesScanTask", identifier())) return canned;
    // Unknown preferences would keep no language, so the scan returns empty rather than offer
    // every language.
    if (!preferences_.known()) {
        BVLogger::info("[Languages] The user's languages are unknown: no application languages are offered");
        return BVScanResult::emptyResultWithIdentifier(identifier());
    }
    bool macos = paths_->layout() == BVLayout::macos;
    auto applications = userApplications();
    progress_->addPendingUnitsCount(applications.size());
    auto filter = std::make_shared<BVFileIgnorePredicate>(knowledgeBase_);

    struct Found {
        std::shared_ptr<const BVApplicationInfo> info;
        std::map<std::string, std::vector<std::pair<std::string, uint64_t>>> files;  // code -> folders, sizes
    };
    std::vector<Found> found;
    for (const auto& info : applications) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // The unit is counted before the ignore checks, so skipped applications still advance the
        // progress.
        progress_->addUnitsCount(1);
        progress_->setPath(info->path());
        // The bundle identifier is checked only when there is one; linux applications have none.
        if (filter->shouldIgnoreObject(info->path()) || (!info->bundleID().empty() && knowledgeBase_->isIgnoreItem(info->bundleID())))
            continue;
        Found entry{info, {}};
        BVCodeSignedLocalizations seals(info->path());
        auto languages = BVLanguagesUtilities::languagesForApplicationAtPath(*fileManager_, paths_->resolver(), paths_->layout(), info->path(),
                                                                            preferences_, progress_);
        for (const auto& [code, paths] : languages) {
            progress_->sleepThreadWhilePaused();
            if (progress_->isCancelled()) break;
            if (knowledgeBase_->isIgnoreItem(BVLanguageIgnoreItems::ignoreItemForName(code, info->name()))) continue;
            // A language is skipped when it is ignored for this application, ignored for every
            // application, or kept by the user.
            if (knowledgeBase_->isIgnoreItem(BVLanguageIgnoreItems::ignoreItemForAnyApplication(code)) ||
                preferences_.shouldKeepLanguageWithCode(code))
                continue;
            // On macos, files sealed by the application's code signature are left out, as are
            // ignored paths.
            std::vector<std::string> kept;
            for (const auto& path : paths)
                if (!filter->shouldIgnoreObject(path) && !(macos && seals.isCodesignedLprojFileWithPath(path))) kept.push_back(path);
            // Only files with a known, non-zero size are offered.
            auto sizes = BVSystemJunk::itemSizes(*fileManager_, kept, reader_, progress_, false);
            for (size_t i = 0; i < kept.size(); ++i)
                if (sizes[i] && *sizes[i] > 0)
                    entry.files[code].emplace_back(kept[i], *sizes[i]);
        }
        // An application with no offerable language adds no entry; one interrupted by cancelling
        // keeps what it had.
        if (!entry.files.empty()) found.push_back(std::move(entry));
    }

    // The set gives each code once and in sorted order, which becomes the order of the result's
    // languages.
    std::set<std::string> codes;
    for (const auto& application : found)
        for (const auto& [code, files] : application.files) codes.insert(code);
    std::vector<BVEntityPtr> items;
    for (const auto& code : codes) {
        progress_->sleepThreadWhilePaused();
        // Preselection can only be on for macos; on linux every language starts unselected.
        bool languageSelected = macos && knowledgeBase_->shouldSelectItem(BVLanguageIgnoreItems::ignoreItemForAnyApplication(code));
        auto language = std::make_shared<BVApplicationLanguageModel>(code, languageSelected);
        language->setIgnoreStrategy(std::make_shared<BVBaseIgnoreStrategy>(
            knowledgeBase_, std::make_shared<BVIgnoreItemInfo>(BVLanguageIgnoreItems::ignoreItemRegex(code), true)));
        for (const auto& application : found) {
            auto files = application.files.find(code);
            if (files == application.files.end()) continue;
            std::string item = BVLanguageIgnoreItems::ignoreItemForName(code, application.info->name());
            // An application is preselected only when its language, its own item and its bundle
            // identifier are all selectable.
            bool selected = languageSelected && knowledgeBase_->shouldSelectItem(item) &&
                            knowledgeBase_->shouldSelectItem(application.info->bundleID());
            auto model = std::make_shared<BVLocalizedApplicationFilesModel>(application.info, selected);
            BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, item);
            // The folders follow their application's preselection: a language the user unticked
            // for this application counts nothing as preselected.
            for (const auto& [path, size] : files->second)
                model->addChild(BVSystemJunk::fileModel(path, size, knowledgeBase_, selected));
            language->addChild(model);
        }
        items.push_back(language);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
