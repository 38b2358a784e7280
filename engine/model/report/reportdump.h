// The cross-table dump of a report (see reportdump.cpp).
#pragma once

#include <string>

namespace vexil {

class CVXReport;

// While test dumps are switched on: the cross table's generated grid (the detail grid when there
// is none) as the detail grid of a copy of the report, written as the template
// "vexil7_crosstab.vxf" (plain JSON when asked) reading its rows from "vexil7_crosstab.txt"
// beside it. Into `folder` (created when missing), or with an empty one into the private
// test-data folder of the user's state (0700, files 0600). The copy's own connection and query
// are emptied and every other connection string loses its credentials. False when nothing is
// written; file errors are thrown.
bool DumpCrossTabReport(CVXReport& report, const std::u16string& folder, bool plainJson);

// Every connection string of the report and of its sub-reports (and of their charts) without its
// credentials: user names and passwords "******", other secrets removed (MaskCredentials).
void MaskReportConnections(CVXReport& report);

}  // namespace vexil
