// The copy engine against real databases: every value arrives exactly, in
// any locale; a rejected row rolls its table back and the run goes on;
// cancel; the INSERT and CSV text forms; the verification.

#include "copyhost.h"
#include "testdata.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

using copytest::exactRows;

namespace {

const char* const kAllTypes =
    "CREATE TABLE ALLTYPES (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, B BIGINT, N152 NUMERIC(15,2), "
    "N184 NUMERIC(18,4), D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, C CHAR(10), V VARCHAR(40), "
    "T BLOB SUB_TYPE TEXT)";

// Rows that a careless text form would change: extreme and scaled numbers,
// doubles that need 17 digits, fractions of seconds, days a day/month swap
// would move, code page 932 text, quotes, blanks and nulls.
const std::vector<std::string> kRows = {
    "INSERT INTO ALLTYPES VALUES (1, -32768, -2147483648, -9223372036854775808, -9999999999999.99, "
    "-99999999999999.9999, 0.1, '2024-01-31', '23:59:59.9999', '2024-12-03 04:05:06.7891', 'A''B', "
    "x'93FA967B8CEA', 'line 1' || ascii_char(13) || ascii_char(10) || 'line 2')",
    "INSERT INTO ALLTYPES VALUES (2, 32767, 2147483647, 9223372036854775807, 9999999999999.99, "
    "99999999999999.9999, 1.7976931348623157e308, '1901-02-03', '00:00:00.0001', '2000-02-29 00:00:00', "
    "'  pad  ', 'it''s ' || x'955C', x'82A082A2')",
    "INSERT INTO ALLTYPES VALUES (3, 0, 0, 0, 0.01, 0.0001, 0.30000000000000004, '2024-03-04', '12:00:00', "
    "'2024-03-04 12:34:56.0001', '', '   ', '')",
    "INSERT INTO ALLTYPES (ID) VALUES (4)",
    "INSERT INTO ALLTYPES VALUES (5, 1, 1, 1, 123.45, 5.0005, -1.2345678901234567e-200, '0001-01-01', "
    "'01:02:03', '9999-12-31 23:59:59.9999', 'x', 'y', 'z')",
};

// Every value of every row in a form that shows any change: doubles in the
// shortest text that reads back as the same double, decimals exact, dates
// and times with their fractions, text as its bytes ("N" for a null).
std::vector<std::string> rendered(const std::string& path) {
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    ibx::TIBQuery q;
    db.SetDatabaseName(fbtest::serverName(path));
    db.Params() = ibx::loginParams();
    tr.SetDefaultDatabase(&db);
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    db.Open();
    q.SQL() = {"select * from ALLTYPES order by ID"};
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const std::optional<std::string> v = copy::exactValue(q.Fields(i));
            row += (v ? *v : std::string("N")) + "|";
        }
        rows.push_back(row);
    }
    q.Close();
    tr.Commit();
    db.Close();
    return rows;
}

class CopyEngineTest : public copytest::CopyFixture {};

}  // namespace

class ExactValues : public CopyEngineTest, public ::testing::WithParamInterface<const char*> {};

// Whatever the user's locale says about numbers and dates, the target holds
// the source's values.
TEST_P(ExactValues, ArriveInTheTargetValueForValue) {
    const QLocale before;
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    fbtest::execute(source, {kAllTypes});
    fbtest::execute(source, kRows);
    fbtest::execute(target, {kAllTypes, "INSERT INTO ALLTYPES (ID) VALUES (99)"});
    connect();
    host.ticked = {"ALLTYPES"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    QLocale::setDefault(before);
    EXPECT_TRUE(host.boxes.isEmpty()) << host.boxes.join('\n').toStdString();
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    const std::vector<std::string> expected = rendered(source);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(rendered(target), expected);
    EXPECT_EQ(
        expected[2],
        "3|0|0|0|0.01|0.0001|0.30000000000000004|2024-03-04|12:00:00.0000|2024-03-04 12:34:56.0001|          |   ||");
    EXPECT_NE(expected[1].find("|  pad     |it's \x95\\|\x82\xA0\x82\xA2|"), std::string::npos) << expected[1];
    EXPECT_TRUE(host.log.filter("照合一致").size() == 1) << host.log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, ExactValues, ::testing::Values("ja_JP", "de_DE", "en_US"));

// A row the target rejects rolls its table back to what it held; the run
// goes on with the next table.
TEST_F(CopyEngineTest, ARejectedRowRollsItsTableBackAndTheRunGoesOn) {
    fbtest::execute(source, {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (X INTEGER)", "INSERT INTO A VALUES (1)",
                             "INSERT INTO A VALUES (2)", "INSERT INTO A VALUES (-5)", "INSERT INTO A VALUES (3)",
                             "INSERT INTO B VALUES (7)"});
    fbtest::execute(target, {"CREATE TABLE A (X INTEGER CHECK (X > 0))", "CREATE TABLE B (X INTEGER)",
                             "INSERT INTO A VALUES (100)"});
    connect();
    host.ticked = {"A", "B"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate));
    ASSERT_EQ(host.boxes.size(), 1) << "the server's message in a box";
    EXPECT_TRUE(host.failedWith("▲【A】 - 3件処理終了")) << host.log.join('\n').toStdString();
    EXPECT_EQ(testsupport::column(target, "select list(X) from A")[0], "100") << "the target keeps what it had";
    EXPECT_EQ(testsupport::column(target, "select list(X) from B")[0], "7");
    EXPECT_FALSE(host.log.filter("●完了しました。").size()) << "a run with a failed table did not complete";
    EXPECT_TRUE(
        host.closing.startsWith("▲処理を終了しました。正しくコピーできなかったテーブル：【A】。\r\n経過時間 = "))
        << host.closing.toStdString();
}

TEST_F(CopyEngineTest, CancelStopsBeforeTheNextRow) {
    std::vector<std::string> setup = {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (X INTEGER)",
                                      "INSERT INTO B VALUES (1)"};
    for (int i = 1; i <= 10; ++i) setup.push_back("INSERT INTO A VALUES (" + std::to_string(i) + ")");
    fbtest::execute(source, setup);
    fbtest::execute(target, {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (X INTEGER)"});
    connect();
    host.ticked = {"A", "B"};
    host.cancelAfterRows = 4;
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate));
    EXPECT_EQ(testsupport::column(target, "select count(*) from A")[0], "4") << "the rows sent so far are committed";
    EXPECT_EQ(testsupport::column(target, "select count(*) from B")[0], "0") << "later tables are not touched";
    EXPECT_TRUE(host.log.last().startsWith("●完了しました。"));
}

TEST_F(CopyEngineTest, InsertAndCsvLines) {
    fbtest::execute(
        source, {"CREATE TABLE TBL_A (CODE VARCHAR(5), NAME VARCHAR(10), BIKO VARCHAR(10))",
                 "INSERT INTO TBL_A VALUES ('001', 'it''s', NULL)", "INSERT INTO TBL_A VALUES (' 002 ', '  ', 'x')"});
    c.ibDataBase1.SetDatabaseName(fbtest::serverName(source));
    c.ibDataBase1.Open();
    host.ticked = {"TBL_A"};
    EXPECT_TRUE(run(copy::OutputKind::Insert, true));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"insert into TBL_A (CODE,NAME,BIKO) values ('001','it''s',null);",
                                                    "insert into TBL_A (CODE,NAME,BIKO) values (' 002 ','  ','x');"}));
    EXPECT_TRUE(run(copy::OutputKind::Csv, true));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"'CODE','NAME','BIKO'", "'001','it''s',null", "'002','','x'"}))
        << "CSV lines keep their trimmed forms";
}

TEST_F(CopyEngineTest, BadInputIsSaidBeforeAnythingHappens) {
    host.ticked = {};
    EXPECT_FALSE(run(copy::OutputKind::DBUpdate));
    EXPECT_EQ(host.warnings, QStringList{"対象となるテーブルを選択して下さい。"}) << "the last failing check wins";
    fbtest::execute(source, {"CREATE TABLE A (X INTEGER)"});
    c.ibDataBase1.SetDatabaseName(fbtest::serverName(source));
    c.ibDataBase1.Open();
    host.ticked = {"A"};
    host.warnings.clear();
    EXPECT_FALSE(run(copy::OutputKind::Csv, false));
    EXPECT_EQ(host.warnings, QStringList{"DB更新の指定以外は、ログ出力のチェックを付けて下さい。"});
    host.warnings.clear();
    EXPECT_FALSE(run(copy::OutputKind::DBUpdate));
    EXPECT_EQ(host.warnings, QStringList{"コピー先DBをオープンして下さい。"});
}

// A table the target lacks fails at its delete: reported, and the others go on.
TEST_F(CopyEngineTest, ASourceTableTheTargetLacks) {
    fbtest::execute(source, {"CREATE TABLE A (X INTEGER, ONLY_SOURCE INTEGER)", "CREATE TABLE GONE (X INTEGER)",
                             "INSERT INTO A VALUES (1, 9)", "INSERT INTO GONE VALUES (1)"});
    fbtest::execute(target, {"CREATE TABLE A (X INTEGER, ONLY_TARGET INTEGER DEFAULT 5)"});
    connect();
    host.ticked = {"A", "GONE"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate));
    EXPECT_EQ(host.boxes.size(), 1);
    EXPECT_TRUE(host.failedWith("▲【GONE】 - 0件処理終了")) << host.log.join('\n').toStdString();
    EXPECT_EQ(testsupport::column(target, "select X || ',' || ONLY_TARGET from A")[0], "1,5")
        << "a source column the target lacks is left out; a target column the source lacks keeps its default";
}

// The time left counts only rows still to come: a table that fails before
// its rows takes them out of the run's total, so the bar ends full and the
// time left reads 00:00:00 only at the end; below a second it reads
// 00:00:01, not 00:00:00.
TEST_F(CopyEngineTest, TheTimeLeftReadsNothingOnlyWhenNothingIsLeft) {
    std::vector<std::string> setup = {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (X INTEGER)"};
    for (int i = 0; i < 30; ++i) setup.push_back("INSERT INTO A VALUES (" + std::to_string(i) + ")");
    for (int i = 0; i < 10; ++i) setup.push_back("INSERT INTO B VALUES (" + std::to_string(i) + ")");
    fbtest::execute(source, setup);
    fbtest::execute(target, {"CREATE TABLE B (X INTEGER)"});  // A fails at its delete
    connect();
    host.ticked = {"A", "B"};
    copy::CopyEngine engine(c, host);
    std::uint32_t clock = 0;
    engine.Ticks = [&] { return clock += 40; };  // every row shows its progress
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    EXPECT_TRUE(engine.Run(request));
    ASSERT_GE(host.remaining.size(), 10) << host.remaining.join(' ').toStdString();
    EXPECT_EQ(host.remaining.last(), "00:00:00");
    for (qsizetype i = 0; i + 2 < host.remaining.size(); ++i)
        EXPECT_NE(host.remaining[i], "00:00:00") << i << ": " << host.remaining.join(' ').toStdString();
    EXPECT_EQ(host.allBar.first(), "0/40");
    EXPECT_EQ(host.allBar.last(), "10/10") << host.allBar.join(' ').toStdString();
}

TEST(CopyTexts, FormatDuration) {
    EXPECT_EQ(copy::FormatDuration(0, true), "00:00:00:000");
    EXPECT_EQ(copy::FormatDuration(0, false), "00:00:00");
    EXPECT_EQ(copy::FormatDuration(3723004, true), "01:02:03:004");
    EXPECT_EQ(copy::FormatDuration(4294967295u, false), "1193:02:47");
}

// The verification compares what the target holds with the source: a value
// that the target changed on the way in (here a trigger) is a red entry
// naming the table.
TEST_F(CopyEngineTest, VerificationCatchesAPlantedDifference) {
    fbtest::execute(source,
                    {"CREATE TABLE A (ID INTEGER, NAME VARCHAR(10))", "CREATE TABLE B (ID INTEGER)",
                     "INSERT INTO A VALUES (1, 'one')", "INSERT INTO A VALUES (2, 'two')", "INSERT INTO B VALUES (1)"});
    fbtest::execute(target,
                    {"CREATE TABLE A (ID INTEGER, NAME VARCHAR(10))", "CREATE TABLE B (ID INTEGER)",
                     "CREATE TRIGGER A_BI FOR A BEFORE INSERT AS BEGIN IF (NEW.ID = 2) THEN NEW.NAME = 'tw0'; END"});
    connect();
    host.ticked = {"A", "B"};
    copy::CopyEngine engine(c, host);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.verify = true;
    EXPECT_TRUE(engine.Run(request));
    ASSERT_EQ(host.errors.size(), 1) << host.log.join('\n').toStdString();
    EXPECT_TRUE(host.errors[0].startsWith("▲【A】 - 照合不一致")) << host.errors[0].toStdString();
    EXPECT_TRUE(host.closing.startsWith("▲処理を終了しました。正しくコピーできなかったテーブル：【A】。"));
    EXPECT_EQ(engine.MismatchedTables(), std::vector<std::string>{"A"});
    EXPECT_TRUE(host.log.contains("【B】 - 1件照合一致")) << host.log.join('\n').toStdString();
}

// Text arrives as the office entered it: leading blanks of a key (' A' and
// 'A' stay two rows), a tab, a memo's closing line break, '' in a NOT NULL
// column; a CHAR value loses only its pad, which the target adds again.
TEST_F(CopyEngineTest, TextArrivesAsTheSourceHoldsIt) {
    const std::string table =
        "CREATE TABLE ITEMS (CODE VARCHAR(6) NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL, FIXED CHAR(4), "
        "MEMO BLOB SUB_TYPE TEXT)";
    fbtest::execute(source,
                    {table, "INSERT INTO ITEMS VALUES (' A', '', ' x', 'memo' || ascii_char(13) || ascii_char(10))",
                     "INSERT INTO ITEMS VALUES ('A', ' ', '', ascii_char(9) || 'tab')",
                     "INSERT INTO ITEMS VALUES ('A' || ascii_char(9), 'b  ', NULL, '')"});
    fbtest::execute(target, {table});
    connect();
    host.ticked = {"ITEMS"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    EXPECT_TRUE(host.boxes.isEmpty() && host.errors.isEmpty()) << log() << host.boxes.join('\n').toStdString();
    const std::string all = "select CODE, NAME, FIXED, MEMO from ITEMS order by CODE";
    const std::vector<std::string> expected = exactRows(fbtest::serverName(source), all);
    EXPECT_EQ(expected, (std::vector<std::string>{" A|| x  |memo\r\n", "A| |    |\ttab", "A\t|b  |NULL|"}));
    EXPECT_EQ(exactRows(fbtest::serverName(target), all), expected);
    EXPECT_TRUE(host.log.contains("【ITEMS】 - 3件照合一致")) << log();

    EXPECT_TRUE(run(copy::OutputKind::Insert, true));
    EXPECT_EQ(host.lines[0],
              "insert into ITEMS (CODE,NAME,FIXED,MEMO) values (' A','',' x','memo' || ASCII_CHAR(13) || '\n');");
}

// A target trigger that fires while a later table is copied writes into a
// table already compared: the check after the last table finds it, with
// the rows the source does not have.
TEST_F(CopyEngineTest, TheFinalCheckSeesATableChangedAfterItsCopy) {
    const std::vector<std::string> tables = {
        "CREATE TABLE AUDIT_LOG (ID INTEGER NOT NULL PRIMARY KEY, WHAT VARCHAR(10))",
        "CREATE TABLE B_WAGES (ID INTEGER, AMOUNT INTEGER)"};
    fbtest::execute(source, tables);
    fbtest::execute(source, {"INSERT INTO AUDIT_LOG VALUES (1, 'setup')", "INSERT INTO B_WAGES VALUES (1, 100)",
                             "INSERT INTO B_WAGES VALUES (2, 200)"});
    fbtest::execute(target, tables);
    fbtest::execute(target, {"CREATE TRIGGER B_WAGES_AI FOR B_WAGES AFTER INSERT AS BEGIN "
                             "INSERT INTO AUDIT_LOG VALUES (NEW.ID + 100, 'wages'); END"});
    connect();
    host.ticked = {"AUDIT_LOG", "B_WAGES"};
    copy::CopyEngine engine(c, host);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.verify = true;
    EXPECT_TRUE(engine.Run(request));
    EXPECT_TRUE(host.log.contains("【AUDIT_LOG】 - 1件照合一致")) << log();
    EXPECT_TRUE(host.log.contains("【B_WAGES】 - 2件照合一致")) << log();
    ASSERT_EQ(host.errors.size(), 1) << log();
    EXPECT_TRUE(host.closing.startsWith("▲処理を終了しました。正しくコピーできなかったテーブル：【AUDIT_LOG】。"));
    const QString& entry = host.errors[0];
    EXPECT_TRUE(entry.startsWith("▲【AUDIT_LOG】 - 最終照合不一致（元DB 1件、先DB 3件、異なる値 2件）")) << log();
    EXPECT_TRUE(entry.contains("キー ID='101'：元DB （行なし）、先DB （行あり）")) << log();
    EXPECT_TRUE(entry.contains("キー ID='102'：元DB （行なし）、先DB （行あり）")) << log();
    EXPECT_EQ(engine.MismatchedTables(), std::vector<std::string>{"AUDIT_LOG"});
}
