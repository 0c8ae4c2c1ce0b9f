/*
 * Builds the Dropbox cache scan from a scan environment and runs it. scan resolves the accounts
 * once through dropboxAccounts, then walks each account's cache folder and adds every entry the
 * filter keeps as a child of one file sequence per account. Progress counts one unit per account
 * and adds the size of each offered item. Pause and cancellation are checked between accounts and
 * at every walked entry. A canned result from the scan switches replaces the whole scan.
 */
#include "SystemJunkModule/BVDropboxCacheScanTask.h"

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"

BVScanTaskPtr BVDropboxCacheScanTask::task(const BVEnvironment& environment) {
    return std::make_shared<BVDropboxCacheScanTask>(BVDropbox::dropbox(*environment.paths), environment.fileManager,
                                                    BVEnvironmentServices::knowledgeBase(environment, BVScannerUserCaches),
                                                    BVScanSwitches(environment));
}

const std::vector<BVDropboxAccount>& BVDropboxCacheScanTask::dropboxAccounts() {
    // call_once makes later calls return the same list without reading the file again; an empty
    // fetch is replaced by the default "~/Dropbox" account, so the usual folder is still scanned.
    std::call_once(accountsOnce_, [this] {
        accounts_ = dropbox_->fetchAccounts();
        if (accounts_.empty()) accounts_.push_back(BVDropboxAccount::defaultAccount(dropbox_->home()));
    });
    return accounts_;
}

BVScanResultPtr BVDropboxCacheScanTask::scan() {
    if (auto canned = switches_.cannedResult("BVDropboxCacheScanTask", identifier())) return canned;
    if (progress_->isCancelled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    // Empty files and folders are not worth offering.
    auto filter = BVCompoundPredicate::orPredicateWithSubpredicates(
        {std::make_shared<BVFileIgnorePredicate>(knowledgeBase_), BVFileNamePredicate::dsStoreFileNamePredicate(),
         BVCompoundPredicate::notPredicateWithSubpredicate(std::make_shared<BVFileSizePredicate>(fileManager_, 0))});

    BVFTSFileManager tree(fileManager_);
    const auto& accounts = dropboxAccounts();
    // The pending units equal the account count, and each account adds one as it starts, so a
    // cancelled scan leaves the count short.
    progress_->addPendingUnitsCount(accounts.size());
    std::vector<BVEntityPtr> items;
    for (const auto& account : accounts) {
        progress_->sleepThreadWhilePaused();
        progress_->addUnitsCount(1);
        std::string cache = account.folder() + "/" + dropbox_->cacheFolderName();
        if (progress_->isCancelled()) break;
        // The filter is an OR of three tests: an item is dropped when the knowledge base ignores
        // it, when it is named ".DS_Store", or when the size predicate does not hold for it.
        if (filter->shouldIgnoreObject(cache)) continue;
        auto sequence = BVFileURLSequenceModel::sequenceWithPath(cache, knowledgeBase_->shouldSelectItem(cache));
        BVSystemJunk::attachIgnoreStrategy(sequence, knowledgeBase_, cache);
        // A folder is offered with everything in it, so what lies below it is not offered again
        // (it would be counted twice and removed twice).
        std::string offeredFolder;
        bool listed = tree.traverseContentAtPath(cache, [&](const std::string& path, const std::string&, bool isDirectory, uint64_t size) {
            progress_->sleepThreadWhilePaused();
            if (progress_->isCancelled()) return false;
            progress_->setPath(path);
            // Only the last offered folder is remembered, so skipping its contents needs them to
            // come right after it in the walk; the trailing "/" keeps "/c/ab" from being taken as
            // inside "/c/a".
            if (!offeredFolder.empty() && path.compare(0, offeredFolder.size(), offeredFolder) == 0) return true;
            if (!filter->shouldIgnoreObject(path)) {
                if (isDirectory) offeredFolder = path + "/";
                // A folder is offered with all of its content, so its size comes from
                // itemSizeAtPath rather than from the walk's value.
                uint64_t itemSize = isDirectory ? fileManager_->itemSizeAtPath(path) : size;
                progress_->addSize(itemSize);
                sequence->addChild(BVSystemJunk::fileModel(path, itemSize, knowledgeBase_, true));
            }
            // Returning false ends the walk of this cache folder.
            return !progress_->isCancelled();
        });
        // A cache folder that could not be listed has nothing to offer: an empty group of it
        // would show as junk that cleaning cannot remove.
        if (listed) items.push_back(sequence);
    }
    // A cancelled scan still returns the sequences gathered before the cancel.
    return BVScanResult::resultWithIdentifier(identifier(), items);
}
