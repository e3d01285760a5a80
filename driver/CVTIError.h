/*
 * Names the outcomes of a communication step, the message texts that go with them, and an object
 * that carries one code with its text. Each text is a reference of the form number, two colons,
 * English wording. A failing step is described by its code, and DescriptionOf leads from that code
 * to the reference.
 */
#pragma once

#include <QString>

namespace dravo {

// Outcome of a communication step.
enum ECommsStatus {
    ecsPerformed = 1,
    ecsUnknownMsg = 2,
    ecsClientAborted = 3,
    ecsTimedOut = 4,
    ecsIllegalPort = 5,
    ecsMTINotFound = 6,
    ecsMTINotReady = 7,
    ecsErrorReadingPort = 8,
    ecsPortBusy = 9,
    ecsOperationAborted = 10,
    ecsOK = 11,
    ecsUnexpectedReply = 12,
    ecsErrorUnknown = 99
};

// Text references of the driver's messages (translated by the host's language service).
namespace text {
// These numbers do not run parallel to ECommsStatus, so no fixed offset turns a code into a
// reference: code 2 pairs with 29000 and code 6 with 29004, but code 8 pairs with 29005 and code
// 12 with 29008. Codes 1, 7 and 11 have no counterpart here.
inline constexpr const char* UnknownMsg = "29000::The MTI did not recognize the message.";
inline constexpr const char* ClientAborted = "29001::The client aborted the communications.";
inline constexpr const char* TimedOut = "29002::MTI fails to respond to a request within a specified time.";
inline constexpr const char* IllegalPort = "29003::The specified port doesn't exist on the system.";
inline constexpr const char* MTINotFound =
    "29004::No MTI was found connected. Check that your device is connected and that it has been powered on.";
inline constexpr const char* ErrorReadingPort = "29005::Unable to read from port.";
inline constexpr const char* PortBusy = "29006::Port is currently being used.";
inline constexpr const char* OperationAborted =
    "29007::Initial communications were aborted due to physical breakdown.";
inline constexpr const char* UnexpectedReply = "29008::The format of the reply was unrecognised.";
inline constexpr const char* ErrorUnknown = "29009::An unrecognised communications error occured.";
inline constexpr const char* ChannelsBusy =
    "29010::The Infusion Pump Tester connected to COM%%1 is currently busy running tests. This test cannot "
    "be "
    "started.";
inline constexpr const char* PluginTitle = "20002::tavra Dravo/mirel plug-in";
inline constexpr const char* SelectChannel =
    "20207::The connected MTI provides two channels. Please select which channel is to be used.";
inline constexpr const char* FirstChannelTaken =
    "29011::Both channels of the analyser are free: the test runs on channel 1.";
// clang-format off
inline constexpr const char* IdentityMissing =
    "T2100::The analyser did not give its identity (serial number and firmware), even when asked again, so the test is not started. Check the analyser, then start again.";
// clang-format on
}  // namespace text

// A status code with its text reference.
class CVTIError {
public:
    [[nodiscard]] int ErrorNumber() const { return number_; }
    void SetErrorNumber(int number);
    [[nodiscard]] const QString& ErrorDescription() const { return description_; }
    // Replaces the text alone and leaves number_ as it was, so a caller that changes the outcome
    // has to set both.
    void SetDescription(const QString& description) { description_ = description; }

    // The text reference of a status code; empty for codes without a text.
    static QString DescriptionOf(int number);

private:
    // 0 is no ECommsStatus value, so a fresh object differs from both ecsPerformed (1) and ecsOK
    // (11).
    int number_ = 0;
    QString description_;
};

}  // namespace dravo
