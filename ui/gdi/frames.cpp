/*
 * Draws classic three-dimensional window decorations: edges, push buttons, check boxes, radio
 * buttons, scroll, caption and menu marks, and bitmaps or text in a normal or disabled look. The
 * four entry points at the end turn the handle into a DcRecord, fail if that gives null, and pass
 * the record to the helpers above. Straight shapes end up as rectangles in FillColour, while round
 * or slanted marks go through WithCairo. Shapes are built by painting over, so the order of the
 * calls matters: a frame is often a full rectangle with a smaller one laid on it. No state is kept
 * here between calls.
 */
#include "ui/gdi/frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/cairolibrary.h"
#include "ui/core/metrics.h"
#include "ui/gdi/gdiimpl.h"
#include "ui/gdi/raster.h"

namespace vexil::ui {

using namespace gdiimpl;

namespace {

// The operation is given outright as R2_COPYPEN, a plain overwrite, without looking at the pen,
// brush or raster operation selected in `dc`. The layered shapes below depend on this, since each
// later fill has to replace what lies under it.
void FillColour(DcRecord& dc, const Rect& r, ColorRef colour) {
    FillLogical(dc, r, PixelOp{R2_COPYPEN, PixelOf(colour)});
}

// One line of an edge on the sides `flags` names: the top and left in `topLeft` (the top row to
// right - 1, the left column to bottom - 1), the bottom and right in `bottomRight` (whole).
void EdgeLine(DcRecord& dc, const Rect& r, uint32_t flags, ColorRef topLeft, ColorRef bottomRight) {
    if (r.IsEmpty()) return;
    // The top and left lines stop one pixel short because the far corners belong to the bottom and
    // right lines. For a 10 x 10 rectangle at 0, 0 the top line covers x 0 to 8, and the pixel at
    // 9, 0 comes from the right line.
    if (flags & BF_TOP) FillColour(dc, Rect{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    if (flags & BF_LEFT) FillColour(dc, Rect{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    if (flags & BF_BOTTOM)
        FillColour(dc, Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    if (flags & BF_RIGHT) FillColour(dc, Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Moves in only the sides that `flags` names, so a side without a line keeps its place and a later
// middle fill reaches right up to it. With BF_LEFT and BF_TOP and `by` 1, {0, 0, 20, 10} becomes
// {1, 1, 20, 10}.
Rect Shrunk(const Rect& r, uint32_t flags, int32_t by) {
    return Rect{r.left + ((flags & BF_LEFT) ? by : 0), r.top + ((flags & BF_TOP) ? by : 0),
                r.right - ((flags & BF_RIGHT) ? by : 0), r.bottom - ((flags & BF_BOTTOM) ? by : 0)};
}

// The two colours of an edge line.
void EdgeColours(uint32_t line, uint32_t flags, bool outer, ColorRef* topLeft,
                 ColorRef* bottomRight) {
    // BF_MONO wins over BF_FLAT, and with either of them `line` is ignored: raised and sunken look
    // the same and all sides get one colour.
    if (flags & BF_MONO) {
        *topLeft = *bottomRight = GetSysColor(outer ? COLOR_WINDOWFRAME : COLOR_WINDOW);
        return;
    }
    if (flags & BF_FLAT) {
        *topLeft = *bottomRight = GetSysColor(outer ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        return;
    }
    // Only the raised bit is tested. The caller has already made sure that this ring has a raised
    // or a sunken bit, so "not raised" means sunken; with both bits set the ring is drawn raised.
    const bool raised = outer ? (line & BDR_RAISEDOUTER) != 0 : (line & BDR_RAISEDINNER) != 0;
    if (outer) {
        *topLeft = GetSysColor(raised ? COLOR_3DLIGHT : COLOR_BTNSHADOW);
        *bottomRight = GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
    } else {
        *topLeft = GetSysColor(raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
        *bottomRight = GetSysColor(raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT);
    }
}

// Works from the outside in on a copy of the rectangle: each ring present is drawn and then cut
// off, and BF_MIDDLE fills what is left. With both rings and all four sides, {0, 0, 20, 10} gets
// its inner ring on {1, 1, 19, 9} and its middle on {2, 2, 18, 8}. The caller's rectangle changes
// only with BF_ADJUST, which hands back that remaining inside.
bool EdgeImpl(DcRecord& dc, Rect* rect, uint32_t edge, uint32_t flags) {
    Rect r = *rect;
    const bool hasOuter = (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) != 0;
    const bool hasInner = (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) != 0;
    ColorRef tl, br;
    if (hasOuter) {
        EdgeColours(edge, flags, true, &tl, &br);
        EdgeLine(dc, r, flags, tl, br);
        r = Shrunk(r, flags, 1);
    }
    if (hasInner) {
        EdgeColours(edge, flags, false, &tl, &br);
        EdgeLine(dc, r, flags, tl, br);
        r = Shrunk(r, flags, 1);
    }
    if (flags & BF_MIDDLE)
        FillColour(dc, r, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rect = r;
    return true;
}

// Rows of an arrow pointing down (or up, left, right), centred in `r`, in `colour`.
enum class Arrow { Up, Down, Left, Right };

// Builds the triangle from one-pixel strips, each two pixels shorter than the one before and
// shifted by one to stay centred. In a 16 x 16 rectangle the base is 8, made odd to 7, and the
// depth is 4, so the strips are 7, 5, 3 and 1 pixels long.
void DrawArrow(DcRecord& dc, const Rect& r, Arrow arrow, ColorRef colour) {
    const int32_t size = std::min(r.Width(), r.Height());
    // The base: about half the button, odd so that the tip is one pixel.
    int32_t base = std::max(3, size / 2);
    if (base % 2 == 0) --base;
    const int32_t depth = (base + 1) / 2;
    const bool vertical = arrow == Arrow::Up || arrow == Arrow::Down;
    const int32_t cx = r.left + (r.Width() - (vertical ? base : depth)) / 2;
    const int32_t cy = r.top + (r.Height() - (vertical ? depth : base)) / 2;
    for (int32_t i = 0; i < depth; ++i) {
        // Row (or column) i from the base: base - 2 i pixels.
        const int32_t len = base - 2 * i;
        // Strip 0 is the widest. It lies at the top or left for arrows pointing down or right; for
        // up and left the order is reversed, so that the tip comes first.
        const int32_t k = (arrow == Arrow::Down || arrow == Arrow::Right) ? i : depth - 1 - i;
        if (vertical)
            FillColour(dc, Rect::FromSize(cx + i, cy + k, len, 1), colour);
        else
            FillColour(dc, Rect::FromSize(cx + k, cy + i, 1, len), colour);
    }
}

// A cairo drawing (antialiased marks: check marks, dots, circles) on every target.
template <class Fn>
void WithCairo(DcRecord& dc, const Rect& bounds, Fn&& fn) {
    // `fn` runs once for each target that opens, so it must be repeatable and set up its own path,
    // colour and line width. It draws in the same logical coordinates as `bounds`; only the corner
    // handed to CloseCairo is converted to the surface's coordinates.
    for (Target& t : Targets(dc)) {
        cairo_t* cr = OpenCairo(dc, t);
        if (!cr) continue;
        fn(cr);
        const Point o = ToSurface(dc, t, Point{bounds.left, bounds.top});
        CloseCairo(t, cr, Rect::FromSize(o.x, o.y, bounds.Width(), bounds.Height()));
    }
}

void SetSource(cairo_t* cr, ColorRef c) {
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// The square of a check box or radio button: centred vertically at the left, 13 pixels (less
// in a smaller rectangle).
Rect MarkBox(const Rect& r) {
    // The outer max keeps the size from going negative for an inverted rectangle. A 100 x 20
    // rectangle gives a 13 pixel box starting 3 pixels down; a 10 x 20 one gives 10 pixels, 5
    // down.
    const int32_t size = std::max(0, std::min({13, r.Width(), r.Height()}));
    return Rect::FromSize(r.left, r.top + (r.Height() - size) / 2, size, size);
}

void DrawCheckBox(DcRecord& dc, const Rect& r, uint32_t state) {
    const Rect box = MarkBox(r);
    // Below 4 pixels nothing is drawn at all, yet DrawFrameControl still reports success.
    if (box.Width() < 4) return;
    const bool inactive = (state & DFCS_INACTIVE) != 0;
    const ColorRef face =
        GetSysColor(inactive || (state & DFCS_PUSHED) ? COLOR_BTNFACE : COLOR_WINDOW);
    const ColorRef frame = GetSysColor(inactive ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
    const ColorRef mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // The radio bit is tested before the three-state one, so a radio button never gets the
    // indeterminate square.
    if (state & DFCS_BUTTONRADIO) {
        WithCairo(dc, box, [&](cairo_t* cr) {
            // The half pixel taken off the radius keeps the one-pixel outline inside the box: at
            // 13 pixels the radius is 6 and the stroke covers 5.5 to 6.5 from the centre.
            const double c = box.Width() / 2.0, rad = c - 0.5;
            cairo_arc(cr, box.left + c, box.top + c, rad, 0, 2 * std::numbers::pi);
            SetSource(cr, face);
            // Preserving the path lets the same circle be stroked; the stroke then clears it, so
            // the dot below starts from an empty path.
            cairo_fill_preserve(cr);
            SetSource(cr, frame);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (state & DFCS_CHECKED) {
                cairo_arc(cr, box.left + c, box.top + c, rad * 0.45, 0, 2 * std::numbers::pi);
                SetSource(cr, mark);
                cairo_fill(cr);
            }
        });
        return;
    }
    FillColour(dc, box, frame);
    FillColour(dc, Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, face);
    if ((state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED)) {
        // Indeterminate: a square filling the box's middle, no check mark.
        const int32_t inset = std::max(2, box.Width() / 4);
        // A 13 pixel box has an inset of 3 and so a 7 x 7 square. In a 4 pixel box the inset of 2
        // leaves nothing, hence the test for an empty square.
        const Rect square{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
        if (!square.IsEmpty()) FillColour(dc, square, mark);
        return;
    }
    if (state & DFCS_CHECKED) {
        WithCairo(dc, box, [&](cairo_t* cr) {
            // The check mark's points are laid out on a 13 pixel grid and scaled with the box,
            // line width included.
            const double s = box.Width() / 13.0;
            cairo_move_to(cr, box.left + 3 * s, box.top + 6.5 * s);
            cairo_line_to(cr, box.left + 5.5 * s, box.top + 9 * s);
            cairo_line_to(cr, box.left + 10 * s, box.top + 3.5 * s);
            SetSource(cr, mark);
            cairo_set_line_width(cr, 1.8 * s);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        });
    }
}

void DrawButtonFace(DcRecord& dc, const Rect& r, uint32_t state) {
    Rect inside = r;
    // The flat look is a one-pixel frame around the face and takes no notice of DFCS_PUSHED.
    // DrawScrollControl relies on that for its pressed buttons.
    if (state & DFCS_FLAT) {
        FillColour(dc, r, GetSysColor(COLOR_BTNSHADOW));
        inside = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        FillColour(dc, inside, GetSysColor(COLOR_BTNFACE));
        return;
    }
    FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
    // BF_RECT names just the four sides, so the face has to be filled beforehand, and `inside`
    // comes back unchanged because BF_ADJUST is not set.
    EdgeImpl(dc, &inside, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void DrawScrollControl(DcRecord& dc, const Rect& r, uint32_t state) {
    // The low byte holds the kind of control; the bits above it are the state flags.
    const uint32_t kind = state & 0xFF;
    if (kind == DFCS_SCROLLSIZEGRIP) {
        FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
        // Three diagonal pairs of light and dark lines in the bottom-right corner.
        const int32_t size = std::min(r.Width(), r.Height());
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t d = size - 2 - 4 * k;
            for (int32_t i = 0; i < d; ++i) {
                FillColour(dc, Rect::FromSize(r.right - 1 - i, r.bottom - d + i, 1, 1),
                           GetSysColor(COLOR_BTNSHADOW));
                if (i + 1 < d)
                    FillColour(dc, Rect::FromSize(r.right - 2 - i, r.bottom - d + i + 1, 1, 1),
                               GetSysColor(COLOR_BTNHIGHLIGHT));
            }
        }
        return;
    }
    const bool pushed = (state & DFCS_PUSHED) != 0;
    // A pressed scroll button is drawn flat instead of sunken, and its arrow moves one pixel right
    // and down.
    DrawButtonFace(dc, r, pushed ? (state | DFCS_FLAT) : state);
    Arrow arrow = Arrow::Down;
    switch (kind) {
        case DFCS_SCROLLUP:
            arrow = Arrow::Up;
            break;
        case DFCS_SCROLLLEFT:
            arrow = Arrow::Left;
            break;
        case DFCS_SCROLLRIGHT:
            arrow = Arrow::Right;
            break;
        // Any kind not listed above, the down button included, keeps the down arrow set before the
        // switch.
        default:
            break;
    }
    const Rect area = pushed ? r.Offset(1, 1) : r;
    if (state & DFCS_INACTIVE) {
        // Gray with a light shadow, as disabled things are drawn.
        DrawArrow(dc, area.Offset(1, 1), arrow, GetSysColor(COLOR_BTNHIGHLIGHT));
        // The gray arrow goes on last, so that the light one shows only as a fringe at its lower
        // right.
        DrawArrow(dc, area, arrow, GetSysColor(COLOR_BTNSHADOW));
    } else {
        DrawArrow(dc, area, arrow, GetSysColor(COLOR_BTNTEXT));
    }
}

void DrawCaptionControl(DcRecord& dc, const Rect& r, uint32_t state) {
    DrawButtonFace(dc, r, state);
    const uint32_t kind = state & 0xFF;
    const ColorRef ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    const Rect area = (state & DFCS_PUSHED) ? r.Offset(1, 1) : r;
    // The mark takes half of the button's shorter side, but at least 4 pixels: a 20 x 20 button
    // has a 10 x 10 mark, 5 pixels in from each side.
    const int32_t size = std::max(4, std::min(area.Width(), area.Height()) / 2);
    const Rect g = Rect::FromSize(area.left + (area.Width() - size) / 2,
                                  area.top + (area.Height() - size) / 2, size, size);
    switch (kind) {
        case DFCS_CAPTIONCLOSE:
            WithCairo(dc, g, [&](cairo_t* cr) {
                cairo_move_to(cr, g.left + 0.5, g.top + 0.5);
                cairo_line_to(cr, g.right - 0.5, g.bottom - 0.5);
                cairo_move_to(cr, g.right - 0.5, g.top + 0.5);
                cairo_line_to(cr, g.left + 0.5, g.bottom - 0.5);
                SetSource(cr, ink);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
            });
            break;
        case DFCS_CAPTIONMIN:
            FillColour(dc, Rect{g.left, g.bottom - 2, g.right, g.bottom}, ink);
            break;
        case DFCS_CAPTIONMAX:
            FillColour(dc, g, ink);
            // Leaving two rows of ink at the top and one pixel on the other sides makes the frame
            // look like a window with a title bar.
            FillColour(dc, Rect{g.left + 1, g.top + 2, g.right - 1, g.bottom - 1},
                       GetSysColor(COLOR_BTNFACE));
            break;
        // Every other kind gets two overlapping windows, each two pixels smaller than the mark
        // both ways. The front one is painted second, face included, to hide the part of the back
        // one behind it.
        default: {
            const Rect back{g.left + 2, g.top, g.right, g.bottom - 2};
            const Rect front{g.left, g.top + 2, g.right - 2, g.bottom};
            FillColour(dc, back, ink);
            FillColour(dc, Rect{back.left + 1, back.top + 2, back.right - 1, back.bottom - 1},
                       GetSysColor(COLOR_BTNFACE));
            FillColour(dc, front, ink);
            FillColour(dc, Rect{front.left + 1, front.top + 2, front.right - 1, front.bottom - 1},
                       GetSysColor(COLOR_BTNFACE));
            break;
        }
    }
}

void DrawMenuControl(DcRecord& dc, const Rect& r, uint32_t state) {
    // Menu marks are drawn black on white, for the menu to lay over its own colours.
    FillColour(dc, r, 0xFFFFFF);
    switch (state & 0xFF) {
        case DFCS_MENUARROW:
            DrawArrow(dc, r, Arrow::Right, 0);
            break;
        case DFCS_MENUBULLET:
            WithCairo(dc, r, [&](cairo_t* cr) {
                const double rad = std::min(r.Width(), r.Height()) / 6.0;
                cairo_arc(cr, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0, rad, 0,
                          2 * std::numbers::pi);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_fill(cr);
            });
            break;
        // Other kinds get the checked box of DrawCheckBox, frame included, at the left of the
        // rectangle. The caller's state flags are not passed on.
        default:
            DrawCheckBox(dc, r, DFCS_CHECKED);
            break;
    }
}

// The shape of a bitmap: its pixels unlike its top-left one, by logical rows.
std::vector<uint8_t> ShapeOf(const ObjectRecord& bitmap) {
    std::vector<uint8_t> shape(static_cast<size_t>(bitmap.width) * bitmap.height);
    // Cairo requires a flush before the pixels of a surface are read directly, or pending drawing
    // could be missed.
    cairo_surface_flush(bitmap.surface);
    const uint8_t* data = cairo_image_surface_get_data(bitmap.surface);
    // Without pixel data the shape stays all zero, and FillShape then draws nothing.
    if (!data) return shape;
    const int32_t stride = cairo_image_surface_get_stride(bitmap.surface);
    auto at = [&](int32_t x, int32_t y) {
        // Takes one device pixel for each logical one, without averaging: at a scale of 1.5,
        // columns 0, 1, 2 and 3 read device columns 0, 1, 3 and 4. The mask on the result leaves
        // the top byte out of the comparison.
        const int32_t dx = static_cast<int32_t>(std::floor(x * bitmap.scale));
        const int32_t dy = static_cast<int32_t>(std::floor(y * bitmap.scale));
        return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(dy) * stride)[dx] &
               0xFFFFFF;
    };
    // The top-left pixel counts as background, so a bitmap of a single colour has an empty shape.
    const uint32_t key = at(0, 0);
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x)
            shape[static_cast<size_t>(y) * bitmap.width + x] = at(x, y) != key;
    return shape;
}

// Fills each run of set pixels in a row with one rectangle rather than pixel by pixel: a row 0 1 1
// 0 1 gives columns 1 to 2 and column 4. `shape` must hold width x height entries row by row, as
// ShapeOf lays them out.
void FillShape(DcRecord& dc, const std::vector<uint8_t>& shape, int32_t width, int32_t height,
               int32_t x, int32_t y, ColorRef colour) {
    for (int32_t row = 0; row < height; ++row) {
        int32_t col = 0;
        while (col < width) {
            while (col < width && !shape[static_cast<size_t>(row) * width + col]) ++col;
            const int32_t start = col;
            while (col < width && shape[static_cast<size_t>(row) * width + col]) ++col;
            if (col > start) FillColour(dc, Rect{x + start, y + row, x + col, y + row + 1}, colour);
        }
    }
}

}  // namespace

bool DrawEdge(HDc hdc, Rect* rect, uint32_t edge, uint32_t flags) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !rect) return false;
    return EdgeImpl(*dc, rect, edge, flags);
}

bool DrawFrameControl(HDc hdc, const Rect& rect, uint32_t kind, uint32_t state) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || rect.IsEmpty()) return false;
    switch (kind) {
        case DFC_BUTTON:
            // Without the push bit every button is drawn by DrawCheckBox, which itself tells radio
            // buttons and three-state boxes apart.
            if (state & DFCS_BUTTONPUSH)
                DrawButtonFace(*dc, rect, state);
            else
                DrawCheckBox(*dc, rect, state);
            return true;
        case DFC_SCROLL:
            DrawScrollControl(*dc, rect, state);
            return true;
        case DFC_CAPTION:
            DrawCaptionControl(*dc, rect, state);
            return true;
        case DFC_MENU:
            DrawMenuControl(*dc, rect, state);
            return true;
        default:
            return false;
    }
}

bool DrawStateBitmap(HDc hdc, HBrush brush, HBitmap bitmap, int32_t x, int32_t y, uint32_t flags) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    ObjectRecord* r;
    {
        // The lock covers only the lookup and the pin. The pin marks the record as in use while it
        // is drawn from after the lock is gone, so each path past this block has to reach Unpin;
        // the failure return comes before the pin and owes none.
        std::lock_guard lock(Objects().mutex);
        r = LookupObject(bitmap);
        if (!r || r->type != OBJ_BITMAP) return false;
        ++r->pins;
    }
    const std::vector<uint8_t> shape = ShapeOf(*r);
    const int32_t w = r->width, h = r->height;
    // DSS_DISABLED wins over DSS_MONO, and `brush` matters only for the latter. The disabled look
    // is a highlight copy one pixel down and right, partly covered by the shadow-coloured one.
    if (flags & DSS_DISABLED) {
        FillShape(*dc, shape, w, h, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        FillShape(*dc, shape, w, h, x, y, GetSysColor(COLOR_BTNSHADOW));
    } else if (flags & DSS_MONO) {
        // Black is the colour used if ResolveBrush sets none, since its result is not checked.
        ColorRef colour = 0;
        ResolveBrush(brush, &colour);
        FillShape(*dc, shape, w, h, x, y, colour);
    } else {
        // BitBlt copies between device contexts, so the bitmap is selected into a temporary one.
        // The previous bitmap goes back before DeleteDC, so that the caller's bitmap is not still
        // selected in a context being ended.
        const HDc memory = CreateCompatibleDC(hdc);
        const HBitmap old = SelectObject(memory, bitmap);
        BitBlt(hdc, x, y, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    Unpin(r);
    return true;
}

bool DrawStateText(HDc hdc, std::u16string_view text, int32_t x, int32_t y, uint32_t flags) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    const UiFont* font = CurrentFont(*dc);
    if (!font) return false;
    std::vector<int> underlines;
    const std::u16string shown =
        (flags & DST_PREFIXTEXT) ? StripPrefixes(text, &underlines) : std::u16string(text);
    // Only the first underline position found is used; -1 stands for none, which is also the case
    // without DST_PREFIXTEXT.
    const int underline = underlines.empty() ? -1 : underlines.front();
    // Disabled text ignores the context's text colour and is drawn twice in system colours, the
    // highlight first so that the shadow copy lies over it.
    if (flags & DSS_DISABLED) {
        DrawTextLine(*dc, *font, shown, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT), nullptr,
                     underline);
        DrawTextLine(*dc, *font, shown, x, y, GetSysColor(COLOR_BTNSHADOW), nullptr, underline);
    } else {
        DrawTextLine(*dc, *font, shown, x, y, dc->state.text, nullptr, underline);
    }
    return true;
}

}  // namespace vexil::ui
