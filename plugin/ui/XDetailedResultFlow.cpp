/*
 * Shows a stored flow result as a checkable menu on the left and, on the right, a graph and a
 * comment box that share one rectangle, with the chosen one raised to the front. Initialize fills
 * the menu from the result it is handed. Later clicks, key moves and tick changes run through
 * EntryClicked and EntryChecked, which work from the key stored in each item, and tick changes for
 * graphs are written straight into the flow data. The flag busy_ mutes these handlers while the
 * code itself, not the user, changes the widgets.
 */
#include "XDetailedResultFlow.h"
#include "PlugInText.h"

#include "CDynamicArray.h"
#include "CResultFlow.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "XGraph.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QFrame>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace dravo {

namespace {
// The factory makes the control without a parent, so ownership falls to whoever asks for it.
const tavra::ClassRegistration xDetailedResultFlowRegistration(
    QStringLiteral("NordalDravo.XDetailedResultFlow"), [] { return new XDetailedResultFlow; });

}  // namespace

// The child widgets are created first, then named in the user's language, and the signals are
// connected last, so nothing done during construction reaches a handler.
XDetailedResultFlow::XDetailedResultFlow(QWidget* parent) : tavra::CustomControlWidget(parent) {
    setObjectName(QStringLiteral("XDetailedResultFlow"));
    setAutoFillBackground(true);
    lvwMenu_ = new QTreeWidget(this);
    lvwMenu_->setObjectName(QStringLiteral("lvwMenu"));
    lvwMenu_->setHeaderHidden(true);
    lvwMenu_->setRootIsDecorated(false);
    lvwMenu_->setColumnCount(1);
    lvwMenu_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtComment_ = new QPlainTextEdit(this);
    txtComment_->setObjectName(QStringLiteral("txtComment"));
    xgrGraph_ = new XGraph(this);
    xgrGraph_->setObjectName(QStringLiteral("xgrGraph"));
    lnDiv_ = new QFrame(this);
    lnDiv_->setFrameShape(QFrame::VLine);
    lnDiv_->setFrameShadow(QFrame::Sunken);
    tavra::IgnoreErrors([&] { tavra::host().language().TranslateCaptions(this, Module()); });
    const QString comment = tavra::GetText(Module(), QLatin1String(MLanguageID::kComment));
    txtComment_->setAccessibleName(comment);
    lvwMenu_->setAccessibleName(tavra::GetText(Module(), QLatin1String(MLanguageID::kFlowTest)));
    setAccessibleName(lvwMenu_->accessibleName());
    // Both views must exist by now, because BringToFront compares against one and reads the
    // palette of the other. It also gives front_ its first value.
    BringToFront(xgrGraph_);

    // One click on a new row can reach EntryClicked twice, here and through the highlight change.
    // That does no harm, as the second call shows the same view again.
    connect(lvwMenu_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { EntryClicked(item); });
    // By keyboard the view follows the highlight as the arrow keys move it, and Enter shows it too.
    connect(lvwMenu_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { EntryClicked(item); });
    connect(lvwMenu_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { EntryClicked(item); });
    // Qt raises itemChanged for other item data as well as the check state, so the calls in
    // AddEntry raise it too. This is why Initialize holds busy_ while it adds entries.
    connect(lvwMenu_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { EntryChecked(item); });
    // Changes that the graph reports while busy_ is set come from this class filling it, so the
    // host hears only of the others.
    connect(xgrGraph_, &XGraph::Change, this, [this] {
        if (!busy_) Notify();
    });
    // At 1440 twips to the inch this is about 8.3 by 4.2 inches.
    resize(tavra::TwipsToPixels(12000, this), tavra::TwipsToPixels(6000, this));
}

// The old connection is cut first, so after a replacement HostEvent does not hear two call-backs.
// A null call-back leaves the control disconnected.
void XDetailedResultFlow::SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) {
    disconnect(listening_);
    callBack_ = callBack;
    if (callBack_) {
        listening_ =
            connect(callBack_.get(), &tavra::CallBack::ReceivedEvent, this,
                    [this](const QString& name, const QVariantList& params) { HostEvent(name, params); });
    }
}

// Setting busy_ for the whole fill keeps the added and selected entries from being taken for user
// actions. Data that holds no result gives a null pointer: no entries are added, and the menu and
// both views are hidden.
void XDetailedResultFlow::Initialize(const QVariant& data) {
    busy_ = true;
    const auto result = data.value<std::shared_ptr<tavra::IResultData>>();
    tavra::IgnoreErrors([&] {
        txtComment_->setPlainText(result ? result->Comment() : QString());
        txtComment_->setReadOnly(true);
        // The read-only box takes the button colour as its background. BringToFront later reads
        // this same Base colour, so it has to be set before the comment is raised.
        QPalette p = txtComment_->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        txtComment_->setPalette(p);
    });
    tavra::IgnoreErrors([&] {
        // A result of another class fails the cast and leaves flowData_ null. The view then offers
        // the comment only.
        const auto flow = std::dynamic_pointer_cast<CResultFlow>(result);
        flowData_ = flow ? flow->FlowData() : nullptr;
    });
    // A count of 0 or 1 hides the graph and adds neither graph entry; from 2 upwards both are
    // added.
    const bool hasGraphs = flowData_ && flowData_->Count() > 1;
    if (hasGraphs) {
        tavra::IgnoreErrors([&] {
            AddEntry(QStringLiteral("flc"), tavra::GetText(Module(), QLatin1String(MLanguageID::kFlowVsTime)),
                     flowData_->FlowCurveOnReport());
            // This only moves the highlight. EntryClicked returns at once while busy_ is set, so
            // the graph is filled by the separate call below.
            lvwMenu_->setCurrentItem(Entry(QStringLiteral("flc")));
        });
        tavra::IgnoreErrors([&] { xgrGraph_->Initialize(0, flowData_); });
        tavra::IgnoreErrors([&] {
            AddEntry(QStringLiteral("trc"),
                     tavra::GetText(Module(), QLatin1String(MLanguageID::kTrumpetCurve)),
                     flowData_->TrumpetCurveOnReport());
        });
    } else {
        xgrGraph_->hide();
    }
    if (result && !result->Comment().isEmpty()) {
        tavra::IgnoreErrors([&] {
            AddEntry(QStringLiteral("cmt"), tavra::GetText(Module(), QLatin1String(MLanguageID::kComment)),
                     true);
        });
        // Without graphs the comment is all there is to see.
        if (!hasGraphs) BringToFront(txtComment_);
    } else {
        txtComment_->hide();
    }
    // The count is taken after all possible entries were added: up to two for the graphs and one
    // for the comment.
    lvwMenu_->setVisible(lvwMenu_->topLevelItemCount() > 0);
    busy_ = false;
}

// Passing the tree as parent appends the item to it. The key is kept in the item's data, so
// lookups do not depend on the translated caption. Call it with busy_ set, or each step would run
// EntryChecked.
void XDetailedResultFlow::AddEntry(const QString& key, const QString& text, bool checked) {
    auto* item = new QTreeWidgetItem(lvwMenu_, {text});
    item->setData(0, Qt::UserRole, key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QTreeWidgetItem* XDetailedResultFlow::Entry(const QString& key) const {
    for (int i = 0; i < lvwMenu_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvwMenu_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key) return item;
    }
    return nullptr;
}

// Shows the view as a click would but leaves the highlight where it is. A key without an entry
// does nothing.
void XDetailedResultFlow::ClickEntry(const QString& key) {
    if (QTreeWidgetItem* item = Entry(key)) EntryClicked(item);
}

// Without flow data there is no second view to switch to, so the click is ignored. busy_ is set
// around the switch because filling the graph may raise its Change signal, which must not reach
// the host as a user's edit.
void XDetailedResultFlow::EntryClicked(QTreeWidgetItem* item) {
    if (!flowData_ || busy_ || !item) return;
    busy_ = true;
    tavra::IgnoreErrors([&] {
        const QString key = item->data(0, Qt::UserRole).toString();
        if (key == QLatin1String("flc") || key == QLatin1String("trc")) {
            // Mode 0 is the flow curve and 1 the trumpet curve, matching the call in Initialize.
            xgrGraph_->Initialize(key == QLatin1String("flc") ? 0 : 1, flowData_);
            BringToFront(xgrGraph_);
        } else if (key == QLatin1String("cmt")) {
            BringToFront(txtComment_);
        }
    });
    busy_ = false;
}

// Unticking "trc", for example, stores false for the trumpet curve and notifies the host.
// Unticking "cmt" puts the tick back and notifies nobody.
void XDetailedResultFlow::EntryChecked(QTreeWidgetItem* item) {
    if (!flowData_ || busy_ || !item) return;
    const QString key = item->data(0, Qt::UserRole).toString();
    const bool checked = item->checkState(0) == Qt::Checked;
    tavra::IgnoreErrors([&] {
        if (key == QLatin1String("flc")) {
            flowData_->SetFlowCurveOnReport(checked);
        } else if (key == QLatin1String("trc")) {
            flowData_->SetTrumpetCurveOnReport(checked);
        } else if (key == QLatin1String("cmt") && !checked) {
            // The comment is always part of the result.
            const QSignalBlocker quiet(lvwMenu_);
            // With the list's signals blocked, restoring the tick does not call this handler
            // again.
            item->setCheckState(0, Qt::Checked);
        }
    });
    if (key != QLatin1String("cmt")) Notify();
}

// Takes over the peak limits when another standard is selected. The first two parameters identify
// the standard and the third carries the test element whose limits are searched. If a link in that
// chain is missing or the standard is not found, the limits stay as they are.
void XDetailedResultFlow::HostEvent(const QString& name, const QVariantList& params) {
    if (name != QLatin1String("StandardSelectionChange") || params.size() < 3 || !flowData_) return;
    tavra::IgnoreErrors([&] {
        const auto element = params.at(2).value<std::shared_ptr<tavra::ITestElement>>();
        if (!element || !element->Limits() || !element->Limits()->Standards()) return;
        const auto standard =
            element->Limits()->Standards()->Find(0, params.at(0).toString(), params.at(1).toString());
        if (standard) flowData_->UpdatePeakLimits(standard);
    });
}

// The two views overlap fully, so raise() alone decides which is seen. The window colour follows
// the raised view, so that the narrow gap beside the divider matches it.
void XDetailedResultFlow::BringToFront(QWidget* view) {
    front_ = view;
    view->raise();
    QPalette p = palette();
    p.setColor(QPalette::Window,
               view == xgrGraph_ ? xgrGraph_->BackColor() : txtComment_->palette().color(QPalette::Base));
    setPalette(p);
}

void XDetailedResultFlow::SetFocus() {
    lvwMenu_->setFocus();
}

// At 96 dpi and a width of 1000 pixels the menu gets 180, the divider 2 more, and the views start
// at 184 (60 twips are 4 pixels) with 816 left. The lower bound of 0 keeps a very narrow control
// from asking for a negative width.
void XDetailedResultFlow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tavra::IgnoreErrors([&] {
        const int w = width();
        const int h = height();
        const int m = static_cast<int>(w * 0.18);
        lvwMenu_->setGeometry(0, 0, m, h);
        // The horizontal scroll bar is off, so the single column is fitted to the visible width
        // after the list has its new size.
        lvwMenu_->setColumnWidth(0, lvwMenu_->viewport()->width());
        lnDiv_->setGeometry(m, 0, 2, h);
        const int g = m + tavra::TwipsToPixels(60, this);
        txtComment_->setGeometry(g, 0, std::max(0, w - g), h);
        xgrGraph_->setGeometry(g, 0, std::max(0, w - g), h);
    });
}

}  // namespace dravo
