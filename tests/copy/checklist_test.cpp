// The check-list file: the bytes it holds, the lines it gives back, and
// which list entries a line names.

#include "core/copy/checklist.h"
#include "core/platform/cp932.h"
#include "testdata.h"
#include "expect_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::string sjis(const QString& text) { return platform::toCp932(text); }

}  // namespace

TEST(CheckList, StoresTheEntriesAsTheyAreWithCrLfAndNothingElse) {
    QTemporaryDir dir;
    const QString file = dir.filePath("list.txt");
    const std::string kana = sjis(QStringLiteral("給与テーブル")) + "   ";
    ASSERT_TRUE(copy::WriteCheckList(file, {"TBL_A                          ", kana}));
    EXPECT_EQ(readFile(file),
              QByteArray("TBL_A                          \r\n") + QByteArray::fromStdString(kana) + "\r\n");

    // Read back: the same entries, trailing blanks kept.
    EXPECT_EQ(copy::ReadCheckList(file), (std::vector<std::string>{"TBL_A                          ", kana}));
}

TEST(CheckList, NothingTickedLeavesTheFileAlone) {
    QTemporaryDir dir;
    const QString absent = dir.filePath("absent.txt");
    EXPECT_FALSE(copy::WriteCheckList(absent, {}));
    EXPECT_FALSE(QFile::exists(absent));

    const QString kept = dir.filePath("kept.txt");
    ASSERT_TRUE(writeFile(kept, "OLD\r\n"));
    EXPECT_FALSE(copy::WriteCheckList(kept, {}));
    EXPECT_EQ(readFile(kept), "OLD\r\n");
}

TEST(CheckList, AFileThatCannotBeWrittenOrReadIsAnErrorAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString inMissingFolder = dir.filePath("no/such/folder/list.txt");
    EXPECT_THROW_TEXT(copy::WriteCheckList(inMissingFolder, {"TBL_A"}), copy::ECheckList,
                      "Cannot create file \"" + inMissingFolder.toStdString() + "\". No such file or directory");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_THROW_TEXT(
        copy::ReadCheckList(dir.filePath("absent.txt")), copy::ECheckList,
        "Cannot open file \"" + dir.filePath("absent.txt").toStdString() + "\". No such file or directory");
}

TEST(CheckList, AnyLineEndEndsALine) {
    QTemporaryDir dir;
    const QString file = dir.filePath("list.txt");
    ASSERT_TRUE(writeFile(file, "A \r\nB\nC\rD"));
    EXPECT_EQ(copy::ReadCheckList(file), (std::vector<std::string>{"A ", "B", "C", "D"}));
}

TEST(CheckList, AByteOrderMarkIsNoPartOfTheFirstName) {
    QTemporaryDir dir;
    const QString file = dir.filePath("list.txt");
    ASSERT_TRUE(writeFile(file, "\xEF\xBB\xBFTBL_A\r\nTBL_B\r\n"));
    EXPECT_EQ(copy::ReadCheckList(file), (std::vector<std::string>{"TBL_A", "TBL_B"}));
}

// The one rule of the window and the command line: the name it spells
// (trailing blanks aside), else the one entry it spells without ASCII case;
// several such entries (ABC and "abc") make the line ambiguous.
TEST(CheckList, ALineNamesTheEntryItSpells) {
    // Katakana "a" and "di" differ only in the second byte, 0x41 'A'
    // against 0x61 'a': that byte is no letter.
    const std::string a = sjis(QStringLiteral("ア"));
    const std::string di = sjis(QStringLiteral("ヂ"));
    ASSERT_EQ(a, "\x83\x41");
    ASSERT_EQ(di, "\x83\x61");

    using Kind = copy::NamedEntry::Kind;
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string line;
        Kind kind;
        std::size_t index;
    };
    const std::vector<Case> cases = {
        {"exact", {"TBL_A  ", "TBL_B  "}, "TBL_B  ", Kind::One, 1},
        {"trailing_blanks_aside", {"TBL_A  ", "TBL_B  "}, "TBL_B", Kind::One, 1},
        {"hand_written_lower_case", {"TBL_A  ", "TBL_B  "}, "tbl_b", Kind::One, 1},
        {"leading_blank_counts", {"TBL_A"}, " TBL_A", Kind::None, 0},
        {"no_prefix_match", {"TBL_AB"}, "TBL_A", Kind::None, 0},
        {"exact_wins_over_case", {"ABC    ", "abc    "}, "abc", Kind::One, 1},
        {"case_alone_is_ambiguous", {"ABC    ", "abc    "}, "Abc", Kind::Ambiguous, 0},
        {"kana_without_case", {"TBL_" + a}, "tbl_" + a, Kind::One, 0},
        {"kana_second_byte_as_it_is", {"TBL_" + a}, "TBL_" + di, Kind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const copy::NamedEntry named = copy::EntryNamedBy(c.entries, c.line);
        EXPECT_EQ(named.kind, c.kind);
        if (c.kind == Kind::One) {
            EXPECT_EQ(named.index, c.index);
        }
    }
    EXPECT_EQ(copy::TickedEntries({"TBL_A  ", "TBL_B  ", "TBL_C  ", "ABC    ", "abc    "},
                                  {"tbl_c  ", "TBL_B", "OTHER", "ABC"}),
              (std::vector<bool>{false, true, true, true, false}));
}
