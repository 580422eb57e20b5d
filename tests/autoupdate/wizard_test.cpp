// The update wizard's own rules: paths from the configuration file, the
// path-file layout, the checks before an update, cancel.

#include "DemoInstall.h"
#include "ScriptedPrompt.h"
#include "autoupdate/Auto.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
#include "core/config/conffile.h"
#include "core/platform/paths.h"
#include "core/update/autoupdate.h"
#include "core/update/wizardpaths.h"
#include "testdata.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::DemoInstall;

namespace {

// TfrmAuto is no member: it reads the configuration when it is built, so each test first sets the
// layout flag and the files and then makes its own. The forms are declared in the order in which
// main needs them.
class Wizard : public ::testing::Test {
protected:
    DemoInstall demo;
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};
};

}  // namespace

TEST(WizardFolderPart, Rules) {
    struct Case {
        const char* path;
        const char* folder;
    };
    for (const Case c :
         {Case{"C:\\DB\\X.GDB", "C:\\DB"}, Case{"C:\\X.GDB", "C:\\"}, Case{"srv:X.GDB", "srv:"},
          Case{"/srv/db/x.gdb", "/srv/db"}, Case{"/x.gdb", "/"}, Case{"\\\\host\\x", "\\\\host"}, Case{"x.gdb", ""}})
        EXPECT_EQ(steps::WizardFolderPart(c.path), c.folder) << c.path;
}

TEST_F(Wizard, PathsFromTheConfigurationFile) {
    main.SetLayoutFlag(true);
    TfrmAuto wizard(main);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Brellic消費税アップデートプログラム"));
    EXPECT_EQ(wizard.size(), QSize(527, 365));
    ASSERT_GE(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].icon, shell::Icon::Warning);
    EXPECT_EQ(prompt.boxes()[0].text, QStringLiteral("Brellicが起動していないことを確認し、起動されていれば　　　\r\n"
                                                     "「終了」させてから、処理を開始してください。"));
    EXPECT_TRUE(wizard.dxFilePath->Button()->isVisibleTo(&wizard));
    EXPECT_EQ(wizard.dxFilePath->Text(), demo.database());
    EXPECT_EQ(main.dxbeSourceDB->Text(), demo.database());
    EXPECT_EQ(main.dxbeDataBaseNameScript->Text(), "127.0.0.1:" + demo.database());
    EXPECT_EQ(main.dxbeScript->Text(), demo.programFolder() + "/差分Orvaneシリーズ.txt");
    EXPECT_EQ(wizard.lblDatabase->text(), "【内部設定値】127.0.0.1:" + demo.database());
    EXPECT_EQ(wizard.Memo1->toPlainText(),
              QStringLiteral("「画面表示内容.txt」が存在しないため、内容を表示できません。"));

    // A server name in front of a local folder: kept for the script connection only.
    demo.writeConf("srv:" + demo.database());
    demo.writeText("画面表示内容.txt", {QStringLiteral("一行目"), QStringLiteral("二行目")});
    TfrmAuto second(main);
    EXPECT_EQ(second.dxFilePath->Text(), demo.database());
    EXPECT_EQ(main.dxbeDataBaseNameScript->Text(), "srv:" + demo.database());
    EXPECT_EQ(second.Memo1->toPlainText(), QStringLiteral("一行目\n二行目"));

    // Picking a file always gives the local server prefix.
    prompt.queueFile(demo.root() + "/other.gdb");
    second.dxFilePath->Button()->click();
    EXPECT_EQ(second.dxFilePath->Text(), demo.root() + "/other.gdb");
    EXPECT_EQ(main.dxbeSourceDB->Text(), demo.root() + "/other.gdb");
    EXPECT_EQ(main.dxbeDataBaseNameScript->Text(), "127.0.0.1:" + demo.root() + "/other.gdb");
}

TEST_F(Wizard, AMissingRegisteredFolderIsReported) {
    // The folder "gone" is not created, so the folder check fails before the file itself matters.
    demo.writeConf(demo.root() + "/gone/orvane.gdb");
    main.SetLayoutFlag(true);
    TfrmAuto wizard(main);
    EXPECT_EQ(prompt.boxTexts().last(), "登録中のデータベースフォルダ[ " + demo.root() + "/gone ]が存在しません。");
    // Drops the boxes of the constructor, so that the comparison below sees those of the click
    // alone.
    prompt.clear();
    wizard.btnUpdate->click();
    EXPECT_EQ(prompt.boxTexts(), QStringList{QStringLiteral("データベースフォルダが存在しません。")});
    EXPECT_TRUE(log.rchLog->toPlainText().isEmpty()) << "nothing started";
}

TEST_F(Wizard, APathFileLayoutKeepsTheChosenPath) {
    main.SetLayoutFlag(false);
    const QString pathFile = demo.programFolder() + "/corvel_ansaPath.xml";
    config::writeDbName(pathFile, demo.database());
    TfrmAuto wizard(main);
    EXPECT_EQ(wizard.ConfigFile(), pathFile);
    EXPECT_EQ(wizard.dxFilePath->Text(), demo.database());

    // An ideographic blank is part of a name: only blanks and control
    // characters are trimmed.
    const QString odd = demo.root() + "/a&b\\c d/x's.gdb　";
    QDir().mkpath(demo.root() + "/a&b/c d");  // "\\" is a separator here too
    prompt.queueFile(odd);
    wizard.dxFilePath->Button()->click();
    prompt.clear();
    wizard.btnUpdate->click();
    EXPECT_EQ(prompt.boxTexts(), QStringList{"[ " + odd + " ]が存在しません。"});
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_EQ(config::readDbName(pathFile), demo.database()) << "a path that cannot be updated is not kept";

    // One that can be is kept as it was chosen, however odd its name.
    demo.createDatabase("TBL_VERSION", "ML00860");
    QFile database(demo.database());
    ASSERT_TRUE(database.copy(platform::nativePath(odd))) << database.errorString().toStdString();
    EXPECT_EQ(steps::PrepareAutoUpdate(false, pathFile, odd), QString());
    EXPECT_EQ(config::readDbName(pathFile), odd) << "stored, and read back the same";
    QFile f(pathFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("a&amp;b&#092;c d/x&apos;s.gdb\x81\x40")) << bytes.toStdString();
}

TEST_F(Wizard, AConfigurationFileThatIsNotXmlChangesNothing) {
    QFile conf(config::configFilePath(true, demo.programFolder()));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("this is not a datapacket");
    // Closed before the wizard is built, so that the buffered bytes are in the file when it is
    // read.
    conf.close();
    main.SetLayoutFlag(true);
    TfrmAuto wizard(main);
    // With no path to be read, the field shows "/". The click below is then refused with that text
    // as the missing file.
    EXPECT_EQ(wizard.dxFilePath->Text(), "/");
    // One box names the file and what is wrong with it.
    ASSERT_EQ(prompt.boxTexts().size(), 2);
    const QString said = prompt.boxTexts()[1];
    EXPECT_TRUE(said.startsWith("設定ファイル[ " + conf.fileName() + " ]を読み込めません。\r\n")) << said.toStdString();
    // Asks for at least five characters after the line break, so the reason is checked to be there
    // without fixing its wording.
    EXPECT_GT(said.size(), said.indexOf(u'\n') + 5) << "no reason given";
    prompt.clear();
    wizard.btnUpdate->click();
    EXPECT_EQ(prompt.boxTexts(), QStringList{QStringLiteral("[ / ]が存在しません。")});
    EXPECT_TRUE(log.rchLog->toPlainText().isEmpty());
}

TEST_F(Wizard, AMissingConfigurationFileEndsTheProgram) {
    struct Case {
        bool productFolderLayout;
        QString message;
    };
    for (const Case& c :
         {Case{true, QStringLiteral("Brellicが正常にインストールされていません。プログラムを終了します。")},
          Case{false, QStringLiteral("差分アップデートが正常に解凍されていません。プログラムを終了します。")}}) {
        QFile::remove(config::configFilePath(true, demo.programFolder()));
        prompt.clear();
        main.SetLayoutFlag(c.productFolderLayout);
        TfrmAuto wizard(main);
        EXPECT_EQ(wizard.dxFilePath->Text(), "/");
        wizard.show();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isVisible(), 5000);
        EXPECT_EQ(prompt.boxTexts().last(), c.message);
    }
}

TEST_F(Wizard, CancelClosesWithoutTouchingAnything) {
    main.SetLayoutFlag(false);
    const QString pathFile = demo.programFolder() + "/corvel_ansaPath.xml";
    config::writeDbName(pathFile, demo.database());
    QFile f(pathFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole content is compared as bytes, so even a rewrite with the same path but another
    // layout would be noticed. Closing and opening again makes the second read start at the
    // beginning.
    const QByteArray before = f.readAll();
    f.close();
    TfrmAuto wizard(main);
    wizard.show();
    wizard.btnCancel->click();
    EXPECT_FALSE(wizard.isVisible());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A file that is no database (a setup program picked by mistake) is refused
// before anything happens: no service stopped, no backup folder beside it,
// the configuration file as it was.
TEST_F(Wizard, AFileThatIsNoDatabaseChangesNothing) {
    main.SetLayoutFlag(false);
    const QString pathFile = demo.programFolder() + "/corvel_ansaPath.xml";
    config::writeDbName(pathFile, demo.database());
    const QByteArray conf = testsupport::readFile(pathFile);
    const QString setup = demo.root() + "/setup.exe";
    ASSERT_TRUE(testsupport::writeFile(setup, QByteArray("MZ") + QByteArray(4096, '\0')));
    TfrmAuto wizard(main);
    prompt.queueFile(setup);
    wizard.dxFilePath->Button()->click();
    prompt.clear();
    wizard.btnUpdate->click();
    EXPECT_EQ(
        prompt.boxTexts(),
        QStringList{"[ " + setup +
                    " ]はFirebird 3 のデータベースファイルではありません。データベースファイルを選択してください。"});
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_EQ(testsupport::readFile(pathFile), conf);
    EXPECT_FALSE(QFileInfo::exists(demo.root() + "/backup_br"));
}
