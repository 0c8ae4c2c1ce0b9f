/*
 * Helpers for the privacy tests: BVPrivacyHome makes a knowledge base from shipped rule files and
 * a home that a Python fixture script fills with browser stores, and the store helpers read SQLite
 * files through FMDatabase as text, so tests can compare them before and after a clean.
 * BVDatabaseLock keeps a store locked for the length of a scope, and the tree helpers find a kind
 * in a scan result, list what it shows and pick entries by the start of their shown text. Failures
 * come back as text in the returned value, so a comparison fails and shows the cause.
 */
#include "tests/PrivacyModule/BVPrivacyFixtures.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "Foundation/Platform/BVPOSIXTaskRunner.h"

#include <gtest/gtest.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVFileManager.h"
#include "Foundation/Platform/BVProcess.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVScanResult.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"

// paths is built from kb.home(), so kb must be initialized first, which holds only if kb is
// declared before paths.
BVPrivacyHome::BVPrivacyHome(BVLayout layout, const std::vector<std::string>& ruleFiles)
    : paths(std::make_shared<const BVPaths>(layout, kb.home())), fileManager(BVTestFileManager()) {
    kb.buildShipped(BVShippedRules(ruleFiles));
    knowledgeBase = kb.makeKnowledgeBase();
}

void BVPrivacyHome::make(const std::vector<std::string>& stores) {
    // The script gets the home, the layout's name and then each store to make, e.g. firefox,
    // chromium, xbel.
    std::vector<std::string> arguments{BRENVIK_PRIVACY_FIXTURES_DIR "/make-privacy-home.py", home(),
                                       BVPaths::layoutName(paths->layout())};
    arguments.insert(arguments.end(), stores.begin(), stores.end());
    BVProcess process("python3", arguments, std::make_shared<BVPOSIXTaskRunner>());
    std::string output;
    // Standard output is collected and dropped; a non-zero exit fails the test and shows the
    // script's standard error.
    process.executeWithProgress(nullptr, BVStandardOutput{&output});
    ASSERT_EQ(process.outcome().exitStatus, 0) << process.outcome().standardError;
}

std::vector<BVRuleRecord> BVShippedRules(const std::vector<std::string>& files) {
    std::vector<BVRuleRecord> rules;
    for (const auto& file : files) {
        std::string text;
        BVError error;
        // Each rule file is read whole, up to 1 << 22 bytes (4 MiB).
        EXPECT_TRUE(BVFileIO::readFile(std::string(BRENVIK_KB_DATA_DIR) + "/" + file, text, 1 << 22, &error))
            << error.localizedDescription();
        // The rules of every file are appended to the same list, in file order.
        EXPECT_TRUE(BVRuleSource::parseRules(text, file, rules, &error)) << error.localizedDescription();
    }
    return rules;
}

// A failure to open or to run comes back as a single text line, so a comparison shows its cause; a
// null cell reads as NULL.
std::vector<std::string> BVColumnTexts(const std::string& path, const std::string& query) {
    FMDatabase db(path);
    std::vector<std::string> out;
    if (!db.openReadWriteExisting()) return {"cannot open " + path};
    auto rows = db.executeQuery(query);
    if (!rows) return {"cannot run " + query + ": " + db.lastErrorMessage()};
    while (rows->next()) out.push_back(rows->columnIndexIsNull(0) ? "NULL" : rows->stringForColumnIndex(0));
    return out;
}

// An empty result means healthy: integrity_check gives the single line "ok", and the first column
// of each foreign_key_check row names a table with a broken reference.
std::string BVDatabaseProblems(const std::string& path) {
    auto integrity = BVColumnTexts(path, "PRAGMA integrity_check");
    auto keys = BVColumnTexts(path, "PRAGMA foreign_key_check");
    std::string out;
    if (integrity != std::vector<std::string>{"ok"})
        for (const auto& line : integrity) out += "integrity: " + line + "\n";
    for (const auto& table : keys) out += "foreign key violated in " + table + "\n";
    return out;
}

// Each row becomes one line of name=value| pairs, and the rows form a set, so their order is
// ignored and two identical rows count once.
std::set<std::string> BVTableRows(const std::string& path, const std::string& table) {
    FMDatabase db(path);
    std::set<std::string> out;
    if (!db.openReadWriteExisting()) return {"cannot open"};
    auto rows = db.executeQuery("SELECT * FROM " + table);
    if (!rows) return {"cannot read " + table};
    while (rows->next()) {
        std::string line;
        for (const auto& [name, value] : rows->resultDictionary()) line += name + "=" + value.description() + "|";
        out.insert(line);
    }
    return out;
}

std::vector<std::string> BVTableNames(const std::string& path) {
    return BVColumnTexts(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

BVDatabaseLock::BVDatabaseLock(const std::string& path) : database_(path) {
    // The open transaction with a write, under exclusive locking mode, is what makes other
    // connections find the store locked, as the lock tests expect; held_ is true only if every
    // step succeeded, and the chain stops at the first failure.
    held_ = database_.openReadWriteExisting() && database_.executeStatements("PRAGMA locking_mode = EXCLUSIVE") &&
            database_.beginTransaction() && database_.executeStatements("CREATE TABLE brenvik_lock_probe (x)");
}

BVDatabaseLock::~BVDatabaseLock() {
    // Rolling back drops the probe table, so the store is left as it was.
    if (held_) database_.rollback();
    database_.close();
}

std::shared_ptr<BVTreeEntity> BVGroupNamed(const std::shared_ptr<const BVScanResult>& result, const std::string& identifier) {
    if (!result || !result->items()) return nullptr;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{}))
        if (item->value()->description() == identifier) return std::dynamic_pointer_cast<BVTreeEntity>(item);
    return nullptr;
}

std::vector<std::string> BVShownChildren(const std::shared_ptr<BVTreeEntity>& group) {
    std::vector<std::string> out;
    if (group)
        for (const auto& c : group->children()) out.push_back(c->value()->description());
    return out;
}

std::vector<std::shared_ptr<BVEntity>> BVChildrenShowing(const std::shared_ptr<BVTreeEntity>& group,
                                                          const std::vector<std::string>& prefixes) {
    std::vector<std::shared_ptr<BVEntity>> out;
    if (!group) return out;
    for (const auto& c : group->children())
        for (const auto& p : prefixes)
            if (c->value()->description().rfind(p, 0) == 0) {
                out.push_back(c);
                break;
            }
    return out;
}

std::vector<uint64_t> BVResultStates(const std::shared_ptr<BVCleanTaskResult>& result) {
    std::vector<uint64_t> out;
    if (result)
        for (const auto& r : result->results()) out.push_back(r->state());
    return out;
}

// Rows of before that after lacks; swapping the arguments finds rows that were added or rewritten.
std::set<std::string> BVRowsGone(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> out;
    for (const auto& row : before)
        if (!after.count(row)) out.insert(row);
    return out;
}
