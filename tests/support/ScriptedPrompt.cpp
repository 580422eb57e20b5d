/*
 * Each call first appends a record of what it was asked, then takes its reply from the front of a
 * queue, so replies are used in the order they were queued. Message boxes draw on one queue; open
 * and save dialogs share another, so their files must be queued in the order the dialogs appear,
 * whichever kind they are. InstallPrompt makes such a prompt the current one for a scope.
 */
#include "support/ScriptedPrompt.h"

#include <QWidget>

namespace testsupport {

namespace {
QString nameOf(QWidget* owner) { return owner ? owner->objectName() : QString(); }
}  // namespace

std::vector<PromptRecord> ScriptedPrompt::boxes() const {
    std::vector<PromptRecord> out;
    for (const auto& r : records_)
        if (r.kind == PromptRecord::Kind::MessageBox) out.push_back(r);
    return out;
}

QStringList ScriptedPrompt::boxTexts() const {
    QStringList texts;
    for (const auto& r : records_)
        if (r.kind == PromptRecord::Kind::MessageBox) texts << r.text;
    return texts;
}

// Drops unused replies as well as records, so queue new replies after this call.
void ScriptedPrompt::clear() {
    records_.clear();
    answers_.clear();
    files_.clear();
}

shell::Result ScriptedPrompt::messageBox(QWidget* owner, const QString& title, const QString& text, shell::Icon icon,
                                         shell::Buttons buttons, shell::Result defaultButton) {
    records_.push_back(
        {PromptRecord::Kind::MessageBox, nameOf(owner), title, text, icon, buttons, defaultButton, {}, {}});
    // Ok comes back even if the buttons offered do not include it, and defaultButton is only
    // recorded.
    if (answers_.empty()) return shell::Result::Ok;
    const shell::Result answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompt::openFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                                const QString& filter) {
    records_.push_back({PromptRecord::Kind::OpenFile,
                        nameOf(owner),
                        title,
                        {},
                        shell::Icon::None,
                        shell::Buttons::Ok,
                        shell::Result::Ok,
                        initialFolder,
                        filter});
    return nextFile();
}

std::optional<QString> ScriptedPrompt::saveFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                                const QString& filter) {
    records_.push_back({PromptRecord::Kind::SaveFile,
                        nameOf(owner),
                        title,
                        {},
                        shell::Icon::None,
                        shell::Buttons::Ok,
                        shell::Result::Ok,
                        initialFolder,
                        filter});
    return nextFile();
}

std::optional<QString> ScriptedPrompt::nextFile() {
    if (files_.empty() || !files_.front()) {
        // A queued cancel must be used up too, or it would cancel every later dialog. With a
        // cancel and then a.sql queued, the first dialog returns nothing, the second a.sql.
        if (!files_.empty()) files_.pop_front();
        return std::nullopt;
    }
    // Copied before the pop, which destroys the queue's element.
    const QString file = *files_.front();
    files_.pop_front();
    return file;
}

// The previous prompt is read in the initialiser, before the body replaces it. Only a pointer to p
// is handed over, so p must outlive this object.
InstallPrompt::InstallPrompt(shell::Prompt& p) : previous_(&shell::prompt()) { shell::setPrompt(&p); }

InstallPrompt::~InstallPrompt() { shell::setPrompt(previous_); }

}  // namespace testsupport
