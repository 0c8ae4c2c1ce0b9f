/*
 * Looks the switch up in the given defaults on every call, with nothing cached.
 */
#include "ScanningService/CoreScanning/BVDebugSwitches.h"

#include "Foundation/Platform/BVUserDefaults.h"

namespace BVDebugSwitches {
bool isOn(const BVUserDefaults& defaults, const std::string& key) { return defaults.boolForKey(key); }
}  // namespace BVDebugSwitches
