#include "KnowledgeBase/FMEncryptedDatabase.h"

#include <string>

std::shared_ptr<FMEncryptedDatabase> FMEncryptedDatabase::databaseWithPath(const std::string& path) {
    return std::make_shared<FMEncryptedDatabase>(path);
}

bool FMEncryptedDatabase::openKeyed(bool create, int rounds, bool verify) {
    if (!(create ? open() : openReadWriteExisting())) return false;
    bool ok = setKey(BVKnowledgeBaseKey::passphrase());
    // The count is set after the key and before the first read, which derives the key.
    if (ok && rounds > 0) ok = executeStatements("PRAGMA kdf_iter = " + std::to_string(rounds) + ";");
    if (ok && verify) {
        auto rows = executeQuery("SELECT count(*) FROM sqlite_master;");
        ok = rows && rows->next();
    }
    if (!ok) close();
    return ok;
}

bool FMEncryptedDatabase::openDatabase() {
    // A wrong count fails like a wrong key, at the first read; the current count costs nothing
    // to try first.
    return openKeyed(false, BVKnowledgeBaseKey::kKeyDerivationRounds, true) ||
           openKeyed(false, BVKnowledgeBaseKey::kLibraryDefaultRounds, true);
}

bool FMEncryptedDatabase::createDatabase(int rounds) { return openKeyed(true, rounds, false); }
