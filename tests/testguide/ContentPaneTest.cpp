#include "Fakes.h"
#include "HostFixture.h"

#include "tavra/TestGuide.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tavra;

namespace {

// The label has no parent, so it belongs to the caller until a pane takes it. Half the hint
// becomes the hard minimum and the hint itself just the starting size: {400, 150} may be shrunk to
// 200 by 75 and can grow freely.
QLabel* Dummy(const QString& text, const QColor& colour, QSize hint) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
    label->setMinimumSize(hint / 2);
    label->resize(hint);
    return label;
}

QIcon Square(const QColor& colour) {
    QPixmap pm(24, 24);
    pm.fill(colour);
    return QIcon(pm);
}

// The pane inside a window, with the window owning what the pane hands back.
struct Window {
    // Declared before the pane, because the pane's initializer takes its address as parent. The
    // window then deletes the pane, which is why the raw pointer needs no delete.
    QWidget window;
    XTgContentPane* pane = new XTgContentPane(&window);
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(900, 600);
        // A child counts as visible only when its window is shown, so the isVisible checks depend
        // on this.
        window.show();
    }
    [[nodiscard]] QTabWidget* Tabs() const { return pane->findChild<QTabWidget*>(); }
    // Keeps the checkable buttons, since a tab widget can hold tool buttons of its own, such as
    // the scroll arrows of its tab bar. The tests index the result in the order the buttons were
    // added.
    [[nodiscard]] QList<QToolButton*> GraphButtons() const {
        QList<QToolButton*> out;
        for (auto* b : pane->findChildren<QToolButton*>())
            if (b->isCheckable()) out.append(b);
        return out;
    }
};

}  // namespace

class ContentPaneTest : public HostFixture {};

// Walks one pane through filling, replacing, clearing and refilling its slots. The steps build on
// each other, so their order matters.
TEST_F(ContentPaneTest, SlotsTakeTheirWidgetsAndEmptySlotsTakeNoRoom) {
    Window w;
    const auto element = ElementWithStandards();
    const auto setup = std::make_shared<TestSetup>();
    w.pane->Setup(element, setup);
    EXPECT_EQ(w.pane->Element(), element);
    EXPECT_EQ(w.pane->CurrentSetup(), setup);

    // A QPointer turns null when its widget is deleted. That lets the later checks tell a widget
    // handed back from one destroyed.
    QPointer<QWidget> result = Dummy("results", Qt::white, {400, 150});
    QPointer<QWidget> live = Dummy("live", Qt::darkGray, {290, 235});
    w.pane->SetResultList(result);
    w.pane->SetLivePanel(live);
    EXPECT_EQ(w.pane->ResultList(), result);
    EXPECT_EQ(w.pane->LivePanel(), live);
    EXPECT_EQ(w.pane->Help(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(result->isVisible());
    EXPECT_TRUE(live->isVisible());
    EXPECT_TRUE(w.pane->isAncestorOf(result));
    // Without help or graphs the result list has the whole left column.
    EXPECT_FALSE(w.Tabs()->isVisible());
    // The window is 600 high, so more than 500 leaves no room for a strip kept free for the hidden
    // tabs.
    EXPECT_GT(result->height(), 500);
    // The live panel keeps its width, the result list gets the rest.
    EXPECT_LT(live->width(), 400);
    EXPECT_GT(result->width(), 450);

    QPointer<QWidget> help = Dummy("help", Qt::yellow, {400, 300});
    w.pane->SetHelp(help);
    QApplication::processEvents();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(w.Tabs()->tabText(0), "Help");
    // The same label was above 500 before; now it shares the column with the help tab.
    EXPECT_LT(result->height(), 500);

    // Replacing a slot hands the old widget back.
    QPointer<QWidget> other = Dummy("other results", Qt::cyan, {400, 150});
    w.pane->SetResultList(other);
    // The replaced widget must be hidden as well as moved to the window, or it would be drawn over
    // the pane.
    EXPECT_FALSE(result->isVisible());
    EXPECT_EQ(result->parentWidget(), &w.window);

    w.pane->Clear();
    // Null here would mean that Clear deleted a widget it had merely borrowed.
    for (QWidget* widget : {other.data(), live.data(), help.data()}) {
        ASSERT_NE(widget, nullptr);
        EXPECT_FALSE(widget->isVisible());
        EXPECT_EQ(widget->parentWidget(), &w.window);
    }
    EXPECT_EQ(w.pane->ResultList(), nullptr);
    EXPECT_EQ(w.pane->LivePanel(), nullptr);
    EXPECT_EQ(w.pane->Help(), nullptr);
    EXPECT_EQ(w.pane->Element(), nullptr);
    EXPECT_EQ(w.Tabs()->count(), 0);

    // A slot can take its widget again after a Clear.
    w.pane->SetResultList(other);
    QApplication::processEvents();
    EXPECT_TRUE(other->isVisible());
}

// The live panel is deleted while it sits in its slot. The pane has to forget the pointer and give
// the freed width to the result list: over 800 of the window's 900.
TEST_F(ContentPaneTest, AWidgetDeletedByItsOwnerLeavesTheSlotEmpty) {
    Window w;
    auto* live = Dummy("live", Qt::darkGray, {290, 235});
    w.pane->SetLivePanel(live);
    w.pane->SetResultList(Dummy("results", Qt::white, {400, 150}));
    delete live;
    QApplication::processEvents();
    EXPECT_EQ(w.pane->LivePanel(), nullptr);
    EXPECT_GT(w.pane->ResultList()->width(), 800);
}

TEST_F(ContentPaneTest, GraphButtonsRequestViewsAndShowViewSelectsThem) {
    Window w;
    w.pane->SetHelp(Dummy("help", Qt::yellow, {400, 300}));
    QSignalSpy requests(w.pane, &XTgContentPane::ViewRequested);
    EXPECT_EQ(w.pane->AddGraphButton(Square(Qt::blue), Square(Qt::red), "Display flow graph"), 0);
    EXPECT_EQ(w.pane->AddGraphButton(Square(Qt::green), Square(Qt::red), "Display trumpet curve"), 1);
    EXPECT_EQ(w.pane->GraphButtonCount(), 2);
    EXPECT_TRUE(requests.isEmpty()) << "adding buttons asks for no view";
    EXPECT_EQ(w.Tabs()->currentIndex(), 0) << "help stays in front";

    // The handler answers a request at once, as the test guide window does.
    QPointer<QWidget> flow = Dummy("flow graph", Qt::black, {400, 300});
    QPointer<QWidget> trumpet = Dummy("trumpet", Qt::darkBlue, {400, 300});
    QObject::connect(w.pane, &XTgContentPane::ViewRequested, w.pane,
                     [&](int index) { w.pane->ShowView(index, index == 0 ? flow : trumpet); });
    QApplication::processEvents();  // lays the new buttons out
    const QList<QToolButton*> buttons = w.GraphButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1]->accessibleName(), "Display trumpet curve");

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.takeFirst().at(0).toInt(), 1);
    EXPECT_TRUE(trumpet->isVisible());
    EXPECT_EQ(w.Tabs()->currentIndex(), 2);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isChecked());

    // Choosing the tab of a view not yet shown asks for it like its button.
    w.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.takeFirst().at(0).toInt(), 0);
    EXPECT_TRUE(flow->isVisible());
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());

    // By keyboard from wherever the focus is: Ctrl+Tab to the next view, which is asked for as a
    // click asks for it, Ctrl+Shift+Tab back, round from the last to the first.
    auto* field = new QLineEdit(&w.window);
    w.window.layout()->addWidget(field);
    w.window.activateWindow();
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.Tabs()->currentIndex(), 2);
    EXPECT_TRUE(buttons[1]->isChecked());
    QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.Tabs()->currentIndex(), 0);
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.Tabs()->currentIndex(), 2);
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.Tabs()->currentIndex(), 1);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());

    // Back to help: no graph button stays pressed; pressing a checked button keeps it pressed.
    w.Tabs()->setCurrentIndex(0);
    EXPECT_FALSE(buttons[0]->isChecked() || buttons[1]->isChecked());
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(w.Tabs()->currentIndex(), 1);

    w.pane->ShowView(5, flow);  // no such button
    w.pane->Clear();
    EXPECT_EQ(w.pane->GraphButtonCount(), 0);
    EXPECT_TRUE(w.GraphButtons().isEmpty());
    EXPECT_EQ(flow->parentWidget(), &w.window);
    EXPECT_EQ(trumpet->parentWidget(), &w.window);
}

// One bar passes through the rows in order, each starting from the state the last one left. Row 2
// changes just the visibility and so tests starting on show, row 3 stops a visible bar, row 4
// starts a visible one, and row 5 hides a running one.
TEST_F(ContentPaneTest, ProgressBarAnimatesOnlyWhileRunningAndVisible) {
    XTgProgressBar bar;
    const struct {
        bool running, visible, animating;
    } steps[] = {{true, false, false},
                 {true, true, true},
                 {false, true, false},
                 {true, true, true},
                 {true, false, false}};
    for (const auto& s : steps) {
        bar.SetRunning(s.running);
        bar.setVisible(s.visible);
        EXPECT_EQ(bar.Running(), s.running);
        EXPECT_EQ(bar.Animating(), s.animating) << s.running << s.visible;
    }
}

// Leaves pictures of the pane and the progress bar for a look by eye (PictureFile).
TEST_F(ContentPaneTest, RendersForInspection) {
    Window w;
    w.pane->SetResultList(Dummy("result list", Qt::white, {500, 160}));
    w.pane->SetLivePanel(Dummy("live panel", QColor(64, 64, 64), {289, 235}));
    w.pane->SetHelp(Dummy("help page", QColor(255, 255, 220), {500, 300}));
    w.pane->AddGraphButton(Square(Qt::blue), Square(Qt::red), "Display flow graph");
    w.pane->AddGraphButton(Square(Qt::darkGreen), Square(Qt::red), "Display trumpet curve");
    QApplication::processEvents();
    const QImage pane = w.window.grab().toImage();
    EXPECT_TRUE(pane.save(PictureFile("tg-pane.png")));
    for (QWidget* part : {w.pane->ResultList(), w.pane->LivePanel(), w.pane->Help()})
        EXPECT_TRUE(w.pane->rect().contains(QRect(part->mapTo(w.pane, QPoint()), part->size())));

    XTgProgressBar bar;
    bar.resize(345, 17);
    bar.SetText("Priming, please wait...");
    bar.SetRunning(true);
    bar.show();
    for (int i = 0; i < 10; ++i)
        QTest::qWait(70);  // lets a few frames pass so the block is inside the track
    EXPECT_TRUE(bar.grab().save(PictureFile("tg-progress.png")));
}
