#include "shell/frmLog.h"

#include "core/platform/files.h"
#include "core/platform/lasterror.h"

#include "core/log/logfile.h"
#include "shell/Chrome.h"
#include "shell/Prompt.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The log's font (IPAGothic for "ＭＳ ゴシック") draws "_" as a stroke
// 0.3 pixels thick at 12 pixels: hinting rounds it away and smoothing leaves
// a faint grey, so "backup_br" read "backup br".  The log draws each "_" as
// an underline too, which is never thinner than one pixel and sits at the
// same place; the text itself is left alone (the log file, the clipboard).
class UnderscoreLine final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        QTextCharFormat line;
        line.setFontUnderline(true);
        for (qsizetype at = text.indexOf(u'_'); at >= 0; at = text.indexOf(u'_', at + 1))
            setFormat(static_cast<int>(at), 1, line);
    }
};

}  // namespace

TfrmLogForm::TfrmLogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmLogForm"));
    setWindowTitle(QStringLiteral("処理結果"));
    resize(1000, 650);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedHeight(25);
    Label1 = new QLabel(
        QStringLiteral("処理が完了しました。文字が赤色等で下記結果に問題があれば、担当者へご連絡下さい。"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 0, 8, 0);
    top->addWidget(Label1);

    rchLog = new QTextEdit(this);
    rchLog->setObjectName(QStringLiteral("rchLog"));
    QFont fixed(QStringLiteral("ＭＳ ゴシック"));
    fixed.setPixelSize(12);
    fixed.setFixedPitch(true);
    fixed.setStyleHint(QFont::Monospace);
    rchLog->setFont(fixed);
    rchLog->document()->setDefaultFont(fixed);
    rchLog->setAcceptRichText(false);
    new UnderscoreLine(rchLog->document());
    // Long entries wrap at the window's width, as in a rich-text control.
    // (Without wrapping every append would measure the widest line of the
    // whole log: appending 100,000 entries went from seconds to minutes.)
    rchLog->setLineWrapMode(QTextEdit::WidgetWidth);
    rchLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rchLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setFixedHeight(47);
    btnOK = new QPushButton(QStringLiteral("OK"), Panel2);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setFixedSize(75, 25);
    btnOK->setDefault(true);
    // The log where support wants it: a file of the user's choosing (the
    // same bytes as the log file), or the clipboard for a mail.
    btnSave = new QPushButton(QStringLiteral("名前を付けて保存..."), Panel2);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setFixedHeight(25);
    btnCopy = new QPushButton(QStringLiteral("コピー"), Panel2);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setFixedHeight(25);
    btnSave->setAutoDefault(false);
    btnCopy->setAutoDefault(false);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(8, 8, 16, 8);
    bottom->addWidget(btnSave, 0, Qt::AlignBottom);
    bottom->addWidget(btnCopy, 0, Qt::AlignBottom);
    bottom->addStretch();
    bottom->addWidget(btnOK, 0, Qt::AlignBottom);
    connect(btnOK, &QPushButton::clicked, this, &TfrmLogForm::btnOKClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmLogForm::btnSaveClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmLogForm::btnCopyClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(rchLog, 1);
    layout->addWidget(Panel2);
}

TfrmLogForm::~TfrmLogForm() = default;

void TfrmLogForm::showEvent(QShowEvent* event) {
    // Centred on the desktop, not over whichever window opened it.
    shell::centreOnScreen(*this);
    QDialog::showEvent(event);
}

void TfrmLogForm::WriteError(const QString& text) {
    AppendLine(corelog::entryLine(corelog::EntryKind::Error, text), QColor(Qt::red));
}

void TfrmLogForm::WriteInfo(const QString& text) {
    AppendLine(corelog::entryLine(corelog::EntryKind::Info, text), QColor(Qt::blue));
}

void TfrmLogForm::WriteText(const QString& text) {
    AppendLine(corelog::entryLine(corelog::EntryKind::Text, text), QColor(Qt::black));
}

void TfrmLogForm::ClearLog() { rchLog->clear(); }

void TfrmLogForm::AppendLine(const QString& line, const QColor& colour) {
    // A cursor at the end and a character format: the cost of an entry does
    // not grow with the log.  Entries are not part of the user's undo
    // history, which would otherwise keep a copy of every entry.
    QTextDocument* doc = rchLog->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    if (!doc->isEmpty()) cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(line, format);
    doc->setUndoRedoEnabled(undo);
}

void TfrmLogForm::btnOKClick() { accept(); }

void TfrmLogForm::btnSaveClick() {
    const std::optional<QString> chosen = shell::prompt().saveFile(this, QStringLiteral("ログの保存"), QString(),
                                                                   QStringLiteral("ログ (*.Log *.txt);;すべて (*)"));
    if (!chosen) return;
    const std::string bytes = corelog::logFileBytes(rchLog->document()->toPlainText());
    if (platform::writeFileAtomically(*chosen, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))) return;
    shell::prompt().messageBox(this, windowTitle(),
                               QStringLiteral("ログを「%1」に保存できませんでした。\n%2")
                                   .arg(QDir::toNativeSeparators(*chosen), platform::lastErrorText().trimmed()),
                               shell::Icon::Error, shell::Buttons::Ok, shell::Result::Ok);
}

void TfrmLogForm::btnCopyClick() { QGuiApplication::clipboard()->setText(rchLog->document()->toPlainText()); }

void TfrmLogForm::done(int result) {
    SaveLogFile();
    QDialog::done(result);
}

void TfrmLogForm::SaveLogFile() {
    // The text as the control holds it now (the user may have edited it).
    const QString reason = corelog::saveLogFile(rchLog->document()->toPlainText());
    if (reason.isEmpty()) return;
    shell::prompt().messageBox(this, windowTitle(),
                               QStringLiteral("ログファイル「%1」を保存できませんでした。\n%2")
                                   .arg(QDir::toNativeSeparators(corelog::logFilePath()), reason),
                               shell::Icon::Error, shell::Buttons::Ok, shell::Result::Ok);
}
