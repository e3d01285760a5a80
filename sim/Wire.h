#pragma once

#include <QLatin1StringView>

// The analyser's own view of the line protocol. Kept apart from any driver code on purpose: the
// simulator is an independent peer, so a mistake in one side's constants shows up as a test failure.
namespace mtisim::wire {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr QLatin1StringView kTerminator{"\r\n"};

// Commands the analyser accepts.
inline constexpr QLatin1StringView kGetStatus{"GS"};
inline constexpr QLatin1StringView kGetSettings{"GM"};
inline constexpr QLatin1StringView kWriteSettings{"IQ"};
inline constexpr QLatin1StringView kStartFlow{"SF"};
inline constexpr QLatin1StringView kEndFlow{"EF"};
inline constexpr QLatin1StringView kStartOcclusion{"SO"};
inline constexpr QLatin1StringView kEndOcclusion{"EO"};
inline constexpr QLatin1StringView kStartPrime{"SP"};
inline constexpr QLatin1StringView kEndPrime{"EP"};
inline constexpr QLatin1StringView kStartDrain{"SD"};
inline constexpr QLatin1StringView kEndDrain{"ED"};
inline constexpr QLatin1StringView kOpenClamp{"CO"};
inline constexpr QLatin1StringView kResetOcclusions{"NO"};

// Replies and unsolicited lines.
inline constexpr QLatin1StringView kStatus{"ST"};
inline constexpr QLatin1StringView kSettings{"MG"};
inline constexpr QLatin1StringView kIdentity{"QI"};
inline constexpr QLatin1StringView kFlowStarted{"FS"};
inline constexpr QLatin1StringView kOcclusionStarted{"OS"};
inline constexpr QLatin1StringView kPrimeStarted{"PS"};
inline constexpr QLatin1StringView kPrimeFinished{"PF"};
inline constexpr QLatin1StringView kDrainStarted{"DS"};
inline constexpr QLatin1StringView kDrainFinished{"DF"};
inline constexpr QLatin1StringView kClampOpened{"CO"};
inline constexpr QLatin1StringView kOcclusionsReset{"NO"};
inline constexpr QLatin1StringView kError{"ER001"};
inline constexpr QLatin1StringView kFlowIntermediate{"FT"};
inline constexpr QLatin1StringView kFlowInterval{"FR"};
inline constexpr QLatin1StringView kFlowFinal{"FF"};
inline constexpr QLatin1StringView kOcclusionIntermediate{"OT"};
inline constexpr QLatin1StringView kOcclusionResult{"OR"};
inline constexpr QLatin1StringView kOcclusionEnd{"--"};

// Flow values the analyser cannot measure are sent as this number.
inline constexpr double kUnavailable = 9999.0;

// Channel states reported by ST: below kBusyState the channel is free.
inline constexpr int kBusyState = 3;

// Settings block (MG / IQ), 1-based positions as on the wire.
inline constexpr int kOperatorPos = 4;
inline constexpr int kOperatorWidth = 30;
inline constexpr int kEstablishmentPos = 35;
inline constexpr int kEstablishmentWidth = 40;
inline constexpr int kDatePos = 76;
inline constexpr int kTimePos = 85;
inline constexpr int kUnitPos = 94;
inline constexpr int kNamePos = 96;
inline constexpr int kNameWidth = 6;
inline constexpr int kChannelCountPos = 103;
inline constexpr int kTrailerWidth = 9;

// Identity block (QI), 1-based positions.
inline constexpr int kSerialPos = 4;
inline constexpr int kSerialWidth = 10;
inline constexpr int kFirmwarePos = 16;
inline constexpr int kFirmwareWidth = 8;

}  // namespace mtisim::wire
