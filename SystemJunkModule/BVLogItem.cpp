/*
 * Builds a log item from its path. The raw name is the last path component cut at its last dot.
 * The kind comes from the first test that holds: a crash-report name, then membership in the
 * quarantine store list, then equality with the diagnostics or ASL folder. When none holds, the
 * item stays a plain log.
 */
#include "SystemJunkModule/BVLogItem.h"

#include <algorithm>

#include "Foundation/Core/BVFileIO.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

BVLogItem::BVLogItem(std::string path, const BVPaths& paths, const std::vector<std::string>& quarantineStores)
    : url_(std::move(path)) {
    std::string name = BVFileIO::lastPathComponent(url_);
    auto dot = name.find_last_of('.');
    // A name with no dot, or whose only dot comes first, stays whole: "system.log" gives "system",
    // "a.b.log" gives "a.b", and ".hidden" stays ".hidden".
    rawName_ = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    identifier_ = rawName_;
    // Crash kinds are matched by raw name only, so any extension or parent folder qualifies.
    if (rawName_ == "CrashReporter" || rawName_ == "HangReporter" || rawName_ == "DiagnosticReports")
        type_ = BVLogItemTypeCrashReport;
    else if (std::find(quarantineStores.begin(), quarantineStores.end(), url_) != quarantineStores.end())
        type_ = BVLogItemTypeQuarantine;
    else if (paths.folder(BVFolder::diagnosticsLogs) == url_)
        type_ = BVLogItemTypeDiagnostics;
    else if (paths.folder(BVFolder::aslLogs) == url_)
        type_ = BVLogItemTypeASL;
}

bool BVLogItem::isEqual(const BVObject& other) const {
    // Equal only to another BVLogItem with the same path, which keeps equality in line with hash.
    auto item = dynamic_cast<const BVLogItem*>(&other);
    return item && item->url_ == url_;
}
