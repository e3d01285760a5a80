#pragma once

#include "tavra/ICustomControl.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tavra {

class ILimit;
class ILimitData;
class ILimitStandard;

// The host's limit view ("TavraView.XLimitView"): edits the limit standards of a test element's
// limit data, one page per standard. The limit data tells the view which measurements it offers
// (AddRow); each row shows, for the limit of that key, an enabled check and a value per kind
// (lower, upper), the formula and the unit. Edits go straight into the standards; "Change"
// follows each accepted edit, with the edited limit as its parameter (none for an edit of a
// standard itself), and never while the view fills itself.
class XLimitView : public QWidget, public ICustomControl {
    Q_OBJECT
public:
    // How a row's values are entered, as its option text gives it ("<datatype>4</datatype>").
    enum LimitDataType : int { ldtNumber = 0, ldtTime = 4 };

    explicit XLimitView(QWidget* parent = nullptr);
    ~XLimitView() override;

    // Offers a measurement: its key, description, units (";"-separated; a list lets the user
    // choose) and options ("<op>Y;X+Y</op>" the formulas offered, "<datatype>4</datatype>" values
    // entered as a time "hh:mm:ss"). Rows show in the order they are added.
    Q_INVOKABLE void AddRow(const QString& key, const QString& description, const QString& units,
                            const QString& options);
    [[nodiscard]] int RowCount() const;

    // ICustomControl
    [[nodiscard]] std::shared_ptr<tavra::CallBack> CallBack() const override;
    void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) override;
    QWidget* hWnd() override { return this; }
    [[nodiscard]] bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    [[nodiscard]] bool Locked() const override;
    void SetLocked(bool locked) override;
    // `data` holds the limit data (std::shared_ptr<ILimitData>); anything else leaves the view
    // empty and locked.
    void Initialize(const QVariant& data) override;
    // Shows the standards again as they are now (after someone else changed them).
    void Refresh() override;
    void SetFocus() override;

    // The parts of the view, by page (0-based) and row key; null where there is none.
    [[nodiscard]] QTabWidget* Pages() const;
    [[nodiscard]] QPushButton* NewButton() const;
    [[nodiscard]] QPushButton* RemoveButton() const;
    [[nodiscard]] QLabel* EmptyNote() const;
    // Why the last entry was not taken; hidden when every entry was.
    [[nodiscard]] QLabel* StatusNote() const;
    [[nodiscard]] QLineEdit* NameField(int page) const;
    [[nodiscard]] QLineEdit* DescriptionField(int page) const;
    [[nodiscard]] QCheckBox* EnabledBox(int page, const QString& key, int kind) const;
    [[nodiscard]] QLineEdit* ValueField(int page, const QString& key, int kind) const;
    // Only for rows that offer formulas.
    [[nodiscard]] QComboBox* FormulaBox(int page, const QString& key) const;
    // Only for rows that offer more than one unit; other rows show their unit as text.
    [[nodiscard]] QComboBox* UnitBox(int page, const QString& key) const;
    [[nodiscard]] QLabel* UnitLabel(int page, const QString& key) const;

    // Room for a page of rows even while there is none, so that the first standard fits.
    [[nodiscard]] QSize sizeHint() const override;

    // What an option text offers.
    [[nodiscard]] static QStringList FormulaOptions(const QString& options);
    [[nodiscard]] static int DataType(const QString& options);

private:
    struct Impl;
    struct Page;
    struct RowWidgets;

    void Rebuild(int current);
    void BuildPage(const std::shared_ptr<ILimitStandard>& standard);
    void FillRow(Page& page, int row);
    void ShowValue(Page& page, int row, int kind);
    void ShowUnit(Page& page, int row);
    void ShowStatus(const QString& text);
    void MarkRefused(QLineEdit* field, const QString& why);
    void ApplyLock();
    [[nodiscard]] std::shared_ptr<ILimit> FindLimit(const Page& page, int row) const;
    std::shared_ptr<ILimit> EnsureLimit(Page& page, int row);
    [[nodiscard]] Page* PageAt(int page) const;
    [[nodiscard]] const RowWidgets* RowOf(int page, const QString& key) const;

    void EnabledClicked(Page* page, int row, int kind, bool checked);
    void ValueEdited(Page* page, int row, int kind, const QString& text);
    void FormulaChosen(Page* page, int row);
    void UnitChosen(Page* page, int row);
    void NameEdited(Page* page, const QString& text);
    void DescriptionEdited(Page* page, const QString& text);
    void NewStandard();
    void RemoveStandard();
    void Notify(const std::shared_ptr<ILimit>& limit);

    std::unique_ptr<Impl> d_;
};

}  // namespace tavra
