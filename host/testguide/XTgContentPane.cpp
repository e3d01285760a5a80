#include "tavra/Host.h"
#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tavra {

namespace {

QWidget* Box(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

// The normal picture while unchecked, the selected one while checked.
QIcon GraphIcon(const QIcon& normal, const QIcon& selected, const QSize& size) {
    if (selected.isNull()) return normal;
    QIcon icon;
    QList<QSize> sizes = normal.availableSizes();
    if (sizes.isEmpty()) sizes = {size};
    for (const QSize& s : sizes)
        icon.addPixmap(normal.pixmap(s), QIcon::Normal, QIcon::Off);
    sizes = selected.availableSizes();
    if (sizes.isEmpty()) sizes = {size};
    for (const QSize& s : sizes)
        icon.addPixmap(selected.pixmap(s), QIcon::Normal, QIcon::On);
    return icon;
}

}  // namespace

struct XTgContentPane::Impl {
    struct Graph {
        QToolButton* button = nullptr;
        QWidget* page = nullptr;
        QPointer<QWidget> view;
    };
    QSplitter* split = nullptr;  // left column | live panel
    QSplitter* left = nullptr;   // result list over the views
    QWidget* resultBox = nullptr;
    QWidget* viewBox = nullptr;
    QWidget* graphBar = nullptr;
    QHBoxLayout* graphRow = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* helpPage = nullptr;
    QWidget* liveBox = nullptr;
    QPointer<QWidget> result, live, help;
    QList<Graph> graphs;
    std::weak_ptr<ITestElement> element;
    std::weak_ptr<TestSetup> setup;
    bool rearranging = false;  // tab changes made by the pane itself request no view
    // Context of every connection that reaches into this state: it goes before the child
    // widgets, whose destruction (tabs removed, slot widgets deleted) must not call back.
    QObject alive;
};

XTgContentPane::XTgContentPane(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>()) {
    setAccessibleName(GetText(QStringLiteral("Tavra"), QStringLiteral("T1923::Test contents")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    d_->split = new QSplitter(Qt::Horizontal, this);
    d_->split->setChildrenCollapsible(false);
    layout->addWidget(d_->split);

    d_->left = new QSplitter(Qt::Vertical, d_->split);
    d_->left->setChildrenCollapsible(false);
    d_->resultBox = Box(d_->left);

    d_->viewBox = Box(d_->left);
    d_->graphBar = new QWidget(d_->viewBox);
    d_->graphRow = new QHBoxLayout(d_->graphBar);
    const int gap = TwipsToPixels(60, this);
    d_->graphRow->setContentsMargins(0, gap, 0, gap);
    d_->graphRow->setSpacing(gap);
    d_->graphRow->addStretch(1);
    d_->tabs = new QTabWidget(d_->viewBox);
    d_->tabs->setDocumentMode(true);
    d_->tabs->setAccessibleName(GetText(QStringLiteral("Tavra"), QStringLiteral("T1924::Views")));
    d_->viewBox->layout()->addWidget(d_->graphBar);
    d_->viewBox->layout()->addWidget(d_->tabs);
    d_->helpPage = Box(this);
    d_->helpPage->hide();
    connect(d_->tabs, &QTabWidget::currentChanged, &d_->alive, [this] { TabChanged(); });
    // Ctrl+Tab and Ctrl+Shift+Tab go from view to view wherever the guide's focus is; the tab
    // chosen asks for its view as a click on it does.
    const auto step = [this](int by) {
        const int count = d_->tabs->count();
        if (count > 1) d_->tabs->setCurrentIndex((d_->tabs->currentIndex() + by + count) % count);
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), d_->viewBox), &QShortcut::activated,
            &d_->alive, [step] { step(+1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), d_->viewBox),
            &QShortcut::activated, &d_->alive, [step] { step(-1); });

    d_->left->addWidget(d_->resultBox);
    d_->left->addWidget(d_->viewBox);
    d_->left->setStretchFactor(0, 0);
    d_->left->setStretchFactor(1, 1);

    d_->liveBox = Box(d_->split);
    static_cast<QVBoxLayout*>(d_->liveBox->layout())->addStretch(1);
    d_->split->addWidget(d_->left);
    d_->split->addWidget(d_->liveBox);
    d_->split->setStretchFactor(0, 1);
    d_->split->setStretchFactor(1, 0);

    UpdateLayout();
}

XTgContentPane::~XTgContentPane() = default;

void XTgContentPane::Setup(const std::shared_ptr<ITestElement>& element,
                           const std::shared_ptr<TestSetup>& setup) {
    d_->element = element;
    d_->setup = setup;
    setAccessibleDescription(TestGuideService::Title(element));
}

std::shared_ptr<ITestElement> XTgContentPane::Element() const {
    return d_->element.lock();
}

std::shared_ptr<TestSetup> XTgContentPane::CurrentSetup() const {
    return d_->setup.lock();
}

void XTgContentPane::HandBack(QPointer<QWidget>& slot) {
    if (!slot) return;
    QWidget* widget = slot;
    slot = nullptr;
    widget->hide();
    widget->setParent(parentWidget());
    widget->hide();
}

void XTgContentPane::PutInto(QPointer<QWidget>& slot, QWidget* box, QWidget* widget, int position) {
    if (slot != widget) {
        HandBack(slot);
        slot = widget;
        if (widget) {
            static_cast<QVBoxLayout*>(box->layout())->insertWidget(position, widget);
            // The owner may delete a widget while it stands in the pane: the slot must then collapse.
            connect(widget, &QObject::destroyed, &d_->alive, [this](QObject* gone) { Forget(gone); });
        }
    }
    if (widget) widget->show();
    UpdateLayout();
}

void XTgContentPane::Forget(QObject* gone) {
    for (QPointer<QWidget>* slot : {&d_->result, &d_->live, &d_->help}) {
        if (slot->data() == gone) *slot = nullptr;
    }
    for (Impl::Graph& g : d_->graphs) {
        if (g.view.data() == gone) g.view = nullptr;
    }
    UpdateLayout();
}

void XTgContentPane::SetResultList(QWidget* widget) {
    PutInto(d_->result, d_->resultBox, widget, 0);
}

void XTgContentPane::SetHelp(QWidget* widget) {
    PutInto(d_->help, d_->helpPage, widget, 0);
}

// The live panel keeps its own width whatever the window's: the values must not move about when
// the window is resized, and the result list and graphs are what profits from more room.
void XTgContentPane::SetLivePanel(QWidget* widget) {
    PutInto(d_->live, d_->liveBox, widget, 0);
    if (!widget) return;
    int wanted = qMax(widget->sizeHint().width(), widget->minimumWidth());
    if (wanted <= 0) wanted = TwipsToPixels(4335, this);
    d_->liveBox->setFixedWidth(qBound(TwipsToPixels(2400, this), wanted, TwipsToPixels(4800, this)));
    // The column below the panel carries the panel's own background, so it reads as one area.
    if (widget->autoFillBackground()) {
        QPalette palette = d_->liveBox->palette();
        palette.setColor(QPalette::Window, widget->palette().color(widget->backgroundRole()));
        d_->liveBox->setPalette(palette);
        d_->liveBox->setAutoFillBackground(true);
    }
}

QWidget* XTgContentPane::ResultList() const {
    return d_->result;
}

QWidget* XTgContentPane::LivePanel() const {
    return d_->live;
}

QWidget* XTgContentPane::Help() const {
    return d_->help;
}

int XTgContentPane::AddGraphButton(const QIcon& normal, const QIcon& selected, const QString& toolTip) {
    const int index = static_cast<int>(d_->graphs.size());
    const QString name = toolTip.isEmpty()
                             ? GetText(QStringLiteral("Tavra"), QStringLiteral("T1925::Graph %%1"),
                                       {QString::number(index + 1)})
                             : toolTip;
    const int side = TwipsToPixels(360, this);
    auto* button = new QToolButton(d_->graphBar);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIconSize({side, side});
    button->setIcon(GraphIcon(normal, selected, {side, side}));
    button->setToolTip(name);
    button->setAccessibleName(name);
    d_->graphRow->insertWidget(index, button);
    connect(button, &QToolButton::clicked, &d_->alive, [this, index] { RequestView(index); });

    QWidget* page = Box(d_->tabs);
    d_->rearranging = true;
    d_->tabs->addTab(page, normal, name);
    d_->rearranging = false;
    d_->graphs.append({button, page, nullptr});
    UpdateLayout();
    return index;
}

int XTgContentPane::GraphButtonCount() const {
    return static_cast<int>(d_->graphs.size());
}

void XTgContentPane::RequestView(int index) {
    emit ViewRequested(index);
    // The handler usually answers at once with ShowView; without a view there is nothing to show.
    if (index < d_->graphs.size() && d_->graphs[index].view)
        d_->tabs->setCurrentWidget(d_->graphs[index].page);
    SyncGraphButtons();
}

void XTgContentPane::ShowView(int index, QWidget* view) {
    if (index < 0 || index >= d_->graphs.size()) return;
    Impl::Graph& graph = d_->graphs[index];
    if (graph.view != view) {
        HandBack(graph.view);
        graph.view = view;
        if (view) {
            graph.page->layout()->addWidget(view);
            connect(view, &QObject::destroyed, &d_->alive, [this](QObject* gone) { Forget(gone); });
        }
    }
    if (view) {
        view->show();
        d_->tabs->setCurrentWidget(graph.page);
    }
    SyncGraphButtons();
}

// The user chose a graph tab directly: its view is asked for as the button would.
void XTgContentPane::TabChanged() {
    if (!d_->rearranging) {
        for (int i = 0; i < d_->graphs.size(); ++i) {
            if (d_->graphs[i].page == d_->tabs->currentWidget() && !d_->graphs[i].view) {
                emit ViewRequested(i);
                break;
            }
        }
    }
    SyncGraphButtons();
}

void XTgContentPane::SyncGraphButtons() {
    for (const Impl::Graph& g : d_->graphs)
        g.button->setChecked(g.view && d_->tabs->currentWidget() == g.page);
}

void XTgContentPane::Clear() {
    HandBack(d_->result);
    HandBack(d_->live);
    HandBack(d_->help);
    // Taken out first: removing a tab changes the current one, which must not reach a button
    // already gone.
    QList<Impl::Graph> graphs = std::exchange(d_->graphs, {});
    d_->rearranging = true;
    for (Impl::Graph& g : graphs) {
        HandBack(g.view);
        d_->tabs->removeTab(d_->tabs->indexOf(g.page));
        delete g.page;
        delete g.button;
    }
    d_->rearranging = false;
    d_->element.reset();
    d_->setup.reset();
    setAccessibleDescription({});
    UpdateLayout();
}

// Empty slots take no room: a part without content is hidden, and the help tab exists only with
// a help page.
void XTgContentPane::UpdateLayout() {
    const bool hasHelp = !d_->help.isNull();
    const bool hasGraphs = !d_->graphs.isEmpty();
    const int helpIndex = d_->tabs->indexOf(d_->helpPage);
    d_->rearranging = true;
    if (hasHelp && helpIndex < 0) {
        d_->tabs->insertTab(0, d_->helpPage, GetText(QStringLiteral("Tavra"), QStringLiteral("T1926::Help")));
        d_->tabs->setCurrentIndex(0);
    } else if (!hasHelp && helpIndex >= 0) {
        d_->tabs->removeTab(helpIndex);
        d_->helpPage->hide();
    }
    d_->rearranging = false;
    d_->tabs->setTabBarAutoHide(true);

    d_->resultBox->setVisible(!d_->result.isNull());
    d_->graphBar->setVisible(hasGraphs);
    d_->viewBox->setVisible(hasHelp || hasGraphs);
    d_->left->setVisible(!d_->result.isNull() || hasHelp || hasGraphs);
    d_->liveBox->setVisible(!d_->live.isNull());
    SyncGraphButtons();
}

}  // namespace tavra
