// The cell pass of the table-like exports (spreadsheet, text, HTML, RTF, CSV): the writer of the
// export's kind is made through the writer factory, installed on the report's page engine, the
// pages are generated through the cell recorder, and the writer is given the generators of the
// runs (its report parts), the cell pages, and then, for a spreadsheet export, each subreport
// that goes to sheets of its own (a solo subreport marked ToNewExcelSheet), generated and
// written after the report through the same writer.
//
// The writer factory maps each export type to a maker: 1 spreadsheet, 2 text, 3 HTML, 4 RTF,
// 6 CSV (any other type is CSV's). The writers install their makers at module start-up; a type
// without one fails with a clear report. Makers may be replaced at any time (tests install a
// grid-dumping writer); a pass takes the maker installed when it starts.
//
// Failure rules: every failure is reported ("ExportToCell" for the writer and the pass,
// "CvxPageEngine::ExportToCell" for a failure while writing, "CvxPageEngine::ExportToCell for
// Solo SubReport" for a subreport, which is then skipped; a failed page run reports itself) and
// answered with false; after a failure the package holds nothing. The generators and cell pages
// of the pass are freed on every path; a preview's pages are left alone.
#pragma once

#include <cstdint>
#include <memory>

namespace marvane {
class CmvBinDataPackage;
}

namespace vexil {

class CVXE2CellOption;
class CVXReport;
class CvxE2CellWriter;
class CvxPageEngineImpl;

using CellWriterMaker = std::unique_ptr<CvxE2CellWriter> (*)(CVXE2CellOption& option,
                                                             marvane::CmvBinDataPackage& output);

// Installs the maker of an export type's writer (null removes it); the maker of type 6 serves
// every type other than 1 to 4. Returns the maker installed before.
CellWriterMaker SetCellWriterMaker(int32_t exportType, CellWriterMaker maker);
CellWriterMaker GetCellWriterMaker(int32_t exportType);

// The writer of the option's type over the package, prepared (options applied, scale set from
// the engine's cell unit, which is set to 2048 first). Throws CvxException naming the kind when
// it has no writer.
std::unique_ptr<CvxE2CellWriter> CreateCellWriter(CvxPageEngineImpl& engine,
                                                  CVXE2CellOption& option,
                                                  marvane::CmvBinDataPackage& output);

// Writes what the engine's last cell run left (its kept generators as report parts, its cell
// pages) and the separately exported subreports through the writer, between BeginDocument and
// EndDocument. True when the package then holds bytes; false after a reported failure, the
// package emptied.
bool WriteCellPages(CvxPageEngineImpl& engine, CvxE2CellWriter& writer,
                    marvane::CmvBinDataPackage& package);

// The whole cell export of the report into the package: the writer, the run, the writing, and
// the clean-up. The report's data must be prepared.
bool ExportToCell(CVXReport& report, CVXE2CellOption& option, marvane::CmvBinDataPackage& package);

}  // namespace vexil
