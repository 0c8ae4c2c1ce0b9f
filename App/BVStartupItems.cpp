/*
 * Builds the start-up item list by running the optimization module's scan tasks and turning each
 * entity of a known model type into a BVStartupItem with its kind, name, program, file and on/off
 * state. It also finds items by path or name, switches one through its own model, and encodes the
 * list, plus login items that do not parse, as a value ready for JSON. BVListStartupItems comes
 * first, since the others take its vector. The pointers BVFindStartupItems returns point into that
 * vector, so it must outlive them and must not be resized meanwhile.
 */
#include "App/BVStartupItems.h"

#include "App/BVScanRunner.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Platform/BVProgramLocator.h"
#include "ScanningService/Startup/BVLaunchAgentModel.h"
#include "OptimizationModule/BVLoginItemModels.h"
#include "OptimizationModule/BVOptimizationModule.h"
#include "ScanningService/CoreScanning/BVScanResult.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

// Outcomes without a result are skipped, and a result with no items counts as empty. `programs`
// maps each login item's path key to its URL key, so a login item's program is found by its
// applicationURL. A URL absent from the map is inserted as "" by operator[], which leaves the
// program empty.
std::vector<BVStartupItem> BVListStartupItems(const BVEnvironment& environment, const BVStartupServicesPtr& services) {
    BVScanRunner runner;
    auto outcomes = runner.run("startup", BVOptimizationModule::scanTasks(environment, services));
    std::map<std::string, std::string> programs;
    for (const auto& info : services->loginItems->loginItemInfos())
        programs[BVValue(info)[BVLoginItemPathKey].stringValue()] = BVValue(info)[BVLoginItemURLKey].stringValue();
    // When this folder is unknown, every launch job file is listed as an agent.
    auto daemons = environment.paths->folder(BVFolder::launchDaemonsPath);
    std::vector<BVStartupItem> items;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) continue;
        for (const auto& entity : outcome.result->items().value_or(std::vector<BVEntityPtr>{})) {
            BVStartupItem item;
            item.entity = entity;
            if (auto login = std::dynamic_pointer_cast<BVLaunchServicesLoginItemModel>(entity)) {
                item.kind = "login item";
                item.name = login->name();
                item.path = login->applicationURL();
                item.program = programs[item.path];
                item.enabled = login->isEnabled();
                // A login item's program counts only when it is an absolute path that
                // BVProgramLocator finds. "" gives false, and a relative "foo" gives false without
                // any lookup.
                item.programExists = !item.program.empty() && item.program[0] == '/' && BVProgramLocator::exists(item.program);
            } else if (auto helper = std::dynamic_pointer_cast<BVServiceManagementLoginItemModel>(entity)) {
                item.kind = "helper";
                item.name = helper->bundleIdentifier();
                item.path = helper->helperApplicationURL();
                item.program = helper->applicationURL();
                item.enabled = helper->isEnabled();
                // A helper's program also counts when it is a directory, not only when
                // BVProgramLocator finds it.
                item.programExists = BVProgramLocator::exists(item.program) || environment.fileManager->isDirectoryAtPath(item.program);
            } else if (auto agent = std::dynamic_pointer_cast<BVLaunchAgentModel>(entity)) {
                item.path = agent->specificationURL();
                // This is a daemon only when the file's parent is exactly the daemons folder.
                // "<daemons>/x.plist" is a daemon; "<daemons>/sub/x.plist" is an agent.
                item.kind = daemons && BVFileIO::parentPath(item.path) == *daemons ? "launch daemon" : "launch agent";
                item.name = agent->identifier();
                item.enabled = agent->isEnabled();
                // When the model resolved no executable, the program is read from the job file's
                // "Program" key for display, and programExists stays false.
                item.programExists = agent->executable().has_value();
                if (agent->executable()) item.program = agent->executable()->url;
                else if (auto job = agent->launchdManager()->jobConfigurationAtPath(item.path, nullptr))
                    item.program = (*job)["Program"].stringValue();
            }
            // Entities of any other type never get a kind and are dropped here.
            if (!item.kind.empty()) items.push_back(item);
        }
    }
    return items;
}

// `wanted` is tilde-expanded and lexically normalized (the raw text is used if that fails), so
// different spellings of one path compare equal. An exact path match returns just that item.
// Otherwise every item whose name equals `wanted` byte for byte is collected.
std::vector<const BVStartupItem*> BVFindStartupItems(const std::vector<BVStartupItem>& items, const BVPaths& paths,
                                                     const std::string& wanted) {
    std::string path = BVFileIO::lexicallyNormalPath(paths.expandTilde(wanted)).value_or(wanted);
    std::vector<const BVStartupItem*> found;
    for (const auto& item : items)
        if (item.path == path) return {&item};
    for (const auto& item : items)
        if (item.name == wanted) found.push_back(&item);
    // An autostart entry may be named by the system's file while the user's copy overrides it.
    if (found.empty() && BVFileIO::pathExtension(path) == "desktop")
        for (const auto& item : items)
            if (item.kind == "login item" && BVFileIO::lastPathComponent(item.path) == BVFileIO::lastPathComponent(path))
                found.push_back(&item);
    return found;
}

// This returns null both when nothing matches and when several do, so callers that must report
// ambiguity use BVFindStartupItems instead.
const BVStartupItem* BVFindStartupItem(const std::vector<BVStartupItem>& items, const BVPaths& paths, const std::string& wanted) {
    auto found = BVFindStartupItems(items, paths, wanted);
    return found.size() == 1 ? found.front() : nullptr;
}

// Each model is switched through its own setter. Login items report failure through a BVError and
// agents through lastError(). Helpers give no reason, and neither does an entity of any other
// type, since `done` stays false for it. Both cases end in the generic message.
std::optional<std::string> BVSetStartupItemEnabled(const BVStartupItem& item, bool on) {
    bool done = false;
    std::string reason;
    if (auto login = std::dynamic_pointer_cast<BVLaunchServicesLoginItemModel>(item.entity)) {
        BVError error;
        done = login->setIsEnabled(on, &error);
        reason = error.localizedDescription();
    } else if (auto helper = std::dynamic_pointer_cast<BVServiceManagementLoginItemModel>(item.entity)) {
        done = helper->setIsEnabled(on);
    } else if (auto agent = std::dynamic_pointer_cast<BVLaunchAgentModel>(item.entity)) {
        done = agent->setEnabled(on, "Brenvik wants to switch " + std::string(on ? "on " : "off ") + item.name + ".");
        reason = agent->lastError().localizedDescription();
    }
    // A reason read on success is ignored.
    if (done) return std::nullopt;
    return reason.empty() ? std::string("it could not be switched") : reason;
}

BVValue BVStartupItemsDocument(const std::vector<BVStartupItem>& items, const BVStartupServicesPtr& services) {
    BVArray list;
    for (const auto& item : items)
        list.push_back(BVValue(BVDictionary{{"kind", BVValue(item.kind)}, {"name", BVValue(item.name)},
                                            {"program", item.program.empty() ? BVValue() : BVValue(item.program)},
                                            {"enabled", BVValue(item.enabled)}, {"programExists", BVValue(item.programExists)},
                                            {"path", BVValue(item.path)}}));
    // Login items that do not parse carry only kind, path and error, with no name or state.
    for (const auto& invalid : services->loginItems->invalidLoginItems())
        list.push_back(BVValue(BVDictionary{{"kind", BVValue("login item")}, {"path", BVValue(invalid.path)},
                                            {"error", BVValue(invalid.reason)}}));
    return BVValue(BVDictionary{{"items", BVValue(std::move(list))}});
}
