/*
 * Builds the windows' common font and centres a window on the primary screen.
 */
#include "shell/Chrome.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace shell {

QFont productFont(int pixelSize) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixelSize);
    return font;
}

void centreOnScreen(QWidget& window) {
    // rect() starts at 0,0, so its centre is the offset from the window's corner to its middle.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace shell
