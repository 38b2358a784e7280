// The designer's edit operations with undo: each records its undo step (before the change for a
// state it restores, after it for an object it adds), changes the design objects and selects
// what the user would look at next. They run inside the caller's undo macro when one is open.
// Failures of the model are CvxException and reach the caller; the step recorded before a
// refused change stays in the history only when the change went through.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vexil {

class CDSColumn;
class CDSColumnContentCell;
class CDSColumnTitleCell;
class CDSControl;
class CDSDetailGrid;
class CDSFreeGrid;
class CDSFreeGridColumn;
class CDSFreeGridRow;
class CDSGroup;
class CDSMemoBox;
class CDSObject;
class CDSPictureBox;
class CDSReport;
class CDSSection;
class CLayoutController;
class CUndoManager;
class CvxPicture;
struct VXRect;

// ---- Format edits (editformat.cpp) ----
// Runs `body` as one undo macro of the history (`notify`: notifications held back meanwhile):
// closed when the body returns, cancelled (its steps undone, nothing kept) when it throws, the
// failure going on. Without a history the body just runs.
void RunInUndoMacro(CUndoManager* history, bool notify, void (*body)(void*), void* context);
template <class F>
void RunInUndoMacro(CUndoManager* history, bool notify, F&& body) {
    using Body = std::remove_reference_t<F>;
    RunInUndoMacro(
        history, notify, [](void* context) { (*static_cast<Body*>(context))(); }, &body);
}
// The control's bounds become the rectangle (design units, cell coordinates) after its bounds
// step, then change 0x20; nothing for a layout-locked control.
void SetObjectRectWithUndo(CDSControl& control, const VXRect& rect);
// Aligns or sizes the controls among the objects to the first one, as one undo step: 501 left
// edges, 502 right edges, 503 centres, 504 tops, 505 middles, 506 bottoms (each keeping the
// size), 508 the width, 509 the height, 510 both. Objects that are not controls are skipped; a
// failure undoes what the operation changed and reaches the caller.
void AlignControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action);
// Spaces the controls among the objects, sorted by their left (horizontal) or top (vertical)
// edges, in one undo step; the first stays. 515 / 512 equal gaps (their sum kept), 516 / 513
// one grid step more per control, 517 / 514 one less, 518 / 519 edge to edge. The grid step is
// the report's unit factor over its grid divisions, rounded; a step of 0 moves nothing.
void SpaceControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action);
// Font edits of an object with a font: each records the font step, gives the object a changed
// copy of its font, repaints it and sends change 0x20; nothing when the value is there already.
// Bold and italic count as on when the face is a bold (italic) face by itself, which keeps its
// style whatever the flag says. The size compares to the hundredth of a point.
enum class DSFontFlag : int32_t { Strikeout, Bold, Italic, Underline };
// The attribute's current value (false for an object without a font).
bool GetFontFlag(const CDSObject& object, DSFontFlag flag);
void SetFontFlagWithUndo(CDSObject& object, DSFontFlag flag, bool on);
void SetFontPointWithUndo(CDSObject& object, double size);
// The control to the back (first in its cell's list, drawn first) or the front (last) with a
// step keeping its former place; nothing when it is there already.
void MoveToBackWithUndo(CDSControl& control);
void MoveToFrontWithUndo(CDSControl& control);
// The control to a 0-based position of its cell's list with a step keeping its former place;
// nothing when it stands there or is layout-locked.
void SetObjectOrderWithUndo(CDSControl& control, int32_t position);

// Value changes of one object: each records its step, sets the value, repaints and sends change
// 0x20; nothing (and no step) when the value is there already unless said otherwise.
// A memo box's text; a column title cell's content text (the step holds the cell with its box;
// nothing for a free cell).
void SetTextWithUndo(CDSMemoBox& box, const std::u16string& text);
void SetTextWithUndo(CDSColumnTitleCell& cell, const std::u16string& text);
// A field or picture box bound to a field of the detail grid's recordset (empty unbinds); a
// name the recordset does not hold is refused with 26563 before anything is recorded.
void SetDataFieldWithUndo(CDSControl& box, const std::u16string& name);
// A column content cell's box bound to the field (case ignored), aligned middle right for a
// number field and middle left otherwise; nothing for a name the recordset does not hold or a
// free cell.
void SetDataFieldWithUndo(CDSColumnContentCell& cell, const std::u16string& name);
// A copy of the picture (none: no picture) in place of the box's own, always as a step.
void SetPictureWithUndo(CDSPictureBox& box, const CvxPicture* picture);
// A section's height in design units (negative becomes 0); nothing when the section is
// layout-locked.
void SetSectionHeightWithUndo(CDSSection& section, int32_t height);
// The back colour of the object by its kind: the report, a section or band, a control, the
// detail grid or a column cell (other kinds nothing). The colour it had is returned (the
// object's present one when nothing changed or the kind has none).
uint32_t SetBackColorWithUndo(CDSObject& object, uint32_t color);
// A control's ForeColor; a column or free-grid cell's content box's (nothing for a free cell).
void SetForeColorWithUndo(CDSObject& object, uint32_t color);
// The font face by name (exactly as given), the other font values kept.
void SetFontNameWithUndo(CDSObject& object, const std::u16string& name);
// The control's top-left corner (snap) or all four edges (size) to the design grid; nothing
// when layout-locked or when the grid leaves it where it is.
void SnapControlToGridWithUndo(CDSControl& control);
void SizeControlToGridWithUndo(CDSControl& control);

// Text alignment over a selection. A control's alignment is 17 (top left) while its text is
// angled, a free cell's 33 (middle left), a text cell's that of its box. The kind of a
// selection is its first object's (1 when empty).
// Whether every object takes an alignment: controls that show text, or column and free-grid
// cells none of which is a free cell.
bool CanSetTextAlign(const std::vector<CDSObject*>& objects);
// The first object's alignment; -1 unless CanSetTextAlign.
int32_t GetSelectionTextAlign(const std::vector<CDSObject*>& objects);
// Controls, all of them memo boxes.
bool AllSelectedAreMemoBoxes(const std::vector<CDSObject*>& objects);
// The first memo box's orientation (VXTextOrientation); -1 unless AllSelectedAreMemoBoxes.
int32_t GetSelectionTextOrientation(const std::vector<CDSObject*>& objects);
// The alignment (VXTextAlign) given to every object that differs, one undo step.
void ApplyTextAlignWithUndo(const std::vector<CDSObject*>& objects, int32_t align);
// One half of the alignment: horizontal bits (mask 0x87: 1 left, 2 centre, 4 right, 128
// justify) keep each object's vertical half, vertical bits (mask 0x70: 16 top, 32 middle, 64
// bottom) its horizontal half.
void ApplyTextAlignPartWithUndo(const std::vector<CDSObject*>& objects, int32_t bits);
// The orientation given to every memo box among the objects that differs, one undo step; no
// change word of its own.
void ApplyTextOrientationWithUndo(const std::vector<CDSObject*>& objects, int32_t orientation);

// ---- Control type change (edittype.cpp) ----
// Every selected control of another type is replaced, in its place in its cell's list, by a
// control of the type that keeps the common values, the name and, for a memo box, a text built
// from the old box (its text, or its parameter, system variable, field or summary as an
// embedded expression); the new controls are selected. One undo step; nothing unless controls
// are selected and OnlyLayout is off. Whether anything changed.
bool ChangeControlTypeWithUndo(CLayoutController& controller, int32_t controlType);

// ---- Free-grid edits (editfreegrid.cpp) ----
// The objects are the selection's, in its order; the grid of a column, row or cell is the one
// holding it. Each operation is one undo step; structure changes keep the whole grid, so that
// undo puts a grid with the former template text in its place (a new object). Nothing changes
// where the cell, column, row or grid the operation changes is layout-locked.
// The first and last row and column over the selected cells.
struct DSFreeGridCellRange {
    int32_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
};
// The range of the cells among the objects, all cells of one free grid; and whether the cells
// fill it exactly (as many cells as the range has positions) with its top-left position not
// covered by another cell's merged area. False (and the range untouched) for other objects.
bool GetSelectedFreeGridCellRange(const std::vector<CDSObject*>& objects,
                                  DSFreeGridCellRange& range);
bool IsFreeGridSelectionRectangular(const std::vector<CDSObject*>& objects);
// Cells only, each spanning more than one row or column.
bool AllFreeGridCellsMerged(const std::vector<CDSObject*>& objects);
// Whether the column or row may move by one place (step -1 or +1) within its grid.
bool CanMoveFreeGridPart(const CDSObject& part, int32_t step);
// The grid's column count for a column, its row count for a row; 0 for anything else.
int32_t GetFreeGridPartCount(const CDSObject& part);
// The free grid itself, or the one holding a column, row or cell; null for anything else.
CDSFreeGrid* FreeGridOfObject(CDSObject& object);
// A rectangular selection of cells merged: the top-left cell spans the range (its spans step
// first) and is selected alone. Nothing for another selection.
void MergeFreeGridCellsWithUndo(const std::vector<CDSObject*>& objects);
// The first selected cell's spans back to 1 x 1 (its spans step first), then every cell it
// covered joins the selection (an area of more than 10,000 cells leaves the cell alone
// selected).
void SplitFreeGridCellsWithUndo(const std::vector<CDSObject*>& objects);
// A new empty column left or right of a column or of a cell's column (a row above or below a
// row or a cell's row), selected; 24214 when the grid is at its limit.
void InsertFreeGridColumnWithUndo(CDSObject& part, bool left);
void InsertFreeGridRowWithUndo(CDSObject& part, bool above);
// The column (row) moved to the index with its cells; nothing when it stands there already,
// 24214 for an index outside the grid. The moved one is selected.
void MoveFreeGridColumnWithUndo(CDSFreeGridColumn& column, int32_t index);
void MoveFreeGridRowWithUndo(CDSFreeGridRow& row, int32_t index);
// The first selected column (row) one place left or right (up or down), where it can go.
void MoveFreeGridColumnLeft(const std::vector<CDSObject*>& objects);
void MoveFreeGridColumnRight(const std::vector<CDSObject*>& objects);
void MoveFreeGridRowUp(const std::vector<CDSObject*>& objects);
void MoveFreeGridRowDown(const std::vector<CDSObject*>& objects);
// With cells selected, the first cell's column (row) deleted in one step (nothing when it is
// locked); with columns (rows) selected, the designer's delete action.
void DeleteFreeGridColumn(const std::vector<CDSObject*>& objects);
void DeleteFreeGridRow(const std::vector<CDSObject*>& objects);
// Every selected column (row) gets the mean of their widths (heights), integer division, in
// one step.
void AverageFreeGridColumnWidthsWithUndo(const std::vector<CDSObject*>& objects);
void AverageFreeGridRowHeightsWithUndo(const std::vector<CDSObject*>& objects);
// The section holding the grid gets the grid's bottom (its top plus its height) as its height;
// nothing for a layout-locked section, 24214 beyond the section's height limit.
void FitSectionToFreeGridWithUndo(CDSFreeGrid& grid);
// The width (design units) clamped to 0..the report's usable layout width (the paper across the
// design surface less the margins at its left and right); the height clamped to 0..the row's
// height limit. Nothing when layout-locked or unchanged; then change 0x20.
void SetFreeGridColumnWidthWithUndo(CDSFreeGridColumn& column, int32_t width);
void SetFreeGridRowHeightWithUndo(CDSFreeGridRow& row, int32_t height);

// ---- Structure edits (editstructure.cpp) ----
// A new report section of the kind (401 report header, 402 report footer, 403 page header, 404
// page footer, 405 detail grid), selected alone; its add step. Null for another kind, or for a
// page header, page footer or detail grid the report has already.
CDSObject* InsertReportPartWithUndo(CDSReport& report, int32_t action);
// A new column appended to the grid, selected alone and scrolled into view; one step holding
// the grid as it was.
CDSColumn& InsertColumnWithUndo(CDSDetailGrid& grid);
// The columns deleted in one step holding their grid as it was; nothing for an empty list.
void DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns);
// A new innermost group, selected alone; its add step.
CDSGroup& AddGroupWithUndo(CDSDetailGrid& grid);
// The group moved to a position of the grid's group list with a step keeping its former place;
// nothing when it stands there already.
void MoveGroupWithUndo(CDSGroup& group, int32_t position);
// A new top-level title group cell of the grid; one step holding the grid as it was.
CDSColumnTitleCell& AddColumnTitleCellWithUndo(CDSDetailGrid& grid);
// The column deleted (with its cells) in one step holding the grid as it was; the grid scrolled
// to its first visible column again.
void DeleteColumnWithUndo(CDSColumn& column);
// A title group cell dissolved, its children standing where it stood; one grid step.
void DeleteTitleGroupCellWithUndo(CDSColumnTitleCell& cell);
// Columns generated from the recordset's fields (see CDSDetailGrid::AutoGenerateColumns); the
// grid's step enters the history only when columns were generated. Whether they were.
bool AutoGenerateColumnsWithUndo(CDSDetailGrid& grid);
// The report header (footer) one place up or down its report's header (footer) list with an
// order step; nothing at the first (last) place, for a layout-locked section or another object.
bool CanMoveSection(const CDSObject& section, int32_t step);
void MoveSectionWithUndo(CDSObject& section, int32_t step);
// Controls: none locked against everything, and one at least a static box or a memo box.
bool CanAutoSizeControls(const std::vector<CDSObject*>& objects);
// Every static box and memo box among the objects fits its size to its text, each with its
// step, as one undo step.
void AutoSizeControlsWithUndo(const std::vector<CDSObject*>& objects);

}  // namespace vexil
