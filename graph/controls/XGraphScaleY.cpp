/*
 * Sets up the shared bar as a vertical one with the y axis's tool tips, leaving all five buttons
 * shown.
 */
#include "XGraphScaleY.h"

namespace dravo {

XGraphScaleY::XGraphScaleY(QWidget* parent)
    : XGraphScale(Qt::Vertical,
                  {"20541::Zoom in", "20544::Scroll data down.", "20540::Toggle auto scaling",
                   "20543::Scroll data up", "20542::Zoom out"},
                  parent) {
    setObjectName(QStringLiteral("xgsScaleY"));
}

}  // namespace dravo
