#include "XGraphScaleX.h"

namespace dravo {

XGraphScaleX::XGraphScaleX(QWidget* parent)
    : XGraphScale(Qt::Horizontal,
                  {"20541::Zoom in", "20545::Scroll curve left", "20540::Toggle auto scaling",
                   "20546::Scroll curve right", "20542::Zoom out"},
                  parent) {
    setObjectName(QStringLiteral("xgsScaleX"));
    // Scrolling sideways is offered by the graph that can scroll.
    EnableButton(1, false);
    EnableButton(3, false);
}

}  // namespace dravo
