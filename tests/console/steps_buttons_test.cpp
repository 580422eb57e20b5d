// The step buttons run the real operations through the step runner.

#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "console/frm_Main.h"
#include "core/console/maintenance.h"
#include "copytool/frm_SwapMain.h"
#include "shell/PathEdit.h"
#include "shell/QtBlockingRunner.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "support/fbtest.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Members are built in this order: prompt before the installer that refers to it, and the log,
// animation and copy windows before main, which takes all three. oldCurrent is read during
// construction, while the current folder is still the one from before SetUp.
class StepButtons : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};
    QStringList logTexts() const { return testsupport::logTexts(log, true); }
    void SetUp() override {
        QDir::setCurrent(dir.path());
        shell::installQtBlockingRunner();
    }
    void TearDown() override {
        shell::uninstallQtBlockingRunner();
        // Leaves the temporary folder before dir, which is destroyed after TearDown, removes it.
        QDir::setCurrent(oldCurrent);
    }
};

}  // namespace

TEST_F(StepButtons, BackupKeepsTheAnimationMovingDuringTheCopy) {
    const QString db = dir.filePath("orvane.gdb");
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'd');
        // 192 blocks of 1 MiB, so BackupSizeKB must read 192 * 1024 = 196608. A copy that ended
        // before the first animation frame would leave frames at 0 and fail the test.
        for (int i = 0; i < 192; ++i) f.write(block);
    }
    main.dxbeSourceDB->SetText(db);
    main.show();
    int frames = 0;
    QString detailWhileCopying;
    QObject::connect(anime.anmCopy, &TCopyAnimation::frameChanged, [&] {
        ++frames;
        if (detailWhileCopying.isEmpty()) detailWhileCopying = anime.lblSyori->text();
    });
    ModalCloser closer;
    QStringList seen;
    // The log is read while the box is up, so seen.last() is the newest entry at that moment.
    // Without a box seen stays empty, and the ASSERT below stops the test before last() is called.
    closer.onShown([&](QWidget*) { seen = logTexts(); });
    main.btnDBBackup->click();

    EXPECT_GT(frames, 0) << "the animation moved while the copy blocked the step";
    EXPECT_EQ(detailWhileCopying, "バックアップ[ " + main.Core().Backup().BackupFileName + " ]の作成中・・・");
    EXPECT_EQ(main.Core().Backup().BackupSizeKB, 192 * 1024);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), QStringLiteral("▲バックアップ完了しました。"));
    EXPECT_TRUE(main.btnDBCOPY->isEnabled());
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(StepButtons, SetupAndGeneratorButtonsRunTheirSteps) {
    QDir().mkpath(dir.filePath("Setup"));
    QDir().mkpath(dir.filePath("Tools"));
    for (auto [name, text] : {std::pair{"Setup/setup.exe", "old"}, std::pair{"Tools/setup.exe", "new"}}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    main.dxbeSourceSetup->SetText(dir.filePath("Setup/setup.exe"));
    main.dxbeNewSetup->SetText(dir.filePath("Tools/setup.exe"));
    {
        ModalCloser closer;
        main.btnSetupBackup->click();
    }
    EXPECT_EQ(logTexts().last(), QStringLiteral("▲バックアップ＆コピー完了しました。"));
    QFile setup(dir.filePath("Setup/setup.exe"));
    ASSERT_TRUE(setup.open(QIODevice::ReadOnly));
    // Both files are called setup.exe, so only the content tells that the one from Tools replaced
    // the one in Setup.
    EXPECT_EQ(setup.readAll(), "new");

    fbtest::ScratchDatabase scratch;
    main.dxbeDataBaseName->SetText(QFile::decodeName(scratch.path().c_str()));
    {
        ModalCloser closer;
        main.btnGen->click();  // no product tables: the first generator fails
    }
    const QStringList lines = logTexts();
    // The server's message spans several lines of the entry.
    ASSERT_GE(lines.size(), 3);
    // The setup step's entries were in the log before this click, so this line can come first only
    // if they are gone by now.
    EXPECT_EQ(lines[0], QStringLiteral("▼ジェネレータ設定開始します。"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("▲ジェネレータ制御に失敗しました。 - ")));
    // Searches the whole text, because the table name may stand on a later line of the message
    // than lines[1].
    EXPECT_TRUE(log.rchLog->toPlainText().contains("TBL_JIGYOSYO"));
    EXPECT_EQ(lines.last(), QStringLiteral("▲ジェネレータ設定終了しました。"));
    EXPECT_FALSE(main.Core().Db().ibdMain.Connected());
}
