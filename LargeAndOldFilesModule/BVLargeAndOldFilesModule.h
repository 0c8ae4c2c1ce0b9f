// The Large & Old Files module's assembly: its one scan task, and its description (with the
// canned entity class its debug results use).
#pragma once

#include <vector>

#include "ScanningService/CoreScanning/BVModuleDescription.h"

std::vector<BVScanTaskPtr> BVLargeAndOldFilesScanTasks(const BVEnvironment& environment);
BVModuleDescription BVLargeAndOldFilesModuleDescription();
