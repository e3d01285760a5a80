/*
 * Builds a line of text about the analyser's channels from the open sessions and shows it in a
 * label. A timer calls Update each second, which collects the sessions, makes a long and a brief
 * text and keeps both. Fit then picks the one to show, and runs again on every resize. The size
 * hints are worked out from the two kept texts, not from the one on show, so that the layout and
 * Fit do not chase each other.
 */
#include "ChannelStatus.h"

#include "DocumentSession.h"
#include "WindowText.h"

#include "tavra/AnalyserData.h"
#include "tavra/HostDocument.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Limits.h"
#include "tavra/TestObjects.h"

#include <QApplication>
#include <QDateTime>
#include <QMap>

namespace tavra::window {

namespace {

// The analyser entry a result was measured on; null when the document has none for it.
std::shared_ptr<AnalyserData> AnalyserOf(const HostDocument& document, const IResultData& result) {
    // Zero or less means that the result names no analyser.
    if (result.MTIID() <= 0) return nullptr;
    for (const auto& analyser : document.Setup()->Analysers())
        if (analyser && analyser->Number() == result.MTIID()) return analyser;
    return nullptr;
}

// The channel a test ran on; the analyser's entry keeps only the last one it used.
QString ChannelOf(const IResultData& result, const AnalyserData* analyser) {
    QString channel = result.AnalyserWhenTested().channel;
    // The result's own channel comes first; the entry's is used only where the result has none.
    if (channel.isEmpty() && analyser) channel = analyser->Detail(QStringLiteral("ChanNo"));
    return channel;
}

}  // namespace

ChannelStatus::ChannelStatus(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("ChannelStatus"));
    setAccessibleName(tavra::Plain(Tr("W2364::Analyser channels")));
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &ChannelStatus::Update);
    // The constructor sets no text: the label stays empty until the first tick or a call to
    // Update.
    tick_.start();
}

void ChannelStatus::Update() {
    // A hidden window skips the work; the first tick after it is shown catches up.
    if (!window()->isVisible()) return;
    const auto sessions = OpenSessions();
    QString whole = Text(sessions), brief = Text(sessions, true);
    if (whole == whole_ && brief == brief_) return;
    // Measured before whole_ is overwritten. When the brief text stays on show unchanged, Fit sets
    // nothing, so the layout has to be told here that more room is wanted.
    const bool grows = fontMetrics().horizontalAdvance(whole) > fontMetrics().horizontalAdvance(whole_);
    whole_ = std::move(whole);
    brief_ = std::move(brief);
    setToolTip(whole_);
    if (grows) updateGeometry();
    Fit();
}

void ChannelStatus::Fit() {
    const int room = contentsRect().width() - 2 * margin() - 2 * indent();
    // With 300 pixels of room, a whole text of 400 gives way to the brief one. The brief one is
    // not measured here; minimumSizeHint asks for its width.
    const QString& shown = fontMetrics().horizontalAdvance(whole_) <= room ? whole_ : brief_;
    if (text() != shown) setText(shown);
}

QSize ChannelStatus::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    // Asks for the whole text even while the brief one is shown; otherwise the label would never
    // be offered the room to change back.
    const int width = fontMetrics().horizontalAdvance(whole_) + 2 * margin() + frameWidth() * 2 + 4;
    return {std::max(hint.width(), width), hint.height()};
}

QSize ChannelStatus::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    // Replaces the label's own minimum width, which follows the text on show and would keep the
    // window from shrinking to the brief form.
    const int width = fontMetrics().horizontalAdvance(brief_) + 2 * margin() + frameWidth() * 2 + 4;
    return {width, hint.height()};
}

void ChannelStatus::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

QList<const DocumentSession*> ChannelStatus::OpenSessions() {
    QList<const DocumentSession*> sessions;
    // Only sessions that are direct children of a top-level widget are found. The pointers are
    // borrowed, so use them at once and do not keep them.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (const DocumentSession* s : w->findChildren<DocumentSession*>(Qt::FindDirectChildrenOnly))
            sessions << s;
    return sessions;
}

QString ChannelStatus::Text() {
    return Text(OpenSessions());
}

QString ChannelStatus::Text(const QList<const DocumentSession*>& sessions, bool brief) {
    const int port = host().ports().findPort(QStringLiteral("Dravo"));
    if (port <= 0) return {};
    const int channels = host().ports().information(port).deviceName == QLatin1String("mirel") ? 2 : 1;
    // Holds one entry per channel: a later session on the same channel replaces the earlier one.
    QMap<int, QString> busy;
    for (const DocumentSession* session : sessions) {
        const HostDocument* document = session->Document();
        const auto& element = session->Running();
        const auto result = element ? element->Result() : nullptr;
        if (!document || !result || result->MTIID() <= 0) continue;  // not connected yet
        const auto analyser = AnalyserOf(*document, *result);
        // toInt gives 0 for an empty or non-numeric channel, which leads to the analyser's entry
        // and, failing that, to leaving the session out.
        int channel = result->AnalyserWhenTested().channel.toInt();
        if (channel <= 0 && analyser) channel = analyser->Detail(QStringLiteral("ChanNo")).toInt();
        if (channel <= 0) continue;
        const QString pump = document->device.serialNo.isEmpty()
                                 ? Tr("W2365::pump without serial number")
                                 : Tr("W2366::pump %%1", {document->device.serialNo});
        // Stays empty when neither time can be read. The end is looked at first, since a finished
        // run still has its start and would go on counting.
        QString running;
        const QDateTime started = QDateTime::fromString(result->PerformedStart(), Qt::ISODate);
        // The measurement has ended; the guide stays open until the technician accepts it.
        if (QDateTime::fromString(result->PerformedEnd(), Qt::ISODate).isValid()) {
            running = QStringLiteral(", ") + Tr("W2953::finished — waiting for Accept");
        } else if (started.isValid()) {
            // A start ahead of the clock counts as 0. Started at 10:00:00 and read at 10:12:30,
            // this is 750 seconds.
            const qint64 s = std::max<qint64>(0, started.secsTo(QDateTime::currentDateTime()));
            running =
                QStringLiteral(", ") + Tr("W2367::running %%1", {LimitTimeText(static_cast<double>(s))});
        }
        // The three texts go in with one arg call, so a percent sign in a test's name is not taken
        // for a marker.
        busy[channel] = brief ? pump + running
                              : QStringLiteral("%1, %2%3").arg(pump, element->Info()->Name(), running);
    }
    QStringList parts;
    // With two channels and only the second busy, the first part says free and the second names
    // the pump.
    for (int c = 1; c <= channels; ++c)
        parts << Tr("W2368::Ch %%1: %%2", {QString::number(c), busy.value(c, Tr("W2369::free"))});
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString ChannelStatus::AnalyserText(const HostDocument* document,
                                    const std::shared_ptr<ITestElement>& element) {
    const auto result = element ? element->Result() : nullptr;
    const auto analyser = document && result ? AnalyserOf(*document, *result) : nullptr;
    if (!analyser) return {};
    const AnalyserData::Parts parts = analyser->IdentityParts();
    QString text = parts.model;
    if (!parts.serial.isEmpty()) text += QStringLiteral(" S/N ") + parts.serial;
    if (const QString channel = ChannelOf(*result, analyser.get()); !channel.isEmpty())
        text += QStringLiteral(", ") + Tr("W2618::channel %%1", {channel});
    // Without a model the text starts with the blank before S/N, which is cut off here.
    return text.trimmed();
}

}  // namespace tavra::window
