/*
 * Asks for a pump's serial or asset number and for the technician, and lets OK through only when
 * the pump and the technician are both named. Each change in a field runs Check, which sets the
 * button and the hint together. The caller reads the trimmed values after the dialog is accepted;
 * nothing is written to a document here.
 */
#include "IdentifyDialog.h"

#include "WindowText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavra::window {

IdentifyDialog::IdentifyDialog(const QString& serial, const QString& asset, const QString& technician,
                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Tr("W2710::Which pump is tested?"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    // clang-format off
    auto* intro = new QLabel(Tr("W2711::A certificate names the pump by its serial or asset number, and who tested it. Enter them before the first test."), this);
    // clang-format on
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    // The captions of the document's header: the same fields, asked for here.
    const auto field = [&](const char* caption, const QString& text) {
        auto* label = new QLabel(Tr(caption), this);
        auto* edit = new QLineEdit(text, this);
        edit->setMinimumWidth(240);
        edit->setAccessibleName(Plain(label->text()));
        label->setBuddy(edit);
        form->addRow(label, edit);
        connect(edit, &QLineEdit::textChanged, this, &IdentifyDialog::Check);
        return edit;
    };
    serial_ = field("W2106::Pump serial &number:", serial);
    asset_ = field("W2107::Pump asset num&ber:", asset);
    technician_ = field("W2102::Te&chnician:", technician);
    layout->addLayout(form);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("Hint"));
    hint_->setWordWrap(true);
    hint_->setAccessibleName(Tr("W2712::What is still missing"));
    layout->addWidget(hint_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Tr("W2713::OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr("W2404::Cancel"));
    for (QAbstractButton* b : buttons->buttons())
        b->setAccessibleName(Plain(b->text()));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The first check is called by hand, now that the hint and the button exist; no change of text
    // has set their state so far.
    Check();
    // The first field still empty takes the typing.
    for (QLineEdit* edit : {serial_, asset_, technician_}) {
        // The order is serial, asset, technician, and blanks count as empty. With serial 4711 and
        // no asset number the cursor starts in the asset field; with all three filled the focus is
        // left as it is.
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            break;
        }
    }
}

// Trimmed here, so that Check and the caller judge the same text and a field holding only blanks
// counts as empty.
QString IdentifyDialog::Serial() const {
    return serial_->text().trimmed();
}

QString IdentifyDialog::Asset() const {
    return asset_->text().trimmed();
}

QString IdentifyDialog::Technician() const {
    return technician_->text().trimmed();
}

// OK once the certificate could name both; until then the hint says what it lacks.
void IdentifyDialog::Check() {
    // Either number is enough. With asset A-17 and no technician, pump is true and who is false:
    // OK stays off and the hint asks for the technician. When both are missing the pump is asked
    // for first.
    const bool pump = !Serial().isEmpty() || !Asset().isEmpty();
    const bool who = !Technician().isEmpty();
    ok_->setEnabled(pump && who);
    hint_->setText(!pump  ? Tr("W2714::Enter the pump's serial number or its asset number.")
                   : !who ? Tr("W2715::Enter who performs the tests.")
                          : QString());
    // Hidden when there is nothing to say, so that an empty line takes no room in the layout.
    hint_->setVisible(!hint_->text().isEmpty());
}

}  // namespace tavra::window
