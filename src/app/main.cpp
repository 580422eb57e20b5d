// corvel_ansa: start-up.  The command line chooses the run mode; the windows
// are created in a fixed order and the message loop runs until the main
// window closes.

#include "console/frm_Main.h"
#include "core/startup/runmode.h"
#include "shell/Application.h"
#include "shell/Prompt.h"
#include "shell/QtBlockingRunner.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"

#include <cstdio>

int main(int argc, char** argv) {
    shell::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("corvel_ansa"));
    shell::registerFontSubstitutions();
    shell::installQtBlockingRunner();

    const startup::CommandLine line = startup::parseCommandLine(app.arguments().mid(1));

    if (line.mode == startup::RunMode::AutomaticUpdate) {
        // The update wizard is not part of this build: say so instead of
        // starting something else.
        const QString text = QStringLiteral("自動更新モード（引数「%1」）はこの版では使用できません。\n"
                                            "引数なしで起動するとメンテナンス画面が開きます。")
                                 .arg(line.firstArgument);
        std::fprintf(stderr, "corvel_ansa: automatic update mode is not available in this build\n");
        shell::prompt().messageBox(nullptr, QStringLiteral("corvel_ansa"), text, shell::Prompt::Icon::Error,
                                   shell::Prompt::Buttons::Ok, shell::Prompt::Result::Ok);
        return 2;
    }

    TfrmMain mainWindow;
    TfrmLogForm logForm;
    TfrmAnime anime;
    mainWindow.show();
    return app.exec();
}
