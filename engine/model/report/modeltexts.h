// Language texts that several parts of the report model report.
#pragma once

namespace vexil {

// The template's data cannot be decoded: damaged, or of a version this program cannot read.
inline constexpr int kTextNotDecodable = 26011;
// The data format does not meet the requirements.
inline constexpr int kTextBadDataFormat = 26502;
// No file name was given.
inline constexpr int kTextNoFileName = 26510;
// The report is running and cannot load template data again.
inline constexpr int kTextReportRunning = 26542;
// The offer, after an error, to save the report's data for its developers.
inline constexpr int kTextOfferToSave = 26547;

}  // namespace vexil
