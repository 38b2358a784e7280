// Design sections: the horizontal bands of the design surface. Every section of the report (page
// header and footer, report headers and footers, the floating section) is a single-cell section
// whose one cell holds its controls; the detail grid's bands build on the same classes with one
// or several cells.
//
// CDSSection holds the values every section has (back colour, bookmark, format script, growth
// flags, visibility, its own font, its height as a DSLength) with their copy to and from the
// engine section and the section property list. CDSBand is the caption bar's geometry and hit
// test, CDSWinSection the section shown in a window of the layout panel: the window is a view
// the designer attaches (IDSSectionView); without one nothing of the section is repainted and a
// placement is only computed.
//
// Failures: SetHeightValue and the Height property refuse a negative height or one above the
// height limit with 24214 before anything changes; the report section's Name refuses with 26570
// and 26560. Everything runs on the designer's window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/cells.h"
#include "designer/model/classid.h"
#include "designer/model/object.h"

namespace vexil {

class CDSReport;
class DSPropertyBuilder;

// The placement of a section window in the layout panel (panel pixels).
struct DSWindowPlacement {
    VXRect rect;
    bool shown = false;
    bool operator==(const DSWindowPlacement&) const = default;
};

class CDSSection : public CDSObject {
public:
    CDSSection(CDSReport& report, int32_t imageIndex);
    // A section inside another object (a free grid's row).
    CDSSection(CDSReport& report, CDSObject& parent, int32_t imageIndex);
    ~CDSSection() override;

    // ---- CDSObject ----
    // The display type name when the designer shows localized names, else the English one.
    std::u16string GetTypeText() const override;
    DSClassId GetClassId() const override { return dsclass::kSection; }
    // Hands the section to the designer's selection.
    void Select(bool extend) override;
    bool HasFont() const override { return true; }
    // The own font, else the font the section inherits.
    const marvane::CmvFont* GetFont() const override;
    void SetFont(std::unique_ptr<marvane::CmvFont> font) override;
    std::unique_ptr<marvane::CmvFont> DetachFont() override;
    // The object part, the own font when the engine section has one (an engine section without
    // one leaves the design font as it is), then BackColor, BookmarkText, BookmarkLevel, Cursor,
    // FormatScript, Height, KeepTogether, ShiftModeOnHide and Visible.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    // The same values back; the font only when the section has one that differs from the font
    // it inherits.
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    // ---- Section operations (this order is the order of the virtual table) ----

    // The height's report-unit value converted from one unit to the other (its design units
    // follow).
    virtual void ConvertUnits(int32_t fromUnit, int32_t toUnit);
    // Paints the cells onto the design report's paint surface.
    virtual void PaintContent() = 0;
    // The back colour that counts as the BackColor default.
    virtual uint32_t GetBackColor() const = 0;
    // The default height in centimetres.
    virtual double GetDefaultHeightCm() const = 0;
    // The font the section inherits (the report's).
    virtual const marvane::CmvFont* GetParentFont() const = 0;
    // Lays the cells out across the design surface's width; `force` re-arranges the controls
    // also when nothing changed.
    virtual void LayoutCells(bool force) = 0;
    // Passes a new BackColor on to the cells; nothing for the report's sections.
    virtual void PropagateBackColor();
    // LayoutCells with force set, then the designer's layout is updated.
    virtual void OnHeightChanged();

    // ---- Values ----
    uint32_t BackColor = 0xFFFFFF;
    std::u16string BookmarkText;
    int32_t BookmarkLevel = 0;
    int32_t Cursor = 0;  // copied with the engine section; no property
    std::u16string FormatScript;
    int32_t ShiftModeOnHide = 1;  // copied with the engine section; no property
    bool KeepTogether = true;
    bool Visible = true;
    // The growth flags of sections with controls (the single cell's EnableCanGrow sets CanGrow).
    bool CanGrow = false;
    bool CanShrink = false;
    DSLength Height;

    CDSReport& GetReport() const { return report_; }
    const marvane::CmvFont* GetOwnFont() const { return font_.get(); }
    // The own font or, without one, the inherited one: what the cells and the property show
    // (null only when the report has no font either).
    const marvane::CmvFont* GetEffectiveFont() const;
    // Set when the fonts of the report changed: the next paint lays the section out again.
    bool NeedsRelayout() const { return needsRelayout_; }
    void MarkForRelayout() { needsRelayout_ = true; }
    void ClearRelayoutMark() { needsRelayout_ = false; }

    // Stores a height in design units (no range check) and runs OnHeightChanged; nothing when it
    // is unchanged.
    void SetHeight(int32_t device);
    // Nothing when unchanged; a negative value or one whose design units exceed the height limit
    // throws 24214; otherwise stores it and runs OnHeightChanged.
    void SetHeightValue(double units);
    // The refusal of SetHeightValue alone.
    void CheckHeightValue(double units) const;
    // Twice the paper's vertical extent over PageDivideCount (integer division), design units.
    int32_t GetHeightLimit() const;

    // The section property list (class id of every section).
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSReport& report_;
    std::unique_ptr<marvane::CmvFont> font_;
    bool needsRelayout_ = false;
};

// The caption bar of a band on the layout panel: an expand box, the owner's name and a lock
// mark. Painting it is the designer's; here are its geometry and hit test.
class CDSBand {
public:
    explicit CDSBand(CDSObject& owner) : owner_(owner) {}
    virtual ~CDSBand();

    // ---- Band operations (this order is the order of the virtual table) ----
    // The band's top in layout-panel pixels: the window's top less the caption height.
    virtual int32_t GetTop() const;
    // 0 in the page-design view, else 18 pixels.
    virtual int32_t GetTitleBarHeight() const;
    // The caption height, plus the window height in pixels while the window is shown.
    virtual int32_t GetBandHeight() const;
    virtual bool HasWindow() const { return true; }
    // Computes where the window goes for the band at `y` (panel pixels), records it and hands it
    // to the view when there is one.
    virtual DSWindowPlacement PlaceWindow(int32_t y);

    // ---- Geometry ----
    // Whether the band's window is shown: expanded, or in the page-design view.
    virtual bool IsWindowShown() const;
    // The window's height in pixels (the band's content).
    virtual int32_t GetWindowHeight() const = 0;
    // The band's rectangle: the panel's width from GetTop over GetBandHeight.
    VXRect GetRectInPanel() const;
    VXRect GetCaptionRect() const;
    // Left 4, right 15, vertically centred in the caption bar (11 pixels high).
    VXRect GetExpandBoxRect() const;
    // The owner's display type name, then ":" and the owner's name when it has one.
    std::u16string GetCaptionText() const;
    // False outside the caption bar. In the expand box the band toggles (and the designer's
    // layout is updated); elsewhere on the bar the owner is selected unless it is. `handled` is
    // set in both cases.
    bool HitTestCaption(int32_t x, int32_t y, bool& handled);
    // Repaints the caption bar in the layout panel (without erasing).
    void InvalidateCaption() const;

    bool IsExpanded() const { return expanded_; }
    void SetExpanded(bool expanded) { expanded_ = expanded; }
    const DSWindowPlacement& GetPlacement() const { return placement_; }
    CDSObject& GetBandOwner() const { return owner_; }

protected:
    // The window's width and height in pixels as PlaceWindow sets them.
    virtual VXRect ComputeWindowRect(int32_t y) const;
    IDesignerHost* BandHost() const { return owner_.GetHost(); }
    bool InPageDesignView() const;
    void SetPlacement(const DSWindowPlacement& placement) { placement_ = placement; }

private:
    CDSObject& owner_;
    DSWindowPlacement placement_;
    bool expanded_ = true;
};

// The 11 x 11 pixel square centred in the rectangle.
VXRect CenterExpandBoxRect(const VXRect& rect);

// A section shown in a window of the layout panel.
class CDSWinSection : public CDSSection, public CDSBand {
public:
    CDSWinSection(CDSReport& report, int32_t imageIndex);
    ~CDSWinSection() override;

    // ---- CDSObject ----
    // The whole window, erasing.
    void Invalidate() override;
    void Redraw() override { Invalidate(); }
    // The caption bar, without erasing.
    void RepaintSelection() override;
    // Renames, then the layout repaints.
    void Rename(const std::u16string& newName) override;

    // ---- Window section operations (this order is the order of the virtual table) ----
    // Whether the designer treats the band as one of the page-design view's; false.
    virtual bool IsPageDesignViewBand() const { return false; }
    virtual int32_t GetCellCount() const = 0;
    virtual CDSCellRoot* GetCell(int32_t index) const = 0;
    // The cell at a window point (pixels); null when none holds it.
    virtual CDSCellRoot* FindCellAt(const VXPoint& windowPoint) const = 0;

    int32_t GetWindowHeight() const override;

    // The window: attached by the designer when it makes it, detached before it goes.
    void AttachView(IDSSectionView* view) { view_ = view; }
    IDSSectionView* GetView() const { return view_; }
    // LayoutCells without force while the design surface's width is known.
    void RefreshLayout();

private:
    IDSSectionView* view_ = nullptr;
};

// A section with one cell.
class CDSSingleCellSection : public CDSWinSection {
public:
    CDSSingleCellSection(CDSReport& report, int32_t imageIndex);
    ~CDSSingleCellSection() override;

    // ---- CDSObject ----
    // The name, ":" and the display type name; the display type name alone without a name.
    std::u16string GetDisplayName() const override;
    // The section part, then the cell from the same engine section.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Path kinds of the cell's controls lead into the cell.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;

    // ---- CDSSection ----
    void ConvertUnits(int32_t fromUnit, int32_t toUnit) override;
    void PaintContent() override;
    // The report's BackColor.
    uint32_t GetBackColor() const override;
    // The report's own font.
    const marvane::CmvFont* GetParentFont() const override;
    // The cell spans {0, 0, surface width, height} while the surface width is known.
    void LayoutCells(bool force) override;

    // ---- CDSWinSection ----
    int32_t GetCellCount() const override { return 1; }
    CDSCellRoot* GetCell(int32_t) const override { return cell_.get(); }
    CDSCellRoot* FindCellAt(const VXPoint& windowPoint) const override;

    // ---- Single-cell section operations (this order is the order of the virtual table) ----
    // The path-step kind of the controls in the cell.
    virtual int32_t GetSectionKind() const = 0;
    // Whether a control of the type may be created in the cell; every type.
    virtual bool AcceptsControlType(int32_t controlType) const;
    // The position among the section's siblings; -1.
    virtual int32_t GetSiblingIndex() const { return -1; }

    CDSTrickCell& GetTrickCell() const { return *cell_; }

protected:
    // Sets the rectangle, re-arranging the controls also when it is unchanged and `force` is set.
    void ApplyCellRect(const VXRect& rect, bool force);
    std::unique_ptr<CDSTrickCell> cell_;
};

// A section with an ordered list of cells (the detail grid's bands).
class CDSMultiCellSection : public CDSWinSection {
public:
    CDSMultiCellSection(CDSReport& report, int32_t imageIndex);
    ~CDSMultiCellSection() override;

    void ConvertUnits(int32_t fromUnit, int32_t toUnit) override;
    void PaintContent() override;
    int32_t GetCellCount() const override { return static_cast<int32_t>(cells_.size()); }
    CDSCellRoot* GetCell(int32_t index) const override;
    // The first cell in list order whose rectangle holds the point.
    CDSCellRoot* FindCellAt(const VXPoint& windowPoint) const override;

protected:
    std::vector<std::unique_ptr<CDSCellRoot>> cells_;
};

// ---- The report's sections ----

// Page headers and footers, report headers and footers: a section with a general-section cell,
// back colour and default back colour the report's.
class CDSGeneralSection : public CDSSingleCellSection {
public:
    CDSGeneralSection(CDSReport& report, int32_t imageIndex);
    // The section part with the growth flags, then the cell.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
};

class CDSPageHeader : public CDSGeneralSection {
public:
    explicit CDSPageHeader(CDSReport& report);
    int32_t GetObjectType() const override { return 2; }
    std::u16string GetTypeName() const override { return u"PageHeader"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kPageHeader; }
    // The scratch report's page header (made when missing).
    CVXObject* CreateEngineObject() override;
    void AppendObjectPath(ObjectPath& path) const override;
    void RemoveFromParent() override;
    double GetDefaultHeightCm() const override { return 1.5; }
    bool IsPageDesignViewBand() const override;
    int32_t GetSectionKind() const override { return 22; }
    // Every type but the sub-report.
    bool AcceptsControlType(int32_t controlType) const override;
};

class CDSPageFooter : public CDSGeneralSection {
public:
    explicit CDSPageFooter(CDSReport& report);
    int32_t GetObjectType() const override { return 3; }
    std::u16string GetTypeName() const override { return u"PageFooter"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kPageFooter; }
    CVXObject* CreateEngineObject() override;
    void AppendObjectPath(ObjectPath& path) const override;
    void RemoveFromParent() override;
    double GetDefaultHeightCm() const override { return 1.5; }
    int32_t GetSectionKind() const override { return 23; }
    bool AcceptsControlType(int32_t controlType) const override;
};

// Report headers and footers: named, with the report-section values.
class CDSReportSection : public CDSGeneralSection {
public:
    CDSReportSection(CDSReport& report, int32_t imageIndex);
    DSClassId GetClassId() const override { return dsclass::kReportSection; }
    // The general section's part, then Name, CanGrow, CanShrink, NewPage, RepeatOnPage and
    // CenterWithDetailGrid.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    double GetDefaultHeightCm() const override { return 3.0; }

    int32_t NewPage = 1;  // VXNewPageStyle: 1 none, 2 before, 3 after, 4 both
    bool RepeatOnPage = false;
    bool CenterWithDetailGrid = true;

    // The report-section property list (Name and the values above).
    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSReportHeader : public CDSReportSection {
public:
    explicit CDSReportHeader(CDSReport& report);
    int32_t GetObjectType() const override { return 4; }
    std::u16string GetTypeName() const override { return u"ReportHeader"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kReportHeader; }
    void MoveToPosition(int32_t position) override;
    // A new report header of the scratch report.
    CVXObject* CreateEngineObject() override;
    void AppendObjectPath(ObjectPath& path) const override;
    void RemoveFromParent() override;
    int32_t GetSectionKind() const override { return 24; }
    int32_t GetSiblingIndex() const override;
};

class CDSReportFooter : public CDSReportSection {
public:
    explicit CDSReportFooter(CDSReport& report);
    int32_t GetObjectType() const override { return 5; }
    std::u16string GetTypeName() const override { return u"ReportFooter"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kReportFooter; }
    void MoveToPosition(int32_t position) override;
    CVXObject* CreateEngineObject() override;
    void AppendObjectPath(ObjectPath& path) const override;
    void RemoveFromParent() override;
    // The report section's part, then PrintAtBottom and AppendBlankRowExclude.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    bool IsPageDesignViewBand() const override;
    int32_t GetSectionKind() const override { return 25; }
    int32_t GetSiblingIndex() const override;

    bool PrintAtBottom = false;
    bool AppendBlankRowExclude = false;

    // The report-footer property list (the two values above).
    static void BuildProperties(DSPropertyBuilder& builder);
};

// The floating section: not a band but an overlay of the whole page, holding the controls that
// float outside every band. Its counterpart is the engine report itself; it copies only with the
// full-copy flag. It cannot be deleted.
class CDSFloatSection : public CDSSingleCellSection {
public:
    explicit CDSFloatSection(CDSReport& report);
    int32_t GetObjectType() const override { return 1005; }
    std::u16string GetTypeName() const override { return u"FloatSection"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kFloatSection; }
    // Nothing: its cell's controls carry the path steps.
    void AppendObjectPath(ObjectPath&) const override {}
    // "FloatSection", whatever the language.
    std::u16string GetDisplayName() const override { return u"FloatSection"; }
    CDSObject* GetDeleteTarget() override { return nullptr; }
    // With the full-copy flag, the cell's controls from and to the engine report's floating
    // controls; nothing else.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    uint32_t GetBackColor() const override { return 0xFFFFFF; }
    double GetDefaultHeightCm() const override { return 0; }
    // The cell spans the paper's extents (the vertical one over PageDivideCount), margins
    // included.
    void LayoutCells(bool force) override;
    int32_t GetSectionKind() const override { return 31; }
    bool AcceptsControlType(int32_t controlType) const override;

    // ---- CDSBand ----
    // 0: it adds nothing to the band stack.
    int32_t GetBandHeight() const override { return 0; }
    int32_t GetTitleBarHeight() const override { return 0; }
    // Only while the designer shows the floating section: at the panel's origin, the paper's
    // extents in pixels.
    DSWindowPlacement PlaceWindow(int32_t y) override;
};

}  // namespace vexil
