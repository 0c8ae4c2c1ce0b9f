/*
 * Creates and replaces the process-wide knowledge base, and implements the parts of
 * BVKnowledgeBase that sit directly on the store: global key/value access, plist blob conversion
 * and a delayed reload. Each global value call takes the application database's own lock around
 * its statement. Reloading is opt-in: after reloadDatabaseWhenPossible, each noteAccess (the
 * store's callback) pushes back a single main-queue timer. Once five seconds pass with no access,
 * the store is closed and the item caches are emptied.
 */
#include "KnowledgeBase/BVKnowledgeBase.h"

#include "Foundation/Core/BVDispatchQueue.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "KnowledgeBase/BVKnowledgeBaseResources.h"

namespace {

BVMutex sharedLock;
// Created lazily by sharedInstance and replaced by setSharedInstance; callers still holding the
// old pointer keep that instance alive.
std::shared_ptr<BVKnowledgeBase> sharedKnowledgeBase BV_GUARDED_BY(sharedLock);

int64_t nowMilliseconds() {
    using namespace std::chrono;
    // steady_clock is monotonic, so wall-clock changes do not disturb quiet periods; only
    // differences between values mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int64_t kReloadDelayMilliseconds = 5000;

}  // namespace

std::shared_ptr<BVKnowledgeBase> BVKnowledgeBase::sharedInstance() {
    BVLockGuard lock(sharedLock);
    if (!sharedKnowledgeBase) {
        BVKnowledgeBaseConfiguration configuration;
        configuration.paths = BVPaths::sharedInstance();
        configuration.shippedDatabaseCandidates = BVKnowledgeBaseResources::candidatesForResource("info.brkkb");
        sharedKnowledgeBase = std::make_shared<BVKnowledgeBase>(std::move(configuration));
    }
    return sharedKnowledgeBase;
}

void BVKnowledgeBase::setSharedInstance(std::shared_ptr<BVKnowledgeBase> knowledgeBase) {
    BVLockGuard lock(sharedLock);
    sharedKnowledgeBase = std::move(knowledgeBase);
}

BVKnowledgeBase::BVKnowledgeBase(BVKnowledgeBaseConfiguration configuration, std::string path)
    : store_(std::move(configuration), std::move(path), [this] { noteAccess(); }),
      notificationCenter_(store_.configuration().notificationCenter) {}

BVKnowledgeBase::~BVKnowledgeBase() = default;

BVMutex& BVKnowledgeBase::mutexForObject(const BVLockedDatabasePtr& database) {
    // A missing database still gets a usable lock of its own, shared with no one.
    if (database) return database->lock;
    // thread_local: each thread has its own mutex, so it orders nothing across threads.
    thread_local BVMutex unshared;
    return unshared;
}

std::string BVKnowledgeBase::version() {
    auto database = appDatabase();
    if (!database) return "0.0";
    BVLockGuard lock(database->lock);
    // "0.0" stands for both a missing database and a missing Version key.
    return globalValueForKey("Version", *database->database).value_or("0.0");
}

std::optional<std::string> BVKnowledgeBase::globalValueForKey(const std::string& key) {
    auto database = appDatabase();
    if (!database) return std::nullopt;
    BVLockGuard lock(database->lock);
    return globalValueForKey(key, *database->database);
}

bool BVKnowledgeBase::setGlobalValue(const std::optional<std::string>& value, const std::string& key) {
    auto database = appDatabase();
    if (!database) return false;
    BVLockGuard lock(database->lock);
    return setGlobalValue(value, key, *database->database);
}

std::optional<BVData> BVKnowledgeBase::blobDataForPropertyListItem(const BVValue& item) {
    if (item.isNull()) return std::nullopt;
    return BVData{BVPlistCodec::encode(item, BVPlistCodec::Format::Binary)};
}

std::optional<BVValue> BVKnowledgeBase::propertyListItemForBlobData(const std::string& data) {
    if (data.empty()) return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto decoded = BVPlistCodec::decode(data)) return decoded;
    }
    return std::nullopt;
}

void BVKnowledgeBase::reloadDatabaseWhenPossible() {
    reloadEnabled_ = true;
    rescheduleDatabaseReload();
}

void BVKnowledgeBase::noteAccess() {
    // Does nothing until reloading is armed.
    if (!reloadEnabled_) return;
    lastAccessMilliseconds_ = nowMilliseconds();
    rescheduleDatabaseReload();
}

void BVKnowledgeBase::rescheduleDatabaseReload() {
    if (!reloadEnabled_) return;
    lastAccessMilliseconds_ = nowMilliseconds();
    // One timer at a time: when it fires it looks at the last access and either reloads or
    // waits for the rest of the quiet period. That is the same as cancelling and rescheduling
    // on every access, without one pending timer per lookup.
    if (reloadPending_.exchange(true)) return;
    // Weak, so a pending timer does not keep the knowledge base alive; once it is gone the chain
    // stops.
    std::weak_ptr<BVKnowledgeBase> weak = weak_from_this();
    // The function holds a shared_ptr to itself so it survives between timer hops; it is reset
    // wherever the chain ends.
    auto schedule = std::make_shared<std::function<void(int64_t)>>();
    *schedule = [weak, schedule](int64_t delay) {
        BVDispatchQueue::main()->after(std::chrono::milliseconds(delay), [weak, schedule] {
            auto self = weak.lock();
            if (!self) {
                *schedule = nullptr;  // breaks the function's hold on itself
                return;
            }
            // Example: accesses at 0 and 3000 ms, and the timer fires at 5000. Quiet is 2000, so
            // it waits 3000 more; at 8000 it finds 5000 of quiet and reloads.
            int64_t quiet = nowMilliseconds() - self->lastAccessMilliseconds_;
            if (quiet >= kReloadDelayMilliseconds) {
                // Cleared before reloading, so that reloading armed again later can start a new
                // chain.
                self->reloadPending_ = false;
                *schedule = nullptr;
                self->reloadDatabaseNow();
            } else {
                (*schedule)(kReloadDelayMilliseconds - quiet);
            }
        });
    };
    BVDispatchQueue::main()->async([schedule] { (*schedule)(kReloadDelayMilliseconds); });
}

void BVKnowledgeBase::reloadDatabaseNow() {
    if (!reloadEnabled_) return;
    // The caches are emptied after closing, so the next query fills them from freshly opened
    // databases.
    store_.close();
    {
        BVLockGuard lock(cacheLock_);
        cache_.clear();
        anyScannerCache_.clear();
    }
    // Reloading disarms itself; reloadDatabaseWhenPossible must be called to arm it again.
    reloadEnabled_ = false;
}
