#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace dravo {

// Lets only the given characters into a text box (backspace, deleting and moving always work), never
// a character typed with Alt, and selects the box's whole text when it gets the focus.
class MKeyFilter : public QObject {
public:
    MKeyFilter(QString allowed, QObject* parent);
    static void Install(QLineEdit* box, const QString& allowed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString allowed_;
};

}  // namespace dravo
