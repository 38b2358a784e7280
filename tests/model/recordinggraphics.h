// A drawing surface for the model tests that records every call with its arguments as a line
// of text, and a text measurer whose layouts measure 10 units per character.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/values/values.h"

namespace modeltest {

// Writes the four edges, not a width and height: a rectangle from 10,20 to 110,50 gives
// "10,20,110,50". A change of this format changes the recorded lines that hold a rectangle.
inline std::string RectText(const vexil::VXRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Drawing calls append one line each to `calls`, in the order they arrive, so a test can compare
// both content and sequence. Arguments that do not fit in a line are kept in the other members,
// which hold those of the latest call only.
class RecordingGraphics : public vexil::IvxGraphics {
public:
    std::vector<std::string> calls;
    // The three pointers are the caller's own objects, neither copied nor owned: they can be used
    // only while those objects live, and later changes to them show through. `barcodeText` and
    // `charGrid` are copies and outlast the call.
    const vexil::CVXPen* pen = nullptr;
    const vexil::CvxBarcodeBaseImpl* barcode = nullptr;
    vexil::CvxPicture* picture = nullptr;
    std::u16string barcodeText;
    vexil::VXCharGrid charGrid;  // the last character grid drawn

    // Code that branches on the device type takes its page recorder path here.
    int32_t GetDeviceType() const override { return kPageRecorder; }
    void SetPen(const vexil::CVXPen& p) override {
        pen = &p;
        // Only the width goes into the line; other attributes have to be read through `pen`.
        calls.push_back("SetPen " + std::to_string(p.Width));
    }
    // Null until the first SetPen.
    const vexil::CVXPen* GetPen() const override { return pen; }
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        calls.push_back("DrawLine " + std::to_string(x1) + "," + std::to_string(y1) + "," +
                        std::to_string(x2) + "," + std::to_string(y2));
    }
    // The fixed coordinate comes first, unlike in DrawLine: y 5 from x 0 to 100 gives
    // "DrawHorzLine 5,0,100". DrawVertLine starts with its x in the same way.
    void DrawHorzLine(int32_t y, int32_t x1, int32_t x2) override {
        calls.push_back("DrawHorzLine " + std::to_string(y) + "," + std::to_string(x1) + "," +
                        std::to_string(x2));
    }
    void DrawVertLine(int32_t x, int32_t y1, int32_t y2) override {
        calls.push_back("DrawVertLine " + std::to_string(x) + "," + std::to_string(y1) + "," +
                        std::to_string(y2));
    }
    // The pen is left out of the line, so two shapes that differ only in their outline record the
    // same text. Colours are written in decimal: 0x00FF8000 appears as 16744448.
    void DrawShape(int32_t shapeType, const vexil::VXRect& r, const vexil::CVXPen&,
                   uint32_t fillColor, int32_t fillStyle, int32_t rx, int32_t ry) override {
        calls.push_back("DrawShape " + std::to_string(shapeType) + " " + RectText(r) + " fill " +
                        std::to_string(fillColor) + "/" + std::to_string(fillStyle) + " corner " +
                        std::to_string(rx) + "," + std::to_string(ry));
    }
    void FillBackRect(const vexil::VXRect& r, uint32_t color) override {
        calls.push_back("FillBackRect " + RectText(r) + " " + std::to_string(color));
    }
    void DrawPicture(vexil::CvxPicture& p, int32_t alignment, int32_t sizeMode,
                     const vexil::VXRect& r, uint32_t background, int32_t backStyle,
                     int32_t transparentMode, int32_t rotateMode) override {
        picture = &p;
        calls.push_back("DrawPicture " + std::to_string(alignment) + "," +
                        std::to_string(sizeMode) + " " + RectText(r) + " " +
                        std::to_string(background) + "," + std::to_string(backStyle) + "," +
                        std::to_string(transparentMode) + "," + std::to_string(rotateMode));
    }
    void DrawSystemIcon(int32_t image, int32_t alignment, int32_t sizeMode, const vexil::VXRect& r,
                        uint32_t background, int32_t backStyle, int32_t transparentMode) override {
        calls.push_back("DrawSystemIcon " + std::to_string(image) + " " +
                        std::to_string(alignment) + "," + std::to_string(sizeMode) + " " +
                        RectText(r) + " " + std::to_string(background) + "," +
                        std::to_string(backStyle) + "," + std::to_string(transparentMode));
    }
    void DrawBarcode(const vexil::CvxBarcodeBaseImpl& settings, const vexil::VXRect& r,
                     const std::u16string& text, int32_t codePage, int32_t narrowBarWidth,
                     uint32_t backColor, uint32_t foreColor, uint32_t background) override {
        barcode = &settings;
        // The text is kept here and not in the line, so of several barcodes only the last one's
        // text can be checked.
        barcodeText = text;
        calls.push_back("DrawBarcode " + RectText(r) + " cp " + std::to_string(codePage) + " bar " +
                        std::to_string(narrowBarWidth) + " colours " + std::to_string(backColor) +
                        "," + std::to_string(foreColor) + "," + std::to_string(background));
    }
    // The chart and its fonts are not touched, so null fonts do no harm here.
    void DrawChart(vexil::CvxChartBaseImpl&, const vexil::VXRect& r, marvane::CmvFont*,
                   marvane::CmvFont*, marvane::CmvFont*) override {
        calls.push_back("DrawChart " + RectText(r));
    }
    void DrawCharGrid(const vexil::VXCharGrid& grid, const vexil::VXRect& r) override {
        charGrid = grid;
        calls.push_back("DrawCharGrid " + RectText(r));
    }
    void DrawTextLayout(vexil::CvxTextLayoutBase&, const vexil::VXRect& r) override {
        calls.push_back("DrawTextLayout " + RectText(r));
    }
    void DrawTextLayoutLines(vexil::CvxTextLayoutBase&, const vexil::VXRect& r, int32_t first,
                             int32_t count) override {
        calls.push_back("DrawTextLayoutLines " + RectText(r) + " " + std::to_string(first) + "+" +
                        std::to_string(count));
    }
    // The custom-drawing primitives the script tests look at.
    void PathOp(PathOperation operation) override {
        // The operation is written as its number, so reordering PathOperation would change the
        // recorded text.
        calls.push_back("PathOp " + std::to_string(operation));
    }
    void MoveTo(int32_t x, int32_t y) override {
        calls.push_back("MoveTo " + std::to_string(x) + "," + std::to_string(y));
    }
    void LineTo(int32_t x, int32_t y) override {
        calls.push_back("LineTo " + std::to_string(x) + "," + std::to_string(y));
    }
    void Rectangle(const vexil::VXRect& r) override { calls.push_back("Rectangle " + RectText(r)); }
    void FillRect(const vexil::VXRect& r, uint32_t color) override {
        calls.push_back("FillRect " + RectText(r) + " " + std::to_string(color));
    }
    // The colour is not recorded.
    void DrawPixel(int32_t x, int32_t y, uint32_t) override {
        calls.push_back("DrawPixel " + std::to_string(x) + "," + std::to_string(y));
    }
    void DrawFormatText(const std::u16string& text, const vexil::VXRect& r,
                        const vexil::CVXTextFormat& format) override {
        // The text is converted because the lines are narrow strings. Of the format only the
        // alignment is recorded.
        calls.push_back("DrawFormatText " + marvane::Utf16ToUtf8(text) + " " + RectText(r) +
                        " align " + std::to_string(format.GetTextAlign()));
    }
};

// A layout that measures 10 units per character on one line (20 units high); it draws nothing
// itself (the recording surface records the layout it is given).
class FixedWidthLayout : public vexil::CvxTextLayoutBase {
public:
    explicit FixedWidthLayout(std::u16string text) : text(std::move(text)) {}
    // The length decides how much is taken, so the text needs no terminating zero; it must not be
    // negative.
    void ResetText(const char16_t* t, int length) override { text.assign(t, length); }
    // The offered width is only remembered and never wraps the text: "abcde" measures 50 by 20
    // even when the width is 30. The count is in UTF-16 units, so a surrogate pair adds 20.
    void MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) override {
        lastWidth = width;
        outWidth = static_cast<int32_t>(text.size()) * 10;
        outHeight = 20;
    }
    // Keeps the size asked for apart from the width of the measuring call, so a test can check the
    // two steps separately.
    void LayoutInRect(int32_t width, int32_t height) override {
        fitWidth = width;
        fitHeight = height;
    }
    void Draw(vexil::CvxGraphicsBase&, const vexil::RECT&) override {}
    void DrawLines(vexil::CvxGraphicsBase&, const vexil::RECT&, int, int) override {}
    void ForEachRun(RunCallback, void*) override {}
    int ShrinkToFit(vexil::CVXReport*, int32_t, int32_t) override { return 0; }
    std::u16string GetText() override { return text; }
    // The range is ignored and the whole text comes back.
    std::u16string GetSubText(int, int) override { return text; }
    bool IsEmpty() override { return text.empty(); }
    bool IsHtml() override { return false; }
    vexil::CVXTextFormat* GetTextFormat() override { return nullptr; }
    std::u16string text;
    int32_t lastWidth = 0;
    int32_t fitWidth = 0;
    int32_t fitHeight = 0;
};

class FixedWidthMeasurer : public vexil::IvxTextMeasurer {
public:
    std::unique_ptr<vexil::CvxTextLayoutBase> CreateFormatTextLayout(
        const char16_t* text, int32_t length, const vexil::CVXTextFormat&,
        const marvane::CmvFont&) override {
        // Counts the layouts made, which lets a test see whether one was created again or reused.
        // The format and font have no effect on the result.
        ++made;
        return std::make_unique<FixedWidthLayout>(std::u16string(text, length));
    }
    int made = 0;
};

// Installs a measurer for the scope of a test.
class ScopedMeasurer {
public:
    // The measurer is not deleted here, so it has to outlive this object; declare it first. The
    // end of the scope leaves no measurer installed instead of bringing back an earlier one, so
    // these scopes are not meant to be nested.
    explicit ScopedMeasurer(vexil::IvxTextMeasurer* m) { vexil::SetTextMeasurer(m); }
    ~ScopedMeasurer() { vexil::SetTextMeasurer(nullptr); }
};

}  // namespace modeltest
