// The designer's undoable commands on a detail grid's structure, kept apart from the grid's
// header so that the designer's controller can implement them without it.
#pragma once

#include <cstdint>
#include <vector>

namespace vexil {

class CDSColumn;
class CDSDetailGrid;
class CDSGroup;

// The designer's undoable commands on a grid's structure, which the grid's Columns and Groups
// properties and its dialogs call. The designer (its layout controller) implements them beside
// IDesignerHost; each records its undo step first, then runs the grid's operation. Without them
// the properties add and delete nothing.
class IDSDetailGridCommands {
public:
    virtual ~IDSDetailGridCommands() = default;
    // InsertColumn; the new column selected alone and scrolled into view. Null when refused.
    virtual CDSColumn* InsertColumnWithUndo(CDSDetailGrid& grid) = 0;
    // DeleteColumns on the list; nothing for an empty one.
    virtual void DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns) = 0;
    // AddGroup; the new group selected alone. Null when refused.
    virtual CDSGroup* AddGroupWithUndo(CDSDetailGrid& grid) = 0;
    virtual void MoveGroupWithUndo(CDSGroup& group, int32_t position) = 0;
};

}  // namespace vexil
