// The list report the page and cell benchmarks generate, built in code: 7 columns (two numeric
// with formats), a group every 20 rows with Count and Sum footers, the column title on every
// page, a page header, a "Page N of M" page footer and a grand total.
#pragma once

#include <cstdint>
#include <memory>

namespace vexil {
class CVXReport;
}

namespace benchlist {

// The report with `rows` rows in its detail grid's recordset.
std::unique_ptr<vexil::CVXReport> BuildListReport(int32_t rows);

}  // namespace benchlist
