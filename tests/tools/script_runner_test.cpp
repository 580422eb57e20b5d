// The command-line script runner as a support person uses it.

#include "core/settings/connection.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// What a finished run left behind. In the tests below the exit code is 0 for success, 1 when a
// script fails while running or --check finds a difference, and 2 when the run cannot begin: a
// wrong command line, an unreadable script or a database that cannot be opened.
struct Result {
    int exitCode;
    QString out, err;
};

// Runs the script runner to its end and collects both output streams, decoded with the local 8-bit
// codec. The wait is checked with EXPECT because a fatal gtest assertion cannot be used in a
// function that returns a value; a run that exceeds 120 seconds is recorded as a failure and the
// calling test goes on.
Result runRunner(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CORVEL_SCRIPT_RUNNER), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Writes the bytes as given, with no text mode, so the \r\n line ends reach the runner unchanged.
// WriteOnly truncates, so using a name again in the same folder replaces the earlier script.
QString writeScript(const fbtest::ServerFolder& folder, const char* name, const QByteArray& text) {
    const QString path = QString::fromStdString(folder.file(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The write may stay in QFile's buffer; the destructor flushes and closes the file on return,
    // before a caller starts the runner on it.
    f.write(text);
    return path;
}

}  // namespace

TEST(ScriptRunner, CommitsAtTheEndAndRollsBackOnAFailure) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), {"CREATE TABLE T (A INTEGER)"});
    const QString ok = writeScript(scratch.folder(), "ok.sql",
                                   "INSERT INTO T VALUES (1);\r\nINSERT INTO T VALUES (2);\r\nSELECT * FROM T;\r\n");
    Result r = runRunner({"--database", QString::fromStdString(scratch.remote()), ok});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Fatal, because the checks below index into the list up to lines[9].
    ASSERT_EQ(lines.size(), 10) << r.out.toStdString();
    EXPECT_EQ(lines[8], "Plan~|PLAN (T NATURAL)");
    // The SELECT runs before the commit at the end, yet counts both rows, since a transaction sees
    // its own inserts.
    EXPECT_EQ(lines[9], "Records Fetched~|2");
    EXPECT_EQ(lines[5], "Number of Buffers~|0") << "figures only with --statistics";
    // This second run inserts 1 and 2 again, which the count of 6 at the end of the test relies
    // on.
    r = runRunner({"--statistics", "--database", QString::fromStdString(scratch.remote()), ok});
    EXPECT_NE(r.out.split('\n')[5], "Number of Buffers~|0") << r.out.toStdString();

    // The first INSERT is valid and the second fails because 'x' is no integer, so there is
    // finished work to roll back.
    const QString bad =
        writeScript(scratch.folder(), "bad.sql", "INSERT INTO T VALUES (3);\r\nINSERT INTO T VALUES ('x');\r\n");
    r = runRunner({"--database", QString::fromStdString(scratch.remote()), bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("SQL Error\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Statement: INSERT INTO T VALUES ('x')")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    // 1 and 2 were committed; 3 was rolled back with the failure.
    const QString check =
        writeScript(scratch.folder(), "check.sql", "SELECT COUNT(*) FROM T WHERE A = 3 HAVING COUNT(*) = 0;\r\n");
    r = runRunner({"--database", QString::fromStdString(scratch.remote()), check});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("Records Fetched~|1")) << r.out.toStdString();
    r = runRunner({"--database", QString::fromStdString(scratch.remote()), ok});
    EXPECT_TRUE(r.out.contains("Records Fetched~|6")) << "1 and 2 of each of the three runs";
}

TEST(ScriptRunner, ConnectsWhereTheScriptSaysAndExplainsItsCommandLine) {
    fbtest::ScratchDatabase scratch;
    const std::string password = settings::databaseLogin().password;  // scripts carry their own login
    // The COMMIT after CREATE TABLE is needed because Firebird does not let a transaction use a
    // table it has created but not committed. The INSERT has no COMMIT after it, so its row
    // survives only through the commit at the end of the script.
    const QString script = writeScript(scratch.folder(), "c.sql",
                                       QByteArray("CONNECT '") + scratch.remote().c_str() +
                                           "' USER 'SYSDBA' PASSWORD '" + password.c_str() +
                                           "';\r\n"
                                           "CREATE TABLE U (X INTEGER);\r\nCOMMIT;\r\nINSERT INTO U VALUES (7);\r\n");
    Result r = runRunner({"--quiet", script});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    const QString check = writeScript(scratch.folder(), "check.sql", "SELECT X FROM U;\r\n");
    // A new process with its own connection, so it sees the row only if the first run committed
    // it.
    r = runRunner({"--database", QString::fromStdString(scratch.remote()), check});
    EXPECT_TRUE(r.out.contains("Records Fetched~|1")) << "the row was committed at the end";

    r = runRunner({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("Usage: corvel_ansa_script"));
    r = runRunner({});
    EXPECT_EQ(r.exitCode, 2);
    r = runRunner({"/nonexistent/script.sql"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("cannot read")) << r.err.toStdString();
}

// What a support person sees on careless input: a clear word on a folder,
// a huge failing statement shown by its head, a password never shown, and
// INPUT of itself ending as a failure instead of a crash.
TEST(ScriptRunner, CarelessInputIsToldClearly) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), {"CREATE TABLE T (A INTEGER)", "INSERT INTO T VALUES (1)"});
    const QStringList db = {"--database", QString::fromStdString(scratch.remote())};

    Result r = runRunner(db + QStringList{QString::fromStdString(scratch.folder().path())});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("is a folder, not a script file")) << r.err.toStdString();

    // A million digits followed by x are no valid number, so the server refuses a statement of
    // over a million bytes, while the error text must stay under 10000 characters.
    const QString huge =
        writeScript(scratch.folder(), "huge.sql", "INSERT INTO T VALUES (" + QByteArray(1000000, '1') + "x);\r\n");
    r = runRunner(db + QStringList{huge});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_LT(r.err.size(), 10000) << "the statement is shortened";
    EXPECT_TRUE(r.err.contains("more bytes of the statement are not shown")) << r.err.left(300).toStdString();

    // PASSWD stands where PASSWORD belongs. The message has to name the refused word without
    // repeating the value behind it.
    const QString user =
        writeScript(scratch.folder(), "user.sql", "CONNECT 'nowhere.fdb' USER 'SYSDBA' PASSWD 'Zq9secret';\r\n");
    r = runRunner({user});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.contains("Zq9secret")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("PASSWD")) << "the refused parameter is named by its keyword: " << r.err.toStdString();

    const QString self = writeScript(scratch.folder(), "self.sql", "INSERT INTO T VALUES (2);\r\ninput self.sql;\r\n");
    // Started here instead of through runRunner because the script names itself without a folder,
    // which calls for a working directory, and because the exit status is needed too.
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(scratch.folder().path()));
    p.start(QStringLiteral(CORVEL_SCRIPT_RUNNER), db + QStringList{self});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The exit code means something only after a normal exit; a crash from endless nesting would
    // show up here.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains("already running"));
}

// --database opens a database but starts nothing on it: a script that begins
// by connecting elsewhere or creating a database runs as it would alone.
TEST(ScriptRunner, AScriptMayBeginWithConnectOrCreateDatabase) {
    fbtest::ScratchDatabase given, other;
    const std::string password = settings::databaseLogin().password;
    // Begins with a space and ends the statement, so it can follow the closing quote of either
    // CONNECT or CREATE DATABASE.
    const QString login = QString::fromStdString(" USER 'SYSDBA' PASSWORD '" + password + "';\r\n");
    const QString connect = writeScript(other.folder(), "c.sql",
                                        ("CONNECT '" + QString::fromStdString(other.remote()) + "'" + login +
                                         "CREATE TABLE U (X INTEGER);\r\nCOMMIT;\r\nINSERT INTO U VALUES (7);\r\n")
                                            .toLocal8Bit());
    Result r = runRunner({"--quiet", "--database", QString::fromStdString(given.remote()), connect});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The row is looked for in the database the script connected to, not in the one given on the
    // command line.
    EXPECT_EQ(testsupport::column(other.remote(), "SELECT X FROM U"), std::vector<std::string>{"7"});

    const std::string created = other.folder().file("new.fdb");
    // Declared after the two scratch databases, so it is destroyed before them.
    fbtest::DropGuard drop(fbtest::serverName(created));
    // The comment line comes first on purpose: CREATE DATABASE must still count as the beginning
    // of the script.
    const QString create =
        writeScript(other.folder(), "n.sql",
                    ("-- a new database\r\nCREATE DATABASE '" + QString::fromStdString(fbtest::serverName(created)) +
                     "'" + login + "CREATE TABLE W (Y INTEGER);\r\n")
                        .toLocal8Bit());
    r = runRunner({"--quiet", "--autoddl", "--database", QString::fromStdString(given.remote()), create});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A count of 0 is enough, as the query can answer only if table W exists in the new database.
    EXPECT_EQ(testsupport::column(fbtest::serverName(created), "SELECT COUNT(*) FROM W"),
              std::vector<std::string>{"0"});
}

// --check reads scripts both ways, opens no database and says by its exit
// status whether they part; --syntax isql runs a script as isql reads it.
TEST(ScriptRunner, ChecksScriptsAndRunsThemAsIsqlReadsThem) {
    fbtest::ScratchDatabase scratch;
    const QString same =
        writeScript(scratch.folder(), "same.sql", "CREATE TABLE T (A INTEGER);\r\nINSERT INTO T VALUES (1);\r\n");
    const QString apart = writeScript(scratch.folder(), "apart.sql",
                                      "CREATE TABLE T (A INTEGER); -- the table\r\nINSERT INTO T VALUES (1);\r\n"
                                      "INSERT INTO T VALUES (2); INSERT INTO T VALUES (3);\r\n");
    Result r = runRunner({"--check", same});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // The first script adds no output, so both lines found must name the second one.
    r = runRunner({"--check", same, apart});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList found = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(found.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(found[0].startsWith("At line 1 in file " + apart + ": sends ")) << found[0].toStdString();
    EXPECT_TRUE(found[0].contains("(isql: sends \"CREATE TABLE T (A INTEGER)\" to the server, then"))
        << found[0].toStdString();
    EXPECT_TRUE(found[1].startsWith("At line 3 in file " + apart + ": sends \"INSERT INTO T VALUES (2) INSERT"))
        << found[1].toStdString();
    r = runRunner({"--check", apart, "/nonexistent/x.sql"});
    EXPECT_EQ(r.exitCode, 2) << "an unreadable script outweighs a difference";
    EXPECT_TRUE(r.err.contains("cannot read /nonexistent/x.sql")) << r.err.toStdString();
    // Three refused command lines: --check without a script, --check together with a database, and
    // a syntax name that is not known.
    for (const QStringList& wrong : {QStringList{"--check"}, QStringList{"--check", "--database", "x.fdb", same},
                                     QStringList{"--syntax", "sql", same}}) {
        r = runRunner(wrong);
        EXPECT_EQ(r.exitCode, 2) << wrong.join(' ').toStdString();
    }

    // The same script as isql reads it: three rows, where the reader's own
    // syntax sends the two statements of the last line as one and fails.
    const QStringList db = {"--quiet", "--autoddl", "--database", QString::fromStdString(scratch.remote())};
    // This failing run must leave no table T behind, or the CREATE TABLE of the next run would
    // fail as well.
    r = runRunner(db + QStringList{apart});
    EXPECT_EQ(r.exitCode, 1);
    r = runRunner(db + QStringList{"--syntax", "isql", apart});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testsupport::column(scratch.remote(), "SELECT COUNT(*) FROM T"), std::vector<std::string>{"3"});
}

// Only a regular file is read as a script or by INPUT: a device such as
// /dev/zero would be read forever, a pipe with no writer would block; both
// are refused at once with the reason, for both syntaxes.
TEST(ScriptRunner, RefusesAScriptOrAnInputFileThatIsNoRegularFile) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), {"CREATE TABLE T (A INTEGER)"});
    const QString fifo = QString::fromStdString(scratch.folder().file("pipe.sql"));
    // Nothing ever opens the pipe for writing, so a runner that tried to read it would hang until
    // the time limit in runRunner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString notRegular = "通常のファイルではありません";
    const QString database = QString::fromStdString(scratch.remote());

    for (const QString& script : {fifo, QString("/dev/zero")}) {
        const Result r = runRunner({"--database", database, script});
        // Here the script itself is refused, which gives 2; below, the refusal comes from an INPUT
        // inside a running script and gives 1.
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("cannot read " + script + ": " + notRegular)) << r.err.toStdString();
    }
    for (const QString& input : {fifo, QString("/dev/zero")}) {
        // The INSERT stands before INPUT so that each of the four runs, two files by two syntaxes,
        // has a row to undo. The final count of 0 shows that none was kept.
        const QString script =
            writeScript(scratch.folder(), "main.sql", "INSERT INTO T VALUES (1);\r\nINPUT " + input.toUtf8() + ";\r\n");
        for (const char* syntax : {"reader", "isql"}) {
            const Result r = runRunner({"--syntax", syntax, "--database", database, script});
            EXPECT_EQ(r.exitCode, 1) << syntax << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(notRegular)) << syntax << r.err.toStdString();
        }
    }
    EXPECT_EQ(testsupport::column(scratch.path(), "select count(*) from T").at(0), "0") << "rolled back";
}

// A drive path with no mapping is told as such, not as a server "d" that
// cannot be reached.
TEST(ScriptRunner, TellsAnUnmappedDrive) {
    fbtest::ScratchDatabase scratch;
    // The scratch database only lends its folder for the script; the runner is given the drive
    // path instead.
    const QString script = writeScript(scratch.folder(), "s.sql", "SELECT 1 FROM RDB$DATABASE;\r\n");
    const Result r = runRunner({"--database", "d:\\db\\orvane.gdb", script});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("のドライブ d: は、このコンピュータのフォルダに割り当てられていません。"))
        << r.err.toStdString();
}
