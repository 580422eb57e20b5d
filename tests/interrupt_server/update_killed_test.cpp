// The automatic update killed with SIGKILL in the middle of its second of
// three pending scripts, after that script committed a table of its own,
// and then run again: the second run puts the backup of the first back and
// ends with the database fully updated from its original state, as one
// update would have.  The database service is really stopped and started.

#include "interrupt.h"

#include "DemoInstall.h"
#include "RecordingMaintenanceHost.h"
#include "core/platform/process.h"
#include "core/service/service.h"
#include "core/steps/autoupdate.h"
#include "core/steps/dbbackup.h"
#include "core/steps/dbrestore.h"
#include "core/steps/updatejournal.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace interrupt;

namespace {

std::string first(const std::string& database, const std::string& sql) {
    return testsupport::column(database, sql).at(0);
}

QStringList versionScript(int version, const QStringList& middle = {}) {
    const QString name = QStringLiteral("ML%1").arg(version, 5, 10, QChar('0'));
    return QStringList{"INSERT INTO T_APPLIED VALUES ('" + name + "');"} + middle +
           QStringList{"UPDATE TBL_VERSION SET VERSION = '" + name + "';"};
}

}  // namespace

TEST(KilledUpdate, InItsSecondScriptThenRunAgain) {
    testsupport::DemoInstall demo;
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(demo.root());  // the engine's DEBUG.SQL, for both runs
    const std::string remote = demo.remote();
    const QString db = demo.database();
    constexpr int kRows = 100000;

    demo.createDatabase("TBL_VERSION", "ML00860", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))",
                                                   "CREATE TABLE CUSTOMER (ID INTEGER, NAME VARCHAR(40))",
                                                   "INSERT INTO CUSTOMER VALUES (1, 'keep me')"});
    demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00861.sql", "ML00862.sql", "ML00863.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    // Its table is committed first; then a block that fills it and runs on
    // for some seconds more, long enough to be killed in.
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql",
                     versionScript(862, {"CREATE TABLE T_862 (N INTEGER NOT NULL);", "COMMIT;", "SET TERM ^ ;",
                                         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T0 TIMESTAMP; BEGIN "
                                         "T0 = CAST('NOW' AS TIMESTAMP); "
                                         "WHILE (I < " + QString::number(kRows) + ") DO BEGIN INSERT INTO T_862 VALUES (:I); I = I + 1; END "
                                         "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 6000) DO I = I + 1; "
                                         "END^",
                                         "SET TERM ; ^"}));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863));
    // The file as the server leaves it when it stops: the state the update's
    // backup takes.
    service::ServiceStop(QString(), steps::kDatabaseService);
    const QByteArray original = digest(db);
    service::ServiceStart(QString(), steps::kDatabaseService);
    const QString backup = steps::backupFolder(db) + "br_bk01.gdb";
    const QString journal = steps::UpdateJournalPath(db);

    {
        Operation updateRun({"update", db, demo.programFolder()});
        QElapsedTimer clock;
        clock.start();
        bool midway = false;
        while (!midway && clock.elapsed() < 90000) {
            try {
                // Not before the journal is there: until its backup is taken,
                // a connection of the test would change the database.
                midway = steps::UpdateJournalExists(journal) &&
                         first(remote, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_862'") == "1" &&
                         first(remote, "select count(*) from MON$STATEMENTS where MON$STATE = 1 "
                                       "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                       "and MON$SQL_TEXT containing 'INSERT INTO T_862'") == "1";
            } catch (const std::exception&) {
                // The service is not up again yet.
            }
            if (!midway) QThread::msleep(50);
        }
        ASSERT_TRUE(midway) << updateRun.output().toStdString();
        QThread::msleep(500);  // the block writes pages meanwhile
        ASSERT_TRUE(updateRun.kill());
    }

    // Half-updated: the first script and the second's table are committed.
    EXPECT_EQ(first(remote, "select VERSION from TBL_VERSION"), "ML00861");
    EXPECT_EQ(digest(backup), original) << "the killed update's backup is the original state";
    ASSERT_TRUE(steps::UpdateJournalExists(journal));

    QStringList started;
    platform::setProcessStarterForTesting([&](const QString& program, const QStringList& args) {
        started << program + " " + args.join(' ');
        return true;
    });
    testsupport::RecordingMaintenanceHost host;
    steps::Maintenance maintenance(host);
    steps::AutoUpdate(maintenance, {db, "127.0.0.1:" + db, demo.programFolder() + "/差分Orvaneシリーズ.txt",
                                    demo.programFolder()});
    platform::setProcessStarterForTesting({});
    QDir::setCurrent(oldCurrent);

    const QString log = host.events.join('\n');
    EXPECT_FALSE(maintenance.ErrorFlag()) << log.toStdString();
    EXPECT_TRUE(host.aborts().isEmpty()) << log.toStdString();
    EXPECT_TRUE(host.events.contains("error: ▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ " + backup +
                                     " ]から戻しました。"))
        << log.toStdString();
    EXPECT_TRUE(host.events.contains("text: ▲更新が正常に終了しました。")) << log.toStdString();

    EXPECT_EQ(first(remote, "select VERSION from TBL_VERSION"), "ML00863");
    EXPECT_EQ(testsupport::column(remote, "select NAME from T_APPLIED order by NAME"),
              (std::vector<std::string>{"ML00861", "ML00862", "ML00863"}));
    EXPECT_EQ(first(remote, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_862'"), "1");
    EXPECT_EQ(first(remote, "select count(*) || ' ' || count(distinct N) from T_862"),
              std::to_string(kRows) + " " + std::to_string(kRows));
    EXPECT_EQ(testsupport::column(remote, "select NAME from CUSTOMER"), std::vector<std::string>{"keep me"});
    const Validation v = validate(db.toStdString());
    EXPECT_TRUE(v.clean()) << v.output.toStdString();
    EXPECT_EQ(digest(backup), original) << "the second update's backup is the original state again";
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
    EXPECT_EQ(started.size(), 1);
}
