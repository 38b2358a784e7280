// The cell with values of its own: the base of the detail grid's column cells and of the free
// grid's cells (which come with their grids). It holds BackColor, its own Border (drawn while
// BorderCustom is set), a Font, FreeCell, CanGrow and CanShrink, and switches between a free cell
// (any number of controls) and a text cell (exactly one content box, a memo box docked to fill
// the cell, whose text values are the cell's). It copies itself from and to the engine cell,
// draws the grid's lines at its right and bottom edges (or its own border) and a frame while it is
// selected. The cell property list is here too.
//
// Failures: the cell's setters refuse values out of range with CvxException 24214 before
// anything changes.
#pragma once

#include <cstdint>
#include <memory>

#include "designer/model/cells.h"

namespace vexil {

class CDSTextBox;
class CVXCellBase;
class DSPropertyBuilder;

class CDSCellBase : public CDSCellRoot {
public:
    CDSCellBase(CDSSection& section, int32_t cellKind, int32_t imageIndex);
    ~CDSCellBase() override;

    // ---- CDSObject ----
    DSClassId GetClassId() const override { return dsclass::kCellBase; }
    bool HasFont() const override { return true; }
    // GetCellFont.
    const marvane::CmvFont* GetFont() const override { return GetCellFont(); }
    // A new own font; the controls that take the cell's font lay their texts out again.
    void SetFont(std::unique_ptr<marvane::CmvFont> font) override;
    std::unique_ptr<marvane::CmvFont> DetachFont() override;
    DSBorder* GetBorder() override { return &Border; }
    void OnBorderChanged() override { Relayout(); }
    // From and to the engine cell (CVXCellBase): see cellbase.cpp.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void NotifyChanged() override;
    void Redraw() override { OnResize(0, 0); }
    void OnPropertyRestored(const CPropertyBase*) override { Relayout(); }
    void RepaintSelection() override { Invalidate(); }

    // ---- CDSCellRoot ----
    // The root's painting, then the grid's lines at the right and bottom edges, or the own
    // border with BorderCustom.
    void Paint() override;
    void EnableCanGrow() override;
    bool ShowsControls() const override { return FreeCell; }
    CDSWinSection* GetSectionWindow() const override;
    // The own font, else the section's own, else the section's inherited font.
    const marvane::CmvFont* GetCellFont() const override;
    uint32_t GetBackColor() const override { return BackColor; }
    // A text cell asks (26075) whether it may become a free cell; on Yes it does, as an undo
    // step.
    bool EnsureFreeCellForInsert() override;
    bool TakeDataNode(CDSObject& node, bool testOnly) override;
    // A frame seven pixels wide while the cell is selected.
    void DrawOverlay() override;

    // ---- Cell-base operations (this order is the order of the virtual table) ----
    // With at most one control: the content box, a memo box (a single control of another type
    // gives way to a new one) docked to fill the cell, transparent, middle left.
    virtual void EnsureContentBox();
    // A dropped field or parameter into a text cell.
    virtual void ApplyDataNode(CDSObject& node) = 0;
    virtual bool CanTakeDataNode(int32_t kind) const = 0;
    virtual int32_t GetCellPosition() const = 0;
    virtual void SelectNextCell() = 0;
    virtual void SelectPreviousCell() = 0;
    virtual void GoToNextCell() { SelectNextCell(); }
    virtual void GoToPreviousCell() { SelectPreviousCell(); }
    virtual void ResetCellValues() = 0;
    virtual bool IsAtRightEdge() const = 0;
    virtual bool IsAtBottomEdge() const = 0;
    virtual bool HasColumnLine() const = 0;
    virtual bool HasRowLine() const = 0;
    virtual DSPen GetColumnLinePen() const = 0;
    virtual DSPen GetRowLinePen() const = 0;

    // ---- Values ----
    bool BorderCustom = false;
    uint32_t BackColor = 0xFFFFFF;
    bool FreeCell = true;
    bool CanGrow = false;
    bool CanShrink = false;
    DSBorder Border;

    const marvane::CmvFont* GetOwnFont() const { return font_.get(); }
    // The content box of a text cell; null for a free cell.
    CDSTextBox* GetContentBox() const;
    // FreeCell, the controls following: a free cell drops its content box, a text cell keeps
    // one content box; change 2 with the cell. Nothing when unchanged.
    void SetFreeCell(bool freeCell);
    // The same for the present FreeCell, without the comparison.
    void ReduceToSingleControl();
    // ResetCellValues, then every control deleted.
    void ResetCell();
    // The content rectangle grown by the own border's insets (with BorderCustom) or by the grid
    // lines' widths at the right and bottom.
    VXRect GetOuterRect() const;
    // The inverse: the content rectangle of an outer one, applied as SetRect.
    void SetCellRect(int32_t left, int32_t top, int32_t width, int32_t height,
                     bool reportSizeChange);

    // The cell property list.
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    // The insets of the own border (design units): left, top, right, bottom.
    VXRect BorderInsets() const;
    // Deletes controls from the end while more than `keep` remain.
    void TrimControls(size_t keep);

    std::unique_ptr<marvane::CmvFont> font_;
};

}  // namespace vexil
