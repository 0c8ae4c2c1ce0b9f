/*
 * Holds the registered modules in registration order and answers lookups by name, by Smart Scan
 * section and by task key, each a linear pass over modules_. moduleNamed and modulesInSection
 * return pointers into modules_, which an addModule call can reallocate, so they stay valid only
 * once registration has ended. A task identifier maps to a key through the module's task list; the
 * key names a string in the module's table under "Task." and selects tasks in tasksWithKeys.
 * cannedClasses builds a new registry of every module's decoders on each call.
 */
#include "App/BVModuleRegistry.h"

#include <algorithm>
#include <stdexcept>

#include "Foundation/Core/BVLocalizedStrings.h"

// None and any value not listed both name "none".
std::string BVSmartScanSectionName(BVSmartScanSection section) {
    switch (section) {
        case BVSmartScanSection::Cleanup: return "cleanup";
        case BVSmartScanSection::Protection: return "protection";
        case BVSmartScanSection::Speed: return "speed";
        case BVSmartScanSection::None: break;
    }
    return "none";
}

std::string BVModule::taskKey(const std::string& identifier) const {
    for (const auto& t : tasks)
        if (t.identifier == identifier) return t.key;
    // The first task with that identifier wins; an unknown identifier is its own key.
    return identifier;
}

std::string BVModule::taskDisplayName(const std::string& identifier) const {
    std::string key = taskKey(identifier);
    // Only an identifier the module maps is localised, as "Task." plus its key; an unmapped one is
    // shown raw.
    return key == identifier ? identifier : BVLocalizedString(stringTable, "Task." + key, key);
}

std::vector<std::string> BVModule::taskKeys() const {
    std::vector<std::string> keys;
    for (const auto& t : tasks)
        if (std::find(keys.begin(), keys.end(), t.key) == keys.end()) keys.push_back(t.key);
    return keys;
}

std::shared_ptr<const BVCannedEntityRegistry> BVModuleRegistry::cannedClasses() const {
    auto classes = std::make_shared<BVCannedEntityRegistry>();
    for (const auto& module : modules_)
        for (const auto& canned : module.cannedClasses) classes->registerClass(canned.name, canned.decode);
    return classes;
}

std::vector<BVScanTaskPtr> BVModule::tasksWithKeys(const BVEnvironment& environment, const std::vector<std::string>& keys) const {
    auto all = makeTasks(environment);
    // An empty key list selects every task; otherwise all tasks are made first, then filtered by
    // the key of each identifier.
    if (keys.empty()) return all;
    std::vector<BVScanTaskPtr> chosen;
    for (const auto& t : all)
        if (std::find(keys.begin(), keys.end(), taskKey(t->identifier())) != keys.end()) chosen.push_back(t);
    return chosen;
}

std::vector<std::string> BVModuleRegistry::moduleNames() const {
    std::vector<std::string> names;
    for (const auto& m : modules_) names.push_back(m.name);
    return names;
}

void BVModuleRegistry::addModule(BVModuleDescription module) {
    // A duplicate name throws before anything is changed.
    if (moduleNamed(module.name)) throw std::logic_error("module registered twice: " + module.name);
    // The display name is localised once, at registration, from the module's own table; the
    // description's name is the fallback.
    if (!module.stringTable.empty()) module.displayName = BVLocalizedString(module.stringTable, "ModuleName", module.displayName);
    modules_.emplace_back(std::move(module));
}

const BVModule* BVModuleRegistry::moduleNamed(const std::string& name) const {
    for (const auto& m : modules_)
        if (m.name == name) return &m;
    return nullptr;
}

std::vector<const BVModule*> BVModuleRegistry::modulesInSection(BVSmartScanSection section) const {
    std::vector<const BVModule*> out;
    for (const auto& m : modules_)
        if (m.section == section) out.push_back(&m);
    return out;
}
