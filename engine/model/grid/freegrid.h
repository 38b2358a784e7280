// The free grid: a control that lays out a fixed table of RowCount rows by ColumnCount columns.
// Rows, columns and cells exist only where they were created or read (three ordered maps keyed
// by their 1-based index or position); every other position behaves as a default row, column or
// cell. Walks over the grid's positions go over what is stored, never over RowCount x
// ColumnCount, so counts far larger than what is stored cost nothing.
//
// Failures: the public lookups (CellAt, ColumnAt, RowAt) report failures under their task names
// and give null; writing the text of a free cell is refused with a precondition report. Template
// reading fails (false) on any child the grid, a row, a column or a cell does not know.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/model/controls/cell.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/section.h"

namespace vexil {

class CVXFreeGrid;

class CVXFreeGridColumn : public CVXObject {
public:
    CVXFreeGridColumn(CVXFreeGrid* grid, int32_t columnIndex);

    void Assign(const CVXObject& other) override;
    // The grid's name followed by "::Column(", the index and ")".
    std::u16string GetName() const override;
    const char16_t* GetTypeName() const override { return u"FreeGridColumn"; }
    // Reads the items of the column's array element up to its end.
    bool DecodeProperties() override;
    // Writes the column as an element carrying its index.
    void EncodeProperties() override;
    // Whether every written setting is at its default (such a column is not written).
    bool IsDefault() const;
    // 3 cm in the report's unit.
    double GetDefaultWidth() const;
    CVXFreeGrid* GetFreeGrid() const { return grid_; }
    void SetLockedProp(bool locked);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool Visible = true;
    bool FixedWidth = false;
    int32_t ColumnIndex;
    double Width;

private:
    CVXFreeGrid* grid_;
};

class CVXFreeGridRow : public CVXSection {
public:
    CVXFreeGridRow(CVXFreeGrid* grid, int32_t rowIndex);

    // The grid's name followed by "::Row(", the index and ")".
    std::u16string GetName() const override;
    const char16_t* GetTypeName() const override { return u"FreeGridRow"; }
    // The free grid's back colour.
    uint32_t GetDefaultBackColor() const override;
    // 0.58 cm in the report's unit.
    double GetDefaultHeight() const override;
    // Writes the row as an element carrying its index.
    void EncodeProperties() override;
    // Whether every written setting is at its default (such a row is not written).
    bool IsDefault() const;
    CVXFreeGrid* GetFreeGrid() const { return grid_; }
    void SetLockedProp(bool locked);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t RowIndex;

protected:
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;

private:
    CVXFreeGrid* grid_;
};

class CVXFreeGridCell : public CVXCellBase {
public:
    // The cell lives in `row`; its inner box is a memo box.
    explicit CVXFreeGridCell(CVXFreeGridRow* row);

    // The cell base, spans and data name; a free source's controls are copied, else the inner
    // text (the first text-holding control's text when the source is a free cell).
    void Assign(const CVXObject& other) override;
    // The grid's name followed by "::Cell(", the row, ",", the column and ")".
    std::u16string GetName() const override;
    const char16_t* GetTypeName() const override { return u"FreeGridCell"; }
    bool DecodeProperties() override;
    // Writes the cell as an element carrying its position.
    void EncodeProperties() override;
    // Whether the cell is plain and every written setting is at its default.
    bool IsDefault() const;

    // The inner memo box's text; for a free cell the text of the first control when it is a
    // static, system-variable, field, summary or memo box, else "".
    std::u16string GetText() const;
    // Sets the inner memo box's text (null clears it); refused for a free cell with the
    // precondition report "FreeGridCell::Text put".
    void SetText(const char16_t* text);
    void SetTextProp(const std::u16string& text) { SetText(text.c_str()); }
    CVXFreeGridRow* GetRow() const { return row_; }
    // The row's owner.
    CVXFreeGrid* GetFreeGrid() const { return row_->GetFreeGrid(); }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t ColSpan = 1;
    int32_t RowSpan = 1;
    std::u16string DataName;
    int32_t RowIndex = 0;
    int32_t ColumnIndex = 0;

private:
    CVXFreeGridRow* row_;
};

class CVXFreeGrid : public CVXControl {
public:
    explicit CVXFreeGrid(CVXControls* container);
    ~CVXFreeGrid() override;

    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"FreeGrid"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    // The design size; setting it does nothing.
    double GetWidth() const override { return GetDesignWidth(); }
    void SetWidth(double) override {}
    double GetHeight() const override { return GetDesignHeight(); }
    void SetHeight(double) override {}
    // A free grid both grows and shrinks with its cells.
    void GetCanGrowShrink(bool& canGrow, bool& canShrink) const override;

    // ---- Engine operations
    // The stored object, created (with its defaults) when missing; no range check.
    CVXFreeGridColumn* GetOrCreateColumn(int32_t index);
    CVXFreeGridRow* GetOrCreateRow(int32_t index);
    CVXFreeGridCell* GetOrCreateCell(int32_t row, int32_t column);
    // The stored object or null; nothing is created.
    CVXFreeGridColumn* FindColumn(int32_t index) const;
    CVXFreeGridRow* FindRow(int32_t index) const;
    CVXFreeGridCell* FindCell(int32_t row, int32_t column) const;
    // Stores a new cell's position in the cell.
    virtual void RegisterCell(CVXFreeGridCell* cell, int32_t row, int32_t column);

    // ---- Public members
    // Null for a position outside 1..RowCount, 1..ColumnCount (no report); otherwise the cell,
    // created when missing; failures are reported under "FreeGrid::CellAt".
    CVXFreeGridCell* CellAt(int32_t row, int32_t column);
    // The stored or a new column or row for any index ("FreeGrid::ColumnAt", "FreeGrid::RowAt").
    CVXFreeGridColumn* ColumnAt(int32_t index);
    CVXFreeGridRow* RowAt(int32_t index);
    // The cell of the last row (within the counts) holding a cell whose data name equals
    // `name` ignoring ASCII case; the first such cell of that row. Null when none.
    CVXFreeGridCell* CellByDataName(const char16_t* name) const;
    // In the report's unit: the columns' (rows') sizes within the counts, the default size for
    // positions without an object, plus the frame.
    double GetDesignWidth() const;
    double GetDesignHeight() const;
    // The design size in 1/256 units.
    int32_t CalcWidth() const;
    int32_t CalcHeight() const;
    // A cell rectangle (1/256 units) shrunk or grown by the cell's lines: its own border when
    // custom, else the column line on the right and the row line at the bottom.
    VXRect ApplyBorderInsets(const CVXFreeGridCell& cell, const VXRect& rect) const;
    VXRect AddBorderInsets(const CVXFreeGridCell& cell, const VXRect& rect) const;
    // Converts the stored columns' widths, rows' heights and the cells' controls.
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    const std::map<int32_t, std::unique_ptr<CVXFreeGridColumn>>& GetColumns() const {
        return columns_;
    }
    const std::map<int32_t, std::unique_ptr<CVXFreeGridRow>>& GetRows() const { return rows_; }
    const std::map<std::pair<int32_t, int32_t>, std::unique_ptr<CVXFreeGridCell>>& GetCells()
        const {
        return cells_;
    }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t ColumnCount = 5;
    int32_t RowCount = 5;
    bool ShowColLine = true;
    bool ShowRowLine = true;
    bool GrowToBottom = false;
    int32_t TitleRows = 1;
    bool TitleRepeat = false;
    CVXPen ColLinePen;
    CVXPen RowLinePen;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;

private:
    bool ReadColumns(CvxPropertyDecoderDocBase& decoder);
    bool ReadRows(CvxPropertyDecoderDocBase& decoder);
    bool ReadCells(CvxPropertyDecoderDocBase& decoder);
    void ClearStored();
    // Frame widths (screen pixels) of the grid's sides.
    double SideWidth(int32_t side) const;
    double PixelsPerUnit() const;

    std::map<int32_t, std::unique_ptr<CVXFreeGridColumn>> columns_;
    std::map<int32_t, std::unique_ptr<CVXFreeGridRow>> rows_;
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<CVXFreeGridCell>> cells_;
};

}  // namespace vexil
