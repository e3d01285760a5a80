#pragma once

#include "XGraphScale.h"

namespace dravo {

// The x axis's scale buttons, side by side. The scroll buttons show once a graph enables them.
class XGraphScaleX : public XGraphScale {
    Q_OBJECT
public:
    explicit XGraphScaleX(QWidget* parent = nullptr);
};

}  // namespace dravo
