#pragma once

#include "CTrumpetCurveSetting.h"
#include "TrumpetTypes.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace dravo {

class CDynamicArray;
class CTrumpetCurve;
class XTrumpetCurveSettings;

// The panel beside the trumpet-curve graph: the test's sampling interval dT, the analysis range
// of the trumpet curve in a chosen time unit, and the curve's own setting in an embedded
// XTrumpetCurveSettings. Its one event asks the graph to recompute the curve: with an edited
// setting, or with none after a new range was applied.
class XGraphSettings : public QWidget {
    Q_OBJECT
public:
    explicit XGraphSettings(QWidget* parent = nullptr);
    ~XGraphSettings() override;

    // Binds the panel to the array's trumpet curve: its setting is edited in place and its range
    // is changed by the refresh button. A null array leaves the panel as it is.
    void Initialize(const std::shared_ptr<CDynamicArray>& cdaGraphData);

    // The embedded settings control, the unit the range text is read in, and the unit menu.
    [[nodiscard]] XTrumpetCurveSettings* TrumpetCurveSettings() const { return xtcTCSettings_; }
    [[nodiscard]] ETCTimeUnit RangeUnit() const { return rangeUnit_; }
    [[nodiscard]] QMenu* RangeUnitMenu() const { return rangeMenu_; }
    // Opens the range unit menu as a click on the caption or its picture does.
    void OpenRangeUnitMenu();

signals:
    // Recompute the trumpet curve: with `cts`, or, when it is null, with the curve's current
    // setting over the range just applied.
    void RefreshObsWnd(std::shared_ptr<dravo::CTrumpetCurveSetting> cts);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetRangeCaption(ETCTimeUnit unit);
    void PlacePicture();
    void CheckRange();
    void RangeChanged();
    void RefreshPressed();
    void UnitChosen();
    void Relayout();

    QLabel* lbldT_ = nullptr;
    QLineEdit* txtdT_ = nullptr;
    QLabel* lblRange_ = nullptr;
    QLabel* imgPopup_ = nullptr;
    QLineEdit* txtRange_ = nullptr;
    QToolButton* cmdRefresh_ = nullptr;
    QLabel* lblTCSettings_ = nullptr;
    XTrumpetCurveSettings* xtcTCSettings_ = nullptr;
    QMenu* rangeMenu_ = nullptr;

    // The curve whose analysis range the panel changes (the range lives in the curve).
    std::shared_ptr<CTrumpetCurve> curve_;
    ETCTimeUnit rangeUnit_ = etu_HHMM;
    bool initialising_ = false;
};

}  // namespace dravo
