// The update run, its restore decision and the automatic update sequence as
// core operations: no window, a host that records what they report, real
// databases through the server, the database service scripted.

#include "DemoInstall.h"
#include "ScriptedServiceManager.h"
#include "core/platform/process.h"
#include "core/service/servicemanager.h"
#include "core/steps/autoupdate.h"
#include "core/steps/maintenance.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::DemoInstall;

namespace {

// Everything the operations report, in order: log entries ("error: ",
// "info: ", "text: "), "abort: ", "busy: <title>", "title: ", "detail: ",
// "end busy", "progress: <total>", "step n", "script: ok|failed", "log shown".
class RecordingMaintenanceHost : public steps::MaintenanceHost,
                                 public corelog::ProcessLog,
                                 public corelog::BusyIndicator {
public:
    QStringList events;
    bool checked = true;

    corelog::ProcessLog& Log() override { return *this; }
    void SetDetail(const QString& text) override { events << "detail: " + text; }
    void AbortWithError(const QString& text) override {
        events << "abort: " + text;
        WriteError(text);
    }
    void SetWaitCursor(bool) override {}
    corelog::BusyIndicator& Busy() override { return *this; }
    bool StepChecked(steps::Step) override { return checked; }
    void ShowLog() override { events << "log shown"; }
    void SetWorking(bool) override {}
    std::unique_ptr<corelog::ProgressIndicator> NewProgress(int total, const QString&, const QString&) override {
        events << QStringLiteral("progress: %1").arg(total);
        struct Progress : corelog::ProgressIndicator {
            QStringList& events;
            explicit Progress(QStringList& e) : events(e) {}
            void StepTo(int n) override { events << QStringLiteral("step %1").arg(n); }
            ~Progress() override { events << "progress released"; }
        };
        return std::make_unique<Progress>(events);
    }
    void ScriptEnded(const script::ScriptOutcome& outcome) override {
        events << (outcome.ok ? "script: ok" : "script: failed");
    }

    void WriteError(const QString& text) override { events << "error: " + text; }
    void WriteInfo(const QString& text) override { events << "info: " + text; }
    void WriteText(const QString& text) override { events << "text: " + text; }
    void ClearLog() override { events << "clear"; }

    void SetTitle(const QString& text) override { events << "title: " + text; }
    void Begin(const QString& title) override { events << "busy: " + title; }
    void End() noexcept override { events << "end busy"; }

    QStringList aborts() const { return events.filter(QRegularExpression("^abort: ")); }
};

const QString kRecord = QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION");
const QString kRestored = QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");

class MaintenanceCore : public ::testing::Test {
protected:
    DemoInstall demo;
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedServiceManager scm;
    RecordingMaintenanceHost host;
    steps::Maintenance maintenance{host};

    void SetUp() override {
        QDir::setCurrent(demo.root());
        service::setServiceManager(&scm);
        scm.reads = {service::Status{service::Running, 0, 0}};
        demo.writeUpdateList({kRecord});
    }
    void TearDown() override {
        service::setServiceManager(nullptr);
        QDir::setCurrent(oldCurrent);
    }
    steps::ScriptRunInput input() const {
        return {"127.0.0.1:" + demo.database(), demo.programFolder() + "/差分Orvaneシリーズ.txt", demo.programFolder(),
                demo.database()};
    }
    void prepare(const QString& version, const QStringList& scriptList) {
        demo.createDatabase("TBL_VERSION", version, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", scriptList);
        for (int v = 861; v <= 866; ++v)
            demo.writeScript(QStringLiteral("SCRIPT\\BRELLIC\\ML00%1.sql").arg(v),
                             {QStringLiteral("INSERT INTO T_APPLIED VALUES ('%1');").arg(v)});
        ASSERT_TRUE(maintenance.DBBackup(demo.database()));
        host.events.clear();
    }
    std::vector<std::string> applied() const { return demo.query("select NAME from T_APPLIED order by NAME"); }
};

}  // namespace

struct VersionCase {
    const char* name;
    const char* product;
    const char* version;
    QStringList scriptList;
    bool ok;
    std::vector<std::string> applied;
    const char* report;  // the first abort, when the run is refused
};

class VersionRules : public MaintenanceCore, public ::testing::WithParamInterface<VersionCase> {};

// Every entry newer than the database's version runs, in list order; a
// refused version restores (nothing changed) and says why.
TEST_P(VersionRules, DecideWhatRuns) {
    const VersionCase& c = GetParam();
    demo.writeUpdateList({QString(kRecord).replace("Brellic,", QString::fromUtf8(c.product) + ",")});
    prepare(QString::fromUtf8(c.version), c.scriptList);
    EXPECT_EQ(maintenance.ScriptRun(input()), c.ok);
    EXPECT_EQ(applied(), c.applied);
    if (c.ok) {
        EXPECT_TRUE(host.aborts().isEmpty()) << host.aborts().join('\n').toStdString();
        EXPECT_TRUE(scm.calls.isEmpty()) << "no restore";
    } else {
        ASSERT_FALSE(host.aborts().isEmpty());
        EXPECT_EQ(host.aborts().front(), "abort: " + QString::fromUtf8(c.report));
        EXPECT_EQ(host.aborts().back(), "abort: " + kRestored);
    }
    EXPECT_EQ(host.events.count("progress released"), host.events.filter(QRegularExpression("^progress: ")).size());
    EXPECT_FALSE(maintenance.Db().ibdMain.Connected());
}

INSTANTIATE_TEST_SUITE_P(ScriptRun, VersionRules, ::testing::Values(
    VersionCase{"newer_entries_run_in_list_order", "Brellic", "ML862",
                {"ML00860", "ML00861.sql", "ML00864.sql", "ML00862.sql", "ML00863.sql"}, true, {"863", "864"}, ""},
    VersionCase{"exactly_the_base_version", "Brellic", "ML00860", {"ML00860", "ML00861.sql"}, true, {"861"}, ""},
    VersionCase{"below_the_base_version", "Brellic", "ML00859", {"ML00860", "ML00861.sql"}, false, {},
                "Orvaneシリーズ[ Brellic ]は現ＤＢバージョン「ML00859」が「ML00860」より古いため処理を中止します。\r\n"
                "最新の差分アップデートプログラムを先に実行してください。"},
    VersionCase{"alvex_orvane_minimum", "AlvexOrvane", "ML00863", {"ML00800", "ML00864.sql"}, false, {},
                "Orvaneシリーズ[ AlvexOrvane ]は現ＤＢバージョン「ML00863」が「ML00864」より古いため処理を中止します。"},
    VersionCase{"other_products_have_no_minimum", "Borin", "ML00863", {"ML00800", "ML00864.sql"}, true, {"864"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing script after others committed: the run rolls back, and the
// restore puts the file from before the run back, with the service stopped
// around the copy.
TEST_F(MaintenanceCore, AFailedScriptRestoresTheBackup) {
    prepare("ML00860", {"ML00860", "ML00861.sql", "ML00862.sql"});
    const QByteArray before = demo.databaseBytes();
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"INSERT INTO T_APPLIED VALUES ('862');", "INSERT INTO NOWHERE VALUES (1);"});
    EXPECT_FALSE(maintenance.ScriptRun(input()));
    EXPECT_TRUE(host.events.contains("script: failed"));
    EXPECT_TRUE(host.events.contains("error: ▲スクリプト実行に失敗しました。 - " + demo.programFolder() + "/SCRIPT/BRELLIC/ML00862.sql"));
    EXPECT_EQ(host.aborts().back(), "abort: " + kRestored);
    EXPECT_TRUE(scm.calls.contains("Stop") && scm.calls.contains("Start"));
    EXPECT_EQ(demo.databaseBytes(), before) << "861 was committed, and is gone with the restore";
}

// Problems of the update list end the run before it connects: no restore.
TEST_F(MaintenanceCore, NoRestoreBeforeConnecting) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    steps::ScriptRunInput in = input();
    in.updateListPath = demo.root() + "/none.txt";
    EXPECT_FALSE(maintenance.ScriptRun(in));
    EXPECT_EQ(host.aborts(), QStringList{"abort: [ " + in.updateListPath + " ]が存在しません。"});
    EXPECT_TRUE(scm.calls.isEmpty());
}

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
    steps::AutoUpdate(maintenance, autoInput());
    EXPECT_EQ(outline(), (QStringList{"clear", "info: ＤＢサービスを停止します。", "busy: データベースバックアップ中",
                                      "text: ▲バックアップ完了しました。", "end busy",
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
    steps::AutoUpdate(maintenance, in);
    EXPECT_TRUE(maintenance.ErrorFlag());
    EXPECT_EQ(host.aborts(), QStringList{"abort: ▲エラーが発生したため、更新を中止します。"});
    EXPECT_FALSE(host.events.contains("busy: スクリプト実行中"));
    EXPECT_TRUE(applied().empty());
    EXPECT_EQ(started.size(), 1) << "the server is started all the same";
}
