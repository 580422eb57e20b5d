// The automatic update killed with SIGKILL in the middle of its second of
// three pending scripts, after that script committed a table of its own;
// then something happens to the database, and the update runs again.  Its
// backup goes back only when nothing but the killed run has attached the
// database since: then the second run ends with the database fully updated
// from its original state, as one update would have.  Otherwise it stops
// with the database, the backup and the journal as they are.  The database
// service is really stopped and started.

#include "interrupt.h"

#include "DemoInstall.h"
#include "RecordingMaintenanceHost.h"
#include "core/platform/process.h"
#include "core/service/service.h"
#include "core/update/autoupdate.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "core/update/updatejournal.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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

// What happens between the killed update and the next one.
enum class Since { ServerRestartedNobodyAttached, AnotherProgramEnteredARow, ReplacedByAFileOfTheSameSize };

struct KilledCase {
    const char* name;
    Since since;
};

class KilledUpdate : public ::testing::TestWithParam<KilledCase> {
protected:
    static constexpr int kRows = 100000;
    testsupport::DemoInstall demo;
    QString oldCurrent = QDir::currentPath();
    std::string remote = demo.remote();
    QString db = demo.database();
    QString backup = steps::backupFolder(db) + "br_bk01.gdb";
    QString journal = steps::UpdateJournalPath(db);
    QString secondScript = demo.programFolder() + "/SCRIPT/BRELLIC/ML00862.sql";
    QByteArray original;  // the killed update's backup: the database before it (read as the update read its version)
    QStringList started;

    void SetUp() override {
        QDir::setCurrent(demo.root());  // the engine's DEBUG.SQL, for both runs
        demo.createDatabase(
            "TBL_VERSION", "ML00860",
            {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))", "CREATE TABLE CUSTOMER (ID INTEGER, NAME VARCHAR(40))",
             "INSERT INTO CUSTOMER VALUES (1, 'keep me')"});
        demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00861.sql", "ML00862.sql", "ML00863.sql"});
        demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
        // Its table is committed first; then a block that fills it and runs
        // on for some seconds more, long enough to be killed in.
        demo.writeScript(
            "SCRIPT\\BRELLIC\\ML00862.sql",
            versionScript(862,
                          {"CREATE TABLE T_862 (N INTEGER NOT NULL);", "COMMIT;", "SET TERM ^ ;",
                           "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T0 TIMESTAMP; BEGIN "
                           "T0 = CAST('NOW' AS TIMESTAMP); "
                           "WHILE (I < " +
                               QString::number(kRows) +
                               ") DO BEGIN INSERT INTO T_862 VALUES (:I); I = I + 1; END "
                               "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 5000) DO I = I + 1; "
                               "END^",
                           "SET TERM ; ^"}));
        demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863));
        platform::setProcessStarterForTesting([this](const QString& program, const QStringList& args) {
            started << program + " " + args.join(' ');
            return true;
        });
    }
    void TearDown() override {
        platform::setProcessStarterForTesting({});
        QDir::setCurrent(oldCurrent);
    }

    // Runs the update in a process of its own and kills it in the block of
    // its second script.  Nothing of the test attaches the database
    // meanwhile: the journal says which script runs.
    void killInTheSecondScript() {
        Operation updateRun({"update", db, demo.programFolder()});
        QElapsedTimer clock;
        clock.start();
        bool second = false;
        while (!second && clock.elapsed() < 90000) {
            QString problem;
            const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journal, problem);
            second = read && read->run && read->run->script == secondScript;
            if (!second) QThread::msleep(20);
        }
        ASSERT_TRUE(second) << updateRun.output().toStdString();
        QThread::msleep(2500);  // its table committed, the block writing pages
        ASSERT_TRUE(updateRun.kill());
    }

    // The killed update's work, seen in a copy taken with the service
    // stopped (so that nothing attaches the database itself).
    void expectHalfUpdated() {
        QTemporaryDir dir;
        const QString copy = dir.path() + "/half.gdb";
        ASSERT_TRUE(QFile::copy(db, copy));
        EXPECT_EQ(first(copy.toStdString(), "select VERSION from TBL_VERSION"), "ML00861");
        EXPECT_EQ(first(copy.toStdString(), "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_862'"),
                  "1");
        // The backup holds the state before the update.
        const QString before = dir.path() + "/before.gdb";
        ASSERT_TRUE(QFile::copy(backup, before));
        EXPECT_EQ(first(before.toStdString(), "select VERSION from TBL_VERSION"), "ML00860");
        EXPECT_EQ(first(before.toStdString(), "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_862'"),
                  "0");
        original = digest(backup);
        EXPECT_TRUE(steps::UpdateJournalExists(journal));
    }
};

}  // namespace

TEST_P(KilledUpdate, ThenRunAgain) {
    ASSERT_NO_FATAL_FAILURE(killInTheSecondScript());
    service::ServiceStop(QString(), steps::kDatabaseService);
    ASSERT_NO_FATAL_FAILURE(expectHalfUpdated());

    switch (GetParam().since) {
    case Since::ServerRestartedNobodyAttached:
        // The server's own start is no one's work.
        service::ServiceStart(QString(), steps::kDatabaseService);
        QThread::msleep(1000);
        break;
    case Since::AnotherProgramEnteredARow:
        service::ServiceStart(QString(), steps::kDatabaseService);
        fbtest::execute(remote, {"INSERT INTO CUSTOMER VALUES (2, 'entered since')"});
        service::ServiceStop(QString(), steps::kDatabaseService);  // the file as the server leaves it
        service::ServiceStart(QString(), steps::kDatabaseService);
        break;
    case Since::ReplacedByAFileOfTheSameSize: {
        // Another database, cut or padded to the size of this one, written
        // over it in place (as a copy over it would).
        const std::string otherPath = (demo.root() + "/other.gdb").toStdString();
        fbtest::createDatabase(otherPath);
        QByteArray other = testsupport::readFile(QString::fromStdString(otherPath));
        other.resize(QFile(db).size(), '\0');
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(other), other.size());
        f.close();
        service::ServiceStart(QString(), steps::kDatabaseService);
        break;
    }
    }
    const QByteArray before = digest(db);
    const QByteArray journalBefore = testsupport::readFile(journal);

    testsupport::RecordingMaintenanceHost host;
    steps::Maintenance maintenance(host);
    const steps::AutoUpdateResult result = steps::AutoUpdate(
        maintenance, {db, "127.0.0.1:" + db, demo.programFolder() + "/差分Orvaneシリーズ.txt", demo.programFolder()});
    const QString log = host.events.join('\n');
    EXPECT_EQ(started.size(), 1);
    const QString putBack =
        "error: ▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ " + backup + " ]から戻しました。";

    if (GetParam().since == Since::ServerRestartedNobodyAttached) {
        EXPECT_EQ(result, steps::AutoUpdateResult::Updated) << log.toStdString();
        EXPECT_FALSE(maintenance.ErrorFlag()) << log.toStdString();
        EXPECT_TRUE(host.aborts().isEmpty()) << log.toStdString();
        EXPECT_TRUE(host.events.contains(putBack)) << log.toStdString();
        EXPECT_TRUE(host.events.contains("text: ▲更新が正常に終了しました。")) << log.toStdString();
        EXPECT_EQ(first(remote, "select VERSION from TBL_VERSION"), "ML00863");
        EXPECT_EQ(testsupport::column(remote, "select NAME from T_APPLIED order by NAME"),
                  (std::vector<std::string>{"ML00861", "ML00862", "ML00863"}));
        EXPECT_EQ(first(remote, "select count(*) || ' ' || count(distinct N) from T_862"),
                  std::to_string(kRows) + " " + std::to_string(kRows));
        EXPECT_EQ(testsupport::column(remote, "select NAME from CUSTOMER"), std::vector<std::string>{"keep me"});
        const Validation v = validate(db.toStdString());
        EXPECT_TRUE(v.clean()) << v.output.toStdString();
        EXPECT_EQ(digest(backup), original) << "the second update's backup is the original state again";
        EXPECT_FALSE(steps::UpdateJournalExists(journal));
        return;
    }

    // Nothing put back, nothing changed; the service runs again.
    EXPECT_EQ(result, steps::AutoUpdateResult::Refused) << log.toStdString();
    EXPECT_FALSE(host.events.contains(putBack)) << log.toStdString();
    ASSERT_FALSE(host.aborts().isEmpty()) << log.toStdString();
    const QString refusal = host.aborts().front();
    EXPECT_TRUE(
        refusal.startsWith("abort: ▲前回の更新は、スクリプト[ " + secondScript + " ]の実行中に中断されています。"))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("\r\n更新ジャーナルの最終記録: ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("\r\nデータベースの最終更新: ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("\r\n更新前のバックアップ: [ " + backup + " ]")) << refusal.toStdString();
    EXPECT_TRUE(host.events.contains("error: " + refusal.mid(7))) << "a red entry";
    EXPECT_FALSE(host.events.contains("busy: データベースバックアップ中"));
    EXPECT_EQ(digest(db), before) << "the database file is as the run found it";
    EXPECT_EQ(testsupport::readFile(journal), journalBefore);
    EXPECT_EQ(digest(backup), original);
    if (GetParam().since == Since::AnotherProgramEnteredARow) {
        EXPECT_TRUE(refusal.contains("その後、データベース[ " + db + " ]に他のプログラムが接続しています。"))
            << refusal.toStdString();
        // Read through the server, which the run started again.
        EXPECT_EQ(testsupport::column(remote, "select NAME from CUSTOMER order by ID"),
                  (std::vector<std::string>{"keep me", "entered since"}));
        EXPECT_EQ(first(remote, "select VERSION from TBL_VERSION"), "ML00861");
    } else {
        EXPECT_TRUE(refusal.contains("中断された更新が使っていたデータベースではありません")) << refusal.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    InItsSecondScript, KilledUpdate,
    ::testing::Values(KilledCase{"server_restarted_with_nobody_attaching", Since::ServerRestartedNobodyAttached},
                      KilledCase{"another_program_entered_a_row", Since::AnotherProgramEnteredARow},
                      KilledCase{"database_replaced_by_a_file_of_the_same_size", Since::ReplacedByAFileOfTheSameSize}),
    [](const auto& info) { return std::string(info.param.name); });
