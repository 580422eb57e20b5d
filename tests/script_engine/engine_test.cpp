// The script engine against real Firebird databases.

#include "core/ibx/ibx.h"
#include "core/platform/textfile.h"
#include "core/script/messagetext.h"
#include "core/script/zluSQL.h"
#include "core/script/zluSQL_reader.h"
#include "expect_error.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace script;

namespace {

// One event the engine reported, kept as plain numbers and text. The defaulted comparison lets a
// whole run be checked as one vector, so the order and number of notices count as well as their
// contents.
struct Notice {
    int event, sub;
    std::string data;
    bool operator==(const Notice&) const = default;
};
// gtest finds this operator through the type's namespace and prints notices as "(event,sub,data)";
// without it a failed comparison would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Notice& n) {
    return os << "(" << n.event << "," << n.sub << "," << n.data << ")";
}

// Turns the notice's variant into text so that one string field serves the three kinds of data: a
// row count of 1 becomes "1", a flag becomes "true" or "false", and a string stays as it is.
// std::get throws if the variant holds something else.
std::string dataText(const NoticeData& d) {
    if (auto b = std::get_if<bool>(&d)) return *b ? "true" : "false";
    if (auto i = std::get_if<std::int64_t>(&d)) return std::to_string(*i);
    return std::get<std::string>(d);
}

// The table argument is pasted in after "from" as it stands, so a caller can add a condition, as
// in "T WHERE B = 'block'". The tests use the result as a view from outside the script's
// transaction: uncommitted rows are not in it.
std::string count(const std::string& db, const std::string& table) {
    return testsupport::column(db, "select count(*) from " + table).at(0);
}

// A database set up as the update-script run sets it: connected, one
// transaction at index 0 for data and DDL, a result dataset in it.  Each test
// runs in a folder of its own (the engine writes DEBUG.SQL there).
class Engine : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the scratch database outlives the attachment, the
    // transaction and the dataset declared after it.
    fbtest::ScratchDatabase scratch;
    // Taken while the fixture is constructed, before SetUp changes the current folder, so TearDown
    // can go back to it.
    QString oldCurrent = QDir::currentPath();
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    ibx::TIBDataSet results;
    // A new engine is built from this for each run, so a test changes a setting here between runs
    // and the next engine starts with it.
    EngineSetup setup;
    // Kept after the run so that a test can read the statistics, the plan and the transaction
    // indexes. The next execute() replaces it, and the earlier run's figures go with it.
    std::unique_ptr<TIBSQLObj> engine;  // the engine of the last run
    TransactionStore created;           // what the runs' CONNECT and CREATE DATABASE made
    // The setup points at this vector, so a script is assigned into it and the vector itself stays
    // where it is.
    std::vector<std::string> lines;
    std::vector<Notice> notices;

    // Leaves T with two rows, (1, 'one') and (2, 'two'), on which the expected counts in the tests
    // are built. The database is not connected here: a test calls open(), or its script uses
    // CONNECT or CREATE DATABASE.
    void SetUp() override {
        QDir::setCurrent(QString::fromStdString(scratch.folder().path()));
        fbtest::execute(scratch.path(), {"CREATE TABLE T (A INTEGER, B VARCHAR(20))", "INSERT INTO T VALUES (1, 'one')",
                                         "INSERT INTO T VALUES (2, 'two')"});
        tr.Params() = scriptTransactionParams();
        tr.SetDefaultDatabase(&db);
        results.SetTransaction(&tr);
        setup.Database = &db;
        setup.Dataset = &results;
        setup.AutoDDL = false;
        setup.Query = &lines;
        // The database argument is ignored and the rest is stored in order of arrival. Notices
        // pile up over several runs in one test until the test clears them.
        setup.OnISQLEvent = [this](TSQLEvent e, TSQLSubEvent s, const NoticeData& d, ibx::TIBDatabase*) {
            notices.push_back({e, s, dataText(d)});
        };
    }
    // Works from the inside out: the dataset is closed first, then the engine goes, then open
    // transactions are rolled back, and the attachment is closed last. The checks let it serve
    // tests that never connected, or whose script already ended the transaction.
    void TearDown() override {
        results.Close();
        engine.reset();
        for (auto& t : created)
            if (t->InTransaction()) t->Rollback();
        if (tr.InTransaction()) tr.Rollback();
        if (db.Connected()) db.Close();
        QDir::setCurrent(oldCurrent);
    }
    // Starts the transaction as well, so a script run after this finds one already active. Tests
    // in which the script itself connects must not call it first, because CONNECT is refused while
    // that transaction is active.
    void open(const std::string& name) {
        db.SetDatabaseName(name);
        db.Params() = ibx::loginParams();
        db.Open();
        tr.StartTransaction();
    }
    // A new engine from the setup runs the lines.
    void execute() {
        // The new engine is built before the old one is destroyed, since the assignment comes
        // after make_unique returns.
        engine = std::make_unique<TIBSQLObj>(setup);
        try {
            // The transactions the engine created are taken over on both ways out. After a failure
            // they would otherwise stay with the engine, and the rollback loop in TearDown would
            // miss them.
            engine->ExecuteScript();
        } catch (...) {
            for (auto& t : engine->TakeCreatedTransactions()) created.push_back(std::move(t));
            throw;
        }
        for (auto& t : engine->TakeCreatedTransactions()) created.push_back(std::move(t));
    }
    void run(std::vector<std::string> script) {
        lines = std::move(script);
        execute();
    }
    // Runs and returns the failure.
    EISQLException failure(std::vector<std::string> script) {
        lines = std::move(script);
        try {
            // Only EISQLException is caught here; another type, such as a conversion error or the
            // connection's own error, passes through to the test.
            execute();
        } catch (const EISQLException& e) {
            return e;
        }
        // ADD_FAILURE records the failure and goes on, where FAIL could not be used because this
        // method returns a value. The exception made up below lets the caller's checks run without
        // a special case.
        ADD_FAILURE() << "the script did not fail";
        return EISQLException(0, "", FailureKind::Initialization, "");
    }
};

}  // namespace

TEST_F(Engine, DataStatementsRunInTheScriptTransaction) {
    open(scratch.remote());
    // The update changes the two fixture rows and leaves row 3 alone, hence the notices "1" and
    // "2"; the query and SET TRANSACTION send none. SET TRANSACTION does not discard the work so
    // far, because the commit further down still brings the new row: 2 + 1 = 3.
    run({"INSERT INTO T VALUES (3, 'three');", "UPDATE T SET B = 'x' WHERE A < 3;", "SELECT * FROM T;",
         "SET TRANSACTION;"});
    EXPECT_EQ(notices, (std::vector<Notice>{{evRowsAffected, seNone, "1"}, {evRowsAffected, seNone, "2"}}));
    EXPECT_TRUE(results.Active()) << "the dataset stays open with the rows of the last query";
    EXPECT_EQ(results.RecordCount(), 3);
    EXPECT_EQ(engine->Stats().RecordsFetched, 3);
    EXPECT_EQ(engine->Stats().Plan, "PLAN (T NATURAL)");
    EXPECT_EQ(count(scratch.remote(), "T"), "2") << "nothing is committed by the run";
    EXPECT_TRUE(tr.InTransaction());
    tr.Commit();
    EXPECT_EQ(count(scratch.remote(), "T"), "3");
}

TEST_F(Engine, QueriesWithoutADatasetAreExecutedButNotRead) {
    fbtest::execute(scratch.path(), {"CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN "
                                     "INSERT INTO T VALUES (7, 'by p'); N = 1; END"});
    // Without a dataset there is nowhere to put rows, so none are counted as fetched. The row the
    // procedure inserts shows that the statement was executed all the same: 2 + 1 = 3.
    setup.Dataset = nullptr;
    open(scratch.remote());
    run({"SELECT * FROM T;", "EXECUTE PROCEDURE P;"});
    EXPECT_FALSE(results.Active());
    EXPECT_EQ(engine->Stats().RecordsFetched, 0);
    tr.Commit();
    EXPECT_EQ(count(scratch.remote(), "T"), "3") << "the procedure ran in the script transaction";
}

// ":name" in a block is one of its variables; the text must reach the server
// as it stands on both forms of the query path.
TEST_F(Engine, BlocksWithLocalVariablesRunOnTheQueryPath) {
    open(scratch.path());
    // The terminator is changed to ^ so that the semicolons inside the blocks do not end the
    // statements, and the last line changes it back.
    const std::vector<std::string> script = {
        "SET TERM ^ ;",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 10; BEGIN WHILE (I < 13) DO BEGIN "
        "INSERT INTO T VALUES (:I, 'block'); I = I + 1; END END^",
        "EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN FOR SELECT A FROM T WHERE B = 'block' INTO :N DO SUSPEND; END^",
        "SET TERM ; ^"};
    // The loop inserts rows 10, 11 and 12, which the second block then returns. The second run
    // repeats this in the same transaction without a dataset, so after the commit there are 3 + 3
    // = 6 'block' rows.
    run(script);
    EXPECT_EQ(results.RecordCount(), 3) << "the rows the block returned";
    setup.Dataset = nullptr;
    run(script);
    tr.Commit();
    EXPECT_EQ(count(scratch.path(), "T WHERE B = 'block'"), "6");
}

TEST_F(Engine, DDLCommitsAtOnceOnlyWithAutoDDL) {
    open(scratch.remote());
    // The notice has an empty name because the script did not create the database; after CREATE
    // DATABASE the same kind of notice carries the path.
    run({"CREATE TABLE U (X INTEGER);"});
    EXPECT_EQ(notices, (std::vector<Notice>{{evCreate, seTable, ""}}));
    EXPECT_IB_ERROR_TEXT(count(scratch.remote(), "U"), isc_dsql_error, "Table unknown") << "not committed yet";
    tr.Commit();
    EXPECT_EQ(count(scratch.remote(), "U"), "0");

    // With auto-DDL the DDL transaction commits after each DDL statement,
    // and with it the data changes made before it in the same transaction.
    tr.StartTransaction();
    // The script switches auto-DDL on itself, although the setup has it off. Row 9 is never
    // committed by name: it is seen from outside, 2 + 1 = 3, because CREATE TABLE V commits the
    // transaction they share.
    run({"SET AUTODDL ON;", "INSERT INTO T VALUES (9, 'nine');", "CREATE TABLE V (X INTEGER);"});
    EXPECT_EQ(count(scratch.remote(), "V"), "0");
    EXPECT_EQ(count(scratch.remote(), "T"), "3");
    EXPECT_TRUE(engine->AutoDDL());
}

TEST_F(Engine, AFailingDDLStatement) {
    // Auto-DDL off: the earlier work of the open transaction stays.
    open(scratch.remote());
    // The run stops at the statement that fails, so row 6 is not inserted. Row 5 survives the
    // failure and the commit below keeps it, giving 2 + 1 = 3.
    EISQLException e = failure(
        {"INSERT INTO T VALUES (5, 'five');", "CREATE TABLE T (DUP INTEGER);", "INSERT INTO T VALUES (6, 'six');"});
    EXPECT_EQ(e.FailureKind(), FailureKind::DDL);
    EXPECT_EQ(e.MessageNumber(), 48);
    EXPECT_EQ(e.Detail(), "CREATE TABLE T (DUP INTEGER)");
    EXPECT_NE(std::string(e.what()).find("T"), std::string::npos);
    EXPECT_TRUE(tr.InTransaction());
    tr.Commit();
    EXPECT_EQ(count(scratch.remote(), "T"), "3");

    // Auto-DDL on: the DDL transaction is rolled back, and with it the insert.
    tr.StartTransaction();
    setup.AutoDDL = true;
    // Row 7 is inserted before the failure and lost with the rollback, so the count stays at the 3
    // of the first part.
    e = failure({"INSERT INTO T VALUES (7, 'seven');", "CREATE TABLE T (DUP INTEGER);"});
    EXPECT_EQ(e.FailureKind(), FailureKind::DDL);
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(count(scratch.remote(), "T"), "3");
}

TEST_F(Engine, CommitAndRollbackStatementsEndTheTransactions) {
    open(scratch.remote());
    // Row 3 goes with the ROLLBACK. The next insert gets a new transaction without the script
    // asking for one, and COMMIT WORK keeps row 4, so 2 + 1 = 3 rows remain. Both ways of ending a
    // transaction send the same notice.
    run({"INSERT INTO T VALUES (3, 'three');", "ROLLBACK;", "INSERT INTO T VALUES (4, 'four');", "COMMIT WORK;"});
    EXPECT_EQ(notices, (std::vector<Notice>{{evRowsAffected, seNone, "1"},
                                            {evTransaction, seNone, "false"},
                                            {evRowsAffected, seNone, "1"},
                                            {evTransaction, seNone, "false"}}));
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(count(scratch.remote(), "T"), "3");
}

TEST_F(Engine, FailuresOfEachKind) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        FailureKind kind;
        std::string message;  // a part of it
        // For a failed statement this is its text without the terminator. A dialect failure gives
        // just the value, here "5", and a parse failure gives nothing.
        std::string detail;
    };
    open(scratch.remote());
    // The cases share one attachment, opened once above. In the last case the comment line is read
    // as part of the statement, so the detail holds both, joined by CR LF.
    const std::vector<Case> cases = {
        {"dml",
         {"INSERT INTO T VALUES ('x', 'y');"},
         FailureKind::DML,
         "conversion",
         "INSERT INTO T VALUES ('x', 'y')"},
        {"prepare", {"SELEC * FROM T;"}, FailureKind::Prepare, "Token unknown", "SELEC * FROM T"},
        {"output_goes_to_the_server", {"OUTPUT x.txt;"}, FailureKind::Prepare, "Token unknown", "OUTPUT x.txt"},
        {"query", {"SELECT 1/0 FROM T;"}, FailureKind::Query, "divide by zero", "SELECT 1/0 FROM T"},
        {"dialect", {"SET SQL DIALECT 5;"}, FailureKind::Dialect, "", "5"},
        {"unterminated_comment", {"/* no end"}, FailureKind::Parse, "Unable to parse script", ""},
        {"create_parse",
         {"CREATE DATABASE  'x.gdb';"},
         FailureKind::Parse,
         "An error occured parsing CREATE statement.",
         ""},
        {"connect_parse", {"CONNECT 'x.gdb;"}, FailureKind::Parse, "An error occured parsing CONNECT statement.", ""},
        // What the engine cannot carry out as its author meant is refused.
        {"planonly",
         {"SET PLANONLY;", "INSERT INTO T VALUES (1, 'x');"},
         FailureKind::Prepare,
         "SET PLANONLY is refused",
         "SET PLANONLY"},
        {"shell", {"SHELL rm -rf x;"}, FailureKind::Prepare, "SHELL is refused", "SHELL rm -rf x"},
        {"set_term_after_comment_line",
         {"-- procedures", "SET TERM ^ ;", "SELECT 1 FROM RDB$DATABASE^", "SET TERM ; ^"},
         FailureKind::Prepare,
         "SET TERM cannot take effect here",
         "-- procedures\r\nSET TERM ^"},
    };
    for (const Case& c : cases) {
        const EISQLException e = failure(c.script);
        EXPECT_EQ(e.FailureKind(), c.kind) << c.name;
        // An empty expected message is found at position 0 in whatever text there is, so the
        // dialect case checks the kind, detail and number but not the wording.
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        EXPECT_EQ(e.Detail(), c.detail) << c.name;
        EXPECT_EQ(e.MessageNumber(), 48) << c.name;
    }
    // This relies on failure() letting exceptions other than EISQLException through.
    EXPECT_THROW_TEXT(failure({"SET SQL DIALECT X;"}), EConvertError, "'X' is not a valid integer value")
        << "the conversion error is not wrapped";
}

// Without row-count notices (the script session's way) a data statement's
// row count and plan are read only when the statistics need them, once per
// run: the last data statement's, read before anything could change them.
TEST_F(Engine, RowCountsAreReadOnlyForTheLastDataStatement) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        bool autoDDL;
        std::string fetched, plan;
    };
    // Where the figures come from: in the first case the insert makes three rows and the update
    // changes them, so 3 and not 1 is reported. "A > 1" matches row 2 alone. The query replaces
    // the update's 2 with its own 1. An insert of plain values has no plan, hence the empty text
    // in the last case, which must stay last because auto-DDL commits the DROP TABLE and T is gone
    // afterwards.
    const std::vector<Case> cases = {
        {"last_of_several",
         {"INSERT INTO T VALUES (3, 'x');", "UPDATE T SET B = 'y';"},
         false,
         "3",
         "PLAN (T NATURAL)"},
        {"before_a_commit", {"UPDATE T SET B = 'z' WHERE A > 1;", "COMMIT;"}, false, "1", "PLAN (T NATURAL)"},
        {"before_ddl", {"DELETE FROM T WHERE A = 2;", "CREATE TABLE U (X INTEGER);"}, false, "1", "PLAN (T NATURAL)"},
        {"replaced_by_a_query",
         {"UPDATE T SET B = 'q';", "SELECT A FROM T WHERE A = 1;"},
         false,
         "1",
         "PLAN (T NATURAL)"},
        // The statement kept for its count must not hold the table.
        {"table_dropped_after_insert", {"INSERT INTO T VALUES (4, 'w');", "DROP TABLE T;"}, true, "1", ""},
    };
    // Row counts now reach the test through the statistics alone, so a count that was read too
    // late or not kept shows up as a wrong "Records Fetched" line.
    setup.RowCountNotices = false;
    setup.Statistics = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(scratch.remote());
        setup.AutoDDL = c.autoDDL;
        // Turns an engine failure into a message with the engine's text. FAIL returns from the
        // test, so the cases after it do not run.
        try {
            run(c.script);
        } catch (const EISQLException& e) {
            FAIL() << e.what();
        }
        EXPECT_EQ(engine->StatisticsList()[9], "Records Fetched~|" + c.fetched);
        EXPECT_EQ(engine->Stats().Plan, c.plan);
        // Looking at the first notice is enough, as each script begins with a data statement and
        // its row count would come before the notice of a COMMIT or CREATE. The test for an empty
        // list keeps front() valid.
        EXPECT_TRUE(notices.empty() || notices.front().event != evRowsAffected);
        // Undoes what the case left open, so that the next one finds the two fixture rows again
        // and open() can connect afresh.
        results.Close();
        if (tr.InTransaction()) tr.Rollback();
        db.Close();
        notices.clear();
    }
}

TEST_F(Engine, WithoutAConnection) {
    // The database was never opened. SET NAMES is accepted without a connection, and the run fails
    // at the insert, the first statement that needs one.
    EISQLException e = failure({"SET NAMES NONE;", "INSERT INTO T VALUES (1, 'x');"});
    EXPECT_EQ(std::string(e.what()), "No active connection");
    EXPECT_EQ(e.FailureKind(), FailureKind::Prepare);

    // An empty script still gives the ten summary lines.
    run({});
    ASSERT_EQ(engine->StatisticsList().size(), 10u);
    // The two time lines differ in form: the execution time has a dot before its last four digits,
    // the prepare time a colon.
    EXPECT_EQ(engine->StatisticsList()[0], "Execution Time (hh:mm:ss.ssss)~|00:00:00.0000");
    EXPECT_EQ(engine->StatisticsList()[1], "Prepare Time (hh:mm:ss.ssss)~|00:00:00:0000");
    EXPECT_EQ(engine->StatisticsList()[8], "Plan~|Not Available");
    EXPECT_EQ(engine->StatisticsList()[9], "Records Fetched~|0");

    // DROP DATABASE without an attachment: the connection's own error.
    lines = {"DROP DATABASE;"};
    EXPECT_IB_ERROR_TEXT(execute(), 0, "Database is not open");
}

TEST_F(Engine, SetSqlDialectOnAConnectedDatabase) {
    open(scratch.remote());
    // Both statements act on the open attachment without a reconnect. Each sends its own notice,
    // and the later one decides the dialect that db reports.
    run({"SET SQL DIALECT 2;", "SET SQL DIALECT 1;"});
    EXPECT_EQ(db.SQLDialect(), 1);
    EXPECT_EQ(notices, (std::vector<Notice>{{evDialect, seDialect2, "2"}, {evDialect, seDialect1, "1"}}));
}

TEST_F(Engine, ConnectBuildsTheParameterLines) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> params;
        int dialect;
    };
    // Takes the second login line and cuts off as many characters as "password=" has, without
    // checking that the line begins so. It depends on the order of the lines in loginParams().
    const std::string password = ibx::loginParams()[1].substr(std::string("password=").size());
    // SET NAMES NONE is not the same as no SET NAMES: without the statement the line
    // "lc_ctype=None" is passed, with NONE the line is left out. Other names are put in upper
    // case. The dialect is 3 unless the script sets another before it connects.
    const std::vector<Case> cases = {
        {"defaults", {}, {"USER_NAME=SYSDBA", "PASSWORD=" + password, "lc_ctype=None", "isc_dpb_sql_dialect=3"}, 3},
        {"names_none", {"SET NAMES NONE;"}, {"USER_NAME=SYSDBA", "PASSWORD=" + password, "isc_dpb_sql_dialect=3"}, 3},
        {"names_sjis",
         {"SET NAMES sjis_0208;"},
         {"USER_NAME=SYSDBA", "PASSWORD=" + password, "lc_ctype=SJIS_0208", "isc_dpb_sql_dialect=3"},
         3},
        {"dialect_1",
         {"SET SQL DIALECT 1;"},
         {"USER_NAME=SYSDBA", "PASSWORD=" + password, "lc_ctype=None", "isc_dpb_sql_dialect=1"},
         1},
    };
    for (const Case& c : cases) {
        notices.clear();
        std::vector<std::string> script = c.before;
        script.push_back("CONNECT '" + scratch.remote() + "' USER 'SYSDBA' PASSWORD '" + password + "';");
        script.push_back("SELECT * FROM T;");
        run(script);
        EXPECT_EQ(db.Params(), c.params) << c.name;
        EXPECT_EQ(db.SQLDialect(), c.dialect) << c.name;
        // CONNECT gives the last notice because the SELECT after it sends none.
        EXPECT_EQ(notices.back(), (Notice{evConnect, seDatabase, scratch.remote()})) << c.name;
        EXPECT_EQ(results.RecordCount(), 2) << c.name;
        // The next case's CONNECT needs the default transaction ended and the old attachment gone,
        // so the dataset, the transaction and the database are closed in that order.
        results.Close();
        tr.Rollback();  // the dataset's transaction, started by the query
        db.Close();
    }

    // The echo file does not keep the password.
    QFile echo("DEBUG.SQL");
    ASSERT_TRUE(echo.open(QIODevice::ReadOnly));
    const QByteArray text = echo.readAll();
    // Looks for the password in the quotes that the CONNECT lines above put around it; the check
    // after it makes sure that the statement itself was echoed.
    EXPECT_FALSE(text.contains(QByteArray::fromStdString("'" + password + "'")));
    EXPECT_TRUE(text.contains("CONNECT '")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\n"));
}

TEST_F(Engine, ConnectRefusesWhileTheDefaultTransactionIsActive) {
    open(scratch.remote());
    // The detail is the database name from the CONNECT, not the whole statement. The transaction
    // is the one open() started, and the insert has run in it.
    const EISQLException e = failure({"INSERT INTO T VALUES (8, 'x');", "CONNECT '" + scratch.remote() + "';"});
    EXPECT_EQ(e.FailureKind(), FailureKind::Connect);
    EXPECT_EQ(e.Detail(), scratch.remote());
    const std::string message = e.what();
    EXPECT_TRUE(message.ends_with("\r\nCommit or Rollback the current transaction")) << message;
    EXPECT_TRUE(db.Connected()) << "the old attachment stays open";
}

TEST_F(Engine, CreateAndDropDatabase) {
    const std::string path = scratch.folder().file("new.gdb");
    // No open() here, because CREATE DATABASE makes the attachment. Auto-DDL is off, so the first
    // COMMIT is what makes table N visible to the insert after it.
    run({"CREATE DATABASE '" + path + "' USER \"SYSDBA\" PAGE_SIZE 8192;", "CREATE TABLE N (X INTEGER);", "COMMIT;",
         "INSERT INTO N VALUES (1);", "COMMIT;"});
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.DatabaseName(), path);
    // The path is left out of the parameter text, and the user name given in double quotes comes
    // back in single quotes.
    EXPECT_EQ(db.ParamsText(), "  USER 'SYSDBA' PAGE_SIZE 8192\r\n");
    EXPECT_EQ(notices.front(), (Notice{evCreate, seDatabase, path}));
    EXPECT_EQ(notices[1], (Notice{evCreate, seTable, path})) << "later DDL notices carry the name";
    EXPECT_EQ(count(path, "N"), "1");
    // The index must lead to a transaction of this database and back to the same index. Here data
    // and DDL have separate transactions, unlike the shared one that open() provides.
    EXPECT_EQ(engine->DefaultTransIDX(), db.FindTransaction(db.Transactions(engine->DefaultTransIDX())));
    EXPECT_NE(engine->DefaultTransIDX(), engine->DDLTransIDX());

    notices.clear();
    // A second engine drops the database through the attachment the first run left open. The path
    // in the notice therefore cannot come from a CREATE DATABASE in its own script.
    run({"DROP DATABASE;"});
    EXPECT_EQ(notices, (std::vector<Notice>{{evDrop, seDatabase, path}}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(Engine, InputRunsANestedScriptWithTheSameTransactions) {
    open(scratch.remote());
    {
        // The inner scope closes the file, so its text is written out before the engine reads it.
        QFile more("more.sql");  // named in upper case by the reader
        ASSERT_TRUE(more.open(QIODevice::WriteOnly));
        more.write("   INSERT INTO T VALUES (10, 'ten');\r\n\r\n\tINSERT INTO T VALUES ('bad', 'x');\r\n");
    }
    EISQLException e =
        failure({"INSERT INTO T VALUES (9, 'nine');", "INPUT more.sql;", "INSERT INTO T VALUES (11, 'x');"});
    EXPECT_EQ(e.FailureKind(), FailureKind::DML);
    EXPECT_EQ(e.Detail(), "INSERT INTO T VALUES ('bad', 'x')") << "the nested failure passes out unchanged";
    // Rows 9 and 10 gave one notice each; with the two fixture rows that makes the 4 counted after
    // the commit.
    EXPECT_EQ(notices.size(), 2u);
    tr.Commit();
    EXPECT_EQ(count(scratch.remote(), "T"), "4") << "9 and 10 ran in the same transaction, 11 did not run";

    tr.StartTransaction();
    e = failure({"INPUT missing.sql;"});
    EXPECT_EQ(e.FailureKind(), FailureKind::FileOpen);
    EXPECT_EQ(e.MessageNumber(), 61);
    EXPECT_EQ(e.Detail(), "MISSING.SQL");
    EXPECT_TRUE(failureText(e).ends_with("\r\nUnable to open file MISSING.SQL"));
}

// A table created by the script and used at once: with auto-DDL the type
// check sees it (its transaction reads what is committed); without, the
// table is not committed yet and the data statement fails its type check
// until a COMMIT.
TEST_F(Engine, DataStatementsAfterDDLInOneScript) {
    open(scratch.remote());
    setup.AutoDDL = true;
    // One value is carried through the steps: U gets 1, the update makes it 2, and W takes it from
    // U. Finding 2 in W shows that each statement saw the work of those before it.
    run({"CREATE TABLE U (X INTEGER);", "INSERT INTO U VALUES (1);", "UPDATE U SET X = 2;",
         "CREATE TABLE W (X INTEGER);", "INSERT INTO W SELECT X FROM U;", "SELECT * FROM W;"});
    EXPECT_EQ(results.RecordCount(), 1);
    EXPECT_EQ(notices, (std::vector<Notice>{{evCreate, seTable, ""},
                                            {evRowsAffected, seNone, "1"},
                                            {evRowsAffected, seNone, "1"},
                                            {evCreate, seTable, ""},
                                            {evRowsAffected, seNone, "1"}}));
    results.Close();
    // No DDL follows the insert into W, so auto-DDL has not committed it and the row must be
    // committed here before it can be read from outside.
    if (tr.InTransaction()) tr.Commit();
    EXPECT_EQ(testsupport::column(scratch.remote(), "select X from W"), std::vector<std::string>{"2"});

    setup.AutoDDL = false;
    tr.StartTransaction();
    const EISQLException e = failure({"CREATE TABLE V (X INTEGER);", "INSERT INTO V VALUES (1);"});
    EXPECT_EQ(e.FailureKind(), FailureKind::Prepare) << "the type check fails";
    EXPECT_EQ(e.Detail(), "INSERT INTO V VALUES (1)");
    EXPECT_NE(std::string(e.what()).find("Table unknown"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("V"), std::string::npos) << e.what();

    // The next run on the same attachment checks types again; a COMMIT in
    // the middle makes the new table visible to it.
    notices.clear();
    // The first COMMIT keeps table V, which the failed run left uncommitted in the open
    // transaction. The insert of 1 is rolled back and that of 2 committed, so 2 is the one value
    // left.
    run({"COMMIT;", "INSERT INTO V VALUES (1);", "ROLLBACK;", "INSERT INTO V VALUES (2);", "COMMIT;"});
    EXPECT_EQ(notices, (std::vector<Notice>{{evTransaction, seNone, "false"},
                                            {evRowsAffected, seNone, "1"},
                                            {evTransaction, seNone, "false"},
                                            {evRowsAffected, seNone, "1"},
                                            {evTransaction, seNone, "false"}}));
    EXPECT_EQ(testsupport::column(scratch.remote(), "select X from V"), std::vector<std::string>{"2"});
}

// CONNECT in the middle of a script: the statements after it run on the new
// attachment, with new transactions and type checks of their own.
TEST_F(Engine, StatementsAfterAConnectRunOnTheNewDatabase) {
    fbtest::ScratchDatabase other;
    fbtest::execute(other.path(), {"CREATE TABLE T (A INTEGER, B VARCHAR(20))"});
    const std::string password = ibx::loginParams()[1].substr(std::string("password=").size());
    open(scratch.remote());
    // The COMMIT before CONNECT is needed because an active default transaction would make it
    // fail. T exists in both databases, so a statement sent to the wrong one would not fail; the
    // counts of rows 20 and 21 tell where each went.
    run({"INSERT INTO T VALUES (20, 'here');", "COMMIT;",
         "CONNECT '" + other.remote() + "' USER 'SYSDBA' PASSWORD '" + password + "';",
         "INSERT INTO T VALUES (21, 'there');", "UPDATE T SET B = 'moved' WHERE A = 21;", "COMMIT;"});
    EXPECT_EQ(db.DatabaseName(), other.remote());
    EXPECT_EQ(testsupport::column(scratch.remote(), "select count(*) from T where A = 20"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(testsupport::column(scratch.remote(), "select count(*) from T where A = 21"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(testsupport::column(other.remote(), "select B from T"), std::vector<std::string>{"moved"});
}

// The ten summary lines: their names and order always; the memory, buffer,
// page and time figures only when statistics are gathered.
TEST_F(Engine, SummaryLinesWithAndWithoutStatistics) {
    open(scratch.remote());
    for (const bool statistics : {false, true}) {
        setup.Statistics = statistics;
        // Both passes run in one transaction, so the second finds row 5 of the first, by then with
        // B = 'x'. The condition on 'five' matches just the newly inserted row, which keeps the
        // expected count at 1 in both passes.
        run({"INSERT INTO T VALUES (5, 'five');", "SELECT * FROM T WHERE A > 1;",
             "UPDATE T SET B = 'x' WHERE A = 5 AND B = 'five';"});
        const std::vector<std::string>& list = engine->StatisticsList();
        ASSERT_EQ(list.size(), 10u);
        const QStringList names = {"Execution Time (hh:mm:ss.ssss)",
                                   "Prepare Time (hh:mm:ss.ssss)",
                                   "Starting Memory",
                                   "Current Memory",
                                   "Delta Memory",
                                   "Number of Buffers",
                                   "Reads",
                                   "Writes",
                                   "Plan",
                                   "Records Fetched"};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(QString::fromStdString(list[i]).section("~|", 0, 0), names[i]) << statistics << " " << list[i];
        EXPECT_EQ(list[8], "Plan~|PLAN (T NATURAL)") << "the last data statement's plan";
        EXPECT_EQ(list[9], "Records Fetched~|1") << "the rows it changed";
        EXPECT_TRUE(QRegularExpression(R"(^Execution Time \(hh:mm:ss\.ssss\)~\|\d\d:\d\d:\d\d\.\d{4}$)")
                        .match(QString::fromStdString(list[0]))
                        .hasMatch())
            << list[0];
        EXPECT_TRUE(QRegularExpression(R"(^Prepare Time \(hh:mm:ss\.ssss\)~\|\d\d:\d\d:\d\d:\d{4}$)")
                        .match(QString::fromStdString(list[1]))
                        .hasMatch())
            << list[1];
        // Reads the number after the two-character separator "~|", so "Records Fetched~|1" would
        // give 1. std::stoll throws if no number stands there.
        const auto figure = [&](int i) { return std::stoll(list[i].substr(list[i].find("~|") + 2)); };
        if (statistics) {
            EXPECT_GT(figure(2), 0) << "starting memory";
            EXPECT_GT(figure(3), 0) << "current memory";
            EXPECT_EQ(figure(4), figure(3) - figure(2)) << "delta memory";
            EXPECT_GT(figure(5), 0) << "buffers";
        } else {
            for (int i = 2; i <= 7; ++i) EXPECT_EQ(figure(i), 0) << list[i];
            EXPECT_EQ(list[0], "Execution Time (hh:mm:ss.ssss)~|00:00:00.0000");
        }
    }
}

// Where a failing statement is: the file line it begins on, innermost
// file first, then the INPUT statements that led there.  INPUT files lose
// their blank lines when read; the numbers are still the file's.
TEST_F(Engine, FailuresSayWhereTheStatementIs) {
    struct File {
        const char* name;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<File> files;                                // the first one runs
        std::vector<std::pair<std::string, std::uint32_t>> at;  // file name, line
    };
    const std::vector<Case> cases = {
        {"first_statement", {{"top.sql", "INSERT INTO NOWHERE VALUES (1);\r\nCOMMIT;\r\n"}}, {{"top.sql", 1}}},
        {"multi_line_statement",
         {{"top.sql", "INSERT INTO T VALUES (5, 'a');\r\n\r\nINSERT INTO T\r\n  VALUES\r\n  ('x', 'y');\r\n"}},
         {{"top.sql", 3}}},
        {"after_a_set_term_block",
         {{"top.sql",
           "SET TERM ^ ;\nCREATE PROCEDURE P1 AS\nBEGIN\n  EXIT;\nEND^\nSET TERM ; ^\n\nINSERT INTO T VALUES ('x', "
           "'y');\n"}},
         {{"top.sql", 8}}},
        {"inside_a_set_term_block",
         {{"top.sql", "SET TERM ^ ;\n\nCREATE PROCEDURE P2 AS\nBEGIN\n  NOSUCH = 1;\nEND^\nSET TERM ; ^\n"}},
         {{"top.sql", 3}}},
        {"after_block_comments",
         {{"top.sql", "/* one\n   two */\n/* three */\n\nINSERT INTO T VALUES ('x', 'y');\n"}},
         {{"top.sql", 5}}},
        {"three_levels_of_input",
         {{"top.sql", "INSERT INTO T VALUES (7, 'a');\n\nINPUT one.sql;\nINSERT INTO T VALUES (9, 'never');\n"},
          {"one.sql", "\n   \nINPUT two.sql;\n"},
          {"two.sql", "\n\n\n\tINPUT three.sql;\n"},
          {"three.sql", "INSERT INTO T VALUES (8, 'b');\n\n  INSERT INTO T VALUES ('x', 'y');\n"}},
         {{"three.sql", 3}, {"two.sql", 4}, {"one.sql", 3}, {"top.sql", 3}}},
    };
    open(scratch.remote());
    for (const Case& c : cases) {
        for (const File& f : c.files)
            ASSERT_TRUE(testsupport::writeFile(QString(f.name), QByteArray(f.text))) << c.name;
        std::vector<std::string> top;
        ASSERT_TRUE(platform::loadLines(QString(c.files[0].name), top));
        // The script is handed over as lines already loaded, so the engine learns the name of the
        // outermost file from here.
        setup.ScriptFile = QDir::current().absoluteFilePath(c.files[0].name).toStdString();
        const EISQLException e = failure(top);
        std::vector<std::pair<std::string, std::uint32_t>> at;
        for (const ScriptPosition& p : e.Positions()) {
            // The folder is compared in canonical form, so two spellings of the same path count as
            // equal; the file name and line are then compared on their own.
            const QFileInfo file(QString::fromStdString(p.file));
            EXPECT_EQ(file.canonicalPath(), QDir::current().canonicalPath()) << c.name << ": " << p.file;
            at.emplace_back(file.fileName().toStdString(), p.line);
        }
        EXPECT_EQ(at, c.at) << c.name << ": " << e.what();
        // This list hides the fixture's member of the same name, which still holds the script just
        // run.
        QStringList lines;
        for (const auto& [name, line] : c.at)
            lines << QStringLiteral("At line %1 in file %2")
                         .arg(line)
                         .arg(QDir::current().absoluteFilePath(QString::fromStdString(name)));
        EXPECT_EQ(failurePosition(e), lines) << c.name;
        // Auto-DDL is off, so the rollback removes the rows and procedures that ran before the
        // failure, and the next case starts from the same database.
        tr.Rollback();
        tr.StartTransaction();
    }

    // Lines that came from no file are counted all the same.
    setup.ScriptFile.clear();
    // An empty element counts as a line: COMMIT is 1, the empty string 2 and the query 3. With no
    // script file set, the text has no file part.
    const EISQLException e = failure({"COMMIT;", "", "SELECT * FROM NOWHERE;"});
    EXPECT_EQ(failurePosition(e), QStringList{"At line 3"});
}

// Needs no database, since the statement is judged by its text alone, in upper or lower case. An
// object without a kind of its own here, such as an index, keeps its action with seNone, while
// statements like SET GENERATOR fall under evOtherDDL.
TEST(ClassifyDDL, ActionAndObject) {
    struct Case {
        const char* text;
        TSQLEvent action;
        TSQLSubEvent object;
    };
    for (const Case& c :
         {Case{"create view v as select 1 from t", evCreate, seView}, Case{"DROP TABLE T", evDrop, seTable},
          Case{"ALTER PROCEDURE P AS BEGIN END", evAlter, seProcedure},
          Case{"CREATE TRIGGER TR FOR T", evCreate, seTrigger}, Case{"CREATE GENERATOR G", evCreate, seGenerator},
          Case{"DECLARE EXTERNAL FUNCTION F", evOtherDDL, seNone},
          Case{"CREATE UNIQUE INDEX I ON T (A)", evCreate, seNone}, Case{"SET GENERATOR G TO 5", evOtherDDL, seNone}}) {
        const auto [action, object] = ClassifyDDL(c.text);
        EXPECT_EQ(action, c.action) << c.text;
        EXPECT_EQ(object, c.object) << c.text;
    }
}
