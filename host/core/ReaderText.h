#pragma once

#include "tavra/HostError.h"

namespace tavra {

// What a recorded failure says to a reader: the raised error's own words rather than its code, and
// the line it names ("line N: ..."), when it names one, in `line`.
QString ReaderText(const ErrorRecord& record, int& line);

}  // namespace tavra
