// Build step: turns the rule sources of KnowledgeBase/Data into the encrypted "info.brkkb".
// Usage: brenvik-kbgen OUTPUT VERSION-FILE TYPES-FILE RULES-FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "Foundation/Core/BVFileIO.h"
#include "KnowledgeBase/BVKnowledgeBaseBuilder.h"

namespace {
// Prints the failure; answers the tool's exit status for it.
int failed(const BVError& error) {
    // Writes the failure's description to standard error and answers exit status 1, which sets
    // read, parse and build failures apart from the usage error's status 2.
    std::fprintf(stderr, "brenvik-kbgen: %s\n", error.localizedDescription().c_str());
    return 1;
}

// Reads the whole file into `text`; the 16 MiB cap goes to BVFileIO::readFile, and on failure the
// reason is left in `error` for failed().
bool readText(const std::string& path, std::string& text, BVError* error) {
    return BVFileIO::readFile(path, text, 16u * 1024 * 1024, error);
}
}  // namespace

int main(int argc, char** argv) {
    // Output, version file and types file are required, and rule files may number zero, since the
    // loop below starts at the fourth argument and runs while i < argc.
    if (argc < 4) {
        std::fprintf(stderr, "usage: brenvik-kbgen OUTPUT VERSION-FILE TYPES-FILE RULES-FILE...\n");
        return 2;
    }
    std::string versionText, typesText;
    BVError error;
    if (!readText(argv[2], versionText, &error) || !readText(argv[3], typesText, &error)) return failed(error);
    // Only the first line counts as the version, without its line ending: "3.2\r\nnotes" gives
    // "3.2". A file that begins with a line break gives an empty version, which is rejected below.
    std::string version = versionText.substr(0, versionText.find_first_of("\r\n"));
    std::vector<BVTypeRecord> types;
    if (version.empty()) {
        std::fprintf(stderr, "brenvik-kbgen: the version file is empty\n");
        return 1;
    }
    // The source name passed on is only the file's last path component, not the full path.
    if (!BVRuleSource::parseTypes(typesText, BVFileIO::lastPathComponent(argv[3]), types, &error)) return failed(error);
    std::vector<BVRuleRecord> rules;
    BVMalwareSource malware;
    // Rules from every rule file build up in one vector, and malware families build up in one
    // `malware` object; the first file that fails to read or parse stops the build.
    for (int i = 4; i < argc; ++i) {
        std::string text;
        if (!readText(argv[i], text, &error)) return failed(error);
        if (!BVRuleSource::parseRules(text, BVFileIO::lastPathComponent(argv[i]), rules, &error, &malware))
            return failed(error);
    }
    if (!BVKnowledgeBaseBuilder::build(argv[1], version, types, rules, &error, {}, malware)) return failed(error);
    std::printf("brenvik-kbgen: %zu rules, %zu malware families, version %s\n", rules.size(), malware.families.size(),
                version.c_str());
    return 0;
}
