/*
 * Turns drawing calls measured in 1/256 pixel into cairo operations on image, screen and printer
 * surfaces. Paths gather in the cairo context until a stroke, fill or clip consumes them, while
 * colour, pen and font wait in the drawing state and reach cairo just before use. Caches of what
 * the context last received skip repeated calls, so code that changes the context directly must
 * invalidate the matching cache. Text is placed as positioned glyphs and then shown in one call;
 * pictures are played as metafiles, decoded as PNG or painted from pixel rows. Bars are filled on
 * the printer's pixel grid between Begin and End.
 */
#include "render/graphics/cairographics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/model/controls/picture.h"
#include "platform/cairolibrary.h"
#include "render/graphics/image.h"
#include "render/graphics/screenmetrics.h"
#include "render/graphics/wmf.h"
#include "render/text/shaper.h"

namespace vexil {

using marvane::CmvFont;
using marvane::CvxException;

namespace {

// Marks the cached source colour as unknown. SetSourceColour masks its argument to 24 bits, so no
// real colour can equal this value and the next call is sure to reach cairo.
constexpr uint32_t kNoColour = 0xFFFFFFFFu;
// cairo's largest image side.
constexpr int kMaxImageSide = 32767;

// Coordinates are fixed point with 256 units to the pixel: 384 units give 1.5 pixels.
double Px(int32_t units) {
    return units / 256.0;
}

// A COLORREF keeps red in its lowest byte, so 0x0000FF becomes (1.0, 0, 0). This bypasses
// cachedSourceColour_: a caller has to invalidate that cache or put the context's source back
// afterwards.
void SetRgb(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
}

void AddColourStop(cairo_pattern_t* p, double offset, COLORREF c) {
    cairo_pattern_add_color_stop_rgb(p, offset, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                     ((c >> 16) & 0xFF) / 255.0);
}

// Checks a new surface; destroys it and throws when cairo could not make it.
cairo_surface_t* CheckedSurface(cairo_surface_t* surface) {
    if (!surface) throw CvxException("cairo surface create failed!");
    // cairo reports a failed creation through an error surface rather than a null pointer, so the
    // status has to be read as well. The function takes over the caller's reference: on failure it
    // is dropped here, on success it is handed back.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw CvxException("cairo surface create failed!");
    }
    return surface;
}

// Opens cairo before a surface is made or taken (throws with the reason when it cannot).
void RequireCairo() {
    if (!LoadCairoLibrary()) throw CvxException(marvane::Utf8ToUtf16(CairoLibraryFailure()) + u".");
}

cairo_surface_t* CreateImageSurface(int width, int height) {
    RequireCairo();
    // The sides are tested before cairo is asked, so an empty or oversized request ends in the
    // same exception as a failed creation.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        throw CvxException("cairo surface create failed!");
    return CheckedSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

// Cairo angles turn clockwise on the page: (360 - angle) degrees in radians.
double CairoAngle(double degrees) {
    // Degrees run counter-clockwise from the right-hand side, while y grows downwards in cairo. An
    // angle of 90 becomes 270 degrees, or 3*pi/2, which is the top of the circle in both systems.
    return (360.0 - degrees) * std::numbers::pi / 180.0;
}

// An arc sweeping more than a full turn draws one full turn: cairo would trace every turn (up to
// 65536 of them, gigabytes of path for a wild angle).
void LimitSweep(double begin, double& end) {
    // Only the end moves, so the arc still starts where the caller asked: 30 to 1000 becomes 30 to
    // 390, and 1000 to 30 becomes 1000 to 640.
    if (end - begin > 360.0)
        end = begin + 360.0;
    else if (begin - end > 360.0)
        end = begin - 360.0;
}

// Bold faces made by the surfaces for fonts that ask for bold on a face that is not bold. cairo
// keeps the synthetic-bold setting in the font face (and its scaled-font cache does not tell the
// setting apart), so a bold rendering needs a face of its own. Each holds a reference on its
// regular face, which keeps the FreeType face alive; made once per face under a lock.
struct BoldFaceCache {
    std::mutex mutex;
    std::map<cairo_font_face_t*, cairo_font_face_t*> faces;
};

BoldFaceCache& BoldFaces() {
    // Allocated once and not deleted, so the cache outlives the destructors of static objects that
    // might still draw or release faces while the program ends.
    static BoldFaceCache* cache = new BoldFaceCache;
    return *cache;
}

// cairo identifies user data by the address of its key; the contents of this variable do not
// matter.
cairo_user_data_key_t g_boldBaseKey;

void ReleaseBaseFace(void* face) {
    cairo_font_face_destroy(static_cast<cairo_font_face_t*>(face));
}

// Returns a borrowed face: the cache or the record keeps the reference, and cairo_set_font_face
// takes one of its own. When a bold face cannot be made, the regular one is returned and nothing
// is cached, so the text still appears and the next call tries again.
cairo_font_face_t* GetBoldFace(const marvane::CairoFaceRecord& record) {
    BoldFaceCache& cache = BoldFaces();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.faces.find(record.cairoFace);
    if (it != cache.faces.end()) return it->second;
    // Load flags other than the regular face's give a face cairo does not share with it.
    cairo_font_face_t* bold =
        cairo_ft_font_face_create_for_ft_face(record.ftFace, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(bold) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(bold);
        return record.cairoFace;
    }
    cairo_ft_font_face_set_synthesize(bold, CAIRO_FT_SYNTHESIZE_BOLD);
    // The reference must exist before it is handed to the bold face, whose destruction gives it
    // back through ReleaseBaseFace. It also keeps the map key valid: while the entry exists, the
    // regular face's address cannot be freed and reused for another face.
    cairo_font_face_reference(record.cairoFace);
    if (cairo_font_face_set_user_data(bold, &g_boldBaseKey, record.cairoFace, ReleaseBaseFace) !=
        CAIRO_STATUS_SUCCESS) {
        // When attaching the user data fails, cairo does not call the release function, so the
        // reference taken above is dropped by hand.
        cairo_font_face_destroy(record.cairoFace);
        cairo_font_face_destroy(bold);
        return record.cairoFace;
    }
    cache.faces.emplace(record.cairoFace, bold);
    return bold;
}

// Dash lengths of the pen styles 1-4.
const std::vector<double>& DashPattern(int style) {
    static const std::vector<double> kNone;
    static const std::vector<double> kPatterns[4] = {
        {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    // Any other style gets the empty pattern, which cairo draws as a solid line.
    if (style < 1 || style > 4) return kNone;
    return kPatterns[style - 1];
}

}  // namespace

// Drops the cache's own references. A context that still has a bold face selected holds its own
// reference, so that face lives until the context lets go; a later request for bold makes a new
// one.
void ReleaseSyntheticBoldFaces() {
    BoldFaceCache& cache = BoldFaces();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto& [base, bold] : cache.faces) cairo_font_face_destroy(bold);
    cache.faces.clear();
}

// ---- Construction -----------------------------------------------------------------------------

CvxCairoGraphics::CvxCairoGraphics(marvane::FontCache* fontCache, cairo_surface_t* surface)
    : CvxCanvasGraphics(fontCache) {
    RequireCairo();
    // From here on the object owns the surface. A caller that wants to keep its surface has to add
    // a reference before passing it in, as the screen and printer classes do.
    surface_ = CheckedSurface(surface);
    cr_ = cairo_create(surface_);
    // A throwing constructor does not run its own destructor, so the context and the surface are
    // released here. cairo_create returns a context even on failure, and that one needs destroying
    // too.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        throw CvxException("cairo_create failed!");
    }
    cairo_set_line_width(cr_, 1.0);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Glyph positions come from the text engine's unhinted metrics.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    // Taken as the last step, when nothing below can throw any more. scopeOpen_ records that the
    // lock is held, and the destructor unlocks only when it is set.
    marvane::LockCairoDrawing();
    scopeOpen_ = true;
}

CvxCairoGraphics::~CvxCairoGraphics() {
    if (scopeOpen_) marvane::UnlockCairoDrawing();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

CvxCairoImageGraphics::CvxCairoImageGraphics(marvane::FontCache* fontCache, int width, int height)
    : CvxCairoGraphics(fontCache, CreateImageSurface(width, height)),
      width_(width),
      height_(height) {
    // A new ARGB32 surface starts fully transparent, so the page is first painted white. The
    // source then returns to black, the colour the base constructor had set.
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_rectangle(cr_, 0, 0, width, height);
    cairo_fill(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

namespace {

// Makes the surface in device pixels but lets the caller go on drawing in pixels of 1/96 inch. At
// 144 dpi the scale is 1.5, so a width of 101 needs 151.5 and gets 152 device pixels; rounding up
// keeps the last partial column.
cairo_surface_t* CreateScreenSurface(int width, int height) {
    double scale = GetScreenMetrics().dpiX / 96.0;
    // Written as a negated comparison so that a scale that is not a number is replaced by 1 along
    // with zero and negative ones.
    if (!(scale > 0)) scale = 1;
    int w = static_cast<int>(std::ceil(width * scale));
    int h = static_cast<int>(std::ceil(height * scale));
    cairo_surface_t* surface = CreateImageSurface(w, h);
    cairo_surface_set_device_scale(surface, scale, scale);
    return surface;
}

}  // namespace

CvxCairoScreenGraphics::CvxCairoScreenGraphics(marvane::FontCache* fontCache, int width, int height)
    : CvxCairoHDCGraphics(fontCache, CreateScreenSurface(width, height)) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

namespace {

// The base class destroys its surface at the end, so a surface borrowed from the caller gets an
// extra reference first. Null passes through and is rejected by CheckedSurface.
cairo_surface_t* ReferencedSurface(cairo_surface_t* surface) {
    RequireCairo();
    return surface ? cairo_surface_reference(surface) : nullptr;
}

}  // namespace

CvxCairoScreenGraphics::CvxCairoScreenGraphics(marvane::FontCache* fontCache,
                                               cairo_surface_t* surface, double originX,
                                               double originY, const cairo_region_t* clip)
    : CvxCairoHDCGraphics(fontCache, ReferencedSurface(surface)),
      originX_(std::isfinite(originX) ? originX : 0),
      originY_(std::isfinite(originY) ? originY : 0) {
    if (clip) {
        baseClip_ = cairo_region_copy(clip);
        // This class's destructor does not run when its constructor throws, so the failed copy is
        // destroyed here. The base part is complete by now, and its destructor frees the context
        // and the lock.
        if (cairo_region_status(baseClip_) != CAIRO_STATUS_SUCCESS) {
            cairo_region_destroy(baseClip_);
            baseClip_ = nullptr;
            throw CvxException("cairo surface create failed!");
        }
    }
    // The clip is in surface pixels and the drawing is shifted by the origin, so both are set up
    // separately: ApplyBaseClip works under the identity matrix and the translation applies to
    // what is drawn later.
    ApplyBaseClip();
    cairo_translate(cr_, originX_, originY_);
}

CvxCairoScreenGraphics::~CvxCairoScreenGraphics() {
    if (baseClip_) cairo_region_destroy(baseClip_);
}

// Limits drawing to the region given at construction. cairo_reset_clip drops this limit together
// with every other clip, which is why SetClipRect and ResetClip call this method right after it.
void CvxCairoScreenGraphics::ApplyBaseClip() {
    if (!baseClip_) return;
    // The clip's rectangles are surface pixels: added without the drawing transform.
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    cairo_identity_matrix(cr_);
    // Any path still under way is dropped, as its shapes would otherwise become part of the clip.
    cairo_new_path(cr_);
    const int n = cairo_region_num_rectangles(baseClip_);
    // All rectangles go into one path and are clipped once, which lets through their union.
    // Clipping them one after another would leave only their intersection, which is empty for
    // separate rectangles.
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(baseClip_, i, &r);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    // An empty clip lets nothing through.
    if (n == 0) cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &saved);
}

IvxPrintTarget::~IvxPrintTarget() = default;

// The size is given in pixels of 1/96 inch and the surface is made at the target's resolution: 800
// pixels at 300 dpi give 2500 device pixels. The device scale of 3.125 lets page drawing keep its
// 1/96 inch coordinates.
CvxImagePrintTarget::CvxImagePrintTarget(int widthPixels, int heightPixels, int dpi) : dpi_(dpi) {
    if (dpi <= 0) throw CvxException("cairo surface create failed!");
    physicalWidth_ = static_cast<int>(std::ceil(widthPixels * static_cast<double>(dpi) / 96.0));
    physicalHeight_ = static_cast<int>(std::ceil(heightPixels * static_cast<double>(dpi) / 96.0));
    surface_ = CreateImageSurface(physicalWidth_, physicalHeight_);
    cairo_surface_set_device_scale(surface_, dpi / 96.0, dpi / 96.0);
    // This short-lived context only paints the page white. It is destroyed at once, while the
    // surface keeps the result for the graphics object that draws on it later.
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
}

CvxImagePrintTarget::~CvxImagePrintTarget() {
    cairo_surface_destroy(surface_);
}

// The page surface gets its own reference because both the target and the base class release it. A
// target without a page surface passes null, which makes the base constructor throw.
CvxCairoPrinterGraphics::CvxCairoPrinterGraphics(marvane::FontCache* fontCache,
                                                 IvxPrintTarget& target)
    : CvxCairoHDCGraphics(fontCache, target.GetPageSurface()
                                         ? cairo_surface_reference(target.GetPageSurface())
                                         : nullptr),
      target_(target),
      resolutionX_(target.GetResolutionX()),
      resolutionY_(target.GetResolutionY()) {}

// ---- Paths ------------------------------------------------------------------------------------

void CvxCairoGraphics::MoveTo(int32_t x, int32_t y) {
    cairo_move_to(cr_, Px(x), Px(y));
}

void CvxCairoGraphics::LineTo(int32_t x, int32_t y) {
    cairo_line_to(cr_, Px(x), Px(y));
}

void CvxCairoGraphics::Rectangle(const RECT& r) {
    cairo_rectangle(cr_, Px(r.left), Px(r.top), Px(r.right - r.left), Px(r.bottom - r.top));
}

// Builds the outline from four quarter circles, clockwise from the top right. Only the arcs are
// added: cairo joins each one to the current point with a straight line, which yields the sides,
// and closing the path adds the last one.
void CvxCairoGraphics::RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) {
    if (IsRectEmpty(r)) return;
    // Corners without a radius are square: a scale by 0 would break the context.
    if (radiusX <= 0 || radiusY <= 0) {
        Rectangle(r);
        return;
    }
    const double rx = Px(radiusX), ry = Px(radiusY);
    const double l = Px(r.left), t = Px(r.top), rr = Px(r.right), b = Px(r.bottom);
    const double corners[4][2] = {
        {rr - rx, t + ry}, {rr - rx, b - ry}, {l + rx, b - ry}, {l + rx, t + ry}};
    cairo_matrix_t saved;
    cairo_new_sub_path(cr_);
    for (int i = 0; i < 4; ++i) {
        cairo_get_matrix(cr_, &saved);
        cairo_translate(cr_, corners[i][0], corners[i][1]);
        cairo_scale(cr_, rx, ry);
        // For i = 0 the angles run from -90 to 0 degrees, the top right corner; i = 1 covers 0 to
        // 90, the bottom right. The unit circle is stretched to rx by ry by the scale above.
        cairo_arc(cr_, 0, 0, 1, (i - 1) * std::numbers::pi / 2, i * std::numbers::pi / 2);
        // Restoring the matrix after each corner keeps the scales from piling up. It does not
        // disturb the points already added, and a later stroke keeps an even line width.
        cairo_set_matrix(cr_, &saved);
    }
    cairo_close_path(cr_);
}

void CvxCairoGraphics::Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle,
                           double endAngle, bool connect) {
    if (!std::isfinite(beginAngle) || !std::isfinite(endAngle)) return;
    LimitSweep(beginAngle, endAngle);
    // cairo_arc draws a line from the current point to the start of the arc. A new sub-path
    // prevents that line unless the caller asked for the connection.
    if (!connect && cairo_has_current_point(cr_)) cairo_new_sub_path(cr_);
    double a1 = CairoAngle(beginAngle), a2 = CairoAngle(endAngle);
    // CairoAngle reverses the order of the angles, so the direction has to match. From 0 to 90 the
    // cairo angles fall from 2*pi to 3*pi/2 and need the negative arc; from 90 to 0 they rise.
    // With the wrong call cairo would add full turns to the end angle and draw the remaining part
    // of the circle.
    if (beginAngle > endAngle)
        cairo_arc(cr_, Px(cx), Px(cy), Px(radius), a1, a2);
    else
        cairo_arc_negative(cr_, Px(cx), Px(cy), Px(radius), a1, a2);
}

void CvxCairoGraphics::Ellipse(const RECT& r) {
    // An empty rectangle would scale the context by 0.
    if (r.right == r.left || r.bottom == r.top) return;
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    // Moves the origin to the centre and makes one unit equal to half a side, so the unit circle
    // becomes the ellipse. A rectangle from 0 to 512 units has its centre at 1 pixel and a radius
    // of 1 pixel.
    cairo_translate(cr_, Px(r.left + r.right) / 2, Px(r.top + r.bottom) / 2);
    cairo_scale(cr_, Px(r.right - r.left) / 2, Px(r.bottom - r.top) / 2);
    cairo_new_sub_path(cr_);
    cairo_move_to(cr_, 1, 0);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    cairo_set_matrix(cr_, &saved);
}

// Combines the angle rules of Arc with the scaled unit circle of Ellipse. The angles are measured
// on the unit circle before stretching, so on a wide ellipse 45 degrees does not point along a
// true 45 degree line.
void CvxCairoGraphics::EllipseArc(const RECT& r, double beginAngle, double endAngle, bool connect) {
    if (r.right == r.left || r.bottom == r.top) return;
    if (!std::isfinite(beginAngle) || !std::isfinite(endAngle)) return;
    LimitSweep(beginAngle, endAngle);
    if (!connect && cairo_has_current_point(cr_)) cairo_new_sub_path(cr_);
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    cairo_translate(cr_, Px(r.left + r.right) / 2, Px(r.top + r.bottom) / 2);
    cairo_scale(cr_, Px(r.right - r.left) / 2, Px(r.bottom - r.top) / 2);
    double a1 = CairoAngle(beginAngle), a2 = CairoAngle(endAngle);
    if (beginAngle > endAngle)
        cairo_arc(cr_, 0, 0, 1, a1, a2);
    else
        cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
    cairo_set_matrix(cr_, &saved);
}

void CvxCairoGraphics::CurveTo(const POINT& c1, const POINT& c2, const POINT& end) {
    cairo_curve_to(cr_, Px(c1.x), Px(c1.y), Px(c2.x), Px(c2.y), Px(end.x), Px(end.y));
}

void CvxCairoGraphics::DrawPixel(int32_t x, int32_t y, COLORREF colour) {
    state_.pen.Width = 1.0;
    state_.pen.Color = colour;
    state_.pen.Style = 0;
    // 128 units are half a pixel. A line of width 1 from half a pixel left to half a pixel right
    // of the point covers a square of one pixel centred on it.
    DrawLine(x - 128, y, x + 128, y);
}

void CvxCairoGraphics::ClipPath() {
    cairo_clip(cr_);
}

void CvxCairoGraphics::ClosePath() {
    cairo_close_path(cr_);
}

// ---- Colours, pens and fills ------------------------------------------------------------------

void CvxCairoGraphics::SetSourceColour(COLORREF colour) {
    colour &= 0xFFFFFF;
    if (colour == cachedSourceColour_) return;
    SetRgb(cr_, colour);
    cachedSourceColour_ = colour;
}

void CvxCairoGraphics::ApplyPen() {
    double width = state_.pen.Width;
    // Infinite, negative and not-a-number widths are treated as 0 before they reach cairo.
    if (!std::isfinite(width) || width < 0) width = 0;
    if (cairo_get_line_width(cr_) != width) cairo_set_line_width(cr_, width);
    int style = state_.pen.Style;
    if (style < 0 || style > 4) style = 0;
    if (style != cachedPenStyle_) {
        const std::vector<double>& pattern = DashPattern(style);
        std::vector<double> dashes(pattern);
        if (width > 1)
            for (double& d : dashes) d *= width;
        cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
        cachedPenStyle_ = style;
    }
    SetSourceColour(state_.pen.Color);
}

void CvxCairoGraphics::StrokePath() {
    ApplyPen();
    cairo_stroke(cr_);
}

void CvxCairoGraphics::FillPath() {
    SetSourceColour(state_.fillColor);
    cairo_fill(cr_);
}

void CvxCairoGraphics::StrokeAndFillPath() {
    // The fill comes first because the stroke straddles the outline: filling afterwards would
    // cover the inner half of the line. cairo_fill_preserve keeps the path for the stroke, and
    // cairo_stroke then clears it.
    SetSourceColour(state_.fillColor);
    cairo_fill_preserve(cr_);
    ApplyPen();
    cairo_stroke(cr_);
}

void CvxCairoGraphics::FillRect(const RECT& r, COLORREF colour) {
    // The rectangle joins the current path, so a path still under way would be filled along with
    // it.
    Rectangle(r);
    SetSourceColour(colour);
    cairo_fill(cr_);
}

// Mode 0 is a plain fill with the first colour, and modes outside 0 to 7 draw nothing. The other
// modes choose the gradient line: 2 and 5 run left to right, 3 and 4 top to bottom, 1 and 6 from
// the top left to the bottom right corner, and 7 the opposite way. Modes 1, 4 and 5 reach the
// second colour in the middle and return to the first.
void CvxCairoGraphics::GradientFillRect(const RECT& r, COLORREF begin, COLORREF end, int mode) {
    if (mode == 0) {
        FillRect(r, begin);
        return;
    }
    if (mode < 1 || mode > 7) return;
    const double L = Px(r.left), T = Px(r.top), R = Px(r.right), B = Px(r.bottom);
    double x0 = L, y0 = T, x1 = R, y1 = B;
    bool threeStops = false;
    switch (mode) {
        case 1:
            threeStops = true;
            break;
        case 2:
            y1 = T;
            break;
        case 3:
            x1 = L;
            break;
        case 4:
            x1 = L;
            threeStops = true;
            break;
        case 5:
            y1 = T;
            threeStops = true;
            break;
        case 6:
            break;
        case 7:
            x0 = R;
            y0 = B;
            x1 = L;
            y1 = T;
            break;
    }
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
    AddColourStop(gradient, 0, begin);
    if (threeStops) {
        AddColourStop(gradient, 0.5, end);
        AddColourStop(gradient, 1, begin);
    } else {
        AddColourStop(gradient, 1, end);
    }
    Rectangle(r);
    cairo_set_source(cr_, gradient);
    cairo_fill(cr_);
    cairo_pattern_destroy(gradient);
    // The context's source is now the gradient, so the remembered plain colour no longer describes
    // it.
    cachedSourceColour_ = kNoColour;
}

void CvxCairoGraphics::ResetDrawingState() {
    ResetDrawingDefaults();
    cachedSourceColour_ = kNoColour;
}

// ---- Clips and transforms ---------------------------------------------------------------------

void CvxCairoGraphics::SetClipRect(const RECT& r) {
    cairo_reset_clip(cr_);
    ApplyBaseClip();
    cairo_new_path(cr_);
    Rectangle(r);
    cairo_clip(cr_);
}

void CvxCairoGraphics::ResetClip() {
    if (!clipStack_.empty()) {
        // The stacked rectangle does not include the shift by the current origin, so the origin is
        // subtracted: with an origin of 256 units, a left edge of 512 becomes 256.
        SetClipRect(OffsetRect(clipStack_.back(), -origin_.x, -origin_.y));
    } else {
        cairo_reset_clip(cr_);
        ApplyBaseClip();
    }
}

bool CvxCairoGraphics::GetVisibleBounds(RECT& bounds) {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    // The clip extents are fractional pixels in the current transform; they are converted to a
    // rectangle in units that covers them.
    bounds = CoveringUnitsRect(x1, y1, x2, y2);
    return true;
}

void CvxCairoGraphics::Rotate(double angle) {
    RotateF(angle);
}

void CvxCairoGraphics::RotateF(double angle) {
    if (!std::isfinite(angle)) return;
    // A positive cairo angle turns clockwise on the page, so the sign is flipped to make positive
    // angles turn counter-clockwise, as the arcs do.
    cairo_rotate(cr_, -angle * std::numbers::pi / 180.0);
}

void CvxCairoGraphics::Scale(double sx, double sy) {
    // A scale by 0 (or by something that is no number) makes the matrix singular and would put
    // the context into an error state for the rest of the page.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) return;
    cairo_scale(cr_, sx, sy);
}

void CvxCairoGraphics::Translate(int32_t dx, int32_t dy) {
    cairo_translate(cr_, Px(dx), Px(dy));
}

void CvxCairoGraphics::TranslateF(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    cairo_translate(cr_, dx, dy);
}

void CvxCairoGraphics::Save() {
    // cairo_save keeps the source and the dashes in the context, and the caches have to travel
    // with them. Otherwise a colour set inside the saved block would still count as current after
    // Restore.
    savedCaches_.push_back({cachedSourceColour_, cachedPenStyle_});
    cairo_save(cr_);
}

void CvxCairoGraphics::Restore() {
    cairo_restore(cr_);
    // Nested saves restore their own caches; a Restore without its Save forgets the colour.
    if (savedCaches_.empty()) {
        cachedSourceColour_ = kNoColour;
    } else {
        cachedSourceColour_ = savedCaches_.back().sourceColour;
        cachedPenStyle_ = savedCaches_.back().penStyle;
        savedCaches_.pop_back();
    }
    // cairo_restore also brings back an older font face and font matrix. Forgetting the font makes
    // SelectTextFont set everything up again, including the angle and width ratio caches, so those
    // two need no saving.
    cachedFont_ = nullptr;
}

void CvxCairoGraphics::FlushSurface() {
    cairo_surface_flush(surface_);
}

// Moves each edge to the middle of a pixel: 2.3 becomes 2.5 and 2.6 becomes 3.5. In an unscaled
// context a stroke of width 1 then covers whole pixels instead of two half-covered rows.
void CvxCairoGraphics::AddPixelAlignedRectangle(const RECT& r) {
    double l = std::floor(Px(r.left) + 0.5) + 0.5;
    double t = std::floor(Px(r.top) + 0.5) + 0.5;
    double rr = std::floor(Px(r.right) + 0.5) + 0.5;
    double b = std::floor(Px(r.bottom) + 0.5) + 0.5;
    cairo_rectangle(cr_, l, t, rr - l, b - t);
}

// ---- Glyphs -----------------------------------------------------------------------------------

void CvxCairoGraphics::MoveTo(double x, double y) {
    cairo_move_to(cr_, x, y);
}

void CvxCairoGraphics::LineTo(double x, double y) {
    cairo_line_to(cr_, x, y);
}

void CvxCairoGraphics::Rectangle(double x, double y, double width, double height) {
    cairo_rectangle(cr_, x, y, width, height);
}

// Brings the context's font in line with the drawing state and returns false when no text can be
// drawn. A new font starts from a plain matrix; a changed angle or width ratio is then applied as
// the difference from the cached value, so unchanged text settings cost nothing.
bool CvxCairoGraphics::SelectTextFont() {
    CmvFont* font = state_.font;
    if (!font) return false;
    const double ratio = state_.textWidthRatio;
    // A ratio of 0, below 0 or no number at all gives a singular font matrix.
    if (!std::isfinite(ratio) || ratio <= 0 || !std::isfinite(state_.textAngle)) return false;
    if (font != cachedFont_) {
        marvane::CairoFaceRecord* record = font->EnsureCairoFace();
        marvane::FontFace* face = font->GetFontFace();
        if (!record || !record->cairoFace || !face) return false;
        FT_Face ft = face->ftFace();
        const bool faceBold = ft && (ft->style_flags & FT_STYLE_FLAG_BOLD);
        const bool faceItalic = ft && (ft->style_flags & FT_STYLE_FLAG_ITALIC);
        // Synthetic bold and the slant below are used only when the face itself lacks that style;
        // otherwise the effect would be applied twice.
        cairo_set_font_face(cr_,
                            font->bold && !faceBold ? GetBoldFace(*record) : record->cairoFace);
        // Points become pixels of 1/96 inch: 12 points give 16 pixels. cairo_set_font_size also
        // replaces the font matrix by a plain scale, so any earlier slant, rotation or stretch is
        // gone and the two caches below return to 0 and 1.
        cairo_set_font_size(cr_, font->size * 4.0 / 3.0);
        cachedTextAngle_ = 0.0;
        cachedWidthRatio_ = 1.0;
        if (font->italic && !faceItalic) {
            cairo_matrix_t m;
            cairo_get_font_matrix(cr_, &m);
            // With y growing downwards, a negative xy pushes the parts above the baseline to the
            // right. It is a share of the size in xx, so the slant looks the same at every size.
            m.xy = -marvane::kItalicSlant * m.xx;
            cairo_set_font_matrix(cr_, &m);
        }
        cachedFont_ = font;
    }
    const double angle = state_.textAngle;
    if (angle != cachedTextAngle_) {
        // Turned by the difference, after the size and slant of the glyphs.
        double d = std::fmod(cachedTextAngle_ - angle, 360.0);
        if (d < 0) d += 360;
        double r = d * std::numbers::pi / 180.0;
        cairo_matrix_t m, rotation, turned;
        cairo_get_font_matrix(cr_, &m);
        cairo_matrix_init_rotate(&rotation, r);
        cairo_matrix_multiply(&turned, &m, &rotation);
        cairo_set_font_matrix(cr_, &turned);
        cachedTextAngle_ = angle;
    }
    if (ratio != cachedWidthRatio_) {
        // The glyphs' own width axis is scaled (their height axis for the vertical orientations
        // whose glyphs lie on their side); no layout is current outside the text engine.
        const double m = ratio / cachedWidthRatio_;
        cairo_matrix_t fm, scale, scaled;
        cairo_get_font_matrix(cr_, &fm);
        cairo_matrix_init_scale(&scale, m, 1.0);
        // The stretch comes first in the product, so it acts along the glyph's own axis before
        // slant, size and rotation. In the other order, rotated text would be stretched along the
        // page instead.
        cairo_matrix_multiply(&scaled, &scale, &fm);
        cairo_set_font_matrix(cr_, &scaled);
        cachedWidthRatio_ = ratio;
    }
    SetSourceColour(state_.textColor);
    return true;
}

void CvxCairoGraphics::ShowGlyphs(const std::vector<PlacedGlyph>& placed) {
    // The empty case has to leave early: cairo_glyph_allocate returns null for a count of 0, and
    // that would be taken for a lack of memory.
    if (placed.empty() || !SelectTextFont()) return;
    cairo_glyph_t* glyphs = cairo_glyph_allocate(static_cast<int>(placed.size()));
    if (!glyphs) throw std::bad_alloc();
    for (size_t i = 0; i < placed.size(); ++i) {
        glyphs[i].index = static_cast<unsigned long>(placed[i].glyph);
        glyphs[i].x = placed[i].x;
        glyphs[i].y = placed[i].y;
    }
    cairo_show_glyphs(cr_, glyphs, static_cast<int>(placed.size()));
    cairo_glyph_free(glyphs);
}

void CvxCairoGraphics::ShowGlyph(const CtlGlyph& glyph, double x, double y) {
    // Negative indices and the placeholder stand for no drawable glyph and are skipped.
    if (glyph.glyph < 0 || glyph.glyph == kPlaceholderGlyph) return;
    ShowGlyphs({PlacedGlyph{glyph.glyph, x, y}});
}

void CvxCairoGraphics::ShowGlyphRun(SimpleTextRun& run, double x, double y) {
    ShowRun(GlyphPlacement::L2R, x, y, run.run(), 0, 0);
}

// All line and run variants end here. PlaceGlyphRun turns the run into glyph positions for the
// chosen placement and ShowGlyphs draws them in one call. Only the R2L and D2U variants pass an
// extent; the others pass 0. Without a font the line height is 0 and ShowGlyphs draws nothing.
void CvxCairoGraphics::ShowRun(GlyphPlacement placement, double x, double y, const CtlGlyphRun& run,
                               double spacing, double extent) {
    double lineHeight = state_.font ? state_.font->GetLineHeight() : 0.0;
    std::vector<PlacedGlyph> placed;
    placed.reserve(static_cast<size_t>(run.GetGlyphCount()));
    PlaceGlyphRun(placement, x, y, run, spacing, extent, lineHeight, state_.textWidthRatio, placed);
    ShowGlyphs(placed);
}

void CvxCairoGraphics::ShowLineL2R(double x, double y, int line, double spacing) {
    ShowRun(GlyphPlacement::L2R, x, y, GetLayoutLineRun(line), spacing, 0);
}
void CvxCairoGraphics::ShowLineR2L(double x, double y, int line, double spacing, double extent) {
    ShowRun(GlyphPlacement::R2L, x, y, GetLayoutLineRun(line), spacing, extent);
}
void CvxCairoGraphics::ShowLineHCentered(double x, double y, int line, double spacing) {
    ShowRun(GlyphPlacement::HCentered, x, y, GetLayoutLineRun(line), spacing, 0);
}
void CvxCairoGraphics::ShowLineVCentered(double x, double y, int line, double spacing) {
    ShowRun(GlyphPlacement::VCentered, x, y, GetLayoutLineRun(line), spacing, 0);
}
void CvxCairoGraphics::ShowLineD2U(double x, double y, int line, double spacing, double extent) {
    ShowRun(GlyphPlacement::D2U, x, y, GetLayoutLineRun(line), spacing, extent);
}
void CvxCairoGraphics::ShowLineU2D(double x, double y, int line, double spacing) {
    ShowRun(GlyphPlacement::U2D, x, y, GetLayoutLineRun(line), spacing, 0);
}
void CvxCairoGraphics::ShowRunL2R(double x, double y, const CtlGlyphRun& run, double spacing) {
    ShowRun(GlyphPlacement::L2R, x, y, run, spacing, 0);
}
void CvxCairoGraphics::ShowRunR2L(double x, double y, const CtlGlyphRun& run, double spacing,
                                  double extent) {
    ShowRun(GlyphPlacement::R2L, x, y, run, spacing, extent);
}
void CvxCairoGraphics::ShowRunHCentered(double x, double y, const CtlGlyphRun& run,
                                        double spacing) {
    ShowRun(GlyphPlacement::HCentered, x, y, run, spacing, 0);
}
void CvxCairoGraphics::ShowRunVCentered(double x, double y, const CtlGlyphRun& run,
                                        double spacing) {
    ShowRun(GlyphPlacement::VCentered, x, y, run, spacing, 0);
}
void CvxCairoGraphics::ShowRunD2U(double x, double y, const CtlGlyphRun& run, double spacing,
                                  double extent) {
    ShowRun(GlyphPlacement::D2U, x, y, run, spacing, extent);
}
void CvxCairoGraphics::ShowRunU2D(double x, double y, const CtlGlyphRun& run, double spacing) {
    ShowRun(GlyphPlacement::U2D, x, y, run, spacing, 0);
}

// ---- Images -----------------------------------------------------------------------------------

cairo_status_t CairoReadFromMemoryStream(void* stream, unsigned char* data, unsigned int length) {
    try {
        // An exception from Read becomes a read error, which puts the PNG surface into an error
        // state and makes DecodePngWithCairo return null.
        static_cast<marvane::CmvMemoryStream*>(stream)->Read(data, static_cast<int32_t>(length));
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        // Nothing may be thrown through cairo's C code.
        return CAIRO_STATUS_READ_ERROR;
    }
}

// Returns a surface that the caller must destroy, or null when the bytes are no readable PNG or
// cairo is not available. Null is no failure for DrawImage, which then paints from pixels.
cairo_surface_t* DecodePngWithCairo(const uint8_t* bytes, int32_t count) {
    if (!bytes || count <= 0 || !LoadCairoLibrary()) return nullptr;
    marvane::CmvMemoryStream stream;
    stream.Attach(const_cast<uint8_t*>(bytes), count);
    cairo_surface_t* image =
        cairo_image_surface_create_from_png_stream(CairoReadFromMemoryStream, &stream);
    // Detached before the result is tested, so both ways out leave the stream without the caller's
    // buffer.
    stream.Detach();
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

void CvxCairoGraphics::PaintImageSurface(cairo_surface_t* image, int width, int height,
                                         const RECT& r) {
    // The scale is target pixels per image pixel, so width and height must not be 0 and neither
    // may the target's sides, because the scale is divided by below.
    const double sx = Px(r.right - r.left) / width;
    const double sy = Px(r.bottom - r.top) / height;
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    cairo_scale(cr_, sx, sy);
    // The position is also multiplied by the scale, so it is divided beforehand: a left edge at
    // 100 pixels with a scale of 2 is given as 50. Outside the image the source is transparent, so
    // cairo_paint changes only the target rectangle under the operators used here.
    cairo_set_source_surface(cr_, image, Px(r.left) / sx, Px(r.top) / sy);
    cairo_paint(cr_);
    // The context keeps no reference to the image.
    SetRgb(cr_, 0);
    cairo_set_matrix(cr_, &saved);
    cachedSourceColour_ = kNoColour;
}

// cairo works directly on the caller's pixels without a copy, so they must stay alive until this
// returns, and mode 2 overwrites the key pixels in them. Mode 2 leaves out one colour, mode 1
// multiplies the image with the page so that white disappears, and other modes cover the page.
void CvxCairoGraphics::PaintRgbImage(unsigned char* pixels, int width, int height, int stride,
                                     const RECT& r, int transparentMode) {
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    // Declared before the surface that uses it and filled before that surface is made, as resizing
    // it later would move the memory under cairo.
    std::vector<unsigned char> mask;
    cairo_surface_t* maskImage = nullptr;
    if (transparentMode == 2) {
        // The bottom-left pixel's colour is the key: key pixels become white in the mask and
        // black in the image, so multiply-then-add leaves the page as it was there.
        const uint32_t* bottomRow =
            reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(height - 1) * stride);
        // The top byte of an RGB24 word is unused and may hold anything, so it is masked off
        // before colours are compared.
        const uint32_t key = bottomRow[0] & 0xFFFFFF;
        mask.assign(static_cast<size_t>(stride) * height, 0);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
            uint32_t* mrow =
                reinterpret_cast<uint32_t*>(mask.data() + static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                if ((row[x] & 0xFFFFFF) == key) {
                    mrow[x] = 0xFFFFFF;
                    row[x] = 0;
                }
            }
        }
        // The pixels were changed behind cairo's back, so it has to be told before the surface is
        // painted.
        cairo_surface_mark_dirty(image);
        maskImage = cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_RGB24, width,
                                                        height, stride);
    }
    cairo_operator_t previous = cairo_get_operator(cr_);
    if (maskImage) {
        // Take a channel with 200 on the page and 90 in the image. Where the mask is black,
        // multiplying gives 0 and adding gives 90. At a key pixel the white mask keeps 200 and the
        // black image adds 0. The mask therefore has to be painted before the image.
        cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
        PaintImageSurface(maskImage, width, height, r);
        cairo_set_operator(cr_, CAIRO_OPERATOR_ADD);
        PaintImageSurface(image, width, height, r);
        cairo_surface_destroy(maskImage);
    } else if (transparentMode == 1) {
        cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
        PaintImageSurface(image, width, height, r);
    } else {
        PaintImageSurface(image, width, height, r);
    }
    cairo_set_operator(cr_, previous);
    cairo_surface_destroy(image);
}

void CvxCairoGraphics::DrawImage(CvxPicture& picture, const RECT& r, int transparentMode,
                                 int rotateMode) {
    // Nothing fits into an empty rectangle (and a scale by 0 would break the context).
    if (r.right == r.left || r.bottom == r.top) return;
    // A metafile is played as drawing; its transparency mode changes nothing.
    if (DrawWmfPicture(*this, picture, r, rotateMode)) return;
    CvxImage* source = GetPictureImage(picture);
    if (!source || !source->IsValid()) return;
    CvxImage turned;
    const CvxImage* image = source;
    if (rotateMode >= 1 && rotateMode <= 4) {
        // Turned in a copy, so the picture's own image stays as it is for the next drawing.
        turned = *source;
        switch (rotateMode) {
            case 1:
                turned.RotateLeft();
                break;
            case 2:
                turned.RotateRight();
                break;
            case 3:
                turned.Flip();
                break;
            default:
                turned.Mirror();
                break;
        }
        image = &turned;
    }
    // A PNG with alpha is drawn by cairo's own decoder, which keeps the alpha channel; bytes it
    // cannot read take the pixel path.
    if (rotateMode == 0 && image->HasAlpha() && image->GetBpp() == 24 &&
        image->GetImageType() == 4) {
        cairo_surface_t* png = DecodePngWithCairo(picture.GetBytes(), picture.GetByteCount());
        if (png) {
            PaintImageSurface(png, cairo_image_surface_get_width(png),
                              cairo_image_surface_get_height(png), r);
            cairo_surface_destroy(png);
            return;
        }
    }
    // An icon drawn without transparency leaves the colour of its bottom-left pixel out.
    if (image->GetImageType() == 5 && transparentMode == 0) transparentMode = 2;
    // Rows of `width` 32-bit words: cairo's RGB24 stride (its rows are aligned to 4 bytes).
    std::vector<uint32_t> pixels = ImagePixelsArgb(*image, false);
    PaintRgbImage(reinterpret_cast<unsigned char*>(pixels.data()), image->GetWidth(),
                  image->GetHeight(), image->GetWidth() * 4, r, transparentMode);
}

// Copies the surface into a new image that belongs to the caller. The flush comes first because
// cairo may still hold drawing that has not reached the pixels.
std::unique_ptr<CvxImage> CvxCairoGraphics::CopyToCxImage() {
    cairo_surface_flush(surface_);
    // A cairo context keeps its first error and ignores later drawing, so one test here reports a
    // failure from anywhere in the page.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
        throw CvxException(std::u16string(u"The drawing failed: ") +
                           marvane::AsciiToUtf16(cairo_status_to_string(cairo_status(cr_))));
    if (cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE)
        throw CvxException("The surface holds no image.");
    const int w = cairo_image_surface_get_width(surface_);
    const int h = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    auto image = std::make_unique<CvxImage>();
    if (!data || !image->Create(w, h, 32)) throw CvxException("cairo surface create failed!");
    for (int y = 0; y < h; ++y) {
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(h - 1 - y) * stride);
        uint8_t* dst = image->GetBits(y);
        for (int x = 0; x < w; ++x) {
            // Each target pixel takes three bytes in the order blue, green, red, the lowest bytes
            // of cairo's 32-bit word. The alpha byte is dropped.
            dst[3 * x] = static_cast<uint8_t>(src[x]);
            dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
        }
    }
    return image;
}

// ---- Bars at device resolution ----------------------------------------------------------------

void GdiBarcodePainter::Begin(int resolution) {
    // The resolution is kept in the printer object until End. Zero or less is stored as 0, which
    // makes FillBar draw nothing.
    printer_.barResolution_ = resolution > 0 ? resolution : 0;
}

// Takes a bar in pixels of the resolution given to Begin and fills it on the printer's own pixel
// grid. The page origin is added in the same pixels, the edges are converted if the printer's
// resolution differs, and the result is expressed in pixels of 1/96 inch for the context.
void GdiBarcodePainter::FillBar(const RECT& r, COLORREF colour) {
    const int res = printer_.barResolution_;
    if (res <= 0) return;
    const POINT o = printer_.origin();
    auto originToDevice = [res](int32_t v) {
        // 24576 is 256 units times 96 pixels, the units in one inch. An origin of 24576 at a
        // resolution of 600 is therefore 600 device pixels.
        return static_cast<int32_t>(std::llround(static_cast<double>(v) * res / 24576.0));
    };
    int64_t left = r.left + originToDevice(o.x), right = r.right + originToDevice(o.x);
    int64_t top = r.top + originToDevice(o.y), bottom = r.bottom + originToDevice(o.y);
    const int resX = printer_.resolutionX_, resY = printer_.resolutionY_;
    if (resX != res) {
        // The edges are converted rather than the width, so bars sharing an edge still meet: from
        // 600 to 203, an edge at 7 becomes 2 for both neighbours. The 64-bit type gives the
        // product room before the division.
        left = left * resX / res;
        right = right * resX / res;
    }
    if (resY != res) {
        top = top * resY / res;
        bottom = bottom * resY / res;
    }
    // A bar that shrinks to less than one device pixel in either direction is left out.
    if (right - left < 1 || bottom - top < 1) return;
    cairo_t* cr = printer_.context();
    // Device pixels back to pixels of 1/96 inch on the page, whatever the context's transform.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Without antialiasing each device pixel is either filled or untouched, which keeps bar edges
    // free of grey.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_new_path(cr);
    cairo_rectangle(cr, left * 96.0 / resX, top * 96.0 / resY, (right - left) * 96.0 / resX,
                    (bottom - top) * 96.0 / resY);
    SetRgb(cr, colour);
    cairo_fill(cr);
    // Brings back the matrix, the antialias mode and the source, so the cached colour still
    // matches the context although SetRgb bypassed it. The path is not part of the saved state:
    // one begun before this call is gone.
    cairo_restore(cr);
}

void GdiBarcodePainter::End() {
    printer_.barResolution_ = 0;
}

}  // namespace vexil
