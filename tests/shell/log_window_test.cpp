#include "core/log/logfile.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "testdata.h"
#include "shell/frmLog.h"
#include "support/LogText.h"
#include "support/ScriptedPrompt.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QImage>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using testsupport::InstallPrompt;
using testsupport::ScriptedPrompt;

namespace {

using Line = testsupport::LogLine;

// The processing log window in a temporary current folder, with boxes
// recorded instead of shown.
class LogWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Taken while the fixture is being constructed, so before SetUp changes the current folder.
    QString previousFolder = QDir::currentPath();
    // A default-constructed QLocale copies the default locale of this moment, so a test may call
    // QLocale::setDefault without affecting later ones.
    QLocale previousLocale;
    ScriptedPrompt prompt;
    // Refers to prompt and so must be declared after it. The log comes last, so it is built with
    // the prompt in place and destroyed before the prompt goes.
    InstallPrompt installed{prompt};
    TfrmLogForm log;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        platform::setProgramFolderForTesting(dir.path());  // the kept logs go to its logs/
    }
    void TearDown() override {
        platform::setProgramFolderForTesting(QString());
        QDir::setCurrent(previousFolder);
        QLocale::setDefault(previousLocale);
    }

    // Shows the log modally as the callers do; `whileShown` runs inside the
    // modal loop, then `close` ends it (OK button unless given).
    void showModal(const std::function<void()>& whileShown = {}, const std::function<void(QWidget*)>& close = {}) {
        bool reached = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            reached = modal == &log;
            if (whileShown) whileShown();
            if (close)
                close(modal);
            else
                QTest::mouseClick(log.btnOK, Qt::LeftButton);
        });
        log.exec();
        EXPECT_TRUE(reached) << "the log was not the modal window";
        EXPECT_FALSE(log.isVisible());
    }

    QByteArray logFile() const {
        QFile f(dir.filePath(QStringLiteral("corvel_ansa.Log")));
        // The marker tells a file that was not written from one that is empty, and shows up
        // readably in a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // What the file must hold for the text the control holds now.
    QByteArray expectedFile() const {
        // toPlainText separates lines with a single \n and puts none after the last. The file has
        // CR LF after every line, so "a\nb" becomes "a\r\nb\r\n" and an empty log becomes "\r\n".
        QString text = log.rchLog->toPlainText();
        text.replace(u'\n', QStringLiteral("\r\n"));
        return QByteArray::fromStdString(platform::toCp932(text + QStringLiteral("\r\n")));
    }
};

TEST_F(LogWindow, WindowAsTheCallersSeeIt) {
    EXPECT_EQ(log.windowTitle(), QStringLiteral("処理結果"));
    EXPECT_EQ(log.size(), QSize(1000, 650));
    EXPECT_EQ(log.Label1->text(),
              QStringLiteral("処理が完了しました。文字が赤色等で下記結果に問題があれば、担当者へご連絡下さい。"));
    EXPECT_FALSE(log.rchLog->isReadOnly());
    EXPECT_EQ(log.rchLog->font().pixelSize(), 12);
    EXPECT_EQ(log.rchLog->font().family(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(QFontInfo(log.rchLog->font()).family(), QStringLiteral("IPAGothic"));  // the fixed-pitch one
    EXPECT_EQ(log.btnOK->text(), QStringLiteral("OK"));
}

TEST_F(LogWindow, EntriesWrittenWhileHiddenAppearInOrderInTheirColoursAndSurviveReopening) {
    log.WriteText(QStringLiteral("▼バックアップ開始します。"));
    log.WriteInfo(QStringLiteral("[ d:\\db\\backup_br\\br_bk01.gdb ]"));
    log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - 理由"));
    showModal();

    // Written after the first showing has closed, so the list read below proves that closing
    // neither clears the log nor stops later entries.
    log.WriteText(QStringLiteral("▲バックアップ完了しました。"));
    std::vector<Line> shown;
    showModal([&] { shown = testsupport::logLines(log); });

    const std::vector<Line> expected{{QStringLiteral("▼バックアップ開始します。"), Qt::black},
                                     {QStringLiteral("[ d:\\db\\backup_br\\br_bk01.gdb ]"), Qt::blue},
                                     {QStringLiteral("▲バックアップに失敗しました。 - 理由"), Qt::red},
                                     {QStringLiteral("▲バックアップ完了しました。"), Qt::black}};
    // Must end the test on a mismatch, because the loop indexes shown by the size of expected.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The time stamp varies from run to run, so the comparison starts at the "] - " that ends
        // it.
        EXPECT_TRUE(shown[i].text.endsWith(QStringLiteral("] - ") + expected[i].text)) << shown[i].text.toStdString();
        EXPECT_EQ(shown[i].colour, expected[i].colour) << "line " << i << " (whole line, time stamp included)";
    }
}

// The log's font draws "_" as a hairline at 12 pixels, which the screen
// rounds away ("backup_br" read "backup br").  Under each "_" of an entry,
// between the baseline and the line's bottom, pixels of the entry's colour.
TEST_F(LogWindow, UnderscoresAreDrawnInEveryEntryColour) {
    log.WriteText(QStringLiteral("[ backup_br ]"));
    log.WriteInfo(QStringLiteral("[ backup_br ]"));
    log.WriteError(QStringLiteral("[ backup_br ]"));
    const std::vector<QColor> colours{Qt::black, Qt::blue, Qt::red};
    QImage shot;
    showModal([&] { shot = log.rchLog->viewport()->grab().toImage(); });
    ASSERT_FALSE(shot.isNull());

    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 90 && std::abs(a.green() - b.green()) < 90 &&
               std::abs(a.blue() - b.blue()) < 90;
    };
    QTextBlock block = log.rchLog->document()->firstBlock();
    for (const QColor& colour : colours) {
        ASSERT_TRUE(block.isValid());
        const int at = block.position() + static_cast<int>(block.text().indexOf(u'_'));
        QTextCursor cursor(log.rchLog->document());
        cursor.setPosition(at);
        const QRect before = log.rchLog->cursorRect(cursor);
        cursor.setPosition(at + 1);
        const QRect after = log.rchLog->cursorRect(cursor);
        const int baseline = before.top() + qRound(block.layout()->lineAt(0).ascent());
        int drawn = 0;
        for (int y = baseline; y <= before.bottom() + 1; ++y)
            for (int x = before.left(); x < after.left(); ++x)
                if (near(QColor(shot.pixel(x, y)), colour)) ++drawn;
        const int width = after.left() - before.left();
        EXPECT_GE(drawn, width / 2) << block.text().toStdString() << ": the underscore of "
                                    << colour.name().toStdString() << " is not drawn (" << width << " pixels wide)";
        block = block.next();
    }
    EXPECT_EQ(log.rchLog->toPlainText().count(u'_'), 3) << "the text keeps its underscores";
}

TEST_F(LogWindow, ErrorStampsKeepSlashAndColonWhileOthersUseTheRegionalSeparators) {
    QLocale::setDefault(QLocale(QStringLiteral("fi_FI")));  // d.M.yyyy, H.mm
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    log.WriteError(QStringLiteral("e"));
    log.WriteInfo(QStringLiteral("i"));
    log.WriteText(QStringLiteral("t"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const std::vector<Line> lines = testsupport::logLines(log);
    ASSERT_EQ(lines.size(), 3u);
    const QRegularExpression error(QStringLiteral(R"(^\[(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)\] - e$)"));
    const QRegularExpression info(QStringLiteral(R"(^\[\d{4}\.\d\d\.\d\d \d\d\.\d\d\.\d\d\] - i$)"));
    const QRegularExpression text(QStringLiteral(R"(^\[\d{4}\.\d\d\.\d\d \d\d\.\d\d\.\d\d\] - t$)"));
    const auto m = error.match(lines[0].text);
    ASSERT_TRUE(m.hasMatch()) << lines[0].text.toStdString();
    EXPECT_TRUE(info.match(lines[1].text).hasMatch()) << lines[1].text.toStdString();
    EXPECT_TRUE(text.match(lines[2].text).hasMatch()) << lines[2].text.toStdString();

    // The stamp is the local time of the write, fields in the right places.
    const QDateTime stamped = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    EXPECT_TRUE(stamped >= before.addMSecs(-before.time().msec()) && stamped <= after) << m.captured(1).toStdString();
}

struct CloseCase {
    const char* name;
    std::function<void(QWidget*)> close;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CloseCase. It prints the name in messages instead of the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class LogWindowClose : public LogWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(LogWindowClose, SavesTheTextInCodePage932InTheCurrentFolder) {
    log.WriteText(QStringLiteral("▼処理開始"));
    // ① exists in code page 932 but not in plain JIS X 0208, so a stricter Shift_JIS conversion
    // would lose it.
    log.WriteError(QStringLiteral("～①"));
    showModal({}, GetParam().close);

    const QByteArray file = logFile();
    EXPECT_EQ(file, expectedFile());
    // The bytes are spelled out because expectedFile uses the program's own conversion; an error
    // there would otherwise appear on both sides and cancel out.
    EXPECT_TRUE(file.contains(QByteArray("\x81\xA5\x8F\x88\x97\x9D\x8A\x4A\x8E\x6E")))  // ▼処理開始
        << "not code page 932";
    EXPECT_TRUE(file.endsWith("\r\n"));
    // Two entries give one line end between them and one after the last.
    EXPECT_EQ(file.count("\r\n"), 2);
    EXPECT_TRUE(prompt.records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LogWindowClose,
    ::testing::Values(
        CloseCase{"ok_button",
                  [](QWidget* w) { QTest::mouseClick(static_cast<TfrmLogForm*>(w)->btnOK, Qt::LeftButton); }},
        CloseCase{"close_box", [](QWidget* w) { w->close(); }},
        CloseCase{"escape_key",
                  [](QWidget* w) { QTest::keyClick(static_cast<TfrmLogForm*>(w)->rchLog, Qt::Key_Escape); }},
        CloseCase{"done", [](QWidget* w) { static_cast<QDialog*>(w)->done(QDialog::Rejected); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogWindow, EachCloseRewritesTheFileWithTheTextTheControlHolds) {
    log.WriteInfo(QStringLiteral("情報"));
    showModal();
    const QByteArray first = logFile();
    // With the file removed, finding the same bytes again proves a new write and not a leftover.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("corvel_ansa.Log"))));

    showModal();  // nothing new: the same file again
    EXPECT_EQ(logFile(), first);

    // The user may edit the log; the file gets what the control shows.
    showModal([&] {
        // The typed text must land at the very end, since the check below looks for it just before
        // the final line end.
        log.rchLog->moveCursor(QTextCursor::End);
        QTest::keyClicks(log.rchLog, QStringLiteral(" memo"));
    });
    EXPECT_TRUE(logFile().endsWith(" memo\r\n")) << logFile().toStdString();
    EXPECT_EQ(logFile(), expectedFile());

    log.ClearLog();
    showModal();
    EXPECT_EQ(logFile(), QByteArray("\r\n"));
}

// The log is the support engineer's evidence: a character that code page
// 932 cannot hold becomes "?", and the file is written all the same,
// replacing an older one.
TEST_F(LogWindow, CharactersOutsideTheCodePageDoNotCostTheFile) {
    {
        // The inner scope closes this handle, flushing the old content before the window writes to
        // the same name.
        QFile old(dir.filePath(QStringLiteral("corvel_ansa.Log")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older run\r\n");
    }
    log.WriteError(QStringLiteral("[ /srv/café/x.gdb ]が存在しません。"));
    log.WriteInfo(QStringLiteral("한국어 \U0001F600 表"));
    showModal();
    const QByteArray file = logFile();
    EXPECT_TRUE(file.contains("[ /srv/caf?/x.gdb ]")) << file.toStdString();
    EXPECT_TRUE(file.contains("??? ? \x95\x5C")) << "one ? a character, also outside the basic plane";
    EXPECT_FALSE(file.contains("older run"));
    EXPECT_TRUE(prompt.boxes().empty());
}

struct SaveFailure {
    const char* name;
    // Runs after the entry is written and before the window is shown, so that the save at closing
    // meets the obstacle.
    std::function<void(TfrmLogForm&, const QTemporaryDir&)> arrange;
};
void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.name; }

class LogWindowSaveFailure : public LogWindow, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(LogWindowSaveFailure, IsReportedInOneErrorBoxAndTheWindowStillCloses) {
    log.WriteText(QStringLiteral("▼スクリプト実行"));
    GetParam().arrange(log, dir);
    showModal();  // fails if the window stays open

    ASSERT_EQ(prompt.boxes().size(), 1u);
    const auto& box = prompt.boxes()[0];
    EXPECT_EQ(box.owner, QStringLiteral("frmLogForm"));
    EXPECT_EQ(box.title, QStringLiteral("処理結果"));
    EXPECT_EQ(box.icon, shell::Icon::Error);
    EXPECT_EQ(box.buttons, shell::Buttons::Ok);
    EXPECT_TRUE(box.text.contains(QStringLiteral("corvel_ansa.Log"))) << box.text.toStdString();
    // More than one part after the split means that a reason follows on a line of its own.
    EXPECT_GT(box.text.split(u'\n').size(), 1) << "no reason given: " << box.text.toStdString();
    // isFile() is false for a folder, so the obstacle itself does not count as a leftover.
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("corvel_ansa.Log"))).isFile()) << "a partial file was left";
}

INSTANTIATE_TEST_SUITE_P(Causes, LogWindowSaveFailure,
                         ::testing::Values(
                             // A folder in the way fails even for root, who may write anywhere.
                             SaveFailure{"folder_in_the_way",
                                         [](TfrmLogForm&, const QTemporaryDir& dir) {
                                             ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("corvel_ansa.Log")));
                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Every closed log is kept beside the program, named by when it was closed,
// never replaced; the file in the current folder is still the last one.
TEST_F(LogWindow, EveryClosedLogIsKeptInTheLogsFolder) {
    log.WriteError(QStringLiteral("▲first"));
    showModal();
    log.WriteError(QStringLiteral("▲second"));
    showModal();
    const QDir kept(dir.filePath(QStringLiteral("logs")));
    const QStringList files = kept.entryList({QStringLiteral("corvel_ansa-*.Log")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(testsupport::readFile(kept.filePath(files[0])).contains("first"));
    EXPECT_FALSE(testsupport::readFile(kept.filePath(files[0])).contains("second")) << "the first is as it was closed";
    EXPECT_EQ(testsupport::readFile(kept.filePath(files[1])), logFile());
}

TEST(KeptLogs, TheOldestGoBeyondAHundredAndNoneIsReplaced) {
    QTemporaryDir dir;
    const QDateTime start(QDate(2027, 1, 1), QTime(9, 0, 0));
    for (int i = 0; i < 103; ++i)
        ASSERT_EQ(corelog::keepLogFile(QString::number(i), dir.path(), start.addSecs(i)), QString());
    // Two within one second.
    ASSERT_EQ(corelog::keepLogFile(QStringLiteral("again"), dir.path(), start.addSecs(102)), QString());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), corelog::kKeptLogs);
    EXPECT_EQ(files.first(), "corvel_ansa-20270101-090004.Log") << "the four oldest are gone";
    EXPECT_EQ(files[files.size() - 2], "corvel_ansa-20270101-090142.Log");
    EXPECT_EQ(files.last(), "corvel_ansa-20270101-090142_2.Log");
    EXPECT_EQ(testsupport::readFile(dir.filePath("corvel_ansa-20270101-090142.Log")), "102\r\n");
    EXPECT_EQ(testsupport::readFile(dir.filePath("corvel_ansa-20270101-090142_2.Log")), "again\r\n");
}

// The log where support wants it: saved into a file of the user's choosing
// (the log file's bytes), or copied for a mail.
TEST_F(LogWindow, SavesWhereTheUserChoosesAndCopies) {
    log.WriteError(QStringLiteral("▲backup_br の作成に失敗"));
    const QString chosen = dir.filePath(QStringLiteral("送付用.Log"));
    showModal([&] {
        prompt.queueFile(chosen);
        log.btnSave->click();
        log.btnCopy->click();
    });
    EXPECT_EQ(testsupport::readFile(chosen), logFile());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log.rchLog->toPlainText());
    EXPECT_TRUE(prompt.boxTexts().isEmpty()) << prompt.boxTexts().join('\n').toStdString();

    // A place it cannot be written to is said, and the log stays.
    showModal([&] {
        prompt.queueFile(dir.filePath(QStringLiteral("no/such/folder/x.Log")));
        log.btnSave->click();
    });
    ASSERT_EQ(prompt.boxTexts().size(), 1);
    EXPECT_TRUE(prompt.boxTexts()[0].startsWith(QStringLiteral("ログを「"))) << prompt.boxTexts()[0].toStdString();
}
