#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>

class QLabel;
class QWidget;

// Helpers shared by the graph library's panels: colours given as 0x00BBGGRR or as system colours
// (0x800000nn), the layout fonts, the small pictures, and twips geometry.
namespace dravo::MPanelUtils {

// System colours of the stored layouts.
inline constexpr std::uint32_t kSysWindow = 0x80000005;      // text box background
inline constexpr std::uint32_t kSysWindowText = 0x80000008;  // normal text
inline constexpr std::uint32_t kSysButtonFace = 0x8000000F;  // control background
inline constexpr std::uint32_t kRed = 0x000000FF;

// A 32-bit colour as stored: 0x00BBGGRR, or a system colour 0x800000nn taken from the palette.
QColor OleColor(std::uint32_t colour);

// The layout font in points ("Tahoma" of the layouts, drawn with a metric-compatible stand-in).
QFont DesignFont(double points, bool bold);

// The 9 x 5 down arrow after a caption that opens a unit menu.
QPixmap DownArrowPicture();
// The 13 x 15 picture of a redraw button.
QPixmap RefreshPicture();

// A rectangle given in twips, in pixels of the widget's screen.
QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height);
// A pixel length of the widget's screen in twips.
int Twips(const QWidget* widget, int pixels);

// The smallest size a caption is set in to fit its room.
inline constexpr double kSmallestPoints = 7.0;

// Sets a label's font as designed; AutoSize fits the caption starting from this size.
void SetDesignFont(QLabel* label, const QFont& font);

// Sizes a label to its caption. A caption wider than `maxWidth` pixels is set smaller, down to
// kSmallestPoints, and beyond that wraps at word breaks, so that a long translation is never cut
// off.
void AutoSize(QLabel* label, int maxWidth);

// Text and background colours of a widget through its palette.
void SetTextColour(QWidget* widget, const QColor& colour);

// A picture that opens a pop-up when clicked also takes the focus in the tab chain, shows it with
// a frame, and opens its pop-up on Space, Enter, F4 or Alt+Down.
void MakeKeyboardPopup(QLabel* picture, std::function<void()> open);
void SetBackColour(QWidget* widget, const QColor& colour);

}  // namespace dravo::MPanelUtils
