#pragma once

class QWidget;

namespace tavra {

// Layout lengths are kept in twips (1/1440 inch); this is the one place they become pixels:
// 15 twips per pixel at 96 dpi, scaled by the logical dpi of the widget's screen (or the primary
// screen without a widget).
int TwipsToPixels(int twips, const QWidget* widget = nullptr);
int PixelsToTwips(int pixels, const QWidget* widget = nullptr);

}  // namespace tavra
