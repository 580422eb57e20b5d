// The command-line runner's dry run, its progress line and where it says a
// script failed: what a support engineer trying a vendor script on a
// customer's database sees, and what stays of the customer's database.

#include "OnATerminal.h"
#include "core/ibx/ibx.h"
#include "core/platform/interrupted.h"
#include "core/update/dryruncopy.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
    int exitCode;
    QString out, err;
};

// A database through the server with rows 1 and 2 in T, and a folder of
// its own for the dry run's copies (TMPDIR of the runner).
class DryRun : public ::testing::Test {
protected:
    fbtest::ScratchDatabase scratch;
    QString copies = QString::fromStdString(scratch.folder().file("copies"));
    QString remote = QString::fromStdString(scratch.remote());

    void SetUp() override {
        fbtest::execute(scratch.path(),
                        {"CREATE TABLE T (A INTEGER)", "INSERT INTO T VALUES (1)", "INSERT INTO T VALUES (2)"});
        ASSERT_TRUE(QDir().mkpath(copies));
    }
    QString script(const char* name, const QByteArray& text) {
        const QString path = QString::fromStdString(scratch.folder().file(name));
        EXPECT_TRUE(testsupport::writeFile(path, text));
        return path;
    }
    void start(QProcess& p, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), copies);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CORVEL_SCRIPT_RUNNER), args);
    }
    Result run(const QStringList& args) {
        QProcess p;
        start(p, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QStringList rows() const {
        QStringList out;
        for (const std::string& v : testsupport::column(scratch.remote(), "select A from T order by A"))
            out << QString::fromStdString(v);
        return out;
    }
    // 0: the database is out of the backup lock.
    std::string backupState() const {
        return testsupport::column(scratch.remote(), "select MON$BACKUP_STATE from MON$DATABASE").at(0);
    }
    QStringList leftovers() const {
        return QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

}  // namespace

TEST_F(DryRun, ReportsAsARealRunAndChangesNothing) {
    const QString ok =
        script("ok.sql", "INSERT INTO T VALUES (3);\r\nDELETE FROM T WHERE A = 1;\r\nSELECT * FROM T;\r\n");
    // Through the server (the file copied while the server has it) and
    // embedded (a plain path).
    for (const QString& name : {remote, QString::fromStdString(scratch.path())}) {
        const Result r = run({"--dry-run", "--database", name, ok});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("Records Fetched~|2")) << "the copy changed: " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Plan~|PLAN (T NATURAL)"));
        EXPECT_TRUE(r.err.contains("Dry run on a copy of " + name)) << r.err.toStdString();
        EXPECT_EQ(rows(), (QStringList{"1", "2"})) << name.toStdString();
        EXPECT_EQ(backupState(), "0");
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }

    const QString bad = script("bad.sql", "DELETE FROM T;\r\nCOMMIT;\r\n\r\nINSERT INTO T\r\n  VALUES ('x');\r\n");
    Result r = run({"--dry-run", "--database", remote, bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.endsWith("At line 4 in file " + bad + "\n")) << r.err.toStdString();
    EXPECT_EQ(rows(), (QStringList{"1", "2"})) << "the COMMIT was the copy's";
    EXPECT_TRUE(leftovers().isEmpty());

    // A script that would reach another database fails instead.
    const QString other =
        script("other.sql", QByteArray("CONNECT '") + scratch.remote().c_str() + "';\r\nDELETE FROM T;\r\n");
    r = run({"--dry-run", "--database", remote, other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("CONNECT is not run here")) << r.err.toStdString();
    EXPECT_EQ(rows(), (QStringList{"1", "2"}));

    // No copy can be made: told, and nothing left behind.
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    for (const Case& c :
         {Case{{"--dry-run", ok}, 2, "--dry-run needs --database"},
          Case{{"--dry-run", "--database", "elsewhere:/srv/x.fdb", ok}, 3, "another machine"},
          Case{{"--dry-run", "--database", "127.0.0.1:" + copies + "/none.fdb", ok}, 3, "does not exist"}}) {
        r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.says;
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// SIGINT while the script runs on the copy: the copy goes with the program.
TEST_F(DryRun, AnInterruptLeavesNoCopy) {
    const QString slow = script("slow.sql",
                                "DELETE FROM T;\r\n"
                                "SET TERM ^ ;\r\n"
                                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200000000) DO BEGIN "
                                "INSERT INTO T VALUES (:I); I = I + 1; END END^\r\n"
                                "SET TERM ; ^\r\n");
    QProcess p;
    start(p, {"--dry-run", "--database", remote, slow});
    QElapsedTimer clock;
    clock.start();
    QString err;
    while (!err.contains("Dry run on a copy") && clock.elapsed() < 30000) {
        p.waitForReadyRead(100);
        err += QString::fromLocal8Bit(p.readAllStandardError());
    }
    ASSERT_TRUE(err.contains("Dry run on a copy")) << err.toStdString();
    ASSERT_EQ(leftovers().size(), 1) << "the dry run's folder is there while the script runs";
    QThread::msleep(500);  // the long statement runs meanwhile
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 130) << "ended by the signal";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_EQ(rows(), (QStringList{"1", "2"}));
    EXPECT_EQ(backupState(), "0");
}

// An interrupt while the file is copied: the copy stops, the database
// leaves its backup lock, the partial copy goes.
TEST_F(DryRun, AnInterruptWhileCopyingReleasesTheDatabase) {
    const std::atomic<bool> interrupted{true};
    EXPECT_THROW(steps::DryRunCopy(remote, copies, interrupted), platform::EInterrupted);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(backupState(), "0");
    EXPECT_EQ(rows(), (QStringList{"1", "2"}));
}

// The progress line goes to a terminal and nowhere else.
TEST_F(DryRun, TheProgressLineOnlyOnATerminal) {
    const QString ok = script("ok.sql", "INSERT INTO T VALUES (3);\r\n\r\nINSERT INTO T VALUES (4);\r\nROLLBACK;\r\n");
    const QStringList args = {"--database", remote, ok};

    // Standard error a pipe: nothing but what a run prints.
    const Result piped = run(args);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_FALSE(piped.err.contains("\033[K")) << piped.err.toStdString();
    EXPECT_TRUE(piped.err.isEmpty()) << piped.err.toStdString();

    // Standard error a terminal.
    const testsupport::TerminalRun onTerminal = testsupport::runOnTerminal(CORVEL_SCRIPT_RUNNER, args, [] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
    });
    const int status = onTerminal.status;
    const QByteArray& terminal = onTerminal.terminal;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("\r\033[K0 of 3 statements run; ok.sql, line 1")) << terminal.toStdString();
    EXPECT_TRUE(terminal.endsWith("\r\033[K")) << "the line is cleared at the end";
}

// The copy of a database over 256 MB shows its progress on the terminal:
// bytes done of the whole, the rate, the time left, ending at the whole.
TEST_F(DryRun, ALargeCopyShowsItsProgressOnATerminal) {
    // BLOB pages are stored as they are (records would be compressed).
    fbtest::execute(scratch.remote(), {"CREATE TABLE BIG (B BLOB SUB_TYPE 0)",
                                       "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 9000) DO BEGIN "
                                       "INSERT INTO BIG VALUES (LPAD(:I, 32000, 'x')); I = I + 1; END END"});
    ASSERT_GT(QFileInfo(QString::fromStdString(scratch.path())).size(), qint64(256) * 1024 * 1024);
    const QString ok = script("ok.sql", "SELECT COUNT(*) FROM BIG;\r\n");
    const QByteArray tmpdir = copies.toLocal8Bit();
    const testsupport::TerminalRun onTerminal =
        testsupport::runOnTerminal(CORVEL_SCRIPT_RUNNER, {"--dry-run", "--database", remote, ok},
                                   [&] { ::setenv("TMPDIR", tmpdir.constData(), 1); });
    const QString text = QString::fromUtf8(onTerminal.terminal);
    EXPECT_TRUE(WIFEXITED(onTerminal.status) && WEXITSTATUS(onTerminal.status) == 0) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QRegularExpression("\r\x1b\\[Kcopying the database  [0-9.]+ [MG]B / [0-9.]+ [MG]B（100%）")))
        << text.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}
