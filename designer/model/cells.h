// Design cells: the rectangles of the design surface that hold controls. Every section of the
// report holds one (CDSTrickCell: the general-section cell of page and report headers and
// footers, the floating cell of the floating section); the detail grid's and the free grid's
// cells hold values of their own and come with the grid.
//
// Coordinates: a cell's rectangle and everything inside it are design units (1/256 screen pixel
// at 100 % zoom), in the coordinates of the section window that shows the cell; controls stand
// relative to the cell's top-left corner. A window pixel is units / 256 x the designer's zoom,
// rounded half up (truncated after adding 0.5).
//
// The design-grid dots are computed once per size, unit or grid change into two arrays of
// window-pixel positions, so that painting only sets pixels. Painting goes to the surface the
// design report holds for the paint (CDSReport::SetPaintSurface); repaints, ruler marks and the
// section window exist only while the section's view is attached. Nothing here fails but copying
// in controls the design model cannot design yet, which refuses with a CvxException naming the
// part, and creating such a control.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "designer/model/object.h"

namespace vexil {

class CDSControl;
class CDSReport;
class CDSSection;
class CDSSingleCellSection;
class CDSWinSection;
class CVXControls;
class CvxGraphicsBase;

class CDSCellRoot : public CDSObject {
public:
    // Cell kinds.
    enum : int32_t {
        kGeneralSectionCell = 0,
        kColumnContentCell = 1,
        kColumnTitleCell = 2,
        kGroupSectionCell = 3,
        kFreeGridCell = 4,
        kFloatCell = 5,
    };

    CDSCellRoot(CDSSection& section, int32_t cellKind, int32_t imageIndex);
    ~CDSCellRoot() override;

    // ---- CDSObject ----
    DSClassId GetClassId() const override;
    // Repaints the cell's rectangle in its section window (see Invalidate below).
    void Invalidate() override;
    // Each control with its children, while the cell shows controls.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // The parent's Select.
    void Select(bool extend) override;
    // The control at the step's position, clamped to the last one; null without controls.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void Redraw() override { Invalidate(); }
    // ArrangeControls(0, 0) when a control is anchored otherwise than left and top, centred or
    // docked.
    void RealignControls() override;

    // ---- Cell operations (this order is the order of the virtual table) ----

    // Painting onto the design report's paint surface, in design units: 1 the back colour
    // (filled unless in the page-design view with a white back colour), 2 the design-grid dots,
    // 3 a clip of the cell with the paint font, 4 the controls and DrawOverlay, 5 the clip and
    // font restored. Nothing without a paint surface.
    virtual void Paint();
    // ArrangeControls with the size changes, then ComputeGridDots.
    virtual void OnResize(int32_t widthChange, int32_t heightChange);
    virtual void EnableCanGrow() = 0;
    // The path-step kind of the cell's controls.
    virtual int32_t GetControlPathKind() const = 0;
    // Whether a control of the type (VXControlType) may be created in the cell.
    virtual bool CanAcceptControl(int32_t controlType) const = 0;
    virtual bool ShowsControls() const = 0;
    // The section whose window shows the cell.
    virtual CDSWinSection* GetSectionWindow() const = 0;
    // The font the surface draws the cell's controls with; null to keep the surface's.
    virtual const marvane::CmvFont* GetPaintFont() const = 0;
    // The cell's effective font: the own font where the cell has one, else the section's.
    virtual const marvane::CmvFont* GetCellFont() const = 0;
    virtual uint32_t GetBackColor() const = 0;
    // Drawn over the controls; nothing.
    virtual void DrawOverlay();
    // Before a control is inserted: a cell that cannot take one asks to become a free cell;
    // false when it stays one that cannot. True: nothing to do.
    virtual bool EnsureFreeCellForInsert();
    // A cell that does not show controls takes a dropped field or parameter (ApplyDataNode);
    // whether it does (with `testOnly` nothing changes). False: the cell takes none.
    virtual bool TakeDataNode(CDSObject& node, bool testOnly);

    // ---- Geometry and the window ----

    int32_t GetCellKind() const { return cellKind_; }
    CDSSection& GetSection() const { return section_; }
    CDSReport& GetReport() const;
    const VXRect& GetRect() const { return rect_; }
    // Nothing when the rectangle equals the present one. Otherwise it is stored and OnResize runs
    // with the size changes (new minus old when `reportSizeChange` is set and the old rectangle
    // was not empty, else 0 and 0).
    void SetRect(const VXRect& rect, bool reportSizeChange);
    // A rectangle relative to the cell (units) in window pixels.
    VXRect ToWindowRect(const VXRect& cellRect) const;
    // A window point (pixels) relative to the cell (units).
    VXPoint WindowToCell(const VXPoint& windowPoint) const;
    // Without the section's view nothing. The cell's rectangle, in window pixels, is repainted
    // in the section window without erasing; in the page-design view it is repainted in the
    // layout panel with erasing instead.
    void InvalidateObjectRect(const VXRect& cellRect);
    // Each control (in list order) is re-anchored to the cell's size (with the controls), then
    // the cell is repainted.
    void ArrangeControls(int32_t widthChange, int32_t heightChange);
    // The controls convert their lengths (with the controls), then ComputeGridDots.
    void ConvertLengthUnits(int32_t fromUnit, int32_t toUnit);
    // The dots of the design grid: none while ShowGrid is off (the cell is repainted); else the
    // window-pixel positions of every dot column and row inside the cell. A cell narrower than
    // one grid column gets no dots and is not repainted; one lower than a grid row keeps its
    // column count, with no rows.
    void ComputeGridDots();
    // One pixel in the designer's grid-dot colour at every dot, while the grid is visible.
    void DrawDesignGridDots();
    int32_t GetDotColumnCount() const { return dotColumns_; }
    int32_t GetDotRowCount() const { return dotRows_; }
    const std::vector<int32_t>& GetDotXs() const { return dotX_; }
    const std::vector<int32_t>& GetDotYs() const { return dotY_; }
    // The rulers mark the cell's left edge and `x` (window pixels); nothing for a negative x or
    // without the section's view.
    void MarkOnHorzRuler(int32_t x);

    // ---- Controls ----

    size_t GetControlCount() const { return controls_.size(); }
    CDSControl& GetControl(size_t index) const { return *controls_[index]; }
    // A new control of the type appended (unnamed); a type the model cannot design throws.
    CDSControl& CreateControl(int32_t controlType);
    // CreateControl; with `giveName` the report's new name for the type (no notification, no
    // undo step).
    CDSControl& AddControl(int32_t controlType, bool giveName);
    // A new unnamed control of the type at the 0-based position (clamped to the list).
    CDSControl& InsertControlAt(int32_t controlType, int32_t position);
    // Out of the list and deleted; change 2 with the cell while the cell shows controls.
    void DeleteControl(CDSControl& control);
    // Moves a control of the cell to the 0-based position of the list without it; change 2 with
    // the cell and a repaint. Nothing for a cell with one control.
    void SetControlOrder(CDSControl& control, int32_t position);
    // The topmost control whose hit test holds the point (units, cell coordinates), skipping
    // `skip`; null when none or while the cell shows no controls.
    CDSControl* FindControlAt(const VXPoint& point, const CDSControl* skip) const;
    // The same for a window point (pixels).
    CDSControl* FindObjectAt(const VXPoint& windowPoint, const CDSControl* skip) const;
    // The first control of the name, ASCII letter case ignored; null when none.
    CDSControl* FindControlByName(const std::u16string& name) const;
    // The control's top-left corner to the design grid; its size stays.
    void SnapControlToGrid(CDSControl& control);
    // All four edges to the design grid; a width or height snapped to nothing grows by a step.
    void SnapControlRectToGrid(CDSControl& control);
    // Fields and parameters dragged from the report explorer, dropped at a point (units, section
    // window coordinates): each becomes or refills a box at the point (see cells.cpp); with
    // `testOnly` nothing changes. Whether something was or would be placed.
    bool DropObjectsAtPoint(const std::vector<CDSObject*>& nodes, const VXPoint& point,
                            bool testOnly);
    // A new control of the type at the rectangle (cell coordinates), snapped to the design grid,
    // named, recorded as an added object, announced and selected; null when the cell is locked
    // or cannot take the type.
    CDSControl* InsertControlWithUndo(const VXRect& rect, int32_t controlType);
    // The 0-based position, -1 when the object is not a control of the cell.
    int32_t GetControlIndex(const CDSObject& control) const;
    // 0 for the same object; else 1 when `a` comes first in the list, -1 when `b` does, 0 when
    // neither is in it.
    int32_t CompareControlOrder(const CDSObject& a, const CDSObject& b) const;
    // Replaces the controls by copies of the engine collection's (through the controls part); a
    // collection with controls refuses while that part is not there.
    void CopyControlsFromEngine(CVXControls& engine);
    // Writes every control into a new engine control of its type (through the controls part).
    void CopyControlsToEngine(CVXControls& engine);

protected:
    std::vector<std::unique_ptr<CDSControl>> controls_;

private:
    CDSSection& section_;
    int32_t cellKind_;
    VXRect rect_;
    int32_t dotColumns_ = 0;
    int32_t dotRows_ = 0;
    std::vector<int32_t> dotX_;
    std::vector<int32_t> dotY_;
};

// The cell of a section that has exactly one: it has no values of its own and answers for its
// section (name, type text, font, back colour, object path, CanGrow).
class CDSTrickCell : public CDSCellRoot {
public:
    CDSTrickCell(CDSSingleCellSection& section, int32_t cellKind, int32_t imageIndex);

    std::u16string GetTypeText() const override;
    DSClassId GetClassId() const override;
    void AppendObjectPath(ObjectPath& path) const override;
    const std::u16string& GetName() const override;
    // Empty: the cell has no name of its own.
    std::u16string GetNameOrTypeName() const override;
    CDSObject* GetExplorerObject() override;
    // With the full-copy flag (1) the controls of the engine section.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    void EnableCanGrow() override;
    int32_t GetControlPathKind() const override;
    bool CanAcceptControl(int32_t controlType) const override;
    bool ShowsControls() const override { return true; }
    CDSWinSection* GetSectionWindow() const override;
    const marvane::CmvFont* GetPaintFont() const override { return nullptr; }
    // The section's own font, else the font it inherits.
    const marvane::CmvFont* GetCellFont() const override;
    uint32_t GetBackColor() const override;

    CDSSingleCellSection& GetOwnerSection() const { return owner_; }

protected:
    // The engine collection the cell's controls copy from and to (the engine section's); null
    // when there is none to read from.
    virtual CVXControls* EngineControlsOf(CVXObject& engine, bool forWriting) const;

private:
    CDSSingleCellSection& owner_;
};

// The cell of a page header or footer, report header or footer.
class CDSGeneralSectionCell : public CDSTrickCell {
public:
    explicit CDSGeneralSectionCell(CDSSingleCellSection& section);
    DSClassId GetClassId() const override;
};

// The cell of the floating section: its controls float over the whole page. Its path step is
// {8, 0, 0}; the explorer lists its controls under the report's floating-controls node.
class CDSFloatCell : public CDSTrickCell {
public:
    explicit CDSFloatCell(CDSSingleCellSection& section);
    DSClassId GetClassId() const override;
    void AppendObjectPath(ObjectPath& path) const override;
    CDSObject* GetExplorerObject() override;

protected:
    // The engine report's floating controls (created for writing when missing).
    CVXControls* EngineControlsOf(CVXObject& engine, bool forWriting) const override;
};

}  // namespace vexil
