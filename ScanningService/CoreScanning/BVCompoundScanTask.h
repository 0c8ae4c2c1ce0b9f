// BVCompoundScanTask: runs sub-tasks one after another on the calling thread and returns one
// result holding all their items (errors of sub-results are dropped). Every sub-task reports
// progress; their progresses are attached to the compound's. A cancellation between sub-tasks
// returns what was collected so far. With "DebugModeFakeScanningEmptyResults" on it answers an
// empty result without running them.
#pragma once

#include <vector>

#include "Foundation/Core/BVCompoundProgress.h"
#include "Foundation/Platform/BVPhotos.h"
#include "ScanningService/CoreScanning/BVScanResult.h"
#include "ScanningService/CoreScanning/BVScanSwitches.h"
#include "ScanningService/CoreScanning/BVScanTask.h"

class BVCompoundScanTask : public BVScanTask, public BVProgressReporting {
public:
    // Every task must also implement BVProgressReporting; one that does not is a programming
    // error (std::invalid_argument).
    BVCompoundScanTask(std::string identifier, std::vector<BVScanTaskPtr> tasks, BVScanSwitches switches);

    std::string identifier() const override { return identifier_; }
    const std::vector<BVScanTaskPtr>& tasks() const { return tasks_; }
    BVProgressPtr progress() const override { return progress_; }
    BVScanResultPtr scan() override;

protected:
    BVScanResultPtr cannedResult(const std::string& name) const;
    bool switchIsOn(const std::string& key) const;

private:
    std::string identifier_;
    std::vector<BVScanTaskPtr> tasks_;
    std::shared_ptr<BVCompoundProgress> progress_;
    BVScanSwitches switches_;
};

// A compound over the photo library: opens it (60 seconds at most) around the sub-tasks. With
// "DebugModeFakeScanningJSONResults" on it answers the canned "BVPhotosLibraryCompoundScanTask".
class BVPhotosLibraryCompoundScanTask : public BVCompoundScanTask {
public:
    BVPhotosLibraryCompoundScanTask(std::string identifier, std::vector<BVScanTaskPtr> tasks, BVPhotosPtr photos,
                                    BVScanSwitches switches);
    const BVPhotosPtr& photos() const { return photos_; }
    BVScanResultPtr scan() override;

private:
    BVPhotosPtr photos_;
};
