#pragma once

#include "CTrumpetCurveSetting.h"
#include "HostFixture.h"
#include "tavra/RegistryKey.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace dravo::test {

inline const QString kLibraryKey = QStringLiteral("Software\\Velmark\\Tavra\\Dravo\\TrumpetCurveSettings");

// One stored setting of the library, written as the preferences write it; the spans are stored
// as given, parsable or not.
struct Stored {
    const char* subKey;
    const char* name;
    ETCTimeUnit unit;
    const char* spans;
    const char* description;
    ETCSource source = etsInstantFlow;  // written only when it is another, as a setting writes it
};

inline void WriteLibrary(std::initializer_list<Stored> settings) {
    for (const Stored& s : settings) {
        tavra::RegistryKey key;
        const QString path = kLibraryKey + QLatin1Char('\\') + QLatin1String(s.subKey);
        key.CreateKey(tavra::HKEY_LOCAL_MACHINE, path);
        ASSERT_TRUE(key.OpenKey(tavra::HKEY_LOCAL_MACHINE, path));
        key.WriteText(QStringLiteral("Description"), QLatin1String(s.description));
        key.WriteText(QStringLiteral("Name"), QLatin1String(s.name));
        key.WriteValue32(QStringLiteral("TimeUnit"), s.unit);
        key.WriteText(QStringLiteral("TimeSpans"), QLatin1String(s.spans));
        if (s.source != etsInstantFlow) key.WriteValue32(QStringLiteral("Source"), s.source);
    }
}

// An unlocked setting of one's own.
inline std::shared_ptr<CTrumpetCurveSetting> OwnSetting(const char* name, ETCTimeUnit unit, const char* spans,
                                                        const char* description = "") {
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->SetName(QLatin1String(name));
    setting->SetUnit(unit);
    setting->SetDescription(QLatin1String(description));
    EXPECT_EQ(setting->Parse(QLatin1String(spans)), epsSuccess);
    return setting;
}

template <typename T>
T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Entry fields, buttons, lists and captions of a control, and the control itself, that carry no
// name for screen readers.
inline QStringList Unnamed(const QWidget& control) {
    QStringList unnamed;
    if (control.accessibleName().isEmpty()) unnamed << control.objectName();
    for (QWidget* w : control.findChildren<QWidget*>()) {
        const bool interactive = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                 qobject_cast<QMenu*>(w) || w->cursor().shape() == Qt::PointingHandCursor;
        // A combo box's own list and edit field are named through the combo box.
        if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractItemView*>(w)) continue;
        if (interactive && w->accessibleName().isEmpty()) unnamed << w->objectName();
    }
    return unnamed;
}

// Captions that are cut off: a single line wider than its label, or wrapped text taller than it.
inline QStringList Clipped(const QWidget& control) {
    QStringList clipped;
    for (QLabel* label : control.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&control) || label->text().isEmpty()) continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : metrics.horizontalAdvance(label->text()) <= room.width() &&
                                                  metrics.height() <= room.height();
        // The caption must also lie inside the control.
        const QRect inControl(label->mapTo(&control, QPoint(0, 0)), label->size());
        if (!fits || !control.rect().contains(inControl))
            clipped << QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text());
    }
    return clipped;
}

// Pairs of visible sibling widgets that overlap.
inline QStringList Overlapping(const QWidget& control) {
    QStringList out;
    QList<QWidget*> shown;
    for (QObject* o : control.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(&control) && !qobject_cast<QMenu*>(w))
            shown << w;
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                out << shown[i]->objectName() + QLatin1Char('/') + shown[j]->objectName();
    return out;
}

// With TAVRA_SCREENSHOTS set to a folder, a widget is saved there as PNG for a person to look at;
// TAVRA_SCREENSHOT_ZOOM (a whole number) enlarges it pixel by pixel.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QByteArray dir = qgetenv("TAVRA_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QPixmap picture = widget.grab();
    const int zoom = qMax(1, qEnvironmentVariableIntValue("TAVRA_SCREENSHOT_ZOOM"));
    if (zoom > 1)
        picture = picture.scaled(picture.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace dravo::test
