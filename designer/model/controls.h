// Design controls: the boxes the designer places in the cells of sections (static, field, memo,
// summary and system-variable boxes, pictures, shapes, lines, sub-reports, character grids,
// barcodes). CDSControl is their common base: the values every control has (colours, border,
// paddings, placement, alignment to detail-grid columns, its bounds as DSLength values), its
// geometry on the design surface (handles, hit tests, resizing, the position handler that runs
// after every change of its bounds, Dock, Anchor and Center inside the cell), its copy to and
// from the engine control, and the common control property list. The box classes are in
// textboxes.h, graphicboxes.h and barcode.h; drawing is in controldraw.cpp.
//
// Coordinates: a control's bounds are relative to its cell, in design units (1/256 screen pixel
// at 100 % zoom); the cell's origin in its section window gives section coordinates, the
// designer's zoom window pixels (design value x zoom / 256, rounded half up).
//
// While a control's deferral count is above zero its position handler and its repaints do
// nothing: operations that set several lengths raise it, so that the handler runs once.
//
// Failures: the property setters refuse a value out of range with CvxException (24214, or a
// binding's own text) before they record an undo step or change anything. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/bindings.h"
#include "designer/model/object.h"

namespace marvane {
class CmvFont;
}  // namespace marvane

namespace vexil {

class CDSCellRoot;
class CDSReport;
class CVXControl;
class CVXControls;
class CVXFont;
class DSPropertyBuilder;
struct DSControlsPart;

// The mouse cursors a control asks for, as kinds the designer's windows map to their system's.
enum class DSCursor : int32_t {
    Arrow,
    SizeAll,   // moving
    SizeNWSE,  // top-left and bottom-right corners
    SizeNS,    // top and bottom edges
    SizeNESW,  // top-right and bottom-left corners
    SizeWE,    // left and right edges
    Cross,     // a line's end
    SelectColumn,  // a small arrow pointing down: a free grid's column strip
    SelectRow,     // a small arrow pointing right: a free grid's row strip
};

// Mouse key flags (VXShiftStates).
enum : uint32_t { kKeyShift = 1, kKeyAlt = 2, kKeyCtrl = 4 };

// Where drag feedback goes while the mouse moves: polylines in window pixels, which the
// designer's section window draws in XOR (drawing one twice removes it). `pen` null: the sink's
// own feedback pen; else a pen of that width (window pixels), colour and style.
class IDSDragFeedback {
public:
    virtual ~IDSDragFeedback() = default;
    virtual void DrawPolyline(const std::vector<VXPoint>& points, const DSPen* pen) = 0;
};

// The geometry of the detail grid that column alignment reads; the detail grid's part
// implements it (IDetailGridBinding::GetColumnLayout). Positions and widths are design units
// in the grid's coordinates; border and line widths design units.
class IDSGridColumnLayout {
public:
    virtual ~IDSGridColumnLayout() = default;
    // The columns in display order.
    virtual int32_t GetColumnCount() = 0;
    virtual IBindTarget* GetColumn(int32_t index) = 0;
    virtual int32_t GetColumnLeft(IBindTarget& column) = 0;
    virtual int32_t GetColumnWidth(IBindTarget& column) = 0;
    // The grid's border on the left and right (the right with its shadow).
    virtual int32_t GetLeftBorderWidth() = 0;
    virtual int32_t GetRightBorderWidth() = 0;
    // The column line's width while column lines are shown, else 0.
    virtual int32_t GetColumnLineWidth() = 0;
    // Whether the cell lies in a group header or footer of the grid that prints the grid's
    // border.
    virtual bool PrintsGridBorder(const CDSCellRoot& cell) = 0;
    // An x position of the grid in the cell's coordinates.
    virtual int32_t GridToCellX(const CDSCellRoot& cell, int32_t gridX) = 0;
};

// The field and parameter bindings of a box class (nulls: none).
struct DSOwnBindings {
    DSTargetBinding* fields[2] = {nullptr, nullptr};
    DSTargetBinding* parameter = nullptr;
};

// The design control base.
class CDSControl : public CDSObject, public CObjectAttachee {
public:
    // Binding keys of the alignment references.
    enum : int32_t { kKeyAlignColumn = 1, kKeyAlignColumnEx = 2 };

    // `cell` is the parent; the control takes its back colour and its report's unit.
    CDSControl(CDSCellRoot& cell, int32_t controlType, int32_t imageIndex);
    ~CDSControl() override;

    // ---- CDSObject ----
    std::u16string GetTypeText() const override;
    // 6 (Control).
    int32_t GetObjectType() const override { return 6; }
    // The class table's English and localized names of the class.
    std::u16string GetTypeName() const override;
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kControl; }
    // The rectangle inflated by 7 pixels in the cell's section window; nothing while deferred.
    void Invalidate() override;
    // To the position of the cell's control list (the drawing order).
    void MoveToPosition(int32_t position) override;
    // A new engine control of the type in a new report header of the scratch report.
    CVXObject* CreateEngineObject() override;
    // The cell's steps, then {the cell's control kind, the control type, the list position}.
    void AppendObjectPath(ObjectPath& path) const override;
    // The name, then "(", the type text and ")".
    std::u16string GetDisplayName() const override;
    // The name alone.
    std::u16string GetFullDisplayName() const override { return GetName(); }
    void Select(bool extend) override;
    // After a change of the placement values: the position handler when the control is anchored
    // otherwise than left and top, centred or docked, else a repaint; then change 2 with the cell.
    void OnLayoutChanged() override;
    bool HasFont() const override { return true; }
    // The own font, else the cell's.
    const marvane::CmvFont* GetFont() const override;
    void SetFont(std::unique_ptr<marvane::CmvFont> font) override;
    std::unique_ptr<marvane::CmvFont> DetachFont() override;
    DSBorder* GetBorder() override { return &Border; }
    // The object part, then the values of the control base (see controls.cpp).
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Re-joins the referrer lists of what the control is bound to.
    void AfterLoad() override;
    // Leaves them first.
    void BeforeLoad() override;
    // Out of the cell's list, which deletes it; change 2 with the cell.
    void RemoveFromParent() override;
    // The position handler.
    void Redraw() override { OnBoundsChanged(); }
    void RepaintSelection() override { Invalidate(); }

    // ---- CObjectAttachee: the alignment references (the box classes add theirs) ----
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;
    // The left edge (and width) follows the columns aligned to (see controls.cpp).
    void ApplyColumnAlignment() override;

    // ---- Control operations (this order is the order of the virtual table) ----
    virtual DSCursor GetMoveCursor() const { return DSCursor::SizeAll; }
    // The cell of a cell-holding control at a point (cell coordinates); null.
    virtual CDSCellRoot* GetCellAt(const VXPoint& point);
    // Hands the control to the selection, extending it with Shift or Ctrl.
    virtual void SelectByMouse(uint32_t keys, const VXPoint& point);
    // The rectangle (cell coordinates) after the mouse moved by `offset` (design units) with
    // the handle grabbed, by the handle's rule: a dragged edge stops at the opposite edge.
    virtual VXRect GetResizedRect(int32_t handle, const VXPoint& offset) const;
    // The feedback of a drag: `handle` -1 for a move. A box outlines `windowRect` (window pixels)
    // with the sink's pen as a closed polyline of five points.
    virtual void DrawDragFeedback(IDSDragFeedback& sink, int32_t handle, const VXRect& windowRect,
                                  const VXPoint& offset) const;
    // Places the control after its cell changed size by (dx, dy): Dock takes from `area` (the
    // cell's free area, shared by the controls in list order), Anchor follows the change, Center
    // centres in the cell.
    virtual void ArrangeInCell(VXRect& area, int32_t dx, int32_t dy);
    virtual int32_t GetHandleCount() const { return 8; }
    // The square of a handle in cell coordinates: 7 pixels, centred on its corner or edge.
    virtual VXRect GetHandleRect(int32_t handle) const;
    virtual bool IsLineOrShapeBox() const { return false; }
    virtual bool IsTextBox() const { return false; }
    // A point (cell coordinates) in the rectangle widened to at least 7 pixels each way.
    virtual bool HitTest(const VXPoint& point) const;
    virtual DSCursor GetHandleCursor(int32_t handle) const;
    virtual bool IsTextOverflowing() { return false; }
    // The text the box shows on the design surface; empty.
    virtual std::u16string GetDesignText() { return {}; }
    // After the user set the bounds by mouse; nothing.
    virtual void OnBoundsSetByUser() {}
    // A double click's content dialog; false (nothing was edited).
    virtual bool EditContent() { return false; }
    // Paints the control onto the report's paint surface (controldraw.cpp).
    virtual void Draw();
    // What the box shows inside its padded rectangle (section coordinates); nothing.
    virtual void DrawContent(const VXRect& padded);
    virtual void OnBackColorChanged() {}
    virtual void OnFontChanged() {}
    // The field binding of a box bound to a recordset field (field and picture boxes); null.
    virtual DSTargetBinding* GetDataFieldBinding() { return nullptr; }
    // The references the box holds besides the alignment ones (fields, a parameter): the four
    // attachee operations of the control apply to them after the alignment references; none.
    virtual DSOwnBindings GetOwnBindings() { return {}; }

    // ---- Values ----
    int32_t BackStyle = 2;  // VXBackStyle: 1 normal, 2 transparent
    uint32_t BackColor = 0xFFFFFF;
    uint32_t ForeColor = 0;
    int32_t Cursor = 0;
    int32_t PrintType = 2;
    bool Visible = true;
    bool CustomDraw = false;
    std::u16string CustomDrawScript;
    int32_t AlignColumnSide = 3;  // both edges
    int32_t Anchor = 3;           // left and top
    int32_t Center = 0;
    int32_t Dock = 0;
    int32_t ShiftMode = 2;
    int32_t PaddingLeft = 0, PaddingRight = 0, PaddingTop = 0, PaddingBottom = 0;
    // Kept for the engine; no property.
    double RotateDegree = 0;
    DSLength Left, Top, Width, Height;  // horizontal, vertical, horizontal, vertical
    DSBorder Border;
    DSAlignBinding AlignColumn{kKeyAlignColumn, DSAlignBinding::kNone, nullptr, nullptr, {}};
    DSAlignBinding AlignColumnEx{kKeyAlignColumnEx, DSAlignBinding::kNone, nullptr, nullptr, {}};

    int32_t GetControlType() const { return controlType_; }
    CDSCellRoot& GetCell() const { return cell_; }
    CDSReport& GetReport() const;
    const marvane::CmvFont* GetOwnFont() const { return font_.get(); }
    // BackColor, or the cell's back colour while the box is transparent.
    uint32_t GetEffectiveBackColor() const;

    // ---- Geometry (design units) ----
    // (Left, Top, Left + Width, Top + Height), cell coordinates.
    VXRect GetRect() const;
    // Section coordinates.
    VXRect GetSectionRect() const;
    // Section-window pixels at the designer's zoom.
    VXRect GetWindowRect() const;
    // The section rectangle inside the drawn border (shadow included on the right and bottom).
    VXRect GetInnerRect() const;
    // Inside the paddings as well.
    VXRect GetPaddedRect() const;
    // The width one side of the border takes (its outer pen, its inner line, the shadow).
    int32_t GetLeftBorderWidth() const;
    int32_t GetRightBorderWidth() const;
    int32_t GetTopBorderWidth() const;
    int32_t GetBottomBorderWidth() const;
    // A content size plus both borders and paddings of that direction.
    int32_t AddVerticalFrame(int32_t height) const;
    int32_t AddHorizontalFrame(int32_t width) const;
    // Sets each length whose design value differs (with the handler deferred), then runs the
    // position handler once.
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    // The position handler: nothing while deferred; a control aligned to columns realigns; a
    // control anchored left and top, not centred and not docked, repaints its cell; any other
    // has the cell re-arrange its controls and, when its rectangle changed, notifies 0x20.
    void OnBoundsChanged();
    // Last in the cell's list (drawn on top), then the position handler.
    void BringToFront();
    // A section-window point (pixels) hit-tested in the control's cell coordinates.
    bool HitTestWindowPoint(const VXPoint& windowPoint) const;
    // Each length converted from one report unit to the other (the design values follow).
    // Controls with parts of their own convert those too.
    virtual void ConvertLengthUnits(int32_t fromUnit, int32_t toUnit);
    // The undo step of the control's bounds (a picture box keeps its picture out of it).
    void RecordBoundsStep();
    // Draws the control, then its handles or, for a layout-locked control, the lock mark.
    void DrawWithSelection();

    // The deferral count.
    void RaiseDeferral() { ++deferral_; }
    void LowerDeferral() { --deferral_; }
    bool IsDeferred() const { return deferral_ > 0; }

    // ---- Bindings ----
    // Binds AlignColumn or AlignColumnEx by name: a column, the grid's left or right end text
    // (28334, 28335), empty unbinds; another name fails with 26561.
    void SetAlignColumnName(const std::u16string& name);
    void SetAlignColumnExName(const std::u16string& name);
    // DataField of a field or picture box by name (26563 for a name not found); then change 4.
    // Nothing for other classes or an unchanged name.
    void SetDataField(const std::u16string& name);
    // The name of the field bound to a field or picture box; empty otherwise.
    std::u16string GetAttachedFieldName();

    // The paddings a new control of the type has: 2 left, 1 elsewhere for the text boxes; 0.
    static int32_t DefaultPaddingLeft(int32_t controlType);
    static int32_t DefaultPadding(int32_t controlType);

    // The control property list.
    static void BuildProperties(DSPropertyBuilder& builder);

    // Stores a new name (when it differs), notifies 8, then runs the new-name hook.
    void Rename(const std::u16string& newName) override;

protected:
    // The font became another (the text boxes drop their layout).
    void ReplaceOwnFont(std::unique_ptr<marvane::CmvFont> font);
    std::unique_ptr<marvane::CmvFont> TakeOwnFont();
    // The own font from and to an engine control's font (the cell's is the one inherited).
    void CopyOwnFontFromEngine(CVXFont& engine);
    void CopyOwnFontToEngine(CVXFont& engine) const;

private:
    // Computes where the alignment puts the left edge and width (cell coordinates); false when
    // it does not apply.
    bool ComputeColumnAlignment(IDSGridColumnLayout& layout, int32_t& left, int32_t& width);

    CDSCellRoot& cell_;
    int32_t controlType_;
    int32_t deferral_ = 0;
    std::unique_ptr<marvane::CmvFont> font_;
};

// Raises a control's deferral count for the life of the scope.
class DSDeferredBounds {
public:
    explicit DSDeferredBounds(CDSControl& control) : control_(control) { control_.RaiseDeferral(); }
    ~DSDeferredBounds() { control_.LowerDeferral(); }
    DSDeferredBounds(const DSDeferredBounds&) = delete;
    DSDeferredBounds& operator=(const DSDeferredBounds&) = delete;

private:
    CDSControl& control_;
};

// Whether the design model designs controls of the type (every known type).
bool IsDesignableControlType(int32_t controlType);
// A new design control of the type in the cell (not in its list); a type not designable yet
// throws CvxException naming it; an unknown type gives a barcode.
std::unique_ptr<CDSControl> CreateDesignControl(CDSCellRoot& cell, int32_t controlType);
// The controls' part of the design report, and its registration (the detail grid's part stays).
const DSControlsPart& GetDesignControlsPart();
void RegisterDesignControls();

// The choices of the property lists: the field names of the design report's detail-grid
// recordset (none without one), bracketed where they are no plain names when `bracketed`; the
// report's parameter names.
void AddDetailGridFieldNames(const CDSObject& object, std::vector<std::u16string>& names,
                             bool bracketed);
void AddParameterNames(const CDSObject& object, std::vector<std::u16string>& names);
// Refuses (26563) a field name the detail grid's recordset does not hold; an empty name or a
// report without a detail recordset passes.
void CheckFieldName(const CDSObject& object, const std::u16string& name);

// A border, padding or pen width in pixels as design units: x 256, rounded half up, kept within
// the int range.
int32_t PixelsToDesignUnits(double pixels);
// Refuses a property value with the language text 24214.
[[noreturn]] void RefuseInvalidValue();

// The handle table's resize rule applied to a rectangle: a dragged edge stops at the opposite
// edge. Handles 0..7: top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
VXRect ResizeRectByHandle(const VXRect& rect, int32_t handle, int32_t dx, int32_t dy);

}  // namespace vexil
