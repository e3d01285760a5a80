#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tavra::window {

// The report just printed, in the status bar: where it went, with Open and Show in folder. It is
// opened only when the technician asks.
class ReportNotice : public QWidget {
    Q_OBJECT
public:
    explicit ReportNotice(QWidget* parent = nullptr);
    // Shows the report at `path`.
    void Show(const QString& path);

private:
    QLabel* text_ = nullptr;
    QString path_;
};

}  // namespace tavra::window
