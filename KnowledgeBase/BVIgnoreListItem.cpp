/*
 * Turns a stored ignore-list item-info dictionary into a `BVIgnoreListItem` with title, subtitle,
 * icon, path and type for display. A `Describer` reads the value, scanners, stored node info and
 * application info once, and fills a plain description in its constructor. Its describe methods
 * then overwrite parts of that description for particular scanners. `ignoreListItemWithInfo` picks
 * one describe method by the first matching scanner test in a fixed order and answers null when
 * none match. The context supplies installed-application and suite lookups, either of which may be
 * absent.
 */
#include "KnowledgeBase/BVIgnoreListItem.h"

#include <map>

#include "Foundation/Core/BVFileIO.h"

namespace {

using Text = BVIgnoreListMigrationTextInfo;
using Icon = BVIgnoreListMigrationIconInfo;

const std::map<BVScannerIdentifier, const char*>& descriptionKeys() {
    static const std::map<BVScannerIdentifier, const char*> keys{
        {3, "IgnoreList_ItemDescriptionLeftover"},         {6, "IgnoreList_ItemDescriptionBrokenPref"},
        {7, "IgnoreList_ItemDescriptionBrokenLogin"},      {9, "IgnoreList_ItemDescriptionSystemCache"},
        {10, "IgnoreList_ItemDescriptionUserCache"},       {20, "IgnoreList_ItemDescriptioniOSUpdate"},
        {22, "IgnoreList_ItemDescriptioniPhotoSync"},      {26, "IgnoreList_ItemDescriptionSystemLog"},
        {27, "IgnoreList_ItemDescriptionUserLog"},         {36, "IgnoreList_ItemDescriptioniOSBackups"},
        {37, "IgnoreList_ItemDescriptioniTunesDownloads"}, {38, "IgnoreList_ItemDescriptioniOSApps"},
        {39, "IgnoreList_ItemDescriptionOSXLanguage"},     {40, "IgnoreList_ItemDescriptionMailAttachment"},
        {61, "IgnoreList_ItemDescriptionDerivedData"},     {66, "IgnoreList_ItemDescriptioniTunesCache"},
    };
    return keys;
}

bool intersects(const BVScannerSet& scanners, const BVScannerSet& wanted) {
    for (BVScannerIdentifier s : scanners)
        if (wanted.count(s)) return true;
    return false;
}

std::string withoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    // "report.txt" gives "report" and "a.b.c" gives "a.b". ".hidden" stays whole because its only
    // dot is at index 0.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// What the entry's scanner classes know about it: the stored display information, with the
// stored value as the generic value, and the old cache-group name of a "...-CacheGroup" value.
BVDictionary nodeInfoFor(const BVDictionary& itemInfo, const std::string& value) {
    BVDictionary info;
    if (auto it = itemInfo.find(BVItemInfoAdditionalInfoKey); it != itemInfo.end()) info = it->second.dictionaryValue();
    // `emplace` does not overwrite, so a generic value already in the stored display information
    // is kept.
    info.emplace("BVNodeInfoGenericValue", value);
    static const std::string suffix = "-CacheGroup";
    std::string name = BVFileIO::lastPathComponent(value);
    // A value ending "x/Foo-CacheGroup" gives the old group name "Foo". A name that is exactly
    // "-CacheGroup" gives none, since the name must be longer than the suffix.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        info.emplace("BVNodeInfoCacheOldGroupName", name.substr(0, name.size() - suffix.size()));
    return info;
}

class Describer {
public:
    // `context_` is a reference, so the context must outlive the `Describer`.
    Describer(const BVDictionary& itemInfo, const BVIgnoreListContext& context) : context_(context) {
        item_ = std::make_shared<BVIgnoreListItem>();
        item_->itemInfo_ = itemInfo;
        value_ = field(itemInfo, BVItemInfoValueKey).stringValue();
        scanners_ = BVScannerSetFromValue(field(itemInfo, BVItemInfoScannersKey));
        node_ = nodeInfoFor(itemInfo, value_);
        // The node's "path" falls back to the stored value. An empty result leaves the item
        // without a path.
        std::string path = node_["path"].stringValue(value_);
        if (!path.empty()) item_->path_ = path;
        application_ = field(itemInfo, BVItemInfoApplicationInfoKey);
        // The plain description is filled first, so each specific describe method starts from its
        // title, subtitle, icon and type 1 and replaces only what it sets.
        describePlain();
    }

    std::shared_ptr<BVIgnoreListItem> item() { return item_; }

    void describePlain() {
        std::string name = node_["BVNodeInfoGenericLocalizedName"].stringValue();
        // A pattern has no file name to show: it is shown as it is.
        if (name.empty()) name = regex() ? value_ : withoutExtension(BVFileIO::lastPathComponent(value_));
        item_->titleInfo_ = Text::textInfoForName(name);
        // A stored name description that parses replaces the plain name.
        if (auto stored = Text::fromDictionary(node_["BVNodeInfoGenericLocalizedNameInfo"])) item_->titleInfo_ = stored;
        item_->subtitleInfo_ = scannerDescription();
        item_->iconInfo_ = Icon::fromDictionary(node_["BVNodeInfoGenericIconInfo"]);
        // Without a stored icon, the file at the item's path supplies one.
        if (!item_->iconInfo_ && item_->path_) item_->iconInfo_ = Icon::iconInfoForPath(*item_->path_);
        item_->type_ = 1;
    }

    void describeCache() {
        std::string bundle = node_["BVNodeInfoCacheBundleId"].stringValue();
        std::string oldGroup = node_["BVNodeInfoCacheOldGroupName"].stringValue();
        // An entry of both cache scanners is described by the one its place belongs to.
        bool user = scanners_.count(10) && (!scanners_.count(9) || value_.rfind("~", 0) == 0);
        item_->subtitleInfo_ = BVIgnoreListItem::descriptionForScannerID(user ? 10 : 9);
        item_->type_ = 1;
        if (!bundle.empty()) {
            int64_t state = node_["BVNodeInfoCacheRelationState"].int64Value();
            // State 2 shows the bundle identifier as the title with the value's file icon, and
            // keeps type 1. State 1 additionally turns the item into a group of that bundle (type
            // 3); any other state only sets the format title and app icon.
            if (state == 2) {
                item_->titleInfo_ = Text::textInfoForName(bundle);
                item_->iconInfo_ = Icon::iconInfoForPath(value_);
                return;
            }
            auto installed = installedApplication(bundle);
            item_->titleInfo_ = Text::textInfoForLocalizedLegacyFormat("IgnoreList_Legacy_CacheFormat", installed ? installed->name() : bundle);
            item_->iconInfo_ = Icon::iconInfoForApp(bundle);
            if (state == 1) {
                item_->subtitleInfo_ = Text::textInfoForLocalizedPreferences("IgnoreList_ItemDescriptionCacheGroup");
                item_->value_ = bundle;
                item_->type_ = 3;
            }
        } else if (!oldGroup.empty()) {
            // An old cache group is shown by its name with a fixed image and type 3, like a bundle
            // group.
            item_->titleInfo_ = Text::textInfoForName(oldGroup);
            item_->iconInfo_ = Icon::iconInfoForName("SmartFolderPurple");
            item_->type_ = 3;
        } else {
            // Here the extension is kept, unlike the plain title.
            item_->titleInfo_ = Text::textInfoForName(regex() ? value_ : BVFileIO::lastPathComponent(value_));
            item_->iconInfo_ = item_->path_ ? Icon::iconInfoForPath(*item_->path_) : nullptr;
        }
    }

    // Answers false when the entry names no application.
    bool describeBundle(int type) {
        BVKBApplicationInfo stored = BVKBApplicationInfo::fromValue(application_);
        // When both the bundle identifier and the name are empty, nothing is changed and the plain
        // description stays.
        if (stored.bundleID().empty() && stored.name().empty()) return false;
        auto installed = installedApplication(stored.bundleID());
        // A non-empty installed name wins over the stored one. If both are empty, the name factory
        // gives null and the earlier title is kept.
        std::string name = installed && !installed->name().empty() ? installed->name() : stored.name();
        if (auto title = Text::textInfoForName(name)) item_->titleInfo_ = title;
        item_->subtitleInfo_ = Text::textInfoForLocalizedPreferences("IgnoreList_ItemDescriptionApplication");
        if (auto icon = Icon::iconInfoForApp(stored.bundleID())) item_->iconInfo_ = icon;
        // An installed application's path replaces the item's path, and with it what a path icon
        // would show.
        if (installed && !installed->path().empty()) item_->path_ = installed->path();
        item_->type_ = type;
        return true;
    }

    void describeUninstaller() {
        const BVValue& suite = node_["BVNodeInfoAppSuite"];
        // A string suite value is the suite's name. A true boolean uses the entry's localized
        // name. Anything else leaves the name empty and falls back to the bundle description.
        std::string suiteName = suite.isString() ? suite.stringValue() : suite.boolValue() ? node_["BVNodeInfoGenericLocalizedName"].stringValue() : "";
        if (!suiteName.empty()) {
            item_->titleInfo_ = Text::textInfoForName(suiteName);
            item_->subtitleInfo_ = Text::textInfoForLocalizedPreferences("IgnoreList_ItemDescriptionApplication");
            std::vector<BVKBApplicationInfo> members = context_.suiteApplications ? context_.suiteApplications(suiteName) : std::vector<BVKBApplicationInfo>{};
            // Icon and path come from the first suite member that is installed; if none is
            // installed, the plain icon and path stay.
            for (const BVKBApplicationInfo& member : members) {
                auto installed = installedApplication(member.bundleID());
                if (!installed) continue;
                if (!installed->path().empty()) item_->path_ = installed->path();
                item_->iconInfo_ = Icon::iconInfoForApp(member.bundleID());
                break;
            }
            item_->type_ = 22;
            return;
        }
        describeBundle(22);
        // The type is set again because `describeBundle` leaves it unchanged when it answers
        // false.
        item_->type_ = 22;
    }

    void describeLanguage() {
        std::string code = node_["BVNodeInfoLangISOCode"].stringValue();
        std::string appName = node_["BVNodeInfoLangAppName"].stringValue();
        bool pattern = regex();
        BVKBApplicationInfo stored = BVKBApplicationInfo::fromValue(application_);
        // An app name or a bundle identifier makes this the localization of one application;
        // otherwise it is a language for all applications.
        if (!appName.empty() || !stored.bundleID().empty()) {
            auto installed = installedApplication(stored.bundleID());
            std::string shown = installed ? installed->name() : appName;
            // With no name to show, the title becomes the Legacy format "%@ Localization" filled
            // with the language code.
            item_->titleInfo_ = shown.empty() ? Text::textInfoForLocalizedLegacyFormat("%@ Localization", code) : Text::textInfoForName(shown);
            item_->subtitleInfo_ = Text::textInfoForLocalizedPreferences("IgnoreList_ItemDescriptionLocalziationOfApp");
            if (auto icon = Icon::iconInfoForApp(stored.bundleID())) item_->iconInfo_ = icon;
        } else {
            item_->titleInfo_ = Text::textInfoForLanguage(code);
            item_->subtitleInfo_ = Text::textInfoForLocalizedPreferences("IgnoreList_ItemDescriptionLocalziationOfAllApps");
            item_->iconInfo_ = Icon::iconInfoForLang(code);
        }
        // Pattern entries get type 5 and literal ones type 4.
        item_->type_ = pattern ? 5 : 4;
    }

    void describeSystemLanguage() {
        item_->titleInfo_ = Text::textInfoForLanguage(value_);
        item_->iconInfo_ = Icon::iconInfoForLang(value_);
        // The value is a language code, so the path taken from it in the constructor is dropped.
        item_->path_.reset();
        item_->type_ = 6;
    }

    void describeVersions() {
        item_->titleInfo_ = Text::textInfoForName(BVFileIO::lastPathComponent(value_));
        item_->subtitleInfo_ = Text::textInfoForLocalizedLegacy("IgnoreList_Legacy_DocumentVersions");
        if (auto icon = Icon::iconInfoForApp(BVKBApplicationInfo::fromValue(application_).bundleID())) item_->iconInfo_ = icon;
        item_->type_ = 30;
    }

    void describeBrokenUpdate() {
        item_->subtitleInfo_ = Text::textInfoForLocalizedLegacy("IgnoreList_Legacy_OutdatedUpdate");
        const BVValue& icon = node_["BVNodeInfoGenericIcon"];
        std::string source = icon["BVBrokenApplicationUpdateIconInfoSourceKey"].stringValue();
        std::string kind = icon["BVBrokenApplicationUpdateIconInfoTypeKey"].stringValue();
        // A kind of "path" takes the source as a file path; any other kind takes it as an
        // application. An empty source gives no icon, and the plain one stays.
        if (auto described = kind == "path" ? Icon::iconInfoForPath(source) : Icon::iconInfoForApp(source)) item_->iconInfo_ = described;
        item_->type_ = 31;
    }

    void describePhotosCache() {
        if (auto title = Text::textInfoForName(node_["BVNodeInfoGenericLocalizedName"].stringValue())) item_->titleInfo_ = title;
        static const std::map<std::string, const char*> images{
            {"photosCachesCleanupScannerPhotosCacheIdentifier", "photosCachePhotosCache"},
            {"photosCachesCleanupScanneriCloudCacheIdentifier", "photosCacheiCloudCache"},
            {"photosCachesCleanupScannerFacesIdentifier", "photosCacheFacesCache"},
        };
        // Only the three listed identifiers get a fixed image; any other value keeps the plain
        // icon.
        if (auto it = images.find(value_); it != images.end()) item_->iconInfo_ = Icon::iconInfoForName(it->second);
        item_->type_ = 13;
    }

    void describeMediaLibrary() {
        struct Kind {
            BVScannerIdentifier scanner;
            int type;
            const char* key;
        };
        static const Kind kinds[] = {{36, 25, "IgnoreList_ItemDescriptioniOSBackups"},
                                     {20, 26, "IgnoreList_ItemDescriptioniOSSoftwareUpdates"},
                                     {37, 27, "IgnoreList_ItemDescriptioniTunesDownloads"},
                                     {38, 28, "IgnoreList_ItemDescriptioniOSApps"},
                                     {66, 29, "IgnoreList_ItemDescriptioniTunesCache"}};
        // Table order decides when an entry has several of these scanners: 36 is tested before 20,
        // 37, 38 and 66. With none present, the plain description stays.
        for (const Kind& kind : kinds) {
            if (!scanners_.count(kind.scanner)) continue;
            item_->type_ = kind.type;
            item_->subtitleInfo_ = Text::textInfoForLocalizedPreferences(kind.key);
            if (kind.scanner == 66) item_->iconInfo_ = Icon::iconInfoForName("iTunesCachesIcon");
            if (kind.scanner == 36)
                if (auto device = Icon::iconInfoForDeviceType(node_["productType"].stringValue())) item_->iconInfo_ = device;
            return;
        }
    }

    void describeMail() {
        // Only scanner 40 changes the description; any other mail-group entry stays plain.
        if (!scanners_.count(40)) return;
        item_->subtitleInfo_ = nullptr;  // mail attachments show their name alone
        item_->type_ = 23;
    }

    const BVScannerSet& scanners() const { return scanners_; }
    bool hasLanguageCode() const { return !node_["BVNodeInfoLangISOCode"].stringValue().empty(); }

private:
    bool regex() const { return field(item_->itemInfo_, BVItemInfoIsRegExpKey).boolValue(); }

    // Answers a copy, and an empty value when the key is absent.
    static BVValue field(const BVDictionary& info, const char* key) {
        auto it = info.find(key);
        return it == info.end() ? BVValue() : it->second;
    }

    std::optional<BVKBApplicationInfo> installedApplication(const std::string& bundleID) const {
        // An empty identifier or a missing lookup answers none, so the describe methods work
        // without an installed-application lookup.
        if (bundleID.empty() || !context_.installedApplication) return std::nullopt;
        return context_.installedApplication(bundleID);
    }

    // The first of the entry's scanners that has a description.
    BVIgnoreListMigrationTextInfoPtr scannerDescription() const {
        // "First" follows the iteration order of `BVScannerSet`.
        for (BVScannerIdentifier s : scanners_)
            if (auto text = BVIgnoreListItem::descriptionForScannerID(s)) return text;
        return nullptr;
    }

    const BVIgnoreListContext& context_;
    std::shared_ptr<BVIgnoreListItem> item_;
    std::string value_;
    BVScannerSet scanners_;
    BVValue node_;
    BVValue application_;
};

const BVScannerSet& group(BVScannerIdentifier identifier) {
    static const std::map<BVScannerIdentifier, BVScannerSet> groups = [] {
        std::map<BVScannerIdentifier, BVScannerSet> out;
        // The four group identifiers are normalised once into scanner sets. `map::at` throws for
        // any other identifier, so only these four may be asked for.
        for (BVScannerIdentifier g : {1000001, 1000004, 1000005, 1000007}) out[g] = BVScannerIdentifiers::normalize(g);
        return out;
    }();
    return groups.at(identifier);
}

}  // namespace

BVIgnoreListMigrationTextInfoPtr BVIgnoreListItem::descriptionForScannerID(BVScannerIdentifier scanner) {
    auto it = descriptionKeys().find(scanner);
    if (it == descriptionKeys().end()) return nullptr;
    return scanner == 3 ? Text::textInfoForLocalizedLegacy(it->second) : Text::textInfoForLocalizedPreferences(it->second);
}

BVIgnoreListItemPtr BVIgnoreListItem::plainIgnoreListItemWithInfo(const BVDictionary& itemInfo, const BVIgnoreListContext& context) {
    return Describer(itemInfo, context).item();
}

BVIgnoreListItemPtr BVIgnoreListItem::ignoreListItemWithInfo(const BVDictionary& itemInfo, const BVIgnoreListContext& context) {
    Describer d(itemInfo, context);
    const BVScannerSet& s = d.scanners();
    // The first matching test wins: an entry with scanners {9, 73} is described as a cache, not as
    // versions.
    if (intersects(s, {9, 10})) d.describeCache();
    else if (s.count(73)) d.describeVersions();
    else if (s.count(5)) d.hasLanguageCode() ? d.describeLanguage() : void(d.describeBundle(2));
    else if (intersects(s, {11, 30})) d.describeBundle(2);
    else if (s.count(39)) d.describeSystemLanguage();
    else if (intersects(s, group(1000007))) d.describeUninstaller();
    else if (s.count(74)) d.describeBrokenUpdate();
    else if (s.count(67)) d.describePhotosCache();
    else if (intersects(s, group(1000001))) {
        // the plain description
    } else if (intersects(s, group(1000005))) d.describeMediaLibrary();
    else if (intersects(s, group(1000004))) d.describeMail();
    else return nullptr;
    return d.item();
}
