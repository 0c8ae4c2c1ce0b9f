/*
 * Opens the two knowledge-base databases lazily, with the store's lock guarding which ones are
 * open. The application database comes from an explicit path, or from the newer of the override
 * copy and the first shipped copy that opens; a failed open is remembered until close. The user
 * database opens through openUserDatabase unless it was found Damaged. The disabled flags are
 * checked before the lock is taken, and close resets the state so the next use opens again.
 */
#include "KnowledgeBase/BVKnowledgeBaseStore.h"

#include <sys/stat.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVVersionComparator.h"
#include "KnowledgeBase/FMEncryptedDatabase.h"

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// A missing paths object or notification centre is filled with the shared instance, so paths() has
// an object to dereference.
BVKnowledgeBaseStore::BVKnowledgeBaseStore(BVKnowledgeBaseConfiguration configuration, std::string path,
                                           std::function<void()> onAccess)
    : configuration_(std::move(configuration)), explicitPath_(std::move(path)), onAccess_(std::move(onAccess)) {
    if (!configuration_.paths) configuration_.paths = BVPaths::sharedInstance();
    if (!configuration_.notificationCenter) configuration_.notificationCenter = &BVNotificationCenter::defaultCenter();
}

std::string BVKnowledgeBaseStore::appSupportDbPath() const {
    return BVFileIO::appendPathComponent(paths().knowledgeBaseFolder(), "info.brkkb");
}

std::string BVKnowledgeBaseStore::userDatabasePath() const {
    return BVFileIO::appendPathComponent(paths().knowledgeBaseFolder(), "userInfo.brkkb");
}

std::vector<std::string> BVKnowledgeBaseStore::applicationDatabaseCandidates() const {
    if (!explicitPath_.empty()) return {explicitPath_};
    std::vector<std::string> candidates{appSupportDbPath()};
    for (const auto& shipped : configuration_.shippedDatabaseCandidates) candidates.push_back(shipped);
    return candidates;
}

std::string BVKnowledgeBaseStore::dbPath() {
    BVLockGuard lock(lock_);
    return dbPath_;
}

namespace {
struct Candidate {
    std::string path;
    std::shared_ptr<FMEncryptedDatabase> database;
    std::string version = "0.0";
};

Candidate openCandidate(const std::string& path) {
    // A missing path, or a file that fails to open, yields no database and the version "0.0".
    Candidate candidate{path, nullptr};
    if (path.empty() || !fileExists(path)) return candidate;
    auto database = FMEncryptedDatabase::databaseWithPath(path);
    if (!database->openDatabase() || !database->goodConnection()) {
        BVLogger::error(fmt::format("Failed to open knowledge base at path {}", path));
        return candidate;
    }
    candidate.database = database;
    // A database without a Version key counts as "0.0".
    candidate.version = BVKnowledgeBaseStore::globalValueForKey("Version", *database).value_or("0.0");
    return candidate;
}
}  // namespace

BVLockedDatabasePtr BVKnowledgeBaseStore::openApplicationDatabase() {
    Candidate a;
    if (!explicitPath_.empty()) {
        a = openCandidate(explicitPath_);
        // openCandidate stays silent when the file is missing, so a missing explicit path is
        // logged here.
        if (!fileExists(explicitPath_)) BVLogger::error(fmt::format("Failed to open knowledge base at path {}", explicitPath_));
    } else {
        a = openCandidate(appSupportDbPath());
    }
    Candidate b;
    if (explicitPath_.empty()) {
        // The first shipped copy that opens is taken; later candidates are not compared with it.
        for (const auto& shipped : configuration_.shippedDatabaseCandidates) {
            b = openCandidate(shipped);
            if (b.database) break;
        }
    }
    if (!a.database && !b.database) {
        BVLogger::error("Failed to init both knowledge DBs. It's better to crash.");
        return nullptr;
    }
    // The shipped copy wins when there is no override, or when the override's version is lower:
    // "2.1" against "2.3" compares Ascending, so b is chosen. Equal versions keep the override.
    bool useB = !a.database || (b.database && BVVersionComparator::compareVersion(a.version, b.version) ==
                                                  BVComparisonResult::Ascending);
    Candidate& chosen = useB ? b : a;
    dbPath_ = chosen.path;
    BVLogger::info(fmt::format("Knowledge Base version [{}] at path [{}]", chosen.version, paths().abbreviateHome(chosen.path)));
    return std::make_shared<BVLockedDatabase>(chosen.database);
}

BVLockedDatabasePtr BVKnowledgeBaseStore::appDatabase() {
    if (onAccess_) onAccess_();
    if (knowledgeBaseDisabled_) return nullptr;
    BVLockGuard lock(lock_);
    // A failed open is not retried until close clears the flag; until then every call answers
    // null.
    if (!appDatabase_ && !appDatabaseFailed_) {
        appDatabase_ = openApplicationDatabase();
        appDatabaseFailed_ = !appDatabase_;
    }
    return appDatabase_;
}

BVLockedDatabasePtr BVKnowledgeBaseStore::userDatabase() {
    if (onAccess_) onAccess_();
    if (userDatabaseDisabled_) return nullptr;
    BVLockGuard lock(lock_);
    // A damaged file is not retried on every call (each try costs an open); a reload retries.
    if (!userDatabase_ && userState_ != BVUserDatabaseState::Damaged) userDatabase_ = openUserDatabase();
    return userDatabase_;
}

BVUserDatabaseState BVKnowledgeBaseStore::userDatabaseState() {
    if (userDatabaseDisabled_) return BVUserDatabaseState::Disabled;
    // Triggers the open first, so the state answered reflects an attempt to open.
    userDatabase();
    BVLockGuard lock(lock_);
    return userState_;
}

std::optional<std::string> BVKnowledgeBaseStore::globalValueForKey(const std::string& key, FMDatabase& database) {
    return database.stringForQuery("SELECT Value FROM Global WHERE Key = ?", {key});
}

bool BVKnowledgeBaseStore::setGlobalValue(const std::optional<std::string>& value, const std::string& key,
                                     FMDatabase& database) {
    // Replaces the key in its own transaction by deleting and then inserting; a nullopt value only
    // deletes. Any failed step rolls back and answers false.
    if (!database.beginTransaction()) return false;
    bool ok = database.executeUpdate("DELETE FROM Global WHERE Key = ?", {key});
    if (ok && value) ok = database.executeUpdate("INSERT INTO Global (Key, Value) VALUES (?, ?)", {key, *value});
    if (ok) ok = database.commit();
    if (!ok) database.rollback();
    return ok;
}

// Resetting the state to NotOpened lets a Damaged user database be tried again on its next use.
void BVKnowledgeBaseStore::close() {
    BVLockGuard lock(lock_);
    appDatabase_.reset();
    appDatabaseFailed_ = false;
    dbPath_.clear();
    userDatabase_.reset();
    userState_ = BVUserDatabaseState::NotOpened;
}
