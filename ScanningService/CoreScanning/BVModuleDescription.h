// BVModuleDescription: what a module tells the program about itself. Each module's folder
// exports one (its assembly header declares the function that returns it); the program's
// module list is a list of these, and nothing outside the module restates its names, task keys
// or classes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KnowledgeBase/BVScannerIdentifiers.h"
#include "ScanningService/CoreScanning/BVCannedResults.h"
#include "ScanningService/CoreScanning/BVCleanTask.h"
#include "ScanningService/CoreScanning/BVEnvironment.h"
#include "ScanningService/CoreScanning/BVScanTask.h"

enum class BVSmartScanSection { None, Cleanup, Protection, Speed };

// One of a module's scan tasks as the command line names it: its identifier and the short key
// a user types ("user-caches"); its display name is the string table's "Task.KEY".
struct BVTaskName {
    std::string identifier;
    std::string key;
};

// An entity class the debug switch's canned results may hold, by the "classname" they name it,
// with what builds it from its record.
struct BVCannedClass {
    std::string name;
    BVCannedEntityRegistry::Factory decode;
};

struct BVModuleDescription {
    std::string name;         // the command-line name, "system-junk"
    std::string displayName;  // "System Junk", unless the string table names it
    BVSmartScanSection section = BVSmartScanSection::None;
    // Builds the module's scan tasks on the run's environment, in the order they run and report.
    std::function<std::vector<BVScanTaskPtr>(const BVEnvironment&)> makeTasks;
    // Builds the clean tasks for the chosen entities, in the order they run. Unset: one model
    // clean task removing the entities in order.
    std::function<std::vector<BVCleanTaskPtr>(const BVEnvironment&, const std::vector<BVEntityPtr>&)> makeCleanTasks;
    // The module lists the user's own files (not caches, logs, trashes or junk): its
    // preselection is shown for review, but the command line removes only what --include names.
    bool ownFiles = false;
    // The string table of the module's texts: "ModuleName", and "Task.KEY" for each task.
    std::string stringTable;
    // Its tasks' keys, in task order (several tasks may share one, a volume's trash say).
    std::vector<BVTaskName> tasks;
    // The scanner (or group) the module's ignore list is kept under; none: it keeps no list.
    std::optional<BVScannerIdentifier> scannerIdentifier;
    std::vector<BVCannedClass> cannedClasses;
};
