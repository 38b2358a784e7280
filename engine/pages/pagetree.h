// The base of the page-object tree: CpgObject (every page object: its parent, template and
// engine), CpgCellRoot (a rectangle of controls, here its split decision) and CpgSection (a band
// of the report with the layout protocol every section follows: section format, new page
// before and after, keep together with 64 units of tolerance, splitting a section taller than
// the room over several pages, and the per-record height cache that makes the output pass break
// where the measuring pass did).
//
// Cells hold the control generators (engine/pages/controlgen.h) and arrange them: placing
// (LayoutControls), growth (ComputeGrowth) with the ShiftMode rule, and drawing (background,
// controls, clip when a control sticks out).
//
// Record keys are 64-bit, so keys built from record numbers and page-derived values never
// collide. Failure rules: exceptions of events and measuring end the run (the engine reports
// them); nothing here is shared between runs or threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory.h"
#include "render/graphics/geometry.h"

namespace vexil {

class CVXControl;
class CVXControls;
class CVXFont;
class CVXObject;
class CVXSection;
class CpgControl;
class CpgSection;
class CpgReport;
class CvxMemoText;
class CvxMetaPageGraphics;
class CvxPageEngineImpl;

class CpgObject : public marvane::CmvNonCopyable {
public:
    CpgObject(CpgObject* parent, CVXObject* templ, CvxPageEngineImpl& engine)
        : parent_(parent), template_(templ), engine_(engine) {}
    virtual ~CpgObject();

    CpgObject* parent() const { return parent_; }
    CVXObject* templateObject() const { return template_; }
    CvxPageEngineImpl& engine() const { return engine_; }
    // The recorder of the output pass (null while measuring), the run's generator, and the band
    // clip test of the engine.
    CvxMetaPageGraphics* GetRecorder() const;
    CpgReport* GetGenerator() const;
    bool IntersectsBandClip(const RECT& r) const;

private:
    CpgObject* parent_;
    CVXObject* template_;
    CvxPageEngineImpl& engine_;
};

class CpgCellRoot : public CpgObject {
public:
    // The kinds of cells (given by the subclass): 0 a cell with full control layout
    // (CpgCellBase), then the cells of group sections, report sections, the float section and
    // the table of contents.
    enum CellKind : uint8_t { kCellBase = 0, kGroupSectionCell = 1, kReportSectionCell = 2,
                              kFloatCell = 3, kTOCHeaderCell = 4, kTOCLevelCell = 5 };

    CpgCellRoot(CpgObject* parent, CVXObject* templ, CvxPageEngineImpl& engine,
                uint8_t kind = kCellBase);
    ~CpgCellRoot() override;

    // The cell rectangle, in band coordinates of the section being placed.
    RECT rect;
    uint8_t cellKind;
    // A control can grow or shrink; a control lies outside the rectangle after the layout.
    bool hasGrowingControls = false;
    bool controlsOverflow = false;
    // While set and CanGrow is off, a cell whose one control is docked to fill takes that
    // control's CanGrow.
    bool followSingleControl = true;
    bool canGrow = false;
    bool canShrink = false;
    // The cell's font (borrowed; null: the section's).
    CVXFont* font = nullptr;
    // The control generators, in template order (drawing order).
    std::vector<std::unique_ptr<CpgControl>> controls;
    // The section whose record key, split state and placement the controls read (set by the
    // section or grid generator that owns the cell).
    CpgSection* ownerSection = nullptr;

    // Fills the rectangle with the back colour (a cell colour for the cell recorder), then lets
    // every control draw itself; nothing with generate style 2 (content only) or outside the
    // band clip.
    virtual void Draw();
    // 0x00BBGGRR; white unless the subclass says otherwise.
    virtual uint32_t GetBackColor() const { return 0xFFFFFF; }
    // The section the controls' record key comes from.
    virtual CpgSection* GetOwnerSection() const { return ownerSection; }
    // Detail grid column cells and free grid cells (CpgCellBase).
    virtual bool IsGridCell() const { return false; }

    // ---- Building
    // Creates the generator of a template control (by its type; nothing for an unknown type)
    // and appends it. Returns it, or null.
    CpgControl* CreateControl(CVXControl& control);
    // Creates a generator for every control of the collection, optionally only those whose
    // Name is (`onlyNamed` true) or is not (false) exactly `name`; then FinishControls.
    void CreateControls(CVXControls* source, const char16_t* name = nullptr,
                        bool onlyNamed = false);
    // After the controls are created: each prepares itself, and the growth flags of the cell
    // (and of the owner section: composite and page-spanning controls) are set.
    void FinishControls();

    // ---- Arranging
    // Places the controls in `r` with the width allowance dx and the growth dy.
    void LayoutControls(const RECT& r, int32_t dx, int32_t dy);
    // LayoutControls, then the growing controls lay themselves out for the current height,
    // the lower ones moved down by what those above them grew (ShiftMode).
    void ArrangeControls(const RECT& r, int32_t dx, int32_t dy);
    // The growing controls laid out again (measured, moved by the ShiftMode rule).
    void LayoutGrowingControls();
    // How much the cell must grow (positive) or may shrink (negative) in `r` with the width
    // allowance `offset`; with `gap` the free space below the lowest control is taken first.
    int32_t ComputeGrowth(const RECT& r, int32_t offset, bool gap);
    // The first subreport that does not draw as a simple control, or null.
    CpgControl* FindHostedSubReport() const;
    // The cell's only control when it is docked to fill the cell (it spans the cell), or null.
    CpgControl* SingleFillControl() const;

    // ---- Drawing
    void DrawBackground();
    // Draws with the cell's font selected, clipped to the rectangle when a single-control cell
    // has controls that stick out; nothing for an empty rectangle.
    void DrawWithFont();

    // Whether the rectangle {top t, bottom b} of a control in this cell is drawn where it is
    // (0), skipped on this page (1) or drawn moved by `shift` (2), while the cell's section is
    // split across pages.
    int32_t CheckSplitAtBand(int32_t t, int32_t b, int32_t& shift) const;

private:
    // Moves the controls after the first down by the ShiftMode rule, measuring each; the
    // controls are taken in top order.
    void ShiftAndMeasure(const std::vector<CpgControl*>& byTop);
};

class CpgSection : public CpgObject {
public:
    enum NewPageStyle : int32_t { kNewPageNone = 1, kNewPageBefore = 2, kNewPageAfter = 3,
                                  kNewPageBeforeAfter = 4 };

    CpgSection(CpgObject* parent, CVXSection* templ, CvxPageEngineImpl& engine);
    ~CpgSection() override;

    // ---- What a section is (the template's values unless a subclass says otherwise)
    bool visible = true;
    bool keepTogether = true;
    int32_t newPageStyle = kNewPageNone;
    // The height depends on the content and is measured per record; valid only at the position
    // it was measured at.
    bool measuredHeight = false;
    bool positionDependentHeight = false;
    // Report headers and footers: placed on every page, and (footers) pushed to the page bottom.
    bool repeatOnPage = false;
    bool printAtBottom = false;
    // A control hosts a page engine of its own (subreport, free grid); a control can span pages.
    bool hasCompositeControls = false;
    bool hasPageSpanningControls = false;
    // The template's BookmarkText (may hold expressions).
    std::u16string bookmarkText;

    // ---- Layout protocol
    virtual int32_t GetExtraBottomReserve() { return 0; }
    virtual void FinishPage();
    virtual void BreakBefore();
    virtual int32_t GetRoom();
    // Whether the room BeforePlace found stays what GetRoom gives until the section is placed
    // right after (nothing the room depends on changes, and asking again fires no event), so
    // that the placing takes it instead of asking again. No by default.
    virtual bool RoomHoldsUntilPlaced() { return false; }
    // A nonzero key of the record the section is placed for; 0 when none.
    virtual int64_t GetRecordKey() { return 0; }
    // Heights that repeated sections take above and below this one on a page.
    virtual int32_t GetTopReserve() { return 0; }
    virtual int32_t GetBottomReserve() { return 0; }
    // The cells of the section (null: none).
    virtual int32_t GetCellCount() { return 1; }
    virtual CpgCellRoot* GetCell(int32_t) { return nullptr; }
    virtual int32_t GetHeight() { return height_; }
    virtual int32_t GetPlacedHeight() { return GetHeight(); }
    virtual void Generate();
    virtual bool BreaksAfter() { return false; }
    virtual bool ShouldGenerate() { return true; }
    virtual bool IsRepeatedPart() { return false; }
    virtual bool NeedsClip() { return false; }
    virtual void Prepare() {}
    virtual void AfterPlace();
    virtual void BeforePlace();
    virtual void NewPage();
    virtual void BeforeBand() {}
    virtual void BeforeMeasure() {}
    // After the height is known and before the room is checked: a subclass may give the
    // section a height its owner asks for (laid out again).
    virtual void SettleHeight() {}
    // When the section goes on past a page break with `left` of its height still to place and
    // `room` on the new page: a subclass may give it more height there (laid out again).
    virtual void ContinueOnNewPage(int32_t left, int32_t room) {
        (void)left;
        (void)room;
    }
    virtual void DrawContent() {}
    virtual void Measure() {}

    // ---- Operations of the subclasses
    void PlaceSplit();
    void PlaceWhole();
    // Measuring-pass work after the first band of the section is placed `height` high: the
    // section's bookmark (its text evaluated for the current record), then the bookmarks of
    // the sub-reports its cells host, below the section's level.
    void RecordPlacement(int32_t height, bool aboutToStart);
    // The bookmark level of a section whose template gives none.
    virtual int32_t GetDefaultOutlineLevel() { return 1; }
    // The level of the section's bookmark: the template's BookmarkLevel, or the default when it
    // gives none; one less without bookmark text (what the section holds then goes one level
    // up); 0 for no template.
    int32_t GetOutlineLevel();
    // After the format event: the template's Height and Visible, which the event may have
    // changed, become the section's (a changed height lays the cells out again).
    virtual void TakeTemplateHeight();
    // Whether the section of height h must start on a new page.
    bool CheckRoom(int32_t h, int32_t& room);
    void UpdateHeight();
    void DropCachedHeight();
    // DrawContent with the template's font selected into the recorder.
    void Draw();
    // Lays the controls of every cell with growing controls out for the current height.
    void LayoutCells();
    // After the cells are built: measured height when a cell has growing controls,
    // position-dependent height when a control can span pages.
    void NoteControlFlags();
    int32_t GetVisibleHeight() { return visible ? GetHeight() : 0; }
    int32_t LookupHeight(bool& fromCache);

    int32_t splitIndex() const { return splitIndex_; }
    int32_t phase() const { return phase_; }
    void SetHeight(int32_t h) { height_ = h; }
    void SetDesignHeight(int32_t h) {
        designHeight_ = h;
        height_ = h;
    }
    int32_t designHeight() const { return designHeight_; }
    CVXSection* sectionTemplate() const { return section_; }

protected:
    struct CachedHeight {
        int32_t position = 0;
        int32_t height = 0;
    };

    CVXSection* section_;
    int32_t splitIndex_ = -1;
    // The room BeforePlace found, for PlaceSplit to take when RoomHoldsUntilPlaced (valid
    // while roomKnown_; Generate clears it).
    bool roomKnown_ = false;
    int32_t knownRoom_ = 0;
    int32_t height_ = 0;
    int32_t designHeight_ = 0;
    int32_t phase_ = 0;
    bool remeasureInOutput_ = false;
    std::unordered_map<int64_t, CachedHeight> heightCache_;
    // The bookmark text parsed for the report's data preparation `bookmarkVersion_`.
    std::unique_ptr<CvxMemoText> bookmark_;
    int32_t bookmarkVersion_ = 0;
};

}  // namespace vexil
