/*
 * Test fixture helpers: BVRule fills rule records, BVShippedTypes parses the shipped type table,
 * and BVKnowledgeBaseFixture lays out a linux home inside a temporary folder. A test builds the
 * shipped database, and optionally an override copy, before calling makeKnowledgeBase. The
 * knowledge base is given shippedPath as its only shipped candidate and the fixture's notification
 * center for its posts.
 */
#include "tests/KnowledgeBase/BVKnowledgeBaseFixture.h"

#include <gtest/gtest.h>

#include "Foundation/Core/BVFileIO.h"

BVRuleRecord BVRule(int64_t type, std::string value, uint64_t scanner, bool regex) {
    BVRuleRecord rule;
    rule.itemType = type;
    rule.value = std::move(value);
    rule.scanner = scanner;
    rule.isRegex = regex;
    // Every rule gets the reason "test"; the regex flag is whatever the caller passes.
    rule.reason = "test";
    return rule;
}

std::vector<BVTypeRecord> BVShippedTypes() {
    std::string text;
    BVError error;
    std::vector<BVTypeRecord> types;
    // Failures are reported with EXPECT, so the caller still gets whatever was parsed, possibly an
    // empty list.
    EXPECT_TRUE(BVFileIO::readFile(BRENVIK_KB_DATA_DIR "/Types.kb", text, 1 << 20, &error)) << error.localizedDescription();
    EXPECT_TRUE(BVRuleSource::parseTypes(text, "Types.kb", types, &error)) << error.localizedDescription();
    return types;
}

BVKnowledgeBaseFixture::BVKnowledgeBaseFixture() {
    // The home sits inside the temporary folder, so every per-user path resolves there.
    paths = std::make_shared<const BVPaths>(BVLayout::linux, folder.folder("home"));
    shippedPath = folder / "bin/info.brkkb";
    // Creates bin so that the shipped database can be built at shippedPath.
    folder.folder("bin");
}

void BVKnowledgeBaseFixture::buildShipped(const std::vector<BVRuleRecord>& rules, const std::string& version,
                                          const BVMalwareSource& malware) {
    BVError error;
    // ASSERT in a void member returns only from this function, and the calling test keeps running.
    ASSERT_TRUE(BVKnowledgeBaseBuilder::build(shippedPath, version, BVShippedTypes(), rules, &error, {}, malware))
        << error.localizedDescription();
}

void BVKnowledgeBaseFixture::buildOverride(const std::vector<BVRuleRecord>& rules, const std::string& version) {
    BVError error;
    ASSERT_TRUE(BVFileIO::createDirectories(paths->knowledgeBaseFolder(), &error)) << error.localizedDescription();
    // The override copy goes to info.brkkb in the per-user knowledge base folder.
    std::string path = BVFileIO::appendPathComponent(paths->knowledgeBaseFolder(), "info.brkkb");
    ASSERT_TRUE(BVKnowledgeBaseBuilder::build(path, version, BVShippedTypes(), rules, &error)) << error.localizedDescription();
}

std::shared_ptr<BVKnowledgeBase> BVKnowledgeBaseFixture::makeKnowledgeBase(const std::string& explicitPath) {
    BVKnowledgeBaseConfiguration configuration;
    configuration.paths = paths;
    // explicitPath, when given, is passed to the knowledge base alongside this candidate list.
    configuration.shippedDatabaseCandidates = {shippedPath};
    configuration.notificationCenter = &center;
    return std::make_shared<BVKnowledgeBase>(configuration, explicitPath);
}
