/*
 * Finds startup items that can no longer start anything: login items whose target is gone or whose
 * entry does not parse, and launch agents whose program cannot be found or whose link leads
 * nowhere. The compound task at the end runs the login-item task and then the launch-agent task,
 * giving both one startup knowledge base and one set of switches. Each task walks its entries
 * once, honouring pause and cancel, and skips ignored paths. It wraps what is broken in a
 * BVStartupItemModel with its ignore strategy and removal dependencies. The helpers at the top
 * derive display names and tell whether a path lies behind a folder this process cannot search.
 */
#include "SystemJunkModule/BVBrokenStartupItemsScanTasks.h"

#include <unistd.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Platform/BVProgramLocator.h"
#include "Foundation/FileSystem/BVSafeFileIO.h"
#include "ScanningService/Startup/BVStartupKnowledgeBase.h"
#include "ScanningService/CoreScanning/BVRemovalDependency.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"
#include "SystemJunkModule/BVStartupItemModel.h"

namespace {

// A leading dot is part of the name, not an extension: "Foo.app" gives "Foo", but ".hidden" stays
// whole.
std::string withoutExtension(const std::string& path) {
    std::string name = BVFileIO::lastPathComponent(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// True when the user cannot look into the folder holding `path` or one above it.
bool isRestricted(const std::string& path) {
    // Walks up from the parent and stops before the root; a folder that exists but denies search
    // permission to this process hides everything below it. For "/a/b/tool" it checks "/a/b" and
    // then "/a".
    for (std::string folder = BVFileIO::parentPath(path); folder.size() > 1; folder = BVFileIO::parentPath(folder))
        if (::access(folder.c_str(), F_OK) == 0 && ::access(folder.c_str(), X_OK) != 0) return true;
    return false;
}

}  // namespace

BVBrokenLoginItemsScanTask::BVBrokenLoginItemsScanTask(BVStartupServicesPtr services, BVJunkKnowledgeBasePtr knowledgeBase,
                                                       std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                       BVScanSwitches switches)
    : services_(std::move(services)),
      knowledgeBase_(std::move(knowledgeBase)),
      paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      switches_(std::move(switches)) {}

BVScanResultPtr BVBrokenLoginItemsScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVBrokenLoginItemsScanTask", identifier())) return canned;
    // Existing targets are not broken.
    auto filter = BVCompoundPredicate::orPredicateWithSubpredicates(
        {std::make_shared<BVFileExistancePredicate>(fileManager_), std::make_shared<BVFileIgnorePredicate>(knowledgeBase_)});
    std::vector<BVDictionary> infos;
    // An item its own settings switch off is the user's choice (a copy that hides a system
    // entry among them): it starts nothing whatever its program, so it is never broken.
    for (auto& info : services_->loginItems->loginItemInfos())
        if (!BVValue(info)[BVLoginItemSwitchedOffKey].boolValue()) infos.push_back(std::move(info));
    // The user's own entries that do not parse (or links that lead nowhere) start nothing:
    // broken too. One that could not be read at all is not known to be broken; the system's
    // are the system's.
    for (const auto& invalid : services_->loginItems->invalidLoginItems())
        if (invalid.judged && BVFileIO::isPathInside(invalid.path, paths_->home()))
            infos.push_back({{BVLoginItemPathKey, BVValue(invalid.path)}, {BVLoginItemURLKey, BVValue(std::string())},
                             {"BVLoginItemReason", BVValue(invalid.reason)}});
    // The pending units count the switched-on items and the judged invalid entries together,
    // before the first cancellation check.
    progress_->addPendingUnitsCount(infos.size());
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    std::vector<BVEntityPtr> items;
    for (const auto& info : infos) {
        if (progress_->isCancelled()) break;
        progress_->sleepThreadWhilePaused();
        progress_->addUnitsCount(1);
        BVValue dictionary(info);
        std::string url = dictionary[BVLoginItemURLKey].stringValue();
        std::string name = dictionary[BVLoginItemNameKey].stringValue();
        // The path falls back to the URL string when the entry has no path key; the entries built
        // for invalid files carry their path and an empty URL.
        std::string path = dictionary[BVLoginItemPathKey].stringValue(url);
        bool hasURL = dictionary.contains(BVLoginItemURLKey);
        progress_->setPath(hasURL ? url : name);
        // Entries with a URL key are matched on the URL and others on their name, so existing
        // targets and ignored names drop out before the path itself is checked against the ignore
        // list.
        if (filter->shouldIgnoreObject(hasURL ? url : name) || knowledgeBase_->isIgnoreItem(path)) continue;
        uint64_t size = fileManager_->itemSizeAtPath(path);
        // The name comes from the entry, else from the login-items service's display name, else
        // from the file name without its extension.
        if (name.empty()) name = services_->loginItems->displayNameAtPath(path);
        if (name.empty()) name = withoutExtension(path);
        auto model = std::make_shared<BVStartupItemModel>(path, size, knowledgeBase_->shouldSelectItem(path), name,
                                                          BVStartupItemModel::LoginItem, dictionary, services_->loginItems,
                                                          services_->launchd);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
        items.push_back(model);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

BVBrokenLaunchdAgentsItemsScanTask::BVBrokenLaunchdAgentsItemsScanTask(BVStartupServicesPtr services,
                                                                       BVJunkKnowledgeBasePtr knowledgeBase,
                                                                       std::shared_ptr<const BVPaths> paths,
                                                                       BVFileManagerPtr fileManager, BVPrivilegedReaderPtr reader,
                                                                       BVScanSwitches switches)
    : services_(std::move(services)),
      knowledgeBase_(std::move(knowledgeBase)),
      paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      reader_(std::move(reader)),
      switches_(std::move(switches)) {}

bool BVBrokenLaunchdAgentsItemsScanTask::programExists(const std::string& program, const BVValue& configuration) {
    // Only absolute programs are looked for on disk, after BVProgramLocator maps the path to where
    // it lies; any other program goes straight to launchd's lookup.
    if (!program.empty() && program[0] == '/') {
        std::string onDisk = BVProgramLocator::onDisk(*paths_, program);
        // An authorized reader's negative answer is not final: the launchd lookup below still
        // decides.
        if (isRestricted(onDisk)) {
            // What the user cannot look at the agent can; unasked, it counts as there.
            if (!reader_ || !reader_->isAuthorized()) return true;
            if (reader_->fileExistsAtPath(onDisk)) return true;
        } else if (BVProgramLocator::exists(onDisk)) {
            return true;
        }
    }
    // A program that launchd's lookup finds with the job's configuration also counts as existing.
    return services_->launchd->lookUpProgram(program, configuration).has_value();
}

bool BVBrokenLaunchdAgentsItemsScanTask::isBroken(const BVValue& job) {
    // A job whose program is marked unknown is never reported.
    if (job[BVJobProgramUnknownKey].boolValue()) return false;
    std::string program;
    // The program is the Program string, else the first ProgramArguments entry when that is a
    // string.
    if (job["Program"].isString())
        program = job["Program"].stringValue();
    else if (!job["ProgramArguments"].arrayValue().empty() && job["ProgramArguments"].arrayValue()[0].isString())
        program = job["ProgramArguments"].arrayValue()[0].stringValue();
    // The steps run in order: a relative program is joined to WorkingDirectory, then a tilde is
    // expanded, then an absolute result is normalised. For example, "bin/../tool" with
    // WorkingDirectory "/opt/x" becomes "/opt/x/tool".
    if (!program.empty() && program[0] != '/' && job["WorkingDirectory"].isString())
        program = BVFileIO::appendPathComponent(job["WorkingDirectory"].stringValue(), program);
    if (!program.empty()) program = paths_->expandTilde(program);
    if (!program.empty() && program[0] == '/') program = BVFileIO::lexicallyNormalPath(program).value_or(program);
    // A job that names no program starts nothing and is broken.
    if (program.empty()) return true;
    return !programExists(program, job);
}

BVScanResultPtr BVBrokenLaunchdAgentsItemsScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVBrokenLaunchdAgentsItemsScanTask", identifier())) return canned;
    auto files = services_->systemInfo->allLaunchFiles();
    progress_->addPendingUnitsCount(files.size());
    std::vector<BVEntityPtr> items;
    for (const auto& path : files) {
        if (progress_->isCancelled()) break;
        progress_->sleepThreadWhilePaused();
        progress_->addUnitsCount(1);
        progress_->setPath(path);
        if (knowledgeBase_->isIgnoreItem(path)) continue;
        // A file that launchd cannot read as a job is offered only when it is a dangling link; it
        // then gets an empty configuration, so the model still holds a dictionary.
        auto job = services_->launchd->jobConfigurationAtPath(path, nullptr);
        if (!job) {
            // A unit linked into place whose file is gone starts nothing: the link goes.
            if (BVSafeFileIO::linkTarget(*paths_, path, {}).kind != BVSafeFileIO::BVLinkTarget::Kind::Dangling) continue;
            job = BVValue(BVDictionary{});
        } else if ((*job)[BVJobMaskedKey].boolValue() || !isBroken(*job)) {
            // A masked unit is switched off by the user: a setting, not a broken item.
            continue;
        }
        // The item is named by the launch file's name, extension included.
        auto model = std::make_shared<BVStartupItemModel>(path, fileManager_->itemSizeAtPath(path), knowledgeBase_->shouldSelectItem(path),
                                                          BVFileIO::lastPathComponent(path), BVStartupItemModel::LaunchAgent, *job,
                                                          services_->loginItems, services_->launchd);
        BVSystemJunk::attachIgnoreStrategy(model, knowledgeBase_, path);
        model->setRemovalDependenciesFetcher(BVRemovalDependenciesFetcherWithBase(knowledgeBase_, path));
        items.push_back(model);
    }
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

namespace BVBrokenStartupItemsScanTask {
std::shared_ptr<BVCompoundScanTask> task(const BVEnvironment& environment, const BVStartupServicesPtr& services) {
    // Both tasks share one knowledge base for broken login items and one set of switches, and run
    // in the order listed under one identifier.
    auto knowledgeBase = BVStartupKnowledgeBase(environment, BVScannerBrokenLoginItems);
    BVScanSwitches switches(environment);
    return std::make_shared<BVCompoundScanTask>(
        "BVSystemJunkScanIdentifierBrokenStartupItems",
        std::vector<BVScanTaskPtr>{
            std::make_shared<BVBrokenLoginItemsScanTask>(services, knowledgeBase, environment.paths, environment.fileManager, switches),
            std::make_shared<BVBrokenLaunchdAgentsItemsScanTask>(services, knowledgeBase, environment.paths, environment.fileManager,
                                                                 environment.privilegedReader, switches)},
        switches);
}
}  // namespace BVBrokenStartupItemsScanTask
