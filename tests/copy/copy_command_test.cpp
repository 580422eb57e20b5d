// The command-line copy's operation: what stops it before anything is
// copied (exit status 2, nothing touched), and the status of a run that
// copied everything or did not.

#include "copyhost.h"
#include "core/copy/copycommand.h"
#include "testdata.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Keeps the three kinds of output apart, so a test can tell a problem that stopped the run from an
// entry the run logged. The error flag becomes a text prefix, which lets one string comparison
// check both flag and text.
class RecordingCommandHost : public copy::CopyCommandHost {
public:
    QStringList entries, problems;
    std::vector<std::string> lines;
    void Entry(const QString& text, bool error) override { entries << (error ? "error: " : "text: ") + text; }
    void Problem(const QString& text) override { problems << text; }
    void AddOutputLine(const std::string& line) override { lines.push_back(line); }
};

class CopyCommandTest : public copytest::CopyFixture {
protected:
    QString list = QString::fromStdString(folder.file("list.txt"));
    RecordingCommandHost host;

    void SetUp() override {
        CopyFixture::SetUp();
        // The quoted name keeps its lower case, so abc and ABC are two tables. "Abc" spells
        // neither exactly and fits both without case, while "a" fits only A.
        const std::vector<std::string> tables = {"CREATE TABLE A (X INTEGER)", "CREATE TABLE \"abc\" (X INTEGER)",
                                                 "CREATE TABLE ABC (X INTEGER)"};
        fbtest::execute(source, tables);
        fbtest::execute(target, tables);
        fbtest::execute(source, {"INSERT INTO A VALUES (1)", "INSERT INTO A VALUES (20)"});
        // The target starts with 9 and the source with 1 and 20, so targetA() shows whether a run
        // left the table alone ("9") or replaced its rows ("1,20").
        fbtest::execute(target, {"INSERT INTO A VALUES (9)"});
    }
    int run(const QByteArray& listText, copy::OutputKind kind = copy::OutputKind::DBUpdate,
            const std::string& sourceName = {}) {
        // A null array writes no list file; an empty array that is not null would write an empty
        // one.
        if (!listText.isNull()) {
            // EXPECT rather than ASSERT, since ASSERT returns without a value and this method
            // returns int.
            EXPECT_TRUE(testsupport::writeFile(list, listText));
        }
        copy::CopyCommand command{QString::fromStdString(sourceName.empty() ? fbtest::serverName(source) : sourceName),
                                  QString::fromStdString(fbtest::serverName(target)),
                                  list,
                                  {}};
        command.request.kind = kind;
        return copy::RunCopyCommand(command, host);
    }
    std::vector<std::string> targetA() {
        // list() joins the column into one comma-separated string, so the result is a single
        // element however many rows A has.
        return testsupport::column(fbtest::serverName(target), "select list(X) from A");
    }
};

struct NotStartedCase {
    const char* name;
    QByteArray list;     // null: no list file
    std::string source;  // empty: the test's source
    const char* problem;
};

// WithParamInterface adds only the parameter; the test base already comes through CopyCommandTest,
// and TestWithParam would bring in a second one.
class NotStarted : public CopyCommandTest, public ::testing::WithParamInterface<NotStartedCase> {};

}  // namespace

TEST_P(NotStarted, SaysWhyAndTouchesNothing) {
    const NotStartedCase& c = GetParam();
    EXPECT_EQ(run(c.list, copy::OutputKind::DBUpdate, c.source), copy::kCopyNotStarted);
    // Stops here unless there is exactly one problem, so problems[0] below exists.
    ASSERT_EQ(host.problems.size(), 1) << host.problems.join('\n').toStdString();
    EXPECT_TRUE(host.problems[0].contains(QString::fromUtf8(c.problem))) << host.problems[0].toStdString();
    EXPECT_TRUE(host.entries.isEmpty()) << host.entries.join('\n').toStdString();
    EXPECT_EQ(targetA(), std::vector<std::string>{"9"});
}

INSTANTIATE_TEST_SUITE_P(
    CopyCommand, NotStarted,
    ::testing::Values(NotStartedCase{"no_list_file", QByteArray(), {}, "list.txt"},
                      NotStartedCase{"a_table_the_source_lacks", "A\r\nNOPE\r\n", {}, "has no table \"NOPE\""},
                      NotStartedCase{"a_name_that_fits_two_tables", "Abc\r\n", {}, "fits several tables"},
                      NotStartedCase{"a_source_that_cannot_be_opened", "A\r\n", "127.0.0.1:/nonexistent/none.fdb",
                                     "none.fdb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyCommandTest, CompleteOrNotByWhatTheRunDid) {
    // The listed table copied (a line matched without regard to case).
    EXPECT_EQ(run("a\r\n"), copy::kCopyComplete) << host.problems.join('\n').toStdString();
    // The 9 is gone: the copy replaces the rows of the target and does not add to them.
    EXPECT_EQ(targetA(), std::vector<std::string>{"1,20"});
    EXPECT_TRUE(host.entries.last().startsWith("text: ●完了しました。")) << host.entries.join('\n').toStdString();

    // Lines: no target touched, the output lines in order.
    host.entries.clear();
    EXPECT_EQ(run("A\r\n", copy::OutputKind::Insert), copy::kCopyComplete);
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"insert into A (X) values ('1');", "insert into A (X) values ('20');"}));

    // A row the target refuses: the table rolled back, status 1.
    fbtest::execute(fbtest::serverName(target), {"ALTER TABLE A ADD CONSTRAINT SMALL CHECK (X < 10)"});
    host.entries.clear();
    // 1 passes the new check and 20 does not, so the entry counts 2 rows, the refused one
    // included. The rollback also restores the rows deleted at the start of the copy; otherwise
    // "1,20" could not be there afterwards.
    EXPECT_EQ(run("A\r\n"), copy::kCopyIncomplete);
    EXPECT_EQ(targetA(), std::vector<std::string>{"1,20"}) << "the earlier copy stays";
    EXPECT_TRUE(host.entries.filter("error: ▲【A】 - 2件処理終了 - ").size() == 1)
        << host.entries.join('\n').toStdString();
}
