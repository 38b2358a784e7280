// The columns of a detail grid and their cells. Each column owns a content cell in the content
// row (one per column, in column creation order) and a title cell in the title row. Title cells
// form a tree: group title cells span several columns and hold further title cells below them;
// the order in which columns are shown is the depth-first order of the column title cells in that
// tree, not the order of the column collection. The content row and the title row (the grid's two
// column sections) are here too.
//
// Failures: "Columns::Add", "ColumnTitleCells::AddGroup" and the grid's "DetailGrid::AddColumn"
// report a failure and give null; look-ups give null and moves change nothing for names nothing
// has, positions out of range or items of the wrong kind. Template reading fails (false) on a
// child a class does not know and on a cell element whose column is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controls/cell.h"
#include "engine/model/controls/section.h"

namespace vexil {

class CVXColumn;
class CvxColumnCellMatcher;
class CVXColumnContent;
class CVXColumnTitle;
class CVXColumnTitleCell;
class CVXColumnTitleCells;
class CVXDetailGrid;

// The base of the two column cell kinds: a cell that belongs to a column (null for a group title
// cell).
class CVXColumnCell : public CVXCellBase {
public:
    CVXColumnCell(CVXSection* section, int32_t cellKind, int32_t innerControlType,
                  CVXColumn* column);

    // The cell's name (GetNameText).
    std::u16string GetName() const override { return GetNameText(); }
    // The name of the column; a group title cell answers with its own name.
    virtual std::u16string GetNameText() const;
    // Renames the column (a group title cell its own name); null gives an empty name.
    virtual void SetNameText(const char16_t* name);
    // The name text the collections compare; null when there is none.
    virtual const std::u16string* GetNameRef() const;

    CVXColumn* GetColumn() const { return column_; }
    CVXDetailGrid* GetDetailGrid() const;

protected:
    friend class CVXColumn;
    CVXColumn* column_;
};

class CVXColumnContentCell : public CVXColumnCell {
public:
    CVXColumnContentCell(CVXColumnContent* row, CVXColumn* column);
    ~CVXColumnContentCell() override;

    // The cell base, then a free source's controls or the source's data field.
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"ColumnContentCell"; }
    // Reads the rest of the cell's element (the caller has read its "Column" item).
    bool DecodeProperties() override;
    // Writes the cell as an array element: "Column" first, then the cell base's keys.
    void EncodeProperties() override;

    // The inner field box's data field; the first control's text for a free cell.
    std::u16string GetDataField() const;
    // Sets the inner field box's data field (null clears it); ignored for a free cell.
    void SetDataField(const char16_t* dataField);
    void SetDataFieldProp(const std::u16string& text) { SetDataField(text.c_str()); }
    CVXColumnContent* GetColumnContent() const;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();
};

class CVXColumnTitleCell : public CVXColumnCell {
public:
    // A column's title cell when `column` is given, else a group title cell (with its own empty
    // sub-title level).
    CVXColumnTitleCell(CVXColumnTitle* row, CVXColumn* column);
    ~CVXColumnTitleCell() override;

    // The cell base, Height, a group's own name and visibility, then a free source's controls
    // or its text. A group title cell then rebuilds its sub titles from the source's: groups are
    // created anew, columns are moved here (the column paired with the source's column).
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"ColumnTitleCell"; }
    // Reads the rest of the cell's element (the caller has read "GroupTitle" and "Column").
    bool DecodeProperties() override;
    // Writes the cell as an array element: "GroupTitle" first; a group's name, visibility,
    // height and sub titles, or the column's name; then the cell base's keys.
    void EncodeProperties() override;

    std::u16string GetNameText() const override;
    void SetNameText(const char16_t* name) override;
    const std::u16string* GetNameRef() const override;

    bool GetGroupTitle() const { return groupTitle_; }
    // A group's own flag; the column's Visible otherwise.
    bool GetVisible() const;
    void SetVisible(bool visible);
    // The inner memo box's text; the first control's text for a free cell.
    std::u16string GetText() const;
    // Sets the inner memo box's text (null clears it); ignored for a free cell.
    void SetText(const char16_t* text);
    // The level below a group title cell; null for a column's title cell.
    CVXColumnTitleCells* GetSubTitles() const { return subTitles_.get(); }
    // The group title cell whose level holds this cell; null at the top level.
    CVXColumnTitleCell* GetSupCell() const;
    CVXColumnTitle* GetColumnTitle() const;
    // A new group title cell at the end of the sub titles; null for a column's title cell.
    CVXColumnTitleCell* AddSubGroupTitle(const char16_t* name, const char16_t* title);
    // Moves the column's title cell (1-based position or name) to the end of the sub titles;
    // nothing for a column that is not found or on a column's title cell.
    void EncloseColumn(int32_t index);
    void EncloseColumn(const char16_t* name);

    // Setters of the property table.
    void SetNameProp(const std::u16string& text) { SetOwnName(text); }
    void SetVisibleProp(bool visible) { ownVisible_ = visible; }
    void SetTextProp(const std::u16string& text) { SetText(text.c_str()); }
    void SetOwnName(const std::u16string& name) { ownName_ = name; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    double Height = 0;

protected:
    bool ReadCellArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;

private:
    friend class CVXColumnTitleCells;
    void EncloseTitleCell(CVXColumnTitleCell* cell);

    // The level that holds the cell; null while it is held by none.
    CVXColumnTitleCells* holder_ = nullptr;
    bool ownVisible_ = true;
    bool groupTitle_;
    std::u16string ownName_;
    std::unique_ptr<CVXColumnTitleCells> subTitles_;
};

class CVXColumn : public CVXObject {
public:
    // A column with its defaults; its cells are made by the grid's NewColumn.
    explicit CVXColumn(CVXDetailGrid* grid);
    // Deletes the column's content cell and title cell.
    ~CVXColumn() override;

    // The object base, Name, Width, Visible and FixedWidth.
    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    const char16_t* GetTypeName() const override { return u"Column"; }
    // Reads the column's element: its keys only; any child fails.
    bool DecodeProperties() override;
    // Writes the column as an array element.
    void EncodeProperties() override;

    // 3 cm in the report's unit.
    double GetDefaultWidth() const;
    CVXDetailGrid* GetDetailGrid() const { return grid_; }
    CVXColumnContentCell* GetContentCell() const { return contentCell_; }
    CVXColumnTitleCell* GetTitleCell() const { return titleCell_; }
    // The width, the content cell's controls and the title cell's controls.
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    std::u16string Name;
    bool Visible = true;
    bool FixedWidth = false;
    double Width;

private:
    friend class CVXColumns;
    friend class CVXColumnContentCell;
    friend class CVXColumnTitleCell;
    CVXDetailGrid* grid_;
    CVXColumnContentCell* contentCell_ = nullptr;
    CVXColumnTitleCell* titleCell_ = nullptr;
};

// The grid's columns, in creation order.
class CVXColumns : public CVXObjects {
public:
    explicit CVXColumns(CVXDetailGrid* grid);
    ~CVXColumns() override { RemoveAll(); }

    const std::u16string* ItemNameOf(const CVXObject& item) const override;

    // A new column with its two cells, appended; null after a reported failure
    // ("Columns::Add").
    CVXColumn* Add();
    // The same without guard.
    CVXColumn* NewColumn();
    // 0-based; null out of range.
    CVXColumn* GetAt(int32_t index) const;
    // 1-based; null out of range.
    CVXColumn* Item(int32_t index) const { return GetAt(index - 1); }
    // The first column of the name, ASCII case ignored; null for an empty name.
    CVXColumn* ItemByName(const char16_t* name) const;

private:
    CVXDetailGrid* grid_;
};

// The content row's cells, one per column, in column creation order.
class CVXColumnContentCells : public CVXObjects {
public:
    explicit CVXColumnContentCells(CVXColumnContent* row);
    ~CVXColumnContentCells() override { RemoveAll(); }

    const std::u16string* ItemNameOf(const CVXObject& item) const override;
    // 0-based; null out of range.
    CVXColumnContentCell* GetAt(int32_t index) const;
    CVXColumnContentCell* Item(int32_t index) const { return GetAt(index - 1); }
    CVXColumnContentCell* Append(std::unique_ptr<CVXColumnContentCell> cell);
    // Deletes a cell of this collection.
    void Delete(CVXColumnContentCell* cell);
};

// One level of the title tree: the title row's top level or a group title cell's sub titles.
class CVXColumnTitleCells : public CVXObjects {
public:
    // `enclosing` is the group title cell whose level this is (null for the top level).
    CVXColumnTitleCells(CVXColumnTitle* row, CVXColumnTitleCell* enclosing);
    ~CVXColumnTitleCells() override { RemoveAll(); }

    const std::u16string* ItemNameOf(const CVXObject& item) const override;
    // 0-based; null out of range.
    CVXColumnTitleCell* GetAt(int32_t index) const;
    CVXColumnTitleCell* Item(int32_t index) const { return GetAt(index - 1); }
    CVXColumnTitle* GetColumnTitle() const { return row_; }
    CVXColumnTitleCell* GetEnclosing() const { return enclosing_; }

    // A new group title cell with the name and, unless it is free, the title, appended; null
    // after a reported failure ("ColumnTitleCells::AddGroup").
    CVXColumnTitleCell* AddGroup(const char16_t* name, const char16_t* title);
    // The same without guard.
    CVXColumnTitleCell* NewGroup(const char16_t* name, const char16_t* title);
    // When the index (1-based position or name) is a group title cell of this level: the
    // column title cells below it move to the end of this level, in tree order, and the group
    // goes with the groups nested in it. Nothing otherwise.
    void RemoveGroup(const char16_t* name);
    void RemoveGroupAt(int32_t index);

    void Append(std::unique_ptr<CVXColumnTitleCell> cell);
    // Inserted at a 0-based position (appended when out of range).
    void Insert(int32_t position, std::unique_ptr<CVXColumnTitleCell> cell);
    // Takes a cell of this level out without deleting it; null when it is not here.
    std::unique_ptr<CVXColumnTitleCell> Detach(CVXColumnTitleCell* cell);
    // Takes every cell of this level out, in order.
    std::vector<std::unique_ptr<CVXColumnTitleCell>> TakeAll();
    // Deletes a cell of this level.
    void Delete(CVXColumnTitleCell* cell);
    // Deletes the column title cells of this level and below; the group title cells stay.
    void DeleteColumnCells();
    // The level that holds the cell (this one or any other); null when none.
    static CVXColumnTitleCells* FindHolder(const CVXColumnTitleCell* cell);
    // The first group title cell of the name, ASCII case ignored: this level first, then the
    // sub titles of each group of the level in turn, depth first.
    CVXColumnTitleCell* FindGroupTitleCell(const char16_t* name) const;
    // Appends the column title cells of this level and below, depth first.
    void CollectColumnCells(std::vector<CVXColumnTitleCell*>& out) const;
    // Reads the elements of a "ColumnTitleCell" array into this level.
    bool DecodeProperties();
    // Writes the "ColumnTitleCell" array (nothing for an empty level).
    void EncodeProperties();

private:
    CVXColumnTitle* row_;
    CVXColumnTitleCell* enclosing_;
};

// The base of the content row and the title row: a section of the grid without controls.
class CVXColumnSection : public CVXSection {
public:
    CVXColumnSection(CVXDetailGrid* grid, int32_t sectionType);

    // The grid's BackColor.
    uint32_t GetDefaultBackColor() const override;
    // 0.58 cm in the report's unit.
    double GetDefaultHeight() const override;
    // The back colour of every cell of the row (the whole title tree for the title row).
    virtual void SetCellsBackColor(uint32_t colour) = 0;
    // The fore colour of every control of every such cell.
    virtual void SetCellsForeColor(uint32_t colour) = 0;
    CVXDetailGrid* GetDetailGrid() const { return grid_; }

protected:
    CVXDetailGrid* grid_;
};

class CVXColumnContent : public CVXColumnSection {
public:
    explicit CVXColumnContent(CVXDetailGrid* grid);
    ~CVXColumnContent() override;

    // The section settings and the row's own fields, then each content cell from the source
    // grid's content cell of the paired column.
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"ColumnContent"; }
    // The back colour and AlternatingBackColor start from the grid's BackColor, then the items.
    bool DecodeProperties() override;
    void SetCellsBackColor(uint32_t colour) override;
    void SetCellsForeColor(uint32_t colour) override;
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    uint32_t AlternatingBackColor;
    bool AdjustRowHeight = true;
    bool SmartRowHeight = false;
    bool RowsIncludeGroup = false;
    bool GrowToNextRow = false;
    int32_t RowsPerPage = 0;
    CVXColumnContentCells ContentCells;

protected:
    void EncodeSectionItems() override;
    bool ReadArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;

private:
    bool ReadCells(CvxPropertyDecoderDocBase& decoder);
};

class CVXColumnTitle : public CVXColumnSection {
public:
    explicit CVXColumnTitle(CVXDetailGrid* grid);
    ~CVXColumnTitle() override;

    // The section settings, RepeatStyle and BeforeHeaders, then the title tree rebuilt from the
    // source's (see CVXColumnTitleCell::Assign).
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"ColumnTitle"; }
    // The back colour starts from the grid's BackColor, then the items.
    bool DecodeProperties() override;
    void SetCellsBackColor(uint32_t colour) override;
    void SetCellsForeColor(uint32_t colour) override;
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    // Moves a title cell from wherever it is in the tree to the end of `target`.
    void MoveToEnd(CVXColumnTitleCell* cell, CVXColumnTitleCells& target);
    // Every column title cell to the end of the top level, in column order, then every group
    // title cell of the top level deleted (ClearGroupTitles).
    void Flatten();
    // The column title cells in show order.
    std::vector<CVXColumnTitleCell*> GetShowOrder() const;

    // While a title row is read: the column to which an element of a name belongs, and where
    // the title cells not yet read wait (at the front of the top level once reading ends).
    CvxColumnCellMatcher* GetMatcher() const { return matcher_; }
    // Moves a column's title cell to the end of `target`: a waiting cell directly, else from
    // where it is in the tree.
    void PlaceReadCell(CVXColumnTitleCell* cell, CVXColumnTitleCells& target);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t RepeatStyle = 1;  // none
    bool BeforeHeaders = false;
    CVXColumnTitleCells TitleCells;

protected:
    void EncodeSectionItems() override;
    bool ReadArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;

private:
    void RestoreWaitingCells();

    CvxColumnCellMatcher* matcher_ = nullptr;
    std::vector<std::unique_ptr<CVXColumnTitleCell>> waiting_;
    std::vector<std::pair<const CVXColumnTitleCell*, size_t>> waitingIndex_;
};

}  // namespace vexil
