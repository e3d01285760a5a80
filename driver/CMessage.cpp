/*
 * Keeps a received line unchanged beside the channel protocol::LineChannel reads from it.
 */
#include "CMessage.h"

#include "Protocol.h"

namespace dravo {

void CMessage::ParseLine(const QString& line) {
    MirelChannel = protocol::LineChannel(line);
    MsgData = line;
}

}  // namespace dravo
