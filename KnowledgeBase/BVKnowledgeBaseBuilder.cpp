/*
 * Builds an application knowledge base in a temporary "<path>.building" file and then renames it
 * onto the final path. build opens an encrypted database, begins a transaction and hands it to
 * write. write creates the schema and inserts the version, types, rules with their file-type and
 * application links, update feeds and malware data. Any failure removes the temporary file and
 * reports an error through BVSetError.
 */
#include "KnowledgeBase/BVKnowledgeBaseBuilder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "Foundation/Core/BVPlistCodec.h"
#include "KnowledgeBase/BVKnowledgeBaseSchema.h"
#include "KnowledgeBase/FMEncryptedDatabase.h"

namespace {

BVValue textOrNull(const std::string& text) { return text.empty() ? BVValue() : BVValue(text); }

// Writes everything in a fixed order: schema, the Version row, types, rules, feeds, malware date,
// then malware families. It stops at the first statement that fails and returns false, leaving
// later rows unwritten; the caller then does not commit.
bool write(FMDatabase& db, const std::string& version, const std::vector<BVTypeRecord>& types,
           const std::vector<BVRuleRecord>& rules, const std::vector<BVUpdateFeedRecord>& feeds,
           const BVMalwareSource& malware) {
    if (!BVKnowledgeBaseSchema::create(db, BVKnowledgeBaseTables::Application)) return false;
    if (!db.executeUpdate("INSERT INTO Global (Key, Value) VALUES (?, ?)", {"Version", version})) return false;
    for (const auto& t : types) {
        // The flag decides the table: application types store their path as AppSubpath, file types
        // as PrefixPath.
        const char* sql = t.isApplicationType ? "INSERT INTO AppType (Type, AppSubpath, Description) VALUES (?, ?, ?)"
                                              : "INSERT INTO FileType (Type, PrefixPath, Description) VALUES (?, ?, ?)";
        if (!db.executeUpdate(sql, {t.type, t.path, t.description})) return false;
    }
    // Maps each distinct (application name, bundle ID) pair to its Application RecordID, so the
    // pair is inserted once and later rules reuse that row. One bundle ID under two names gives
    // two Application rows.
    std::map<std::pair<std::string, std::string>, int64_t> applications;
    for (const auto& rule : rules) {
        // Executable rules only fill AppExecutable; they get no Item, FileNote or AppNote rows.
        if (rule.isExecutable) {
            if (!db.executeUpdate("INSERT INTO AppExecutable (BundleID, Executable) VALUES (?, ?)", {rule.bundleID, rule.value}))
                return false;
            continue;
        }
        BVValue additionalInfo;
        // Additional info is stored as a plist-encoded data blob, or NULL when the rule has none.
        if (rule.additionalInfo) additionalInfo = BVValue(BVData{BVPlistCodec::encode(*rule.additionalInfo)});
        if (!db.executeUpdate("INSERT INTO Item (ItemType, Value, IsRegEx, Scanner, AdditionalInfo) VALUES (?, ?, ?, ?, ?)",
                              {rule.itemType, rule.value, int64_t(rule.isRegex ? 1 : 0), int64_t(rule.scanner), additionalInfo}))
            return false;
        // The new Item's RecordID links the rule to its file type and to its application.
        int64_t record = db.lastInsertRowId();
        if (rule.fileType && !db.executeUpdate("INSERT INTO FileNote (File, Type) VALUES (?, ?)", {record, *rule.fileType}))
            return false;
        // Rules with no bundle ID stay unattached to any application.
        if (rule.bundleID.empty()) continue;
        auto key = std::make_pair(rule.applicationName, rule.bundleID);
        auto found = applications.find(key);
        if (found == applications.end()) {
            if (!db.executeUpdate("INSERT INTO Application (Name, BundleID, Type) VALUES (?, ?, 0)", {key.first, key.second}))
                return false;
            found = applications.emplace(key, db.lastInsertRowId()).first;
        }
        if (!db.executeUpdate("INSERT INTO AppNote (Application, FileItem) VALUES (?, ?)", {found->second, record})) return false;
    }
    for (const auto& feed : feeds)
        if (!db.executeUpdate("INSERT INTO AppUpdateFeed (BundleID, SUFeedURL) VALUES (?, ?)", {feed.bundleID, feed.feedURL}))
            return false;
    // MalwareModuleInfo gets a row only when an update date is given.
    if (!malware.updateDate.empty() &&
        !db.executeUpdate("INSERT INTO MalwareModuleInfo (UpdateDate) VALUES (?)", {malware.updateDate}))
        return false;
    return BVKnowledgeBaseBuilder::insertMalware(db, malware.families);
}

}  // namespace

namespace BVKnowledgeBaseBuilder {

// Each family takes the next id after the table's current MAX(ID), so the ids in one call are
// consecutive. Its hashes, extension regexes, launch agents and paths all reference that id, and
// the first failed insert stops the whole call.
bool insertMalware(FMDatabase& db, const std::vector<BVMalwareRecord>& families) {
    int64_t id = db.longForQuery("SELECT MAX(ID) FROM Malware");
    for (const auto& family : families) {
        ++id;
        if (!db.executeUpdate("INSERT INTO Malware (ID, Name, Type, InfoLink) VALUES (?, ?, ?, ?)",
                              {id, textOrNull(family.name), textOrNull(family.type), textOrNull(family.infoLink)}))
            return false;
        for (const auto& h : family.hashes)
            if (!db.executeUpdate("INSERT INTO MalwareRuleHash (MalwareID, Hash, Size) VALUES (?, ?, ?)", {id, h.hash, int64_t(h.size)}))
                return false;
        for (const auto& e : family.extensionRegexes)
            if (!db.executeUpdate("INSERT INTO MalwareRuleSafariExtension (MalwareID, Regex) VALUES (?, ?)", {id, e})) return false;
        for (const auto& a : family.agents)
            if (!db.executeUpdate("INSERT INTO MalwareRuleLaunchAgent (MalwareID, Regex, Contents) VALUES (?, ?, ?)",
                                  {id, textOrNull(a.nameRegex), textOrNull(a.contentsRegex)}))
                return false;
        for (const auto& p : family.paths)
            if (!db.executeUpdate(
                    "INSERT INTO MalwareRulePath (MalwareID, Path, NameRegex, ContentsRegex, MaxSize, Hash) VALUES (?, ?, ?, ?, ?, ?)",
                    {id, p.path, textOrNull(p.nameRegex), textOrNull(p.contentsRegex), p.maxSize ? BVValue(*p.maxSize) : BVValue(),
                     textOrNull(p.hash)}))
                return false;
    }
    return true;
}

bool build(const std::string& path, const std::string& version, const std::vector<BVTypeRecord>& types,
           const std::vector<BVRuleRecord>& rules, BVError* error, const std::vector<BVUpdateFeedRecord>& feeds,
           const BVMalwareSource& malware) {
    // The database is written beside its final path; a leftover from an earlier run is unlinked
    // first, so createDatabase starts from nothing.
    std::string temporary = path + ".building";
    ::unlink(temporary.c_str());
    bool ok;
    std::string message;
    int code = 0;  // the errno of a failed rename; a database failure has none
    {
        FMEncryptedDatabase db(temporary);
        ok = db.createDatabase() && db.beginTransaction();
        ok = ok && write(db, version, types, rules, feeds, malware);
        ok = ok && db.commit();
        // The message is read before close, while it still describes the failed step.
        if (!ok) message = db.lastErrorMessage();
        // Close is attempted even after a failure, and a failed close fails an otherwise good
        // build.
        ok = db.close() && ok;
    }
    // On POSIX, rename replaces any existing file at path in one step; errno is saved right away,
    // before later calls can change it.
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
        message = "cannot move the database into place";
    }
    // On any failure the temporary file is removed. A saved errno selects the POSIX domain with
    // that code; otherwise the error uses the builder domain with code
    // BVKnowledgeBaseBuilderErrorDatabase.
    if (!ok) {
        ::unlink(temporary.c_str());
        std::string description = "building " + path + " failed: " + message;
        BVSetError(error, code ? BVError::withDescription(BVPOSIXErrorDomain, code, description)
                               : BVError::withDescription(BVKnowledgeBaseBuilderErrorDomain,
                                                          BVKnowledgeBaseBuilderErrorDatabase, description));
    }
    return ok;
}

}  // namespace BVKnowledgeBaseBuilder
