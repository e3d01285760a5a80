#pragma once

#include "CDravoResult.h"
#include "CliOutput.h"

namespace tavra::app {

// One analyser record as the event {"event":"record","type":T,"code":C,"values":[...]}, or as a
// line "FR interval=1 instant=10 ...".
void PrintRecord(const CliOutput& out, const dravo::CDravoResult& record);

}  // namespace tavra::app
