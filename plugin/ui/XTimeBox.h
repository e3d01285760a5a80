#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace dravo {

class XUpDown;

// A duration as hours : minutes : seconds with an up-down pair; the arrows and the arrow keys
// step the field that last had the focus by its step size.
class XTimeBox : public QWidget {
    Q_OBJECT
public:
    enum EFormat : int { etfText = 0, etfSeconds = 1 };

    explicit XTimeBox(QWidget* parent = nullptr);

    void SetLocked(bool locked);
    // Names the three fields and the arrows after the value they edit ("Test time, hours").
    void SetAccessibleCaption(const QString& caption);
    // "hh:mm:ss" (etfText) or the whole number of seconds as text (etfSeconds).
    [[nodiscard]] QString Value(int format = etfText) const;
    [[nodiscard]] int HoursStep() const { return steps_[0]; }
    void SetHoursStep(int step) { steps_[0] = step; }
    [[nodiscard]] int MinutesStep() const { return steps_[1]; }
    void SetMinutesStep(int step) { steps_[1] = step; }
    [[nodiscard]] int SecondsStep() const { return steps_[2]; }
    void SetSecondsStep(int step) { steps_[2] = step; }
    // From "h:m:s" text or from a number of seconds.
    void SetValue(const QString& text);
    // True while SetValue or a step rewrites the boxes one after the other: the value seen in
    // between is half old, half new. Rewritten follows when the value is whole again.
    [[nodiscard]] bool Rewriting() const { return rewriting_ > 0; }
    void Step(int direction);

    [[nodiscard]] QLineEdit* Field(int index) const { return txtTime_[index]; }
    [[nodiscard]] int FocusedField() const { return focused_; }
    [[nodiscard]] XUpDown* UpDown() const { return upDown_; }

signals:
    void ValueChanged();
    void Rewritten();
    // The user left a field or pressed Enter in it: what was typed is complete.
    void EditingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Normalise(int index);

    QLineEdit* txtTime_[3] = {};
    QLabel* lblDelimiter_[2] = {};
    XUpDown* upDown_ = nullptr;
    int steps_[3] = {1, 1, 1};
    int focused_ = 0;
    int rewriting_ = 0;
};

}  // namespace dravo
