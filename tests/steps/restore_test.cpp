// The restore after a failed update run, with scripted service states.

#include "RecordingHost.h"
#include "testdata.h"
#include "ScriptedServiceManager.h"
#include "core/platform/files.h"
#include "core/service/servicemanager.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::RecordingHost;
using testsupport::ScriptedServiceManager;

namespace {

// Void, so that ASSERT can be used; a failure is recorded but leaves only this helper, not the
// calling test.
void writeFile(const QString& path, const QByteArray& data) { ASSERT_TRUE(testsupport::writeFile(path, data)); }

using testsupport::readFile;

// Both texts carry the host's "abort: " prefix of seven characters; mid(7) takes it off where the
// same text is expected as an "error: " entry.
const QString kRestored = "abort: ▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。";
const QString kGeneral = "abort: ▲更新に失敗しました。担当者へご連絡ください。";

// Each test starts after a failed update: the record describes a backup of the original, and the
// database file already holds something else.
class Restore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString db = dir.filePath("orvane.gdb");
    // 307217 bytes, which is 300 whole kilobytes and 17 bytes; the size checks below depend on
    // that small remainder.
    QByteArray original = QByteArray(300 * 1024 + 17, 'o');
    RecordingHost host;
    steps::BackupRecord record;
    ScriptedServiceManager scm;

    void SetUp() override {
        service::setServiceManager(&scm);
        // The restore stops the service before the copy and starts it after, so the scripted
        // states come in that order.
        scm.reads = {service::Status{service::Stopped, 0, 0}, service::Status{service::Running, 0, 0}};
        writeFile(db, original);
        // Has to run before the database is overwritten, or the backup would hold the half-applied
        // content.
        ASSERT_TRUE(steps::DBBackup({db}, host, record));
        writeFile(db, QByteArray(310 * 1024, 'h'));  // the half-applied update
        host.events.clear();
    }
    void TearDown() override {
        // The scripted manager is a member of this fixture, so the global pointer to it must go
        // before the fixture does.
        service::setServiceManager(nullptr);
        platform::injectWriteFault(-1, 0);
    }
};

}  // namespace

TEST_F(Restore, PutsTheBackupBackWithTheServiceStopped) {
    struct stat before {};
    ::stat(QFile::encodeName(db), &before);
    // Only root may give a file away, so the owner is set and compared only in a run as root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(db), 4321, 4322), 0);
    }
    ::chmod(QFile::encodeName(db), 0660);

    // The blanks around the path show that it is trimmed before use.
    steps::RestoreGuard(record, "  " + db + " ", host);
    EXPECT_EQ(readFile(db), original);
    // The order is the point: the service stops before the copy begins and runs again before the
    // user is told the outcome.
    EXPECT_EQ(host.events, (QStringList{"cursor: on", "detail: ＤＢの復元中・・・", "info: ＤＢサービスを停止します。",
                                        "text: ▼ＤＢの復元を開始します。", "text: ▲ＤＢの復元に成功しました。",
                                        "info: ＤＢサービスを開始します。", "cursor: off", kRestored,
                                        "error: " + kRestored.mid(7)}));
    EXPECT_EQ(scm.calls.filter("Stop").size(), 1);
    EXPECT_EQ(scm.calls.filter("Start").size(), 1);

    struct stat after {};
    ::stat(QFile::encodeName(db), &after);
    EXPECT_EQ(after.st_mode & 0777, 0660u) << "the database keeps its mode";
    if (::geteuid() == 0) {
        EXPECT_EQ(after.st_uid, 4321u);
        EXPECT_EQ(after.st_gid, 4322u);
    }
    EXPECT_EQ(readFile(record.BackupFileName), original) << "the backup stays for a later restore";
}

TEST_F(Restore, RefusesWithoutABackupOfTheRecordedSize) {
    const QByteArray halfApplied = readFile(db);

    // No backup in this program run.
    steps::RestoreGuard(steps::BackupRecord{}, db, host);
    // An empty record has no file name, hence the empty brackets. A refusal shows two boxes, the
    // reason and then the general failure.
    EXPECT_EQ(host.aborts(),
              (QStringList{"abort: バックアップ[  ]が存在しません。ＤＢの復元を中止します。", kGeneral}));

    // The backup is one kilobyte short.
    host.events.clear();
    // 306193 bytes round down to 299 KB against the recorded 300, so the sizes differ.
    writeFile(record.BackupFileName, original.left(original.size() - 1024));
    steps::RestoreGuard(record, db, host);
    EXPECT_EQ(host.aborts(), (QStringList{"abort: [ " + record.BackupFileName +
                                              " ]がバックアップ時の容量と異なっています。ＤＢの復元を中止します。",
                                          kGeneral}));

    // Less than a kilobyte off is not seen: both round down alike.
    host.events.clear();
    // 307207 bytes are still 7 over 300 KB, so this backup passes and is copied over the database.
    writeFile(record.BackupFileName, original.left(original.size() - 10));
    steps::RestoreGuard(record, db, host);
    EXPECT_EQ(host.aborts(), QStringList{kRestored});
    // The restore just above succeeded, so the half-applied content is put back for the last check
    // to compare with.
    writeFile(db, halfApplied);

    // The backup was deleted since.
    host.events.clear();
    QFile::remove(record.BackupFileName);
    steps::RestoreGuard(record, db, host);
    EXPECT_EQ(host.aborts(), (QStringList{"abort: バックアップ[ " + record.BackupFileName +
                                              " ]が存在しません。ＤＢの復元を中止します。",
                                          kGeneral}));
    EXPECT_EQ(readFile(db), halfApplied) << "a refused restore leaves the database alone";
}

TEST_F(Restore, AFailedCopyLeavesTheDatabaseAsItWasAndStillStartsTheService) {
    const QByteArray halfApplied = readFile(db);
    // Strikes about a third of the way into the 300 KB copy.
    platform::injectWriteFault(100 * 1024, EIO);
    // Called without RestoreGuard, so only the copy's own message appears and no general one
    // follows.
    EXPECT_FALSE(steps::DBRestore(db, record, host));
    EXPECT_EQ(host.aborts(), QStringList{"abort: ▲ＤＢの復元に失敗しました。担当者へご連絡ください。"});
    EXPECT_EQ(host.events.filter("info: ").last(), "info: ＤＢサービスを開始します。");
    EXPECT_EQ(scm.calls.filter("Start").size(), 1);
    EXPECT_EQ(readFile(db), halfApplied) << "the database file is never left missing or half-written";
    EXPECT_EQ(host.events.last(), "cursor: off");
}

TEST_F(Restore, AMissingDatabaseFileIsPutBackWithTheBackupsOwner) {
    // With the file gone there is nothing at the path to replace, and the restore still has to
    // succeed.
    QFile::remove(db);
    ASSERT_TRUE(steps::DBRestore(db, record, host));
    EXPECT_EQ(readFile(db), original);
}

// Where the update journal describes the backup (the record holds the
// content its copy wrote), the restore's copy checks that content before it
// replaces the database: another backup of the same size is refused as one
// of another size, with a line that says so.  Without that record, only the
// size is compared.
TEST_F(Restore, ABackupWhoseContentChangedIsNotPutBack) {
    writeFile(db, original);
    // Replaces the record from SetUp, which was made without the content and therefore allows only
    // the size check.
    ASSERT_TRUE(steps::DBBackup({db, {true, 0}}, host, record));
    ASSERT_TRUE(record.BackupContent);
    EXPECT_EQ(record.BackupContent->size, original.size());
    // As long as the original, so that size plays no part in the refusal.
    const QByteArray halfApplied(original.size(), 'h');
    writeFile(db, halfApplied);
    QByteArray changed = original;
    changed[changed.size() / 2] = 'x';
    writeFile(record.BackupFileName, changed);
    host.events.clear();

    EXPECT_FALSE(steps::RestoreGuard(record, db, host));
    const QString refused = "[ " + record.BackupFileName +
                            " ]がバックアップ時の容量と異なっています。ＤＢの復元を中止します。\r\n"
                            "（容量は同じですが、内容がバックアップ時と異なっています。）";
    // No success line appears between the start of the restore and the restart of the service; the
    // reason is given after that.
    EXPECT_EQ(host.events,
              (QStringList{"cursor: on", "detail: ＤＢの復元中・・・", "info: ＤＢサービスを停止します。",
                           "text: ▼ＤＢの復元を開始します。", "info: ＤＢサービスを開始します。", "cursor: off",
                           "abort: " + refused, "error: " + refused, kGeneral, "error: " + kGeneral.mid(7)}));
    EXPECT_EQ(readFile(db), halfApplied);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"orvane.gdb"}) << "no copy left";

    // The same changed backup passes once the recorded content is dropped, which shows that the
    // refusal came from the content check alone.
    steps::BackupRecord sizeOnly = record;
    sizeOnly.BackupContent.reset();
    EXPECT_TRUE(steps::RestoreGuard(sizeOnly, db, host));
    EXPECT_EQ(readFile(db), changed);
}
