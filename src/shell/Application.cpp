/*
 * Shows exceptions as error boxes and prepares the Japanese fonts and Qt texts. An exception
 * caught by notify() or guarded() goes to ShowFailure, which decodes its message and passes it to
 * ShowException; that asks prompt(), so an installed Prompt receives these boxes too. The font and
 * translator functions stand apart from this path.
 */
#include "shell/Application.h"

#include "shell/Guard.h"
#include "shell/Prompt.h"

#include "core/platform/cp932.h"

#include <utility>
#include <QFont>
#include <QLibraryInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <exception>

namespace shell {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    // The last guard: handlers catch their own exceptions (guarded()).
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowFailure(std::current_exception());
    }
    // The receiver gave no answer, so the event counts as not handled.
    return false;
}

void ShowFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        // The program's own texts are UTF-8; the server's are code page 932.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Converting to QString runs the decoder, so hasError() is meaningful only after this
        // line. The code page 932 bytes 83 65 cannot start a UTF-8 character, so such a message
        // goes to messageOf().
        const QString text = utf8(QByteArrayView(e.what()));
        Application::ShowException(utf8.hasError() ? platform::messageOf(e) : text);
    } catch (...) {
        Application::ShowException(QStringLiteral("不明な例外が発生しました。"));
    }
}

void Application::ShowException(const QString& message) {
    prompt().messageBox(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(), message, Icon::Error,
                        Buttons::Ok, Result::Ok);
}

void registerFontSubstitutions() {
    // IPA fonts (fonts-ipafont-gothic); each under its Latin and its Japanese
    // family name, whichever fontconfig reports.
    const QStringList fixed{QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")};
    const QStringList proportional{QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                   QStringLiteral("IPAPゴシック")};
    for (const QString& name : {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic")}) {
        // insertSubstitutions appends to an existing list; clearing it first puts these fonts at
        // the front.
        QFont::removeSubstitutions(name);
        QFont::insertSubstitutions(name, fixed);
    }
    for (const QString& name :
         {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("MS UI Gothic")}) {
        QFont::removeSubstitutions(name);
        QFont::insertSubstitutions(name, proportional);
    }
}

QTranslator* installQtJapanese() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Its parent, the application, would otherwise keep the unused translator until exit.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace shell
