// Barcode drawing: caption strip, symbol box, module width, element and module painting, the
// caption text and the EAN/UPC digits placed by module position.
#include "render/barcode/barcodedraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "core/strings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "render/barcode/barcode.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/graphics.h"
#include "render/text/measure.h"

namespace vexil {

using marvane::CmvException;

double ClampBarRatio(int32_t type, double ratio) {
    switch (type) {
        case vxbtCode25Intlv:
        case vxbtCode25Ind:
        case vxbtCode39:
        case vxbtCode39X:
        case vxbtCodeCodabar:
            return std::isnan(ratio) ? 2.0 : std::clamp(ratio, 2.0, 3.0);
        case vxbtCode25Matrix:
            return std::isnan(ratio) ? 2.25 : std::clamp(ratio, 2.25, 3.0);
        // EAN and UPC with their add-ons and the Code 128 and Code 93 families write their
        // elements as 1 to 4 modules (widths 1, r, 1.5r and 2r at r = 2): any other ratio would
        // draw a symbol no reader can read.
        case vxbtCodeEAN8:
        case vxbtCodeEAN13:
        case vxbtCodeUPC_A:
        case vxbtCodeUPC_E0:
        case vxbtCodeUPC_E1:
        case vxbtCodeUPC_Supp2:
        case vxbtCodeUPC_Supp5:
        case vxbtCode128A:
        case vxbtCode128B:
        case vxbtCode128C:
        case vxbtCode93:
        case vxbtCode93X:
        case vxbtCodeEAN128A:
        case vxbtCodeEAN128B:
        case vxbtCodeEAN128C:
        case vxbtCode128:
        case vxbtGS1Code128:
        case vxbtPharmacode_1T:
        case vxbtPharmacode_2T:
            return 2.0;
        default:
            return ratio;
    }
}

namespace {

// Rectangles in 64 bits: boxes far out on a page, scaled to device pixels, never overflow.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

int64_t Round(double v) {
    if (!(v == v)) return 0;
    v = std::floor(v + 0.5);
    if (v > 4.0e15) return int64_t{4000000000000000};
    if (v < -4.0e15) return -int64_t{4000000000000000};
    return static_cast<int64_t>(v);
}

RECT ToRect(const Box& b) {
    return RECT{Clamp32(b.left), Clamp32(b.top), Clamp32(b.right), Clamp32(b.bottom)};
}

// A whole number of modules from a double, 0 for what is not a finite number.
int64_t Trunc(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -1.0e15, 1.0e15));
}

int PatternValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'N') return c - 'A' + 10;
    return 0;
}

// Paints one element or module run: nothing in the skip colour; with a resolution, rectangles
// in device pixels either go to the printer's bar painter or back to units on the device grid.
// Batched, the rectangles of each colour are gathered and filled as one path by Flush: modules
// that touch then show no anti-aliased seam between them.
class BarPainter {
public:
    BarPainter(CvxGraphicsBase& g, int32_t dpi, double scale, GdiBarcodePainter* printer,
               COLORREF skip)
        : g_(g), dpi_(dpi), scale_(scale), printer_(printer), skip_(skip) {}

    void SetBatched(bool batched) { batched_ = batched; }

    void Fill(const Box& b, COLORREF colour) {
        if (colour == skip_ || b.right <= b.left || b.bottom <= b.top) return;
        if (dpi_ >= 1 && printer_) {
            printer_->FillBar(ToRect(b), colour);
            return;
        }
        Box u = b;
        if (dpi_ >= 1) {
            u = {Round(b.left / scale_), Round(b.top / scale_), Round(b.right / scale_),
                 Round(b.bottom / scale_)};
            if (u.right <= u.left || u.bottom <= u.top) return;
        }
        if (!batched_) {
            g_.FillRect(ToRect(u), colour);
            return;
        }
        for (Batch& batch : batches_) {
            if (batch.colour == colour) {
                batch.rects.push_back(ToRect(u));
                return;
            }
        }
        batches_.push_back(Batch{colour, {ToRect(u)}});
    }

    // Fills the gathered rectangles, one path per colour in the order the colours came.
    void Flush() {
        std::vector<Batch> batches;
        batches.swap(batches_);
        for (const Batch& batch : batches) {
            for (const RECT& r : batch.rects) g_.Rectangle(r);
            g_.state().fillColor = batch.colour;
            g_.FillPath();
        }
    }

private:
    struct Batch {
        COLORREF colour;
        std::vector<RECT> rects;
    };
    CvxGraphicsBase& g_;
    int32_t dpi_;
    double scale_;
    GdiBarcodePainter* printer_;
    COLORREF skip_;
    bool batched_ = false;
    std::vector<Batch> batches_;
};

void DrawFittingMessage(CvxGraphicsBase& g, const RECT& r, const char16_t* text) {
    CVXTextFormat format;
    format.Reset();
    format.SetWordWrap(true);
    format.SetTextAlign(0x22);
    g.DrawFormatText(text, static_cast<int>(std::char_traits<char16_t>::length(text)), r, format);
}

bool IsTwoDimensional(int32_t type) {
    return type >= vxbtPDF417 && type <= vxbtGS1QRCode;
}

// What the caption needs of the painted symbol, in the units of the layout (device pixels with
// a resolution).
struct SymbolPlacement {
    int64_t offset = 0;  // start of the symbol along the code (linear: with the quiet zone)
    int64_t length = 0;  // the symbol's length along the code
    int64_t across = 0;  // 2-D: the offset that centres the symbol across the code
    int64_t module = 0;  // linear: the module width
};

// Two-dimensional symbols: `hex` holds rows x ceil(cols / 8) bytes as hexadecimal text.
SymbolPlacement PaintMatrix(const CvxBarcodeBaseImpl& s, const std::string& hex, int32_t cols,
                            int32_t rows, const Box& B, int64_t L, int64_t H, int32_t dir,
                            BarPainter& painter, COLORREF space, COLORREF bar) {
    const bool pdf417 = s.BarcodeType == vxbtPDF417;
    double w = static_cast<double>(L) / cols;
    double h = static_cast<double>(H) / rows;
    if (s.BarDPI < 1) {
        if (!pdf417) w = h = std::min(w, h);
    } else {
        const int64_t given = Trunc(s.BarWidth);
        w = static_cast<double>(given >= 1 ? given : std::max<int64_t>(1, L / cols));
        if (!pdf417) {
            h = static_cast<double>(given >= 1 ? given : std::max<int64_t>(1, H / rows));
            w = h = std::min(w, h);
        }
    }
    const double A = cols * w, C = rows * h;
    SymbolPlacement placed;
    const int64_t oL = Round((static_cast<double>(L) - A) * 0.5);
    const int64_t oH = Round((static_cast<double>(H) - C) * 0.5);
    placed.offset = oL;
    placed.length = Round(A);
    placed.across = oH;
    if (!(w > 0 && h > 0)) return placed;

    const bool vertical = dir == vxbdTopToBottom || dir == vxbdBottomToTop;
    Box S;
    S.left = B.left + (vertical ? oH : oL);
    S.top = B.top + (vertical ? oL : oH);
    S.right = S.left + Round(vertical ? C : A);
    S.bottom = S.top + Round(vertical ? A : C);

    const size_t stride = static_cast<size_t>((cols + 7) / 8);
    std::vector<uint8_t> row(stride);
    auto dark = [&row](int32_t k) { return (row[static_cast<size_t>(k / 8)] >> (7 - k % 8)) & 1; };
    int64_t rowStart = 0;
    for (int32_t i = 1; i <= rows; ++i) {
        const int64_t rowEnd = Round(i * h);
        const size_t at = static_cast<size_t>(i - 1) * stride * 2;
        for (size_t b = 0; b < stride; ++b)
            row[b] = static_cast<uint8_t>(PatternValue(hex[at + 2 * b]) * 16 +
                                          PatternValue(hex[at + 2 * b + 1]));
        int64_t runStart = 0;
        for (int32_t k = 0; k < cols;) {
            const int on = dark(k);
            int32_t j = k + 1;
            while (j < cols && dark(j) == on) ++j;
            const int64_t runEnd = Round(j * w);
            Box cell;
            switch (dir) {
                case vxbdRightToLeft:
                    cell = {S.right - runEnd, S.bottom - rowEnd, S.right - runStart,
                            S.bottom - rowStart};
                    break;
                case vxbdTopToBottom:
                    cell = {S.right - rowEnd, S.top + runStart, S.right - rowStart, S.top + runEnd};
                    break;
                case vxbdBottomToTop:
                    cell = {S.left + rowStart, S.bottom - runEnd, S.left + rowEnd,
                            S.bottom - runStart};
                    break;
                default:
                    cell = {S.left + runStart, S.top + rowStart, S.left + runEnd, S.top + rowEnd};
                    break;
            }
            painter.Fill(cell, on ? bar : space);
            runStart = runEnd;
            k = j;
        }
        rowStart = rowEnd;
    }
    return placed;
}

// Quiet modules before and after a linear symbol.
void QuietModules(int32_t type, int& before, int& after) {
    before = after = 0;
    if (type == vxbtCodeEAN13) {
        before = 15;
    } else if (type == vxbtCodeUPC_A || type == vxbtCodeUPC_E0 || type == vxbtCodeUPC_E1) {
        before = after = 12;
    } else if (type == vxbtITF_14) {
        before = after = 6;
    }
}

// The digits of EAN and UPC captions, each under its group of bars. `o` is the symbol's start
// offset and `m` the module width (units); `tw` the width of the whole caption.
void DrawGuardCaption(CvxGraphicsBase& g, int32_t type, int32_t dir, const std::u16string& text,
                      const Box& strip, int64_t o, int64_t m, int32_t tw) {
    const char16_t* t = text.c_str();
    const size_t n = text.size();
    marvane::CmvFont* font = g.state().font;
    if (!font) return;
    auto cells = [&](void (*draw)(CvxGraphicsBase&, const char16_t*, int, const RECT&),
                     size_t first, int count, const Box& b) {
        if (first + static_cast<size_t>(count) <= n) draw(g, t + first, count, ToRect(b));
    };
    const int64_t top = strip.top, bottom = strip.bottom, left = strip.left, right = strip.right;
    if (type == vxbtCodeEAN8) {
        const int64_t x0 = left + o;
        cells(DrawCellTextsL2R, 0, 4, {x0 + 4 * m, top, x0 + 32 * m, bottom});
        cells(DrawCellTextsL2R, 4, 4, {x0 + 36 * m, top, x0 + 63 * m, bottom});
        return;
    }
    if (type == vxbtCodeUPC_A) {
        if (n < 12) return;
        const int64_t x0 = left + o;
        g.DrawChar(t[0], ToRect({x0 - 12 * m, top, x0, bottom}), 0x22);
        const int64_t room = 12 * m - tw;
        const int64_t k = room < 6 ? 2 : room / 2;
        // Left-aligned after the bars: centred in a box of its own width, which every surface
        // draws alike (the canvas surfaces read the alignment bits of a single character
        // differently from the text operations).
        const int64_t cw = MeasureSingleLineText(static_cast<uint32_t>(t[11]), font).width;
        const int64_t at = x0 + 95 * m + k;
        g.DrawChar(t[11], ToRect({at, top, std::min(at + cw, std::max(at, right)), bottom}), 0x22);
        cells(DrawCellTextsL2R, 1, 5, {x0 + 11 * m, top, x0 + 46 * m, bottom});
        cells(DrawCellTextsL2R, 6, 5, {x0 + 51 * m, top, x0 + 86 * m, bottom});
        return;
    }
    if (type == vxbtCodeUPC_E0 || type == vxbtCodeUPC_E1) {
        if (n < 7) return;
        const int64_t x0 = left + o;
        g.DrawChar(type == vxbtCodeUPC_E0 ? u'0' : u'1', ToRect({x0 - 12 * m, top, x0, bottom}),
                   0x22);
        g.DrawChar(t[6], ToRect({right - o, top, right - o + 12 * m, bottom}), 0x22);
        cells(DrawCellTextsL2R, 0, 6, {x0 + 4 * m, top, x0 + 46 * m, bottom});
        return;
    }
    if (type != vxbtCodeEAN13 || n < 13) return;
    const int64_t cw = MeasureSingleLineText(static_cast<uint32_t>(t[0]), font).width;
    switch (dir) {
        case vxbdRightToLeft: {
            const int64_t base = right - o;
            g.state().textAngle = 180;
            g.DrawChar(t[0], ToRect({base + 2 * m, top, base + 2 * m + cw, bottom}), 0x22);
            cells(DrawCellTextsR2L, 1, 6, {base - 46 * m, top, base - 4 * m, bottom});
            cells(DrawCellTextsR2L, 7, 6, {base - 91 * m, top, base - 50 * m, bottom});
            break;
        }
        case vxbdTopToBottom: {
            const int64_t base = top + o;
            g.state().textAngle = 270;
            g.DrawChar(t[0], ToRect({left, base - 2 * m - cw, right, base - 2 * m}), 0x22);
            cells(DrawCellTextsU2D, 1, 6, {left, base + 4 * m, right, base + 46 * m});
            cells(DrawCellTextsU2D, 7, 6, {left, base + 50 * m, right, base + 91 * m});
            break;
        }
        case vxbdBottomToTop: {
            const int64_t base = bottom - o;
            g.state().textAngle = 90;
            g.DrawChar(t[0], ToRect({left, base + 2 * m, right, base + 2 * m + cw}), 0x22);
            cells(DrawCellTextsD2U, 1, 6, {left, base - 46 * m, right, base - 4 * m});
            cells(DrawCellTextsD2U, 7, 6, {left, base - 91 * m, right, base - 50 * m});
            break;
        }
        default: {
            const int64_t x0 = left + o;
            g.DrawChar(t[0], ToRect({x0 - 2 * m - cw, top, right, bottom}), 0x11);
            cells(DrawCellTextsL2R, 1, 6, {x0 + 4 * m, top, x0 + 46 * m, bottom});
            cells(DrawCellTextsL2R, 7, 6, {x0 + 50 * m, top, x0 + 91 * m, bottom});
            return;
        }
    }
    g.state().textAngle = 0;
}

// The caption text in its strip, cut to the symbol's length by Alignment and, across the code,
// placed by CaptionAlignment.
void DrawPlainCaption(CvxGraphicsBase& g, const CvxBarcodeBaseImpl& s, int32_t dir,
                      const std::u16string& text, Box strip, const RECT& R, int64_t length,
                      int32_t tw, int32_t th) {
    const bool vertical = dir == vxbdTopToBottom || dir == vxbdBottomToTop;
    int64_t& start = vertical ? strip.top : strip.left;
    int64_t& end = vertical ? strip.bottom : strip.right;
    if (s.Alignment == 1) {
        end = start + length;
    } else if (s.Alignment == 2) {
        start = (start + end - length) / 2;
        end = start + length;
    } else {
        start = end - length;
    }
    const int32_t captionAlign =
        s.CaptionAlignment >= 1 && s.CaptionAlignment <= 3 ? s.CaptionAlignment : 2;
    const int length16 = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    if (!vertical) {
        int flags = 0x22;
        if (captionAlign == 1) {
            flags = 0x21;
            strip.right = R.right;
        } else if (captionAlign == 2) {
            const int64_t d = strip.left - R.left;
            strip.left = R.left;
            strip.right += d;
        } else {
            flags = 0x24;
            strip.left = R.left;
        }
        if (dir == vxbdRightToLeft) {
            g.DrawRotateText(text.c_str(), length16, Clamp32((tw + strip.left + strip.right) / 2),
                             Clamp32(strip.bottom), 180);
        } else {
            g.DrawTextInRect(text.c_str(), length16, ToRect(strip), flags);
        }
        return;
    }
    // The text's extent along the strip: from its top, centred, or ending at its bottom.
    int64_t from = strip.top;
    if (captionAlign == 2)
        from = (strip.top + strip.bottom - tw) / 2;
    else if (captionAlign == 3)
        from = strip.bottom - tw;
    if (dir == vxbdBottomToTop)
        g.DrawRotateText(text.c_str(), length16, Clamp32(strip.left), Clamp32(from + tw), 90);
    else
        g.DrawRotateText(text.c_str(), length16, Clamp32(strip.left + th), Clamp32(from), 270);
}

}  // namespace

void DrawBarcode(const CvxBarcodeBaseImpl& s, CvxGraphicsBase& g, const RECT& R,
                 const char16_t* text, int32_t codePage, int32_t moduleWidth, COLORREF spaceColour,
                 COLORREF barColour, COLORREF skipColour) {
    if (!text || !*text) return;
    const int32_t type = s.BarcodeType;
    const int32_t dir = s.Direction >= 1 && s.Direction <= 4 ? s.Direction : vxbdLeftToRight;
    const int32_t position = s.CaptionPosition;
    const bool captioned = position != vxbcpNone;
    const bool twoD = IsTwoDimensional(type);
    const bool guardCaption = type >= vxbtCodeEAN8 && type <= vxbtCodeUPC_E1 &&
                              (dir == vxbdLeftToRight || type == vxbtCodeEAN13) &&
                              position == vxbcpBelow;
    marvane::CmvFont* font = g.state().font;

    // The caption strip takes one side of the rectangle; the symbol box B the rest.
    const int64_t c = captioned && font ? PixelsTo256(font->GetLineHeight()) : 0;
    Box B{R.left, R.top, R.right, R.bottom};
    Box strip;
    int side = 0;  // where the strip lies: 0 top, 1 bottom, 2 left, 3 right
    if (captioned) {
        const int64_t gap = twoD ? std::max<int64_t>(10, c) : c / 8;
        const bool above = position == vxbcpAbove;
        // Which side the strip takes: 0 top, 1 bottom, 2 left, 3 right.
        static constexpr int kSide[4][2] = {{1, 0}, {0, 1}, {2, 3}, {3, 2}};
        side = kSide[dir - 1][above ? 1 : 0];
        switch (side) {
            case 0:
                strip = {R.left, R.top, R.right, R.top + c};
                B.top = strip.bottom + gap;
                break;
            case 1:
                strip = {R.left, R.bottom - c, R.right, R.bottom};
                B.bottom = strip.top - gap;
                break;
            case 2:
                strip = {R.left, R.top, R.left + c, R.bottom};
                B.left = strip.right + gap;
                break;
            default:
                strip = {R.right - c, R.top, R.right, R.bottom};
                B.right = strip.left - gap;
                break;
        }
    }
    const bool vertical = dir == vxbdTopToBottom || dir == vxbdBottomToTop;
    int64_t L = vertical ? B.bottom - B.top : B.right - B.left;
    int64_t H = vertical ? B.right - B.left : B.bottom - B.top;
    if (L <= 0 || H <= 0) {
        DrawFittingMessage(g, R, kBarcodeTooSmallText);
        return;
    }

    BarcodeSymbolSettings symbol;
    symbol.barcodeType = type;
    symbol.checkSum = s.CheckSum;
    symbol.pdf417Rows = s.PDF417Rows;
    symbol.pdf417Columns = s.PDF417Columns;
    symbol.pdf417ErrorLevel = s.PDF417ErrorLevel;
    symbol.pdf417Simple = s.PDF417Simple;
    symbol.pdf417Aspect = std::trunc(3.0 * static_cast<double>(L) / static_cast<double>(H));
    symbol.qrCodeVersion = s.QRCodeVersion;
    symbol.qrCodeErrorLevel = s.QRCodeErrorLevel;
    symbol.qrCodeMask = s.QRCodeMask;
    symbol.dtmxEncoding = s.DtmxEncoding;
    symbol.dtmxMatrixSize = s.DtmxMatrixSize;
    symbol.dtmxModuleSize = s.DtmxModuleSize;
    std::unique_ptr<CvxBarcodeCoreBase> core = CreateBarcodeCore(symbol);
    try {
        core->SetText(std::u16string_view(text), codePage);
    } catch (const CmvException& e) {
        throw CvxBarcodeTextError(u"The barcode text cannot be converted to code page " +
                                  marvane::AsciiToUtf16(std::to_string(codePage).c_str()) + u": " +
                                  marvane::BuildExceptionMessage(e));
    }
    // The caption shows the data as the encoder leaves it (check digits, leading zeros), but a
    // GS1 Data Matrix turns its data into an element string that starts with the FNC1 byte and
    // separates fields by GS: its caption is the bracketed text, as for GS1 QR Code.
    std::u16string caption;
    if (type == vxbtGS1DataMatrix) caption = core->GetDataAsText();
    int32_t cols = 0, rows = 0;
    const std::string pattern = core->Encode(cols, rows);
    if (pattern.empty() || core->data().empty() || cols <= 0 || rows <= 0) return;
    if (twoD && pattern.size() != static_cast<size_t>(rows) * ((cols + 7) / 8) * 2) return;
    if (type != vxbtGS1DataMatrix) caption = core->GetDataAsText();
    int32_t tw = 0, th = 0;
    if (captioned && font && !caption.empty()) {
        const TextSize256 size = MeasureTextExtent(
            caption.c_str(), static_cast<int>(std::min<size_t>(caption.size(), INT_MAX)), font,
            nullptr);
        tw = size.width;
        th = size.height;
    }

    // With a resolution the symbol is laid out in device pixels.
    const int32_t dpi = s.BarDPI;
    const double scale = dpi >= 1 ? dpi / 24576.0 : 1.0;
    if (dpi >= 1) {
        B = {Round(B.left * scale), Round(B.top * scale), Round(B.right * scale),
             Round(B.bottom * scale)};
        L = Round(L * scale);
        H = Round(H * scale);
    }
    std::unique_ptr<GdiBarcodePainter> printer;
    if (dpi >= 1 && g.GetDeviceType() == kDevicePrinter)
        if (auto* p = dynamic_cast<CvxCairoPrinterGraphics*>(&g))
            printer = std::make_unique<GdiBarcodePainter>(*p);
    BarPainter painter(g, dpi, scale, printer.get(), skipColour);

    SymbolPlacement placed;
    if (twoD) {
        if (printer) printer->Begin(dpi);
        try {
            painter.SetBatched(true);
            placed =
                PaintMatrix(s, pattern, cols, rows, B, L, H, dir, painter, spaceColour, barColour);
            painter.Flush();
        } catch (...) {
            // A failure while painting ends the painting; the caption is still written.
        }
        if (printer) printer->End();
    } else {
        const double r = ClampBarRatio(type, s.BarRatio);
        const double widths[4] = {1.0, r, 1.5 * r, 2.0 * r};
        int before = 0, after = 0;
        QuietModules(type, before, after);
        double T = before + after;
        for (char ch : pattern) T += widths[PatternValue(ch) & 3];

        int64_t m = 0, total = 0;
        if (dpi >= 1) {
            const int64_t given = Trunc(s.BarWidth);
            m = given >= 1 ? given : std::max<int64_t>(1, Trunc(static_cast<double>(L) / T));
        } else {
            m = moduleWidth;
        }
        if (m < 1) {
            m = Round(static_cast<double>(L) / T);
            if (m < 1) {
                DrawFittingMessage(g, R, kBarcodeTooSmallText);
                return;
            }
            total = Round(static_cast<double>(m) * T);
        } else {
            total = Round(static_cast<double>(m) * T);
            if (total > L + 256) {
                DrawFittingMessage(g, R, kBarcodeTooWideText);
                return;
            }
        }
        int64_t o = before * m;
        if (s.Alignment != 1) {
            double E = static_cast<double>(L - total);
            if (s.Alignment == 2) E /= 2;
            o += Round(E);
        }
        const int64_t thDevice = dpi >= 1 ? Round(th * scale) : th;
        const int64_t full = H;
        const int64_t shortBar = Round(2.0 * static_cast<double>(H) / 5.0);
        const int64_t half = Round(0.5 * static_cast<double>(H));
        const int64_t guard = guardCaption ? H + (2 * thDevice) / 3 : full;

        if (printer) printer->Begin(dpi);
        try {
            int64_t at = o;
            for (char ch : pattern) {
                const int v = PatternValue(ch);
                const int64_t w = Round(static_cast<double>(m) * widths[v & 3]);
                const int kind = v >> 2;
                const int64_t start = at, end = at + w;
                at = end;
                const int64_t height = kind == 2   ? shortBar
                                       : kind == 3 ? guard
                                       : kind >= 4 ? half
                                                   : full;
                // Short bars and bottom half bars stand on the edge opposite the others.
                const bool opposite = kind == 2 || kind == 5;
                Box e;
                switch (dir) {
                    case vxbdRightToLeft:
                        e = {B.right - end, opposite ? B.top : B.bottom - height, B.right - start,
                             opposite ? B.top + height : B.bottom};
                        break;
                    case vxbdTopToBottom:
                        e = {opposite ? B.left : B.right - height, B.top + start,
                             opposite ? B.left + height : B.right, B.top + end};
                        break;
                    case vxbdBottomToTop:
                        e = {opposite ? B.right - height : B.left, B.bottom - end,
                             opposite ? B.right : B.left + height, B.bottom - start};
                        break;
                    default:
                        e = {B.left + start, opposite ? B.bottom - height : B.top, B.left + end,
                             opposite ? B.bottom : B.top + height};
                        break;
                }
                painter.Fill(e, kind == 0 ? spaceColour : barColour);
            }
        } catch (...) {
            // A failure while painting ends the painting; the caption is still written.
        }
        if (printer) printer->End();
        placed.offset = o;
        placed.length = total;
        placed.module = m;
    }

    if (!captioned || caption.empty()) return;
    if (dpi >= 1) {
        placed.offset = Round(placed.offset / scale);
        placed.length = Round(placed.length / scale);
        placed.across = Round(placed.across / scale);
        placed.module = Round(placed.module / scale);
    }
    if (twoD) {
        // The strip follows the symbol across the code.
        const int64_t shift = side == 0 || side == 2 ? placed.across : -placed.across;
        if (vertical) {
            strip.left += shift;
            strip.right += shift;
        } else {
            strip.top += shift;
            strip.bottom += shift;
        }
    }
    if (guardCaption) {
        DrawGuardCaption(g, type, dir, caption, strip, placed.offset, placed.module, tw);
        return;
    }
    DrawPlainCaption(g, s, dir, caption, strip, R, placed.length, tw, th);
}

// The drawing surfaces' barcode operation (declared with CvxGraphicsBase): the barcode kit draws
// it through the surface's own operations.
void CvxGraphicsBase::DrawBarcode(const CvxBarcodeBaseImpl& settings, const RECT& r,
                                  const char16_t* text, int codePage, int moduleWidth,
                                  COLORREF spaceColour, COLORREF barColour, COLORREF skipColour) {
    vexil::DrawBarcode(settings, *this, r, text, codePage, moduleWidth, spaceColour, barColour,
                       skipColour);
}

}  // namespace vexil
