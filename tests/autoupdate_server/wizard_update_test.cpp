// Automatic updates end to end: the update wizard drives the hidden
// maintenance window against a real Firebird server, which it stops and
// starts.  Each test has an installation of its own.

#include "DemoInstall.h"
#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "autoupdate/Auto.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
#include "core/platform/process.h"
#include "core/console/dbbackup.h"
#include "testdata.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <thread>

using testsupport::DemoInstall;

namespace {

// The second field of the line SetUp gives to writeUpdateList names the same file with a leading
// backslash, so the two have to change together.
const QString kList = QStringLiteral("SCRIPT\\BRELLIC\\ScriptList.txt");

// Builds a script that leaves two traces: a row in T_APPLIED telling that it ran, and, as its last
// statement, the new version. An extra statement goes between them, so a failing one is reached
// after the insert and before the version changes.
QStringList versionScript(int version, const QString& extra = {}) {
    // The number is padded to five digits, so 861 gives ML00861, the form in which TBL_VERSION
    // holds the version.
    QStringList lines = {QStringLiteral("/* ML%1 */").arg(version, 5, 10, QChar('0')),
                         QStringLiteral("INSERT INTO T_APPLIED VALUES ('ML%1');").arg(version, 5, 10, QChar('0'))};
    if (!extra.isEmpty()) lines << extra;
    lines << QStringLiteral("UPDATE TBL_VERSION SET VERSION = 'ML%1';").arg(version, 5, 10, QChar('0'));
    return lines;
}

// The windows of an automatic update run; the update is started with run().
class WizardUpdate : public ::testing::Test {
protected:
    DemoInstall demo;
    // Taken while the fixture is constructed, before SetUp changes the folder, so that TearDown
    // can return to it.
    QString oldCurrent = QDir::currentPath();
    // Has to stand before installed, which is built from it and is destroyed before it.
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    QStringList started;  // processes the wizard started
    QStringList modals;   // modal windows, in order
    // The detail text of each frmMessage dialog; it stays empty when a run shows no such dialog.
    QStringList messageDetails;

    // The database as the update backed it up.
    QByteArray backupBytes() const {
        return testsupport::readFile(steps::backupFolder(demo.database()) + "br_bk01.gdb");
    }

    void SetUp() override {
        QDir::setCurrent(demo.root());
        platform::setProcessStarterForTesting([this](const QString& program, const QStringList& args) {
            started << program + " " + args.join(' ');
            return true;
        });
        demo.createDatabase(
            "TBL_VERSION", "ML00860",
            {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))", "CREATE TABLE CUSTOMER (ID INTEGER, NAME VARCHAR(40))",
             "INSERT INTO CUSTOMER VALUES (1, 'keep me')"});
        demo.writeUpdateList(
            {QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION")});
    }
    void TearDown() override {
        platform::setProcessStarterForTesting({});
        QDir::setCurrent(oldCurrent);
    }

    // Presses "更新開始" and waits for the run to end; returns the log's
    // entries without their time stamps.
    QStringList run() {
        TfrmLogForm log;
        TfrmAnime anime;
        TfrmSwapMain copyTool(log);
        TfrmMain main(log, anime, copyTool);
        main.SetLayoutFlag(true);
        TfrmAuto wizard(main);
        wizard.show();
        ModalCloser closer;
        closer.onShown([&](QWidget* w) {
            modals << w->objectName();
            if (w->objectName() == "frmMessage")
                messageDetails << w->findChild<QObject*>("memDetailMsg")->property("plainText").toString();
        });
        wizard.btnUpdate->click();
        EXPECT_FALSE(wizard.isVisible()) << "the wizard closes at the end";
        return testsupport::logTexts(log);
    }
};

}  // namespace

TEST_F(WizardUpdate, BringsADatabaseSeveralVersionsBehindUpToDate) {
    // With the database at ML00860, scripts 859 and 860 must be passed over, although 860 stands
    // after 862 in the list. That leaves 861, 862 and 863.
    demo.writeText(kList, {"ML00860", "ML00859.sql", "ML00861.sql", "ML00862.sql", "ML00860.sql", "ML00863.sql"});
    // The scripts to be skipped exist as well, so their absence from T_APPLIED comes from the
    // version comparison and not from a missing file.
    for (int v : {859, 860, 861, 862, 863})
        demo.writeScript(QStringLiteral("SCRIPT\\BRELLIC\\ML%1.sql").arg(v, 5, 10, QChar('0')), versionScript(v));

    const QStringList log = run();
    EXPECT_EQ(demo.query("select NAME from T_APPLIED"), (std::vector<std::string>{"ML00861", "ML00862", "ML00863"}));
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00863"});

    const QString folder = demo.programFolder() + "/SCRIPT/BRELLIC/";
    // The whole log is compared, order included: the backup lies between stopping and starting the
    // server, and the scripts follow the start. Any added or reworded entry has to be entered here
    // too.
    const QStringList expected = {
        "ＤＢサービスを停止します。",
        "▼バックアップ開始します。",
        "[ " + demo.root() + "/backup_br/ ]が存在しませんでした。作成しました。",
        "[ " + demo.root() + "/backup_br/br_bk01.gdb ]作成しました。",
        "▲バックアップ完了しました。",
        "ＤＢサービスを開始します。",
        "▼スクリプト実行を開始します。",
        "ＤＢ[ 127.0.0.1:" + demo.database() + " ]の設定。",
        "ＤＢ[ 127.0.0.1:" + demo.database() + " ]の接続。",
        "ＤＢ[ 127.0.0.1:" + demo.database() + " ]のトランザクション開始。",
        "Brellicのマスタアップデート処理開始。",
        "[ " + folder + "ScriptList.txt ]中のスクリプトを実行します。（127.0.0.1:" + demo.database() + "）",
        "[ " + folder + "ScriptList.txt ]の読込。",
        "[ " + folder + "ML00861.sql ]を実行。",
        "[ " + folder + "ML00862.sql ]を実行。",
        "[ " + folder + "ML00863.sql ]を実行。",
        "▲スクリプト実行が正常に終了しました。",
        "▲更新が正常に終了しました。"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(prompt.boxTexts().size(), 1) << "only the start-up notice";
    EXPECT_EQ(modals, QStringList{"frmLogForm"});
    // The log reports a stop and a start, but just the start goes through the process starter.
    EXPECT_EQ(started, QStringList{"service firebird3.0 start"});
    EXPECT_TRUE(QFile::exists("corvel_ansa.Log"));
}

TEST_F(WizardUpdate, AScriptFailingPartWayPutsTheBackupBack) {
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql", "ML00863.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", versionScript(862, "INSERT INTO NO_SUCH_TABLE VALUES (1);"));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863));

    const QStringList log = run();
    EXPECT_EQ(demo.databaseBytes(), backupBytes()) << "byte for byte the backup";
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00860"});
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty()) << "ML00861 was committed, and taken back";
    EXPECT_EQ(demo.query("select NAME from CUSTOMER"), std::vector<std::string>{"keep me"});

    const QString script2 = demo.programFolder() + "/SCRIPT/BRELLIC/ML00862.sql";
    const qsizetype failedAt = log.indexOf("▲スクリプト実行に失敗しました。 - " + script2);
    ASSERT_GE(failedAt, 0) << log.join('\n').toStdString();
    const qsizetype at = log.indexOf("At line 3 in file " + script2, failedAt);
    ASSERT_GT(at, failedAt) << log.join('\n').toStdString();
    EXPECT_TRUE(log.mid(failedAt, at - failedAt).contains("Statement: INSERT INTO NO_SUCH_TABLE VALUES (1)"))
        << "the cause is in the log";
    EXPECT_EQ(log.mid(at),
              (QStringList{"At line 3 in file " + script2, "ＤＢサービスを停止します。", "▼ＤＢの復元を開始します。",
                           "▲ＤＢの復元に成功しました。", "ＤＢサービスを開始します。",
                           "▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。"}));
    EXPECT_EQ(modals, (QStringList{"frmMessage", "frmLogForm"})) << "the engine's dialog, then the log";
    ASSERT_EQ(messageDetails.size(), 1);
    EXPECT_TRUE(
        messageDetails[0].endsWith("Statement: INSERT INTO NO_SUCH_TABLE VALUES (1)\nAt line 3 in file " + script2))
        << messageDetails[0].toStdString();
    EXPECT_EQ(prompt.boxTexts().mid(1),
              QStringList{"▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。"});
    EXPECT_EQ(started, QStringList{"service firebird3.0 start"});
}

TEST_F(WizardUpdate, AFailedBackupRunsNoScript) {
    demo.writeText(kList, {"ML00860", "ML00861.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    // A file where the backup folder should be: the copy cannot be made.
    QFile blocker(demo.root() + "/backup_br");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QStringList log = run();
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty());
    EXPECT_EQ(log.filter("スクリプト").size(), 0) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("ＤＢサービスを開始します。"));
    EXPECT_EQ(log.last(), "▲エラーが発生したため、更新を中止します。");
    // The reason after the dash is left open, as its wording is not part of the rule; there must
    // be one, though.
    const qsizetype failed = log.indexOf(QRegularExpression("^▲バックアップに失敗しました。 - .+"));
    // An index of -1 would pass the order check below without proving anything.
    ASSERT_GE(failed, 0);
    EXPECT_LT(failed, log.indexOf("ＤＢサービスを開始します。"));
    EXPECT_EQ(prompt.boxTexts().last(), "▲エラーが発生したため、更新を中止します。");
    EXPECT_EQ(prompt.boxes().back().owner, "frmMain") << "owned by the maintenance window";
    EXPECT_EQ(started, QStringList{"service firebird3.0 start"}) << "the server start is still attempted";
}

TEST_F(WizardUpdate, TheRestoreTakesBackTheFirstProductTooWhenTheSecondFails) {
    fbtest::execute(demo.remote(),
                    {"CREATE TABLE TBL_VERSION_B (VER VARCHAR(10))", "INSERT INTO TBL_VERSION_B VALUES ('ML00100')"});
    demo.writeUpdateList(
        {QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"),
         QStringLiteral("\"Second Product\",\\SCRIPT\\B\\List.txt,\\SCRIPT\\B\\,TBL_VERSION_B,VER")});
    demo.writeText(kList, {"ML00860", "ML00861.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeText("SCRIPT\\B\\List.txt", {"ML00100", "ML00101.sql"});
    demo.writeScript("SCRIPT\\B\\ML00101.sql",
                     {"UPDATE TBL_VERSION_B SET VER = 'ML00101';", "SELECT 1/0 FROM RDB$DATABASE;"});

    const QStringList log = run();
    EXPECT_EQ(log.filter("Brellicのマスタアップデート処理開始。").size(), 2);
    EXPECT_EQ(demo.databaseBytes(), backupBytes());
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty()) << "the first product's committed script is undone";
    EXPECT_EQ(demo.query("select VER from TBL_VERSION_B"), std::vector<std::string>{"ML00100"});
    EXPECT_EQ(log.last(), "▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");
}

TEST_F(WizardUpdate, TheServerKilledDuringAScript) {
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql",
                     {"CREATE TABLE BIG (N INTEGER);", "COMMIT;", "SET TERM ^ ;",
                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000000) DO BEGIN "
                      "INSERT INTO BIG VALUES (:I); I = I + 1; END END^",
                      "SET TERM ; ^", "UPDATE TBL_VERSION SET VERSION = 'ML00862';"});

    // Kill the server process (not the guardian) while ML00862 runs.
    std::atomic<bool> stop{false};
    std::thread killer([&] {
        for (int i = 0; i < 600 && !stop; ++i) {
            QFile debug(demo.root() + "/DEBUG.SQL");
            if (debug.open(QIODevice::ReadOnly) && debug.readAll().contains("EXECUTE BLOCK")) {
                platform::sleepMs(1500);
                std::system("pkill -KILL -x firebird");
                return;
            }
            platform::sleepMs(100);
        }
    });
    const QStringList log = run();
    stop = true;
    killer.join();

    ASSERT_EQ(messageDetails.size(), 1);
    EXPECT_TRUE(messageDetails[0].startsWith("Error reading data from the connection."))
        << "the kill, not the script, ended the run: " << messageDetails[0].toStdString();
    EXPECT_EQ(demo.databaseBytes(), backupBytes()) << "the restore put the database back";
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00860"});
    EXPECT_EQ(demo.query("select NAME from CUSTOMER"), std::vector<std::string>{"keep me"}) << "nothing is lost";
    EXPECT_EQ(log.last(), "▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");
}
