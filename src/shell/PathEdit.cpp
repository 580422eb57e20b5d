#include "shell/PathEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QToolTip>

namespace {

// The line edit of a path field.  While it has focus it is an ordinary line
// edit (the whole path, edited as usual); without focus a path that does not
// fit is drawn cut at its beginning, so the file name stays in sight
// wherever the cursor was left.
class PathLine final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QString shownText() const {
        const QString whole = text();
        if (hasFocus() || echoMode() != QLineEdit::Normal) return whole;
        const QRect area = textArea();
        if (fontMetrics().horizontalAdvance(whole) < area.width()) return whole;
        return fontMetrics().elidedText(whole, Qt::ElideLeft, area.width());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QString shown = shownText();
        if (shown == text()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        const QRect area = textArea();
        // Where the line edit puts its own text: the same baseline whether
        // the path is cut or not.
        const QFontMetrics metrics = fontMetrics();
        const int height = qMax(metrics.boundingRect(shown).height(), metrics.height());
        const int top = area.y() + (area.height() - height + 1) / 2;
        painter.setClipRect(area);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(area.x(), top + metrics.ascent(), shown);
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
            // The whole path, when the field shows only its end.
            auto* help = static_cast<QHelpEvent*>(event);
            if (shownText() != text())
                QToolTip::showText(help->globalPos(), text(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QLineEdit::event(event);
    }

private:
    // The line edit's text rectangle: its contents less the text margins and
    // the two pixels it keeps at each side.
    QRect textArea() const {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect contents =
            style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
        return contents.adjusted(2, 0, -2, 0);
    }
};

}  // namespace

TPathEdit::TPathEdit(const QString& objectName, const QString& text, QWidget* parent)
    : QWidget(parent), edit_(new PathLine(text, this)), button_(new QToolButton(this)) {
    setObjectName(objectName);
    edit_->setObjectName(objectName + "_edit");
    button_->setObjectName(objectName + "_button");
    button_->setText(QStringLiteral("…"));
    button_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, [this] { emit ButtonClick(this); });
}

QString TPathEdit::Text() const { return edit_->text(); }

void TPathEdit::SetText(const QString& text) { edit_->setText(text); }

QString TPathEdit::ShownText() const { return static_cast<const PathLine*>(edit_)->shownText(); }
