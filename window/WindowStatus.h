#pragma once

#include <QString>

class QLabel;
class QStatusBar;

namespace tavra {
class HostDocument;
}

namespace tavra::window {

class ChannelStatus;
class ReportNotice;

// The document window's status bar: the analyser port in use ("Port 1: mirel on /dev/ttyUSB0"),
// the document's path, what runs on each of the analyser's channels and the report just printed.
class WindowStatus {
public:
    explicit WindowStatus(QStatusBar* bar);

    // The port as assigned now, and the document at `path` (empty: not saved yet).
    void Show(const QString& path);
    // The window's title: the pump (its serial number, else its asset number), the document's title
    // (else its file name), the modified mark: "SN-4512 — Annual check* — tavra".
    [[nodiscard]] static QString Title(const HostDocument* document, const QString& path, bool modified);
    // How the technician tells the pump apart: its serial number, else its asset number.
    [[nodiscard]] static QString PumpOf(const HostDocument& document);
    // The port and the path, as the bar says them.
    [[nodiscard]] QString Text() const;
    [[nodiscard]] ReportNotice* Report() const { return report_; }

private:
    QLabel* port_ = nullptr;
    QLabel* path_ = nullptr;
    ChannelStatus* channels_ = nullptr;
    ReportNotice* report_ = nullptr;
};

}  // namespace tavra::window
