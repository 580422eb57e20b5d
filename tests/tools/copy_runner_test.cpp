// The command-line table copy as support staff use it.

#include "OnATerminal.h"
#include "support/fbtest.h"
#include "testdata.h"

#include "core/settings/connection.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode;
    QByteArray out;
    QString err;
};

// A timeout is recorded as a test failure, but the helper goes on and returns whatever the process
// has produced so far.
Result copyRunner(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CORVEL_COPY_RUNNER), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromLocal8Bit(p.readAllStandardError())};
}

class CopyRunner : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string source = folder.file("s.fdb"), target = folder.file("t.fdb");
    fbtest::DropGuard dropSource{fbtest::serverName(source)}, dropTarget{fbtest::serverName(target)};
    QString list = QString::fromStdString(folder.file("list.txt"));

    void SetUp() override {
        fbtest::createDatabase(source);
        fbtest::createDatabase(target);
        const std::vector<std::string> tables = {"CREATE TABLE A (ID INTEGER, N VARCHAR(10))",
                                                 "CREATE TABLE B (X NUMERIC(15,2))"};
        fbtest::execute(source, tables);
        fbtest::execute(target, tables);
        fbtest::execute(source, {"INSERT INTO A VALUES (1, 'one')", "INSERT INTO A VALUES (2, 'it''s')",
                                 "INSERT INTO B VALUES (12.5)"});
        fbtest::execute(target, {"INSERT INTO A VALUES (9, 'old')"});
    }
    void writeList(const QByteArray& text) {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QStringList db() const {
        return {"--source", QString::fromStdString(fbtest::serverName(source)), "--tables", list};
    }
};

}  // namespace

TEST_F(CopyRunner, CopiesVerifiesAndWritesLines) {
    writeList("A\r\nb\r\n");
    Result r =
        copyRunner(db() + QStringList{"--target", QString::fromStdString(fbtest::serverName(target)), "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("【A】 - 2件照合一致")) << r.err.toStdString();
    EXPECT_EQ(testsupport::column(target, "select list(ID || N) from (select * from A order by ID)")[0], "1one,2it's");
    EXPECT_EQ(testsupport::column(target, "select X from B")[0], "12.50");

    r = copyRunner(db() + QStringList{"--insert"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "insert into A (ID,N) values ('1','one');\ninsert into A (ID,N) values ('2','it''s');\n"
              "insert into B (X) values ('12.50');\n");
}

// Bad input is said clearly, and the target is left as it was.
TEST_F(CopyRunner, BadInputChangesNothing) {
    struct Case {
        QByteArray list;
        QStringList args;
        const char* says;
    };
    const QString goodTarget = QString::fromStdString(fbtest::serverName(target));
    for (const Case& c :
         {Case{"A\r\nNOSUCH\r\n", {"--target", goodTarget}, "has no table \"NOSUCH\""},
          Case{"A\r\n", {"--target", QString::fromStdString(folder.file("missing.fdb"))}, "missing.fdb"},
          Case{"A\r\n", {"--target", goodTarget, "--csv"}, "exactly one of"}}) {
        writeList(c.list);
        const Result r = copyRunner(db() + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(testsupport::column(target, "select list(ID) from A")[0], "9");
    }
}

// A list line names the table it spells; a line that fits several tables
// only without regard to case is refused; a UTF-8 byte-order mark is no
// part of the first name.
TEST_F(CopyRunner, EachLineNamesOneTable) {
    const std::vector<std::string> tables = {"CREATE TABLE ABC (ID INTEGER, X VARCHAR(10))",
                                             "CREATE TABLE \"abc\" (ID INTEGER)"};
    fbtest::execute(source, tables);
    fbtest::execute(target, tables);
    fbtest::execute(source, {"INSERT INTO ABC VALUES (1, 'source')", "INSERT INTO \"abc\" VALUES (2)"});
    fbtest::execute(target, {"INSERT INTO ABC VALUES (1, 'keep me')", "INSERT INTO \"abc\" VALUES (3)"});
    const QStringList toTarget = {"--target", QString::fromStdString(fbtest::serverName(target)), "--verify"};

    writeList(
        "\xEF\xBB\xBF"
        "ABC\r\n");
    Result r = copyRunner(db() + toTarget);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testsupport::column(target, "select ID || X from ABC"), std::vector<std::string>{"1source"});
    EXPECT_EQ(testsupport::column(target, "select ID from \"abc\""), std::vector<std::string>{"3"}) << "not touched";
    EXPECT_FALSE(r.err.contains(QStringLiteral("【abc】"))) << r.err.toStdString();

    writeList("Abc\r\n");
    r = copyRunner(db() + toTarget);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("fits several tables")) << r.err.toStdString();
}

// A list line holds a name outside ASCII in code page 932, as the list is
// written; the catalogue holds it in UTF-8.  The line names that table, and
// the log shows its name as text.
TEST_F(CopyRunner, AJapaneseTableNameInTheListNamesItsTable) {
    const std::string table = "CREATE TABLE \"給与\" (ID INTEGER, \"金額\" INTEGER)";
    fbtest::execute(source, {table, "INSERT INTO \"給与\" VALUES (1, 300000)"});
    fbtest::execute(target, {table});
    writeList("\x8B\x8B\x97\x5E\r\n");  // 給与
    const Result r =
        copyRunner(db() + QStringList{"--target", QString::fromStdString(fbtest::serverName(target)), "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("【給与】 - 1件照合一致"))) << r.err.toStdString();
    EXPECT_EQ(testsupport::column(target, "select ID || '/' || \"金額\" from \"給与\""),
              std::vector<std::string>{"1/300000"});
}

namespace {

// The source's NARROW of `rows` rows (ID 1 to rows); the target's holds -7.
void narrowTables(const std::string& source, const std::string& target, int rows, const std::string& targetTable) {
    // The loop runs inside the server as one statement, which avoids thousands of separate
    // inserts, each with its own transaction. The ID -7 lies outside 1 to rows, so it can't be
    // mistaken for a copied row.
    fbtest::execute(source, {"CREATE TABLE NARROW (ID INTEGER)",
                             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(rows) +
                                 ") DO BEGIN INSERT INTO NARROW VALUES (:I); I = I + 1; END END"});
    fbtest::execute(target, {targetTable, "INSERT INTO NARROW VALUES (-7)"});
}

}  // namespace

// A row refused late in a table leaves the whole table as it was.
TEST_F(CopyRunner, AFailureLateInATableLeavesItAsItWas) {
    // Only the target has the check, so reading succeeds and writing fails at ID 19990, after
    // 19989 accepted rows. The old row -7 passes the check.
    narrowTables(source, target, 20000, "CREATE TABLE NARROW (ID INTEGER CHECK (ID <> 19990))");
    writeList("NARROW\r\n");
    const Result r = copyRunner(db() + QStringList{"--target", QString::fromStdString(fbtest::serverName(target))});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The count in the message includes the refused row: 19990, not 19989.
    EXPECT_TRUE(r.err.contains(QStringLiteral("▲【NARROW】 - 19990件処理終了"))) << r.err.toStdString();
    EXPECT_EQ(testsupport::column(target, "select list(ID) from NARROW")[0], "-7");
}

class CopyRunnerSignal : public CopyRunner, public ::testing::WithParamInterface<int> {};

// SIGINT or SIGTERM late in a table: the table is rolled back, the run says
// it was interrupted and ends with 130.
TEST_P(CopyRunnerSignal, AnInterruptLeavesTheTableAsItWas) {
    // The target marks row 20000 in a table of its own, committed at once.
    narrowTables(source, target, 40000, "CREATE TABLE NARROW (ID INTEGER)");
    fbtest::execute(target, {"CREATE TABLE MARK (N INTEGER)",
                             "CREATE TRIGGER NARROW_MARK FOR NARROW BEFORE INSERT AS BEGIN IF (NEW.ID = 20000) THEN "
                             "IN AUTONOMOUS TRANSACTION DO INSERT INTO MARK VALUES (1); END"});
    writeList("NARROW\r\n");
    QProcess p;
    p.start(QStringLiteral(CORVEL_COPY_RUNNER), {"--source", QString::fromStdString(source), "--tables", list,
                                                 "--target", QString::fromStdString(fbtest::serverName(target))});
    ASSERT_TRUE(p.waitForStarted());
    bool marked = false;
    for (int i = 0; i < 1500 && !marked && p.state() == QProcess::Running; ++i) {
        marked = testsupport::column(fbtest::serverName(target), "select count(*) from MARK")[0] != "0";
        if (!marked) QThread::msleep(20);
    }
    ASSERT_TRUE(marked) << "row 20000 was not reached";
    ::kill(static_cast<pid_t>(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted: NARROW was rolled back")) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("●完了しました"))) << err.toStdString();
    EXPECT_EQ(testsupport::column(target, "select list(ID) from NARROW")[0], "-7");
}

// The last argument names each instance after its signal, so a failure shows SIGINT or SIGTERM
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Signals, CopyRunnerSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

// The INSERT output runs in interactive SQL and gives back exactly the
// source's values, whatever the locale the program runs in: doubles that
// need 17 digits, the largest FLOAT, fractions of seconds, years before
// 1000 and around 1900 and 1970, blanks at either end, a tab, a memo's line
// break, '' beside null.
class InsertReplay : public CopyRunner, public ::testing::WithParamInterface<const char*> {};

TEST_P(InsertReplay, ReadsBackExactlyInInteractiveSql) {
    const std::string table =
        "CREATE TABLE KINDS (ID INTEGER, D DOUBLE PRECISION, F FLOAT, N NUMERIC(15,2), N4 NUMERIC(18,4), BI BIGINT, "
        "DT DATE, TM TIME, TS TIMESTAMP, C CHAR(6), V VARCHAR(20), M BLOB SUB_TYPE TEXT, B BLOB SUB_TYPE 0, "
        "O VARCHAR(4) CHARACTER SET OCTETS, L BOOLEAN)";
    fbtest::execute(source,
                    {table,
                     "INSERT INTO KINDS VALUES (1, 1234567.5, 16777216, 1234567.89, -99999999999999.9999, "
                     "-9223372036854775808, '2020-01-02', '10:11:12', '2020-01-02 10:11:12', ' A', "
                     "'ab' || ascii_char(0) || 'cd', 'memo' || ascii_char(13) || ascii_char(10), x'00FF20', x'', TRUE)",
                     "INSERT INTO KINDS VALUES (2, 1.7976931348623157e308, 3.4028e38, -0.01, 0.0001, 0, "
                     "'0001-01-01', '00:00:00', '1899-12-30 00:00:00', '', 'it''s', '', x'', x'20', FALSE)",
                     "INSERT INTO KINDS VALUES (3, 0.30000000000000004, 0.1, 0, 1.2345, 9223372036854775807, "
                     "'1970-01-01', '23:59:59.9999', '2020-01-02 23:59:59.5', 'x y', '  ' || ascii_char(9), "
                     "ascii_char(9) || 'tab ', NULL, NULL, NULL)",
                     "INSERT INTO KINDS (ID, D, V) VALUES (4, -1.2345678901234567e-200, '')"});
    writeList("KINDS\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", GetParam());
    environment.insert("LANG", GetParam());
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(CORVEL_COPY_RUNNER), db() + QStringList{"--insert"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("'2020-01-02','10:11:12','2020-01-02 10:11:12',' A','ab' || ASCII_CHAR(0) || 'cd',"))
        << out.toStdString();

    fbtest::execute(target, {table});
    const QString script = QString::fromStdString(folder.file("rows.sql"));
    ASSERT_TRUE(testsupport::writeFile(script, out + "COMMIT;\n"));
    QProcess isql;
    isql.setProcessEnvironment(environment);
    const settings::Login login = settings::databaseLogin();
    isql.start(QStringLiteral("isql-fb"), {"-q", "-bail", "-user", QString::fromStdString(login.user), "-password",
                                           QString::fromStdString(login.password),
                                           QString::fromStdString(fbtest::serverName(target)), "-i", script});
    ASSERT_TRUE(isql.waitForFinished(60000));
    EXPECT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString()
                                  << isql.readAllStandardOutput().toStdString();

    const std::string all = "select ID, D, F, N, N4, BI, DT, TM, TS, C, V, M, B, O, L from KINDS order by ID";
    const std::vector<std::string> expected = testsupport::exactRows(fbtest::serverName(source), all);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(testsupport::exactRows(fbtest::serverName(target), all), expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, InsertReplay, ::testing::Values("ja_JP.UTF-8", "de_DE.UTF-8", "C"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, 5) == "ja_JP"   ? std::string("ja_JP")
                                    : std::string(info.param).substr(0, 5) == "de_DE" ? std::string("de_DE")
                                                                                      : std::string("C");
                         });

// INSERT and CSV lines are code page 932, as the product's files, names
// and values alike; on a terminal they are in the terminal's encoding, "?"
// where it has no such character.
struct EncodingCase {
    const char* name;
    bool terminal;
    const char* locale;
    QByteArray insert;  // the INSERT line of the one row
    QByteArray csv;     // the CSV header
};

class LineEncoding : public CopyRunner, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(LineEncoding, IsCodePage932OrTheTerminals) {
    const EncodingCase& c = GetParam();
    // 名前 (a column named in the catalogue's UTF-8) holding 日本語 in code page 932.
    fbtest::execute(source, {"CREATE TABLE J (ID INTEGER, \"\xE5\x90\x8D\xE5\x89\x8D\" VARCHAR(10))",
                             "INSERT INTO J VALUES (1, x'93FA967B8CEA')"});
    writeList("J\r\n");
    for (const char* kind : {"--insert", "--csv"}) {
        SCOPED_TRACE(kind);
        const QByteArray expected = std::string_view(kind) == "--insert" ? c.insert : c.csv;
        QByteArray out;
        if (c.terminal) {
            const char* locale = c.locale;
            const testsupport::TerminalRun run = testsupport::runOnTerminal(
                CORVEL_COPY_RUNNER, db() + QStringList{kind}, [locale] { ::setenv("LC_ALL", locale, 1); });
            ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.terminal.toStdString();
            out = run.terminal;
        } else {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LC_ALL", c.locale);
            QProcess p;
            p.setProcessEnvironment(environment);
            p.start(QStringLiteral(CORVEL_COPY_RUNNER), db() + QStringList{kind});
            ASSERT_TRUE(p.waitForFinished(60000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            out = p.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains(expected)) << out.toHex(' ').toStdString() << "\n" << out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CopyRunner, LineEncoding,
    ::testing::Values(
        EncodingCase{"piped_utf8_locale", false, "C.UTF-8",
                     "insert into J (ID,\"\x96\xBC\x91\x4F\") values ('1','\x93\xFA\x96\x7B\x8C\xEA');",
                     "'ID','\x96\xBC\x91\x4F'"},
        EncodingCase{
            "terminal_utf8", true, "C.UTF-8",
            "insert into J (ID,\"\xE5\x90\x8D\xE5\x89\x8D\") values ('1','\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E');",
            "'ID','\xE5\x90\x8D\xE5\x89\x8D'"},
        EncodingCase{"terminal_ascii", true, "C",
                     "insert into J (ID,\"?"
                     "?\") values ('1','?"
                     "?"
                     "?');",
                     "'ID','?"
                     "?'"}),
    [](const auto& info) { return std::string(info.param.name); });
