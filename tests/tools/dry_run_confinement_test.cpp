// What a dry run's script cannot do to the real database however it asks,
// through EXECUTE STATEMENT where no statement text shows it: the engine
// runs where the system keeps it to the dry run's own folder.  And what a
// dry run leaves behind: nothing of a run that was killed once the next
// one has run, no echo file in the current folder, and a clear end when
// the copy's fix-up is interrupted or fails.

#include "DemoInstall.h"
#include "UpdateProgram.h"
#include "core/settings/connection.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testsupport::DemoInstall;
using testsupport::UpdateProgram;

namespace {

struct Attack {
    const char* name;
    QStringList lines;  // %REAL: the real database file, %SERVER: it through the server, %OUTSIDE: a file outside
    const char* says;   // the failure the run reports
};

// Statements the text checks of a dry run cannot see.
const Attack kAttacks[] = {
    {"difference_file_on_the_database_then_a_backup_lock",
     {"SET TERM ^ ;", "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'ALTER DATABASE ADD DIFFERENCE FILE ''%REAL'''; END^",
      "SET TERM ; ^", "COMMIT;", "ALTER DATABASE BEGIN BACKUP;", "COMMIT;"},
     "Permission denied"},
    {"on_external_by_path",
     {"SET TERM ^ ;",
      "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'INSERT INTO T VALUES (99)' ON EXTERNAL '%REAL' AS USER '%USER' "
      "PASSWORD '%PASSWORD'; END^",
      "SET TERM ; ^"},
     "no permission for read-write access to database"},
    {"on_external_through_the_server",
     {"SET TERM ^ ;",
      "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'INSERT INTO T VALUES (99)' ON EXTERNAL '%SERVER' AS USER '%USER' "
      "PASSWORD '%PASSWORD'; END^",
      "SET TERM ; ^"},
     "Unable to complete network request"},
    {"shadow_elsewhere",
     {"SET TERM ^ ;", "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE SHADOW 1 ''%OUTSIDE'''; END^", "SET TERM ; ^"},
     "Permission denied"},
};

// The attack's lines for `real`, after a statement that keeps the run busy
// for a second: the real file is read meanwhile, once the copy is made.
QStringList attackLines(const Attack& attack, const QString& real, const QString& outside) {
    const settings::Login login = settings::databaseLogin();
    QStringList lines = testsupport::busyBlock(1000);
    for (QString line : attack.lines)
        lines << line.replace("%REAL", real)
                     .replace("%SERVER", "127.0.0.1:" + real)
                     .replace("%OUTSIDE", outside)
                     .replace("%USER", QString::fromStdString(login.user))
                     .replace("%PASSWORD", QString::fromStdString(login.password));
    return lines;
}

// Reads what `p` writes to `channel` until it holds `text`.
bool waitFor(QProcess& p, QProcess::ProcessChannel channel, QString& seen, const QString& text) {
    p.setReadChannel(channel);
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(text) && clock.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        seen += QString::fromLocal8Bit(p.readAll());
    }
    seen += QString::fromLocal8Bit(p.readAll());
    return seen.contains(text);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A database through the server with rows 1 and 2 in T, and a folder of
// its own for the dry run's copies (TMPDIR of the runner).
class ConfinedDryRun : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string path = folder.file("real.fdb");
    QString real = QString::fromStdString(path);
    QString remote = QString::fromStdString(fbtest::serverName(path));
    QString copies = QString::fromStdString(folder.file("copies"));
    QString outside = QString::fromStdString(folder.file("outside.shd"));

    void SetUp() override {
        fbtest::createDatabaseOnServer(path);
        fbtest::execute(fbtest::serverName(path),
                        {"CREATE TABLE T (A INTEGER)", "INSERT INTO T VALUES (1)", "INSERT INTO T VALUES (2)"});
        ASSERT_TRUE(QDir().mkpath(copies));
    }
    QString writeScript(const char* name, const QStringList& lines) {
        const QString file = QString::fromStdString(folder.file(name));
        EXPECT_TRUE(testsupport::writeFile(file, lines.join("\r\n").toUtf8() + "\r\n"));
        return file;
    }
    void start(QProcess& p, const QStringList& args, const QString& workingFolder = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", copies);
        p.setProcessEnvironment(env);
        if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
        p.start(QStringLiteral(CORVEL_SCRIPT_RUNNER), args);
    }
    std::vector<std::string> rows() const {
        return testsupport::column(fbtest::serverName(path), "select A from T order by A");
    }
};

class ScriptAttack : public ConfinedDryRun, public ::testing::WithParamInterface<Attack> {};

}  // namespace

// The real database file as the copy left it stays byte for byte as it is
// while the script runs, still opens with its rows, and nothing is written
// outside the dry run's folder.
TEST_P(ScriptAttack, LeavesTheRealDatabaseAsItWas) {
    const QString script = writeScript("attack.sql", attackLines(GetParam(), real, outside));
    QProcess p;
    start(p, {"--dry-run", "--database", remote, script});
    QString err;
    ASSERT_TRUE(waitFor(p, QProcess::StandardError, err, "Dry run on a copy of")) << err.toStdString();
    const QByteArray copied = testsupport::readFile(real);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(GetParam().says)) << err.toStdString();
    EXPECT_TRUE(testsupport::readFile(real) == copied) << "the real database file was written";
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(testsupport::column(fbtest::serverName(path), "select MON$BACKUP_STATE from MON$DATABASE").at(0), "0");
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(entries(copies).isEmpty()) << entries(copies).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DryRun, ScriptAttack, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class UpdateAttack : public ::testing::TestWithParam<Attack> {
protected:
    DemoInstall demo;
    UpdateProgram program{demo};

    void SetUp() override {
        demo.createDatabase(
            "TBL_VERSION", "ML00861",
            {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))", "CREATE TABLE T (A INTEGER)", "INSERT INTO T VALUES (1)"});
        demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00862.sql"});
    }
};

}  // namespace

// The same scripts in an update's dry run.
TEST_P(UpdateAttack, LeavesTheRealDatabaseAsItWas) {
    const QString outside = demo.root() + "/outside.shd";
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql",
                     testsupport::versionScript(862, attackLines(GetParam(), demo.database(), outside)));
    QProcess p;
    program.start(p, {"--dry-run"});
    QString out;
    ASSERT_TRUE(waitFor(p, QProcess::StandardOutput, out, "the database itself is not changed")) << out.toStdString();
    const QByteArray copied = demo.databaseBytes();
    ASSERT_TRUE(p.waitForFinished(60000));
    const testsupport::UpdateRun r = UpdateProgram::finished(p);
    EXPECT_EQ(r.exitCode, 1) << (out + r.out).toStdString() << r.err.toStdString();
    EXPECT_TRUE((r.out + r.err).contains(GetParam().says)) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(demo.databaseBytes() == copied) << "the real database file was written";
    EXPECT_EQ(demo.query("select count(*) from T where A = 99").at(0), "0");
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION").at(0), "ML00861");
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(entries(program.copies()).isEmpty()) << entries(program.copies()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DryRun, UpdateAttack, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

// A dry run first removes what runs that are gone left in its TMPDIR, and
// only that: a folder whose lock a living run holds, a copy an engine has
// open, and what is not a dry run's stay.
TEST_F(ConfinedDryRun, RemovesWhatRunsThatAreGoneLeft) {
    const QString gone = copies + "/corvel-dry-run-Gone01", held = copies + "/corvel-dry-run-Held01";
    for (const QString& f : {gone, held}) {
        ASSERT_TRUE(QDir().mkpath(f + "/lock"));
        ASSERT_TRUE(testsupport::writeFile(f + "/corvel-dry-run-abcdef.fdb", "a copy cut short"));
    }
    for (const char* name : {"corvel-dry-run-old.fdb", "corvel-dry-run-old.fdb.delta", "corvel-dry-run-open.fdb",
                             "corvel-dry-run-1-2.lock", "other.fdb"})
        ASSERT_TRUE(testsupport::writeFile(copies + "/" + name, "x"));
    // As a living run holds its folder, and an engine a database it has open.
    const int heldFolder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int openCopy =
        ::open(QFile::encodeName(copies + "/corvel-dry-run-open.fdb").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(heldFolder >= 0 && openCopy >= 0);
    ASSERT_EQ(::flock(heldFolder, LOCK_EX), 0);
    ASSERT_EQ(::flock(openCopy, LOCK_EX), 0);

    QProcess p;
    start(p, {"--dry-run", "--database", remote, writeScript("ok.sql", {"SELECT * FROM T;"})});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ::close(heldFolder);
    ::close(openCopy);
    EXPECT_EQ(entries(copies), (QStringList{"corvel-dry-run-1-2.lock", "corvel-dry-run-Held01",
                                            "corvel-dry-run-open.fdb", "other.fdb"}));
    EXPECT_TRUE(QFile::exists(held + "/corvel-dry-run-abcdef.fdb"));
}

namespace {

// The processes a process started.
QList<pid_t> children(pid_t pid) {
    QList<pid_t> pids;
    for (const QByteArray& n : testsupport::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).split(' '))
        if (!n.trimmed().isEmpty()) pids << n.trimmed().toInt();
    return pids;
}

}  // namespace

// A run killed outright leaves its folder with the copy; the confined run
// it started holds the folder as long as it lives, and once it is gone the
// next dry run removes the folder.
TEST_F(ConfinedDryRun, TheNextRunRemovesTheFolderOfAKilledOne) {
    const QString slow = writeScript("slow.sql", testsupport::busyBlock(60000));
    const QString ok = writeScript("ok.sql", {"SELECT * FROM T;"});
    QProcess killed;
    start(killed, {"--dry-run", "--database", remote, slow});
    QString err;
    ASSERT_TRUE(waitFor(killed, QProcess::StandardError, err, "Dry run on a copy of")) << err.toStdString();
    const pid_t parent = static_cast<pid_t>(killed.processId());
    QList<pid_t> confined;
    for (int i = 0; i < 100 && confined.isEmpty(); ++i, ::usleep(10000)) confined = children(parent);
    ASSERT_EQ(confined.size(), 1);
    const QStringList left = entries(copies);
    ASSERT_EQ(left.size(), 1);

    ::kill(parent, SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    QProcess next;
    start(next, {"--dry-run", "--database", remote, ok});
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_EQ(entries(copies), left) << "its confined run still works in it";

    ::kill(confined[0], SIGKILL);
    for (int i = 0; i < 500 && ::kill(confined[0], 0) == 0; ++i) ::usleep(10000);
    EXPECT_TRUE(QDirIterator(copies + "/" + left[0], {"*.fdb"}, QDir::Files).hasNext())
        << "the killed run left its copy";
    start(next, {"--dry-run", "--database", remote, ok});
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_TRUE(entries(copies).isEmpty()) << entries(copies).join(' ').toStdString();
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2"}));
}

// The echo file of a dry run goes to its own folder, and the current
// folder's (a real run's) is left as it is.
TEST_F(ConfinedDryRun, WritesTheEchoFileInItsOwnFolder) {
    const QString work = QString::fromStdString(folder.file("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(testsupport::writeFile(work + "/DEBUG.SQL", "the real run's"));
    QProcess p;
    start(p, {"--dry-run", "--database", remote, writeScript("ok.sql", {"SELECT * FROM T;"})}, work);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(testsupport::readFile(work + "/DEBUG.SQL"), "the real run's");
    EXPECT_TRUE(
        err.contains(QRegularExpression("The echo file DEBUG.SQL is written to " + QRegularExpression::escape(copies) +
                                        "/corvel-dry-run-\\w{6}/DEBUG.SQL and removed with the copy.\n")))
        << err.toStdString();
}

namespace {

struct FixUpCase {
    const char* name;
    const char* nbackup;  // the shell script that stands in for nbackup
    int exitCode;
    const char* says;
};

class FixUp : public ConfinedDryRun, public ::testing::WithParamInterface<FixUpCase> {};

}  // namespace

// nbackup -F, the copy's fix-up, stopped by Ctrl-C (which reaches it as it
// reaches the runner) or failing: the run says which, and why.
TEST_P(FixUp, EndsClearly) {
    const QString bin = QString::fromStdString(folder.file("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(testsupport::writeFile(bin + "/nbackup", QByteArray("#!/bin/sh\n") + GetParam().nbackup + "\n"));
    ASSERT_TRUE(QFile::setPermissions(bin + "/nbackup", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", copies);
    env.insert("PATH", bin + ":" + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CORVEL_SCRIPT_RUNNER),
            {"--dry-run", "--database", remote, writeScript("ok.sql", {"SELECT * FROM T;"})});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), GetParam().exitCode) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(GetParam().says))) << err.toStdString();
    EXPECT_TRUE(entries(copies).isEmpty()) << entries(copies).join(' ').toStdString();
    EXPECT_EQ(testsupport::column(fbtest::serverName(path), "select MON$BACKUP_STATE from MON$DATABASE").at(0), "0");
}

INSTANTIATE_TEST_SUITE_P(
    DryRun, FixUp,
    ::testing::Values(FixUpCase{"ctrl_c", "kill -INT $PPID; kill -INT $$", 130,
                                "interrupted while the copy was made; nothing was changed"},
                      FixUpCase{"says_why", "echo 'cannot open the copy' >&2; exit 1", 3, ": cannot open the copy"},
                      FixUpCase{"killed", "kill -KILL $$", 3, ": it was ended by the signal SIGKILL"},
                      FixUpCase{"silent", "exit 4", 3, ": it ended with exit status 4 and said nothing"}),
    [](const auto& info) { return std::string(info.param.name); });
