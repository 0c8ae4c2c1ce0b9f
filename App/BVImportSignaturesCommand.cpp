// `brenvik kb import-signatures FILE [--json]`: hash signatures (".hsb" text) into the user's
// override knowledge base (BVMalwareSignatureImport).
#include <CLI/CLI.hpp>
#include <cstdio>

#include "App/BVCommands.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "KnowledgeBase/BVMalwareSignatureImport.h"

namespace {

// Shared through a pointer by both lambdas of the command: the parser fills the fields, and run
// reads them afterwards.
struct ImportOptions {
    std::string file;  // the signatures
    bool json = false;
};

int runImport(const BVCommandContext& c, const ImportOptions& o) {
    std::string text;
    BVError message;
    // The read is capped at 1 << 30 bytes (1 GiB); an unreadable file exits with 2 before the
    // knowledge base is opened.
    if (!BVFileIO::readFile(o.file, text, size_t(1) << 30, &message)) {
        std::fprintf(stderr, "brenvik: cannot read %s: %s\n", o.file.c_str(), message.localizedDescription().c_str());
        return 2;
    }
    auto kb = BVOpenKnowledgeBase(c);
    // BVOpenKnowledgeBase has already printed the paths it tried.
    if (!kb) return 3;
    BVSignatureImportReport report;
    BVError error;
    bool ok = BVMalwareSignatureImport::importSignatures(*kb, text, report, &error);
    // Skipped lines are printed as FILE:LINE before the result is checked, so they appear even
    // when the import as a whole fails.
    for (const auto& problem : report.problems)
        std::fprintf(stderr, "brenvik: %s:%zu: skipped: %s\n", o.file.c_str(), problem.line, problem.reason.c_str());
    if (!ok) {
        std::fprintf(stderr, "brenvik: the signatures were not imported: %s\n", error.localizedDescription().c_str());
        // Status 1 means the file was read but nothing was imported.
        return 1;
    }
    // The JSON and text reports carry the same counts; problems go to stderr in both modes and are
    // repeated in the JSON.
    if (o.json) {
        BVArray problems;
        for (const auto& problem : report.problems)
            problems.push_back(BVValue(BVDictionary{{"line", BVValue(uint64_t(problem.line))}, {"reason", BVValue(problem.reason)}}));
        BVDictionary document{{"file", BVValue(o.file)},
                              {"database", BVValue(report.database)},
                              {"read", BVValue(uint64_t(report.read))},
                              {"added", BVValue(uint64_t(report.added))},
                              {"alreadyPresent", BVValue(uint64_t(report.alreadyPresent))},
                              {"skipped", BVValue(uint64_t(report.skipped))},
                              {"problems", BVValue(std::move(problems))}};
        BVWriteOutput(BVJSONCodec::encode(BVValue(document), 2) + "\n");
    } else {
        BVWriteOutput("Read " + std::to_string(report.read) + " signatures: " + std::to_string(report.added) + " added, " +
                      std::to_string(report.alreadyPresent) + " already present, " + std::to_string(report.skipped) +
                      " skipped.\n  knowledge base: " + c.paths.abbreviateHome(report.database) + "\n");
    }
    return 0;
}

}  // namespace

BVCommand BVImportSignaturesCommand() {
    auto options = std::make_shared<ImportOptions>();
    BVCommand command;
    command.name = "import-signatures";
    command.description = "Add SHA-256 hash signatures (HASH:SIZE:NAME lines) to your knowledge base";
    command.addOptions = [options](CLI::App& sub) {
        // FILE is required, so run never sees an empty path from the command line.
        sub.add_option("FILE", options->file, "The signature file")->required()->type_name("FILE");
        sub.add_flag("-j,--json", options->json, "Print JSON");
    };
    command.run = [options](const BVCommandContext& c) { return runImport(c, *options); };
    return command;
}
