#pragma once

#include <QStringList>

class QCommandLineParser;

namespace tavra::app {

// `tavra run DOC.xml [DOC2.xml]`: every test of each document that has no result yet, in the
// document's order, with its own configuration and limits; each document saved in place with its
// PDF report beside it. Two documents run at once in this process, the first on channel 1 of a
// two-channel analyser, the second on channel 2. Returns the higher of the two exit codes.
int RunDocuments(const QCommandLineParser& parser, const QStringList& paths);

}  // namespace tavra::app
