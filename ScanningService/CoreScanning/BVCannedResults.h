// Canned scan results for the debug switch "DebugModeFakeScanningJSONResults": JSON files in
// "~/BRKX/Tasks" (BVScanSwitches finds and reads them) whose entities are built by class name
// through a registry. The classes are those the modules' descriptions list, registered into the
// run's registry where the command line assembles its environment, which then holds it as
// `const`. Safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "Foundation/Core/BVThreadSafety.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

class BVCannedEntityRegistry {
public:
    using Factory = std::function<BVEntityPtr(const BVValue& dictionary)>;

    void registerClass(const std::string& className, Factory factory);
    bool hasClass(const std::string& className) const;
    // Builds the entity named by the dictionary's "classname"; null when the class is unknown
    // or its factory declines the record.
    BVEntityPtr entityFromJSONDictionary(const BVValue& dictionary) const;

private:
    mutable BVMutex mutex_;
    std::map<std::string, Factory> factories_ BV_GUARDED_BY(mutex_);
};

// The canned result in the file at `path`, its entities built by `registry`, or null (logged)
// when it cannot be read or parsed.
BVScanResultPtr brk_scanResultFromJSONAtPath(const std::string& path, const BVCannedEntityRegistry& registry);
// The canned result in `text` (read from `path`, which the log names), or null (logged) when it
// does not parse.
BVScanResultPtr brk_scanResultFromJSONText(const std::string& text, const std::string& path, const BVCannedEntityRegistry& registry);
// Drops every line whose trimmed text begins with "//".
std::string brk_stripCommentLines(const std::string& text);
