/*
 * Checks the plug-in's controls as the host gets them: created by ProgID, then built in English
 * and German, filled with wide values and measured. Two helpers walk a control's child widgets and
 * return the offenders as texts, so an empty list is a pass and a failure prints what is wrong.
 * The language belongs to the host, not to a control, so each round sets it first and the test
 * puts English back at the end.
 */
#include "PluginUiTestSupport.h"
#include "XHtmlHelp.h"
#include "XResultFlow.h"
#include "XResultOcclusion.h"
#include "XTempResultsFlow.h"
#include "XTempResultsOccl.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

using namespace dravo;
using namespace dravo::test;

namespace {

// Every label, list and browser of a control, and the control itself, carries a name.
QStringList Unnamed(QWidget& control) {
    QStringList unnamed;
    // findChildren returns descendants only, so the control itself is checked separately.
    if (control.accessibleName().isEmpty()) unnamed << control.objectName();
    for (QWidget* w : control.findChildren<QWidget*>()) {
        // A list's header is named by its column texts.
        const bool named = qobject_cast<QLabel*>(w) ||
                           (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w));
        // A widget that lacks an object name too still adds an empty entry, so the check fails all
        // the same.
        if (named && w->accessibleName().isEmpty()) unnamed << w->objectName();
    }
    return unnamed;
}

// Labels whose text does not fit into them.
QStringList Clipped(QWidget& control) {
    QStringList clipped;
    for (QLabel* label : control.findChildren<QLabel*>()) {
        // isVisibleTo also answers for a control that is not on screen, where isVisible would be
        // false for every label. Labels hidden on purpose are left out.
        if (!label->isVisibleTo(&control) || label->text().isEmpty()) continue;
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (needed > label->contentsRect().width())
            clipped << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                           .arg(label->objectName(), label->text())
                           .arg(needed)
                           .arg(label->contentsRect().width());
    }
    return clipped;
}

}  // namespace

class Controls : public HostFixture {};

TEST_F(Controls, EachControlIsCreatableByItsProgID) {
    const struct {
        const char* progId;
        const char* className;
    } cases[] = {
        {"NordalDravo.XTempResultsFlow", "dravo::XTempResultsFlow"},
        {"NordalDravo.XTempResultsOccl", "dravo::XTempResultsOccl"},
        {"NordalDravo.XResultFlow", "dravo::XResultFlow"},
        {"NordalDravo.XResultOcclusion", "dravo::XResultOcclusion"},
        {"NordalDravo.XHtmlHelp", "dravo::XHtmlHelp"},
    };
    for (const auto& c : cases) {
        // The pointer takes ownership, so each created control is deleted at the end of its round.
        std::unique_ptr<QObject> object(tavra::host().classes().create(QLatin1String(c.progId)));
        ASSERT_TRUE(object) << c.progId;
        EXPECT_STREQ(object->metaObject()->className(), c.className);
        EXPECT_TRUE(qobject_cast<QWidget*>(object.get())) << c.progId;
    }
}

// In both languages: captions translated, everything named for screen readers, and the largest
// values a pump test produces, the captions and the headers shown without clipping.
TEST_F(Controls, CaptionsAreTranslatedNamedAndFitTheirPlaces) {
    const struct {
        const char* language;
        const char *elapsed, *pressure, *measurement, *high;
    } cases[] = {
        {"English", "Time Elapsed", "Pressure", "Measurement", "High limit"},
        {"Deutsch", "Verstrichene Zeit", "Druck", "Messgröße", "Obere Grenze"},
    };
    for (const auto& c : cases) {
        // Must come before the controls are built, as nothing below asks them to translate
        // themselves again.
        tavra::host().language().setLanguage(QLatin1String(c.language));

        XTempResultsFlow flowPanel;
        flowPanel.Initialize(QStringLiteral("cmH2O"));
        // 359999 s is 99:59:59, the longest time with two-digit hours.
        flowPanel.InitTimeIndicators(359999, 3600);
        // Results go in before measuring, because Clipped skips labels without text.
        flowPanel.DisplayResults(Record("FTF1200V999.999P1500"));
        EXPECT_EQ(flowPanel.findChild<QLabel*>(QStringLiteral("lbl1"))->text(), c.elapsed);
        EXPECT_EQ(Unnamed(flowPanel), QStringList()) << c.language;
        EXPECT_EQ(Clipped(flowPanel), QStringList()) << c.language;
        SaveScreenshot(flowPanel, QStringLiteral("flow-panel-%1").arg(c.language));

        XTempResultsOccl occlPanel;
        occlPanel.Initialize(QStringLiteral("kg/cm2"));
        occlPanel.DisplayResults(Record("OTT3599P1500"));
        EXPECT_EQ(occlPanel.findChild<QLabel*>(QStringLiteral("lbl5"))->text(), c.pressure);
        EXPECT_EQ(Unnamed(occlPanel), QStringList()) << c.language;
        EXPECT_EQ(Clipped(occlPanel), QStringList()) << c.language;
        // Pressure and unit share one box: the value fits the room the unit and a gap leave.
        const auto* pressure = occlPanel.findChild<QLabel*>(QStringLiteral("lblPressure"));
        const auto* unit = occlPanel.findChild<QLabel*>(QStringLiteral("lblPressureUnit"));
        EXPECT_LE(QFontMetrics(pressure->font()).horizontalAdvance(pressure->text()),
                  pressure->contentsRect().width())
            << c.language;
        // The unit's text ends at the right edge, so it starts at that edge minus its width: with
        // an edge at 119 and a text of 40 px, the value's box must end before 79. Each rectangle
        // is in its own label's coordinates, so this relies on both labels starting at the same x.
        EXPECT_LT(pressure->contentsRect().right(),
                  unit->contentsRect().right() - QFontMetrics(unit->font()).horizontalAdvance(unit->text()))
            << c.language;
        SaveScreenshot(occlPanel, QStringLiteral("occl-panel-%1").arg(c.language));

        XResultFlow flowList;
        XResultOcclusion occlList;
        for (QTreeWidget* list : {flowList.List(), occlList.List()}) {
            EXPECT_EQ(list->headerItem()->text(0), c.measurement);
            // The high limit is the last column but one, whatever the number of columns: index 4
            // of 6.
            const int high = list->columnCount() - 2;
            EXPECT_EQ(list->headerItem()->text(high), c.high);
            const QFontMetrics metrics(list->header()->font());
            for (int column = 0; column < list->columnCount(); ++column) {
                // Asks for 8 px beyond the bare text: a caption of 60 px needs a column of at
                // least 68.
                EXPECT_LE(metrics.horizontalAdvance(list->headerItem()->text(column)) + 8,
                          list->columnWidth(column))
                    << c.language << " " << list->headerItem()->text(column).toStdString();
            }
        }
        EXPECT_EQ(Unnamed(flowList), QStringList());
        EXPECT_EQ(Unnamed(occlList), QStringList());
    }
    // A failed EXPECT does not leave the function, so English is restored even then.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}
