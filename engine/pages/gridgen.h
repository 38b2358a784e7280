// The detail grid generator: the page objects of a report's detail grid. CpgDetailGrid lays the
// grid's row list (content rows, group headers and footers, from the model's row layout) out on
// the pages the engine opens: column titles (repeated per page or page column), content rows with
// alternating back colours and rows per page, group sections with their page breaks, repeated
// copies and page groups, page columns, the grid frame with its border and the grid lines. The
// columns and segments it settles are the view the page adapt strategies work on.
//
// Lengths are int32 length units (1/256 pixel); the model's lengths are converted with the
// report's pixels-per-unit factors.
//
// Failure rules: a page too short for the grid's title, borders and repeated sections stops the
// run with CvxException 26534 (checked in the measuring pass). A grid without columns places
// nothing. Everything else the engine and the event handlers throw passes to the run, which
// reports it and discards the pages. Nothing here is shared between runs or threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/adaptstrategy.h"
#include "engine/pages/gridgeometry.h"
#include "engine/pages/pagecells.h"
#include "engine/pages/pagetree.h"

namespace vexil {

class CVXCellBase;
class CVXColumn;
class CVXColumnTitleCell;
class CVXDetailGrid;
class CVXGroup;
class CVXGroupSection;
class CvxDetailRowLayout;
class CpgColumnContent;
class CpgDetailGrid;
struct VXColumnSpan;
class CpgGroup;

// ---- Pure arithmetic, shared by the generator and its tests -------------------------------------

// The print adapt method a grid runs with: 6 as 5, 8 as 7; wrapping (2, 9) becomes 1 with
// occupying headers; with one page column 7 becomes 5 without fixed columns; with several page
// columns 5 and 7 become 1; columns that fit make it 0 (except 3); a remaining 4 becomes 3.
int32_t NormalizeAdaptMethod(int32_t method, bool occupyGroups, int32_t pageColumns,
                             int32_t fixedColumns, bool columnsFit);

// Height of row k (0-based) of b rows sharing a budget: floor(budget (k+1) / b) - floor(budget k / b).
int32_t ShareOfBudget(int32_t budget, int32_t rows, int32_t k);

// Left and right of page column a of n over [left, left + width): spacing s > 0 (or 0) splits
// the width with gaps; with shared borders adjacent columns overlap by the left border width.
struct PageColumnRange {
    int32_t left = 0;
    int32_t right = 0;
    bool operator==(const PageColumnRange&) const = default;
};
PageColumnRange ComputePageColumnRange(int32_t contentLeft, int32_t contentWidth, int32_t n,
                                       int32_t spacing, bool sharedBorders, int32_t leftBorder,
                                       int32_t a);

// Width of the blank columns: the template's width when positive, else the width of the
// rightmost column wider than 5, else the first column's, else 20 (all in length units).
int32_t BlankColumnWidth(int32_t templateWidth, const std::vector<int32_t>& widths);

// Rows per page column for direction 3: ceil(R / n) when R rows fit below capacity C per
// column (R < C n), else `current`.
int32_t EqualRowsPerColumn(int32_t remainingRows, int32_t columns, int32_t capacity,
                           int32_t current);

// Record keys of a group section: the plain key of an entry, of a page group's copy on pass page
// P, and of a repeated copy of entry e on pass page P. The three never meet: plain keys are
// positive, page-group keys are -P, repeated copies carry the page in the high 32 bits.
int64_t GroupSectionKey(int32_t entry, int32_t passPage, bool pageGroup, bool repeatedCopy);

// ---- Page objects -------------------------------------------------------------------------------

// A content cell: its back colour alternates with the rows.
class CpgColumnContentCell : public CpgCellBase {
public:
    CpgColumnContentCell(CpgColumnContent& content, CVXCellBase* model);
    uint32_t GetBackColor() const override;

private:
    CpgColumnContent& content_;
};

class CpgColumn : public CpgObject {
public:
    CpgColumn(CpgDetailGrid& grid, CVXColumn* model);
    ~CpgColumn() override;
    std::unique_ptr<CpgColumnContentCell> cell;
    CVXColumn* model;
    std::u16string name;
    int32_t width = 0;        // current width (the adapt strategy may change it)
    int32_t designWidth = 0;
    int32_t x = 0;            // inside the grid
    int32_t index = 0;
    bool fixed = false;
    // The occupying group that covers this column (null normally).
    CpgGroup* occupiedBy = nullptr;
};

class CpgColumnTitleCell {
public:
    CVXColumnTitleCell* model = nullptr;
    CpgColumnTitleCell* parent = nullptr;
    std::vector<std::unique_ptr<CpgColumnTitleCell>> children;
    CpgColumn* column = nullptr;  // leaf cells only
    std::unique_ptr<CpgCellBase> cell;
    bool groupTitle = false;
    int32_t explicitHeight = -1;
    int32_t designExplicitHeight = -1;
    RECT rect;
    // First and last leaf column index (set by layout).
    int32_t firstLeaf = 0, lastLeaf = 0;
    bool HasLeaf() const;
};

// A section of the grid: its owning grid, whether it prints the grid border and whether a
// repeated copy is being placed.
class CpgDetailChildSection : public CpgSection {
public:
    CpgDetailChildSection(CpgDetailGrid& grid, CVXSection* model);
    CpgDetailGrid& grid() const { return grid_; }
    virtual bool PrintsGridBorder() const { return true; }
    bool repeatedCopy = false;

    void FinishPage() override;
    void BreakBefore() override;
    int32_t GetTopReserve() override;
    int32_t GetBottomReserve() override;
    int32_t GetPlacedHeight() override;
    void BeforeBand() override;
    // Takes the height the grid stretches this entry's section to (an occupied row).
    void SettleHeight() override;
    // The last row of an occupied instance split over a break takes on the new page the
    // height its area still needs there.
    void ContinueOnNewPage(int32_t left, int32_t room) override;

protected:
    CpgDetailGrid& grid_;

private:
    // At least `need` high (a row drawn once per segment shares it out), laid out again.
    void GrowTo(int32_t need);
};

class CpgColumnTitle : public CpgDetailChildSection {
public:
    explicit CpgColumnTitle(CpgDetailGrid& grid);
    int32_t levelCount = 1;
    int32_t repeatStyle = 1;
    std::vector<std::unique_ptr<CpgColumnTitleCell>> cells;  // top level
    std::vector<CpgColumnTitleCell*> allCells;               // tree order

    int32_t GetRoom() override;
    int64_t GetRecordKey() override;
    int32_t GetCellCount() override { return static_cast<int32_t>(allCells.size()); }
    CpgCellRoot* GetCell(int32_t i) override { return allCells[i]->cell.get(); }
    int32_t GetHeight() override;
    bool IsRepeatedPart() override { return repeatStyle != 1 && repeatStyle != 8; }
    bool NeedsClip() override;
    void Prepare() override;
    // The title grows (or shrinks) by its levels' largest cell changes.
    void Measure() override;
    void AfterPlace() override;
    void NewPage() override;
    void DrawContent() override;
};

class CpgColumnContent : public CpgDetailChildSection {
public:
    explicit CpgColumnContent(CpgDetailGrid& grid);
    int32_t rowsOnPage = 0;
    int32_t rowsInRun = 0;
    int32_t rowsPerPage = 0;
    int32_t outlineLevel = 0;  // 0 until first asked
    int32_t budget = -1;  // row height budget of the page (rows per page with AdjustRowHeight)
    int32_t recordNo = -1;
    bool adjustRowHeight = false;

    int32_t GetRoom() override;
    bool RoomHoldsUntilPlaced() override;
    int32_t GetDefaultOutlineLevel() override;
    int64_t GetRecordKey() override;
    int32_t GetCellCount() override;
    CpgCellRoot* GetCell(int32_t i) override;
    int32_t GetHeight() override;
    bool NeedsClip() override;
    void Prepare() override;
    void BeforePlace() override;
    void AfterPlace() override;
    void NewPage() override;
    void BeforeMeasure() override;
    void Measure() override;
    void BeforeBand() override;
    void DrawContent() override;
    // The largest height change of the cells that change height for the current record (0
    // when no cell does); negative when every such cell shrinks.
    int32_t MeasureCells();
    // Places the detail row of the record.
    void GenerateRow(int32_t recordNo);
    // Blank rows (backgrounds and lines, no data) up to RowsPerPage, or to the page bottom
    // less `reserve` (the trailing footers) without it; across the page columns for
    // direction 2.
    void FillBlankRows(int32_t reserve);
    // FillBlankRows in every page column from the current one (several page columns down the
    // page, no page groups): the columns before the last fill to their bottom.
    void AppendBlankRows(int32_t reserve);
    // One blank row `h` high at the current position.
    void PlaceBlankRow(int32_t h);
    // The row being generated has been placed (a break now starts after it).
    bool rowPlaced = false;
    // The back colour of the content cell for the row being placed.
    uint32_t CellBackColor(const CVXCellBase& cell) const;
};

// The one cell of a group section, spanning the grid: the section's back colour.
class CpgGroupSectionCell : public CpgCellRoot {
public:
    CpgGroupSectionCell(CpgSection& section, CVXGroupSection* model);
    uint32_t GetBackColor() const override;

private:
    CVXGroupSection* model_;
};

class CpgGroupSection : public CpgDetailChildSection {
public:
    CpgGroupSection(CpgGroup& group, CVXGroupSection* model, bool header);
    CpgGroupSectionCell cell;
    CpgGroup& group;
    CVXGroupSection* model;
    const bool header;
    bool printGridBorder = true;
    int32_t newPageColumn = 1;
    // Header: GroupKeepTogether; footer: PrintAtBottom.
    int32_t groupKeepTogether = 1;

    bool PrintsGridBorder() const override { return printGridBorder; }
    int32_t GetRoom() override;
    int32_t GetDefaultOutlineLevel() override;
    int64_t GetRecordKey() override;
    CpgCellRoot* GetCell(int32_t) override { return &cell; }
    int32_t GetHeight() override;
    bool BreaksAfter() override;
    void Prepare() override;
    void Measure() override;
    bool IsRepeatedPart() override;
    void BeforePlace() override;
    void AfterPlace() override;
    void NewPage() override;
    void BeforeMeasure() override;
    void DrawContent() override;
    // A repeated copy of this section on the current page (headers after a page start, footers
    // at a page end), and a page group's section at the top or bottom of a page.
    void PlaceRepeated();
    void PlacePageGroupSection();
    // The height of the section for the grid's current entry (measured when it grows), the
    // section's own height left as it was.
    int32_t MeasureEntry();
    // Header: whether the instance it starts fits on the rest of the page: tried entry by
    // entry to its end, or (`toFirstRow`) up to its first detail row, with the title that
    // follows the header.
    bool InstanceFits(bool toFirstRow);
    // A footer printed at the bottom leaves the free space of the page above it.
    void PushToBottom();
    // Footer: whether blank rows go before it (or after it when they go only at the end) for
    // the instance being placed.
    bool ShouldFillBeforeFooter() const;
};

class CpgGroup : public CpgObject {
public:
    CpgGroup(CpgDetailGrid& grid, CVXGroup* model, int32_t index);
    CpgDetailGrid& grid;
    CVXGroup* model;
    int32_t index;
    int32_t limitsPerPage = 0;
    int32_t instancesOnPage = 0;
    bool pageGroup = false;
    // The header covers columns beside the instance's rows instead of taking a row.
    bool occupying = false;
    std::vector<int32_t> coveredColumns;
    std::unique_ptr<CpgGroupSection> header;
    std::unique_ptr<CpgGroupSection> footer;

    // Group page numbers (only when the report shows them): the measuring pass first clears
    // every instance's first and last page; the sections then store the pages as they are
    // placed. The instance is the group recordset's current record.
    void ClearPageNumbers();
    void StoreFirstPage(int32_t page);
    void StoreLastPage(int32_t page);
};

class CpgDetailGrid : public CpgObject, public IpgGridGeometry {
public:
    CpgDetailGrid(CpgReport& generator, CVXDetailGrid& model, CvxPageEngineImpl& engine);
    ~CpgDetailGrid() override;

    // Reads the model, builds title cells, columns and groups and settles the page and adapt
    // settings. Lays out the model's rows through `LayoutRows` first.
    void Prepare();
    // Lets the run's adapt strategy settle widths and segments, then lays the sections out.
    void LayoutColumns();
    // Lays every section's cells out for the current widths and segments.
    void PrepareSections();
    // Places the whole grid.
    void Generate();

    // ---- Geometry the strategies and control generators read
    int32_t GetGridWidth() const;
    int32_t GetColumnsWidth() const;
    int32_t GetPrintableWidth() const;
    int32_t GetFixedColumnsWidth() const;
    void GetColumnWidthSums(int32_t& fixedWidth, int32_t& others) const;
    int32_t GetPageColumnRemainder() const;
    PageColumnRange GetPageColumnRange(int32_t a) const;
    // The column a control aligns to (name compared lower-cased; "(GridLeft)", "(GridRight)").
    CpgColumn* FindAlignColumn(const std::u16string& name) const;
    bool IsLastShownColumn(const CpgColumn& column) const;
    // The adapt strategies' view, filled from the columns.
    AdaptGridView& view() { return view_; }

    // ---- IpgGridGeometry (the control generators' column anchors)
    int32_t GetGridLeft() const override { return gridLeft; }
    int32_t GetLeftBorderWidth() const override { return leftBorder; }
    int32_t GetRightBorderWidth() const override { return rightBorder; }
    int32_t GetColumnLineWidth() const override { return colLineWidth; }
    int32_t GetRowLineWidth() const override { return rowLineWidth; }
    int32_t GetAdaptMode() const override { return adaptMethod; }
    const AdaptGridView* GetAdaptView() const override { return &view_; }
    bool FindAlignColumn(std::u16string_view name, CpgGridColumnView& column) const override;
    bool GetColumnView(int32_t index, CpgGridColumnView& column) const override;
    int32_t GetFixCols() const override { return fixCols; }
    bool HasSegments() const override { return segments.size() > 1 || adaptMethod == 5 ||
                                               adaptMethod == 7; }
    bool IsColumnInCurrentSegment(int32_t index) const override;
    int32_t GetPartOffset() const override;
    bool SectionPrintsGridBorder(const CpgSection* section) const override;
    bool GetSectionStartCorrection(const CpgSection* section, int32_t& down,
                                   int32_t& marginUp) const override;
    int32_t GetPageColumnCount() const override { return pageColumnCount; }
    int32_t GetWidthOnPage() const override { return GetGridWidth(); }
    int32_t GetFullWidth() const override;
    bool GetAdaptRepeat() const override;

    // ---- Flow used by the sections
    void BreakPage();
    void BreakPageOnce();
    void NextPageColumn();
    void EndOfPage();
    int32_t GetRemainingHeight();
    int32_t GetRowEntryHeight(int32_t entry);
    void PlaceTopBorder();
    void CloseFrame(bool grow);
    // Column and row lines of one cell, through the engine's "draws everything" rule.
    void DrawCellLines(const RECT& r, bool isLast);
    // The same with the inner right edge of the grid (GetGridWidth() less the right border)
    // given, for a row that draws the lines of all its cells at once.
    void DrawCellLines(const RECT& r, bool isLast, int32_t innerRight);
    // Column lines through an empty area `height` high below the rows (on the cell recorder an
    // empty cell per column).
    void ExtendColumnLines(int32_t height);
    // On the cell recorder: a box over one segment's copy of a grid section, `height` high.
    void RecordSegmentBox(CpgSection& section, const AdaptSegment& seg, int32_t height);
    void PlaceTitle();
    // The title below the header that carries it, on a new page when it and a row do not fit.
    void PlaceTitleBelowHeader();
    // Group page columns whose last group's header shows nothing: the title heads the grid
    // and follows each footer of that group instead (unless the footer repeats on every page
    // or ends its page).
    bool TitleFollowsFooters() const;
    // Blank rows at a group footer: before it (`after` false) or, when they go only at the
    // end, after it.
    void FillBlankRowsAtFooter(CpgGroupSection& footer, bool after);
    // Whether AppendBlankRow puts blank rows at this footer (before it, or after it).
    bool BlankRowsAtFooter(const CpgGroupSection& footer, bool after) const;
    // The heights of the footers from `entry` on that follow one another in the row list
    // (page groups and repeated footers left out: the page keeps room for those).
    int32_t FooterReserve(int32_t entry);

    // ---- State
    CVXDetailGrid& model;
    CpgReport& generator;
    CpgColumnTitle title;
    CpgColumnContent content;
    std::vector<std::unique_ptr<CpgColumn>> columns;
    std::vector<std::unique_ptr<CpgGroup>> groups;
    // How many of the first `count` groups have a header or footer with bookmark text: the
    // bookmarks of the sections inside them go that many levels down.
    int32_t CountBookmarkedGroups(size_t count) const;
    std::vector<CpgGroup*> pageGroups, limitedGroups;
    std::vector<CpgGroupSection*> repeatedHeaders, repeatedFooters;
    std::vector<AdaptSegment> segments;
    int32_t fixCols = 0;
    int32_t adaptMethod = 0;
    int32_t newPage = 1;
    // AppendBlankRow in effect (off on an endless page and in cell layouts).
    bool appendBlankRow = false;
    // The run's page is endless (a cell export without page breaks).
    bool endlessPage = false;
    int32_t pageColumnCount = 1;
    int32_t pageColumnSpacing = 0;
    int32_t pageColumnDirection = 1;
    int32_t pageColumn = 0;
    bool sharedBorders = false;
    // PageColumnGroupNA in effect, the last group whose rows it shares, and whether the rows
    // are shared by count (direction 3, or 1 with the last group breaking no page).
    bool groupPageColumns = false;
    bool groupColumnMode = false;
    CpgGroup* lastGroup = nullptr;
    int32_t rowsPerPageColumn = INT32_MAX;
    int32_t rowsInPageColumn = 0;
    int32_t groupColumnsTop = 0;
    int32_t gridLeft = 0;
    int32_t topBorder = 0, bottomBorder = 0, leftBorder = 0, rightBorder = 0;
    int32_t colLineWidth = 0, rowLineWidth = 0;
    int32_t currentEntry = -1;
    int32_t pageCounter = 0;
    int32_t rowsTop = 0;
    int32_t lowestBottom = 0;
    int32_t gridTopOnPage = 0;
    bool frameStarted = false;
    bool pageGroupsClosed = true;
    bool repeatFootersPlaced = true;
    bool finishingPage = false;
    bool footerPass = false;
    bool allRowsPlaced = false;
    bool titlePlacing = false;
    // Blank rows (AppendBlankRow) only after the last footers, and at the group breaks that
    // end pages (set by SettleBlankRowMode).
    bool blankRowsAtEnd = false;
    bool blankRowsAtBreaks = false;
    // The group header the column title follows (title RepeatStyle 8), or null.
    CpgGroupSection* titleHeader = nullptr;
    CpgSection* currentSection = nullptr;
    // Measured height per row entry (-1 not measured).
    std::vector<int32_t> rowHeights;
    const std::vector<struct VXRowEntry>& Rows() const;
    int32_t RowCount() const;
    void MoveToEntry(int32_t entry);

private:
    void BuildTitleCell(const CVXColumnTitleCell& modelCell, CpgColumnTitleCell* parent,
                        std::vector<std::unique_ptr<CpgColumnTitleCell>>& into);
    void BuildGroups();
    // A cell export that does not keep the printed layout: the page as wide as the columns
    // (endless without `pageBreaks`), and every group section once.
    void PrepareCellLayout(bool pageBreaks);
    void SettleBlankRowMode();
    void SettleTitleHeader();
    // title.allCells in tree order and the columns numbered 0..n-1; returns the level count.
    int32_t CollectTitleCells();
    // Blank columns (AppendBlankCol) after the last column, as many as fit in the room the
    // columns leave on the page.
    void AppendBlankColumns();
    bool blankColumnsAdded_ = false;
    // The run's adapt strategy settles the view; the columns and segments take its result.
    void RunAdaptStrategy();
    void ComputeBorders();
    void GenerateRowEntry(int32_t index);
    void PlaceRowEntry(int32_t index);
    friend class CpgColumnContent;
    void StartOfPage();
    void AfterPageStart();
    void OpenPageGroups();
    // Closes the page groups; blank rows before them keep `blankReserve` free for the footers
    // that follow the page-group footers at the end of the grid.
    void ClosePageGroups(int32_t blankReserve = 0);
    // Ends the page after the outermost repeated footer (entry `index`) when more entries follow.
    void EndPageAfterRepeatedFooter(int32_t index);
    void PlaceRepeatedFooters();
    void SetPageColumn(int32_t a);
    // Direction 2: the next page column at the top of the band line, or after the last one
    // page column 0 below the line.
    void StepAcross();
    // Direction 2: a line left open before a group section or the grid's end gets a blank row
    // in each of its remaining page columns (unless AppendBlankRow fills the page); page
    // column 0 continues below it.
    void CloseBandLine();
    // Direction 3: the rows still to place shared evenly over the page columns when they fit
    // the page (at the grid's start and after each page start).
    void ComputeRowsPerPageColumn();
    // The first entry not placed yet: the current one, or the one after it once it is down.
    int32_t NextUnplacedEntry() const;
    // Group page columns: a page that starts with the header the title follows gets the title
    // below that header only, not above it as well.
    bool TitleWaitsForHeader() const;
    int32_t savedRowsPerPage_ = 0;
    bool savedAdjust_ = false;
    // Group page columns: the rows of each instance of the last group share the page columns
    // below its header (group page column mode, counted evenly), the section entries close the
    // open columns, and vertical borders separate them. Counting the instance's rows once at
    // its header keeps the per-page recount constant time.
    void CountGroupRowsPerColumn(bool atHeader);
    void CloseGroupColumns();
    // AppendBlankRow with group page columns, before the last group's footer: every page column
    // of the instance on this page takes blank rows down to where the footers (`reserve`) still
    // fit, or up to RowsPerPage rows; the columns before the current one from where their rows
    // ended, the current one from the position, the later ones from their top (with the title).
    void FillGroupColumns(int32_t reserve);
    // Where each page column of the last group's instance ended on this page, the rows it
    // holds and the rows in run there, noted when the rows move on to the next column (bottom
    // -1: not begun).
    struct ColumnFill {
        int32_t bottom = -1;
        int32_t rows = 0;
        int32_t run = 0;
    };
    std::vector<ColumnFill> columnFill_;
    void ResetColumnFill();
    // The footer being placed had its blank rows before the open columns were closed.
    bool footerBlankRowsDone_ = false;
    void DrawPageColumnBorders();
    int32_t instanceRows_ = 0;
    int32_t instanceRowsPlaced_ = 0;
    int32_t headerBottom_ = -1;
    // Where the title that follows a footer (or heads the grid) began on this page: the next
    // instance's columns start there, each under its own copy of the title.
    int32_t titleTop_ = -1;
    void PlaceTitleForNextInstance();
    bool columnsOpen_ = false;  // rows placed in the columns since their borders were drawn
    void DrawBottomBorder(int32_t y);
    // Occupying headers: the span of the entry being placed, and the covered area of the
    // current instance drawn for this page (`final` at the instance's last row).
    void NoteOccupiedRowTop();
    // The height of an occupied instance: its rows, at least its header's height.
    int32_t InstanceHeight(const VXColumnSpan& span, int32_t headerHeight);
    // Page breaks around an occupied instance: its header's NewPage, rows per page, and
    // GroupKeepTogether 3 (the whole instance) or else the header's own height must fit.
    struct OccupiedArea;
    void BreakBeforeInstance(const OccupiedArea& area);
    // The header's height for the instance of an area about to open: the header's own height,
    // or with SameAsColumn the content row's height plus the largest growth of the covered
    // columns' cells for the instance's first row (each column's text height kept in the area).
    void MeasureOccupiedHeader(OccupiedArea& area);
    void BreakAfterInstance(const VXColumnSpan& span);
    void DrawOccupiedArea(OccupiedArea& area, bool final);
    // The last row of an opening instance with a height, and the last entry of the innermost
    // occupied instance nested in it (-1 when none).
    void FindOccupiedRows(OccupiedArea& area);
    // Before an entry inside occupied instances is placed: the row that starts an instance (or
    // follows its last nested instance; every such row when the header repeats on page) is
    // placed as it is only when it and the next row fit, else stretched; the instance's last
    // row moves to a new page when it does not fit, and is stretched when the header repeats
    // on page or is not aligned to the top. A stretched row may be split over pages. Otherwise
    // the last row still makes the area as tall as its header (less what earlier pages showed).
    void PrepareOccupiedRow(int32_t index);
    // The height the open occupied areas still need below the current position: the largest
    // of their headers' heights left on this page (an area that showed its text on earlier
    // pages, taller there than its header, needs nothing unless its text sits at the bottom).
    int32_t ChainNeed();
    // The height the rest of the section at the instances' last row takes on a new page of
    // `room`: what the areas ending there still need (a repeated header its whole height, else
    // its height less what earlier pages showed), never more than the page holds, so that
    // the split ends on this page; `left` when nothing more is needed.
    int32_t ReopenOccupiedPart(const CpgDetailChildSection& section, int32_t left, int32_t room);
    // The section placed at the last row of an open occupied instance (null when none).
    const CpgDetailChildSection* lastRowSection_ = nullptr;
    // The occupied instances open at the entry being placed, outermost first (nested
    // occupying groups each have one).
    struct OccupiedArea {
        const VXColumnSpan* span = nullptr;
        int32_t top = -1;    // where the instance's area starts on this page (-1: not yet)
        int32_t drawn = 0;   // height of the area drawn on earlier pages
        // The instance's rows summed once when it opens, then kept up to date as each row is
        // placed (a placed row may be stretched), so drawing a part costs nothing per row.
        int64_t rowsHeight = 0;
        bool textDrawn = false;
        int32_t headerHeight = 0;          // the header's height for this instance
        int32_t lastVisible = -1;          // the instance's last row with a height
        int32_t lastInnerEnd = -1;         // where its last nested instance ends
        bool checking = true;              // rows are still checked to fit with the next
        std::vector<int32_t> textHeights;  // SameAsColumn: per covered column, in their order
    };
    std::vector<OccupiedArea> areas_;
    size_t spanIndex_ = 0;
    // What the measuring pass decided for each occupied entry, which the output pass repeats
    // (it sees the placed heights, not the measured ones): a page break before it, the height
    // it is stretched to (0: none) and whether it may then be split.
    struct RowFit {
        int32_t stretch = 0;
        bool breakFirst = false;
        bool split = false;
    };
    std::vector<RowFit> rowFits_;
    // The section taking `stretchHeight_` on its next placement (cleared when taken).
    CpgDetailChildSection* stretchSection_ = nullptr;
    int32_t stretchHeight_ = 0;
    bool stretchSplit_ = false;
    friend class CpgDetailChildSection;
    int32_t SumHeights(const std::vector<CpgGroupSection*>& list) const;
    int32_t SumPageGroupSections(bool headers) const;

    // The grid's own row layout.
    CvxDetailRowLayout* layout_ = nullptr;
    AdaptGridView view_;
    int32_t startPosition_ = 0;
    int32_t startPassPage_ = 0;
    // Set while the frame closes at the grid's end: growth leaves the following sections room.
    bool closingAtEnd_ = false;
};

// The grid's row layout for a run: the one the report's data run prepared, else laid out now.
CvxDetailRowLayout* LayoutRows(CVXDetailGrid& grid);

}  // namespace vexil
