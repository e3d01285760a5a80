/*
 * Shows a help text in a tinted frame and repeats it as the accessible description, so that screen
 * readers get the same words.
 */
#include "tavra/XHelpText.h"

#include "tavra/Host.h"
#include "tavra/Twips.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavra {

XHelpText::XHelpText(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xff, 0xfb, 0xe6));
    setPalette(p);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps Qt from detecting markup, so a text containing <b> shows those characters as they are.
    label_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    const int m = TwipsToPixels(90, this);
    layout->setContentsMargins(m, m, m, m);
    layout->addWidget(label_);
    // Takes up the spare height below the label.
    layout->addStretch(1);
    setAccessibleName(GetText(QStringLiteral("Tavra"), QStringLiteral("T1926::Help")));
}

void XHelpText::SetText(const QString& text) {
    label_->setText(text);
    setAccessibleDescription(text);
}

QString XHelpText::Text() const {
    return label_->text();
}

}  // namespace tavra
