/*
 * On the linux layout, builds a handle with the scanner's default scope minus the system-file bit;
 * on any other layout, returns the scanner's usual handle from the environment services.
 */
#include "ScanningService/Startup/BVStartupKnowledgeBase.h"

#include "Foundation/FileSystem/BVPaths.h"
#include "ScanningService/CoreScanning/BVEnvironmentServices.h"

std::shared_ptr<BVKnowledgeBaseWrapper> BVStartupKnowledgeBase(const BVEnvironment& environment, BVScannerIdentifier scanner) {
    if (environment.paths->layout() != BVLayout::linux) return BVEnvironmentServices::knowledgeBase(environment, scanner);
    uint64_t scope = BVScannerIdentifiers::defaultScopeByIdentifier(scanner) & ~uint64_t(BVIgnoreScopeSystemFile);
    return std::make_shared<BVKnowledgeBaseWrapper>(environment.knowledgeBase, scanner, scope);
}
