// The script engine on careless and hostile scripts: what isql runs must
// run here too, and bad input must end the run with a clear failure instead
// of a crash or a statement cut short.

#include "core/ibx/ibx.h"
#include "core/script/zluSQL.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace script;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1)
        lines.push_back(text.substr(from, lf - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// What a script left behind: user tables, user indexes and the rows of T.
std::string stateOf(const std::string& db) {
    std::string state;
    for (const auto& name : testsupport::column(
             db, "select trim(rdb$relation_name) from rdb$relations where rdb$system_flag = 0 order by 1"))
        state += "table " + name + "; ";
    for (const auto& name :
         testsupport::column(db,
                             "select trim(rdb$index_name) from rdb$indices where rdb$system_flag = 0 "
                             "and rdb$index_name not starting with 'RDB$' order by 1"))
        state += "index " + name + "; ";
    state += "T rows " + testsupport::column(db, "select count(*) from T").at(0);
    return state;
}

// One database as the update-script run sets it up: connected through the
// server, one transaction at index 0 for data and DDL, a result dataset in
// it; what is open at the end is committed, as the runner does.  Each run
// is a new engine on the same objects.
struct ScriptSession {
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    ibx::TIBDataSet results;
    EngineSetup setup;
    TransactionStore created;
    std::vector<std::string> lines;

    explicit ScriptSession(const std::string& name, bool withDataset = true) {
        tr.Params() = {"read_committed", "rec_version", "nowait"};
        tr.SetDefaultDatabase(&db);
        results.SetTransaction(&tr);
        db.SetDatabaseName(name);
        db.Params() = ibx::loginParams();
        db.Open();
        setup.Database = &db;
        setup.Dataset = withDataset ? &results : nullptr;
        setup.AutoDDL = false;
        setup.Query = &lines;
        tr.StartTransaction();
    }
    ~ScriptSession() {
        results.Close();
        for (auto& t : created)
            if (t->InTransaction()) t->Rollback();
        if (tr.InTransaction()) tr.Rollback();
        if (db.Connected()) db.Close();
    }
    void execute() {
        TIBSQLObj engine(setup);
        try {
            engine.ExecuteScript();
        } catch (...) {
            for (auto& t : engine.TakeCreatedTransactions()) created.push_back(std::move(t));
            throw;
        }
        for (auto& t : engine.TakeCreatedTransactions()) created.push_back(std::move(t));
    }
    // Runs the script and commits; the failure's text, or empty.
    std::string run(const std::string& script) {
        lines = splitLines(script);
        try {
            execute();
            for (int i = 0; i < db.TransactionCount(); ++i)
                if (db.Transactions(i) && db.Transactions(i)->InTransaction()) db.Transactions(i)->Commit();
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    EISQLException failure(const std::string& script) {
        lines = splitLines(script);
        try {
            execute();
        } catch (const EISQLException& e) {
            return e;
        }
        ADD_FAILURE() << "the script did not fail";
        return EISQLException(0, "", FailureKind::Initialization, "");
    }
};

// Runs `script` with isql on `db`; its exit status.
int runIsql(const std::string& db, const std::string& scriptPath) {
    const std::vector<std::string> login = ibx::loginParams();
    QStringList args = {"-q", "-b", "-i", QString::fromStdString(scriptPath), QString::fromStdString(db)};
    for (const std::string& line : login) {
        if (line.rfind("user_name=", 0) == 0) args << "-user" << QString::fromStdString(line.substr(10));
        if (line.rfind("password=", 0) == 0) args << "-password" << QString::fromStdString(line.substr(9));
    }
    QProcess isql;
    isql.start("isql-fb", args);
    if (!isql.waitForFinished(60000)) return -1;
    return isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
}

const std::vector<std::string> kSetUp = {"CREATE TABLE T (ID INTEGER, A INTEGER)", "CREATE INDEX IX ON T (A)",
                                         "INSERT INTO T VALUES (1, 1)", "INSERT INTO T VALUES (2, 77)"};

struct IsqlCase {
    const char* name;
    const char* script;
};

class RunsWhatIsqlRuns : public ::testing::TestWithParam<IsqlCase> {};

// A statement's handle is released on the server when the engine is done
// with it, and a dataset's when a commit closes it; before, the last data
// statement kept its table or index "in use" and these scripts failed.
TEST_P(RunsWhatIsqlRuns, SameOutcomeAndSameDatabase) {
    fbtest::ServerFolder folder;
    const std::string ours = folder.file("engine.fdb"), theirs = folder.file("isql.fdb");
    for (const std::string& path : {ours, theirs}) {
        fbtest::createDatabase(path);
        fbtest::execute(path, kSetUp);
    }
    fbtest::DropGuard dropOurs(ours), dropTheirs(theirs);
    const std::string scriptPath = folder.file("script.sql");
    writeFile(QString::fromStdString(scriptPath), GetParam().script);

    ASSERT_EQ(runIsql(fbtest::serverName(theirs), scriptPath), 0) << "isql runs the script";
    {
        QDir::setCurrent(QString::fromStdString(folder.path()));
        ScriptSession session(fbtest::serverName(ours));
        EXPECT_EQ(session.run(GetParam().script), "");
    }
    EXPECT_EQ(stateOf(ours), stateOf(theirs));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RunsWhatIsqlRuns,
    ::testing::Values(
        IsqlCase{"drop_a_table_after_inserting",
                 "CREATE TABLE U (A INTEGER);\nCOMMIT;\nINSERT INTO U VALUES (1);\nCOMMIT;\nDROP TABLE U;\nCOMMIT;\n"},
        IsqlCase{"drop_an_index_after_deleting", "SET AUTODDL ON;\nDELETE FROM T WHERE A = 77;\nDROP INDEX IX;\n"},
        IsqlCase{"drop_a_table_after_reading_it",
                 "CREATE TABLE U (A INTEGER);\nCOMMIT;\nINSERT INTO U VALUES (1);\nCOMMIT;\nSELECT * FROM U;\nCOMMIT;\n"
                 "SET AUTODDL ON;\nDROP TABLE U;\n"},
        IsqlCase{
            "procedure_closing_on_a_short_line",
            "SET TERM !! ;\nCREATE PROCEDURE P (\n  X INTEGER\n)\nAS\nBEGIN\n  DELETE FROM T WHERE ID = :X;\nEND!!\n"
            "SET TERM ; !!\nCOMMIT;\nEXECUTE PROCEDURE P 1;\nCOMMIT;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class BadInput : public ::testing::Test {
protected:
    fbtest::ScratchDatabase scratch;
    QString oldCurrent = QDir::currentPath();
    QString folder = QString::fromStdString(scratch.folder().path());

    void SetUp() override {
        QDir::setCurrent(folder);
        fbtest::execute(scratch.path(), kSetUp);
    }
    void TearDown() override { QDir::setCurrent(oldCurrent); }
    std::string rowsOfT() { return testsupport::column(scratch.path(), "select count(*) from T").at(0); }
};

// isql deletes nothing here; a statement must never reach the server
// shorter than its text.
TEST_F(BadInput, ANulByteIsRefusedNotCutShort) {
    {
        ScriptSession session(scratch.remote());
        const EISQLException e = session.failure(std::string("DELETE FROM T\0 WHERE ID = 1;", 28));
        EXPECT_EQ(e.FailureKind(), FailureKind::Prepare);
        EXPECT_NE(std::string(e.what()).find("NUL byte"), std::string::npos) << e.what();
        session.tr.Commit();
    }
    EXPECT_EQ(rowsOfT(), "2");
}

TEST_F(BadInput, InputFilesThatNeverEnd) {
    writeFile("self.sql", "INPUT self.sql;\n");
    writeFile("a.sql", "INSERT INTO T VALUES (3, 3);\nINPUT b.sql;\n");
    writeFile("b.sql", "INPUT a.sql;\n");
    std::string chain;
    for (int i = 0; i < 40; ++i)
        writeFile(QStringLiteral("n%1.sql").arg(i), "INPUT n" + std::to_string(i + 1) + ".sql;\n");
    writeFile("n40.sql", "SELECT 1 FROM RDB$DATABASE;\n");

    struct Case {
        std::string script;
        std::string scriptFile;
        std::string detail;
        std::string says;
    };
    for (const Case& c : {Case{"INPUT self.sql;", "", "SELF.SQL", "already running"},
                          Case{"INPUT self.sql;", "self.sql", "SELF.SQL", "already running"},
                          Case{"INPUT a.sql;", "", "A.SQL", "already running"},
                          Case{"INPUT n0.sql;", "", "N32.SQL", "deeper than 32"}}) {
        ScriptSession session(scratch.remote());
        session.setup.ScriptFile = c.scriptFile;
        const EISQLException e = session.failure(c.script);
        EXPECT_EQ(e.FailureKind(), FailureKind::FileOpen) << c.script;
        EXPECT_EQ(e.MessageNumber(), 61);
        EXPECT_EQ(e.Detail(), c.detail);
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(rowsOfT(), "2") << "nothing was committed";
}

// Scripts name files as on a file system that ignores case; the reader
// upper-cases the name.  Every component is found, an exact match first.
TEST_F(BadInput, InputPathsResolveWithoutRegardToCase) {
    ASSERT_TRUE(QDir(folder).mkpath("Sub/Dir"));
    writeFile("Sub/Dir/c1.sql", "INSERT INTO T VALUES (10, 10);\n");
    writeFile("x.sql", "INSERT INTO T VALUES (11, 11);\n");
    writeFile("X.SQL", "INSERT INTO T VALUES (12, 12);\n");
    ScriptSession session(scratch.remote());
    EXPECT_EQ(session.run("INPUT sub/dir/c1.sql;\nINPUT " + folder.toStdString() + "/SUB/dir/C1.sql;\nINPUT x.sql;\n"),
              "");
    EXPECT_EQ(
        testsupport::column(scratch.path(), "select list(ID) from (select ID from T where ID >= 10 order by ID)").at(0),
        "10,10,12");
}

TEST_F(BadInput, AFolderIsNoScript) {
    ASSERT_TRUE(QDir(folder).mkdir("scripts"));
    ScriptSession session(scratch.remote());
    const EISQLException e = session.failure("INPUT scripts;");
    EXPECT_EQ(e.FailureKind(), FailureKind::FileOpen);
    EXPECT_NE(std::string(e.what()).find("it is a folder"), std::string::npos) << e.what();
}

TEST_F(BadInput, ADatabaseNameWithAQuote) {
    const std::string path = scratch.folder().file("it's.fdb");
    ScriptSession session(scratch.remote());
    session.tr.Commit();
    EXPECT_EQ(session.run("CREATE DATABASE \"" + path + "\";\nCREATE TABLE N (X INTEGER);\n"), "");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    session.db.DropDatabase();
}

// Every transaction starts on demand, also the data transaction of a run
// that has no result dataset.
TEST_F(BadInput, DataStatementsStartAnIdleTransaction) {
    ScriptSession session(scratch.remote(), false);
    session.tr.Commit();
    EXPECT_EQ(session.run("INSERT INTO T VALUES (5, 5);\nDELETE FROM T WHERE ID = 1;\n"), "");
    EXPECT_EQ(rowsOfT(), "2");
    EXPECT_EQ(testsupport::column(scratch.path(), "select count(*) from T where ID = 5").at(0), "1");
}

// DEBUG.SQL is replaced, never written through a link, is readable by its
// owner only, and holds no password even where the value is on a line of
// its own.
TEST_F(BadInput, TheEchoFileIsPrivateAndReplaced) {
    writeFile("victim", "keep me");
    ASSERT_TRUE(QFile::link("victim", "DEBUG.SQL"));
    ScriptSession session(scratch.remote());
    session.run("CONNECT '" + scratch.remote() + "' USER 'SYSDBA'\nPASSWORD 'Zq9secret';\n");
    QFile victim("victim");
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "keep me");
    const QFileInfo echo("DEBUG.SQL");
    EXPECT_FALSE(echo.isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat("DEBUG.SQL", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile file("DEBUG.SQL");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("Zq9secret")) << text.toStdString();
    EXPECT_TRUE(text.contains("PASSWORD '*********';")) << text.toStdString();
}

}  // namespace
