/*
 * Shows how far a run has come, as a bar and a count line in a small frameless window. The
 * maximum, unit and title are stored first; showing the window and each step then build the texts
 * from them. The bar and the count are independent: a step moves the bar by a fixed amount,
 * whatever count it is given.
 */
#include "shell/frm_ProgressBar.h"

#include "shell/Chrome.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

TfrmProgressBar::TfrmProgressBar(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmProgressBar"));
    setFixedSize(222, 101);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(0, 0, 222, 101);
    Panel1->setAutoFillBackground(true);

    lblTitle = new QLabel(QStringLiteral("データ作成中・・・"), Panel1);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(shell::productFont(16));
    QPalette blue = lblTitle->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblTitle->setPalette(blue);
    lblTitle->setGeometry(12, 8, 198, 22);

    dxfpbProgress = new QProgressBar(Panel1);
    dxfpbProgress->setObjectName(QStringLiteral("dxfpbProgress"));
    dxfpbProgress->setOrientation(Qt::Horizontal);
    dxfpbProgress->setRange(0, 100);
    dxfpbProgress->setValue(0);
    dxfpbProgress->setTextVisible(true);
    dxfpbProgress->setFormat(QStringLiteral("%p%"));
    dxfpbProgress->setAlignment(Qt::AlignCenter);
    dxfpbProgress->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #808080; border-right-color: white; border-bottom-color: white;"
        " background: white; color: black; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 navy, stop:1 white);"
        " width: 8px; margin: 1px; }"));
    dxfpbProgress->setGeometry(12, 36, 198, 22);

    lbl_NINZU = new QLabel(Panel1);
    lbl_NINZU->setObjectName(QStringLiteral("lbl_NINZU"));
    lbl_NINZU->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_NINZU->setGeometry(15, 70, 192, 18);
    lbl_NINZU->setFixedWidth(192);
}

TfrmProgressBar::~TfrmProgressBar() {}

// For example, CountLine(3, 12, "人") gives "3 人 ／ 12 人", and with a total of 0 just "3 人".
QString TfrmProgressBar::CountLine(int n, int total, const QString& unit) {
    QString line = QString::number(n) + u' ' + unit;
    if (total > 0) line += QStringLiteral(" ／ ") + QString::number(total) + u' ' + unit;
    return line;
}

// Takes effect when the count line is next built, by StepTo or by showing the window.
void TfrmProgressBar::SetMaxCount(int count) { FMaxCount = count; }

void TfrmProgressBar::SetUnitText(const QString& text) { FUnitText = text; }

void TfrmProgressBar::SetTitle(const QString& text) {
    // Kept besides the label because showEvent writes FTitle into it again; a title set only on
    // the label would be lost on showing.
    FTitle = text;
    lblTitle->setText(text);
    repaint();
}

// The range is 0 to 100, so ten steps fill the bar from empty, whatever FMaxCount is. The final
// repaint() puts the step on screen without waiting for the event loop.
void TfrmProgressBar::StepTo(int n) {
    // QProgressBar ignores a value past its maximum; the bar stays full.
    dxfpbProgress->setValue(std::min(dxfpbProgress->value() + 10, dxfpbProgress->maximum()));
    lbl_NINZU->setText(CountLine(n, FMaxCount, FUnitText));
    activateWindow();
    setFocus();
    repaint();
}

// The texts are refreshed before the window is painted, so values set while it was hidden show
// from the start.
void TfrmProgressBar::showEvent(QShowEvent* event) {
    shell::centreOnScreen(*this);
    lbl_NINZU->setText(CountLine(1, FMaxCount, FUnitText));
    lblTitle->setText(FTitle);
    QWidget::showEvent(event);
}
