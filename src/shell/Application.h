#pragma once
// The program's application object.  An exception that escapes an event
// handler ends up here: its message is shown in an error box and the
// program goes on, with every window as it was.

#include <QApplication>

class QTranslator;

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

// Loads Qt's own Japanese texts (standard buttons "キャンセル", "はい",
// "いいえ", the file dialogs) whatever the machine's locale, as the rest of
// the program speaks Japanese.  Returns the installed translator (owned by
// the application), or null when the translation file is missing: Qt's
// parts then stay in English.  Called once at start-up.
QTranslator* installQtJapanese();

}  // namespace shell
