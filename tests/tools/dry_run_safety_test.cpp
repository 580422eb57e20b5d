// What a dry run must never do to the database it copies, whatever comes
// at the worst moment: a signal while the file is copied, a second dry run
// of the same database, a backup lock that someone else began, a missing
// copy folder, a script that would create files outside the copy.

#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Result {
    int exitCode;
    QString err;
};

// A served database of some 60 MB (rows the record compression cannot
// shrink), so that a copy of it can be caught part-way; a folder of its
// own for the dry run's copies (TMPDIR of the runner).
class DryRunSafety : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string path = folder.file("orvane.fdb");
    QString remote = QString::fromStdString(fbtest::serverName(path));
    QString copies = QString::fromStdString(folder.file("copies"));
    QString script;

    // Rows of about 8 KB: enough to catch a copy part-way, or just a few.
    virtual int fillerRows() const { return 7000; }

    void SetUp() override {
        fbtest::createDatabaseOnServer(path);
        fbtest::execute(
            fbtest::serverName(path),
            {"CREATE TABLE FILLER (N INTEGER NOT NULL, PAD VARCHAR(8000) NOT NULL)",
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE S VARCHAR(8000) = ''; BEGIN "
             "WHILE (CHAR_LENGTH(S) < 7900) DO S = S || UUID_TO_CHAR(GEN_UUID()); "
             "WHILE (I < " +
                 std::to_string(fillerRows()) + ") DO BEGIN INSERT INTO FILLER VALUES (:I, :S); I = I + 1; END END"});
        ASSERT_TRUE(QDir().mkpath(copies));
        script = writeScript("count.sql", "SELECT COUNT(*) FROM FILLER;\r\n");
    }
    QString writeScript(const char* name, const QByteArray& text) {
        const QString file = QString::fromStdString(folder.file(name));
        EXPECT_TRUE(testsupport::writeFile(file, text));
        return file;
    }
    void start(QProcess& p, const QStringList& args, const QString& tmpdir = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmpdir.isEmpty() ? copies : tmpdir);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CORVEL_SCRIPT_RUNNER), args);
    }
    Result run(const QStringList& args, const QString& tmpdir = {}) {
        QProcess p;
        start(p, args, tmpdir);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    std::string backupState() const {
        return testsupport::column(fbtest::serverName(path), "select MON$BACKUP_STATE from MON$DATABASE").at(0);
    }
    std::string rows() const {
        return testsupport::column(fbtest::serverName(path), "select count(*) from FILLER").at(0);
    }
    QStringList leftovers() const {
        return QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The dry run's files of that name, in its private folder.
    QStringList found(const QString& pattern) const {
        QStringList files;
        for (QDirIterator it(copies, {pattern}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    }
    // The database as the server left it: out of every backup lock, with
    // no delta file beside it, all rows there, no copy left.
    void expectUntouched() const {
        EXPECT_EQ(backupState(), "0");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path) + ".delta"));
        EXPECT_EQ(rows(), std::to_string(fillerRows()));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
    // Makes the next copy read the disk, so that it lasts.
    void dropFromCache() const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
};

// The same with a small database, for what does not depend on the copy's length.
class SmallDryRun : public DryRunSafety {
protected:
    int fillerRows() const override { return 10; }
};

enum class Point { BeforeTheCopy, PartWay, Copied };

struct SignalCase {
    const char* name;
    int signal;
    Point point;
};

class SignalDuringTheCopy : public DryRunSafety, public ::testing::WithParamInterface<SignalCase> {};

}  // namespace

// The client library would cut the copy's connection on SIGINT and SIGTERM
// before the dry run's END BACKUP; the runner keeps it, ends the lock and
// reports the interrupt.
TEST_P(SignalDuringTheCopy, LeavesTheDatabaseOutOfItsBackupLock) {
    const SignalCase& c = GetParam();
    const std::int64_t full = QFileInfo(QString::fromStdString(path)).size();
    dropFromCache();
    // A script that runs long, so that a signal after the copy finds the
    // program still there.
    const QString slow = writeScript("slow.sql", "SELECT COUNT(*) FROM FILLER A, FILLER B;\r\n");
    QProcess p;
    start(p, {"--quiet", "--dry-run", "--database", remote, slow});
    // The copy file exists (empty) from before the connection; it grows
    // while the file is copied.
    QElapsedTimer clock;
    clock.start();
    bool reached = false;
    while (!reached && clock.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        const QStringList files = found("corvel-dry-run-*.fdb");
        if (!files.isEmpty()) {
            const std::int64_t size = QFileInfo(files[0]).size();
            reached = c.point == Point::BeforeTheCopy ? size == 0
                      : c.point == Point::PartWay     ? size > 0 && size < full
                                                      : size == full;
        }
        if (!reached) ::usleep(100);
    }
    ASSERT_TRUE(reached) << "the copy was not seen at that point";
    const pid_t pid = static_cast<pid_t>(p.processId());
    ASSERT_GT(pid, 0);
    ::kill(pid, c.signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    // Already past the copy, the signal may end the script's run on it instead.
    if (c.point != Point::Copied) {
        EXPECT_TRUE(err.contains("interrupted while the copy was made; nothing was changed")) << err.toStdString();
    }
    expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(DryRun, SignalDuringTheCopy,
                         ::testing::Values(SignalCase{"sigint_before_the_copy", SIGINT, Point::BeforeTheCopy},
                                           SignalCase{"sigint_part_way", SIGINT, Point::PartWay},
                                           SignalCase{"sigint_copied", SIGINT, Point::Copied},
                                           SignalCase{"sigterm_before_the_copy", SIGTERM, Point::BeforeTheCopy},
                                           SignalCase{"sigterm_part_way", SIGTERM, Point::PartWay},
                                           SignalCase{"sigterm_copied", SIGTERM, Point::Copied}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two dry runs of one database at once take turns at its backup lock: both
// copies are whole, and the lock is ended once, by the run that began it.
TEST_F(DryRunSafety, TwoDryRunsOfOneDatabaseTakeTurns) {
    const QString second = copies + "/second";
    ASSERT_TRUE(QDir().mkpath(second));  // another TMPDIR: the turn is the database's, not the folder's
    dropFromCache();
    QProcess a, b;
    start(a, {"--dry-run", "--database", remote, script});
    start(b, {"--dry-run", "--database", remote, script}, second);
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    for (QProcess* p : {&a, &b}) {
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().contains("Records Fetched~|1"));
    }
    EXPECT_TRUE(QDir(second).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QDir(second).removeRecursively();
    expectUntouched();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_FALSE(QFile::exists(
        QStringLiteral("/tmp/corvel-dry-run-%1-%2.lock").arg(qulonglong(st.st_dev), 0, 16).arg(qulonglong(st.st_ino))))
        << "the turn's lock file goes with the turn";
}

// What a dry run refuses before it touches the database: it says why,
// leaves nothing behind, and leaves a backup lock that is not its own.
TEST_F(SmallDryRun, RefusesWhatItCannotCopySafely) {
    // TMPDIR that does not exist: not "/" instead.
    const QString missing = copies + "/not/there";
    Result r = run({"--dry-run", "--database", remote, script}, missing);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("The folder for the copy, " + missing + " (TMPDIR), does not exist"))
        << r.err.toStdString();
    EXPECT_TRUE(QDir("/").entryList({"corvel-dry-run-*"}, QDir::Files | QDir::Hidden).isEmpty());

    // A backup lock that someone else began stays, and is not used.
    fbtest::execute(fbtest::serverName(path), {"ALTER DATABASE BEGIN BACKUP"});
    r = run({"--dry-run", "--database", remote, script});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("already in a backup lock") && r.err.contains("did not begin")) << r.err.toStdString();
    EXPECT_EQ(backupState(), "1") << "their lock is theirs to end";
    fbtest::execute(fbtest::serverName(path), {"ALTER DATABASE END BACKUP"});

    // A database in several files: the copy of the main file would go on
    // in the real secondary files.
    const QString secondary = QString::fromStdString(folder.file("orvane.fd2"));
    const int pages =
        std::stoi(testsupport::column(fbtest::serverName(path), "select MON$PAGES from MON$DATABASE").at(0));
    fbtest::execute(fbtest::serverName(path), {"ALTER DATABASE ADD FILE '" + secondary.toStdString() +
                                               "' STARTING AT " + std::to_string(pages + 100)});
    r = run({"--dry-run", "--database", remote, script});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("secondary files")) << r.err.toStdString();
    expectUntouched();
}

namespace {

struct FileStatement {
    const char* name;
    const char* sql;  // %1: a path in the test's folder
};

class FilesOutsideTheCopy : public SmallDryRun, public ::testing::WithParamInterface<FileStatement> {};

}  // namespace

// A dry-run script cannot create files outside the copy: the statements
// that would are refused, and the delta file of a backup lock begun on the
// copy goes with the copy.
TEST_P(FilesOutsideTheCopy, AreRefused) {
    const QString outside = QString::fromStdString(folder.file("outside"));
    const QString sql = QString::fromUtf8(GetParam().sql).arg(outside);
    const Result r = run({"--dry-run", "--database", remote, writeScript("files.sql", sql.toUtf8() + "\r\n")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("are not run here")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(outside));
    expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    DryRun, FilesOutsideTheCopy,
    ::testing::Values(FileStatement{"shadow", "CREATE SHADOW 1 '%1';"},
                      FileStatement{"shadow_with_a_comment", "create /* of the copy */ shadow 2 manual '%1';"},
                      FileStatement{"shadow_over_two_lines", "CREATE\r\n  SHADOW 3 CONDITIONAL '%1';"},
                      FileStatement{"secondary_file", "ALTER DATABASE ADD FILE '%1' STARTING AT 100000;"},
                      FileStatement{"secondary_file_without_a_start", "Alter Database Add File '%1';"},
                      FileStatement{"difference_file", "alter database add difference file '%1';"},
                      FileStatement{"difference_file_among_clauses",
                                    "ALTER SCHEMA SET LINGER TO 0 ADD DIFFERENCE FILE '%1';"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmallDryRun, ABackupLockOnTheCopyLeavesNothingBehind) {
    const QString lockCopy =
        writeScript("lock.sql", "ALTER DATABASE BEGIN BACKUP;\r\nCOMMIT;\r\nSELECT COUNT(*) FROM FILLER;\r\n");
    Result r = run({"--dry-run", "--database", remote, lockCopy});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    expectUntouched();

    // A difference file the database names: the copy forgets it, so its own
    // backup lock does not write beside the real database.
    const QString configured = QString::fromStdString(folder.file("orvane.delta-elsewhere"));
    fbtest::execute(fbtest::serverName(path),
                    {"ALTER DATABASE ADD DIFFERENCE FILE '" + configured.toStdString() + "'"});
    r = run({"--dry-run", "--database", remote, lockCopy});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(configured));
    expectUntouched();
    EXPECT_EQ(testsupport::column(fbtest::serverName(path),
                                  "select count(*) from RDB$FILES where bin_and(RDB$FILE_FLAGS, 32) <> 0")
                  .at(0),
              "1")
        << "the database keeps its own setting";

    // An interrupt while the script runs on the copy, in the copy's backup
    // lock: the copy and its delta file go with the program.
    const QString lockThenWait =
        writeScript("lock-wait.sql",
                    "ALTER DATABASE BEGIN BACKUP;\r\nCOMMIT;\r\n"
                    "SELECT COUNT(*) FROM FILLER A, FILLER B, FILLER C, FILLER D, FILLER E, FILLER F, FILLER G;\r\n");
    QProcess p;
    start(p, {"--dry-run", "--database", remote, lockThenWait});
    QElapsedTimer clock;
    clock.start();
    while (found("*.delta").isEmpty() && clock.elapsed() < 30000) ::usleep(1000);
    ASSERT_FALSE(found("*.delta").isEmpty()) << "the copy's backup lock began";
    ASSERT_GT(p.processId(), 0);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 130) << "ended by the signal";
    expectUntouched();
}
