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
    // `brief` leaves out the tests' names, for a status bar too narrow for the whole text.
    [[nodiscard]] static QString Text(const QList<const DocumentSession*>& sessions, bool brief = false);
    // The sessions of the document windows open in this process.
    [[nodiscard]] static QList<const DocumentSession*> OpenSessions();
    // The analyser a test ran on, with its channel ("Dravo S/N 1234, channel 2"); empty when the
    // document does not say.
    [[nodiscard]] static QString AnalyserText(const HostDocument* document,
                                              const std::shared_ptr<ITestElement>& element);

    void Update();
    // The whole text (also the tool tip); what is shown is it, or its brief form where the width
    // given does not hold it: never a text cut at the edge.
    [[nodiscard]] const QString& WholeText() const { return whole_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QTimer tick_;
    QString whole_, brief_;
};

}  // namespace tavra::window
