// Wire texts are restated here on purpose, not taken from the driver's constants.
#include "CDravoResult.h"
#include "CTestParams.h"
#include "CVTIError.h"
#include "Protocol.h"

#include <gtest/gtest.h>

using namespace dravo;

// One object goes through all the calls, so each expectation also shows which fields a later Set
// call replaces and which it leaves stored.
TEST(TestParams, StartCommandsMatchTheWireLayout) {
    CTestParams p;
    EXPECT_EQ(p.ToString(), "");  // no test kind set yet

    // The arguments come out in the order F, P, I, T, D, padded with zeros: 5 becomes I005 and
    // 3600 becomes T003600. P carries a sign even for zero.
    p.SetFlowTestParams(100, 0, 5, 3600, 0);
    EXPECT_EQ(p.ToString(), "SFF0100.00P+0000000.00I005T003600D000000");
    p.SetFlowTestParams(0.5f, -50, 30, 7200, 600);
    EXPECT_EQ(p.ToString(), "SFF0000.50P-0000050.00I030T007200D000600");
    p.SetFlowTestParams(12.345f, 0, 1000, 60, 0);
    EXPECT_EQ(p.ToString(),
              "SFF0012.34P+0000000.00I1000T000060D000000");  // cut, and a long field stays whole
    // 2.3f is stored as about 2.29999995, so cutting the binary value after two decimals would
    // give 2.29. The expected 2.30 needs the cut to be made on the decimal text.
    p.SetFlowTestParams(2.3f, 12.5f, 5, 60, 0);
    EXPECT_EQ(p.ToString(), "SFF0002.30P+0000012.50I005T000060D000000");  // from the single-precision text

    // Without the two optional arguments the command ends in R0 with no D field, and the delay
    // reads back as -1. With true and 5 it ends in R1D5, and the flag itself reads back as -1, not
    // 1.
    p.SetOcclTestParams(25, 0);
    EXPECT_EQ(p.ToString(), "SOF0025.00P+0000000.00R0");
    EXPECT_EQ(p.ReverseDelay(), -1.0f);
    EXPECT_EQ(p.BackPressure(), 12.5f);  // the flow fields stay stored
    p.SetOcclTestParams(25, 0, true, 5);
    EXPECT_EQ(p.ToString(), "SOF0025.00P+0000000.00R1D5");
    EXPECT_EQ(p.ReversingPump(), -1.0f);

    p.SetFlowTestParams(100, 0, 5, 3600, 0);  // back to flow
    EXPECT_EQ(p.TestID(), 100);
    EXPECT_TRUE(p.ToString().startsWith("SF"));
}

TEST(ResultRecords, LinesDecodeIntoTypedValues) {
    const struct {
        const char* line;
        EResultType type;
        // Expected numbers in the order of the markers in the line. A value also needs the marker
        // after it: F1 followed by FX1 gives 1, but the bare F1 at the end of FRN2.5F1 gives 0.
        std::vector<float> values;
    } cases[] = {
        {"FRN12F1.5FX2.0FN1.0FA1.4V0.37P12.5", ertFlow, {12, 1.5f, 2.0f, 1.0f, 1.4f, 0.37f, 12.5f}},
        {"1FRN12F1.5FX2.0FN1.0FA1.4V0.37P12.5", ertFlow, {12, 1.5f, 2.0f, 1.0f, 1.4f, 0.37f, 12.5f}},
        {"FFN3F9999FX9999FN1.0FA9999V9999P0", ertFlow_Final, {3, 0, 0, 1.0f, 0, 9999, 0}},
        {"FTF1.2V3.4P5.6", ertFlow_Intermediate, {1.2f, 3.4f, 5.6f}},
        {"OTT17P312", ertOccl_Intermediate, {17, 312}},
        {"0OTT17P1B.5", ertOccl_Intermediate, {17, 1.5f}},
        {"ORN2P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22",
         ertOccl,
         {2, 300, 310, 305, 40, 42, 41, 0.5f, 0.6f, 0.55f, 20, 25, 22}},
        {"FRN2.5F1", ertFlow, {2, 0, 0, 0, 0, 0, 0}},  // ties round to even; missing markers give 0
        {"FRN3.5F1FX1FN1FA1V1P1", ertFlow, {4, 1, 1, 1, 1, 1, 1}},
        {"2FTF1V2P3", ertFlow_Intermediate, {1, 2, 3}},  // any leading digit is dropped before the code
    };
    for (const auto& c : cases) {
        CDravoResult r;
        EXPECT_TRUE(r.Parse(c.line)) << c.line;
        EXPECT_EQ(r.ResultType(), c.type) << c.line;
        const QVector<float> got = r.Results().value<QVector<float>>();
        // The size has to match before the loop below indexes the decoded vector.
        ASSERT_EQ(got.size(), static_cast<qsizetype>(c.values.size())) << c.line;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.values[i]) << c.line << " #" << i;
    }
}

// 9999 in a flow value means the analyser could not measure: Results keeps its 0, and the record
// says which values those were, so that 0 is not taken for a measured flow.
TEST(ResultRecords, FlowValuesOf9999AreMarkedUnavailable) {
    CDravoResult r;
    ASSERT_TRUE(r.Parse("FFN3F9999FX9999FN1.0FA9999V9999P0"));
    EXPECT_TRUE(r.Unavailable(eriFLOW_INSTANTFLOW));
    EXPECT_TRUE(r.Unavailable(eriFLOW_MAXFLOW));
    EXPECT_FALSE(r.Unavailable(eriFLOW_MINFLOW));
    EXPECT_TRUE(r.Unavailable(eriFLOW_MEANFLOW));
    EXPECT_FALSE(r.Unavailable(eriFLOW_CUMULATIVEVOL));  // a volume of 9999 is a volume
    // The next line starts afresh.
    ASSERT_TRUE(r.Parse("FRN4F10FX11FN9FA10V1P0"));
    EXPECT_FALSE(r.Unavailable(eriFLOW_INSTANTFLOW));
    // An index outside the record answers false, so a caller need not check the range first.
    EXPECT_FALSE(r.Unavailable(-1));
    EXPECT_FALSE(r.Unavailable(40));
}

// Being a message and being a result are separate questions: FS, -- and ER001 pass
// protocol::IsMessage in the test below, yet Parse refuses them and leaves the type undetermined
// and the results invalid.
TEST(ResultRecords, UnknownCodesAreNotRecognised) {
    for (const char* line : {"FS", "1FS", "FX1", "", "--", "ER001"}) {
        CDravoResult r;
        EXPECT_FALSE(r.Parse(line)) << line;
        EXPECT_EQ(r.ResultType(), ertUndetermined);
        EXPECT_FALSE(r.Results().isValid());
    }
}

// Junk on the line (noise, a cut line, a failing cable) is no message: no wait takes it for a reply.
TEST(Protocol, OnlyMessagesOfTheProtocolAreMessages) {
    struct Case {
        const char* line;
        bool message;
    };
    // A known code is not enough, the rest of the line must fit it: FRxyz fails, and ER needs its
    // digits, so ER1 fails where ER001 passes. A leading 0 or 1 is accepted, lower case and
    // control characters are not.
    const Case cases[] = {
        {"PS", true},           {"0PS", true},           {"1FS", true},           {"ER001", true},
        {"0ER002", true},       {"ST 0 0", true},        {"--", true},            {"1--", true},
        {"FRN1F10.2FX11FN9.5FA10.1V0.25P12", true},      {"0FFN0F9999FX9999FN9999FA9999V0P0", true},
        {"ORN1P612.5PX612.5PA612.5T74.5TX74.5TA74.5V0.42VX0.42VA0.42PS598.0PSX598.0PSA598.0", true},
        {"OTT12P300.5", true},  {"MG Service   Klinikum N\u00fcrnberg", true},
        {"#x!q", false},        {"0&PS?!", false},       {"XY12", false},         {"P", false},
        {"", false},            {"ER", false},           {"ER1", false},          {"FRxyz", false},
        {"FRN1F10.2<junk>", false}, {"OR", false},       {"PS\x01", false},      {"ps", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(protocol::IsMessage(QString::fromUtf8(c.line)), c.message);
    }
}

TEST(Protocol, ReplyMatchingAndChannelOfALine) {
    using namespace protocol;
    // The reply must equal the code once a channel digit is taken off, so trailing text as in "PS
    // 1" fails. Digits other than 0 and 1 name no channel and give -1, the same as no digit.
    EXPECT_TRUE(CheckReply("0PS", "PS"));
    EXPECT_FALSE(CheckReply("PS 1", "PS"));
    EXPECT_TRUE(CheckReply("1FS", "FS"));
    EXPECT_FALSE(CheckReply("ps", "PS"));
    EXPECT_EQ(LineChannel("0FT"), 0);
    EXPECT_EQ(LineChannel("1FT"), 1);
    EXPECT_EQ(LineChannel("2FT"), -1);
    EXPECT_EQ(LineChannel("FT"), -1);
    EXPECT_EQ(MessageCode("1FRN1"), "FR");
    EXPECT_EQ(MessageCode("--"), "--");
    EXPECT_EQ(WithTerminator("GS"), "GS\r\n");
    EXPECT_EQ(WithTerminator("GS\r\n"), "GS\r\n");

    // Running letters make a shifted or lost character show up in the comparisons. The 112
    // characters become 103: MG is swapped for IQ and the last nine are dropped, while index 93
    // keeps its place.
    QString mg = "MG";
    while (mg.size() < 112)
        mg += QChar(static_cast<char16_t>(u'a' + mg.size() % 26));
    mg[93] = '4';
    const QString iq = IqFromMg(mg);
    EXPECT_EQ(iq.size(), mg.size() - 9);
    EXPECT_EQ(iq.mid(0, 2), "IQ");
    EXPECT_EQ(iq[93], QChar('4'));
    EXPECT_EQ(iq.mid(2), mg.mid(2, mg.size() - 11));
    // A block shorter than the nine characters to drop still yields the bare code.
    EXPECT_EQ(IqFromMg("MG"), "IQ");
}

TEST(VTIError, NumbersCarryTheirTexts) {
    CVTIError e;
    e.SetErrorNumber(6);
    EXPECT_EQ(
        e.ErrorDescription(),
        "29004::No MTI was found connected. Check that your device is connected and that it has been powered "
        "on.");
    // The same object held a text a moment ago, so the empty description shows that the old one
    // does not linger. Number 42 is kept as well, though it has no text.
    e.SetErrorNumber(11);
    EXPECT_EQ(e.ErrorDescription(), "");
    e.SetErrorNumber(42);
    EXPECT_EQ(e.ErrorNumber(), 42);
    EXPECT_EQ(e.ErrorDescription(), "");
    e.SetErrorNumber(99);
    EXPECT_EQ(e.ErrorDescription(), "29009::An unrecognised communications error occured.");
}
