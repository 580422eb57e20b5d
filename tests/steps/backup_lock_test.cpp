// A database in the server's backup lock (nbackup -L, ALTER DATABASE BEGIN
// BACKUP) keeps its newest pages in its delta file, so no step copies the
// database file for a backup or a migration: each refuses through the
// host's error report, saying what is wrong and how the lock is ended, and
// every file stays as it was.  A backup that is such a copy is not put
// back; a put-back over a database in a lock leaves no delta beside it.

#include "BackupLockCase.h"
#include "StepFixtures.h"
#include "RecordingHost.h"
#include "ScriptedServiceManager.h"
#include "core/ibx/dbheader.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/service/servicemanager.h"
#include "core/console/datacopy.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using testsupport::deltaRemoved;
using testsupport::headerOf;
using testsupport::lockText;
using testsupport::RecordingHost;
using testsupport::snapshot;
using testsupport::UntouchedTool;

namespace {

// A served database with a row, its backup made before the lock, then the
// lock and a row the office commits during it (which only the delta holds);
// the other inputs of the data migration beside it.
class LockedDatabase : public ::testing::TestWithParam<testsupport::Lock> {
protected:
    fbtest::ServerFolder folder;
    std::string path = folder.file("orvane.gdb");
    QString db = QString::fromStdString(path);
    QString delta = db + ".delta";
    QString root = QString::fromStdString(folder.path());
    RecordingHost host;
    steps::BackupRecord record;
    testsupport::ScriptedServiceManager scm;

    void SetUp() override {
        fbtest::createDatabaseOnServer(path);
        fbtest::execute(fbtest::serverName(path), {"CREATE TABLE T (A INTEGER)", "INSERT INTO T VALUES (1)"});
        ASSERT_TRUE(steps::DBBackup({db}, host, record)) << host.events.join('\n').toStdString();
        ASSERT_TRUE(QFile::copy(record.BackupFileName, root + "/new.gdb") &&
                    testsupport::writeFile(root + "/work.gdb", "WORK") &&
                    testsupport::writeFile(root + "/product.gdb", "PRODUCT") &&
                    testsupport::writeFile(root + "/list.txt", "T\r\n"));
        GetParam().begin(path);
        fbtest::execute(fbtest::serverName(path), {"INSERT INTO T VALUES (2)"});
        ASSERT_TRUE(QFile::exists(delta));
        host.events.clear();
        service::setServiceManager(&scm);
        scm.reads = {service::Status{service::Stopped, 0, 0}, service::Status{service::Running, 0, 0}};
    }
    void TearDown() override {
        service::setServiceManager(nullptr);
        testsupport::endLockIfAny(db);
    }
    std::vector<std::string> rows() const {
        return testsupport::column(fbtest::serverName(path), "select A from T order by A");
    }
};

}  // namespace

TEST_P(LockedDatabase, NoStepCopiesIt) {
    const QMap<QString, QByteArray> before = snapshot(root);

    // The console's backup, and the wizard's (which records the content and
    // waits for the server).
    for (const steps::BackupOptions& options : {steps::BackupOptions{}, steps::BackupOptions{true, 300}}) {
        host.events.clear();
        steps::BackupRecord again = record;
        EXPECT_FALSE(steps::DBBackup({db, options}, host, again));
        EXPECT_EQ(host.events, (QStringList{"text: ▼バックアップ開始します。",
                                            "abort: ▲バックアップに失敗しました。 - " + lockText(db, delta),
                                            "error: ▲バックアップに失敗しました。 - " + lockText(db, delta)}));
        EXPECT_EQ(again.BackupFileName, record.BackupFileName) << "the earlier record stays";
        EXPECT_EQ(again.BackupSizeKB, record.BackupSizeKB);
    }

    // The data migration, with the product database in the lock, and with
    // the new database in it.
    for (const auto& [newDb, productDb] :
         {std::pair{root + "/new.gdb", "127.0.0.1:" + db}, std::pair{db, root + "/product.gdb"}}) {
        host.events.clear();
        UntouchedTool tool;
        EXPECT_FALSE(steps::DBCopy({newDb, productDb, root + "/work.gdb", root + "/list.txt", false}, host,
                                   tool.connections, tool));
        const QString named = newDb == db ? newDb : productDb;
        EXPECT_EQ(host.aborts(), QStringList{"abort: ▲データコピーに失敗しました。 - " + lockText(named, delta)});
        EXPECT_FALSE(tool.reached());
    }

    EXPECT_TRUE(scm.calls.isEmpty()) << "no service stopped";
    EXPECT_EQ(snapshot(root), before) << "every file as it was";
    fbtest::nbackup("-N", path);
    EXPECT_FALSE(QFile::exists(delta));
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2"})) << "the row committed during the lock is there";
}

// A backup made of a database in the lock (a plain copy of the file, as the
// backup was made before it was refused) lacks the row only the delta held:
// it is not put back, and the service is not stopped for it.
TEST_P(LockedDatabase, ACopyOfItIsNotPutBack) {
    ASSERT_TRUE(QFile::remove(record.BackupFileName));
    ASSERT_TRUE(QFile::copy(db, record.BackupFileName));
    record.BackupSizeKB = platform::fileSizeKB(record.BackupFileName);
    fbtest::nbackup("-N", path);
    const QMap<QString, QByteArray> before = snapshot(root);

    EXPECT_FALSE(steps::RestoreGuard(record, db, host));
    EXPECT_EQ(host.aborts(),
              (QStringList{"abort: ▲ＤＢの復元に失敗しました。担当者へご連絡ください。",
                           "abort: [ " + db + " ]をバックアップ[ " + record.BackupFileName +
                               " ]から戻せませんでした。 - " + platform::errorText(platform::kErrorBackupLocked)}))
        << host.events.join('\n').toStdString();
    EXPECT_TRUE(scm.calls.isEmpty()) << scm.calls.join(' ').toStdString();
    host.events.clear();
    EXPECT_FALSE(steps::CopyBackupOver(record.BackupFileName, db));
    EXPECT_EQ(platform::lastError(), platform::kErrorBackupLocked);
    EXPECT_EQ(snapshot(root), before);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2"}));
}

// The backup from before the lock goes back over the database in it: the
// delta goes with the database it belonged to, the log says so, and the
// database opens in no lock with the backup's rows.
TEST_P(LockedDatabase, APutBackOverItLeavesNoDelta) {
    EXPECT_TRUE(steps::RestoreGuard(record, db, host)) << host.events.join('\n').toStdString();
    EXPECT_TRUE(host.events.contains(deltaRemoved(db, delta))) << host.events.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(delta));
    EXPECT_EQ(testsupport::readFile(db), testsupport::readFile(record.BackupFileName));
    EXPECT_EQ(rows(), std::vector<std::string>{"1"});
    const std::optional<ibx::DatabaseHeader> header = headerOf(db);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->backupState, ibx::BackupState::Normal);
}

INSTANTIATE_TEST_SUITE_P(Steps, LockedDatabase, ::testing::Values(testsupport::kNbackupLock, testsupport::kBeginBackup),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock whose end was cut off while the delta was merged back (the
// flags of a plain copy set as the server sets them then): the backup
// refuses it, and says the lock's end is unfinished.
TEST(BackupLockMerge, AnUnfinishedEndIsRefusedToo) {
    fbtest::ServerFolder folder;
    const std::string path = folder.file("orvane.gdb");
    fbtest::createDatabaseOnServer(path);
    fbtest::DropGuard drop(fbtest::serverName(path));
    fbtest::nbackup("-L", path);
    const QString copy = QString::fromStdString(folder.file("merging.gdb"));
    const bool copied = QFile::copy(QString::fromStdString(path), copy);
    fbtest::nbackup("-N", path);
    ASSERT_TRUE(copied);
    fbtest::setHeaderFlags(copy.toStdString(), 0x0C00, 0x0800);

    RecordingHost host;
    steps::BackupRecord record;
    EXPECT_FALSE(steps::DBBackup({copy}, host, record));
    EXPECT_EQ(
        host.aborts(),
        QStringList{"abort: ▲バックアップに失敗しました。 - データベース[ " + copy +
                    " ]はバックアップロックの終了（差分ファイルの統合）が済んでいません。"
                    "最新の変更はデータベースファイルではなく差分ファイル[ " +
                    copy +
                    ".delta ]にあり、データベースファイルだけをコピーすると失われます。\r\n"
                    "実行中のバックアップがないことを確かめてから、バックアップを終了して（ALTER DATABASE END BACKUP、"
                    "または nbackup -N）、やり直してください。"});
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.path()) + "/backup_br"));
}

// The difference file a database names is the one a put-back removes.
TEST(BackupLockDelta, ANamedDifferenceFileGoesWithThePutBack) {
    fbtest::ServerFolder folder;
    const std::string path = folder.file("orvane.gdb");
    const QString db = QString::fromStdString(path);
    const QString named = QString::fromStdString(folder.file("elsewhere.delta"));
    fbtest::createDatabaseOnServer(path);
    fbtest::DropGuard drop(fbtest::serverName(path));
    fbtest::execute(fbtest::serverName(path), {"CREATE TABLE T (A INTEGER)"});
    const QString backup = QString::fromStdString(folder.file("backup.gdb"));
    ASSERT_TRUE(QFile::copy(db, backup));
    fbtest::execute(fbtest::serverName(path), {"ALTER DATABASE ADD DIFFERENCE FILE '" + named.toStdString() + "'",
                                               "ALTER DATABASE BEGIN BACKUP", "INSERT INTO T VALUES (2)"});
    ASSERT_TRUE(QFile::exists(named));

    steps::StaleDelta delta;
    ASSERT_TRUE(steps::CopyBackupOver(backup, db, 0, nullptr, &delta)) << platform::lastErrorText().toStdString();
    EXPECT_EQ(delta.path, named);
    EXPECT_EQ(delta.error, 0);
    EXPECT_FALSE(QFile::exists(named));
    EXPECT_FALSE(QFile::exists(db + ".delta"));
    EXPECT_EQ(testsupport::column(fbtest::serverName(path), "select count(*) from T"), std::vector<std::string>{"0"});
}
