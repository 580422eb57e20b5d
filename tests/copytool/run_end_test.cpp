// How a copy run through the window ends: a table that fails is in the log
// (red, with the server's reason) before its box; after a table's database
// error the next ticked table is still copied, after an error that leaves
// the run the log names what was not done; the closing entry and the
// window's own line say whether everything was copied.

#include "copytool_fixture.h"
#include "testdata.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace copytooltest;

namespace {

// Source: TBL_A with a computed column that cannot be read for its second
// row, and two tables of one row after it.
const std::vector<std::string> kSource = {
    "CREATE TABLE TBL_A (CODE VARCHAR(10), Y COMPUTED BY (10 / (CHAR_LENGTH(CODE) - 10)))",
    "CREATE TABLE TBL_B (CODE VARCHAR(10))",
    "CREATE TABLE TBL_C (CODE VARCHAR(10))",
    "INSERT INTO TBL_A (CODE) VALUES ('ok')",
    "INSERT INTO TBL_A (CODE) VALUES ('long value')",
    "INSERT INTO TBL_B (CODE) VALUES ('b')",
    "INSERT INTO TBL_C (CODE) VALUES ('c')",
};
const std::string kTableB = "CREATE TABLE TBL_B (CODE VARCHAR(10))";
const std::string kTableC = "CREATE TABLE TBL_C (CODE VARCHAR(10))";

// Records, with each box, the log as it was when the box came up.
class LogAtBoxPrompt : public testsupport::ScriptedPrompt {
public:
    explicit LogAtBoxPrompt(const TfrmLogForm& log) : log_(log) {}
    std::vector<QStringList> logAtBox;
    shell::Result messageBox(QWidget* owner, const QString& title, const QString& text, shell::Icon icon,
                             shell::Buttons buttons, shell::Result defaultButton) override {
        logAtBox.push_back(testsupport::logTexts(log_, true));
        return ScriptedPrompt::messageBox(owner, title, text, icon, buttons, defaultButton);
    }

private:
    const TfrmLogForm& log_;
};

struct FailureCase {
    const char* name;
    std::vector<std::string> target;
    QString failedEntry;  // the red entry of TBL_A, up to the reason
    const char* reason;   // a line of the server's message
    bool runGoesOn;       // TBL_B and TBL_C still copied
    QString closing;      // the closing entry's first line
};

class RunEnd : public ::testing::TestWithParam<FailureCase> {
protected:
    QTemporaryDir dir;
    TfrmLogForm log;
    LogAtBoxPrompt prompt{log};
    testsupport::InstallPrompt installed{prompt};
    TfrmSwapMain tool{log};
    ServedDatabase source{kSource};

    void runAll(ServedDatabase& target) {
        tool.dxBE_DataBase1->SetText(source.remote());
        tool.dxBE_DataBase2->SetText(target.remote());
        tool.btDataBase1->click();
        tool.btDataBase2->click();
        ASSERT_TRUE(tool.ibDataBase1.Connected() && tool.ibDataBase2.Connected());
        tool.rbDBCommit->setChecked(true);
        for (int i = 0; i < tool.clbTableList1->count(); ++i) tool.clbTableList1->item(i)->setCheckState(Qt::Checked);
        tool.FSilent = true;
        tool.btnCreate->click();
    }
    QStringList logTexts() const { return testsupport::logTexts(log, true); }
    // The colour of the log line that starts with `start`.
    QColor colourOf(const QString& start) const {
        for (const testsupport::LogLine& line : testsupport::logLines(log))
            if (testsupport::withoutStamp(line.text).startsWith(start)) return line.colour;
        return QColor();
    }
};

}  // namespace

TEST_P(RunEnd, TheFailureIsLoggedBeforeItsBoxAndTheRunSaysHowItEnded) {
    const FailureCase& c = GetParam();
    ServedDatabase target{c.target};
    runAll(target);
    const QStringList texts = logTexts();
    const std::string shown = texts.join("\n").toStdString();

    // The table's entry: red, the rows reached, the server's whole reason.
    qsizetype failed = 0;
    while (failed < texts.size() && !texts[failed].startsWith(c.failedEntry)) ++failed;
    ASSERT_LT(failed, texts.size()) << shown;
    EXPECT_EQ(colourOf(c.failedEntry), QColor(Qt::red)) << shown;
    EXPECT_TRUE(texts.mid(failed).join("\n").contains(QString::fromUtf8(c.reason))) << shown;

    // Its box came once the entry was in the log.
    ASSERT_FALSE(prompt.logAtBox.empty());
    EXPECT_TRUE(prompt.logAtBox.front().join("\n").contains(c.failedEntry)) << shown;
    EXPECT_TRUE(prompt.boxTexts().front().contains(QString::fromUtf8(c.reason)));

    const std::vector<std::string> b = testsupport::column(target.db.remote(), "select CODE from TBL_B");
    const std::vector<std::string> cc = testsupport::column(target.db.remote(), "select CODE from TBL_C");
    if (c.runGoesOn) {
        EXPECT_EQ(b, (std::vector<std::string>{"b"}));
        EXPECT_EQ(cc, (std::vector<std::string>{"c"}));
    } else {
        EXPECT_TRUE(b.empty() && cc.empty()) << "the run ended at TBL_A";
    }

    // No "completed" after a failure: a red closing entry that says so.
    EXPECT_FALSE(texts.contains(QStringLiteral("●完了しました。"))) << shown;
    EXPECT_TRUE(texts.contains(c.closing)) << shown;
    EXPECT_EQ(colourOf(c.closing), QColor(Qt::red));
    EXPECT_TRUE(tool.lblRunEnd->text().startsWith(c.closing)) << tool.lblRunEnd->text().toStdString();
    EXPECT_EQ(tool.lblRunEnd->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(tool.btnCreate->isEnabled());

    // The rows TBL_A did not reach are no longer waited for: a run that
    // went through ends with a full bar; however it ended, nothing is left.
    if (c.runGoesOn) {
        EXPECT_EQ(tool.pgbAll->value(), tool.pgbAll->maximum());
    }
    EXPECT_EQ(tool.pgLabelParsent->text(), QStringLiteral("00:00:00"));
}

INSTANTIATE_TEST_SUITE_P(
    CopyTool, RunEnd,
    ::testing::Values(
        // A row the target cannot take: the table is rolled back, the run goes on.
        FailureCase{"narrower_target_column",
                    {"CREATE TABLE TBL_A (CODE VARCHAR(3))", kTableB, kTableC},
                    QStringLiteral("▲【TBL_A】 - 2件処理終了 - "),
                    "string right truncation",
                    true,
                    QStringLiteral("▲処理を終了しました。正しくコピーできなかったテーブル：【TBL_A】。")},
        FailureCase{"target_table_missing",
                    {kTableB, kTableC},
                    QStringLiteral("▲【TBL_A】 - 0件処理終了 - "),
                    "Table unknown",
                    true,
                    QStringLiteral("▲処理を終了しました。正しくコピーできなかったテーブル：【TBL_A】。")},
        // A source row that cannot be read leaves the run: the tables after
        // it are named as not done.
        FailureCase{"source_row_unreadable",
                    {"CREATE TABLE TBL_A (CODE VARCHAR(10), Y INTEGER)", kTableB, kTableC},
                    QStringLiteral("▲【TBL_A】 - "),
                    "divide by zero",
                    false,
                    QStringLiteral("▲処理を中断しました。正しくコピーできなかったテーブル：【TBL_A】。"
                                   "次は処理していません：【TBL_B】、【TBL_C】。")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEnd, ACompleteRunSaysSoInTheWindow) {
    ServedDatabase target{{"CREATE TABLE TBL_A (CODE VARCHAR(10))", kTableB, kTableC}};
    tool.dxBE_DataBase1->SetText(source.remote());
    tool.dxBE_DataBase2->SetText(target.remote());
    tool.btDataBase1->click();
    tool.btDataBase2->click();
    tool.rbDBCommit->setChecked(true);
    for (int i = 1; i < tool.clbTableList1->count(); ++i) tool.clbTableList1->item(i)->setCheckState(Qt::Checked);
    tool.FSilent = true;
    tool.btnCreate->click();
    EXPECT_TRUE(prompt.boxTexts().isEmpty()) << prompt.boxTexts().join("\n").toStdString();
    EXPECT_TRUE(logTexts().contains(QStringLiteral("●完了しました。"))) << logTexts().join("\n").toStdString();
    EXPECT_TRUE(tool.lblRunEnd->text().startsWith(QStringLiteral("●完了しました。")));
    EXPECT_EQ(tool.lblRunEnd->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(tool.pgbAll->value(), tool.pgbAll->maximum());
    EXPECT_EQ(tool.pgLabelParsent->text(), QStringLiteral("00:00:00"));
}
