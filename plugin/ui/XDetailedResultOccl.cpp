/*
 * Shows a stored occlusion result as a list with a comment box of fixed height below it.
 * Initialize hands the same result to both, each step guarded on its own so that a failure in one
 * does not stop the next. There is no layout object: resizeEvent places the children by hand.
 */
#include "XDetailedResultOccl.h"
#include "PlugInText.h"

#include "MLanguageID.h"
#include "MUtils.h"
#include "XResultOcclusion.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Twips.h"

#include <QGroupBox>
#include <QPlainTextEdit>

namespace dravo {

namespace {
const tavra::ClassRegistration xDetailedResultOcclRegistration(
    QStringLiteral("NordalDravo.XDetailedResultOccl"), [] { return new XDetailedResultOccl; });
// In twips: 735 are 49 pixels at 96 dpi.
constexpr int kFrameHeight = 735;
}  // namespace

XDetailedResultOccl::XDetailedResultOccl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XDetailedResultOccl"));
    xroResult_ = new XResultOcclusion(this);
    // The title holds a text key until TranslateCaptions replaces it below.
    fraComment_ = new QGroupBox(QLatin1String(MLanguageID::kComment), this);
    QFont frameFont(QStringLiteral("Arial"));
    fraComment_->setFont(frameFont);
    txtComment_ = new QPlainTextEdit(fraComment_);
    txtComment_->setReadOnly(true);
    tavra::IgnoreErrors(
        [&] { tavra::host().language().TranslateCaptions(this, QLatin1String(MUtils::kPlugInName)); });
    // Read only after the translation, so that screen readers get the caption in the user's
    // language.
    txtComment_->setAccessibleName(fraComment_->title());
    setAccessibleName(
        tavra::GetText(QLatin1String(MUtils::kPlugInName), QLatin1String(MLanguageID::kOcclusionTest)));
    resize(tavra::TwipsToPixels(9000, this), tavra::TwipsToPixels(4500, this));
}

// A null result empties the comment and is still passed on to the list.
void XDetailedResultOccl::Initialize(const QVariant& data) {
    const auto result = data.value<std::shared_ptr<tavra::IResultData>>();
    tavra::IgnoreErrors([&] { xroResult_->ShowTestResult(result); });
    tavra::IgnoreErrors([&] { xroResult_->HideLimitCols(); });
    tavra::IgnoreErrors([&] { txtComment_->setPlainText(result ? result->Comment() : QString()); });
}

void XDetailedResultOccl::SetFocus() {
    xroResult_->setFocus();
}

// At 96 dpi a control 300 pixels high puts the frame at 251 and gives the list 243, leaving a gap
// of 8.
void XDetailedResultOccl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto px = [this](int twips) { return tavra::TwipsToPixels(twips, this); };
    const int w = width();
    const int h = height();
    tavra::IgnoreErrors([&] {
        const int frameHeight = px(kFrameHeight);
        fraComment_->setGeometry(0, h - frameHeight, w, frameHeight);
        // Relative to the frame, not the control: 8 in and 16 down at 96 dpi, which leaves 25 of
        // the 49 pixels for the text.
        txtComment_->setGeometry(px(120), px(240), std::max(0, w - px(240)),
                                 std::max(0, frameHeight - px(360)));
        xroResult_->setGeometry(0, 0, w, std::max(0, fraComment_->y() - px(120)));
    });
}

}  // namespace dravo
