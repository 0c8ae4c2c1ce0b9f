// The brenvik binary's kb and ignore commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "Foundation/Core/BVFileIO.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

// Result of one shell command. status is the exit code, or -1 when the command could not be
// started or did not exit normally.
struct CommandRun {
    int status;
    std::string output;  // standard output and standard error together
};

// Runs the command through popen with standard error merged into standard output and reads until
// end of stream. pclose then waits for the child, so the status belongs to the finished run.
CommandRun run(const std::string& command) {
    CommandRun result{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
    int status = ::pclose(pipe);
    // A child killed by a signal has no exit code and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Builds a command line for the brenvik binary with --home pointed at the temporary folder. The
// binary and home are wrapped in single quotes so spaces in them survive the shell.
std::string brenvik(const BVTemporaryFolder& home, const std::string& arguments, const std::string& binary = BRENVIK_BINARY) {
    return "'" + binary + "' --home '" + home.path() + "' " + arguments;
}

// Where the linux layout keeps the user database under that home.
std::string userDatabase(const BVTemporaryFolder& home) {
    return home / ".local/share/brenvik/KnowledgeBase/userInfo.brkkb";
}

}  // namespace

TEST(BVKnowledgeBaseCommands, IgnoreListRoundTrip) {
    BVTemporaryFolder home;
    // The path is given with a trailing slash and the full home prefix. The listing below expects
    // it stored as "~/.cache/thumbnails".
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore add system-junk '" + home.path() + "/.cache/thumbnails/'")).status, 0);
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore add large-files '~/Mail/.*\\.eml' --regex")).status, 0);
    CommandRun listed = run(brenvik(home, "--layout linux ignore list system-junk"));
    EXPECT_EQ(listed.status, 0);
    // Each entry prints its value, then an indented line with its name and description.
    EXPECT_EQ(listed.output, "~/.cache/thumbnails\n    thumbnails - User cache\n");
    // Every row of the entry keeps its display information, as a binary property list.
    CommandRun stored = run("python3 -c \"import sqlite3,plistlib,sys; db=sqlite3.connect(sys.argv[1]); "
                            "rows=db.execute('SELECT AdditionalInfo FROM Item WHERE Value = ?', ('~/.cache/thumbnails',)).fetchall(); "
                            "print(len(rows), sorted(set(plistlib.loads(r[0])['nameInfo']['value'] for r in rows)))\" '" +
                            userDatabase(home) + "'");
    // Adding through system-junk stores one row per member scanner, sixteen here, all with the
    // same name.
    EXPECT_EQ(stored.output, "16 ['thumbnails']\n");
    CommandRun mail = run(brenvik(home, "--layout linux ignore list large-files --json"));
    // The regex entry's title keeps its backslash, escaped once for JSON and once for this C++
    // literal.
    EXPECT_NE(mail.output.find("\"title\": \"~/Mail/.*\\\\.eml\""), std::string::npos) << mail.output;
    CommandRun info = run(brenvik(home, "--layout linux kb info --json"));
    EXPECT_EQ(info.status, 0);
    // kb info counts rows, not listed entries.
    EXPECT_NE(info.output.find("\"ignoreEntries\": 17"), std::string::npos) << info.output;  // 16 members + the pattern
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore remove system-junk '~/.cache/thumbnails'")).status, 0);
    // Removing an entry that is already gone exits with 1.
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore remove system-junk '~/.cache/thumbnails'")).status, 1);
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore list system-junk")).output, "");
    // Both exit with 2, the status for command lines the program rejects.
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore list trash")).status, 2);
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore add photos")).status, 2);
}

// The user database is filled with bytes that are not SQLite. Listing and adding fail with 1, kb
// info still succeeds and reports the damage, and the file is left byte for byte.
TEST(BVKnowledgeBaseCommands, DamagedUserDatabaseIsReportedAndKept) {
    BVTemporaryFolder home;
    std::string path = userDatabase(home);
    ASSERT_TRUE(BVFileIO::createDirectories(BVFileIO::parentPath(path)));
    std::string garbage(6000, '\x11');
    ASSERT_TRUE(BVFileIO::writeFileAtomically(path, garbage));
    CommandRun listed = run(brenvik(home, "--layout linux ignore list system-junk"));
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.output.find("cannot be read"), std::string::npos) << listed.output;
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore add system-junk /x")).status, 1);
    CommandRun info = run(brenvik(home, "--layout linux kb info"));
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("damaged"), std::string::npos) << info.output;
    std::string after;
    // The 1 MiB limit is well above the 6000 bytes written.
    ASSERT_TRUE(BVFileIO::readFile(path, after, 1 << 20));
    EXPECT_EQ(after, garbage);
}

// Copying the binary into an empty folder leaves no shipped info.brkkb beside it, so no
// application database can be found.
TEST(BVKnowledgeBaseCommands, NoKnowledgeBaseStopsWithStatus3NamingThePaths) {
    BVTemporaryFolder home, elsewhere;
    std::string binary = elsewhere / "brenvik";
    ASSERT_EQ(run("cp '" + std::string(BRENVIK_BINARY) + "' '" + binary + "'").status, 0);
    CommandRun info = run(brenvik(home, "--layout linux kb info", binary));
    EXPECT_EQ(info.status, 3);
    // The message names both places searched: beside the binary and in the per-user knowledge base
    // folder.
    EXPECT_NE(info.output.find(elsewhere / "info.brkkb"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find(home / ".local/share/brenvik/KnowledgeBase/info.brkkb"), std::string::npos) << info.output;
    // Commands that need the knowledge base stop with the same status 3.
    EXPECT_EQ(run(brenvik(home, "--layout linux ignore list system-junk", binary)).status, 3);
}
