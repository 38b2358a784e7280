// Glyph shaping: the run shaper's glyph arrays (placeholders, sentinels, orientations, width
// ratio, right-to-left order), widths judged by hb-shape, single characters and their drawing,
// simple text runs, first use of shaper fonts from several threads, and starting and stopping
// the text engine.
#include <gtest/gtest.h>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/textengine.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/values.h"
#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"
#include "render/text/scripttags.h"
#include "render/text/shaper.h"
#include "support/referencepage.h"

using namespace vexil;
using marvane::CmvFont;

namespace shaper_test {

namespace {

CmvFont* FontOf(const char16_t* face, double size, bool underline = false, bool strikeout = false) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = face;
    data.size = size;
    data.underline = underline;
    data.strikeout = strikeout;
    CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(font->GetFontFace()->GetName(), face) << "the tests need this installed font";
    return font;
}

// The glyph index FreeType gives the code point in the font's face.
int32_t GlyphOf(CmvFont* font, uint32_t codePoint) {
    return static_cast<int32_t>(font->GetFontFace()->GetCharIndex(codePoint));
}

// Height h and scaled ascent A, from FreeType's face metrics.
struct Metrics {
    double h, A;
};
Metrics MetricsOf(const CmvFont* font) {
    FT_Face f = font->GetFontFace()->ftFace();
    const double perEm = font->size / f->units_per_EM;
    return {f->height * perEm, 1.168 * (f->height - std::abs(f->descender)) * perEm};
}

struct Shaped {
    int count = 0;
    CtlGlyphs glyphs;
};

Shaped Shape(CmvFont* font, const std::u16string& text, int start, int count, int base = 0,
             bool rtl = false, int orientation = vxtoDefault, double ratio = 1.0) {
    CVXTextFormat format;
    format.SetTextOrientation(orientation);
    format.SetFontWidthRatio(ratio);
    CtlRunShaper shaper(&format, font, -1);
    Shaped out;
    out.count = shaper.Shape(text.data(), count, start, static_cast<int>(text.size()), base, rtl);
    out.glyphs = shaper.TakeResult();
    return out;
}

std::string Describe(const CtlGlyphs& glyphs) {
    std::ostringstream s;
    for (const CtlGlyph& g : glyphs)
        s << "{x=" << g.x << " y=" << g.y << " adv=" << g.advance << " g=" << g.glyph
          << " ch=" << g.character << " c=" << int(g.continuation) << "} ";
    return s.str();
}

// Checks the shape of every glyph array: count + 1 entries, the sentinel last.
void ExpectWellFormed(const Shaped& s, int32_t sentinelCharacter) {
    ASSERT_EQ(s.glyphs.size(), static_cast<size_t>(s.count) + 1) << Describe(s.glyphs);
    const CtlGlyph& sentinel = s.glyphs.back();
    EXPECT_EQ(sentinel.glyph, kSentinelGlyph);
    EXPECT_EQ(sentinel.character, sentinelCharacter);
    EXPECT_EQ(sentinel.continuation, 0);
    EXPECT_EQ(sentinel.advance, 0);
}

}  // namespace

// ---- The glyph arrays of the run shaper -------------------------------------------------------

TEST(Shaper, OneLetterGivesTheGlyphAndTheSentinelAtItsAdvance) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    Shaped s = Shape(font, u"A", 0, 1);
    EXPECT_EQ(s.count, 1);
    ExpectWellFormed(s, 1);
    EXPECT_EQ(s.glyphs[0].glyph, GlyphOf(font, 'A'));
    EXPECT_EQ(s.glyphs[0].character, 0);
    EXPECT_EQ(s.glyphs[0].continuation, 0);
    EXPECT_GT(s.glyphs[0].advance, 0);
    EXPECT_EQ(s.glyphs[1].x, s.glyphs[0].advance);
}

TEST(Shaper, PlaceholdersMarksRangesAndEmptyRanges) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    // U+1F600 (a surrogate pair) is in DejaVu Sans: its glyph, then a placeholder for the second
    // unit; the range and the index base shift every character index.
    Shaped pair = Shape(font, u"x\U0001F600y", 1, 2, 100);
    EXPECT_EQ(pair.count, 2);
    ExpectWellFormed(pair, 103);
    EXPECT_EQ(pair.glyphs[0].glyph, GlyphOf(font, 0x1F600));
    EXPECT_EQ(pair.glyphs[0].character, 101);
    EXPECT_EQ(pair.glyphs[1].glyph, kPlaceholderGlyph);
    EXPECT_EQ(pair.glyphs[1].character, 102);
    EXPECT_EQ(pair.glyphs[1].continuation, 1);
    EXPECT_EQ(pair.glyphs[1].advance, 0);
    EXPECT_EQ(pair.glyphs[1].x, pair.glyphs[0].advance);
    EXPECT_EQ(pair.glyphs[2].x, pair.glyphs[0].advance);

    // "q" has no precomposed form with an acute: the mark is its own entry without advance,
    // placed back over the letter by its offset.
    Shaped mark = Shape(font, u"q\u0301", 0, 2);
    EXPECT_EQ(mark.count, 2);
    ExpectWellFormed(mark, 2);
    EXPECT_EQ(mark.glyphs[1].glyph, GlyphOf(font, 0x0301));
    EXPECT_EQ(mark.glyphs[1].character, 1);
    EXPECT_EQ(mark.glyphs[1].continuation, 1);
    EXPECT_EQ(mark.glyphs[1].advance, 0);
    EXPECT_LT(mark.glyphs[1].x, mark.glyphs[0].advance);
    EXPECT_EQ(mark.glyphs[2].x, mark.glyphs[0].advance);

    // An empty range: only the sentinel, at 0.
    Shaped empty = Shape(font, u"abc", 2, 0, 7);
    EXPECT_EQ(empty.count, 0);
    ExpectWellFormed(empty, 9);
    EXPECT_EQ(empty.glyphs[0].x, 0);
}

// Marks raised above a capital come out with a negative (upward) offset across the run, since
// the surfaces' y axis points down.
TEST(Shaper, MarkOffsetsAcrossTheRunPointDown) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    Shaped s = Shape(font, u"Q\u0301", 0, 2);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.glyphs[0].y, 0);
    EXPECT_LT(s.glyphs[1].y, 0) << Describe(s.glyphs);
}

TEST(Shaper, RightToLeftRangesAreInVisualOrder) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    Shaped s = Shape(font, u"\u05E9\u05DC\u05D5\u05DD", 0, 4, 0, true);
    EXPECT_EQ(s.count, 4);
    ExpectWellFormed(s, -1);
    const char16_t logical[] = u"\u05E9\u05DC\u05D5\u05DD";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.glyphs[i].character, 3 - i);
        EXPECT_EQ(s.glyphs[i].glyph, GlyphOf(font, logical[3 - i]));
        if (i > 0) {
            EXPECT_GT(s.glyphs[i].x, s.glyphs[i - 1].x);
        }
    }
}

// The width ratio scales advances in the default orientation; the vertical orientations step
// one line height per character whatever the ratio; L2RD2U0 uses cells only for ranges that
// start with an ideograph.
TEST(Shaper, WidthRatioAndOrientations) {
    CmvFont* latin = FontOf(u"DejaVu Sans", 12);
    CmvFont* cjk = FontOf(u"WenQuanYi Zen Hei", 12);
    struct Case {
        const char* why;
        CmvFont* font;
        std::u16string text;
        int orientation;
        double ratio;
        bool cells;  // x steps one line height per character
    } cases[] = {
        {"default, ratio 1", latin, u"AB", vxtoDefault, 1.0, false},
        {"default, ratio 0.5 halves", latin, u"AB", vxtoDefault, 0.5, false},
        {"invert keeps advances", latin, u"AB", vxtoInvert, 0.5, false},
        {"U2DL2R0 steps line heights", latin, u"AB", vxtoU2DL2R0, 0.5, true},
        {"U2DR2L0 steps line heights", cjk, u"\u4E2D\u6587", vxtoU2DR2L0, 1.0, true},
        {"L2RD2U1 steps line heights", cjk, u"\u4E2D\u6587", vxtoL2RD2U1, 0.5, true},
        {"L2RD2U0 ideographs are cells", cjk, u"\u4E2D\u6587", vxtoL2RD2U0, 1.0, true},
        {"L2RD2U0 Latin uses advances", cjk, u"AB", vxtoL2RD2U0, 1.0, false},
    };
    Shaped plainLatin = Shape(latin, u"AB", 0, 2);
    Shaped plainCjk = Shape(cjk, u"AB", 0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Shaped s = Shape(c.font, c.text, 0, 2, 0, false, c.orientation, c.ratio);
        ASSERT_EQ(s.count, 2);
        const double lineHeight = c.font->GetLineHeight();
        EXPECT_NEAR(lineHeight, 1.168 * MetricsOf(c.font).h, 1e-12);
        const Shaped& plain = c.font == latin ? plainLatin : plainCjk;
        for (int i = 0; i < 2; ++i) {
            // WenQuanYi's ideographs advance one em (size x 4/3 pixels).
            EXPECT_DOUBLE_EQ(s.glyphs[i].advance, c.text == u"AB"
                                                      ? plain.glyphs[i].advance * c.ratio
                                                      : 12 * 4.0 / 3.0 * c.ratio);
            if (c.cells) {
                EXPECT_DOUBLE_EQ(s.glyphs[i].x, i * lineHeight);
            } else {
                EXPECT_DOUBLE_EQ(s.glyphs[i].x, i == 0 ? 0 : s.glyphs[0].advance);
            }
        }
        EXPECT_DOUBLE_EQ(s.glyphs[2].x,
                         c.cells ? 2 * lineHeight : s.glyphs[0].advance + s.glyphs[1].advance);
    }
}

TEST(Shaper, IdeographRangesAndCodePointTexts) {
    struct Case {
        char16_t unit;
        bool ideograph;
    } cases[] = {{0x4E00, true},  {0x9FA5, true},  {0x9FFF, true},  {0x3400, true},
                 {0x4DBF, true},  {0x4DC0, false}, {0x3000, false}, {0xA000, false},
                 {0xD840, false}, {0xDC00, false}, {'A', false}};
    for (const Case& c : cases) EXPECT_EQ(IsCjkIdeograph(c.unit), c.ideograph) << int(c.unit);
    EXPECT_EQ(CodePointToString(0x1F600), u"\U0001F600");
    EXPECT_EQ(CodePointToString('A'), u"A");
    EXPECT_EQ(CodePointToString(0x10FFFF), u"\U0010FFFF");
    EXPECT_THROW(CodePointToString(0x110000), marvane::CmvException);
}

// ---- Remembered answers -----------------------------------------------------------------------

// Answers handed out again must be exactly what shaping gives: the same text in another font,
// size, range, direction or orientation is a different question. Every case is shaped fresh
// (remembering off), then twice over the whole table with remembering on, the second pass in
// reverse order, so that a key missing any part of the question hands out a wrong answer.
TEST(Shaper, RememberedAnswersEqualFreshShaping) {
    struct Case {
        const char16_t* face;
        double size;
        std::u16string text;
        int start, count;
        bool rtl;
        int orientation;
        double ratio;
    };
    const std::u16string kern = u"AVATAR Tower";
    const Case cases[] = {
        {u"DejaVu Sans", 12, kern, 0, 12, false, vxtoDefault, 1.0},
        {u"DejaVu Sans", 9, kern, 0, 12, false, vxtoDefault, 1.0},
        {u"DejaVu Sans", 12, kern, 0, 12, false, vxtoDefault, 0.5},
        {u"Liberation Sans", 12, kern, 0, 12, false, vxtoDefault, 1.0},
        {u"DejaVu Sans", 12, kern, 1, 5, false, vxtoDefault, 1.0},
        {u"DejaVu Sans", 12, kern, 0, 6, false, vxtoDefault, 1.0},
        {u"DejaVu Sans", 12, u"q\u0301Q\u0301", 0, 4, false, vxtoDefault, 1.0},
        {u"DejaVu Sans", 12, u"\u05E9\u05DC\u05D5\u05DD", 0, 4, true, vxtoDefault, 1.0},
        {u"DejaVu Sans", 12, u"\u05E9\u05DC\u05D5\u05DD", 0, 4, false, vxtoDefault, 1.0},
        {u"WenQuanYi Zen Hei", 12, u"\u5408\u8BA1 12", 0, 5, false, vxtoDefault, 1.0},
        {u"WenQuanYi Zen Hei", 12, u"\u5408\u8BA1 12", 0, 5, false, vxtoU2DL2R0, 1.0},
    };
    auto shapeAll = [&](bool reverse) {
        std::vector<std::string> out;
        for (size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[reverse ? std::size(cases) - 1 - k : k];
            Shaped s = Shape(FontOf(c.face, c.size), c.text, c.start, c.count, 3, c.rtl,
                             c.orientation, c.ratio);
            out.push_back(std::to_string(s.count) + " " + Describe(s.glyphs));
        }
        if (reverse) std::reverse(out.begin(), out.end());
        return out;
    };
    SetShapeMemoEnabled(false);
    const std::vector<std::string> fresh = shapeAll(false);
    SetShapeMemoEnabled(true);
    const std::vector<std::string> first = shapeAll(false);
    const std::vector<std::string> again = shapeAll(true);
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(first[i], fresh[i]) << "case " << i;
        EXPECT_EQ(again[i], fresh[i]) << "case " << i;
    }
    // More questions than the table holds: entries are replaced, answers stay right.
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 6000; ++i) {
        std::u16string text = u"SO-";
        for (char ch : std::to_string(i)) text += static_cast<char16_t>(ch);
        texts.push_back(text + u" AV");
    }
    auto describeAll = [&] {
        std::vector<std::string> out;
        for (const std::u16string& t : texts)
            out.push_back(Describe(Shape(font, t, 0, static_cast<int>(t.size())).glyphs));
        return out;
    };
    SetShapeMemoEnabled(false);
    const std::vector<std::string> freshTexts = describeAll();
    SetShapeMemoEnabled(true);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(describeAll(), freshTexts) << round;
}

// Plain texts (printable ASCII without letters) get the shaper's own answer whether they are
// shaped or given their nominal glyphs: in fonts that kern or substitute nothing there
// (DejaVu, CFF and CJK faces), in the URW faces, whose kerning moves pairs such as ",-", ".'"
// and "//", and in Liberation, whose legacy kerning table moves "11". Ranges inside longer
// texts, texts with a letter or a character outside ASCII among them, regular and bold faces.
TEST(CtlRunShaper, PlainTextsGetTheShapersAnswer) {
    struct Face {
        const char16_t* name;
        bool bold;
    };
    const Face faces[] = {{u"DejaVu Sans", false},       {u"DejaVu Sans", true},
                          {u"DejaVu Serif", false},      {u"Liberation Sans", false},
                          {u"Liberation Mono", false},   {u"Nimbus Sans", false},
                          {u"Nimbus Roman", true},       {u"C059", false},
                          {u"Inconsolata", false},       {u"WenQuanYi Zen Hei", false}};
    std::vector<std::u16string> texts = {
        u"1,224.75", u"2024-01-17", u"(12.5%) *.", u"1,-2.'3//4?'", u" 42 ", u"--",
        u"~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./", u"INV-000128", u"12\u00A034", u"1 \u5408 2",
        u"$-1.00", u"a,-", u"9", u"1,111.11"};
    // Random texts over the plain units, now and then with a letter or a no-break space.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 150; ++i) {
        std::u16string t;
        const int length = 1 + static_cast<int>(next() % 12);
        for (int k = 0; k < length; ++k) {
            const uint32_t r = next() % 100;
            t += r == 0 ? u'x' : r == 1 ? u'\u00A0' : static_cast<char16_t>(0x20 + next() % 95);
        }
        texts.push_back(t);
    }
    for (const Face& face : faces) {
        vxtest::EnsureDrawingEnvironment();
        marvane::CmvFontData data;
        data.faceName = face.name;
        data.size = 10;
        data.bold = face.bold;
        CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->GetFontFace()->GetName().rfind(face.name, 0), 0u)
            << "the tests need this installed font";
        for (const std::u16string& text : texts) {
            const int n = static_cast<int>(text.size());
            // The whole text, and a range with context on both sides.
            const std::pair<int, int> ranges[] = {{0, n}, {n > 2 ? 1 : 0, n > 2 ? n - 2 : n}};
            for (const auto& [start, count] : ranges) {
                SetShapeMemoEnabled(false);
                SetPlainShapingEnabled(false);
                const Shaped shaped = Shape(font, text, start, count, 5);
                SetPlainShapingEnabled(true);
                const Shaped plain = Shape(font, text, start, count, 5);
                const Shaped again = Shape(font, text, start, count, 5);
                SetShapeMemoEnabled(true);
                const Shaped remembered = Shape(font, text, start, count, 5);
                const std::string expected = Describe(shaped.glyphs);
                EXPECT_EQ(plain.count, shaped.count);
                EXPECT_EQ(Describe(plain.glyphs), expected)
                    << marvane::Utf16ToUtf8(face.name) << (face.bold ? " bold" : "") << " ["
                    << marvane::Utf16ToUtf8(text) << "] " << start << "+" << count;
                EXPECT_EQ(Describe(again.glyphs), expected);
                EXPECT_EQ(Describe(remembered.glyphs), expected);
            }
        }
    }
    // The nominal answers are taken where they hold (DejaVu has no kerning between digits and
    // punctuation) and not where the font moves a pair (Nimbus Sans ",-", Liberation Sans "11").
    CmvFont* dejavu = FontOf(u"DejaVu Sans", 10);
    CmvFont* nimbus = FontOf(u"Nimbus Sans", 10);
    CmvFont* liberation = FontOf(u"Liberation Sans", 10);
    const struct {
        CmvFont* font;
        std::u16string text;
        bool plain;
    } taken[] = {{dejavu, u"1,224.75", true}, {nimbus, u"1,-2", false},
                 {dejavu, u"1,-2", true},     {liberation, u"1,111", false},
                 {liberation, u"1,121", true}};
    for (const auto& t : taken) {
        const int64_t before = PlainShapedRanges();
        Shape(t.font, t.text, 0, static_cast<int>(t.text.size()));
        EXPECT_EQ(PlainShapedRanges(), before + (t.plain ? 1 : 0)) << marvane::Utf16ToUtf8(t.text);
    }
}

// ---- Widths against hb-shape ------------------------------------------------------------------

namespace {

// The advances hb-shape gives the text (code points) at 8192 units per em, summed.
long HbShapeAdvance(const std::string& fontPath, int faceIndex, const std::u32string& text) {
    std::ostringstream cmd;
    cmd << "hb-shape --font-size=8192 --no-glyph-names --face-index=" << faceIndex << " '"
        << fontPath << "' -u ";
    for (size_t i = 0; i < text.size(); ++i)
        cmd << (i ? "," : "") << std::hex << static_cast<uint32_t>(text[i]) << std::dec;
    FILE* pipe = popen(cmd.str().c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (pclose(pipe) != 0 || out.empty() || out[0] != '[') return -1;
    // [gid=cluster@dx,dy+advance|...]
    long sum = 0;
    for (size_t p = out.find('+'); p != std::string::npos; p = out.find('+', p + 1))
        sum += std::stol(out.substr(p + 1));
    return sum;
}

}  // namespace

TEST(Shaper, WidthsAgreeWithHbShape) {
    struct Case {
        const char16_t* face;
        std::u32string text;
    } cases[] = {
        {u"DejaVu Sans", U"Quarterly report, 2026: Total = 1,234.50"},
        {u"WenQuanYi Zen Hei", U"\u4E2D\u6587\u62A5\u8868\uFF0C\u5408\u8BA1"},
    };
    for (const Case& c : cases) {
        for (double size : {10.5, 12.0}) {
            CmvFont* font = FontOf(c.face, size);
            const marvane::FontFace* face = font->GetFontFace();
            const int faceIndex = static_cast<int>(face->ftFace()->face_index & 0xFFFF);
            const long units = HbShapeAdvance(face->entry()->FullPath(), faceIndex, c.text);
            ASSERT_GT(units, 0) << "hb-shape (libharfbuzz-bin) did not run";
            std::u16string text;
            for (char32_t ch : c.text) text += CodePointToString(ch);
            Shaped s = Shape(font, text, 0, static_cast<int>(text.size()));
            EXPECT_NEAR(s.glyphs.back().x, size * 4.0 / 3.0 * units / 8192.0, 1e-9)
                << "size " << size;
        }
    }
}

namespace {

// The glyph array of a left-to-right range in the default orientation, made here from
// harfbuzz's own answer for the same buffer: one entry per glyph at the pen plus its offset, a
// placeholder at the pen for every unit that starts no cluster, the sentinel at the end.
CtlGlyphs FromHarfBuzz(CmvFont* font, const std::u16string& text, int start,
                                   int count, int base, double ratio) {
    hb_buffer_t* b = hb_buffer_create();
    hb_buffer_set_direction(b, HB_DIRECTION_LTR);
    hb_buffer_set_language(b, GetShapingLanguage());
    const int length = static_cast<int>(text.size());
    hb_buffer_set_flags(b, static_cast<hb_buffer_flags_t>(
                               (start == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                               (start + count == length ? HB_BUFFER_FLAG_EOT : 0)));
    hb_buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_add_utf16(b, reinterpret_cast<const uint16_t*>(text.data()), length,
                        static_cast<unsigned>(start), count);
    unsigned n = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &n);
    hb_script_t script = HB_SCRIPT_INVALID;  // the first character's of a script of its own
    for (unsigned i = 0; i < n && script == HB_SCRIPT_INVALID; ++i) {
        const hb_script_t s = hb_unicode_script(hb_unicode_funcs_get_default(), infos[i].codepoint);
        if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) script = s;
    }
    hb_buffer_set_script(b, script);
    hb_shape(GetShaperFont(*font->GetFontFace()), b, nullptr, 0);
    infos = hb_buffer_get_glyph_infos(b, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, nullptr);
    auto px = [font](int32_t v) { return font->ShaperUnitsToPixels(v); };
    CtlGlyphs out;
    double pen = 0;
    int unit = 0;  // the next unit of the range without an entry
    for (unsigned i = 0; i < n; ++i) {
        const int cluster = static_cast<int>(infos[i].cluster) - start;
        for (; unit < cluster; ++unit)
            out.push_back(CtlGlyph{pen, 0, 0, kPlaceholderGlyph, base + start + unit, 1});
        const double advance = px(pos[i].x_advance) * ratio;
        out.push_back(CtlGlyph{pen + px(pos[i].x_offset), px(pos[i].y_offset), advance,
                               static_cast<int32_t>(infos[i].codepoint), base + start + cluster,
                               static_cast<uint8_t>(pos[i].x_advance == 0 ? 1 : 0)});
        pen += advance;
        unit = cluster + 1;
    }
    for (; unit < count; ++unit)
        out.push_back(CtlGlyph{pen, 0, 0, kPlaceholderGlyph, base + start + unit, 1});
    out.push_back(CtlGlyph{pen, 0, 0, kSentinelGlyph, base + start + count, 0});
    hb_buffer_destroy(b);
    return out;
}

}  // namespace

// Every entry of the run shaper's arrays, exactly (doubles compared for equality), against the
// array made above from harfbuzz's answer: one glyph per unit, ligatures, marks with offsets,
// surrogate pairs, ranges inside a context, texts of digits only, scripts found past the first
// characters, width ratios; remembered answers too.
TEST(Shaper, ArraysAreHarfBuzzAnswersExactly) {
    struct Case {
        const char16_t* face;
        double size;
        std::u16string text;
        int start, count;
        double ratio;
    } cases[] = {
        {u"DejaVu Sans", 9, u"Amount 1,059.60", 0, 15, 1.0},
        {u"DejaVu Sans", 12, u"AVAST WAVE To", 0, 13, 0.75},
        {u"DejaVu Sans", 10.5, u"office ffi fl", 0, 13, 1.0},
        {u"DejaVu Sans", 12, u"x\u0301fi Q\u0301", 0, 7, 1.0},
        {u"DejaVu Sans", 12, u"a\U0001F600b", 0, 4, 1.0},
        {u"DejaVu Sans", 12, u"[AV 12.50 VA]", 4, 5, 1.0},
        {u"DejaVu Sans", 12, u"2024-01-17", 0, 10, 1.0},
        {u"DejaVu Sans", 12, u"12 \u03A9\u03BC\u03AD\u03B3\u03B1", 0, 8, 1.0},
        {u"DejaVu Sans", 12, u"#1 fine", 0, 7, 2.0},
        {u"Liberation Sans", 12, u"Total: 14,697.00", 0, 16, 1.0},
        {u"WenQuanYi Zen Hei", 12, u"\u5408\u8BA1 12 AV", 0, 8, 1.0},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            CmvFont* font = FontOf(c.face, c.size);
            const CtlGlyphs want =
                FromHarfBuzz(font, c.text, c.start, c.count, 5, c.ratio);
            Shaped s = Shape(font, c.text, c.start, c.count, 5, false, vxtoDefault, c.ratio);
            SCOPED_TRACE(Describe(want));
            EXPECT_EQ(s.count, static_cast<int>(want.size()) - 1);
            ASSERT_EQ(s.glyphs.size(), want.size()) << Describe(s.glyphs);
            for (size_t i = 0; i < want.size(); ++i) {
                const CtlGlyph &g = s.glyphs[i], &w = want[i];
                EXPECT_TRUE(g.x == w.x && g.y == w.y && g.advance == w.advance &&
                            g.glyph == w.glyph && g.character == w.character &&
                            g.continuation == w.continuation)
                    << "pass " << pass << " entry " << i << ": " << Describe({g});
            }
        }
    }
}

// The glyph test of whole texts gives what the shaper font's character map gives character by
// character, asked twice (the second time from the remembered answers).
TEST(Shaper, GlyphTestOfTextsIsTheCharacterMapsAnswer) {
    const std::u16string texts[] = {u"", u"Total 1,234.50", u"a\U0010FFFDb", u"\u4E2D\u6587",
                                    u"x\U0001F600", u"q\u0301", u"\uFFFF", u"\u05E9\u05DC"};
    for (const char16_t* face : {u"DejaVu Sans", u"WenQuanYi Zen Hei"}) {
        CmvFont* font = FontOf(face, 10);
        hb_font_t* shaper = GetShaperFont(*font->GetFontFace());
        for (size_t k = 0; k < std::size(texts); ++k) {
            const std::u16string& t = texts[k];
            bool all = true;
            for (size_t i = 0; i < t.size();) {
                uint32_t cp = 0;
                i += marvane::IteratorUtf16ToUtf32(t.data() + i, t.size() - i, cp);
                hb_codepoint_t glyph = 0;
                all = all && hb_font_get_nominal_glyph(shaper, cp, &glyph) && glyph != 0;
            }
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(ShaperFontHasGlyphs(*font->GetFontFace(), t.data(),
                                              static_cast<int>(t.size())),
                          all)
                    << "text " << k << ", face " << font->GetFontFace()->GetName().size();
        }
    }
}

// ---- Single characters ------------------------------------------------------------------------

TEST(Shaper, CtlCharShapesOneCharacterToOneGlyph) {
    CmvFont* font = FontOf(u"DejaVu Sans", 12);
    // A character the face lacks still gives one glyph: the face's missing glyph.
    CtlChar missing(0x4E2D, font);
    EXPECT_EQ(missing.glyphIndex(), 0);
    EXPECT_GT(missing.advance(), 0);
    // Beyond the BMP: the whole code point is shaped, not its low 16 bits (U+F600, which the
    // face does not have).
    CtlChar emoji(0x1F600, font);
    EXPECT_EQ(emoji.glyphIndex(), GlyphOf(font, 0x1F600));
    EXPECT_NE(emoji.glyphIndex(), 0);
    // The advance is the shaper's, without any width ratio.
    CtlChar a('A', font);
    EXPECT_EQ(a.advance(), Shape(font, u"A", 0, 1).glyphs[0].advance);
    // U+06C0 decomposes into two glyphs in DejaVu Sans (hb-shape shows uni06D5 + uni0654).
    try {
        CtlChar split(0x06C0, font);
        ADD_FAILURE() << "no exception";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(e.message(), u"CtlChar");
    }
    // Beyond what UTF-16 encodes here: the encoder's exception, not a crash.
    EXPECT_THROW(CtlChar(0x110000, font), marvane::CmvException);
}

namespace {

// Logs the glyph-level calls that the single character and the simple run make.
class RecordingText : public ItlGraphicsBase {
public:
    void SetFont(CmvFont*) override {}
    void SetTextAngle(double) override {}
    void PrepareTextPen() override { Add("Pen"); }
    COLORREF GetTextColor() override { return 0; }
    void SetTextColor(COLORREF) override {}
    void TranslateF(double, double) override {}
    void RotateF(double) override {}
    void MoveTo(double x, double y) override { Add("MoveTo", {x, y}); }
    void LineTo(double x, double y) override { Add("LineTo", {x, y}); }
    void Rectangle(double, double, double, double) override { Add("Rectangle"); }
    void StrokePath() override { Add("Stroke"); }
    void PushClipRect(const double[4]) override { Add("PushClip"); }
    void PopClipRect() override { Add("PopClip"); }
    void ShowGlyph(const CtlGlyph& glyph, double x, double y) override {
        Add("Glyph", {x, y});
        glyphs.push_back(glyph.glyph);
    }
    void ShowGlyphRun(SimpleTextRun& run, double x, double y) override {
        Add("Run", {x, y});
        runs.push_back(&run);
    }
    void ShowLineL2R(double, double, int, double) override { Add("Line"); }
    void ShowLineR2L(double, double, int, double, double) override { Add("Line"); }
    void ShowLineHCentered(double, double, int, double) override { Add("Line"); }
    void ShowLineVCentered(double, double, int, double) override { Add("Line"); }
    void ShowLineD2U(double, double, int, double, double) override { Add("Line"); }
    void ShowLineU2D(double, double, int, double) override { Add("Line"); }
    void ShowRunL2R(double, double, const CtlGlyphRun&, double) override { Add("RunL2R"); }
    void ShowRunR2L(double, double, const CtlGlyphRun&, double, double) override { Add("Run"); }
    void ShowRunHCentered(double, double, const CtlGlyphRun&, double) override { Add("Run"); }
    void ShowRunVCentered(double, double, const CtlGlyphRun&, double) override { Add("Run"); }
    void ShowRunD2U(double, double, const CtlGlyphRun&, double, double) override { Add("Run"); }
    void ShowRunU2D(double, double, const CtlGlyphRun&, double) override { Add("Run"); }

    struct Call {
        std::string what;
        std::vector<double> args;
    };
    std::vector<Call> calls;
    std::vector<int32_t> glyphs;
    std::vector<SimpleTextRun*> runs;

private:
    void Add(std::string what, std::vector<double> args = {}) {
        calls.push_back({std::move(what), std::move(args)});
    }
};

}  // namespace

// The glyph origin in the aligned box, per angle; the box is turned for 90 and 270.
TEST(Shaper, CtlCharDrawOrigins) {
    CmvFont* font = FontOf(u"DejaVu Sans", 20);
    const CtlChar c('g', font);
    const Metrics m = MetricsOf(font);
    const double H0 = m.h + 0.168 * m.A;  // the unturned box height
    const double adv = c.advance(), dx = c.xOffset(), dy = c.yOffset();
    const RectF r{10, 20, 110, 100};
    const double W = r.right - r.left, H = r.bottom - r.top;
    struct Case {
        double angle;
        int flags;
        double x, y;
    } cases[] = {
        {0, 0, 10 + dx, 20 + m.A + dy},
        {0, 0x22, 10 + (W - adv) / 2 + dx, 20 + (H - H0) / 2 + m.A + dy},
        {0, 0x40, 10 + (W - adv) + dx, 20 + (H - H0) + m.A + dy},
        {90, 0x22, 10 + (W - H0) / 2 + m.A + dy, 20 + (H - adv) / 2 + adv - dx},
        {180, 0, 10 + adv - dx, 20 + (H0 - m.A) - dy},
        {270, 0x40, 10 + (W - H0) + (H0 - m.A) - dy, 20 + (H - adv) + dx},
        {45, 0x22, 10 + (W - adv) / 2, 20 + (H - H0) / 2},  // no baseline offset
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("angle " + std::to_string(k.angle) + " flags " + std::to_string(k.flags));
        RecordingText g;
        c.Draw(g, r, k.flags, k.angle);
        ASSERT_EQ(g.calls.size(), 1u);
        EXPECT_EQ(g.calls[0].what, "Glyph");
        EXPECT_NEAR(g.calls[0].args[0], k.x, 1e-9);
        EXPECT_NEAR(g.calls[0].args[1], k.y, 1e-9);
        EXPECT_EQ(g.glyphs[0], GlyphOf(font, 'g'));
    }
}

TEST(Shaper, SimpleTextRunDrawAlignsAndDecorates) {
    const RectF r{0, 0, 200, 40};
    for (bool decorated : {false, true}) {
        SCOPED_TRACE(decorated ? "underlined and struck out" : "plain");
        CmvFont* font = FontOf(u"DejaVu Sans", 12, decorated, decorated);
        SimpleTextRun run(u"Ruler 10", font);
        const Metrics m = MetricsOf(font);
        const double G = 0.168 * m.A, T = m.h + G, w = run.GetWidth();
        EXPECT_GT(w, 0);
        EXPECT_EQ(run.run().GetGlyphCount(), 8);
        struct Case {
            int flags;
            double left, top;
        } cases[] = {
            {0, 0, 0},
            {0x22, (200 - w) / 2, (40 - T) / 2},
            {0x40, 200 - w, 40 - T},
        };
        for (const Case& k : cases) {
            RecordingText g;
            run.Draw(g, r, k.flags);
            const double y = k.top + m.A;
            ASSERT_EQ(g.calls.size(), decorated ? 8u : 1u);
            EXPECT_EQ(g.calls[0].what, "Run");
            EXPECT_EQ(g.runs[0], &run);
            EXPECT_NEAR(g.calls[0].args[0], k.left, 1e-9);
            EXPECT_NEAR(g.calls[0].args[1], y, 1e-9);
            if (!decorated) continue;
            EXPECT_EQ(g.calls[1].what, "Pen");
            const double lines[2] = {y + G, y - m.h / 2};  // underline, strike-out
            for (int i = 0; i < 2; ++i) {
                const auto& from = g.calls[2 + 3 * i];
                const auto& to = g.calls[3 + 3 * i];
                EXPECT_EQ(from.what, "MoveTo");
                EXPECT_EQ(to.what, "LineTo");
                EXPECT_EQ(g.calls[4 + 3 * i].what, "Stroke");
                EXPECT_NEAR(from.args[0], k.left, 1e-9);
                EXPECT_NEAR(to.args[0], k.left + w, 1e-9);
                EXPECT_NEAR(from.args[1], lines[i], 1e-9);
                EXPECT_NEAR(to.args[1], lines[i], 1e-9);
            }
        }
    }
}

// ---- On a cairo surface -----------------------------------------------------------------------

namespace {

// The box of the pixels that are not white, in pixels; false when nothing is inked.
bool InkBox(CvxCairoGraphics& g, int& left, int& top, int& right, int& bottom) {
    g.FlushSurface();
    cairo_surface_t* s = g.surface();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right >= 0;
}

}  // namespace

// DrawChar and the ruler labels draw real glyphs, centred in their rectangle.
TEST(Shaper, CharactersAndRulerLabelsDrawCentredOnCairo) {
    CmvFont* font = FontOf(u"DejaVu Sans", 24);
    constexpr int32_t P = 256;
    const RECT box{20 * P, 10 * P, 100 * P, 70 * P};
    for (int what = 0; what < 2; ++what) {
        SCOPED_TRACE(what == 0 ? "DrawChar" : "DrawSimpleTextRunInRect");
        CvxCairoImageGraphics g(nullptr, 120, 80);
        g.FillRect(RECT{0, 0, 120 * P, 80 * P}, 0xFFFFFF);
        g.SetFont(font);
        g.SetTextColor(0x000000);
        SimpleTextRun run(u"88", font);
        if (what == 0)
            g.DrawChar('H', box, 0x22);
        else
            DrawSimpleTextRunInRect(g, RectF{20, 10, 100, 70}, run);
        int l, t, r, b;
        ASSERT_TRUE(InkBox(g, l, t, r, b));
        // "H" and "88" are symmetric enough for their ink to be centred within 2 pixels.
        EXPECT_NEAR((l + r + 1) / 2.0, 60, 2.0);
        EXPECT_GE(l, 20);
        EXPECT_LE(r, 100);
        EXPECT_GE(t, 10);
        EXPECT_LE(b, 70);
    }
    // The emoji beyond the BMP draws its own glyph: ink where U+F600 would have drawn the box
    // of a missing glyph.
    CvxCairoImageGraphics g(nullptr, 120, 80);
    g.FillRect(RECT{0, 0, 120 * P, 80 * P}, 0xFFFFFF);
    g.SetFont(font);
    g.DrawChar(0x1F600, box, 0x22);
    int l, t, r, b;
    EXPECT_TRUE(InkBox(g, l, t, r, b));
}

// ---- Threads ----------------------------------------------------------------------------------

// Eight threads shape the same texts with faces nothing has shaped with before, so that the
// first fills of the shaper fonts (and of the shaping language) race; every thread must get
// what one thread alone gets.
TEST(ShaperThreads, FirstUseFromEightThreadsGivesOneThreadResults) {
    vxtest::EnsureDrawingEnvironment();
    ResetShapingLanguage();
    const char16_t* faces[] = {u"DejaVu Serif", u"Liberation Mono", u"DejaVu Sans Mono",
                               u"Liberation Serif"};
    std::vector<CmvFont*> fonts;
    for (const char16_t* face : faces) {
        marvane::CmvFontData data;
        data.faceName = face;
        data.size = 11;
        fonts.push_back(marvane::GetDefaultFontCache()->GetFont(data));
        ASSERT_NE(fonts.back(), nullptr);
        ASSERT_EQ(fonts.back()->GetFontFace()->GetShaperFont(), nullptr)
            << "another test shaped with this face already";
    }
    const std::u16string texts[] = {u"Threads 0123456789", u"Q\u0301 \U0001F600 fi",
                                    u"\u4E2D\u6587 mixed"};
    auto shapeAll = [&] {
        std::vector<CtlGlyphs> out;
        for (CmvFont* font : fonts)
            for (const std::u16string& text : texts) {
                out.push_back(Shape(font, text, 0, static_cast<int>(text.size())).glyphs);
                out.push_back({});
                CtlChar c(0x1F600, font);
                out.back().push_back(
                    CtlGlyph{c.xOffset(), c.yOffset(), c.advance(), c.glyphIndex(), 0, 0});
            }
        return out;
    };
    std::vector<std::vector<CtlGlyphs>> results(8);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < 8) std::this_thread::yield();
            try {
                results[t] = shapeAll();
            } catch (...) {
                results[t].clear();
            }
        });
    for (auto& thread : threads) thread.join();
    const auto single = shapeAll();
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(results[t].size(), single.size()) << "thread " << t;
        for (size_t i = 0; i < single.size(); ++i) {
            ASSERT_EQ(results[t][i].size(), single[i].size());
            for (size_t j = 0; j < single[i].size(); ++j) {
                const CtlGlyph &a = results[t][i][j], &b = single[i][j];
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.advance == b.advance &&
                            a.glyph == b.glyph && a.character == b.character &&
                            a.continuation == b.continuation)
                    << "thread " << t << " array " << i << " entry " << j;
            }
        }
    }
}

// ---- Start-up and shutdown --------------------------------------------------------------------

TEST(TextEngine, StartsAndStopsTwiceInOneProcess) {
    if (IsDrawingEnvironmentReady()) ShutdownDrawingEnvironment();
    marvane::ShutdownTextEngine();  // not started: nothing happens
    marvane::ShutdownTextEngine();
    EXPECT_EQ(marvane::GetFreeTypeLibrary(), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        marvane::InitTextEngine(nullptr, nullptr, nullptr);
        ASSERT_NE(marvane::GetFreeTypeLibrary(), nullptr);
        {
            marvane::FontCache pool;
            marvane::CmvFontData data;
            data.faceName = u"DejaVu Sans";
            data.size = 10;
            CmvFont* font = pool.GetFont(data);
            ASSERT_NE(font, nullptr);
            SimpleTextRun run(u"Start", font);
            EXPECT_EQ(run.run().GetGlyphCount(), 5);
            EXPECT_NE(font->GetFontFace()->GetShaperFont(), nullptr);
            EXPECT_EQ(CtlChar('S', font).glyphIndex(), run.run().glyphs[0].glyph);
        }
        marvane::ShutdownTextEngine();
        EXPECT_EQ(marvane::GetFreeTypeLibrary(), nullptr);
    }
    vxtest::EnsureDrawingEnvironment();
}

}  // namespace shaper_test
