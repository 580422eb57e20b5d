/*
 * Shows modal message boxes and file dialogs through Qt, unless another Prompt has been installed.
 * prompt() reads the shared g_prompt on each call, so setPrompt takes effect from the next call. A
 * box request is translated into Qt's enums, run, and its answer translated back; a file request
 * has its filter converted before the dialog and its result put through confirmed() after it.
 */
#include "shell/Prompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace shell {

namespace {

// Not owned: an installed prompt must stay alive until it is replaced or nullptr is set.
Prompt* g_prompt = nullptr;

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton qtButton(Result r) {
    switch (r) {
    case Result::Ok:
        return QMessageBox::Ok;
    case Result::Cancel:
        return QMessageBox::Cancel;
    case Result::Yes:
        return QMessageBox::Yes;
    case Result::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// The chosen file's folder becomes the current folder, as with the system's
// dialogs; nothing changes on cancel.
std::optional<QString> confirmed(const QString& file) {
    // Qt's file dialogs return an empty string on cancel.
    if (file.isEmpty()) return std::nullopt;
    QDir::setCurrent(QFileInfo(file).absolutePath());
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

}  // namespace

Result QtPrompt::messageBox(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons,
                            Result defaultButton) {
    QMessageBox box(qtIcon(icon), title, text, qtButtons(buttons), owner);
    // A default that is not among the box's buttons has no effect: with Result::Ok on a YesNo box,
    // Qt picks the default itself.
    box.setDefaultButton(qtButton(defaultButton));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Result::Ok;
    case QMessageBox::Yes:
        return Result::Yes;
    case QMessageBox::No:
        return Result::No;
    case QMessageBox::Cancel:
        return Result::Cancel;
    default:
        // Closed without a button (Escape on a box without Cancel): the
        // box's only way out is its safe answer.
        return buttons == Buttons::Ok ? Result::Ok : buttons == Buttons::YesNo ? Result::No : Result::Cancel;
    }
}

std::optional<QString> QtPrompt::openFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                          const QString& filter) {
    return confirmed(QFileDialog::getOpenFileName(owner, title, initialFolder, qtFileFilter(filter)));
}

std::optional<QString> QtPrompt::saveFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                          const QString& filter) {
    return confirmed(QFileDialog::getSaveFileName(owner, title, initialFolder, qtFileFilter(filter)));
}

Prompt& prompt() {
    static QtPrompt qtPrompt;
    return g_prompt ? *g_prompt : qtPrompt;
}

void setPrompt(Prompt* p) { g_prompt = p; }

QString qtFileFilter(const QString& filter) {
    // A ";;" marks Qt's own form, even when the text also contains a "|".
    if (!filter.contains(u'|') || filter.contains(QStringLiteral(";;"))) return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are taken in pairs of name and patterns, and a last part without a partner is dropped.
    // "A|*.x;*.y|B|*.*" gives four parts and becomes "A (*.x *.y);;B (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // simplified() reduces the double space that "*.x; *.y" leaves after the replacement to
        // one.
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace shell
