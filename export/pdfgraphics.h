// The PDF drawing surface: CvxPDFGraphics answers the engine's graphics interface
// (CvxGraphicsBase, and ItlGraphicsBase for the text engine's glyph output) by driving its own
// CvxPDFWriter. Text, borders, figures and picture placement come from the shared canvas and
// graphics-base code in terms of the primitives below, so every mark reaches the writer here.
//
// Coordinates: integer arguments are 1/256 pixel, doubles pixels, y downwards; the writer
// negates y. Rotate turns clockwise as seen, RotateF counter-clockwise (RotateF(a) is
// Rotate(360 - a)). Save keeps one origin, not a stack: nested saves keep the innermost.
//
// Failure rules: everything the writer throws passes through (out-of-range operator values,
// 0x1103 for text its single-byte encoding cannot hold); text with no current font and glyphs
// without a known character draw nothing; gradient fills draw nothing. Pictures that cannot be
// converted are left out (the writer logs them once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/pdfwriter.h"
#include "render/graphics/canvas.h"

namespace marvane {
class CmvBinDataPackage;
}

namespace vexil {

struct CvxPDFGraphicsPictureKeys;
struct SingleLineText;

class CvxPDFGraphics : public CvxCanvasGraphics {
public:
    // A surface over the font pool writing into `target`; the writer starts with the default
    // document texts (title "Vexil7 PDF", the product's subject, author, creator and producer).
    CvxPDFGraphics(marvane::FontCache* fontPool, marvane::CmvBinDataPackage* target);
    ~CvxPDFGraphics() override;

    using CvxCanvasGraphics::LineTo;
    using CvxCanvasGraphics::MoveTo;
    using CvxCanvasGraphics::PushClipRect;
    using CvxCanvasGraphics::Rectangle;

    // ---- Document operations of the export pass
    bool OpenDocument() { return writer_.Open(); }
    bool CloseDocument() { return writer_.Close(); }
    // A page of width x height (1/256 pixel) with the drawing state at its defaults.
    void BeginPage(int32_t width, int32_t height);
    // The same with the paper's size in pixels, unrounded.
    void BeginPageInPixels(double width, double height);
    void EndPage();
    void ResetCurrentPage() { writer_.ResetCurrentPage(); }
    void AddBookmark(int level, int pageNumber, int32_t y, const std::u16string& title) {
        writer_.AddBookmark(level, pageNumber, y, title);
    }
    void SetBookmarkRoot(const std::u16string& title) { writer_.SetBookmarkRoot(title); }
    void SetCurrentFontData(marvane::CmvFont* font) { state_.font = font; }
    CvxPDFWriter& writer() { return writer_; }

    // ---- CvxGraphicsBase
    int32_t GetDeviceType() const override { return kDevicePdf; }
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const RECT& r) override;
    void RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) override;
    void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
             bool connect) override;
    void Ellipse(const RECT& r) override;
    void EllipseArc(const RECT& r, double beginAngle, double endAngle, bool connect) override;
    void CurveTo(const POINT& control1, const POINT& control2, const POINT& end) override;
    // A 1-pixel pen of the colour and the path of one pixel; stroking is the caller's.
    void DrawPixel(int32_t x, int32_t y, COLORREF colour) override;
    void GradientFillRect(const RECT&, COLORREF, COLORREF, int) override {}
    void ClipPath() override;
    void ClosePath() override;
    void StrokePath() override;
    // The pen is set before the segment, so segments of one pen in a row make one path.
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    // Remembers the code point for the glyph the text engine shows for it.
    void DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) override;
    void DrawImage(CvxPicture& picture, const RECT& r, int transparentMode,
                   int rotateMode) override;
    // A layout that draws as one text at one point goes to the writer straight away; the rest
    // is the canvas's drawing (both write the same).
    void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override;
    void ResetDrawingState() override {}
    void SetClipRect(const RECT& r) override;
    void ResetClip() override { Restore(); }
    // The page, seen through the transforms made since the page began (the clip is not kept).
    bool GetVisibleBounds(RECT& bounds) override;
    void Rotate(double angle) override;
    void Scale(double sx, double sy) override;
    void Translate(int32_t dx, int32_t dy) override;
    void Save() override;
    void Restore() override;
    void TranslateF(double dx, double dy) override;
    void RotateF(double angle) override { Rotate(360 - angle); }

    // ---- ItlGraphicsBase
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Rectangle(double x, double y, double width, double height) override;
    void PushClipRect(const double rect[4]) override;
    void PopClipRect() override { Restore(); }
    void ShowGlyph(const CtlGlyph& glyph, double x, double y) override;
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

private:
    // Where a run's text goes: whole at one point, or cluster by cluster across a line (A) or
    // down a column (B).
    enum class RunOutput { AtPoint, ClustersAcross, ClustersDown };
    // Text of `length` units at (x, y) in the current font, colour, angle, spacing and ratio.
    void OutputText(const char16_t* text, int length, double x, double y);
    void OutputRun(std::u16string_view text, const CtlGlyphRun& run, RunOutput output, double x,
                   double y, double spacing);
    // The text of a layout's one line where and as the layout placed it (inside its clips).
    [[gnu::always_inline]] void OutputSingleLine(TextBlockLayout& layout,
                                                 const SingleLineText& line);
    // Line width, dash and colour of the pen for the next stroke.
    void ApplyPen();
    // The text the characters of the current layout's runs index.
    std::u16string_view LayoutText() const;

    // The transform from drawing pixels to page pixels (y down): x' = a x + c y + e,
    // y' = b x + d y + f; Save keeps it and Restore takes it back.
    struct Transform {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };
    // The transform followed by `t` (t applies first).
    void Concat(const Transform& t);

    CvxPDFWriter writer_;
    Transform transform_;
    std::vector<Transform> savedTransforms_;
    double pageWidth_ = 0;   // pixels
    double pageHeight_ = 0;  // pixels
    POINT savedOrigin_{0, 0};
    uint32_t pendingCodePoint_ = 0;  // the character DrawChar is showing, 0 outside it
    std::unique_ptr<CvxPDFGraphicsPictureKeys> pictureKeys_;  // picture digests -> writer keys
};

}  // namespace vexil
