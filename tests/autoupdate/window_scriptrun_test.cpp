// The update-script run through the maintenance window, with the database
// service scripted: the window's fields reach the run, and its progress
// window goes when the run ends.  The run's own rules are tested in the core
// (tests/steps).

#include "DemoInstall.h"
#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "ScriptedServiceManager.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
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

const QString kRecord =
    QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION");

class ScriptRunCase : public ::testing::Test {
protected:
    DemoInstall demo;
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
        main.dxbeDataBaseNameScript->SetText("127.0.0.1:" + demo.database());
        main.dxbeScript->SetText(demo.programFolder() + "/差分Orvaneシリーズ.txt");
    }
    void TearDown() override {
        service::setServiceManager(nullptr);
        QDir::setCurrent(oldCurrent);
    }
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
    prepare("ML865", {"ML00860", "ML00865.sql", "ML00866.sql"}, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00865.sql", {"INSERT INTO T_APPLIED VALUES ('865');"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00866.sql", {"INSERT INTO T_APPLIED VALUES ('866');"});
    EXPECT_TRUE(run());
    EXPECT_EQ(demo.query("select NAME from T_APPLIED"), std::vector<std::string>{"866"}) << "ML865 is ML00865";
    EXPECT_EQ(entries().last(), "▲更新が正常に終了しました。");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "frmProgressBar") << "the progress window is released";
}
