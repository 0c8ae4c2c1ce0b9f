// BVPrivacyCleanTask: the shape of the clean tasks that remove a group's chosen entries from a
// client's store in one go (Firefox's databases and saved logins, Safari's history and download
// list). Its dependencies are the entries' own and one on each of the client's applications;
// the preparation before a clean fulfils them by quitting the application. `perform` answers the
// debug switches' result first; then, while any dependency is unfulfilled (the application still
// runs, and would keep and write back what it holds in memory), every entry fails with
// "BVEntityErrorDomain" -12 and nothing is touched; otherwise the subclass removes the entries
// and every entry gets the one outcome, or its own when some of the rows it stands for changed
// since the scan and were left (BVPrivacyRowIdentity): an entry all of whose rows changed
// failed, one with some left is partly removed. Each entry is announced to the delegate before
// and after. One `perform` per task, on the clean worker.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "ScanningService/CoreScanning/BVCleanTask.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"

class BVPrivacyCleanTask : public BVCleanTask {
public:
    BVPrivacyCleanTask(std::vector<BVEntityPtr> models, std::vector<std::string> bundleIDs);

    std::vector<BVRemovalDependencyPtr> dependencies() override;
    uint64_t remainingSize() const override { return 0; }
    std::vector<BVEntityPtr> models() const override { return models_; }
    void setDelegate(std::weak_ptr<BVCleanTaskDelegate> delegate) override { delegate_ = std::move(delegate); }
    BVProgressPtr progress() const override { return progress_; }
    BVCleanTaskResultPtr perform(BVFileRemover& remover) final;

protected:
    // Removes the entries; answers the result (every entry the same outcome, or per entry).
    virtual BVCleanTaskResultPtr removeModels() = 0;
    const std::shared_ptr<BVComputableProgress>& computableProgress() const { return progress_; }
    // Every entry's outcome once the rows numbered in `changed` were left: `identifiersOf` names
    // the rows an entry stands for, `application` the store's owner in the error.
    BVCleanTaskResultPtr resultLeavingChanged(const std::function<std::vector<int64_t>(const BVEntityPtr&)>& identifiersOf,
                                              const std::set<int64_t>& changed, const std::string& application) const;

private:
    std::vector<BVEntityPtr> models_;
    std::vector<std::string> bundleIDs_;
    std::weak_ptr<BVCleanTaskDelegate> delegate_;
    std::shared_ptr<BVComputableProgress> progress_ = BVComputableProgress::create();
    BVMutex mutex_;
    std::optional<std::vector<BVRemovalDependencyPtr>> dependencies_ BV_GUARDED_BY(mutex_);
};
