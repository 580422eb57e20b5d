#pragma once
// What the product's windows share in their look: the font and the place on
// the screen where they open.

#include <QFont>

class QWidget;

namespace shell {

// "ＭＳ Ｐゴシック" at `pixelSize` pixels: the font of the windows and their
// labels (Application registers its substitute).
QFont productFont(int pixelSize = 12);

// Moves `window` to the middle of the primary screen's free area, as its
// size is now; nothing without a screen.
void centreOnScreen(QWidget& window);

}  // namespace shell
