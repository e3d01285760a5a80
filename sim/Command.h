#pragma once

#include <QString>

namespace mtisim {

// One received command line split into its channel digit, two-letter code and data.
struct Command {
    QString line;      // as received, without the terminator
    int channel = -1;  // 0 or 1 when the line starts with that digit, -1 when sent bare
    QString code;
    QString data;

    bool addressed() const { return channel >= 0; }
    // The digit a reply to this command starts with ("" for a bare command).
    QString prefix() const { return addressed() ? QString::number(channel) : QString(); }

    static Command parse(const QString& line);
};

}  // namespace mtisim
