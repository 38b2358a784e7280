/*
 * Implements the rectangle helpers and the part of the drawing surface that needs no device. Text
 * calls narrow step by step: DrawChar encodes, DrawTextInRect and DrawTextAt build a format, and
 * DrawFormatText builds a layout and hands it to the surface's DrawTextLayout. Lines, borders and
 * fills put their colour or pen in state_ if they take one, add to the path, then stroke or fill
 * it. Pictures and icons are wrapped in a short-lived drawing object so that one placement routine
 * serves both. Since most steps are virtual, a surface that overrides one also changes the calls
 * that end in it.
 */
#include "render/graphics/graphics.h"
#include "render/text/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "engine/model/controls/picture.h"

namespace vexil {

using marvane::CmvFont;
using marvane::CmvFontData;
using marvane::CvxException;

RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that only share an edge count as disjoint: 0..10 and 10..20 give left = right =
    // 10, which becomes {0, 0, 0, 0}.
    if (IsRectEmpty(r)) return RECT{};
    return r;
}

// The near corner rounds down and the far corner up, so the result never falls short of the box:
// 0.1 pixel is 25.6 units, which gives 25 as x1 and 26 as x2.
RECT CoveringUnitsRect(double x1, double y1, double x2, double y2) {
    auto units = [](double pixels, bool up) -> int32_t {
        // A value a rounding error away from a whole unit is that unit.
        double u = pixels * 256.0;
        const double whole = std::round(u);
        // Without this snap, a product such as 256.0000000001 would be rounded up to 257 and widen
        // the box by a unit.
        if (std::abs(u - whole) < 1e-6) u = whole;
        u = up ? std::ceil(u) : std::floor(u);
        // NaN has to be caught before the clamp, which lets it through, because converting it to
        // an integer is undefined. Infinities are left to the clamp.
        if (std::isnan(u)) return up ? INT32_MAX : INT32_MIN;
        return static_cast<int32_t>(std::clamp(u, double{INT32_MIN}, double{INT32_MAX}));
    };
    return RECT{units(x1, false), units(y1, false), units(x2, true), units(y2, true)};
}

const VXDrawingState& GetDefaultDrawingState() {
    static const VXDrawingState defaults;
    return defaults;
}

namespace {

// The all-zero text format record shared by every surface; nothing writes to it.
CVXTextFormat& MakeZeroTextFormat() {
    static CVXTextFormat format;
    format.SetOptionBits(0);
    format.SetAlignmentWord(0);
    format.SetTextAngle(0);
    format.SetFontWidthRatio(0);
    format.SetFirstCharIndent(0);
    format.SetCharacterSpacing(0);
    format.SetLineSpacing(0);
    format.SetParagraphSpacing(0);
    return format;
}

}  // namespace

CVXTextFormat& GetZeroTextFormat() {
    // Binding a static reference makes the zeroing run once, on the first call; later calls return
    // the same object without writing to it.
    static CVXTextFormat& format = MakeZeroTextFormat();
    return format;
}

// ---- Drawing objects --------------------------------------------------------------------------

CvxDrawingObject::~CvxDrawingObject() = default;

void CvxDrawPicutre::Draw(CvxGraphicsBase& graphics, const RECT& r, int transparentMode,
                          int rotateMode) {
    graphics.DrawImage(*picture_, r, transparentMode, rotateMode);
}

SIZE CvxDrawPicutre::GetSize() {
    return SIZE{picture_->GetWidth(), picture_->GetHeight()};
}

void CvxDrawSystemIcon::Draw(CvxGraphicsBase& graphics, const RECT& r, int, int) {
    graphics.DrawSystemImage(image_, r, bold_);
}

// ---- Construction and state -------------------------------------------------------------------

CvxGraphicsBase::CvxGraphicsBase(marvane::FontCache* fontCache)
    : origin_{0, 0},
      fontCache_(fontCache),
      state_(GetDefaultDrawingState()),
      savedState_(GetDefaultDrawingState()),
      textFormat_(&GetZeroTextFormat()) {}

CvxGraphicsBase::~CvxGraphicsBase() = default;

void CvxGraphicsBase::SetPen(const CVXPen& pen) {
    if (&pen == &state_.pen) return;
    state_.pen.Width = pen.Width;
    state_.pen.Color = pen.Color;
    state_.pen.Style = pen.Style;
}

void CvxGraphicsBase::PushClipRect(const RECT& r) {
    // Stack entries include the origin, so rectangles pushed under different origins can be
    // intersected. With origin x = 100, pushing 0..50 inside an entry 0..120 stores 100..120, and
    // SetClipRect receives 0..20.
    RECT moved = OffsetRect(r, origin_.x, origin_.y);
    if (!clipStack_.empty()) moved = IntersectRects(moved, clipStack_.back());
    // An empty intersection is pushed too, so every push still has its matching pop.
    clipStack_.push_back(moved);
    SetClipRect(OffsetRect(moved, -origin_.x, -origin_.y));
}

void CvxGraphicsBase::PopClipRect() {
    if (!clipStack_.empty()) clipStack_.pop_back();
    ResetClip();
}

void CvxGraphicsBase::PopAllClipRects() {
    while (!clipStack_.empty()) PopClipRect();
}

// There is one saved copy, so a second StateSave overwrites the first. It covers state_ only:
// origin_, clipStack_ and textFormat_ are not part of it.
void CvxGraphicsBase::StateSave() {
    savedState_ = state_;
    Save();
}

void CvxGraphicsBase::StateRestore() {
    Restore();
    // Assigned after Restore so that the saved copy has the last word on state_.
    state_ = savedState_;
}

// Copies the current font's data, changes only the size and asks the cache for a matching font, so
// the current font object is not edited. savedFont_ holds a single font; call FontPointRestore
// before changing the size again.
void CvxGraphicsBase::FontPointChangeTo(double points) {
    if (!fontCache_) return;
    savedFont_ = state_.font;
    CmvFontData data;
    if (state_.font) data = *state_.font;
    data.size = points;
    state_.font = fontCache_->GetFont(data);
}

void CvxGraphicsBase::FontPointRestore() {
    if (fontCache_ && savedFont_) state_.font = savedFont_;
    // Clearing the pointer makes a repeated restore do nothing.
    savedFont_ = nullptr;
}

void CvxGraphicsBase::ResetDrawingDefaults() {
    // The default state has a null font, and DrawFormatText draws nothing without one, so the
    // current font is carried over.
    CmvFont* font = state_.font;
    state_ = GetDefaultDrawingState();
    state_.font = font;
}

// Unlike ResetDrawingDefaults, this drops the font as well. Only fields of the base are reset: no
// Translate or ResetClip is issued, and clipStack_ keeps its entries.
void CvxGraphicsBase::InitDrawingState() {
    origin_ = POINT{0, 0};
    state_ = GetDefaultDrawingState();
    savedState_ = GetDefaultDrawingState();
    textFormat_ = &GetZeroTextFormat();
    savedFont_ = nullptr;
}

// Moves origin_ and the surface's transform together; PushClipRect relies on origin_ to convert
// its rectangles.
void CvxGraphicsBase::OffsetOrigin(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    origin_.x += dx;
    origin_.y += dy;
    Translate(dx, dy);
}

// ---- Text chain -------------------------------------------------------------------------------

void CvxGraphicsBase::DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) {
    // One code point takes at most two UTF-16 units; 0x1F600, for example, needs both.
    char16_t units[2];
    int n = marvane::IteratorUtf32ToUtf16(codePoint, units);
    DrawTextInRect(units, n, r, alignFlags);
}

void CvxGraphicsBase::DrawTextInRect(const char16_t* text, int length, const RECT& r,
                                     int alignFlags) {
    CVXTextFormat format;
    // Replaces the low twelve bits and keeps the format's default higher ones, so stray high bits
    // in alignFlags cannot alter other options.
    format.SetAlignmentWord((format.AlignmentWord & ~0xFFFu) |
                            (static_cast<uint32_t>(alignFlags) & 0xFFFu));
    DrawFormatText(text, length, r, format);
}

void CvxGraphicsBase::DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) {
    CVXTextFormat format;
    // Top-left alignment (0x11); every other bit of the low twelve cleared.
    format.SetAlignmentWord((format.AlignmentWord & ~0xFEEu) | 0x11u);
    DrawFormatText(text, length, RECT{x, y, INT32_MAX, INT32_MAX}, format);
}

void CvxGraphicsBase::DrawFormatText(const char16_t* text, int length, const RECT& r,
                                     const CVXTextFormat& format) {
    if (!state_.font) return;
    // The layout may change its format's width ratio; the caller's format stays as it is.
    CVXTextFormat local;
    local.Assign(format);
    // The layout holds a pointer to local, and both end with this call, so a surface must not keep
    // the layout after DrawTextLayout returns.
    TextBlockLayout layout(text, length, &local, state_.font);
    DrawTextLayout(r, layout);
}

// ---- Lines, fills and pictures ----------------------------------------------------------------

void CvxGraphicsBase::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MoveTo(x1, y1);
    LineTo(x2, y2);
    StrokePath();
}

void CvxGraphicsBase::DrawBorderSides(const RECT& r, int sides, const CVXPen& pen) {
    if (sides == 0 || !(pen.Width > 0)) return;
    // The pen stays current after the call.
    SetPen(pen);
    int32_t w = PixelsToUnits(state_.pen.Width);
    // Paths run half a pen width inside r so that the stroke's outer edge meets r's edge: a 3
    // pixel pen is 768 units, giving an inset of 384.
    int32_t h = w / 2;
    if (sides == 15) {
        Rectangle(RECT{r.left + h, r.top + h, r.right - h, r.bottom - h});
    } else {
        // Each single side runs the full length of r, so adjacent sides overlap at their corner.
        // All chosen sides share the one StrokePath below.
        if (sides & 1) {
            MoveTo(r.left + h, r.top);
            LineTo(r.left + h, r.bottom);
        }
        if (sides & 8) {
            MoveTo(r.left, r.bottom - h);
            LineTo(r.right, r.bottom - h);
        }
        if (sides & 4) {
            MoveTo(r.right - h, r.top);
            LineTo(r.right - h, r.bottom);
        }
        if (sides & 2) {
            MoveTo(r.left, r.top + h);
            LineTo(r.right, r.top + h);
        }
    }
    StrokePath();
}

void CvxGraphicsBase::FillRect(const RECT& r, COLORREF colour) {
    // Rectangle and FillPath take no colour, so it has to be in the state before the fill.
    state_.fillColor = colour;
    Rectangle(r);
    FillPath();
}

// Does nothing by default; a surface that shows pictures overrides it.
void CvxGraphicsBase::DrawImage(CvxPicture&, const RECT&, int, int) {}

void CvxGraphicsBase::DrawSystemIcon(int systemImage, int alignment, int sizeMode, const RECT& r,
                                     COLORREF backColour, int backStyle, int transparentMode,
                                     bool bold) {
    CvxDrawSystemIcon icon(systemImage, bold);
    DrawDrawingObject(icon, alignment, sizeMode, r, backColour, backStyle, transparentMode, 0);
}

void CvxGraphicsBase::DrawPicture(CvxPicture* picture, int alignment, int sizeMode, const RECT& r,
                                  COLORREF backColour, int backStyle, int transparentMode,
                                  int rotateMode) {
    // Decoding comes first so that the validity test sees the decoded picture. A null or invalid
    // picture leaves only the background, and that only for backStyle 1.
    if (picture) picture->EnsureDecoded();
    if (picture && picture->IsValidImage()) {
        CvxDrawPicutre object(picture);
        DrawDrawingObject(object, alignment, sizeMode, r, backColour, backStyle, transparentMode,
                          rotateMode);
    } else if (backStyle == 1) {
        FillRect(r, backColour);
    }
}

}  // namespace vexil
