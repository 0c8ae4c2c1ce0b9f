// BVPackageArchivesModel: the package manager's downloaded archives on the live system, shown as
// the group of their package files. Taken whole, the group is emptied the way the package manager
// empties it, by `apt-get clean` through the agent: apt takes its own lock, so while an install
// runs the clean fails with apt's message as this item's error and nothing goes. The files go
// one by one, as a plain group's do, when the folder holds something the group does not list
// (besides apt's own lock and download folder), when the clean keeps a path inside the folder,
// or when the clean's remover has no agent. The folder is listed and measured through the clean
// remover's file manager. Removal blocks the clean worker until the agent replies.
#pragma once

#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVFileModel.h"

class BVPrivilegedOperationsPerformer;
class BVRemovalGuard;

class BVPackageArchivesModel : public BVFileURLSequenceModel {
    BV_ENTITY_CLASS(BVPackageArchivesModel)
public:
    BVPackageArchivesModel(const std::string& folder, bool autoselected);
    BVRemovalResultPtr remove(BVFileRemover& remover) override;

private:
    // True when everything apt-get clean removes from the folder is listed here, and the clean
    // keeps nothing inside it.
    bool isTakenWhole(const std::string& folder, const BVFileManager& fileManager, const BVRemovalGuard* guard) const;
    // None on success, else why the agent did not empty the folder.
    std::optional<BVError> cleanThroughAgent(const std::string& folder, BVPrivilegedOperationsPerformer& performer) const;
};
