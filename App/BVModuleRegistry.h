// The module registry: every module the command line knows, by name, with its scan tasks in
// order and its Smart Scan section. It is filled from the modules' descriptions by one explicit
// function (BVRegisterModules) at start-up and only read afterwards.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ScanningService/CoreScanning/BVModuleDescription.h"

std::string BVSmartScanSectionName(BVSmartScanSection section);

// A registered module: its description, with the lookups the command line makes in it.
struct BVModule : BVModuleDescription {
    explicit BVModule(BVModuleDescription description) : BVModuleDescription(std::move(description)) {}

    // The key and the display name of a task; the identifier itself when the module does not
    // name it.
    std::string taskKey(const std::string& identifier) const;
    std::string taskDisplayName(const std::string& identifier) const;
    std::vector<std::string> taskKeys() const;
    // The module's tasks on `environment`, only those of `keys` when some are given.
    std::vector<BVScanTaskPtr> tasksWithKeys(const BVEnvironment& environment, const std::vector<std::string>& keys) const;
};

class BVModuleRegistry {
public:
    // Adding a name twice is a programming error (std::logic_error).
    void addModule(BVModuleDescription module);
    const BVModule* moduleNamed(const std::string& name) const;
    std::vector<std::string> moduleNames() const;
    const std::vector<BVModule>& modules() const { return modules_; }
    std::vector<const BVModule*> modulesInSection(BVSmartScanSection section) const;
    // The canned entity classes of every module, for the environment of a run.
    std::shared_ptr<const BVCannedEntityRegistry> cannedClasses() const;

private:
    std::vector<BVModule> modules_;
};

// The descriptions of the modules this build has, in the order `brenvik modules` lists them.
std::vector<BVModuleDescription> BVModuleDescriptions();
// Registers every module of BVModuleDescriptions(), and the canned entity classes they decode.
void BVRegisterModules(BVModuleRegistry& registry);
