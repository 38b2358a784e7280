// The display object tree of the display viewer: the viewer does not draw a report through the
// page generator, it builds a tree of display objects over the template objects (report, detail
// grid, sections, cells, controls) and lets each lay itself out, draw itself and answer the
// mouse. This file holds the base of every display object (CDispObject) and the container of
// controls (CDispCellRoot: report and group sections; through CDispCellBase the column title
// and content cells and the free-grid cells).
//
// Display units: every position and size is an integer in 1/256 screen pixel. A template length
// becomes display units as length x the report's screen scale (pixels per report unit,
// horizontal for x and widths, vertical for y and heights) x 256, rounded (add 0.5, truncate);
// mouse positions come in pixels and are multiplied by 256.
//
// Failure rules: display objects report nothing of their own; what the engine throws while
// they lay out or draw (scripts, data moves, text shaping) passes to the callers, whose catch
// points report it (the report root's drawing, the grid's sorting).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/graphics/geometry.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CDispControl;
class CDispReport;
class CVXBorder;
class CGDReportBox;
class CVXControl;
class CVXControls;
class CVXFont;
class CVXObject;
class CVXReport;
class CvxGraphicsBase;
class IvxGraphics;

// Display units of template lengths and pixels.
int32_t DispRound(double value);
// The rectangle in window pixels: left and top rounded down, right and bottom rounded up.
RECT DispToPixels(const RECT& r);
// The cursor kind of a display cursor value (1-5), 0 for any other value (nothing is set).
int32_t LoadDisplayCursor(int32_t value);
// A border side's extent in display units: its pen when the side is drawn, InnerIndent and the
// inner pen when the inner side is, and with `withShadow` on the right and bottom the shadow.
int32_t DispBorderSide(const CVXBorder& border, int32_t side, bool withShadow);
// Whether drawing the border draws anything: a side with a pen, an inner side with an inner pen,
// or a shadow.
bool DispBorderVisible(const CVXBorder& border);

// Keeps the graphics' current font for its life and puts it back.
class CvxDispFontScope {
public:
    explicit CvxDispFontScope(CvxGraphicsBase& graphics);
    ~CvxDispFontScope();
    CvxDispFontScope(const CvxDispFontScope&) = delete;
    CvxDispFontScope& operator=(const CvxDispFontScope&) = delete;
    // Makes `font` current unless it is null.
    void Select(marvane::CmvFont* font);

private:
    CvxGraphicsBase& graphics_;
    marvane::CmvFont* saved_;
};

class CDispObject {
public:
    // The view context is the parent's (or `context` for the root and for objects without a
    // parent).
    CDispObject(CDispObject* parent, CVXObject* engineObject, CGDReportBox* context = nullptr);
    virtual ~CDispObject();
    CDispObject(const CDispObject&) = delete;
    CDispObject& operator=(const CDispObject&) = delete;

    CVXObject* GetEngineObject() const { return engine_; }
    CDispObject* GetParent() const { return parent_; }
    CGDReportBox* GetContext() const { return context_; }
    // The graphics drawn on now (null outside a paint) and the model's surface over it.
    CvxGraphicsBase* GetGraphics() const;
    IvxGraphics* GetModelGraphics() const;
    CDispReport* GetDisplayReport() const;
    CVXReport* GetReport() const;
    // The report's screen scales (pixels per report unit).
    double ScaleX() const;
    double ScaleY() const;
    // A template length in display units: length x scale x 256, rounded.
    int32_t ToDispX(double length) const { return DispRound(length * ScaleX() * 256); }
    int32_t ToDispY(double length) const { return DispRound(length * ScaleY() * 256); }

protected:
    CVXObject* engine_;
    CDispObject* parent_;
    CGDReportBox* context_;
};

// Container kinds.
enum : int32_t {
    kDispReportSection = 0,
    kDispGroupSection = 1,
    kDispTitleCell = 2,
    kDispContentCell = 3,
    kDispFreeGridCell = 4,
};

class CDispCellRoot : public CDispObject {
public:
    CDispCellRoot(CDispObject* parent, CVXObject* engineObject, int32_t kind);
    ~CDispCellRoot() override;

    // The background for the current drawing state.
    virtual uint32_t GetBackColor() = 0;
    // The 1-based record number the container shows; 0 here.
    virtual int32_t GetRowNo() { return 0; }
    // Positions the container for a row entry before it is hit-tested or drawn.
    virtual void PlaceInRow(int32_t row) { (void)row; }
    // Sets the container's own cursor; false when nothing was set.
    virtual bool SetCursor() { return false; }

    // Builds a display control for each control of the collection.
    void CreateChildren(CVXControls& controls);
    // Gives the container its rectangle and places the children; dx and dy are how much wider and
    // higher the container is than at design time.
    void Layout(const RECT& rect, int32_t dx, int32_t dy);
    // Layout plus the grow and shift pass: the growth in display units (0 when the container may
    // not change).
    int32_t LayoutGrow(const RECT& rect, int32_t dx);
    void PaintCell();
    // Fills unless the colour is white.
    void FillBackRect(const RECT& r, uint32_t colour);
    // Hit tests at window pixels for a row entry.
    CDispControl* ChildAt(int32_t x, int32_t y, int32_t row);
    CDispControl* ControlAt(int32_t x, int32_t y, int32_t row);
    bool SetCursorAt(int32_t x, int32_t y, int32_t row);
    // Scrolling: the rectangle moves by (-dx, -dy), and every child.
    void Offset(int32_t dx, int32_t dy);
    // `text` is folded already unless `matchCase`.
    bool FindText(const std::u16string& text, bool matchCase, bool wholeWord);
    void ForgetRowTexts();
    void ClearTextCaches();
    CDispControl* FindChildFor(const CVXControl* control) const;
    bool HasSingleFillChild() const;
    // The font that the container's children draw with (null: the graphics' font).
    marvane::CmvFont* ResolveFont() const;

    int32_t kind;
    bool highlighted = false;
    bool hasSizingChild = false;
    bool clipChildren = false;
    bool canGrow = false;
    bool canShrink = false;
    bool freeLayout = true;
    uint32_t highlightBackColor = 0;
    uint32_t highlightTextColor = 0;
    RECT rect;
    CVXFont* font = nullptr;
    std::vector<std::unique_ptr<CDispControl>> children;
};

// The container of a template cell: its cursor is the cell's Cursor.
class CDispCellBase : public CDispCellRoot {
public:
    using CDispCellRoot::CDispCellRoot;
    bool SetCursor() override;
};

}  // namespace vexil
