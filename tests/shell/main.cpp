// The shell's tests run under the program's own application object, so that
// its default exception handler is the one under test.  (This main replaces
// the shared one; a process can hold only one application object.)
#include "shell/Application.h"
#include "shell/Prompt.h"
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    shell::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("corvel_ansa"));
    shell::registerFontSubstitutions();
    // A box that a test did not expect must not wait for a user.
    testsupport::ScriptedPrompt fallback;
    shell::setPrompt(&fallback);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    shell::setPrompt(nullptr);
    return rc;
}
