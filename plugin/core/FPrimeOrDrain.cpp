/*
 * Shows the modal dialog that primes or drains the analyser and sees that a closing dialog first
 * sends the matching stop. Run chooses the procedure and blocks in exec; the click handlers then
 * talk to the driver and report through SetStep, which turns a step into buttons, pictures and
 * progress text. An instrument handed in by the caller stays the caller's, while without one the
 * dialog connects its own at Start and destroys it after Stop. busy_ marks an exchange with the
 * analyser: a Stop or Close arriving meanwhile is only noted, and afterExchange carries it out
 * once the exchange is over.
 */
#include "FPrimeOrDrain.h"
#include "PlugInText.h"

#include "CDravoVTI.h"
#include "MLanguageID.h"
#include "MUtils.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace dravo {

namespace {
QFont Font(const char* family, double points, bool bold = false) {
    QFont f{QString::fromLatin1(family)};
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
}  // namespace

// One hook shared by all instances, returned by reference so that a caller can install or clear
// it. While it is empty, showEvent schedules nothing.
std::function<void(FPrimeOrDrain*)>& FPrimeOrDrain::OnShown() {
    static std::function<void(FPrimeOrDrain*)> hook;
    return hook;
}

FPrimeOrDrain::FPrimeOrDrain(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FPrimeOrDrain"));
    setModal(true);
    shpGray_ = new QWidget(this);
    shpGray_->setAutoFillBackground(true);
    shpGray_->setBackgroundRole(QPalette::Button);

    imgIcon_ = new QLabel(this);
    imgIcon_->setPixmap(QPixmap(QStringLiteral(":/dravo/bitmaps/PRIME(48X48)")));

    lblHelpTxt_ = new QLabel(this);
    lblHelpTxt_->setFont(Font("DejaVu Sans", 9.75, true));
    lblHelpTxt_->setWordWrap(true);
    lblHelpTxt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (int i = 0; i < 2; ++i) {
        imgStatus_[i] = new QLabel(this);
        imgStatus_[i]->setScaledContents(true);
        lblStatus_[i] = new QLabel(this);
        lblStatus_[i]->setFont(Font("DejaVu Sans", 9.75));
        lblStatus_[i]->setWordWrap(true);
        lblStatus_[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    xpbProgress_ = new tavra::XTgProgressBar(this);

    cmdStart_ = new QPushButton(this);
    cmdStop_ = new QPushButton(QStringLiteral("20202::&Stop"), this);
    cmdClose_ = new QPushButton(QStringLiteral("5::&Close"), this);
    for (QPushButton* b : {cmdStart_, cmdStop_, cmdClose_}) {
        b->setFont(Font("DejaVu Sans", 8.25));
        // With auto-default off, no button becomes the dialog's default, which Enter would press.
        b->setAutoDefault(false);
    }
    // The labels are still empty here, so this gives the designed layout; setupTexts fits again
    // once the texts are known.
    FitToTexts();
    connect(cmdStart_, &QPushButton::clicked, this, &FPrimeOrDrain::ClickStart);
    connect(cmdStop_, &QPushButton::clicked, this, &FPrimeOrDrain::ClickStop);
    connect(cmdClose_, &QPushButton::clicked, this, &FPrimeOrDrain::ClickClose);
}

FPrimeOrDrain::~FPrimeOrDrain() = default;

// The designed layout, in twips; a text that needs more lines than its label was designed for
// pushes everything below it down and the dialog grows, so no instruction is ever cut off.
void FPrimeOrDrain::FitToTexts() {
    const auto px = [this](int twips) { return tavra::TwipsToPixels(twips, this); };
    int shift = 0;  // pixels added so far above the current control
    const auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(px(left), px(top) + shift, px(width), px(height));
    };
    // Must be called from top to bottom, because shift moves only the controls placed afterwards.
    // At 96 dpi a height of 975 twips is 65 pixels; a text needing 80 enlarges its label and moves
    // everything placed later down by 15. An empty label keeps its designed height.
    const auto placeText = [&](QLabel* label, int left, int top, int width, int height) {
        place(label, left, top, width, height);
        const int needed = label->text().isEmpty() ? 0 : label->heightForWidth(px(width));
        if (needed > px(height)) {
            label->resize(px(width), needed);
            shift += needed - px(height);
        }
    };

    place(imgIcon_, 120, 120, 720, 720);
    placeText(lblHelpTxt_, 1080, 120, 5835, 975);
    const int lineTops[2] = {1140, 1740};
    const int lineWidths[2] = {4815, 5055};
    const int lineHeights[2] = {480, 615};
    const int imageTops[2] = {1200, 1800};
    for (int i = 0; i < 2; ++i) {
        // The picture is placed before its own text, so it moves with the texts above it but stays
        // level with the first line of its own.
        place(imgStatus_[i], 1080, imageTops[i], 240, 240);
        placeText(lblStatus_[i], 1440, lineTops[i], lineWidths[i], lineHeights[i]);
    }
    place(xpbProgress_, 1080, 2520, 5175, 255);
    place(shpGray_, 0, 3000, 6975, 615);
    const int lefts[3] = {2640, 4080, 5520};
    QPushButton* buttons[3] = {cmdStart_, cmdStop_, cmdClose_};
    for (int i = 0; i < 3; ++i)
        place(buttons[i], lefts[i], 3060, 1335, 375);
    setFixedSize(px(6975), px(3525) + shift);
}

// A null instrument makes the dialog connect and destroy its own. instrument_ has to be set before
// the texts are prepared, since they take the analyser's name from it.
void FPrimeOrDrain::Run(bool prime, QWidget* owner, const std::shared_ptr<CDravoVTI>& instrument) {
    prime_ = prime;
    instrument_ = instrument;
    own_ = !instrument;
    if (owner) {
        // Plain setParent would clear the window flags and embed the dialog in its owner; passing
        // them along keeps it a window.
        setParent(owner, windowFlags() | Qt::Dialog);
    }
    if (prime_) {
        SetupPrime();
    } else {
        SetupDrain();
    }
    SetStep(epsReady);
    exec();
}

// The order matters: raw captions go in, translation replaces them, the analyser's name is put
// into the translated texts, and only then are accessible names copied and the layout fitted,
// since a longer name can need another line.
void FPrimeOrDrain::setupTexts(const char* caption, const char* help, const char* line1, const char* line2,
                               const char* start) {
    // A title bar has no access keys: the "&" of the caption's text goes.
    setWindowTitle(tavra::GetText(Module(), QLatin1String(caption)).remove(QLatin1Char('&')));
    setAccessibleName(windowTitle());
    lblHelpTxt_->setText(QLatin1String(help));
    lblStatus_[0]->setText(QString::fromUtf8(line1));
    lblStatus_[1]->setText(QString::fromUtf8(line2));
    cmdStart_->setText(QLatin1String(start));
    // Stop and Close get their identifier form back each time, so that translation does not start
    // from an already translated caption.
    cmdStop_->setText(QStringLiteral("20202::&Stop"));
    cmdClose_->setText(QStringLiteral("5::&Close"));
    tavra::host().language().TranslateCaptions(this, Module());
    // The texts name the analyser: the one this dialog works with, as it calls itself.
    QString model;
    if (instrument_) model = instrument_->MTIInfo().Name.trimmed();
    // Without a connected instrument, or with one that gives no name, the name comes from the
    // host's port information. If that is empty too, the texts stay as translated.
    if (model.isEmpty()) {
        const auto& ports = tavra::host().ports();
        model = ports.information(ports.findPort(QStringLiteral("Dravo"))).deviceName;
    }
    if (!model.isEmpty() && model != QLatin1String("mirel")) {
        for (QLabel* label : {lblHelpTxt_, lblStatus_[0], lblStatus_[1]})
            label->setText(label->text().replace(QLatin1String("mirel"), model));
    }
    for (QPushButton* b : {cmdStart_, cmdStop_, cmdClose_})
        b->setAccessibleName(QString(b->text()).remove(QLatin1Char('&')));
    lblStatus_[0]->setAccessibleName(lblStatus_[0]->text());
    lblStatus_[1]->setAccessibleName(lblStatus_[1]->text());
    FitToTexts();
}

void FPrimeOrDrain::SetupPrime() {
    // The caption's identifier carries the letter T in front; the Start button uses the plain one.
    setupTexts("T20240::&Prime", MLanguageID::kPrimeIntro, MLanguageID::kPrimeConnect,
               MLanguageID::kPrimeStart, MLanguageID::kPrime);
}

void FPrimeOrDrain::SetupDrain() {
    setupTexts("T20241::&Drain", MLanguageID::kDrainIntro, MLanguageID::kDrainDisconnect,
               MLanguageID::kDrainStart, MLanguageID::kDrain);
}

// Errors in here are swallowed, so a failed text lookup or picture cannot break off the exchange
// that reports its step.
void FPrimeOrDrain::SetStep(int step) {
    tavra::IgnoreErrors([&] {
        step_ = step;
        // This is not the member busy_: after a confirmed start the step stays epsWorking, with
        // Stop enabled, although no exchange is under way.
        const bool busy = step == epsConnecting || step == epsWorking;
        cmdStart_->setEnabled(!busy);
        cmdStop_->setEnabled(busy);
        // A step is ticked only when the analyser confirmed it.
        static const char* const first[] = {"PROG:RUNNING", "PROG:RUNNING", "PROG:CHECK",
                                            "PROG:CHECK",   "PROG:FAILED",  "PROG:CHECK"};
        // Both tables are indexed by the step's value, so they must follow the order of the eps
        // constants. A new step needs an entry in each and a wider range check below; a value
        // outside 0 to 5 is shown as entry 0.
        static const char* const second[] = {"", "", "PROG:RUNNING", "PROG:CHECK", "", "PROG:FAILED"};
        const int s = step >= 0 && step <= 5 ? step : 0;
        SetStatusImages(QLatin1String(first[s]), QLatin1String(second[s]));
        const char* status = "";
        if (step == epsConnecting) status = MLanguageID::kConnectingToMTI;
        if (step == epsWorking) status = prime_ ? MLanguageID::kPriming : MLanguageID::kDraining;
        // unconfirmed_ must be set before SetStep is called with this step. The bar then stays
        // visible without running, just to carry the message.
        if (step == epsUnconfirmed) status = unconfirmed_;
        xpbProgress_->setVisible(busy || step == epsUnconfirmed);
        xpbProgress_->SetRunning(busy);
        xpbProgress_->SetText(*status ? tavra::GetText(Module(), QLatin1String(status)) : QString());
        // Show the step now: the driver's reply wait follows.
        repaint();
    });
}

void FPrimeOrDrain::SetStatusImages(const QString& first, const QString& second) {
    const QString names[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // The name is kept because StatusImage reports it; a pixmap cannot tell where it came
        // from.
        images_[i] = names[i];
        imgStatus_[i]->setPixmap(names[i].isEmpty() ? QPixmap()
                                                    : QPixmap(QStringLiteral(":/dravo/bitmaps/") + names[i]));
    }
}

QString FPrimeOrDrain::StatusText() const {
    return xpbProgress_->Text();
}

QString FPrimeOrDrain::HelpText() const {
    return QStringList{lblHelpTxt_->text(), lblStatus_[0]->text(), lblStatus_[1]->text()}.join(
        QLatin1Char('\n'));
}

QString FPrimeOrDrain::StatusImage(int line) const {
    return line == 0 || line == 1 ? images_[line] : QString();
}

// A caller's instrument counts as connected without a check. An own one is created anew, and an
// exception during the connection leaves ok false, just as a zero from InitVTI does.
bool FPrimeOrDrain::EnsureConnected() {
    if (!own_) return true;
    bool ok = false;
    tavra::IgnoreErrors([&] {
        SetStep(epsConnecting);
        instrument_ = std::make_shared<CDravoVTI>();
        const std::shared_ptr<CDravoVTI> held = instrument_;  // kept alive through the wait
        ok = held->InitVTI(false) != 0;
    });
    return ok;
}

// The step is shown before the command, which waits for the reply. A confirmed start changes
// nothing further: the dialog stays at epsWorking until Stop.
void FPrimeOrDrain::StartAction() {
    SetStep(epsWorking);
    const std::shared_ptr<CDravoVTI> held = instrument_;
    if (!held) return;
    if (!(prime_ ? held->Prime() : held->Drain())) {
        unconfirmed_ = MLanguageID::kStartNotConfirmed;
        SetStep(epsUnconfirmed);
        // Has to follow SetStep, which disables Stop for every step other than connecting and
        // working.
        cmdStop_->setEnabled(true);  // it may be running all the same: Stop stays offered
    }
}

void FPrimeOrDrain::StopAction() {
    const std::shared_ptr<CDravoVTI> held = instrument_;
    // Having no instrument counts as unconfirmed, the same as a missing reply.
    const bool confirmed = held && (prime_ ? held->StopPrime() : held->StopDrain());
    unconfirmed_ = MLanguageID::kStopNotConfirmed;
    SetStep(confirmed ? epsStopped : epsUnconfirmed);
}

void FPrimeOrDrain::ReleaseInstrument() {
    if (!instrument_ || !own_) return;
    const std::shared_ptr<CDravoVTI> held = instrument_;
    // The member is cleared before the connection is destroyed, so code running during DestroyVTI
    // finds no instrument to use; held keeps the object alive until it returns.
    instrument_.reset();
    held->DestroyVTI();
}

void FPrimeOrDrain::ClickStart() {
    if (!cmdStart_->isEnabled() || busy_) return;
    busy_ = true;
    bool ok = false;
    tavra::IgnoreErrors([&] { ok = EnsureConnected(); });
    // Stop pressed while connecting sets stopPending_, so the start command is never sent;
    // afterExchange then calls ClickStop, which sends the stop and releases an own instrument.
    if (ok && !stopPending_ && !closePending_) {
        tavra::IgnoreErrors([&] { StartAction(); });
    } else if (!ok) {
        // A failed own instrument holds no port; let it go so a second Start connects anew.
        if (own_) instrument_.reset();
        SetStep(epsFailed);
    }
    // busy_ must be cleared first, or the handlers called by afterExchange would only note the
    // click again.
    busy_ = false;
    afterExchange();
}

void FPrimeOrDrain::ClickStop() {
    if (busy_) {
        stopPending_ = true;
        return;
    }
    if (!instrument_) return;
    busy_ = true;
    tavra::IgnoreErrors([&] { StopAction(); });
    // Released in a separate guard, so an own connection is given up even when the stop command
    // throws.
    if (own_) tavra::IgnoreErrors([&] { ReleaseInstrument(); });
    busy_ = false;
    afterExchange();
}

void FPrimeOrDrain::ClickClose() {
    if (busy_) {
        closePending_ = true;
        return;
    }
    // Also sends the stop when nothing was started, provided there is an instrument.
    ClickStop();
    // Set before done, which can itself bring a close event; closeEvent would otherwise ignore it
    // and come back here.
    closing_ = true;
    done(QDialog::Accepted);
}

void FPrimeOrDrain::afterExchange() {
    if (closePending_) {
        // Close outranks Stop because ClickClose stops as well. Both flags are cleared first, so
        // the nested call does not find them again.
        closePending_ = stopPending_ = false;
        ClickClose();
        return;
    }
    if (stopPending_) {
        stopPending_ = false;
        if (instrument_) {
            ClickStop();
        } else {
            // With no instrument left there is nothing to stop: a failed connection stays visible
            // as failed, and any other step goes back to ready.
            SetStep(step_ == epsFailed ? epsFailed : epsReady);
        }
    }
}

void FPrimeOrDrain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A copy of the hook runs, so that the hook may replace itself while it runs.
    if (const auto hook = OnShown()) {
        QPointer<FPrimeOrDrain> self(this);
        // The zero timer runs the hook from the event loop, after the show event has been handled,
        // and self guards against a dialog deleted by then.
        QTimer::singleShot(0, this, [self, hook] {
            if (self) hook(self);
        });
    }
}

void FPrimeOrDrain::closeEvent(QCloseEvent* event) {
    // Only Stop and Close end the procedure; the frame's close box does what Close does.
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused because ClickClose ends the dialog itself, or only notes the wish while
    // an exchange is running.
    event->ignore();
    ClickClose();
}

// Escape arrives here and takes the same way as Close, so it cannot leave the dialog without the
// stop.
void FPrimeOrDrain::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    ClickClose();
}

}  // namespace dravo
