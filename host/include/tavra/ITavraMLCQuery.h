#pragma once

#include <QString>

namespace tavra {

// What the host learns when it probes a port: device name first, status fourth.
struct MLCQueryRecord {
    QString deviceName;
    QString field2;
    QString field3;
    int status = 0;
};

class ITavraMLCQuery {
public:
    virtual ~ITavraMLCQuery() = default;
    virtual QString MtiType() const = 0;
    virtual QString SerialNo() const = 0;
    virtual QString FWVersion() const = 0;
    virtual MLCQueryRecord QueryMTI(int port) = 0;
};

}  // namespace tavra
