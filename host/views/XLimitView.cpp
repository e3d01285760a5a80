/*
 * Shows a test's limit standards as tabs and writes the user's edits straight into the shared
 * limit objects, with no apply step. AddRow collects the measurements on offer, Initialize fetches
 * the standards, and Rebuild makes one page per standard through BuildPage and FillRow. User
 * signals end in the handlers near the end, which find or create the limit, store the value and
 * call Notify. The filling flag, shared by these paths, keeps the view's own updates from being
 * taken for edits. Rows, page rows and tabs are matched by index, so a change to the rows or
 * standards goes through Rebuild.
 */
#include "tavra/XLimitView.h"

#include "core/HostText.h"
#include "tavra/Language.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Limits.h"
#include "tavra/Platform.h"
#include "tavra/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tavra {

namespace {

// The factory gives the view no parent, so whoever asks for one has to put it into a parent or
// delete it.
const ClassRegistration limitViewRegistration(QStringLiteral("TavraView.XLimitView"), [] { return new XLimitView(); });

// Layout, in twips.
constexpr int kMargin = 120;
constexpr int kSpacing = 90;
constexpr int kMeasurementWidth = 2000;
constexpr int kValueWidth = 1350;
constexpr int kFormulaWidth = 1500;
constexpr int kUnitWidth = 1200;
constexpr int kNameWidth = 2400;
constexpr int kEmptyWidth = 7800;
constexpr int kEmptyHeight = 2800;

// The formula an empty one stands for.
const QString kValueItself = QStringLiteral("Y");
// ShowUnit compares this with the chosen formula as plain text. An option that spells the same
// calculation differently would keep the measurement's unit instead of "%".
const QString kPercentFormula = QStringLiteral("X+(X*Y%)");

// The text between <tag> and </tag> of an option text.
QString Tagged(const QString& options, const QString& tag) {
    // Finds the first such tag, case-sensitively. In "<op>Y;X+Y</op>" with tag "op", open is 0,
    // from is 0 + 2 + 2 = 4 (the name plus its two brackets) and close is 9, so the five
    // characters "Y;X+Y" come back. A missing opening or closing tag gives an empty string.
    const qsizetype open = options.indexOf(QLatin1Char('<') + tag + QLatin1Char('>'));
    if (open < 0) return {};
    const qsizetype from = open + tag.size() + 2;
    const qsizetype close = options.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), from);
    return close < 0 ? QString() : options.mid(from, close - from);
}

// A typed limit value; a decimal comma counts as a point. Nothing for a text that is not wholly a
// number or does not fit the limit's single precision.
std::optional<float> ParseNumber(const QString& text) {
    const std::optional<double> v = TypedNumber(text);
    // The range is checked before the cast because converting a double beyond the float range is
    // undefined behaviour. 1e39, for example, is a valid double but above the largest float of
    // about 3.4e38, so it yields nothing.
    if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*v);
}

// Treats an empty formula and "Y" as equal, so choosing "Y" for a limit that stores no formula is
// not counted as a change.
bool SameFormula(const QString& a, const QString& b) {
    return (a.isEmpty() ? kValueItself : a) == (b.isEmpty() ? kValueItself : b);
}

// Sets the filling flag for a scope; filling never writes back or raises "Change".
class FillingScope {
public:
    // Keeps the earlier value rather than clearing the flag at the end, because these scopes nest:
    // Initialize holds one around Rebuild, and FillRow holds one around ShowValue. The flag falls
    // back to false when the outermost scope ends.
    explicit FillingScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FillingScope() { flag_ = before_; }
    // A copy would restore the flag a second time, possibly in the middle of another scope.
    FillingScope(const FillingScope&) = delete;
    FillingScope& operator=(const FillingScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace

// The controls of one measurement on one page. The formula box is null when the row offers no
// formulas, and one of unit and unitLabel is set: the box for two or more units, the label
// otherwise. Code that uses these three has to check for null first.
struct XLimitView::RowWidgets {
    QLabel* description = nullptr;
    // The kind is used directly as the index into both arrays, so lkUpper and lkLower have to be 0
    // and 1.
    QCheckBox* enabled[2] = {};  // by kind: lkUpper, lkLower
    QLineEdit* value[2] = {};
    QComboBox* formula = nullptr;
    QComboBox* unit = nullptr;
    QLabel* unitLabel = nullptr;
};

// One tab. Its rows run parallel to Impl::rows, so index i means the same measurement in both. The
// signal handlers hold the address of the Page, which is why Impl keeps pages behind unique_ptr:
// the address stays the same when the vector grows.
struct XLimitView::Page {
    std::shared_ptr<ILimitStandard> standard;
    // Belongs to the tab widget once the page is added. Rebuild and the destructor delete it
    // explicitly before the Page goes, so that its handlers are disconnected before their captured
    // pointer dangles.
    QWidget* widget = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* description = nullptr;
    std::vector<RowWidgets> rows;
};

struct XLimitView::Impl {
    // A measurement as AddRow was given it, shared by the pages. The limit itself lives in the
    // standard and is found there by key.
    struct Row {
        QString key, description;
        QStringList units, formulas;
        int dataType = ldtNumber;
    };

    std::shared_ptr<tavra::CallBack> callBack;
    // The limit data keeps its open dialog, and so this view: held weakly, or neither would end.
    std::weak_ptr<ILimitData> data;
    // Held strongly, unlike the limit data. The standards last fetched therefore stay on show when
    // the limit data is gone, though no new one can be added then.
    std::shared_ptr<ILimitStandards> standards;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<Page>> pages;
    // False until Initialize has run. Before that, AddRow just collects rows and builds no pages.
    bool initialised = false;
    // True while the view itself fills or tears down controls. The edit handlers return at once
    // while it is set.
    bool filling = false;
    bool locked = false;

    QPushButton* cmdNew = nullptr;
    QPushButton* cmdRemove = nullptr;
    QLabel* lblEmpty = nullptr;
    QTabWidget* tabStandards = nullptr;
    // Why the last entry was not taken; hidden when every entry was.
    QLabel* lblStatus = nullptr;
};

XLimitView::XLimitView(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>()) {
    setObjectName(QStringLiteral("XLimitView"));
    const QString caption = Text("T1934::Limit standards");
    setWindowTitle(caption);
    setAccessibleName(caption);

    auto* layout = new QVBoxLayout(this);
    const int margin = TwipsToPixels(kMargin, this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(TwipsToPixels(kSpacing, this));

    auto* buttons = new QHBoxLayout;
    d_->cmdNew = new QPushButton(Text("T1935::Ne&w standard"), this);
    d_->cmdNew->setObjectName(QStringLiteral("cmdNew"));
    d_->cmdNew->setAccessibleName(Plain(d_->cmdNew->text()));
    d_->cmdNew->setToolTip(Text("T1936::Adds a limit standard with the default limits of this test"));
    d_->cmdRemove = new QPushButton(Text("T1937::Remo&ve standard"), this);
    d_->cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    d_->cmdRemove->setAccessibleName(Plain(d_->cmdRemove->text()));
    d_->cmdRemove->setToolTip(Text("T1938::Removes the limit standard shown"));
    buttons->addWidget(d_->cmdNew);
    buttons->addWidget(d_->cmdRemove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The note takes the button's name from the button itself, so the two agree in whatever
    // language the caption is shown.
    d_->lblEmpty = new QLabel(
        Text("T1948::There is no limit standard yet. %%1 adds one.", {Plain(d_->cmdNew->text())}), this);
    d_->lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    d_->lblEmpty->setWordWrap(true);
    d_->lblEmpty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(d_->lblEmpty, 1);

    d_->tabStandards = new QTabWidget(this);
    d_->tabStandards->setObjectName(QStringLiteral("tabStandards"));
    d_->tabStandards->setAccessibleName(caption);
    d_->tabStandards->tabBar()->setAccessibleName(caption);
    d_->tabStandards->setUsesScrollButtons(true);
    layout->addWidget(d_->tabStandards, 1);

    d_->lblStatus = new QLabel(this);
    d_->lblStatus->setObjectName(QStringLiteral("lblStatus"));
    d_->lblStatus->setWordWrap(true);
    d_->lblStatus->setStyleSheet(QStringLiteral("color: #a00000;"));
    d_->lblStatus->setVisible(false);
    layout->addWidget(d_->lblStatus);

    connect(d_->cmdNew, &QPushButton::clicked, this, &XLimitView::NewStandard);
    connect(d_->cmdRemove, &QPushButton::clicked, this, &XLimitView::RemoveStandard);
    // Has to come last, as Rebuild and ApplyLock use the widgets made above. With no standards yet
    // it hides the tabs, shows the note and leaves both buttons disabled.
    Rebuild(0);
}

XLimitView::~XLimitView() {
    // The pages go while their handlers can still see that nothing is to be written: the focused
    // field reports its last edit as it loses the focus.
    d_->filling = true;
    // Left to the QWidget base class, the pages would be deleted after d_ is gone, and their
    // handlers would read a freed flag. The remaining child widgets have no handlers that run on
    // loss of focus.
    for (const auto& page : d_->pages)
        delete page->widget;
    d_->pages.clear();
}

std::shared_ptr<tavra::CallBack> XLimitView::CallBack() const {
    return d_->callBack;
}

void XLimitView::SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) {
    d_->callBack = callBack;
}

bool XLimitView::Locked() const {
    return d_->locked;
}

// Reads the formulas from the "op" tag, parted by semicolons: "<op>Y; X+Y;;</op>" gives "Y" and
// "X+Y". The list is empty without the tag, and BuildPage then makes no formula box for the row.
QStringList XLimitView::FormulaOptions(const QString& options) {
    QStringList formulas;
    for (const QString& f : Tagged(options, QStringLiteral("op")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty()) formulas << f.trimmed();
    return formulas;
}

// Falls back to ldtNumber when the tag is missing or holds no integer. The view asks just whether
// the type is ldtTime, so other types are entered as plain numbers too.
int XLimitView::DataType(const QString& options) {
    bool ok = false;
    const int type = Tagged(options, QStringLiteral("datatype")).trimmed().toInt(&ok);
    return ok ? type : ldtNumber;
}

void XLimitView::AddRow(const QString& key, const QString& description, const QString& units,
                        const QString& options) {
    IgnoreErrors([&] {
        Impl::Row row;
        row.key = key;
        // A row without a description is labelled with its key, so neither the label nor the
        // accessible names built from it are blank unless the key is.
        row.description = description.isEmpty() ? key : description;
        for (const QString& u : units.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!u.trimmed().isEmpty()) row.units << u.trimmed();
        row.formulas = FormulaOptions(options);
        row.dataType = DataType(options);
        d_->rows.push_back(row);
        // Rows offered after the standards are shown join every page.
        if (d_->initialised) Rebuild(d_->tabStandards->currentIndex());
    });
}

int XLimitView::RowCount() const {
    return static_cast<int>(d_->rows.size());
}

// Expects a QVariant holding a shared_ptr to ILimitData. Any other content yields null, which
// locks the view and shows it without standards.
void XLimitView::Initialize(const QVariant& data) {
    FillingScope filling(d_->filling);
    const auto limitData = data.value<std::shared_ptr<ILimitData>>();
    d_->data = limitData;
    // Cleared before the fetch, so that a fetch that fails leaves no standards from earlier data
    // on show. Rebuild counts null as zero standards.
    d_->standards.reset();
    IgnoreErrors([&] {
        if (limitData) d_->standards = limitData->Standards();
    });
    d_->initialised = true;
    if (!limitData) d_->locked = true;
    Rebuild(0);
}

// Fetches the standards anew while the limit data still lives and otherwise rebuilds from those
// already held. The tab position is kept, not the standard: if the order has changed, another one
// may be in front.
void XLimitView::Refresh() {
    IgnoreErrors([&] {
        if (const auto data = d_->data.lock()) d_->standards = data->Standards();
        Rebuild(d_->tabStandards->currentIndex());
    });
}

void XLimitView::SetFocus() {
    // An empty tab widget reports index -1, for which PageAt gives null, so the focus then goes to
    // the button that adds a standard.
    if (Page* page = PageAt(d_->tabStandards->currentIndex())) {
        page->name->setFocus();
    } else {
        d_->cmdNew->setFocus();
    }
}

// Changes the existing controls in place. Text and focus survive, as nothing is rebuilt.
void XLimitView::SetLocked(bool locked) {
    d_->locked = locked;
    ApplyLock();
}

QSize XLimitView::sizeHint() const {
    return QWidget::sizeHint().expandedTo(
        QSize(TwipsToPixels(kEmptyWidth, this), TwipsToPixels(kEmptyHeight, this)));
}

QTabWidget* XLimitView::Pages() const {
    return d_->tabStandards;
}
QPushButton* XLimitView::NewButton() const {
    return d_->cmdNew;
}
QPushButton* XLimitView::RemoveButton() const {
    return d_->cmdRemove;
}
QLabel* XLimitView::EmptyNote() const {
    return d_->lblEmpty;
}

// Takes a tab index as it comes, including the -1 of an empty tab widget, and gives null for one
// out of range.
XLimitView::Page* XLimitView::PageAt(int page) const {
    if (page < 0 || page >= static_cast<int>(d_->pages.size())) return nullptr;
    return d_->pages[static_cast<std::size_t>(page)].get();
}

// Searches the offered rows by key and returns the page's controls at the same index. If a key was
// offered twice, the first row is found. The pointer is good until the next Rebuild.
const XLimitView::RowWidgets* XLimitView::RowOf(int page, const QString& key) const {
    const Page* p = PageAt(page);
    if (!p) return nullptr;
    for (std::size_t i = 0; i < d_->rows.size(); ++i)
        if (d_->rows[i].key == key) return &p->rows[i];
    return nullptr;
}

QLabel* XLimitView::StatusNote() const {
    return d_->lblStatus;
}
QLineEdit* XLimitView::NameField(int page) const {
    const Page* p = PageAt(page);
    return p ? p->name : nullptr;
}
QLineEdit* XLimitView::DescriptionField(int page) const {
    const Page* p = PageAt(page);
    return p ? p->description : nullptr;
}
QCheckBox* XLimitView::EnabledBox(int page, const QString& key, int kind) const {
    const RowWidgets* r = RowOf(page, key);
    // The kind is checked before it serves as an index, since both arrays have just two elements.
    return r && (kind == lkUpper || kind == lkLower) ? r->enabled[kind] : nullptr;
}
QLineEdit* XLimitView::ValueField(int page, const QString& key, int kind) const {
    const RowWidgets* r = RowOf(page, key);
    return r && (kind == lkUpper || kind == lkLower) ? r->value[kind] : nullptr;
}
QComboBox* XLimitView::FormulaBox(int page, const QString& key) const {
    const RowWidgets* r = RowOf(page, key);
    // Null also for a row that exists but offers no formulas, so null does not prove that the page
    // or key is unknown.
    return r ? r->formula : nullptr;
}
QComboBox* XLimitView::UnitBox(int page, const QString& key) const {
    const RowWidgets* r = RowOf(page, key);
    return r ? r->unit : nullptr;
}
QLabel* XLimitView::UnitLabel(int page, const QString& key) const {
    const RowWidgets* r = RowOf(page, key);
    return r ? r->unitLabel : nullptr;
}

// Throws the pages away and makes them again from the standards, then brings the tab nearest to
// current to the front. Page pointers and controls obtained earlier are invalid afterwards.
void XLimitView::Rebuild(int current) {
    FillingScope filling(d_->filling);
    // A focused field on a page that goes would report its last edit on the way out.
    if (d_->tabStandards->isAncestorOf(QApplication::focusWidget())) d_->tabStandards->setFocus();
    // QTabWidget::clear takes the pages out without deleting them, hence the loop that follows.
    // The Page objects go last, because handlers of the widgets still point to them.
    d_->tabStandards->clear();
    for (const auto& page : d_->pages)
        delete page->widget;
    d_->pages.clear();
    // The collection counts from 1, the tabs from 0. A standard whose page fails to build is
    // skipped, so tab index plus one need not be its place in the collection.
    const int count = d_->standards ? d_->standards->Count() : 0;
    for (int i = 1; i <= count; ++i)
        SkipOnError(QStringLiteral("XLimitView"), [&] { BuildPage(d_->standards->Item(i)); });
    // With three pages and the last one removed, current is still 2 and is bounded to 1. The check
    // for an empty list comes first because the upper bound would otherwise be -1, below the lower
    // one.
    if (!d_->pages.empty()) d_->tabStandards->setCurrentIndex(qBound(0, current, int(d_->pages.size()) - 1));
    d_->tabStandards->setVisible(!d_->pages.empty());
    d_->lblEmpty->setVisible(d_->pages.empty());
    ApplyLock();
}

// Builds the controls, connects them, adds the tab and then fills the rows. The connections use
// clicked, textEdited and activated, which Qt emits for user actions and not for setChecked,
// setText or setCurrentIndex. editingFinished also comes with a loss of focus, so its handlers
// test the filling flag themselves.
void XLimitView::BuildPage(const std::shared_ptr<ILimitStandard>& standard) {
    auto page = std::make_unique<Page>();
    page->standard = standard;
    // Owned here until it is a tab, so that a page that cannot be built leaves nothing behind.
    auto widget = std::make_unique<QWidget>();
    page->widget = widget.get();
    page->widget->setObjectName(QStringLiteral("pgStandard"));
    const auto px = [this](int twips) { return TwipsToPixels(twips, this); };
    auto* layout = new QVBoxLayout(page->widget);
    layout->setContentsMargins(px(kMargin), px(kMargin), px(kMargin), px(kMargin));
    layout->setSpacing(px(kSpacing));

    // Name and description of the standard.
    auto* names = new QHBoxLayout;
    auto* lblName = new QLabel(Text("T1939::N&ame:"), page->widget);
    page->name = new QLineEdit(standard->Name(), page->widget);
    page->name->setObjectName(QStringLiteral("txtName"));
    page->name->setFixedWidth(px(kNameWidth));
    page->name->setAccessibleName(Plain(lblName->text()));
    page->name->setToolTip(
        Text("T1960::The name by which the test guide and the reports know this standard"));
    lblName->setBuddy(page->name);
    auto* lblDescription = new QLabel(Text("T1940::&Description:"), page->widget);
    page->description = new QLineEdit(standard->Description(), page->widget);
    page->description->setObjectName(QStringLiteral("txtDescription"));
    page->description->setMinimumWidth(px(kNameWidth));
    page->description->setAccessibleName(Plain(lblDescription->text()));
    page->description->setToolTip(
        Text("T1961::What the standard is for; the reports print it beside the name"));
    lblDescription->setBuddy(page->description);
    names->addWidget(lblName);
    names->addWidget(page->name);
    names->addSpacing(px(kSpacing * 2));
    names->addWidget(lblDescription);
    names->addWidget(page->description, 1);
    layout->addLayout(names);

    // One row per measurement offered: measurement | lower | upper | formula | unit.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(px(kSpacing));
    grid->setVerticalSpacing(px(kSpacing));
    // A limit heading spans two columns, the check box and its value field. The grid runs: 0
    // measurement, 1 and 2 lower, 3 and 4 upper, 5 formula, 6 unit, 7 empty and stretching.
    const auto heading = [&](const char* reference, int column, int span) {
        auto* label = new QLabel(Text(reference), page->widget);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        grid->addWidget(label, 0, column, 1, span);
    };
    heading("T1941::Measurement", 0, 1);
    heading("T1942::Lower limit", 1, 2);
    heading("T1943::Upper limit", 3, 2);
    bool formulas = false;
    // One row with formulas is enough for the heading. Without it column 5 stays empty and takes
    // no width from its contents.
    for (const Impl::Row& row : d_->rows)
        formulas = formulas || !row.formulas.isEmpty();
    if (formulas) heading("T1944::Formula", 5, 1);
    heading("T1945::Unit", 6, 1);

    // The handlers capture this pointer. Moving the unique_ptr into d_->pages later does not move
    // the Page itself, so it stays valid until Rebuild or the destructor.
    Page* p = page.get();
    for (std::size_t i = 0; i < d_->rows.size(); ++i) {
        const Impl::Row& row = d_->rows[i];
        const int r = static_cast<int>(i);
        const int line = r + 1;
        RowWidgets w;
        w.description = new QLabel(row.description, page->widget);
        w.description->setMinimumWidth(px(kMeasurementWidth));
        grid->addWidget(w.description, line, 0);
        // Lower is made before upper whatever the numeric values of the kinds, since Qt's default
        // tab order follows the order of creation.
        for (const int kind : {int(lkLower), int(lkUpper)}) {
            const bool lower = kind == lkLower;
            auto* box = new QCheckBox(page->widget);
            box->setObjectName(QStringLiteral("chkEnabled"));
            box->setAccessibleName(lower ? Text("T1949::%%1: check the lower limit", {row.description})
                                         : Text("T1950::%%1: check the upper limit", {row.description}));
            box->setToolTip(Text("T1951::Judge the measurement against this limit"));
            auto* value = new QLineEdit(page->widget);
            value->setObjectName(QStringLiteral("txtValue"));
            value->setFixedWidth(px(kValueWidth));
            value->setAlignment(Qt::AlignRight);
            value->setAccessibleName(lower ? Text("T1952::%%1: lower limit", {row.description})
                                           : Text("T1953::%%1: upper limit", {row.description}));
            // Both patterns also match unfinished text such as "1:", "-" or an empty field. That
            // matters because QLineEdit holds back editingFinished while its validator does not
            // accept the text, and that signal is what puts the stored value back.
            if (row.dataType == ldtTime) {
                // Only what can still become "h:mm:ss" can be typed.
                value->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral(R"(\d{0,4}(:([0-5]?\d)?(:([0-5]?\d)?)?)?)")), value));
                value->setPlaceholderText(QStringLiteral("hh:mm:ss"));
                value->setToolTip(Text("T1955::The limit as a time: hours:minutes:seconds (hh:mm:ss)"));
            } else {
                value->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral(R"([-+]?\d*([.,]\d*)?)")), value));
                value->setToolTip(Text("T1954::The limit's value (Y in the formula)"));
            }
            w.enabled[kind] = box;
            w.value[kind] = value;
            const int column = lower ? 1 : 3;
            grid->addWidget(box, line, column);
            grid->addWidget(value, line, column + 1);
            // The row is captured by index, not by the address of its RowWidgets, because
            // page->rows is still growing and may move its elements.
            connect(box, &QCheckBox::clicked, this,
                    [this, p, r, kind](bool checked) { EnabledClicked(p, r, kind, checked); });
            connect(value, &QLineEdit::textEdited, this,
                    [this, p, r, kind](const QString& text) { ValueEdited(p, r, kind, text); });
            // What was left unfinished, malformed or refused shows what the limit holds; the
            // note saying why stays.
            connect(value, &QLineEdit::editingFinished, this, [this, p, r, kind] {
                // Ends one entry. The stored value replaces whatever text was left, the red mark
                // goes, and an invalid QVariant removes "entryValue", so the next keystroke
                // records a fresh starting value.
                if (d_->filling) return;
                ShowValue(*p, r, kind);
                QLineEdit* field = p->rows[static_cast<std::size_t>(r)].value[kind];
                MarkRefused(field, QString());
                field->setProperty("entryValue", QVariant());
            });
        }
        if (!row.formulas.isEmpty()) {
            w.formula = new QComboBox(page->widget);
            w.formula->setObjectName(QStringLiteral("cboFormula"));
            w.formula->addItems(row.formulas);
            w.formula->setFixedWidth(px(kFormulaWidth));
            w.formula->setAccessibleName(Text("T1956::%%1: formula", {row.description}));
            w.formula->setToolTip(
                Text("T1957::How the limit is worked out from its value Y and the preset "
                     "value X: Y the value itself, X+Y the preset plus Y, X+(X*Y%) the "
                     "preset plus Y percent of it"));
            grid->addWidget(w.formula, line, 5);
            connect(w.formula, &QComboBox::activated, this, [this, p, r] { FormulaChosen(p, r); });
        }
        if (row.units.size() > 1) {
            w.unit = new QComboBox(page->widget);
            w.unit->setObjectName(QStringLiteral("cboUnit"));
            w.unit->addItems(row.units);
            w.unit->setFixedWidth(px(kUnitWidth));
            w.unit->setAccessibleName(Text("T1958::%%1: unit", {row.description}));
            w.unit->setToolTip(Text("T1959::The unit of the limit's values"));
            grid->addWidget(w.unit, line, 6);
            connect(w.unit, &QComboBox::activated, this, [this, p, r] { UnitChosen(p, r); });
        } else {
            w.unitLabel = new QLabel(page->widget);
            w.unitLabel->setObjectName(QStringLiteral("lblUnit"));
            w.unitLabel->setMinimumWidth(px(kUnitWidth));
            grid->addWidget(w.unitLabel, line, 6);
        }
        // The copy is stored before any row is filled: FillRow and ShowValue reach the controls
        // through page.rows.
        page->rows.push_back(w);
    }
    grid->setColumnStretch(7, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(page->name, &QLineEdit::textEdited, this,
            [this, p](const QString& text) { NameEdited(p, text); });
    // Settles a name when the entry ends. Say "Basic" is retyped as "Final", which another page
    // already has. NameEdited stores "F" up to "Fina" and refuses "Final", so the standard is
    // called "Fina" here. The typed text differs from that, so "entryName" brings "Basic" back, in
    // the standard, on the tab and in the field.
    connect(page->name, &QLineEdit::editingFinished, this, [this, p] {
        if (d_->filling) return;
        FillingScope filling(d_->filling);
        const QString typed = p->name->text().trimmed();
        const QVariant entryName = p->name->property("entryName");
        // Removed on accepted entries too. Otherwise a later refusal would go back to a name from
        // an earlier entry.
        p->name->setProperty("entryName", QVariant());
        if (typed != p->standard->Name()) {
            // Refused: the name the entry began with comes back, not one typed on the way.
            const QString kept = entryName.isValid() ? entryName.toString() : p->standard->Name();
            ShowStatus(typed.isEmpty()
                           ? Text("T1963::A limit standard needs a name; \"%%1\" is kept.", {kept})
                           : Text("T1964::There is already a limit standard named \"%%1\"; \"%%2\" is kept.",
                                  {typed, kept}));
            if (kept != p->standard->Name()) {
                IgnoreErrors([&] { p->standard->SetName(kept); });
                for (std::size_t i = 0; i < d_->pages.size(); ++i)
                    if (d_->pages[i].get() == p) d_->tabStandards->setTabText(static_cast<int>(i), kept);
                Notify(nullptr);
            }
        }
        // Runs for accepted names as well, where it drops the blanks that trimming ignored.
        p->name->setText(p->standard->Name());
    });
    connect(page->description, &QLineEdit::textEdited, this,
            [this, p](const QString& text) { DescriptionEdited(p, text); });

    const QString tab = standard->Name();
    // Tab and Page are appended together, so their indices agree. PageAt(currentIndex()) and the
    // setTabText calls depend on that.
    const int index = d_->tabStandards->addTab(widget.release(), tab);
    d_->tabStandards->setTabToolTip(index, standard->Description());
    d_->pages.push_back(std::move(page));
    for (int r = 0; r < static_cast<int>(d_->rows.size()); ++r)
        FillRow(*p, r);
}

// Searches the standard's limits, counted from 1, for the row's key and returns null when there is
// none. The lookup is repeated at each use, so the page holds no limit that could become outdated.
std::shared_ptr<ILimit> XLimitView::FindLimit(const Page& page, int row) const {
    const QString& key = d_->rows[static_cast<std::size_t>(row)].key;
    for (int i = 1; i <= page.standard->LimitCount(); ++i) {
        auto limit = page.standard->Limit(i);
        if (limit && limit->Key() == key) return limit;
    }
    return nullptr;
}

// A standard without a limit for an offered measurement (one stored before that measurement was
// offered) gets one at its first edit, as a new standard would have it.
std::shared_ptr<ILimit> XLimitView::EnsureLimit(Page& page, int row) {
    // Repeated edits come back with the same limit, so a measurement does not collect duplicates
    // in the standard.
    if (auto limit = FindLimit(page, row)) return limit;
    const Impl::Row& offered = d_->rows[static_cast<std::size_t>(row)];
    const RowWidgets& w = page.rows[static_cast<std::size_t>(row)];
    auto limit = std::make_shared<Limit>();
    // Unit and formula are taken from what the page shows, so that the new limit agrees with the
    // screen. A row with a unit label takes its first unit, or an empty one if none was offered.
    limit->Initialize(offered.key, w.unit ? w.unit->currentText() : offered.units.value(0), {}, {});
    limit->SetFormula(w.formula ? w.formula->currentText() : QString());
    page.standard->AddLimit(limit);
    return limit;
}

// Puts the stored limit into the row's controls without writing anything back. Without a limit the
// boxes are unticked, the values empty, and formula and unit fall to defaults.
void XLimitView::FillRow(Page& page, int row) {
    FillingScope filling(d_->filling);
    const Impl::Row& offered = d_->rows[static_cast<std::size_t>(row)];
    RowWidgets& w = page.rows[static_cast<std::size_t>(row)];
    const auto limit = FindLimit(page, row);
    for (const int kind : {int(lkLower), int(lkUpper)}) {
        w.enabled[kind]->setChecked(limit && limit->Enabled(kind));
        ShowValue(page, row, kind);
    }
    if (w.formula) {
        const QString formula = limit && !limit->Formula().isEmpty() ? limit->Formula() : kValueItself;
        // If the row offers "Y;X+Y" and the limit holds "X+(X*Y%)", findText gives -1 and the
        // formula is added at index 2. Falling back to index 0 would show "Y" for a limit that is
        // worked out differently.
        int index = w.formula->findText(formula);
        if (index < 0 && limit) {
            // A stored formula this row does not offer stays what it is.
            w.formula->addItem(formula);
            index = w.formula->count() - 1;
        }
        w.formula->setCurrentIndex(qMax(0, index));
    }
    const QString unit = limit && !limit->Unit().isEmpty() ? limit->Unit() : offered.units.value(0);
    if (w.unit) {
        int index = w.unit->findText(unit);
        // The same for a unit the row does not offer: it is added, so that the number is not shown
        // beside a wrong unit.
        if (index < 0 && !unit.isEmpty()) {
            w.unit->addItem(unit);
            index = w.unit->count() - 1;
        }
        w.unit->setCurrentIndex(qMax(0, index));
    } else {
        // Comes after the formula box is set, because ShowUnit reads the formula from that box.
        ShowUnit(page, row);
        w.unitLabel->setAccessibleName(Text("T1958::%%1: unit", {offered.description}));
    }
}

// A percentage formula's values are percent, whatever the measurement's unit.
void XLimitView::ShowUnit(Page& page, int row) {
    const Impl::Row& offered = d_->rows[static_cast<std::size_t>(row)];
    RowWidgets& w = page.rows[static_cast<std::size_t>(row)];
    if (!w.unitLabel) return;
    const auto limit = FindLimit(page, row);
    const QString unit = limit && !limit->Unit().isEmpty() ? limit->Unit() : offered.units.value(0);
    const QString formula = w.formula ? w.formula->currentText() : QString();
    // With "X+(X*Y%)", a preset of 200 and a value of 5 give 210. The 5 is a percentage, so the
    // measurement's own unit beside it would mislead. Rows with a unit box have returned above and
    // keep their box.
    w.unitLabel->setText(formula == kPercentFormula ? QStringLiteral("%") : unit);
}

void XLimitView::ShowStatus(const QString& text) {
    d_->lblStatus->setText(text);
    d_->lblStatus->setVisible(!text.isEmpty());
}

// The value of a kind as the limit holds it: empty while the kind is off.
void XLimitView::ShowValue(Page& page, int row, int kind) {
    // Disabling a field that has the focus makes it lose it, which emits editingFinished. The flag
    // stops that handler from running in the middle of this update.
    FillingScope filling(d_->filling);
    const Impl::Row& offered = d_->rows[static_cast<std::size_t>(row)];
    QLineEdit* field = page.rows[static_cast<std::size_t>(row)].value[kind];
    const auto limit = FindLimit(page, row);
    const bool on = limit && limit->Enabled(kind);
    QString text;
    if (on) {
        const float v = limit->Value(kind);
        // The text follows the row's data type, in the form that ValueEdited parses for the same
        // type.
        text = offered.dataType == ldtTime ? LimitTimeText(v) : FieldText(v);
    }
    field->setText(text);
    field->setEnabled(on);
    field->setReadOnly(d_->locked);
}

// Brings the controls in line with the lock, the limit data and the number of pages. Whether a
// value field is enabled is left to ShowValue, since that depends on its limit; here it just
// becomes read-only, so a locked value can still be selected and copied.
void XLimitView::ApplyLock() {
    const bool editable = !d_->locked;
    // A new standard comes from the limit data, so the button needs that object alive. Expiry does
    // not trigger an update; the button follows at the next ApplyLock.
    d_->cmdNew->setEnabled(editable && !d_->data.expired());
    d_->cmdRemove->setEnabled(editable && !d_->pages.empty());
    for (const auto& page : d_->pages) {
        page->name->setReadOnly(!editable);
        page->description->setReadOnly(!editable);
        for (RowWidgets& w : page->rows) {
            for (const int kind : {int(lkLower), int(lkUpper)}) {
                w.enabled[kind]->setEnabled(editable);
                w.value[kind]->setReadOnly(!editable);
            }
            if (w.formula) w.formula->setEnabled(editable);
            if (w.unit) w.unit->setEnabled(editable);
        }
    }
}

// Switches one bound on or off, creating the limit if the standard lacks it. Unticking empties the
// field through ShowValue but sets no value in the limit.
void XLimitView::EnabledClicked(Page* page, int row, int kind, bool checked) {
    if (d_->filling || d_->locked) return;
    std::shared_ptr<ILimit> limit;
    IgnoreErrors([&] {
        limit = EnsureLimit(*page, row);
        limit->SetEnabled(kind, checked);
        ShowValue(*page, row, kind);
    });
    // Still null when the limit could not be made; there is nothing to report then.
    if (!limit) return;
    if (checked) {
        QLineEdit* field = page->rows[static_cast<std::size_t>(row)].value[kind];
        // Works because ShowValue has just enabled the field: a disabled widget does not take the
        // focus.
        field->setFocus();
        field->selectAll();
    }
    Notify(limit);
}

// Runs at each keystroke and stores a text as soon as it parses and keeps the bounds in order, so
// the limit follows the typing. The matching editingFinished handler tidies up afterwards.
void XLimitView::ValueEdited(Page* page, int row, int kind, const QString& text) {
    if (d_->filling || d_->locked) return;
    const auto limit = FindLimit(*page, row);
    // No limit is created here. The field is enabled just for a limit whose kind is on, and
    // EnabledClicked has made that one.
    if (!limit || !limit->Enabled(kind)) return;
    std::optional<float> value;
    if (d_->rows[static_cast<std::size_t>(row)].dataType == ldtTime) {
        if (const auto seconds = ParseLimitTimeText(text)) value = static_cast<float>(*seconds);
    } else {
        value = ParseNumber(text);
    }
    QLineEdit* field = page->rows[static_cast<std::size_t>(row)].value[kind];
    // What the limit held when this entry began: a refused entry leaves it so, whatever the
    // keystrokes on the way stored ("1" on the way to "10").
    if (!field->property("entryValue").isValid()) field->setProperty("entryValue", limit->Value(kind));
    // A text on its way to a value ("-", "1:2") is not an edit yet, nor is the value it holds.
    if (!value) return;
    // Both bounds share the row's formula, so their values order the limits themselves.
    const int other = kind == lkLower ? lkUpper : lkLower;
    // Equal bounds pass. With a lower limit of 5, typing "12" as the upper one is refused at "1"
    // (1 < 5) and accepted at "12", which takes the mark off again. If the other bound is switched
    // off there is nothing to compare.
    const bool inverted = limit->Enabled(other) &&
                          (kind == lkLower ? *value > limit->Value(other) : *value < limit->Value(other));
    if (inverted) {
        MarkRefused(
            field,
            Text("T1962::%%1: the lower limit must not be above the upper limit; the value is not stored.",
                 {d_->rows[static_cast<std::size_t>(row)].description}));
        // Say the limits are 2 and 10 and the lower one is retyped as "12". The "1" is stored,
        // then 12 > 10 is refused. The limit now holds 1 but the entry began with 2, so 2 is put
        // back and reported.
        const float before = field->property("entryValue").toFloat();
        if (limit->Value(kind) != before) {
            IgnoreErrors([&] { limit->SetValue(kind, before); });
            Notify(limit);
        }
        return;
    }
    // Comes before the comparison below: after a refusal has put 2 back, typing "2" changes
    // nothing but still has to clear the mark and the note.
    MarkRefused(field, QString());
    ShowStatus(QString());
    // Turning "12" into "12.0" is no change and raises no notification.
    if (*value == limit->Value(kind)) return;
    IgnoreErrors([&] { limit->SetValue(kind, *value); });
    Notify(limit);
}

void XLimitView::FormulaChosen(Page* page, int row) {
    if (d_->filling || d_->locked) return;
    const QString formula = page->rows[static_cast<std::size_t>(row)].formula->currentText();
    std::shared_ptr<ILimit> limit;
    IgnoreErrors([&] {
        limit = EnsureLimit(*page, row);
        // Resetting the pointer tells the code after the lambda that there is nothing to report.
        if (SameFormula(limit->Formula(), formula)) {
            limit.reset();
            return;
        }
        limit->SetFormula(formula);
    });
    // The unit label may have to switch to or from "%", and it reads the formula from the box.
    ShowUnit(*page, row);
    if (limit) Notify(limit);
}

// Writes the chosen unit alone; the value fields are not refilled.
void XLimitView::UnitChosen(Page* page, int row) {
    if (d_->filling || d_->locked) return;
    const QString unit = page->rows[static_cast<std::size_t>(row)].unit->currentText();
    std::shared_ptr<ILimit> limit;
    IgnoreErrors([&] {
        limit = EnsureLimit(*page, row);
        if (limit->Unit() == unit) {
            limit.reset();
            return;
        }
        limit->SetUnit(unit);
    });
    if (limit) Notify(limit);
}

// The test guide and the command line pick a standard by its name: it must be there and be its own.
void XLimitView::NameEdited(Page* page, const QString& text) {
    // Stores each usable keystroke at once. Empty names and names of other pages are passed over
    // without a message, since they may be a stage on the way to a good name; the editingFinished
    // handler has the last word.
    if (d_->filling || d_->locked) return;
    // Set at the first keystroke of an entry and left alone by the later ones, so it holds the
    // name from before the entry.
    if (!page->name->property("entryName").isValid())
        page->name->setProperty("entryName", page->standard->Name());
    const QString name = text.trimmed();
    if (name.isEmpty() || name == page->standard->Name()) return;
    // The comparison is exact: "Basic" and "basic" count as two names, while blanks at the ends
    // have been trimmed away.
    for (const auto& other : d_->pages)
        if (other.get() != page && other->standard->Name() == name) return;
    IgnoreErrors([&] { page->standard->SetName(name); });
    ShowStatus(QString());
    for (std::size_t i = 0; i < d_->pages.size(); ++i)
        if (d_->pages[i].get() == page) d_->tabStandards->setTabText(static_cast<int>(i), name);
    Notify(nullptr);
}

// Unlike the name, the description may be empty or repeated, so it is stored as typed, untrimmed.
void XLimitView::DescriptionEdited(Page* page, const QString& text) {
    if (d_->filling || d_->locked) return;
    if (text == page->standard->Description()) return;
    IgnoreErrors([&] { page->standard->SetDescription(text); });
    for (std::size_t i = 0; i < d_->pages.size(); ++i)
        if (d_->pages[i].get() == page) d_->tabStandards->setTabToolTip(static_cast<int>(i), text);
    Notify(nullptr);
}

void XLimitView::NewStandard() {
    if (d_->filling || d_->locked) return;
    // The lock keeps the limit data alive until the function returns, even if the notification
    // makes its owner let go of it.
    const auto data = d_->data.lock();
    if (!data) return;
    bool added = false;
    IgnoreErrors([&] {
        // The first free "Limit standard n".
        QString name;
        // Starts after the present count and skips names in use. With "Limit standard 1" and
        // "Limit standard 3" left, the count is 2, so n starts at 3, finds it taken and settles on
        // 4.
        for (int n = (d_->standards ? d_->standards->Count() : 0) + 1;; ++n) {
            name = Text("T1947::Limit standard %%1", {QString::number(n)});
            bool used = false;
            for (const auto& page : d_->pages)
                used = used || page->standard->Name() == name;
            if (!used) break;
        }
        // The limit data gives a new standard the default limits of its test.
        if (!data->CreateStandard(name, QString())) return;
        d_->standards = data->Standards();
        added = true;
    });
    if (!added) return;
    // Aims at the last place in the collection. Rebuild bounds the index, as a skipped standard
    // leaves fewer tabs than the count.
    Rebuild(d_->standards ? d_->standards->Count() - 1 : 0);
    if (Page* page = PageAt(d_->tabStandards->currentIndex())) {
        page->name->setFocus();
        // The proposed name is selected, so that typing replaces it.
        page->name->selectAll();
    }
    Notify(nullptr);
}

// Asks first, then removes the shown standard from the collection. Any answer but Yes leaves
// things as they are.
void XLimitView::RemoveStandard() {
    if (d_->filling || d_->locked) return;
    const int index = d_->tabStandards->currentIndex();
    Page* page = PageAt(index);
    if (!page || !d_->standards) return;
    const QString question =
        Text("T1946::Do you really want to remove the limit standard \"%%1\"?", {page->standard->Name()});
    if (host().messages().show(question, Text("T1934::Limit standards"), mb::YesNo | mb::Question) !=
        mb::AnswerYes)
        return;
    bool removed = false;
    IgnoreErrors([&] {
        // By identity: the page may not stand where the standard stands in the collection.
        for (int i = 1; i <= d_->standards->Count(); ++i) {
            if (d_->standards->Item(i) == page->standard) {
                d_->standards->Remove(i);
                removed = true;
                // Stops at once, because the removal changes both the count and the positions the
                // loop relies on.
                break;
            }
        }
    });
    if (!removed) return;
    // The same index now shows the standard that followed the removed one, or the new last one if
    // there was none.
    Rebuild(index);
    Notify(nullptr);
}

// Marks a value field whose text is refused, or takes the mark off; the note below the pages
// stays until the next accepted entry.
void XLimitView::MarkRefused(QLineEdit* field, const QString& why) {
    if (!why.isEmpty()) {
        // Saves the normal tooltip at the first refusal alone. At a second one in a row the
        // tooltip is already the refusal text, and saving that would lose the original.
        if (!field->property("refused").toBool()) field->setProperty("plainToolTip", field->toolTip());
        field->setProperty("refused", true);
        field->setStyleSheet(QStringLiteral("color: #a00000;"));
        field->setToolTip(why);
        ShowStatus(why);
        return;
    }
    // A field without a mark has no saved tooltip, so going on would blank the one it has.
    if (!field->property("refused").toBool()) return;
    field->setProperty("refused", false);
    field->setStyleSheet(QString());
    field->setToolTip(field->property("plainToolTip").toString());
}

// Raises the change callback. An edit to a limit passes that limit as the argument; a change to a
// name or description, or to the set of standards, passes null and so an empty argument list.
void XLimitView::Notify(const std::shared_ptr<ILimit>& limit) {
    IgnoreErrors([&] {
        NotifyChange(d_->callBack, limit ? QVariantList{QVariant::fromValue(limit)} : QVariantList{});
    });
}

}  // namespace tavra
