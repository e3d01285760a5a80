#pragma once

#include <QString>

namespace dravo::protocol {

// Line settings per analyser kind.
inline constexpr const char* kDravoName = "Dravo";
inline constexpr const char* kMirelName = "mirel";
inline constexpr const char* kDravoSettings = "9600,n,8,1";
inline constexpr const char* kMirelSettings = "19200,n,8,1";

inline constexpr const char* kTerminator = "\r\n";

// Message codes.
inline constexpr const char* GS = "GS";
inline constexpr const char* ST = "ST";
inline constexpr const char* ER001 = "ER001";
inline constexpr const char* ER002 = "ER002";
inline constexpr const char* GM = "GM";
inline constexpr const char* MG = "MG";
inline constexpr const char* IQ = "IQ";
inline constexpr const char* QI = "QI";
inline constexpr const char* SF = "SF";
inline constexpr const char* FS = "FS";
inline constexpr const char* SO = "SO";
inline constexpr const char* OS = "OS";
inline constexpr const char* EF = "EF";
inline constexpr const char* FA = "FA";
inline constexpr const char* FT = "FT";
inline constexpr const char* FR = "FR";
inline constexpr const char* FF = "FF";
inline constexpr const char* EO = "EO";
inline constexpr const char* OA = "OA";
inline constexpr const char* OT = "OT";
inline constexpr const char* OR = "OR";
inline constexpr const char* OcclusionEnd = "--";
inline constexpr const char* SP = "SP";
inline constexpr const char* PS = "PS";
inline constexpr const char* EP = "EP";
inline constexpr const char* PF = "PF";
inline constexpr const char* SD = "SD";
inline constexpr const char* DS = "DS";
inline constexpr const char* ED = "ED";
inline constexpr const char* DF = "DF";
inline constexpr const char* CO = "CO";
inline constexpr const char* NO = "NO";
// Known to the analyser but never sent or examined by the driver.
inline constexpr const char* CZ = "CZ";
inline constexpr const char* ZC = "ZC";
inline constexpr const char* RS = "RS";
inline constexpr const char* RE = "RE";
inline constexpr const char* DA = "DA";

// Channel a line belongs to: 0 or 1 for a leading digit "0"/"1", otherwise -1.
int LineChannel(const QString& line);

// Whether a reply piece is the expected code, after dropping one leading digit.
bool CheckReply(const QString& piece, const QString& expected);

// The two-letter code of a message, after a leading channel digit "0" or "1".
QString MessageCode(const QString& line);

// Whether a command is an analyser-wide request (its reply carries no channel).
bool IsDeviceRequest(const QString& command);
// Whether a line without a channel can be the reply to such a request (status, settings block,
// identity or an error), as opposed to a record a single-channel analyser streams bare.
bool AnswersDeviceRequest(const QString& line);

// Whether a received line is a message of the protocol: a code the analyser sends (after an
// optional channel digit) in the shape of its kind. Anything else (noise, a line cut by a hang-up,
// junk from a failing cable) is no reply and no record.
bool IsMessage(const QString& line);

// How long an analyser running a test may send no message of the protocol before it counts as
// gone: two interrogation intervals, and never less than 15 s (an occlusion has no interval: 0).
inline int SilenceLimitMs(int intervalSeconds) {
    return intervalSeconds * 2000 > 15000 ? intervalSeconds * 2000 : 15000;
}

// Appends CR LF unless the text already ends with it.
QString WithTerminator(const QString& text);

// The IQ message that writes an MG settings block back: every field keeps its position, the
// 9-character trailer is left out.
QString IqFromMg(const QString& mg);

// Position of the pressure unit digit in MG and IQ messages.
inline constexpr int kUnitPosition = 94;

// 1-based substring, tolerant of positions beyond the text (empty or shorter result).
QString Mid(const QString& text, int start, int length = -1);

}  // namespace dravo::protocol
