#pragma once

#include "XGraphScale.h"

namespace dravo {

// The y axis's scale buttons, one below the other.
class XGraphScaleY : public XGraphScale {
    Q_OBJECT
public:
    explicit XGraphScaleY(QWidget* parent = nullptr);
};

}  // namespace dravo
