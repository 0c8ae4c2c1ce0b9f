#include "App/BVModuleRegistry.h"
#include "LargeAndOldFilesModule/BVLargeAndOldFilesModule.h"
#include "MalwareModule/BVMalwareModule.h"
#include "OptimizationModule/BVOptimizationModule.h"
#include "PrivacyModule/Sources/BVPrivacyModule.h"
#include "SystemJunkModule/BVSystemJunkModule.h"
#include "TrashAndMediaJunkModule/Mail/BVMailModule.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BVMediaLibraryModule.h"
#include "TrashAndMediaJunkModule/Photos/BVPhotosModule.h"
#include "TrashAndMediaJunkModule/Trash/BVTrashModule.h"

// The modules of this build, in the order `brenvik modules` lists them: one line each. What a
// module is (its tasks and their keys, its ignore list, its canned classes) it says itself.
std::vector<BVModuleDescription> BVModuleDescriptions() {
    return {
        BVSystemJunkModule::description(),
        BVTrashModuleDescription(),
        BVPhotosModule::description(BRENVIK_VERSION),
        BVMailModule::description(),
        BVMediaLibraryModule::description(),
        BVPrivacyModule::description(),
        BVLargeAndOldFilesModuleDescription(),
        BVMalwareModule::description(),
        BVOptimizationModule::description(),
    };
}

void BVRegisterModules(BVModuleRegistry& registry) {
    for (auto& module : BVModuleDescriptions()) registry.addModule(std::move(module));
}
