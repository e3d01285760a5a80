#include "tavra/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace tavra {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kReferenceDpi = 96.0;

// The logical dpi the lengths are scaled by; without any screen (no application yet, or a
// platform without screens) the 96 dpi reference, so that layout code never divides by nothing.
double LogicalDpi(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen && qGuiApp) screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : kReferenceDpi;
    return dpi > 0 ? dpi : kReferenceDpi;
}
}  // namespace

int TwipsToPixels(int twips, const QWidget* widget) {
    return static_cast<int>(std::lround(twips * LogicalDpi(widget) / kTwipsPerInch));
}

int PixelsToTwips(int pixels, const QWidget* widget) {
    return static_cast<int>(std::lround(pixels * kTwipsPerInch / LogicalDpi(widget)));
}

}  // namespace tavra
