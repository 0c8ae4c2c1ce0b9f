/*
 * Implements the macos developer-junk scan tasks: a base task and its variants, each built around
 * one folder named by group(). The base scan() takes the group, stops early when the group is
 * hidden, and lists candidates. It drops candidates that the filter, junkItem or the ignore list
 * reject, measures the rest, and builds one group model whose children are the items with a
 * nonzero size. Each variant changes only what differs: derived data names items by project,
 * module caches use fixed places, archives look two levels down and read each archive's
 * Info.plist, and device logs measure the whole folder as one group. tasks() builds all nine in
 * the order the caller runs them.
 */
#include "SystemJunkModule/BVXcodeScanTasks.h"

#include <pwd.h>
#include <unistd.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

std::string loginName() {
    // The current user's login name from the password database, or an empty string when there is
    // no entry or the name is empty.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return {};
}

// A group's name in the user's language; the English name is the key and the fallback.
std::string displayName(const std::string& name) { return BVLocalizedString("SystemJunkModule", "XcodeGroup." + name, name); }

// Formats a date as a medium date and a short time, in the given locale or in the default locale
// when the identifier is empty.
std::string formattedDate(const BVDate& date, const std::string& localeIdentifier, const std::string& timeZoneIdentifier) {
    icu::Locale locale = localeIdentifier.empty() ? icu::Locale::getDefault() : icu::Locale(localeIdentifier.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // ICU gives null when no formatter can be made for the locale, and the date text is then
    // empty.
    if (!format) return {};
    if (!timeZoneIdentifier.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneIdentifier)));
    icu::UnicodeString text;
    // ICU dates are milliseconds since 1970, so 1.5 seconds becomes 1500.
    format->format(date.secondsSince1970 * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

BVXcodeJunkScanTask::BVXcodeJunkScanTask(BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase,
                                         std::shared_ptr<const BVPaths> paths,
                                         BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : fileManager_(std::move(fileManager)),
      knowledgeBase_(std::move(knowledgeBase)),
      paths_(std::move(paths)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

// Lists the folder through the shared progress and drops entries whose last component starts with
// a dot: ".hidden" is dropped, while "a.b" is kept.
std::vector<std::string> BVXcodeJunkScanTask::scanningPathsWithURL(const std::string& folder) const {
    std::vector<std::string> entries;
    for (auto& entry : BVSystemJunk::searchedFolderContents(*fileManager_, folder, progress_))
        if (BVFileIO::lastPathComponent(entry).rfind('.', 0) != 0) entries.push_back(std::move(entry));
    return entries;
}

BVPredicatePtr BVXcodeJunkScanTask::filter() const {
    // A path is filtered out when it does not exist or when the knowledge base ignores it.
    return BVCompoundPredicate::orPredicateWithSubpredicates(
        {BVCompoundPredicate::notPredicateWithSubpredicate(std::make_shared<BVFileExistancePredicate>(fileManager_)),
         std::make_shared<BVFileIgnorePredicate>(knowledgeBase_)});
}

// Hidden means cancelled, folder unknown, folder filtered, or group name on the ignore list.
// Callers dereference group.folder only after this check returns false.
bool BVXcodeJunkScanTask::groupIsHidden(const Group& group, const BVPredicatePtr& filter) const {
    return progress_->isCancelled() || !group.folder || filter->shouldIgnoreObject(*group.folder) ||
           knowledgeBase_->isIgnoreItem(group.name);
}

std::shared_ptr<BVXcodeJunkGroupModel> BVXcodeJunkScanTask::groupModel(const Group& group, int64_t type, uint64_t size) const {
    // The item shows the localized name and the folder (empty when unknown). The ignore strategy
    // below is keyed on the unlocalized name, the same value groupIsHidden checks.
    auto item = std::make_shared<BVXcodeJunkItem>(displayName(group.name), group.folder.value_or(""), type);
    auto model = std::make_shared<BVXcodeJunkGroupModel>(item, size, group.autoselected);
    BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, group.name);
    return model;
}

// The shared scan of every variant that does not replace it: group(), candidates() and junkItem()
// supply the parts that differ.
BVScanResultPtr BVXcodeJunkScanTask::scan() {
    if (auto canned = switches_.cannedResult(cannedName(), identifier())) return canned;
    auto filter = this->filter();
    Group group = this->group();
    if (groupIsHidden(group, filter)) return BVScanResult::emptyResultWithIdentifier(identifier());

    // The folder is known to be set and present here, because groupIsHidden rejects a missing one.
    auto entries = candidates(*group.folder);
    progress_->addPendingUnitsCount(entries.size());
    std::vector<BVXcodeJunkItemPtr> offered;
    for (const auto& entry : entries) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // Both a filtered entry and one that junkItem rejects come out as null.
        auto item = filter->shouldIgnoreObject(entry) ? nullptr : junkItem(entry);
        // An item put on the ignore list through its own strategy stays hidden, whatever
        // value that strategy keeps (a module cache keeps its name, not its path).
        if (!item || knowledgeBase_->isIgnoreItem(ignoreValue(*item))) {
            // A skipped entry finishes its unit here, and an offered one finishes its unit when
            // measured, so the pending count is always worked off.
            progress_->setPath(entry);
            progress_->addUnitsCount(1);
            continue;
        }
        offered.push_back(item);
    }
    std::vector<std::string> measured;
    for (const auto& item : offered) measured.push_back(item->url());
    // Measured one unit each, with the path and the size reported as they go.
    auto sizes = BVSystemJunk::itemSizes(*fileManager_, measured, reader_, progress_);

    // The group's own size is 0, because its children carry the sizes.
    auto model = groupModel(group, BVXcodeJunkItemTypeOther, 0);
    for (size_t i = 0; i < offered.size(); ++i) {
        if (!sizes[i] || *sizes[i] == 0) continue;  // not measured (cancelled), or nothing to free
        // Children take the group's itemsAutoselected flag, while the group model takes its
        // autoselected flag.
        auto child = std::make_shared<BVXcodeJunkItemModel>(offered[i], *sizes[i], group.itemsAutoselected);
        // Keyed on ignoreValue, the same value checked in the loop, so ignoring an item from the
        // list hides it on the next scan.
        BVSystemJunk::attachIgnoreStrategy(child, knowledgeBase_, ignoreValue(*offered[i]));
        child->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, offered[i]->url()));
        model->addChild(child);
    }
    // A group with no sized child is returned as an empty result, never as an empty group.
    if (model->children().empty()) return BVScanResult::emptyResultWithIdentifier(identifier());
    return BVScanResult::resultWithIdentifier(identifier(), {model});
}

// Derived data.

std::string BVXcodeDerivedDataScanTask::projectName(const std::string& folderName) {
    // Cuts the name at its last dash: "App-abc" gives "App" and "a-b-c" gives "a-b". A name with
    // no dash, or whose last dash is its first character ("-x"), stays whole.
    auto dash = folderName.rfind('-');
    return dash == std::string::npos || dash == 0 ? folderName : folderName.substr(0, dash);
}

BVXcodeJunkScanTask::Group BVXcodeDerivedDataScanTask::group() const {
    // Derived data is the one group whose two selection flags are both true.
    return {"Xcode Derived Data", paths_->folder(BVFolder::derivedData), true, true};
}

BVXcodeJunkItemPtr BVXcodeDerivedDataScanTask::junkItem(const std::string& path) const {
    std::string name = BVFileIO::lastPathComponent(path);
    // Xcode's module cache ("ModuleCache" before Xcode 9, "ModuleCache.noindex" since) is shared
    // by every project and offered with the module caches.
    if (name == "ModuleCache" || name == "ModuleCache.noindex") return nullptr;
    return std::make_shared<BVXcodeJunkItem>(projectName(name), path, BVXcodeJunkItemTypeDerivedData);
}

// Module caches.

BVXcodeJunkScanTask::Group BVXcodeModuleCachesScanTask::group() const { return {"Module Caches", paths_->folder(BVFolder::moduleCache), false, false}; }

// The candidates are fixed places rather than the folder's contents. Places the layout does not
// define are left out.
std::vector<std::string> BVXcodeModuleCachesScanTask::candidates(const std::string&) {
    std::vector<std::string> fixed;
    for (const auto& place : {paths_->folder(BVFolder::llvmModuleCache), paths_->folder(BVFolder::llvmUserModuleCache), paths_->folder(BVFolder::moduleCache)})
        if (place) fixed.push_back(*place);
    return fixed;
}

BVXcodeJunkItemPtr BVXcodeModuleCachesScanTask::junkItem(const std::string& path) const {
    std::string name;
    // Each place maps to a fixed name. Comparing with an unset folder is false, so any path
    // matching no known place yields no item. The user cache's name ends in the login name, or in
    // a bare dot when no login name is found.
    if (path == paths_->folder(BVFolder::llvmModuleCache)) name = "org.llvm.clang";
    else if (path == paths_->folder(BVFolder::llvmUserModuleCache)) name = "org.llvm.clang." + loginName();
    else if (path == paths_->folder(BVFolder::moduleCache)) name = "com.apple.dt.xcode";
    else return nullptr;
    return std::make_shared<BVXcodeJunkItem>(name, path);
}

// Device logs.

BVXcodeJunkScanTask::Group BVXcodeDeviceLogsScanTask::group() const { return {"iOS Device Logs", paths_->folder(BVFolder::iOSDeviceLogs), true, false}; }

// Device logs are one group measured as a whole folder, with no child items, so the scan counts
// just one unit.
BVScanResultPtr BVXcodeDeviceLogsScanTask::scan() {
    if (auto canned = switches_.cannedResult(cannedName(), identifier())) return canned;
    auto filter = this->filter();
    Group group = this->group();
    if (groupIsHidden(group, filter)) return BVScanResult::emptyResultWithIdentifier(identifier());
    progress_->addPendingUnitsCount(1);
    progress_->sleepThreadWhilePaused();
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    progress_->setPath(*group.folder);
    uint64_t size = BVSystemJunk::itemSize(*fileManager_, *group.folder, reader_, progress_);
    // The size is reported here by hand, unlike the base scan, where itemSizes reports it.
    progress_->addSize(size);
    progress_->addUnitsCount(1);
    // A size of zero offers nothing.
    if (size == 0) return BVScanResult::emptyResultWithIdentifier(identifier());
    auto model = groupModel(group, BVXcodeJunkItemTypeDeviceLogs, size);
    // The fetcher goes on the group because the group is itself the thing removed here.
    model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, *group.folder));
    return BVScanResult::resultWithIdentifier(identifier(), {model});
}

// Archives.

BVXcodeJunkScanTask::Group BVXcodeArchivesScanTask::group() const { return {"Archives", paths_->folder(BVFolder::archives), false, false}; }

BVScanResultPtr BVXcodeArchivesScanTask::scan() {
    // Among these tasks only archives honour the fake-empty switch; the base scan checks the
    // canned result alone.
    if (auto empty = switches_.fakeEmptyResult(identifier())) return empty;
    return BVXcodeJunkScanTask::scan();
}

bool BVXcodeArchivesScanTask::isValidArchive(const BVFileManager& fileManager, const std::string& path) {
    // A path counts as an archive only when its extension is "xcarchive" and it contains an
    // "Info.plist", as in "App.xcarchive/Info.plist".
    return BVFileIO::pathExtension(path) == "xcarchive" && fileManager.fileExistsAtPath(BVFileIO::appendPathComponent(path, "Info.plist"));
}

std::vector<std::string> BVXcodeArchivesScanTask::candidates(const std::string& folder) {
    // Xcode keeps its archives in one folder per day.
    std::vector<std::string> archives;
    // Checks two levels: each visible day folder, then each visible entry inside it that
    // isValidArchive accepts. Cancelling stops between day folders.
    for (const auto& day : scanningPathsWithURL(folder)) {
        if (progress_->isCancelled()) break;
        for (auto& entry : scanningPathsWithURL(day))
            if (isValidArchive(*fileManager_, entry)) archives.push_back(std::move(entry));
    }
    return archives;
}

std::string BVXcodeArchivesScanTask::archiveTitle(const BVValue& info, const std::string& localeIdentifier,
                                                  const std::string& timeZoneIdentifier) {
    // With Name "App", short version "1.2", build "34" and a creation date, the title is "App 1.2
    // (34) - " followed by the formatted date. Parts missing from the list are left out.
    std::string title = info["Name"].stringValue();
    const BVValue& properties = info["ApplicationProperties"];
    if (properties["CFBundleShortVersionString"].isString()) title += " " + properties["CFBundleShortVersionString"].stringValue();
    if (properties["CFBundleVersion"].isString()) title += " (" + properties["CFBundleVersion"].stringValue() + ")";
    if (auto date = info["CreationDate"].dateValue()) title += " - " + formattedDate(*date, localeIdentifier, timeZoneIdentifier);
    // Without a name the title starts with what follows it.
    size_t start = title.find_first_not_of(' ');
    // An empty title, or one made only of spaces, comes back empty, and junkItem replaces it with
    // the folder name.
    return start == std::string::npos ? std::string() : title.substr(start);
}

BVXcodeJunkItemPtr BVXcodeArchivesScanTask::junkItem(const std::string& path) const {
    if (!isValidArchive(*fileManager_, path)) return nullptr;
    // A missing or undecodable property list gives no value, so the title falls back to the folder
    // name.
    auto info = BVPlistCodec::decodeFile(BVFileIO::appendPathComponent(path, "Info.plist"));
    std::string title = info ? archiveTitle(*info) : std::string();
    // An unreadable list still marks an archive: it is named by its folder.
    if (title.empty()) title = BVFileIO::lastPathComponent(path);
    return std::make_shared<BVXcodeJunkItem>(title, path, BVXcodeJunkItemTypeArchive);
}

// Device support.

BVXcodeDeviceSupportJunkScanTask::BVXcodeDeviceSupportJunkScanTask(std::string identifier, std::string rootName,
                                                                   std::optional<std::string> rootURL, BVFileManagerPtr fileManager,
                                                                   BVJunkKnowledgeBasePtr knowledgeBase,
                                                                   std::shared_ptr<const BVPaths> paths,
                                                                   BVPrivilegedReaderPtr reader, BVScanSwitches switches)
    : BVXcodeJunkScanTask(std::move(fileManager), std::move(knowledgeBase), std::move(paths), std::move(reader),
                          std::move(switches)),
      identifier_(std::move(identifier)),
      rootName_(std::move(rootName)),
      rootURL_(std::move(rootURL)) {}

std::shared_ptr<BVXcodeDeviceSupportJunkScanTask> BVXcodeDeviceSupportJunkScanTask::iOSDeviceSupportScanTask(
    BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase, std::shared_ptr<const BVPaths> paths,
    BVPrivilegedReaderPtr reader, BVScanSwitches switches) {
    auto root = paths->folder(BVFolder::iOSDeviceSupport);
    // The three device-support factories pass the same identifier string and differ in their root
    // folder and group name.
    return std::make_shared<BVXcodeDeviceSupportJunkScanTask>("BVSystemJunkScanIdentifierXcodeiOSDeviceSupport", "iOS Device Support",
                                                              root, std::move(fileManager), std::move(knowledgeBase),
                                                              std::move(paths), std::move(reader), std::move(switches));
}

std::shared_ptr<BVXcodeDeviceSupportJunkScanTask> BVXcodeDeviceSupportJunkScanTask::tvOSDeviceSupportScanTask(
    BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase, std::shared_ptr<const BVPaths> paths,
    BVPrivilegedReaderPtr reader, BVScanSwitches switches) {
    auto root = paths->folder(BVFolder::tvOSDeviceSupport);
    return std::make_shared<BVXcodeDeviceSupportJunkScanTask>("BVSystemJunkScanIdentifierXcodeiOSDeviceSupport", "tvOS Device Support",
                                                              root, std::move(fileManager), std::move(knowledgeBase),
                                                              std::move(paths), std::move(reader), std::move(switches));
}

std::shared_ptr<BVXcodeDeviceSupportJunkScanTask> BVXcodeDeviceSupportJunkScanTask::watchOSDeviceSupportScanTask(
    BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase, std::shared_ptr<const BVPaths> paths,
    BVPrivilegedReaderPtr reader, BVScanSwitches switches) {
    auto root = paths->folder(BVFolder::watchOSDeviceSupport);
    return std::make_shared<BVXcodeDeviceSupportJunkScanTask>("BVSystemJunkScanIdentifierXcodeiOSDeviceSupport",
                                                              "watchOS Device Support", root, std::move(fileManager),
                                                              std::move(knowledgeBase), std::move(paths), std::move(reader), std::move(switches));
}

BVXcodeJunkItemPtr BVXcodeDeviceSupportJunkScanTask::junkItem(const std::string& path) const {
    // Each entry is named by its last path component, with no item type passed.
    return std::make_shared<BVXcodeJunkItem>(BVFileIO::lastPathComponent(path), path);
}

// Documentation caches.

BVXcodeJunkScanTask::Group BVXcodeModuleDocumentationCachesScanTask::group() const {
    return {"Xcode Documentation Cache", paths_->folder(BVFolder::xcodeDocumentationCache), false, false};
}

BVXcodeJunkItemPtr BVXcodeModuleDocumentationCachesScanTask::junkItem(const std::string& path) const {
    // The entry's name gets the prefix "iOS ", so "Foo" becomes "iOS Foo".
    return std::make_shared<BVXcodeJunkItem>("iOS " + BVFileIO::lastPathComponent(path), path, BVXcodeJunkItemTypeDocumentationCache);
}

// Installs.

BVXcodeJunkScanTask::Group BVXcodeInstallsScanTask::group() const {
    auto folder = paths_->folder(BVFolder::xcodeInstalls);
    // The group is named after the installs folder's last component. With no folder the name is
    // empty, and groupIsHidden hides the group anyway.
    return {folder ? BVFileIO::lastPathComponent(*folder) : std::string(), folder, false, false};
}

BVXcodeJunkItemPtr BVXcodeInstallsScanTask::junkItem(const std::string& path) const {
    return std::make_shared<BVXcodeJunkItem>(BVFileIO::lastPathComponent(path), path, BVXcodeJunkItemTypeInstalls);
}

namespace BVXcodeScanTasks {

std::vector<std::shared_ptr<BVXcodeJunkScanTask>> tasks(BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase,
                                                        std::shared_ptr<const BVPaths> paths,
                                                        BVPrivilegedReaderPtr reader, const BVScanSwitches& switches) {
    // This order is the order in which BVXcodeJunkTask runs the tasks and appends their groups.
    return {
        std::make_shared<BVXcodeDerivedDataScanTask>(fileManager, knowledgeBase, paths, reader, switches),
        std::make_shared<BVXcodeModuleCachesScanTask>(fileManager, knowledgeBase, paths, reader, switches),
        std::make_shared<BVXcodeDeviceLogsScanTask>(fileManager, knowledgeBase, paths, reader, switches),
        std::make_shared<BVXcodeArchivesScanTask>(fileManager, knowledgeBase, paths, reader, switches),
        BVXcodeDeviceSupportJunkScanTask::iOSDeviceSupportScanTask(fileManager, knowledgeBase, paths, reader, switches),
        BVXcodeDeviceSupportJunkScanTask::tvOSDeviceSupportScanTask(fileManager, knowledgeBase, paths, reader, switches),
        BVXcodeDeviceSupportJunkScanTask::watchOSDeviceSupportScanTask(fileManager, knowledgeBase, paths, reader, switches),
        std::make_shared<BVXcodeModuleDocumentationCachesScanTask>(fileManager, knowledgeBase, paths, reader, switches),
        std::make_shared<BVXcodeInstallsScanTask>(fileManager, knowledgeBase, paths, reader, switches),
    };
}

}  // namespace BVXcodeScanTasks
