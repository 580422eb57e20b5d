// The automatic update sequence as a core operation: the service stopped,
// the backup, its journal, the recovery of an interrupted update; no
// window, a host that records what it reports, real databases through the
// server, the database service scripted.

#include "BackupLockCase.h"
#include "UpdateRunCase.h"
#include "core/ibx/ibx.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/process.h"
#include "core/service/servicemanager.h"
#include "core/update/autoupdate.h"
#include "core/console/dbrestore.h"
#include "core/console/maintenance.h"
#include "core/update/updatejournal.h"
#include "core/update/wizardpaths.h"
#include "core/console/updatelock.h"
#include "support/fbtest.h"
#include "testdata.h"
#include "expect_error.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <functional>
#include <optional>

using testsupport::DemoInstall;

namespace {

using testsupport::RecordingMaintenanceHost;

using testsupport::kRecord;
using testsupport::kRestored;

class MaintenanceCore : public testsupport::MaintenanceCase {};

}  // namespace

class AutoUpdateSequence : public MaintenanceCore {
protected:
    QStringList started;
    void SetUp() override {
        MaintenanceCore::SetUp();
        platform::setProcessStarterForTesting([this](const QString& program, const QStringList& args) {
            started << program + " " + args.join(' ');
            return true;
        });
    }
    void TearDown() override {
        platform::setProcessStarterForTesting({});
        MaintenanceCore::TearDown();
    }
    steps::AutoUpdateInput autoInput() const {
        return {demo.database(), "127.0.0.1:" + demo.database(), demo.programFolder() + "/差分Orvaneシリーズ.txt",
                demo.programFolder()};
    }
    // The events with the busy and step lines only, for the order.
    QStringList outline() const {
        static const QRegularExpression keep("^(clear|info: ＤＢ|busy: |end busy|abort: |script: |text: ▲|error: ▲)");
        return host.events.filter(keep);
    }
};

TEST_F(AutoUpdateSequence, StopBackupStartWaitScriptsServer) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Updated);
    EXPECT_EQ(outline(),
              (QStringList{"clear", "busy: 更新内容の確認中", "end busy", "info: ＤＢサービスを停止します。",
                           "busy: データベースバックアップ中", "text: ▲バックアップ完了しました。", "end busy",
                           "info: ＤＢサービスを開始します。", "busy: ＤＢサービス開始待機中", "end busy",
                           "busy: スクリプト実行中", "script: ok", "text: ▲スクリプト実行が正常に終了しました。",
                           "text: ▲更新が正常に終了しました。", "end busy"}))
        << host.events.join('\n').toStdString();
    EXPECT_FALSE(host.events.contains("log shown")) << "unattended: the steps show no log";
    EXPECT_TRUE(maintenance.Unattended());
    EXPECT_EQ(applied(), std::vector<std::string>{"861"});
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started[0].contains("firebird3.0")) << started[0].toStdString();
}

TEST_F(AutoUpdateSequence, AFailedBackupRunsNoScript) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    steps::AutoUpdateInput in = autoInput();
    in.databasePath = demo.root() + "/missing.gdb";
    EXPECT_EQ(steps::AutoUpdate(maintenance, in), steps::AutoUpdateResult::Refused) << "nothing changed";
    EXPECT_TRUE(maintenance.ErrorFlag());
    EXPECT_EQ(host.aborts(), QStringList{"abort: ▲エラーが発生したため、更新を中止します。"});
    EXPECT_FALSE(host.events.contains("busy: スクリプト実行中"));
    EXPECT_TRUE(applied().empty());
    EXPECT_EQ(started.size(), 1) << "the server is started all the same";
}

namespace {

class LockedBeforeTheUpdate : public AutoUpdateSequence, public ::testing::WithParamInterface<testsupport::Lock> {
protected:
    void TearDown() override {
        testsupport::endLockIfAny(demo.database());
        AutoUpdateSequence::TearDown();
    }
};

}  // namespace

// A database in the server's backup lock, with a row the office committed
// during it: the update stops before the service is stopped, writes no
// backup and no journal, and says how the lock is ended.
TEST_P(LockedBeforeTheUpdate, IsRefusedBeforeTheServiceStops) {
    demo.createDatabase("TBL_VERSION", "ML00860", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00861.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", {"INSERT INTO T_APPLIED VALUES ('861');"});
    GetParam().begin(demo.database().toStdString());
    fbtest::execute(demo.remote(), {"INSERT INTO T_APPLIED VALUES ('office')"});
    const QByteArray before = demo.databaseBytes();

    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Refused);
    EXPECT_TRUE(maintenance.ErrorFlag());
    const QString report = "▲" + testsupport::lockText(demo.database(), demo.database() + ".delta") +
                           "\r\nＤＢサービスは停止せず、何も変更せずに更新を中止します。";
    EXPECT_EQ(outline(), (QStringList{"clear", "abort: " + report, "error: " + report}))
        << host.events.join('\n').toStdString();
    EXPECT_TRUE(scm.calls.isEmpty()) << scm.calls.join(' ').toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(demo.root() + "/backup_br")) << "no backup written";
    EXPECT_FALSE(steps::UpdateJournalExists(steps::UpdateJournalPath(demo.database())));
    EXPECT_EQ(demo.databaseBytes(), before);
    fbtest::nbackup("-N", demo.database().toStdString());
    EXPECT_EQ(applied(), std::vector<std::string>{"office"});
}

INSTANTIATE_TEST_SUITE_P(AutoUpdate, LockedBeforeTheUpdate,
                         ::testing::Values(testsupport::kNbackupLock, testsupport::kBeginBackup),
                         [](const auto& info) { return std::string(info.param.name); });

// A script of the update begins a backup lock and a later one fails: the
// backup goes back, the lock's delta goes with the database it belonged
// to, and the database opens in no lock with its content from before.
TEST_F(AutoUpdateSequence, AFailedUpdateWhoseScriptBeganABackupLeavesNoDelta) {
    prepare("ML00860", {"ML00860", "ML00861.sql", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql",
                     {"ALTER DATABASE BEGIN BACKUP;", "COMMIT;", "INSERT INTO T_APPLIED VALUES ('861');", "COMMIT;"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"INSERT INTO NOWHERE VALUES (1);"});
    const QString delta = demo.database() + ".delta";
    bool lockedBeforeTheFailure = false;
    int scripts = 0;
    host.onScriptStarting = [&] {
        if (++scripts == 2) lockedBeforeTheFailure = QFile::exists(delta);
    };

    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::PutBack);
    EXPECT_TRUE(lockedBeforeTheFailure) << "the first script began the lock";
    EXPECT_TRUE(host.events.contains(testsupport::deltaRemoved(demo.database(), delta)))
        << host.events.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(delta));
    const std::optional<ibx::DatabaseHeader> header = testsupport::headerOf(demo.database());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->backupState, ibx::BackupState::Normal);
    EXPECT_EQ(testsupport::readFile(maintenance.Backup().BackupFileName), demo.databaseBytes());
    EXPECT_TRUE(applied().empty());
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00860"});
    EXPECT_FALSE(steps::UpdateJournalExists(steps::UpdateJournalPath(demo.database())));
}

namespace {

QStringList versionScript(int version, const QStringList& extra = {}) {
    return QStringList{QStringLiteral("INSERT INTO T_APPLIED VALUES ('%1');").arg(version)} + extra +
           QStringList{QStringLiteral("UPDATE TBL_VERSION SET VERSION = 'ML00%1';").arg(version)};
}

// The journal of an update run: there while the scripts run, naming the
// run's backup and, before each script, the script and the run's own
// attachment; gone at the end unless the backup could not be put back.
struct JournalEnd {
    const char* name;
    std::function<void(DemoInstall&)> arrange;
    steps::AutoUpdateResult result;
    std::vector<std::string> applied;
    bool kept;
};

class UpdateJournalLife : public AutoUpdateSequence, public ::testing::WithParamInterface<JournalEnd> {};

}  // namespace

TEST_P(UpdateJournalLife, IsThereDuringTheScriptsAndGoesUnlessTheRestoreFailed) {
    const JournalEnd& c = GetParam();
    prepare("ML00860", {"ML00860", "ML00861.sql", "ML00862.sql"});
    c.arrange(demo);
    const QString journal = steps::UpdateJournalPath(demo.database());
    QList<steps::BackupMatch> atScripts;
    QList<steps::RunEntry> entries;
    std::optional<fbtest::OtherAttachment> other;
    host.onScriptStarting = [&] {
        // The backup is the database as it was copied, header and all.
        const std::optional<steps::DatabasePosition> atBackup =
            steps::PositionOfFile(maintenance.Backup().BackupFileName);
        ASSERT_TRUE(atBackup);
        QString problem;
        const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journal, problem);
        ASSERT_TRUE(read) << problem.toStdString();
        EXPECT_EQ(read->backupFile, maintenance.Backup().BackupFileName);
        EXPECT_EQ(read->atBackup, atBackup) << "the database's header as it was backed up";
        ASSERT_TRUE(read->run);
        ibx::TIBDatabaseInfo info;
        info.SetDatabase(&maintenance.Db().ibdMain);
        EXPECT_EQ(read->run->position.attachmentId, static_cast<std::uint64_t>(info.Position().attachmentId));
        EXPECT_EQ(read->run->position.created, atBackup->created);
        EXPECT_GE(read->run->position.nextTransaction, atBackup->nextTransaction);
        entries << *read->run;
        atScripts << steps::CheckBackup(*read);
        // The restore that follows a failure finds no backup, or finds the
        // database still attached by another program after the service stop.
        if (atScripts.size() == 2 && QString(c.name) == "restore_impossible") QFile::remove(read->backupFile);
        if (atScripts.size() == 1 && QString(c.name) == "restore_while_attached") {
            other.emplace(demo.remote());
            ASSERT_TRUE(other->attached()) << other->output().toStdString();
            service::setWaitBounds({500, 100});
        }
    };

    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), c.result);
    service::setWaitBounds({});
    EXPECT_EQ(host.events.contains("text: ▲更新が正常に終了しました。"), c.result == steps::AutoUpdateResult::Updated);
    const QString scripts = demo.programFolder() + "/SCRIPT/BRELLIC/";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].script, scripts + QStringLiteral("ML0086%1.sql").arg(i + 1));
        EXPECT_EQ(entries[i].position.attachmentId, entries[0].position.attachmentId) << "one attachment throughout";
        // Another program attached while the scripts ran is named.
        EXPECT_EQ(entries[i].others.size(), other && i > 0 ? 1 : 0);
    }
    EXPECT_EQ(applied(), c.applied);
    for (const steps::BackupMatch match : atScripts) EXPECT_EQ(match, steps::BackupMatch::Matches);
    EXPECT_EQ(QFile::exists(journal), c.kept);
    const QString keptEntry = "info: 更新ジャーナル[ " + journal +
                              " ]を残します。次回の更新は、データベースを更新前のバックアップ[ " +
                              maintenance.Backup().BackupFileName + " ]から戻してから行います。";
    EXPECT_EQ(host.events.contains(keptEntry), c.kept) << host.events.join('\n').toStdString();
    EXPECT_EQ(started.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    AutoUpdate, UpdateJournalLife,
    ::testing::Values(
        JournalEnd{"updated", [](DemoInstall&) {}, steps::AutoUpdateResult::Updated, {"861", "862"}, false},
        JournalEnd{
            "failed_and_put_back",
            [](DemoInstall& d) { d.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"INSERT INTO NOWHERE VALUES (1);"}); },
            steps::AutoUpdateResult::PutBack,
            {},
            false},
        JournalEnd{"stopped_before_connecting",
                   [](DemoInstall& d) { QFile::remove(d.programFolder() + "/差分Orvaneシリーズ.txt"); },
                   steps::AutoUpdateResult::Refused,
                   {},
                   false},
        JournalEnd{
            "restore_impossible",
            [](DemoInstall& d) { d.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"INSERT INTO NOWHERE VALUES (1);"}); },
            steps::AutoUpdateResult::NotPutBack,
            {"861"},
            true},
        JournalEnd{
            "restore_while_attached",
            [](DemoInstall& d) { d.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"INSERT INTO NOWHERE VALUES (1);"}); },
            steps::AutoUpdateResult::NotPutBack,
            {"861"},
            true}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Statements through the server on one attachment, each committed, as an
// update run would make them, after its journal entry for `script` has
// recorded that attachment.
void runAsTheUpdate(const DemoInstall& demo, const QString& journalPath, steps::UpdateJournal journal,
                    const QString& script, const std::vector<std::string>& statements) {
    ibx::TIBDatabase database;
    database.SetDatabaseName(demo.remote());
    database.Params() = ibx::loginParams();
    database.Open();
    ibx::TIBDatabaseInfo info;
    info.SetDatabase(&database);
    const ibx::TIBDatabaseInfo::Counters at = info.Position();
    journal.run = steps::RunEntry{
        script,
        {at.created, static_cast<std::uint64_t>(at.attachmentId), static_cast<std::uint64_t>(at.nextTransaction)},
        {}};
    ASSERT_TRUE(steps::WriteUpdateJournal(journalPath, journal));
    ibx::TIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    for (const std::string& sql : statements) {
        transaction.StartTransaction();
        ibx::TIBSQL statement;
        statement.SetDatabase(&database);
        statement.SetTransaction(&transaction);
        statement.SetSQLText(sql);
        statement.ExecQuery();
        transaction.Commit();
    }
    database.Close();
}

// An update cut off in its second script: the backup and journal it wrote,
// its first script and the committed start of its second in the database,
// all through the one attachment the journal names.
class LeftBehind : public AutoUpdateSequence {
protected:
    QString journal = steps::UpdateJournalPath(demo.database());
    QString backup;
    QString interruptedScript;
    QByteArray original;     // the database before the interrupted update
    QByteArray halfUpdated;  // and after it

    void SetUp() override {
        AutoUpdateSequence::SetUp();
        demo.createDatabase("TBL_VERSION", "ML00860", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00861.sql", "ML00862.sql", "ML00863.sql"});
        demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
        demo.writeScript(
            "SCRIPT\\BRELLIC\\ML00862.sql",
            versionScript(862, {"CREATE TABLE T_862 (N INTEGER);", "COMMIT;", "INSERT INTO T_862 VALUES (862);"}));
        demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863));
        original = demo.databaseBytes();
        interruptedScript = demo.programFolder() + "/SCRIPT/BRELLIC/ML00862.sql";

        steps::Maintenance interrupted{host};
        ASSERT_TRUE(interrupted.DBBackup(demo.database()));
        backup = interrupted.Backup().BackupFileName;
        std::optional<steps::UpdateJournal> described = steps::DescribeBackup(backup);
        ASSERT_TRUE(described);
        described->atBackup = steps::PositionOfFile(backup);
        ASSERT_TRUE(described->atBackup);
        runAsTheUpdate(demo, journal, *described, interruptedScript,
                       {"INSERT INTO T_APPLIED VALUES ('861')", "UPDATE TBL_VERSION SET VERSION = 'ML00861'",
                        "INSERT INTO T_APPLIED VALUES ('862')", "CREATE TABLE T_862 (N INTEGER)"});
        halfUpdated = demo.databaseBytes();
        ASSERT_NE(halfUpdated, original);
        host.events.clear();
    }
    void TearDown() override {
        platform::injectWriteFault(-1, 0);
        AutoUpdateSequence::TearDown();
    }
    QString putBack() const {
        return "error: ▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ " + backup +
               " ]から戻しました。";
    }
    // The refusal of a put-back that could take others' work with it: `why`
    // between what was cut off and what support can do.
    QString refusal(const QString& why, const QString& script) const {
        QString problem;
        const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journal, problem);
        const QDateTime written = read && read->written.isValid() ? read->written : QFileInfo(journal).lastModified();
        const auto shown = [](const QDateTime& t) { return t.toLocalTime().toString("yyyy/MM/dd HH:mm:ss"); };
        return (script.isEmpty() ? QString("▲前回の更新が中断されています（実行中のスクリプトは記録されていません）。")
                                 : "▲前回の更新は、スクリプト[ " + script + " ]の実行中に中断されています。") +
               "\r\n" + why + "\r\nその後の作業を失わないよう、データベースは戻さずに更新を中止します。" +
               "\r\n更新ジャーナルの最終記録: " + shown(written) +
               "\r\nデータベースの最終更新: " + shown(QFileInfo(demo.database()).lastModified()) +
               "\r\n更新前のバックアップ: [ " + backup +
               " ]\r\n担当者へご連絡ください。"
               "担当者は、ＤＢサービスを停止してバックアップを手作業でデータベースに戻すことができますが、"
               "更新ジャーナルの最終記録より後の作業は失われます。その作業を残すには、先にその作業を移してください。"
               "戻したあとは更新ジャーナル[ " +
               journal + " ]を削除してから、更新をやり直してください。";
    }
};

}  // namespace

// Nothing but the interrupted update attached since: the backup the journal
// names goes back first, with the service stopped once for both; the update
// then runs from the state before the interrupted one, and its own backup
// is that state again.
TEST_F(LeftBehind, ItsBackupIsPutBackAndTheUpdateRunsFromThere) {
    steps::Maintenance restarted{host};
    EXPECT_EQ(steps::AutoUpdate(restarted, autoInput()), steps::AutoUpdateResult::Updated);
    EXPECT_EQ(outline(), (QStringList{"clear",
                                      "busy: 更新前バックアップの確認中",
                                      "end busy",
                                      "info: ＤＢサービスを停止します。",
                                      "busy: データベースの確認中",
                                      "end busy",
                                      "busy: データベース復元中",
                                      putBack(),
                                      "end busy",
                                      "busy: データベースバックアップ中",
                                      "text: ▲バックアップ完了しました。",
                                      "end busy",
                                      "info: ＤＢサービスを開始します。",
                                      "busy: ＤＢサービス開始待機中",
                                      "end busy",
                                      "busy: スクリプト実行中",
                                      "script: ok",
                                      "script: ok",
                                      "script: ok",
                                      "text: ▲スクリプト実行が正常に終了しました。",
                                      "text: ▲更新が正常に終了しました。",
                                      "end busy"}))
        << host.events.join('\n').toStdString();
    EXPECT_FALSE(restarted.ErrorFlag());
    EXPECT_EQ(applied(), (std::vector<std::string>{"861", "862", "863"}));
    EXPECT_EQ(demo.query("select N from T_862"), std::vector<std::string>{"862"});
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00863"});
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(testsupport::readFile(backup), original) << "the backup is the state before both updates";
    EXPECT_EQ(scm.calls.count("Stop"), 1);
    EXPECT_LT(scm.calls.indexOf("Stop"), scm.calls.indexOf("Start"));
    EXPECT_EQ(started.size(), 1);
}

// A restore after a failed run that was cut off before its journal went:
// the database is the backup again, and the next update goes ahead.
TEST_F(LeftBehind, ABackupAlreadyBackGoesBackAgain) {
    ASSERT_TRUE(steps::CopyBackupOver(backup, demo.database()));
    steps::Maintenance restarted{host};
    EXPECT_EQ(steps::AutoUpdate(restarted, autoInput()), steps::AutoUpdateResult::Updated);
    EXPECT_TRUE(host.events.contains(putBack())) << host.events.join('\n').toStdString();
    EXPECT_EQ(applied(), (std::vector<std::string>{"861", "862", "863"}));
    EXPECT_FALSE(QFile::exists(journal));
}

// A put-back whose write fails leaves the database and the journal as they
// were; no backup and no script follow, and the service is started again.
TEST_F(LeftBehind, APutBackThatFailsStopsTheUpdateAndKeepsTheJournal) {
    const QByteArray journalBytes = testsupport::readFile(journal);
    platform::injectWriteFault(4096, EIO);
    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::NotPutBack);
    platform::injectWriteFault(-1, 0);
    EXPECT_TRUE(maintenance.ErrorFlag());
    EXPECT_EQ(host.aborts(),
              (QStringList{"abort: ▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ " + backup +
                               " ]から戻そうとしましたが、失敗しました。 - " + platform::errorText(EIO).trimmed() +
                               "\r\n更新を中止します。担当者へご連絡ください。",
                           "abort: ▲エラーが発生したため、更新を中止します。"}));
    EXPECT_FALSE(host.events.contains("busy: データベースバックアップ中"));
    EXPECT_FALSE(host.events.contains("busy: スクリプト実行中"));
    EXPECT_EQ(demo.databaseBytes(), halfUpdated);
    EXPECT_EQ(testsupport::readFile(journal), journalBytes);
    EXPECT_EQ(testsupport::readFile(backup), original);
    EXPECT_TRUE(scm.calls.contains("Stop") && scm.calls.contains("Start"));
    EXPECT_EQ(started.size(), 1);
}

namespace {

// What happened between the interrupted update and the next one, and why
// the next one therefore must not put the backup back.
struct SinceCase {
    const char* name;
    enum Arrange {
        OtherProgramWrote,
        AttachedThroughTheServer,
        OpenEmbeddedElsewhere,
        JournalOfTheFormatBefore,
        ReplacedByAnotherDatabase,
        NoDatabaseAnyMore
    } arrange;
    const char* why;  // %1 the database; empty: the database could not be held
};

class SinceTheInterruption : public LeftBehind, public ::testing::WithParamInterface<SinceCase> {};

}  // namespace

// Nothing changes: the database, the backup and the journal stay as they
// are, the red entry says what was cut off, when, and what support can do,
// and the service is started again for the office.
TEST_P(SinceTheInterruption, StopsTheUpdateWithNothingPutBack) {
    const SinceCase& c = GetParam();
    std::optional<fbtest::OtherAttachment> other;
    QString script = interruptedScript;
    switch (c.arrange) {
    case SinceCase::OtherProgramWrote:
        fbtest::execute(demo.remote(), {"INSERT INTO T_APPLIED VALUES ('user')"});
        break;
    case SinceCase::AttachedThroughTheServer:
    case SinceCase::OpenEmbeddedElsewhere:
        other.emplace(c.arrange == SinceCase::AttachedThroughTheServer ? demo.remote() : demo.database().toStdString());
        ASSERT_TRUE(other->attached()) << other->output().toStdString();
        service::setWaitBounds({500, 100});  // waited for, up to the bound
        break;
    case SinceCase::JournalOfTheFormatBefore: {
        QString problem;
        const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journal, problem);
        ASSERT_TRUE(read) << problem.toStdString();
        ASSERT_TRUE(testsupport::writeFile(
            journal, "corvel_ansa update journal 2\r\nbackup=backup_br/br_bk01.gdb\r\nsize=" +
                         QByteArray::number(read->size) + "\r\nxxh3_128=" + read->digest + "\r\n"));
        script.clear();
        break;
    }
    case SinceCase::ReplacedByAnotherDatabase:
    case SinceCase::NoDatabaseAnyMore: {
        // Written into the same file, as a copy over it would.
        QByteArray bytes;
        if (c.arrange == SinceCase::ReplacedByAnotherDatabase) {
            const std::string other = (demo.root() + "/other.gdb").toStdString();
            fbtest::createDatabase(other);
            bytes = testsupport::readFile(QString::fromStdString(other));
        } else {
            bytes = QByteArray(halfUpdated.size(), 'x');
        }
        QFile f(demo.database());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        break;
    }
    }
    const QByteArray before = demo.databaseBytes();
    const QByteArray journalBytes = testsupport::readFile(journal);
    const QString expected =
        QString(c.why).isEmpty()
            ? (script.isEmpty() ? QString()
                                : "▲前回の更新は、スクリプト[ " + script + " ]の実行中に中断されています。\r\n") +
                  "データベース[ " + demo.database() + " ]の状態を確かめられないため、更新を中止します。 - " +
                  platform::errorText(platform::kErrorFileInUse).trimmed() + "\r\n担当者へご連絡ください。"
            : refusal(QString::fromUtf8(c.why).arg(demo.database()), script);

    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Refused);
    service::setWaitBounds({});
    EXPECT_TRUE(maintenance.ErrorFlag());
    EXPECT_EQ(host.aborts(), (QStringList{"abort: " + expected, "abort: ▲エラーが発生したため、更新を中止します。"}))
        << host.events.join('\n').toStdString();
    EXPECT_FALSE(host.events.contains("busy: データベース復元中"));
    EXPECT_FALSE(host.events.contains("busy: データベースバックアップ中"));
    EXPECT_FALSE(host.events.contains("busy: スクリプト実行中"));
    EXPECT_EQ(demo.databaseBytes(), before);
    EXPECT_EQ(testsupport::readFile(journal), journalBytes);
    EXPECT_EQ(testsupport::readFile(backup), original);
    EXPECT_EQ(scm.calls.count("Stop"), 1);
    EXPECT_LT(scm.calls.indexOf("Stop"), scm.calls.indexOf("Start")) << "the service is started again";
    EXPECT_EQ(started.size(), 1) << "the office can go on working";
}

INSTANTIATE_TEST_SUITE_P(
    LeftBehind, SinceTheInterruption,
    ::testing::Values(
        SinceCase{"another_program_wrote", SinceCase::OtherProgramWrote,
                  "その後、データベース[ %1 ]に他のプログラムが接続しています。"},
        SinceCase{"attached_through_the_server_now", SinceCase::AttachedThroughTheServer, ""},
        SinceCase{"open_embedded_elsewhere_now", SinceCase::OpenEmbeddedElsewhere, ""},
        SinceCase{"journal_of_the_format_before", SinceCase::JournalOfTheFormatBefore,
                  "更新ジャーナルに、その後の作業の有無を確かめるための記録がありません。"},
        SinceCase{"replaced_by_another_database", SinceCase::ReplacedByAnotherDatabase,
                  "データベース[ %1 "
                  "]は、中断された更新が使っていたデータベースではありません（別のファイルに置き換えられています）。"},
        SinceCase{"no_database_any_more", SinceCase::NoDatabaseAnyMore,
                  "データベース[ %1 ]のヘッダを読み取れないため、その後の作業の有無を確かめられません。"}),
    [](const auto& info) { return std::string(info.param.name); });

// The interrupted update's script had begun a backup lock: the recovery,
// not the refusal of a locked database, decides.  Its backup goes back
// without the lock's delta, and the update runs from there.
TEST_F(LeftBehind, AScriptsBackupLockGoesWithThePutBack) {
    QString problem;
    runAsTheUpdate(demo, journal, steps::ReadUpdateJournal(journal, problem).value(), interruptedScript,
                   {"ALTER DATABASE BEGIN BACKUP", "INSERT INTO T_862 VALUES (1)"});
    const QString delta = demo.database() + ".delta";
    ASSERT_TRUE(QFile::exists(delta));
    steps::Maintenance restarted{host};
    EXPECT_EQ(steps::AutoUpdate(restarted, autoInput()), steps::AutoUpdateResult::Updated);
    const qsizetype back = host.events.indexOf(putBack());
    ASSERT_GE(back, 0) << host.events.join('\n').toStdString();
    EXPECT_EQ(host.events.indexOf(testsupport::deltaRemoved(demo.database(), delta)), back + 1);
    EXPECT_FALSE(QFile::exists(delta));
    EXPECT_EQ(testsupport::readFile(backup), original);
    EXPECT_EQ(applied(), (std::vector<std::string>{"861", "862", "863"}));
    EXPECT_EQ(demo.query("select N from T_862"), std::vector<std::string>{"862"});
    const std::optional<ibx::DatabaseHeader> header = testsupport::headerOf(demo.database());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->backupState, ibx::BackupState::Normal);
}

// Asked to, the update puts the backup back all the same, says that the
// work since is lost, and goes on.
TEST_F(LeftBehind, PutBackAnywayWhenAsked) {
    fbtest::execute(demo.remote(), {"INSERT INTO T_APPLIED VALUES ('user')"});
    steps::AutoUpdateInput in = autoInput();
    in.putBackInterrupted = true;
    QString problem;
    const QDateTime written = steps::ReadUpdateJournal(journal, problem).value().written;
    EXPECT_EQ(steps::AutoUpdate(maintenance, in), steps::AutoUpdateResult::Updated);
    const QString anyway = "error: ▲指定により、前回の更新が中断されたあとデータベース[ " + demo.database() +
                           " ]で行われた作業（" + written.toLocalTime().toString("yyyy/MM/dd HH:mm:ss") +
                           " 以降）を失っても、更新前のバックアップ[ " + backup + " ]から戻します。";
    ASSERT_TRUE(host.events.contains(anyway)) << host.events.join('\n').toStdString();
    EXPECT_LT(host.events.indexOf(anyway), host.events.indexOf(putBack()));
    EXPECT_TRUE(host.aborts().isEmpty());
    EXPECT_EQ(applied(), (std::vector<std::string>{"861", "862", "863"})) << "the row entered since is gone";
    EXPECT_FALSE(QFile::exists(journal));
}

// The console's own backup and restore work as ever with a journal beside
// the database, and leave it be: its backup then no longer matches, and
// the next update stops before anything is touched.
TEST_F(LeftBehind, TheConsolesRestoreWorksWithAJournalPresent) {
    const QByteArray journalBytes = testsupport::readFile(journal);
    steps::Maintenance console{host};
    ASSERT_TRUE(console.DBBackup(demo.database()));
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"INSERT INTO NOWHERE VALUES (1);"});
    EXPECT_FALSE(console.ScriptRun(input()));
    EXPECT_EQ(console.LastRestore(), steps::RestoreOutcome::Restored);
    EXPECT_EQ(host.aborts().back(), "abort: " + kRestored);
    EXPECT_EQ(demo.databaseBytes(), halfUpdated) << "its own backup, taken of the half-updated database";
    EXPECT_EQ(testsupport::readFile(journal), journalBytes);

    host.events.clear();
    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Refused);
    EXPECT_TRUE(host.aborts().front().contains(" ]の内容が更新ジャーナルの記録と異なっています。"));
    EXPECT_EQ(demo.databaseBytes(), halfUpdated);
}

// An update cut off before its first script left none of its work in the
// database: work done since stays, nothing is put back, and the update runs.
TEST_F(AutoUpdateSequence, CutOffBeforeItsScriptsTheDatabaseIsKept) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    const QString journal = steps::UpdateJournalPath(demo.database());
    std::optional<steps::UpdateJournal> described = steps::DescribeBackup(maintenance.Backup().BackupFileName);
    ASSERT_TRUE(described);
    described->atBackup = steps::PositionOfFile(maintenance.Backup().BackupFileName);
    ASSERT_TRUE(described->atBackup && steps::WriteUpdateJournal(journal, *described));
    fbtest::execute(demo.remote(), {"INSERT INTO T_APPLIED VALUES ('user')"});

    steps::Maintenance restarted{host};
    EXPECT_EQ(steps::AutoUpdate(restarted, autoInput()), steps::AutoUpdateResult::Updated);
    EXPECT_TRUE(host.events.contains("info: 前回の更新はスクリプトを実行する前に中断されていたため、データベース[ " +
                                     demo.database() + " ]は戻さずに、そのまま更新します。"))
        << host.events.join('\n').toStdString();
    EXPECT_FALSE(host.events.contains("busy: データベース復元中"));
    EXPECT_TRUE(host.aborts().isEmpty()) << host.aborts().join('\n').toStdString();
    EXPECT_EQ(applied(), (std::vector<std::string>{"861", "user"}));
    EXPECT_FALSE(QFile::exists(journal));
}

namespace {

struct Mismatch {
    const char* name;
    std::function<void(const QString& journal, const QString& backup)> damage;
    const char* report;  // %1 the backup, %2 the journal
};

class LeftBehindMismatch : public LeftBehind, public ::testing::WithParamInterface<Mismatch> {};

}  // namespace

// A journal whose backup is not the one it describes, or that is no
// journal: the update stops with the report before touching anything.
TEST_P(LeftBehindMismatch, StopsTheUpdateBeforeAnythingIsTouched) {
    GetParam().damage(journal, backup);
    const QByteArray journalBytes = testsupport::readFile(journal);
    const QByteArray backupBytes = testsupport::readFile(backup);
    steps::Maintenance restarted{host};
    EXPECT_EQ(steps::AutoUpdate(restarted, autoInput()), steps::AutoUpdateResult::Refused);

    EXPECT_TRUE(restarted.ErrorFlag());
    const QString report = QString::fromUtf8(GetParam().report).replace("%1", backup).replace("%2", journal);
    EXPECT_EQ(outline(), (QStringList{"clear", "busy: 更新前バックアップの確認中", "end busy", "abort: " + report,
                                      "error: " + report}));
    EXPECT_TRUE(scm.calls.isEmpty()) << scm.calls.join(' ').toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(demo.databaseBytes(), halfUpdated);
    EXPECT_EQ(testsupport::readFile(journal), journalBytes);
    EXPECT_EQ(testsupport::readFile(backup), backupBytes);
}

INSTANTIATE_TEST_SUITE_P(
    AutoUpdate, LeftBehindMismatch,
    ::testing::Values(
        Mismatch{"backup_missing", [](const QString&, const QString& b) { QFile::remove(b); },
                 "▲前回の更新が中断されていますが、更新前のバックアップ[ %1 ]が存在しません。\r\n"
                 "データベースを更新前に戻せないため、更新を中止します。担当者へご連絡ください。\r\n（更新ジャーナル[ "
                 "%2 ]）"},
        Mismatch{"backup_size_changed",
                 [](const QString&, const QString& b) {
                     QFile f(b);
                     ASSERT_TRUE(f.open(QIODevice::Append));
                     f.write("x");
                 },
                 "▲前回の更新が中断されていますが、更新前のバックアップ[ %1 "
                 "]の容量が更新ジャーナルの記録と異なっています。\r\n"
                 "データベースを更新前に戻せないため、更新を中止します。担当者へご連絡ください。\r\n（更新ジャーナル[ "
                 "%2 ]）"},
        Mismatch{"backup_one_byte_changed",
                 [](const QString&, const QString& b) {
                     QFile f(b);
                     ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                     f.seek(f.size() / 2);
                     const char c = f.peek(1).at(0);
                     f.write(QByteArray(1, char(c ^ 0x20)));
                 },
                 "▲前回の更新が中断されていますが、更新前のバックアップ[ %1 "
                 "]の内容が更新ジャーナルの記録と異なっています。\r\n"
                 "データベースを更新前に戻せないため、更新を中止します。担当者へご連絡ください。\r\n（更新ジャーナル[ "
                 "%2 ]）"},
        Mismatch{"backup_of_a_database_in_a_backup_lock",
                 [](const QString& j, const QString& b) {
                     // As a plain copy of a locked database would be; the journal
                     // describes it as it is now.
                     fbtest::setHeaderFlags(b.toStdString(), 0x0C00, 0x0400);
                     QString problem;
                     std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(j, problem);
                     const std::optional<steps::UpdateJournal> described = steps::DescribeBackup(b);
                     ASSERT_TRUE(read && described);
                     read->digest = described->digest;
                     ASSERT_TRUE(steps::WriteUpdateJournal(j, *read));
                 },
                 "▲前回の更新が中断されていますが、更新前のバックアップ[ %1 "
                 "]は、バックアップロック中のデータベースのコピーで、最新の変更を含んでいません。\r\n"
                 "データベースを更新前に戻せないため、更新を中止します。担当者へご連絡ください。\r\n（更新ジャーナル[ "
                 "%2 ]）"},
        Mismatch{"journal_garbage",
                 [](const QString& j, const QString&) {
                     ASSERT_TRUE(testsupport::writeFile(j, "corvel_ansa update journal 2\r\nbackup=\r\n"));
                 },
                 "▲前回の更新の中断を示す更新ジャーナル[ %2 ]を読み込めません。 - 記録が欠けているか不正です。\r\n"
                 "データベースを更新前に戻せないため、更新を中止します。担当者へご連絡ください。"}),
    [](const auto& info) { return std::string(info.param.name); });

// The journal cannot be written after the backup: no script runs, as after
// a failed backup.
TEST_F(AutoUpdateSequence, AJournalThatCannotBeWrittenRunsNoScript) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    const QString journal = steps::UpdateJournalPath(demo.database());
    // The backup copy writes the database's bytes; the write after them fails.
    platform::injectWriteFault(platform::fileSize(demo.database()) + 10, ENOSPC);
    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Refused);
    platform::injectWriteFault(-1, 0);
    EXPECT_TRUE(maintenance.ErrorFlag());
    EXPECT_EQ(host.aborts(), (QStringList{"abort: ▲更新ジャーナル[ " + journal + " ]を作成できません。 - " +
                                              platform::errorText(ENOSPC).trimmed(),
                                          "abort: ▲エラーが発生したため、更新を中止します。"}));
    EXPECT_TRUE(host.events.contains("text: ▲バックアップ完了しました。"));
    EXPECT_FALSE(host.events.contains("busy: スクリプト実行中"));
    EXPECT_TRUE(applied().empty());
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
    EXPECT_EQ(QDir(demo.root()).entryList({"orvane.gdb.*"}, QDir::Files | QDir::Hidden), QStringList{})
        << "no temporary journal is left";
}

namespace {

// A process that holds the database's update lock as a running update
// does: flock(1) on the lock file, until it is killed.
class OtherUpdate {
public:
    explicit OtherUpdate(const QString& database) {
        holder_.start("flock", {"--exclusive", steps::UpdateLockPath(database), "sleep", "60"});
        EXPECT_TRUE(holder_.waitForStarted());
        // Held once a second flock cannot have it.
        for (int i = 0; i < 100; ++i) {
            if (QProcess::execute("flock", {"--nonblock", steps::UpdateLockPath(database), "true"}) == 1) return;
            QThread::msleep(50);
        }
        ADD_FAILURE() << "the lock was not taken";
    }
    ~OtherUpdate() {
        holder_.kill();
        holder_.waitForFinished();
    }

private:
    QProcess holder_;
};

}  // namespace

// While another update holds the database, each way of updating it is
// refused at once: nothing stopped, backed up or run, and the other
// update's live journal is not taken for an interrupted one.
TEST_F(AutoUpdateSequence, AnotherUpdateOfTheDatabaseRefusesThisOne) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    const QString journal = steps::UpdateJournalPath(demo.database());
    ASSERT_TRUE(testsupport::writeFile(journal, "corvel_ansa update journal 4\r\nlive\r\n"));
    const QByteArray database = demo.databaseBytes();
    const QString busy = "▲このデータベース[ " + demo.database() +
                         " ]は、ほかの更新が処理中です。"
                         "何も変更せずに更新を中止します。その更新が終わってから、やり直してください。";
    OtherUpdate other(demo.database());

    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Refused);
    EXPECT_EQ(host.aborts(), QStringList{"abort: " + busy}) << host.events.join('\n').toStdString();
    EXPECT_FALSE(host.events.contains("info: ＤＢサービスを停止します。"));
    EXPECT_TRUE(started.isEmpty()) << "no server started either";

    host.events.clear();
    EXPECT_FALSE(maintenance.ScriptRun(input()));
    EXPECT_EQ(host.aborts(), QStringList{"abort: " + busy}) << host.events.join('\n').toStdString();
    EXPECT_EQ(maintenance.LastRestore(), steps::RestoreOutcome::NotAttempted);

    EXPECT_EQ(demo.databaseBytes(), database) << "not even attached";
    EXPECT_EQ(testsupport::readFile(journal), "corvel_ansa update journal 4\r\nlive\r\n");
    EXPECT_TRUE(applied().empty());
}

// A journal that records that its update ended (its removal failed) is no
// interrupted update: the next update removes it and runs, even where the
// backup it names has changed since.
TEST_F(AutoUpdateSequence, AJournalWhoseUpdateEndedIsRemovedAndTheUpdateRuns) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    const QString journal = steps::UpdateJournalPath(demo.database());
    std::optional<steps::UpdateJournal> ended = steps::DescribeBackup(maintenance.Backup().BackupFileName);
    ASSERT_TRUE(ended);
    ended->ended = steps::UpdateEnd::Updated;
    ASSERT_TRUE(steps::WriteUpdateJournal(journal, *ended));
    ASSERT_TRUE(testsupport::writeFile(maintenance.Backup().BackupFileName, "another backup since"));

    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Updated)
        << host.events.join('\n').toStdString();
    EXPECT_TRUE(host.events.contains("info: 前回の更新は終了していましたが、その更新ジャーナル[ " + journal +
                                     " ]が残っていたため、削除しました。"));
    EXPECT_EQ(applied(), std::vector<std::string>{"861"});
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
}

// A script that is a pipe or a device would block the run or never end:
// the update is refused before the service is stopped.
TEST_F(AutoUpdateSequence, AScriptThatIsNoRegularFileIsRefusedBeforeTheServiceStops) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    const QString script = demo.programFolder() + "/SCRIPT/BRELLIC/ML00861.sql";
    for (const char* kind : {"fifo", "device"}) {
        SCOPED_TRACE(kind);
        host.events.clear();
        QFile::remove(script);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(script).constData(), 0644), 0);
        else
            ASSERT_TRUE(QFile::link("/dev/zero", script));
        EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Refused);
        EXPECT_EQ(host.aborts(), QStringList{"abort: ▲[ " + script +
                                             " ]"
                                             "は通常のファイルではありません（デバイス、パイプ、ソケットまたはフォルダ"
                                             "）。何も変更せずに更新を中止します。"})
            << host.events.join('\n').toStdString();
        EXPECT_FALSE(host.events.contains("info: ＤＢサービスを停止します。"));
        EXPECT_FALSE(steps::UpdateJournalExists(steps::UpdateJournalPath(demo.database())));
        EXPECT_TRUE(applied().empty());
    }
}

// Nothing pending: nothing is stopped, backed up or started for it.
TEST_F(AutoUpdateSequence, NothingPendingStopsAndBacksUpNothing) {
    prepare("ML00861", {"ML00860", "ML00861.sql"});
    EXPECT_EQ(steps::AutoUpdate(maintenance, autoInput()), steps::AutoUpdateResult::Updated);
    EXPECT_EQ(host.events.filter(QRegularExpression("^(info|text|error|abort): ")),
              (QStringList{"info: 更新が必要なスクリプトはありません。ＤＢサービスの停止とバックアップは行いません。",
                           "text: ▲更新が正常に終了しました。"}))
        << host.events.join('\n').toStdString();
    EXPECT_TRUE(scm.calls.filter("Stop").isEmpty());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(maintenance.ErrorFlag());
    EXPECT_FALSE(steps::UpdateJournalExists(steps::UpdateJournalPath(demo.database())));
}

// Only a Firebird 3 database file gets as far as the update.
TEST(UpdatePath, MustBeADatabaseFile) {
    testsupport::DemoInstall demo;
    demo.createDatabase("TBL_VERSION", "ML00860");
    EXPECT_EQ(steps::CheckUpdatePath(demo.database()), QString());
    const QString program = demo.root() + "/setup.exe";
    ASSERT_TRUE(testsupport::writeFile(program, QByteArray("MZ\x90\0", 4) + QByteArray(8192, 'x')));
    EXPECT_EQ(steps::CheckUpdatePath(program),
              "[ " + program +
                  " ]はFirebird 3 のデータベースファイルではありません。データベースファイルを選択してください。");
    const QString empty = demo.root() + "/empty.gdb";
    ASSERT_TRUE(testsupport::writeFile(empty, {}));
    EXPECT_TRUE(steps::CheckUpdatePath(empty).contains("データベースファイルではありません"));
}

// An error that ends the automatic update outside any step (here: the
// database server cannot be started at its end) is in the log once, red,
// before it passes out.
TEST_F(AutoUpdateSequence, AnErrorOutsideAStepIsLoggedOnce) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    platform::setProcessStarterForTesting(
        [](const QString&, const QStringList&) -> bool { throw std::runtime_error("the server cannot be started"); });
    EXPECT_THROW_TEXT(steps::AutoUpdate(maintenance, autoInput()), std::runtime_error, "the server cannot be started");
    EXPECT_EQ(host.events.filter("error: ▲エラーが発生したため、処理を中止しました。 - the server cannot be started"),
              QStringList{"error: ▲エラーが発生したため、処理を中止しました。 - the server cannot be started"})
        << host.events.join('\n').toStdString();
}
