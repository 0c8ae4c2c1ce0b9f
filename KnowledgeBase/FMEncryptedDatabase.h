// FMEncryptedDatabase: a connection to the application knowledge base, which is encrypted with
// the passphrase of BVKnowledgeBaseKey. SQLCipher does not reject a wrong key when it is set; the
// first statement fails instead, so `openDatabase` verifies with a query right after keying.
// The key is derived with BVKnowledgeBaseKey's rounds; a file written with the library's
// default count (every copy made before the count was set) opens on a second try with that
// count, which costs tens of milliseconds. Same thread rules as FMDatabase.
#pragma once

#include "KnowledgeBase/BVKnowledgeBaseKey.h"
#include "KnowledgeBase/FMDatabase.h"

class FMEncryptedDatabase : public FMDatabase {
public:
    static std::shared_ptr<FMEncryptedDatabase> databaseWithPath(const std::string& path);
    using FMDatabase::FMDatabase;

    // Opens the existing file, sets the key and checks it, with the current rounds and then
    // with the library's default; false when neither opens it (the connection is closed then).
    bool openDatabase();
    // Opens or creates the file and sets the key, for building a knowledge base. `rounds` other
    // than the current count is for tests that make a file as older versions wrote it.
    bool createDatabase(int rounds = BVKnowledgeBaseKey::kKeyDerivationRounds);

private:
    // Opens and sets the key with `rounds` (0: the library's default); verifies when asked.
    bool openKeyed(bool create, int rounds, bool verify);
};
