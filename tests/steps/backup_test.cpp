// Database backup and setup program backup against real files.

#include "RecordingHost.h"
#include "testdata.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/console/copyprogress.h"
#include "core/console/dbbackup.h"
#include "support/fbtest.h"
#include "core/console/setupbackup.h"
#include "expect_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::RecordingHost;

namespace {

// A failed ASSERT returns only from this helper, so the calling test or SetUp carries on with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& data) { ASSERT_TRUE(testsupport::writeFile(path, data)); }

using testsupport::readFile;

// The content depends on the size alone, so a test can call this again to get the expected bytes
// instead of keeping them.
QByteArray pattern(qsizetype size) {
    QByteArray data(size, '\0');
    // Keeps the low eight bits of the shifted product: index 1 gives 7919 >> 3 = 989, stored as
    // 221, and index 2 gives 1979, stored as 187. Neighbouring bytes differ, and the sequence
    // repeats after 2048 bytes.
    for (qsizetype i = 0; i < size; ++i) data[i] = char((i * 7919) >> 3);
    return data;
}

// Expected log entries take their error text from the platform layer, so the tests don't depend on
// how the system words it.
QString errorTextOf(int code) { return platform::errorText(code); }

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder, an empty event list and a fresh record.
class Backup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingHost host;
    steps::BackupRecord record;
    QString p(const QString& rel) const { return dir.filePath(rel); }
    // The write fault is set through a platform call and not held in the fixture, so it has to be
    // reset here, or it could reach into a later test. TearDown also runs when an ASSERT ended the
    // test early.
    void TearDown() override { platform::injectWriteFault(-1, 0); }
};

}  // namespace

TEST_F(Backup, FirstBackupCreatesTheFolderAndRecordsTheCopy) {
    const QByteArray data = pattern(2000000);
    writeFile(p("db/orvane.gdb"), data);

    // The blanks around the path must be dropped: the folder, the backup name and the log entries
    // expected below contain none.
    ASSERT_TRUE(steps::DBBackup({"  " + p("db/orvane.gdb") + "  "}, host, record));
    const QString folder = p("db/") + "backup_br/";
    const QString backup = folder + "br_bk01.gdb";
    EXPECT_EQ(readFile(backup), data);
    EXPECT_EQ(record.BackupFileName, backup);
    // The size is in whole kilobytes, rounded down: 2000000 / 1024 = 1953.125 gives 1953.
    EXPECT_EQ(record.BackupSizeKB, 1953);
    // Comparing the whole list fixes the order as well: the folder is reported before the copy
    // starts, and the file only once it is made.
    EXPECT_EQ(
        host.events,
        (QStringList{"text: ▼バックアップ開始します。", "info: [ " + folder + " ]が存在しませんでした。作成しました。",
                     "detail: バックアップ履歴の更新中・・・", "detail: バックアップ[ " + backup + " ]の作成中・・・",
                     "info: [ " + backup + " ]作成しました。", "text: ▲バックアップ完了しました。"}));
}

TEST_F(Backup, AWindowsStylePathIsReportedAsWritten) {
    writeFile(p("db/orvane.gdb"), pattern(4096));
    // Maps drive d: to the temporary folder, so d:\db\orvane.gdb names the file written above.
    platform::setDriveMappingForTesting("d=" + dir.path());
    // The destructor removes the mapping on every way out of the test, including the early return
    // of a failed ASSERT.
    struct Unmap {
        ~Unmap() { platform::setDriveMappingForTesting({}); }
    } unmap;

    ASSERT_TRUE(steps::DBBackup({"d:\\db\\orvane.gdb"}, host, record));
    // The record keeps the drive letter and backslashes of the input, while the next check finds
    // the file under its real path.
    EXPECT_EQ(record.BackupFileName, "d:\\db\\backup_br\\br_bk01.gdb");
    EXPECT_EQ(readFile(p("db/backup_br/br_bk01.gdb")), pattern(4096));
    EXPECT_TRUE(host.events.contains("info: [ d:\\db\\backup_br\\ ]が存在しませんでした。作成しました。"));
    EXPECT_TRUE(host.events.contains("info: [ d:\\db\\backup_br\\br_bk01.gdb ]作成しました。"));
}

TEST_F(Backup, ASecondBackupReplacesTheOnlyGeneration) {
    writeFile(p("orvane.gdb"), "first state");
    ASSERT_TRUE(steps::DBBackup({p("orvane.gdb")}, host, record));
    writeFile(p("orvane.gdb"), pattern(5000));
    host.events.clear();
    ASSERT_TRUE(steps::DBBackup({p("orvane.gdb")}, host, record));
    // Hidden files are listed too, so a temporary file left behind by the copy would also fail
    // this check.
    EXPECT_EQ(QDir(p("backup_br")).entryList(QDir::Files | QDir::Hidden), QStringList{"br_bk01.gdb"});
    EXPECT_EQ(readFile(record.BackupFileName), pattern(5000));
    // 5000 / 1024 = 4.88, rounded down to 4, which also shows that the record was updated by the
    // second run.
    EXPECT_EQ(record.BackupSizeKB, 4);
    // Both the folder entry and the file entry contain this text, so a first backup gives two
    // matches and a later one gives just the file's.
    EXPECT_EQ(host.entries().filter("作成しました").size(), 1) << "the folder existed already";
}

TEST_F(Backup, MissingSourceKeepsTheEarlierRecord) {
    writeFile(p("orvane.gdb"), pattern(4096));
    ASSERT_TRUE(steps::DBBackup({p("orvane.gdb")}, host, record));
    const steps::BackupRecord earlier = record;
    host.events.clear();

    // Passes the record already filled by the good backup, so that the checks below can show a
    // failed run leaves it alone.
    EXPECT_FALSE(steps::DBBackup({p("gone.gdb")}, host, record));
    EXPECT_EQ(record.BackupFileName, earlier.BackupFileName);
    EXPECT_EQ(record.BackupSizeKB, earlier.BackupSizeKB);
    EXPECT_EQ(host.events,
              (QStringList{"text: ▼バックアップ開始します。", "error: [ " + p("gone.gdb") + " ]が存在しません。",
                           "error: ▲バックアップに失敗しました。 - " + errorTextOf(ENOENT)}));
}

TEST_F(Backup, ACopyFailingPartWayLeavesNoBackupAndTheSourceUntouched) {
    // At 3 MiB the source is well past the 1 MiB at which the fault is set, so the copy breaks off
    // in the middle.
    const QByteArray data = pattern(3 * 1024 * 1024);
    writeFile(p("orvane.gdb"), data);
    ASSERT_TRUE(steps::DBBackup({p("orvane.gdb")}, host, record));
    host.events.clear();

    platform::injectWriteFault(1024 * 1024, ENOSPC);  // the disk fills up part-way
    EXPECT_FALSE(steps::DBBackup({p("orvane.gdb")}, host, record));
    // The record still names the earlier backup although that file no longer exists: a caller
    // can't take a filled record as proof that there is a backup.
    EXPECT_EQ(record.BackupFileName, p("backup_br/br_bk01.gdb"));
    EXPECT_FALSE(QFile::exists(record.BackupFileName))
        << "the old generation is gone and no partial file claims to be it";
    EXPECT_TRUE(QDir(p("backup_br")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(readFile(p("orvane.gdb")), data);
    EXPECT_EQ(host.entries().last(), "error: ▲バックアップに失敗しました。 - " + errorTextOf(ENOSPC));
}

// An error raised while the source is being measured leaves DBBackup as an exception, unlike a
// missing source or a failed copy, which are logged and return false.
TEST_F(Backup, SizeMeasurementFailureIsNotCaught) {
    // A file that exists but cannot be opened, even by root: a socket.
    const QByteArray socketPath = QFile::encodeName(p("orvane.gdb"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a fixed-size array, so a long temporary folder name might not fit. Requiring
    // strictly less also leaves room for a terminating zero, which the zero-initialised addr
    // supplies.
    ASSERT_LT(socketPath.size(), qsizetype(sizeof addr.sun_path));
    std::memcpy(addr.sun_path, socketPath.constData(), socketPath.size());
    // Binding creates the socket file at the path. Nothing has to listen on it, because opening it
    // as a file already fails with ENXIO.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    EXPECT_IO_ERROR(steps::DBBackup({p("orvane.gdb")}, host, record), ENXIO);
    // The start entry stands alone: the exception passes by the entry that normally reports a
    // failure.
    EXPECT_EQ(host.events, QStringList{"text: ▼バックアップ開始します。"});
    ::close(fd);
}

// ---- setup program backup and copy -------------------------------------

class SetupBackup : public Backup {
protected:
    // A fixed clock makes the backup name predictable: this moment gives the prefix
    // 20090401_130509_.
    QDateTime t0 = QDateTime(QDate(2009, 4, 1), QTime(13, 5, 9));
    // The two programs have different contents, so a test can tell from the bytes which of them a
    // file holds.
    void SetUp() override {
        writeFile(p("Setup/setup.exe"), "old setup");
        writeFile(p("Tools/setup/setup.exe"), "new setup program");
    }
};

TEST_F(SetupBackup, KeepsATimeStampedCopyAndOverwritesAReadOnlyOldProgram) {
    ::chmod(QFile::encodeName(p("Setup/setup.exe")), 0444);
    const QString oldSetup = " " + p("Setup/setup.exe") + " ";
    // The third input is the clock. The step calls it for the time in the backup name, so a test
    // decides which name is tried.
    ASSERT_TRUE(steps::SetupBackupCopy({oldSetup, p("Tools/setup/setup.exe"), [&] { return t0; }}, host));

    const QString folder = p("Setup/") + "backup_br/";
    const QString backup = folder + "20090401_130509_setup.exe";
    EXPECT_EQ(readFile(backup), "old setup");
    EXPECT_EQ(readFile(p("Setup/setup.exe")), "new setup program");
    EXPECT_EQ(host.events, (QStringList{"text: ▼バックアップ開始します。",
                                        "info: [ " + folder + " ]が存在しませんでした。作成しました。",
                                        "info: [ " + backup + " ]作成しました。",
                                        "info: [ " + p("Tools/setup/setup.exe") + " ]コピーしました。",
                                        "text: ▲バックアップ＆コピー完了しました。"}));

    // A run in another second adds a second backup.
    ASSERT_TRUE(steps::SetupBackupCopy({oldSetup, p("Tools/setup/setup.exe"), [&] { return t0.addSecs(1); }}, host));
    // entryList sorts by name, which for these stamps is also the order in time. The second file
    // holds the new program, since the first run had already put it in place.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"20090401_130509_setup.exe", "20090401_130510_setup.exe"}));
}

TEST_F(SetupBackup, NoFreeNameWithinTheSameSecondGivesUpSilently) {
    // Uses up the name for 13:05:09, so the next run with the same clock finds it taken.
    ASSERT_TRUE(steps::SetupBackupCopy({p("Setup/setup.exe"), p("Tools/setup/setup.exe"), [&] { return t0; }}, host));
    host.events.clear();
    int calls = 0;
    EXPECT_FALSE(steps::SetupBackupCopy({p("Setup/setup.exe"), p("Tools/setup/setup.exe"),
                                         [&] {
                                             ++calls;
                                             return t0;
                                         }},
                                        host));
    // The clock is read again for each try, and the step stops after 101 readings that all lead to
    // the taken name.
    EXPECT_EQ(calls, 101);
    // Giving up writes no error entry, so the return value is the only sign of it.
    EXPECT_EQ(host.events, QStringList{"text: ▼バックアップ開始します。"});

    // The clock moving on during the attempts gives a free name.
    int tick = 0;
    host.events.clear();
    // The first 50 readings give the taken second and the 51st gives 13:05:10, which is free and
    // within the 101 tries.
    EXPECT_TRUE(steps::SetupBackupCopy(
        {p("Setup/setup.exe"), p("Tools/setup/setup.exe"), [&] { return t0.addSecs(++tick > 50 ? 1 : 0); }}, host));
}

TEST_F(SetupBackup, MissingProgramsAndFailedCopies) {
    const QString failed = "error: ▲バックアップ＆コピーに失敗しました。 - " + errorTextOf(ENOENT);
    EXPECT_FALSE(steps::SetupBackupCopy({p("none.exe"), p("Tools/setup/setup.exe"), [&] { return t0; }}, host));
    EXPECT_EQ(host.entries(), (QStringList{"text: ▼バックアップ開始します。",
                                           "error: [ " + p("none.exe") + " ]が存在しません。", failed}));

    host.events.clear();
    ::chmod(QFile::encodeName(p("Setup/setup.exe")), 0444);
    // Here the old program exists and the new one is missing. The file is made read-only first to
    // show how far the step gets before it fails.
    EXPECT_FALSE(steps::SetupBackupCopy({p("Setup/setup.exe"), p("none.exe"), [&] { return t0; }}, host));
    EXPECT_EQ(host.entries(), (QStringList{"text: ▼バックアップ開始します。",
                                           "error: [ " + p("none.exe") + " ]が存在しません。", failed}));
    EXPECT_FALSE(platform::isReadOnly(p("Setup/setup.exe"))) << "the read-only state is already cleared";

    // The copy of the new program fails after the backup was written: the
    // backup stays, the old program is as it was.
    host.events.clear();
    // The allowance spans both copies: the backup uses 9 bytes for "old setup", which leaves 4 of
    // the 17 bytes of "new setup program" before the write fails.
    platform::injectWriteFault(QByteArray("old setup").size() + 4, EIO);
    EXPECT_FALSE(steps::SetupBackupCopy({p("Setup/setup.exe"), p("Tools/setup/setup.exe"), [&] { return t0; }}, host));
    // This closing text differs from the one for a failed backup, so the log tells which of the
    // two copies went wrong.
    EXPECT_EQ(host.entries().last(), "error: ▲新ＳＥＴＵＰコピーに失敗しました。 - " + errorTextOf(EIO));
    EXPECT_EQ(readFile(p("Setup/backup_br/20090401_130509_setup.exe")), "old setup");
    EXPECT_EQ(readFile(p("Setup/setup.exe")), "old setup");

    // The backup folder cannot be made (a file is in the way): the backup copy fails.
    QDir(p("Setup/backup_br")).removeRecursively();
    // A regular file now has the name that the backup folder needs.
    writeFile(p("Setup/backup_br"), "a file, not a folder");
    host.events.clear();
    EXPECT_FALSE(steps::SetupBackupCopy({p("Setup/setup.exe"), p("Tools/setup/setup.exe"), [&] { return t0; }}, host));
    // Just the start is compared, which leaves the system's reason open.
    EXPECT_TRUE(host.entries().last().startsWith("error: ▲バックアップに失敗しました。 - "));
    EXPECT_EQ(readFile(p("Setup/setup.exe")), "old setup");
}

// The progress of a long copy: bytes done of the total, the rate and the
// time left.
TEST(CopyProgress, TextSaysDoneTotalRateAndTimeLeft) {
    const std::uint64_t mb = 1024 * 1024;
    // With no time elapsed there is no rate to work out, so the rate and the time left are
    // omitted.
    EXPECT_EQ(steps::CopyProgressText(0, 1024 * mb, 0), "0 MB / 1.00 GB（0%）");
    // 512 MB in 2 seconds is 256 MB per second, and the remaining 512 MB take 2 more. Sizes from
    // 1024 MB up are shown in GB with two decimals.
    EXPECT_EQ(steps::CopyProgressText(512 * mb, 1024 * mb, 2000), "512 MB / 1.00 GB（50%）  256 MB/秒  残り 0:00:02");
    EXPECT_EQ(steps::CopyProgressText(6 * 1024 * mb, 6 * 1024 * mb, 24000),
              "6.00 GB / 6.00 GB（100%）  256 MB/秒  残り 0:00:00");
    // 10 of 6144 MB is 0.16%, shown as 0%. The remaining 6134 MB at 10 MB per second take 613.4
    // seconds, rounded up to 614, which is 0:10:14.
    EXPECT_EQ(steps::CopyProgressText(10 * mb, 6 * 1024 * mb, 1000), "10 MB / 6.00 GB（0%）  10 MB/秒  残り 0:10:14");
}

// A backup of more than 256 MB shows its progress on the detail line as it
// goes, ending at the whole; a small one shows its detail text alone.
TEST(CopyProgress, ALargeBackupShowsItsProgress) {
    fbtest::ServerFolder folder;
    const QString big = QString::fromStdString(folder.file("big.gdb"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing 300 MB of data from the test.
    ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
    file.close();
    testsupport::RecordingHost host;
    steps::BackupRecord record;
    ASSERT_TRUE(steps::DBBackup({big}, host, record)) << host.events.join('\n').toStdString();
    const QString detail = "detail: バックアップ[ " + record.BackupFileName + " ]の作成中・・・";
    // The two blanks after the detail text pick out the progress entries, as the plain detail
    // entry ends before them.
    const QStringList progress = host.events.filter(detail + "  ");
    ASSERT_GE(progress.size(), 1) << host.events.join('\n').toStdString();
    // The rate and the time left depend on the machine, so the comparison stops after the
    // percentage.
    EXPECT_TRUE(progress.last().startsWith(detail + "  300 MB / 300 MB（100%）")) << progress.last().toStdString();

    QFile small(QString::fromStdString(folder.file("small.gdb")));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    ASSERT_TRUE(small.resize(1024 * 1024));
    small.close();
    host.events.clear();
    ASSERT_TRUE(steps::DBBackup({small.fileName()}, host, record));
    EXPECT_TRUE(host.events.filter("（100%）").isEmpty()) << host.events.join('\n').toStdString();
}

// A field left empty is named, not shown as "[  ]".
TEST(EmptyField, IsNamedInTheEntry) {
    testsupport::RecordingHost host;
    steps::BackupRecord record;
    // A field holding just blanks counts as empty, because the path is trimmed.
    EXPECT_FALSE(steps::DBBackup({"  "}, host, record));
    EXPECT_TRUE(host.events.contains("error: データベースバックアップの「元DB」にファイルが指定されていません。"))
        << host.events.join('\n').toStdString();
    host.events.clear();
    EXPECT_FALSE(steps::SetupBackupCopy({"", "x"}, host));
    EXPECT_TRUE(
        host.events.contains("error: ＳＥＴＵＰバックアップ＆コピーの「元SETUP」にファイルが指定されていません。"))
        << host.events.join('\n').toStdString();
    // The list was cleared after the database backup, so this looks at the entries of the setup
    // step.
    EXPECT_TRUE(host.events.filter("[  ]").isEmpty());
}
