#pragma once
// The program's application object.  An exception that escapes an event
// handler ends up here: its message is shown in an error box and the
// program goes on, with every window as it was.

#include <QApplication>

namespace shell {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The default handler's box: owned by the active window, titled with the
    // application's name, the error icon and OK.
    static void ShowException(const QString& message);
};

// Maps the font names the windows use ("ＭＳ ゴシック", "ＭＳ Ｐゴシック",
// "MS UI Gothic") to the installed Japanese fonts.  Called once at start-up,
// before any window is created; calling it again does no harm.
void registerFontSubstitutions();

}  // namespace shell
