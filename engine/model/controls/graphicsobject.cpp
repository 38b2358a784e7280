/*
 * Carries out custom drawing calls on the surface bound for the moment, turning user coordinates
 * relative to the bound area into absolute 1/256 units. A binding keeps the surface, area, path
 * mode, saves and clip depth of one drawing; the value returned when it begins must be handed back
 * when it ends, which lets drawings nest. Drawing methods convert and check their numbers first,
 * then ask Drawing() for the surface, which may be null. Outside path mode a shape is painted at
 * once; inside it, shapes collect until a paint or clip call. Without a surface, drawing does
 * nothing, while measuring still works with a selected font.
 */
#include "engine/model/controls/graphicsobject.h"

#include <cmath>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/report.h"
#include "engine/model/controls/control.h"
#include "engine/model/values/font.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace {

// v x 256 + 0.5 truncated toward zero; a value that is no finite number or does not fit a
// drawing coordinate is refused.
int32_t RoundTo256(double v) {
    // 1.5 becomes 384.5 and then 384, while -1.5 becomes -383.5 and then -383, because the cast
    // drops the fraction toward zero.
    const double scaled = v * 256 + 0.5;
    if (!std::isfinite(scaled)) throw marvane::CvxException("The coordinate is not a number.");
    // The bounds lie one beyond the 32-bit limits because the cast truncates: 2147483647.5 still
    // gives a valid 2147483647. Testing before the cast matters, as an out-of-range conversion is
    // undefined.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0))
        throw marvane::CvxException("The coordinate is out of range.");
    return static_cast<int32_t>(scaled);
}

// Takes a sum formed in 64 bits, where two 32-bit terms cannot overflow, and refuses it instead of
// letting it wrap to the other side of the page.
int32_t Checked(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX)
        throw marvane::CvxException("The coordinate is out of range.");
    return static_cast<int32_t>(v);
}

// For angles, which go to the surface unscaled and so miss the check in RoundTo256.
void CheckFinite(double v) {
    if (!std::isfinite(v)) throw marvane::CvxException("The value is not a number.");
}

// Null becomes an empty string, so the measuring calls get a valid terminated pointer and a length
// of 0.
std::u16string OwnedText(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

int TextLength(const std::u16string& text) {
    // A larger size would not fit the int that measuring takes.
    if (text.size() > 0x7FFFFFFF) throw marvane::CvxException("The text is too long.");
    return static_cast<int>(text.size());
}

marvane::CmvFont* EffectiveFont(CVXFont* font) {
    if (!font) throw marvane::CvxException("No font was given.");
    // Pending data is applied before either font pointer is read. The font's own CmvFont wins; the
    // effective one is the fallback when there is no own font.
    font->ApplyPendingData();
    if (marvane::CmvFont* own = font->GetOwnFont()) return own;
    return font->GetEffectiveFont();
}

// The default text format for a null one.
const CVXTextFormat& FormatOr(const CVXTextFormat* format, CVXTextFormat& fallback) {
    // The fallback belongs to the caller, so the returned reference stays valid through the
    // surface call; a local here would be gone on return.
    return format ? *format : fallback;
}

}  // namespace

// The owner may be null: units then stay pixels and paper positions read 0.
CVXGraphics::CVXGraphics(CVXReport* owner) : owner_(owner) {}

CVXGraphics::~CVXGraphics() = default;

// ---- Binding ----------------------------------------------------------------------------------

CVXGraphics::Binding CVXGraphics::BeginCustomDrawBinding(IvxGraphics* surface,
                                                         const VXRect& area,
                                                         const CVXControl* control) {
    // Copied before the reset, since the caller needs it to resume an outer drawing after this
    // one.
    Binding previous = bound_;
    // Each drawing starts in pixels, whatever unit was chosen before.
    ByUnit = false;
    bound_ = Binding{};
    bound_.surface = surface;
    bound_.area = area;
    bound_.control = control;
    // The depth at the start is the floor for pops: clips at or below it belong to whoever drew
    // before.
    bound_.clipDepth = surface ? surface->GetClipDepth() : 0;
    // A line drawn before any MoveTo starts at the area's corner.
    bound_.current = VXPoint{area.left, area.top};
    return previous;
}

void CVXGraphics::EndCustomDrawBinding(Binding previous) {
    if (IvxGraphics* s = bound_.surface) {
        marvane::RunGuardedVoid("Graphics::EndCustomDraw", [&] {
            // Undoes what the drawing left open, so the surface goes back with as many restores as
            // saves. With a clip path active and two saves left, StateRestore runs three times.
            if (bound_.clipPathSaved) s->StateRestore();
            for (; bound_.saves > 0; --bound_.saves) s->StateRestore();
            while (s->GetClipDepth() > bound_.clipDepth) s->PopClipRect();
            // An unpainted path would otherwise stay on the surface and be joined by the next
            // shape drawn there.
            if (bound_.inPath) s->PathOp(IvxGraphics::kDropPath);
        });
    }
    bound_ = previous;
}

// ---- Conversions ------------------------------------------------------------------------------

double CVXGraphics::Factor() const {
    // Pixels per user unit. The horizontal value serves both axes, so a circle or square keeps its
    // proportions.
    return ByUnit && owner_ ? owner_->PixelsPerUnitX : 1.0;
}

int32_t CVXGraphics::Length(double v) const {
    return RoundTo256(v * Factor());
}

// The offset and the area's corner are added after rounding: with the area at 2560, x = 10 pixels
// gives 2560 + 2560 = 5120.
VXPoint CVXGraphics::Point(double x, double y) const {
    return VXPoint{Checked(int64_t{bound_.area.left} + Length(x)),
                   Checked(int64_t{bound_.area.top} + Length(y))};
}

// The far edges are the rounded corner plus the rounded size, so a box keeps its size wherever it
// stands. For x and width both 0.1 pixel, each rounds to 26 and the right offset is 52, where
// rounding 0.2 directly would give 51.
VXRect CVXGraphics::Rect(double x, double y, double width, double height) const {
    const VXPoint p = Point(x, y);
    return VXRect{p.x, p.y, Checked(int64_t{p.x} + Length(width)),
                  Checked(int64_t{p.y} + Length(height))};
}

// The inverse of Length without the rounding: 12288 units at 96 pixels per unit read back as 0.5.
double CVXGraphics::ToUserUnits(int64_t units) const {
    return static_cast<double>(units) / 256.0 / Factor();
}

// Hands out the surface and counts one call against the binding's limit, however many surface
// operations the caller then makes. Callers must test for null, which means either no surface or a
// used-up limit. Clean-up calls go to the surface directly, so they still work after the limit is
// reached.
IvxGraphics* CVXGraphics::Drawing() {
    if (!bound_.surface) return nullptr;
    if (bound_.drawCalls < kMaxDrawCalls) {
        ++bound_.drawCalls;
        return bound_.surface;
    }
    const int32_t run = owner_ ? owner_->PreparationNumber : 0;
    // The message is raised once per preparation number; later calls in the same preparation get
    // null quietly. The number is kept outside the binding, so a new binding does not bring the
    // message back.
    if (capReportedRun_ != run) {
        // Recorded before the throw, otherwise each further call would raise the message again.
        capReportedRun_ = run;
        const std::u16string name = bound_.control ? bound_.control->Name : std::u16string();
        throw marvane::CvxException(u"The custom drawing of \"" + name +
                                    u"\" made more than 1000000 drawing calls; the rest is "
                                    u"not drawn.");
    }
    return nullptr;
}

// Without a surface, savedFont_ holds the font that was selected for measuring; see
// SelectPooledFont. Null makes the measuring methods return 0.
marvane::CmvFont* CVXGraphics::MeasuringFont() const {
    return bound_.surface ? bound_.surface->GetFont() : savedFont_;
}

// ---- Properties -------------------------------------------------------------------------------

double CVXGraphics::GetWidth() const {
    // Widened before subtracting so that edges far apart cannot overflow 32 bits.
    return ToUserUnits(int64_t{bound_.area.right} - bound_.area.left);
}

double CVXGraphics::GetHeight() const {
    return ToUserUnits(int64_t{bound_.area.bottom} - bound_.area.top);
}

double CVXGraphics::GetLeftInPaper() const {
    // A paper position is given in display mode 2 alone; in other modes it reads 0. The page
    // offset is added in drawing units, before the conversion to user units.
    if (!owner_ || owner_->DisplayMode != 2) return 0;
    return ToUserUnits(int64_t{bound_.area.left} + owner_->GetPageEngine().GetPageOffsetX());
}

double CVXGraphics::GetTopInPaper() const {
    if (!owner_ || owner_->DisplayMode != 2) return 0;
    return ToUserUnits(int64_t{bound_.area.top} + owner_->GetPageEngine().GetPageOffsetY());
}

// ---- Path and shapes --------------------------------------------------------------------------

void CVXGraphics::Arc(double x, double y, double r, double beginAngle, double endAngle) {
    marvane::RunGuardedVoid("Graphics::Arc", [&] {
        // Bad numbers throw here, before Drawing() counts the call or the surface receives part of
        // a shape.
        const VXPoint c = Point(x, y);
        const int32_t radius = Length(r);
        CheckFinite(beginAngle);
        CheckFinite(endAngle);
        IvxGraphics* s = Drawing();
        if (!s) return;
        // In path mode the arc is joined to the path's current point; outside it, the arc stands
        // alone and is stroked right after.
        s->Arc(c.x, c.y, radius, beginAngle, endAngle, bound_.inPath);
        if (!bound_.inPath) s->PathOp(IvxGraphics::kStrokePath);
    });
}

void CVXGraphics::BeginPath() {
    // Sets the mode and sends nothing to the surface; the path itself grows with the shapes that
    // follow.
    if (bound_.surface) bound_.inPath = true;
}

void CVXGraphics::ClipPath() {
    marvane::RunGuardedVoid("Graphics::ClipPath", [&] {
        // One flag remembers one state save, so a second clip path is ignored while the first is
        // active, and the path being built stays open.
        if (!bound_.inPath || bound_.clipPathSaved) return;
        IvxGraphics* s = Drawing();
        if (!s) return;
        // The clip is taken back by restoring this state, so the save has to come before the clip.
        s->StateSave();
        s->PathOp(IvxGraphics::kClipPath);
        bound_.inPath = false;
        bound_.clipPathSaved = true;
    });
}

// Closes the current figure but stays in path mode, so more shapes can be added before painting.
void CVXGraphics::ClosePath() {
    marvane::RunGuardedVoid("Graphics::ClosePath", [&] {
        if (!bound_.inPath) return;
        if (IvxGraphics* s = Drawing()) s->PathOp(IvxGraphics::kClosePath);
    });
}

void CVXGraphics::CurveTo(double x1, double y1, double x2, double y2, double xEnd, double yEnd) {
    marvane::RunGuardedVoid("Graphics::CurveTo", [&] {
        const VXPoint c1 = Point(x1, y1), c2 = Point(x2, y2), end = Point(xEnd, yEnd);
        IvxGraphics* s = Drawing();
        if (!s) return;
        s->CurveTo(c1, c2, end);
        if (!bound_.inPath) s->PathOp(IvxGraphics::kStrokePath);
    });
}

namespace {

// Paints a path that a closed shape made outside path mode: outline, fill or both.
void FinishShape(IvxGraphics& s, bool fill) {
    // There is no fill without an outline here: toFill adds the fill to the stroke.
    s.PathOp(fill ? IvxGraphics::kStrokeAndFillPath : IvxGraphics::kStrokePath);
}

}  // namespace

// toFill has an effect outside path mode only; within a path, the paint call that ends it decides
// between stroke and fill.
void CVXGraphics::Ellipse(double x, double y, double width, double height, bool toFill) {
    marvane::RunGuardedVoid("Graphics::Ellipse", [&] {
        const VXRect r = Rect(x, y, width, height);
        IvxGraphics* s = Drawing();
        if (!s) return;
        s->Ellipse(r);
        if (!bound_.inPath) FinishShape(*s, toFill);
    });
}

void CVXGraphics::EllipseArc(double x, double y, double width, double height, double beginAngle,
                             double endAngle) {
    marvane::RunGuardedVoid("Graphics::EllipseArc", [&] {
        const VXRect r = Rect(x, y, width, height);
        CheckFinite(beginAngle);
        CheckFinite(endAngle);
        IvxGraphics* s = Drawing();
        if (!s) return;
        s->EllipseArc(r, beginAngle, endAngle, bound_.inPath);
        if (!bound_.inPath) s->PathOp(IvxGraphics::kStrokePath);
    });
}

void CVXGraphics::EllipsePie(double x, double y, double width, double height, double beginAngle,
                             double endAngle, bool toFill) {
    marvane::RunGuardedVoid("Graphics::EllipsePie", [&] {
        // Pies are painted at once and cannot become part of a path, so they are skipped while one
        // is being built. The outline is drawn whether or not toFill is set.
        if (bound_.inPath) return;
        const VXRect r = Rect(x, y, width, height);
        CheckFinite(beginAngle);
        CheckFinite(endAngle);
        if (IvxGraphics* s = Drawing()) s->DrawEllipsePie(r, beginAngle, endAngle, true, toFill);
    });
}

namespace {

// Gives the failure context for the three paint operations generated below; the default branch
// serves kStrokePath.
const char* PathContext(IvxGraphics::PathOperation op) {
    switch (op) {
        case IvxGraphics::kFillPath: return "Graphics::FillPath";
        case IvxGraphics::kStrokeAndFillPath: return "Graphics::StrokeAndFillPath";
        default: return "Graphics::StrokePath";
    }
}

}  // namespace

// Generates one method per paint operation. Path mode ends even when Drawing() returns null at the
// call limit, so later shapes are not taken for parts of a path that is already finished.
#define VX_PAINT_PATH(member, op)                                    \
    void CVXGraphics::member() {                                     \
        marvane::RunGuardedVoid(PathContext(op), [&] {               \
            if (IvxGraphics* s = Drawing()) s->PathOp(op);           \
            bound_.inPath = false;                                   \
        });                                                          \
    }
VX_PAINT_PATH(FillPath, IvxGraphics::kFillPath)
VX_PAINT_PATH(StrokePath, IvxGraphics::kStrokePath)
VX_PAINT_PATH(StrokeAndFillPath, IvxGraphics::kStrokeAndFillPath)
#undef VX_PAINT_PATH

void CVXGraphics::FillRect(double x, double y, double width, double height, uint32_t color) {
    marvane::RunGuardedVoid("Graphics::FillRect", [&] {
        // A filled rectangle bypasses the path and is painted at once, so it is ignored in path
        // mode.
        if (bound_.inPath) return;
        const VXRect r = Rect(x, y, width, height);
        if (IvxGraphics* s = Drawing()) s->FillRect(r, color);
    });
}

void CVXGraphics::GradientFillRect(double x, double y, double width, double height,
                                   uint32_t beginColor, uint32_t endColor, int32_t mode) {
    marvane::RunGuardedVoid("Graphics::FillRect", [&] {
        if (bound_.inPath) return;
        const VXRect r = Rect(x, y, width, height);
        if (IvxGraphics* s = Drawing()) s->GradientFillRect(r, beginColor, endColor, mode);
    });
}

void CVXGraphics::LineTo(double x, double y) {
    marvane::RunGuardedVoid("Graphics::LineTo", [&] {
        const VXPoint p = Point(x, y);
        IvxGraphics* s = Drawing();
        if (!s) return;
        // In a path, the surface tracks the position. Outside one, each line is its own stroked
        // path, so the start has to be set again from the remembered point.
        if (bound_.inPath) {
            s->LineTo(p.x, p.y);
            return;
        }
        s->MoveTo(bound_.current.x, bound_.current.y);
        s->LineTo(p.x, p.y);
        s->PathOp(IvxGraphics::kStrokePath);
        // The end becomes the next start: MoveTo(0,0), LineTo(10,0), LineTo(10,10) draws two
        // connected segments.
        bound_.current = p;
    });
}

void CVXGraphics::MoveTo(double x, double y) {
    marvane::RunGuardedVoid("Graphics::_MoveTo", [&] {
        const VXPoint p = Point(x, y);
        if (!bound_.surface) return;
        // Remembered in both modes. Outside a path nothing is sent, so moving costs no drawing
        // call; the next LineTo uses the point.
        bound_.current = p;
        if (!bound_.inPath) return;
        if (IvxGraphics* s = Drawing()) s->MoveTo(p.x, p.y);
    });
}

void CVXGraphics::Pie(double x, double y, double r, double beginAngle, double endAngle,
                      bool toFill) {
    marvane::RunGuardedVoid("Graphics::Pie", [&] {
        if (bound_.inPath) return;
        const VXPoint c = Point(x, y);
        const int32_t radius = Length(r);
        CheckFinite(beginAngle);
        CheckFinite(endAngle);
        if (IvxGraphics* s = Drawing())
            s->DrawCirclePie(c.x, c.y, radius, beginAngle, endAngle, true, toFill);
    });
}

void CVXGraphics::Rectangle(double x, double y, double width, double height, bool toFill) {
    marvane::RunGuardedVoid("Graphics::Rectangle", [&] {
        const VXRect r = Rect(x, y, width, height);
        IvxGraphics* s = Drawing();
        if (!s) return;
        s->Rectangle(r);
        if (!bound_.inPath) FinishShape(*s, toFill);
    });
}

void CVXGraphics::RoundRect(double x, double y, double width, double height, int32_t cornerX,
                            int32_t cornerY, bool toFill) {
    marvane::RunGuardedVoid("Graphics::RoundRect", [&] {
        const VXRect r = Rect(x, y, width, height);
        // Corner radii are whole user units and scale like the other lengths: 2 becomes 512 at one
        // pixel per unit.
        const int32_t rx = Length(cornerX), ry = Length(cornerY);
        IvxGraphics* s = Drawing();
        if (!s) return;
        s->RoundRect(r, rx, ry);
        if (!bound_.inPath) FinishShape(*s, toFill);
    });
}

void CVXGraphics::DrawPixel(double x, double y, uint32_t color) {
    marvane::RunGuardedVoid("Graphics::DrawPixel", [&] {
        if (bound_.inPath) return;
        const VXPoint p = Point(x, y);
        if (IvxGraphics* s = Drawing()) s->DrawPixel(p.x, p.y, color);
    });
}

void CVXGraphics::DrawPointMarker(int32_t style, double cx, double cy, double size) {
    marvane::RunGuardedVoid("Graphics::DrawPointMarker", [&] {
        if (bound_.inPath) return;
        // Turns centre and size into a box: cx = 10 and size = 4 pixels span 8 to 12, or 2048 to
        // 3072 units from the area's left edge. A size that is not finite is refused by Rect.
        const VXRect r = Rect(cx - size / 2, cy - size / 2, size, size);
        if (IvxGraphics* s = Drawing()) s->DrawMarker(r, style);
    });
}

void CVXGraphics::PushClipRect(double x, double y, double width, double height) {
    marvane::RunGuardedVoid("Graphics::PushClipRect", [&] {
        const VXRect r = Rect(x, y, width, height);
        // No count is kept here; the surface's clip depth shows how many clips remain to be
        // popped.
        if (IvxGraphics* s = Drawing()) s->PushClipRect(r);
    });
}

void CVXGraphics::PopClipRect() {
    marvane::RunGuardedVoid("Graphics::PopClipRect", [&] {
        // Taken from the binding and not from Drawing(), so a clip can still be removed after the
        // call limit is reached.
        IvxGraphics* s = bound_.surface;
        if (!s) return;
        if (bound_.clipPathSaved) {
            s->StateRestore();
            bound_.clipPathSaved = false;
        }
        // Only the clips this drawing pushed: the page's own clip stays.
        if (s->GetClipDepth() > bound_.clipDepth) s->PopClipRect();
    });
}

void CVXGraphics::StateSave() {
    marvane::RunGuardedVoid("Graphics::StateSave", [&] {
        if (IvxGraphics* s = Drawing()) {
            s->StateSave();
            // Counted after the surface has saved, so a save that throws leaves no restore owed.
            ++bound_.saves;
        }
    });
}

void CVXGraphics::StateRestore() {
    marvane::RunGuardedVoid("Graphics::StateRestore", [&] {
        // A restore without a save of this drawing would take the page's own state.
        if (!bound_.surface || bound_.saves == 0) return;
        bound_.surface->StateRestore();
        --bound_.saves;
    });
}

// ---- Texts and pictures -----------------------------------------------------------------------

void CVXGraphics::DrawFormatText(const char16_t* text, double x, double y, double width,
                                 double height, const CVXTextFormat* format) {
    marvane::RunGuardedVoid("Graphics::DrawFormatText", [&] {
        // Empty text leaves before the coordinates are converted, so it costs no drawing call and
        // its coordinates are not checked.
        if (!text || !*text) return;
        const VXRect r = Rect(x, y, width, height);
        CVXTextFormat fallback;
        if (IvxGraphics* s = Drawing()) s->DrawFormatText(text, r, FormatOr(format, fallback));
    });
}

void CVXGraphics::DrawFormatTextShrinkToFit(const char16_t* text, double x, double y,
                                            double width, double height,
                                            const CVXTextFormat* format) {
    marvane::RunGuardedVoid("Graphics::DrawFormatTextShrinkToFit", [&] {
        if (!text || !*text) return;
        const VXRect r = Rect(x, y, width, height);
        CVXTextFormat fallback;
        if (IvxGraphics* s = Drawing())
            s->DrawFormatTextShrinkToFit(text, r, FormatOr(format, fallback));
    });
}

void CVXGraphics::DrawLabelText(const char16_t* text, double x, double y) {
    marvane::RunGuardedVoid("Graphics::DrawTextEx", [&] {
        if (!text || !*text) return;
        const VXPoint p = Point(x, y);
        if (IvxGraphics* s = Drawing()) s->DrawLabelText(text, p.x, p.y);
    });
}

void CVXGraphics::DrawRotateText(const char16_t* text, double x, double y, double angle) {
    marvane::RunGuardedVoid("Graphics::DrawRotateText", [&] {
        if (!text || !*text) return;
        const VXPoint p = Point(x, y);
        CheckFinite(angle);
        if (IvxGraphics* s = Drawing()) s->DrawRotateText(text, p.x, p.y, angle);
    });
}

void CVXGraphics::DrawText(const char16_t* text, double x, double y, double width, double height,
                           int32_t textAlign, bool wordWrap) {
    marvane::RunGuardedVoid("Graphics::DrawText", [&] {
        if (!text || !*text) return;
        const VXRect r = Rect(x, y, width, height);
        CVXTextFormat format;
        // Replaces the low 12 bits of the default alignment word and keeps the higher ones: 0x1005
        // with textAlign 0x022 gives 0x1022. Bits of textAlign above the twelfth are dropped.
        format.SetAlignmentWord((format.AlignmentWord & ~0xFFFu) |
                                (static_cast<uint32_t>(textAlign) & 0xFFFu));
        format.SetWordWrap(wordWrap);
        if (IvxGraphics* s = Drawing()) s->DrawFormatText(text, r, format);
    });
}

void CVXGraphics::DrawPicture(CVXPicture* picture, double x, double y, double width,
                              double height, int32_t alignment, int32_t sizeMode,
                              int32_t transparent) {
    marvane::RunGuardedVoid("Graphics::DrawPicture", [&] {
        // Unlike an empty text, a missing picture is reported as a failure, even when no surface
        // is bound.
        if (!picture) throw marvane::CvxException("No picture was given.");
        const VXRect r = Rect(x, y, width, height);
        constexpr int32_t kBackTransparent = 2;
        if (IvxGraphics* s = Drawing())
            s->DrawPicture(*picture, alignment, sizeMode, r, 0xFFFFFF, kBackTransparent,
                           transparent, 0);
    });
}

// ---- Pen, colours, font -----------------------------------------------------------------------

void CVXGraphics::SetPen(double width, uint32_t color, int32_t style) {
    if (!bound_.surface) return;
    CVXPen pen;
    // A width that is not finite falls back to 1.0 instead of throwing, as this method runs
    // without a guard.
    pen.Width = std::isfinite(width) ? width : 1.0;
    pen.Color = color;
    pen.Style = style;
    bound_.surface->SetPen(pen);
}

void CVXGraphics::SelectPen(double width, uint32_t color, int32_t style) {
    if (!bound_.surface) return;
    // Values are copied, not the pointer, so the saved pen does not depend on the surface's pen
    // object staying alive. There is one slot: a second selection before RestorePen replaces what
    // the first one saved.
    if (const CVXPen* current = bound_.surface->GetPen()) savedPen_.CopyFrom(*current);
    SetPen(width, color, style);
}

void CVXGraphics::RestorePen() {
    if (bound_.surface) bound_.surface->SetPen(savedPen_);
}

void CVXGraphics::SetFillColor(uint32_t color) {
    if (bound_.surface) bound_.surface->SetFillColor(color);
}

void CVXGraphics::SelectFillColor(uint32_t color) {
    if (!bound_.surface) return;
    // Read before it is overwritten. Like the pen, the fill colour has a single saved value, so
    // selections do not nest.
    savedFillColor_ = bound_.surface->GetFillColor();
    bound_.surface->SetFillColor(color);
}

void CVXGraphics::RestoreFillColor() {
    if (bound_.surface) bound_.surface->SetFillColor(savedFillColor_);
}

void CVXGraphics::SetTextColor(uint32_t color) {
    if (bound_.surface) bound_.surface->SetTextColor(color);
}

void CVXGraphics::SelectTextColor(uint32_t color) {
    if (!bound_.surface) return;
    // The text colour has its own slot, so it can be selected and restored independently of the
    // fill colour.
    savedTextColor_ = bound_.surface->GetTextColor();
    bound_.surface->SetTextColor(color);
}

void CVXGraphics::RestoreTextColor() {
    if (bound_.surface) bound_.surface->SetTextColor(savedTextColor_);
}

void CVXGraphics::SetTextRotateDegree(double degrees) {
    // An angle that is not finite is ignored and the previous one stays in force.
    if (bound_.surface && std::isfinite(degrees)) bound_.surface->SetTextAngle(degrees);
}

void CVXGraphics::SetTextWidthRatio(double ratio) {
    if (bound_.surface && std::isfinite(ratio)) bound_.surface->SetTextWidthRatio(ratio);
}

void CVXGraphics::SetFont(CVXFont* font) {
    marvane::RunGuardedVoid("Graphics::SetFont", [&] {
        // Resolved before the surface test, so a null font is reported even when nothing is bound.
        marvane::CmvFont* f = EffectiveFont(font);
        if (bound_.surface) bound_.surface->SetFont(f);
    });
}

void CVXGraphics::SelectFont(CVXFont* font) {
    marvane::RunGuardedVoid("Graphics::SelectFont", [&] { SelectPooledFont(EffectiveFont(font)); });
}

// savedFont_ has two meanings. With a surface it is the font to go back to; without one it is the
// chosen font itself, which MeasuringFont then returns, so text can be measured outside any
// drawing.
void CVXGraphics::SelectPooledFont(marvane::CmvFont* font) {
    if (bound_.surface) {
        savedFont_ = bound_.surface->GetFont();
        bound_.surface->SetFont(font);
    } else {
        savedFont_ = font;
    }
}

void CVXGraphics::RestoreFont() {
    // With no saved font the surface keeps the one it has. Clearing the slot makes a second
    // restore harmless; without a surface it also ends measuring with that font.
    if (bound_.surface && savedFont_) bound_.surface->SetFont(savedFont_);
    savedFont_ = nullptr;
}

void CVXGraphics::FontPointChangeTo(double points) {
    marvane::RunGuardedVoid("Graphics::FontPointChangeTo", [&] {
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. The limits 0 and 10000 are themselves refused.
        if (!(points > 0 && points < 10000))
            throw marvane::CvxException("The point size is out of range.");
        if (IvxGraphics* s = Drawing()) s->FontPointChangeTo(points);
    });
}

void CVXGraphics::FontPointRestore() {
    marvane::RunGuardedVoid("Graphics::FontPointRestore", [&] {
        // Goes straight to the surface, so a changed point size can be put back after the call
        // limit is reached.
        if (bound_.surface) bound_.surface->FontPointRestore();
    });
}

// ---- Measuring --------------------------------------------------------------------------------

double CVXGraphics::CalcDrawFormatTextHeight(const char16_t* text, double width,
                                             const CVXTextFormat* format) {
    return marvane::RunGuarded("Graphics::CalcDrawFormatTextHeight", 0.0, [&] {
        // Converted before the font is looked up, so an invalid width is reported even when there
        // is no font and the result would be 0.
        const int32_t w = Length(width);
        marvane::CmvFont* font = MeasuringFont();
        if (!font) return 0.0;
        const std::u16string t = OwnedText(text);
        int32_t cx = 0, cy = 0;
        GetFontMeasuring().measureWrappedTextExtent(t.c_str(), TextLength(t), w, font, format,
                                                    cx, cy);
        // The extent comes back in drawing units and is returned in the unit the caller drew in.
        return ToUserUnits(cy);
    });
}

double CVXGraphics::CalcDrawFormatTextWidth(const char16_t* text, const CVXTextFormat* format) {
    return marvane::RunGuarded("Graphics::CalcDrawFormatTextWidth", 0.0, [&] {
        marvane::CmvFont* font = MeasuringFont();
        if (!font) return 0.0;
        const std::u16string t = OwnedText(text);
        int32_t cx = 0, cy = 0;
        // No width is passed, so the result is the extent without wrapping to a box.
        GetFontMeasuring().measureTextExtent(t.c_str(), TextLength(t), font, format, cx, cy);
        return ToUserUnits(cx);
    });
}

double CVXGraphics::CalcLabelTextHeight(const char16_t* text) {
    return marvane::RunGuarded("Graphics::CalcLabelTextHeight", 0.0, [&] {
        marvane::CmvFont* font = MeasuringFont();
        if (!font) return 0.0;
        const std::u16string t = OwnedText(text);
        int32_t cx = 0, cy = 0;
        // The null format leaves the formatting to the measuring service's handling of none;
        // labels have no format of their own.
        GetFontMeasuring().measureTextExtent(t.c_str(), TextLength(t), font, nullptr, cx, cy);
        return ToUserUnits(cy);
    });
}

double CVXGraphics::CalcLabelTextWidth(const char16_t* text) {
    return marvane::RunGuarded("Graphics::CalcLabelTextWidth", 0.0, [&] {
        marvane::CmvFont* font = MeasuringFont();
        if (!font) return 0.0;
        const std::u16string t = OwnedText(text);
        int32_t cx = 0, cy = 0;
        GetFontMeasuring().measureTextExtent(t.c_str(), TextLength(t), font, nullptr, cx, cy);
        return ToUserUnits(cx);
    });
}

int32_t CVXGraphics::CalcDrawFormatTextOutLen(const char16_t* text, double width, double height,
                                              const CVXTextFormat* format) {
    return marvane::RunGuarded("Graphics::CalcDrawFormatTextOutLen", 0, [&] {
        // Both sides of the box are converted for the fitting; the result is a text length and is
        // not scaled back.
        const int32_t w = Length(width), h = Length(height);
        marvane::CmvFont* font = MeasuringFont();
        if (!font) return 0;
        const std::u16string t = OwnedText(text);
        return GetFontMeasuring().calcFitTextLength(t.c_str(), TextLength(t), w, h, font, format);
    });
}

int32_t CVXGraphics::CalcTextOutLen(double width, double height, const char16_t* text,
                                    bool wordWrap) {
    return marvane::RunGuarded("Graphics::CalcTextOutLen", 0, [&] {
        // Empty text fits nothing, so it returns before the size is checked or a font is needed.
        if (!text || !*text) return 0;
        const int32_t w = Length(width), h = Length(height);
        marvane::CmvFont* font = MeasuringFont();
        if (!font) return 0;
        CVXTextFormat format;
        format.SetWordWrap(wordWrap);
        const std::u16string t = OwnedText(text);
        return GetFontMeasuring().calcFitTextLength(t.c_str(), TextLength(t), w, h, font,
                                                    &format);
    });
}

CVXH5Context2D* CVXGraphics::GetContext(const char16_t*) {
    // Made on the first request and reused after that; the argument is not looked at. The context
    // stays owned by this object, so callers must not delete it or keep it longer.
    if (!context_) context_ = std::make_unique<CVXH5Context2D>(this);
    return context_.get();
}

// ---- Default drawing --------------------------------------------------------------------------

bool CVXGraphics::DrawDefault(const CVXControl* control) const {
    // Works just for the control whose drawing is in progress and while a surface is bound. False
    // tells the caller that nothing was drawn.
    if (!control || !bound_.surface || control != defaultControl_ || !defaultDraw_) return false;
    // A copy: the drawing may run a nested custom drawing that replaces the current one.
    const std::function<void()> draw = defaultDraw_;
    draw();
    return true;
}

// Installs the default drawing of one control for the life of the scope. The previous pair is
// moved into the scope, so nested scopes must end in reverse order to put the right one back.
CVXGraphics::DefaultDrawingScope::DefaultDrawingScope(CVXGraphics& graphics,
                                                      const CVXControl* control,
                                                      std::function<void()> draw)
    : graphics_(graphics),
      savedControl_(graphics.defaultControl_),
      savedDraw_(std::move(graphics.defaultDraw_)) {
    graphics_.defaultControl_ = control;
    graphics_.defaultDraw_ = std::move(draw);
}

// Running in the destructor, this also puts the outer drawing back when an exception leaves the
// scope.
CVXGraphics::DefaultDrawingScope::~DefaultDrawingScope() {
    graphics_.defaultControl_ = savedControl_;
    graphics_.defaultDraw_ = std::move(savedDraw_);
}

}  // namespace vexil
