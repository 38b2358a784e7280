// The layout helper of dialog templates: the controls of a template with a "layout" that have
// no "rect" are placed when the template is loaded, in a grid of rows and columns.
//
// Each such control names its cell (row, column from 0) and may span rows and columns; a
// control with a label takes two columns, the label (a static made for it, just before the
// control in the tab order) in the cell and the control in the next column. A control's least
// size is its "min", else its class's (a text's width at 4 units an average character, 8 a wide
// one; push buttons 50 x 14, edits 40 x 14, combo boxes 60 x 14, list boxes 60 x 40, ...).
// A column is as wide as its widest control, a row as high as its highest (what a span needs
// beyond its columns or rows goes to its last one); fields (edits, combo boxes, list boxes,
// labels, controls of a class id) fill their cells' width, push buttons keep theirs; controls
// higher than 14 units fill their cells' height, the others are centred in it (a drop-down
// combo box's field is; its rectangle holds its list below: its "min" height, else 100). Controls marked "button" make the button row, under
// the grid at its right, each at least 50 x 14. The dialog is as large as its grid, its button
// row and the margins need, or as its "size" when that is larger, in which case the last column
// takes the width left.
//
// The computed rectangles are the controls' "rect" from then on (DumpDialogTemplate shows them).
#pragma once

#include <string>

#include "ui/core/resources.h"

namespace vexil::ui {

// Places the template's unplaced controls; false (with the reason naming the controls) when two
// controls share a cell or the grid is larger than a dialog can be. Nothing of the template
// changes on failure.
bool LayOutDialog(DialogTemplate& dialog, std::string* error);

// One line for the dialog ("dialog 700 \"Caption\" 216 x 98") and one per control, indented,
// in the tab order ("EDIT #250 \"text\" 48,7 139x14"), in dialog units.
std::string DumpDialogTemplate(const DialogTemplate& dialog);

}  // namespace vexil::ui
