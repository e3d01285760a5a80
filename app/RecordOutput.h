#pragma once

#include "CDravoResult.h"
#include "CliOutput.h"

namespace tavra::app {

// One analyser record as the event {"event":"record","type":T,"code":C, and one named field per
// value: "interval":1,"instant":10,...}, or as a line "FR interval=1 instant=10 ...".
void PrintRecord(const CliOutput& out, const dravo::CDravoResult& record);
// The record's two-letter code ("FR", "OT", ...).
QString RecordCode(const dravo::CDravoResult& record);

}  // namespace tavra::app
