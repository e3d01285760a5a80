/*
 * Edits the button bits of a TestGuideSettings object through one check box per listed bit.
 * Initialize fills the boxes from the settings; a later toggle goes through Toggled, which changes
 * that bit in the shared object and emits Change. The widget is enabled only while it has settings
 * and is not locked.
 */
#include "tavra/XTestGuideSettings.h"

#include "tavra/Host.h"
#include "tavra/TestObjects.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace tavra {

namespace {
// The finished test's buttons, as the toolbar maps the settings' bits onto them.
struct Choice {
    int bit;
    const char* caption;
};
constexpr Choice kChoices[] = {{TestGuideSettings::tgbAccept, "T1912::&Accept"},
                               {TestGuideSettings::tgbRepeat, "T1913::&Discard"},
                               {TestGuideSettings::tgbSkip, "T1914::A&bort"},
                               {TestGuideSettings::tgbNext, "T1915::S&kip"}};
}  // namespace

XTestGuideSettings::XTestGuideSettings(QWidget* parent) : QWidget(parent) {
    setAccessibleName(
        GetText(QStringLiteral("Tavra"), QStringLiteral("T1933::Buttons when the test has finished")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const Choice& c : kChoices) {
        // The "&" would mark a shortcut key on the check box and be read as part of its accessible
        // name.
        const QString caption =
            GetText(QStringLiteral("Tavra"), QLatin1String(c.caption)).remove(QLatin1Char('&'));
        auto* box = new QCheckBox(caption, this);
        box->setAccessibleName(caption);
        layout->addWidget(box);
        entries_.append({c.bit, box});
        const int bit = c.bit;
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) { Toggled(bit, on); });
    }
    layout->addStretch(1);
    setEnabled(false);
}

void XTestGuideSettings::Initialize(const std::shared_ptr<TestGuideSettings>& settings) {
    settings_ = settings;
    // setChecked emits toggled, and without this flag filling the boxes would write back to the
    // settings and emit Change. Null settings clear the boxes.
    filling_ = true;
    for (const Entry& e : entries_)
        e.box->setChecked(settings_ && (settings_->Buttons() & e.button));
    filling_ = false;
    setEnabled(settings_ && !locked_);
}

void XTestGuideSettings::SetLocked(bool locked) {
    locked_ = locked;
    setEnabled(settings_ && !locked_);
}

QCheckBox* XTestGuideSettings::Box(int button) const {
    for (const Entry& e : entries_)
        if (e.button == button) return e.box;
    return nullptr;
}

void XTestGuideSettings::Toggled(int button, bool on) {
    if (filling_ || !settings_ || locked_) return;
    // Touches one bit and keeps the others, including those without a box: with buttons 5,
    // switching off 4 leaves 1.
    settings_->SetButtons(on ? settings_->Buttons() | button : settings_->Buttons() & ~button);
    emit Change();
}

}  // namespace tavra
