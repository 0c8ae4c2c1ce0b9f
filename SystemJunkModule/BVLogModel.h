// The log entities. BVLogModel empties its log in place: a file with the extension "log" or
// "txt" is cut to length 0 (the program writing it keeps its handle; one with other hard links
// loses only this name, so the other names keep their content), any other file is removed; a
// folder has each of its direct children treated so. A file some process holds open is emptied,
// never removed, whatever its name: the program would go on writing into an unlinked file, so
// nothing would be freed and what it writes next would be lost. A log the scan found to be the
// one a program writes now is emptied only, and says why it is not preselected. BVLogModelJSONModel is the
// canned form of the debug results; its removal touches nothing. BVLogModelFactory and its
// kin make the entity kind a log task reports. Built on a scan thread, removed on the clean
// worker.
#pragma once

#include "Foundation/Platform/BVFilesInUse.h"
#include "ScanningService/CoreScanning/BVEntity.h"
#include "ScanningService/CoreScanning/BVEntityDetails.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"
#include "SystemJunkModule/BVLogItem.h"
#include "Foundation/FileSystem/BVFileManager.h"

inline constexpr const char* BVLogModelDomain = "BVLogModelDomain";
inline constexpr int64_t BVLogModelErrorTruncate = 112;
inline constexpr int64_t BVLogModelErrorRemove = 113;

class BVLogModel : public BVEntity, public BVURLRepresentableModel {
    BV_ENTITY_CLASS(BVLogModel)
public:
    BVLogModel(BVLogItemPtr item, uint64_t size, bool autoselected, BVFileManagerPtr fileManager)
        : BVEntity(item, size, autoselected), item_(std::move(item)), fileManager_(std::move(fileManager)) {}
    const BVLogItemPtr& logItem() const { return item_; }
    BVURLPtr fileURL() const override { return item_ ? BVURL::fileURLWithPath(item_->url()) : nullptr; }
    BVRemovalResultPtr remove(BVFileRemover& remover) override;
    // Emptied: a ".log" or ".txt" file, or a folder of logs (which stays); removed otherwise.
    BVRemovalAction removalAction() const override;

    // The canned entity of a debug result: "url", "size", "autoselected", "removal_error".
    static BVEntityPtr fromJSONDictionary(const BVValue& dictionary);

    // True for the files that are emptied in place rather than removed (".log", ".txt").
    static bool isEmptiedInPlace(const std::string& path);

    // True for a log that is only ever emptied, whatever its name.
    virtual bool isEmptiedOnly() const { return false; }
    // Where the files open in processes are read at removal (the host's processes by default).
    void setFilesInUse(BVFilesInUseSourcePtr source) { filesInUse_ = std::move(source); }

private:
    std::set<BVFileKey> openFiles() const;

    BVLogItemPtr item_;
    BVFileManagerPtr fileManager_;
    BVFilesInUseSourcePtr filesInUse_;
};

// The log a program writes now (not a rotated copy): offered unticked with the reason shown
// beside it, and only ever emptied.
class BVCurrentLogModel : public BVLogModel, public BVEntityDetails {
    BV_ENTITY_CLASS(BVCurrentLogModel)
public:
    BVCurrentLogModel(BVLogItemPtr item, uint64_t size, std::string reason, BVFileManagerPtr fileManager)
        : BVLogModel(std::move(item), size, false, std::move(fileManager)), reason_(std::move(reason)) {}
    bool isEmptiedOnly() const override { return true; }
    BVDictionary details() const override { return BVDictionary{{"reason", BVValue(reason_)}}; }
    std::string detailsText() const override { return reason_; }

private:
    std::string reason_;
};

class BVLogModelJSONModel : public BVLogModel {
    BV_ENTITY_CLASS(BVLogModelJSONModel)
public:
    BVLogModelJSONModel(BVLogItemPtr item, uint64_t size, bool autoselected, std::optional<std::string> removalError,
                        BVFileManagerPtr fileManager)
        : BVLogModel(std::move(item), size, autoselected, std::move(fileManager)), removalError_(std::move(removalError)) {}
    BVRemovalResultPtr remove(BVFileRemover& remover) override;

private:
    std::optional<std::string> removalError_;
};

class BVLogModelFactory {
public:
    virtual ~BVLogModelFactory() = default;
    virtual BVEntityPtr logModelWithItem(const BVLogItemPtr& item, uint64_t size, bool autoselected,
                                         const BVFileManagerPtr& fileManager) const;
};
using BVLogModelFactoryPtr = std::shared_ptr<const BVLogModelFactory>;
