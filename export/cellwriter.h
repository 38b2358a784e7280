// The export cell grid and the base of the table-like writers (text, CSV, HTML, RTF and
// spreadsheet). A cell export generates the report's pages through the cell recorder
// (engine/pages/cellgraphics.h), which leaves per page a list of free-floating cell records:
// texts, numbers, pictures and the boxes of section backgrounds. CvxE2CellWriter turns them into
// a grid and sweeps it; a derived writer implements the sweep's operations to write its format.
//
// The grid. The left and right edges of all cells over all pages are the column boundaries; the
// top and bottom edges of the cells of one page are that page's row boundaries. Each boundary
// (CExportRowInfo) has a position, a count of the cell edges on it and a kind: fixed or free.
// Column boundaries are fixed when a cell is the sole control filling a grid cell (its record
// type carries 1000); row boundaries are fixed when a box first made them. Neighbouring
// boundaries that lie close merge, left to right, the survivor compared with the next:
//   - rows: two fixed ones at most 1024 apart, else any two at most the row tolerance apart;
//   - columns: at most the column tolerance apart, but never two fixed ones 2048 or more apart;
//     with ColumnAsDetailGrid every free column boundary folds into the nearer fixed one (the
//     one before on a tie) and fixed ones all stay (nothing merges with fewer than two fixed);
//   - the survivor is the earlier one when it is fixed, or when the later is free and the
//     earlier has at least its count; otherwise the later; it adds the other's count.
// The tolerances come from the page engine's cell unit U (2048): columns 2U, rows 3U/2. A
// picture cell without width is made U + 2048 wide. Without any cell the columns are the left
// margin and the paper width less the right margin of the first page setting. Column and row
// positions are normalised (the first is 0). Each cell spans [left, right) columns and
// [top, bottom) rows of the merged boundaries; the cells of a page are sorted by top row, left
// column and record type (a box before the text of its place).
//
// The sweep, per page, row by row (the operations take no arguments: a writer reads the
// cursor, the current cell and the current box):
//   BeginPage; per cell: the rows above it are closed (empty runs to the last column, then
//   BeginRow when the row has not begun, and EndRow); empty runs up to its column; a box becomes
//   the current box (BeginBox) until a row at or below its bottom begins; any other cell is
//   written (BeginRow once per row, WriteCell) over its span, which covers its columns in the
//   rows it spans; after the last cell the row is closed and the remaining rows are written as
//   empty rows; between pages, with ExportPageBreak, PageBreak; after the last page EndPages.
//   An empty run is one WriteEmptyCell over a run of columns not covered by a cell from a row
//   above; under a box of a column title or content section every fixed column boundary cuts
//   the runs, so that each grid column gets its own empty cell. With SupressEmptyLines a row
//   with nothing written and no column covered from above is left out (no BeginRow or EndRow).
// Overlapping controls would give a cell whose span starts inside a cell already written in its
// row or in a column a taller cell above still covers: such a span is cut to the free columns
// that follow, and a cell left with none (hidden under the other) is dropped; the export notes
// it once in the log.
//
// Report parts: the generators of the export's runs (the report's and its subreports'), handed
// to the writer before the document begins (AddReportPart); HTML, RTF and spreadsheet writers
// prepare their formats there (BeginReportPart, ForEachControl, PrepareCell).
//
// The life of a writer (export/cellexport.h drives it): its maker makes it over the export's
// option object and the package that receives the output; Prepare (ApplyOptions, SetupScale);
// the report is generated through the cell recorder, which reads the writer's flags, font table
// and options and hands it the pictures (RegisterImage*); AddReportPart for each run's
// generator; BeginDocument; WriteAllPages with the report's cell pages, and for a spreadsheet
// export once more for each subreport on sheets of its own (currentEngine() then names the
// subreport's engine, and its report parts come before its pages); EndDocument, which leaves
// the document in output(); the writer is deleted. The cell records a writer is shown
// (currentCell, currentBox) are valid until WriteAllPages returns; the font table and what the
// writer's own RegisterImage* handed out live as long as the writer.
//
// Failure rules: invalid cell records end the export by CvxException (the record reader's
// text); allocation failures by exception. The grid lives only during WriteAllPages and is freed
// on every path. One writer serves one export on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/cellsink.h"
#include "engine/pages/metafile.h"

namespace marvane {
class CmvBinDataPackage;
}

namespace vexil {

// What the cell writers read of a cell: picture resolution, the image kit's picture types of
// pictures kept as their own bytes, and the bits of a text alignment code.
inline constexpr int32_t kPictureDpi = 96;
inline constexpr int32_t kTypeJpeg = 3;
inline constexpr int32_t kTypePng = 4;
inline constexpr uint8_t kAlignLeft = 0x01;
inline constexpr uint8_t kAlignRight = 0x04;
inline constexpr uint8_t kAlignTop = 0x10;
inline constexpr uint8_t kAlignMiddle = 0x20;

class CVXDetailGrid;
class CVXE2CellOption;
class CVXFreeGrid;
class CVXObject;
class CVXPen;
class CvxImage;
class CpgControl;
class CpgReport;
class CvxPageEngineImpl;

// The lines a grid draws between its cells: column and row lines that show (shown, pen width
// above 0) and their pens.
struct CellGridLines {
    bool found = false;
    bool columns = false, rows = false;
    const CVXPen* columnPen = nullptr;
    const CVXPen* rowPen = nullptr;
};
CellGridLines GridLinesOf(const CVXDetailGrid& grid);
CellGridLines GridLinesOf(const CVXFreeGrid& grid);

// A drawn picture (a graphic control's image) as JPEG (transparent parts laid on white) or PNG
// file bytes at the cell writers' resolution; false when the encoder refuses it.
bool EncodeCellPicture(const CvxImage& image, bool png, std::vector<uint8_t>& out);
// The same from an image's pixels as ImagePixelsArgb(image, true) gives them.
bool EncodeCellPixels(const std::vector<uint32_t>& argb, int32_t width, int32_t height,
                      bool alpha, bool png, std::vector<uint8_t>& out);

// One boundary of the grid (column or row): its position, how many cell edges fell on it
// (summed over merges) and its kind.
struct CExportRowInfo {
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kFixed = 1;
    int32_t position = 0;
    int32_t count = 0;
    int32_t kind = kFree;
    bool operator==(const CExportRowInfo&) const = default;
};

// A cell record of a cell page, read in place (its layout is in metarecord.h). A null record
// reads as nothing (Type 0).
class VXCELLRECORD {
public:
    VXCELLRECORD() = default;
    explicit VXCELLRECORD(const uint8_t* record) : data_(record) {}
    explicit operator bool() const { return data_ != nullptr; }
    const uint8_t* data() const { return data_; }

    // 210 box, 213 text, 214 number, 215 picture (the sole-fill offset taken off).
    int32_t Type() const;
    // Recorded for the sole control filling a grid cell.
    bool IsFixed() const { return data_ && Int(0) > kRecCellFixedOffset; }
    RECT Rect() const { return RECT{Int(8), Int(12), Int(16), Int(20)}; }
    // The report object behind the cell: a control or cell, a box's section template.
    CVXObject* Object() const;
    uint32_t FillColor() const { return static_cast<uint32_t>(Int(kCellFillColorOffset)); }
    uint32_t TextColor() const { return static_cast<uint32_t>(Int(kCellTextColorOffset)); }
    // Text, number and picture cells: the index in the writer's font table (-1: none), the
    // alignment (17 for a turned text) and the flags (kCellFlag*).
    int32_t FontIndex() const { return IsBox() ? -1 : Int(kCellFontOffset); }
    uint8_t Alignment() const { return IsBox() ? 0 : data_[kCellAlignOffset]; }
    uint8_t Flags() const { return IsBox() ? 0 : data_[kCellFlagsOffset]; }
    // 213 the text, 214 the control's display text; empty for the others. Valid while the
    // page lives.
    std::u16string_view Text() const;
    // 214: the value.
    double Value() const;
    // 215: the reference its writer's RegisterImage or RegisterImageData gave (0: none).
    intptr_t ImageRef() const;

private:
    bool IsBox() const { return Type() == kRecCellBox; }
    int32_t Int(int32_t at) const;
    const uint8_t* data_ = nullptr;
};

class CvxE2CellWriter : public CvxCellSink {
public:
    // The derived writers pass their kind flags: text and CSV (false, false, false), HTML
    // (false, true, false), spreadsheet (true, true, false), RTF (false, true, true).
    CvxE2CellWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output, bool typedNumbers,
                    bool pictureCells, bool measureOverflow);
    ~CvxE2CellWriter() override;

    // ApplyOptions, then SetupScale (the page engine's cell unit must be set).
    void Prepare();
    // Whether the option's export type is 1 (spreadsheet).
    bool IsSpreadsheetExport() const override;

    // ---- The operations a writer implements (the base does nothing unless said)
    virtual void BeginDocument() {}
    virtual void EndDocument() = 0;
    // Column tolerance 2U, row tolerance 3U/2 from the current engine's cell unit U.
    virtual void SetupScale();
    // Copies the option flags of the option object.
    virtual void ApplyOptions();
    virtual void BeginReportPart(CpgReport& part) {}
    virtual void PrepareCell(CpgControl& control) {}
    virtual void BeginBox() {}
    virtual void WriteEmptyCell() {}
    virtual void BeginRow() {}
    virtual void EndRow() {}
    virtual void BeginPage() {}
    virtual void PageBreak() {}
    virtual void WriteCell() {}
    // False: nothing is written.
    virtual bool BeginPages() { return true; }
    virtual void EndPages() {}

    // ---- Driving (the cell pass)
    // Hands the generator of one run to the writer. While it runs the part's engine answers the
    // part as its generator; BeginReportPart is called for a part whose report has a detail
    // grid with data, else only for the first part of its report.
    void AddReportPart(CpgReport& part);
    // PrepareCell for every control of every section of the part; a free grid's controls are
    // those of its cells.
    void ForEachControl(CpgReport& part);
    // Builds the grid of the pages and sweeps it; the grid is freed afterwards.
    void WriteAllPages(const PageMetafile& pages);
    void ClearGrid();

    // ---- What a writer reads
    CVXE2CellOption& option() const { return option_; }
    marvane::CmvBinDataPackage& output() const { return output_; }
    // The first page setting of the cell pages (paper size and margins).
    const MetafilePageInfo& pageSetting() const { return pageSetting_; }
    void SetPageSetting(const MetafilePageInfo& info) { pageSetting_ = info; }
    // The engine being exported: the report's, or a separately exported subreport's.
    CvxPageEngineImpl* currentEngine() const { return currentEngine_; }
    void SetCurrentEngine(CvxPageEngineImpl* engine) { currentEngine_ = engine; }
    int32_t columnTolerance() const { return columnTolerance_; }
    int32_t rowTolerance() const { return rowTolerance_; }
    void SetTolerances(int32_t columns, int32_t rows) {
        columnTolerance_ = columns;
        rowTolerance_ = rows;
    }
    // The reports whose parts began (BeginReportPart).
    const std::vector<CVXReport*>& reportParts() const { return reportParts_; }

    // The sweep's cursor: the span [currentColumn, endColumn) x [currentRow, rowAfterCell) of
    // the cell or empty run being written, the page, the current cell and box (null when none).
    int32_t currentColumn() const { return currentColumn_; }
    int32_t endColumn() const { return endColumn_; }
    int32_t currentRow() const { return currentRow_; }
    int32_t rowAfterCell() const { return rowAfterCell_; }
    int32_t currentPageIndex() const { return pageIndex_; }
    VXCELLRECORD currentCell() const { return currentCell_; }
    VXCELLRECORD currentBox() const { return currentBox_; }
    // The column span of the current box.
    int32_t boxFirstColumn() const { return boxLeft_; }
    int32_t boxEndColumn() const { return boxRight_; }
    // The row span of the current box: [boxFirstRow, boxEndRow).
    int32_t boxFirstRow() const { return boxTop_; }
    int32_t boxEndRow() const { return boxBottom_; }
    // The merged boundaries (normalised positions): all columns, the rows of the current page;
    // the pages of the grid.
    const std::vector<CExportRowInfo>& columns() const { return columns_; }
    const std::vector<CExportRowInfo>& rows() const;
    int32_t gridPageCount() const { return pageCount_; }
    // Cells dropped or cut because they overlapped others (over the export).
    int32_t overlapCount() const { return overlaps_; }

    // Merges the columns of the pages (WriteAllPages does it first); kept until ClearGrid. The
    // rows and cells of a page are built when the sweep comes to it.
    void BuildCellGrid(const PageMetafile& pages);

private:
    // One cell of a page's grid: its record, record type without the fixed offset and its
    // span in boundary indexes.
    struct GridCell {
        const uint8_t* record = nullptr;
        int32_t type = 0;
        int32_t left = 0, right = 0, top = 0, bottom = 0;
    };
    struct PageGrid {
        std::vector<CExportRowInfo> rows;
        std::vector<GridCell> cells;
    };
    template <typename Visit>
    void ForEachPageCell(int32_t index, Visit&& visit) const;
    // The rows and cells of page `index` (the page's grid replaces the one built before).
    void BuildPageGrid(int32_t index);
    void Sweep();
    void SweepPage(int32_t index);
    // Closes the row at the row counter (the cell that closes it is a box or not) and starts
    // the next one.
    void CloseRow(bool beforeBox);
    // Empty runs from the current column up to column `end`.
    void EmptyRunsTo(int32_t end);
    bool RowCoveredFromAbove() const;
    bool CutsAtFixedColumns() const;
    void StartRow();
    void NoteOverlap();

    CVXE2CellOption& option_;
    marvane::CmvBinDataPackage& output_;
    // Sweep cursor.
    int32_t currentColumn_ = 0, endColumn_ = 0, currentRow_ = 0, rowAfterCell_ = 1;
    int32_t columnTolerance_ = 4096, rowTolerance_ = 3072;
    bool rowBegun_ = false;
    int32_t pageIndex_ = 0;
    int32_t rowCounter_ = 0;
    MetafilePageInfo pageSetting_;
    std::vector<CExportRowInfo> columns_;
    std::vector<int32_t> coverage_;
    VXCELLRECORD currentCell_, currentBox_;
    int32_t boxLeft_ = 0, boxRight_ = 0, boxTop_ = 0, boxBottom_ = 0;
    // The grid: the pages' metafile, the raw column boundaries with the merged column each
    // falls in, and the one page built (builtPage_, -1 when none).
    const PageMetafile* metafile_ = nullptr;
    int32_t pageCount_ = 0;
    std::vector<CExportRowInfo> rawColumns_;
    std::vector<int32_t> columnMap_;
    PageGrid page_;
    int32_t builtPage_ = -1;
    std::vector<CVXReport*> reportParts_;
    CvxPageEngineImpl* currentEngine_ = nullptr;
    int32_t overlaps_ = 0;
};

}  // namespace vexil
