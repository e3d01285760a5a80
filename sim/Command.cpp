/*
 * Splits a line purely by position, without checking the code: "1AB20" gives channel 1, code "AB"
 * and data "20".
 */
#include "Command.h"

namespace mtisim {

Command Command::parse(const QString& line) {
    Command c;
    c.line = line;
    QString rest = line;
    if (!rest.isEmpty() && (rest.front() == u'0' || rest.front() == u'1')) {
        c.channel = rest.front().digitValue();
        rest.remove(0, 1);
    }
    c.code = rest.left(2);
    c.data = rest.mid(2);
    return c;
}

}  // namespace mtisim
