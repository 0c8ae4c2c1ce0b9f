// BVScanSwitches: the debug switches a scan task looks at before it scans, read from one run's
// environment. "DebugModeFakeScanningJSONResults" answers a canned result (a JSON file in the
// home's "~/BRKX/Tasks", read through the environment's file manager, its entities built by the
// environment's canned classes) or an empty one; "DebugModeFakeScanningEmptyResults" answers an
// empty result. The switches are read from the defaults at each call, so one written while the
// engine runs takes effect at the next task.
//
// A small value: tasks keep a copy, made by their factory from the environment. A
// default-made one has every switch off. Safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "Foundation/Core/BVProgress.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

struct BVEnvironment;
class BVUserDefaults;
class BVPaths;
class BVFileManager;
class BVCannedEntityRegistry;

class BVScanSwitches {
public:
    // Every switch off.
    BVScanSwitches() = default;
    // The environment's defaults, paths, file manager and canned classes.
    explicit BVScanSwitches(const BVEnvironment& environment);
    BVScanSwitches(std::shared_ptr<BVUserDefaults> defaults, std::shared_ptr<const BVPaths> paths,
                   std::shared_ptr<BVFileManager> fileManager, std::shared_ptr<const BVCannedEntityRegistry> cannedClasses);

    bool isOn(const std::string& key) const;

    // The canned result `name` ("~/BRKX/Tasks/<name>.json") whatever the switches say; null when
    // there is none or it cannot be read or parsed (logged).
    BVScanResultPtr cannedResultNamed(const std::string& name) const;
    // When "DebugModeFakeScanningJSONResults" is on: the canned result `name`, or an empty result
    // with `identifier` when there is none (or no name is given). Null when the switch is off.
    BVScanResultPtr cannedResult(const std::string& name, const std::string& identifier) const;
    // When "DebugModeFakeScanningEmptyResults" is on, an empty result with `identifier`; else null.
    BVScanResultPtr fakeEmptyResult(const std::string& identifier) const;
    // The start the trash and media scans share: cannedResult, then fakeEmptyResult, then a wait
    // while paused and an empty result when cancelled; null to go on scanning.
    BVScanResultPtr earlyResult(const std::string& identifier, BVProgress& progress, const std::string& cannedName = {}) const;

private:
    std::shared_ptr<BVUserDefaults> defaults_;
    std::shared_ptr<const BVPaths> paths_;
    std::shared_ptr<BVFileManager> fileManager_;
    std::shared_ptr<const BVCannedEntityRegistry> cannedClasses_;
};
