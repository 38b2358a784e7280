// The row list of a report with generated data, as the vx-rowlist test program prints it: one
// UTF-8 JSON object per line for each row entry of the detail grid, in printing order, then one
// for the report's headers and footers.
//   {"kind":"content","record":R,"cells":{COLUMN:TEXT,...}}   (a free cell: {BOX:TEXT,...})
//   {"kind":"header"|"footer","group":NAME,"instance":N,"boxes":{BOX:TEXT,...}}
//   {"kind":"report","boxes":{BOX:TEXT,...}}
// TEXT is the display text of a cell or text box with the data positioned on the entry.
#pragma once

#include <string>

namespace vexil {
class CVXReport;
}

namespace rowlist {

// The lines of the report's row list, each ended by '\n'. The report's data must be generated
// (CVXReport::GenerateData); without a row layout only the report line is given.
std::string BuildRowList(vexil::CVXReport& report);

// Loads the template and the data text (a file path or web address), generates the data and
// builds the row list into `out`; the data is released again. False when a step failed (the
// engine has shown why).
bool RunRowList(const std::u16string& templatePath, const std::u16string& dataLocation,
                std::string& out);

}  // namespace rowlist
