// corvel_ansa: start-up.  The command line chooses the run mode; the windows
// are created in a fixed order and the message loop runs until the main
// window closes.

#include "autoupdate/Auto.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
#include "core/platform/pump.h"
#include "core/startup/runmode.h"
#include "shell/Application.h"
#include "shell/QtBlockingRunner.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"

#include <memory>

int main(int argc, char** argv) {
    // The run mode counts the arguments as the program received them; Qt
    // takes its own options (-style, -reverse, ...) out of argv.
    const QStringList arguments = startup::programArguments(argc, argv);
    shell::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("corvel_ansa"));
    shell::registerFontSubstitutions();
    shell::installQtJapanese();
    shell::installQtBlockingRunner();
    platform::setMessagePump([] { QCoreApplication::processEvents(); });

    const startup::CommandLine line = startup::parseCommandLine(arguments);

    // The windows the maintenance window uses come first.
    TfrmLogForm logForm;
    TfrmAnime anime;
    TfrmSwapMain swapMain(logForm);  // hidden until the console opens it
    TfrmMain mainWindow(logForm, anime, swapMain);
    std::unique_ptr<TfrmAuto> wizard;
    if (line.mode == startup::RunMode::AutomaticUpdate) {
        // The maintenance window stays hidden and does the steps; the
        // wizard reads the layout flag when it is created.
        mainWindow.SetLayoutFlag(line.productFolderLayout);
        wizard = std::make_unique<TfrmAuto>(mainWindow);
    }

    if (wizard)
        wizard->show();
    else
        mainWindow.show();
    return app.exec();
}
