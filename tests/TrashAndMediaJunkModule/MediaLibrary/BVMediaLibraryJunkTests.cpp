// The media library's leftovers: the command line on a macos fixture home (the library found
// from the iApps preferences; what is offered and ticked; a clean changes exactly the ticked
// items, byte for byte), the backups' order and the ignore list, a download the player holds
// open, a library known only by a bookmark, and file URLs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Foundation/Core/BVJSONCodec.h"
#include "KnowledgeBase/BVIgnoreItemInfo.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BVMediaLibraryModule.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BViTunesModels.h"
#include "TrashAndMediaJunkModule/MediaLibrary/BViTunesScanTasks.h"
#include "tests/SystemJunkModule/BVSystemJunkTestSupport.h"
#include "tests/fixtures/BVCommandRun.h"
#include "tests/fixtures/BVDiskSnapshot.h"

namespace {

// Backup folders sit directly below this home-relative prefix; the trailing slash lets a backup
// name be appended as is.
const std::string kBackups = "Library/Application Support/MobileSync/Backup/";
const std::string kMedia = "Music/iTunes/iTunes Media/";

// Builds an Info.plist text: an empty device leaves out the Device Name and Product Type keys, and
// an empty lastBackup leaves out the Last Backup Date. So info("Phone", "") records a device but
// no date, which makes the folder time decide its order.
std::string info(const std::string& device, const std::string& lastBackup) {
    std::string body = device.empty() ? "" : "<key>Device Name</key><string>" + device + "</string><key>Product Type</key><string>iPhone9,1</string>";
    if (!lastBackup.empty()) body += "<key>Last Backup Date</key><date>" + lastBackup + "</date>";
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// A home whose media library is ~/Music/iTunes, named by the iApps preferences.
void library(BVTemporaryFolder& t, const std::string& home) {
    // The library location is read from this preferences file as a file URL with %20 for the
    // space. Without it, the library's own places offer nothing, as the held-download test shows
    // before it calls library.
    t.fileWithText(home + "/Library/Preferences/com.apple.iApps.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>iTunesRecentDatabases</key><array><string>file://" +
                       t / home + "/Music/iTunes/iTunes%20Library.xml</string></array></dict></plist>");
}

// "path: ticked" per offered file model, and per group "group: ticked" then its files; relative to the home.
std::vector<std::string> offered(const BVValue& document, const std::string& home) {
    // Each result's items are flattened depth first. Every line starts with the result key, and
    // each nesting level adds two spaces, so "backups:   x [x]" is a child of a group line
    // "backups: y [ ]".
    std::vector<std::string> lines;
    std::function<void(const BVValue&, const std::string&)> add = [&](const BVValue& item, const std::string& indent) {
        std::string path = item["path"].stringValue();
        // An item without a path is a group and is shown by its value. A path is cut after the
        // home and its slash, so every offered path must lie under the home.
        std::string name = path.empty() ? item["value"].stringValue() : path.substr(home.size() + 1);
        lines.push_back(indent + name + (item["autoselected"].boolValue() ? " [x]" : " [ ]"));
        for (const auto& child : item["children"].arrayValue()) add(child, indent + "  ");
    };
    for (const auto& result : document["results"].arrayValue())
        for (const auto& item : result["items"].arrayValue()) add(item, result["key"].stringValue() + ": ");
    return lines;
}

}  // namespace

// The fixture home is scanned and cleaned through the command line. The expected list pins what is
// offered, how each item is ticked, and the order of results and items.
TEST(BVMediaLibraryJunk, OffersTheLeftoversAndCleansExactlyTheTickedOnes) {
    BVTemporaryFolder t;
    t.folder("root");
    library(t, "home");
    // Three backups of one device are written with dates out of order. The expected list shows
    // them newest first, with only the newest left unticked.
    for (auto [name, date] : {std::pair{"old", "2020-01-01T00:00:00Z"}, {"new", "2022-01-01T00:00:00Z"}, {"mid", "2021-01-01T00:00:00Z"}}) {
        t.file("home/" + kBackups + name + "/Manifest.db", 10000);
        t.fileWithText("home/" + kBackups + name + "/Info.plist", info("Phone", date));
    }
    // A backup whose Info.plist cannot be parsed goes to a separate "Broken Backups" group, and it
    // and the group are unticked.
    t.file("home/" + kBackups + "unreadable/Manifest.db", 5000);
    t.fileWithText("home/" + kBackups + "unreadable/Info.plist", "not a property list");
    // This is a plain file in the backup folder, not a backup folder, and it is not offered.
    t.file("home/" + kBackups + "stray.txt", 100);
    // Only the .ipa in Mobile Applications is offered; notes.txt beside it is not.
    t.file("home/" + kMedia + "Mobile Applications/Game.ipa", 5000);
    t.file("home/" + kMedia + "Mobile Applications/notes.txt", 100);
    // Of the two files in the download folder, only download.tmp is offered; song.m4a is kept.
    t.file("home/" + kMedia + "Downloads/42/download.tmp", 3000);
    t.file("home/" + kMedia + "Downloads/42/song.m4a", 3000);
    // The Cache folder is offered as a whole inside a group, while the Local artwork folder is not
    // offered.
    t.file("home/Music/iTunes/Album Artwork/Cache/00/a.itc", 7000);
    t.file("home/Music/iTunes/Album Artwork/Local/kept.itc", 7000);
    t.file("home/Library/iTunes/iPhone Software Updates/iPhone.ipsw", 9000);

    // Every command gets the fixture home and root, the macos layout and no progress output.
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--home", t / "home", "--root", t / "root", "--layout", "macos", "--no-progress"});
        return BVRunBrenvik(arguments);
    };
    BVCommandRun scan = run({"scan", "media-library", "--json"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::vector<std::string> expected = {
        "backups: Phone, iPhone9,1 [ ]",
        "backups:   " + kBackups + "new [ ]",
        "backups:   " + kBackups + "mid [x]",
        "backups:   " + kBackups + "old [x]",
        "backups: Broken Backups [ ]",
        "backups:   " + kBackups + "unreadable [ ]",
        "applications: " + kMedia + "Mobile Applications/Game.ipa [x]",
        "downloads: " + kMedia + "Downloads/42/download.tmp [x]",
        "software-updates: Library/iTunes/iPhone Software Updates/iPhone.ipsw [x]",
        "caches: Album artwork caches [x]",
        "caches:   Music/iTunes/Album Artwork/Cache [x]",
    };
    EXPECT_EQ(offered(BVJSONCodec::decode(scan.out).value(), t / "home"), expected) << scan.out;

    // The snapshot is taken right before the clean so that any change it finds comes from the
    // clean itself.
    auto before = BVSnapshot(t.path());
    BVCommandRun clean = run({"clean", "media-library", "--yes"});
    ASSERT_EQ(clean.status, 0) << clean.err << clean.out;
    auto changed = BVChangedPaths(before, BVSnapshot(t.path()));
    // Paths under the tool's own logs and support folder are dropped, since the run itself writes
    // there and they are not junk being cleaned.
    std::erase_if(changed, [&](const std::string& p) {
        return p.starts_with(t / "home/Library/Logs") || p.starts_with(t / "home/Library/Application Support/Brenvik X");
    });
    std::vector<std::string> gone;
    // A path counts as gone if it equals a ticked item or lies below it. The "/" after the item
    // keeps a sibling that shares its prefix from matching.
    for (const auto& [path, what] : before)
        for (const std::string& item : {kBackups + "mid", kBackups + "old", kMedia + "Mobile Applications/Game.ipa", kMedia + "Downloads/42/download.tmp",
                                       std::string("Library/iTunes/iPhone Software Updates/iPhone.ipsw"), std::string("Music/iTunes/Album Artwork/Cache")})
            if (path == t / "home/" + item || path.starts_with(t / "home/" + item + "/")) gone.push_back(path);
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(changed, gone);
}

namespace {
// Reports the open files only when the bundle asked about is com.apple.iTunes; any other bundle
// gets an empty set.
class HeldOpen final : public BVFilesUsageProvider {
public:
    std::set<std::string> filesUsedByProcessBundleIdentifier(const std::string& bundle) const override {
        return bundle == "com.apple.iTunes" ? open : std::set<std::string>{};
    }
    std::set<std::string> open;
};

// A backup group is listed as its description, followed by each backup's last path component
// indented by two spaces. Any other item is listed only by its last path component.
std::vector<std::string> names(const BVScanResultPtr& result) {
    std::vector<std::string> out;
    for (const auto& item : result->items().value_or(std::vector<BVEntityPtr>{})) {
        if (auto group = std::dynamic_pointer_cast<BViTunesBackupGroup>(item)) {
            out.push_back(group->value()->description());
            for (const auto& b : group->backups()) out.push_back("  " + BVEntityPath(b).substr(BVEntityPath(b).rfind('/') + 1));
        } else {
            out.push_back(BVEntityPath(item).substr(BVEntityPath(item).rfind('/') + 1));
        }
    }
    return out;
}
}  // namespace

// Backups sort by the Status.plist date before Info.plist's; an ignored device or backup folder
// (by its name or its path) is left out; a download the player holds open is not offered;
// without a library location (known only by a bookmark, which this host cannot resolve) the
// library's own places offer nothing.
TEST(BVMediaLibraryJunk, BackupsOrderTheIgnoreListAndHeldDownloads) {
    // t is the fixture's own folder, so files written here below "home/" are what f.home() sees.
    BVJunkFixture f({}, BVLayout::macos);
    auto& t = f.kb.folder;
    // Backup a has the oldest Info.plist date, but its Status.plist date is the newest. The
    // expected order a, b shows that the Status date is used first.
    t.fileWithText("home/" + kBackups + "a/Info.plist", info("Phone", "2019-01-01T00:00:00Z"));
    t.fileWithText("home/" + kBackups + "a/Status.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Date</key><date>2023-01-01T00:00:00Z</date></dict></plist>");
    t.fileWithText("home/" + kBackups + "b/Info.plist", info("Phone", "2022-01-01T00:00:00Z"));
    t.fileWithText("home/" + kBackups + "c/Info.plist", info("Tablet", "2022-01-01T00:00:00Z"));
    t.fileWithText("home/" + kBackups + "d/Info.plist", info("Phone", "2018-01-01T00:00:00Z"));
    // The whole device is ignored by its "name, product type" label, which drops backup c.
    ASSERT_TRUE(f.handle(BVScannerMobileDeviceBackups)->createIgnoreItemWithInfo(BVIgnoreItemInfo("Tablet, iPhone9,1")));
    // Backup d is ignored by its folder name alone.
    ASSERT_TRUE(f.handle(BVScannerMobileDeviceBackups)->createIgnoreItemWithInfo(BVIgnoreItemInfo("d")));
    t.fileWithText("home/" + kBackups + "e/Info.plist", info("Phone", "2024-01-01T00:00:00Z"));  // ignored by its path
    // Backup e has the newest date but is ignored by its full path, so it is missing from the
    // expected list.
    ASSERT_TRUE(f.handle(BVScannerMobileDeviceBackups)->createIgnoreItemWithInfo(BVIgnoreItemInfo(f.home() + "/" + kBackups + "e")));
    // The library location is given only as data under Database Location. It is not resolved here,
    // so the library places stay empty.
    t.fileWithText("home/Library/Preferences/com.apple.iTunes.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Database Location</key><data>Ym9va21hcms=</data></dict></plist>");
    t.file("home/" + kMedia + "Downloads/1/download.tmp", 100);

    auto tasks = BVMediaLibraryModule::scanTasks(f.environment());
    // Tasks come in the order backups, applications, downloads, software updates, caches, so index
    // 2 is the downloads task.
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(names(tasks[0]->scan()), (std::vector<std::string>{"Phone, iPhone9,1", "  a", "  b"}));
    // Nothing at all, not even an empty "Album artwork caches" group.
    for (size_t i = 1; i < tasks.size(); ++i) EXPECT_TRUE(tasks[i]->scan()->items()->empty()) << tasks[i]->identifier();

    // With the library named, the download is offered unless the player holds it open.
    library(t, "home");
    // The same shared provider is passed to both scans, so the path inserted into it later is seen
    // by the second scanTasks call.
    auto held = std::make_shared<HeldOpen>();
    EXPECT_EQ(names(BVMediaLibraryModule::scanTasks(f.environment(), held)[2]->scan()), std::vector<std::string>{"download.tmp"});
    held->open.insert(f.home() + "/" + kMedia + "Downloads/1/download.tmp");
    EXPECT_TRUE(names(BVMediaLibraryModule::scanTasks(f.environment(), held)[2]->scan()).empty());
}

// Backups of one device are ordered by the date they record, else by when their folder last
// changed; the newest is kept, and so is every backup as new as it (of two with the same date
// neither is known to be the older). A clean takes exactly the ticked backups.
TEST(BVMediaLibraryJunk, BackupsWithoutARecordedDateGoByTheirFolderTime) {
    // Each case lists its backups together with whether the scan is expected to tick each one.
    struct Backup {
        std::string name, recorded;  // the Last Backup Date, "" for none
        time_t modified;             // the folder's modification time
        bool ticked;
    };
    // These are the start times of those years in seconds, used as folder modification times.
    const time_t y2020 = 1577836800, y2021 = 1609459200, y2022 = 1640995200, y2023 = 1672531200;
    // Traces: in the first case b's newer folder keeps it and a is ticked. In the third, equal
    // times keep both. In the fourth, a and b share the newest recorded date and are kept, while c
    // falls back to an older folder time and is ticked. In the fifth, b's folder time is newer
    // than a's recorded date, so a is ticked even though its folder changed later.
    const std::vector<std::vector<Backup>> cases = {
        {{"a", "", y2020, true}, {"b", "", y2022, false}},
        {{"a", "", y2022, false}, {"b", "", y2020, true}},
        {{"a", "", y2021, false}, {"b", "", y2021, false}},
        {{"a", "2021-01-01T00:00:00Z", y2023, false}, {"b", "2021-01-01T00:00:00Z", y2020, false}, {"c", "", y2020, true}},
        {{"a", "2021-01-01T00:00:00Z", y2023, true}, {"b", "", y2022, false}},
    };
    for (const auto& backups : cases) {
        BVTemporaryFolder t;
        t.folder("root");
        std::string label;
        for (const auto& b : backups) {
            t.file("home/" + kBackups + b.name + "/Manifest.db", 10000);
            t.fileWithText("home/" + kBackups + b.name + "/Info.plist", info("Phone", b.recorded));
            // The times are set after the files are written, because writing into the folder
            // changes its modification time again.
            struct timespec times[2] = {{b.modified, 0}, {b.modified, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (t / ("home/" + kBackups + b.name)).c_str(), times, 0), 0);
            // The label describes the case in failure messages as name(recorded)@time.
            label += b.name + (b.recorded.empty() ? "" : "(" + b.recorded + ")") + "@" + std::to_string(b.modified) + " ";
        }
        auto run = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.end(), {"--home", t / "home", "--root", t / "root", "--layout", "macos", "--no-progress"});
            return BVRunBrenvik(arguments);
        };
        // Only the backups task is run, through its "media-library/backups" key.
        BVCommandRun scan = run({"scan", "media-library/backups", "--json"});
        ASSERT_EQ(scan.status, 0) << scan.err;
        std::map<std::string, bool> offered, expected;
        auto document = BVJSONCodec::decode(scan.out).value();
        for (const auto& result : document["results"].arrayValue())
            for (const auto& device : result["items"].arrayValue())
                for (const auto& backup : device["children"].arrayValue())
                    offered[backup["path"].stringValue().substr(t.path().size() + 1)] = backup["autoselected"].boolValue();
        for (const auto& b : backups) expected["home/" + kBackups + b.name] = b.ticked;
        EXPECT_EQ(offered, expected) << label;

        auto before = BVSnapshot(t.path());
        BVCommandRun clean = run({"clean", "media-library/backups", "--yes"});
        ASSERT_EQ(clean.status, 0) << clean.err << clean.out;
        auto changed = BVChangedPaths(before, BVSnapshot(t.path()));
        std::erase_if(changed, [&](const std::string& p) {
            return p.starts_with(t / "home/Library/Logs") || p.starts_with(t / "home/Library/Application Support/Brenvik X");
        });
        std::vector<std::string> gone;
        // Only ticked backups, together with everything below them, are expected to disappear.
        for (const auto& [path, what] : before)
            for (const auto& b : backups)
                if (b.ticked && (path == t / ("home/" + kBackups + b.name) || path.starts_with(t / ("home/" + kBackups + b.name + "/"))))
                    gone.push_back(path);
        std::sort(gone.begin(), gone.end());
        EXPECT_EQ(changed, gone) << label;
    }
}

// A path is returned only for a file URL with an empty or localhost host. Percent escapes are
// decoded, and UTF-8 bytes are kept as they are. Any ".." segment, even when escaped, an escaped
// NUL, another scheme, another host, or an empty string gives nullopt.
TEST(BVMediaLibraryJunk, FileURLsBecomePaths) {
    struct Case {
        const char* url;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///Users/a/Music/iTunes/iTunes%20Library.xml", "/Users/a/Music/iTunes/iTunes Library.xml"},
        {"file://localhost/Users/a/x.xml", "/Users/a/x.xml"},
        {"file:///Users/a/%C3%A9t%C3%A9/x.xml", "/Users/a/\xC3\xA9t\xC3\xA9/x.xml"},
        {"file:///Users/a/../b/x.xml", std::nullopt},
        {"file:///Users/a/%2E%2E/b/x.xml", std::nullopt},
        {"file:///Users/a%00/x.xml", std::nullopt},
        {"http://example.invalid/x.xml", std::nullopt},
        {"file://other-host/x.xml", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BViTunesLibrary::pathOfFileURL(c.url), c.path) << c.url;
}
