/*
 * Edits one module's ignore list through a knowledge-base wrapper bound to the module's scanner
 * identifier and that identifier's default scope. storedValue turns input into the form the list
 * keeps, and contains, add and remove compare exact stored strings, so callers normalise first.
 * Paths are expanded from "~", normalised lexically and written back under "~"; regular
 * expressions pass unchanged. Listing shows each entry's stored display texts, or a description
 * built now from the value and the module's normalised scanner set; add stores that description
 * with the new entry. The editor keeps a pointer to the paths object, which must outlive it.
 */
#include "App/BVIgnoreListEditor.h"

#include "Foundation/Core/BVFileIO.h"
#include "KnowledgeBase/BVIgnoreListItem.h"

namespace {

// The entry as the module's ignore list describes it, from the value and the module's scanners.
BVIgnoreListItemPtr describe(const BVIgnoreItemInfo& item, const BVScannerSet& scanners, const BVIgnoreListContext& context) {
    // The base info of the value gets the module's scanners added, so the description can depend
    // on which scanners own the list.
    BVDictionary info = item.makeBaseInfo();
    info[BVItemInfoScannersKey] = BVScannerSetValue(scanners);
    auto described = BVIgnoreListItem::ignoreListItemWithInfo(info, context);
    // The typed lookup can yield nothing; the plain item is the fallback, so callers can always
    // dereference the result.
    return described ? described : BVIgnoreListItem::plainIgnoreListItemWithInfo(info, context);
}

// Title and subtitle as shown: the stored display information, else a description made now.
std::pair<std::string, std::string> displayTexts(const BVIgnoreItemInfo& item, const BVScannerSet& scanners,
                                                 const BVIgnoreListContext& context) {
    // Without user info an empty value is searched, so both stored texts are missing and a
    // description is built.
    BVValue stored = item.userInfo() ? BVValue(*item.userInfo()) : BVValue();
    auto title = BVIgnoreListMigrationTextInfo::fromDictionary(stored[BVIgnoreDisplayNameInfoKey]);
    auto subtitle = BVIgnoreListMigrationTextInfo::fromDictionary(stored[BVIgnoreDisplayDescriptionInfoKey]);
    // A description is built only when no title is stored; a stored subtitle is kept even then,
    // and with a stored title a missing subtitle stays empty.
    if (!title) {
        auto described = describe(item, scanners, context);
        title = described->titleInfo();
        if (!subtitle) subtitle = described->subtitleInfo();
    }
    // Missing texts fall back to the raw value as title and an empty subtitle.
    return {title ? title->displayText() : item.item(), subtitle ? subtitle->displayText() : std::string()};
}

}  // namespace

// Only modules with a scanner identifier are listed, in registry order; forModule accepts exactly
// these.
std::vector<std::string> BVIgnoreListEditor::modulesWithLists(const BVModuleRegistry& registry) {
    std::vector<std::string> names;
    for (const auto& module : registry.modules())
        if (module.scannerIdentifier) names.push_back(module.name);
    return names;
}

std::optional<BVIgnoreListEditor> BVIgnoreListEditor::forModule(const BVModule& module, BVKnowledgeBasePtr knowledgeBase,
                                                                const BVPaths& paths) {
    if (!module.scannerIdentifier) return std::nullopt;
    return BVIgnoreListEditor(std::move(knowledgeBase), *module.scannerIdentifier, paths);
}

// handle_ is built from knowledgeBase_, not the parameter: members start in declaration order, so
// knowledgeBase_ already holds the pointer while the parameter has been moved from.
BVIgnoreListEditor::BVIgnoreListEditor(BVKnowledgeBasePtr knowledgeBase, BVScannerIdentifier identifier, const BVPaths& paths)
    : knowledgeBase_(std::move(knowledgeBase)), identifier_(identifier), paths_(&paths),
      handle_(std::make_shared<BVKnowledgeBaseWrapper>(knowledgeBase_, identifier,
                                                       BVScannerIdentifiers::defaultScopeByIdentifier(identifier))) {}

std::string BVIgnoreListEditor::storedValue(const std::string& value, bool isRegex) const {
    if (isRegex) return value;
    // For example "~/Documents/../Desktop" expands, normalises to the home's Desktop folder and is
    // stored as "~/Desktop".
    if (auto normal = BVFileIO::lexicallyNormalPath(paths_->expandTilde(value))) return paths_->abbreviateHome(*normal);
    // When normalisation gives nothing, only trailing slashes go: "a//" becomes "a", while a lone
    // "/" is kept by the size check.
    std::string trimmed = value;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

bool BVIgnoreListEditor::isInScannedPlaces(const std::string& storedPath) const {
    std::string path = paths_->expandTilde(storedPath);
    auto inside = [&](const std::string& folder) {
        // The "/" suffix keeps "/Users/ann2" from counting as inside "/Users/ann"; an empty folder
        // or "/" is skipped because it would contain every path.
        return !folder.empty() && folder != "/" && (path == folder || path.rfind(folder + "/", 0) == 0);
    };
    // The home is tried first, then the layout's named folders, then the volume folders; the first
    // match ends the search.
    if (inside(paths_->home())) return true;
    for (const auto& [name, folder] : paths_->allFolders())
        if (inside(folder)) return true;
    for (const auto& folder : paths_->volumeFolders())
        if (inside(folder)) return true;
    return false;
}

std::vector<BVIgnoreEntry> BVIgnoreListEditor::entries() {
    // The scanner set and the context are made once per listing, not once per entry.
    BVScannerSet scanners = BVScannerIdentifiers::normalize(identifier_);
    BVIgnoreListContext context = knowledgeBase_->ignoreListContext();
    std::vector<BVIgnoreEntry> entries;
    for (const auto& item : handle_->fetchIgnoreItems()) {
        auto [title, subtitle] = displayTexts(*item, scanners, context);
        entries.push_back({item->item(), item->isItemRegex(), title, subtitle});
    }
    return entries;
}

// A linear pass over a fresh fetch with exact string equality, so "~/a" and an expanded home path
// do not match each other.
bool BVIgnoreListEditor::contains(const std::string& storedValue) {
    for (const auto& item : handle_->fetchIgnoreItems())
        if (item->item() == storedValue) return true;
    return false;
}

BVIgnoreListEditor::Outcome BVIgnoreListEditor::add(const std::string& storedValue, bool isRegex) {
    // A duplicate returns before anything is written.
    if (contains(storedValue)) return Outcome::AlreadyListed;
    BVIgnoreItemInfo plain(storedValue, isRegex);
    // The value is described as a plain entry first; that description becomes the display info
    // stored with the entry, which later listings read instead of describing again.
    BVDictionary display = BVKnowledgeBase::additionalInfoFromIgnoreListItem(
        *describe(plain, BVScannerIdentifiers::normalize(identifier_), knowledgeBase_->ignoreListContext()));
    return handle_->createIgnoreItemWithInfo(BVIgnoreItemInfo(storedValue, isRegex, display)) ? Outcome::Added : Outcome::Failed;
}

// No presence check is made here; runIgnore calls contains first so it can report a missing value
// on its own.
bool BVIgnoreListEditor::remove(const std::string& storedValue) { return handle_->removeIgnoreItem(storedValue); }
