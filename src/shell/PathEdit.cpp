/*
 * Lays out a line edit that takes all spare width beside a small button, and passes the button's
 * click on as a signal that carries the field itself, so one slot can serve several fields.
 */
#include "shell/PathEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TPathEdit::TPathEdit(const QString& objectName, const QString& text, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(text, this)), button_(new QToolButton(this)) {
    setObjectName(objectName);
    edit_->setObjectName(objectName + "_edit");
    button_->setObjectName(objectName + "_button");
    button_->setText(QStringLiteral("…"));
    // A click on the button leaves the keyboard focus where it was.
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
