// The program killed with SIGKILL in the middle of a backup copy, a script
// and a restore: afterwards the server opens the database, its own full
// validation finds nothing, no committed row is missing, and no file passes
// for a backup or a database it is not.

#include "interrupt.h"

#include "RecordingHost.h"
#include "ScriptedServiceManager.h"
#include "core/service/servicemanager.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace interrupt;

namespace {

// The customers have the IDs 1 to 500, so the row 100001 that the tests insert cannot clash with
// one of them.
constexpr int kCustomers = 500;
// About 200 MB: a copy of it read from disk lasts long enough to be caught
// part-way.
constexpr int kFillerRows = 24000;

std::string first(const std::string& database, const std::string& sql) {
    return testsupport::column(database, sql).at(0);
}

// The order of the members matters. Each is initialised from those above it, and destruction runs
// the other way: `drop` goes first, while the folder that holds the database still exists.
class Killed : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string path = folder.file("orvane.gdb");
    QString db = QFile::decodeName(path.c_str());
    std::string remote = fbtest::serverName(path);
    fbtest::DropGuard drop{remote};
};

class KilledRestore : public Killed, public ::testing::WithParamInterface<CopyPoint> {
protected:
    testsupport::ScriptedServiceManager scm;
    // The service manager is registered by pointer and `scm` dies with the fixture, so the pointer
    // is taken back here, also when an assertion ended the test early.
    void TearDown() override { service::setServiceManager(nullptr); }
};

}  // namespace

TEST_F(Killed, DuringTheBackupCopy) {
    createCustomerDatabase(path, kCustomers, kFillerRows);
    const QByteArray before = digest(db);
    const std::int64_t size = QFileInfo(db).size();
    // The name is needed before the backup exists, because waitForCopy looks for the temporary
    // file beside it.
    const QString backup = steps::backupFolder(db) + "br_bk01.gdb";
    // Must follow digest(), which reads the whole file and would bring it back into the cache.
    dropFromCache(db);
    {
        Operation backupRun({"backup", db});
        // A copy seen growing has a size above 0, while a timeout gives -1.
        ASSERT_GT(waitForCopy(backup, size, CopyPoint::Copying), 0)
            << "the copy was not seen part-way: " << backupRun.output().toStdString();
        ASSERT_TRUE(backupRun.kill());
    }

    EXPECT_FALSE(QFile::exists(backup)) << "no file is named as the backup";
    const std::vector<Entry> left = leftoverCopies(backup);
    ASSERT_EQ(left.size(), 1u) << "killed before the copy was complete";
    // The list includes the leftover copy, so this also proves that the kill came before all the
    // data was written.
    for (const Entry& e : filesIn(steps::backupFolder(db)))
        EXPECT_LT(e.size, size) << e.name.toStdString() << " has the size of a whole backup";
    EXPECT_EQ(digest(db), before) << "the database file is untouched";

    const Validation v = validate(path);
    EXPECT_TRUE(v.clean()) << v.output.toStdString();
    EXPECT_EQ(customerCount(path), kCustomers);

    // A backup after the kill is whole.
    testsupport::RecordingHost host;
    steps::BackupRecord record;
    // Runs with the killed run's leftover still in the folder, which must not hinder a new backup.
    ASSERT_TRUE(steps::DBBackup({db}, host, record)) << host.events.join('\n').toStdString();
    EXPECT_EQ(digest(record.BackupFileName), digest(db));
}

TEST_F(Killed, DuringAScript) {
    createCustomerDatabase(path, kCustomers, 0);
    // Created ahead of the script, so that the table outlives the undone transaction and its rows
    // can be counted at the end.
    fbtest::execute(remote, {"CREATE TABLE BIG (N INTEGER NOT NULL)"});
    const QString scriptPath = QFile::decodeName(folder.file("ML00865.sql").c_str());
    ASSERT_TRUE(testsupport::writeFile(scriptPath,
                                       "INSERT INTO CUSTOMER VALUES (100001, 'committed by the script');\r\n"
                                       "COMMIT;\r\n"
                                       "UPDATE CUSTOMER SET NAME = 'not committed';\r\n"
                                       "DELETE FROM CUSTOMER WHERE ID <= 100;\r\n"
                                       "SET TERM ^ ;\r\n"
                                       "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200000000) DO BEGIN "
                                       "INSERT INTO BIG VALUES (:I); I = I + 1; END END^\r\n"
                                       "SET TERM ; ^\r\n"
                                       "COMMIT;\r\n"));
    {
        Operation scriptRun({"script", db, scriptPath});
        // In the middle: the script's first commit is visible to another
        // connection, and its long statement is running on the server.
        QElapsedTimer clock;
        clock.start();
        bool midway = false;
        while (!midway && clock.elapsed() < 30000) {
            // The second query is asked only once the first commit is visible. It leaves out its
            // own connection because its own text contains 'INSERT INTO BIG' and it is active
            // while it runs, so it would count itself.
            midway = first(remote, "select count(*) from CUSTOMER where ID = 100001") == "1" &&
                     first(remote,
                           "select count(*) from MON$STATEMENTS where MON$STATE = 1 "
                           "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                           "and MON$SQL_TEXT containing 'INSERT INTO BIG'") == "1";
            if (!midway) QThread::msleep(50);
        }
        ASSERT_TRUE(midway) << scriptRun.output().toStdString();
        QThread::msleep(1000);  // the statement writes pages meanwhile
        ASSERT_TRUE(scriptRun.kill());
    }

    const Validation v = validate(path);
    EXPECT_TRUE(v.clean()) << v.output.toStdString();
    // 500 rows from the setup and the one the script committed make 501. The deletion of IDs 1 to
    // 100 belongs to the transaction that the kill cut off.
    EXPECT_EQ(customerCount(path), kCustomers + 1) << "every committed row is there, the deleted ones too";
    // The update had changed the name of every row. Row 100001 does not match the pattern even
    // when undone, so 500 are expected, not 501.
    EXPECT_EQ(first(remote, "select count(*) from CUSTOMER where NAME = 'customer ' || ID"), std::to_string(kCustomers))
        << "the update that was not committed is undone";
    EXPECT_EQ(first(remote, "select NAME from CUSTOMER where ID = 100001"), "committed by the script");
    EXPECT_EQ(first(remote, "select count(*) from BIG"), "0");
}

// Runs once for each kill point. In both the copy is still under its temporary name, so the
// database must be the file from before the restore, and a second restore must then succeed.
TEST_P(KilledRestore, TheDatabaseIsTheOldFileOrTheWholeBackup) {
    createCustomerDatabase(path, kCustomers, kFillerRows);
    testsupport::RecordingHost host;
    steps::BackupRecord record;
    ASSERT_TRUE(steps::DBBackup({db}, host, record));
    const QByteArray backup = digest(record.BackupFileName);
    const std::int64_t backupSize = QFileInfo(record.BackupFileName).size();
    // The failed update run changed the database before it failed.
    fbtest::execute(remote, {"DELETE FROM CUSTOMER WHERE ID <= 100", "INSERT INTO CUSTOMER VALUES (100001, 'update')"});
    const QByteArray changed = digest(db);
    // Without a difference between the two files, the checks after the kill could not tell which
    // of them is in place.
    ASSERT_NE(changed, backup);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // As in the backup test, this comes after the digest that read the file, so that the restore
    // has to read the backup from disk.
    dropFromCache(record.BackupFileName);
    {
        Operation restoreRun({"restore", db, record.BackupFileName});
        ASSERT_GE(waitForCopy(db, backupSize, GetParam()), 0)
            << "the copy was not seen at the kill point: " << restoreRun.output().toStdString();
        ASSERT_TRUE(restoreRun.kill());
    }

    const QByteArray after = digest(db);
    EXPECT_TRUE(after == changed || after == backup) << "a mix of the old file and the backup";
    ASSERT_EQ(leftoverCopies(db).size(), 1u) << "killed before the copy replaced the database";
    EXPECT_EQ(after, changed) << "not yet replaced: the old file";
    // The file in place must also have kept its owner, group and mode, as the server needs access
    // to it.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, before.st_uid);
    EXPECT_EQ(st.st_gid, before.st_gid);
    EXPECT_EQ(st.st_mode, before.st_mode);

    const Validation v = validate(path);
    EXPECT_TRUE(v.clean()) << v.output.toStdString();
    // The changed database has 500 - 100 + 1 = 401 customers, which is kCustomers - 99; the backup
    // has all 500.
    EXPECT_EQ(customerCount(path), after == changed ? kCustomers - 99 : kCustomers);

    // The restore done again puts the whole backup in place.
    scm.reads = {service::Status{service::Stopped, 0, 0}, service::Status{service::Running, 0, 0}};
    // This restore runs in the test process itself, not in kill_target, so the scripted manager
    // has to be registered here too.
    service::setServiceManager(&scm);
    ASSERT_TRUE(steps::DBRestore(db, record, host)) << host.events.join('\n').toStdString();
    EXPECT_EQ(digest(db), backup);
    EXPECT_EQ(customerCount(path), kCustomers);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledRestore, ::testing::Values(CopyPoint::Copying, CopyPoint::Flushing),
                         [](const ::testing::TestParamInfo<CopyPoint>& info) {
                             // The returned text becomes part of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores.
                             return info.param == CopyPoint::Copying ? "WhileTheDataIsCopied" : "WhileTheCopyIsFlushed";
                         });
