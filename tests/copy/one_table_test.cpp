// One table's trouble stays that table's: a table whose emptying would
// reach other tables' rows through a foreign key, an ARRAY column, a
// dialect 1 column named like a keyword.  The run reports the table and
// goes on with the next one, in every output kind.

#include "copyhost.h"
#include "testdata.h"

#include "core/settings/connection.h"

#include <QProcess>
#include <gtest/gtest.h>

using copytest::exactRows;

namespace {

class OneTable : public copytest::CopyFixture {};
// A dialect 3 source whose tables are made and which then becomes dialect 1.
void makeDialectOne(const std::string& path) {
    const settings::Login login = settings::databaseLogin();
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"),
               {"-sql_dialect", "1", "-user", QString::fromStdString(login.user), "-password",
                QString::fromStdString(login.password), QString::fromStdString(fbtest::serverName(path))});
    ASSERT_TRUE(gfix.waitForFinished(60000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
}

}  // namespace

// Emptying a parent whose delete cascades into (or sets null in) a table
// that holds rows is refused, naming that table; the parent, the child and
// the other tables keep their rows.  A child without rows is no obstacle.
TEST_F(OneTable, AnEmptyingThatWouldReachAnotherTableIsRefused) {
    fbtest::execute(source,
                    {"CREATE TABLE P_CASCADE (ID INTEGER NOT NULL PRIMARY KEY)",
                     "CREATE TABLE P_FREE (ID INTEGER NOT NULL PRIMARY KEY)",
                     "CREATE TABLE P_SETNULL (ID INTEGER NOT NULL PRIMARY KEY)", "INSERT INTO P_CASCADE VALUES (2)",
                     "INSERT INTO P_FREE VALUES (3)", "INSERT INTO P_SETNULL VALUES (4)"});
    fbtest::execute(
        target,
        {"CREATE TABLE P_CASCADE (ID INTEGER NOT NULL PRIMARY KEY)",
         "CREATE TABLE P_FREE (ID INTEGER NOT NULL PRIMARY KEY)",
         "CREATE TABLE P_SETNULL (ID INTEGER NOT NULL PRIMARY KEY)",
         "CREATE TABLE MIDDLE (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER REFERENCES P_CASCADE ON DELETE CASCADE)",
         "CREATE TABLE GRANDCHILD (M INTEGER REFERENCES MIDDLE ON DELETE CASCADE)",
         "CREATE TABLE FREE_CHILD (P INTEGER REFERENCES P_FREE ON DELETE CASCADE)",
         "CREATE TABLE NULL_CHILD (P INTEGER REFERENCES P_SETNULL ON DELETE SET NULL)",
         "INSERT INTO P_CASCADE VALUES (1)", "INSERT INTO MIDDLE VALUES (10, NULL)",
         "INSERT INTO GRANDCHILD VALUES (10)", "INSERT INTO P_FREE VALUES (1)", "INSERT INTO P_SETNULL VALUES (1)",
         "INSERT INTO NULL_CHILD VALUES (1)"});
    connect();
    host.ticked = {"P_CASCADE", "P_FREE", "P_SETNULL"};
    copy::CopyEngine engine(c, host);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.verify = true;
    EXPECT_TRUE(engine.Run(request));
    ASSERT_EQ(host.errors.size(), 2) << log();
    EXPECT_EQ(host.errors[0],
              "▲【P_CASCADE】 - 削除が外部キーで【MIDDLE】1件、【GRANDCHILD】1件に及ぶため、コピーしませんでした。");
    EXPECT_EQ(host.errors[1], "▲【P_SETNULL】 - 削除が外部キーで【NULL_CHILD】1件に及ぶため、コピーしませんでした。");
    EXPECT_TRUE(host.log.contains("【P_FREE】 - 1件照合一致")) << log();
    EXPECT_EQ(engine.FailedTables(), (std::vector<std::string>{"P_CASCADE", "P_SETNULL"}));
    const std::string t = fbtest::serverName(target);
    EXPECT_EQ(exactRows(t, "select ID from P_CASCADE"), std::vector<std::string>{"1"});
    EXPECT_EQ(exactRows(t, "select count(*) from GRANDCHILD"), std::vector<std::string>{"1"});
    EXPECT_EQ(exactRows(t, "select P from NULL_CHILD"), std::vector<std::string>{"1"});
    EXPECT_EQ(exactRows(t, "select ID from P_FREE"), std::vector<std::string>{"3"});
}

// An ARRAY column is not carried: its table is refused with an entry that
// names the column, and the next table is done, in every kind.
TEST_F(OneTable, AnArrayColumnRefusesItsTableInEveryKind) {
    const std::vector<std::string> tables = {"CREATE TABLE A_GRID (ID INTEGER, CELLS INTEGER[3])",
                                             "CREATE TABLE B_NEXT (ID INTEGER)"};
    fbtest::execute(source, tables);
    fbtest::execute(source, {"INSERT INTO A_GRID (ID) VALUES (1)", "INSERT INTO B_NEXT VALUES (2)"});
    fbtest::execute(target, tables);
    fbtest::execute(target, {"INSERT INTO A_GRID (ID) VALUES (9)"});
    connect();
    host.ticked = {"A_GRID", "B_NEXT"};
    const QString refused = "▲【A_GRID】 - 列CELLSは配列型のため、コピーできません。";
    struct Kind {
        copy::OutputKind kind;
        std::vector<std::string> lines;
    };
    for (const Kind& k : {Kind{copy::OutputKind::DBUpdate, {}},
                          Kind{copy::OutputKind::Insert, {"insert into B_NEXT (ID) values ('2');"}},
                          Kind{copy::OutputKind::Csv, {"'ID'", "'2'"}}}) {
        SCOPED_TRACE(copy::CopyEngine::ModeName(k.kind).toStdString());
        host.errors.clear();
        host.log.clear();
        EXPECT_TRUE(run(k.kind, k.kind != copy::OutputKind::DBUpdate, k.kind == copy::OutputKind::DBUpdate));
        EXPECT_EQ(host.errors, QStringList{refused}) << log();
        EXPECT_EQ(host.lines, k.lines);
        EXPECT_TRUE(host.closing.startsWith("▲処理を終了しました。正しくコピーできなかったテーブル：【A_GRID】。"))
            << log();
    }
    const std::string t = fbtest::serverName(target);
    EXPECT_EQ(exactRows(t, "select ID from A_GRID"), std::vector<std::string>{"9"});
    EXPECT_EQ(exactRows(t, "select ID from B_NEXT"), std::vector<std::string>{"2"});
}

// In dialect 1 a column named like a keyword (YEAR) cannot be quoted; its
// table is still read, in every kind, and the verification compares it.
TEST_F(OneTable, ADialectOneKeywordColumnIsCopiedInEveryKind) {
    // Made as an older server made it: dialect 1 today refuses the name.
    fbtest::execute(source,
                    {"CREATE TABLE CAL (ID INTEGER, \"YEAR\" INTEGER, NOTE BLOB SUB_TYPE TEXT, NAME VARCHAR(5))",
                     "INSERT INTO CAL VALUES (1, 2024, 'memo', 'a')"});
    makeDialectOne(source);
    fbtest::execute(target,
                    {"CREATE TABLE CAL (ID INTEGER, \"YEAR\" INTEGER, NOTE BLOB SUB_TYPE TEXT, NAME VARCHAR(5))"});
    connect();
    host.ticked = {"CAL"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    EXPECT_TRUE(host.boxes.isEmpty() && host.errors.isEmpty()) << log() << host.boxes.join('\n').toStdString();
    EXPECT_TRUE(host.log.contains("【CAL】 - 1件照合一致")) << log();
    EXPECT_EQ(exactRows(fbtest::serverName(target), "select ID, \"YEAR\", NOTE, NAME from CAL"),
              std::vector<std::string>{"1|2024|memo|a"});
    EXPECT_TRUE(run(copy::OutputKind::Insert, true));
    EXPECT_EQ(host.lines,
              std::vector<std::string>{"insert into CAL (ID,\"YEAR\",NOTE,NAME) values ('1','2024','memo','a');"});
    EXPECT_TRUE(run(copy::OutputKind::Csv, true));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"'ID','YEAR','NOTE','NAME'", "'1','2024','memo','a'"}));
    EXPECT_TRUE(host.boxes.isEmpty()) << host.boxes.join('\n').toStdString();
}

// Into a dialect 1 target the keyword column cannot be named at all: the
// table fails, says why, and keeps the rows it had.
TEST_F(OneTable, ADialectOneTargetThatCannotNameAColumnKeepsItsRows) {
    for (const std::string& database : {source, target}) {
        fbtest::execute(database,
                        {"CREATE TABLE CAL (ID INTEGER, \"YEAR\" INTEGER, NOTE BLOB SUB_TYPE TEXT, NAME VARCHAR(5))"});
    }
    fbtest::execute(source, {"INSERT INTO CAL VALUES (1, 2024, 'memo', 'a')"});
    fbtest::execute(target, {"INSERT INTO CAL VALUES (9, 1999, 'old', 'z')"});
    makeDialectOne(source);
    makeDialectOne(target);
    connect();
    host.ticked = {"CAL"};
    run(copy::OutputKind::DBUpdate, false, true);
    const QString red = host.errors.join('\n');
    EXPECT_TRUE(red.contains("▲【CAL】 - 1件処理終了 - ") && red.contains("Token unknown")) << log();
    EXPECT_FALSE(host.log.join('\n').contains("【CAL】 - 1件照合一致")) << log();
    // Dialect 1 reads "YEAR" as a string: the row comes whole through *.
    EXPECT_EQ(exactRows(fbtest::serverName(target), "select * from CAL"), std::vector<std::string>{"9|1999|old|z"});
}

// A table that dialect 1 cannot even name (made in lower case by a dialect
// 3 client) fails alone; the tables after it are copied.
TEST_F(OneTable, ADialectOneTableThatCannotBeNamedFailsAlone) {
    const std::vector<std::string> tables = {"CREATE TABLE \"lower\" (ID INTEGER)",
                                             "CREATE TABLE NEXT_ONE (ID INTEGER)"};
    fbtest::execute(source, tables);
    fbtest::execute(source, {"INSERT INTO \"lower\" VALUES (1)", "INSERT INTO NEXT_ONE VALUES (2)"});
    makeDialectOne(source);
    fbtest::execute(target, tables);
    connect();
    host.ticked = {"lower", "NEXT_ONE"};
    copy::CopyEngine engine(c, host);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.verify = true;
    EXPECT_TRUE(engine.Run(request));
    EXPECT_EQ(host.boxes.size(), 1) << "the server's message";
    EXPECT_TRUE(host.failedWith("▲【lower】 - 0件処理終了")) << log();
    EXPECT_TRUE(host.log.contains("【NEXT_ONE】 - 1件照合一致")) << log();
    EXPECT_EQ(engine.FailedTables(), std::vector<std::string>{"lower"});
    EXPECT_EQ(exactRows(fbtest::serverName(target), "select ID from NEXT_ONE"), std::vector<std::string>{"2"});
}
