// A database that another process has open (the server for a program
// attached through it, or a program that opens it embedded) is neither
// copied for a backup nor replaced: each step fails as a failed copy fails,
// says what to do, and leaves every file as it was.  A restore waits, within
// the service wait bound, for a server that is still closing the database.

#include "RecordingHost.h"
#include "StepFixtures.h"
#include "ScriptedServiceManager.h"
#include "core/platform/blocking.h"
#include "core/platform/lasterror.h"
#include "core/service/servicemanager.h"
#include "core/console/datacopy.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using testsupport::RecordingHost;
using testsupport::snapshot;
using testsupport::UntouchedTool;

namespace {

const QString kInUse = platform::errorText(platform::kErrorFileInUse);

// A served database with rows, its backup made while nobody had it, and the
// other inputs of the data migration beside it.
class InUse : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string path = folder.file("orvane.gdb");
    QString db = QString::fromStdString(path);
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
                    testsupport::writeFile(root + "/list.txt", "T\r\n"));
        host.events.clear();
        // The service "stops" at once, but nothing stops what holds the database.
        service::setServiceManager(&scm);
        scm.reads = {service::Status{service::Stopped, 0, 0}, service::Status{service::Running, 0, 0}};
    }
    void TearDown() override {
        service::setServiceManager(nullptr);
        service::setWaitBounds({});
    }
};

struct Holder {
    const char* name;
    bool throughServer;  // else a program opening the file embedded
};

class HeldDatabase : public InUse, public ::testing::WithParamInterface<Holder> {};

}  // namespace

TEST_P(HeldDatabase, NoStepCopiesOrReplacesIt) {
    fbtest::OtherAttachment other(GetParam().throughServer ? fbtest::serverName(path) : path);
    ASSERT_TRUE(other.attached()) << other.output().toStdString();
    const QMap<QString, QByteArray> before = snapshot(root);

    // The backup, of the console and of the wizard (which waits for a
    // server that is still closing the file, within a bound).
    for (const std::uint32_t waitMs : {0u, 300u}) {
        host.events.clear();
        steps::BackupRecord again = record;
        EXPECT_FALSE(steps::DBBackup({db, {true, waitMs}}, host, again));
        EXPECT_EQ(host.events,
                  (QStringList{"text: ▼バックアップ開始します。", "error: ▲バックアップに失敗しました。 - " + kInUse}));
        EXPECT_EQ(again.BackupFileName, record.BackupFileName) << "the earlier record stays";
        EXPECT_EQ(again.BackupSizeKB, record.BackupSizeKB);
    }

    // The restore, after a service stop that left the database held: it
    // waits out the service wait bound, then fails.
    service::setWaitBounds({700, 100});
    host.events.clear();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(steps::RestoreGuard(record, db, host));
    EXPECT_GE(clock.elapsed(), 690);  // the bound, give or take the clocks' rounding
    EXPECT_EQ(host.aborts(), (QStringList{"abort: ▲ＤＢの復元に失敗しました。担当者へご連絡ください。",
                                          "abort: [ " + db + " ]をバックアップ[ " + record.BackupFileName +
                                              " ]から戻せませんでした。 - " + kInUse}));
    EXPECT_EQ(host.events.filter("info: ").last(), "info: ＤＢサービスを開始します。");

    // The data migration's replacement of the product database.
    host.events.clear();
    // The work database is a real one, away from the folder, whose table the
    // list names: only the held product database can stop the step.
    fbtest::ScratchDatabase work;
    fbtest::execute(work.remote(), {"CREATE TABLE T (A INTEGER)"});
    UntouchedTool tool;
    EXPECT_FALSE(
        steps::DBCopy({root + "/new.gdb", db, QString::fromStdString(work.remote()), root + "/list.txt", false}, host,
                      tool.connections, tool));
    EXPECT_EQ(host.entries(),
              (QStringList{"text: ▼データコピーを開始します。", "error: ▲データコピーに失敗しました。 - " + kInUse}));
    EXPECT_FALSE(tool.reached());

    EXPECT_EQ(snapshot(root), before) << "every file as it was";
}

INSTANTIATE_TEST_SUITE_P(Steps, HeldDatabase,
                         ::testing::Values(Holder{"attached_through_the_server", true},
                                           Holder{"open_embedded_elsewhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the backup holds the database, from its measurement to the end of
// its copy, the server cannot attach it; before and after, it can.
TEST_F(InUse, TheServerCannotAttachWhileTheBackupHoldsTheDatabase) {
    struct Probe : platform::BlockingRunner {
        std::string name;
        QStringList seen;  // per piece of blocking work: whether the server attached just before it
        void run(const std::function<void()>& work) override {
            try {
                testsupport::column(name, "select count(*) from T");
                seen << "attached";
            } catch (const std::exception& e) {
                seen << QString::fromUtf8(e.what());
            }
            work();
        }
    } probe;
    probe.name = fbtest::serverName(path);
    platform::setBlockingRunner(&probe);
    const bool ok = steps::DBBackup({db}, host, record);
    platform::setBlockingRunner(nullptr);

    ASSERT_TRUE(ok) << host.events.join('\n').toStdString();
    ASSERT_EQ(probe.seen.size(), 2) << "taking the hold, then the copy";
    EXPECT_EQ(probe.seen[0], "attached");
    EXPECT_TRUE(probe.seen[1].contains("lock") && probe.seen[1].contains("Database already opened"))
        << probe.seen[1].toStdString();
    EXPECT_EQ(testsupport::readFile(record.BackupFileName), testsupport::readFile(db));
    EXPECT_EQ(testsupport::column(fbtest::serverName(path), "select count(*) from T").at(0), "1");
}

// A server that is still closing the database when the service has
// stopped: the restore waits for it and puts the backup back.
TEST_F(InUse, ARestoreWaitsForAServerThatIsStillClosingTheDatabase) {
    fbtest::execute(fbtest::serverName(path), {"INSERT INTO T VALUES (2)"});  // the failed update's change
    fbtest::OtherAttachment closing(fbtest::serverName(path), 1);
    ASSERT_TRUE(closing.attached()) << closing.output().toStdString();
    service::setWaitBounds({30000, 100});
    EXPECT_TRUE(steps::RestoreGuard(record, db, host)) << host.events.join('\n').toStdString();
    EXPECT_EQ(testsupport::readFile(db), testsupport::readFile(record.BackupFileName));
    EXPECT_EQ(testsupport::column(fbtest::serverName(path), "select count(*) from T").at(0), "1");
}
