#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QLabel;
class QFrame;
class QMenu;

namespace tavra {
class XTgDetailsPane;
}

namespace dravo {

class CDynamicArray;
class CTrumpetCurveSetting;
class Chart;
class IGraphPipeline;
class XGraphLegend;
class XGraphScaleX;
class XGraphScaleY;
class XGraphSettings;

enum EDravoGraphType : std::int32_t {
    egtFlowTime = 0,
    egtTrumpetCurve = 1,
};

// The graph of one flow test: flow against time or the trumpet curves of a flow sample array. The
// control composes the chart, the title, the legend and the scale bars, creates the pipeline of
// its graph type and attaches it to the array, which draws from then on; user actions become
// pipeline calls. Raises Change when the user changed what is stored with the test's graphs.
class XGraph : public QWidget {
    Q_OBJECT
public:
    explicit XGraph(QWidget* parent = nullptr);
    ~XGraph() override;

    // Whether the title is shown.
    [[nodiscard]] bool Border() const { return border_; }
    void SetBorder(bool border);
    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString& caption);
    [[nodiscard]] QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& color);
    // Shows `cdaDataStream` (may be null) as graph type `egtGraphType`; detaches from the array
    // shown before.
    void Initialize(std::int32_t egtGraphType, const std::shared_ptr<CDynamicArray>& cdaDataStream);

    // The trumpet curve's settings panel and the collapsible details pane at the right edge that
    // holds it; both are shown with the trumpet curve only, the panel while the pane is expanded.
    [[nodiscard]] XGraphSettings* SettingsPanel() const { return settingsPanel_; }
    [[nodiscard]] tavra::XTgDetailsPane* DetailsPane() const { return detailsPane_; }
    // The settings panel asks for the trumpet curve to be recomputed: with a new setting, or with
    // none after a new analysis range. A request that arrives while a recomputation runs waits
    // (only the latest one) and runs right after it.
    void RefreshObsWnd(const std::shared_ptr<CTrumpetCurveSetting>& cts);
    [[nodiscard]] bool Recalculating() const { return recalculating_; }
    // The trumpet graph's title names what its curve is computed from; the trumpet pipeline asks
    // again whenever the curve is rebuilt.
    void RefreshTrumpetCaption();

    // The pictures and the data behind the graph, as the context menu saves them. False (and
    // nothing written) when the file cannot be written or there is nothing to export.
    bool SaveImage(const QString& path);
    bool ExportData(const QString& path);
    // Opens the context menu; the menu as last opened, or null before the first.
    void PopupMenu(const QPoint& globalPos);
    [[nodiscard]] QMenu* ContextMenu() const { return menu_; }

    // Library-internal: what the pipelines use.
    [[nodiscard]] Chart* GetChart() const { return chart_; }
    [[nodiscard]] XGraphLegend* Legend(int index) const;
    [[nodiscard]] XGraphScaleX* ScaleX() const { return scaleX_; }
    [[nodiscard]] XGraphScaleY* ScaleY() const { return scaleY_; }
    void SetLegendVisible(int index, bool visible);
    [[nodiscard]] bool& YScaleChanging() { return yScaleChanging_; }
    [[nodiscard]] bool& XScaleChanging() { return xScaleChanging_; }
    [[nodiscard]] bool& AutoYRunning() { return autoYRunning_; }
    [[nodiscard]] std::int32_t GraphType() const { return graphType_; }
    [[nodiscard]] const std::shared_ptr<IGraphPipeline>& Pipeline() const { return pipeline_; }
    [[nodiscard]] const std::shared_ptr<CDynamicArray>& DataStream() const { return array_; }
    // Whether the axes, scale bars and legend are shown (the control is tall enough).
    [[nodiscard]] bool AxesShown() const { return axesShown_; }

signals:
    void Change();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Release();
    void LayoutControl();
    void LegendClicked(int index);
    void ScaleXAction(int action);
    void ScaleYAction(int action);
    void ChartAxisChanged(int axis);
    void SaveImageAs();
    void ExportDataAs();
    [[nodiscard]] QString AskFileName(const QString& dialog, const QString& caption, const QString& filter);
    void Complain(const QString& path);

    QLabel* title_ = nullptr;
    QFrame* shadow_ = nullptr;
    Chart* chart_ = nullptr;
    std::array<XGraphLegend*, 3> legends_{};
    XGraphScaleX* scaleX_ = nullptr;
    XGraphScaleY* scaleY_ = nullptr;
    XGraphSettings* settingsPanel_ = nullptr;
    tavra::XTgDetailsPane* detailsPane_ = nullptr;
    QMenu* menu_ = nullptr;

    std::int32_t graphType_ = egtFlowTime;
    std::shared_ptr<IGraphPipeline> pipeline_;
    std::shared_ptr<CDynamicArray> array_;
    bool border_ = true;
    QColor backColor_{48, 48, 48};
    bool axesShown_ = true;
    bool yScaleChanging_ = false;
    bool xScaleChanging_ = false;
    bool autoYRunning_ = false;

    bool recalculating_ = false;
    bool refreshPending_ = false;
    std::shared_ptr<CTrumpetCurveSetting> pendingSetting_;
};

}  // namespace dravo
