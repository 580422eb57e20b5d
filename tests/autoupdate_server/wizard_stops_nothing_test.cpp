// The wizard on a file that is no database, and on a database with no
// script pending: the real service is not stopped (the server's process is
// the same before and after) and nothing is written beside the database (no
// backup folder, no journal, no update lock, the path file as it was).

#include "DemoInstall.h"
#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "autoupdate/Auto.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
#include "core/config/conffile.h"
#include "core/platform/process.h"
#include "core/console/dbbackup.h"
#include "core/update/updatejournal.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "testdata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::DemoInstall;

namespace {

struct StopsNothingCase {
    const char* name;
    bool pickAFileThatIsNoDatabase;  // else the registered database, with nothing pending
};
void PrintTo(const StopsNothingCase& c, std::ostream* os) { *os << c.name; }

class WizardStopsNothing : public ::testing::TestWithParam<StopsNothingCase> {
protected:
    DemoInstall demo;
    QTemporaryDir current;  // the log file lands here, away from the installation
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    QString pathFile = demo.programFolder() + "/corvel_ansaPath.xml";
    QString setup = demo.root() + "/setup.exe";

    void SetUp() override {
        QDir::setCurrent(current.path());
        platform::setProcessStarterForTesting([](const QString&, const QStringList&) { return true; });
        demo.createDatabase("TBL_VERSION", "ML00860", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
        // Applied already: nothing is pending.
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00860.sql"});
        demo.writeScript("SCRIPT\\BRELLIC\\ML00860.sql", {"INSERT INTO T_APPLIED VALUES ('ML00860');"});
        config::writeDbName(pathFile, demo.database());
        ASSERT_TRUE(testsupport::writeFile(setup, QByteArray("MZ") + QByteArray(4096, '\0')));
    }
    void TearDown() override {
        platform::setProcessStarterForTesting({});
        QDir::setCurrent(oldCurrent);
    }
    std::string serverPid() const {
        return demo.query("select MON$SERVER_PID from MON$ATTACHMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION")
            .at(0);
    }
    // Every file of the installation with its size (the database by name
    // only: attaching it moves its header's counters), the kept logs aside.
    QStringList installation() const {
        QStringList files;
        for (QDirIterator it(demo.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QFileInfo f(it.next());
            if (f.filePath().startsWith(demo.programFolder() + "/logs")) continue;
            files << f.filePath() +
                         (f.isFile() && f.filePath() != demo.database() ? " " + QString::number(f.size()) : QString());
        }
        files.sort();
        return files;
    }
};

}  // namespace

TEST_P(WizardStopsNothing, LeavesTheServiceAndTheFilesAsTheyWere) {
    const bool wrongFile = GetParam().pickAFileThatIsNoDatabase;
    const QByteArray conf = testsupport::readFile(pathFile);
    const QStringList filesBefore = installation();
    const std::string pidBefore = serverPid();

    QStringList entries;
    {
        TfrmLogForm log;
        TfrmAnime anime;
        TfrmSwapMain copyTool(log);
        TfrmMain main(log, anime, copyTool);
        main.SetLayoutFlag(false);  // the path-file layout: the wizard writes the path it updates
        TfrmAuto wizard(main);
        wizard.show();
        if (wrongFile) {
            prompt.queueFile(setup);
            wizard.dxFilePath->Button()->click();
        }
        ASSERT_EQ(wizard.dxFilePath->Text(), wrongFile ? setup : demo.database());
        prompt.clear();
        ModalCloser closer;
        wizard.btnUpdate->click();
        entries = testsupport::logTexts(log, true);
        if (wrongFile) {
            EXPECT_EQ(
                prompt.boxTexts(),
                QStringList{
                    "[ " + setup +
                    " ]はFirebird 3 のデータベースファイルではありません。データベースファイルを選択してください。"});
            EXPECT_TRUE(entries.isEmpty()) << entries.join('\n').toStdString();
            EXPECT_TRUE(wizard.isEnabled());
        } else {
            EXPECT_TRUE(
                entries.contains("更新が必要なスクリプトはありません。ＤＢサービスの停止とバックアップは行いません。"))
                << entries.join('\n').toStdString();
            EXPECT_TRUE(closer.closed().contains("frmLogForm"));
        }
    }

    EXPECT_TRUE(entries.filter("ＤＢサービスを停止").isEmpty()) << entries.join('\n').toStdString();
    EXPECT_EQ(serverPid(), pidBefore) << "the service was stopped and started again";
    EXPECT_FALSE(QFileInfo::exists(steps::backupFolder(demo.database())));
    EXPECT_FALSE(steps::UpdateJournalExists(steps::UpdateJournalPath(demo.database())));
    EXPECT_FALSE(QFileInfo::exists(demo.database() + ".update-lock"));
    EXPECT_EQ(testsupport::readFile(pathFile), conf);
    EXPECT_EQ(installation(), filesBefore);
    EXPECT_EQ(demo.query("select count(*) from T_APPLIED"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Wizard, WizardStopsNothing,
                         ::testing::Values(StopsNothingCase{"a_file_that_is_no_database", true},
                                           StopsNothingCase{"nothing_pending", false}),
                         [](const auto& info) { return std::string(info.param.name); });
