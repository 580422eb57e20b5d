// The update run and its restore decision as core operations: no window, a
// host that records what they report, real databases through the server,
// the database service scripted.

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

struct VersionCase {
    const char* name;
    const char* product;
    const char* version;
    // The first entry is the base version, the oldest the list can start from. The scripts follow
    // it.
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
    // The comma limits the replacement to the field that ends there. The script folder is still
    // BRELLIC for the other products, which is where prepare() puts the scripts.
    demo.writeUpdateList({QString(kRecord).replace("Brellic,", QString::fromUtf8(c.product) + ",")});
    prepare(QString::fromUtf8(c.version), c.scriptList);
    EXPECT_EQ(maintenance.ScriptRun(input()), c.ok);
    EXPECT_EQ(applied(), c.applied);
    if (c.ok) {
        EXPECT_TRUE(host.aborts().isEmpty()) << host.aborts().join('\n').toStdString();
        EXPECT_TRUE(scm.calls.isEmpty()) << "no restore";
    } else {
        ASSERT_FALSE(host.aborts().isEmpty());
        // The first abort is the reason and the last is the outcome of the restore, so a refusal
        // ends with the restore and not with its cause.
        EXPECT_EQ(host.aborts().front(), "abort: " + QString::fromUtf8(c.report));
        EXPECT_EQ(host.aborts().back(), "abort: " + kRestored);
    }
    // Each progress display that was opened has to be released again, on the refused runs as well
    // as on the good ones.
    EXPECT_EQ(host.events.count("progress released"), host.events.filter(QRegularExpression("^progress: ")).size());
    EXPECT_FALSE(maintenance.Db().ibdMain.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    ScriptRun, VersionRules,
    ::testing::Values(
        VersionCase{"newer_entries_run_in_list_order",
                    "Brellic",
                    "ML862",
                    {"ML00860", "ML00861.sql", "ML00864.sql", "ML00862.sql", "ML00863.sql"},
                    true,
                    {"863", "864"},
                    ""},
        VersionCase{"exactly_the_base_version", "Brellic", "ML00860", {"ML00860", "ML00861.sql"}, true, {"861"}, ""},
        VersionCase{
            "below_the_base_version",
            "Brellic",
            "ML00859",
            {"ML00860", "ML00861.sql"},
            false,
            {},
            "Orvaneシリーズ[ Brellic ]は現ＤＢバージョン「ML00859」が「ML00860」より古いため処理を中止します。\r\n"
            "最新の差分アップデートプログラムを先に実行してください。"},
        VersionCase{
            "alvex_orvane_minimum",
            "AlvexOrvane",
            "ML00863",
            {"ML00800", "ML00864.sql"},
            false,
            {},
            "Orvaneシリーズ[ AlvexOrvane ]は現ＤＢバージョン「ML00863」が「ML00864」より古いため処理を中止します。"},
        VersionCase{
            "other_products_have_no_minimum", "Borin", "ML00863", {"ML00800", "ML00864.sql"}, true, {"864"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing script after others committed: the run rolls back, and the
// restore puts the file from before the run back, with the service stopped
// around the copy.
TEST_F(MaintenanceCore, AFailedScriptRestoresTheBackup) {
    prepare("ML00860", {"ML00860", "ML00861.sql", "ML00862.sql"});
    const QByteArray before = demo.databaseBytes();
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql",
                     {"INSERT INTO T_APPLIED VALUES ('862');", "INSERT INTO NOWHERE VALUES (1);"});
    EXPECT_FALSE(maintenance.ScriptRun(input()));
    EXPECT_TRUE(host.events.contains("script: failed"));
    // The red entry says why the script failed (the engine's dialog is gone
    // once closed) and where.
    const QString failed = demo.programFolder() + "/SCRIPT/BRELLIC/ML00862.sql";
    EXPECT_TRUE(host.events.contains("error: ▲スクリプト実行に失敗しました。 - " + failed +
                                     "\r\nDynamic SQL Error\r\nSQL error code = -204\r\nTable unknown\r\nNOWHERE\r\n"
                                     "At line 1, column 13\r\nStatement: INSERT INTO NOWHERE VALUES (1)\r\n"
                                     "At line 2 in file " +
                                     failed))
        << host.events.join('\n').toStdString();
    EXPECT_EQ(host.aborts().back(), "abort: " + kRestored);
    EXPECT_TRUE(scm.calls.contains("Stop") && scm.calls.contains("Start"));
    EXPECT_EQ(demo.databaseBytes(), before) << "861 was committed, and is gone with the restore";
}

// Problems of the update list end the run before it connects: no restore.
TEST_F(MaintenanceCore, NoRestoreBeforeConnecting) {
    prepare("ML00860", {"ML00860", "ML00861.sql"});
    steps::ScriptRunInput in = input();
    // Everything else is ready to run, so the missing list is the only reason to stop.
    in.updateListPath = demo.root() + "/none.txt";
    EXPECT_FALSE(maintenance.ScriptRun(in));
    // The list of aborts is compared whole: there is one entry, and no message about a restore
    // follows it.
    EXPECT_EQ(host.aborts(), QStringList{"abort: [ " + in.updateListPath + " ]が存在しません。"});
    EXPECT_TRUE(scm.calls.isEmpty());
}

// The entry after a refusal gives its own reason, not whatever platform
// error an earlier, unrelated call left behind.
TEST_F(MaintenanceCore, ARefusalsEntryGivesItsOwnReason) {
    prepare("", {"ML00860", "ML00861.sql"});
    const QString failure = "error: ▲スクリプト実行に失敗しました。 - ";
    const auto refused = [&](const char* setVersion) {
        host.events.clear();
        if (setVersion)
            fbtest::execute(demo.remote(), {std::string("UPDATE TBL_VERSION SET VERSION = '") + setVersion + "'"});
        platform::setLastError(EACCES);  // stale: no call of the run fails with it
        EXPECT_FALSE(maintenance.ScriptRun(input()));
        EXPECT_TRUE(host.events.filter(platform::errorText(EACCES).trimmed()).isEmpty())
            << host.events.join('\n').toStdString();
        return host.events.filter(failure);
    };
    EXPECT_EQ(refused(nullptr), QStringList{failure + "現ＤＢバージョンが未設定です。"});
    // A missing script list: the reason of the file that is not there.
    QFile::remove(demo.programFolder() + "/SCRIPT/BRELLIC/ScriptList.txt");
    EXPECT_EQ(refused(nullptr), QStringList{failure + platform::errorText(ENOENT).trimmed()});
}
