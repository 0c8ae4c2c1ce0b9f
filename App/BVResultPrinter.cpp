/*
 * Turns a module scan into either a JSON document or an indented text listing, marking which
 * entities a clean without globs would take. Taken holds the entities taken whole, and everything
 * below one of them is taken too. The walks therefore pass an inside flag down the tree instead of
 * storing descendants. entityDocument builds the recursive JSON and adds up taken bytes on the way
 * back up. EntityPrinter walks the same tree for text, with a depth limit and a per-level limit.
 * scanJSON, selectedSize and appendScan each build Taken from the scan's chosen list or, when it
 * is absent, from its preselection.
 */
#include "App/BVResultPrinter.h"

#include <unordered_set>

#include "App/BVCleanSelection.h"
#include "App/BVSortOrder.h"
#include "ScanningService/CoreScanning/BVDisplayNamedEntity.h"
#include "App/BVTerminalText.h"
#include "ScanningService/CoreScanning/BVEntityDetails.h"
#include "ScanningService/CoreScanning/BVScanResult.h"
#include "ScanningService/CoreScanning/BVTreeEntity.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"

namespace {

// Only tree entities have children; any other entity is treated as a leaf.
std::vector<BVEntityPtr> childrenOf(const BVEntityPtr& e) {
    if (auto tree = std::dynamic_pointer_cast<BVTreeEntity>(e)) return tree->children();
    return {};
}

// What a clean without globs takes: these entities whole, with everything below them.
struct Taken {
    std::unordered_set<const BVEntity*> units;

    // Membership is by object address, so two distinct objects with equal values are counted
    // separately.
    static Taken of(const std::vector<BVEntityPtr>& chosen) {
        Taken taken;
        for (const auto& e : chosen) taken.units.insert(e.get());
        return taken;
    }
    static Taken of(const BVModuleScan& scan) {
        // A chosen list, even an empty one, wins over the preselection. Only an absent list falls
        // back to it.
        return of(scan.chosen ? *scan.chosen : BVPreselectedEntities(scan.outcomes, !scan.ownFiles, {}));
    }
    // What the rules alone would take: the preselection, whoever the files are and whatever
    // the ignore list says.
    static Taken suggestedBy(const BVModuleScan& scan) { return of(BVPreselectedEntities(scan.outcomes, true, {})); }
    // inside means an ancestor is already taken whole, which makes e taken whatever the set holds.
    bool whole(const BVEntityPtr& e, bool inside) const { return inside || units.count(e.get()); }
    // The bytes of `e` a clean takes.
    uint64_t size(const BVEntityPtr& e, bool inside) const {
        // Example: a folder not in the set, holding a taken file of 30 bytes, a taken file of 20
        // and an untaken one of 50, counts 50. If the folder itself is in the set, it counts its
        // own size instead.
        if (whole(e, inside)) return e->size();
        uint64_t total = 0;
        for (const auto& c : childrenOf(e)) total += size(c, false);
        return total;
    }
};

// The entity's document, with "autoselected" and "autoselectedSize" saying what a clean takes
// and "suggested" what the rules would preselect. Without `taken`, all of it is taken (and
// suggested).
BVValue entityDocument(const BVEntityPtr& entity, const Taken* taken, const Taken* suggestion, bool inside, bool suggested,
                       uint64_t& takenSize) {
    // inside and suggested arrive as the parent's state and are replaced by this entity's own. A
    // null Taken or suggestion makes everything true, which is how entityJSON marks a lone entity.
    inside = !taken || taken->whole(entity, inside);
    suggested = !suggestion || suggestion->whole(entity, suggested);
    BVArray children;
    uint64_t childrenTaken = 0;
    for (const auto& c : childrenOf(entity)) {
        uint64_t child = 0;
        children.push_back(entityDocument(c, taken, suggestion, inside, suggested, child));
        childrenTaken += child;
    }
    // A taken entity reports its own size(), not the sum of its children. An untaken one reports
    // only what its children contribute, and the caller receives this through takenSize.
    takenSize = inside ? entity->size() : childrenTaken;
    // An empty path becomes a null JSON value rather than an empty string.
    std::string path = BVResultPrinter::entityPath(entity);
    BVDictionary out{{"class", BVValue(std::string(entity->className()))},
                     {"value", BVValue(entity->value()->description())},
                     {"path", path.empty() ? BVValue() : BVValue(path)},
                     {"size", BVValue(entity->size())},
                     {"autoselected", BVValue(inside)},
                     {"autoselectedSize", BVValue(takenSize)},
                     {"suggested", BVValue(suggested)},
                     {"children", BVValue(std::move(children))}};
    // Only entities implementing BVEntityDetails get a "details" key; the others have no such key.
    if (auto details = dynamic_cast<const BVEntityDetails*>(entity.get())) out["details"] = BVValue(details->details());
    return BVValue(std::move(out));
}

// Gives [x] for an entity taken whole, [-] when only something below it is taken, and [ ] when
// nothing is. It ignores taken ancestors, and printEntity checks those itself.
std::string marker(const BVEntityPtr& e, const Taken& taken, const BVOutputStyle& style) {
    if (taken.whole(e, false)) return style.ticked("[x]");
    return taken.size(e, false) > 0 ? "[-]" : "[ ]";
}

std::string indent(int level) { return std::string(size_t(2 * level), ' '); }

struct EntityPrinter {
    BVListing& listing;
    const BVPaths& paths;
    const BVResultPrinter::TreeOptions& options;
    const BVOutputStyle& style;
    const Taken& taken;

    // Entities of one level: the first childrenPerNode in the chosen order, then one line for the rest.
    void printLevel(const std::vector<BVEntityPtr>& entities, int level, bool inside) {
        auto sorted = BVSorted(entities, options.sort, paths);
        // childrenPerNode caps the rows per level, and the rest becomes one row whose size is the
        // sum of the hidden entities. With the default cap of 50, 60 entities print 50 rows and
        // "... and 10 more".
        size_t shown = std::min(sorted.size(), options.childrenPerNode);
        for (size_t i = 0; i < shown; ++i) printEntity(sorted[i], level, inside);
        if (shown < sorted.size()) {
            uint64_t rest = 0;
            for (size_t i = shown; i < sorted.size(); ++i) rest += sorted[i]->size();
            listing.addRow(rest, indent(level) + "... and " + std::to_string(sorted.size() - shown) + " more");
        }
    }

    void printEntity(const BVEntityPtr& e, int level, bool inside) {
        // An entity under a taken ancestor is shown as [x] even if it is not in the set itself.
        inside = taken.whole(e, inside);
        std::string mark = inside ? style.ticked("[x]") : marker(e, taken, style);
        std::string text = indent(level) + mark + " " + BVResultPrinter::displayValue(e, paths);
        if (auto details = dynamic_cast<const BVEntityDetails*>(e.get())) text += "  " + BVTerminalText(details->detailsText());
        listing.addRow(e->size(), text);
        auto kids = childrenOf(e);
        if (kids.empty()) return;
        // At the depth limit the children are counted, not listed. appendScan starts at level 1,
        // so depth 2 lists two entity levels below each task.
        if (level >= options.depth) {
            // A row with nullopt as its size leaves the size column blank.
            listing.addRow(std::nullopt, indent(level + 2) + "(" + BVCountOf(kids.size(), "item") + ")");
            return;
        }
        printLevel(kids, level + 1, inside);
    }
};

// The bytes a clean takes of one task's items.
uint64_t takenSize(const std::vector<BVEntityPtr>& items, const Taken& taken) {
    uint64_t total = 0;
    for (const auto& e : items) total += taken.size(e, false);
    return total;
}

}  // namespace

namespace BVResultPrinter {

std::string entityPath(const BVEntityPtr& entity) {
    // Only an entity that can be represented as a URL and has a file URL gets a path. Everything
    // else gets an empty string, which callers read as having no path.
    if (auto u = dynamic_cast<const BVURLRepresentableModel*>(entity.get()))
        if (auto url = u->fileURL()) return url->path();
    return {};
}

std::string displayValue(const BVEntityPtr& entity, const BVPaths& paths) {
    std::string path = entityPath(entity);
    // The order of preference is the path with the home abbreviated, then a display name, then the
    // value's description. Each is passed through BVTerminalText.
    if (!path.empty()) return BVTerminalText(paths.abbreviateHome(path));
    if (auto named = dynamic_cast<const BVDisplayNamedEntity*>(entity.get())) return BVTerminalText(named->displayName());
    return BVTerminalText(entity->value()->description());
}

BVValue errorJSON(const BVError& error) {
    return BVValue(BVDictionary{{"domain", BVValue(error.domain())},
                                {"code", BVValue(error.code())},
                                {"description", BVValue(error.localizedDescription())}});
}

BVValue entityJSON(const BVEntityPtr& entity) {
    uint64_t size = 0;
    // With no Taken and inside set to true, the whole tree is marked autoselected and suggested;
    // the computed size is not used.
    return entityDocument(entity, nullptr, nullptr, true, true, size);
}

BVValue scanJSON(const BVModuleScan& scan) {
    // taken follows the chosen list or the preselection, while suggestion is always the rules'
    // preselection. JSON for own-files modules therefore still says what the rules would pick.
    Taken taken = Taken::of(scan), suggestion = Taken::suggestedBy(scan);
    BVArray results;
    for (const auto& o : scan.outcomes) {
        BVArray items;
        uint64_t size = 0, selected = 0;
        BVValue error;
        // A task without a result keeps size 0, no items and a null error.
        if (o.result) {
            if (auto list = o.result->items())
                for (const auto& e : *list) {
                    uint64_t bytes = 0;
                    items.push_back(entityDocument(e, &taken, &suggestion, false, false, bytes));
                    selected += bytes;
                }
            // A result can carry both items and an error, and both are reported.
            if (o.result->error()) error = errorJSON(*o.result->error());
            size = o.result->size();
        }
        // Without a definition, key and displayName both repeat the identifier.
        std::string id = o.task->identifier();
        results.push_back(BVValue(BVDictionary{{"identifier", BVValue(id)},
                                               {"key", BVValue(scan.definition ? scan.definition->taskKey(id) : id)},
                                               {"displayName", BVValue(scan.definition ? scan.definition->taskDisplayName(id) : id)},
                                               {"size", BVValue(size)},
                                               {"selectedSize", BVValue(selected)},
                                               {"error", error},
                                               {"items", BVValue(std::move(items))}}));
    }
    BVDictionary document{{"module", BVValue(scan.module)},
                          {"displayName", BVValue(scan.displayName)},
                          {"results", BVValue(std::move(results))}};
    // A scan stopped by the user: the tasks that had finished, the others without results.
    if (scan.cancelled) document["cancelled"] = BVValue(true);
    return BVValue(std::move(document));
}

// Uses the same measure as selectedSize in scanJSON, summed over all tasks. Absent items count as
// none.
uint64_t selectedSize(const BVModuleScan& scan) {
    Taken taken = Taken::of(scan);
    uint64_t total = 0;
    for (const auto& o : scan.outcomes)
        if (o.result) total += takenSize(o.result->items().value_or(std::vector<BVEntityPtr>{}), taken);
    return total;
}

std::string taskName(const BVModuleScan& scan, const BVScanTaskPtr& task) {
    std::string id = task->identifier();
    return scan.definition ? scan.definition->taskDisplayName(id) : id;
}

void appendScan(BVListing& listing, const BVModuleScan& scan, const BVPaths& paths, const TreeOptions& options,
                const BVOutputStyle& style) {
    // Writes a heading, then a line per task, then a total row. Tasks without a result or without
    // items get a single status row and add nothing to the selection.
    Taken taken = Taken::of(scan);
    uint64_t total = 0, selected = 0;
    listing.addHeading(style.strong(scan.displayName) + " (" + scan.module + ")");
    EntityPrinter printer{listing, paths, options, style, taken};
    for (const auto& o : scan.outcomes) {
        std::string name = taskName(scan, o.task);
        if (!o.result) {
            listing.addRow(std::nullopt, name + ": not run");
            continue;
        }
        total += o.result->size();
        auto items = o.result->items().value_or(std::vector<BVEntityPtr>{});
        // A task that could read only part of what it looks at (one store of a browser locked)
        // says what it could not, then lists what it read.
        if (o.result->error()) {
            listing.addRow(std::nullopt, style.failure(name + ": " + BVTerminalText(o.result->error()->localizedDescription())));
            if (items.empty()) continue;
        } else if (items.empty()) {
            listing.addRow(std::nullopt, name + ": nothing found");
            continue;
        }
        uint64_t taskSelected = takenSize(items, taken);
        selected += taskSelected;
        // For own-files modules the task line leaves out the selected amount, and the total line
        // says "none chosen".
        listing.addRow(o.result->size(), name + (scan.ownFiles ? std::string() : ", " + style.size(taskSelected) + " selected"));
        // Depth 0 lists no entities, only how many there are.
        if (options.depth > 0) printer.printLevel(items, 1, false);
        else listing.addRow(std::nullopt, indent(2) + "(" + BVCountOf(items.size(), "item") + ")");
    }
    listing.addRow(total, "total, " + (scan.ownFiles ? std::string("none chosen") : style.size(selected) + " selected"));
    // The withheld note and the own-files hint appear only when the tasks found something.
    if (!scan.withheld.empty() && total > 0) listing.addHeading("  Nothing is chosen: " + scan.withheld + ".");
    if (scan.ownFiles && total > 0)
        listing.addHeading("  These are your own files, so none is chosen for you. To remove some, name them:\n"
                           "    brenvik clean " + scan.module + " --include GLOB");
}

std::string scanText(const BVModuleScan& scan, const BVPaths& paths, const TreeOptions& options, const BVOutputStyle& style) {
    BVListing listing;
    appendScan(listing, scan, paths, options, style);
    return listing.render(style);
}

}  // namespace BVResultPrinter
