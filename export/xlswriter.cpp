// The spreadsheet writer of the cell export.
#include "export/xlswriter.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/package.h"
#include "core/strings.h"
#include "core/version.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/values/units.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/gridgen.h"
#include "engine/pages/metarecord.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagetree.h"
#include "render/graphics/image.h"
#include "render/graphics/wmf.h"
#include "render/text/measure.h"
#include "vexil/enums.h"

namespace vexil {

namespace {
namespace xlswriter_detail {

constexpr int32_t kWmfType = 10;
constexpr int32_t kUnitsPerInch = 256 * 96;

bool IsTextControl(int32_t type) {
    switch (type) {
        case vxctStaticBox: case vxctSystemVarBox: case vxctFieldBox: case vxctSummaryBox:
        case vxctMemoBox:
            return true;
        default:
            return false;
    }
}

// The search starts at the object itself, so a grid finds itself. Null gives null, which lets
// callers pass a parent without testing it.
CVXDetailGrid* DetailGridAbove(CVXObject* object) {
    for (CVXObject* o = object; o; o = o->GetParentObject())
        if (o->GetTypeCode() == kObjectDetailGrid) return static_cast<CVXDetailGrid*>(o);
    return nullptr;
}

bool IsGroupSectionType(int32_t type) { return type == vxstGroupHeader || type == vxstGroupFooter; }

// The detail grid a section box draws the lines of (title and content sections; group headers
// and footers that print the grid border), and whether the section is a group's.
CVXDetailGrid* AreaGridOf(CVXObject* object, bool& group) {
    // Set first, so that the early returns leave it defined. A null object fails the cast below
    // and gives null.
    group = false;
    auto* section = dynamic_cast<CVXSection*>(object);
    if (!section) return nullptr;
    const int32_t type = section->GetSectionType();
    if (IsGroupSectionType(type)) {
        auto* g = dynamic_cast<CVXGroupSection*>(section);
        if (!g || !g->PrintGridBorder) return nullptr;
        group = true;
    } else if (type != vxstColumnTitle && type != vxstColumnContent) {
        return nullptr;
    }
    return DetailGridAbove(section->GetParentObject());
}

bool IsGridSection(const CVXObject* object) {
    auto* section = dynamic_cast<const CVXSection*>(object);
    if (!section) return false;
    const int32_t type = section->GetSectionType();
    return type == vxstColumnTitle || type == vxstColumnContent;
}

// Finds the grid whose lines surround a control; an empty result leaves PrepareCell with the
// control's own border. Of nested free grids the nearest counts. A group section passes on its
// detail grid's lines under the same condition as in AreaGridOf, so controls and the empty spans
// beside them agree.
CellGridLines ContainerLinesOf(CVXControl& control) {
    switch (control.GetContainerKind()) {
        case kContainerSection:
        case kContainerFloating:
            return {};
        case kContainerFreeGridCell:
            for (CVXObject* o = control.GetParentObject(); o; o = o->GetParentObject())
                if (auto* free = dynamic_cast<CVXFreeGrid*>(o)) return GridLinesOf(*free);
            return {};
        case kContainerGroupSection: {
            CVXObject* owner = control.GetParentObject();
            auto* group = dynamic_cast<CVXGroupSection*>(owner);
            if (!group || !group->PrintGridBorder) return {};
            CVXDetailGrid* grid = DetailGridAbove(owner);
            return grid ? GridLinesOf(*grid) : CellGridLines{};
        }
        default: {
            CVXDetailGrid* grid = DetailGridAbove(control.GetParentObject());
            return grid ? GridLinesOf(*grid) : CellGridLines{};
        }
    }
}

std::u16string ColumnLimitText(int32_t limit) {
    std::u16string text = marvane::GetLangText(26556);
    // The message is expected to name the limit of 256. For the wider form that number is
    // exchanged, and a text without it gets the limit appended.
    if (limit == kXlsColumnsOfXls) return text;
    const size_t at = text.find(u"256");
    if (at != std::u16string::npos) return text.replace(at, 3, u"16384");
    return text + u" (16384)";
}

}  // namespace xlswriter_detail
}  // namespace

using namespace xlswriter_detail;

CvxE2XLSWriter::CvxE2XLSWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output)
    : CvxE2CellWriter(option, output, true, true, false) {}

CvxE2XLSWriter::~CvxE2XLSWriter() = default;

std::u16string CvxE2XLSWriter::SheetNameOfTitle(std::u16string_view title) {
    std::u16string name = CleanSheetName(title);
    // An empty title arrives here, and so does one made up of characters that CleanSheetName
    // removes. The product's major version then completes a fixed name.
    if (name.empty()) {
        int major = 0, minor = 0;
        marvane::GetProductVersionNumbers(major, minor);
        name = u"vexil" + marvane::IntToString(major);
    }
    return name;
}

// ---- Pictures

intptr_t CvxE2XLSWriter::RegisterImage(const CvxImage& image) {
    std::vector<uint8_t> jpeg;
    // 0 tells the caller that there is no picture: book_ does not exist before ApplyOptions, and
    // the encoding may fail. WriteCell accepts references above 0 and takes one off to get the
    // index.
    if (!book_ || !EncodeCellPicture(image, false, jpeg)) return 0;
    return book_->RegisterPicture(std::move(jpeg), 5, true, image.GetWidth(), image.GetHeight());
}

intptr_t CvxE2XLSWriter::RegisterImageData(const uint8_t* bytes, int32_t length, int32_t kind) {
    if (!book_ || !bytes || length <= 0) return 0;
    const int32_t type = DetectPictureType(bytes, size_t(length));
    if (type == kTypeJpeg || type == kTypePng) {
        CvxImage image;
        // Decoding proves the picture readable and gives its pixel size. What is stored are the
        // original bytes, so nothing is compressed a second time.
        if (!image.Decode(bytes, size_t(length))) return 0;
        return book_->RegisterPicture(std::vector<uint8_t>(bytes, bytes + length),
                                      type == kTypeJpeg ? 5 : 6, false, image.GetWidth(),
                                      image.GetHeight());
    }
    // Metafiles come only to the binary form (TakesMetafiles), which keeps them as they are.
    if (xlsx_ || (type != kWmfType && kind != kWmfType)) return 0;
    std::unique_ptr<CvxWmfImage> wmf = CvxWmfImage::Decode(bytes, size_t(length));
    if (!wmf) return 0;
    return book_->RegisterPicture(std::vector<uint8_t>(bytes, bytes + length), 2, false,
                                  wmf->GetWidth(), wmf->GetHeight());
}

// ---- Options and parts

void CvxE2XLSWriter::SetupScale() {
    const int32_t unit = currentEngine() ? currentEngine()->GetCellUnit() : 2048;
    CVXE2XLSOption* xls = option().GetAsE2XLSOption();
    // Without spreadsheet options and an engine the tolerances are 2 * 2048 = 4096 for columns and
    // 2048 for rows. PrepareCell uses them to judge whether a control touches the edge of its grid
    // cell.
    const int32_t columns = xls ? xls->MinColumnWidth : 2;
    const int32_t rows = xls ? xls->MinRowHeight : 1;
    SetTolerances(columns * unit, rows * unit);
    // 0 sets no limit by option; EndRow still keeps to the row limit of the form.
    newSheetRows_ = xls ? xls->NewSheetRows : 0;
}

void CvxE2XLSWriter::ApplyOptions() {
    CvxE2CellWriter::ApplyOptions();
    CVXE2XLSOption* xls = option().GetAsE2XLSOption();
    expandRowHeight_ = xls && xls->ExpandRowHeight;
    // Settled before the book is made, because the book forms its colour codes by it. Without
    // spreadsheet options the .xlsx form is taken.
    xlsx_ = !xls || xls->ToXlsxFormat;
    book_ = std::make_unique<CvxXlsBook>(xlsx_);
}

void CvxE2XLSWriter::BeginReportPart(CpgReport& part) {
    if (&part.engine() != partEngine_) {
        // The first part of an engine's pass: the report's, or a subreport's on its own sheets.
        const bool first = partEngine_ == nullptr;
        partEngine_ = &part.engine();
        // These lookups go by pointers to the previous engine's controls and sections, so they
        // start anew. The formats in the book remain, since cells already written refer to them by
        // index.
        controlFormats_.clear();
        formatsSorted_ = false;
        sectionFills_.clear();
        defaultRowHeight_ = 5612;
        if (part.detailGrid) {
            const int32_t h = part.detailGrid->content.GetHeight();
            // A content height outside this range leaves the default of 5612 in force.
            if (h >= 1 && h <= 25600) defaultRowHeight_ = h;
        }
        // Later engines keep the first one's heights, so StartSheet works out the margins of their
        // sheets with the same bands.
        if (first) {
            pageHeaderHeight_ = part.GetPageHeaderHeight();
            pageFooterHeight_ = part.GetPageFooterHeight();
        }
        if (const marvane::CmvFont* font = marvane::GetDefaultFont()) {
            // Set before the controls are visited, because PrepareCell uses the face of entry 0
            // for a control without a font.
            book_->SetDefaultFont(CellFontEntryOf(*font));
            int32_t widest = 0;
            // Digits can differ in width, so the widest counts. Widths come in 256ths of a pixel;
            // if none is above 0, the book keeps its 7.0.
            for (char32_t c = U'0'; c <= U'9'; ++c)
                widest = std::max(widest, MeasureSingleLineText(uint32_t(c),
                                                                const_cast<marvane::CmvFont*>(font))
                                              .width);
            if (widest > 0) book_->maxDigitWidth = double(widest) / 256;
        }
    }
    part.ForEachSection(
        [&](CpgSection& section) {
            CVXSection* t = section.sectionTemplate();
            // The sections skipped here get the fill and lines of their empty spans from the grid
            // areas, and white needs no cell. For the others the fill format is made now, and
            // WriteEmptyCell finds it by the section.
            if (!t || IsGridSection(t)) return;
            if (IsGroupSectionType(t->GetSectionType())) {
                auto* g = dynamic_cast<CVXGroupSection*>(t);
                if (g && g->PrintGridBorder) return;
            }
            if ((t->BackColor & 0xFFFFFF) == 0xFFFFFF) return;
            CvxXlsFormatKey key;
            key.SetFill(book_->ColorIndex(t->BackColor));
            sectionFills_[t] = book_->FindOrAddFormat(key);
        },
        GetSectionFlags(part.report()));
    ForEachControl(part);
}

// Works out the look of a control once, from its own settings. CellFormat later starts from this
// format and changes what a single cell shows differently. A control that is no text box gets
// neither a font nor a number format.
void CvxE2XLSWriter::PrepareCell(CpgControl& page) {
    CVXControl& control = page.control();
    CvxXlsFormatKey key;
    std::u16string integralCode;
    const bool text = IsTextControl(control.GetControlType());
    auto* box = text ? dynamic_cast<CVXTextBox*>(&control) : nullptr;
    if (box) {
        marvane::CmvFont* font = control.Font.GetEffectiveFont();
        key.font = font ? book_->FindOrAddFont(CellFontEntryOf(*font), control.ForeColor)
                        : book_->FindOrAddFontEntry(
                              CvxXlsFontEntry{book_->fonts()[0].font,
                                              book_->ColorIndex(control.ForeColor)});
        const std::u16string code = box->GetValueText();
        if (!code.empty()) {
            key.numFormat = book_->FindOrAddNumFormat(code);
            integralCode = IntegralNumberFormat(code);
        }
    }
    // Borders: the control's own, or the lines of the grid cell it sits in.
    int32_t sides = control.Border.Styles & 15;
    double width = control.Border.Pen.Width;
    uint32_t sideColor = control.Border.Pen.Color, edgeColor = control.Border.Pen.Color;
    const CellGridLines lines = ContainerLinesOf(control);
    if (lines.columns || lines.rows) {
        if (control.Dock == 5) {
            // With Dock at 5 the rectangles are not compared and the control takes the lines on
            // both sides of each direction. One width serves the four sides, so the wider pen sets
            // it.
            width = std::max(lines.columns ? lines.columnPen->Width : 0.0,
                             lines.rows ? lines.rowPen->Width : 0.0);
            if (lines.columns) {
                sides |= 1 | 4;
                sideColor = lines.columnPen->Color;
            }
            if (lines.rows) {
                sides |= 2 | 8;
                edgeColor = lines.rowPen->Color;
            }
        } else if (!(width > 0 && sides == 15)) {
            const RECT& cell = page.cell().rect;
            const RECT& r = page.rect;
            if (lines.columns) {
                sideColor = lines.columnPen->Color;
                width = lines.columnPen->Width;
                if (r.left - cell.left <= columnTolerance()) sides |= 1;
                if (cell.right - r.right <= columnTolerance()) sides |= 4;
            }
            if (lines.rows) {
                edgeColor = lines.rowPen->Color;
                width = lines.rowPen->Width;
                if (r.top - cell.top <= rowTolerance()) sides |= 2;
                if (cell.bottom - r.bottom <= rowTolerance()) sides |= 8;
            }
        }
    }
    if (width > 0 && sides) {
        const int32_t style = BorderStyleForPen(width, control.Border.Pen.Style);
        if (sides & 1) key.leftStyle = style;
        if (sides & 2) key.topStyle = style;
        if (sides & 4) key.rightStyle = style;
        if (sides & 8) key.bottomStyle = style;
    }
    key.leftColor = key.rightColor = book_->ColorIndex(sideColor);
    key.topColor = key.bottomColor = book_->ColorIndex(edgeColor);
    if (box) {
        const int32_t align = box->TextFormat.GetTextAlign();
        key.alignH = XlsAlignH(align);
        key.alignV = XlsAlignV(align);
        // Text with HTML tags wraps even when word wrap is off.
        key.wrap = box->TextFormat.GetWordWrap() || box->TextFormat.GetHtmlTags();
    } else {
        key.alignH = 1;
        key.alignV = 1;
        key.wrap = true;
    }
    const uint32_t back = control.GetEffectiveBackColor() & 0xFFFFFF;
    // White is taken as no fill. CellFormat reads a cell's fill the same way; otherwise plain
    // white cells would seem to differ from their control and need formats of their own.
    key.SetFill(back == 0xFFFFFF ? kXlsNoColor : book_->ColorIndex(back));
    ControlFormats entry{&control, book_->FindOrAddFormat(key), -1};
    // A twin that differs in the number format alone. With #,##0.## a spreadsheet shows 5 with a
    // point and nothing after it; WriteCell switches such values to the twin with #,##0.
    if (!integralCode.empty()) {
        CvxXlsFormatKey whole = key;
        whole.numFormat = book_->FindOrAddNumFormat(integralCode);
        entry.integral = book_->FindOrAddFormat(whole);
    }
    controlFormats_.push_back(entry);
    // The new entry sits at the end, out of order. StartSheet sorts the list again, which has to
    // happen before FormatsOf searches it.
    formatsSorted_ = false;
}

// ---- Sheets

bool CvxE2XLSWriter::BeginPages() {
    StartSheet(false);
    return true;
}

void CvxE2XLSWriter::StartSheet(bool continuation) {
    // columns() holds the edges, so n + 1 entries make n columns. The limit is checked before
    // AddSheet, so a grid that is too wide leaves no empty sheet in the book.
    const auto gridColumns = static_cast<int32_t>(columns().size()) - 1;
    const int32_t limit = xlsx_ ? kXlsColumnsOfXlsx : kXlsColumnsOfXls;
    if (gridColumns > limit) throw marvane::CvxException(ColumnLimitText(limit));
    sheetRow_ = 0;
    breaksOnSheet_ = 0;
    areaFill_ = -1;
    CvxXlsSheet& sheet = book_->AddSheet();
    sheet_ = &sheet;
    // FormatsOf does a binary search by address, so the list has to be in address order. The flag
    // spares continuation sheets the sort when no control was added.
    if (!formatsSorted_) {
        std::sort(controlFormats_.begin(), controlFormats_.end(),
                  [](const ControlFormats& a, const ControlFormats& b) {
                      return a.control < b.control;
                  });
        formatsSorted_ = true;
    }
    CVXReport* report = currentEngine() ? currentEngine()->GetOwner() : nullptr;
    if (!continuation) {
        sheetBaseName_ = SheetNameOfTitle(report ? std::u16string_view(report->Title) : u"");
        sheet.name = sheetBaseName_;
    } else {
        // The count includes the sheet just added, so after Sales comes Sales2. The suffix goes on
        // the stored base, not on the last name, so the third sheet is Sales3 and not Sales23.
        // Equal names from different reports are left to RenameDuplicateSheets.
        sheet.name = SheetNameWithSuffix(
            sheetBaseName_, marvane::IntToString(int(book_->sheets().size())));
    }
    for (int32_t c = 0; c < gridColumns; ++c)
        sheet.columnWidths.push_back(columns()[size_t(c) + 1].position -
                                     columns()[size_t(c)].position);
    // With expanded rows 5612 becomes 7015. EndRow stretches the recorded heights by the same five
    // quarters, so rows keep their proportions.
    sheet.defaultRowHeight = expandRowHeight_ ? defaultRowHeight_ * 5 / 4 : defaultRowHeight_;

    // Margins in inches: the option's when set, else the page's.
    CVXE2XLSOption* xls = option().GetAsE2XLSOption();
    const int32_t unit = report ? report->Unit : 1;
    auto inches = [&](double v) { return ConvertLengthUnit(v, unit, 2); };
    const MetafilePageInfo& page = pageSetting();
    auto fallback = [&](int32_t margin, int32_t band) {
        // What the band leaves of the margin, in inches: (49152 - 24576) / 24576 is 1. A band
        // larger than the margin gives 0. With expanded rows the rest is halved and held to half a
        // centimetre, so 1 inch becomes 0.5 and then 0.197.
        double v = double(margin - band) / kUnitsPerInch;
        if (v <= 0) v = 0;
        if (expandRowHeight_) {
            v /= 2;
            if (v * 2.54 > 0.5) v = 0.19685039370078738;
        }
        return v;
    };
    sheet.leftMargin = xls && xls->PageLeftMargin > 0 ? inches(xls->PageLeftMargin)
                                                      : double(page.leftMargin) / kUnitsPerInch;
    // Unlike the left margin this one does not fall back on the page's: without options, or with a
    // negative value, it is 0.
    sheet.rightMargin = xls ? std::max(0.0, inches(xls->PageRightMargin)) : 0.0;
    if (xls && xls->PageTopMargin > 0)
        sheet.topMargin = inches(xls->PageTopMargin);
    else
        sheet.topMargin = fallback(page.topMargin,
                                   options().exportPageHeaderFooter ? pageHeaderHeight_ : 0);
    // A margin set in the options wins. Otherwise exported page breaks bring it down to 0, and
    // without them it is what the page footer leaves of the page's margin.
    if (xls && xls->PageBottomMargin > 0)
        sheet.bottomMargin = inches(xls->PageBottomMargin);
    else if (options().exportPageBreak)
        sheet.bottomMargin = 0;
    else
        sheet.bottomMargin = fallback(page.bottomMargin, pageFooterHeight_);
    sheet.paper = page.paperSize;
    // Orientation codes other than 2 count as portrait.
    sheet.portrait = page.orientation != 2;
}

void CvxE2XLSWriter::NewSheet(const char* failure) {
    // The old sheet is closed and its areas are dropped before the next one starts. A grid box
    // that runs on past this point has no area on the new sheet until BeginBox is called again.
    EndPages();
    BeginPage();
    try {
        StartSheet(true);
    } catch (const marvane::CvxException&) {
        // The reason StartSheet gave is replaced by the caller's text, which tells why another
        // sheet was needed.
        throw marvane::CvxException(failure);
    }
}

void CvxE2XLSWriter::EndPages() {
    // The book owns the sheet, so the pointer is simply let go. While it is null, PageBreak,
    // EndRow, WriteEmptyCell and WriteCell return at once, so calls outside a sheet write nothing.
    sheet_ = nullptr;
}

void CvxE2XLSWriter::BeginPage() {
    // The areas count their rows from the top of the current sheet and would be wrong on another
    // one.
    areas_.clear();
}

void CvxE2XLSWriter::PageBreak() {
    if (!sheet_) return;
    // sheetRow_ is the row to be written next, hence the one the break comes before. The 1024th
    // break of a sheet is not recorded but starts a new sheet, which sets the counter back to 0.
    if (++breaksOnSheet_ <= 1023)
        sheet_->pageBreaks.push_back(sheetRow_);
    else
        NewSheet("NewSheet failed for too many page break.");
}

void CvxE2XLSWriter::EndRow() {
    if (!sheet_) return;
    const std::vector<CExportRowInfo>& rowList = rows();
    const auto row = size_t(currentRow());
    // rows() holds edges like columns(), so the last entry has no height of its own.
    if (row + 1 < rowList.size()) {
        int32_t height = rowList[row + 1].position - rowList[row].position;
        // Compared before stretching, because defaultRowHeight_ is the unstretched height. A row
        // of default height is not recorded; GetRowHeight answers it with the sheet's default.
        if (height != defaultRowHeight_)
            sheet_->SetRowHeight(sheetRow_, expandRowHeight_ ? height * 5 / 4 : height);
    }
    // currentRow() counts through the grid, while sheetRow_ starts at 0 on each sheet. Once it is
    // advanced, an area whose exclusive rowEnd it has reached is finished and goes.
    ++sheetRow_;
    std::erase_if(areas_, [&](const GridArea& a) { return a.rowEnd <= sheetRow_; });
    // Tested after the count has moved on, so an .xls sheet takes rows 0 to 60000. The option can
    // end a sheet earlier but cannot exceed the limit of the form.
    if ((!xlsx_ && sheetRow_ >= kXlsRowsOfXls) || (xlsx_ && sheetRow_ >= kXlsRowsOfXlsx) ||
        (newSheetRows_ > 0 && sheetRow_ >= newSheetRows_))
        NewSheet("NewSheet failed for too many rows.");
}

// ---- Areas and empty spans

void CvxE2XLSWriter::BeginBox() {
    // The remembered fill belongs to the previous box, so AreaFillColor has to work it out again.
    areaFill_ = -1;
    const VXCELLRECORD box = currentBox();
    bool group = false;
    CVXDetailGrid* grid = AreaGridOf(box.Object(), group);
    if (!grid) return;
    const int32_t rowsOfBox = std::max(1, boxEndRow() - boxFirstRow());
    // Grid rows become sheet rows by their distance from the current one: if grid row 12 is sheet
    // row 5, a box over grid rows 12 to 14 covers sheet rows 5 to 7 and has rowEnd 8. A box
    // without height counts as one row.
    const int32_t first = sheetRow_ + (boxFirstRow() - currentRow());
    areas_.push_back(GridArea{boxFirstColumn(), boxEndColumn(), first, first + rowsOfBox, grid,
                              group, box.Object()});
}

int32_t CvxE2XLSWriter::AreaFillColor() {
    // -1 means not worked out yet. "No colour" is a positive code, so that answer is remembered as
    // well. Title and content sections of a grid count as having no fill.
    if (areaFill_ >= 0) return areaFill_;
    const VXCELLRECORD box = currentBox();
    auto* section = box ? dynamic_cast<CVXSection*>(box.Object()) : nullptr;
    if (!section || IsGridSection(section) || (section->BackColor & 0xFFFFFF) == 0xFFFFFF)
        areaFill_ = kXlsNoColor;
    else
        areaFill_ = book_->ColorIndex(section->BackColor);
    return areaFill_;
}

void CvxE2XLSWriter::WriteEmptyCell() {
    const VXCELLRECORD box = currentBox();
    if (!box || !sheet_) return;
    const int32_t c0 = currentColumn(), c1 = endColumn();
    auto* section = dynamic_cast<CVXSection*>(box.Object());
    int32_t format = -1;
    const bool inGrid = section && (IsGridSection(section) ||
                                    IsGroupSectionType(section->GetSectionType()));
    if (inGrid && !areas_.empty()) {
        const GridArea* area = nullptr;
        // An area counts when it holds the whole span, and the first such area is taken. A span
        // that no area holds gets no cell.
        for (const GridArea& a : areas_)
            if (a.firstColumn <= c0 && c1 <= a.columnEnd) {
                area = &a;
                break;
            }
        if (!area) return;
        const int32_t fill = AreaFillColor();
        // Marks which outer edges of the area the span touches, with the same bits as the sides in
        // PrepareCell. columnEnd and rowEnd are exclusive, hence the comparison with c1 and with
        // the next row.
        int32_t bits = 0;
        if (c0 == area->firstColumn) bits |= 1;
        if (sheetRow_ == area->firstRow) bits |= 2;
        if (c1 == area->columnEnd) bits |= 4;
        if (sheetRow_ + 1 == area->rowEnd) bits |= 8;
        const auto lineKey = std::make_tuple(static_cast<const CVXObject*>(area->grid),
                                             area->group, fill, bits);
        // Within one grid, kind of section and fill, the bits leave at most 16 looks, so even a
        // large grid needs few formats. The map prevents repeats, which is why AddFormat can
        // append without searching.
        const auto known = gridLineFormats_.find(lineKey);
        if (known != gridLineFormats_.end()) {
            format = known->second;
        } else {
            const CVXDetailGrid& g = *area->grid;
            CvxXlsFormatKey key;
            key.SetFill(fill);
            // In a group section the inner column lines are left out, and the left and right edges
            // of the area are what remains of them.
            const bool columnPen = g.ShowColLine && g.ColLinePen.Width > 0 && !area->group;
            const bool rowPen = g.ShowRowLine && g.RowLinePen.Width > 0;
            const int32_t columnStyle = BorderStyleForPen(g.ColLinePen.Width, g.ColLinePen.Style);
            const int32_t rowStyle = BorderStyleForPen(g.RowLinePen.Width, g.RowLinePen.Style);
            const int32_t columnColor = columnPen ? book_->ColorIndex(g.ColLinePen.Color) : 0;
            const int32_t rowColor = rowPen ? book_->ColorIndex(g.RowLinePen.Color) : 0;
            if ((bits & 1) || columnPen) {
                key.leftStyle = columnStyle;
                key.leftColor = columnColor;
            }
            if ((bits & 4) || columnPen) {
                key.rightStyle = columnStyle;
                key.rightColor = columnColor;
            }
            // The top and bottom of the area take the column pen's style like its sides, so the
            // frame looks the same all round; the row pen draws the lines in between.
            if (bits & 2) {
                key.topStyle = columnStyle;
                key.topColor = columnColor;
            } else if (rowPen) {
                key.topStyle = rowStyle;
                key.topColor = rowColor;
            }
            if (bits & 8) {
                key.bottomStyle = columnStyle;
                key.bottomColor = columnColor;
            } else if (rowPen) {
                key.bottomStyle = rowStyle;
                key.bottomColor = rowColor;
            }
            format = book_->AddFormat(key);
            gridLineFormats_.emplace(lineKey, format);
        }
    } else {
        // Outside a grid area an empty span exists to show the section's colour. Without a fill,
        // or without a format from BeginReportPart, nothing is written and the place stays free.
        if (AreaFillColor() == kXlsNoColor) return;
        const auto fill = sectionFills_.find(box.Object());
        if (fill == sectionFills_.end()) return;
        format = fill->second;
    }
    sheet_->AddBlankCell(c0, sheetRow_, format);
    // The span lies in one row and c1 is exclusive: columns 2 up to 5 merge as 2 to 4, with the
    // blank cell at column 2 carrying the look.
    if (c1 - c0 > 1) sheet_->AddMerge(sheetRow_, c0, sheetRow_, c1 - 1);
}

// ---- Cells

const CvxE2XLSWriter::ControlFormats* CvxE2XLSWriter::FormatsOf(const CVXObject* object) const {
    if (controlFormats_.empty()) return nullptr;
    // A cell without an object takes the first entry of the sorted list. The binary search below
    // relies on the order made in StartSheet, and an object that is not listed gives null.
    if (!object) return &controlFormats_.front();
    const auto at = std::lower_bound(
        controlFormats_.begin(), controlFormats_.end(), object,
        [](const ControlFormats& e, const CVXObject* o) { return e.control < o; });
    return at != controlFormats_.end() && at->control == object ? &*at : nullptr;
}

int32_t CvxE2XLSWriter::CellFormat(const VXCELLRECORD& cell, const ControlFormats& entry,
                                   int32_t& integral) {
    integral = entry.integral;
    const int32_t fontIndex = cell.FontIndex();
    // Without a usable font index the prepared format is returned as it is, and the cell's
    // alignment and fill are not consulted.
    if (fontIndex < 0 || size_t(fontIndex) >= fonts().size()) return entry.format;
    const CvxXlsFormatKey& base = book_->format(entry.format);
    const CvxXlsFontEntry wanted{fonts()[size_t(fontIndex)], book_->ColorIndex(cell.TextColor())};
    const bool fontDiffers = base.font < 0 || !(book_->fonts()[size_t(base.font)] == wanted);
    const uint8_t align = cell.Alignment();
    const bool wrap = (cell.Flags() & kCellFlagWordWrap) != 0;
    const bool layoutDiffers =
        base.wrap != wrap || base.alignH != XlsAlignH(align) || base.alignV != XlsAlignV(align);
    const uint32_t back = cell.FillColor() & 0xFFFFFF;
    const int32_t fill = back == 0xFFFFFF ? kXlsNoColor : book_->ColorIndex(back);
    const bool fillDiffers = base.patternForeground != fill;
    if (!fontDiffers && !layoutDiffers && !fillDiffers) return entry.format;
    // A copy, because base refers into the book's list, which FindOrAddFormat may move when it
    // adds a key; base is not read after this.
    CvxXlsFormatKey key = base;
    if (fontDiffers) key.font = book_->FindOrAddFontEntry(wanted);
    if (layoutDiffers) {
        key.wrap = wrap;
        key.alignH = XlsAlignH(align);
        key.alignV = XlsAlignV(align);
    }
    // The control's format has a fill that this cell lacks. SetFill with "no colour" would leave
    // the solid pattern standing, so the cell is painted white.
    if (fillDiffers) key.SetFill(fill == kXlsNoColor ? kXlsWhite : fill);
    const int32_t format = book_->FindOrAddFormat(key);
    if (entry.integral >= 0) {
        // The twin for whole values takes over the same changes and keeps its own number format,
        // so a column looks alike whether or not its values have decimals.
        CvxXlsFormatKey whole = key;
        whole.numFormat = book_->format(entry.integral).numFormat;
        integral = book_->FindOrAddFormat(whole);
    }
    return format;
}

void CvxE2XLSWriter::WriteCell() {
    if (!sheet_) return;
    const VXCELLRECORD cell = currentCell();
    const ControlFormats* entry = FormatsOf(cell.Object());
    if (!entry) {
        // An object no part prepared keeps its cell: a plain format that the cell's own font,
        // alignment and fill then adjust.
        CvxXlsFormatKey plain;
        plain.alignH = plain.alignV = 1;
        // Kept in a member, because entry points to it beyond this block. It has no twin for whole
        // values.
        unprepared_ = ControlFormats{cell.Object(), book_->FindOrAddFormat(plain), -1};
        entry = &unprepared_;
    }
    const int32_t c0 = currentColumn(), c1 = endColumn();
    const int32_t rowsOfCell = rowAfterCell() - currentRow();
    int32_t format = entry->format;
    switch (cell.Type()) {
        case kRecCellPicture: {
            const intptr_t ref = cell.ImageRef();
            // References count from 1, and 0 means that registering failed. The blank cell below
            // is written either way, so the place keeps its border and fill without a picture.
            if (ref > 0 && size_t(ref) <= book_->pictures().size()) {
                CvxXlsSheetPicture p;
                p.firstRow = sheetRow_;
                p.firstColumn = c0;
                p.columnEnd = c1;
                p.rowEnd = sheetRow_ + rowsOfCell;
                if (format >= 0) {
                    const CvxXlsFormatKey& k = book_->format(format);
                    // The picture is kept off the border lines: a thin one takes 1 pixel from its
                    // side, a thick one 4.
                    p.leftInset = BorderInset(k.leftStyle);
                    p.topInset = BorderInset(k.topStyle);
                    p.rightInset = BorderInset(k.rightStyle);
                    p.bottomInset = BorderInset(k.bottomStyle);
                }
                p.picture = int32_t(ref - 1);
                sheet_->pictures.push_back(p);
            }
            sheet_->AddBlankCell(c0, sheetRow_, format);
            break;
        }
        case kRecCellText: {
            int32_t integral = -1;
            format = CellFormat(cell, *entry, integral);
            const std::u16string_view text = cell.Text();
            if (text.empty())
                sheet_->AddBlankCell(c0, sheetRow_, format);
            else
                sheet_->AddStringCell(c0, sheetRow_, format, text);
            break;
        }
        case kRecCellNumber: {
            int32_t integral = -1;
            format = CellFormat(cell, *entry, integral);
            const double value = cell.Value();
            const double a = std::fabs(value);
            // The absolute value makes the test work for negative numbers: 12 and -3 take the
            // twin, 12.5 keeps the decimals. Just the format changes; the value is written
            // unrounded.
            if (integral >= 0 && a - std::floor(a) < 1e-9) format = integral;
            sheet_->AddFloatCell(c0, sheetRow_, format, value);
            break;
        }
        default:
            // A record of another type leaves no cell and no merge.
            return;
    }
    if (c1 - c0 > 1 || rowsOfCell > 1) {
        // rowsOfCell and c1 count one past the range, while AddMerge wants the last row and column
        // inclusive.
        const int32_t lastRow = sheetRow_ + rowsOfCell - 1, lastColumn = c1 - 1;
        sheet_->AddMerge(sheetRow_, c0, lastRow, lastColumn);
        if (format >= 0 && book_->format(format).HasBorder()) {
            // The edge cells of the range carry the border too.
            for (int32_t c = c0 + 1; c <= lastColumn; ++c) sheet_->AddBlankCell(c, sheetRow_, format);
            // The first cell and the top row are written by now; this adds the two sides with the
            // bottom corners, and the last loop fills the bottom between them. A range of 3 by 3
            // gets 7 blanks beside its first cell. In a single column both sides are the same
            // cell, hence the test. These cells run ahead of the sweep, so SortCellsByRow has to
            // put them in order.
            for (int32_t r = sheetRow_ + 1; r <= lastRow; ++r) {
                sheet_->AddBlankCell(c0, r, format);
                if (lastColumn > c0) sheet_->AddBlankCell(lastColumn, r, format);
            }
            if (lastRow > sheetRow_)
                for (int32_t c = c0 + 1; c < lastColumn; ++c) sheet_->AddBlankCell(c, lastRow, format);
        }
    }
}

void CvxE2XLSWriter::EndDocument() {
    // The book may be used up by this call, so nothing can be written to it afterwards.
    book_->SaveToMemory(output());
}

std::unique_ptr<CvxE2CellWriter> MakeXLSWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output) {
    return std::make_unique<CvxE2XLSWriter>(option, output);
}

}  // namespace vexil
