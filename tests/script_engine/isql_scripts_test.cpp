// Scripts written for interactive SQL that the engine must run to the same
// end: its display settings, comments before and after statements, a
// terminator inside a literal, savepoints, and a table replaced after its
// rows were deleted.  Each script runs as the update run runs it (one
// script transaction for data and DDL, committed by the caller at the end).

#include "core/ibx/ibx.h"
#include "core/script/settings.h"
#include "core/script/zluSQL.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace script;

namespace {

struct ScriptCase {
    const char* name;
    std::vector<std::string> script;
    bool autoDDL;
    std::string query;              // read afterwards on a connection of its own
    std::vector<std::string> rows;  // its first column
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class IsqlScripts : public ::testing::TestWithParam<ScriptCase> {
protected:
    fbtest::ScratchDatabase scratch;
    QString oldCurrent = QDir::currentPath();
    void SetUp() override { QDir::setCurrent(QString::fromStdString(scratch.folder().path())); }
    void TearDown() override { QDir::setCurrent(oldCurrent); }
};

TEST_P(IsqlScripts, EndAsInteractiveSqlEndsThem) {
    const ScriptCase& c = GetParam();
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    ibx::TIBDataSet results;
    tr.Params() = scriptTransactionParams();
    tr.SetDefaultDatabase(&db);
    results.SetTransaction(&tr);
    db.SetDatabaseName(scratch.remote());
    db.Params() = ibx::loginParams();
    db.Open();

    EngineSetup setup;
    setup.Query = &c.script;
    setup.Database = &db;
    setup.Dataset = &results;
    setup.AutoDDL = c.autoDDL;
    TIBSQLObj engine(setup);
    try {
        engine.ExecuteScript();
    } catch (const EISQLException& e) {
        FAIL() << e.what() << "\nStatement: " << e.Detail();
    }
    results.Close();
    if (tr.InTransaction()) tr.Commit();
    db.Close();
    EXPECT_EQ(testsupport::column(scratch.remote(), c.query), c.rows);
}

// A statement long enough that the server's garbage collector has taken up
// the deleted rows before the next one comes.
const char* const kPause = "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300000) DO I = I + 1; END^";

INSTANTIATE_TEST_SUITE_P(
    Engine, IsqlScripts,
    ::testing::Values(
        ScriptCase{"display_settings_are_ignored",
                   {"set bail on;", "SET HEADING OFF;", "set blob all;", "SET BLOBDISPLAY 1;", "set width a 10;",
                    "SET SQLDA_DISPLAY OFF;", "set warnings off;", "SET WNG OFF;", "SET ROWCOUNT 5;", "SET MAXROWS 5;",
                    "SET EXPLAIN OFF;", "SET KEEP_TRAN_PARAMS ON;", "create table t (a int);"},
                   true,
                   "select trim(rdb$relation_name) from rdb$relations where rdb$relation_name = 'T'",
                   {"T"}},
        ScriptCase{"trailing_comment_is_not_sent",
                   {"create table t (a int);", "-- end of script", "/* and", "   another */"},
                   true,
                   "select trim(rdb$relation_name) from rdb$relations where rdb$relation_name = 'T'",
                   {"T"}},
        ScriptCase{"command_after_comment_line",
                   {"-- a comment", "set list on;", "-- turn it on", "SET AUTODDL ON;", "create table t (a int);"},
                   false,
                   "select trim(rdb$relation_name) from rdb$relations where rdb$relation_name = 'T'",
                   {"T"}},
        ScriptCase{"terminator_inside_literal_stays",
                   {"create table t (a varchar(10), b int);", "insert into t values ('c;d',", "  2);",
                    "insert into t values ('a;b', 1);"},
                   true,
                   "select a from t order by b",
                   {"a;b", "c;d"}},
        ScriptCase{"rollback_to_savepoint",
                   {"create table t (f int);", "commit;", "insert into t values (1);", "commit;", "savepoint c;",
                    "update t set f = 4;", "rollback to savepoint c;", "savepoint d;", "update t set f = f + 10;",
                    "release savepoint d;", "commit;"},
                   false,
                   "select f from t",
                   {"11"}},
        ScriptCase{"recreate_after_deleting_rows",
                   {"create table test (x int);", "commit;", "insert into test values (1);", "delete from test;",
                    "commit;", "recreate table test (x int);", "insert into test values (2);"},
                   true,
                   "select x from test",
                   {"2"}},
        ScriptCase{
            "recreate_once_the_collector_ran",
            {"create table test (x int);", "commit;", "insert into test values (1);", "delete from test;", "commit;",
             "SET TERM ^ ;", kPause, "SET TERM ; ^", "recreate table test (x int);", "insert into test values (3);"},
            true,
            "select x from test",
            {"3"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// In interactive SQL's syntax an INPUT file is read as written (a literal
// keeps its blank line; its CR LF line ends become LF, as isql stores them),
// its name as written, and an EXIT in it commits and ends the scripts that
// led there too.
TEST(IsqlSyntax, InputFilesAreReadAsWrittenAndExitEndsAll) {
    fbtest::ScratchDatabase scratch;
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(scratch.folder().path()));
    ASSERT_TRUE(testsupport::writeFile(
        QStringLiteral("Part.sql"),
        "INSERT INTO T VALUES ('a\r\n\r\nb'); -- first\r\nINSERT INTO T VALUES ('c'); EXIT;\r\n"));
    const std::vector<std::string> script = {"CREATE TABLE T (A VARCHAR(10));", "COMMIT;", "input 'Part.sql';",
                                             "INSERT INTO T VALUES ('never');"};
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    tr.Params() = scriptTransactionParams();
    tr.SetDefaultDatabase(&db);
    db.SetDatabaseName(scratch.remote());
    db.Params() = ibx::loginParams();
    db.Open();
    EngineSetup setup;
    setup.Query = &script;
    setup.Syntax = ScriptSyntax::Isql;
    setup.Database = &db;
    setup.AutoDDL = true;
    TIBSQLObj engine(setup);
    EXPECT_NO_THROW(engine.ExecuteScript());
    EXPECT_FALSE(tr.InTransaction()) << "EXIT committed";
    db.Close();
    QDir::setCurrent(oldCurrent);
    EXPECT_EQ(testsupport::column(scratch.remote(), "select a from t order by a"),
              (std::vector<std::string>{"a\n\nb", "c"}));
}

}  // namespace
