/*
 * Turns scan outcomes, include and exclude globs, and kept paths into the entities a clean
 * removes, and reports the rules that named nothing. `select` walks each entity tree, carrying the
 * include and exclude decisions of ancestors down to the leaves. It picks leaves, and collapses a
 * parent to itself when every leaf below it was picked. Each `Matcher` records, in a mutable set,
 * the index of every glob that matched anything during the walk. `BVSelectEntities` reads those
 * sets afterwards, so the walk must finish before the unmatched report is built. `BVUntickedPaths`
 * walks the other way for the review window, finding the largest subtrees that hold nothing
 * chosen.
 */
#include "App/BVCleanSelection.h"

#include <fnmatch.h>

#include <algorithm>
#include <set>

#include "App/BVResultPrinter.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/FileSystem/BVKeepRule.h"
#include "ScanningService/CoreScanning/BVFileModel.h"
#include "ScanningService/CoreScanning/BVScanResult.h"

namespace {

// The text a rule is matched against, then the folders above it when it is a path.
std::vector<std::string> matchedTexts(const std::string& text) {
    // Example: "/a/b/c" gives "/a/b/c", "/", "/a" and "/a/b" (slashes found at 2 and 4). A value
    // that is not an absolute path is matched only as itself.
    std::vector<std::string> texts{text};
    if (text.empty() || text[0] != '/') return texts;
    texts.push_back("/");
    for (size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
        texts.push_back(text.substr(0, slash));
    return texts;
}

struct Matcher {
    std::vector<std::string> globs;  // normal form
    mutable std::set<size_t> matched;

    // True when a glob matches `text` or a folder above it.
    bool matches(const std::vector<std::string>& texts) const {
        bool any = false;
        // Every glob is tried rather than stopping at the first hit, so each matching glob is
        // recorded; for one glob, the first matching text is enough.
        for (size_t i = 0; i < globs.size(); ++i)
            for (const auto& t : texts)
                if (::fnmatch(globs[i].c_str(), t.c_str(), 0) == 0) {
                    matched.insert(i), any = true;
                    break;
                }
        return any;
    }
};

struct Rules {
    Matcher include, exclude;
    BVKeptPaths kept{{}};
    bool usePreselection = true;
};

struct Selection {
    std::vector<BVEntityPtr> units;
    bool complete = true;  // every entity below was selected
};

// A group that holds nothing has nothing to remove (an empty trash's group, say), unless it
// removes a folder of its own.
bool holdsNothing(const BVEntityPtr& e) {
    auto tree = std::dynamic_pointer_cast<BVTreeEntity>(e);
    return tree && tree->children().empty() && !tree->removesItsOwnFolder();
}

Selection select(const BVEntityPtr& e, bool included, bool excluded, const Rules& rules) {
    // An entity that is not a file (a site's cookies, a network) is matched by the value it shows.
    std::string path = BVResultPrinter::entityPath(e);
    // Without a path, the text matched is the value's description, which `matchedTexts` leaves as
    // a single text.
    auto texts = matchedTexts(path.empty() ? e->value()->description() : path);
    // The match runs before the `||`, so a glob is recorded as matched even when an ancestor
    // already decided the flag.
    included = rules.include.matches(texts) || included;
    // The kept paths apply only to entities with a path.
    excluded = rules.exclude.matches(texts) || excluded || (!path.empty() && rules.kept.covers(path));
    auto tree = std::dynamic_pointer_cast<BVTreeEntity>(e);
    auto children = tree ? tree->children() : std::vector<BVEntityPtr>{};
    if (children.empty()) {
        // Either form of autoselection counts as preselected.
        bool preselected = rules.usePreselection && (e->autoselected() || e->autoselectedSize() > 0);
        // Exclusion wins over inclusion and preselection.
        bool selected = !excluded && (preselected || included) && !holdsNothing(e);
        // An unselected leaf marks the parent incomplete, so the parent cannot collapse to itself.
        return selected ? Selection{{e}, true} : Selection{{}, false};
    }
    Selection out;
    for (const auto& c : children) {
        auto part = select(c, included, excluded, rules);
        out.complete = out.complete && part.complete;
        out.units.insert(out.units.end(), part.units.begin(), part.units.end());
    }
    // Example: a group whose two children are both selected yields just the group; if one child is
    // excluded, only the other child is yielded.
    if (out.complete) out.units = {e};
    return out;
}

std::vector<BVEntityPtr> selectAll(const std::vector<BVTaskOutcomeRecord>& outcomes, const Rules& rules) {
    std::vector<BVEntityPtr> units;
    for (const auto& o : outcomes) {
        // Outcomes without a result, and results without items, contribute nothing.
        if (!o.result) continue;
        for (const auto& item : o.result->items().value_or(std::vector<BVEntityPtr>{})) {
            auto part = select(item, false, false, rules);
            units.insert(units.end(), part.units.begin(), part.units.end());
        }
    }
    return units;
}

// Collects the paths of the largest subtrees of `e` that hold nothing chosen; answers whether
// `e` holds something chosen.
bool collectUnticked(const BVEntityPtr& e, const std::set<const BVEntity*>& chosen, const std::vector<std::string>& roots,
                     std::vector<std::string>& out) {
    // A chosen entity holds something chosen and adds no paths of its own.
    if (chosen.count(e.get())) return true;
    std::vector<std::string> below;
    bool holds = false;
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(e))
        for (const auto& c : tree->children()) holds = collectUnticked(c, chosen, roots, below) || holds;
    std::string path = BVResultPrinter::entityPath(e);
    // A subtree with nothing chosen is replaced by its own path, unless it has no path or is a
    // protected root, in which case its members' paths stand.
    if (!holds && !path.empty() && std::find(roots.begin(), roots.end(), path) == roots.end()) below = {path};
    out.insert(out.end(), below.begin(), below.end());
    return holds;
}

// Every path a chosen entity stands for, its members' too.
void collectPaths(const BVEntityPtr& e, std::vector<std::string>& out) {
    std::string path = BVResultPrinter::entityPath(e);
    if (!path.empty()) out.push_back(path);
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(e))
        for (const auto& c : tree->children()) collectPaths(c, out);
}

}  // namespace

std::string BVNormalizedPattern(const std::string& glob, const BVPaths& paths) {
    std::string expanded = paths.expandTilde(glob);
    // When normalisation fails, the tilde-expanded text is used as it is.
    if (auto normal = BVFileIO::lexicallyNormalPath(expanded)) return *normal;
    return expanded;
}

BVCleanSelection BVSelectEntities(const std::vector<BVTaskOutcomeRecord>& outcomes, const BVCleanSelectionRules& given,
                                  const BVPaths& paths) {
    Rules rules;
    for (const auto& g : given.include) rules.include.globs.push_back(BVNormalizedPattern(g, paths));
    for (const auto& g : given.exclude) rules.exclude.globs.push_back(BVNormalizedPattern(g, paths));
    rules.kept = BVKeptPaths(given.kept);
    rules.usePreselection = given.usePreselection;
    BVCleanSelection selection;
    selection.entities = selectAll(outcomes, rules);
    std::vector<std::string> chosen;
    // The chosen paths include every member's path, so an exclude inside a chosen group's member
    // is found.
    for (const auto& e : selection.entities) collectPaths(e, chosen);
    const auto& include = rules.include;
    const auto& exclude = rules.exclude;
    for (size_t i = 0; i < include.globs.size(); ++i)
        if (!include.matched.count(i)) selection.unmatchedIncludes.push_back(given.include[i]);
    for (size_t i = 0; i < exclude.globs.size(); ++i) {
        // Inside a chosen item: kept there while the rest of it goes (also when the exclude
        // dropped entities elsewhere).
        BVKeepRule one = BVKeepRule::isPattern(exclude.globs[i]) ? BVKeepRule({}, {exclude.globs[i]}) : BVKeepRule({exclude.globs[i]}, {});
        bool inside = false;
        for (const auto& p : chosen) inside = inside || one.mayHoldKept(p);
        if (inside) selection.excludesInside.push_back(exclude.globs[i]);
        else if (!exclude.matched.count(i)) selection.unmatchedExcludes.push_back(given.exclude[i]);
    }
    return selection;
}

std::vector<BVEntityPtr> BVPreselectedEntities(const std::vector<BVTaskOutcomeRecord>& outcomes, bool usePreselection,
                                               const std::vector<std::string>& kept) {
    Rules rules;
    rules.kept = BVKeptPaths(kept);
    rules.usePreselection = usePreselection;
    return selectAll(outcomes, rules);
}

bool BVKeptPaths::covers(const std::string& path) const {
    // With no kept paths, the folder texts are not built at all.
    if (paths_.empty()) return false;
    for (const auto& folder : matchedTexts(path))
        if (paths_.count(folder)) return true;
    return false;
}

std::vector<std::string> BVUntickedPaths(const std::vector<BVEntityPtr>& items, const std::vector<BVEntityPtr>& chosen,
                                         const BVPaths& paths) {
    std::set<const BVEntity*> ticked;
    std::vector<std::string> chosenPaths;
    for (const auto& e : chosen) {
        ticked.insert(e.get());
        collectPaths(e, chosenPaths);
    }
    std::vector<std::string> unticked;
    // Protected roots are passed in so a row standing for one is never reported as unticked.
    for (const auto& item : items) collectUnticked(item, ticked, paths.protectedRoots(), unticked);
    // Only what lies inside a chosen path or holds one can change a clean of them.
    BVKeptPaths inChosen(chosenPaths);
    std::unordered_set<std::string> untickedSet(unticked.begin(), unticked.end()), added;
    std::vector<std::string> out;
    for (const auto& u : unticked)
        if (inChosen.covers(u) && added.insert(u).second) out.push_back(u);
    for (const auto& c : chosenPaths)
        for (const auto& folder : matchedTexts(c))
            if (untickedSet.count(folder) && added.insert(folder).second) out.push_back(folder);
    return out;
}
