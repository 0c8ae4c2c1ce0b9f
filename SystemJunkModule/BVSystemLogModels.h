// The two system log stores, cleared by the privileged agent rather than file by file:
// BVASLogModel (the Apple System Log store) and BVUnifiedLogModel (the diagnostics store; the
// systemd journal on linux, which the agent vacuums with the journal's own tool). Removal goes
// through the agent of the clean's remover and blocks the clean worker until it replies; without
// an agent or authorisation it fails with a
// "not authorised" error naming the store. Their factories make them for a log task.
#pragma once

#include "SystemJunkModule/BVLogModel.h"

class BVPrivilegedOperationsPerformer;

inline constexpr const char* BVASLogModelDomain = "BVASLogModelDomain";
inline constexpr const char* BVUnifiedLogModelDomain = "BVUnifiedLogModelDomain";
inline constexpr int64_t BVSystemLogErrorAgentFailed = 101;
inline constexpr int64_t BVSystemLogErrorNotAuthorized = 102;

class BVPrivilegedLogModel : public BVLogModel {
public:
    using BVLogModel::BVLogModel;
    BVRemovalResultPtr remove(BVFileRemover& remover) override;

protected:
    virtual const char* domain() const = 0;
    // The store's name as the not-authorised error shows it.
    virtual std::string shownName() const = 0;
    // Sends the request and waits for the reply: none on success, else the agent's error.
    virtual std::optional<BVError> clearThroughAgent(BVPrivilegedOperationsPerformer& performer) = 0;
};

class BVASLogModel : public BVPrivilegedLogModel {
    BV_ENTITY_CLASS(BVASLogModel)
public:
    using BVPrivilegedLogModel::BVPrivilegedLogModel;

protected:
    const char* domain() const override { return BVASLogModelDomain; }
    std::string shownName() const override;
    std::optional<BVError> clearThroughAgent(BVPrivilegedOperationsPerformer& performer) override;
};

class BVUnifiedLogModel : public BVPrivilegedLogModel {
    BV_ENTITY_CLASS(BVUnifiedLogModel)
public:
    using BVPrivilegedLogModel::BVPrivilegedLogModel;

protected:
    const char* domain() const override { return BVUnifiedLogModelDomain; }
    std::string shownName() const override;
    std::optional<BVError> clearThroughAgent(BVPrivilegedOperationsPerformer& performer) override;
};

class BVASLogModelFactory : public BVLogModelFactory {
public:
    BVEntityPtr logModelWithItem(const BVLogItemPtr& item, uint64_t size, bool autoselected,
                                 const BVFileManagerPtr& fileManager) const override;
};

class BVUnifiedLogModelFactory : public BVLogModelFactory {
public:
    BVEntityPtr logModelWithItem(const BVLogItemPtr& item, uint64_t size, bool autoselected,
                                 const BVFileManagerPtr& fileManager) const override;
};
