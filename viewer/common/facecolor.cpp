/*
 * Derives the shades of the chrome from two process-wide settings, a configured colour and a
 * gradient switch, and paints with them through GDI or on a graphics object. No shade is stored:
 * each fill asks for the face colour again and computes its darker or lighter variant from it, so
 * a changed setting shows at the next paint, and whoever changes one must see to the repaint. The
 * GDI fills end in one solid and one gradient routine. The graphics fills make the same choice
 * between gradient and flat colour but hand the work to the graphics object's own methods.
 */
#include "viewer/common/facecolor.h"

#include <atomic>

#include "render/graphics/graphics.h"
#include "ui/core/metrics.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"

namespace vexil::viewer {

namespace {
namespace facecolor {

// Zero doubles as "nothing configured", so pure black cannot be chosen as the UI colour; it
// selects the system colour instead.
std::atomic<uint32_t> g_configured{0};
std::atomic<bool> g_gradient{true};

// Shift 0 gives red, 8 green and 16 blue, matching the byte order that MakeColor puts together.
uint32_t Channel(uint32_t colour, int shift) {
    return (colour >> shift) & 0xFF;
}

uint32_t MakeColor(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// The brush lives for this one fill. When it cannot be created the rectangle is left unpainted and
// the caller is not told.
void Solid(ui::HDc hdc, const ui::Rect& rect, uint32_t colour) {
    const ui::HBrush brush = ui::CreateSolidBrush(colour);
    if (!brush) return;
    ui::FillRect(hdc, rect, brush);
    ui::DeleteObject(brush);
}

void Gradient(ui::HDc hdc, const ui::Rect& rect, uint32_t from, uint32_t to, bool vertical) {
    if (rect.IsEmpty()) return;
    ui::TriVertex v[2];
    v[0].x = rect.left;
    v[0].y = rect.top;
    // A gradient vertex has 16-bit channels, so the 8-bit value goes into the high byte: 0xC0
    // becomes 0xC000.
    v[0].red = static_cast<uint16_t>(Channel(from, 0) << 8);
    v[0].green = static_cast<uint16_t>(Channel(from, 8) << 8);
    v[0].blue = static_cast<uint16_t>(Channel(from, 16) << 8);
    v[1].x = rect.right;
    v[1].y = rect.bottom;
    v[1].red = static_cast<uint16_t>(Channel(to, 0) << 8);
    v[1].green = static_cast<uint16_t>(Channel(to, 8) << 8);
    v[1].blue = static_cast<uint16_t>(Channel(to, 16) << 8);
    // The two indices name the vertices of opposite corners, v[0] top left with the start colour
    // and v[1] bottom right with the end colour; the mode decides along which axis the colour
    // changes.
    ui::GradientRect gr{0, 1};
    ui::GradientFill(hdc, v, 2, &gr, 1,
                     vertical ? ui::GRADIENT_FILL_RECT_V : ui::GRADIENT_FILL_RECT_H);
}

void Bar(ui::HDc hdc, const ui::Rect& rect, bool vertical) {
    if (GetGradientStyle()) {
        Gradient(hdc, rect, GetFaceColor(), GetDarkFaceColor(), vertical);
    } else {
        Solid(hdc, rect, GetFaceColor());
    }
}

}  // namespace facecolor
}  // namespace

void SetConfiguredUiColor(uint32_t colour) {
    // The top byte is dropped, so a value with nothing but that byte set also counts as none.
    facecolor::g_configured = colour & 0xFFFFFF;
}
uint32_t GetConfiguredUiColor() {
    return facecolor::g_configured;
}
void SetGradientStyle(bool on) {
    facecolor::g_gradient = on;
}
bool GetGradientStyle() {
    return facecolor::g_gradient;
}

uint32_t GetFaceColor() {
    // Read once into a local so that the value tested and the value returned are the same even if
    // another thread sets the colour in between.
    const uint32_t configured = facecolor::g_configured;
    if (configured != 0) return configured;
    return ui::GetSysColor(GetGradientStyle() ? ui::COLOR_3DLIGHT : ui::COLOR_BTNFACE) & 0xFFFFFF;
}

// A negative percentage counts as 0 and gives black; one above 100 brightens until a channel stops
// at 255. With 80 a channel of 200 becomes 160, with 150 it would be 300 and is held at 255.
uint32_t ScaleColor(uint32_t colour, int percent) {
    using facecolor::Channel;
    const auto p = static_cast<uint32_t>(percent < 0 ? 0 : percent);
    auto scale = [p](uint32_t c) {
        const uint32_t v = c * p / 100;
        return v > 255 ? 255u : v;
    };
    return facecolor::MakeColor(scale(Channel(colour, 0)), scale(Channel(colour, 8)),
                                scale(Channel(colour, 16)));
}

uint32_t GetDarkFaceColor() {
    return ScaleColor(GetFaceColor(), 80);
}

// Moves each channel halfway to white: 200 becomes 227, and GetToolbarSecondShade then takes that
// to 204.
uint32_t GetLightFaceColor() {
    using facecolor::Channel;
    const uint32_t c = GetFaceColor();
    return facecolor::MakeColor((Channel(c, 0) + 255) / 2, (Channel(c, 8) + 255) / 2,
                                (Channel(c, 16) + 255) / 2);
}

uint32_t GetToolbarSecondShade() {
    return ScaleColor(GetLightFaceColor(), 90);
}

void FillButtonFaceRectGdi(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Solid(hdc, rect, GetFaceColor());
}
void FillButtonFaceRect(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Solid(hdc, rect, GetFaceColor());
}
void FillDarkButtonFaceRect(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Solid(hdc, rect, GetDarkFaceColor());
}
void FillLightButtonFaceRect(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Solid(hdc, rect, GetLightFaceColor());
}

void GradientFillRectGdi(ui::HDc hdc, const ui::Rect& rect, uint32_t colour, bool vertical,
                         int percent) {
    facecolor::Gradient(hdc, rect, colour, ScaleColor(colour, percent), vertical);
}

void FillGradientButtonFaceRectGdi(ui::HDc hdc, const ui::Rect& rect) {
    if (GetGradientStyle()) {
        GradientFillRectGdi(hdc, rect, GetFaceColor(), true, 80);
    } else {
        FillButtonFaceRectGdi(hdc, rect);
    }
}

void FillBarBackground(ui::HDc hdc, const ui::Rect& rect) {
    // A square rectangle fails this test and gets the left-to-right background.
    if (rect.Height() < rect.Width()) {
        FillBarBackgroundTopDown(hdc, rect);
    } else {
        FillBarBackgroundLeftToRight(hdc, rect);
    }
}
void FillBarBackgroundTopDown(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Bar(hdc, rect, true);
}
void FillBarBackgroundLeftToRight(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Bar(hdc, rect, false);
}
void FillBandCaptionBackground(ui::HDc hdc, const ui::Rect& rect) {
    FillBarBackgroundTopDown(hdc, rect);
}

// Unlike the bar fills this does not look at the gradient switch; toolbars are shaded with it off
// too, though the switch still affects the system colour that the shades start from.
void FillToolbarBackground(ui::HDc hdc, const ui::Rect& rect) {
    facecolor::Gradient(hdc, rect, GetLightFaceColor(), GetToolbarSecondShade(), false);
}

namespace {
namespace facecolor {

// The graphics' gradient modes.
constexpr int kGradientLeftToRight = 2;
constexpr int kGradientTopDown = 3;

void GraphicsBar(CvxGraphicsBase& graphics, const RECT& rect, int mode) {
    if (GetGradientStyle()) {
        graphics.GradientFillRect(rect, GetFaceColor(), GetDarkFaceColor(), mode);
    } else {
        graphics.FillRect(rect, GetFaceColor());
    }
}

// Sets the fill colour in the graphics' current state and does not restore it, so a caller that
// needs its old colour has to save it first.
void PaintPath(CvxGraphicsBase& graphics, uint32_t colour) {
    graphics.state().fillColor = colour;
    graphics.FillPath();
}

}  // namespace facecolor
}  // namespace

void GraphicsFillButtonFace(CvxGraphicsBase& graphics, const RECT& rect) {
    graphics.FillRect(rect, GetFaceColor());
}
void GraphicsFillDarkButtonFace(CvxGraphicsBase& graphics, const RECT& rect) {
    graphics.FillRect(rect, GetDarkFaceColor());
}
void GraphicsFillBarBackground(CvxGraphicsBase& graphics, const RECT& rect) {
    facecolor::GraphicsBar(graphics, rect, facecolor::kGradientTopDown);
}
void GraphicsFillBarBackgroundLeftToRight(CvxGraphicsBase& graphics, const RECT& rect) {
    facecolor::GraphicsBar(graphics, rect, facecolor::kGradientLeftToRight);
}
void PaintFaceBackground(CvxGraphicsBase& graphics) {
    facecolor::PaintPath(graphics, GetFaceColor());
}
void PaintDarkFaceBackground(CvxGraphicsBase& graphics) {
    facecolor::PaintPath(graphics, GetDarkFaceColor());
}

}  // namespace vexil::viewer
