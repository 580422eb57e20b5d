// corvel_ansa_update as a support person runs it over SSH: the automatic
// update against a real Firebird server, whose service it really stops and
// starts.  Each test has an installation of its own.

#include "DemoInstall.h"
#include "UpdateProgram.h"
#include "core/config/conffile.h"
#include "core/platform/cp932.h"
#include "core/console/dbbackup.h"
#include "core/ibx/ibx.h"
#include "core/ibx/login.h"
#include "core/update/updatejournal.h"
#include "testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

using testsupport::busyBlock;
using testsupport::DemoInstall;
using testsupport::UpdateProgram;
using testsupport::UpdateRun;
using testsupport::versionScript;

namespace {

const QString kList = QStringLiteral("SCRIPT\\BRELLIC\\ScriptList.txt");
const QString kNotice = QStringLiteral("Brellicが起動していないことを確認し、起動されていれば　　　");
const QString kPutBack =
    QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");

class HeadlessUpdate : public ::testing::Test {
protected:
    DemoInstall demo;
    UpdateProgram program{demo};
    QString db = demo.database();
    QString journal = steps::UpdateJournalPath(db);
    QString folder = demo.programFolder() + "/SCRIPT/BRELLIC/";

    void SetUp() override {
        demo.createDatabase(
            "TBL_VERSION", "ML00860",
            {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))", "CREATE TABLE CUSTOMER (ID INTEGER, NAME VARCHAR(40))",
             "INSERT INTO CUSTOMER VALUES (1, 'keep me')"});
        demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
        demo.writeText("画面表示内容.txt", {"更新の前にバックアップを取ります。", "お待ちください。"});
    }
    std::string version() const { return demo.query("select VERSION from TBL_VERSION").at(0); }
    // The database as the update backed it up.
    QByteArray backupBytes() const { return testsupport::readFile(steps::backupFolder(db) + "br_bk01.gdb"); }
    // The log file of a run, decoded.
    QStringList logFile() const {
        const QByteArray bytes = testsupport::readFile(program.work() + "/corvel_ansa.Log");
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = platform::fromCp932(bytes.toStdString()).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
};

}  // namespace

TEST_F(HeadlessUpdate, UpdatesAsTheWizardDoes) {
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", versionScript(862));

    // Installed in the program folder, it finds the installation by itself.
    const UpdateRun r = program.runInstalled();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(version(), "ML00862");
    EXPECT_EQ(demo.query("select NAME from T_APPLIED order by NAME"), (std::vector<std::string>{"ML00861", "ML00862"}));
    EXPECT_FALSE(steps::UpdateJournalExists(journal));

    // The notice and the screen text first, then the wizard's entries, then
    // the result; nothing else, and no colour into a pipe.
    const QStringList out = r.out.split(u'\n');
    EXPECT_EQ(out.mid(0, 6), (QStringList{kNotice, "「終了」させてから、処理を開始してください。", "",
                                          "更新の前にバックアップを取ります。", "お待ちください。", ""}));
    const QStringList expected = {
        "ＤＢサービスを停止します。",
        "▼バックアップ開始します。",
        "[ " + demo.root() + "/backup_br/ ]が存在しませんでした。作成しました。",
        "[ " + demo.root() + "/backup_br/br_bk01.gdb ]作成しました。",
        "▲バックアップ完了しました。",
        "ＤＢサービスを開始します。",
        "▼スクリプト実行を開始します。",
        "ＤＢ[ 127.0.0.1:" + db + " ]の設定。",
        "ＤＢ[ 127.0.0.1:" + db + " ]の接続。",
        "ＤＢ[ 127.0.0.1:" + db + " ]のトランザクション開始。",
        "Brellicのマスタアップデート処理開始。",
        "[ " + folder + "ScriptList.txt ]中のスクリプトを実行します。（127.0.0.1:" + db + "）",
        "[ " + folder + "ScriptList.txt ]の読込。",
        "[ " + folder + "ML00861.sql ]を実行。",
        "[ " + folder + "ML00862.sql ]を実行。",
        "▲スクリプト実行が正常に終了しました。",
        "▲更新が正常に終了しました。"};
    EXPECT_EQ(r.entries(), expected);
    EXPECT_EQ(out.mid(6 + expected.size()),
              (QStringList{
                  "corvel_ansa_update: the update ended normally (log: " + program.work() + "/corvel_ansa.Log)", ""}));
    EXPECT_FALSE(r.out.contains("\x1b[")) << "no terminal codes into a pipe";
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // The log file holds the same entries, time stamps and all, in code page 932.
    EXPECT_EQ(logFile(), r.entryLines());
}

TEST_F(HeadlessUpdate, AFailingScriptIsPutBack) {
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", versionScript(862, {"INSERT INTO NO_SUCH_TABLE VALUES (1);"}));
    // The path-file layout, and the database picked as with the wizard's
    // file button: kept in the configuration file before the update.
    const QString pathFile = demo.programFolder() + "/corvel_ansaPath.xml";
    config::writeDbName(pathFile, demo.root() + "/other/orvane.gdb");

    const UpdateRun r = program.run({"--database", db, "XML"});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(config::readDbName(pathFile), db);
    EXPECT_EQ(demo.databaseBytes(), backupBytes()) << "byte for byte the backup";
    EXPECT_EQ(version(), "ML00860");
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty()) << "ML00861 was committed, and taken back";
    EXPECT_FALSE(steps::UpdateJournalExists(journal));

    // The engine's error dialog as an error, then the run goes on as after its OK.
    const QString script = folder + "ML00862.sql";
    EXPECT_TRUE(r.err.contains("Statement: INSERT INTO NO_SUCH_TABLE VALUES (1)\nAt line 2 in file " + script))
        << r.err.toStdString();
    const QStringList entries = r.entries();
    const qsizetype failed = entries.indexOf("▲スクリプト実行に失敗しました。 - " + script);
    ASSERT_GE(failed, 0) << r.out.toStdString();
    const qsizetype at = entries.indexOf("At line 2 in file " + script, failed);
    ASSERT_GT(at, failed) << r.out.toStdString();
    EXPECT_TRUE(entries.mid(failed, at - failed).contains("Statement: INSERT INTO NO_SUCH_TABLE VALUES (1)"))
        << "the cause is in the log";
    EXPECT_EQ(entries.mid(at),
              (QStringList{"At line 2 in file " + script, "ＤＢサービスを停止します。", "▼ＤＢの復元を開始します。",
                           "▲ＤＢの復元に成功しました。", "ＤＢサービスを開始します。", kPutBack}));
    EXPECT_TRUE(
        r.out.endsWith("corvel_ansa_update: the update failed; the database was put back as it was before the "
                       "update (log: " +
                       program.work() + "/corvel_ansa.Log)\n"))
        << r.out.toStdString();
    EXPECT_EQ(logFile(), r.entryLines());
}

// Refused before anything changes: no service stopped, nothing written.
struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; whatever a case needs comes
    // through demo and args.
    void (*prepare)(DemoInstall& demo, QStringList& args);
    const char* says;  // on standard error, or in the log's red entry
};

class HeadlessRefusal : public HeadlessUpdate, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HeadlessRefusal, ChangesNothing) {
    demo.writeText(kList, {"ML00860", "ML00861.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    QStringList args;
    GetParam().prepare(demo, args);
    const QByteArray before = demo.databaseBytes();
    const QByteArray journalBefore = testsupport::readFile(journal);

    const UpdateRun r = program.run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().says)) ||
                r.out.contains(QString::fromUtf8(GetParam().says)))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(kNotice)) << "the notice is shown first in any case";
    EXPECT_FALSE(r.out.contains("ＤＢサービスを停止します。")) << r.out.toStdString();
    EXPECT_EQ(demo.databaseBytes(), before);
    EXPECT_EQ(testsupport::readFile(journal), journalBefore);
    EXPECT_EQ(version(), "ML00860");
}

INSTANTIATE_TEST_SUITE_P(
    Headless, HeadlessRefusal,
    ::testing::Values(
        RefusalCase{"no_configuration_file",
                    [](DemoInstall& demo, QStringList&) { QFile::remove(demo.root() + "/product/conf/CONF.xml"); },
                    "Brellicが正常にインストールされていません。プログラムを終了します。"},
        RefusalCase{"no_such_database",
                    [](DemoInstall& demo, QStringList& args) { args << "--database" << demo.root() + "/none.gdb"; },
                    "none.gdb ]が存在しません。"},
        RefusalCase{"a_journal_whose_backup_has_changed",
                    [](DemoInstall& demo, QStringList&) {
                        // An earlier update was cut off; its backup has been
                        // replaced since by another file.
                        const QString backup = steps::backupFolder(demo.database()) + "br_bk01.gdb";
                        ASSERT_TRUE(testsupport::writeFile(backup, QByteArray(8192, 'b')));
                        const auto described = steps::DescribeBackup(backup);
                        ASSERT_TRUE(described);
                        ASSERT_TRUE(steps::WriteUpdateJournal(steps::UpdateJournalPath(demo.database()), *described));
                        ASSERT_TRUE(testsupport::writeFile(backup, QByteArray(8192, 'c')));
                    },
                    "]の内容が更新ジャーナルの記録と異なっています。"}),
    [](const auto& info) { return std::string(info.param.name); });

// An update cut off in its second script, found by the next one.  With
// nobody attached since, its backup goes back and the update ends fully
// updated.  With work done since, the update refuses to put the old backup
// back over that work; told to, it puts it back, saying so.
struct InterruptedCase {
    const char* name;
    bool workSince;
};

class HeadlessRecovery : public HeadlessUpdate, public ::testing::WithParamInterface<InterruptedCase> {
protected:
    // What an update killed in its second script leaves: its backup and
    // journal, and the database with the first script's work.  The journal's
    // last entry is the update's own attachment's, just before the second.
    void leaveAnInterruptedUpdate() {
        const QString backup = steps::backupFolder(db) + "br_bk01.gdb";
        ASSERT_TRUE(QDir().mkpath(steps::backupFolder(db)));
        ASSERT_TRUE(QFile::copy(db, backup));  // nothing is attached
        std::optional<steps::UpdateJournal> left = steps::DescribeBackup(backup);
        ASSERT_TRUE(left);
        left->atBackup = steps::PositionOfFile(backup);
        ASSERT_TRUE(left->atBackup);
        fbtest::execute(demo.remote(),
                        {"INSERT INTO T_APPLIED VALUES ('ML00861')", "UPDATE TBL_VERSION SET VERSION = 'ML00861'"});
        ibx::TIBDatabase update;
        update.SetDatabaseName(demo.remote());
        update.Params() = ibx::loginParams();
        update.Open();
        ibx::TIBDatabaseInfo info;
        info.SetDatabase(&update);
        const ibx::TIBDatabaseInfo::Counters at = info.Position();
        left->run = steps::RunEntry{
            folder + "ML00862.sql",
            {at.created, static_cast<std::uint64_t>(at.attachmentId), static_cast<std::uint64_t>(at.nextTransaction)},
            {}};
        ASSERT_TRUE(steps::WriteUpdateJournal(journal, *left));
        update.Close();
    }
    std::vector<std::string> applied() const { return demo.query("select NAME from T_APPLIED order by NAME"); }
    std::vector<std::string> customers() const { return demo.query("select NAME from CUSTOMER order by ID"); }
};

TEST_P(HeadlessRecovery, PutsTheBackupBackOnlyOverNobodysWork) {
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", versionScript(862));
    ASSERT_NO_FATAL_FAILURE(leaveAnInterruptedUpdate());
    const QString putBack = "▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ ";
    UpdateRun r;
    if (GetParam().workSince) {
        fbtest::execute(demo.remote(), {"INSERT INTO CUSTOMER VALUES (2, 'entered since')"});
        r = program.run();
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(
            r.out.contains("▲前回の更新は、スクリプト[ " + folder + "ML00862.sql ]の実行中に中断されています。"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("その後、データベース[ " + db + " ]に他のプログラムが接続しています。"));
        EXPECT_FALSE(r.out.contains(putBack));
        EXPECT_TRUE(r.out.endsWith("corvel_ansa_update: the update was refused before anything changed (log: " +
                                   program.work() + "/corvel_ansa.Log)\n"))
            << r.out.toStdString();
        EXPECT_EQ(logFile(), r.entryLines());
        EXPECT_EQ(customers(), (std::vector<std::string>{"keep me", "entered since"}))
            << "the service runs again, and the work is there";
        EXPECT_EQ(applied(), std::vector<std::string>{"ML00861"});
        EXPECT_TRUE(steps::UpdateJournalExists(journal));

        r = program.run({"--put-back-interrupted"});
        EXPECT_TRUE(r.out.contains(
            QRegularExpression("▲指定により、前回の更新が中断されたあとデータベース\\[ .+ \\]で行われた作業")))
            << r.out.toStdString();
    } else {
        r = program.run();
    }
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(putBack)) << r.out.toStdString();
    EXPECT_EQ(logFile(), r.entryLines());
    EXPECT_EQ(version(), "ML00862");
    EXPECT_EQ(applied(), (std::vector<std::string>{"ML00861", "ML00862"}))
        << "ML00861 once: the backup went back first";
    EXPECT_EQ(customers(), std::vector<std::string>{"keep me"});
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
}

INSTANTIATE_TEST_SUITE_P(Headless, HeadlessRecovery,
                         ::testing::Values(InterruptedCase{"nobody_attached_since", false},
                                           InterruptedCase{"work_done_since", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGINT or SIGTERM: the update stops where it safely can, and the database
// is as it was before the update.
enum class At { TheWaitForTheService, AScript };

struct InterruptCase {
    const char* name;
    int signal;
    At at;
};

class HeadlessInterrupt : public HeadlessUpdate, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(HeadlessInterrupt, LeavesTheDatabaseAsItWas) {
    const InterruptCase& c = GetParam();
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", versionScript(862, busyBlock(3000)));

    QProcess p;
    program.start(p, {});
    QString out;
    const QString when =
        c.at == At::AScript ? "[ " + folder + "ML00862.sql ]を実行。" : QString("ＤＢサービスを開始します。");
    ASSERT_TRUE(UpdateProgram::waitForOutput(p, out, when)) << out.toStdString();
    if (c.at == At::AScript) QThread::msleep(500);  // inside the block
    ::kill(static_cast<pid_t>(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    UpdateRun r = UpdateProgram::finished(p);
    r.out.prepend(out);

    EXPECT_EQ(r.exitCode, 130) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("received: stopping where the update can stop safely")) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("corvel_ansa_update: interrupted; the database is as it was before the update (log: " +
                               program.work() + "/corvel_ansa.Log)\n"))
        << r.out.toStdString();
    if (c.at == At::AScript) {
        EXPECT_EQ(demo.databaseBytes(), backupBytes()) << "byte for byte the backup";
    }
    EXPECT_EQ(version(), "ML00860");
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty());
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
    const QStringList entries = r.entries();
    if (c.at == At::AScript) {
        // The block ran to its end; the next statement was not run, and the
        // committed ML00861 was taken back with the rest.
        EXPECT_TRUE(
            entries.contains("▲中断の指示を受けたため、スクリプト実行を中止しました。 - " + folder + "ML00862.sql"))
            << r.out.toStdString();
        EXPECT_TRUE(entries.contains(folder + "ML00862.sql の 5 行目の文の前で中止しました。")) << r.out.toStdString();
        EXPECT_EQ(entries.last(), kPutBack);
    } else {
        EXPECT_TRUE(entries.contains("▲中断の指示を受けたため、スクリプトを実行せずに更新を中止します。"))
            << r.out.toStdString();
        EXPECT_FALSE(entries.contains("▼スクリプト実行を開始します。"));
    }
    EXPECT_EQ(logFile(), r.entryLines());
}

INSTANTIATE_TEST_SUITE_P(Headless, HeadlessInterrupt,
                         ::testing::Values(InterruptCase{"sigterm_while_waiting_for_the_service", SIGTERM,
                                                         At::TheWaitForTheService},
                                           InterruptCase{"sigint_in_a_script", SIGINT, At::AScript}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two updates of one database started close together: the second is
// refused at once, changes nothing and does not take the first one's live
// journal for an interrupted update; the first ends normally.
TEST_F(HeadlessUpdate, ASecondUpdateOfTheSameDatabaseIsRefusedWhileTheFirstRuns) {
    demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861, busyBlock(3000)));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", versionScript(862));

    QProcess first;
    program.start(first, {});
    QString firstOut;
    // The second starts once the first is past its service stop and backup.
    ASSERT_TRUE(UpdateProgram::waitForOutput(first, firstOut, "を実行。")) << firstOut.toStdString();
    ASSERT_TRUE(steps::UpdateJournalExists(journal));
    const UpdateRun second = program.run();
    EXPECT_EQ(second.exitCode, 2) << second.out.toStdString() << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("ほかの更新（プロセス ID " + QString::number(first.processId()) + "）が処理中です"))
        << second.out.toStdString();
    EXPECT_FALSE(second.out.contains("ＤＢサービスを停止します。")) << "the second stopped nothing";

    ASSERT_TRUE(first.waitForFinished(150000));
    const UpdateRun r = UpdateProgram::finished(first);
    EXPECT_EQ(r.exitCode, 0) << (firstOut + r.out).toStdString() << r.err.toStdString();
    EXPECT_EQ(version(), "ML00862");
    EXPECT_EQ(demo.query("select NAME from T_APPLIED order by NAME"), (std::vector<std::string>{"ML00861", "ML00862"}));
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
    EXPECT_FALSE(QFile::exists(db + ".update-lock"));
}

// Nothing pending: the service is not stopped (the server's process is the
// same), nothing is backed up, and the log says so.
TEST_F(HeadlessUpdate, NothingPendingStopsNothing) {
    demo.writeText(kList, {"ML00860", "ML00860.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00860.sql", versionScript(860));
    const auto serverPid = [&] {
        return demo.query("select MON$SERVER_PID from MON$ATTACHMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION")
            .at(0);
    };
    const std::string before = serverPid();
    const UpdateRun r = program.run();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.entries(),
              (QStringList{"更新が必要なスクリプトはありません。ＤＢサービスの停止とバックアップは行いません。",
                           "▲更新が正常に終了しました。"}))
        << r.out.toStdString();
    EXPECT_EQ(serverPid(), before);
    EXPECT_FALSE(QFileInfo::exists(steps::backupFolder(db)));
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
}
