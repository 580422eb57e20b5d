// The maintenance window: defaults, step runner, edition choice, file pick.

#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "console/frm_Main.h"
#include "core/console/maintenance.h"
#include "copytool/frm_SwapMain.h"
#include "core/platform/paths.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "expect_error.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

using testsupport::InstallPrompt;
using testsupport::ScriptedPrompt;

namespace {

// The log's entries with their colour, time stamps removed.
std::vector<testsupport::LogLine> logEntries(const TfrmLogForm& log) {
    // Blank lines are dropped and the stamps cut off, so tests can count entries and compare whole
    // texts without depending on the time of day.
    std::vector<testsupport::LogLine> entries;
    for (auto& line : testsupport::logLines(log))
        if (!line.text.isEmpty()) entries.push_back({testsupport::withoutStamp(line.text), line.colour});
    return entries;
}

// The windows of a console run, as start-up makes them, in a folder of the
// test's own (the log file is written to the current folder).
class Console : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the windows are gone and TearDown has left the folder
    // by the time it is deleted.
    QTemporaryDir dir;
    QString oldCurrent = QDir::currentPath();
    ScriptedPrompt prompt;
    InstallPrompt installed{prompt};
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};

    // Runs after the windows are built, so only what they do from here on happens in the temporary
    // folder.
    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override { QDir::setCurrent(oldCurrent); }
};

}  // namespace

TEST_F(Console, StartsWithTheStandardCaptionsAndDefaults) {
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Orvaneシリーズ 　銀行・支店マスタアップデートプログラム"));
    EXPECT_EQ(main.size(), QSize(739, 445));

    const std::vector<std::pair<TPathEdit*, QString>> paths = {
        {main.dxbeSourceSetup, "d:\\Setup\\setup.exe"},
        {main.dxbeNewSetup, "d:\\Tools\\setup\\setup.exe"},
        {main.dxbeSourceDB, "d:\\db\\orvane.gdb"},
        {main.dxbeTableList, QStringLiteral("D:\\Tools\\UPDATE_DATA\\移行テーブルリスト.txt")},
        {main.dxbeNewDB, "D:\\Tools\\DATABASE\\MLXXX_ORVANE.GDB"},
        {main.dxbeSourceDB2, "d:\\db\\orvane.gdb"},
        {main.dxbeDataDB, "d:\\db\\work_orvane.gdb"},
        {main.dxbeDataBaseName, "d:\\db\\orvane.gdb"},
        {main.dxbeDataBaseNameScript, "d:\\db\\orvane.gdb"},
        {main.dxbeScript, ""},
    };
    for (const auto& [edit, text] : paths) EXPECT_EQ(edit->Text(), text) << edit->objectName().toStdString();

    for (QCheckBox* c : {main.dxcbSetupBackup, main.dxcbDBBackup, main.dxcbDataCopy, main.dxcbGinkoMove, main.dxcbGen,
                         main.dxcbScript})
        EXPECT_TRUE(c->isChecked() && c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(main.dxcbDataCopy->text(), QStringLiteral("連続実行する"));
    EXPECT_EQ(main.dxcbGinkoMove->text(), QStringLiteral("銀行・支店マスタ（9900）を移行"));

    EXPECT_TRUE(main.rbt1->isChecked());
    EXPECT_EQ(main.btnSetupBackup->text(), QStringLiteral("ＳＥＴＵＰバックアップ＆コピー"));
    EXPECT_EQ(main.btnSetupBackup->toolTip(), QStringLiteral("指定ＳＥＴＵＰをバックアップします。"));
    EXPECT_EQ(main.btnDBBackup->toolTip(), QStringLiteral("指定ＤＢをバックアップし、ワークＤＢを作成します。"));
    EXPECT_EQ(main.btnDBCOPY->text(), QStringLiteral("データコピー ※DBバックアップ後有効"));
    EXPECT_FALSE(main.btnDBCOPY->isEnabled());
    EXPECT_FALSE(main.Button5->isEnabled());
    EXPECT_TRUE(main.btnGen->isEnabled() && main.btnScript->isEnabled() && main.btnDBBackup->isEnabled());

    EXPECT_FALSE(main.Core().Unattended());
    EXPECT_FALSE(main.Core().ErrorFlag());
    EXPECT_FALSE(main.LayoutFlag());
    EXPECT_EQ(main.Core().Session().Settings().value("ClearInput"), QVariant(true));
    EXPECT_EQ(main.Core().Session().Settings().value("CharacterSet"), QVariant(QStringLiteral("None")));
    EXPECT_EQ(main.Core().Session().Settings().value("ISQLTerminator"), QVariant(QStringLiteral(";")));
    EXPECT_EQ(main.Core().Session().Settings().value("DefaultDialect"), QVariant(3));
    EXPECT_TRUE(main.reSqlInput->isHidden() && main.reSQLOutput->isHidden() && main.lvStats->isHidden());

    EXPECT_EQ(main.Core().Db().ibdMain.SQLDialect(), 3);
    // Waits on a lock for a while: replacing a table must be able to wait
    // for the server's garbage collector to let go of it.
    EXPECT_EQ(main.Core().Db().ibtTransaction.Params(),
              (std::vector<std::string>{"read_committed", "rec_version", "wait", "lock_timeout=10"}));
    EXPECT_EQ(main.Core().Db().ibqTableList.SQL().size(), 5u);
    EXPECT_EQ(main.Core().Db().ibqTableList.SQL()[3],
              "   and RDB$RELATION_NAME not in (select distinct RDB$VIEW_NAME from RDB$VIEW_RELATIONS)");

    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(main.dxfClock1->text()).hasMatch())
        << main.dxfClock1->text().toStdString();
}

TEST_F(Console, ClearedCheckBoxesWriteOnlyTheirSkipEntry) {
    struct Case {
        QCheckBox* check;
        QPushButton* button;
        QString entry;
    };
    const std::vector<Case> cases = {
        {main.dxcbSetupBackup, main.btnSetupBackup, QStringLiteral("●SETUPバックアップ＆コピースキップしました。")},
        {main.dxcbDBBackup, main.btnDBBackup, QStringLiteral("●データベースバックアップスキップしました。")},
        {main.dxcbGen, main.btnGen, QStringLiteral("●ジェネレータ設定スキップしました。")},
        {main.dxcbScript, main.btnScript, QStringLiteral("●スクリプト実行スキップしました。")},
    };
    for (const Case& c : cases) {
        c.check->setChecked(false);
        log.WriteText("left over from the step before");
        ModalCloser closer;
        std::vector<testsupport::LogLine> seen;
        closer.onShown([&](QWidget*) { seen = logEntries(log); });
        c.button->click();
        ASSERT_EQ(closer.closed(), QStringList{log.objectName()}) << "the log was shown once";
        ASSERT_EQ(seen.size(), 1u) << c.entry.toStdString();
        EXPECT_EQ(seen[0].text, c.entry);
        EXPECT_EQ(seen[0].colour, QColor(Qt::red));
        EXPECT_TRUE(anime.isHidden());
    }
}

TEST_F(Console, BackupButtonEnablesTheDataCopyButtonsEvenWhenSkipped) {
    main.dxcbDBBackup->setChecked(false);
    ModalCloser closer;
    main.btnDBBackup->click();
    // The button was disabled at the start. Without this change the later click on btnDBCOPY would
    // do nothing, because click() is ignored on a disabled button.
    EXPECT_TRUE(main.btnDBCOPY->isEnabled());
    EXPECT_EQ(main.btnDBCOPY->text(), QStringLiteral("データコピー"));
    EXPECT_TRUE(main.Button5->isEnabled());

    // Skipping the data copy step itself: its own skip entry.
    main.dxcbDataCopy->setChecked(false);
    main.btnDBCOPY->click();
    // A single entry remains, since the second step cleared the backup's skip entry before writing
    // its own.
    ASSERT_EQ(logEntries(log).size(), 1u);
    EXPECT_EQ(logEntries(log)[0].text, QStringLiteral("●データベースコピースキップしました。"));
}

// Follows one step in order: the log is cleared, the main window disabled and the busy window
// shown, then the operation runs, and only after it are the windows restored and the log opened.
TEST_F(Console, RunnerShowsTheBusyWindowWhileTheOperationRuns) {
    main.show();
    log.WriteText("earlier run");
    ModalCloser closer;
    bool ran = false;
    main.Core().RunStep(TfrmMain::Step::Gen, [&] {
        ran = true;
        EXPECT_FALSE(main.isEnabled());
        EXPECT_TRUE(anime.isVisible());
        EXPECT_EQ(anime.lblTitle->text(), QStringLiteral("ジェネレータ設定中"));
        // The detail line starts empty; the operation fills it in while it works.
        EXPECT_EQ(anime.lblSyori->text(), QString());
        EXPECT_TRUE(anime.anmCopy->isPlaying());
        EXPECT_TRUE(closer.closed().isEmpty()) << "log not shown before the operation ends";
        log.WriteText(QStringLiteral("▲ジェネレータ設定終了しました。"));
    });
    // The checks inside the lambda count for nothing if it is never called, so the call itself is
    // checked too.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(anime.isHidden());
    EXPECT_FALSE(anime.anmCopy->isPlaying());
    EXPECT_EQ(closer.closed(), QStringList{log.objectName()});
    ASSERT_EQ(logEntries(log).size(), 1u) << "the log was cleared before the step";
    EXPECT_EQ(logEntries(log)[0].text, QStringLiteral("▲ジェネレータ設定終了しました。"));
}

TEST_F(Console, AnOperationsExceptionPassesOnAfterTheWindowIsRestored) {
    main.show();
    ModalCloser closer;
    EXPECT_THROW_TEXT(main.Core().RunStep(TfrmMain::Step::Script, [] { throw std::runtime_error("boom"); }),
                      std::runtime_error, "boom");
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(anime.isHidden());
    EXPECT_FALSE(anime.anmCopy->isPlaying());
    EXPECT_EQ(closer.closed(), QStringList{log.objectName()}) << "the log is still shown";
}

TEST_F(Console, UnattendedModeNeitherClearsNorShowsTheLog) {
    main.SetUnattended(true);
    log.WriteText("kept");
    ModalCloser closer;
    // Only this step is unticked, so DBBackup writes its skip entry without calling its operation,
    // while Gen, still ticked, runs the lambda.
    main.dxcbDBBackup->setChecked(false);
    main.Core().RunStep(TfrmMain::Step::DBBackup, [] {});
    main.Core().RunStep(TfrmMain::Step::Gen, [this] { log.WriteInfo("gen ran"); });
    EXPECT_TRUE(closer.closed().isEmpty());
    const auto entries = logEntries(log);
    // Three entries in the order they were written: the first one would be missing if either step
    // had cleared the log.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "kept");
    EXPECT_EQ(entries[1].text, QStringLiteral("●データベースバックアップスキップしました。"));
    EXPECT_EQ(entries[2].text, "gen ran");
    // RunStep was called directly and no button was clicked, so the copy button is enabled by the
    // step itself and not by a click handler.
    EXPECT_TRUE(main.btnDBCOPY->isEnabled());
}

TEST_F(Console, AbortWithErrorShowsABoxThenLogsTheText) {
    // Unattended mode does not hold back the error box; it still goes to the prompt.
    main.SetUnattended(true);
    // Raised beforehand, so the last check would notice if AbortWithError lowered it.
    main.Core().SetErrorFlag(true);
    main.AbortWithError(QStringLiteral("[ d:\\x.txt ]が存在しません。"));
    ASSERT_EQ(prompt.boxes().size(), 1u);
    const auto& box = prompt.boxes()[0];
    EXPECT_EQ(box.owner, main.objectName());
    EXPECT_EQ(box.title, main.windowTitle());
    EXPECT_EQ(box.text, QStringLiteral("[ d:\\x.txt ]が存在しません。"));
    EXPECT_EQ(box.icon, shell::Icon::Error);
    EXPECT_EQ(box.buttons, shell::Buttons::Ok);
    ASSERT_EQ(logEntries(log).size(), 1u);
    // Box and log carry the same text, and the log entry is red.
    EXPECT_EQ(logEntries(log)[0].text, box.text);
    EXPECT_EQ(logEntries(log)[0].colour, QColor(Qt::red));
    EXPECT_TRUE(main.Core().ErrorFlag()) << "the error flag is not touched";
}

TEST_F(Console, DataCopyCheckBoxEnablesTheBankMasterCheckBox) {
    // Cleared first, so that the test can tell being enabled again from being ticked again.
    main.dxcbGinkoMove->setChecked(false);
    // Clicks near the left edge, on the box itself: a check box reacts only over its indicator and
    // label, and the middle of a wide one may lie beyond both.
    QTest::mouseClick(main.dxcbDataCopy, Qt::LeftButton, {}, QPoint(5, main.dxcbDataCopy->height() / 2));
    EXPECT_FALSE(main.dxcbDataCopy->isChecked());
    EXPECT_FALSE(main.dxcbGinkoMove->isEnabled());
    QTest::mouseClick(main.dxcbDataCopy, Qt::LeftButton, {}, QPoint(5, main.dxcbDataCopy->height() / 2));
    EXPECT_TRUE(main.dxcbGinkoMove->isEnabled());
    EXPECT_FALSE(main.dxcbGinkoMove->isChecked()) << "its own check state is left alone";
}

TEST_F(Console, EditionChoiceSetsTheNewSetupPath) {
    main.dxbeSourceSetup->SetText("/kept/setup.exe");
    // A path typed by hand does not survive an edition choice, while the source path above is left
    // alone.
    main.dxbeNewSetup->SetText("edited by hand");
    main.rbt2->click();
    EXPECT_EQ(main.dxbeNewSetup->Text(), "d:\\Tools\\setup\\ALVEX\\setup.exe");
    main.rbt3->click();
    EXPECT_EQ(main.dxbeNewSetup->Text(), "d:\\Tools\\setup\\BORIN\\setup.exe");
    main.dxbeNewSetup->SetText("edited again");
    // rbt1 is the choice at the start, so it is clicked last; coming from rbt3 makes it a real
    // change.
    main.rbt1->click();
    EXPECT_EQ(main.dxbeNewSetup->Text(), "d:\\Tools\\setup\\setup.exe");
    EXPECT_EQ(main.dxbeSourceSetup->Text(), "/kept/setup.exe");
}

TEST_F(Console, FilePickStartsInTheFieldsFolderAndKeepsTheFieldOnCancel) {
    platform::setDriveMappingForTesting("d=/srv/demo/d");
    struct Case {
        QString text;
        QString initialFolder;
    };
    const std::vector<Case> cases = {
        {"d:\\db\\orvane.gdb", "/srv/demo/d/db/"},
        {"127.0.0.1:/srv/db/x.gdb", "127.0.0.1:/srv/db/"},
        {"orvane.gdb", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        prompt.clear();
        main.dxbeSourceDB->SetText(c.text);
        prompt.queueFile(std::nullopt);
        main.dxbeSourceDB->Button()->click();
        ASSERT_EQ(prompt.records().size(), 1u);
        EXPECT_EQ(prompt.records()[0].initialFolder, c.initialFolder) << c.text.toStdString();
        EXPECT_EQ(main.dxbeSourceDB->Text(), c.text) << "cancel leaves the field";
    }
    main.dxbeDataBaseNameScript->SetText("127.0.0.1:/srv/db/x.gdb");
    prompt.queueFile(QStringLiteral("/srv/demo/d/db/orvane.gdb"));
    main.dxbeDataBaseNameScript->Button()->click();
    EXPECT_EQ(main.dxbeDataBaseNameScript->Text(), "/srv/demo/d/db/orvane.gdb") << "a pick replaces the prefixed text";
    platform::setDriveMappingForTesting({});
}
