// BVLaunchAgentModel: one launch agent or daemon (a job description file; on linux a systemd
// unit) as the optimization module lists it: its program, whether it starts by itself, and the
// switch and removal that go through the service manager with the user's rights first and then,
// when that fails, through the privileged agent after administrator rights were granted.
// BVLaunchAgentExecutable is the program a job starts. Built on a scan thread, switched from the
// command line, removed on the clean worker (the privileged agent may block the caller).
// BVLaunchAgentModelMaker makes the models a scan lists with what they act with already bound,
// so the scan task that lists them holds no privileged performer.
#pragma once

#include <functional>
#include <optional>

#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Startup/BVLaunchdManager.h"
#include "ScanningService/CoreScanning/BVEntity.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"

class BVPrivilegedOperationsPerformer;
struct BVEnvironment;

inline constexpr const char* BVLaunchAgentModelErrorDomain = "kBVLaunchAgentModel";
enum BVLaunchAgentModelError : int64_t {
    BVLaunchAgentModelErrorDebug = -100,
    BVLaunchAgentModelErrorNotAuthorized = 101,
    BVLaunchAgentModelErrorPrivilegedRemoval = 102,
};

struct BVLaunchAgentExecutable {
    std::string url;
    bool isHelper = false;  // the service manager did not report the path as accurate
    bool operator==(const BVLaunchAgentExecutable&) const = default;
    size_t hash() const { return std::hash<std::string>{}(url) ^ size_t(isHelper); }
};

class BVLaunchAgentModel;
using BVLaunchAgentModelMaker = std::function<std::shared_ptr<BVLaunchAgentModel>(
    const std::string& specificationURL, std::optional<BVLaunchAgentExecutable> executable, bool isAutoselected)>;

class BVLaunchAgentModel : public BVEntity, public BVURLRepresentableModel {
    BV_ENTITY_CLASS(BVLaunchAgentModel)
public:
    // The debug switches of a removal are read from `defaults`; without them they are off.
    // `paths` names the home in the log lines.
    BVLaunchAgentModel(const std::string& specificationURL, std::optional<BVLaunchAgentExecutable> executable,
                       bool isAutoselected, std::shared_ptr<BVPrivilegedOperationsPerformer> performer,
                       BVLaunchdManagerPtr launchdManager, std::shared_ptr<class BVUserDefaults> defaults,
                       std::shared_ptr<const BVPaths> paths);
    // Makes models that switch and remove through `launchdManager` and, when that fails, the
    // environment's performer, and read the debug switches from its defaults.
    static BVLaunchAgentModelMaker maker(const BVEnvironment& environment, BVLaunchdManagerPtr launchdManager);

    const std::string& specificationURL() const { return specificationURL_; }
    const std::optional<BVLaunchAgentExecutable>& executable() const { return executable_; }
    // The file name without its extension.
    std::string identifier() const;
    bool isEnabled() const { return isEnabled_; }
    // Switches the job (nothing when the value is unchanged); `prompt` is shown when
    // administrator rights are asked for. Answers whether it has the asked state now; the
    // reason of a failure is in `lastError`.
    bool setEnabled(bool enabled, const std::optional<std::string>& prompt);
    const BVError& lastError() const { return lastError_; }
    BVRemovalResultPtr remove(BVFileRemover& remover) override;
    BVURLPtr fileURL() const override;
    const BVLaunchdManagerPtr& launchdManager() const { return launchdManager_; }

private:
    std::string specificationURL_;
    std::optional<BVLaunchAgentExecutable> executable_;
    bool isEnabled_;
    std::shared_ptr<BVPrivilegedOperationsPerformer> performer_;
    BVLaunchdManagerPtr launchdManager_;
    std::shared_ptr<BVUserDefaults> defaults_;
    std::shared_ptr<const BVPaths> paths_;
    BVError lastError_;
};
