/*
 * Checks how path texts are split, joined and mapped from drive letters to native folders; the
 * tests compare texts and create no files. Splitting runs from a table of cases, the other rules
 * from plain tests. The drive mapping and the program folder are overrides that outlive a call, so
 * each test that sets one clears it with an empty value before it ends. The checks in between are
 * EXPECT, which lets a failing test still reach that reset.
 */
#include "core/platform/paths.h"

#include <gtest/gtest.h>

using namespace platform;

struct PathCase {
    const char* name;
    const char* path;
    const char* fileName;
    const char* filePath;
    const char* fileDir;
};

// The table runs as the suite Paths/PathRules, so the plain PathRules tests below stay a separate
// suite without a parameter.
class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, Split) {
    const auto& c = GetParam();
    const QString p = QString::fromUtf8(c.path);
    EXPECT_EQ(extractFileName(p), QString::fromUtf8(c.fileName));
    EXPECT_EQ(extractFilePath(p), QString::fromUtf8(c.filePath));
    EXPECT_EQ(extractFileDir(p), QString::fromUtf8(c.fileDir));
}

// In each row filePath followed by fileName gives back the input. The cut comes after the last
// slash, backslash or colon. fileDir then drops a closing separator, but keeps a colon ("d:") and
// the lone "/" of the root.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathRules,
    ::testing::Values(
        PathCase{"windows", "d:\\db\\orvane.gdb", "orvane.gdb", "d:\\db\\", "d:\\db"},
        PathCase{"native", "/srv/db/orvane.gdb", "orvane.gdb", "/srv/db/", "/srv/db"},
        PathCase{"mixed", "/srv\\db/x.gdb", "x.gdb", "/srv\\db/", "/srv\\db"},
        PathCase{"host_prefix", "127.0.0.1:/srv/db/x.gdb", "x.gdb", "127.0.0.1:/srv/db/", "127.0.0.1:/srv/db"},
        PathCase{"host_only", "127.0.0.1:x.gdb", "x.gdb", "127.0.0.1:", "127.0.0.1:"},
        PathCase{"drive_root", "d:setup.exe", "setup.exe", "d:", "d:"}, PathCase{"root", "/x.gdb", "x.gdb", "/", "/"},
        PathCase{"no_folder", "orvane.gdb", "orvane.gdb", "", ""},
        PathCase{"folder_only", "/srv/db/", "", "/srv/db/", "/srv/db"},
        PathCase{"japanese", "/製品/conf/画面表示内容.txt", "画面表示内容.txt", "/製品/conf/", "/製品/conf"}),
    [](const auto& info) { return std::string(info.param.name); });

// A composed path keeps the separator of the path it extends, so the user
// sees the configured path as it was written.
TEST(PathRules, JoinKeepsTheSeparatorOfTheFolder) {
    EXPECT_EQ(joinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(joinPath("/a/b/", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(joinPath("d:\\db", "orvane.gdb"), "d:\\db\\orvane.gdb");
    EXPECT_EQ(joinPath("d:\\db\\", "orvane.gdb"), "d:\\db\\orvane.gdb");
    EXPECT_EQ(joinPath("d:", "orvane.gdb"), "d:\\orvane.gdb") << "a drive alone is Windows-style";
    EXPECT_EQ(joinPath("/srv\\db", "x"), "/srv\\db\\x") << "the last separator wins";
    EXPECT_EQ(joinPath("db", "x"), "db/x");
    // An empty folder adds no separator: "/c.txt" would point to the root instead of a relative
    // file.
    EXPECT_EQ(joinPath("", "c.txt"), "c.txt");
    EXPECT_EQ(includeTrailingSeparator(""), "");
    EXPECT_EQ(includeTrailingSeparator("d:\\db"), "d:\\db\\");
}

TEST(PathRules, ProgramFolderHasNoTrailingSeparator) {
    const QString folder = programFolder();
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.endsWith('/'));
    setProgramFolderForTesting("/opt/brellic/BRELLIC");
    EXPECT_EQ(programFolder(), "/opt/brellic/BRELLIC");
    // An empty value ends the override, and the folder found at the start comes back.
    setProgramFolderForTesting({});
    EXPECT_EQ(programFolder(), folder);
}

TEST(PathRules, DrivePathsAreMappedToNativeFolders) {
    // Entries are letter=folder, parted by semicolons. The letter's case does not matter: "C=/"
    // serves c:\x, and "d=" serves D:\Tools. The slash closing a folder is not doubled in the
    // result.
    setDriveMappingForTesting("d=/srv/demo/d/;C=/");
    EXPECT_EQ(nativePath("d:\\db\\orvane.gdb"), "/srv/demo/d/db/orvane.gdb");
    EXPECT_EQ(nativePath("D:\\Tools\\UPDATE_DATA\\移行テーブルリスト.txt"),
              "/srv/demo/d/Tools/UPDATE_DATA/移行テーブルリスト.txt");
    // No separator follows the colon here, yet the file lands inside the mapped folder.
    EXPECT_EQ(nativePath("d:setup.exe"), "/srv/demo/d/setup.exe");
    EXPECT_EQ(nativePath("c:\\x"), "/x");
    EXPECT_EQ(nativePath("e:\\x\\y"), "e:/x/y") << "unmapped drive keeps its text";
    EXPECT_EQ(nativePath("/srv\\db/x.gdb"), "/srv/db/x.gdb");
    // Several characters before the colon are no drive letter, so the prefix stays.
    EXPECT_EQ(nativePath("127.0.0.1:/srv/x.gdb"), "127.0.0.1:/srv/x.gdb");
    setDriveMappingForTesting({});
    EXPECT_EQ(nativePath("d:\\db\\orvane.gdb"), "d:/db/orvane.gdb");
}

TEST(PathRules, DatabasePathsKeepTheirHostPrefix) {
    setDriveMappingForTesting("d=/srv/d");
    EXPECT_EQ(databasePath("d:\\db\\orvane.gdb"), "/srv/d/db/orvane.gdb");
    EXPECT_EQ(databasePath("127.0.0.1:d:\\db\\orvane.gdb"), "127.0.0.1:/srv/d/db/orvane.gdb");
    EXPECT_EQ(databasePath("127.0.0.1:/var/db/x.gdb"), "127.0.0.1:/var/db/x.gdb");
    EXPECT_EQ(databasePath("/var/db/x.gdb"), "/var/db/x.gdb");
    // A colon after a slash belongs to the file name and starts no host prefix.
    EXPECT_EQ(databasePath("/var/odd:name.gdb"), "/var/odd:name.gdb");
    setDriveMappingForTesting({});
    // The file behind the prefix, as written; a drive or a folder is no host.
    EXPECT_EQ(splitHostPrefix("server:d:\\db\\x.gdb").host, "server");
    EXPECT_EQ(splitHostPrefix("server:d:\\db\\x.gdb").file, "d:\\db\\x.gdb");
    EXPECT_TRUE(splitHostPrefix("d:\\db\\x.gdb").host.isEmpty());
    EXPECT_TRUE(splitHostPrefix("..\\db:x.gdb").host.isEmpty());
}

// A drive path whose drive has no folder here is told as such (a connection
// would take the letter for a server), with how to map it.
TEST(PathRules, AnUnmappedDriveIsTold) {
    setDriveMappingForTesting("d=/srv/d");
    EXPECT_TRUE(unmappedDrive("d:\\db\\orvane.gdb").isNull());
    // The letter comes back in lower case, whatever the case in the path.
    EXPECT_EQ(unmappedDrive("E:/db/orvane.gdb"), u'e');
    EXPECT_TRUE(unmappedDrive("/srv/d/db/orvane.gdb").isNull());
    EXPECT_TRUE(unmappedDrive("srv:/db/orvane.gdb").isNull()) << "a server name";
    EXPECT_TRUE(unmappedDriveText("d:\\db\\orvane.gdb").isEmpty());
    // The whole message is compared, so a change to its wording must be made here too.
    EXPECT_EQ(unmappedDriveText("e:\\db\\orvane.gdb"),
              "[ e:\\db\\orvane.gdb ]のドライブ e: は、このコンピュータのフォルダに割り当てられていません。"
              "設定 CORVEL_ANSA_DRIVES で割り当ててください（例: CORVEL_ANSA_DRIVES=e=/srv/brellic/e）。");
    setDriveMappingForTesting({});
}
