// The cairo surfaces: CvxCairoGraphics implements every primitive of CvxGraphicsBase and the
// glyph placements of ItlGraphicsBase on one cairo context; CvxCairoImageGraphics draws into an
// in-memory image (image export, thumbnails), CvxCairoScreenGraphics into an off-screen image at
// the screen's scale, or onto a window's surface where a device context of the window system
// paints, and CvxCairoPrinterGraphics onto the page surface of a print target. Cairo user units
// are pixels (1/96 inch).
//
// Failure rules: a surface that cannot be made (size 0 or beyond cairo's 32767 limit, no memory)
// raises CvxException "cairo surface create failed!", a context that cannot be made
// "cairo_create failed!"; nothing is locked or leaked then. Degenerate input (empty ellipses,
// zero radii, zero or non-finite scales and angles, an invalid text width ratio, pictures into
// empty rectangles) draws nothing or the straight path and keeps the context usable. A surface
// belongs to the thread that made it: it opens a drawing scope (LockCairoDrawing) when made and
// closes it when destroyed, so it must be destroyed on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/graphics/canvas.h"

#include <cairo.h>

namespace marvane {
class CmvMemoryStream;
}

namespace vexil {

class CvxImage;

class CvxCairoGraphics : public CvxCanvasGraphics {
public:
    // Takes over `surface` (destroyed here also when construction fails). A null surface or one
    // in an error state raises "cairo surface create failed!".
    CvxCairoGraphics(marvane::FontCache* fontCache, cairo_surface_t* surface);
    ~CvxCairoGraphics() override;

    using CvxCanvasGraphics::LineTo;
    using CvxCanvasGraphics::MoveTo;
    using CvxCanvasGraphics::PushClipRect;
    using CvxCanvasGraphics::Rectangle;

    // CvxGraphicsBase primitives.
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const RECT& r) override;
    void RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) override;
    void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
             bool connect) override;
    void Ellipse(const RECT& r) override;
    void EllipseArc(const RECT& r, double beginAngle, double endAngle, bool connect) override;
    void CurveTo(const POINT& control1, const POINT& control2, const POINT& end) override;
    void DrawPixel(int32_t x, int32_t y, COLORREF colour) override;
    void GradientFillRect(const RECT& r, COLORREF beginColour, COLORREF endColour,
                          int mode) override;
    void ClipPath() override;
    void ClosePath() override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    // Leaves the drawing state's fill colour alone.
    void FillRect(const RECT& r, COLORREF colour) override;
    void DrawImage(CvxPicture& picture, const RECT& r, int transparentMode,
                   int rotateMode) override;
    void ResetDrawingState() override;
    void SetClipRect(const RECT& r) override;
    void ResetClip() override;
    // cairo's clip extents in user space (the surface's extent when nothing clips).
    bool GetVisibleBounds(RECT& bounds) override;
    void Rotate(double angle) override;
    void Scale(double sx, double sy) override;
    void Translate(int32_t dx, int32_t dy) override;
    void Save() override;
    void Restore() override;
    void TranslateF(double dx, double dy) override;
    void RotateF(double angle) override;

    // ItlGraphicsBase.
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Rectangle(double x, double y, double width, double height) override;
    void ShowGlyph(const CtlGlyph& glyph, double x, double y) override;
    // The run's glyphs by placement L2R without spacing.
    void ShowGlyphRun(SimpleTextRun& run, double x, double y) override;
    void ShowLineL2R(double x, double y, int line, double spacing) override;
    void ShowLineR2L(double x, double y, int line, double spacing, double extent) override;
    void ShowLineHCentered(double x, double y, int line, double spacing) override;
    void ShowLineVCentered(double x, double y, int line, double spacing) override;
    void ShowLineD2U(double x, double y, int line, double spacing, double extent) override;
    void ShowLineU2D(double x, double y, int line, double spacing) override;
    void ShowRunL2R(double x, double y, const CtlGlyphRun& run, double spacing) override;
    void ShowRunR2L(double x, double y, const CtlGlyphRun& run, double spacing,
                    double extent) override;
    void ShowRunHCentered(double x, double y, const CtlGlyphRun& run, double spacing) override;
    void ShowRunVCentered(double x, double y, const CtlGlyphRun& run, double spacing) override;
    void ShowRunD2U(double x, double y, const CtlGlyphRun& run, double spacing,
                    double extent) override;
    void ShowRunU2D(double x, double y, const CtlGlyphRun& run, double spacing) override;

    // Flushes pending drawing to the target before the caller reads or uses it directly.
    void FlushSurface();
    // A copy of the image target for image export: 24-bit blue, green, red, rows bottom-up.
    // Throws CvxException when the context failed (the drawing is incomplete) or the target is
    // no image.
    std::unique_ptr<CvxImage> CopyToCxImage();
    // A rectangle whose edges lie on pixel centres, so that 1-pixel lines stay sharp.
    void AddPixelAlignedRectangle(const RECT& r);

    cairo_t* context() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

protected:
    void SetSourceColour(COLORREF colour);
    void ApplyPen();
    // Selects the current font, angle and width ratio; false when glyphs cannot be drawn (no
    // font, or a width ratio that is not a positive finite number).
    bool SelectTextFont();
    void ShowGlyphs(const std::vector<PlacedGlyph>& glyphs);
    void ShowRun(GlyphPlacement placement, double x, double y, const CtlGlyphRun& run,
                 double spacing, double extent);
    // Paints a 24-bit RGB image buffer (cairo's layout) stretched to r with a transparency mode.
    void PaintRgbImage(unsigned char* pixels, int width, int height, int stride, const RECT& r,
                       int transparentMode);
    // Paints a decoded cairo image surface stretched to r.
    void PaintImageSurface(cairo_surface_t* image, int width, int height, const RECT& r);
    // Called after every reset of cairo's clip: a surface whose drawing must stay inside an area
    // of its target clips to it again here.
    virtual void ApplyBaseClip() {}

    cairo_t* cr_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    double cachedTextAngle_ = 0.0;
    double cachedWidthRatio_ = 1.0;
    marvane::CmvFont* cachedFont_ = nullptr;
    uint32_t cachedSourceColour_ = 0xFFFFFFFFu;
    int cachedPenStyle_ = 0;
    // The cached source colour and pen style of each open Save, innermost last.
    struct SavedCache {
        uint32_t sourceColour;
        int penStyle;
    };
    std::vector<SavedCache> savedCaches_;

private:
    bool scopeOpen_ = false;
};

// An in-memory 32-bit ARGB image painted white.
class CvxCairoImageGraphics : public CvxCairoGraphics {
public:
    CvxCairoImageGraphics(marvane::FontCache* fontCache, int width, int height);
    int32_t GetDeviceType() const override { return kDeviceImage; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
};

// The base of the surfaces bound to a device (the screen, a printer).
class CvxCairoHDCGraphics : public CvxCairoGraphics {
public:
    using CvxCairoGraphics::CvxCairoGraphics;
};

// The screen surface: an off-screen image of width x height pixels at the screen's scale (the
// screen DPI of the drawing environment over 96), white; or a part of a given surface (a window
// system's window surface, whose device scale stands for the screen's).
class CvxCairoScreenGraphics : public CvxCairoHDCGraphics {
public:
    CvxCairoScreenGraphics(marvane::FontCache* fontCache, int width, int height);
    // Draws onto `surface` (referenced, not taken over; its pixels are left as they are) with the
    // drawing coordinates' (0, 0) at (originX, originY) pixels of the surface and everything
    // clipped to `clip` (surface pixels; null: nothing clips beyond the surface). The clip stays
    // under every clip the drawing sets or resets. Raises as the other surfaces do for a null
    // surface or one in an error state.
    CvxCairoScreenGraphics(marvane::FontCache* fontCache, cairo_surface_t* surface, double originX,
                           double originY, const cairo_region_t* clip);
    ~CvxCairoScreenGraphics() override;
    int32_t GetDeviceType() const override { return kDeviceScreen; }

protected:
    void ApplyBaseClip() override;

private:
    cairo_region_t* baseClip_ = nullptr;
    double originX_ = 0;
    double originY_ = 0;
};

// What a printer surface draws on: the page surface of one printed page, whose user units (with
// its device scale) are pixels of 1/96 inch, the device resolution and the physical page size.
class IvxPrintTarget {
public:
    virtual ~IvxPrintTarget();
    // Borrowed; the printer surface takes a reference of its own.
    virtual cairo_surface_t* GetPageSurface() = 0;
    virtual int GetResolutionX() const = 0;  // device pixels per inch
    virtual int GetResolutionY() const = 0;
    virtual int GetPhysicalWidth() const = 0;  // device pixels
    virtual int GetPhysicalHeight() const = 0;
};

// A print target on an image at a device resolution (tests, print previews).
class CvxImagePrintTarget : public IvxPrintTarget {
public:
    // A page of widthPixels x heightPixels pixels (1/96 inch) at `dpi`; throws
    // "cairo surface create failed!" when the image cannot be made.
    CvxImagePrintTarget(int widthPixels, int heightPixels, int dpi);
    ~CvxImagePrintTarget() override;
    cairo_surface_t* GetPageSurface() override { return surface_; }
    int GetResolutionX() const override { return dpi_; }
    int GetResolutionY() const override { return dpi_; }
    int GetPhysicalWidth() const override { return physicalWidth_; }
    int GetPhysicalHeight() const override { return physicalHeight_; }

private:
    cairo_surface_t* surface_ = nullptr;
    int dpi_;
    int physicalWidth_;
    int physicalHeight_;
};

class CvxCairoPrinterGraphics : public CvxCairoHDCGraphics {
public:
    CvxCairoPrinterGraphics(marvane::FontCache* fontCache, IvxPrintTarget& target);
    int32_t GetDeviceType() const override { return kDevicePrinter; }
    int resolutionX() const { return resolutionX_; }
    int resolutionY() const { return resolutionY_; }
    IvxPrintTarget& target() const { return target_; }

private:
    friend class GdiBarcodePainter;
    IvxPrintTarget& target_;
    int resolutionX_;
    int resolutionY_;
    int barResolution_ = 0;  // 0 when no bar painting is active
};

// Bars at device resolution on a printer surface (crisp barcodes): rectangles in device pixels
// of the resolution given to Begin, filled without antialiasing.
class GdiBarcodePainter {
public:
    explicit GdiBarcodePainter(CvxCairoPrinterGraphics& printer) : printer_(printer) {}
    void Begin(int resolution);
    // r in device pixels at the resolution of Begin; moved by the graphics' origin and scaled
    // to the printer's resolution; bars under 1 device pixel wide or high are skipped.
    void FillBar(const RECT& r, COLORREF colour);
    void End();

private:
    CvxCairoPrinterGraphics& printer_;
};

// cairo's PNG read callback over a memory stream: reads the requested bytes; a stream with
// fewer bytes left gives a read error (nothing is thrown through cairo).
cairo_status_t CairoReadFromMemoryStream(void* stream, unsigned char* data, unsigned int length);

// Decodes PNG bytes with cairo into an image surface; null for bytes cairo cannot read.
cairo_surface_t* DecodePngWithCairo(const uint8_t* bytes, int32_t count);

// Releases the bold faces the surfaces made (ShutdownDrawingEnvironment calls it).
void ReleaseSyntheticBoldFaces();

}  // namespace vexil
