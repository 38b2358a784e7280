// The undo steps of the design model beside the property step (undo.h): order, single values
// (heights, widths, text alignment, fonts), added and deleted objects, and snapshots of a whole
// detail grid, free grid, cell or report.
//
// Like every step they keep no pointer to a design object: each finds its object again by its
// path when it runs. A path that finds nothing (or an object of another kind) throws CvxException
// before anything changes; the history reports it under "Undo" or "Redo" and stays where it was.
// An invalid stored width or height throws 24214 and changes nothing. The operations that record
// the steps reach them through CreateStepMemento / RecordStep (undo.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/bindings.h"
#include "designer/model/undo.h"

namespace vexil {

class CDSCellRoot;

// The object the step's path finds in the host's design root; CvxException when it finds none.
CDSObject& FindStepObject(IDesignerHost& host, const ObjectPath& path);
// The last step of most undos: a selected object has kChangeUndo notified, another one is
// selected (joining the selection while the history's add-to-selection flag is set).
void SelectOrNotify(IDesignerHost& host, CDSObject& object);
// Selects the object unless it is selected (the flag as above).
void SelectUnlessSelected(IDesignerHost& host, CDSObject& object);
// A new empty object where the path points (the report's own lists, a cell's controls, a grid's
// columns and groups, a recordset's fields, a chart's series); CvxException when nothing can be
// made there.
CDSObject& RecreateObjectAt(IDesignerHost& host, const ObjectPath& path);

// A step that keeps one value (weight 4).
class CValueMemento : public CMemento {
public:
    int64_t GetSize() const override { return 4; }
};

// The position an object had among its siblings (recorded after the move); each run swaps it
// with the present one.
class CObjectOrderMemento : public CValueMemento {
public:
    CObjectOrderMemento(CDSObject& object, int32_t formerPosition);
    void UndoChange(IDesignerHost& host) override;
    int32_t GetPosition() const { return position_; }

private:
    int32_t position_;
};

// A section's (or a free-grid row's) height in report units.
class CSectionHeightMemento : public CValueMemento {
public:
    explicit CSectionHeightMemento(CDSObject& section);
    void UndoChange(IDesignerHost& host) override;
    double GetHeight() const { return height_; }

private:
    double height_;
};

class CFreeGridRowHeightMemento : public CSectionHeightMemento {
public:
    using CSectionHeightMemento::CSectionHeightMemento;
};

// A detail-grid column's width in report units. A width that is negative or wider than the
// paper across the design surface is refused with 24214 and nothing changes.
class CColumnWidthMemento : public CValueMemento {
public:
    explicit CColumnWidthMemento(CDSObject& column);
    void UndoChange(IDesignerHost& host) override;
    double GetWidth() const { return width_; }

private:
    double width_;
};

// A free-grid column's width in report units (the column's own range check).
class CFreeGridColumnWidthMemento : public CValueMemento {
public:
    explicit CFreeGridColumnWidthMemento(CDSObject& column);
    void UndoChange(IDesignerHost& host) override;

private:
    double width_;
};

// A control's or a text cell's text alignment.
class CObjectTextAlignMemento : public CValueMemento {
public:
    CObjectTextAlignMemento(CDSObject& object, int32_t alignToRestore);
    void UndoChange(IDesignerHost& host) override;
    int32_t GetAlign() const { return align_; }

private:
    int32_t align_;
};

// An object's own font of a part (0 the object's font, 1 a character grid's label font); none
// stands for the inherited font.
class CObjectFontMemento : public CValueMemento {
public:
    CObjectFontMemento(CDSObject& object, int32_t fontPart);
    ~CObjectFontMemento() override;
    void UndoChange(IDesignerHost& host) override;
    const marvane::CmvFont* GetStoredFont() const { return font_.get(); }

private:
    int32_t fontPart_;
    std::unique_ptr<marvane::CmvFont> font_;
};

// A deleted object: its state, its place and the objects bound to it. Undo makes it again at its
// place and binds the referrers again; redo deletes it again.
class CDeleteObjectMemento : public CObjectMemento {
public:
    explicit CDeleteObjectMemento(CDSObject& object);
    void UndoChange(IDesignerHost& host) override;
    void RedoChange(IDesignerHost& host) override;
    const std::vector<BindingRecord>& GetReferences() const { return references_; }

private:
    std::vector<BindingRecord> references_;
};

// An added object: undo deletes it (its delete target) keeping its state, redo makes it again.
class CAddObjectMemento : public CObjectMemento {
public:
    explicit CAddObjectMemento(CDSObject& object);
    void UndoChange(IDesignerHost& host) override;
    void RedoChange(IDesignerHost& host) override;
};

// The design report's whole detail grid with the objects bound into it.
class CDetailGridMemento : public CObjectMemento {
public:
    explicit CDetailGridMemento(CDSObject& grid);
    void UndoChange(IDesignerHost& host) override;

private:
    std::vector<BindingRecord> references_;
};

// A free-grid control with its rows, columns and cells; undo puts a grid made from the stored
// state in its place.
class CFreeGridMemento : public CObjectMemento {
public:
    explicit CFreeGridMemento(CDSObject& grid);
    void UndoChange(IDesignerHost& host) override;
};

// A detail-grid cell with its controls (a title cell without its nested title cells).
class CFreeCellMemento : public CObjectMemento {
public:
    explicit CFreeCellMemento(CDSObject& cell);
    void UndoChange(IDesignerHost& host) override;
};

// The whole design report; undo has the host replace the design by the stored one.
class CReportMemento : public CObjectMemento {
public:
    explicit CReportMemento(CDSObject& report);
    void UndoChange(IDesignerHost& host) override;
};

}  // namespace vexil
