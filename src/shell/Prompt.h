#pragma once
// The one way the windows show message boxes and file dialogs.  The program
// uses the Qt boxes and dialogs; tests install a prompt that records each
// request and answers from a queue.

#include <QString>
#include <optional>

class QWidget;

namespace shell {

// Values as in the Windows message box API.
enum class Icon { None = 0, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Result { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class Prompt {
public:
    // Also reachable as Prompt::Icon::Error and so on.
    using Icon = shell::Icon;
    using Buttons = shell::Buttons;
    using Result = shell::Result;

    virtual ~Prompt() = default;

    // A modal box owned by `owner` (may be null) with `title` as caption.
    // Returns the button the user chose.
    virtual Result messageBox(QWidget* owner, const QString& title, const QString& text, Icon icon = Icon::None,
                              Buttons buttons = Buttons::Ok, Result defaultButton = Result::Ok) = 0;

    // A modal file dialog.  `filter` is either Qt's form
    // ("データベース (*.gdb);;すべて (*.*)") or the Windows form
    // ("データベース|*.gdb|すべて|*.*").  Returns the chosen file's full path,
    // nothing when the user cancels.
    virtual std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                            const QString& filter) = 0;
    virtual std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                            const QString& filter) = 0;
};

// The Qt boxes and dialogs.  Like the system's file dialogs, a confirmed
// file dialog makes the chosen file's folder the process's current folder
// (the processing log file is written there).
class QtPrompt final : public Prompt {
public:
    Result messageBox(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons,
                      Result defaultButton) override;
    std::optional<QString> openFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                    const QString& filter) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& initialFolder,
                                    const QString& filter) override;
};

// The prompt in use: the one installed last, else a QtPrompt.
Prompt& prompt();
// Installs `p` (the caller keeps ownership); nullptr goes back to Qt's.
void setPrompt(Prompt* p);

// A filter in Qt's form; a Windows-form filter ("name|*.a;*.b|...") is
// converted, any other text is returned as it is.
QString qtFileFilter(const QString& filter);

}  // namespace shell
