// The rule-source format: settings carry over to the rules below them, and every mistake is an
// error that names the line.
#include <gtest/gtest.h>

#include "KnowledgeBase/BVRuleSource.h"

// Checks the rule-source parser against small inline texts. Each test hands a text and a file name
// to BVRuleSource::parseRules. The parser fills a vector of BVRuleRecord and, when it is given
// one, a BVMalwareSource. On failure it returns false and fills a BVError whose description starts
// with the file name and the line. Settings lines such as type, scanner, app and filetype stay in
// force for every rule line after them until they are replaced. The expected rule order follows
// the order of the rule lines in the text. parseTypes reads the separate types format and reports
// its errors the same way.
TEST(BVRuleSource, SettingsApplyToTheRulesBelow) {
    // Four rule lines: a path and an executable under Firefox, a regex after the scanner and
    // filetype change, and a path after app: none and type: protected.
    const char* text =
        "# comment\n"
        "type: quitting-file\n"
        "scanner: all\n"
        "app: Firefox | org.mozilla.firefox\n"
        "path ~/.mozilla/firefox -- profiles in use\n"
        "executable firefox-esr -- the distribution's program\n"
        "scanner: 10\n"
        "filetype: 9\n"
        "regex Vendor [0-9]+ -- numbered folders -- kept\n"
        "app: none\n"
        "type: protected\n"
        "path ~/x -- why\n";
    std::vector<BVRuleRecord> rules;
    BVError error;
    ASSERT_TRUE(BVRuleSource::parseRules(text, "t.rules", rules, &error)) << error.localizedDescription();
    ASSERT_EQ(rules.size(), 4u);
    // quitting-file is stored as item type 0, and protected, below, as 2.
    EXPECT_EQ(rules[0].itemType, 0);
    // scanner: all is stored as the largest signed 64-bit value, and the later scanner: 10 does
    // not reach back to this rule.
    EXPECT_EQ(rules[0].scanner, 9223372036854775807ull);
    // The bundle identifier is the part of the app line after the bar.
    EXPECT_EQ(rules[0].bundleID, "org.mozilla.firefox");
    // A path rule is not an executable, even inside an app section.
    EXPECT_FALSE(rules[0].isExecutable);
    auto executable = rules[1];
    // With the executable taken out, rules[1] is the regex and rules[2] the last path from here
    // on.
    rules.erase(rules.begin() + 1);
    EXPECT_TRUE(executable.isExecutable);
    EXPECT_EQ(executable.value, "firefox-esr");
    // An executable takes the bundle identifier of the app section it sits in.
    EXPECT_EQ(executable.bundleID, "org.mozilla.firefox");
    EXPECT_EQ(rules[1].value, "Vendor [0-9]+");
    // Only the first " -- " splits value from reason, so a later one stays in the reason, and the
    // space inside the value is kept.
    EXPECT_EQ(rules[1].reason, "numbered folders -- kept");
    EXPECT_TRUE(rules[1].isRegex);
    EXPECT_EQ(rules[1].fileType, 9);
    EXPECT_EQ(rules[1].origin, "t.rules:9");
    EXPECT_EQ(rules[2].itemType, 2);
    // app: none ends the app section, so the rules after it have no bundle identifier.
    EXPECT_TRUE(rules[2].bundleID.empty());
}

TEST(BVRuleSource, MistakesAreErrorsNamingTheLine) {
    // Each text breaks one rule. The faults are a rule before any type, a missing or all-blank
    // reason, a regex that does not compile, an unknown type, a scanner that is not a number, an
    // app line without a bar, and an unknown line. Others are an executable outside an app section
    // or without a reason, a statement outside an app or stored-statement section, a statement
    // with no text lines, a key of two words, and a text line with no statement before it.
    const char* bad[] = {
        "path ~/x -- before any type\n",
        "type: protected\npath ~/x\n",
        "type: protected\npath ~/x --   \n",
        "type: protected\nregex ~/[x -- does not compile\n",
        "type: unheard-of\n",
        "type: protected\nscanner: ten\n",
        "type: protected\napp: no bar\n",
        "type: protected\nsomething else\n",
        "executable firefox -- outside any app section\n",
        "app: Firefox | org.mozilla.firefox\nexecutable firefox\n",
        "type: stored-statement\nstatement Key -- outside any app section\n| SELECT 1\n",
        "type: protected\napp: F | f\nstatement Key -- not a stored-statement section\n| SELECT 1\n",
        "type: stored-statement\napp: F | f\nstatement Key -- has no text\npath ~/x -- next rule\n",
        "type: stored-statement\napp: F | f\nstatement Two words -- the key is one word\n| SELECT 1\n",
        "type: stored-statement\napp: F | f\n| SELECT 1 -- a text line before any statement\n",
    };
    for (const char* text : bad) {
        std::vector<BVRuleRecord> rules;
        BVError error;
        EXPECT_FALSE(BVRuleSource::parseRules(text, "bad.rules", rules, &error)) << text;
        // rfind with position 0 can only match at the start, so this checks that the description
        // begins with the file name and a colon.
        EXPECT_EQ(error.localizedDescription().rfind("bad.rules:", 0), 0u) << error.localizedDescription();
        EXPECT_EQ(error.domain(), BVRuleSourceErrorDomain) << text;
    }
    std::vector<BVTypeRecord> types;
    BVError error;
    // A types line is split on bars and each part is trimmed, so the blank middle part of the
    // first line becomes an empty path.
    EXPECT_TRUE(BVRuleSource::parseTypes("filetype 0 |  | Other\napptype 1 | ~/W/ | Widget\n", "t", types, &error));
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].path, "");
    EXPECT_TRUE(types[1].isApplicationType);
    EXPECT_FALSE(BVRuleSource::parseTypes("filetype x | a | b\n", "t", types, &error));
    // A types error gives the file, the line and the fault, in exactly this form.
    EXPECT_EQ(error.localizedDescription(), "t:1: the type is not a number");
}

TEST(BVRuleSource, MalwareFamiliesCollectTheirRules) {
    // There are two families. The first ends where the second header starts, and malware: none
    // ends the second, so the protected path below is read as an ordinary rule.
    const char* text =
        "malware-date: 2025-06-01\n"
        "malware: Test-One | virus | https://example.invalid/one\n"
        "hash 275A021BBFB6489E54D471899F7DB9D1663FC695EC2FE2A2C4538AABF651FD0F 68 -- upper case is stored lower\n"
        "extension Name(A|B) -- an alternation without spaces stays one part\n"
        "agent com\\.test\\.agent |  -- name only\n"
        "agent  | payload -- contents only\n"
        "malware: Test-Two |  | \n"
        "file ~/x |  |  | 0 |  -- a whole path\n"
        "file /opt/t | p-[0-9]+ | MARK | 4096 | 94fc03e0f771ca4941fb7d948350e854bf7c00c11a69e3f8853467415ba9872f -- every part\n"
        "malware: none\n"
        "type: protected\n"
        "path ~/kept -- ordinary rules still read\n";
    std::vector<BVRuleRecord> rules;
    BVMalwareSource malware;
    BVError error;
    ASSERT_TRUE(BVRuleSource::parseRules(text, "m.rules", rules, &error, &malware)) << error.localizedDescription();
    // Malware lines add no rule records, and only the protected path does.
    EXPECT_EQ(rules.size(), 1u);
    EXPECT_EQ(malware.updateDate, "2025-06-01");
    ASSERT_EQ(malware.families.size(), 2u);
    const auto& one = malware.families[0];
    EXPECT_EQ(one.type, "virus");
    ASSERT_EQ(one.hashes.size(), 1u);
    // The digest is stored in lower case.
    EXPECT_EQ(one.hashes[0].hash, "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f");
    EXPECT_EQ(one.hashes[0].size, 68u);
    // A bar with no spaces around it belongs to the regex and does not separate parts.
    EXPECT_EQ(one.extensionRegexes, std::vector<std::string>{"Name(A|B)"});
    ASSERT_EQ(one.agents.size(), 2u);
    EXPECT_EQ(one.agents[0].nameRegex, "com\\.test\\.agent");
    // An agent may leave one part blank when the other is given, and the blank part is stored as
    // an empty string.
    EXPECT_EQ(one.agents[0].contentsRegex, "");
    EXPECT_EQ(one.agents[1].nameRegex, "");
    EXPECT_EQ(one.agents[1].contentsRegex, "payload");
    const auto& two = malware.families[1];
    EXPECT_TRUE(two.type.empty());
    ASSERT_EQ(two.paths.size(), 2u);
    // A size of 0 is kept as a present value, not as a missing one.
    EXPECT_EQ(two.paths[0].maxSize, std::optional<int64_t>(0));
    EXPECT_TRUE(two.paths[0].nameRegex.empty());
    EXPECT_EQ(two.paths[1].nameRegex, "p-[0-9]+");
    EXPECT_EQ(two.paths[1].contentsRegex, "MARK");
    EXPECT_EQ(two.paths[1].maxSize, std::optional<int64_t>(4096));
    EXPECT_EQ(two.paths[1].hash.size(), 64u);
}

TEST(BVRuleSource, MalwareMistakesAreErrors) {
    // The header has a blank link part. It is put in front of most cases so that the fault lies in
    // the line after it.
    const std::string family = "malware: T | virus | \n";
    // Besides a hash outside a family and a header without bars, each case breaks one line. The
    // faults are a missing reason, a short or non-hex digest, a size that is not a number, a regex
    // that does not compile, an agent with neither part or with no bar, a file with no path, a
    // size that is not a number, and a short file digest.
    const std::string bad[] = {
        "hash 275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f 68 -- outside a family\n",
        family + "hash 275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f 68\n",
        family + "hash 275a021bbfb 68 -- short digest\n",
        family + "hash 275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0g 68 -- not hex\n",
        family + "hash 275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f * -- no size\n",
        family + "extension [unclosed -- does not compile\n",
        family + "agent  |  -- neither part\n",
        family + "agent only-a-name -- no bar\n",
        family + "file  | a | b | 1 |  -- no path\n",
        family + "file ~/x | a | b | big |  -- size not a number\n",
        family + "file ~/x | a | b | 1 | abc -- short digest\n",
        "malware: no parts\n",
    };
    for (const auto& text : bad) {
        std::vector<BVRuleRecord> rules;
        BVMalwareSource malware;
        BVError error;
        EXPECT_FALSE(BVRuleSource::parseRules(text, "bad.rules", rules, &error, &malware)) << text;
        EXPECT_EQ(error.localizedDescription().rfind("bad.rules:", 0), 0u) << error.localizedDescription();
    }
    // Where no malware tables are written, the statements are refused.
    std::vector<BVRuleRecord> rules;
    BVError error;
    EXPECT_FALSE(BVRuleSource::parseRules(family, "bad.rules", rules, &error));
}

TEST(BVRuleSource, StatementsCarryTheirTextInAdditionalInfo) {
    // A statement's text is the run of lines starting with a bar, and a comment line among them is
    // skipped. The last statement ends with the file.
    const char* text =
        "type: stored-statement\n"
        "app: Firefox | org.mozilla.firefox\n"
        "statement PrivacyFirefoxCookiesQuery -- the cookies\n"
        "|   SELECT id, host\n"
        "# a comment inside does not end it\n"
        "| FROM moz_cookies\n"
        "statement Last -- at the end of the file\n"
        "| DELETE FROM t WHERE id IN (%1$@)\n";
    std::vector<BVRuleRecord> rules;
    BVError error;
    ASSERT_TRUE(BVRuleSource::parseRules(text, "p.rules", rules, &error)) << error.localizedDescription();
    ASSERT_EQ(rules.size(), 2u);
    // stored-statement rules have item type 11 and keep the key word as their value.
    EXPECT_EQ(rules[0].itemType, 11);
    EXPECT_EQ(rules[0].value, "PrivacyFirefoxCookiesQuery");
    EXPECT_EQ(rules[0].bundleID, "org.mozilla.firefox");
    ASSERT_TRUE(rules[0].additionalInfo);
    // Each text line loses its bar and leading spaces, and the lines are joined with a newline and
    // nothing after the last one.
    EXPECT_EQ((*rules[0].additionalInfo)["BVPrivacyQueryFormat"].stringValue(), "SELECT id, host\nFROM moz_cookies");
    ASSERT_TRUE(rules[1].additionalInfo);
    // The text is stored as given, and the %1$@ placeholder is left unfilled.
    EXPECT_EQ((*rules[1].additionalInfo)["BVPrivacyQueryFormat"].stringValue(), "DELETE FROM t WHERE id IN (%1$@)");
}

// Structure rules: what a rule may say, and the rules that could offer a profile's data or its
// settings instead of a cache, which never compile.
TEST(BVRuleSource, StructureRulesCarryTheirReasonAndRefuseData) {
    // A structure rule and whether parseRules should accept it.
    struct Case {
        const char* rule;
        bool accepted;
    } cases[] = {
        {"~/.config/(*)/* | Preferences | GPUCache, Storage/ext/*/def/GPUCache", true},
        {"~/.kde* | | cache-*", true},
        {"listed in ~/.thunderbird/profiles.ini | | cache2, netpredictions.sqlite", true},
        {"~/.{application} | | cache", true},
        {"~/.config/* | Preferences | *", false},                    // every folder of the profile
        {"~/.config/* | Preferences | Local Storage", false},        // the sites' stored data
        {"~/.config/* | Preferences | IndexedDB", false},
        {"~/.config/* | Preferences | Cookies", false},
        {"~/.config/* | Preferences | Default/Preferences", false},  // the settings themselves
        {"~/.config/* | Preferences | ..", false},                   // the profile's own folder
        {"~/.config/* | Preferences | GPUCache/../..", false},
        {"~/.config/* | Preferences | .", false},
        {"~/.config/x | Preferences | GPUCache", false},  // no wildcard and no group named
        {"/etc/* | Preferences | GPUCache", false},       // outside the home
        {"~/.config/(*)/(*) | Preferences | GPUCache", false},
        {"listed in ~/.mozilla/*/profiles.ini | | cache2", false},
        {"~/.config/* | Pref* | GPUCache", false},
        {"~/.config/* | Preferences", false},
    };
    for (const auto& c : cases) {
        std::vector<BVRuleRecord> rules;
        BVError error;
        // The structure is the third line of a cache-structure section, so a refusal must name
        // s.rules:3.
        std::string text = std::string("type: cache-structure\nscanner: 10\nstructure ") + c.rule + " -- a cache\n";
        EXPECT_EQ(BVRuleSource::parseRules(text, "s.rules", rules, &error), c.accepted) << c.rule;
        if (!c.accepted) {
            EXPECT_NE(error.localizedDescription().find("s.rules:3"), std::string::npos) << error.localizedDescription();
            continue;
        }
        ASSERT_EQ(rules.size(), 1u);
        // cache-structure rules have item type 12.
        EXPECT_EQ(rules[0].itemType, 12);
        // The value is the rule text up to " -- ", with its bars and spaces kept, and the reason
        // goes into additional info.
        EXPECT_EQ(rules[0].value, c.rule);
        ASSERT_TRUE(rules[0].additionalInfo);
        EXPECT_EQ((*rules[0].additionalInfo)["BVCacheStructureReason"].stringValue(), "a cache");
    }
    // A structure needs its own section and a reason; the section holds nothing else.
    std::vector<BVRuleRecord> rules;
    // These calls pass no error pointer. The first fails because the structure sits in another
    // section, the second because it has no reason, and the third because the section holds a path
    // rule.
    EXPECT_FALSE(BVRuleSource::parseRules("type: deep-search\nstructure ~/.kde* | | cache-* -- why\n", "s.rules", rules, nullptr));
    EXPECT_FALSE(BVRuleSource::parseRules("type: cache-structure\nstructure ~/.kde* | | cache-*\n", "s.rules", rules, nullptr));
    EXPECT_FALSE(BVRuleSource::parseRules("type: cache-structure\npath ~/.kde -- why\n", "s.rules", rules, nullptr));
}
