/*
 * Holds the defaults, paths, file manager and canned-entity registry for one environment, and
 * answers the debug-switch checks that a task makes before it scans. `earlyResult` calls them in
 * order: a canned JSON result, then a fake empty result, then a wait while paused and a cancelled
 * check. A null return at any step passes control to the next one.
 */
#include "ScanningService/CoreScanning/BVScanSwitches.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVSHA256.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "ScanningService/CoreScanning/BVCannedResults.h"
#include "ScanningService/CoreScanning/BVDebugSwitches.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"

BVScanSwitches::BVScanSwitches(const BVEnvironment& environment)
    : BVScanSwitches(environment.defaults, environment.paths, environment.fileManager, environment.cannedClasses) {}

BVScanSwitches::BVScanSwitches(std::shared_ptr<BVUserDefaults> defaults, std::shared_ptr<const BVPaths> paths,
                               std::shared_ptr<BVFileManager> fileManager,
                               std::shared_ptr<const BVCannedEntityRegistry> cannedClasses)
    : defaults_(std::move(defaults)),
      paths_(std::move(paths)),
      fileManager_(std::move(fileManager)),
      cannedClasses_(std::move(cannedClasses)) {}

// Without defaults every switch reads as off.
bool BVScanSwitches::isOn(const std::string& key) const { return defaults_ && BVDebugSwitches::isOn(*defaults_, key); }

BVScanResultPtr BVScanSwitches::cannedResultNamed(const std::string& name) const {
    if (!paths_ || !fileManager_) return nullptr;
    std::string path = BVFileIO::appendPathComponent(paths_->expandTilde("~/BRKX/Tasks"), name + ".json");
    std::string text;
    BVFd fd = fileManager_->openFileForReadingAtPath(path, nullptr);
    // Reading one byte past the limit lets a file that exceeds the limit be detected by its
    // length; a file exactly at the limit is still accepted.
    if (!fd || !BVSHA256::readDescriptor(fd.get(), text, BVJSONCodec::kMaximumInputBytes + 1) ||
        text.size() > BVJSONCodec::kMaximumInputBytes) {
        BVLogger::info(fmt::format("Cannot read json. Will go with empty implementation [{}]", path));
        return nullptr;
    }
    // When no canned classes are given, an empty registry is used in their place.
    BVCannedEntityRegistry none;
    return brk_scanResultFromJSONText(text, path, cannedClasses_ ? *cannedClasses_ : none);
}

BVScanResultPtr BVScanSwitches::cannedResult(const std::string& name, const std::string& identifier) const {
    if (!isOn(BVDebugModeFakeScanningJSONResults)) return nullptr;
    // A canned file is looked up only when a name is given; if it is missing or cannot be read,
    // the switch still yields an empty result.
    if (!name.empty())
        if (auto result = cannedResultNamed(name)) return result;
    return BVScanResult::emptyResultWithIdentifier(identifier);
}

BVScanResultPtr BVScanSwitches::fakeEmptyResult(const std::string& identifier) const {
    if (!isOn(BVDebugModeFakeScanningEmptyResults)) return nullptr;
    return BVScanResult::emptyResultWithIdentifier(identifier);
}

BVScanResultPtr BVScanSwitches::earlyResult(const std::string& identifier, BVProgress& progress, const std::string& cannedName) const {
    if (auto canned = cannedResult(cannedName, identifier)) return canned;
    if (auto empty = fakeEmptyResult(identifier)) return empty;
    // The wait comes before the cancel check, so a cancel issued during a pause ends the scan here
    // with an empty result.
    progress.sleepThreadWhilePaused();
    if (progress.isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier);
    return nullptr;
}
