/*
 * Builds a real knowledge base over a fixture home for the System Junk tests, hands out
 * per-scanner wrappers on it, and reduces scan results to plain strings that tests can compare.
 * The constructor sets `base`, which both `handle` and `environment` then read. `environment`
 * builds its services on first use only and keeps them in `env`, so every later call returns that
 * same object, still holding the fixture's knowledge base.
 */
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"

#include <gtest/gtest.h>

#include "ScanningService/CoreScanning/BVEnvironmentServices.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"

BVJunkFixture::BVJunkFixture(const std::vector<BVRuleRecord>& rules, BVLayout layout) {
    // The home is read from the default paths before they are replaced, so only the layout and the
    // root change; the root becomes a folder named root inside the fixture folder.
    kb.paths = std::make_shared<const BVPaths>(layout, kb.paths->home(), kb.folder.folder("root"));
    kb.buildShipped(rules);
    base = kb.makeKnowledgeBase();
}

BVJunkFixture::~BVJunkFixture() = default;

std::shared_ptr<BVKnowledgeBaseWrapper> BVJunkFixture::handle(BVScannerIdentifier scanner) {
    // Each call makes a new wrapper, but all of them sit on the one shared base and the fixture's
    // center, each with its scanner's default scope.
    return std::make_shared<BVKnowledgeBaseWrapper>(base, scanner, BVKnowledgeBaseProvider::defaultScopeByIdentifier(scanner),
                                                    &kb.center);
}

const BVEnvironment& BVJunkFixture::environment() {
    // Built only on the first call; later calls skip this and return the cached environment.
    if (!env) {
        env = BVEnvironmentServices::make(kb.paths);
        env->knowledgeBase = base;
    }
    return *env;
}

std::string BVJunkFixture::file(const std::string& relative, uint64_t bytes) const {
    // The relative path is joined to home/ inside the fixture folder.
    return kb.folder.file("home/" + relative, bytes);
}

std::string BVEntityPath(const BVEntityPtr& entity) {
    // A path comes only from an entity that can be cast to a URL-representable model and has a
    // file URL; every other case falls through to the empty string.
    if (auto representable = std::dynamic_pointer_cast<BVURLRepresentableModel>(entity))
        if (auto url = representable->fileURL()) return url->path();
    return {};
}

std::vector<std::string> BVItemTexts(const BVScanResultPtr& result) {
    std::vector<std::string> texts;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) {
        std::string path = BVEntityPath(item);
        // An empty path falls back to the value's description, so each item adds exactly one text.
        texts.push_back(path.empty() ? item->value()->description() : path);
    }
    return texts;
}

std::vector<std::string> BVGroupSummary(const BVScanResultPtr& result, const std::string& home) {
    std::vector<std::string> summary;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) {
        std::string line = item->value()->description() + ":";
        auto tree = std::dynamic_pointer_cast<BVTreeEntity>(item);
        // An item that is not a tree has no children to list, so its line is just its description
        // and a colon.
        for (const auto& child : tree ? tree->children() : std::vector<BVEntityPtr>{}) {
            std::string path = BVEntityPath(child);
            // The prefix compared is home plus a slash, so with home /h the path /h/a becomes ~/a,
            // while /hx/a and /h itself stay unchanged.
            if (path.compare(0, home.size() + 1, home + "/") == 0) path = "~/" + path.substr(home.size() + 1);
            line += " " + path;
        }
        summary.push_back(line);
    }
    return summary;
}
