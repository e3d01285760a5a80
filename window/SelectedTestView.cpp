/*
 * Shows one test at a time: a box of limit standards above three tabs that dock the dialogs made
 * by the test's configuration, limits and result. Show drives it all: it unloads the old dialogs,
 * fills the standards, then docks new dialogs or a text where there is none. User actions leave as
 * signals, and the view itself changes neither the standard nor the lock on the configuration. The
 * tab number is also the index into pages_, which Show relies on.
 */
#include "SelectedTestView.h"

#include "DockedDialog.h"
#include "ResultSummary.h"
#include "WindowText.h"

#include "tavra/ILimitStandard.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestGuide.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavra::window {

SelectedTestView::SelectedTestView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 6);
    auto* standardRow = new QHBoxLayout;
    auto* standardLabel = new QLabel(Tr("W2209::Limit standard to &judge against:"), this);
    standards_ = new QComboBox(this);
    standards_->setAccessibleName(Plain(standardLabel->text()));
    standards_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    standardLabel->setBuddy(standards_);
    standardRow->addWidget(standardLabel);
    standardRow->addWidget(standards_);
    standardRow->addStretch(1);
    layout->addLayout(standardRow);
    // activated is sent when the user picks an entry, not when code sets one, so FillStandards
    // does not report a choice.
    connect(standards_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) emit StandardChosen(standards_->itemText(index));
    });

    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(Plain(Tr("W2210::Selected test")));
    // The lock row sits above the tabs and outside the configuration page, so its button still
    // works while that page is disabled.
    configLock_ = new QWidget(this);
    auto* lockRow = new QHBoxLayout(configLock_);
    lockRow->setContentsMargins(0, 0, 0, 0);
    auto* lockText = new QLabel(
        Tr("W2228::This test has a result: its configuration stays as it was measured."), configLock_);
    lockText->setWordWrap(true);
    auto* unlock = new QPushButton(Tr("W2229::Ch&ange configuration…"), configLock_);
    unlock->setAccessibleName(Plain(unlock->text()));
    lockRow->addWidget(lockText, 1);
    lockRow->addWidget(unlock);
    // The question is a modal window: it opens from the event loop, never inside another test.
    connect(unlock, &QPushButton::clicked, this,
            [this] { TestGuideService::WhenSafe(this, [this] { emit UnlockRequested(); }); });
    configLock_->hide();
    layout->addWidget(configLock_);
    // The captions must stand in the order of the Tab values, since the position alone decides
    // which page is which.
    for (const char* caption : {"W2211::Confi&guration", "W2212::&Limits", "W2213::Res&ult"}) {
        auto* page = new DockedDialog(Plain(Tr(caption)), tabs_);
        // The size before the append is the number of the new page: 0, 1, then 2 for the result.
        const int tab = static_cast<int>(pages_.size());
        if (tab == ResultTab) {
            // The result leads with its verdict, limits and values; its graphs follow below.
            auto* split = new QSplitter(Qt::Vertical, tabs_);
            split->setObjectName(QStringLiteral("ResultPage"));
            summary_ = new ResultSummary(split);
            split->addWidget(summary_);
            split->addWidget(page);
            // The summary keeps its height when the window grows, and the dialog with the graphs
            // takes the extra room.
            split->setStretchFactor(0, 0);
            split->setStretchFactor(1, 1);
            split->setChildrenCollapsible(false);
            tabs_->addTab(split, Tr(caption));
        } else {
            tabs_->addTab(page, Tr(caption));
        }
        pages_.append(page);
        // page and tab are captured by value, so each connection goes on reporting its own tab
        // after the loop has moved on.
        connect(page, &DockedDialog::ControlEvent, this,
                [this, page, tab](const QString& name, const QVariantList&) {
                    if (name == QLatin1String("Change")) emit Changed(tab, page->focusWidget());
                });
    }
    layout->addWidget(tabs_, 1);
}

DockedDialog* SelectedTestView::Page(int index) const {
    // An index outside the list gives null, so callers have to check before using the page.
    return index >= 0 && index < pages_.size() ? pages_.at(index) : nullptr;
}

void SelectedTestView::Unload() {
    for (DockedDialog* page : pages_)
        page->Unload();
}

void SelectedTestView::FillStandards(const std::shared_ptr<ITestElement>& element, const QString& chosen) {
    standards_->clear();
    // Disabled first, so the early return for no test leaves an empty box that cannot be opened.
    standards_->setEnabled(false);
    if (!element) return;
    // If the plug-in fails halfway, the standards read so far stay in the list.
    IgnoreErrors([&] {
        const auto standards = element->Limits() ? element->Limits()->Standards() : nullptr;
        // The collection counts from 1: with a Count of 3, items 1, 2 and 3 are read. A null item
        // is skipped.
        for (int i = 1; standards && i <= standards->Count(); ++i)
            if (const auto s = standards->Item(i)) standards_->addItem(s->Name());
    });
    if (!chosen.isEmpty()) standards_->setCurrentText(chosen);
    standards_->setEnabled(standards_->count() > 0);
}

void SelectedTestView::Show(const std::shared_ptr<ITestElement>& element, const QString& standard,
                            const QString& analyser) {
    // This has to come first, before the pages get dialogs of another test and before the old
    // element may be released.
    Unload();
    FillStandards(element, standard);
    if (!element) {
        for (DockedDialog* page : pages_)
            page->Dock(nullptr, Tr("W2220::Add a test with Test, Add test (Insert)."));
        summary_->Show(nullptr, {});
        // The page may still be disabled from a locked test shown before, so the empty view has to
        // undo that as well.
        pages_[ConfigurationTab]->setEnabled(true);
        configLock_->hide();
        return;
    }
    std::shared_ptr<IDialog> config, limits, result;
    // Each dialog is made under its own guard: if the one for the limits fails, its pointer stays
    // null and its tab shows a text, while the other two are still docked.
    IgnoreErrors([&] {
        if (const auto c = element->Configuration()) config = c->CreateDialog();
    });
    IgnoreErrors([&] {
        if (const auto l = element->Limits()) limits = l->CreateDialog();
    });
    IgnoreErrors([&] {
        if (const auto r = element->Result()) result = r->CreateDialog();
    });
    pages_[ConfigurationTab]->Dock(config, Tr("W2221::This test has nothing to configure."));
    // Having a result is what locks the configuration, whether or not that result could make a
    // dialog.
    const bool locked = element->Result() != nullptr;
    pages_[ConfigurationTab]->setEnabled(!locked);
    configLock_->setVisible(locked);
    pages_[LimitsTab]->Dock(limits, Tr("W2222::This test has no limits."));
    // The text is for a missing dialog and tells two cases apart: a result that has no view, and a
    // test that has no result.
    pages_[ResultTab]->Dock(
        result, element->Result() ? Tr("W2223::This result has no detail view.") : Tr("W2224::Not run yet"));
    summary_->Show(element, analyser);
}

}  // namespace tavra::window
