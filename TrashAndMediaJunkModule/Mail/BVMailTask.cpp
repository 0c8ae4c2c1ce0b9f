/*
 * Scans the mail application's attachment copies and opened downloads into mailbox entities.
 * `scan` first lets the switches return an early result. Otherwise it adds pending units for the
 * download entries plus the attachments, then builds one model per mailbox and the downloads
 * model. Each one whose size is not 0 is reported. Every step uses the one progress object, so a
 * pause or a cancel stops whichever loop is running. The downloads list is filled on first use and
 * reused after that.
 */
#include "TrashAndMediaJunkModule/Mail/BVMailTask.h"

#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "ScanningService/CoreScanning/BVBaseIgnoreStrategy.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/Predicates/BVFilePredicates.h"

BVMailTask::BVMailTask(BVFileManagerPtr fileManager, std::shared_ptr<BVKnowledgeBaseWrapper> knowledgeBase,
                       std::shared_ptr<BVMailInfo> mailInfo, std::shared_ptr<const BVPaths> paths, BVScanSwitches switches)
    : fileManager_(std::move(fileManager)), knowledgeBase_(std::move(knowledgeBase)),
      mailInfo_(std::move(mailInfo)), paths_(std::move(paths)), switches_(std::move(switches)) {}

// Once filled, the list is returned as it stands, even when empty. `scan` and
// `downloadsMailboxModel` therefore see the same entries, and the folders are listed only once.
const std::vector<std::string>& BVMailTask::downloads() {
    if (downloads_) return *downloads_;
    downloads_.emplace();
    for (const auto& folder : {mailInfo_->downloadsURL(*paths_), mailInfo_->sandboxedDownloadsURL(*paths_)}) {
        // A downloads folder that is absent or on the ignore list adds no entries; the plain and
        // the sandboxed folder are joined in that order.
        if (!folder || knowledgeBase_->isIgnoreItem(*folder)) continue;
        auto entries = fileManager_->contentsOfDirectoryAtURL(*folder, progress_, BVDirectoryEnumerationNone);
        downloads_->insert(downloads_->end(), entries.begin(), entries.end());
    }
    return *downloads_;
}

BVScanResultPtr BVMailTask::scan() {
    if (auto early = switches_.earlyResult(identifier(), *progress_, "BVMailTask")) return early;
    // Each attachment and each download entry later adds exactly one unit, so this total is the
    // 100% mark.
    progress_->addPendingUnitsCount(downloads().size() + mailInfo_->attachmentsCount());
    std::vector<BVEntityPtr> items;
    // A mailbox or downloads model of size 0 is left out of the result.
    for (const auto& mailbox : attachmentsMailboxModels())
        if (mailbox->size() != 0) items.push_back(mailbox);
    if (auto model = downloadsMailboxModel(); model->size() != 0) items.push_back(model);
    return BVScanResult::resultWithIdentifier(identifier(), items);
}

std::vector<std::shared_ptr<BVMailboxModel>> BVMailTask::attachmentsMailboxModels() {
    std::vector<std::shared_ptr<BVMailboxModel>> models;
    for (const auto& mailbox : mailInfo_->mailboxes()) {
        progress_->sleepThreadWhilePaused();
        // On cancel, the mailboxes finished so far are still returned.
        if (progress_->isCancelled()) break;
        std::string folder = mailbox->folderPath();
        // The folder is checked against the ignore list only when the mailbox has a folder path.
        if (!mailbox->isAvailableForClean() || knowledgeBase_->isIgnoreItem(mailbox->uniqueID()) ||
            (!folder.empty() && knowledgeBase_->isIgnoreItem(folder)))
            continue;
        auto model = std::make_shared<BVMailboxModel>(mailbox);
        BVBaseIgnoreStrategy::attach(model, knowledgeBase_, mailbox->uniqueID());
        // Groups are kept per mailbox. Two copies of report.pdf, both 2048 bytes, share key
        // "report.pdf-2048" and become one group with two file children.
        std::map<std::string, std::shared_ptr<BVFileURLSequenceModel>> groups;
        mailbox->enumerateAttachments([&](const std::string& path) {
            progress_->sleepThreadWhilePaused();
            // The callback returns false only on cancel and true for every other path, whether
            // kept or skipped.
            if (progress_->isCancelled()) return false;
            // The unit is counted before the ignore checks, so skipped attachments still move the
            // progress forward.
            progress_->addUnitsCount(1);
            progress_->setPath(path);
            if (BVIsIgnoredWithin(*knowledgeBase_, path, folder)) return true;
            uint64_t size = fileManager_->itemSizeAtPath(path, 1);
            std::string key = BVFileIO::lastPathComponent(path) + "-" + std::to_string(size);
            if (knowledgeBase_->isIgnoreItem(key)) return true;
            // Only attachments that pass both ignore checks add to the scanned size.
            progress_->addSize(size);
            bool selected = knowledgeBase_->shouldSelectItem(key);
            auto& group = groups[key];
            // The first path with a key makes the group, takes that path's URL and is added to the
            // mailbox once. Later copies only add file children.
            if (!group) {
                group = std::make_shared<BVFileURLSequenceModel>(BVURL::fileURLWithPath(path), selected);
                BVBaseIgnoreStrategy::attach(group, knowledgeBase_, key);
                model->addChild(group);
            }
            auto file = BVFileModel::modelWithPath(path, size, selected);
            BVBaseIgnoreStrategy::attach(file, knowledgeBase_, path);
            group->addChild(file);
            return true;
        });
        models.push_back(model);
    }
    return models;
}

std::shared_ptr<BVMailboxModel> BVMailTask::downloadsMailboxModel() {
    // The downloads entity is built around the unknown mailbox, so the ignore list hides it by
    // that mailbox's unique identifier.
    auto unknown = BVMailBox::unknownMailbox();
    auto model = std::make_shared<BVMailboxModel>(unknown);
    BVBaseIgnoreStrategy::attach(model, knowledgeBase_, unknown->uniqueID());
    // When that identifier is ignored, the model is returned with no children.
    if (knowledgeBase_->isIgnoreItem(unknown->uniqueID())) return model;
    for (const auto& entry : downloads()) {
        progress_->sleepThreadWhilePaused();
        if (progress_->isCancelled()) break;
        // The unit counts for every entry, even for .DS_Store and ignored entries skipped just
        // below.
        progress_->addUnitsCount(1);
        progress_->setPath(entry);
        std::string name = BVFileIO::lastPathComponent(entry);
        if (name == ".DS_Store" || knowledgeBase_->isIgnoreItem(entry)) continue;
        // A download kept in a folder named by a UUID is shown by the file inside it.
        std::string representative = entry;
        if (fileManager_->isDirectoryAtPath(entry) && std::regex_match(name, uuidRegex_)) {
            auto inside = fileManager_->contentsOfDirectoryAtURL(entry, nullptr, BVDirectoryEnumerationNone);
            // An empty UUID-named folder keeps the entry itself as its representative; otherwise
            // the last listed file inside is used.
            if (!inside.empty()) representative = inside.back();
        }
        // The list may name the download by that file too, as the entity shows it.
        if (representative != entry && knowledgeBase_->isIgnoreItem(representative)) continue;
        // The size is measured on the entry itself, so a UUID-named folder counts in full even
        // though it is shown by one file.
        uint64_t size = fileManager_->itemSizeAtPath(entry, 1);
        progress_->addSize(size);
        // Never changed after it was saved: made and last written in the same second (saving
        // takes a moment; an edit comes later). A file system that records no creation time
        // cannot tell, and the download is offered unticked.
        auto identity = fileManager_->identityAtPath(entry, nullptr);
        // With birth 1000 and modification 1000, the download is unchanged and may be ticked. With
        // modification 1005, or with birth 0, it is offered unticked.
        bool unchanged = identity && identity->birthSeconds != 0 && identity->birthSeconds == identity->modificationSeconds;
        bool selected = unchanged && knowledgeBase_->shouldSelectItem(representative);
        // The sequence is named and ignored by the representative, while its single file child is
        // ignored by the entry path.
        auto sequence = std::make_shared<BVFileURLSequenceModel>(BVURL::fileURLWithPath(representative), selected);
        BVBaseIgnoreStrategy::attach(sequence, knowledgeBase_, representative);
        auto file = BVFileModel::modelWithPath(entry, size, selected);
        BVBaseIgnoreStrategy::attach(file, knowledgeBase_, entry);
        sequence->addChild(file);
        model->addChild(sequence);
    }
    return model;
}
