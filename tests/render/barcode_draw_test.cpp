// Barcode drawing on a recording surface (where each element lands, which texts are written)
// and on cairo images (crisp bars at a device resolution).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/picture.h"
#include "render/barcode/barcode.h"
#include "render/barcode/barcodedraw.h"
#include "render/graphics/cairographics.h"
#include "render/text/measure.h"
#include "support/recordinggraphics.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

constexpr COLORREF kBar = 0x000000;
constexpr COLORREF kSpace = 0xFFFFFF;
constexpr COLORREF kNoSkip = 0x123456;

struct Fill {
    RECT r;
    COLORREF colour;
};

// What one drawing left on the recording surface: the filled rectangles in order and the text
// lines of the log.
struct Drawn {
    std::vector<Fill> fills;
    std::vector<std::string> texts;
    std::u16string written;  // the texts written, one after the other
    std::string log;

    std::vector<Fill> Bars() const {
        std::vector<Fill> out;
        for (const Fill& f : fills)
            if (f.colour == kBar) out.push_back(f);
        return out;
    }
    // The rectangle around the bars.
    RECT BarBox() const {
        RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const Fill& f : Bars()) {
            box.left = std::min(box.left, f.r.left);
            box.top = std::min(box.top, f.r.top);
            box.right = std::max(box.right, f.r.right);
            box.bottom = std::max(box.bottom, f.r.bottom);
        }
        return box;
    }
};

marvane::CmvFont* CaptionFont() {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 9;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

CvxBarcodeBaseImpl Settings(int type, int caption = vxbcpNone, int direction = vxbdLeftToRight) {
    CvxBarcodeBaseImpl s;
    s.BarcodeType = type;
    s.CaptionPosition = caption;
    s.Direction = direction;
    return s;
}

Drawn Draw(const CvxBarcodeBaseImpl& s, const RECT& r, const std::u16string& text, int moduleWidth,
           COLORREF skip = kNoSkip) {
    vxtest::RecordingGraphics g;
    g.state().font = CaptionFont();
    DrawBarcode(s, g, r, text.c_str(), 65001, moduleWidth, kSpace, kBar, skip);
    Drawn d;
    // Rectangles are filled one by one, or gathered into one path per colour.
    std::vector<RECT> path;
    for (const std::string& line : g.log) {
        if (line.rfind("Rectangle ", 0) == 0) {
            RECT rect;
            std::sscanf(line.c_str(), "Rectangle %d %d %d %d", &rect.left, &rect.top, &rect.right,
                        &rect.bottom);
            path.push_back(rect);
        } else if (line.rfind("Fill ", 0) == 0) {
            unsigned colour = 0;
            std::sscanf(line.c_str(), "Fill %X", &colour);
            for (const RECT& rect : path) d.fills.push_back(Fill{rect, colour});
            path.clear();
        } else if (line.rfind("Text", 0) == 0 || line.rfind("RotateText", 0) == 0) {
            d.texts.push_back(line);
        }
    }
    d.log = g.Joined();
    for (const std::u16string& t : g.texts) d.written += t;
    return d;
}

std::string Encode(int type, const std::string& data) {
    Cvx1DBarcodeCore core(type, false);
    core.SetData(data);
    int cols = 0, rows = 0;
    return core.Encode(cols, rows);
}

std::string MessageLine(const RECT& r, const char16_t* text) {
    return "Text " + vxtest::RectText(r) +
           " align=22 units=" + std::to_string(std::char_traits<char16_t>::length(text));
}

}  // namespace

TEST(BarcodeDrawing, LinearSymbolsInTheirBox) {
    constexpr int32_t m = 512;  // two pixels a module
    const RECT box{1000, 2000, 1000 + 140 * m, 2000 + 60 * 256};
    struct Case {
        const char* what;
        CvxBarcodeBaseImpl settings;
        std::u16string text;
        int module;
        std::function<void(const Drawn&)> check;
    };
    const std::vector<Case> cases = {
        {"Code 39 drawn at ratio 1.5 takes ratio 2: narrow and wide elements of 1 and 2 modules",
         [] {
             auto s = Settings(vxbtCode39);
             s.BarRatio = 1.5;
             s.Alignment = 1;
             return s;
         }(),
         u"AB", m,
         [&](const Drawn& d) {
             std::vector<int32_t> widths;
             for (const Fill& f : d.fills) widths.push_back(f.r.right - f.r.left);
             std::sort(widths.begin(), widths.end());
             widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
             EXPECT_EQ(widths, (std::vector<int32_t>{m, 2 * m}));
             // Near alignment without a quiet zone: the first bar at the box's left edge.
             EXPECT_EQ(d.fills.front().r.left, box.left);
         }},
        {"Code 128 at ratio 1.5 keeps its four module widths (the symbology has no ratio)",
         [] {
             auto s = Settings(vxbtCode128);
             s.BarRatio = 1.5;
             return s;
         }(),
         u"AB12", m,
         [&](const Drawn& d) {
             std::vector<int32_t> widths;
             for (const Fill& f : d.fills) widths.push_back(f.r.right - f.r.left);
             std::sort(widths.begin(), widths.end());
             widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
             EXPECT_EQ(widths, (std::vector<int32_t>{m, 2 * m, 3 * m, 4 * m}));
         }},
        {"so does EAN-13 at ratio 3",
         [] {
             auto s = Settings(vxbtCodeEAN13);
             s.BarRatio = 3;
             return s;
         }(),
         u"5901234123457", m / 2,
         [&](const Drawn& d) {
             std::vector<int32_t> widths;
             for (const Fill& f : d.fills) widths.push_back(f.r.right - f.r.left);
             std::sort(widths.begin(), widths.end());
             widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
             EXPECT_EQ(widths, (std::vector<int32_t>{m / 2, m, 3 * m / 2, 2 * m}));
         }},
        {"the elements follow the pattern end to end, centred in the box", Settings(vxbtCode128),
         u"12", m,
         [&](const Drawn& d) {
             const std::string pattern = Encode(vxbtCode128, "12");
             ASSERT_EQ(d.fills.size(), pattern.size());
             int32_t total = 0;
             for (char c : pattern) total += (marvane::HexCharValue(c) % 4 + 1) * m;
             int32_t x = box.left + (box.right - box.left - total) / 2;
             for (size_t i = 0; i < pattern.size(); ++i) {
                 const int v = marvane::HexCharValue(pattern[i]);
                 EXPECT_EQ(d.fills[i].r.left, x) << i;
                 EXPECT_EQ(d.fills[i].colour, v >> 2 ? kBar : kSpace) << i;
                 EXPECT_EQ(d.fills[i].r.top, box.top) << i;
                 EXPECT_EQ(d.fills[i].r.bottom, box.bottom) << i;
                 x += (v % 4 + 1) * m;
             }
         }},
        {"a fixed module width longer than the box draws the message instead",
         Settings(vxbtCode128), u"1234567890ABCDEFGH", m,
         [&](const Drawn& d) {
             EXPECT_TRUE(d.fills.empty());
             EXPECT_EQ(d.texts, (std::vector<std::string>{MessageLine(box, kBarcodeTooWideText)}));
         }},
        {"spaces in the skip colour are not painted", Settings(vxbtCode128), u"12", m,
         [&](const Drawn& d) {
             // (drawn with the space colour as skip colour below)
             for (const Fill& f : d.fills) EXPECT_EQ(f.colour, kBar);
             EXPECT_FALSE(d.fills.empty());
         }},
        {"POSTNET short bars stand on the baseline", Settings(vxbtCodePostNet), u"1", m,
         [&](const Drawn& d) {
             int shortBars = 0;
             for (const Fill& f : d.Bars()) {
                 EXPECT_EQ(f.r.bottom, box.bottom);
                 if (f.r.top > box.top) ++shortBars;
             }
             EXPECT_EQ(shortBars, 3);  // the digit 1 is three short bars and two full ones
         }},
        {"an empty text draws nothing", Settings(vxbtCode128), u"", m,
         [&](const Drawn& d) { EXPECT_EQ(d.log, ""); }},
        {"a text the symbology cannot encode draws nothing", Settings(vxbtCodeEAN13), u"ABC", m,
         [&](const Drawn& d) { EXPECT_EQ(d.log, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool skipSpaces = std::string(c.what).find("skip colour") != std::string::npos;
        c.check(Draw(c.settings, box, c.text, c.module, skipSpaces ? kSpace : kNoSkip));
    }
}

TEST(BarcodeDrawing, Ean13GuardsQuietZoneAndDigits) {
    constexpr int32_t m = 512;
    const RECT box{0, 0, 140 * m, 80 * 256};
    auto s = Settings(vxbtCodeEAN13, vxbcpBelow);
    s.Alignment = 1;
    const Drawn d = Draw(s, box, u"5901234123457", m);
    const std::vector<Fill> bars = d.Bars();
    ASSERT_EQ(bars.size(), 30u);  // 3 + 2 guards, 12 digits of two bars each
    // 15 quiet modules before the first guard bar.
    EXPECT_EQ(bars.front().r.left, 15 * m);
    marvane::CmvFont* font = CaptionFont();
    const int32_t th = MeasureTextExtent(u"5901234123457", 13, font, nullptr).height;
    const int32_t normal = bars[2].r.bottom;  // the first digit's first bar
    for (size_t i : {0, 1, 14, 15, 28, 29})   // start, centre and end guard bars
        EXPECT_EQ(bars[i].r.bottom, normal + (2 * th) / 3) << i;
    // The 13 digits one by one; the first stands left of the bars.
    ASSERT_EQ(d.texts.size(), 13u);
    RECT first;
    std::sscanf(d.texts[0].c_str(), "Text %d %d %d %d", &first.left, &first.top, &first.right,
                &first.bottom);
    EXPECT_LT(first.left, 15 * m - 2 * m);
    EXPECT_NE(d.texts[0].find("align=11"), std::string::npos);
    for (size_t i = 1; i < 13; ++i)
        EXPECT_NE(d.texts[i].find("align=22 units=1"), std::string::npos);
}

TEST(BarcodeDrawing, CaptionsShowTheEncodedData) {
    struct Case {
        int type;
        bool checkSum;
        std::u16string text, caption;
    } cases[] = {
        // Check digits and leading zeros the encoder adds are shown, one digit per cell here.
        {vxbtCodeEAN13, true, u"590123412345", u"5901234123457"},
        {vxbtCodeEAN8, false, u"123", u"00000123"},
        // Code 39's check character is drawn but not shown.
        {vxbtCode39, true, u"ABC", u"ABC"},
        // The GS1 forms: GS1-128 with its separator space, GS1 QR Code and GS1 Data Matrix as
        // written (not the Data Matrix element string with its FNC1 byte and GS separators).
        {vxbtGS1Code128, false, u"(01)09501101530003(10)ABC(21)X",
         u"0109501101530003"
         u"10ABC 21X"},
        {vxbtGS1QRCode, false, u"(01)09501101530003(10)ABC", u"(01)09501101530003(10)ABC"},
        {vxbtGS1DataMatrix, false, u"(01)09501101530003(10)ABC(21)X",
         u"(01)09501101530003(10)ABC(21)X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CvxBarcodeBaseImpl s = Settings(c.type, vxbcpBelow);
        s.CheckSum = c.checkSum;
        const Drawn d = Draw(s, RECT{0, 0, 300 * 256, 200 * 256}, c.text, 0);
        EXPECT_FALSE(d.fills.empty());
        EXPECT_EQ(d.written, c.caption);
    }
}

TEST(BarcodeDrawing, MatrixSymbolsInTheirBox) {
    // QR Code in 300 x 200 units: square modules of 200 / 21, centred along the box.
    {
        const Drawn d = Draw(Settings(vxbtQRCode), RECT{0, 0, 300, 200}, u"1", 0);
        const RECT b = d.BarBox();
        EXPECT_EQ(b.top, 0);
        EXPECT_EQ(b.bottom, 200);
        EXPECT_EQ(b.left, 50);
        EXPECT_EQ(b.right, 250);
    }
    // PDF417 top to bottom fills the box; its rows run from the right edge leftward, so the
    // start pattern's wide bar (8 modules) stands at the top of the rightmost row.
    {
        const RECT box{0, 0, 40 * 256, 120 * 256};
        const Drawn d = Draw(Settings(vxbtPDF417, vxbcpNone, vxbdTopToBottom), box, u"PDF417", 0);
        const RECT b = d.BarBox();
        EXPECT_NEAR(b.left, box.left, 2);
        EXPECT_NEAR(b.right, box.right, 2);
        EXPECT_NEAR(b.top, box.top, 2);
        EXPECT_NEAR(b.bottom, box.bottom, 2);
        // The start pattern 81111113: a bar of 8 modules, then a space of 1, down the row.
        const auto firstOf = [&d](COLORREF colour) {
            return *std::find_if(d.fills.begin(), d.fills.end(),
                                 [colour](const Fill& f) { return f.colour == colour; });
        };
        const Fill first = firstOf(kBar);
        const Fill space = firstOf(kSpace);
        EXPECT_EQ(first.r.right, b.right);
        EXPECT_EQ(first.r.top, b.top);
        EXPECT_EQ(space.colour, kSpace);
        EXPECT_EQ(space.r.top, first.r.bottom);
        EXPECT_EQ(space.r.right, b.right);
        EXPECT_NEAR(first.r.bottom - first.r.top, 8 * (space.r.bottom - space.r.top), 8);
    }
}

TEST(BarcodeDrawing, EdgeBarsStandOnTheirEdgeInEveryDirection) {
    // Pharmacode two-track: the upper-track bars stand on the symbol's top edge, the lower
    // track on its bottom edge, whatever the caption position.
    const std::string pattern = Encode(vxbtPharmacode_2T, "1234");
    const RECT box{0, 0, 200 * 256, 200 * 256};
    for (int direction : {1, 2, 3, 4}) {
        for (int caption : {vxbcpNone, vxbcpAbove, vxbcpBelow}) {
            SCOPED_TRACE("direction " + std::to_string(direction) + " caption " +
                         std::to_string(caption));
            const Drawn d = Draw(Settings(vxbtPharmacode_2T, caption, direction), box, u"1234", 0);
            const std::vector<Fill> bars = d.Bars();
            const RECT b = d.BarBox();
            size_t k = 0;
            for (char c : pattern) {
                const int kind = marvane::HexCharValue(c) >> 2;
                if (kind == 0) continue;
                ASSERT_LT(k, bars.size());
                const RECT& r = bars[k++].r;
                if (kind != 4 && kind != 5) continue;
                // The symbol's top edge: where full bars start in each direction.
                const bool top = kind == 4;
                switch (direction) {
                    case 1:
                        EXPECT_EQ(top ? r.top : r.bottom, top ? b.top : b.bottom);
                        break;
                    case 2:
                        EXPECT_EQ(top ? r.bottom : r.top, top ? b.bottom : b.top);
                        break;
                    case 3:
                        EXPECT_EQ(top ? r.right : r.left, top ? b.right : b.left);
                        break;
                    default:
                        EXPECT_EQ(top ? r.left : r.right, top ? b.left : b.right);
                        break;
                }
            }
            EXPECT_EQ(k, bars.size());
        }
    }
}

TEST(BarcodeDrawing, CaptionsBesideTheSymbol) {
    // The caption strip takes the side the position names for the direction; the symbol the
    // rest. Checked by where the text is written against the bars.
    const RECT box{0, 0, 120 * 256, 120 * 256};
    struct Case {
        int direction, caption;
        const char* side;  // where the text lies relative to the bars
    } cases[] = {
        {1, vxbcpBelow, "below"}, {1, vxbcpAbove, "above"}, {2, vxbcpBelow, "above"},
        {2, vxbcpAbove, "below"}, {3, vxbcpBelow, "left"},  {3, vxbcpAbove, "right"},
        {4, vxbcpBelow, "right"}, {4, vxbcpAbove, "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " " + c.side);
        const Drawn d = Draw(Settings(vxbtCode128, c.caption, c.direction), box, u"42", 0);
        const RECT bars = d.BarBox();
        ASSERT_EQ(d.texts.size(), 1u);
        int x = 0, y = 0;
        if (d.texts[0].rfind("RotateText", 0) == 0) {
            std::sscanf(d.texts[0].c_str(), "RotateText %d %d", &x, &y);
        } else {
            RECT t;
            std::sscanf(d.texts[0].c_str(), "Text %d %d %d %d", &t.left, &t.top, &t.right,
                        &t.bottom);
            x = (t.left + t.right) / 2;
            y = (t.top + t.bottom) / 2;
        }
        const std::string side = c.side;
        if (side == "below") {
            EXPECT_GE(y, bars.bottom);
        } else if (side == "above") {
            EXPECT_LE(y, bars.top);
        } else if (side == "left") {
            EXPECT_LE(x, bars.left);
        } else {
            EXPECT_GE(x, bars.right);
        }
    }
}

TEST(BarcodeDrawing, BoxesWithoutRoomForTheSymbolDrawTheMessage) {
    // A fitted module width that rounds to 0 (the box is shorter than half the modules): the
    // message, where nothing at all was drawn before.
    {
        const RECT box{0, 0, 20, 60 * 256};  // 20 units against the 46 modules of "12"
        const Drawn d = Draw(Settings(vxbtCode128), box, u"12", 0);
        EXPECT_TRUE(d.fills.empty());
        EXPECT_EQ(d.texts, (std::vector<std::string>{MessageLine(box, kBarcodeTooSmallText)}));
    }
    // The caption takes all the height (and more): no box is left, nothing divides by zero.
    for (int type : {vxbtCode128, vxbtPDF417, vxbtQRCode}) {
        SCOPED_TRACE(type);
        const RECT box{0, 0, 100 * 256, 6 * 256};
        const Drawn d = Draw(Settings(type, vxbcpBelow), box, u"12", 0);
        EXPECT_TRUE(d.fills.empty());
        EXPECT_EQ(d.texts, (std::vector<std::string>{MessageLine(box, kBarcodeTooSmallText)}));
    }
}

TEST(BarcodeDrawing, TextsTheCodePageCannotHoldRaise) {
    vxtest::RecordingGraphics g;
    const CvxBarcodeBaseImpl s = Settings(vxbtQRCode);
    // A lone surrogate has no UTF-8 form.
    const char16_t text[] = {u'A', 0xD800, u'B', 0};
    EXPECT_THROW(DrawBarcode(s, g, RECT{0, 0, 9000, 9000}, text, 65001, 0, kSpace, kBar, kNoSkip),
                 CvxBarcodeTextError);
    EXPECT_TRUE(g.log.empty());
}

TEST(BarcodeDrawing, BarsAtADeviceResolutionHaveNoGreyEdges) {
    vxtest::EnsureDrawingEnvironment();
    // Bars whose edges fall between pixels blur without a bar resolution; with one they keep
    // whole device pixels on the print target and on an image.
    // Whether bars were painted, and how many pixels are neither white nor black.
    auto greys = [](cairo_surface_t* surface) {
        int w = 0, h = 0;
        int n = 0, black = 0;
        for (uint32_t p : vxtest::ReadPixels(surface, w, h)) {
            if (p == 0x000000)
                ++black;
            else if (p != 0xFFFFFF)
                ++n;
        }
        EXPECT_GT(black, 0);
        return n;
    };
    const RECT box{300, 300, 300 + 280 * 256, 300 + 40 * 256};
    for (int dpi : {0, 300}) {
        SCOPED_TRACE(dpi);
        CvxBarcodeBaseImpl s = Settings(vxbtCode128);
        s.BarDPI = dpi;
        s.BarWidth = dpi ? 5 : 0;  // with a resolution: device pixels a module
        CvxImagePrintTarget target(300, 60, 300);
        CvxCairoPrinterGraphics printer(nullptr, target);
        printer.FillRect(RECT{0, 0, 300 * 256, 60 * 256}, kSpace);
        // 1.3 pixels of 1/96 inch a module: edges between device pixels without a resolution.
        printer.DrawBarcode(s, box, u"Crisp 42", 65001, 333, kSpace, kBar, kSpace);
        printer.FlushSurface();
        if (dpi)
            EXPECT_EQ(greys(target.GetPageSurface()), 0);
        else
            EXPECT_GT(greys(target.GetPageSurface()), 0);

        s.BarDPI = dpi ? 96 : 0;
        s.BarWidth = dpi ? 2 : 0;
        CvxCairoImageGraphics image(nullptr, 300, 60);
        image.FillRect(RECT{0, 0, 300 * 256, 60 * 256}, kSpace);
        image.DrawBarcode(s, box, u"Crisp 42", 65001, 333, kSpace, kBar, kSpace);
        image.FlushSurface();
        if (dpi)
            EXPECT_EQ(greys(image.surface()), 0);
        else
            EXPECT_GT(greys(image.surface()), 0);
    }
}

TEST(BarcodeDrawing, TouchingModulesShowNoSeams) {
    vxtest::EnsureDrawingEnvironment();
    // A Data Matrix finder's left column is one dark line made of a module of every row; with
    // modules of a fractional pixel size, rows filled one by one leave light seams where their
    // anti-aliased edges meet.
    CvxCairoImageGraphics image(nullptr, 120, 120);
    image.FillRect(RECT{0, 0, 120 * 256, 120 * 256}, kSpace);
    constexpr int32_t kAt = 2 * 256 + 77, kSide = 100 * 256 + 99;
    const RECT box{kAt, kAt, kAt + kSide, kAt + kSide};
    image.DrawBarcode(Settings(vxbtDataMatrix), box, u"Seams 42", 65001, 0, kSpace, kBar, kNoSkip);
    image.FlushSurface();
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = vxtest::ReadPixels(image.surface(), w, h);
    // The first column of modules: from the top row to the bottom row, a few pixels in.
    int dark = 0;
    for (int y = 5; y < 100; ++y) {
        const uint32_t p = pixels[static_cast<size_t>(y * w + 5)];
        EXPECT_EQ(p, 0u) << "row " << y;
        dark += p == 0;
    }
    EXPECT_EQ(dark, 95);
}
