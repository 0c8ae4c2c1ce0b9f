// The Media Library module's assembly: the five media-library scans in order (backups,
// applications, downloads, software updates, album-artwork caches) over one description of the
// library, on the macos layout; the linux layout has no such media player: no task.
#pragma once

#include <vector>

#include "ScanningService/CoreScanning/BVModuleDescription.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BVFilesUsageProvider.h"

namespace BVMediaLibraryModule {
// The downloads in use are asked of `usage`; without it, of BVNoFilesUsage.
std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment);
std::vector<BVScanTaskPtr> scanTasks(const BVEnvironment& environment, std::shared_ptr<const BVFilesUsageProvider> usage);
BVModuleDescription description();
}
