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
class CDSDetailGrid;
class CDSGroup;

// ---- Structure edits (editstructure.cpp) ----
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
