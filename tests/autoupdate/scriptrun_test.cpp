// The update-script run through the maintenance window, with the database
// service scripted: version rules and bad input.  Every failure after
// connecting ends with the restore, so a backup is made first.

#include "DemoInstall.h"
#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "ScriptedServiceManager.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
#include "core/steps/scriptrun_text.h"
#include "core/service/servicemanager.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "shell/frm_ProgressBar.h"

#include <QApplication>
#include <QDir>
#include <QTextEdit>
#include <gtest/gtest.h>

using testsupport::DemoInstall;

namespace {

// Five comma-separated fields: the product name shown in the reports, its script list, its script
// folder, the version table and the version column. Both paths are taken under the program folder,
// as the expected "%P/SCRIPT/..." reports show.
const QString kRecord = QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION");
const QString kRestored = QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");

// Each test writes a database, an update list and scripts into its own DemoInstall, calls
// ScriptRun() on the main form, then checks the message boxes, the log and the database. Members
// are built in declaration order and destroyed in reverse: copyTool takes log, and main takes log,
// anime and copyTool, so main has to stay below all three.
class ScriptRunCase : public ::testing::Test {
protected:
    DemoInstall demo;
    // Read while the fixture is being built, before SetUp() moves into the demo folder, so
    // TearDown() can go back.
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    testsupport::ScriptedServiceManager scm;
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};
    ModalCloser closer;

    void SetUp() override {
        QDir::setCurrent(demo.root());
        service::setServiceManager(&scm);
        scm.reads = {service::Status{service::Running, 0, 0}};
        demo.writeUpdateList({kRecord});
        main.SetUnattended(true);
        main.dxbeSourceDB->SetText(demo.database());
        // The same database file as the source above, but with a host prefix, as the script run
        // connects through the server.
        main.dxbeDataBaseNameScript->SetText("127.0.0.1:" + demo.database());
        main.dxbeScript->SetText(demo.programFolder() + "/差分Orvaneシリーズ.txt");
    }
    // The service manager is a global pointer to a member of this fixture, so it is reset here,
    // before scm is destroyed.
    void TearDown() override {
        service::setServiceManager(nullptr);
        QDir::setCurrent(oldCurrent);
    }
    // The order matters: the database must exist before DBBackup() can copy it, and the log is
    // cleared last so that entries() holds only what the run itself wrote.
    void prepare(const QString& version, const QStringList& scriptList, const std::vector<std::string>& more = {}) {
        demo.createDatabase("TBL_VERSION", version, more);
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", scriptList);
        ASSERT_TRUE(main.DBBackup());
        log.ClearLog();
    }
    bool run() { return main.ScriptRun(); }
    QStringList entries() const { return testsupport::logTexts(log); }
};

}  // namespace

TEST_F(ScriptRunCase, VersionsAreNormalisedAndComparedAsText) {
    // ML865 becomes ML00865, so ML00865.sql is not newer and is skipped, while ML00866.sql runs.
    // Compared unpadded, "ML865" would sort above "ML00866", because '8' is greater than '0', and
    // neither script would run.
    prepare("ML865", {"ML00860", "ML00865.sql", "ML00866.sql"}, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00865.sql", {"INSERT INTO T_APPLIED VALUES ('865');"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00866.sql", {"INSERT INTO T_APPLIED VALUES ('866');"});
    EXPECT_TRUE(run());
    EXPECT_EQ(demo.query("select NAME from T_APPLIED"), std::vector<std::string>{"866"}) << "ML865 is ML00865";
    EXPECT_EQ(entries().last(), "▲更新が正常に終了しました。");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "frmProgressBar") << "the progress window is released";
}

TEST_F(ScriptRunCase, ADatabaseBelowTheBaseVersionIsRefused) {
    // The first entry of the script list is the base version, not a script. "ML00859" sorts below
    // "ML00860", so the run stops, and as it has already connected, the restore report is the last
    // box.
    prepare("ML00859", {"ML00860", "ML00861.sql"});
    EXPECT_FALSE(run());
    ASSERT_GE(prompt.boxTexts().size(), 1);
    EXPECT_EQ(prompt.boxTexts()[0], "Orvaneシリーズ[ Brellic ]は現ＤＢバージョン「ML00859」が「ML00860」より古いため処理を中止します。\r\n"
                          "最新の差分アップデートプログラムを先に実行してください。");
    EXPECT_EQ(prompt.boxTexts().last(), kRestored);
}

TEST_F(ScriptRunCase, TheVersionTableIsMadeByTheInitialScriptWhenMissing) {
    demo.createDatabase("OTHER_TABLE", "x");
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00000", "ML00001.sql"});
    // With no version table to read, the base entry's own script runs first. Its COMMIT ends the
    // transaction that creates the table before the INSERT uses it; ML00001 is then newer than the
    // ML00000 just stored, so the second script runs too.
    demo.writeScript("SCRIPT\\BRELLIC\\ML00000.sql",
                     {"CREATE TABLE TBL_VERSION (VERSION VARCHAR(10));", "COMMIT;", "INSERT INTO TBL_VERSION VALUES ('ML00000');"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00001.sql", {"UPDATE TBL_VERSION SET VERSION = 'ML00001';"});
    EXPECT_TRUE(run());
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00001"});
}

// One row of the table below. The name becomes the suffix of the test name, so it must be unique
// and hold only letters, digits and underscores.
struct BadInput {
    const char* name;
    QStringList updateList;          // empty: the standard record
    QString version;
    QStringList scriptList;
    QString expectedReport;          // the first box; %P is the program folder
};

class ScriptRunBadInput : public ScriptRunCase, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ScriptRunBadInput, IsReportedAndChangesNothing) {
    const BadInput& c = GetParam();
    prepare(c.version, c.scriptList, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", {"INSERT INTO T_APPLIED VALUES ('861');"});
    // Replaced only after prepare(), so the backup is made with the standard record in place.
    if (!c.updateList.isEmpty()) demo.writeUpdateList(c.updateList);
    // Taken after the backup. The bytes must match again after the failed run and its restore, and
    // they are compared before the query opens the file.
    const QByteArray before = demo.databaseBytes();

    EXPECT_FALSE(run());
    ASSERT_FALSE(prompt.boxTexts().isEmpty());
    QString expected = c.expectedReport;
    expected.replace("%P", demo.programFolder());
    EXPECT_TRUE(prompt.boxTexts()[0].startsWith(expected)) << prompt.boxTexts()[0].toStdString();
    EXPECT_EQ(prompt.boxTexts().last(), kRestored);
    EXPECT_EQ(demo.databaseBytes(), before);
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty());
    EXPECT_FALSE(main.Core().Db().ibdMain.Connected());
}

// Each kind of bad version has its own report. Four characters ("ML12") or a wrong prefix is an
// invalid value, whereas MLABCDE has the right shape and fails only when read as a number, giving
// the general processing error. Two plain blanks trim to nothing and count as not set. Reports
// ending in a line break are matched up to there, since details may follow.
INSTANTIATE_TEST_SUITE_P(ScriptRun, ScriptRunBadInput, ::testing::Values(
    BadInput{"missing_field", {"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION"}, "ML00860",
             {"ML00860", "ML00861.sql"}, "Orvaneシリーズ[ Brellic ]の処理中にエラーが発生しました。処理を中止します。\r\n"},
    BadInput{"script_list_names_a_missing_script", {}, "ML00860", {"ML00860", "ML00861.sql", "ML00862.sql"},
             "[ %P/SCRIPT/BRELLIC/ML00862.sql ]が存在しません。処理を中止します。"},
    BadInput{"version_too_short", {}, "ML12", {"ML00860", "ML00861.sql"},
             "Orvaneシリーズ[ Brellic ]の現ＤＢバージョン「ML12」が不正な値です。処理を中止します。"},
    BadInput{"version_without_ML", {}, "XX00865", {"ML00860", "ML00861.sql"},
             "Orvaneシリーズ[ Brellic ]の現ＤＢバージョン「XX00865」が不正な値です。処理を中止します。"},
    BadInput{"version_not_a_number", {}, "MLABCDE", {"ML00860", "ML00861.sql"},
             "Orvaneシリーズ[ Brellic ]の処理中にエラーが発生しました。処理を中止します。\r\n"},
    // Only blanks and control characters are trimmed: ideographic blanks
    // are a value, and not a valid one.
    BadInput{"version_of_ideographic_blanks", {}, "　　　", {"ML00860", "ML00861.sql"},
             "Orvaneシリーズ[ Brellic ]の現ＤＢバージョン「　　　」が不正な値です。処理を中止します。"},
    BadInput{"version_not_set", {}, "  ", {"ML00860", "ML00861.sql"},
             "Orvaneシリーズ[ Brellic ]の現ＤＢバージョンが未設定です。処理を中止します。"},
    BadInput{"missing_script_list", {"Brellic,\\SCRIPT\\NONE\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"},
             "ML00860", {"ML00860"}, "[ %P/SCRIPT/NONE/ScriptList.txt ]が存在しません。処理を中止します。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptRunCase, UpdateListProblemsBeforeConnectingNeedNoRestore) {
    // No backup is made, because these failures come before connecting and must not reach the
    // restore.
    demo.createDatabase("TBL_VERSION", "ML00860");
    struct Case { QString listFile; QByteArray content; QString report; };
    const QString list = demo.programFolder() + "/差分Orvaneシリーズ.txt";
    // A file that does not exist, an empty one, and one that cannot be decoded: 0x82 opens a
    // two-byte Shift-JIS character, and 0x20 is not a valid second byte.
    for (const Case& c : {Case{demo.root() + "/none.txt", {}, "[ " + demo.root() + "/none.txt ]が存在しません。"},
                          Case{list, QByteArray(), "[ " + list + " ]にデータが存在しません。"},
                          Case{list, QByteArray("\x82\x20 not Shift-JIS\r\n"), "[ " + list + " ]の読込に失敗しました。"}}) {
        prompt.clear();
        log.ClearLog();
        if (c.listFile == list) {
            QFile f(list);
            // WriteOnly truncates, so the empty case leaves a file of zero bytes. The file closes
            // at the end of this block, before the run reads it.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        main.dxbeScript->SetText(c.listFile);
        EXPECT_FALSE(run());
        // Comparing the whole list proves that no restore report follows.
        EXPECT_EQ(prompt.boxTexts(), QStringList{c.report});
        const QStringList e = entries();
        EXPECT_EQ(e[1], c.report);
        EXPECT_TRUE(e[2].startsWith("▲スクリプト実行に失敗しました。 - "));
        EXPECT_TRUE(scm.calls.isEmpty()) << "no restore";
    }
}

// Blank lines name no product, and a script-list entry too short to carry a
// version is never newer than the database.
TEST_F(ScriptRunCase, BlankListLinesAndShortEntriesAreSkipped) {
    // "end" stands before ML00861.sql to show that a short entry is passed over and does not end
    // the walk.
    prepare("ML00860", {"ML00860", "end", "ML00861.sql", ""}, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", {"INSERT INTO T_APPLIED VALUES ('861');"});
    demo.writeUpdateList({"", kRecord, "   ", ""});
    EXPECT_TRUE(run());
    EXPECT_TRUE(prompt.boxTexts().isEmpty()) << prompt.boxTexts().join(" | ").toStdString();
    EXPECT_EQ(demo.query("select NAME from T_APPLIED"), std::vector<std::string>{"861"});
    // Calls are not cleared after prepare(), so this covers the backup as well as the run.
    EXPECT_TRUE(scm.calls.isEmpty()) << "no restore";

    // A list of blank lines holds no data, as an empty one.
    demo.writeUpdateList({"", "  "});
    prompt.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(prompt.boxTexts(), QStringList{"[ " + demo.programFolder() + "/差分Orvaneシリーズ.txt ]にデータが存在しません。"});
}

TEST(VersionRules, NormalisedFromTheDigitsThemselves) {
    struct Case { const char* in; const char* out; };
    // The number after ML is rounded to a whole one, halves up, and padded to at least five
    // digits: 12.5 gives 00013, 12.49 gives 00012, and 99999.5 grows to six digits. A minus sign
    // is not counted in the padding. The 21-digit case is beyond 64-bit integers and the exact
    // range of a double, so the result has to come from the digits.
    for (const Case c : {Case{"ML865", "ML00865"}, Case{"ML00864", "ML00864"}, Case{"ML 12.5 ", "ML00013"},
                         Case{"ML12.49", "ML00012"}, Case{"ML99999.5", "ML100000"}, Case{"ML-3", "ML-00003"},
                         Case{"ML8.65e2", "ML00865"}, Case{"ML0.4", "ML00000"},
                         Case{"ML00000000000000000000865", "ML00865"},
                         Case{"ML123456789012345678901", "ML123456789012345678901"}}) {
        const std::optional<QString> v = steps::normaliseVersion(c.in);
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(*v, c.out) << c.in;
    }
    // No digits, a second point or an enormous exponent gives no value instead of a made-up
    // version.
    for (const char* bad : {"MLABCDE", "ML", "ML1.2.3", "ML.", "ML1e99999"})
        EXPECT_FALSE(steps::normaliseVersion(bad).has_value()) << bad;
    EXPECT_EQ(steps::scriptVersion("ML00865.sql"), "ML00865");
    // An empty version sorts below every other text, which is why such an entry is never newer
    // than the database.
    EXPECT_EQ(steps::scriptVersion("end"), "");
}

// Blanks separate fields as commas do unless quoted, a doubled quote inside quotes stands for one,
// and a trailing comma adds an empty last field. The NUL is appended as a QChar because a plain
// string literal would end there.
TEST(UpdateListRules, CommaText) {
    struct Case { QString record; QStringList fields; };
    for (const Case& c : {Case{"a,\"b c\", d ,", {"a", "b c", "d", ""}}, Case{"\"x\"\"y\"", {"x\"y"}},
                          Case{"a b", {"a", "b"}},
                          // A NUL ends the record (it used to stop the walk for good).
                          Case{QString("a,b") + QChar(u'\0') + "c,d", {"a", "b"}}})
        EXPECT_EQ(steps::commaText(c.record), c.fields) << c.record.toStdString();
}
