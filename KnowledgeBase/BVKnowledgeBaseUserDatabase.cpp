// Opening, creating, migrating and upgrading the user knowledge base.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVVersionComparator.h"
#include "KnowledgeBase/BVKnowledgeBase.h"
#include "KnowledgeBase/BVKnowledgeBaseSchema.h"
#include "KnowledgeBase/BVKnowledgeBaseStore.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return bool(out);
}

// A new user database is made whole under a name of its own beside `path` and only then given
// its name, without replacing anything there: processes that start together on a new home never
// open a half-made database nor remove each other's; the first one named wins and the others
// open it. `make` fills the file at the name it is given.
void makeInPlaceOnce(const std::string& path, const std::function<bool(const std::string&)>& make) {
    // Without its folder nothing is made; the caller reports the database it then cannot open.
    if (!BVFileIO::createDirectories(BVFileIO::parentPath(path))) return;
    std::string temporary = path + ".new-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return;
    ::close(fd);
    if (make(temporary) && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 &&
        errno == EINVAL) {
        // A file system without that rename: a second name fails the same way when one exists.
        (void)::link(temporary.c_str(), path.c_str());
    }
    ::unlink(temporary.c_str());
}

std::string legacyUserDatabase(const BVPaths& paths, const char* generation) {
    auto support = paths.folder(BVFolder::userApplicationSupport);
    if (!support) return {};
    return BVFileIO::appendPathComponent(*support, std::string(generation) + "/KnowledgeBase/userInfo.brkkb");
}

struct TypeRow {
    int64_t type;
    const char* path;
    const char* description;
};

const TypeRow kFileTypes[] = {
    {0, "", "Other File Type"},
    {1, "/Library/Application Support/", "System Application Support"},
    {4, "/Library/LaunchAgents/", "System LaunchAgents"},
    {5, "/Library/LaunchDaemons/", "System LaunchDaemons"},
    {7, "/Library/", "Library Files"},
    {8, "/Library/Preferences/", "System Preferences"},
    {3, "~/", "Home Dir"},
    {9, "~/Library/Application Support/", "User Application Support"},
    {10, "~/Library/Caches/", "User Caches"},
    {18, "~/Library/Containers/", "Sandbox Container"},
    {11, "~/Library/LaunchAgents/", "User LaunchAgents"},
    {12, "~/Library/LaunchDaemons/", "User LaunchDaemons"},
    {13, "~/Library/", "User Library"},
    {14, "~/Library/Preferences/", "User Preferences"},
};

const TypeRow kAppTypes[] = {
    {0, "/Applications/", "Application"},
    {1, "~/Library/Widgets/", "User Widget"},
    {2, "~/Library/PreferencePanes/", "User Preference Pane"},
    {4, "/Library/Widgets/", "System Widget"},
    {5, "/Library/PreferencePanes/", "System Preference Pane"},
};

// The tables of a new user database, then its version and its file and application types.
bool createSchema(FMDatabase& db) {
    bool ok = BVKnowledgeBaseSchema::create(db, BVKnowledgeBaseTables::User) &&
              db.executeUpdate("INSERT INTO Global (Key, Value) VALUES (?, ?)", {"Version", "2.0.1"});
    for (const auto& row : kFileTypes)
        ok = ok && db.executeUpdate("INSERT INTO FileType (Type, PrefixPath, Description) VALUES (?, ?, ?)",
                                    {row.type, row.path, row.description});
    for (const auto& row : kAppTypes)
        ok = ok && db.executeUpdate("INSERT INTO AppType (Type, AppSubpath, Description) VALUES (?, ?, ?)",
                                    {row.type, row.path, row.description});
    return ok;
}

// Fills the file at `path` with a new user database, and closes it.
bool buildDatabaseAt(const std::string& path) {
    auto db = FMDatabase::databaseWithPath(path);
    if (!db->open() || !db->goodConnection() || !db->beginTransaction()) return false;
    if (!createSchema(*db) || !db->commit()) {
        db->rollback();
        return false;
    }
    return db->close();
}

}  // namespace

FMDatabasePtr BVKnowledgeBaseStore::initialDatabaseAtPath(const std::string& path) {
    if (!path.empty()) {
        if (!BVFileIO::createDirectories(BVFileIO::parentPath(path))) return nullptr;
        ::unlink(path.c_str());
    }
    auto db = FMDatabase::databaseWithPath(path);
    if (!db->open() || !db->goodConnection()) return nullptr;
    if (!db->beginTransaction()) return nullptr;
    if (!createSchema(*db) || !db->commit()) {
        db->rollback();
        return nullptr;
    }
    if (!path.empty() && !db->close()) return nullptr;
    return db;
}

BVLockedDatabasePtr BVKnowledgeBaseStore::openUserDatabase() {
    std::string path = userDatabasePath();
    std::string legacy = legacyUserDatabase(paths(), "Brenvik 2");
    bool existed = fileExists(path);
    if (!existed && !legacy.empty() && fileExists(legacy))
        makeInPlaceOnce(path, [&](const std::string& temporary) { return copyFile(legacy, temporary); });
    else if (!existed)
        makeInPlaceOnce(path, buildDatabaseAt);
    auto db = FMDatabase::databaseWithPath(path);
    // Opened without creating, so a file removed meanwhile is not replaced by an empty list
    // behind the user's back.
    bool opened = db->openReadWriteExisting();
    // A damaged file opens but fails at its first statement (SQLITE_NOTADB); an Item table that
    // cannot be read means the ignore list cannot be read either.
    bool readable = opened && db->goodConnection() && db->executeQuery("SELECT count(*) FROM Item") != nullptr;
    if (!readable) {
        db->close();
        if (fileExists(path)) {
            userState_ = BVUserDatabaseState::Damaged;
            BVLogger::error(fmt::format("The user knowledge base at path {} cannot be read; it is kept as it is. "
                                        "The ignore list is unavailable and nothing is preselected until it can be read.",
                                        paths().abbreviateHome(path)));
        } else {
            userState_ = BVUserDatabaseState::Unavailable;
            BVLogger::error(fmt::format("Failed to create the user knowledge base at path {}", paths().abbreviateHome(path)));
        }
        return nullptr;
    }
    auto locked = std::make_shared<BVLockedDatabase>(db);
    upgradeUserDatabaseIfNeeds(*locked);
    userState_ = BVUserDatabaseState::Open;
    return locked;
}

bool BVKnowledgeBaseStore::takeOverLegacyUserDatabase() {
    std::string legacy = legacyUserDatabase(paths(), "Brenvik 3");
    std::string path = userDatabasePath();
    if (legacy.empty() || !fileExists(legacy) || fileExists(path)) return false;
    bool copied = false;
    makeInPlaceOnce(path, [&](const std::string& temporary) { return copied = copyFile(legacy, temporary); });
    if (!copied) return false;
    BVLockGuard lock(lock_);
    userDatabase_.reset();
    userState_ = BVUserDatabaseState::NotOpened;
    return true;
}

bool BVKnowledgeBase::migrateLegacyUserDatabase() {
    return store_.takeOverLegacyUserDatabase() && markAllGrayItemsAsBlack();
}

bool BVKnowledgeBase::markAllGrayItemsAsBlack() {
    auto user = userDatabase();
    if (!user) return false;
    bool ok;
    {
        BVLockGuard lock(user->lock);
        FMDatabase& db = *user->database;
        ok = db.beginTransaction() && db.executeUpdate("UPDATE Item SET ItemType = 3 WHERE ItemType = 4") && db.commit();
        if (!ok) db.rollback();
    }
    invalidateCachesForItemType(BVItemTypeBlack, {BVAllScannersIdentifier});
    invalidateCachesForItemType(BVItemTypeGray, {BVAllScannersIdentifier});
    return ok;
}
