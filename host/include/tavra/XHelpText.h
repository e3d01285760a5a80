#pragma once

#include <QFrame>

class QLabel;

namespace tavra {

// A short help text beside a dialog's fields: a framed, word-wrapped pane on a pale background.
class XHelpText : public QFrame {
    Q_OBJECT
public:
    explicit XHelpText(QWidget* parent = nullptr);

    void SetText(const QString& text);
    [[nodiscard]] QString Text() const;

private:
    QLabel* label_ = nullptr;
};

}  // namespace tavra
