// Helpers of the page metafile tests: a surface that logs every call it gets as one line of text
// with its arguments and the drawing state it draws with, and a recording set-up (a metafile with
// its canvas recorder).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/recordingui.h"
#include "engine/model/values/values.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "render/graphics/graphics.h"

namespace vexil {
class CVXRecordset;
class CVXReport;
}

namespace pagestest {

inline constexpr int32_t P = 256;

// Pixels of 1/96 inch per centimetre, and a length in centimetres in drawing units.
inline constexpr double kCm = 96.0 / 2.54;
inline int32_t Len(double cm) {
    return vexil::ToLengthUnits(cm, kCm);
}

// A report of a detail grid made from template text: 1 cm margins, its page engine, and the
// grid's record store open for the rows a test appends. Fails the test on a template that does
// not load or has no grid.
void LoadGridReport(const std::string& templateText, std::unique_ptr<vexil::CVXReport>& report,
                    vexil::CvxPageEngineImpl*& engine, vexil::CVXRecordset*& rs);
// Appends rows of (a, b) to fields 1 and 2, the row's index to field 3.
void AppendRows(vexil::CVXRecordset& rs,
                const std::vector<std::pair<std::string, std::string>>& rows);

// UTF-16 as ASCII, other units as <hex>.
std::string Narrow(const char16_t* text, int length);
std::string Narrow(std::u16string_view text);

class LogTarget : public vexil::CvxGraphicsBase {
public:
    LogTarget() : vexil::CvxGraphicsBase(nullptr) {}

    int32_t GetDeviceType() const override { return vexil::kDeviceImage; }
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const vexil::RECT& r) override;
    void RoundRect(const vexil::RECT& r, int32_t rx, int32_t ry) override;
    void Arc(int32_t cx, int32_t cy, int32_t radius, double b, double e, bool connect) override;
    void Ellipse(const vexil::RECT& r) override;
    void EllipseArc(const vexil::RECT& r, double b, double e, bool connect) override;
    void CurveTo(const vexil::POINT& c1, const vexil::POINT& c2, const vexil::POINT& e) override;
    void DrawPixel(int32_t x, int32_t y, vexil::COLORREF colour) override;
    void GradientFillRect(const vexil::RECT& r, vexil::COLORREF b, vexil::COLORREF e,
                          int mode) override;
    void DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                        double angle) override;
    void DrawTextLayout(const vexil::RECT& r, vexil::TextBlockLayout& layout) override;
    void DrawTextLayoutLines(const vexil::RECT& r, vexil::TextBlockLayout& layout, int first,
                             int end) override;
    void ClipPath() override { log.push_back("ClipPath"); }
    void ClosePath() override { log.push_back("ClosePath"); }
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    void DrawChar(uint32_t codePoint, const vexil::RECT& r, int align) override;
    void DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y) override;
    void DrawTextInRect(const char16_t* text, int length, const vexil::RECT& r,
                        int align) override;
    void DrawFormatText(const char16_t* text, int length, const vexil::RECT& r,
                        const vexil::CVXTextFormat& format) override;
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawBorderSides(const vexil::RECT& r, int sides, const vexil::CVXPen& pen) override;
    void DrawSystemIcon(int image, int alignment, int sizeMode, const vexil::RECT& r,
                        vexil::COLORREF back, int backStyle, int transparent, bool bold) override;
    void DrawPicture(vexil::CvxPicture* picture, int alignment, int sizeMode, const vexil::RECT& r,
                     vexil::COLORREF back, int backStyle, int transparent, int rotate) override;
    void DrawBarcode(const vexil::CvxBarcodeBaseImpl& s, const vexil::RECT& r,
                     const char16_t* text, int codePage, int moduleWidth, vexil::COLORREF space,
                     vexil::COLORREF bar, vexil::COLORREF skip) override;
    void SetClipRect(const vexil::RECT& r) override;
    void ResetClip() override { log.push_back("ResetClip"); }
    void Rotate(double angle) override;
    void Scale(double sx, double sy) override;
    void Translate(int32_t dx, int32_t dy) override;
    void Save() override { log.push_back("Save"); }
    void Restore() override { log.push_back("Restore"); }
    void OnPagePlayed() override { log.push_back("End"); }

    std::vector<std::string> log;
    std::string Joined() const;
    // Lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const;
};

std::string RectText(const vexil::RECT& r);

vexil::CVXPen Pen(double width, vexil::COLORREF colour, int style);

// A metafile and its canvas recorder with a page begun.
struct Recording {
    explicit Recording(bool keepEmptyText = false, vexil::PageMetafile* parent = nullptr);
    // Ends the page and returns it.
    vexil::MetafilePage& End(vexil::CVXReport* report = nullptr);

    vexil::PageMetafile metafile;
    vexil::CvxMetaCanvasGraphics recorder;
};

// The types of a page's records in order.
std::vector<int32_t> RecordTypes(const vexil::MetafilePage& page);
std::vector<int32_t> RecordTypes(const uint8_t* bytes, int32_t size);

// Once per process: the drawing environment, the enum and engine tables, the page engine and
// metafile playback, as a report that makes pages needs them.
void StartPageEngine();

// A font of the process-wide font cache (the drawing environment is set up first).
marvane::CmvFont* TestFont(const char16_t* face, double size, bool bold = false);

// Encoded bytes of a small PNG of w x h pixels of one colour (0x00BBGGRR).
std::vector<uint8_t> SolidPng(int w, int h, uint32_t colour);

// How many of the shown messages are the page engine's "pages not generated" report, in whatever
// form the language texts give it at the time of the call.
int CountPagesNotGenerated(const std::vector<testutil::RecordingEngineUI::Shown>& shown);

// The text of parameter `name` in the child report of subreport box `box` of `report`;
// "<no box>" or "<no parameter>" when either is missing.
std::string SubReportParameter(vexil::CVXReport& report, const char16_t* box, const char16_t* name);

}  // namespace pagestest
