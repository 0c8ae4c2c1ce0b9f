/*
 * Adapts a performer to the privileged reader interface. Authorisation and sizes are passed to the
 * performer, and existence is asked of the agent through the performer's proxy, with the caller
 * blocked in the reply waiter until the answer arrives.
 */
#include "PrivilegedOperationsPerformer/BVPerformerPrivilegedReader.h"

#include "PrivilegedOperationsPerformer/BVPrivilegedOperationsPerformer.h"
#include "PrivilegedOperationsPerformer/BVPrivilegedReplyWaiter.h"

BVPrivilegedReaderPtr BVPerformerPrivilegedReader::make(std::shared_ptr<BVPrivilegedOperationsPerformer> performer) {
    // Without a performer there is no reader, rather than one that would dereference null.
    if (!performer) return nullptr;
    return std::make_shared<BVPerformerPrivilegedReader>(std::move(performer));
}

BVPerformerPrivilegedReader::BVPerformerPrivilegedReader(std::shared_ptr<BVPrivilegedOperationsPerformer> performer)
    : performer_(std::move(performer)) {}

bool BVPerformerPrivilegedReader::isAuthorized() { return performer_->isAuthorized(); }

uint64_t BVPerformerPrivilegedReader::sizeOfItemAtPath(const std::string& path, const BVProgressPtr& progress) {
    return performer_->fileSizeAtURL(path, progress);
}

bool BVPerformerPrivilegedReader::fileExistsAtPath(const std::string& path) {
    auto proxy = performer_->remoteObjectProxy();
    // The reply's error is dropped, so a failed or refused check reads as false, the same as a
    // missing file.
    return BVPrivilegedReplyWaiter::wait<bool>(BVPrivilegedReplyWaiter::connectionOf(proxy), false, [&](std::function<void(bool)> done) {
        proxy->fileExistsAtPath(path, [done](bool ok, BVOptionalError) { done(ok); });
    });
}
