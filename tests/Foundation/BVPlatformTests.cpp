// Paths of both layouts, user defaults read at use, the logger's file, version ordering.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLocalizedStrings.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"
#include "Foundation/Platform/BVUserDefaults.h"
#include "Foundation/Core/BVVersionComparator.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

TEST(BVPaths, ResolvesBothLayoutsUnderHomeAndRoot) {
    BVPaths mac(BVLayout::macos, "/fx/home", "/fx/root");
    // The home's trailing slash must not produce "//" in any result. With root "/", the linux
    // caches folder becomes "/var/cache".
    BVPaths lin(BVLayout::linux, "/fx/home/", "/");
    struct Case {
        std::optional<std::string> actual;
        std::optional<std::string> expected;
    };
    // nullopt marks folders the linux layout does not have, such as the iCloud trash and the ASL
    // logs.
    const std::vector<Case> cases = {
        {mac.folder(BVFolder::userCaches), "/fx/home/Library/Caches"},
        {mac.folder(BVFolder::localLogs), "/fx/root/Library/Logs"},
        {mac.folder(BVFolder::systemTrash), "/fx/home/.Trash"},
        {mac.folder(BVFolder::iCloudTrash), "/fx/home/Library/Mobile Documents/.Trash"},
        {lin.folder(BVFolder::userCaches), "/fx/home/.cache"},
        {lin.folder(BVFolder::localCaches), "/var/cache"},
        {lin.folder(BVFolder::systemTrash), "/fx/home/.local/share/Trash/files"},
        {lin.folder(BVFolder::userLogs), "/fx/home/.local/state"},
        {lin.folder(BVFolder::aslLogs), std::nullopt},
        {lin.folder(BVFolder::iCloudTrash), std::nullopt},
        {lin.folder(BVFolder::userLibraryURL), std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
    EXPECT_EQ(mac.userDefaultsFile(), "/fx/home/Library/Preferences/com.quillon.Brenvik4.plist");
    EXPECT_EQ(mac.knowledgeBaseFolder(), "/fx/home/Library/Application Support/Brenvik X/KnowledgeBase");
    // On macos, localLogs comes from the root argument, while user folders and the app's own
    // folders come from home.
    EXPECT_EQ(mac.logFolder(), "/fx/home/Library/Logs/com.quillon.Brenvik4");
    // The linux layout's own folders follow XDG under one name.
    EXPECT_EQ(lin.userDefaultsFile(), "/fx/home/.config/brenvik/defaults.plist");
    EXPECT_EQ(lin.knowledgeBaseFolder(), "/fx/home/.local/share/brenvik/KnowledgeBase");
    EXPECT_EQ(lin.logFolder(), "/fx/home/.local/state/brenvik");
    // A home prefix is shortened only at a path component boundary. "/fx/homework" shares the text
    // "/fx/home" but is not inside the home, so it is left as is.
    EXPECT_EQ(mac.abbreviateHome("/fx/home/Library"), "~/Library");
    EXPECT_EQ(mac.abbreviateHome("/fx/homework"), "/fx/homework");
    EXPECT_EQ(mac.expandTilde("~/BRKX/Tasks"), "/fx/home/BRKX/Tasks");
}

TEST(BVPaths, ProtectsTheHomeAndTheLayoutsRootFolders) {
    BVPaths mac(BVLayout::macos, "/fx/home", "/fx/root");
    // "/" is protected even though this layout's root is "/fx/root". "/fx/home/" matches the same
    // as "/fx/home".
    for (const char* p : {"/", "/fx/root", "/fx/root/System", "/fx/root/usr", "/fx/home", "/fx/home/", "/fx/home/Library",
                          "/fx/home/Documents", "/fx/home/Library/Caches"})
        EXPECT_TRUE(mac.isProtectedRoot(p)) << p;
    // Items inside protected folders are not protected themselves.
    for (const char* p : {"/fx/home/Library/Caches/com.vendor.app", "/fx/home/Documents/a.txt", "/fx/root/Library/Logs/x"})
        EXPECT_FALSE(mac.isProtectedRoot(p)) << p;
    BVPaths lin(BVLayout::linux, "/home/u");
    // With no root argument, "/usr" is protected, so the root here resolves to "/".
    EXPECT_TRUE(lin.isProtectedRoot("/usr"));
    EXPECT_TRUE(lin.isProtectedRoot("/home/u/.config"));
    EXPECT_FALSE(lin.isProtectedRoot("/home/u/.cache/thumbnails"));
}

TEST(BVUserDefaults, ReadsTheFileAtEachUseAndLeavesADamagedFileAlone) {
    BVTemporaryFolder t;
    std::string file = t / "prefs/com.quillon.Brenvik4.plist";
    BVUserDefaults defaults(file);
    // No file exists yet, so the key reads as false.
    EXPECT_FALSE(defaults.boolForKey("DebugModeFakeRemove"));
    // Another program writes the file: the next read sees it.
    t.folder("prefs");
    // Another process writes the plist through plistlib, whose dumps defaults to XML. The same
    // defaults object must then see the new values on its next read, with no reload call.
    std::string py = "python3 -c \"import plistlib; open('" + file +
                     "','wb').write(plistlib.dumps({'DebugModeFakeRemove': True, 'Count': 2}))\"";
    ASSERT_EQ(std::system(py.c_str()), 0);
    EXPECT_TRUE(defaults.boolForKey("DebugModeFakeRemove"));
    EXPECT_EQ(defaults.objectForKey("Count")->int64Value(), 2);
    // Each write rewrites the file from what is on disk, so keys the program never set must
    // survive.
    ASSERT_TRUE(defaults.setObject("Name", BVValue("x")));
    ASSERT_TRUE(defaults.removeObjectForKey("Count"));
    EXPECT_FALSE(defaults.objectForKey("Count"));
    EXPECT_TRUE(defaults.boolForKey("DebugModeFakeRemove"));  // kept by the rewrite

    t.fileWithText("prefs/com.quillon.Brenvik4.plist", "garbage");
    // A damaged file reads as if the key were absent.
    EXPECT_FALSE(defaults.boolForKey("DebugModeFakeRemove"));
    BVError error;
    // Writes to a damaged file are refused with the Damaged code, and the file stays as it was.
    // removeObjectForKey is refused the same way.
    EXPECT_FALSE(defaults.setObject("Name", BVValue("y"), &error));
    EXPECT_EQ(BVReadText(file), "garbage");
    EXPECT_EQ(error.domain(), BVUserDefaultsErrorDomain);
    EXPECT_EQ(error.code(), BVUserDefaultsErrorDamaged);
    EXPECT_EQ(error.localizedDescription(), "the defaults file " + file + " is damaged; it is left as it is");
    EXPECT_FALSE(defaults.removeObjectForKey("Name", &error));
    EXPECT_EQ(error.code(), BVUserDefaultsErrorDamaged);
}

TEST(BVLogger, AppendsToTheLogFileAndFallsBackToTheConsole) {
    BVTemporaryFolder t;
    BVLogger::Configuration c;
    c.logFolder = t / "Logs/brenvik";
    // Console output is off, so log lines go only to the file.
    c.consoleLevel = BVLogLevel::Off;
    BVLogger::configure(c);
    BVLogger::info("[test] first line");
    // Debug is below the file's level, so this line must not appear in the file.
    BVLogger::debug("[test] below the level");
    std::string path = t / "Logs/brenvik/Brenvik.log";
    EXPECT_EQ(BVLogger::logFilePath(), path);
    BVLogger::configure(c);  // appended, not truncated
    BVLogger::info("[test] second line");
    std::string text = BVReadText(path);
    EXPECT_NE(text.find("[test] first line"), std::string::npos);
    EXPECT_NE(text.find("[test] second line"), std::string::npos);
    EXPECT_EQ(text.find("below the level"), std::string::npos);

    t.file("Blocked/brenvik");  // a file where the folder should be
    c.logFolder = t / "Blocked/brenvik";
    BVLogger::configure(c);
    // A plain file sits where the log folder should be, so no log file can be opened and the path
    // is empty.
    EXPECT_EQ(BVLogger::logFilePath(), "");
    // Resets to the default configuration so later tests don't log into this temporary folder,
    // which is removed after the test.
    BVLogger::configure(BVLogger::Configuration{});
}

TEST(BVVersionComparator, OrdersVersionsByNumericParts) {
    using R = BVComparisonResult;
    // Parts compare as numbers, so 1.2 < 1.10, and trailing zero parts are equal. Suffixes order a
    // < b < rc < release, with their numbers compared numerically (b3 < b10). A build number in
    // parentheses is compared too, and an empty version sorts before "1".
    const std::vector<std::tuple<const char*, const char*, R>> cases = {
        {"1.2", "1.10", R::Ascending},     {"4.2", "4.2.0", R::Same},        {"4.2.0b3", "4.2.0", R::Ascending},
        {"4.2.0b3", "4.2.0b10", R::Ascending}, {"4.2.0a9", "4.2.0b1", R::Ascending}, {"4.2.0rc1", "4.2.0b7", R::Descending},
        {"4.2.0", "4.2.0.1", R::Ascending}, {"10.15.7", "10.9", R::Descending}, {"2.0 (1234)", "2.0 (1240)", R::Ascending},
        {"", "1", R::Ascending},           {"1.0", "1.0", R::Same},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(BVVersionComparator::compareVersion(a, b), expected) << a << " vs " << b;
        // Swapping the arguments must negate the result. This relies on Ascending and Descending
        // being opposite integers and Same being 0.
        EXPECT_EQ(int(BVVersionComparator::compareVersion(b, a)), -int(expected)) << b << " vs " << a;
    }
}

TEST(BVFileIO, SplitsAndJoinsPaths) {
    EXPECT_EQ(BVFileIO::parentPath("/a/b/c"), "/a/b");
    // The parent of a top-level path is "/". A trailing slash is ignored by lastPathComponent, and
    // appendPathComponent joins without doubling slashes.
    EXPECT_EQ(BVFileIO::parentPath("/a"), "/");
    EXPECT_EQ(BVFileIO::lastPathComponent("/a/b.log/"), "b.log");
    EXPECT_EQ(BVFileIO::pathExtension("/a/b.tar.gz"), "gz");
    // A leading dot alone makes no extension, and only the last extension is returned ("gz", not
    // "tar.gz").
    EXPECT_EQ(BVFileIO::pathExtension("/a/.hidden"), "");
    EXPECT_EQ(BVFileIO::appendPathComponent("/a/", "/b"), "/a/b");
}

TEST(BVFileIO, FailuresArePOSIXErrorsSayingWhatWasAttempted) {
    BVTemporaryFolder t;
    std::string file = t.fileWithText("five", "12345"), folder = t.folder("sub"), missing = t / "missing";
    std::string contents;
    struct Case {
        const char* name;
        std::function<bool(BVError*)> call;
        int code;
        std::string description;
        bool descriptionStartsOnly = false;  // a temporary file's name ends in a random number
    };
    const std::vector<Case> cases = {
        {"missing file", [&](BVError* e) { return BVFileIO::readFile(missing, contents, 100, e); }, ENOENT,
         "cannot open " + missing + ": " + BVError::fromErrno(ENOENT).localizedDescription()},
        {"folder read", [&](BVError* e) { return BVFileIO::readFile(folder, contents, 100, e); }, EISDIR,
         "cannot read " + folder + ": is a folder"},
        {"file over the cap", [&](BVError* e) { return BVFileIO::readFile(file, contents, 4, e); }, EFBIG,
         "file " + file + " is larger than 4 bytes"},
        {"file in the way", [&](BVError* e) { return BVFileIO::createDirectories(file + "/below", e); }, ENOTDIR,
         "cannot create folder " + file + ": a file is in the way"},
        {"write into a missing folder", [&](BVError* e) { return BVFileIO::writeFileAtomically(missing + "/x", "", e); },
         ENOENT, "cannot create " + missing + "/x.tmp", true},
    };
    for (const auto& c : cases) {
        BVError error;
        EXPECT_FALSE(c.call(&error)) << c.name;
        EXPECT_EQ(error.domain(), BVPOSIXErrorDomain) << c.name;
        EXPECT_EQ(error.posixCode(), c.code) << c.name;
        std::string description = error.localizedDescription();
        EXPECT_EQ(c.descriptionStartsOnly ? description.substr(0, c.description.size()) : description, c.description) << c.name;
        // Each call also runs with a null error pointer and must still fail the same way.
        EXPECT_FALSE(c.call(nullptr)) << c.name;
    }
    BVError error;
    EXPECT_FALSE(BVFileIO::createDirectories(file + "/below", &error));
    EXPECT_EQ(error.localizedDescription(), "cannot create folder " + file + ": a file is in the way");
}

TEST(BVLocalizedStrings, ParsesTablesAndFormatsPaths) {
    // Block and line comments are skipped, escaped quotes are undone, and %@ is kept. The last
    // entry parses even with no line end after it.
    auto parsed = BVParseStringTable("/* c */\n\"a\" = \"x \\\"q\\\" %@\";\n// line\n\"b\"=\"two\";");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].second, "x \"q\" %@");
    EXPECT_EQ(BVFormatLocalized("%@ and %@", {"/a", "/b"}), "/a and /b");
    // Each of these bundled error strings must carry a %@ placeholder for the path to be formatted
    // into.
    for (const char* key : {"ErrorDescriptionRemoving_CouldntRemoveWithPrivileges", "ErrorDescriptionRemoving_FileWasntAuthorized",
                            "ErrorDescriptionRemoving_GenericSingleFileError", "ErrorDescriptionRemoving_DependantApplication"}) {
        std::string text = BVLocalizedString("Errors", key);
        EXPECT_NE(text.find("%@"), std::string::npos) << key;
    }
    // A missing key returns the given fallback, and a missing table with no fallback returns "".
    EXPECT_EQ(BVLocalizedString("Errors", "NoSuchKey", "fallback"), "fallback");
    EXPECT_EQ(BVLocalizedString("NoSuchTable", "x"), "");
}
