// The copy tool window on real databases: the connect toggles with their
// panels and lists, the field lists of the selected table, the check-list
// file, the cancel question and closing.

#include "copytool_fixture.h"
#include "testdata.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace copytooltest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Source and target as the tests need them: a table in both with a column
// more in the target, a table only in the source, a view (never listed) and,
// in the target, a table whose name differs from a source table only in case.
const std::vector<std::string> kSource = {
    "CREATE TABLE TBL_A (CODE VARCHAR(10), NAME VARCHAR(20))",
    "CREATE TABLE TBL_B (X INTEGER)",
    "CREATE TABLE TBL_ONLYSRC (Q INTEGER)",
    "CREATE VIEW V_A AS SELECT CODE FROM TBL_A",
    "INSERT INTO TBL_A VALUES ('001', 'one')",
};
const std::vector<std::string> kTarget = {
    "CREATE TABLE TBL_A (CODE VARCHAR(10), NAME VARCHAR(20), EXTRA INTEGER)",
    "CREATE TABLE TBL_B (X INTEGER)",
    "CREATE TABLE \"tbl_onlysrc\" (Q INTEGER, R INTEGER)",
};

class CopyTool : public CopyToolWindow {
protected:
    ServedDatabase source{kSource};
    ServedDatabase target{kTarget};

    void connectBoth() {
        tool.dxBE_DataBase1->SetText("  " + source.remote() + " ");
        tool.dxBE_DataBase2->SetText(target.remote());
        tool.btDataBase1->click();
        tool.btDataBase2->click();
        ASSERT_TRUE(tool.ibDataBase1.Connected() && tool.ibDataBase2.Connected())
            << prompt.boxTexts().join("\n").toStdString();
    }
};

}  // namespace

TEST_F(CopyTool, StartsIdleWithItsCaptionAndDefaults) {
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("データベース間テーブルコピーツール"));
    EXPECT_EQ(tool.size(), QSize(880, 752));
    EXPECT_FALSE(tool.isVisible());
    EXPECT_TRUE(tool.rbInsert->isChecked());
    EXPECT_FALSE(tool.chkMemoFlag->isChecked());
    EXPECT_FALSE(tool.FCancel || tool.FSilent || tool.FGinkoMove);
    EXPECT_EQ(tool.FProcessed, 0);
    for (QProgressBar* bar : {tool.pgbAll, tool.pgbRecord}) {
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_TRUE(tool.pgLabel->text().isEmpty());
    EXPECT_EQ(tool.ibDataBase1.SQLDialect(), 1);
    EXPECT_EQ(tool.ibDataBase2.SQLDialect(), 3);

    // Opening puts the focus on the source path.
    tool.show();
    EXPECT_EQ(tool.focusWidget(), tool.dxBE_DataBase1->Edit());
}

TEST_F(CopyTool, ConnectButtonsToggleWithPanelsAndBlankPaddedLists) {
    const QColor ordinary = panelColour(tool.pnlDataBase1);
    connectBoth();
    EXPECT_EQ(panelColour(tool.pnlDataBase1), kGreen);
    EXPECT_EQ(panelColour(tool.pnlDataBase2), kGreen);
    EXPECT_NE(ordinary, kGreen);

    // The user tables by name, views left out, each entry as the catalogue
    // gives it: padded with blanks to the names' declared width, unticked.
    EXPECT_EQ(names(tool.clbTableList1), (std::vector<std::string>{"TBL_A", "TBL_B", "TBL_ONLYSRC"}));
    EXPECT_EQ(names(tool.lbTableList2), (std::vector<std::string>{"TBL_A", "TBL_B", "tbl_onlysrc"}));
    EXPECT_EQ(TfrmSwapMain::Entries(tool.clbTableList1).front(), "TBL_A" + std::string(26, ' '));
    EXPECT_EQ(TfrmSwapMain::Entries(tool.lbTableList2).back(), "tbl_onlysrc" + std::string(20, ' '));
    EXPECT_EQ(ticks(tool.clbTableList1), (std::vector<bool>{false, false, false}));

    select(tool.clbTableList1, "TBL_A");
    ASSERT_FALSE(tool.lbFieldList1->count() == 0);

    // Pressed again with the path as it was: disconnects and empties the lists.
    tool.btDataBase1->click();
    EXPECT_FALSE(tool.ibDataBase1.Connected());
    EXPECT_EQ(panelColour(tool.pnlDataBase1), kRed);
    EXPECT_EQ(tool.clbTableList1->count(), 0);
    EXPECT_EQ(tool.lbFieldList1->count(), 0);
    EXPECT_EQ(names(tool.lbTableList2).size(), 3u) << "the target stays as it was";

    // And once more: connected again, the list filled again.
    tool.btDataBase1->click();
    EXPECT_TRUE(tool.ibDataBase1.Connected());
    EXPECT_EQ(names(tool.clbTableList1).size(), 3u);
    EXPECT_TRUE(prompt.boxTexts().isEmpty()) << prompt.boxTexts().join("\n").toStdString();
}

TEST_F(CopyTool, AConnectionThatFailsOrAChangedPathIsReportedAndChangesNothing) {
    // An empty path: the error is shown, the connection stays closed and the
    // panel keeps its colour.
    const QColor ordinary = panelColour(tool.pnlDataBase1);
    tool.btDataBase1->click();
    EXPECT_FALSE(tool.ibDataBase1.Connected());
    EXPECT_EQ(panelColour(tool.pnlDataBase1), ordinary);
    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].icon, shell::Icon::Error);

    // A path changed while connected: refused, the connection stays open.
    prompt.clear();
    connectBoth();
    tool.dxBE_DataBase1->SetText(target.remote());
    tool.btDataBase1->click();
    EXPECT_TRUE(tool.ibDataBase1.Connected());
    EXPECT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(names(tool.clbTableList1).size(), 3u);
    EXPECT_EQ(panelColour(tool.pnlDataBase1), kGreen);
}

TEST_F(CopyTool, SelectingASourceTableShowsItsFieldsInBothDatabases) {
    connectBoth();
    select(tool.clbTableList1, "TBL_A");
    EXPECT_EQ(names(tool.lbFieldList1), (std::vector<std::string>{"CODE", "NAME"}));
    EXPECT_EQ(names(tool.lbFieldList2), (std::vector<std::string>{"CODE", "NAME", "EXTRA"}));
    EXPECT_EQ(tool.lbTableList2->currentRow(), 0);

    // Only in the source (the target's table differs in case): the target's
    // fields stay those of the table shown before.
    select(tool.clbTableList1, "TBL_ONLYSRC");
    EXPECT_EQ(names(tool.lbFieldList1), (std::vector<std::string>{"Q"}));
    EXPECT_EQ(names(tool.lbFieldList2), (std::vector<std::string>{"CODE", "NAME", "EXTRA"}));
    EXPECT_EQ(tool.lbTableList2->currentRow(), 0);

    // A target table chosen by itself shows its own fields.
    select(tool.lbTableList2, "tbl_onlysrc");
    EXPECT_EQ(names(tool.lbFieldList2), (std::vector<std::string>{"Q", "R"}));
    EXPECT_EQ(names(tool.lbFieldList1), (std::vector<std::string>{"Q"}));
}

TEST_F(CopyTool, CheckListStoresTheTickedEntriesAndRestoresThem) {
    connectBoth();
    const std::vector<std::string> entries = TfrmSwapMain::Entries(tool.clbTableList1);

    // Nothing ticked: no file, no box.
    const QString stored = dir.filePath("stored.txt");
    prompt.queueFile(stored);
    tool.btnCheckedListStore->click();
    EXPECT_FALSE(QFile::exists(stored));

    tool.clbTableList1->item(0)->setCheckState(Qt::Checked);
    tool.clbTableList1->item(2)->setCheckState(Qt::Checked);
    prompt.queueFile(stored);
    tool.btnCheckedListStore->click();
    EXPECT_EQ(readFile(stored), QByteArray::fromStdString(entries[0] + "\r\n" + entries[2] + "\r\n"));

    // Restored from the file: exactly its entries ticked.
    tool.clbTableList1->item(0)->setCheckState(Qt::Unchecked);
    tool.clbTableList1->item(1)->setCheckState(Qt::Checked);
    prompt.queueFile(stored);
    tool.btnCheckedListRestore->click();
    EXPECT_EQ(ticks(tool.clbTableList1), (std::vector<bool>{true, false, true}));

    // Cancelling the dialog changes nothing.
    tool.btnCheckedListRestore->click();
    EXPECT_EQ(ticks(tool.clbTableList1), (std::vector<bool>{true, false, true}));

    // A hand-written list: neither letter case nor trailing blanks count.
    std::string lowerPadded = entries[1];
    for (char& c : lowerPadded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const QString written = dir.filePath("written.txt");
    ASSERT_TRUE(writeFile(written, QByteArray::fromStdString(lowerPadded + "\nTBL_ONLYSRC\r\nTBL_NONE\r")));
    tool.LoadCheckedList(written);
    EXPECT_EQ(ticks(tool.clbTableList1), (std::vector<bool>{false, true, true}));

    // A file that cannot be read is reported; the ticks stay.
    tool.clbTableList1->item(0)->setCheckState(Qt::Checked);
    prompt.queueFile(dir.filePath("absent.txt"));
    tool.btnCheckedListRestore->click();
    EXPECT_EQ(ticks(tool.clbTableList1), (std::vector<bool>{true, true, true}));
    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_TRUE(prompt.boxes()[0].text.contains("absent.txt"));
}

TEST_F(CopyTool, CancelAsksAndAnyAnswerButNoStops) {
    struct Case {
        shell::Result answer;
        bool cancelled;
    };
    for (const Case& c :
         {Case{shell::Result::Yes, true}, Case{shell::Result::No, false}, Case{shell::Result::Cancel, true}}) {
        tool.FCancel = false;
        prompt.clear();
        prompt.queueAnswer(c.answer);
        tool.btnCancel->click();
        EXPECT_EQ(tool.FCancel, c.cancelled) << static_cast<int>(c.answer);
        ASSERT_EQ(prompt.boxes().size(), 1u);
        const testsupport::PromptRecord box = prompt.boxes()[0];
        EXPECT_EQ(box.owner, "frmSwapMain");
        EXPECT_EQ(box.title, QStringLiteral("データベース間テーブルコピーツール"));
        EXPECT_EQ(box.text, QStringLiteral("データが消失しる恐れがありますが、処理を中止してよろしいでしょうか？"));
        EXPECT_EQ(box.icon, shell::Icon::Warning);
        EXPECT_EQ(box.buttons, shell::Buttons::YesNo);
        EXPECT_EQ(box.defaultButton, shell::Result::No);
    }
}

TEST_F(CopyTool, ClosingIsRefusedDuringARunAndDisconnectsBothOtherwise) {
    connectBoth();
    tool.chkMemoFlag->setChecked(true);
    tool.clbTableList1->item(0)->setCheckState(Qt::Checked);
    tool.memQuery1->setPlainText("old output");
    tool.show();

    // During the run: the inputs are disabled, a close is refused, and a
    // cancel answered Yes stops the run before its first row.
    std::vector<bool> enabledDuringRun;
    bool visibleAfterClose = false;
    QTimer::singleShot(0, &tool, [&] {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 tool.btDataBase1, tool.btDataBase2, tool.dxBE_DataBase1, tool.dxBE_DataBase2, tool.btnCreate,
                 tool.clbTableList1, tool.lbTableList2, tool.rbDBCommit, tool.rbInsert, tool.rbCSV, tool.btnClear,
                 tool.chkMemoFlag, tool.btnCancel, tool.btnCheckedListStore, tool.btnCheckedListRestore})
            enabledDuringRun.push_back(w->isEnabled());
        tool.close();
        visibleAfterClose = tool.isVisible();
        tool.btnCancel->click();
    });
    prompt.queueAnswer(shell::Result::Ok);   // the run's question
    prompt.queueAnswer(shell::Result::Ok);   // the refusal
    prompt.queueAnswer(shell::Result::Yes);  // stop?
    tool.btnCreate->click();

    EXPECT_EQ(enabledDuringRun, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false,
                                                   false, true, true, true, true}));
    EXPECT_TRUE(visibleAfterClose);
    ASSERT_EQ(prompt.boxes().size(), 3u) << prompt.boxTexts().join("\n").toStdString();
    EXPECT_EQ(prompt.boxes()[0].text, QStringLiteral("テーブルInsert文エクスポートを行いますか？"));
    EXPECT_EQ(prompt.boxes()[1].text, QStringLiteral("処理中は終了できません。処理をキャンセルして下さい。"));
    EXPECT_EQ(prompt.boxes()[1].icon, shell::Icon::Warning);
    EXPECT_EQ(prompt.boxes()[1].buttons, shell::Buttons::Ok);
    EXPECT_TRUE(tool.FCancel);
    EXPECT_EQ(tool.pgbRecord->value(), 0) << "stopped before the first row";
    EXPECT_TRUE(tool.memQuery1->toPlainText().isEmpty()) << "a run starts with an empty output area";
    EXPECT_TRUE(logTexts().contains(QStringLiteral("●完了しました。"))) << logTexts().join("\n").toStdString();

    // Idle again: the window closes and both connections with it.
    EXPECT_TRUE(tool.btnCreate->isEnabled());
    EXPECT_TRUE(tool.ibDataBase1.Connected() && tool.ibDataBase2.Connected());
    tool.close();
    EXPECT_FALSE(tool.isVisible());
    EXPECT_FALSE(tool.ibDataBase1.Connected() || tool.ibDataBase2.Connected());
    for (QListWidget* l : {tool.clbTableList1, tool.lbTableList2, tool.lbFieldList1, tool.lbFieldList2})
        EXPECT_EQ(l->count(), 0) << l->objectName().toStdString();
    EXPECT_EQ(panelColour(tool.pnlDataBase1), kRed);
    EXPECT_EQ(panelColour(tool.pnlDataBase2), kRed);
    EXPECT_EQ(prompt.boxes().size(), 3u);
}

TEST_F(CopyTool, ARunCopiesTheTickedTablesWithItsProgress) {
    connectBoth();
    tool.rbDBCommit->setChecked(true);
    tool.clbTableList1->item(0)->setCheckState(Qt::Checked);
    tool.FSilent = true;
    tool.btnCreate->click();

    EXPECT_TRUE(prompt.boxTexts().isEmpty()) << prompt.boxTexts().join("\n").toStdString();
    EXPECT_EQ(testsupport::column(target.db.remote(), "select CODE || '/' || NAME from TBL_A"),
              (std::vector<std::string>{"001/one"}));
    EXPECT_EQ(tool.pgLabel->text(), QStringLiteral("1件中1件処理"));
    EXPECT_EQ(tool.pgbRecord->maximum(), 1);
    EXPECT_EQ(tool.pgbRecord->value(), 1);
    EXPECT_EQ(tool.pgbAll->value(), 1);
    EXPECT_EQ(tool.FProcessed, 1);
    // The run showed the table it copied in both field lists.
    EXPECT_EQ(names(tool.lbFieldList2), (std::vector<std::string>{"CODE", "NAME", "EXTRA"}));
    EXPECT_TRUE(logTexts().contains(QStringLiteral("▼【TBL_A】 - 1件処理開始"))) << logTexts().join("\n").toStdString();
}
