// The control generators: one page object per template control placed in a cell (a report
// section's cell, a detail grid or free grid cell, a table-of-contents line). A generator turns
// the control's template geometry into length units, places the control in its cell rectangle
// (dock, anchor, centre, alignment to detail grid columns), measures how tall it must be for the
// current record (remembered per record key in its size cache), decides what a page cut through
// it does, and records it (background, content, border) through the page recorder.
//
// The family: CpgTextBox and CpgMemoBox (textgen.h), CpgGraphicControl with the shape, line,
// chart, barcode, picture and character grid boxes, the composites (subreports and free grids:
// CpgCompositControl, CpgSimpleCompositControl, which their own generators derive from) and
// CpgNullControl, which keeps a cell's place and draws only an empty text.
// CreateControlGenerator is the one factory (a switch on the control type).
//
// Lengths are int32 in 1/256 pixel. Failure rules: nothing of its own; exceptions of the
// template's drawing and events pass through to the page engine, which ends the run.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/pages/pagetree.h"
#include "render/graphics/geometry.h"

namespace vexil {

class CVXControl;
class CvxImage;
class CvxMetaCellGraphics;
class CvxPageEngineImpl;
class IpgGridGeometry;
class IvxGraphics;
class PageMetafile;
struct CpgGridColumnView;
struct VXRect;

// A measured size (width, height).
struct CpgSize {
    int32_t width = 0;
    int32_t height = 0;
};

class CpgControl : public CpgObject {
public:
    // Unset measured height.
    static constexpr int32_t kUnmeasured = INT32_MAX;
    // Left of a control aligned to a column the grid does not have: outside every page.
    static constexpr int32_t kOffPageLeft = -2560000;

    CpgControl(CpgCellRoot& cell, CVXControl& control);
    ~CpgControl() override;

    // ---- Operations of the family
    // Run once after the cell's controls are created.
    virtual void Prepare() {}
    // The control drawn into a picture (graphic controls, cell exports); none here.
    virtual std::unique_ptr<CvxImage> RenderToImage();
    // Drops the size cached for the current key (controls that can span pages).
    virtual void ForgetCachedSize();
    virtual bool CanSpanPages() const { return false; }
    virtual bool IsNullControl() const { return false; }
    virtual bool IsSimpleComposite() const { return false; }
    // Hosts a page engine of its own (subreports, free grids).
    virtual bool IsComposite() const { return false; }
    // Whether a split grid cell draws the control here (0), not on this page (1) or moved by
    // `offset` (2).
    virtual int32_t CheckFitOnPage(int32_t& offset) {
        offset = 0;
        return 0;
    }
    // What the control shows, drawn into its rectangle.
    virtual void DrawContent();
    // Background, content and border when the rectangle is in the band clip.
    virtual void Output();
    // The size the content needs for the rectangle's width; (0, 0) here.
    virtual CpgSize MeasureContent() { return {}; }
    // The rectangle clipped to the band clip's top and bottom.
    virtual RECT GetVisibleRect() const;
    // 0: the control is recorded as drawing; 1: as a picture (graphic controls).
    virtual int32_t GetCellExportMode() const = 0;
    // Whether the generate style shows the control (Visible under All, or PrintType matching).
    virtual bool IsShownInPass() const;

    // ---- Layout
    // Places the control in the cell rectangle `c` with the band's width allowance and growth.
    // A docked control takes its place from `dockArea` (the cell's space the docked controls
    // before it left; c when null) and takes the space it uses from it.
    void Place(const RECT& c, int32_t allowance, int32_t growth, RECT* dockArea = nullptr);
    // Finds the height for the current record (controls that can grow or shrink).
    void Measure();
    void RestoreCachedHeight();
    // Moves the rectangle down by dy and remembers it (not for docked controls, which the
    // cell's layout places in the grown cell).
    void Shift(int32_t dy);
    // The measured height back to the design height, shift 0 (before a new layout).
    void ResetLayout();
    // Output counting the repeats of the same key (what text continuation reads). On the cell
    // recorder the control is named as the one recorded for the time of it.
    void OutputInCell();
    // The rectangle a cell export takes for the control.
    RECT GetExportRect() const;
    bool IsSoleFillControl() const;

    // ---- What the control is
    CVXControl& control() const { return control_; }
    CpgCellRoot& cell() const { return cell_; }
    CpgSection* section() const { return cell_.GetOwnerSection(); }
    // The owning section's record key (0: nothing cached).
    int64_t GetCacheKey() const;
    // The template's object kind: public control type + 9.
    int32_t GetObjectKind() const;
    // Outer border widths of the sides in length units (outer pen, inner indent and pen, and on
    // the right and bottom the shadow).
    int32_t LeftBorderWidth() const;
    int32_t RightBorderWidth() const;
    // Whether the border draws any side.
    bool HasBorder() const;
    // The grid geometry of the run (null without a detail grid).
    IpgGridGeometry* GridGeometry() const;

    // ---- State (read by cells, sections and the grid generators)
    int32_t left = 0, top = 0, width = 0, designHeight = 0;
    int32_t currentHeight = 0;
    int32_t measuredHeight = kUnmeasured;
    int32_t shift = 0;
    RECT rect;
    // Columns named by AlignColumn and AlignColumnEx (index in the grid; -1 when not set).
    int32_t anchorColumn = -1;
    int32_t anchorColumn2 = -1;
    bool hasColumnAnchor = false;
    int64_t lastKey = INT64_MIN;  // none output yet
    int32_t outputCount = 0;
    bool canGrow = false;
    bool canShrink = false;

protected:
    // Draws the border around r (page recorder only).
    void DrawBorderAround(const RECT& r);
    // The size cache, made on first need.
    std::unordered_map<int64_t, int32_t>& SizeCache();
    bool HasCachedSize(int64_t key, int32_t& height) const;

private:
    // Places by the column anchors (Place step 3-4); false when the placement ends there.
    bool PlaceByColumns(IpgGridGeometry& grid);
    void ResolveColumnAnchors();
    // Inline in Output, its only caller (every control of every row).
    [[gnu::always_inline]] inline void DrawFramed(bool split, int32_t decision, int32_t offset);
    // The output on the cell recorder: text-like controls as they draw, graphic controls as a
    // picture cell (their own JPEG or PNG bytes, else drawn into an image) for writers that
    // take pictures.
    void OutputCells(CvxMetaCellGraphics& cells);

    CpgCellRoot& cell_;
    CVXControl& control_;
    std::unique_ptr<std::unordered_map<int64_t, int32_t>> sizeCache_;
    bool anchorsResolved_ = false;
};

// Controls drawn by the template itself (recorded as a picture in cell exports).
class CpgGraphicControl : public CpgControl {
public:
    using CpgControl::CpgControl;
    int32_t GetCellExportMode() const override { return 1; }
    // The control drawn into an image of one pixel per page pixel (scaled down to the image
    // kit's largest image), over its effective back colour.
    std::unique_ptr<CvxImage> RenderToImage() override;
    // The rectangle, at least 8 units wide and tall.
    virtual RECT GetDrawRect() const;
};

class CpgShapeBox : public CpgGraphicControl {
public:
    using CpgGraphicControl::CpgGraphicControl;
};

class CpgCharGridBox : public CpgGraphicControl {
public:
    using CpgGraphicControl::CpgGraphicControl;
};

class CpgPictureBox : public CpgGraphicControl {
public:
    using CpgGraphicControl::CpgGraphicControl;
    CpgSize MeasureContent() override;
};

class CpgChart : public CpgGraphicControl {
public:
    using CpgGraphicControl::CpgGraphicControl;
    // Generation is over: the chart drops its hold on its recordset's records.
    ~CpgChart() override;
    // The chart prepares its data once per preparation pass.
    void Prepare() override;
    // Pages record no hit areas: the chart's cached index is reset first.
    void DrawContent() override;
};

class CpgBarcode : public CpgGraphicControl {
public:
    using CpgGraphicControl::CpgGraphicControl;
    // Draws with the barcode's own font selected (its human-readable text), restored after.
    void DrawContent() override;
};

class CpgLine : public CpgGraphicControl {
public:
    using CpgGraphicControl::CpgGraphicControl;
    // Drawn when the rectangle grown by 1 on every side is in the band.
    void Output() override;
    // A side thinner than the pen grows by the pen width.
    RECT GetDrawRect() const override;
};

// Stands in for a control of a cell that shows only its frame and back colour: text-like
// controls draw an empty text, others nothing.
class CpgNullControl : public CpgControl {
public:
    using CpgControl::CpgControl;
    bool IsNullControl() const override { return true; }
    int32_t GetCellExportMode() const override { return 0; }
    void DrawContent() override;
};

// A control whose content is a page run of its own, kept per record key as sub pages and
// replayed into the parent's pages (subreports and free grids derive from it).
class CpgCompositControl : public CpgControl {
public:
    struct SubPageEntry {
        int32_t firstPage = 0;
        int32_t skippedPages = 0;
        int32_t startY = 0;
        int32_t endY = 0;
        std::unique_ptr<PageMetafile> pages;
    };

    CpgCompositControl(CpgCellRoot& cell, CVXControl& control);
    ~CpgCompositControl() override;

    bool CanSpanPages() const override { return true; }
    bool IsComposite() const override { return true; }
    int32_t GetCellExportMode() const override { return 0; }

    // Generates the content for the current key (measuring pass).
    virtual void GenerateSubPages() = 0;
    // The entry of the current key holds pages.
    virtual bool HasSubPages() = 0;
    // Merges the sub pages' bookmarks into the parent's metafile.
    virtual void MergeSubBookmarks() = 0;
    // Deletes every entry's pages.
    virtual void ReleaseSubPages() = 0;

    int32_t startY = 0;
    int32_t skippedPages = 0;
    int32_t firstPage = 0;
    // The engine that generates the content (owned by the subclass or the child report).
    CvxPageEngineImpl* subEngine = nullptr;
    std::unordered_map<int64_t, SubPageEntry> subPages;
};

// A composite over content generated from the parent report itself (the free grid).
class CpgSimpleCompositControl : public CpgCompositControl {
public:
    CpgSimpleCompositControl(CpgCellRoot& cell, CVXControl& control);
    ~CpgSimpleCompositControl() override;

    bool IsSimpleComposite() const override { return true; }

    std::unique_ptr<CvxPageEngineImpl> ownEngine;
    // Where each sub page's content ended, for the current key and per key.
    std::vector<int32_t> pageEnds;
    std::unordered_map<int64_t, std::vector<int32_t>> pageEndsByKey;
};

// The generator of a template control by its public control type; null for a type that has
// none (the control is skipped).
std::unique_ptr<CpgControl> CreateControlGenerator(CpgCellRoot& cell, CVXControl& control);

}  // namespace vexil
