// BVKnowledgeBaseSchema: the tables and indexes of the knowledge-base databases, each statement
// written once, and the sets of them each kind of database is made with.
//
// The texts are part of every stored file: SQLite keeps each CREATE statement in sqlite_master,
// databases made by earlier versions hold exactly these tables, columns, types, defaults and
// collations, created in this order, and every reader of the files relies on them. Change a
// text only together with an upgrade of the databases already stored.
#pragma once

#include <string>
#include <vector>

#include "KnowledgeBase/FMDatabase.h"

enum class BVKnowledgeBaseTables {
    // An application knowledge base (the shipped copy and the user's override copy): the shared
    // tables with their indexes, the application-only tables and the malware tables.
    Application,
    // A new user database: the shared tables and the Item indexes, without the note indexes.
    User,
    // What a signature import writes into an application knowledge base: the malware families,
    // their hash rules and the index the hash scan looks sizes up with.
    MalwareHashes,
};

enum class BVTableCreation {
    Plain,        // "CREATE TABLE Name ...": fails when the table exists
    IfNotExists,  // "CREATE TABLE IF NOT EXISTS Name ...": for a database that may hold it already
};

namespace BVKnowledgeBaseSchema {
// The statements of a set, in the order they are run.
std::vector<std::string> statements(BVKnowledgeBaseTables tables, BVTableCreation creation = BVTableCreation::Plain);
// Runs the statements of a set in order, stopping at the first that fails; answers success. The
// caller holds the transaction.
bool create(FMDatabase& database, BVKnowledgeBaseTables tables, BVTableCreation creation = BVTableCreation::Plain);
}  // namespace BVKnowledgeBaseSchema
