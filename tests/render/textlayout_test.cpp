// Text layout: the layout choice and colour markup, paragraphs, line breaking judged by hb-shape
// widths (Latin, long words, hanging spaces, CJK punctuation, mixed scripts, right-to-left runs),
// the eight orientations on a recording text surface (angles, stacking, clipping, decorations,
// missing-character boxes), fitting and shrink-to-fit on private copies, broken format values,
// and several threads laying out with the default font pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/values/enums.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"
#include "render/text/glyphgraphics.h"
#include "render/text/layout.h"
#include "render/text/paragraph.h"
#include "render/text/shaper.h"
#include "support/referencepage.h"

using namespace vexil;
using marvane::CmvFont;

namespace {

CmvFont* FontOf(const char16_t* face, double size, bool underline = false) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = face;
    data.size = size;
    data.underline = underline;
    CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(font->GetFontFace()->GetName(), face) << "the tests need this installed font";
    return font;
}

std::string FontPath(CmvFont* font) {
    FT_Face f = font->GetFontFace()->ftFace();
    (void)f;
    return font->GetFontFace()->GetName() == u"DejaVu Sans"
               ? "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
               : "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
}

// Width in pixels that hb-shape gives the UTF-16 text (no surrogates) in the font.
double HbWidth(CmvFont* font, const std::u16string& text) {
    std::ostringstream cmd;
    cmd << "hb-shape --font-size=8192 --no-glyph-names --face-index=0 '" << FontPath(font)
        << "' -u ";
    for (size_t i = 0; i < text.size(); ++i)
        cmd << (i ? "," : "") << std::hex << static_cast<uint32_t>(text[i]) << std::dec;
    FILE* pipe = popen(cmd.str().c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    long sum = 0;
    for (size_t p = out.find('+'); p != std::string::npos; p = out.find('+', p + 1))
        sum += std::stol(out.substr(p + 1));
    return font->size * 4.0 / 3.0 * sum / 8192.0;
}

std::vector<std::u16string> LinesOf(TextBlockLayout& layout, double width) {
    layout.Relayout(width, 0);
    std::vector<std::u16string> out;
    for (int i = 0; i < layout.layout()->GetLineCount(); ++i)
        out.push_back(layout.GetLinesText(i, i + 1));
    return out;
}

std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

// ---- Layout choice, markup, paragraphs -------------------------------------------------------

TEST(TextBlockLayout, ChoosesTheLayoutClassAndStripsColourMarkup) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    struct Case {
        std::u16string text;
        bool wrap;
        int orientation;
        int kind;
        std::u16string laidOut;
        int32_t colour;
    } cases[] = {
        {u"", true, 0, kLayoutSimple, u"", -1},
        {u"a", true, 0, kLayoutSimple, u"a", -1},
        {u"a", false, 38, kLayoutComplex, u"a", -1},
        {u"ab", false, 0, kLayoutSimple, u"ab", -1},
        {u"ab", true, 0, kLayoutComplex, u"ab", -1},
        {u"a\nb", false, 0, kLayoutMulti, u"a\nb", -1},
        // A code point no installed face has forces the wrapping layout.
        {u"a\U0010FFFD", false, 0, kLayoutComplex, u"a\U0010FFFD", -1},
        {u"[_color#=rgb(255,0,0)]Total", false, 0, kLayoutSimple, u"Total", 0x0000FF},
        {u"[_color#=rgb(255,0,0)Total", false, 0, kLayoutSimple, u"[_color#=rgb(255,0,0)Total",
         -1},
        {u"[_color#=rgb(256,0,0)]Total", false, 0, kLayoutSimple, u"[_color#=rgb(256,0,0)]Total",
         -1},
        {u"[_color#=red]Total", false, 0, kLayoutSimple, u"[_color#=red]Total", -1},
        {u"x[_color#=rgb(1,2,3)]T", false, 0, kLayoutSimple, u"x[_color#=rgb(1,2,3)]T", -1},
        {u"[_color#=rgb(1,2,3)]", false, 0, kLayoutSimple, u"", 0x030201},
        {u"[_color#=rgb(1,2,3)]", true, 0, kLayoutComplex, u"", 0x030201},
    };
    for (const Case& c : cases) {
        CVXTextFormat format;
        format.SetWordWrap(c.wrap);
        format.SetTextOrientation(c.orientation);
        TextBlockLayout layout(c.text.data(), static_cast<int>(c.text.size()), &format, font);
        EXPECT_EQ(layout.layout()->GetKind(), c.kind) << Narrow(c.text);
        EXPECT_EQ(layout.text(), c.laidOut) << Narrow(c.text);
        EXPECT_EQ(layout.markupColor(), c.colour) << Narrow(c.text);
        // A layout that takes the text lays out the same and leaves the source empty.
        CtlText source(c.text.data(), c.text.size());
        TextBlockLayout taking(source, &format, font);
        EXPECT_TRUE(source.empty()) << Narrow(c.text);
        EXPECT_EQ(taking.layout()->GetKind(), c.kind) << Narrow(c.text);
        EXPECT_EQ(taking.text(), c.laidOut) << Narrow(c.text);
        EXPECT_EQ(taking.markupColor(), c.colour) << Narrow(c.text);
    }
    // One that throws gives the text back.
    CtlText kept = u"[_color#=rgb(1,2,3)]Total";
    EXPECT_THROW(TextBlockLayout(kept, nullptr, nullptr), marvane::CmvException);
    EXPECT_EQ(std::u16string_view(kept), u"[_color#=rgb(1,2,3)]Total");
    // The markup's paragraph ranges cover the five letters only.
    const std::u16string t = u"[_color#=rgb(255,0,0)]Total";
    TextBlockLayout marked(t.data(), static_cast<int>(t.size()), nullptr, font);
    ASSERT_EQ(marked.ranges().size(), 1u);
    EXPECT_EQ(marked.ranges()[0].start, 0);
    EXPECT_EQ(marked.ranges()[0].end, 5);
    EXPECT_EQ(marked.layout()->GetLineCount(), 1);
}

TEST(TextBlockLayout, ParagraphsOrientationsAndBadText) {
    struct Split {
        std::u16string text;
        std::vector<std::pair<int, int>> ranges;
    } splits[] = {
        {u"a\r\nb", {{0, 1}, {3, 4}}},
        {u"a\n", {{0, 1}, {2, 2}}},
        {u"a\rb\u2028c", {{0, 1}, {2, 3}, {4, 5}}},
        {u"", {}},
    };
    for (const Split& s : splits) {
        ParaRanges out;
        TextBlockLayout::SplitParagraphs(s.text.data(), static_cast<int>(s.text.size()), out);
        ASSERT_EQ(out.size(), s.ranges.size()) << Narrow(s.text);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].start, s.ranges[i].first);
            EXPECT_EQ(out[i].end, s.ranges[i].second);
        }
    }
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    CVXTextFormat format;
    format.SetTextOrientation(3);  // no such orientation: drawn inverted
    TextBlockLayout inverted(u"ab", 2, &format, font);
    EXPECT_EQ(inverted.orientation(), 58);
    // Half a surrogate pair is laid out as U+FFFD, in the text it was made with and in a new
    // one, high half or low half: the same text and width as the text written with U+FFFD.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    TextBlockLayout broken(lone, 3, nullptr, font);
    TextBlockLayout replaced(u"a\uFFFDb", 3, nullptr, font);
    EXPECT_EQ(broken.text(), u"a\uFFFDb");
    EXPECT_GT(broken.Measure(-1).width, TextBlockLayout(u"ab", 2, nullptr, font).Measure(-1).width);
    EXPECT_EQ(broken.Measure(-1).width, replaced.Measure(-1).width);
    const char16_t lowFirst[] = {0xDC00, u'a', 0xD800};
    TextBlockLayout kept(u"ab\ncd ef", 8, nullptr, font);
    kept.ResetText(lowFirst, 3);
    EXPECT_EQ(kept.text(), u"\uFFFDa\uFFFD");
    // Characters the bidirectional algorithm takes for paragraph ends (U+001C to U+001E, U+0085)
    // stay inside their line beside text that needs it (ideographs, Hebrew); ICU refused to
    // lay out a line across them.
    const std::u16string separated[] = {u"\x1C\x5353", u"a\x85\x05E9b", u"\x4E2D\x1D\x6587\x1E"};
    for (const std::u16string& text : separated) {
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), nullptr, font);
        EXPECT_GT(layout.Measure(-1).width, 0) << Narrow(text);
        EXPECT_EQ(layout.GetLinesText(0, 1), text) << Narrow(text);
    }
    // Out-of-range width ratios are refused but still reset the layout.
    TextBlockLayout ratio(u"ab", 2, &format, font);
    ratio.SetFontWidthRatio(0);
    ratio.SetFontWidthRatio(11);
    EXPECT_EQ(format.FontWidthRatio, 1.0);
}

TEST(TextBlockLayout, BrokenFormatValuesMeasureAndDrawNothing) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double ratio : {0.0, -1.0, nan}) {
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetFontWidthRatio(ratio);
        TextBlockLayout layout(u"aaa bbb ccc", 11, &format, font);
        const TextExtent e = layout.Measure(40);
        EXPECT_EQ(e.width, 0);
        EXPECT_EQ(e.height, 0);
        EXPECT_EQ(layout.FitLength(40, 100), 0);
        double size = 0, r = 0;
        EXPECT_EQ(layout.ShrinkToFit(10, 10, size, r), 0);
    }
    // Each length of the format undefined or infinite on its own, the others sane.
    void (CVXTextFormat::*const lengths[])(double) = {
        &CVXTextFormat::SetCharacterSpacing, &CVXTextFormat::SetLineSpacing,
        &CVXTextFormat::SetParagraphSpacing, &CVXTextFormat::SetFirstCharIndent,
        &CVXTextFormat::SetTextAngle};
    const double inf = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < std::size(lengths); ++i) {
        for (double broken : {nan, inf, -inf, 1.5}) {
            CVXTextFormat format;
            format.SetWordWrap(true);
            (format.*lengths[i])(broken);
            TextBlockLayout layout(u"aaa bbb ccc", 11, &format, font);
            const TextExtent e = layout.Measure(40);
            if (broken == 1.5) {
                EXPECT_GT(e.width, 0) << "length " << i;
            } else {
                EXPECT_EQ(e.width, 0) << "length " << i << " = " << broken;
                EXPECT_EQ(e.height, 0) << "length " << i << " = " << broken;
            }
        }
    }
    // A line spacing that cancels the line height gives no lines instead of dividing by zero.
    CVXTextFormat format;
    format.SetWordWrap(true);
    format.SetLineSpacing(-font->GetLineHeight());
    std::vector<TextBlockLayout::LinePiece> pieces;
    TextBlockLayout::WrapTextIntoLines(u"aaa bbb", 7, &format, font, 20, 100, pieces);
    EXPECT_TRUE(pieces.empty());
}

TEST(TextBlockLayout, WrapTextIntoLinesGroupsTheLinesThatFitAHeight) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const std::u16string text = u"aaa bbb ccc";
    const double width = (HbWidth(font, u"aaa") + HbWidth(font, u"aaa bbb")) / 2;
    CVXTextFormat format;
    format.SetWordWrap(true);
    const double lh = font->GetLineHeight();
    std::vector<TextBlockLayout::LinePiece> pieces;
    TextBlockLayout::WrapTextIntoLines(text.data(), 11, &format, font, width, 2 * lh + 1, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(std::u16string(pieces[0].text, pieces[0].length), u"aaa bbb ");
    EXPECT_EQ(std::u16string(pieces[1].text, pieces[1].length), u"ccc");
    // Without word wrap every line is its own entry.
    format.SetWordWrap(false);
    pieces.clear();
    TextBlockLayout::WrapTextIntoLines(text.data(), 11, &format, font, width, 2 * lh + 1, pieces);
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_FALSE(format.GetWordWrap());
}

// ---- Line breaking ----------------------------------------------------------------------------

TEST(LineBreaking, BreaksJudgedByHbShapeWidths) {
    CmvFont* latin = FontOf(u"DejaVu Sans", 12);
    CmvFont* cjk = FontOf(u"WenQuanYi Zen Hei", 12);
    struct Case {
        CmvFont* font;
        std::u16string text;
        std::u16string fits, overflows;  // the width lies between their hb-shape widths
        std::vector<std::u16string> lines;
    } cases[] = {
        {latin, u"The quick brown fox jumps", u"The quick brown", u"The quick brown fox",
         {u"The quick brown ", u"fox jumps"}},
        // A word longer than the width breaks between clusters.
        {latin, u"Supercalifragilistic", u"Supercal", u"Supercali", {}},
        // Spaces hang past the width; the next line starts after them.
        {latin, u"aaa    bbb", u"aaa", u"aaa b", {u"aaa    ", u"bbb"}},
        // "，" never starts a line: the ideograph before it moves down with it.
        {cjk, u"中文报表，合计。总数", u"中文报表", u"中文报表，", {u"中文报", u"表，合", u"计。总数"}},
        {cjk, u"Total 合计 amount 数量", u"Total 合计 ", u"Total 合计 amount", {}},
    };
    for (const Case& c : cases) {
        const double width = (HbWidth(c.font, c.fits) + HbWidth(c.font, c.overflows)) / 2;
        CVXTextFormat format;
        format.SetWordWrap(true);
        TextBlockLayout layout(c.text.data(), static_cast<int>(c.text.size()), &format, c.font);
        const auto lines = LinesOf(layout, width);
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines) << Narrow(c.text);
        }
        std::u16string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            joined += lines[i];
            // Every visible line fits the width (spaces at its end hang).
            std::u16string visible = lines[i];
            while (!visible.empty() && visible.back() == u' ') visible.pop_back();
            if (visible.size() > 1) {
                EXPECT_LE(HbWidth(c.font, visible), width + 0.5);
            }
            EXPECT_NE(visible.substr(0, 1), u"，");
            EXPECT_NE(visible.substr(0, 1), u"。");
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_GE(lines.size(), 2u) << Narrow(c.text);
    }
    // A width below one glyph still puts one glyph on each line; the paragraph starts with an
    // empty line because its first glyph is wider than the first line.
    CVXTextFormat format;
    format.SetWordWrap(true);
    TextBlockLayout narrow(u"abc", 3, &format, latin);
    EXPECT_EQ(LinesOf(narrow, 1), (std::vector<std::u16string>{u"", u"a", u"b", u"c"}));
    // Without word wrap each paragraph stays one line, also with a fallback character.
    format.SetWordWrap(false);
    const std::u16string two = u"aaa bbb \U0010FFFD ccc\nddd";
    TextBlockLayout unwrapped(two.data(), static_cast<int>(two.size()), &format, latin);
    EXPECT_EQ(unwrapped.layout()->GetKind(), kLayoutComplex);
    EXPECT_EQ(LinesOf(unwrapped, 10).size(), 2u);
}

// A line exactly as wide as the box keeps its last word, and so does a box a little narrower
// (a width rounded down to the engine's 1/256 pixel, or short by less than the wrap tolerance of
// a tenth of a pixel); a fifth of a pixel less moves the last word down (a single word then breaks
// between its letters). The width is the layout's own; hb-shape confirms it.
TEST(LineBreaking, TextExactlyAsWideAsTheBoxStaysOnOneLine) {
    CmvFont* latin = FontOf(u"DejaVu Sans", 12);
    CVXTextFormat format;
    format.SetWordWrap(true);
    for (const std::u16string text : {u"Quarterly", u"Total due"}) {
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, latin);
        ASSERT_EQ(LinesOf(layout, 1000).size(), 1u);
        const double exact = layout.layout()->GetLineWidth(0);
        EXPECT_NEAR(exact, HbWidth(latin, text), 0.5) << Narrow(text);
        for (const double width : {exact, std::floor(exact * 256) / 256, exact - 0.05})
            EXPECT_EQ(LinesOf(layout, width), std::vector<std::u16string>{text})
                << Narrow(text) << " in " << width << " of " << exact;
        EXPECT_EQ(LinesOf(layout, exact - 0.2).size(), 2u) << Narrow(text);
    }
}

TEST(LineBreaking, RightToLeftRunsStandInDisplayOrder) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    const std::u16string text = u"abc \u05D0\u05D1\u05D2 def";
    CVXTextFormat format;
    format.SetWordWrap(true);
    TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
    layout.Relayout(0, 0);
    auto* complex = static_cast<CtlLayoutComplex*>(layout.layout());
    ASSERT_EQ(complex->GetLineCount(), 1);
    const CtlLine& line = *complex->lines()[0];
    // Pieces of one script: "abc ", the Hebrew word, then " " and "def" (the space takes the
    // Hebrew script but the left-to-right level).
    ASSERT_EQ(line.runs.size(), 4u);
    // The second run is Hebrew, its glyphs from the last character to the first.
    const CtlLineRun& hebrew = *line.runs[1];
    ASSERT_GE(hebrew.GetGlyphCount(), 3);
    EXPECT_EQ(hebrew.glyphs[0].character, 6);
    EXPECT_EQ(hebrew.glyphs[2].character, 4);
    // Runs follow each other along the line.
    double x = 0;
    for (const auto& run : line.runs) {
        EXPECT_NEAR(run->glyphs.front().x, x, 1e-9);
        x = run->glyphs.back().x;
    }
    EXPECT_NEAR(x, HbWidth(font, u"abc ") + HbWidth(font, u"\u05D0\u05D1\u05D2") +
                       HbWidth(font, u" def"),
                0.5);
}

TEST(LineBreaking, CjkIdeographRangesAndScriptRuns) {
    for (char16_t c : {u'\u4E00', u'\u9FFF', u'\u3400', u'\u4DBF'}) EXPECT_TRUE(IsCjkIdeograph(c));
    for (char16_t c : {u'\u3000', char16_t(0xD840), u'a'}) EXPECT_FALSE(IsCjkIdeograph(c));
    struct Case {
        std::u16string text;
        std::vector<int> ends;
    } cases[] = {
        {u"abc def", {7}},
        {u"abc 中文", {4, 6}},
        // Brackets take the script of their opening partner; the space joins the Latin run.
        {u"(abc) 中文(汉)", {6, 11}},
        {u"  中a", {3, 4}},
    };
    for (const Case& c : cases) {
        ScriptRunIterator it(c.text.data(), static_cast<int>(c.text.size()));
        std::vector<int> ends;
        int s, e, sc;
        while (it.Next(s, e, sc)) ends.push_back(e);
        EXPECT_EQ(ends, c.ends) << Narrow(c.text);
    }
}

// ---- Orientations on a recording text surface ------------------------------------------------

namespace {

class TextRecorder : public ItlGraphicsBase {
public:
    void SetFont(CmvFont* font) override { log.push_back(font == last ? "Font same" : "Font"); last = font; }
    void SetTextAngle(double angle) override {
        log.push_back("Angle " + std::to_string(static_cast<int>(angle)));
        this->angle = angle;
    }
    void PrepareTextPen() override { log.push_back("Pen"); }
    COLORREF GetTextColor() override { return colour; }
    void SetTextColor(COLORREF c) override {
        colour = c;
        log.push_back("Colour " + std::to_string(c));
    }
    void TranslateF(double, double) override {}
    void RotateF(double) override {}
    void MoveTo(double x, double y) override { points.push_back({x, y}); }
    void LineTo(double x, double y) override { points.push_back({x, y}); }
    void Rectangle(double, double, double, double) override { ++rectangles; }
    void StrokePath() override { log.push_back("Stroke"); }
    void PushClipRect(const double[4]) override { log.push_back("Clip"); }
    void PopClipRect() override { log.push_back("Unclip"); }
    bool GetVisibleBox(double box[4]) override {
        std::copy(visible, visible + 4, box);
        return visible[2] > visible[0];
    }
    void ShowGlyph(const CtlGlyph&, double, double) override {}
    void ShowGlyphRun(SimpleTextRun&, double, double) override {}
    void ShowLineL2R(double x, double y, int, double) override { Run("L2R", x, y); }
    void ShowLineR2L(double x, double y, int, double, double) override { Run("R2L", x, y); }
    void ShowLineHCentered(double x, double y, int, double) override { Run("HC", x, y); }
    void ShowLineVCentered(double x, double y, int, double) override { Run("VC", x, y); }
    void ShowLineD2U(double x, double y, int, double, double) override { Run("D2U", x, y); }
    void ShowLineU2D(double x, double y, int, double) override { Run("U2D", x, y); }
    void ShowRunL2R(double x, double y, const CtlGlyphRun&, double s) override {
        Run("L2R", x, y, s);
    }
    void ShowRunR2L(double x, double y, const CtlGlyphRun&, double s, double) override {
        Run("R2L", x, y, s);
    }
    void ShowRunHCentered(double x, double y, const CtlGlyphRun&, double s) override {
        Run("HC", x, y, s);
    }
    void ShowRunVCentered(double x, double y, const CtlGlyphRun&, double s) override {
        Run("VC", x, y, s);
    }
    void ShowRunD2U(double x, double y, const CtlGlyphRun&, double s, double) override {
        Run("D2U", x, y, s);
    }
    void ShowRunU2D(double x, double y, const CtlGlyphRun&, double s) override {
        Run("U2D", x, y, s);
    }

    struct Shown {
        std::string kind;
        double x, y, spacing;
    };
    void Run(const char* kind, double x, double y, double s = 0) {
        shown.push_back({kind, x, y, s});
        log.push_back(kind);
    }
    std::vector<std::string> log;
    std::vector<Shown> shown;
    std::vector<std::pair<double, double>> points;
    int rectangles = 0;
    double visible[4] = {0, 0, 0, 0};  // none: the surface cannot tell
    double angle = 0;
    COLORREF colour = 0;
    CmvFont* last = nullptr;
};

}  // namespace

TEST(Orientations, TwoParagraphsInAllEight) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10, true);
    struct Case {
        int orientation;
        const char* placement;
        int angle;
        // Direction in which the second paragraph follows the first: 'd'own, 'u'p, 'r'ight,
        // 'l'eft.
        char stacking;
    } cases[] = {
        {0, "L2R", 0, 'd'},   {58, "R2L", 180, 'u'}, {54, "HC", 90, 'u'}, {38, "L2R", 0, 'u'},
        {22, "D2U", 90, 'r'}, {5, "VC", 0, 'r'},     {25, "U2D", 270, 'l'}, {9, "VC", 0, 'l'},
    };
    const std::u16string text = u"Ab\nCd";
    for (const Case& c : cases) {
        for (bool wrap : {false, true}) {
            CVXTextFormat format;
            format.SetWordWrap(wrap);
            format.SetTextOrientation(c.orientation);
            format.SetTextAlign(17);
            TextBlockLayout layout(text.data(), 5, &format, font);
            TextRecorder g;
            g.last = font;
            const double rect[4] = {0, 0, 400, 400};
            layout.Draw(g, rect, 0);
            SCOPED_TRACE(std::to_string(c.orientation) + (wrap ? " wrapped" : " multi"));
            ASSERT_EQ(g.shown.size(), 2u);
            EXPECT_EQ(g.shown[0].kind, c.placement);
            EXPECT_EQ(g.shown[1].kind, c.placement);
            // The text angle was set when not 0 and is 0 afterwards.
            EXPECT_EQ(g.angle, 0);
            if (c.angle != 0) {
                EXPECT_EQ(g.log.front(), "Angle " + std::to_string(c.angle));
            }
            const double dx = g.shown[1].x - g.shown[0].x, dy = g.shown[1].y - g.shown[0].y;
            // Unwrapped U2DR2L0 packs columns from the left edge with the last paragraph.
            const char stacking = (c.orientation == 9 && !wrap) ? 'r' : c.stacking;
            switch (stacking) {
                case 'd': EXPECT_GT(dy, 0); break;
                case 'u': EXPECT_LT(dy, 0); break;
                case 'r': EXPECT_GT(dx, 0); break;
                case 'l': EXPECT_LT(dx, 0); break;
            }
            // One underline per line, stroked with the text pen.
            EXPECT_EQ(g.points.size(), 4u);
        }
    }
}

TEST(Orientations, ClippedSecondLineEndsTheDrawing) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    CVXTextFormat format;
    format.SetWordWrap(true);
    format.SetTextAlign(17);
    const std::u16string text = u"aaa bbb ccc";
    TextBlockLayout layout(text.data(), 11, &format, font);
    const double width = (HbWidth(font, u"aaa") + HbWidth(font, u"aaa bbb")) / 2;
    TextRecorder g;
    g.last = font;
    const double rect[4] = {0, 0, width, font->GetLineHeight() + 1};
    layout.Draw(g, rect, 0);
    EXPECT_EQ(g.log, (std::vector<std::string>{"L2R", "Clip", "L2R", "Unclip"}));
}

TEST(Orientations, DrawsOnlyTheLinesTheSurfaceShows) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"line " + marvane::Utf8ToUtf16(std::to_string(i)) + u"\n";
    for (int orientation : {0, 22}) {
        SCOPED_TRACE(orientation);
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetTextAlign(17);
        format.SetTextOrientation(orientation);
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        const double rect[4] = {0, 0, 1e6, 1e6};
        TextRecorder whole, part;
        layout.Draw(whole, rect, 0);
        ASSERT_EQ(whole.shown.size(), 2000u);
        // A page's worth of a text that runs far above and below it.
        const double page[4] = {0, 5000, 600, 5800};
        std::copy(page, page + 4, part.visible);
        layout.Draw(part, rect, 0);
        if (orientation != 0) {
            EXPECT_EQ(part.shown.size(), 2000u) << "columns are all drawn";
            continue;
        }
        // Lines drawn where the whole text puts them: every line on the page, none far from it.
        ASSERT_FALSE(part.shown.empty());
        size_t at = 0;
        while (at < whole.shown.size() && whole.shown[at].y != part.shown[0].y) ++at;
        ASSERT_LE(at + part.shown.size(), whole.shown.size());
        for (size_t i = 0; i < part.shown.size(); ++i) {
            EXPECT_EQ(part.shown[i].x, whole.shown[at + i].x);
            EXPECT_EQ(part.shown[i].y, whole.shown[at + i].y);
        }
        const double lh = font->GetLineHeight();
        size_t onPage = 0, far = 0;
        for (const auto& line : whole.shown) {
            onPage += line.y >= page[1] && line.y <= page[3];
            far += line.y < page[1] - 3 * lh || line.y > page[3] + 3 * lh;
        }
        EXPECT_GT(onPage, 20u);
        EXPECT_GE(part.shown.size(), onPage);
        EXPECT_LE(part.shown.size(), whole.shown.size() - far);
    }
}

TEST(Orientations, JustifiesWrappedLinesLongerThan150) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    // Lines that do not end their paragraph are spread to the box only when longer than 150.
    for (const char16_t* word : {u"ab", u"abcdefghijklmnopqrstuvwxyzabcdefghij"}) {
        const std::u16string text = std::u16string(word) + u" " + word + u" " + word;
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetTextAlign(17);
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        const double one = HbWidth(font, word);
        const double width = one * 1.5;
        TextRecorder g;
        const double rect[4] = {0, 0, width, 400};
        layout.Draw(g, rect, 0);
        ASSERT_EQ(g.shown.size(), 3u);
        if (one > 150)
            EXPECT_GT(g.shown[0].spacing, 0);
        else
            EXPECT_EQ(g.shown[0].spacing, 0);
        EXPECT_EQ(g.shown[2].spacing, 0);  // the last line ends its paragraph
    }
}

TEST(Orientations, MissingCharacterBoxesAndIdeographRuns) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const std::u16string text = u"a\U0010FFFD\U0010FFFDb";
    for (bool on : {true, false}) {
        SetMissingCharBox(on);
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), nullptr, font);
        TextRecorder g;
        const double rect[4] = {0, 0, 400, 40};
        layout.Draw(g, rect, 0);
        EXPECT_EQ(g.rectangles, on ? 2 : 0);
    }
    SetMissingCharBox(true);
    // L2RD2U0: Latin at angle 0, the ideograph run at 90, and 0 again afterwards.
    CmvFont* cjk = FontOf(u"WenQuanYi Zen Hei", 10);
    CVXTextFormat format;
    format.SetTextOrientation(38);
    TextBlockLayout mixed(u"AB中文", 4, &format, cjk);
    TextRecorder g;
    const double rect[4] = {0, 0, 400, 400};
    mixed.Draw(g, rect, 0);
    EXPECT_EQ(g.log, (std::vector<std::string>{"L2R", "Angle 90", "HC", "Angle 0"}));
}

// A line whose characters fall back to another face (CJK in a DejaVu box) is drawn in runs of
// two fonts; all of them stand on the line's one baseline, in every orientation.
TEST(Orientations, FallbackRunsShareTheLinesBaseline) {
    CmvFont* font = FontOf(u"DejaVu Sans", 14);
    const std::u16string text = u"Orders 客户订单 total";
    const struct {
        int orientation;
        bool horizontal;  // the baseline is a y (else an x)
    } cases[] = {{0, true},  {58, true},  {54, true}, {22, false},
                 {5, false}, {25, false}, {9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        for (bool wrap : {false, true}) {
            CVXTextFormat format;
            format.SetWordWrap(wrap);
            format.SetTextOrientation(c.orientation);
            format.SetTextAlign(17);
            TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
            TextRecorder g;
            g.last = font;
            const double rect[4] = {0, 0, 800, 800};
            layout.Draw(g, rect, 0);
            ASSERT_GE(g.shown.size(), 3u) << "Latin, CJK, Latin";
            for (const auto& run : g.shown) {
                EXPECT_DOUBLE_EQ(c.horizontal ? run.y : run.x,
                                 c.horizontal ? g.shown[0].y : g.shown[0].x);
            }
        }
    }
}

// Where each line lands: the corner the first line starts from and the step to the second, for
// one two-paragraph text in every orientation, unwrapped (one row per paragraph) and wrapped
// (one line per paragraph). Expected positions follow the rules of the line boxes: the ascent A
// below a line's top, the unscaled ascent A0 above an inverted line's bottom, the gap G above a
// plain L2RD2U0 line's bottom, and stacking by the line height (cell for stacked characters).
TEST(Orientations, TwoParagraphsLandAtTheirCorners) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10, true);
    const double lh = font->GetLineHeight();
    const double A = marvane::LineHeightScale(FaceAscent0(*font));
    const double A0 = FaceAscent0(*font);
    const double G = marvane::LineGapScale(A);
    const double L = 10, T = 20, R = 410, B = 420;
    const std::u16string text = u"Ab\nCd";
    struct Case {
        int orientation;
        bool wrap;
        // First shown run and the second one, as functions of the line step d (lh, or the
        // wrapped line's own height in orientations 0, 22, 25 and 58).
        double x0, y0, x1, y1;
        // Underline of the first line: its start, relative to the first run's origin.
        double ux, uy;
    };
    const double d = lh;  // one row pitch (no line or paragraph spacing)
    const Case cases[] = {
        {0, false, L, T + A, L, T + d + A, 0, G},
        {58, false, L, T + lh + lh - A0, L, T + lh - A0, 0, -G},
        {54, false, L + A, T + 2 * lh, L + A, T + lh, -A, 0},
        {22, false, L + A, T, L + d + A, T, G, 0},
        {5, false, L, T + A, L + d, T + A, 0, -A},
        // Columns are packed from the left edge with the last paragraph.
        {9, false, L, T + A, L + d, T + A, 0, -A},
        {25, false, R - A, T, R - d - A, T, -G, 0},
        {0, true, L, T + A, L, T + d + A, 0, G},
        // The wrapped inverted line hangs its underline from the line's scaled ascent.
        {58, true, L, T + 2 * d - A0, L, T + d - A0, 0, A0 - A - G},
        {54, true, L + A, T + 2 * lh, L + A, T + lh, -A, 0},
        {38, true, L, T + 2 * lh - G, L, T + lh - G, 0, G},
        {22, true, L + A, T, L + d + A, T, G, 0},
        {5, true, L, T + A, L + lh, T + A, 0, -A},
        // Wrapped, the first line takes the right-hand column.
        {9, true, R - lh, T + A, R - 2 * lh, T + A, 0, -A},
        {25, true, R - A, T, R - d - A, T, -G, 0},
    };
    for (const Case& c : cases) {
        CVXTextFormat format;
        format.SetWordWrap(c.wrap);
        format.SetTextOrientation(c.orientation);
        format.SetTextAlign(17);
        TextBlockLayout layout(text.data(), 5, &format, font);
        TextRecorder g;
        g.last = font;
        const double rect[4] = {L, T, R, B};
        layout.Draw(g, rect, 0);
        SCOPED_TRACE(std::to_string(c.orientation) + (c.wrap ? " wrapped" : " rows"));
        EXPECT_EQ(layout.layout()->GetKind(), c.wrap ? 2 : 1);
        if (c.wrap) {
            // The wrapped lines of one font are as high as the font's lines.
            ASSERT_NEAR(layout.layout()->GetLineHeight(0), lh, 1e-9);
        }
        ASSERT_EQ(g.shown.size(), 2u);
        EXPECT_NEAR(g.shown[0].x, c.x0, 1e-9);
        EXPECT_NEAR(g.shown[0].y, c.y0, 1e-9);
        EXPECT_NEAR(g.shown[1].x, c.x1, 1e-9);
        EXPECT_NEAR(g.shown[1].y, c.y1, 1e-9);
        ASSERT_EQ(g.points.size(), 4u);
        EXPECT_NEAR(g.points[0].first, c.x0 + c.ux, 1e-9);
        EXPECT_NEAR(g.points[0].second, c.y0 + c.uy, 1e-9);
    }
}

// A wrapped line that does not end its paragraph is spread to the box only when it is longer
// than 150: exactly 150 keeps the character spacing, 150.5 is spread. A vertical orientation
// spreads such a line whatever its length.
TEST(Orientations, JustifiesAt150Point5ButNot150) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const std::u16string text = u"WWWWWWWW WWWWWWWW";
    const int n = static_cast<int>(text.size());
    // Character spacing that makes the first line exactly `target` wide.
    auto spacingFor = [&](double target, int orientation) {
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetTextOrientation(orientation);
        TextBlockLayout layout(text.data(), n, &format, font);
        layout.Relayout(200, 0);
        const int gaps = static_cast<CtlLayoutComplex*>(layout.layout())->lines()[0]->GetGapCount();
        const double span = layout.layout()->GetLineWidth(0);
        return (target - span) / (gaps - 1);
    };
    struct Case {
        int orientation;
        double width;  // of the first line
        bool spread;
    } cases[] = {{0, 150, false}, {0, 150.5, true}, {5, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " " + std::to_string(c.width));
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetTextOrientation(c.orientation);
        format.SetTextAlign(17);
        format.SetCharacterSpacing(c.width > 0 ? spacingFor(c.width, c.orientation) : 0);
        TextBlockLayout layout(text.data(), n, &format, font);
        layout.Relayout(200, 0);
        ASSERT_EQ(layout.layout()->GetLineCount(), 2);
        double W = layout.layout()->GetLineWidth(0);
        // Nudge the spacing by single steps until the line is exactly as wide as asked.
        for (int k = 0; k < 8 && c.width > 0 && W != c.width; ++k) {
            format.SetCharacterSpacing(
                std::nextafter(format.CharacterSpacing, W < c.width ? 1e9 : -1e9));
            layout.ResetText(text.data(), n);
            layout.Relayout(200, 0);
            W = layout.layout()->GetLineWidth(0);
        }
        if (c.width > 0) {
            ASSERT_EQ(layout.layout()->GetLineWidth(0), c.width);
        }
        const int gaps = static_cast<CtlLayoutComplex*>(layout.layout())->lines()[0]->GetGapCount();
        const double lineWidth = layout.layout()->GetLineWidth(0);
        TextRecorder g;
        const double rect[4] = {0, 0, 200, 200};
        layout.Draw(g, rect, 0);
        ASSERT_EQ(g.shown.size(), 2u);
        if (c.spread)
            EXPECT_NEAR(g.shown[0].spacing, (200 - lineWidth) / (gaps - 1), 1e-9);
        else
            EXPECT_EQ(g.shown[0].spacing, format.CharacterSpacing);
        // The last line ends its paragraph and keeps the character spacing.
        EXPECT_EQ(g.shown[1].spacing, format.CharacterSpacing);
    }
}

// ---- Fitting and shrinking --------------------------------------------------------------------

TEST(TextFit, FitLengthOfTheThreeLayouts) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const double h = font->GetLineHeight() / 1.168;
    CVXTextFormat plain;
    TextBlockLayout simple(u"abcdef", 6, &plain, font);
    EXPECT_EQ(simple.FitLength(1000, h - 0.01), 0);
    EXPECT_EQ(simple.FitLength(1000, h), 6);
    const double abc = HbWidth(font, u"abc");
    const int partial = simple.FitLength(abc + 0.01, h);
    EXPECT_GE(partial, 2);
    EXPECT_LE(partial, 3);

    TextBlockLayout multi(u"ab\ncd", 5, &plain, font);
    EXPECT_EQ(multi.FitLength(1000, font->GetLineHeight() - 2), 0);
    EXPECT_EQ(multi.FitLength(1000, font->GetLineHeight()), 2);
    EXPECT_EQ(multi.FitLength(1000, 3 * font->GetLineHeight()), 5);

    CVXTextFormat wrap;
    wrap.SetWordWrap(true);
    TextBlockLayout complex(u"aaa bbb ccc", 11, &wrap, font);
    const double width = (HbWidth(font, u"aaa") + HbWidth(font, u"aaa bbb")) / 2;
    EXPECT_EQ(complex.FitLength(width, font->GetLineHeight()), 4);
    EXPECT_EQ(complex.FitLength(width, 2 * font->GetLineHeight()), 8);
    EXPECT_EQ(complex.FitLength(width, 100 * font->GetLineHeight()), 11);
}

TEST(TextFit, FitLinesSplitsATextForPages) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    CVXTextFormat wrap;
    wrap.SetWordWrap(true);
    std::u16string text;
    for (int i = 0; i < 10; ++i) text += u"line\n";
    text.pop_back();
    TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &wrap, font);
    layout.Relayout(200, 0);
    auto* complex = static_cast<CtlLayoutComplex*>(layout.layout());
    ASSERT_EQ(complex->GetLineCount(), 10);
    const double lh = font->GetLineHeight();
    double used = 0;
    EXPECT_EQ(complex->FitLines(0, 4 * lh + 1, used), 4);
    EXPECT_EQ(used, 4 * lh + 1);
    EXPECT_EQ(complex->FitLines(0, 0.5, used), 0);
    EXPECT_EQ(complex->FitLines(8, 100 * lh, used), 10);
    // The last line counts its unscaled height and two line gaps.
    EXPECT_NEAR(used, lh + lh / 1.168 + 2 * 0.168 * 1.168 * FaceAscent0(*font), 1e-9);
}

TEST(TextFit, ShrinkNarrowsFirstAndLeavesThePooledFontAndFormatAlone) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    CVXTextFormat format;
    format.SetWordWrap(true);
    const std::u16string text = u"Quarterly revenue grew in every region";
    const double full = HbWidth(font, text);
    struct Case {
        double width, height;
        bool sizeShrinks;
    } cases[] = {
        // Fits on one line once the characters are narrower.
        {full * 0.8, font->GetLineHeight() + 1, false},
        // Needs a smaller font as well.
        {full * 0.3, font->GetLineHeight() + 1, true},
        // Nothing fits: the size ends at 1.5 points or less.
        {3, 3, true},
    };
    for (const Case& c : cases) {
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        double size = 0, ratio = 0;
        const int flags = layout.ShrinkToFit(c.width, c.height, size, ratio);
        EXPECT_NE(flags, 0);
        EXPECT_GE(ratio, GetShrinkFontMinWidthRatio());
        EXPECT_EQ((flags & 1) != 0, c.sizeShrinks) << c.width;
        if (c.width == 3) {
            EXPECT_LE(size, 1.5);
        }
        EXPECT_EQ(font->size, 12);
        EXPECT_EQ(format.FontWidthRatio, 1.0);
        EXPECT_EQ(layout.font(), font);
        EXPECT_EQ(layout.format(), &format);
    }
    // A text that fits reports 0.
    TextBlockLayout fits(u"ab", 2, &format, font);
    double size = -1, ratio = -1;
    EXPECT_EQ(fits.ShrinkToFit(500, 500, size, ratio), 0);
    EXPECT_EQ(size, -1);
}

// Shrink-to-fit of the unwrapped layouts. A two-row text that is too high shrinks its size by
// the share of the height that fits; rows too long narrow the characters; a ratio below the
// minimum turns into a smaller size. Stacked characters (U2DL2R0) narrow their cells for the
// width and shrink the size for the column's length, giving the width back to the ratio.
TEST(TextFit, ShrinkOfRowsAndOfStackedCharacters) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const double lh = font->GetLineHeight();
    const double row = HbWidth(font, u"Abcdef");
    const double min = GetShrinkFontMinWidthRatio();
    ASSERT_EQ(min, 0.5);
    CVXTextFormat stacked;
    stacked.SetTextOrientation(5);
    TextBlockLayout column(u"ABC", 3, &stacked, font);
    const double length = column.Measure(-1).height;  // the column's length
    ASSERT_GT(length, 2 * lh);
    const double narrow = 0.6 / 1.168;  // ratio of a cell squeezed to 0.6 of its width
    struct Case {
        const char16_t* text;
        int orientation;
        double width, height;
        int flags;
        double size, ratio;
    } cases[] = {
        {u"Abcdef\nAb", 0, 1000, lh, 1, 5, 1},
        {u"Abcdef\nAb", 0, row * 0.8, 1000, 2, 10, 0.8},
        {u"Abcdef\nAb", 0, row * 0.4, lh, 3, 5, 0.8},
        {u"Abcdef\nAb", 0, row * 0.1, 1000, 3, 0.1 * 10 / 0.5, 0.5},
        {u"ABC", 5, 1000, length * 0.8, 1, 8, 1},
        {u"ABC", 5, lh * 0.6, 1000, 2, 10, narrow},
        {u"ABC", 5, lh * 0.6, length * 0.8, 3, 8, narrow / 0.8},
        {u"ABC", 5, lh * 0.3, 1000, 3, (0.3 / 1.168) * 10 / 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        CVXTextFormat format;
        format.SetTextOrientation(c.orientation);
        const std::u16string text = c.text;
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        EXPECT_EQ(layout.layout()->GetKind(), c.orientation == 0 ? 1 : 0);
        double size = 0, ratio = 0;
        EXPECT_EQ(layout.ShrinkToFit(c.width, c.height, size, ratio), c.flags);
        EXPECT_NEAR(size, c.size, 1e-6);
        EXPECT_NEAR(ratio, c.ratio, 1e-6);
        EXPECT_EQ(font->size, 10);
        EXPECT_EQ(format.FontWidthRatio, 1.0);
    }
}

// ---- Threads ----------------------------------------------------------------------------------

TEST(TextLayoutThreads, FourThreadsMatchOne) {
    CmvFont* latin = FontOf(u"DejaVu Sans", 10);
    CmvFont* cjk = FontOf(u"WenQuanYi Zen Hei", 10);
    const std::u16string texts[] = {u"The quick brown fox jumps over the lazy dog",
                                    u"中文报表，合计。总数 Total", u"abc \u05D0\u05D1\u05D2 def",
                                    u"a\U0010FFFD b c d e f"};
    auto work = [&](std::vector<double>& out) {
        for (int round = 0; round < 20; ++round) {
            for (const auto& t : texts) {
                for (CmvFont* f : {latin, cjk}) {
                    CVXTextFormat format;
                    format.SetWordWrap(true);
                    TextBlockLayout layout(t.data(), static_cast<int>(t.size()), &format, f);
                    const TextExtent e = layout.Measure(60);
                    TextRecorder g;
                    const double rect[4] = {0, 0, 60, 400};
                    layout.Draw(g, rect, 0);
                    out.push_back(e.width);
                    out.push_back(e.height);
                    out.push_back(static_cast<double>(g.shown.size()));
                }
            }
        }
    };
    std::vector<double> one;
    work(one);
    std::vector<double> results[4];
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back(work, std::ref(r));
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, one);
}

// ---- Font object measuring --------------------------------------------------------------------

#include "core/engineui.h"
#include "engine/model/values/font.h"
#include "engine/model/report/report.h"

namespace {

class CapturingUi : public marvane::CvxHeadlessEngineUI {
public:
    int ShowMessage(const std::u16string& text, int, marvane::UiOwner) override {
        messages.push_back(text);
        return 1;
    }
    std::vector<std::u16string> messages;
};

}  // namespace

TEST(FontMeasuring, CalcMethodsAgreeWithHbShapeAndMeasureBrokenTextAsAReplacement) {
    vxtest::EnsureDrawingEnvironment();
    CVXReport report;
    report.Font.SetName(u"DejaVu Sans");
    report.Font.SetPoint(12);
    CmvFont* font = report.Font.GetEffectiveFont();
    const std::u16string text = u"Total amount: 1,234.50";
    const double hb = HbWidth(font, text);
    EXPECT_NEAR(report.Font.CalcTextWidth(text), hb, 1.0 / 256 + 1e-9);
    EXPECT_NEAR(report.Font.CalcTextHeight(text), font->GetLineHeight(), 1.0 / 256 + 1e-9);
    // Wrapped at half its width the text takes two lines or more.
    CVXTextFormat wrap;
    wrap.SetWordWrap(true);
    EXPECT_GE(report.Font.CalcFormatTextHeight(text, hb / 2, &wrap), 2 * font->GetLineHeight());
    EXPECT_EQ(report.Font.CalcTextOutLen(text, 1000, 100, false), static_cast<int>(text.size()));
    EXPECT_EQ(report.Font.CalcTextOutLen(text, 1000, 1, false), 0);
    // Half a surrogate pair measures as U+FFFD, without a report.
    CapturingUi ui;
    marvane::SetEngineUI(&ui);
    const std::u16string lone(1, char16_t(0xD800));
    EXPECT_GT(report.Font.CalcTextWidth(lone), 0);
    EXPECT_EQ(report.Font.CalcTextWidth(lone), report.Font.CalcTextWidth(u"\uFFFD"));
    marvane::SetEngineUI(nullptr);
    EXPECT_TRUE(ui.messages.empty());
}

// ---- Pixels -----------------------------------------------------------------------------------

#include <cairo.h>

#include "render/graphics/cairographics.h"

TEST(TextPixels, WrappedTextInEightOrientationsMatchesTheReference) {
    vxtest::EnsureDrawingEnvironment();
    CmvFont* font = FontOf(u"WenQuanYi Zen Hei", 10, true);
    constexpr int kPanel = 120;
    CvxCairoImageGraphics g(nullptr, 5 * kPanel, 2 * kPanel);
    g.FillRect(RECT{0, 0, 5 * kPanel * 256, 2 * kPanel * 256}, 0xFFFFFF);
    g.state().font = font;
    g.state().textColor = 0x000000;
    const std::u16string text = u"Report 报表 total 合计\nSum 总数";
    struct Panel {
        int orientation;
        int align;
    } panels[] = {{0, 17},  {58, 17}, {54, 17}, {38, 17},  {22, 17},
                  {5, 17},  {25, 17}, {9, 17},  {0, 0x22}, {0, 0x91}};
    for (int i = 0; i < 10; ++i) {
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetTextOrientation(panels[i].orientation);
        format.SetTextAlign(panels[i].align);
        const int x = (i % 5) * kPanel, y = (i / 5) * kPanel;
        const RECT box{(x + 10) * 256, (y + 10) * 256, (x + kPanel - 10) * 256,
                       (y + kPanel - 10) * 256};
        g.DrawBorderSides(box, 15, CVXPen());
        g.DrawFormatText(text.data(), static_cast<int>(text.size()), box, format);
    }
    ASSERT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    const std::string reference = std::string(VX_FIXTURES_DIR) + "/render/text_orientations.png";
    if (std::getenv("VX_UPDATE_REFERENCES")) {
        ASSERT_EQ(cairo_surface_write_to_png(g.surface(), reference.c_str()), CAIRO_STATUS_SUCCESS);
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << reference;
    int w1, h1, w2, h2;
    std::vector<uint32_t> want = vxtest::ReadPixels(expected, w1, h1);
    std::vector<uint32_t> got = vxtest::ReadPixels(g.surface(), w2, h2);
    cairo_surface_destroy(expected);
    int largest = 0;
    const int different = vxtest::CountDifferentPixels(want, got, 24, &largest);
    EXPECT_EQ(different, 0) << "largest channel difference " << largest;
    if (different != 0) {
        const std::string out = std::string(VX_BUILD_DIR) + "/text_orientations_actual.png";
        cairo_surface_write_to_png(g.surface(), out.c_str());
        ADD_FAILURE() << "the page drawn now: " << out;
    }
}

// ---- Box text ---------------------------------------------------------------------------------

#include "render/graphics/boxlayout.h"
#include "render/text/measure.h"

TEST(BoxText, SpanPagePrepareSplitsTenLines) {
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    CVXTextFormat wrap;
    wrap.SetWordWrap(true);
    std::u16string text;
    for (int i = 0; i < 10; ++i) text += u"line\n";
    text.pop_back();
    const double lh = font->GetLineHeight();
    const double tail = lh / 1.168 + 0.168 * 1.168 * FaceAscent0(*font);  // r + g
    // Room for k lines: (k - 1) line heights and the last line's height and gap, plus a little.
    auto room = [&](int k) { return PixelsTo256((k - 1) * lh + tail + 0.5); };
    auto prepare = [&](int32_t first, int32_t further, int key) {
        auto layout = CreateTextLayout(text.data(), static_cast<int>(text.size()), &wrap, font);
        CvxFormatTextSpanPageItem item(key, layout.release());
        const int32_t space[3] = {first + 1000, 1000, further};
        item.Prepare(200 * 256, space);
        return item.pageEnds();
    };
    EXPECT_EQ(prepare(room(4), room(5), 0), (std::vector<int>{4, 9, 10}));
    // No room on the first page: the text starts on the next one.
    EXPECT_EQ(prepare(10, room(5), 0), (std::vector<int>{0, 5, 10}));
    // A negative key asks for the first page only.
    EXPECT_EQ(prepare(room(4), room(5), -1), (std::vector<int>{4}));
    EXPECT_THROW(prepare(room(4), 10, 0), marvane::CvxException);
    try {
        prepare(room(4), 10, 0);
    } catch (const marvane::CvxException& e) {
        EXPECT_EQ(e.message(), u"The page space is too small to output cross page text.");
    }
    // An unwrapped one-line text has no page ends.
    CVXTextFormat plain;
    auto one = CreateTextLayout(u"one line", 8, &plain, font);
    CvxFormatTextSpanPageItem item(0, one.release());
    const int32_t space[3] = {1000, 0, 1000};
    item.Prepare(200 * 256, space);
    EXPECT_EQ(item.GetPageCount(), 0);
}

TEST(BoxText, TextKeptUntilLaidOutComesBackWholeAtEveryLength) {
    // A box layout keeps a short text in place and a longer one in a buffer of its own until
    // its block is made: texts about that bound, markup and empty texts give the same text,
    // emptiness and size whichever way the block is made (drawing, measuring, a reset).
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    CVXTextFormat format;
    const std::u16string mark = u"[_color#=rgb(1,2,3)]";
    const std::vector<std::u16string> texts = {u"",
                                               u"1,224.75",
                                               std::u16string(23, u'7'),
                                               std::u16string(24, u'8'),
                                               std::u16string(25, u'9'),
                                               std::u16string(60, u'x'),
                                               mark,
                                               mark + u"red",
                                               mark + std::u16string(20, u'r')};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const int length = static_cast<int>(text.size());
        TextBlockLayout reference(text.data(), length, &format, font);
        const TextExtent e = reference.Measure(300);
        const bool empty = reference.text().empty();
        // Asked before the block is made, then made by a measurement, by a draw's first use
        // and by none (a reset replaces the text).
        CvxFormatTextLayout measured(text.data(), length, &format, font);
        EXPECT_EQ(measured.IsEmpty(), empty);
        int32_t w = -1, h = -1;
        measured.MeasureForWidth(300 * 256, w, h);
        EXPECT_EQ(w, PixelsTo256(e.width));
        EXPECT_EQ(h, PixelsTo256(e.height));
        // The same text again is answered from the remembered size, then laid out.
        CvxFormatTextLayout remembered(text.data(), length, &format, font);
        remembered.MeasureForWidth(300 * 256, w, h);
        EXPECT_EQ(h, PixelsTo256(e.height));
        EXPECT_EQ(remembered.GetText(), reference.text());
        CvxFormatTextLayout drawn(text.data(), length, &format, font);
        EXPECT_EQ(drawn.block().text(), reference.text());
        EXPECT_EQ(drawn.IsEmpty(), empty);
        CvxFormatTextLayout reset(text.data(), length, &format, font);
        reset.ResetText(u"new", 3);
        EXPECT_EQ(reset.GetText(), u"new");
        EXPECT_FALSE(reset.IsEmpty());
    }
}

TEST(BoxText, ShrinkToFitDrawsSmallerAndLeavesTheSurfaceFont) {
    vxtest::EnsureDrawingEnvironment();
    CVXReport report;
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 14;
    CmvFont* font = report.GetFontPool().GetFont(data);
    CVXTextFormat format;
    format.SetWordWrap(true);
    const std::u16string text = u"A long sentence that cannot fit the small box at all";
    CvxFormatTextLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
    // Fits already: nothing changes.
    EXPECT_EQ(layout.ShrinkToFit(&report, 5000 * 256, 5000 * 256), 0);
    EXPECT_FALSE(layout.ownFont());
    const int flags = layout.ShrinkToFit(&report, 60 * 256, 20 * 256);
    EXPECT_NE(flags & 1, 0);
    EXPECT_TRUE(layout.ownFont());
    EXPECT_LT(layout.block().font()->size, 14);
    EXPECT_EQ(font->size, 14);
    EXPECT_EQ(format.FontWidthRatio, 1.0);
    int32_t w = 0, h = 0;
    layout.MeasureForWidth(60 * 256, w, h);
    EXPECT_LE(h, 20 * 256);

    CvxCairoImageGraphics g(nullptr, 80, 40);
    g.state().font = font;
    layout.Draw(g, RECT{0, 0, 60 * 256, 20 * 256});
    EXPECT_EQ(g.state().font, font);
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    // Something was drawn with the smaller font.
    int ww, hh;
    int dark = 0;
    for (uint32_t p : vxtest::ReadPixels(g.surface(), ww, hh)) dark += (p & 0xFF) < 0x80;
    EXPECT_GT(dark, 0);

    // Holders: the last release deletes the layout.
    auto shared = CreateTextLayout(u"ab", 2, &format, font);
    CvxTextLayoutBase* raw = shared.release();
    CvxTextDrawAtomOnce once;
    CvxTextDrawAtomMulti multi;
    once.SetLayout(raw, 0);
    multi.SetLayout(raw, 7);
    EXPECT_EQ(raw->HolderCount(), 2);
    EXPECT_EQ(multi.GetLayout(7), raw);
    EXPECT_EQ(multi.GetLayout(8), nullptr);
    once.ReleaseAll();
    EXPECT_EQ(raw->HolderCount(), 1);
    multi.ReleaseLayout(7);

    // Keys set out of order, again and past the last: each key keeps its own layout and one
    // holder count of it, whichever way it went in.
    CvxTextLayoutBase* a = CreateTextLayout(u"a", 1, &format, font).release();
    CvxTextLayoutBase* b = CreateTextLayout(u"b", 1, &format, font).release();
    a->AddHolder();
    b->AddHolder();
    CvxTextDrawAtomMulti keys;
    keys.SetLayout(a, 5);
    keys.SetLayout(b, 9);
    keys.SetLayout(b, 2);   // before the first
    keys.SetLayout(a, 7);   // between
    keys.SetLayout(a, 9);   // the last again: replaced, not added
    keys.SetLayout(b, 10);  // past the last
    const std::pair<int, CvxTextLayoutBase*> expected[] = {
        {2, b}, {5, a}, {7, a}, {9, a}, {10, b}, {1, nullptr}, {6, nullptr}, {11, nullptr}};
    for (const auto& [key, layout] : expected) EXPECT_EQ(keys.GetLayout(key), layout) << key;
    EXPECT_EQ(a->HolderCount(), 1 + 3);
    EXPECT_EQ(b->HolderCount(), 1 + 2);
    keys.ReleaseAll();
    EXPECT_EQ(a->HolderCount(), 1);
    EXPECT_EQ(b->HolderCount(), 1);
    a->Release();
    b->Release();
}

// ---- Failures inside drawing ------------------------------------------------------------------

TEST(CanvasText, AFailingDrawingRestoresTransformClipAngleAndLayout) {
    vxtest::EnsureDrawingEnvironment();
    class Failing : public CvxCairoImageGraphics {
    public:
        Failing() : CvxCairoImageGraphics(nullptr, 200, 200) {}
        void ShowRunL2R(double, double, const CtlGlyphRun&, double) override {
            throw marvane::CmvException("drawing failed");
        }
        void ShowRunD2U(double, double, const CtlGlyphRun&, double, double) override {
            throw marvane::CmvException("drawing failed");
        }
    } g;
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    g.state().font = font;
    g.state().textWidthRatio = 0.75;
    struct Case {
        int orientation;
        double angle;
        RECT box;  // one line high: the second line is clipped
    } cases[] = {
        {0, 30, RECT{0, 0, 40 * 256, 200 * 256}},
        {0, 0, RECT{0, 0, 40 * 256, 14 * 256}},
        {22, 0, RECT{0, 0, 14 * 256, 40 * 256}},
        // Unwrapped and longer than the box: the line is drawn inside a pushed clip.
        {0, 0, RECT{0, 0, 10 * 256, 200 * 256}},
    };
    for (const Case& c : cases) {
        CVXTextFormat format;
        format.SetWordWrap(c.box.right != 10 * 256);
        format.SetTextOrientation(c.orientation);
        format.SetTextAngle(c.angle);
        const std::u16string text = format.GetWordWrap() ? u"aaa bbb ccc ddd" : u"aaaaaa\U0010FFFD";
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        EXPECT_THROW(g.DrawTextLayout(c.box, layout), marvane::CmvException);
        cairo_matrix_t m;
        cairo_get_matrix(g.context(), &m);
        EXPECT_EQ(m.xx, 1);
        EXPECT_EQ(m.xy, 0);
        EXPECT_EQ(m.x0, 0);
        EXPECT_EQ(m.y0, 0);
        EXPECT_EQ(g.currentLayout(), nullptr);
        EXPECT_EQ(g.state().textWidthRatio, 0.75);
        EXPECT_EQ(g.state().textAngle, 0);
        EXPECT_TRUE(g.clipStack().empty());
    }
    // DrawRotateText keeps the transform as it was.
    CvxCairoImageGraphics plain(nullptr, 200, 200);
    plain.state().font = font;
    plain.DrawRotateText(u"Turned", 6, 50 * 256, 60 * 256, 45);
    cairo_matrix_t m;
    cairo_get_matrix(plain.context(), &m);
    EXPECT_EQ(m.xx, 1);
    EXPECT_NEAR(m.x0, 0, 1e-9);
    EXPECT_NEAR(m.y0, 0, 1e-9);
    EXPECT_EQ(plain.currentLayout(), nullptr);
}

// DrawTextLayout turns a text with an angle about the anchor of its quadrant: the box's
// lower-left corner lifted by cos a x H below 90 degrees, (R - sin a x H, B) from 90 on; past 45
// degrees the box is turned, so a wrapped text wraps at the box's height. Angle 0 draws without
// any transform; 360 and -360 come back to 0 and take the turned path with a rotation of 0.
TEST(CanvasText, AnchorsOfTurnedLayouts) {
    vxtest::EnsureDrawingEnvironment();
    class Turning : public CvxCairoImageGraphics {
    public:
        Turning() : CvxCairoImageGraphics(nullptr, 400, 200) {}
        void TranslateF(double dx, double dy) override {
            moves.push_back({'T', dx, dy});
            CvxCairoImageGraphics::TranslateF(dx, dy);
        }
        void RotateF(double angle) override {
            moves.push_back({'R', angle, 0});
            CvxCairoImageGraphics::RotateF(angle);
        }
        void ShowRunL2R(double, double, const CtlGlyphRun&, double) override { ++lines; }
        struct Move {
            char kind;
            double a, b;
        };
        std::vector<Move> moves;
        int lines = 0;
    };
    CmvFont* font = FontOf(u"DejaVu Sans", 10);
    const double H = FaceHeight(*font);
    const double L = 10, T = 20, R = 310, B = 60;
    const RECT box{static_cast<int32_t>(L * 256), static_cast<int32_t>(T * 256),
                   static_cast<int32_t>(R * 256), static_cast<int32_t>(B * 256)};
    const double c45 = std::cos(M_PI / 4), c46 = std::cos(46 * M_PI / 180);
    struct Case {
        double angle;
        bool transformed;
        double ax, ay, rotation;
        int lines;  // 1 in the 300 wide box, 3 when the box is turned and 40 wide
    } cases[] = {
        {0, false, 0, 0, 0, 1},
        {45, true, L, B - c45 * H, 45, 1},
        {46, true, L, B - c46 * H, 46, 3},
        {90, true, R - H, B, 90, 3},
        {360, true, L, B - H, 0, 1},
        {-360, true, L, B - H, 0, 1},
    };
    const std::u16string text = u"aaa bbb ccc";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Turning g;
        g.state().font = font;
        CVXTextFormat format;
        format.SetWordWrap(true);
        format.SetTextAngle(c.angle);
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        g.DrawTextLayout(box, layout);
        EXPECT_EQ(g.lines, c.lines);
        if (!c.transformed) {
            EXPECT_TRUE(g.moves.empty());
            continue;
        }
        ASSERT_EQ(g.moves.size(), 4u);
        EXPECT_EQ(g.moves[0].kind, 'T');
        EXPECT_NEAR(g.moves[0].a, c.ax, 1e-9);
        EXPECT_NEAR(g.moves[0].b, c.ay, 1e-9);
        EXPECT_EQ(g.moves[1].kind, 'R');
        EXPECT_NEAR(g.moves[1].a, c.rotation, 1e-9);
        // Turned back in the opposite order.
        EXPECT_EQ(g.moves[2].kind, 'R');
        EXPECT_NEAR(g.moves[2].a, -c.rotation, 1e-9);
        EXPECT_EQ(g.moves[3].kind, 'T');
        EXPECT_NEAR(g.moves[3].a, -c.ax, 1e-9);
        EXPECT_NEAR(g.moves[3].b, -c.ay, 1e-9);
        cairo_matrix_t m;
        cairo_get_matrix(g.context(), &m);
        EXPECT_NEAR(m.xx, 1, 1e-9);
        EXPECT_NEAR(m.xy, 0, 1e-9);
        EXPECT_NEAR(m.x0, 0, 1e-9);
        EXPECT_NEAR(m.y0, 0, 1e-9);
        EXPECT_EQ(g.currentLayout(), nullptr);
    }
}

// The object model measures its text boxes through the measurer that the drawing environment
// installs: widths of one unbroken line as hb-shape gives them, in 1/256 pixel.
TEST(ModelMeasuring, TextBoxLayoutsComeFromTheTextEngine) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    ASSERT_NE(vexil::GetTextMeasurer(), nullptr);
    CVXTextFormat format;
    for (const std::u16string text : {u"Hello", u"Hello, world"}) {
        std::unique_ptr<CvxTextLayoutBase> layout = vexil::CreateFormatTextLayout(
            text.c_str(), static_cast<int32_t>(text.size()), format, *font);
        vexil::VXSize size;
        layout->CalcSizeForWidth(size, 0);
        EXPECT_NEAR(size.cx / 256.0, HbWidth(font, text), 1.0) << marvane::Utf16ToUtf8(text);
        EXPECT_GT(size.cy, 0);
        layout->SetText(u"", 0);
        EXPECT_TRUE(layout->IsEmpty());
    }
}
