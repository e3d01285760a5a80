/*
 * Maps status codes to text references with a plain switch, and keeps a code and its text together
 * when the number is set.
 */
#include "CVTIError.h"

namespace dravo {

QString CVTIError::DescriptionOf(int number) {
    switch (number) {
        case ecsUnknownMsg:
            return QString::fromLatin1(text::UnknownMsg);
        case ecsClientAborted:
            return QString::fromLatin1(text::ClientAborted);
        case ecsTimedOut:
            return QString::fromLatin1(text::TimedOut);
        case ecsIllegalPort:
            return QString::fromLatin1(text::IllegalPort);
        case ecsMTINotFound:
            return QString::fromLatin1(text::MTINotFound);
        case ecsErrorReadingPort:
            return QString::fromLatin1(text::ErrorReadingPort);
        case ecsPortBusy:
            return QString::fromLatin1(text::PortBusy);
        case ecsOperationAborted:
            return QString::fromLatin1(text::OperationAborted);
        case ecsUnexpectedReply:
            return QString::fromLatin1(text::UnexpectedReply);
        case ecsErrorUnknown:
            return QString::fromLatin1(text::ErrorUnknown);
        // ecsPerformed, ecsOK and ecsMTINotReady end up here as well as unlisted numbers, so an
        // empty text does not by itself mean success.
        default:
            return {};
    }
}

// Overwrites any text given through SetDescription, so a custom text has to be set after the
// number.
void CVTIError::SetErrorNumber(int number) {
    number_ = number;
    description_ = DescriptionOf(number);
}

}  // namespace dravo
