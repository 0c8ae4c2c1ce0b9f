/*
 * Holds every CREATE statement of the knowledge-base databases once, each tagged with the kinds of
 * database it belongs to. statements filters that single table for one kind, keeps its order and
 * can rewrite each statement into the IF NOT EXISTS form; create runs the result on a connection.
 */
#include "KnowledgeBase/BVKnowledgeBaseSchema.h"

#include <cstdint>
#include <string_view>

namespace {

// The sets a statement belongs to, as bits.
constexpr uint32_t bit(BVKnowledgeBaseTables tables) { return uint32_t(1) << uint32_t(tables); }
// Each kind is a bit at its enum position: Application is 1, User is 2 and MalwareHashes is 4.
constexpr uint32_t kApplication = bit(BVKnowledgeBaseTables::Application);
constexpr uint32_t kUser = bit(BVKnowledgeBaseTables::User);
constexpr uint32_t kMalwareHashes = bit(BVKnowledgeBaseTables::MalwareHashes);

// sets ORs those bits together; kApplication | kUser, value 3, puts a statement in both the
// application set and the user set.
struct Statement {
    const char* sql;  // the plain form
    uint32_t sets;
};

// Every statement of every set, in the order of creation.
const Statement kStatements[] = {
    // The tables the application and user databases share.
    {"CREATE TABLE Global (Key TEXT, Value TEXT)", kApplication | kUser},
    {"CREATE TABLE FileType (Type INTEGER PRIMARY KEY, PrefixPath TEXT, Description TEXT)", kApplication | kUser},
    {"CREATE TABLE AppType (Type INTEGER, AppSubpath TEXT, Description TEXT)", kApplication | kUser},
    {"CREATE TABLE Application (RecordID INTEGER PRIMARY KEY, Name TEXT COLLATE NOCASE, BundleID TEXT COLLATE NOCASE, Type INTEGER DEFAULT 0)",
     kApplication | kUser},
    {"CREATE TABLE Item (RecordID INTEGER PRIMARY KEY, ItemType INTEGER DEFAULT 3, Value TEXT, IsRegEx INTEGER DEFAULT 0, Scanner INTEGER DEFAULT 9223372036854775807, AdditionalInfo BLOB)",
     kApplication | kUser},
    {"CREATE INDEX Item_Value ON Item (Value)", kApplication | kUser},
    {"CREATE INDEX Item_ItemType ON Item (ItemType)", kApplication | kUser},
    {"CREATE TABLE FileNote (File INTEGER, Type INTEGER DEFAULT 0, FOREIGN KEY(Type) REFERENCES FileType(Type))",
     kApplication | kUser},
    {"CREATE INDEX FileNote_File ON FileNote (File)", kApplication},
    {"CREATE TABLE AppNote (Application INTEGER, FileItem INTEGER)", kApplication | kUser},
    {"CREATE INDEX AppNote_FileItem ON AppNote (FileItem)", kApplication},
    // The tables only the application database has.
    {"CREATE TABLE AppCompatibility (CompatibleApp INTEGER, BRK_Version TEXT, AppVersion TEXT, MinMaxState INTEGER)", kApplication},
    {"CREATE TABLE AppUpdateFeed (BundleID TEXT COLLATE NOCASE, SUFeedURL TEXT)", kApplication},
    {"CREATE TABLE AppExecutable (BundleID TEXT COLLATE NOCASE, Executable TEXT)", kApplication},
    {"CREATE TABLE Malware (ID INTEGER PRIMARY KEY, Name TEXT, Type TEXT, InfoLink TEXT)", kApplication | kMalwareHashes},
    {"CREATE TABLE MalwareRuleHash (MalwareID INTEGER, Hash TEXT, Size INTEGER)", kApplication | kMalwareHashes},
    // The hash scan asks by size for every batch of files it walks.
    {"CREATE INDEX MalwareRuleHash_Size ON MalwareRuleHash (Size)", kApplication | kMalwareHashes},
    {"CREATE TABLE MalwareRuleSafariExtension (MalwareID INTEGER, Regex TEXT)", kApplication},
    {"CREATE TABLE MalwareRuleLaunchAgent (MalwareID INTEGER, Regex TEXT, Contents TEXT)", kApplication},
    {"CREATE TABLE MalwareRulePath (MalwareID INTEGER, Path TEXT, NameRegex TEXT, ContentsRegex TEXT, MaxSize INTEGER, Hash TEXT)",
     kApplication},
    {"CREATE TABLE MalwareModuleInfo (UpdateDate TEXT)", kApplication},
};

// "CREATE TABLE Name ..." becomes "CREATE TABLE IF NOT EXISTS Name ..."; likewise for an index.
// SQLite stores both forms as the plain one.
std::string ifNotExists(std::string_view sql) {
    // Only these two prefixes are rewritten: "CREATE INDEX Item_Value ON Item (Value)" becomes
    // "CREATE INDEX IF NOT EXISTS Item_Value ON Item (Value)", and any other text comes back
    // unchanged.
    for (std::string_view head : {std::string_view("CREATE TABLE "), std::string_view("CREATE INDEX ")})
        if (sql.starts_with(head)) return std::string(head) + "IF NOT EXISTS " + std::string(sql.substr(head.size()));
    return std::string(sql);
}

}  // namespace

namespace BVKnowledgeBaseSchema {

// A statement is kept when its sets include the kind's bit. So User gets the shared tables and
// both Item indexes but neither note index, and MalwareHashes gets the Malware and MalwareRuleHash
// tables with the size index.
std::vector<std::string> statements(BVKnowledgeBaseTables tables, BVTableCreation creation) {
    std::vector<std::string> result;
    for (const Statement& statement : kStatements)
        if (statement.sets & bit(tables))
            result.push_back(creation == BVTableCreation::IfNotExists ? ifNotExists(statement.sql) : statement.sql);
    return result;
}

// Opens no transaction of its own: statements that ran before a failure stay in place unless the
// caller rolls back.
bool create(FMDatabase& database, BVKnowledgeBaseTables tables, BVTableCreation creation) {
    for (const std::string& sql : statements(tables, creation))
        if (!database.executeUpdate(sql)) return false;
    return true;
}

}  // namespace BVKnowledgeBaseSchema
