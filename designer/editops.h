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

}  // namespace vexil
