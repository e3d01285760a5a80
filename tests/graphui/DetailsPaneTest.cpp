/*
 * Drives a collapsible pane through its header and its setters and checks what happens to the
 * child widget it holds. A click or a SetExpanded that changes the state raises ExpandCollapse and
 * shows or hides the child, which fills InnerRect. Outer sizes are given in twips and turned into
 * pixels for the widget at hand, while InnerWidth and InnerHeight report the remaining room in
 * twips again.
 */
#include "HostFixture.h"
#include "tavra/Host.h"
#include "tavra/Twips.h"
#include "tavra/XTgDetailsPane.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using tavra::XTgDetailsPane;

class DetailsPaneTest : public HostFixture {};

TEST_F(DetailsPaneTest, TheHeaderButtonExpandsAndCollapsesAndShowsTheChildOnlyWhenExpanded) {
    std::unique_ptr<QObject> created(
        tavra::host().classes().create(QStringLiteral("tavraTGCL2.XTgDetailsPane")));
    auto* pane = qobject_cast<XTgDetailsPane*>(created.get());
    ASSERT_NE(pane, nullptr);
    pane->setGeometry(0, 0, tavra::TwipsToPixels(2535, pane), tavra::TwipsToPixels(3255, pane));
    // SetChild makes the pane the label's parent, so the pane deletes it and the bare new needs no
    // delete.
    auto* child = new QLabel(QStringLiteral("inside"));
    pane->SetChild(child);
    pane->show();
    QSignalSpy toggled(pane, &XTgDetailsPane::ExpandCollapse);

    EXPECT_FALSE(pane->Expanded());
    EXPECT_EQ(child->parentWidget(), pane);
    EXPECT_FALSE(child->isVisible());

    auto* button = pane->findChild<QToolButton*>(QStringLiteral("cmdExpandCollapse"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(pane->Expanded());
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->geometry(), pane->InnerRect());
    EXPECT_TRUE(pane->rect().contains(child->geometry()));
    EXPECT_GT(child->y(), button->geometry().bottom());

    // A click on the header outside the button toggles as well.
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    EXPECT_FALSE(pane->Expanded());
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_FALSE(child->isVisible());

    // Setting the state it already has raises nothing.
    pane->SetExpanded(false);
    EXPECT_EQ(toggled.count(), 2);
    pane->SetExpanded(true);
    EXPECT_EQ(toggled.count(), 3);
}

TEST_F(DetailsPaneTest, TheInnerSizeIsThePaneLessHeaderAndFrameInTwips) {
    XTgDetailsPane pane;
    pane.setGeometry(0, 0, tavra::TwipsToPixels(2535, &pane), tavra::TwipsToPixels(3255, &pane));
    const QRect inner = pane.InnerRect();
    EXPECT_EQ(pane.InnerWidth(), tavra::PixelsToTwips(inner.width(), &pane));
    EXPECT_EQ(pane.InnerHeight(), tavra::PixelsToTwips(inner.height(), &pane));
    EXPECT_LT(pane.InnerWidth(), 2535);
    // The frame takes less than 135 twips of the width (2535 - 2400); header and frame together
    // take more than 250 of the height.
    EXPECT_GT(pane.InnerWidth(), 2400);
    EXPECT_LT(pane.InnerHeight(), 3255 - 250);

    // A pane squeezed to nothing reports no room rather than a negative one.
    pane.resize(2, 2);
    EXPECT_EQ(pane.InnerWidth(), 0);
    EXPECT_EQ(pane.InnerHeight(), 0);
}

TEST_F(DetailsPaneTest, ANewChildReplacesTheOldOneWhichGoesBackToThePanesParent) {
    // The owner on the stack deletes the pane with the second label in it, and the first label
    // that was handed back.
    QWidget owner;
    auto* pane = new XTgDetailsPane(&owner);
    auto* first = new QLabel(QStringLiteral("first"));
    auto* second = new QLabel(QStringLiteral("second"));
    pane->SetChild(first);
    pane->SetChild(second);
    EXPECT_EQ(pane->Child(), second);
    EXPECT_EQ(first->parentWidget(), &owner);
    // The owner is not on screen, so isVisible would be false in any case; isVisibleTo tells
    // whether the label itself is hidden.
    EXPECT_FALSE(first->isVisibleTo(&owner));
    EXPECT_EQ(second->parentWidget(), pane);
}
