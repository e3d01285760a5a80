#pragma once

#include <QLabel>
#include <QList>
#include <QTimer>

#include <memory>

namespace tavra {
class HostDocument;
class ITestElement;
}  // namespace tavra

namespace tavra::session {
class DocumentSession;
}  // namespace tavra::session

namespace tavra::window {

using session::DocumentSession;

// The analyser's channels and what runs on each, for every document open in this process
// ("Ch 1: pump SN-1, Volumetric / flow test, running 00:12:30 · Ch 2: free"), kept current while
// it is shown. It reads what the sessions say of themselves, never a window's insides.
class ChannelStatus : public QLabel {
    Q_OBJECT
public:
    explicit ChannelStatus(QWidget* parent = nullptr);

    // The text for the sessions open in this process, and for the ones given.
    [[nodiscard]] static QString Text();
    [[nodiscard]] static QString Text(const QList<const DocumentSession*>& sessions);
    // The sessions of the document windows open in this process.
    [[nodiscard]] static QList<const DocumentSession*> OpenSessions();
    // The analyser a test ran on, with its channel ("Dravo S/N 1234, channel 2"); empty when the
    // document does not say.
    [[nodiscard]] static QString AnalyserText(const HostDocument* document,
                                              const std::shared_ptr<ITestElement>& element);

    void Update();

private:
    QTimer tick_;
};

}  // namespace tavra::window
