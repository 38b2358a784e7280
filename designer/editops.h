// The designer's edit operations with undo: each records its undo step (before the change for a
// state it restores, after it for an object it adds), changes the design objects and selects
// what the user would look at next. They run inside the caller's undo macro when one is open.
// Failures of the model are CvxException and reach the caller; the step recorded before a
// refused change stays in the history only when the change went through.
#pragma once

#include <cstdint>
#include <vector>

namespace vexil {

class CDSColumn;
class CDSColumnTitleCell;
class CDSControl;
class CDSDetailGrid;
class CDSGroup;
class CDSObject;
class CDSReport;
class CDSReportSection;
struct VXRect;

// ---- Format edits (editformat.cpp) ----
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
// The control at the position of its cell's list (drawing order) with a step keeping its former
// place; nothing for a layout-locked control or when it stands there already.
void SetObjectOrderWithUndo(CDSControl& control, int32_t position);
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
