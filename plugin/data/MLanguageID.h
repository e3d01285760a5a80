/*
 * Holds the plug-in's texts as compile-time constants, with no logic of its own. The code passes a
 * constant on as it is, for example as the description of a measurement in CResultOcclusion, and
 * it becomes readable text when GetText resolves it. Marks such as %%1 and %%2 are filled in order
 * from the argument list given to that call, so their number and meaning must match the calling
 * code. The constants are inline, so including the header in several source files still gives one
 * definition of each.
 */
#pragma once

// Text references of everything the plug-in shows or prints: an identifier, "::" and the English
// default text. They are handed whole to the host's GetText with the module "Dravo"; the host
// finds the translation by the identifier and falls back to the default text. Where one identifier
// appears with two default texts, both are kept (the screen captions were laid out with their own).
namespace dravo::MLanguageID {

// Host texts looked up under the plug-in's module.
inline constexpr const char* kTestGuideSettingsCaption = "170::Test guide settings:";
inline constexpr const char* kValue = "231::Value";
inline constexpr const char* kHighLimit = "232::High limit";
inline constexpr const char* kLowLimit = "233::Low limit";
inline constexpr const char* kUnitColumn = "234::Unit";
inline constexpr const char* kResult = "312::Result:";
// The letter T is part of the identifier, which runs up to the double colon, and must be kept when
// the text is edited.
inline constexpr const char* kComment = "T1708::Comment";

// Plug-in and test elements.
inline constexpr const char* kPlugInName = "20000::Dravo/mirel Infusion Pump Tester";
inline constexpr const char* kMessageTitle = "20002::tavra Dravo/mirel plug-in";
inline constexpr const char* kFlowTest = "20010::Volumetric / flow test";
inline constexpr const char* kOcclusionTest = "20011::Occlusion test";

// Measurements.
inline constexpr const char* kMeanFlow = "20100::Mean flow";
// Shares its identifier with kMeanFlow, so one translation serves both and the capital F shows
// just in the default text. The two cumulative volume entries work the same way.
inline constexpr const char* kMeanFlowCaption = "20100::Mean Flow";
inline constexpr const char* kMinInstantFlow = "20101::Min instant flow";
inline constexpr const char* kMaxInstantFlow = "20102::Max instant flow";
inline constexpr const char* kCumulativeVolume = "20103::Cumulative volume";
inline constexpr const char* kCumulativeVolumeCaption = "20103::Cumulative Volume";
// The same word stands under 20206 for the occlusion test. Separate identifiers let the two be
// translated differently.
inline constexpr const char* kPressureCaption = "20104::Pressure";
inline constexpr const char* kInstantFlow = "20105::Instant flow";
inline constexpr const char* kOverallPercentageError = "20106::Overall percentage error";
// This and the next four are the descriptions CResultOcclusion gives its measurements. It keeps
// the whole reference and translates it when a report is printed, so the identifier must stay in
// front of the text.
inline constexpr const char* kAlarmPressure = "20120::Alarm pressure";
inline constexpr const char* kAlarmTime = "20121::Alarm time";
inline constexpr const char* kBolus = "20122::Bolus";
inline constexpr const char* kStopPressure = "20123::Stop pressure";
inline constexpr const char* kPerformedTests = "20124::Performed tests";

// Test guide, live panels, prime and drain.
inline constexpr const char* kStop = "20202::&Stop";
inline constexpr const char* kResetTestResults = "20205::Reset test results";
inline constexpr const char* kOcclusionPressureCaption = "20206::Pressure";
inline constexpr const char* kClampOpened = "20208::Clamp opened. Waiting for test results...";
inline constexpr const char* kConnectingToMTI = "20214::Connecting to MTI...";
inline constexpr const char* kTestCompleted = "20215::Test completed.";
inline constexpr const char* kTimeElapsed = "20216::Time Elapsed";
inline constexpr const char* kTimeRemaining = "20217::Time Remaining";
inline constexpr const char* kMeasurementColumn = "20218::Measurement";
inline constexpr const char* kPresetValueColumn = "20219::Preset Value";
inline constexpr const char* kCurColumn = "20220::Cur";
// A live column heading; the printed table uses kMax with its own identifier, so a change here
// does not alter the report.
inline constexpr const char* kMaxColumn = "20221::Max";
inline constexpr const char* kAvgColumn = "20222::Avg";
inline constexpr const char* kConfirmReset = "20223::Are you sure you want to reset previous values?";
inline constexpr const char* kPriming = "20224::Priming...";
inline constexpr const char* kDraining = "20225::Draining...";
// Quotes the caption of the button to press, so the sentence has to follow if that caption
// changes.
inline constexpr const char* kOcclusionInProgress = "T2207::Test in progress, press Open clamp to open the clamp.";
inline constexpr const char* kFlowInProgress = "20228::Test in progress, please wait...";
// In a Qt caption the ampersand makes the next letter the keyboard shortcut, Alt+P here and Alt+D
// for kDrain. Where a caption is shown as plain text, it would appear as a character.
inline constexpr const char* kPrime = "20240::&Prime";
inline constexpr const char* kDrain = "20241::&Drain";
inline constexpr const char* kPrimeIntro =
    "20243::Before starting the measurements, the internal volume of the mirel has to be filled with liquid.";
inline constexpr const char* kPrimeConnect =
    "20244::Connect the administration set to the inlet of the mirel and click the Prime button below.";
// Neighbouring literals are joined without a separator, so the space that ends the first piece
// keeps "the" and "tubes" apart. The 250 ml/h is written into the text and is not filled in from a
// setting.
inline constexpr const char* kPrimeStart =
    "20245::Start the infusion pump with a flow rate of up to 250 ml/h. When there is no more air in the "
    "tubes click Stop.";
inline constexpr const char* kDrainIntro =
    "20246::To ensure proper functioning, and reduce the chance of malfunction, the mirel should be drained "
    "daily after use, prior to storage and prior to being transported.";
inline constexpr const char* kDrainDisconnect =
    "20247::Disconnect the infusion set from the inlet and click the Drain button below.";
inline constexpr const char* kStartNotConfirmed = "20249::Start not confirmed by the analyser.";
inline constexpr const char* kStopNotConfirmed = "20250::Stop not confirmed by the analyser.";
// Identifiers need not follow the order of the lines: 20249 and 20250 stand before 20248. A new
// text needs a number not yet used here, or it would be shown with the translation of the other
// one.
inline constexpr const char* kDrainStart =
    "20248::Drain the unit until the liquid in the drain tube disappears. Then click Stop.";

// Preferences and trumpet-curve settings.
inline constexpr const char* kTrumpetCurveTimeSpans = "20300::Trumpet Curve Time Spans";
inline constexpr const char* kNameLabel = "20301::Name:";
inline constexpr const char* kTimeSpans = "20302::Time spans";
// The mark takes the unit with its brackets, so with kUnitMinutes the text reads "Time spans
// [minutes]".
inline constexpr const char* kTimeSpansWithUnit = "20302::Time spans %%1";
// The space after the double colon belongs to the default text, and is the one difference from
// kUnitDT.
inline constexpr const char* kUnitDTMenu = "20303:: [dT]";
inline constexpr const char* kUnitDT = "20303::[dT]";
inline constexpr const char* kUnitMinutes = "20304::[minutes]";
inline constexpr const char* kUnitHHMM = "20305::[hh:mm]";
inline constexpr const char* kDescriptionLabel = "20306::Description:";
inline constexpr const char* kUnitSettings = "20307::Unit Settings";
inline constexpr const char* kDefaultPressureUnit = "20308::Default Pressure Unit:";
// Tells the user that the unit settings are defaults for new test elements and can be changed
// inside each; the wording has to stay true to that behaviour.
inline constexpr const char* kPrefsHint =
    "20309::Trumpet Curve Time Spans will be available when displaying trumpet curves for a Flow Test. Unit "
    "settings will be used as default values for all Dravo/mirel test elements created. The unit settings "
    "can be changed within the test elements.";
inline constexpr const char* kApplyChanges = "20311::Apply changes";
inline constexpr const char* kDeleteItem = "20312::Delete item";
inline constexpr const char* kMoveItemUp = "20313::Move selected item up";
inline constexpr const char* kMoveItemDown = "20314::Move selected item down";
inline constexpr const char* kDelete = "20315::Delete";
inline constexpr const char* kPleaseConfirm = "20316::Please confirm";
inline constexpr const char* kNewItem = "20317::[New]";
// The first of five messages on a time spans entry: wrong syntax or unit, a character not allowed,
// an invalid time, an illegal interval, and nothing entered. They are kept apart so that the user
// learns what to correct. The line break before the last sentence is part of the text.
inline constexpr const char* kSpansSyntaxError =
    "20318::The time spans string contains a syntax error and/or is not consistent with the selected time "
    "unit.\r\nPlease correct and try again.";
inline constexpr const char* kSpansInvalidChar =
    "20319::The time spans string contains invalid characters for the selected unit format. Please correct "
    "and try again.";
inline constexpr const char* kSpansInvalidTime =
    "20320::The time spans string contains an invalid time. Please correct and try again.";
inline constexpr const char* kSpansIllegalRange =
    "20321::The time spans string contains an illegal interval. Please correct and try again.";
inline constexpr const char* kSpansEmpty =
    "20322::The time spans string is empty. Please correct and try again.";
inline constexpr const char* kDisplayFlowGraph = "20323::Display flow graph";
inline constexpr const char* kDisplayTrumpetCurve = "20324::Display trumpet curve";
inline constexpr const char* kCreateNewItem = "20325::Create new item";
inline constexpr const char* kCustom = "20328::Custom";
// The mark is the name of the pressure unit the operator has to set by hand, so it must be the
// unit the test is configured for.
inline constexpr const char* kPressureUnitNotSet =
    "20329::Your current firmware revision does not allow setting of the pressure unit through remote "
    "control.\r\nPlease set the pressure unit (aka. reference unit) to %%1 manually before proceeding.";
// Running tests: what the operator is told when the analyser stops answering or refuses a start.
inline constexpr const char* kAnalyserLost = "20330::The analyser stopped answering.";
// The long form of kAnalyserLost, with what to do next. It states that the test was stopped and
// the received values kept, so it fits just where both are the case.
inline constexpr const char* kAnalyserLostMessage =
    "20331::The analyser stopped answering, so the test was stopped. The values received so far are "
    "kept.\r\nCheck the cable and the analyser's power, then start the test again.";
// clang-format off
inline constexpr const char* kStartUnanswered =
    "T2101::The analyser did not answer the start. It was told to end the test, so nothing runs unrecorded. Check the analyser, then press Start again.";
// States as facts that the command was sent twice and that the test was ended and kept as aborted.
// A change to the number of attempts or to the outcome has to be carried into this text.
inline constexpr const char* kClampUnanswered =
    "T2102::The analyser did not acknowledge the clamp command, sent twice. The test was ended on the analyser and is kept as aborted; check that the line's pressure is relieved.";
// clang-format on
inline constexpr const char* kStartRefused =
    "20332::The analyser did not start the test. Check that it is ready and not busy, then press Start "
    "again.";

// Configuration controls.
inline constexpr const char* kFlowTestSettings = "20400::Flow test settings";
inline constexpr const char* kFlowRateLabel = "20401::Pump flow rate [ml/h]:";
// The brackets are in the text and the mark takes the bare unit name, unlike kTimeSpansWithUnit,
// whose units bring their own brackets.
inline constexpr const char* kBackPressureLabel = "20402::Back pressure [%%1]:";
inline constexpr const char* kTestTimeLabel = "20403::Test time:";
inline constexpr const char* kDelayTimeLabel = "20404::Delay time:";
inline constexpr const char* kInterrogationTimeLabel = "20405::Interrogation time - dT [sec]";
inline constexpr const char* kTrumpetCurveSettings = "20408::Trumpet Curve Settings";
inline constexpr const char* kOcclusionTestSettings = "20409::Occlusion test settings";
inline constexpr const char* kOcclFlowRateLabel = "20410::Pump flow rate [ml/h]:";
inline constexpr const char* kReversingPumpLabel = "20411::Reversing pump:";
inline constexpr const char* kReverseDelayLabel = "20412::Delay [sec]:";
// The mark is the shortest interrogation time that keeps the test within 9999 intervals. For a
// test of 10 hours, 36000 / 9999 is about 3.6, so in whole seconds it is 4: that gives 9000
// intervals, while 3 would give 12000.
inline constexpr const char* kInterrogationWarning =
    "20326::A test may span at most 9999 interrogation intervals: for this test time the interrogation "
    "time must be at least %%1 seconds.";
inline constexpr const char* kFlowRateRange = "20415::The flow rate is %%1 to %%2 ml/h.";
// Takes three arguments: the lower bound, the upper bound and the unit. The other range texts here
// take two, because their unit is written out or comes with the value.
inline constexpr const char* kBackPressureRange = "20416::The back pressure is %%1 to %%2 %%3.";
inline constexpr const char* kInterrogationRange = "20417::The interrogation time is %%1 to %%2 seconds.";
inline constexpr const char* kTestTimeRange = "20418::The test time is %%1 to %%2.";
inline constexpr const char* kDelayTimeRange = "20419::The delay time is %%1 to %%2.";
inline constexpr const char* kReverseDelayRange = "20420::The delay is %%1 to %%2 seconds.";
// The mark takes the caption of the time field, so "Test time" gives "Test time, hours". The
// minutes and seconds texts follow the same pattern and tell the parts of one time apart.
inline constexpr const char* kHoursOf = "20421::%%1, hours";
inline constexpr const char* kMinutesOf = "20422::%%1, minutes";
inline constexpr const char* kSecondsOf = "20423::%%1, seconds";
// The mark names the setting the step applies to, so that the up and down steps of different
// settings can be told apart.
inline constexpr const char* kStepUp = "20424::%%1: one step up";
inline constexpr const char* kStepDown = "20425::%%1: one step down";
inline constexpr const char* kPressureUnitChoice = "20426::Pressure unit";
inline constexpr const char* kTimeCaption = "20427::Time";
// Describes how the controls behave, including the click on the back pressure caption that chooses
// the unit. It has to be revised together with those controls.
inline constexpr const char* kFlowSettingsHelp =
    "20414::Enter the flow rate the pump under test is set to, the back pressure the analyser applies "
    "(click its caption to choose the pressure unit), the test time, the delay before the measurement "
    "starts, and the interrogation time dT: every dT the analyser reports one flow value. The trumpet "
    "curve is computed over the observation windows of the setting below.";
// The ranges 0.1 to 1000 ml/h and 0 to 999 seconds are written out here, while kFlowRateRange and
// kReverseDelayRange receive their bounds as arguments. New limits therefore need an edit of this
// text and its translations.
inline constexpr const char* kOcclusionSettingsHelp =
    "20413::Enter the flow rate the pump under test is set to (0.1 to 1000 ml/h). For a pump that "
    "reverses after an occlusion, tick Reversing pump and enter its reverse delay in whole seconds "
    "(0 to 999); the analyser is given both when the test starts.";

// Reports.
inline constexpr const char* kConfiguration = "20500::Configuration:";
// The report texts have identifiers of their own even where the default text equals a label above:
// "Test time:" is 20403 on the settings control and 20511 here. Changing one leaves the other as
// it is.
inline constexpr const char* kPumpFlowRate = "20501::Pump flow rate:";
inline constexpr const char* kReversingPumpDelay = "20502::Reversing pump delay:";
// Heads a column in the summary table of CResultOcclusion::PrintReport, together with kMean, kUnit
// and kMaxMeanValues. The column for the lowest value takes its heading from a reference written
// directly in that method.
inline constexpr const char* kMax = "20503::Max";
inline constexpr const char* kMean = "20504::Mean";
inline constexpr const char* kTestNumber = "20507::Test #";
inline constexpr const char* kActualValues = "20508::Actual values:";
inline constexpr const char* kMaxMeanValues = "20509::Max/mean values:";
inline constexpr const char* kUnit = "20510::Unit";
inline constexpr const char* kTestTime = "20511::Test time:";
inline constexpr const char* kDelayTime = "20512::Delay time:";
inline constexpr const char* kInterrogationTime = "20513::Interrogation time (dT):";
inline constexpr const char* kBackPressure = "20514::Back pressure:";

// Result views.
inline constexpr const char* kFlowVsTime = "20550::Flow vs Time";
// Names the view itself; kDisplayTrumpetCurve is the separate text for the action of showing it.
inline constexpr const char* kTrumpetCurve = "20570::Trumpet Curve";

}  // namespace dravo::MLanguageID
