// The helpers over a designer's scratch engine report: the report that only carries values for
// the clipboard and the undo snapshots. They touch only that report; its users reset it after
// each use (CVXReport::ResetToEmpty).
#pragma once

#include <cstdint>

namespace vexil {

class CVXControl;
class CVXControls;
class CVXDetailGrid;
class CVXFreeGrid;
class CVXReport;
class CVXSection;

// A report header appended to the scratch report.
CVXSection& AddScratchReportHeader(CVXReport& scratch);
// The controls of the first report header (one is added when there is none).
CVXControls& GetScratchControls(CVXReport& scratch);
// A control of the type added to the first report header; null for a type the engine does not
// know.
CVXControl* AddScratchControl(CVXReport& scratch, int32_t controlType);
// A free grid added to the first report header.
CVXFreeGrid& AddScratchFreeGrid(CVXReport& scratch);
// The first control of the first report header; null when there is none.
CVXControl* GetScratchFirstControl(CVXReport& scratch);
// The detail grid, inserted when missing.
CVXDetailGrid& EnsureScratchDetailGrid(CVXReport& scratch);
// The detail grid or null.
CVXDetailGrid* GetScratchDetailGrid(CVXReport& scratch);

}  // namespace vexil
