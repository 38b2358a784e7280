/*
 * Paints the design controls onto the surface the report holds for the current paint, and paints
 * nothing when there is none. DrawWithSelection runs a control's Draw and then adds the padlock or
 * the handles on top. The base Draw lays down background, design outline, content and border in
 * that order, leaving the content to the class's DrawContent; a line replaces Draw as a whole. The
 * surface's graphics state outlives the single control, so the bodies that change the font put the
 * old one back.
 */
#include "designer/model/controldraw.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/log.h"
#include "designer/model/cells.h"
#include "designer/model/controls.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/parameters.h"
#include "designer/model/report.h"
#include "designer/model/textboxes.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/values.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace controldraw_detail {

constexpr int kTextSubReport = 23034;
constexpr int kTextDoubleClickToDesign = 25149;
// The handles of a layout-locked control give way to the padlock 7 pixels above and left of it.
constexpr int32_t kLockMarkOffset = 1792;

RECT ToRect(const VXRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

int32_t Units(double pixels) {
    return PixelsToDesignUnits(pixels);
}

CVXPen EnginePen(const DSPen& pen) {
    CVXPen p;
    CopyPenToEngine(pen, p);
    return p;
}

CVXPen SolidPen(uint32_t colour) {
    CVXPen p;
    p.Width = 1.0;
    p.Color = colour;
    p.Style = vxpsSolid;
    return p;
}

// A rectangle added to the path on pixel boundaries where the surface can say where they are.
void AddRectangle(CvxGraphicsBase& g, const RECT& r) {
    if (auto* cairo = dynamic_cast<CvxCairoGraphics*>(&g))
        cairo->AddPixelAlignedRectangle(r);
    else
        g.Rectangle(r);
}

}  // namespace controldraw_detail

const DSDesignPalette& GetDesignPalette() {
    static const DSDesignPalette palette;
    return palette;
}

// Draws on a grid of whole pixels, 256 units each: with y at 0 the body covers 1024 to 2560 and
// the shackle starts at 256, so the body, painted second, hides the shackle's lower part. The
// caller's pen and fill colour are saved first and restored at the end, because both live in the
// shared graphics state.
void DrawLockMark(CvxGraphicsBase& g, int32_t x, int32_t y) {
    const DSDesignPalette& palette = GetDesignPalette();
    constexpr int32_t px = 256;
    const CVXPen pen = g.state().pen;
    const COLORREF fill = g.state().fillColor;
    // The shackle: a rounded bow over the body, two pixels wide.
    CVXPen shackle;
    shackle.Width = 1.5;
    shackle.Color = palette.lockShackle;
    g.SetPen(shackle);
    g.RoundRect({x + 2 * px, y + px, x + 6 * px, y + 7 * px}, 2 * px, 2 * px);
    g.StrokePath();
    // The body with its keyhole.
    g.FillRect({x, y + 4 * px, x + 8 * px, y + 10 * px}, palette.lockBody);
    g.FillRect({x + 3 * px, y + 6 * px, x + 5 * px, y + 8 * px}, palette.lockKeyhole);
    g.SetPen(pen);
    g.state().fillColor = fill;
}

// ---- The control base ---------------------------------------------------------------------------

void CDSControl::Draw() {
    CDSReport& report = GetReport();
    CvxGraphicsBase* g = report.GetPaintSurface();
    if (!g) return;
    const VXRect r = GetSectionRect();
    // The fill uses the inner rectangle, so the strip taken by the border and its indent keeps
    // what lies behind the control.
    if (BackStyle != vxbkTransparent)
        g->FillRect(controldraw_detail::ToRect(GetInnerRect()), BackColor);
    // A box that does not draw all four sides shows where it is by the design outline.
    if (GetCell().ShowsControls() && !(Border.styles == 15 && Border.pen.width > 0)) {
        // 15 is the four side bits 1, 2, 4 and 8 together, so the outline closes the box even
        // where the border leaves sides out. Without a host the edge colour falls back to grey.
        IDesignerHost* host = GetHost();
        g->DrawBorderSides(controldraw_detail::ToRect(r), 15,
                           controldraw_detail::SolidPen(host ? host->GetEdgeColor() : 0xC0C0C0));
    }
    // DrawContent receives just a rectangle; the text colour reaches it through the graphics state
    // and must be set before the call.
    g->state().textColor = ForeColor;
    DrawContent(GetPaddedRect());
    // The border comes last, so that it covers the design outline on the sides it draws and
    // content that reaches the edge.
    CVXBorder border(CVXBorder::kControlBorder);
    CopyBorderRecordToEngine(Border, border);
    g->DrawBorder(controldraw_detail::ToRect(r), border);
}

void CDSControl::DrawContent(const VXRect&) {}

void CDSControl::DrawWithSelection() {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    try {
        Draw();
    } catch (const std::exception& e) {
        // The design surface shows what it can; the failure is written to the log.
        marvane::GetLogWriter().WriteMessage(u"The control '" + GetName() + u"' is not drawn: " +
                                             marvane::BuildExceptionMessage(e));
    }
    // Draw has already run here, so an exception in it costs the content but not the selection
    // marks. Mark 0 means there is nothing to add; mark 1 gets the primary colours and other
    // values get them swapped.
    const int32_t mark = GetSelectionMark();
    if (mark == 0) return;
    const VXRect& cell = GetCell().GetRect();
    // A locked control returns after the padlock, so no handles appear that would suggest it can
    // be resized.
    if (IsLayoutLocked()) {
        const VXRect r = GetSectionRect();
        DrawLockMark(*g, r.left - controldraw_detail::kLockMarkOffset,
                     r.top - controldraw_detail::kLockMarkOffset);
        return;
    }
    const DSDesignPalette& palette = GetDesignPalette();
    const uint32_t fill = mark == 1 ? palette.highlightText : palette.highlight;
    const uint32_t frame = mark == 1 ? palette.highlight : palette.highlightText;
    g->SetPen(controldraw_detail::SolidPen(frame));
    g->state().fillColor = fill;
    // GetHandleRect answers in cell coordinates while the surface works in section coordinates,
    // hence the cell's corner added to all four edges. Each handle is painted before the next is
    // added to the path.
    for (int32_t h = 0; h < GetHandleCount(); ++h) {
        const VXRect square = GetHandleRect(h);
        controldraw_detail::AddRectangle(
            *g, {square.left + cell.left, square.top + cell.top, square.right + cell.left,
                 square.bottom + cell.top});
        g->StrokeAndFillPath();
    }
}

// ---- The box classes ----------------------------------------------------------------------------

void CDSTextBox::DrawContent(const VXRect& padded) {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    CvxTextLayoutBase* layout = BuildTextLayout();
    if (!g || !layout) return;
    // The font in the graphics state is borrowed, not owned: the old pointer is kept and put back
    // after the layout is drawn.
    marvane::CmvFont* previous = g->state().font;
    // The font the layout was made in: the own font, else the cell's.
    if (const marvane::CmvFont* font = GetFont())
        g->state().font = const_cast<marvane::CmvFont*>(font);
    layout->Draw(*g, controldraw_detail::ToRect(padded));
    g->state().font = previous;
}

// Overrides Draw itself, so a line gets no background, outline, padding or border. The sums are
// made in 64 bits and saturated, since a coordinate near the limit plus the cell's corner could
// overflow 32 bits.
void CDSLine::Draw() {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    const VXRect& cell = GetCell().GetRect();
    const int32_t x1 = SaturatedLength(int64_t{GetX1()} + cell.left);
    const int32_t y1 = SaturatedLength(int64_t{GetY1()} + cell.top);
    const int32_t x2 = SaturatedLength(int64_t{GetX2()} + cell.left);
    const int32_t y2 = SaturatedLength(int64_t{GetY2()} + cell.top);
    g->SetPen(controldraw_detail::EnginePen(Pen));
    g->DrawLine(x1, y1, x2, y2);
}

void CDSShapeBox::DrawContent(const VXRect& padded) {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    // The corner sizes are kept in pixels and converted here: a CornerDx of 4 becomes 1024 units.
    g->DrawShape(ShapeType, controldraw_detail::ToRect(padded), controldraw_detail::EnginePen(Pen),
                 FillColor, FillStyle, controldraw_detail::Units(CornerDx),
                 controldraw_detail::Units(CornerDy));
}

void CDSPictureBox::DrawContent(const VXRect& padded) {
    CDSReport& report = GetReport();
    CvxGraphicsBase* g = report.GetPaintSurface();
    if (!g) return;
    const RECT r = controldraw_detail::ToRect(padded);
    const uint32_t back = GetEffectiveBackColor();
    // The index selects the source: negative values other than kSnapshotIndex draw a system icon
    // and end here, positive ones take the report's image list, and 0 falls through to the
    // control's own pictures, the one from a file before the embedded one. If no picture results,
    // just the frame and background show.
    if (ImageIndex < 0 && ImageIndex != kSnapshotIndex) {
        g->DrawSystemIcon(ImageIndex, Alignment, SizeMode, r, back, BackStyle, TransparentMode,
                          false);
        return;
    }
    CvxPicture* picture = nullptr;
    if (ImageIndex > 0)
        picture = report.GetImageList().GetAt(ImageIndex);
    else if (filePicture_)
        picture = filePicture_.get();
    else
        picture = picture_.get();
    if (picture)
        g->DrawPicture(picture, Alignment, SizeMode, r, back, BackStyle, TransparentMode,
                       RotateMode);
}

void CDSSubReport::DrawContent(const VXRect& padded) {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    // Gives two lines, each in braces, as in "{first}\r\n{second}", centred both ways in the
    // padded area.
    const std::u16string text =
        u"{" + marvane::GetLangText(controldraw_detail::kTextSubReport) + u"}\r\n{" +
        marvane::GetLangText(controldraw_detail::kTextDoubleClickToDesign) + u"}";
    CVXTextFormat format;
    format.SetTextAlign(vxtaMiddleCenter);
    marvane::CmvFont* previous = g->state().font;
    if (const marvane::CmvFont* font = GetFont())
        g->state().font = const_cast<marvane::CmvFont*>(font);
    g->DrawFormatText(text.data(), static_cast<int>(text.size()),
                      controldraw_detail::ToRect(padded), format);
    g->state().font = previous;
}

void CDSCharGridBox::DrawContent(const VXRect& padded) {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    // The pens are locals because the grid record holds pointers to them; they have to live until
    // DrawCharGrid returns.
    const CVXPen gridLine = controldraw_detail::EnginePen(GridLine);
    const CVXPen classLine = controldraw_detail::EnginePen(ClassLine);
    VXCharGrid grid;
    grid.text = Text;
    grid.label = LabelText;
    grid.gridLine = &gridLine;
    grid.classLine = &classLine;
    grid.classPos = ClassPos;
    grid.gridCount = GridCount;
    grid.gridSpacing = GridSpacing;
    grid.gridWidth = GridWidth;
    grid.unit = GetReport().Unit;
    grid.font = const_cast<marvane::CmvFont*>(GetFont());
    grid.labelFont = const_cast<marvane::CmvFont*>(GetLabelFont());
    g->DrawCharGrid(grid, controldraw_detail::ToRect(padded));
}

}  // namespace vexil
