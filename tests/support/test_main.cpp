// The window tests share this main: one QApplication (headless unless a
// platform was chosen), a prompt that fails the test on any box or file
// dialog nobody expected (instead of waiting for the test's timeout), then
// GoogleTest.  Tests that expect boxes install a ScriptedPrompt.
#include "shell/Prompt.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class UnexpectedPrompt final : public shell::Prompt {
public:
    shell::Result messageBox(QWidget*, const QString& title, const QString& text, shell::Icon, shell::Buttons,
                             shell::Result defaultButton) override {
        ADD_FAILURE() << "unexpected message box \"" << title.toStdString() << "\": " << text.toStdString();
        return defaultButton;
    }
    std::optional<QString> openFile(QWidget*, const QString& title, const QString&, const QString&) override {
        ADD_FAILURE() << "unexpected file dialog \"" << title.toStdString() << "\"";
        return std::nullopt;
    }
    std::optional<QString> saveFile(QWidget*, const QString& title, const QString&, const QString&) override {
        ADD_FAILURE() << "unexpected file dialog \"" << title.toStdString() << "\"";
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UnexpectedPrompt unexpected;
    shell::setPrompt(&unexpected);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
