/*
 * Builds errors of the start-up services domain from a code and a description.
 */
#include "Foundation/Startup/BVLoginItemsManager.h"

BVError BVStartupServicesErrorWith(BVStartupServicesError code, const std::string& description) {
    return BVError::withDescription(BVStartupServicesErrorDomain, code, description);
}
