// A restore after a failed run, through the maintenance window, with the
// real Firebird service stopped and started around the copy: the database
// afterwards is byte for byte the backup, and the server opens it.

#include "LogText.h"
#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "console/frm_Main.h"
#include "core/console/maintenance.h"
#include "copytool/frm_SwapMain.h"
#include "core/ibx/ibx.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testsupport::readFile;

// The count comes back as text, so callers compare it with "2" and not with a number.
std::string count(const std::string& name) { return testsupport::column(name, "select count(*) from TBL_SYAIN").at(0); }

}  // namespace

TEST(RestoreThroughTheServer, TheServerOpensTheRestoredDatabase) {
    fbtest::ServerFolder folder;
    const std::string path = folder.file("orvane.gdb");
    fbtest::createDatabaseOnServer(path);
    fbtest::execute(fbtest::serverName(path), {"CREATE TABLE TBL_SYAIN (SYAIN_ID INTEGER NOT NULL PRIMARY KEY)",
                                               "INSERT INTO TBL_SYAIN VALUES (1)", "INSERT INTO TBL_SYAIN VALUES (2)"});
    const QString db = QFile::decodeName(path.c_str());

    QDir::setCurrent(QFile::decodeName(folder.path().c_str()));
    testsupport::ScriptedPrompt prompt;
    // Installed before the forms exist, and destroyed before the prompt it refers to, since locals
    // go in reverse order.
    testsupport::InstallPrompt installed(prompt);
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};
    main.dxbeSourceDB->SetText(db);
    {
        // The closer lives for this block alone. click() returns after the connected handler has
        // run, so a modal window opened by the backup falls within its lifetime.
        ModalCloser closer;
        main.btnDBBackup->click();
    }
    ASSERT_FALSE(main.Core().ErrorFlag());
    const QByteArray backup = readFile(main.Core().Backup().BackupFileName);

    // The failed run changed the database before it failed.
    fbtest::execute(fbtest::serverName(path),
                    {"INSERT INTO TBL_SYAIN VALUES (3)", "DELETE FROM TBL_SYAIN WHERE SYAIN_ID = 1"});
    // The insert and the delete leave two rows again (2 + 1 - 1 = 2), as many as in the backup, so
    // the row count further down cannot tell a restore from none. The byte comparison can,
    // provided the two files differ at this point.
    ASSERT_NE(readFile(db), backup);

    main.SetUnattended(true);
    // Drops the lines of the backup run, so that the exact list below holds the restore alone.
    log.ClearLog();
    main.RestoreAfterFailure();

    // Compared before count() connects, because a Firebird connection can write to the database
    // file even for a select.
    EXPECT_EQ(readFile(db), backup);
    struct stat st {};
    ::stat(QFile::encodeName(db), &st);
    // The mask leaves out the file type bits. 0660 is read and write for owner and group and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(count(fbtest::serverName(path)), "2") << "the server opens it, with the data of the backup";

    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].text,
              QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。"));
    EXPECT_EQ(testsupport::logTexts(log),
              (QStringList{
                  QStringLiteral("ＤＢサービスを停止します。"), QStringLiteral("▼ＤＢの復元を開始します。"),
                  QStringLiteral("▲ＤＢの復元に成功しました。"), QStringLiteral("ＤＢサービスを開始します。"),
                  QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。")}));
    // Created last and so destroyed first, while the folder still exists.
    fbtest::DropGuard drop(fbtest::serverName(path));
}
