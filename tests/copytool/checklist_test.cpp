// The check-list file: the bytes it holds, the lines it gives back, and
// which list entries a line names.

#include "core/copy/checklist.h"
#include "core/platform/cp932.h"
#include "testdata.h"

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
    EXPECT_EQ(readFile(file), QByteArray("TBL_A                          \r\n") + QByteArray::fromStdString(kana) + "\r\n");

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
    EXPECT_THROW(copy::WriteCheckList(inMissingFolder, {"TBL_A"}), copy::ECheckList);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_THROW(copy::ReadCheckList(dir.filePath("absent.txt")), copy::ECheckList);
}

TEST(CheckList, AnyLineEndEndsALine) {
    QTemporaryDir dir;
    const QString file = dir.filePath("list.txt");
    ASSERT_TRUE(writeFile(file, "A \r\nB\nC\rD"));
    EXPECT_EQ(copy::ReadCheckList(file), (std::vector<std::string>{"A ", "B", "C", "D"}));
}

TEST(CheckList, ALineNamesAnEntryByItsWholeTextWithoutAsciiCase) {
    // Katakana "a" and "di" differ only in the second byte, 0x41 'A'
    // against 0x61 'a': that byte is no letter.
    const std::string a = sjis(QStringLiteral("ア"));
    const std::string di = sjis(QStringLiteral("ヂ"));
    ASSERT_EQ(a, "\x83\x41");
    ASSERT_EQ(di, "\x83\x61");

    struct Case {
        std::string entry, line;
        bool named;
    };
    const std::vector<Case> cases = {
        {"TBL_A  ", "TBL_A  ", true},
        {"TBL_A  ", "tbl_a  ", true},
        {"TBL_A  ", "TBL_A", false},     // trailing blanks count
        {"TBL_A", "TBL_A  ", false},
        {"TBL_A", " TBL_A", false},
        {"TBL_AB", "TBL_A", false},      // no prefix match
        {"TBL_" + a, "tbl_" + a, true},
        {"TBL_" + a, "TBL_" + di, false},  // the second byte of a kana is compared as it is
        {"TBL_" + a + "X", "TBL_" + a + "x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(copy::SameEntry(c.entry, c.line), c.named) << c.entry << " / " << c.line;

    EXPECT_EQ(copy::TickedEntries({"TBL_A  ", "TBL_B  ", "TBL_C  "}, {"tbl_c  ", "TBL_B", "OTHER"}),
              (std::vector<bool>{false, false, true}));
}
