/*
 * Builds the row of controls for running a test: buttons chosen by mode, a progress bar, a limit
 * standard selector, a verdict badge and a status text. The mode and the finished mask decide
 * which standard buttons are shown, while enabling is kept apart from that; clicks, menu entries
 * and keys pass the combined check before a signal goes out. Showing the toolbar hooks it into its
 * top-level window as an event filter, which is how Enter and Escape arrive. Initialize fills the
 * selector from the test element and applies a standard to the setup. Each change of mode, width
 * or visibility leads to a new decision on whether captions still fit.
 */
#include "core/HostText.h"
#include "tavra/Host.h"
#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>

namespace tavra {

namespace {

// A caption as a screen reader should say it: without the access-key marks ("&&" stays "&").
QString WithoutMnemonic(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // The second mark is consumed here, so it is not taken for the start of an access key:
            // "A&&&B" becomes "A&B". A lone mark at the very end is dropped.
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

// The standard buttons in the order they stand on the toolbar; each mode shows a subset of them
// and this one order keeps every subset in its intended order.
struct StandardButton {
    int id;
    // Text key and default caption, resolved by Text when the toolbar is built. Start and Stop
    // share the access key S, which works because no mode shows both.
    const char* caption;
};
const StandardButton kStandardButtons[] = {
    {tgbiStart, "T1910::&Start"},     {tgbiStop, "T1911::&Stop"},   {tgbiAccept, "T1912::&Accept"},
    {tgbiDiscard, "T1913::&Discard"}, {tgbiAbort, "T1914::A&bort"}, {tgbiSkip, "T1915::S&kip"},
    {tgbiCancel, "T1916::&Cancel"},
};

// Which optional finished-mode button each test-guide settings flag stands for.
bool ShownInMode(int id, int mode, int finishedMask) {
    switch (mode) {
        case tgmReady:
            return id == tgbiStart || id == tgbiCancel;
        case tgmRunning:
            return id == tgbiStop || id == tgbiCancel;
        case tgmFinished:
            // The flag names do not match the button ids one to one: a mask holding just tgbSkip
            // shows tgbiStart and tgbiAbort, not tgbiSkip. With a mask of 0 Start stands alone.
            // Cancel falls to the default here, and the Escape handling depends on it being hidden
            // in this mode.
            switch (id) {
                case tgbiStart:
                    return true;
                case tgbiAccept:
                    return finishedMask & TestGuideSettings::tgbAccept;
                case tgbiDiscard:
                    return finishedMask & TestGuideSettings::tgbRepeat;
                case tgbiAbort:
                    return finishedMask & TestGuideSettings::tgbSkip;
                case tgbiSkip:
                    return finishedMask & TestGuideSettings::tgbNext;
                default:
                    return false;
            }
        default:
            return false;
    }
}

// Vector glyphs for the standard buttons: sharp at any size and greyed when disabled, without
// shipping bitmaps for every dpi.
class GlyphIconEngine : public QIconEngine {
public:
    // The id picks the drawing in paint; an id without a case there gives an empty, transparent
    // icon.
    explicit GlyphIconEngine(int id) : id_(id) {}
    // The id is the whole state, so a fresh engine with the same id is a full copy.
    QIconEngine* clone() const override { return new GlyphIconEngine(id_); }

    // The base class paints on an uninitialised pixmap; the glyph needs a transparent one.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The pixmap is made in device pixels: a 20x20 request at scale 2 paints 40x40 pixels, and
        // the ratio set at the end makes it count as 20x20 again. Setting the ratio before
        // painting would make the painter scale a second time.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override {
        // Only the disabled mode looks different; active and selected icons are drawn like normal
        // ones.
        const bool off = mode == QIcon::Disabled;
        auto colour = [off](QRgb rgb) { return off ? QColor(160, 160, 160) : QColor(rgb); };
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The glyphs are drawn on a 24x24 grid, fitted as a centred square into the rectangle. For
        // 40x30 the side is 30, the origin moves 5 to the right and the scale is 1.25, so grid
        // point (12, 12) lands on the centre (20, 15).
        const int side = qMin(rect.width(), rect.height());
        p->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        p->scale(side / 24.0, side / 24.0);
        auto stroke = [&](QRgb rgb, double width) {
            p->setPen(QPen(colour(rgb), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
        };
        auto fill = [&](QRgb rgb) {
            p->setPen(Qt::NoPen);
            p->setBrush(colour(rgb));
        };
        switch (id_) {
            case tgbiStart:
                fill(0x2e7d32);
                p->drawPolygon(QPolygonF({{6, 4}, {20, 12}, {6, 20}}));
                break;
            case tgbiStop:
                fill(0xc62828);
                p->drawRoundedRect(QRectF(5, 5, 14, 14), 1.5, 1.5);
                break;
            case tgbiCancel:
                stroke(0x546e7a, 3);
                p->drawLine(QPointF(6, 6), QPointF(18, 18));
                p->drawLine(QPointF(18, 6), QPointF(6, 18));
                break;
            case tgbiAccept:
                stroke(0x2e7d32, 3.2);
                p->drawPolyline(QPolygonF({{4, 13}, {10, 19}, {20, 6}}));
                break;
            case tgbiDiscard:
                stroke(0xe65100, 2.6);
                p->drawEllipse(QPointF(12, 12), 8, 8);
                p->drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
                break;
            case tgbiAbort: {
                fill(0xc62828);
                QPolygonF octagon;
                for (const auto& [x, y] : {std::pair{8.5, 3.5},
                                           {15.5, 3.5},
                                           {20.5, 8.5},
                                           {20.5, 15.5},
                                           {15.5, 20.5},
                                           {8.5, 20.5},
                                           {3.5, 15.5},
                                           {3.5, 8.5}})
                    octagon << QPointF(x, y);
                p->drawPolygon(octagon);
                // The bar is lighter than the grey body when disabled too; taken through the
                // colour helper it would get the same grey and vanish.
                p->setBrush(off ? QColor(235, 235, 235) : QColor(Qt::white));
                p->drawRect(QRectF(7, 10.5, 10, 3));
                break;
            }
            case tgbiSkip:
                fill(0x1565c0);
                p->drawPolygon(QPolygonF({{4, 5}, {15, 12}, {4, 19}}));
                p->drawRect(QRectF(16, 5, 3, 14));
                break;
            default:
                break;
        }
        p->restore();
    }

private:
    int id_;
};

// The status text: wrapped over the lines the height allows, the last one elided; the whole text
// is the tool tip and the accessible name (inherited from the label).
class StatusTextLabel : public QLabel {
public:
    explicit StatusTextLabel(QWidget* parent) : QLabel(parent) {
        // Status text may hold characters that look like markup; as plain text it is not
        // interpreted, in the tool tip's source label as little as in the painting below.
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    [[nodiscard]] QSize sizeHint() const override {
        // The hint does not depend on the text, so a long status message does not widen the
        // toolbar or shift its neighbours.
        return {TwipsToPixels(3600, this), 2 * fontMetrics().lineSpacing() + 2};
    }
    [[nodiscard]] QSize minimumSizeHint() const override {
        return {TwipsToPixels(1200, this), fontMetrics().lineSpacing()};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        const QRect r = contentsRect();
        const QFontMetrics fm = fontMetrics();
        // A label lower than one line still gets one. At a height of 40 and a line spacing of 16
        // two lines fit.
        const int maxLines = qMax(1, r.height() / fm.lineSpacing());
        QString flat = text();
        // QTextLayout breaks at a line separator but not at a newline character. Removing the
        // carriage returns first makes a CR LF pair count as one break.
        flat.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QChar::LineSeparator);

        QTextLayout layout(flat, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<QPair<int, int>> lines;  // start, length
        bool more = false;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's length is read, since it decides where the
            // text wraps.
            line.setLineWidth(r.width());
            // One line more than fits is created just to learn that text is left over; it is not
            // stored.
            if (lines.size() == maxLines) {
                more = true;
                break;
            }
            lines.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();

        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // The block of lines is centred vertically: one line of 16 in a height of 40 starts 12
        // below the top.
        int y = r.top() + (r.height() - static_cast<int>(lines.size()) * fm.lineSpacing()) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool last = i == lines.size() - 1;
            // When text is left over, the last visible line takes everything from its own start to
            // the end of the text, so that eliding cuts it at the label's edge and not at the word
            // wrap.
            QString shown =
                last && more ? flat.mid(lines[i].first) : flat.mid(lines[i].first, lines[i].second);
            shown.replace(QChar::LineSeparator, QLatin1Char(' '));
            // The ellipsis is added by hand because eliding adds one only to text that is too
            // wide; a remainder made of short lines could fit once joined into one.
            if (last && more)
                shown =
                    fm.elidedText(shown.simplified() + QStringLiteral(" \u2026"), Qt::ElideRight, r.width());
            p.drawText(QRect(r.left(), y, r.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                       shown.trimmed());
            y += fm.lineSpacing();
        }
    }
};

}  // namespace

// The widgets are children of the toolbar and the layouts belong to it as well, so the raw
// pointers here own nothing.
struct XTgToolbar::Impl {
    struct Entry {
        int id = 0;
        QToolButton* button = nullptr;
        // Set for buttons that came through AddButton; they are shown in every mode.
        bool added = false;
        bool shown = false;  // by mode; the widget's own visibility also depends on the toolbar's
    };
    // Stands in the same order as the buttons in the row. Pointers from Find lead into this list
    // and must not be kept across an append.
    QList<Entry> entries;
    QHBoxLayout* buttonRow = nullptr;
    XTgProgressBar* progress = nullptr;
    QLabel* standardLabel = nullptr;
    QComboBox* standards = nullptr;
    QLabel* verdict = nullptr;
    StatusTextLabel* statusText = nullptr;
    QMenu* menu = nullptr;
    // The top-level window that currently carries the event filter; it turns null by itself when
    // that window is destroyed.
    QPointer<QWidget> window;
    Qt::ToolButtonStyle buttonStyle = Qt::ToolButtonTextBesideIcon;
    bool compact = false;  // captions of buttons with an icon dropped for want of room
    // TestGuideSettings flags, read only in the finished mode.
    int finishedMask = 0;
    // Null when the element has no limits; the selector is then empty and disabled.
    std::shared_ptr<ILimitStandards> standardList;
    // Held weakly: the toolbar does not keep a setup alive, so each use has to lock it and cope
    // with null.
    std::weak_ptr<TestSetup> setup;
    // Context of every connection that reaches into this state: it goes before the child widgets.
    QObject alive;

    Entry* Find(int id) {
        for (Entry& e : entries)
            if (e.id == id) return &e;
        return nullptr;
    }
    [[nodiscard]] const Entry* Find(int id) const { return const_cast<Impl*>(this)->Find(id); }
};

XTgToolbar::XTgToolbar(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>()) {
    setAccessibleName(Text("T1917::Test guide toolbar"));
    const int gap = TwipsToPixels(90, this);
    auto* row = new QHBoxLayout(this);
    // The toolbar's own minimum (see minimumSizeHint) is below what its layout needs with captions.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(gap, gap / 2, gap, gap / 2);
    row->setSpacing(gap);

    // Has to exist before the loop, because SetUpButton adds each button to it.
    d_->buttonRow = new QHBoxLayout;
    d_->buttonRow->setSpacing(TwipsToPixels(30, this));
    row->addLayout(d_->buttonRow);
    for (const StandardButton& b : kStandardButtons) {
        QToolButton* button = new QToolButton(this);
        // The icon goes in before SetUpButton, which looks at it to choose the button style. QIcon
        // takes ownership of the engine.
        button->setIcon(QIcon(new GlyphIconEngine(b.id)));
        d_->entries.append({b.id, button, false, false});
        SetUpButton(b.id, button, Text(b.caption), {});
    }

    d_->progress = new XTgProgressBar(this);
    d_->progress->setObjectName(QStringLiteral("runningProgress"));
    d_->progress->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    d_->progress->setMaximumWidth(TwipsToPixels(5400, this));
    d_->progress->hide();
    row->addWidget(d_->progress, 0, Qt::AlignVCenter);
    row->addStretch(1);

    d_->standardLabel = new QLabel(Text("T1918::&Limit standard:"), this);
    d_->standards = new QComboBox(this);
    d_->standards->setObjectName(QStringLiteral("standardSelector"));
    // The width follows the ten characters set next and not the longest entry, so a long standard
    // name cannot push the other controls aside.
    d_->standards->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    d_->standards->setMinimumContentsLength(10);
    d_->standards->setAccessibleName(
        WithoutMnemonic(d_->standardLabel->text()).remove(QLatin1Char(':')).trimmed());
    d_->standards->view()->setAccessibleName(d_->standards->accessibleName());
    // Makes the label's access key move the focus to the selector.
    d_->standardLabel->setBuddy(d_->standards);
    d_->standards->setEnabled(false);
    d_->standardLabel->setEnabled(false);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so code that
    // selects an entry has to call ApplyStandard itself.
    connect(d_->standards, &QComboBox::activated, &d_->alive, [this](int index) { ApplyStandard(index); });
    row->addWidget(d_->standardLabel);
    row->addWidget(d_->standards);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    row->addWidget(separator);

    d_->verdict = new QLabel(this);
    d_->verdict->setObjectName(QStringLiteral("statusVerdict"));
    d_->verdict->setAlignment(Qt::AlignCenter);
    d_->verdict->hide();
    row->addWidget(d_->verdict, 0, Qt::AlignVCenter);
    d_->statusText = new StatusTextLabel(this);
    d_->statusText->setObjectName(QStringLiteral("statusText"));
    row->addWidget(d_->statusText, 0);

    // Comes last because it walks over the finished entries. The toolbar is not visible yet, so
    // the caption decision waits for showEvent.
    ApplyMode();
}

XTgToolbar::~XTgToolbar() {
    // The window can outlive the toolbar, or be gone already, in which case the pointer is null.
    if (d_->window) d_->window->removeEventFilter(this);
}

// Serves new buttons and later changes of caption alike. An empty tool tip is replaced by the
// caption without its marks.
void XTgToolbar::SetUpButton(int id, QToolButton* button, const QString& caption, const QString& toolTip) {
    button->setText(caption);
    button->setToolTip(toolTip.isEmpty() ? WithoutMnemonic(caption) : toolTip);
    button->setAccessibleName(WithoutMnemonic(caption));
    button->setAutoRaise(true);
    // In compact form a button without an icon keeps its caption, as it would otherwise be blank.
    button->setToolButtonStyle(d_->compact && !button->icon().isNull() ? Qt::ToolButtonIconOnly
                                                                       : d_->buttonStyle);
    const int icon = TwipsToPixels(300, this);
    button->setIconSize({icon, icon});
    // The property marks a button that is already wired. Going on would connect it again, and one
    // click would then be reported twice.
    if (button->property("tavraId").isValid()) return;
    button->setProperty("tavraId", id);
    connect(button, &QToolButton::clicked, &d_->alive, [this, id] { Press(id, false); });
    d_->buttonRow->addWidget(button);
}

// The value 3 is what the test guide window asks for: bit 0 shows captions, bit 1 icons.
void XTgToolbar::Configure(int style, int count) {
    // A value of 0 shares the default with 3, so no style leaves the buttons blank.
    switch (style & 3) {
        case 1:
            d_->buttonStyle = Qt::ToolButtonTextOnly;
            break;
        case 2:
            d_->buttonStyle = Qt::ToolButtonIconOnly;
            break;
        default:
            d_->buttonStyle = Qt::ToolButtonTextBesideIcon;
            break;
    }
    // Starts again from full captions; ApplyMode below has the fit worked out anew for the new
    // style.
    d_->compact = false;
    for (const Impl::Entry& e : d_->entries)
        e.button->setToolButtonStyle(d_->buttonStyle);
    // The mask travels in the count on top of a base of 4: a count of 9 gives mask 5, and 4 or
    // less gives no optional buttons.
    d_->finishedMask = count >= 4 ? count - 4 : 0;
    ApplyMode();
}

void XTgToolbar::AddButton(int id, const QString& caption, const QString& toolTip) {
    // For a known id only the texts change. A standard button renamed this way still follows the
    // mode.
    if (Impl::Entry* existing = d_->Find(id)) {
        SetUpButton(id, existing->button, caption, toolTip);
        return;
    }
    auto* button = new QToolButton(this);
    d_->entries.append({id, button, true, true});
    SetUpButton(id, button, caption, toolTip);
    ApplyMode();
}

QAbstractButton* XTgToolbar::Button(int id) const {
    // An unknown id gives null. The button returned stays the toolbar's property.
    const Impl::Entry* e = d_->Find(id);
    return e ? e->button : nullptr;
}

void XTgToolbar::SetButtonEnabled(int id, bool enabled) {
    // The enabled state is kept through mode changes: a button disabled while hidden is still
    // disabled when a later mode shows it. Unknown ids are ignored.
    if (Impl::Entry* e = d_->Find(id)) e->button->setEnabled(enabled);
}

bool XTgToolbar::IsButtonAvailable(int id) const {
    const Impl::Entry* e = d_->Find(id);
    // Asks for the stored flag and not the widget's visibility, so the answer also holds while the
    // toolbar is hidden. A disabled toolbar makes its buttons count as disabled too.
    return e && e->shown && e->button->isEnabled();
}

void XTgToolbar::SetMode(int mode) {
    if (mode != tgmReady && mode != tgmRunning && mode != tgmFinished) return;
    // Taken before mode_ is overwritten. Only leaving the running mode counts as an end; going
    // from ready to finished does not call the hook.
    const bool ended = mode_ == tgmRunning && mode != tgmRunning;
    mode_ = mode;
    ApplyMode();
    // Runs after ApplyMode, so the hook meets a toolbar that already shows the new mode's buttons.
    if (ended && OnTestEnded()) OnTestEnded()(this);
}

std::function<void(XTgToolbar*)>& XTgToolbar::OnTestEnded() {
    // One hook serves all toolbars. Callers set it through the returned reference, and it is empty
    // until then.
    static std::function<void(XTgToolbar*)> hook;
    return hook;
}

void XTgToolbar::ApplyMode() {
    for (Impl::Entry& e : d_->entries) {
        e.shown = e.added || ShownInMode(e.id, mode_, d_->finishedMask);
        e.button->setVisible(e.shown);
    }
    // Needs the new shown flags, since a different set of buttons has a different width.
    UpdateCompact();
}

// What the captions of the shown buttons with an icon add to the width, as a tool button measures
// its text.
int XTgToolbar::CaptionWidth() const {
    const QFontMetrics fm = fontMetrics();
    int width = 0;
    for (const Impl::Entry& e : d_->entries) {
        // With a text 40 wide and a space of 4, a button adds 4 + 40 + 8 = 52.
        if (e.shown && !e.button->icon().isNull())
            width += 4 + fm.size(Qt::TextShowMnemonic, e.button->text()).width() +
                     2 * fm.horizontalAdvance(QLatin1Char(' '));
    }
    return width;
}

// A narrow window keeps every button reachable: the buttons with an icon drop their captions
// (tool tips and accessible names keep them) before the status text is squeezed to nothing.
void XTgToolbar::UpdateCompact() {
    // Hidden, the width means nothing yet; showing and resizing come back here.
    if (d_->buttonStyle != Qt::ToolButtonTextBesideIcon || !layout() || !isVisible()) return;
    // Gives the width needed with captions whichever form is showing now; comparing with the
    // current minimum alone would make the toolbar flip back and forth. If the compact minimum is
    // 500 and the captions take 200, both forms yield 700.
    const int withCaptions = layout()->minimumSize().width() + (d_->compact ? CaptionWidth() : 0);
    // The extra room is kept for the status text. With 700 needed and a margin of 120, the
    // captions stay at a width of 820 and go at 819.
    const bool compact = width() < withCaptions + TwipsToPixels(1800, this);
    // Stopping when nothing changes also ends the round trip in which updateGeometry causes a
    // resize that comes back here.
    if (compact == d_->compact) return;
    d_->compact = compact;
    for (const Impl::Entry& e : d_->entries) {
        if (!e.button->icon().isNull())
            e.button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : d_->buttonStyle);
    }
    updateGeometry();
}

// The window may make the toolbar as narrow as it is without captions; it then drops them.
QSize XTgToolbar::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    // Takes the captions off only while they are part of the layout's minimum, so both forms
    // report about the same value, such as 700 - 200 = 500. Without this the window could not
    // become narrow enough to trigger the compact form.
    if (d_->buttonStyle == Qt::ToolButtonTextBesideIcon && !d_->compact) size.rwidth() -= CaptionWidth();
    return size;
}

void XTgToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateCompact();
}

bool XTgToolbar::IsCompact() const {
    return d_->compact;
}

void XTgToolbar::Initialize(const std::shared_ptr<ITestElement>& element,
                            const std::shared_ptr<TestSetup>& setup) {
    d_->setup = setup;
    const auto limits = element ? element->Limits() : nullptr;
    d_->standardList = limits ? limits->Standards() : nullptr;

    QComboBox* box = d_->standards;
    box->clear();
    // The same object wins over equal texts: a text match is accepted only while nothing is
    // selected, but a later identical object replaces it.
    int selected = -1;
    const auto current = setup ? setup->SelectedStandard() : nullptr;
    // The list counts from 1 and the selector from 0. A null item is skipped, which shifts the
    // entries after it: with item 2 missing, item 3 stands at index 1. ApplyStandard therefore
    // checks the texts after looking up by position.
    for (int i = 1; d_->standardList && i <= d_->standardList->Count(); ++i) {
        const auto s = d_->standardList->Item(i);
        if (!s) continue;
        box->addItem(s->Name());
        box->setItemData(box->count() - 1, s->Description(), Qt::ToolTipRole);
        // This copy is the one ApplyStandard reads back to identify the standard; the one above
        // feeds the tool tip in the list.
        box->setItemData(box->count() - 1, s->Description(), Qt::UserRole);
        // The setup may hold the same standard as another object (a copied element): the texts
        // identify it then.
        if (current && (s == current || (selected < 0 && s->Name() == current->Name() &&
                                         s->Description() == current->Description())))
            selected = box->count() - 1;
    }
    const bool any = box->count() > 0;
    box->setEnabled(any);
    d_->standardLabel->setEnabled(any);
    box->setToolTip({});
    // Without standards the setup is left as it is and no signal goes out.
    if (!any) return;
    // If the setup's standard is not in the list, or it has none, the first entry is taken and
    // written to the setup by the next call.
    box->setCurrentIndex(qMax(0, selected));
    ApplyStandard(box->currentIndex());
}

void XTgToolbar::ApplyStandard(int index) {
    QComboBox* box = d_->standards;
    // Covers a selector without a current entry as well as an element without a list.
    if (index < 0 || index >= box->count() || !d_->standardList) return;
    const QString name = box->itemText(index);
    const QString description = box->itemData(index, Qt::UserRole).toString();
    box->setToolTip(description);
    // With the setup gone there is nothing to write to, but the signal below is still sent.
    if (const auto setup = d_->setup.lock()) {
        // The list may have changed since it was filled; the texts identify the standard.
        if (const auto standard = d_->standardList->Find(index + 1, {}, {});
            standard && standard->Name() == name && standard->Description() == description)
            setup->SetSelectedStandard(standard);
        else
            setup->SetSelectedStandard(d_->standardList->Find(0, name, description));
    }
    // Sent after the setup was updated, so a receiver that reads the setup does not see the
    // previous choice.
    emit StandardSelected(name, description, true);
}

void XTgToolbar::SetRunningState(bool running, bool animate, const QString& text) {
    running_ = running;
    d_->progress->SetText(text);
    // A run without animation still shows the bar and its text, only without the moving block. The
    // toolbar's mode is not touched here.
    d_->progress->SetRunning(running && animate);
    d_->progress->setVisible(running);
}

void XTgToolbar::SetStatusState(int state) {
    struct Verdict {
        const char* text;
        const char* background;
        const char* foreground;
    };
    static const Verdict verdicts[] = {{"T1920::PASSED", "#2e7d32", "#ffffff"},
                                       {"T1921::FAILED", "#c62828", "#ffffff"},
                                       {"T1922::ABORTED", "#ffb300", "#000000"},
                                       {"T1927::NOT JUDGED", "#546e7a", "#ffffff"}};
    // Keeps the value as given, even one outside 1 to 4, for which the badge is hidden.
    statusState_ = state;
    if (state < 1 || state > 4) {
        d_->verdict->clear();
        d_->verdict->hide();
        return;
    }
    // States count from 1: state 2 reads the second row and shows FAILED.
    const Verdict& v = verdicts[state - 1];
    d_->verdict->setText(Text(v.text));
    d_->verdict->setStyleSheet(
        QStringLiteral(
            "QLabel { background: %1; color: %2; font-weight: bold; border-radius: 3px; padding: 2px 8px; }")
            .arg(QLatin1String(v.background), QLatin1String(v.foreground)));
    d_->verdict->show();
}

void XTgToolbar::SetStatusText(const QString& text) {
    d_->statusText->setText(text);
    d_->statusText->setToolTip(text);
}

QString XTgToolbar::StatusText() const {
    return d_->statusText->text();
}

QString XTgToolbar::SelectedStandardName() const {
    // Empty when there are no standards to choose from.
    return d_->standards->currentText();
}

bool XTgToolbar::SelectStandard(const QString& name) {
    if (!d_->standards->isEnabled()) return false;
    // Only the name is compared, so of two standards with the same name the first is taken.
    const int index = d_->standards->findText(name, Qt::MatchExactly);
    if (index < 0) return false;
    d_->standards->setCurrentIndex(index);
    // Called directly because setting the index does not raise the activated signal.
    ApplyStandard(index);
    return true;
}

void XTgToolbar::PopupMenu(const QPoint& globalPos) {
    if (!d_->menu) {
        d_->menu = new QMenu(this);
        d_->menu->setAccessibleName(accessibleName());
    }
    // The entries are rebuilt at every call so that they match the buttons available now; clearing
    // deletes the old actions together with their connections.
    d_->menu->clear();
    for (const Impl::Entry& e : d_->entries) {
        if (!IsButtonAvailable(e.id)) continue;
        QAction* action = d_->menu->addAction(e.button->icon(), e.button->text());
        action->setData(e.id);
        // The popup does not block, so a button may become unavailable while the menu is open;
        // Press checks again when the entry is chosen.
        connect(action, &QAction::triggered, &d_->alive, [this, id = e.id] { Press(id, false); });
    }
    if (!d_->menu->isEmpty()) d_->menu->popup(globalPos);
}

QMenu* XTgToolbar::Menu() const {
    // Null until PopupMenu has been called for the first time.
    return d_->menu;
}

void XTgToolbar::Press(int id, bool argument) {
    if (IsButtonAvailable(id)) emit ButtonClicked(id, argument);
}

// Enter is the single "advance" key: start when ready, stop while running, go on when finished.
void XTgToolbar::Advance() {
    if (IsButtonAvailable(tgbiStart) || (mode_ == tgmRunning && IsButtonAvailable(tgbiStop)))
        emit ButtonClicked(tgbiStart, true);
}

// The keys are taken from the window itself, so they work whatever child has the focus; a child
// that handles them (a multi-line editor) keeps them because the window only sees what it ignores.
bool XTgToolbar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden toolbar leaves the window's keys alone.
    if (watched == d_->window && event->type() == QEvent::KeyPress && isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier, so that one is masked out.
        // Combinations such as Ctrl+Enter pass through.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // A held key must not start and then stop the test.
                    if (!key->isAutoRepeat()) Advance();
                    // Repeats are swallowed too, so a held key does not reach a default button of
                    // the window.
                    return true;
                case Qt::Key_Escape:
                    // Taken even when it does nothing, so a dialog never closes past the confirmation.
                    // Without a Cancel on show (a finished test) Escape closes the window, which
                    // then does what its close box does, never a hidden Cancel.
                    if (!key->isAutoRepeat()) {
                        const Impl::Entry* cancel = d_->Find(tgbiCancel);
                        if (cancel && cancel->shown) {
                            // A Cancel that is shown but disabled makes Escape do nothing; the
                            // window is not closed in its place.
                            if (cancel->button->isEnabled()) emit ButtonClicked(tgbiCancel, false);
                        } else if (d_->window) {
                            d_->window->close();
                        }
                    }
                    return true;
                default:
                    break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void XTgToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first moment at which the width is meaningful, so the caption decision put off while
    // hidden is made now.
    UpdateCompact();
    QWidget* top = window();
    // The toolbar may have been moved to another window since it was last shown. The filter
    // follows it, and the old window stops sending its events here.
    if (top == d_->window) return;
    if (d_->window) d_->window->removeEventFilter(this);
    d_->window = top;
    top->installEventFilter(this);
}

}  // namespace tavra
