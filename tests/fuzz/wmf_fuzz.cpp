// Feeds arbitrary bytes to the metafile reader; a metafile it accepts is played onto a surface
// that only counts the calls it gets and onto a small cairo image in every rotate mode, and a
// small one is drawn as a raster. Bad bytes must give no metafile or records that are skipped:
// never a crash, a hang, a read outside the bytes or an allocation beyond the image limits.
#include <cstddef>
#include <cstdint>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/textengine.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"
#include "render/graphics/wmf.h"
#include "render/text/measure.h"

using namespace vexil;

namespace {

// Counts what it is asked to draw; draws nothing.
class CountingSurface : public CvxGraphicsBase {
public:
    CountingSurface() : CvxGraphicsBase(nullptr) {}
    int32_t GetDeviceType() const override { return kDeviceImage; }
    void MoveTo(int32_t, int32_t) override { ++calls; }
    void LineTo(int32_t, int32_t) override { ++calls; }
    void Rectangle(const RECT&) override { ++calls; }
    void RoundRect(const RECT&, int32_t, int32_t) override { ++calls; }
    void Arc(int32_t, int32_t, int32_t, double, double, bool) override { ++calls; }
    void Ellipse(const RECT&) override { ++calls; }
    void EllipseArc(const RECT&, double, double, bool) override { ++calls; }
    void CurveTo(const POINT&, const POINT&, const POINT&) override { ++calls; }
    void DrawPixel(int32_t, int32_t, COLORREF) override { ++calls; }
    void GradientFillRect(const RECT&, COLORREF, COLORREF, int) override { ++calls; }
    void DrawRotateText(const char16_t*, int, int32_t, int32_t, double) override { ++calls; }
    void DrawTextLayout(const RECT&, TextBlockLayout&) override { ++calls; }
    void DrawTextLayoutLines(const RECT&, TextBlockLayout&, int, int) override { ++calls; }
    void DrawImage(CvxPicture&, const RECT&, int, int) override { ++calls; }
    void ClipPath() override { ++calls; }
    void ClosePath() override { ++calls; }
    void StrokePath() override { ++calls; }
    void FillPath() override { ++calls; }
    void StrokeAndFillPath() override { ++calls; }
    void SetClipRect(const RECT&) override { ++calls; }
    void ResetClip() override { ++calls; }
    void Rotate(double) override { ++calls; }
    void Scale(double, double) override { ++calls; }
    void Translate(int32_t, int32_t) override { ++calls; }
    void Save() override { ++calls; }
    void Restore() override { ++calls; }
    size_t calls = 0;
};

}  // namespace

volatile size_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        // The parts of the drawing environment that text drawing needs.
        marvane::InitTextEngine(
            nullptr, [](const std::u16string&, bool) {}, nullptr);
        InstallPictureDecoder();
        InstallFontMeasuring();
        InstallTextMeasurer();
        // The system's fonts are read once per process, by the first face looked up: here, so
        // that what the font configuration keeps for the process is not counted as a leak of
        // the first input that names a font.
        marvane::FindFontFace(u"DejaVu Sans", false, false);
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
    std::unique_ptr<CvxWmfImage> wmf = CvxWmfImage::Decode(data, size);
    if (!wmf) return 0;
    if (!wmf->IsValid()) __builtin_trap();  // a metafile it returns has a size
    CountingSurface counter;
    wmf->Play(counter, RECT{0, 0, 64 * 256, 48 * 256}, 0);
    if (!counter.clipStack().empty()) __builtin_trap();  // the player takes its clips back
    for (int rotate = 0; rotate <= 4; ++rotate) {
        try {
            CvxCairoImageGraphics target(marvane::GetDefaultFontCache(), 32, 24);
            wmf->Play(target, RECT{256, 256, 31 * 256, 23 * 256}, rotate);
        } catch (const marvane::CmvException&) {
            // Text the surface cannot draw.
        }
    }
    if (int64_t{wmf->GetWidth()} * wmf->GetHeight() <= (1 << 16)) wmf->Raster();
    g_sink = counter.calls;
    return 0;
}
