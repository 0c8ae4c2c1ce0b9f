// BVSystemLogsOffer: what the system log folder of the linux layout offers, entry by entry.
//
// A rotated copy (see BVLogRotation) that no process holds open is finished: it is offered,
// preselected when the knowledge base says so, and deleted when chosen. Every other log is one
// a program is writing (held open now, or the current log of a rotation set): it is offered
// unticked with the reason and, when chosen, emptied in place, never deleted. What must never
// be offered (the login and accounting records, package history in its live form) is named in
// the rule sources, whose ignore checks apply to each file here as to the folder's entries. A
// folder is shown as the group of the logs found in it, at any depth; nothing is entered
// across a link or a mount, and a folder without anything offered is left out.
//
// Built for one scan with the files open at that moment; used on that scan's thread.
#pragma once

#include <set>
#include <string>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/Platform/BVFilesInUse.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "ScanningService/CoreScanning/Predicates/BVPredicate.h"
#include "SystemJunkModule/BVSystemJunkSupport.h"

class BVSystemLogsOffer {
public:
    BVSystemLogsOffer(BVFileManagerPtr fileManager, BVJunkKnowledgeBasePtr knowledgeBase, BVPredicatePtr ignore,
                      std::shared_ptr<const BVPaths> paths, std::set<BVFileKey> openFiles);

    // The entity for one entry of the log folder; none when nothing there is offered.
    BVEntityPtr entityForPath(const std::string& path, uint64_t size, BVComputableProgress& progress) const;

private:
    BVEntityPtr fileEntity(const std::string& path, const BVFileIdentity& identity, uint64_t size) const;
    BVEntityPtr folderEntity(const std::string& path, const BVFileIdentity& identity, BVComputableProgress& progress,
                             int depth) const;

    BVFileManagerPtr fileManager_;
    BVJunkKnowledgeBasePtr knowledgeBase_;
    BVPredicatePtr ignore_;
    std::shared_ptr<const BVPaths> paths_;
    std::set<BVFileKey> openFiles_;
};
