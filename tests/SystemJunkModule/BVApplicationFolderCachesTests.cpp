// The caches applications keep in their own folders (browser profiles, Electron applications,
// snaps, fixed places), end to end with the shipped rules: what is offered in which group, what
// never is, and that a clean removes exactly the offered contents and keeps the folders.
#include <gtest/gtest.h>

#include <functional>

#include "Foundation/Core/BVJSONCodec.h"
#include "SystemJunkModule/BVApplicationFolderCachesScanTask.h"
#include "tests/fixtures/BVCommandRun.h"
#include "tests/fixtures/BVDiskSnapshot.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

BVCommandRun brenvik(std::vector<std::string> arguments, const BVTemporaryFolder& fixture, const std::string& layout) {
    arguments.insert(arguments.end(), {"--home", fixture / "home", "--root", fixture / "root", "--layout", layout, "--no-progress"});
    return BVRunBrenvik(arguments);
}

// "group: path" (relative to the home) of every offered file of the user caches result, with
// what `read` takes from the file's record.
template <class Value>
std::map<std::string, Value> userCacheItems(const BVTemporaryFolder& fixture, const std::string& layout,
                                            const std::function<Value(const BVValue& item)>& read) {
    BVCommandRun r = brenvik({"scan", "system-junk", "--json"}, fixture, layout);
    EXPECT_EQ(r.status, 0) << r.err;
    auto doc = BVJSONCodec::decode(r.out);
    std::map<std::string, Value> found;
    if (!doc) return found;
    std::string home = (fixture / "home") + "/";
    for (const auto& result : (*doc)["results"].arrayValue()) {
        if (result["identifier"].stringValue() != "BVSystemJunkScanIdentifierUserCachesCompound") continue;
        for (const auto& group : result["items"].arrayValue())
            for (const auto& item : group["children"].arrayValue()) {
                std::string path = item["path"].stringValue();
                if (path.compare(0, home.size(), home) == 0) path = path.substr(home.size());
                found[group["value"].stringValue() + ": " + path] = read(item);
            }
    }
    return found;
}

// Every offered file of the user caches result, with its preselection.
std::map<std::string, bool> userCaches(const BVTemporaryFolder& fixture, const std::string& layout) {
    return userCacheItems<bool>(fixture, layout, [](const BVValue& item) { return item["autoselected"].boolValue(); });
}

}  // namespace

TEST(BVApplicationFolderCaches, GroupOfACache) {
    using Place = BVApplicationCachePlace;
    const Place config{".config", 5, Place::Grouping::ApplicationFolder, nullptr};
    const Place snaps{"snap", 3, Place::Grouping::FirstFolder, nullptr};
    const Place java{".java/deployment", 1, Place::Grouping::Fixed, "java"};
    struct Case {
        const Place& place;
        std::string cache;
        std::string group;
    } cases[] = {
        {config, "/h/.config/discord/Cache", "discord"},
        {config, "/h/.config/chromium/Default/GPUCache", "chromium"},
        {config, "/h/.config/chromium/Profile 12/Service Worker/CacheStorage", "chromium"},
        {config, "/h/.config/BraveSoftware/Brave-Browser/Default/Code Cache", "Brave-Browser"},
        {config, "/h/.config/Code/CachedData", "Code"},
        {snaps, "/h/snap/firefox/common/.cache", "firefox"},
        {snaps, "/h/snap/firefox/2356/.cache", "firefox"},
        {java, "/h/.java/deployment/cache", "java"},
    };
    for (const auto& c : cases) {
        std::string place = std::string("/h/") + c.place.subpath;
        EXPECT_EQ(BVApplicationFolderCachesScanTask::groupIdentifier(c.place, place, c.cache), c.group) << c.cache;
    }
}

TEST(BVApplicationFolderCaches, OffersTheCachesOfApplicationFoldersAndCleansOnlyThem) {
    for (const std::string layout : {"linux", "macos"}) {
        SCOPED_TRACE(layout);
        BVTemporaryFolder t;
        t.folder("root");
        bool mac = layout == "macos";
        std::string support = mac ? "home/Library/Application Support/" : "home/.config/";
        std::string chrome = mac ? support + "Google/Chrome" : support + "chromium";
        std::string chromeGroup = mac ? "Chrome" : "chromium";
        // Caches, in the application's folder or in a profile.
        t.file(support + "discord/Cache/Cache_Data/f_000001", 30000);
        t.file(support + "Slack/Cache/data_0", 30000);
        t.file(support + "Code/CachedData/abc/code.js", 30000);
        t.file(chrome + "/Default/GPUCache/data_1", 30000);
        t.file(chrome + "/Default/Code Cache/js/index", 30000);
        t.file(chrome + "/Profile 2/Service Worker/CacheStorage/h/0", 30000);
        // The user's data and sessions beside them.
        t.file(support + "discord/Local Storage/leveldb/000003.log", 30000);
        t.file(support + "Slack/IndexedDB/https_app.slack.com_0.indexeddb.leveldb/000005.ldb", 30000);
        t.file(support + "Slack/Cookies", 30000);
        t.file(support + "Code/User/settings.json", 300);
        t.file(chrome + "/Default/Session Storage/000001.log", 30000);
        t.file(chrome + "/Default/Service Worker/Database/000001.log", 30000);
        t.file(chrome + "/Default/History", 30000);
        // A folder named like a cache that is a link: never followed.
        t.file("elsewhere/precious", 30000);
        t.symlink(support + "linked/Cache", t / "elsewhere");
        std::map<std::string, bool> expected{
            {"discord: " + support.substr(5) + "discord/Cache/Cache_Data", true},
            {"Slack: " + support.substr(5) + "Slack/Cache/data_0", true},
            {"Code: " + support.substr(5) + "Code/CachedData/abc", true},
            {chromeGroup + ": " + chrome.substr(5) + "/Default/GPUCache/data_1", true},
            {chromeGroup + ": " + chrome.substr(5) + "/Default/Code Cache/js", true},
            {chromeGroup + ": " + chrome.substr(5) + "/Profile 2/Service Worker/CacheStorage/h", true},
        };
        if (!mac) {
            // The browser's cache folder proper joins the same group.
            t.file("home/.cache/chromium/Default/Cache/Cache_Data/x", 30000);
            t.file("home/snap/firefox/common/.cache/mozilla/x", 30000);
            t.file("home/snap/firefox/common/.mozilla/firefox/p/places.sqlite", 30000);
            t.file("home/.java/deployment/cache/6.0/1/a", 30000);
            t.file("home/.java/deployment/deployment.properties", 300);
            t.file("home/.thumbnails/normal/a.png", 30000);
            expected.insert({{"chromium: .cache/chromium", true},
                             {"firefox: snap/firefox/common/.cache/mozilla", true},
                             {"java: .java/deployment/cache/6.0", true},
                             {"thumbnails: .thumbnails/normal", true}});
        }
        EXPECT_EQ(userCaches(t, layout), expected);

        BVDiskSnapshot before = BVSnapshot(t.path());
        BVCommandRun clean = brenvik({"clean", "system-junk", "--yes", "--json"}, t, layout);
        EXPECT_EQ(clean.status, 0) << clean.err;
        // Exactly the offered items went, with what was inside them; their folders stay.
        // On linux a cache folder of the caches folder itself is emptied and stays too.
        std::vector<std::string> removed;
        for (const auto& [entry, selected] : expected) {
            std::string item = t / ("home/" + entry.substr(entry.find(": ") + 2));
            bool emptied = !mac && item == t / "home/.cache/chromium";
            for (const auto& [path, what] : before)
                if ((path == item && !emptied) || path.compare(0, item.size() + 1, item + "/") == 0) removed.push_back(path);
        }
        std::sort(removed.begin(), removed.end());
        auto changed = BVChangedPaths(before, BVSnapshot(t.path()));
        // The run's own log and clean lock.
        std::erase_if(changed, [](const std::string& path) { return path.ends_with("/Brenvik.log") || path.ends_with("/clean.lock"); });
        EXPECT_EQ(changed, removed);
    }
}

namespace {

// "group: path" (relative to the home) of every offered file of the user caches result, with
// the reason it carries (empty for none).
std::map<std::string, std::string> offeredReasons(const BVTemporaryFolder& fixture) {
    return userCacheItems<std::string>(fixture, "linux",
                                       [](const BVValue& item) { return item["details"]["reason"].stringValue(); });
}

}  // namespace

// The caches the structure rules recognise by the folders around them: browser profiles by
// their "Preferences", mail profiles by "prefs.js" or their "profiles.ini", the older desktop's
// per-host caches and the cache folders of known applications. Nothing else in those folders,
// nothing reached through a link, and a clean takes exactly what was offered.
TEST(BVApplicationFolderCaches, StructureRulesOfferOnlyTheCachesOfRecognisedProfiles) {
    BVTemporaryFolder t;
    t.folder("root");
    const std::string chromiumReason = "the browser engine's GPU program and shader caches of this profile; the engine compiles them again as pages are drawn";
    const std::string snapReason = "the browser engine's GPU program and shader caches of a snap's profile; the engine compiles them again as pages are drawn";
    const std::string mailReason = "the mail client's network cache and its connection predictions; fetched again and learnt again as messages and pages load";
    struct Layout {
        std::vector<std::string> files;  // below the home; a profile's marker among them
        std::vector<std::string> offered;  // "group: path" of each offered file
        std::string reason;
    } layouts[] = {
        // A profile of any name holding "Preferences": its GPU and shader caches, and those of
        // its extensions' storage.
        {{".config/vivaldi/Work Profile/Preferences", ".config/vivaldi/Work Profile/GPUCache/data_0",
          ".config/vivaldi/Work Profile/ShaderCache/s", ".config/vivaldi/Work Profile/Storage/ext/abc/def/GPUCache/d"},
         {"vivaldi: .config/vivaldi/Work Profile/GPUCache/data_0", "vivaldi: .config/vivaldi/Work Profile/ShaderCache/s",
          "vivaldi: .config/vivaldi/Work Profile/Storage/ext/abc/def/GPUCache/d"},
         chromiumReason},
        // Its data and settings beside them: never.
        {{".config/vivaldi/Work Profile/Local Storage/leveldb/1.log", ".config/vivaldi/Work Profile/IndexedDB/x",
          ".config/vivaldi/Work Profile/Cookies", ".config/vivaldi/Work Profile/Storage/ext/abc/def/Local Storage/y"},
         {},
         ""},
        // A cache the name rules offer too is offered once, with the structure's reason.
        {{".config/chromium/Default/Preferences", ".config/chromium/Default/GPUCache/data_1"},
         {"chromium: .config/chromium/Default/GPUCache/data_1"},
         chromiumReason},
        // Below a vendor folder; without "Preferences" it is no profile.
        {{".config/Vendor/Browser/Profile X/Preferences", ".config/Vendor/Browser/Profile X/GrShaderCache/g",
          ".config/a/b/Profile X/GPUCache/x"},
         {"Browser: .config/Vendor/Browser/Profile X/GrShaderCache/g"},
         chromiumReason},
        // A "cache" that holds the user's data is no cache.
        {{".config/v/w/Profile Z/Preferences", ".config/v/w/Profile Z/GPUCache/Local Storage/x"}, {}, ""},
        // Snaps: the shared folder and a revision folder (its "current" link is not followed).
        {{"snap/chromium/common/chromium/Default/Preferences", "snap/chromium/common/chromium/Default/GrShaderCache/g",
          "snap/discord/123/.config/discord/Preferences", "snap/discord/123/.config/discord/GPUCache/x"},
         {"chromium: snap/chromium/common/chromium/Default/GrShaderCache/g", "discord: snap/discord/123/.config/discord/GPUCache/x"},
         snapReason},
        // Mail profiles: by "prefs.js", or listed in "profiles.ini" below its folder.
        {{".thunderbird/abc.default/prefs.js", ".thunderbird/abc.default/cache2/entries/E1",
          ".thunderbird/abc.default/netpredictions.sqlite", ".thunderbird/Profiles/xyz.work/Cache/c1",
          ".thunderbird/abc.default/places.sqlite", ".thunderbird/abc.default/storage/default/x",
          ".thunderbird/notprofile/cache2/x"},
         {"thunderbird: .thunderbird/abc.default/cache2/entries", "thunderbird: .thunderbird/abc.default/netpredictions.sqlite",
          "thunderbird: .thunderbird/Profiles/xyz.work/Cache/c1"},
         mailReason},
        {{".mozilla/seamonkey/s1.default/prefs.js", ".mozilla/seamonkey/s1.default/cache2/x"},
         {"seamonkey: .mozilla/seamonkey/s1.default/cache2/x"},
         "the suite's network cache and its connection predictions; fetched again and learnt again as pages load"},
        {{".waterfox/w.default/prefs.js", ".waterfox/w.default/Cache/w"},
         {"waterfox: .waterfox/w.default/Cache/w"},
         "the browser's network cache and its connection predictions; fetched again and learnt again as pages load"},
        {{".kde/cache-host/icon", ".kde4/cache-other/x", ".kde/share/config/kdeglobals"},
         {"kde: .kde/cache-host/icon", "kde4: .kde4/cache-other/x"},
         "the desktop's per-host cache (icons, thumbnails, service lists); its programs fill it again as they start"},
        // The cache folder of an application the knowledge base knows; not of any other.
        {{".thunderbird/cache/a", ".unknownapp/cache/a"},
         {"thunderbird: .thunderbird/cache/a"},
         "the application's own cache folder; the application fills it again as it needs"},
    };
    std::map<std::string, std::string> expected;
    for (const auto& layout : layouts) {
        for (const auto& file : layout.files) t.file("home/" + file, 3000);
        for (const auto& entry : layout.offered) expected[entry] = layout.reason;
    }
    t.fileWithText("home/.thunderbird/profiles.ini",
                   "[Profile0]\nName=work\nIsRelative=1\nPath=Profiles/xyz.work\n\n"
                   "[Profile1]\nName=linked\nIsRelative=1\nPath=linkedprofile\n\n"
                   "[Profile2]\nName=outside\nIsRelative=0\nPath=" + (t / "elsewhere/tbprofile") + "\n");
    // Links: a profile folder, a cache folder, a vendor folder, a listed profile and a desktop
    // cache that lead to the user's data elsewhere; a snap's "current" revision link.
    for (const char* precious : {"elsewhere/profile/Preferences", "elsewhere/profile/GPUCache/precious", "elsewhere/data/precious",
                                 "elsewhere/vendor/app/Default/Preferences", "elsewhere/vendor/app/Default/GPUCache/precious",
                                 "elsewhere/tbprofile/prefs.js", "elsewhere/tbprofile/cache2/precious", "elsewhere/kde/precious"})
        t.file(precious, 3000);
    t.symlink("home/.config/linked/Default", t / "elsewhere/profile");
    t.file("home/.config/vivaldi/Other Profile/Preferences", 300);
    t.symlink("home/.config/vivaldi/Other Profile/GPUCache", t / "elsewhere/data");
    t.symlink("home/.config/linkedvendor", t / "elsewhere/vendor");
    t.symlink("home/.thunderbird/linkedprofile", t / "elsewhere/tbprofile");
    t.symlink("home/.kde/cache-linked", t / "elsewhere/kde");
    t.symlink("home/.waterfox/linked.default", t / "elsewhere/tbprofile");
    t.symlink("home/snap/discord/current", "123");

    EXPECT_EQ(offeredReasons(t), expected);

    BVDiskSnapshot before = BVSnapshot(t.path());
    BVCommandRun clean = brenvik({"clean", "system-junk", "--yes", "--json"}, t, "linux");
    EXPECT_EQ(clean.status, 0) << clean.err;
    // Exactly the offered items went, with what was inside them: every byte of the profiles,
    // of their data and of whatever the links lead to is as it was.
    std::vector<std::string> removed;
    for (const auto& [entry, reason] : expected) {
        std::string item = t / ("home/" + entry.substr(entry.find(": ") + 2));
        for (const auto& [path, what] : before)
            if (path == item || path.compare(0, item.size() + 1, item + "/") == 0) removed.push_back(path);
    }
    std::sort(removed.begin(), removed.end());
    auto changed = BVChangedPaths(before, BVSnapshot(t.path()));
    std::erase_if(changed, [](const std::string& path) { return path.ends_with("/Brenvik.log") || path.ends_with("/clean.lock"); });
    EXPECT_EQ(changed, removed);
}
