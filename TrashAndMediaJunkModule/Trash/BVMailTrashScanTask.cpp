/*
 * Lists a mail account's trash mailbox as a mailbox entity of message-file entities, each with its
 * downloaded attachments as children. The factory makes one task per eligible mailbox. Each scan
 * passes the mailbox's trash paths through a URL iterator that admits message files, then looks up
 * each admitted message's attachments.
 */
#include "TrashAndMediaJunkModule/Trash/BVMailTrashScanTask.h"

#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVStoreItemModels.h"
#include "ScanningService/CoreScanning/Predicates/BVURLIterator.h"

namespace {

// A path without a slash, or with only the leading one, gives "/": "/a/b" gives "/a" and "/a"
// gives "/".
std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The text after the last dot of the last component; a name whose only dot is its first, as
// ".emlx", has none, and "a.b.emlx" gives "emlx".
std::string extensionOf(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string baseNameWithoutExtension(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The files two levels below the message's attachments folder (PART/FILE).
void addAttachments(const std::shared_ptr<BVFileURLSequenceModel>& message, const std::string& messagePath,
                    const BVFileManager& fm, const BVProgress& progress) {
    // For "A/B/1234.emlx" two parents up gives "A", so the folder looked at is
    // "A/Attachments/1234".
    std::string folder = parentOf(parentOf(messagePath)) + "/Attachments/" + baseNameWithoutExtension(messagePath);
    if (!fm.isDirectoryAtPath(folder)) return;
    for (const auto& part : fm.contentsOfDirectoryAtURL(folder, nullptr, BVDirectoryEnumerationNone)) {
        if (progress.isCancelled()) return;
        // Only folders count as parts; every entry inside a part is added, autoselected, with its
        // size.
        if (!fm.isDirectoryAtPath(part)) continue;
        for (const auto& file : fm.contentsOfDirectoryAtURL(part, nullptr, BVDirectoryEnumerationNone)) {
            if (progress.isCancelled()) return;
            message->addChild(BVFileModel::modelWithPath(file, fm.itemSizeAtPath(file), true));
        }
    }
}

}  // namespace

BVMailTrashScanTask::BVMailTrashScanTask(BVMailBoxPtr mailbox, BVFileManagerPtr fileManager, BVScanSwitches switches)
    : mailbox_(std::move(mailbox)), fileManager_(std::move(fileManager)), switches_(std::move(switches)) {}

BVScanResultPtr BVMailTrashScanTask::scan() {
    // The switches may end the scan before anything is read, returning their own result.
    if (auto early = switches_.earlyResult(identifier(), *progress_)) return early;
    if (!mailbox_ || !mailbox_->isEnabled()) return BVScanResult::emptyResultWithIdentifier(identifier());
    auto model = std::make_shared<BVMailboxModel>(mailbox_);
    progress_->setPath(mailbox_->name());
    std::vector<BVURLPtr> messages;
    for (const auto& path : mailbox_->trashes()) messages.push_back(BVURL::fileURLWithPath(path));
    BVURLIterator iterator(*fileManager_, progress_, [this](const BVURLPtr& url) {
        std::string extension = extensionOf(url->path());
        return (extension == "emlx" || extension == "emlxpart") && !fileManager_->isDirectoryAtPath(url->path()) &&
               fileManager_->fileExistsAtPath(url->path());
    });
    iterator.enumerate(messages, [&](const BVURLPtr& url, uint64_t size) {
        auto message = std::make_shared<BVFileURLSequenceModel>(url, size, true);
        // The message removes its own file besides its attachment children.
        message->setShouldRemoveSelf(true);
        addAttachments(message, url->path(), *fileManager_, *progress_);
        model->addChild(message);
    });
    // A trash mailbox that holds nothing is not offered.
    if (model->children().empty()) return BVScanResult::emptyResultWithIdentifier(identifier());
    return BVScanResult::resultWithIdentifier(identifier(), std::vector<BVEntityPtr>{model});
}

BVMailTrashScanTasksFactory::BVMailTrashScanTasksFactory(std::shared_ptr<BVMailInfo> mailInfo, BVFileManagerPtr fileManager,
                                                         BVScanSwitches switches)
    : mailInfo_(std::move(mailInfo)), fileManager_(std::move(fileManager)), switches_(std::move(switches)) {}

bool BVMailTrashScanTasksFactory::isEligibleMailbox(const BVMailBox& m) {
    std::string type = m.accountType();
    // Only the two IMAP account types qualify, and only with a non-empty trash mailbox URL while
    // enabled.
    return (type == "IMAPAccount" || type == "AosImapAccount") && m.trashMailBoxURL() && !m.trashMailBoxURL()->empty() &&
           m.isEnabled();
}

std::vector<BVScanTaskPtr> BVMailTrashScanTasksFactory::tasks() const {
    std::vector<BVScanTaskPtr> tasks;
    // Null mailboxes in the list are skipped.
    for (const auto& m : mailInfo_->mailboxes())
        if (m && isEligibleMailbox(*m)) tasks.push_back(std::make_shared<BVMailTrashScanTask>(m, fileManager_, switches_));
    return tasks;
}
