#pragma once
// A prompt for tests: records every message box and file dialog and answers
// from queues, without any modal loop.  With nothing queued a box answers
// Ok and a file dialog is cancelled.

#include "shell/Prompt.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace testsupport {

struct PromptRecord {
    enum class Kind { MessageBox, OpenFile, SaveFile };
    Kind kind;
    QString owner;  // the owner's objectName(), empty without owner
    QString title;
    QString text;  // message boxes
    shell::Icon icon = shell::Icon::None;
    shell::Buttons buttons = shell::Buttons::Ok;
    shell::Result defaultButton = shell::Result::Ok;
    QString initialFolder;  // file dialogs
    QString filter;
};

class ScriptedPrompt : public shell::Prompt {
public:
    void queueAnswer(shell::Result answer) { answers_.push_back(answer); }
    // std::nullopt: the user cancels.
    void queueFile(std::optional<QString> file) { files_.push_back(std::move(file)); }

    const std::vector<PromptRecord>& records() const { return records_; }
    std::vector<PromptRecord> boxes() const;  // message boxes only
    QStringList boxTexts() const;             // their texts, in order
    void clear();

    shell::Result messageBox(QWidget* owner, const QString& title, const QString& text, shell::Icon icon,
                             shell::Buttons buttons, shell::Result defaultButton) override;
    std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                    const QString& filter) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                    const QString& filter) override;

private:
    std::optional<QString> nextFile();

    std::vector<PromptRecord> records_;
    std::deque<shell::Result> answers_;
    std::deque<std::optional<QString>> files_;
};

// Installs a prompt for one scope and puts the previous one back.
class InstallPrompt {
public:
    explicit InstallPrompt(shell::Prompt& p);
    ~InstallPrompt();
    InstallPrompt(const InstallPrompt&) = delete;
    InstallPrompt& operator=(const InstallPrompt&) = delete;

private:
    shell::Prompt* previous_;
};

}  // namespace testsupport
