/*
 * Shows a numbered message as a modal dialog with an icon, a summary and a detail text. The
 * constructor lays everything out at fixed positions, with the three icons on the same spot.
 * ShowMessageDialog then picks the icon, caption and summary from the number, fills in the texts,
 * fits the height and runs the dialog.
 */
#include "console/frmuMessage.h"

#include "core/platform/pump.h"
#include "core/script/messagetext.h"
#include "shell/Chrome.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace {

QLabel* image(QWidget* parent, const char* name, QStyle::StandardPixmap which) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // All three icons share this rectangle, so no more than one may be visible at a time.
    label->setGeometry(8, 8, 36, 36);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(36, 36));
    return label;
}

}  // namespace

TfrmMessage::TfrmMessage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Message"));
    imgError = image(this, "imgError", QStyle::SP_MessageBoxCritical);
    imgWarning = image(this, "imgWarning", QStyle::SP_MessageBoxWarning);
    imgInformation = image(this, "imgInformation", QStyle::SP_MessageBoxInformation);

    stxSummaryMsg = new QLabel(this);
    stxSummaryMsg->setObjectName(QStringLiteral("stxSummaryMsg"));
    stxSummaryMsg->setGeometry(56, 8, 356, 48);
    stxSummaryMsg->setWordWrap(true);
    stxSummaryMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stxSummaryMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(172, 64, 76, 26);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(2); });

    lblDetailMsg = new QLabel(QStringLiteral("Detail Message:"), this);
    lblDetailMsg->setObjectName(QStringLiteral("lblDetailMsg"));
    lblDetailMsg->setGeometry(8, 100, 200, 16);

    memDetailMsg = new QPlainTextEdit(this);
    memDetailMsg->setObjectName(QStringLiteral("memDetailMsg"));
    memDetailMsg->setGeometry(8, 118, 404, 150);
    memDetailMsg->setReadOnly(true);
    memDetailMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memDetailMsg->setStyleSheet(QStringLiteral("QPlainTextEdit { background: silver; }"));

    // QRect::bottom() is the last row inside the rectangle, hence the + 1: 118 + 150 - 1 gives
    // 267, and 267 + 1 + 40 makes a height of 308.
    setFixedSize(420, memDetailMsg->geometry().bottom() + 1 + 40);
}

bool ShowMessageDialog(int number, const QString& detailText) {
    TfrmMessage dialog;
    // Tidied first, because the summary is built from this text and later compared with it;
    // comparing against the raw text could find a difference that is not there.
    const QString detail = script::TidyMessage(detailText);
    const script::DialogImage image = script::dialogImage(number);
    dialog.setWindowTitle(script::dialogCaption(number));
    // The image holds a single value, so these three tests show at most one icon.
    dialog.imgError->setVisible(image == script::DialogImage::Error);
    dialog.imgWarning->setVisible(image == script::DialogImage::Warning);
    dialog.imgInformation->setVisible(image == script::DialogImage::Information);
    dialog.memDetailMsg->setPlainText(detail);

    const QString summary = script::dialogSummary(number, detail);
    dialog.stxSummaryMsg->setText(summary);
    // The detail area shows only when it says more than the summary.
    const int height = !detail.isEmpty() && detail != summary
                           ? dialog.memDetailMsg->y() + dialog.memDetailMsg->height() + 40
                           : dialog.btnOK->y() + dialog.btnOK->height() + 35;
    dialog.setFixedSize(dialog.width(), height);
    // Centred after the final size is set, as the position depends on it.
    shell::centreOnScreen(dialog);

    // Lets events already waiting be handled before the modal loop starts.
    platform::pumpMessages();
    return dialog.exec() == 3;
}
