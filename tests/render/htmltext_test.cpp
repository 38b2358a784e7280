// HTML box text: text preparation, the document's text and lines, page parts, the bounds that
// send a text to the plain-text fallback, and what the layout draws (judged on the pixels).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/log.h"
#include "core/tempfolder.h"
#include "engine/model/report/htmloptions.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "picturefixtures.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/cairographics.h"
#include "render/html/htmllayout.h"
#include "render/text/layout.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

constexpr int32_t kPx = 256;

// A report's HTML options: a blank mode and a list of pictures.
class HtmlTestOptions : public CvxHtmlOptions {
public:
    int32_t GetBlankCharsAction() override { return mode; }
    CVXPicture* GetImage(int32_t index) override {
        return index >= 1 && index <= static_cast<int32_t>(pictures.size())
                   ? pictures[static_cast<size_t>(index - 1)].get()
                   : nullptr;
    }
    // Resources by the last part of their address; every address asked is listed.
    bool LoadHtmlResource(const std::u16string& location, std::string& bytes) override {
        const std::string where = marvane::Utf16ToUtf8(location);
        asked.push_back(where);
        auto it = resources.find(where.substr(where.rfind('/') + 1));
        bytes = it == resources.end() ? std::string() : it->second;
        return it != resources.end();
    }
    int32_t mode = 0;
    std::vector<std::unique_ptr<CVXPicture>> pictures;
    std::map<std::string, std::string> resources;
    std::vector<std::string> asked;
};

struct HtmlBox {
    CVXTextFormat format;
    marvane::CmvFont* font = nullptr;
    HtmlTestOptions options;

    explicit HtmlBox(double size = 12, const char16_t* face = u"DejaVu Sans") {
        vxtest::EnsureDrawingEnvironment();
        marvane::CmvFontData data;
        data.faceName = face;
        data.size = size;
        font = marvane::GetDefaultFontCache()->GetFont(data);
        format.SetWordWrap(true);
        format.SetHtmlTags(true);
        format.SetTextAlign(17);  // top left
    }
    std::unique_ptr<CvxHtmlDocLayout> Make(const std::u16string& html) {
        return std::make_unique<CvxHtmlDocLayout>(html.data(), static_cast<int>(html.size()),
                                                  &format, font, &options);
    }
};

std::u16string Html16(const std::string& s) {
    return marvane::Utf8ToUtf16(s.c_str(), s.size());
}

struct HtmlPixels {
    std::unique_ptr<CvxCairoImageGraphics> g;
    uint32_t at(int x, int y) {
        g->FlushSurface();
        const unsigned char* data = cairo_image_surface_get_data(g->surface());
        const int stride = cairo_image_surface_get_stride(g->surface());
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }
    // How many pixels in the rectangle satisfy `test` (0xRRGGBB).
    template <class F>
    int Count(int x0, int y0, int x1, int y1, F test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    int CountAll(uint32_t colour) {
        return Count(0, 0, g->width(), g->height(), [&](uint32_t c) { return c == colour; });
    }
};

HtmlPixels DrawHtml(CvxTextLayoutBase& layout, int w, int h) {
    HtmlPixels p{std::make_unique<CvxCairoImageGraphics>(nullptr, w, h)};
    RECT r{0, 0, w * kPx, h * kPx};
    layout.Draw(*p.g, r);
    return p;
}

bool IsReddish(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 150 && g < 100 && b < 100;
}

}  // namespace

// ---- Preparing the text -----------------------------------------------------------------------

TEST(HtmlText, PreparesBlanksAndScripts) {
    struct Case {
        const char* name;
        std::u16string text;
        int mode;
        std::u16string want;
        bool encoded;
    } cases[] = {
        {"standard keeps one blank at tag edges", u"a  <b> b</b>\n", 1, u"a <b> b</b> ", false},
        {"plain text encodes blanks and breaks", u"a  b\r\nc\n", 2,
         u"a&nbsp;&nbsp;b<br>c<br>&nbsp;", true},
        {"auto is plain text for a fragment", u"x y", 0, u"x&nbsp;y", true},
        {"auto is standard for a full document", u"<html><body>x   y</body></html>", 0,
         u"<html><body>x y</body></html>", false},
        {"blanks inside tags stay", u"<span  style=\"a: b\">x</span>", 1,
         u"<span  style=\"a: b\">x</span>", false},
        {"sup and sub get the box style", u"H<SUP>2</SUP>O<sub>x</sub>", 1,
         u"H<sup style=\"vertical-align:top;font-size:50%;\">2</SUP>O"
         u"<sub style=\"vertical-align:text-bottom;font-size:50%;\">x</sub>",
         false},
        {"a full document keeps its sup", u"<html><sup>2</sup></html>", 1,
         u"<html><sup>2</sup></html>", false},
    };
    for (const Case& c : cases) {
        bool encoded = !c.encoded;
        EXPECT_EQ(PrepareHtmlText(c.text, c.mode, encoded), c.want) << c.name;
        EXPECT_EQ(encoded, c.encoded) << c.name;
    }
}

// ---- Text and lines ---------------------------------------------------------------------------

TEST(HtmlText, TextOfTheDocument) {
    struct Case {
        const char* name;
        std::u16string html;
        int mode;
        std::u16string want;
    } cases[] = {
        {"a blank before a tag is kept", u"a <b>b</b>", 1, u"a b"},
        {"a line break adds nothing", u"a<br>b", 1, u"ab"},
        {"entities are decoded", u"x&amp;y&lt;", 1, u"x&y<"},
        {"plain-text blanks are ordinary spaces", u"one  two", 2, u"one  two"},
        {"a non-breaking space stays one in standard mode", u"a&nbsp;b", 1, u"a\u00A0b"},
        {"style text is not text", u"<style>p{color:red}</style><p>seen</p>", 1, u"seen"},
    };
    for (const Case& c : cases) {
        HtmlBox box;
        box.options.mode = c.mode;
        auto layout = box.Make(c.html);
        EXPECT_FALSE(layout->IsPlainFallback()) << c.name;
        EXPECT_EQ(layout->GetText(), c.want) << c.name;
    }
}

TEST(HtmlText, LongTextWrapsIntoLinesThatKeepTheText) {
    HtmlBox box;
    std::u16string words;
    for (int i = 0; i < 40; ++i) words += u"word" + Html16(std::to_string(i)) + u" ";
    words.pop_back();
    auto layout = box.Make(u"<b>Title</b> " + words);
    int32_t w = 0, h = 0;
    layout->MeasureForWidth(200 * kPx, w, h);
    EXPECT_EQ(w, 200 * kPx);
    const int n = layout->GetLineCount();
    ASSERT_GT(n, 5);
    std::u16string joined;
    int32_t previousBottom = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(layout->GetLineTop(i), i == 0 ? 0 : layout->GetLineTop(i)) << i;
        EXPECT_GE(layout->GetLineTop(i), previousBottom - kPx) << "lines go down: " << i;
        EXPECT_GT(layout->GetLineBottom(i), layout->GetLineTop(i)) << i;
        previousBottom = layout->GetLineBottom(i);
        joined += layout->GetSubText(i, i + 1);
    }
    EXPECT_EQ(layout->GetLineBottom(n - 1), h) << "the last line runs to the bottom";
    // Every word once, in order.
    size_t at = 0;
    for (int i = 0; i < 40; ++i) {
        const std::u16string word = u"word" + Html16(std::to_string(i));
        const size_t found = joined.find(word, at);
        ASSERT_NE(found, std::u16string::npos) << i;
        at = found + word.size();
    }
    EXPECT_EQ(joined.find(u"Title"), 0u);

    // A page as high as the bottom of line 3 holds lines 0 to 3: a line that ends exactly at the
    // page's height stays on it; a unit less and it goes to the next page.
    int32_t used = 0;
    const int32_t bottom = layout->GetLineBottom(3);
    EXPECT_EQ(layout->FindPageBreakLine(0, bottom, used), 4);
    EXPECT_EQ(used, bottom);
    EXPECT_EQ(layout->FindPageBreakLine(0, bottom - 1, used), 3);
    const int32_t from = layout->GetLineTop(4);
    EXPECT_EQ(layout->FindPageBreakLine(4, layout->GetLineBottom(6) - from, used), 7);
}

TEST(HtmlText, UnboundedWidthIsTheWidthTheTextNeeds) {
    HtmlBox box;
    auto layout = box.Make(u"<p>short</p><p>a much longer line of text</p>");
    int32_t w0 = 0, h0 = 0, wn = 0, hn = 0;
    layout->MeasureForWidth(0, w0, h0);
    EXPECT_EQ(layout->GetLineCount(), 2);
    layout->MeasureForWidth(40 * kPx, wn, hn);
    EXPECT_GT(w0, 60 * kPx);
    EXPECT_LT(w0, 400 * kPx) << "not the whole unbounded width";
    EXPECT_GT(hn, h0) << "narrow wraps";
    EXPECT_GT(layout->GetLineCount(), 2);
}

// A text of the common tags is laid out on the master rules that can match its elements; the
// same text inside a tag outside that set (abbr: no rule of its own, shown as a span is) is laid
// out on the whole sheet. Both give the same lines, sizes and drawing.
TEST(HtmlText, PlainTagsLayOutAsOnTheWholeSheet) {
    HtmlBox box;
    const std::u16string texts[] = {
        u"<b>Order 100001</b> shipped to <span style=\"color:#c00000\">Nordic</span> on "
        u"<i>2026-12-18</i>",
        u"<h2>Title</h2><p>One <u>two</u> <s>three</s></p><div>four<br>five</div><center>c</center>",
        u"<p><font color=red>x<sub>2</sub></font> <a href=\"#\">link</a> <code>code</code>"
        u"<small>small</small><sup>3</sup></p></p><h1>big</h1><h6>tiny</h6>",
    };
    for (const std::u16string& text : texts) {
        auto plain = box.Make(text);
        auto whole = box.Make(u"<abbr>" + text + u"</abbr>");
        for (int width : {0, 60, 300}) {
            int32_t pw = 0, ph = 0, ww = 0, wh = 0;
            plain->MeasureForWidth(width * kPx, pw, ph);
            whole->MeasureForWidth(width * kPx, ww, wh);
            EXPECT_EQ(pw, ww) << width;
            EXPECT_EQ(ph, wh) << width;
            ASSERT_EQ(plain->GetLineCount(), whole->GetLineCount()) << width;
            for (int i = 0; i < plain->GetLineCount(); ++i) {
                EXPECT_EQ(plain->GetLineTop(i), whole->GetLineTop(i)) << width << " " << i;
                EXPECT_EQ(plain->GetSubText(i, i + 1), whole->GetSubText(i, i + 1)) << i;
            }
        }
        HtmlPixels a = DrawHtml(*plain, 320, 200), b = DrawHtml(*whole, 320, 200);
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) differ += a.at(x, y) != b.at(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST(HtmlText, TableRowsAreWholeLinesAndPartsAreContiguous) {
    HtmlBox box(10);
    std::string html = "<p>before</p><table border=1>";
    for (int i = 0; i < 60; ++i)
        html += "<tr><td>row" + std::to_string(i) + "</td><td>cell</td></tr>";
    html += "</table><p>after</p>";
    auto layout = box.Make(Html16(html));
    layout->LayoutAtWidth(300 * kPx);
    ASSERT_EQ(layout->GetLineCount(), 62) << "before, 60 rows, after";
    layout->AddHolder();  // the test's own, so that the item does not delete the layout
    std::unique_ptr<CvxSpanPageItemBase> item =
        GetHtmlLayoutMaker()->CreateHtmlSpanPageItem(1, layout.get());
    const int32_t space[3] = {150 * kPx, 0, 150 * kPx};
    item->Prepare(300 * kPx, space);
    ASSERT_GT(item->GetPageCount(), 3);
    EXPECT_EQ(item->pageEnds().back(), 62);
    std::u16string all;
    int start = 0;
    for (int end : item->pageEnds()) {
        EXPECT_GT(end, start);
        // A part ends where the next begins, and fits its page.
        EXPECT_LE(layout->GetLineTop(end) - layout->GetLineTop(start), 150 * kPx);
        all += layout->GetSubText(start, end);
        start = end;
    }
    for (int i = 0; i < 60; ++i) {
        const std::u16string row = u"row" + Html16(std::to_string(i)) + u"cell";
        const size_t first = all.find(row);
        ASSERT_NE(first, std::u16string::npos) << i;
        EXPECT_EQ(all.find(row, first + 1), std::u16string::npos) << "row " << i << " twice";
    }
    item.reset();
    EXPECT_EQ(layout->HolderCount(), 1);
}

// ---- Bounds -----------------------------------------------------------------------------------

TEST(HtmlText, BadInputFallsBackToPlainText) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string html;
        bool fallback;
    } cases[] = {
        {"100,000 nested div", repeat("<div>", 100000) + "x", true},
        {"20 nested tables", repeat("<table><tr><td>", 20) + "x", true},
        {"5 MB of text", std::string(5 << 20, 'a'), true},
        {"colspan 10^9 is clamped", "<table><tr><td colspan=1000000000>x</td></tr></table>", false},
        {"broken tags", "<b><i>x</b></i><td><<>>&bogus; <p", false},
        {"200 paragraphs are not nested", repeat("<p>x", 200), false},
        {"200 list items are not nested", "<ul>" + repeat("<li>x", 200) + "</ul>", false},
        {"200 rows of cells are not nested", "<table>" + repeat("<tr><td>a<td>b", 200), false},
        {"paragraphs left open in divs", repeat("<div><p>x</div>", 300), false},
        {"tags inside a style sheet are text", "<style>" + repeat("<div>", 300) + "</style>x",
         false},
        // The layout's style-sheet reader never ends a comment left open after the first unit.
        {"a comment left open in a style sheet", "<style>a/*</style>x<style>}/* b</style>",
         false},
        // A NUL ends the text the layout reads: the comment's end after it would be lost.
        {"a comment left open before a NUL",
         std::string("<style></*>x\0\0</style>shown", 27), false},
        // What the parser nests, however the text hides it.
        {"stray end tags between divs", repeat("<div></x></i></span>", 8000), true},
        {"divs closed by a slash are not closed", repeat("<div/>", 200), true},
        {"end tags inside a style sheet", repeat("<div><style></div></style>", 200), true},
        {"a comment that ends at once", "<!-->" + repeat("<div>", 200) + "-->", true},
        {"a quote in an attribute name", "<p a'>" + repeat("<div>", 200) + "'>", true},
        {"a tag name with a colon", repeat("<di:v><di></di:x>", 200), true},
        {"formatting opened again in each block", repeat("<b x=1><i x=2>", 70) + "<p>a</p>",
         true},
        {"19,000 cells of span 1,000", "<table><tr>" + repeat("<td colspan=1000>", 19000), true},
        {"spans as character references", "<table><tr>" +
                                               repeat("<td colspan='&#49;&#48;&#48;&#48;'>", 200),
         true},
        {"signed spans", "<table><tr>" + repeat("<td colspan=+1000 rowspan=' +9'>", 20), true},
    };
    for (const Case& c : cases) {
        HtmlBox box;
        const std::u16string text = Html16(c.html);
        auto layout = box.Make(text);
        EXPECT_EQ(layout->IsPlainFallback(), c.fallback) << c.name;
        // The plain layout of the 5 MB text is the format text's (its time is benchmarked).
        if (c.html.size() > (1u << 20)) continue;
        int32_t w = 0, h = 0;
        layout->MeasureForWidth(300 * kPx, w, h);
        EXPECT_GT(h, 0) << c.name;
    }
    // Each span is written back as the one number the layout reads: signs, blanks and
    // character references read, below 1 taken as 1, above the bound as the bound.
    std::string clamp =
        "<td colspan=\"99999\" rowspan=7 ROWSPAN='123456789012'><th colspan=' +&#51;'"
        " rowspan=&#x2d;4><td colspan = -0 rowspan=\"&plus;12\">";
    EXPECT_TRUE(ScreenHtmlText(clamp).empty());
    EXPECT_EQ(clamp,
              "<td colspan=\"1000\" rowspan=\"7\" ROWSPAN=\"1000\"><th colspan=\"3\""
              " rowspan=\"1\"><td colspan = \"1\" rowspan=\"12\">");
    std::string sheet = "<style>a/*</style><STYLE>/* closed */ p{}</STYLE>";
    EXPECT_TRUE(ScreenHtmlText(sheet).empty());
    EXPECT_EQ(sheet, "<style>a/**/</style><STYLE>/* closed */ p{}</STYLE>");
    sheet = std::string("<p>a\0b</p><style>/*\0", 20);
    EXPECT_TRUE(ScreenHtmlText(sheet).empty());
    EXPECT_EQ(sheet, "<p>a\xEF\xBF\xBD" "b</p><style>/*\xEF\xBF\xBD*/");
}

TEST(HtmlText, BrokenUtf16FallsBack) {
    HtmlBox box;
    const char16_t broken[] = {u'a', 0xD800, u'<', u'b', u'>', 0};
    auto layout = box.Make(broken);
    EXPECT_TRUE(layout->IsPlainFallback());
}

// ---- Fonts ------------------------------------------------------------------------------------

TEST(HtmlText, FontsComeFromTheBoxFontsPool) {
    struct Font {
        std::u16string face;
        double size = 0;
        bool bold = false;
        bool underline = false, strikeout = false;
    };
    auto fontOf = [](CvxHtmlDocLayout& layout) {
        Font f;
        layout.ForEachRun(
            [](void* user, TextBlockLayout& block, const CtlLineRun*) {
                auto* out = static_cast<Font*>(user);
                out->face = block.font()->GetFontFace()->GetName();
                out->size = block.font()->size;
                out->bold = block.font()->bold;
                out->underline = block.font()->underline;
                out->strikeout = block.font()->strikeout;
            },
            &f);
        return f;
    };
    HtmlBox start;  // the drawing environment, and with it the default font
    const std::u16string fallbackFace = marvane::GetDefaultFont()->GetFontFace()->GetName();
    struct Case {
        const char* name;
        double boxSize;
        std::u16string style;
        std::u16string face;
        double size;
        bool bold;
    } cases[] = {
        {"the first installed name of the list", 12, u"font-family:NoSuchFace, 'DejaVu Serif'",
         u"DejaVu Serif", 12, false},
        {"no installed name: the default font", 12, u"font-family:NoSuchFace", fallbackFace, 12,
         false},
        {"points become pixels", 12, u"font-size:12pt", u"DejaVu Sans", 16, false},
        {"pixels reach the pool as points", 12, u"font-size:11px", u"DejaVu Sans", 11, false},
        {"the box size stays exact", 10.5, u"", u"DejaVu Sans", 10.5, false},
        // litehtml hands over 300 for lighter and 600 for bolder (it reads numeric weights of
        // its keyword list as 400).
        {"lighter is not bold", 12, u"font-weight:lighter", u"DejaVu Sans", 12, false},
        {"bolder (600) is bold", 12, u"font-weight:bolder", u"DejaVu Sans Bold", 12, true},
        // Numeric weights: 600 and above are bold, below are not, and a child inherits them.
        {"500 is not bold", 12, u"font-weight:500", u"DejaVu Sans", 12, false},
        {"600 is bold", 12, u"font-weight:600", u"DejaVu Sans Bold", 12, true},
        {"700 is bold", 12, u"font-weight:700", u"DejaVu Sans Bold", 12, true},
        {"800 is bold", 12, u"font-weight:800", u"DejaVu Sans Bold", 12, true},
        {"900 is bold", 12, u"font-weight: 900 !important", u"DejaVu Sans Bold", 12, true},
        {"a child inherits 700", 12, u"font-weight:700\"><span style=\"color:red",
         u"DejaVu Sans Bold", 12, true},
        {"a child's 400 is not bold", 12, u"font-weight:700\"><span style=\"font-weight:400",
         u"DejaVu Sans", 12, false},
    };
    for (const Case& c : cases) {
        HtmlBox box(c.boxSize);
        auto layout = box.Make(u"<span style=\"" + c.style + u"\">text</span>");
        const Font f = fontOf(*layout);
        EXPECT_EQ(f.face, c.face) << c.name;
        EXPECT_EQ(f.size, c.size) << c.name;
        EXPECT_EQ(f.bold, c.bold) << c.name;
    }
    // Decorations: underline and line-through each to its own flag.
    const struct {
        const char16_t* markup;
        bool underline, strikeout;
    } decorations[] = {{u"<u>text</u>", true, false},
                       {u"<s>text</s>", false, true},
                       {u"<span style=\"text-decoration:underline\">text</span>", true, false},
                       {u"<span style=\"text-decoration:line-through\">text</span>", false, true}};
    for (const auto& d : decorations) {
        HtmlBox box(12);
        const Font f = fontOf(*box.Make(d.markup));
        EXPECT_EQ(f.underline, d.underline) << marvane::Utf16ToUtf8(d.markup);
        EXPECT_EQ(f.strikeout, d.strikeout) << marvane::Utf16ToUtf8(d.markup);
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST(HtmlText, DrawsColoursBackgroundsBordersAndMarkers) {
    HtmlBox box(14);
    auto layout = box.Make(
        u"<span style=\"color:#ff0000\">RED RED</span>"
        u"<div style=\"background-color:#00ff00;height:20px\">&nbsp;</div>"
        u"<table style=\"border:2px solid #0000ff\"><tr><td>cell</td></tr></table>"
        u"<ul style=\"color:#ff00ff\"><li>item</li></ul>");
    HtmlPixels p = DrawHtml(*layout, 300, 200);
    EXPECT_GT(p.Count(0, 0, 300, 200, IsReddish), 20) << "red text";
    EXPECT_GT(p.CountAll(0x00FF00), 300) << "green background";
    EXPECT_GT(p.CountAll(0x0000FF), 40) << "blue table border";
    EXPECT_GT(p.CountAll(0xFF00FF), 4) << "magenta list marker";
}

TEST(HtmlText, DrawsPicturesAndIcons) {
    HtmlBox box(12);
    // Pictures of 20 x 20 pixels: scaled, their edges blend over less than a pixel.
    picturetest::Grid red{20, 20,
                          std::vector<picturetest::Rgba>(400, picturetest::Rgba{255, 0, 0})};
    const std::string png = picturetest::WritePng(red, picturetest::PngKind::Rgb);
    const std::string b64 = marvane::Base64Encode(png.data(), static_cast<int>(png.size()));
    picturetest::Grid blue{20, 20,
                           std::vector<picturetest::Rgba>(400, picturetest::Rgba{0, 0, 255})};
    const std::string bluePng = picturetest::WritePng(blue, picturetest::PngKind::Rgb);
    auto picture = std::make_unique<CVXPicture>(nullptr);
    picture->LoadFromMemory(bluePng.data(), static_cast<int32_t>(bluePng.size()));
    box.options.pictures.push_back(std::move(picture));
    // An icon without an index draws nothing; marker 3 (a filled shape) draws.
    auto icons = box.Make(u"<icon></icon><icon index=\"3\" width=\"20\" height=\"20\"></icon>");
    HtmlPixels drawn = DrawHtml(*icons, 60, 30);
    EXPECT_GT(drawn.Count(0, 0, 60, 30, [](uint32_t c) { return c != 0xFFFFFF; }), 20);
    auto empty = box.Make(u"<icon></icon>");
    HtmlPixels none = DrawHtml(*empty, 60, 30);
    EXPECT_EQ(none.Count(0, 0, 60, 30, [](uint32_t c) { return c != 0xFFFFFF; }), 0);

    auto layout = box.Make(Html16("<img src=\"data:image/png;base64," + b64 +
                             "\" width=40 height=30><vximg index=1 width=30 height=30>"
                             "<img src=\"http://127.0.0.1:9/x.png\" width=10 height=10>"));
    HtmlPixels p = DrawHtml(*layout, 200, 60);
    EXPECT_GT(p.Count(0, 0, 40, 30, IsReddish), 1000) << "the data: picture, 40 x 30";
    EXPECT_EQ(p.Count(40, 0, 200, 60, IsReddish), 0) << "the data: picture, 40 x 30";
    EXPECT_GT(p.Count(40, 0, 70, 30, [](uint32_t c) { return (c & 0xFFFF00) < 0x303000; }), 800)
        << "picture 1 of the image list, 30 x 30";
    // The picture by address is laid out at its size but fetched from nowhere.
    EXPECT_EQ(p.Count(71, 0, 200, 60, [](uint32_t c) { return c != 0xFFFFFF; }), 0);
}

// Pictures and style sheets by address come from the report (which decides whether they may be
// read); a sheet that imports itself stops at the import bound, a missing picture leaves the
// text drawn.
TEST(HtmlText, PicturesAndStyleSheetsByAddressComeThroughTheReport) {
    HtmlBox box(14);
    picturetest::Grid blue{20, 20,
                           std::vector<picturetest::Rgba>(400, picturetest::Rgba{0, 0, 255})};
    box.options.resources["pic.png"] = picturetest::WritePng(blue, picturetest::PngKind::Rgb);
    box.options.resources["a.css"] = "@import url(\"a.css\"); @import \"sub/b.css\";";
    // A chain of sheets each importing the next stops at 16.
    for (int i = 0; i < 40; ++i)
        box.options.resources["c" + std::to_string(i) + ".css"] =
            "@import \"c" + std::to_string(i + 1) + ".css\";";
    box.options.resources["b.css"] = ".r { color: #ff0000 }";
    // A comment left open after the first unit: the layout's reader would never end it.
    box.options.resources["open.css"] = "}/* and the rest";
    auto layout = box.Make(
        u"<link rel=\"stylesheet\" href=\"http://h.test/s/a.css\">"
        u"<link rel=\"stylesheet\" href=\"c0.css\">"
        u"<link rel=\"stylesheet\" href=\"open.css\">"
        u"<img src=\"pic.png\" width=\"30\" height=\"30\"><img src=\"gone.png\" width=\"10\" "
        u"height=\"10\"><span class=\"r\">RED RED</span>");
    HtmlPixels p = DrawHtml(*layout, 300, 60);
    EXPECT_GT(p.Count(0, 0, 30, 30, [](uint32_t c) { return c == 0x0000FF; }), 700)
        << "the picture read by address, 30 x 30";
    EXPECT_GT(p.Count(40, 0, 300, 60, IsReddish), 20) << "the text in the imported sheet's red";
    auto count = [&](const std::string& where) {
        return std::count(box.options.asked.begin(), box.options.asked.end(), where);
    };
    EXPECT_EQ(count("pic.png"), 1);
    EXPECT_EQ(count("gone.png"), 1);
    // Imports are relative to the sheet that names them.
    EXPECT_GE(count("http://h.test/s/sub/b.css"), 1);
    EXPECT_EQ(count("http://h.test/s/a.css"), 1) << "a sheet importing itself";
    EXPECT_EQ(count("open.css"), 1) << "read, and its open comment ended";
    EXPECT_EQ(box.options.asked.size(), 2u + 16u) << "two pictures and 16 sheets";

    // A sheet with a NUL is read past it, and the comment it leaves open is ended.
    HtmlBox nul(14);
    nul.options.resources["nul.css"] = std::string("}/* a NUL \0 and the rest", 24);
    auto withNul = nul.Make(u"<link rel=\"stylesheet\" href=\"nul.css\">SHOWN");
    HtmlPixels drawn = DrawHtml(*withNul, 200, 40);
    EXPECT_EQ(nul.options.asked, std::vector<std::string>{"nul.css"});
    EXPECT_GT(drawn.Count(0, 0, 200, 40, [](uint32_t c) { return c != 0xFFFFFF; }), 20);

    // Without a report nothing is asked and the picture is an empty box.
    const std::u16string lone = u"<img src=\"pic.png\" width=30 height=30>x";
    auto alone = std::make_unique<CvxHtmlDocLayout>(lone.data(), static_cast<int>(lone.size()),
                                                    &box.format, box.font, nullptr);
    HtmlPixels q = DrawHtml(*alone, 100, 40);
    EXPECT_EQ(q.Count(0, 0, 30, 30, [](uint32_t c) { return c != 0xFFFFFF; }), 0);
}

// Background pictures over their colour: at their position, repeated along the axes asked from
// there to the box's edges and clipped to the box. One that is no picture leaves the colour and
// a log record; a reference inside a sheet read by web address is relative to that sheet.
TEST(HtmlText, DrawsBackgroundPictures) {
    HtmlBox box(12);
    auto png = [](picturetest::Rgba colour) {
        picturetest::Grid grid{10, 10, std::vector<picturetest::Rgba>(100, colour)};
        return picturetest::WritePng(grid, picturetest::PngKind::Rgb);
    };
    const std::string red = png({255, 0, 0});
    const std::string red64 = marvane::Base64Encode(red.data(), static_cast<int>(red.size()));
    const std::string url = "background-image:url('data:image/png;base64," + red64 + "');";
    struct Case {
        const char* name;
        std::string style;
        int x0, y0, x1, y1;  // where the picture shows (the box is 80 x 40)
    } cases[] = {
        {"not repeated", url + "background-repeat:no-repeat; background-position:30px 6px", 30, 6,
         40, 16},
        {"centred", url + "background-repeat:no-repeat; background-position:center", 35, 15, 45,
         25},
        {"along x", url + "background-repeat:repeat-x; background-position:0 10px", 0, 10, 80, 20},
        {"along y", url + "background-repeat:repeat-y; background-position:5px 0", 5, 0, 15, 40},
        {"both ways from inside the box", url + "background-position:5px 5px", 0, 0, 80, 40},
        {"clipped at the box's right",
         url + "background-repeat:no-repeat; background-position:75px 0", 75, 0, 80, 10},
        // The address's ";" does not end the declaration.
        {"unquoted data: address in the shorthand",
         "background:#ffff00 url( data:image/png;base64," + red64 + " ) no-repeat 0 0", 0, 0, 10,
         10},
    };
    for (const Case& c : cases) {
        auto layout = box.Make(Html16("<div style=\"background-color:#ffff00; " + c.style +
                                      "; width:80px; height:40px\"></div>"));
        HtmlPixels p = DrawHtml(*layout, 100, 60);
        const int area = (c.x1 - c.x0) * (c.y1 - c.y0);
        EXPECT_EQ(p.Count(c.x0, c.y0, c.x1, c.y1, IsReddish), area) << c.name;
        EXPECT_EQ(p.Count(0, 0, 100, 60, IsReddish), area) << c.name << ": only there";
        EXPECT_EQ(p.CountAll(0xFFFF00), 3200 - area) << c.name << ": the colour around it";
    }
    // Only style attributes are touched.
    std::string tag = "<p title=\"url(a;b)\" STYLE = 'x:url(a;b)'>url(a;b)</p>";
    EXPECT_TRUE(ScreenHtmlText(tag).empty());
    EXPECT_EQ(tag, "<p title=\"url(a;b)\" STYLE = 'x:url(\"a;b\")'>url(a;b)</p>");

    // A picture that is no picture: the colour stays, one log record.
    testutil::TempFolder logs;
    logs.Write("vxdesk.ini", "LogPath=" + logs.path() + "\nWriteLog=T\n");
    marvane::LogWriter& log = marvane::GetLogWriter();
    log.Finish();
    log.SetModuleFolder(logs.path16());
    auto broken = box.Make(
        u"<div style=\"background:#00ff00 url(data:image/png;base64,AAAAAAAA); height:40px\">"
        u"</div>");
    HtmlPixels q = DrawHtml(*broken, 100, 60);
    DrawHtml(*broken, 100, 60);
    log.Flush();
    const std::string written = logs.Read("log/vxdesk.log") + logs.Read("vxdesk.log");
    log.Finish();
    log.SetModuleFolder(u"");
    EXPECT_EQ(q.CountAll(0x00FF00), 4000);
    const std::string record = "'data:image/png;base64,AAAAAAAA' was not drawn";
    const size_t first = written.find(record);
    EXPECT_NE(first, std::string::npos) << written;
    EXPECT_EQ(written.find(record, first + 1), std::string::npos) << "one record\n" << written;

    // From a sheet read by web address, the picture's address is relative to the sheet.
    box.options.resources["bg.css"] = ".t { background: url(img/tile.png) no-repeat }";
    box.options.resources["tile.png"] = png({0, 0, 255});
    auto linked = box.Make(u"<link rel=\"stylesheet\" href=\"http://h.test/s/bg.css\">"
                           u"<div class=\"t\" style=\"height:40px\"></div>");
    HtmlPixels r = DrawHtml(*linked, 100, 60);
    EXPECT_EQ(r.CountAll(0x0000FF), 100);
    EXPECT_EQ(std::count(box.options.asked.begin(), box.options.asked.end(),
                         "http://h.test/s/img/tile.png"),
              1);
}

TEST(HtmlText, ShrinkToFitMakesTheTextFit) {
    HtmlBox box(20);
    auto layout = box.Make(u"<p>one two three four five six seven eight nine ten</p>");
    int32_t w = 0, h = 0;
    layout->MeasureForWidth(150 * kPx, w, h);
    ASSERT_GT(h, 40 * kPx);
    EXPECT_NE(layout->ShrinkToFit(nullptr, 150 * kPx, 40 * kPx), 0);
    EXPECT_LT(layout->font()->size, 20);
    layout->MeasureForWidth(150 * kPx, w, h);
    EXPECT_LE(h, 40 * kPx);
    EXPECT_EQ(layout->ShrinkToFit(nullptr, 150 * kPx, 40 * kPx), 0) << "fits now";
}

TEST(HtmlTextThreads, FourThreadsDrawWhatOneDraws) {
    HtmlBox box(12);
    const std::u16string html =
        u"<b>bold</b> <i>italic</i> <span style=\"color:red\">red</span> 中文没有空格的文字"
        u"<table border=1><tr><td>a</td><td>b</td></tr></table><ol><li>one</li></ol>";
    auto render = [&] {
        auto layout = box.Make(html);
        HtmlPixels p = DrawHtml(*layout, 240, 160);
        std::vector<uint32_t> out;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x) out.push_back(p.at(x, y));
        return out;
    };
    const std::vector<uint32_t> one = render();
    std::vector<std::vector<uint32_t>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) results[static_cast<size_t>(t)] = render();
        });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_TRUE(r == one);
}

// Each thread has its own master style sheet; a text made on a thread that has ended is still
// laid out again, drawn and deleted on another thread as the page engine does.
TEST(HtmlTextThreads, TextsOutliveTheThreadThatMadeThem) {
    HtmlBox box(12);
    const std::u16string html =
        u"<h3>Head</h3><p><b>Order 1</b> shipped to <span style=\"color:#c00000\">Nordic"
        u" Supply</span> on <i>2026-12-18</i></p><ul><li>one</li><li>two</li></ul>"
        u"<table border=1><tr><td>a</td><td>b</td></tr></table>";
    auto pixels = [](CvxHtmlDocLayout& layout) {
        int32_t w = 0, h = 0;
        layout.MeasureForWidth(150 * kPx, w, h);
        HtmlPixels p = DrawHtml(layout, 240, 200);
        std::vector<uint32_t> out;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 240; ++x) out.push_back(p.at(x, y));
        return std::make_pair(layout.GetLineCount(), out);
    };
    // Laid out at one width where it was made, then at another where it is drawn.
    int32_t w = 0, h = 0;
    auto here = box.Make(html);
    here->MeasureForWidth(400 * kPx, w, h);
    const auto want = pixels(*here);
    ASSERT_GT(want.first, 3);

    std::vector<std::unique_ptr<CvxHtmlDocLayout>> made(3);
    for (auto& m : made) {
        std::thread([&] {
            m = box.Make(html);
            int32_t mw = 0, mh = 0;
            m->MeasureForWidth(400 * kPx, mw, mh);
        }).join();
    }
    for (auto& m : made) EXPECT_TRUE(pixels(*m) == want);
    // Deleted on a thread that did not make them.
    std::thread([&] { made.clear(); }).join();
}

// The root style (the box font) of each text is its own when threads lay out texts of more box
// fonts than a thread keeps parsed root sheets, in different orders: every height is the one the
// text had alone on this thread, and a larger font makes a taller text.
TEST(HtmlTextThreads, EachTextGetsItsBoxFontOnEveryThread) {
    vxtest::EnsureDrawingEnvironment();
    const std::u16string html = u"<b>Order 100042</b> shipped to <span style=\"color:#c00000\">"
                                u"Nordic Supply</span> on <i>2026-12-18</i> by sea";
    constexpr int kSizes = 24;  // more than a thread keeps
    std::vector<std::unique_ptr<HtmlBox>> boxes;
    for (int i = 0; i < kSizes; ++i) boxes.push_back(std::make_unique<HtmlBox>(6 + i));
    auto height = [&](int i) {
        auto layout = boxes[static_cast<size_t>(i)]->Make(html);
        int32_t w = 0, h = 0;
        layout->MeasureForWidth(160 * kPx, w, h);
        return h;
    };
    std::vector<int32_t> want;
    for (int i = 0; i < kSizes; ++i) want.push_back(height(i));
    for (int i = 1; i < kSizes; ++i) ASSERT_GT(want[i], want[i - 1]) << "size " << 6 + i;
    std::vector<std::vector<int32_t>> got(4, std::vector<int32_t>(kSizes * 3, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread its own order, every size three times over, so that sheets are
            // dropped and parsed again between uses.
            for (int k = 0; k < kSizes * 3; ++k)
                got[static_cast<size_t>(t)][static_cast<size_t>(k)] =
                    height((k * (5 + 2 * t) + t) % kSizes);
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < kSizes * 3; ++k)
            EXPECT_EQ(got[static_cast<size_t>(t)][static_cast<size_t>(k)],
                      want[static_cast<size_t>((k * (5 + 2 * t) + t) % kSizes)])
                << "thread " << t << " text " << k;
}

// Bounds set while other threads lay out texts: a thread that read the bounds before sees the
// new ones at its next text, and a reader never sees half of one setting and half of another.
TEST(HtmlTextThreads, BoundsSetOnOneThreadHoldOnTheOthers) {
    HtmlBox box(12);
    const VXHtmlBounds before = GetHtmlBounds();
    const std::u16string nested = u"<div><div><div><div><div>deep</div></div></div></div></div>";
    std::atomic<int> phase{0};
    bool firstFallback = true, secondFallback = false;
    std::thread reader([&] {
        firstFallback = box.Make(nested)->IsPlainFallback();
        phase = 1;
        while (phase.load() != 2) std::this_thread::yield();
        secondFallback = box.Make(nested)->IsPlainFallback();
    });
    while (phase.load() != 1) std::this_thread::yield();
    VXHtmlBounds shallow = before;
    shallow.maxDepth = 4;
    SetHtmlBounds(shallow);
    phase = 2;
    reader.join();
    EXPECT_FALSE(firstFallback);
    EXPECT_TRUE(secondFallback) << "the reader kept the bounds it read first";

    // Two settings whose fields go together, set over and over while three threads read.
    VXHtmlBounds a = before, b = before;
    a.maxElements = 1000;
    a.maxDepth = 10;
    b.maxElements = 2000;
    b.maxDepth = 20;
    SetHtmlBounds(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const VXHtmlBounds seen = GetHtmlBounds();
                if (seen.maxElements != seen.maxDepth * 100) ++torn;
                ++reads;
            }
        });
    for (int i = 0; i < 2000 || reads.load() < 1000; ++i) SetHtmlBounds(i % 2 ? a : b);
    SetHtmlBounds(b);
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    std::thread([&] { EXPECT_EQ(GetHtmlBounds().maxDepth, 20); }).join();
    SetHtmlBounds(before);
    EXPECT_EQ(GetHtmlBounds().maxDepth, before.maxDepth);
}
