// A recording surface for drawing tests: every primitive call on it is logged as one line of
// text with its arguments ("MoveTo 256 512", "Stroke w=1 c=0 s=0"), so that a test compares what
// a figure drew with a table. Strokes and fills log the pen or fill colour they would use. The
// text operations log their rectangle and format instead of laying text out.
#pragma once

#include <string>
#include <vector>

#include "render/graphics/graphics.h"

namespace vxtest {

class RecordingGraphics : public vexil::CvxGraphicsBase {
public:
    explicit RecordingGraphics(marvane::FontCache* fontCache = nullptr)
        : vexil::CvxGraphicsBase(fontCache) {}

    int32_t GetDeviceType() const override { return 0; }
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const vexil::RECT& r) override;
    void RoundRect(const vexil::RECT& r, int32_t radiusX, int32_t radiusY) override;
    void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
             bool connect) override;
    void Ellipse(const vexil::RECT& r) override;
    void EllipseArc(const vexil::RECT& r, double beginAngle, double endAngle,
                    bool connect) override;
    void CurveTo(const vexil::POINT& c1, const vexil::POINT& c2, const vexil::POINT& end) override;
    void DrawPixel(int32_t x, int32_t y, vexil::COLORREF colour) override;
    void GradientFillRect(const vexil::RECT& r, vexil::COLORREF begin, vexil::COLORREF end,
                          int mode) override;
    void DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                        double angle) override;
    void DrawTextLayout(const vexil::RECT& r, vexil::TextBlockLayout& layout) override;
    void DrawTextLayoutLines(const vexil::RECT& r, vexil::TextBlockLayout& layout, int firstLine,
                             int endLine) override;
    // Logs "Text <left> <top> <right> <bottom> align=<hex of the low 12 bits> units=<n>".
    void DrawFormatText(const char16_t* text, int length, const vexil::RECT& r,
                        const vexil::CVXTextFormat& format) override;
    void DrawImage(vexil::CvxPicture& picture, const vexil::RECT& r, int transparentMode,
                   int rotateMode) override;
    void ClipPath() override;
    void ClosePath() override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    void SetClipRect(const vexil::RECT& r) override;
    void ResetClip() override;
    void Rotate(double angle) override;
    void Scale(double sx, double sy) override;
    void Translate(int32_t dx, int32_t dy) override;
    void Save() override;
    void Restore() override;

    std::vector<std::string> log;
    // The texts of the text operations, in order.
    std::vector<std::u16string> texts;
    // The log joined with "; ".
    std::string Joined() const;
    void Clear() { log.clear(); }

private:
    void Add(std::string line) { log.push_back(std::move(line)); }
};

std::string RectText(const vexil::RECT& r);

}  // namespace vxtest
