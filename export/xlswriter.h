// The spreadsheet writer of the cell export (export kind 1): the export cell grid
// (cellwriter.h) as a workbook, .xlsx or .xls by the option's ToXlsxFormat. The grid is written
// into the workbook model (xlsbook.h) while it is swept; the model is saved when the document
// ends.
//
// Formats: each text control gets a format key when its report part begins (PrepareCell): its
// font and colour, the number format of its value (and one for whole numbers when the format's
// decimals are all optional, so 5 shows as «5», not «5.»), its border (the grid lines around it
// when it sits in a grid cell), alignment, wrap and fill. A cell that the page run drew with
// another font, colour, alignment or fill gets a copy of its control's key with those changed.
//
// Rows and sheets: every grid row is a sheet row; rows of another height than the part's
// content rows get a height of their own. A sheet ends and the next starts (named after the
// first with its number appended) after 60,001 grid rows in the .xls form, 1,048,576 in the
// .xlsx form, after NewSheetRows rows when set, and at the 1,024th page break of a sheet. Each
// pass of the export (the report, each subreport exported on sheets of its own) starts a sheet.
// A cell over several columns or rows is a merged range; empty spans inside detail-grid areas
// get blank cells with the grid's lines, and spans of coloured sections their fill.
//
// Failure rules: an .xls grid wider than 256 columns, or an .xlsx grid wider than 16,384, fails
// the export (CvxException, language text 26556); so does a format or cell the saver refuses.
// The cell pass reports it and keeps no workbook. One writer serves one export on one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "export/cellwriter.h"
#include "export/xlsbook.h"

namespace vexil {

class CVXDetailGrid;

class CvxE2XLSWriter : public CvxE2CellWriter {
public:
    CvxE2XLSWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output);
    ~CvxE2XLSWriter() override;

    intptr_t RegisterImage(const CvxImage& image) override;
    intptr_t RegisterImageData(const uint8_t* bytes, int32_t length, int32_t kind) override;
    bool TakesMetafiles() const override { return !xlsx_; }
    void EndDocument() override;
    void SetupScale() override;
    void ApplyOptions() override;
    void BeginReportPart(CpgReport& part) override;
    void PrepareCell(CpgControl& control) override;
    void BeginBox() override;
    void WriteEmptyCell() override;
    void EndRow() override;
    void BeginPage() override;
    void PageBreak() override;
    void WriteCell() override;
    bool BeginPages() override;
    void EndPages() override;

    CvxXlsBook& book() { return *book_; }
    // The sheet name a report title gives ("vexil" and the major version when nothing is left).
    static std::u16string SheetNameOfTitle(std::u16string_view title);

    struct ControlFormats {
        const CVXObject* control;
        int32_t format;
        int32_t integral;  // -1: none
    };

private:
    struct GridArea {
        int32_t firstColumn, columnEnd, firstRow, rowEnd;
        CVXDetailGrid* grid;
        bool group;
        const CVXObject* section;
    };
    void StartSheet(bool continuation);
    void NewSheet(const char* failure);
    int32_t AreaFillColor();
    const ControlFormats* FormatsOf(const CVXObject* object) const;
    int32_t CellFormat(const VXCELLRECORD& cell, const ControlFormats& entry, int32_t& integral);

    int32_t newSheetRows_ = 0;
    bool expandRowHeight_ = false;
    bool xlsx_ = true;
    int32_t sheetRow_ = 0;
    int32_t breaksOnSheet_ = 0;
    int32_t areaFill_ = -1;
    int32_t defaultRowHeight_ = 5612;
    int32_t pageHeaderHeight_ = 0, pageFooterHeight_ = 0;
    std::vector<GridArea> areas_;
    CvxXlsSheet* sheet_ = nullptr;
    std::vector<ControlFormats> controlFormats_;
    ControlFormats unprepared_{};
    bool formatsSorted_ = false;
    std::unique_ptr<CvxXlsBook> book_;
    std::unordered_map<const CVXObject*, int32_t> sectionFills_;
    std::map<std::tuple<const CVXObject*, bool, int32_t, int32_t>, int32_t> gridLineFormats_;
    CvxPageEngineImpl* partEngine_ = nullptr;
    CVXReport* sheetReport_ = nullptr;
    std::u16string sheetBaseName_;
};

std::unique_ptr<CvxE2CellWriter> MakeXLSWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output);

}  // namespace vexil
