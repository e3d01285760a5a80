#pragma once

#include <QString>

namespace dravo {

// One received line: the channel it belongs to and its text (CR LF removed, channel digit kept).
class CMessage {
public:
    void ParseLine(const QString& line);
    int MirelChannel = -1;
    QString MsgData;
    // The analyser-wide request this line answers (0: none); only its sender takes it.
    int Owner = 0;
};

}  // namespace dravo
