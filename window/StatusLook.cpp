/*
 * Turns a fresh assessment of a test into the words and colour a window shows: the certified
 * verdict picks the pair, and a value without a case of its own reads as not evaluated.
 */
#include "StatusLook.h"

#include "WindowText.h"

#include "tavra/Judgement.h"

namespace tavra::window {

StatusLook LookOf(const std::shared_ptr<ITestElement>& element) {
    const Assessment a = Assess(element);
    QString suffix;
    // The suffix reaches only Failed and Measured, not judged; the other texts stay as they are
    // even with a conflict or a missing standard.
    if (a.Conflict() || a.standardMissing) suffix = QStringLiteral(" ") + Tr("W2227::(judge again)");
    switch (a.Certified()) {
        case Verdict::NotRun:
            return {Tr("W2201::Not run"), QColor(0x60, 0x60, 0x60)};
        case Verdict::Passed:
            return {Tr("W2203::Passed"), QColor(0x1b, 0x7a, 0x2e)};
        case Verdict::Failed:
            return {Tr("W2204::Failed") + suffix, QColor(0xb0, 0x1c, 0x1c)};
        case Verdict::Aborted:
            return {Tr("W2205::Aborted"), QColor(0x9a, 0x5b, 0x00)};
        case Verdict::NotMeasured:
            return {Tr("W2225::Not measured"), QColor(0x60, 0x60, 0x60)};
        case Verdict::NotJudged:
            return {Tr("W2226::Measured, not judged") + suffix, QColor(0x60, 0x60, 0x60)};
        case Verdict::NotCertifiable:
            return {Tr("W2700::Not certifiable"), QColor(0xb0, 0x1c, 0x1c)};
    }
    return {Tr("W2202::Not evaluated"), QColor(0x60, 0x60, 0x60)};
}

}  // namespace tavra::window
