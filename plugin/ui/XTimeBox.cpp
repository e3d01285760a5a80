/*
 * Edits one duration spread over three text fields, which are themselves the only store of the
 * value. Steps from the arrow buttons and arrow keys turn the fields into total seconds, change
 * that and write it back through SetValue; typed text is tidied field by field when the focus
 * leaves or Enter is pressed. The event filter keeps track of the field last focused, which
 * decides what a step changes. A nesting counter marks the time in which the fields are being
 * rewritten, and Rewritten is emitted when the outermost rewrite ends.
 */
#include "XTimeBox.h"

#include "MKeyFilter.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "XUpDown.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/Twips.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace dravo {

namespace {
// Halves round to the even number, so a field of "2.5" counts as 2.
int WholeLeading(const QString& text) {
    return static_cast<int>(tavra::RoundHalfEvenToInt(tavra::LeadingNumber(text)));
}
}  // namespace

XTimeBox::XTimeBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XTimeBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tavra::TwipsToPixels(15, this));
    for (int i = 0; i < 3; ++i) {
        txtTime_[i] = new QLineEdit(QStringLiteral("00"), this);
        txtTime_[i]->setObjectName(QStringLiteral("txtTime%1").arg(i));
        txtTime_[i]->setAlignment(Qt::AlignCenter);
        txtTime_[i]->setFixedWidth(tavra::TwipsToPixels(i == 0 ? 480 : 390, this));
        MKeyFilter::Install(txtTime_[i], QStringLiteral("0123456789\b:"));
        // Qt runs the filter installed last first, so this box sees arrow keys and Enter ahead of
        // filters already on the field.
        txtTime_[i]->installEventFilter(this);
        // textChanged also fires for setText, so ValueChanged is emitted in the middle of a
        // rewrite too; a listener that needs a whole value checks Rewriting or waits for
        // Rewritten.
        connect(txtTime_[i], &QLineEdit::textChanged, this, [this] { emit ValueChanged(); });
        row->addWidget(txtTime_[i]);
        if (i < 2) {
            lblDelimiter_[i] = new QLabel(QStringLiteral(":"), this);
            row->addWidget(lblDelimiter_[i]);
        }
    }
    upDown_ = new XUpDown(QString(), this);
    row->addWidget(upDown_);
    row->addStretch(1);
    SetAccessibleCaption(
        tavra::GetText(QLatin1String(MUtils::kPlugInName), QLatin1String(MLanguageID::kTimeCaption)));
    // The buttons take no focus, so focused_ still names the field the user was in. Selecting its
    // text lets the next typed digit replace it.
    connect(upDown_, &XUpDown::Up, this, [this] {
        Step(+1);
        txtTime_[focused_]->selectAll();
    });
    connect(upDown_, &XUpDown::Down, this, [this] {
        Step(-1);
        txtTime_[focused_]->selectAll();
    });
}

// Needs the three fields and the up-down pair to exist, which is why the constructor calls it
// after creating them.
void XTimeBox::SetAccessibleCaption(const QString& caption) {
    const QString module = QLatin1String(MUtils::kPlugInName);
    static const char* const names[3] = {MLanguageID::kHoursOf, MLanguageID::kMinutesOf,
                                         MLanguageID::kSecondsOf};
    for (int i = 0; i < 3; ++i)
        txtTime_[i]->setAccessibleName(tavra::GetText(module, QLatin1String(names[i]), {caption}));
    upDown_->SetAccessibleCaption(caption);
    setAccessibleName(caption);
}

void XTimeBox::SetLocked(bool locked) {
    for (QLineEdit* box : txtTime_)
        box->setEnabled(!locked);
    upDown_->setEnabled(!locked);
}

// Joins the fields as they stand, so a minute typed as "5" and not yet tidied appears as
// "00:5:00".
QString XTimeBox::Value(int format) const {
    const QString text =
        txtTime_[0]->text() + QLatin1Char(':') + txtTime_[1]->text() + QLatin1Char(':') + txtTime_[2]->text();
    if (format != etfSeconds) return text;
    return QString::number(MUtils::ParseTimeText(text));
}

// A plain number is taken as seconds; other text is split at the colons from the left, with
// missing parts as 0, so "1:30" becomes 01:30:00.
void XTimeBox::SetValue(const QString& value) {
    // A counter and not a flag, because Step calls this while it is rewriting itself; the inner
    // call then leaves Rewritten to the outer one.
    ++rewriting_;
    tavra::IgnoreErrors([&] {
        QString text = value.trimmed();
        bool numeric = false;
        const double seconds = text.toDouble(&numeric);
        if (numeric) text = MUtils::FormatSeconds(static_cast<int>(tavra::RoundHalfEvenToInt(seconds)));
        const QStringList parts = text.split(QLatin1Char(':'));
        int fields[3] = {};
        for (int i = 0; i < 3; ++i)
            fields[i] = i < parts.size() ? WholeLeading(parts[i]) : 0;
        // Excess is cut, not carried: "0:75:0" becomes 00:59:00. Hours have no upper limit here.
        fields[1] = qMin(fields[1], 59);
        fields[2] = qMin(fields[2], 59);
        for (int i = 0; i < 3; ++i)
            txtTime_[i]->setText(QString::number(fields[i]));
        for (int i = 0; i < 3; ++i)
            Normalise(i);
    });
    if (--rewriting_ == 0) emit Rewritten();
}

// Caps minutes and seconds at 59, turns negative numbers into "00" and pads one digit to two, so
// "7" becomes "07". For 75 minutes n stays 75, so the padding below does not touch the "59".
void XTimeBox::Normalise(int index) {
    tavra::IgnoreErrors([&] {
        QLineEdit* box = txtTime_[index];
        int n = WholeLeading(box->text());
        if (index != 0 && n >= 60) box->setText(QStringLiteral("59"));
        if (n < 0) n = 0;
        if (n < 10) box->setText(QStringLiteral("0") + QString::number(n));
    });
}

// Works on the total in seconds, so a step carries between fields: 00:59:30 plus one minute is
// 3570 + 60 = 3630, shown as 01:00:30.
void XTimeBox::Step(int direction) {
    ++rewriting_;
    tavra::IgnoreErrors([&] {
        static const int unit[3] = {3600, 60, 1};
        // Widened before multiplying, so that a large hours step times 3600 cannot overflow int.
        const qint64 step = static_cast<qint64>(steps_[focused_]) * unit[focused_];
        // Below zero the sign would be dropped and the box would count up again.
        const qint64 total = qMax<qint64>(0, Value(etfSeconds).toLongLong() + direction * step);
        SetValue(QString::number(total));
        Normalise(focused_);
    });
    if (--rewriting_ == 0) emit Rewritten();
}

bool XTimeBox::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < 3; ++i) {
        if (watched != txtTime_[i]) continue;
        switch (event->type()) {
            case QEvent::FocusIn:
                focused_ = i;
                break;
            case QEvent::FocusOut:
                Normalise(focused_);
                // Hours, then minutes: moving between the boxes is still one entry. The entry is
                // complete when the focus has gone elsewhere, and only then is it checked (a time
                // of 00 hours is no test time until the minutes are typed).
                QTimer::singleShot(0, this, [this] {
                    const QWidget* now = QApplication::focusWidget();
                    if (!now || !isAncestorOf(now)) emit EditingFinished();
                });
                break;
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Up || key == Qt::Key_Down) {
                    Step(key == Qt::Key_Up ? +1 : -1);
                    // Consumed here, so the line edit does not handle the arrow key as well.
                    return true;
                }
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    // Tidied before the signal, so listeners read the padded text. The key itself
                    // still goes on to the line edit.
                    Normalise(i);
                    emit EditingFinished();
                }
                break;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace dravo
