// What the control generators read of the detail grid being generated: its horizontal offset,
// border and line widths, adapt mode, segments of an over-wide grid, and the edges of the column
// a control is aligned to. The detail grid generator implements it and the report generator
// hands it out (CpgReport::GetGridGeometry); a report without a detail grid has none.
//
// All lengths are int32 in 1/256 pixel, in the coordinates the grid's sections are placed in.
// Nothing here throws.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexil {

class CpgSection;
struct AdaptGridView;

// One column of the detail grid as the control anchors read it.
struct CpgGridColumnView {
    int32_t left = 0;   // left edge of the column
    int32_t right = 0;  // right edge of the column
    bool first = false;  // the grid's first shown column
    bool last = false;   // the grid's last shown column
    int32_t index = -1;  // 0-based index in show order
};

class IpgGridGeometry {
public:
    virtual ~IpgGridGeometry();

    // The grid's left offset (the Normal adapt strategy centres the grid by it).
    virtual int32_t GetGridLeft() const = 0;
    // Widths of the grid's left and right border lines (0 when not drawn).
    virtual int32_t GetLeftBorderWidth() const = 0;
    virtual int32_t GetRightBorderWidth() const = 0;
    // Widths of the column and row lines (0 when not shown).
    virtual int32_t GetColumnLineWidth() const = 0;
    virtual int32_t GetRowLineWidth() const = 0;
    // The effective print adapt method of the run (1 ... 8; 6 taken as 5, 8 as 7).
    virtual int32_t GetAdaptMode() const = 0;
    // The column named by AlignColumn (a column name, matched as the grid matches names); false
    // when the grid has no such column.
    virtual bool FindAlignColumn(std::u16string_view name, CpgGridColumnView& column) const = 0;
    // The current edges of the column of a view found before (columns move between parts).
    virtual bool GetColumnView(int32_t index, CpgGridColumnView& column) const = 0;
    // The number of fixed columns (the first FixCols columns).
    virtual int32_t GetFixCols() const = 0;
    // Whether the grid is cut into segments (parts) of an over-wide report.
    virtual bool HasSegments() const = 0;
    // Whether the column lies in the segment of the part being generated.
    virtual bool IsColumnInCurrentSegment(int32_t index) const = 0;
    // How far the part being generated starts from the grid's left (its x offset).
    virtual int32_t GetPartOffset() const = 0;
    // Whether the section (a group header or footer) prints the grid's border.
    virtual bool SectionPrintsGridBorder(const CpgSection* section) const = 0;
    // Page columns of the grid (1 without), the grid's width on the page and its full width
    // (every column plus the left and right borders).
    virtual int32_t GetPageColumnCount() const = 0;
    virtual int32_t GetWidthOnPage() const = 0;
    virtual int32_t GetFullWidth() const = 0;
    // The grid's PrintAdaptRepeat.
    virtual bool GetAdaptRepeat() const = 0;
    // The view of the grid the run's adapt strategy works on (null: none yet).
    virtual const AdaptGridView* GetAdaptView() const { return nullptr; }
    // Content starting inside one of the grid's sections (a subreport) starts `down` lower and
    // its sub page's top margin lies `marginUp` higher, so that it meets the grid's top border
    // and row lines as the section's own controls do; false for a section of no grid.
    virtual bool GetSectionStartCorrection(const CpgSection*, int32_t& down,
                                           int32_t& marginUp) const {
        down = marginUp = 0;
        return false;
    }
};

}  // namespace vexil
