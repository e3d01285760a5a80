#pragma once

// Element and attribute names of the plug-in's stored configurations, limits and results. Stored
// documents depend on these texts: never change one.
namespace dravo::MXmlConstants {

// Configurations.
inline constexpr const char* kPlugInData = "PlugInData";
inline constexpr const char* kPlugIn = "PlugIn";  // attribute of kPlugInData
inline constexpr const char* kTestTime = "TestTime";
inline constexpr const char* kDelayTime = "DelayTime";
inline constexpr const char* kFlowRate = "FlowRate";
inline constexpr const char* kBackPressure = "BackPressure";
inline constexpr const char* kInterrogationTime = "InterrogationTime";
inline constexpr const char* kPressureUnit = "PressureUnit";
inline constexpr const char* kReversingPump = "ReversingPump";
inline constexpr const char* kReverseDelay = "ReverseDelay";
inline constexpr const char* kTestGuideSettings = "TestGuideSettings";
inline constexpr const char* kTCSettings = "TCSettings";

// Limits.
inline constexpr const char* kExpectedResult = "ExpectedResult";

// Results.
inline constexpr const char* kResultItem = "ResultItem";
inline constexpr const char* kMTI = "MTI";              // attribute of kResultItem
inline constexpr const char* kStarted = "Started";      // attribute of kResultItem: performed from
inline constexpr const char* kEnded = "Ended";          // attribute of kResultItem: performed until
inline constexpr const char* kPerformer = "Performer";  // attribute of kResultItem: who performed it
// The analyser's result lines as received: "Records" of "Record" elements (attribute "Received").
inline constexpr const char* kRecords = "Records";
inline constexpr const char* kRecord = "Record";
inline constexpr const char* kReceived = "Received";
inline constexpr const char* kStandard = "Standard";  // attribute of kResultItem: judged against
// Attributes of kResultItem: the analyser's channel and calibration when the test ran.
inline constexpr const char* kChannel = "Channel";
inline constexpr const char* kCalibrated = "Calibrated";
inline constexpr const char* kCalibrationDue = "CalibrationDue";
inline constexpr const char* kStatus = "Status";
inline constexpr const char* kComment = "Comment";

// Measurements.
inline constexpr const char* kMeasurement = "Measurement";
inline constexpr const char* kKey = "Key";  // attribute of kMeasurement
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kValue = "Value";
inline constexpr const char* kMaxValue = "MaxValue";
inline constexpr const char* kAverageValue = "AverageValue";
inline constexpr const char* kValueFormat = "ValueFormat";
inline constexpr const char* kUnit = "Unit";
inline constexpr const char* kPresetValue = "PresetValue";

// Flow samples.
inline constexpr const char* kWaveformData = "WaveformData";

// Performed occlusion tests.
inline constexpr const char* kResultArchive = "ResultArchive";
inline constexpr const char* kTestResult = "TestResult";
inline constexpr const char* kTestNO = "TestNO";  // attribute of kTestResult

// Test elements.
inline constexpr const char* kTestElement = "TestElement";

}  // namespace dravo::MXmlConstants
