// Script runs through the maintenance window: results, statistics, the
// error dialog and the remembered auto-DDL flag.

#include "ModalCloser.h"
#include "ScriptedPrompt.h"
#include "expect_error.h"
#include "console/frm_Main.h"
#include "core/console/maintenance.h"
#include "copytool/frm_SwapMain.h"
#include "core/script/messagetext.h"
#include "core/script/zluSQL.h"
#include "console/frmuMessage.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "support/fbtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Values copied out of a message dialog while it is still open, so a test can check them after the
// dialog is gone.
struct DialogSeen {
    QString caption, summary, detail;
    bool errorImage = false;
    int height = 0;
};

// Runs scripts through the real window against a scratch database. Members are built in this order
// and destroyed in reverse: main takes references to log, anime and copyTool, so they must stand
// above it, and scratch comes first so that the database outlives the window connected to it.
class Bridge : public ::testing::Test {
protected:
    fbtest::ScratchDatabase scratch;
    // Taken while the members are built, before SetUp changes the folder; TearDown goes back to
    // it.
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};
    ModalCloser closer;
    std::vector<DialogSeen> dialogs;

    void SetUp() override {
        QDir::setCurrent(QString::fromStdString(scratch.folder().path()));
        fbtest::execute(scratch.path(), {"CREATE TABLE T (A INTEGER)", "INSERT INTO T VALUES (1)"});
        closer.onShown([this](QWidget* w) {
            // The cast gives null for other windows, so dialogs counts message dialogs alone.
            if (auto* d = qobject_cast<TfrmMessage*>(w))
                dialogs.push_back({d->windowTitle(), d->stxSummaryMsg->text(), d->memDetailMsg->toPlainText(),
                                   d->imgError->isVisibleTo(d), d->height()});
        });
        // As the update-script run prepares the window.
        main.Core().Db().ibdMain.SetDatabaseName(scratch.remote());
        // The connection must be open before a transaction can start on it.
        main.Core().Db().ibdMain.Open();
        main.Core().Db().ibtTransaction.StartTransaction();
    }
    void TearDown() override {
        // A test may have ended the transaction itself, as the one with DROP DATABASE does, so the
        // rollback depends on one still running.
        if (main.Core().Db().ibtTransaction.InTransaction()) main.Core().Db().ibtTransaction.Rollback();
        main.Core().Db().ibdMain.Close();
        QDir::setCurrent(oldCurrent);
    }
    // False means the failure was already shown in a dialog; other errors come out as exceptions.
    bool run(const std::vector<std::string>& lines) { return main.Core().ExecuteScriptFile(lines); }
};

}  // namespace

TEST_F(Bridge, AScriptThatRunsThrough) {
    ASSERT_TRUE(run({"INSERT INTO T VALUES (2);", "SELECT * FROM T;"}));
    EXPECT_TRUE(main.reSqlInput->toPlainText().isEmpty()) << "ClearInput";
    ASSERT_EQ(main.lvStats->topLevelItemCount(), 10);
    EXPECT_EQ(main.lvStats->topLevelItem(0)->text(0), "Execution Time (hh:mm:ss.ssss)");
    EXPECT_EQ(main.lvStats->topLevelItem(8)->text(1), "PLAN (T NATURAL)");
    EXPECT_EQ(main.lvStats->topLevelItem(9)->text(0), "Records Fetched");
    EXPECT_EQ(main.lvStats->topLevelItem(9)->text(1), "2");
    EXPECT_EQ(main.reSQLOutput->toPlainText(), "PLAN (T NATURAL)");
    ASSERT_NE(main.Core().Session().Results(), nullptr);
    EXPECT_EQ(main.Core().Session().Results()->RecordCount(), 2) << "the result dataset stays open with the rows";
    EXPECT_EQ(main.Core().Session().Transaction(), &main.Core().Db().ibtTransaction);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(Bridge, FailuresAreShownInTheErrorDialog) {
    EXPECT_FALSE(run({"CREATE TABLE T (A INTEGER);"}));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, "Error");
    EXPECT_EQ(dialogs[0].summary, "SQL Error");
    EXPECT_TRUE(dialogs[0].errorImage);
    EXPECT_TRUE(dialogs[0].detail.endsWith("\nStatement: CREATE TABLE T (A INTEGER)\nAt line 1"))
        << "typed lines come from no file: " << dialogs[0].detail.toStdString();
    EXPECT_FALSE(main.reSqlInput->toPlainText().isEmpty()) << "the input is kept after a failure";
    EXPECT_EQ(main.lvStats->topLevelItemCount(), 0);

    dialogs.clear();
    EXPECT_FALSE(run({"INPUT nothing/here.sql;"}));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].summary, "Error occured opening file.");
    EXPECT_TRUE(dialogs[0].detail.endsWith("Unable to open file NOTHING/HERE.SQL\nAt line 1"))
        << dialogs[0].detail.toStdString();

    // Another error (here DROP DATABASE's own) passes out with no dialog.
    dialogs.clear();
    main.Core().Db().ibtTransaction.Commit();
    main.Core().Db().ibdMain.Close();
    EXPECT_IB_ERROR_TEXT(run({"DROP DATABASE;"}), 0, "Database is not open");
    EXPECT_TRUE(dialogs.empty());
    main.Core().Db().ibdMain.Open();
}

TEST_F(Bridge, AutoDDLIsRememberedFromOneScriptToTheNext) {
    ASSERT_TRUE(run({"SET AUTODDL ON;"}));
    EXPECT_TRUE(main.Core().Session().AutoDDL());
    ASSERT_TRUE(run({"CREATE TABLE U (X INTEGER);", "INSERT INTO U VALUES (1);"}))
        << "committed at once, so the next statement's type check sees it";
    ASSERT_TRUE(run({"SET AUTODDL OFF;"}));
    EXPECT_FALSE(main.Core().Session().AutoDDL());
}

TEST(MessageDialog, SummaryDetailAndHeight) {
    std::vector<DialogSeen> seen;
    ModalCloser closer;
    closer.onShown([&](QWidget* w) {
        auto* d = qobject_cast<TfrmMessage*>(w);
        // A failed ASSERT leaves only this lambda, not the test; the size check after the calls
        // then notices the missing entry.
        ASSERT_NE(d, nullptr);
        seen.push_back({d->windowTitle(), d->stxSummaryMsg->text(), d->memDetailMsg->toPlainText(),
                        d->imgError->isVisibleTo(d), d->height()});
    });
    EXPECT_FALSE(ShowMessageDialog(48, "  lower  case   start  "));
    // A code without a text of its own falls back to the caption and summary checked below.
    EXPECT_FALSE(ShowMessageDialog(5000, ""));
    ASSERT_EQ(seen.size(), 2u);
    // The ends are trimmed, each pair of blanks becomes one and the first letter is raised: two
    // blanks leave one, three leave two.
    EXPECT_EQ(seen[0].detail, "Lower case  start");
    EXPECT_EQ(seen[0].summary, "SQL Error");
    EXPECT_EQ(seen[1].caption, "Warning");
    EXPECT_EQ(seen[1].summary, "An Unknown Error Occured");
    EXPECT_GT(seen[0].height, seen[1].height) << "the detail area shows only with a detail";
}

TEST(MessageTexts, TidyAndSplitOff) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case c : {Case{"a  b", "A b"}, Case{"x    y", "X  y"}, Case{"x     y", "X   y"},
                         Case{"  already tidy ", "Already tidy"}, Case{"1st", "1st"}, Case{"", ""}})
        EXPECT_EQ(script::TidyMessage(c.in), c.out) << c.in;
    QString text = " Plan ~|PLAN (T NATURAL)";
    EXPECT_EQ(script::SplitOff(text, "~|"), "Plan");
    EXPECT_EQ(script::SplitOff(text, "~|"), "PLAN (T NATURAL)");
    EXPECT_TRUE(text.isEmpty());
}

// A failing statement full of blanks is reported at once: the tidying is one
// pass (it was quadratic: 4 MB of double blanks took minutes to report).
TEST(MessageTexts, TidyingIsLinear) {
    const QString blanks = QStringLiteral("x") + QString(4 * 1024 * 1024, u' ') + QStringLiteral("y");
    QElapsedTimer timer;
    timer.start();
    const QString tidy = script::TidyMessage(blanks);
    EXPECT_LT(timer.elapsed(), 5000);
    // The two letters stay, and the 4,194,304 blanks are halved to 2,097,152.
    EXPECT_EQ(tidy.size(), 2 + 2 * 1024 * 1024);
}

// A huge failing statement is shown by its head and the count of what was
// left out; multi-byte characters are never cut in two.
TEST(MessageTexts, HugeStatementsAreShortened) {
    const std::string head = "INSERT INTO T VALUES ('";
    // Head and filler together take kStatementShown - 1 bytes, so the two-byte character straddles
    // the limit: its lead byte would be the last one shown and its second byte the first one left
    // out.
    std::string statement = head + std::string(script::kStatementShown - head.size() - 1, 'a') + "\x95\x5C" + "');";
    statement += std::string(50000, 'b');
    const std::string shown = script::shortenedStatement(statement);
    const std::size_t cut = script::kStatementShown - 1;  // before the lead byte
    EXPECT_EQ(shown.substr(0, cut), statement.substr(0, cut));
    // The count covers everything from the lead byte on, so both bytes of the split character are
    // in it.
    EXPECT_EQ(shown.substr(cut), "\r\n[... " + std::to_string(statement.size() - cut) +
                                     " more bytes of the statement are not shown; DEBUG.SQL holds the whole script]");
    EXPECT_EQ(script::shortenedStatement("SELECT 1"), "SELECT 1");

    const script::EISQLException e(48, statement, script::FailureKind::DML, "failed");
    // The 200 bytes leave room for the message, the label and the note about what was left out.
    EXPECT_LT(script::failureText(e).size(), script::kStatementShown + 200);
    const script::EISQLException user(48, "CREATE USER U PASSWORD 'pw'", script::FailureKind::DDL, "failed");
    // The password is masked between its quotes, while the rest of the statement stays readable.
    EXPECT_EQ(script::failureText(user), "failed\r\nStatement: CREATE USER U PASSWORD '**'");
}
