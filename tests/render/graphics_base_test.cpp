// The graphics base and its figures on the recording surface: what each operation adds to the
// path, strokes and fills, and the drawing state, clip stack and text chain around them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "render/text/glyphgraphics.h"
#include "render/text/layout.h"
#include "support/referencepage.h"
#include "support/recordinggraphics.h"

using namespace vexil;
using vxtest::RecordingGraphics;

namespace graphics_base_test {

namespace {

constexpr int32_t P = 256;  // one pixel in units

CVXPen Pen(double width, COLORREF colour = 0, int style = 0) {
    CVXPen pen;
    pen.Width = width;
    pen.Color = colour;
    pen.Style = style;
    return pen;
}

// A figure of a fixed size that logs where it is drawn.
class FakeObject : public CvxDrawingObject {
public:
    FakeObject(int w, int h) : w_(w), h_(h) {}
    void Draw(CvxGraphicsBase& g, const RECT& r, int, int) override {
        static_cast<RecordingGraphics&>(g).log.push_back("Object " + vxtest::RectText(r));
    }
    SIZE GetSize() override { return SIZE{w_, h_}; }

private:
    int w_, h_;
};

}  // namespace

TEST(GraphicsBase, BorderSidesTable) {
    struct Case {
        int sides;
        double width;
        std::string want;
    } cases[] = {
        // All four sides: one rectangle inset by half the pen (128 units for 1 pixel).
        {15, 1, "Rectangle 128 128 2432 2432; Stroke w=1 c=0 s=0"},
        // Left and right: two vertical lines, the left one first.
        {5, 1,
         "MoveTo 128 0; LineTo 128 2560; MoveTo 2432 0; LineTo 2432 2560; Stroke w=1 c=0 s=0"},
        // Bottom and top: bottom first.
        {10, 2,
         "MoveTo 0 2304; LineTo 2560 2304; MoveTo 0 256; LineTo 2560 256; Stroke w=2 c=0 s=0"},
        {0, 1, ""},
        {15, 0, ""},
    };
    for (const auto& c : cases) {
        RecordingGraphics g;
        g.state().pen = Pen(3, 0xFF, 2);
        g.DrawBorderSides(RECT{0, 0, 10 * P, 10 * P}, c.sides, Pen(c.width));
        EXPECT_EQ(g.Joined(), c.want) << "sides " << c.sides << " width " << c.width;
        if (c.want.empty()) {
            EXPECT_EQ(g.state().pen.Width, 3) << "nothing drawn keeps the current pen";
        }
    }
}

TEST(GraphicsBase, FillRectLeavesItsColourAsFillColour) {
    RecordingGraphics g;
    g.FillRect(RECT{0, 0, P, P}, 0x123456);
    g.Rectangle(RECT{0, 0, 2, 2});
    g.FillPath();
    EXPECT_EQ(g.Joined(), "Rectangle 0 0 256 256; Fill 123456; Rectangle 0 0 2 2; Fill 123456");
}

TEST(GraphicsBase, ClipStack) {
    RecordingGraphics g;
    g.PushClipRect(RECT{0, 0, 100, 100});
    g.PushClipRect(RECT{200, 200, 300, 300});  // no overlap with the top: empty
    ASSERT_EQ(g.clipStack().size(), 2u);
    EXPECT_EQ(g.clipStack().back(), (RECT{0, 0, 0, 0}));
    g.PopClipRect();
    g.PopClipRect();
    g.PopClipRect();  // an empty stack only resets the clip
    EXPECT_EQ(g.Joined(), "SetClip 0 0 100 100; SetClip 0 0 0 0; ResetClip; ResetClip; ResetClip");

    // The stack holds rectangles with the origin added and applies them without it.
    g.Clear();
    g.OffsetOrigin(0, 0);
    g.OffsetOrigin(1000, 0);
    g.PushClipRect(RECT{0, 0, 100, 100});
    EXPECT_EQ(g.clipStack().back(), (RECT{1000, 0, 1100, 100}));
    g.PushClipRect(RECT{50, 50, 500, 500});
    EXPECT_EQ(g.clipStack().back(), (RECT{1050, 50, 1100, 100}));
    g.PopAllClipRects();
    EXPECT_TRUE(g.clipStack().empty());
    EXPECT_EQ(g.Joined(),
              "Translate 1000 0; SetClip 0 0 100 100; SetClip 50 50 100 100; "
              "ResetClip; ResetClip");
}

TEST(GraphicsBase, StateSaveRestore) {
    RecordingGraphics g;
    // Without a StateSave the saved state is the one of construction: the defaults.
    g.state().pen = Pen(4, 0xFF, 1);
    g.state().fillColor = 1;
    g.state().textAngle = 90;
    g.StateRestore();
    EXPECT_EQ(g.state().pen.Width, 1);
    EXPECT_EQ(g.state().fillColor, 0xFFFFFFu);
    EXPECT_EQ(g.state().textAngle, 0);

    g.state().pen = Pen(2, 0xAA, 3);
    g.state().textWidthRatio = 0.5;
    g.StateSave();
    g.state().pen = Pen(9);
    g.state().textWidthRatio = 2;
    g.StateRestore();
    EXPECT_EQ(g.state().pen.Width, 2);
    EXPECT_EQ(g.state().pen.Color, 0xAAu);
    EXPECT_EQ(g.state().pen.Style, 3);
    EXPECT_EQ(g.state().textWidthRatio, 0.5);
    // The device state goes with it, restored before the drawing state.
    EXPECT_EQ(g.Joined(), "Restore; Save; Restore");

    // ResetDrawingDefaults keeps the font; InitDrawingState drops everything.
    auto* fakeFont = reinterpret_cast<marvane::CmvFont*>(&g);
    g.state().font = fakeFont;
    g.ResetDrawingDefaults();
    EXPECT_EQ(g.state().font, fakeFont);
    EXPECT_EQ(g.state().pen.Width, 1);
    g.OffsetOrigin(5, 6);
    g.InitDrawingState();
    EXPECT_EQ(g.state().font, nullptr);
    EXPECT_EQ(g.origin(), (POINT{0, 0}));
    // Without a font cache FontPointChangeTo does nothing.
    g.state().font = fakeFont;
    g.FontPointChangeTo(20);
    EXPECT_EQ(g.state().font, fakeFont);
}

TEST(GraphicsBase, TextChainReachesTheFormatText) {
    RecordingGraphics g;
    g.DrawTextAt(u"abc", 3, 10, 20);
    g.DrawTextInRect(u"ab", 2, RECT{1, 2, 3, 4}, 0x22 | 0xF000);
    g.DrawChar(0x1F600, RECT{0, 0, 9, 9}, 0x22);  // a surrogate pair, drawn as one text
    g.DrawChar(u'x', RECT{0, 0, 9, 9}, 0x44);
    EXPECT_EQ(g.Joined(), "Text 10 20 " + std::to_string(INT32_MAX) + " " +
                              std::to_string(INT32_MAX) +
                              " align=11 units=3; "
                              "Text 1 2 3 4 align=22 units=2; Text 0 0 9 9 align=22 units=2; "
                              "Text 0 0 9 9 align=44 units=1");
    // The core encoder refuses what UTF-16 cannot hold.
    EXPECT_THROW(g.DrawChar(0x110000, RECT{}, 0x22), marvane::CmvException);
}

TEST(GraphicsBase, FormatTextBecomesATextLayout) {
    class Plain : public RecordingGraphics {
    public:
        void DrawFormatText(const char16_t* t, int n, const RECT& r,
                            const CVXTextFormat& f) override {
            CvxGraphicsBase::DrawFormatText(t, n, r, f);
        }
        void DrawTextLayout(const RECT& r, vexil::TextBlockLayout& layout) override {
            RecordingGraphics::DrawTextLayout(r, layout);
            seen = layout.text();
            align = layout.format()->GetTextAlign();
        }
        std::u16string seen;
        int align = 0;
    } g;
    // Without a current font nothing is laid out.
    g.DrawTextAt(u"ab", 2, 0, 0);
    EXPECT_TRUE(g.log.empty());
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 10;
    g.state().font = marvane::GetDefaultFontCache()->GetFont(data);
    g.DrawTextInRect(u"[_color#=rgb(1,2,3)]ab", 22, RECT{1, 2, 3, 4}, 0x22);
    EXPECT_EQ(g.Joined(), "TextLayout 1 2 3 4");
    EXPECT_EQ(g.seen, u"ab");
    EXPECT_EQ(g.align, 0x22);
}

TEST(Figures, BorderShadowAndInnerLine) {
    RecordingGraphics g;
    CVXBorder border(0);
    border.Styles = 0;
    border.Shadow = true;
    border.ShadowColor = 0x808080;
    border.ShadowWidth = 4;
    g.DrawBorder(RECT{0, 0, 40 * P, 20 * P}, border);
    // Only the two strips, in the shadow colour.
    EXPECT_EQ(g.Joined(),
              "Rectangle 1024 4096 10240 5120; Rectangle 9216 1024 10240 4096; "
              "Fill 808080");

    g.Clear();
    CVXBorder inner(0);
    inner.Styles = 5;
    inner.Pen.Width = 2;
    inner.InnerStyles = 15;
    inner.InnerIndent = 1;
    g.DrawBorder(RECT{0, 0, 40 * P, 20 * P}, inner);
    // The inner box loses the outer pen on the left and right only, then the indent everywhere.
    ASSERT_GE(g.log.size(), 2u);
    EXPECT_EQ(g.log[g.log.size() - 2], "Rectangle 896 384 9344 4736");
}

TEST(Figures, FillBackRectSkipsWhite) {
    RecordingGraphics g;
    g.FillBackRect(RECT{0, 0, P, P}, 0xFFFFFF);
    EXPECT_TRUE(g.log.empty());
    g.FillBackRect(RECT{0, 0, P, P}, 0xFFFFFE);
    EXPECT_EQ(g.Joined(), "Rectangle 0 0 256 256; Fill FFFFFE");
}

TEST(Figures, MarkersAndShapes) {
    struct Case {
        const char* name;
        std::string (*draw)(RecordingGraphics&);
        std::string want;
    } cases[] = {
        {"cross of a 2-pixel square reaches beyond it",
         [](RecordingGraphics& g) {
             g.DrawMarkerShape(RECT{0, 0, 512, 512}, 2, false);
             return g.Joined();
         },
         "Rectangle 0 0 512 512; Stroke w=1 c=0 s=0; MoveTo -256 -256; LineTo 768 768; "
         "MoveTo 768 -256; LineTo -256 768; Stroke w=1 c=0 s=0"},
        {"four-point star: corners rounded as int(v + 0.5)",
         [](RecordingGraphics& g) {
             g.DrawMarkerShape(RECT{0, 0, 4096, 4096}, 10, true);
             std::string s;
             for (int i = 0; i < 4; ++i) s += g.log[i] + "; ";
             return s + g.log.back();
         },
         "MoveTo 2048 0; LineTo 1325 1324; LineTo 1 2048; LineTo 1325 2771; "
         "StrokeFill FFFFFF w=1 c=0 s=0"},
        {"line shape without a pen draws nothing",
         [](RecordingGraphics& g) {
             g.DrawShape(7, RECT{0, 0, 100, 100}, Pen(0), 0xFF, 1, 0, 0);
             return g.Joined();
         },
         ""},
        {"filled circle with no pen is only filled",
         [](RecordingGraphics& g) {
             g.DrawShape(1, RECT{0, 0, 200, 100}, Pen(0), 0xFF, 1, 0, 0);
             return g.Joined();
         },
         "Ellipse 50 0 150 100; Fill FF"},
        {"fill style 2 is not filled",
         [](RecordingGraphics& g) {
             g.DrawShape(3, RECT{0, 0, 200, 100}, Pen(1), 0xFF, 2, 0, 0);
             return g.Joined();
         },
         "Rectangle 0 0 200 100; Stroke w=1 c=0 s=0"},
        {"point marker without fill colour",
         [](RecordingGraphics& g) {
             g.DrawPointMarker(RECT{0, 0, 2048, 2048}, 3, Pen(2, 0xFF), 0xFFFFFFFF);
             return g.Joined();
         },
         "Ellipse 0 0 2048 2048; Stroke w=2 c=FF s=0"},
        {"pie",
         [](RecordingGraphics& g) {
             g.DrawCirclePie(100, 100, 50, 0, 90, true, true);
             return g.Joined();
         },
         "MoveTo 100 100; Arc 100 100 50 0 90 connect; ClosePath; StrokeFill FFFFFF w=1 c=0 s=0"},
        {"centred square path",
         [](RecordingGraphics& g) {
             g.AddCenteredSquarePath(RECT{0, 0, 300, 100});
             return g.Joined();
         },
         "Rectangle 100 0 200 100"},
    };
    for (const auto& c : cases) {
        RecordingGraphics g;
        EXPECT_EQ(c.draw(g), c.want) << c.name;
    }
}

TEST(Figures, SystemImages) {
    RecordingGraphics g;
    // -3 in a 32 x 16 pixel rectangle: the 16 x 16 square centred horizontally; the first black
    // line lies below y = 3/16 of the side.
    g.DrawSystemImage(-3, RECT{0, 0, 32 * P, 16 * P}, false);
    ASSERT_GE(g.log.size(), 6u);
    EXPECT_EQ(g.log[0], "MoveTo 2816 896");
    EXPECT_EQ(g.log[1], "LineTo 5376 896");
    EXPECT_EQ(g.log[2], "Stroke w=1 c=0 s=0");
    // The check strokes follow the black lines, in a pen of 1.5 sixteenths.
    EXPECT_EQ(g.log[6], "MoveTo 3328 2048");
    EXPECT_EQ(g.log[10], "Stroke w=1.5 c=0 s=0");

    // -15 is no image: the pen is set, nothing is drawn.
    g.Clear();
    g.DrawSystemImage(-15, RECT{0, 0, 32 * P, 32 * P}, true);
    EXPECT_TRUE(g.log.empty());
    EXPECT_DOUBLE_EQ(g.state().pen.Width, 2 * 1.32);
}

TEST(Figures, SmoothCurveThroughCollinearPoints) {
    RecordingGraphics g;
    g.DrawSmoothCurve({{0, 0}, {1000, 0}, {2000, 0}}, Pen(1));
    // The control points at the middle point lie 0.2 of the neighbours' distance away.
    EXPECT_EQ(g.Joined(),
              "MoveTo 0 0; CurveTo 400 0 600 0 1000 0; CurveTo 1400 0 1600 0 2000 0; "
              "Stroke w=1 c=0 s=0");
    g.Clear();
    g.DrawSmoothCurve({{0, 0}}, Pen(1));
    EXPECT_TRUE(g.log.empty());
}

TEST(Figures, PicturePlacement) {
    struct Case {
        const char* name;
        int w, h, alignment, sizeMode, backStyle;
        RECT r;
        std::string want;
    } cases[] = {
        {"zoom: 100 x 50 into 50 x 50, centred, background painted", 100, 50, 3, 3, 1,
         RECT{0, 0, 50 * P, 50 * P},
         "Rectangle 0 0 12800 12800; Fill 123456; Object 0 3200 12800 9600"},
        {"full view of a small image keeps its size", 10, 10, 1, 4, 0, RECT{0, 0, 50 * P, 50 * P},
         "Object 0 0 2560 2560"},
        {"clip of a larger image is clipped", 100, 100, 5, 1, 0, RECT{0, 0, 50 * P, 50 * P},
         "SetClip 0 0 12800 12800; Object -12800 -12800 12800 12800; ResetClip"},
        {"tile larger than the rectangle: one clipped tile", 100, 100, 3, 5, 0,
         RECT{0, 0, 50 * P, 50 * P}, "SetClip 0 0 12800 12800; Object 0 0 25600 25600; ResetClip"},
        {"tiles column by column", 20, 30, 3, 5, 0, RECT{0, 0, 30 * P, 40 * P},
         "SetClip 0 0 7680 10240; Object 0 0 5120 7680; Object 0 7680 5120 15360; "
         "Object 5120 0 10240 7680; Object 5120 7680 10240 15360; ResetClip"},
    };
    for (const auto& c : cases) {
        RecordingGraphics g;
        FakeObject object(c.w, c.h);
        g.DrawDrawingObject(object, c.alignment, c.sizeMode, c.r, 0x123456, c.backStyle, 0, 0);
        EXPECT_EQ(g.Joined(), c.want) << c.name;
    }

    // A system icon placed with Zoom in 64 x 32 pixels is drawn in a 32 x 32 box.
    RecordingGraphics g;
    g.DrawSystemIcon(-20, 3, 3, RECT{0, 0, 64 * P, 32 * P}, 0, 0, 0, false);
    ASSERT_FALSE(g.log.empty());
    EXPECT_EQ(g.log[0], "Rectangle 4096 0 12288 8192");

    // No picture: only the background, and only for backStyle 1.
    g.Clear();
    g.DrawPicture(nullptr, 3, 3, RECT{0, 0, P, P}, 0xFF, 1, 0, 0);
    g.DrawPicture(nullptr, 3, 3, RECT{0, 0, P, P}, 0xFF, 0, 0, 0);
    EXPECT_EQ(g.Joined(), "Rectangle 0 0 256 256; Fill FF");
}

TEST(Canvas, GlyphPlacements) {
    CtlGlyphRun run;
    run.glyphs = {{0, 0, 10, 5, 0, 0}, {10, 1, 0, 6, 1, 1}, {10, 0, 8, 7, 2, 0}};
    run.AppendSentinel(18, 3);
    struct Case {
        GlyphPlacement placement;
        std::vector<std::pair<double, double>> want;
    } cases[] = {
        {GlyphPlacement::L2R, {{100, 200}, {110, 201}, {112, 200}}},
        {GlyphPlacement::R2L, {{150, 200}, {140, 201}, {138, 200}}},
        // H = 20: not a continuation centres across the line; a continuation goes up by the
        // advance of the entry before it.
        {GlyphPlacement::HCentered, {{100, 195}, {100, 185}, {112, 194}}},
        // W = 20 x 0.5.
        {GlyphPlacement::VCentered, {{100, 200}, {110, 200}, {101, 212}}},
        {GlyphPlacement::D2U, {{100, 250}, {100, 240}, {100, 238}}},
        {GlyphPlacement::U2D, {{100, 200}, {101, 210}, {100, 212}}},
    };
    for (const auto& c : cases) {
        std::vector<PlacedGlyph> out;
        PlaceGlyphRun(c.placement, 100, 200, run, 2, 50, 20, 0.5, out);
        ASSERT_EQ(out.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(out[i].x, c.want[i].first) << int(c.placement) << " glyph " << i;
            EXPECT_DOUBLE_EQ(out[i].y, c.want[i].second) << int(c.placement) << " glyph " << i;
        }
    }
    // R2L with the run's width as extent puts the first glyph at the right end.
    std::vector<PlacedGlyph> out;
    PlaceGlyphRun(GlyphPlacement::R2L, 0, 0, run, 0, run.GetWidth(), 20, 1, out);
    EXPECT_DOUBLE_EQ(out[0].x, 18);
    EXPECT_EQ(run.GetGapCount(), 2);
}

TEST(Canvas, RotatedTextAnchor) {
    struct Case {
        double angle;
        double x, y;
        bool turned;
    } cases[] = {
        {90, 100 - 10, 50, true},  // (R - H, B)
        {45, 0, 50 - 10 * 0.70710678118654757, false},
        {46, 0, 50 - 10 * 0.69465837045899725, true},
        {-90, 0 + 10, 0, true},  // 270: (L - sin a x H, T)
        {180, 100, 0 + 10, false},
    };
    for (const auto& c : cases) {
        RotatedTextAnchor a = ComputeRotatedTextAnchor(c.angle, 0, 0, 100, 50, 10);
        EXPECT_NEAR(a.x, c.x, 1e-9) << c.angle;
        EXPECT_NEAR(a.y, c.y, 1e-9) << c.angle;
        EXPECT_EQ(a.turned, c.turned) << c.angle;
    }
    EXPECT_EQ(ComputeRotatedTextAnchor(360, 0, 0, 1, 1, 1).angle, 0);
    EXPECT_EQ(ComputeRotatedTextAnchor(-360, 0, 0, 1, 1, 1).angle, 0);
    EXPECT_EQ(ComputeRotatedTextAnchor(-1e-20, 0, 0, 1, 1, 1).angle, 0);
    // Angles too large to change by 360 (a recorded page may hold any number) end at once.
    for (double huge : {1e300, -1e300}) {
        const double a = ComputeRotatedTextAnchor(huge, 0, 0, 1, 1, 1).angle;
        EXPECT_GE(a, 0) << huge;
        EXPECT_LT(a, 360) << huge;
    }
}

}  // namespace graphics_base_test
