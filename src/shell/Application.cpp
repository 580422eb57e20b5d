#include "shell/Application.h"

#include "shell/Prompt.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <exception>

namespace shell {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("不明な例外が発生しました。"));
    }
    return false;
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
        QFont::removeSubstitutions(name);
        QFont::insertSubstitutions(name, fixed);
    }
    for (const QString& name : {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("MS UI Gothic")}) {
        QFont::removeSubstitutions(name);
        QFont::insertSubstitutions(name, proportional);
    }
}

}  // namespace shell
