/*
 * Drives the PDF writer into an in-memory package and judges the result on two levels. While a
 * page is open, the tests read its content stream and compare the operators as text; object counts
 * and outline dictionaries are read through the writer's document before Close, which drops it.
 * After Close the package bytes go to a temporary file, and external tools such as qpdf, pdfinfo
 * and pdftotext, or a rendered pixel, show how a reader sees it. Shape coordinates are in 1/256 of
 * a page unit, text positions in whole page units, and 96 page units make an inch.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>

#include "core/fonts.h"
#include "core/package.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfpage.h"
#include "export/pdfwriter.h"
#include "pdf/pdf_font_util.h"
#include "pdf/pdf_image_util.h"
#include "pdf/pdf_test_util.h"

using namespace marvane;
using namespace pdftest;
using vexil::CvxPDFPictureSource;
using vexil::CvxPDFRect;
using vexil::CvxPDFWriter;

namespace {

// The size is in points, while the page works in units of 1/96 inch, so the default 12 becomes 16
// in the content stream and 15 becomes 20.
CmvFontData FontData(const char16_t* name, int charset = 0, double size = 12, bool bold = false) {
    CmvFontData d;
    d.faceName = name;
    d.charset = charset;
    d.size = size;
    d.bold = bold;
    return d;
}

// Copies what the page has written so far, so the string stays valid while the stream grows. Tests
// take its size before a call and cut the later content there, which leaves just the operators
// that this call wrote.
std::string Content(CpdfPage* page) {
    CpdfStream& c = page->content();
    return std::string(reinterpret_cast<const char*>(c.data()), static_cast<size_t>(c.size()));
}

// A picture source that offers both encoded bytes and decoded pixels and counts how often the
// pixels are asked for. It reports PNG whatever the bytes hold, so a test can hand over data that
// claims to be a PNG and is not one.
class PngPicture : public CvxPDFPictureSource {
public:
    PngPicture(uint64_t key, std::string png) : key_(key), png_(std::move(png)) {}
    uint64_t PictureKey() const override { return key_; }
    int GetImageType() const override { return kPng; }
    // The pointer refers to the member string, so the picture has to outlive any use of the bytes.
    const uint8_t* Bytes(size_t& size) const override {
        size = png_.size();
        return reinterpret_cast<const uint8_t*>(png_.data());
    }
    // The pixels are a fixed 2 x 1 image, one red and one blue, both opaque, and do not depend on
    // the PNG bytes. The counter goes up before the failure check, so refused attempts count as
    // well.
    bool DecodeRgba(std::vector<uint8_t>& pixels, int& width, int& height) const override {
        ++decodes;
        if (!decodable) return false;
        width = 2;
        height = 1;
        pixels = {255, 0, 0, 255, 0, 0, 255, 255};
        return true;
    }
    // Mutable because DecodeRgba is const and still has to record the call.
    mutable int decodes = 0;
    bool decodable = true;

private:
    uint64_t key_;
    std::string png_;
};

// The text engine is set up once, before the first test of the suite, because the tests create
// fonts and measure or encode text with them.
class PdfWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTextEngine(); }
};

}  // namespace

TEST_F(PdfWriterTest, VersionTextsAndTheWrittenFile) {
    struct Case {
        const char16_t* version;
        const char* header;
    };
    // Versions 1.7 and 1.2 are taken over as given, while 1.9 and an empty text fall back to 1.4.
    const Case cases[] = {
        {u"1.9", "%PDF-1.4"}, {u"", "%PDF-1.4"}, {u"1.7", "%PDF-1.7"}, {u"1.2", "%PDF-1.2"}};
    for (const Case& c : cases) {
        CmvBinDataPackage out;
        CvxPDFWriter writer(&out);
        // Set before Open, so that the version is known by the time the file header is written.
        writer.version = c.version;
        ASSERT_TRUE(writer.Open());
        writer.BeginPage(794, 1123);
        writer.EndPage();
        ASSERT_TRUE(writer.Close());
        // The header text is exactly 8 characters long, so the first 8 bytes of the package are
        // compared.
        EXPECT_EQ(PackageBytes(out).substr(0, 8), c.header);
        // Close releases the document, which is why the other tests inspect its objects
        // beforehand.
        EXPECT_EQ(writer.document(), nullptr);
    }

    // A page with shapes and text, judged by the tools.
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    writer.title = u"Quarterly";
    writer.producer = u"Vexil test";
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(794, 1123);    // A4 at 96 dpi
    // Colours hold red in the lowest byte and blue in the third, so 0x0000FF is written as 1 0 0.
    writer.SetFillColor(0x0000FF);  // red
    // Repeats the same colour on purpose: the count of rg operators below must stay at one.
    writer.SetFillColor(0x0000FF);
    writer.Rectangle(CvxPDFRect{100 * 256, 100 * 256, 300 * 256, 200 * 256});
    writer.FillPath();
    CmvFont font(FontData(u"DejaVu Sans", 0, 12));
    // Selects the font for the following ShowText. The second call with the same font must not
    // lead to another Tf.
    writer.GetEncoder(font);
    writer.ShowText(u"Hello report", 12, 100, 300);
    writer.GetEncoder(font);
    writer.ShowText(u"Second line", 11, 100, 330);
    std::string content = Content(writer.page());
    // Unchanged state is not written again; one BT .. ET per run.
    EXPECT_EQ(Count(content, " rg\n"), 1u) << content;
    EXPECT_EQ(Count(content, " Tf\n"), 1u) << content;
    EXPECT_EQ(Count(content, "BT\n"), 2u);
    // Page units run downwards from the top, so a y of 300 appears negated in the text position.
    EXPECT_NE(content.find("100 -300 Td\n"), std::string::npos) << content;
    writer.EndPage();
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    std::string file = dir.Write("writer.pdf", PackageBytes(out));
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult info = RunTool({"pdfinfo", file});
    EXPECT_EQ(InfoField(info.output, "Title"), "Quarterly");
    EXPECT_EQ(InfoField(info.output, "Producer"), "Vexil test");
    // One page unit is 72 / 96 = 0.75 points: 794 * 0.75 = 595.5 and 1123 * 0.75 = 842.25.
    EXPECT_EQ(InfoField(info.output, "Page size"), "595.5 x 842.25 pts (A4)");
    ToolResult text = RunTool({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("Hello report\nSecond line"), std::string::npos) << text.output;
    // At 96 dpi one pixel is one page unit, so (200, 150) lies in the middle of the rectangle from
    // (100, 100) to (300, 200). The limits leave some room for colour rounding.
    Rgb red = RenderedPixel(file, 1, 96, 200, 150);
    EXPECT_TRUE(red.r > 240 && red.g < 20 && red.b < 20);
}

TEST_F(PdfWriterTest, BookmarksFillMissingLevels) {
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(800, 1000);
    writer.EndPage();
    writer.BeginPage(800, 1000);
    writer.EndPage();
    writer.SetBookmarkRoot(u"Report");
    // Level 3 comes first, with no level 1 or 2 to hang it on, so the writer has to create both.
    // The page number counts from 1, and the position is in 1/256 of a page unit.
    writer.AddBookmark(3, 2, 400 * 256, u"Deep");
    // Going back to level 1 must make this entry a sibling of the filled-in level 1, not a child
    // of anything below it.
    writer.AddBookmark(1, 1, 0, u"Top");
    CpdfDocument* doc = writer.document();
    // An entry without a title yields a marker text, so a missing title shows up as a failed
    // comparison instead of a null access.
    auto title = [](CpdfObject* o) {
        auto* t = static_cast<CpdfDict*>(o)->Get<CpdfUtf16String>("Title", kPdfKindUtf16String);
        return t ? t->text() : u"<none>";
    };
    CpdfOutline* root = doc->outlineRoot();
    auto* report = static_cast<CpdfDict*>(root->GetItem("First"));
    EXPECT_EQ(title(report), u"Report");
    auto* level1 = static_cast<CpdfDict*>(report->GetItem("First"));
    auto* level2 = static_cast<CpdfDict*>(level1->GetItem("First"));
    auto* deep = static_cast<CpdfDict*>(level2->GetItem("First"));
    // Filled-in levels carry the placeholder title "()" and, as checked below, the destination of
    // the entry that needed them.
    EXPECT_EQ(title(level1), u"()");
    EXPECT_EQ(title(level2), u"()");
    EXPECT_EQ(title(deep), u"Deep");
    EXPECT_EQ(title(level1->GetItem("Next")), u"Top");
    // All three point at page 2, 400 px from its top: 750 - 300 points.
    for (CpdfDict* item : {level1, level2, deep}) {
        auto* dest = item->Get<CpdfArray>("Dest", kPdfKindArray);
        ASSERT_NE(dest, nullptr);
        EXPECT_EQ(dest->GetItem(0), doc->GetPage(1));
        // PDF measures from the bottom of the page: 1000 units are 750 points high, 400 units are
        // 300 points, which leaves 450.
        EXPECT_EQ(static_cast<CpdfReal*>(dest->GetItem(3))->value(), 450);
    }
    // The first argument is the page that carries the link. There are two pages, so page 3 is
    // refused with an exception, and the writer stays usable for the valid link that follows.
    EXPECT_THROW(writer.AddLink(3, 0, 0, 10, 10, 1, 0), CpdfException);
    // Links page 1 to page 2 after both pages have ended; pages accept links until Close.
    writer.AddLink(1, 256, 256, 2560, 512, 2, 0);
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    std::string file = dir.Write("outline.pdf", PackageBytes(out));
    EXPECT_EQ(QpdfCheck(file), "");
    EXPECT_NE(PackageBytes(out).find("/PageMode /UseOutlines"), std::string::npos);
}

// Pages written last and moved to the front (a table of contents laid out after its body): the
// page tree gives the order the tools read, the page numbers of links and bookmarks follow it.
TEST_F(PdfWriterTest, PagesWrittenLastMoveToTheFront) {
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    CmvFont font(FontData(u"DejaVu Sans", 0, 12));
    // Written order: body 1..3, then contents 1..2; each page's height tells it apart.
    const char16_t* const written[] = {u"Body 1", u"Body 2", u"Body 3", u"Contents 1",
                                       u"Contents 2"};
    for (int i = 0; i < 5; ++i) {
        // The heights run 1000, 1040, 1080, 1120 and 1160, so the page size alone identifies a
        // page after the move.
        writer.BeginPage(800, 1000 + 40 * i);
        writer.GetEncoder(font);
        writer.ShowText(written[i], static_cast<int>(std::u16string(written[i]).size()), 100,
                        100);
        writer.EndPage();
    }
    // Turns the order 1 2 3 4 5 into 4 5 1 2 3, keeping the order inside both groups. It runs once
    // the pages are finished and before the link and the bookmark, which use the new numbers.
    writer.MoveLastPagesToFront(2);
    // Final numbers: the contents' pages are 1 and 2, the body 3..5.
    writer.AddLink(2, 256, 256, 2560, 512, 4, 0);
    writer.SetBookmarkRoot(u"Report");
    // Final page 5 is the third page written, "Body 3".
    writer.AddBookmark(1, 5, 0, u"Last body page");
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    const std::string file = dir.Write("front.pdf", PackageBytes(out));
    EXPECT_EQ(QpdfCheck(file), "");
    const char* const final[] = {"Contents 1", "Contents 2", "Body 1", "Body 2", "Body 3"};
    const int heights[] = {1120, 1160, 1000, 1040, 1080};
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        // The same first and last page number limits the tool to one page, so the text found must
        // belong to exactly that position.
        ToolResult text = RunTool({"pdftotext", "-f", n, "-l", n, file, "-"});
        EXPECT_NE(text.output.find(final[i]), std::string::npos) << n << ": " << text.output;
        ToolResult info = RunTool({"pdfinfo", "-f", n, "-l", n, file});
        // The heights are multiples of 4, so the integer conversion to points is exact: 1120
        // becomes 840 and 1160 becomes 870.
        EXPECT_NE(info.output.find("x " + std::to_string(heights[i] * 3 / 4) + " pts"),
                  std::string::npos)
            << n << ": " << info.output;
    }
    const std::string script = std::string(VX_FIXTURES_DIR) + "/export/pdflinks.py";
    ToolResult links = RunTool({"python3", script, file});
    // The script reports the carrying page and then the target page. The trailing space keeps a
    // target such as 40 from matching.
    EXPECT_NE(links.output.find("link 2 4 "), std::string::npos) << links.output;
    EXPECT_NE(links.output.find("outline 2 5 Last body page"), std::string::npos)
        << links.output;
}

TEST_F(PdfWriterTest, ArcsAndCurves) {
    struct Case {
        const char* what;
        std::function<void(CvxPDFWriter&)> draw;
        // Expected numbers of m, l and c operators. For circular arcs with a sweep, the curve
        // counts fit the sweep divided by 90, rounded down, plus one: 89 degrees give 1, 90 give 2
        // and 360 in either direction would give 5.
        size_t moves, lines, curves;
    };
    const Case cases[] = {
        {"an arc of 0 degrees writes its start point",
         [](CvxPDFWriter& w) { w.Arc(0, 0, 2560, 30, 30, 0); }, 1, 0, 0},
        {"continued arc of 0 degrees",
         [](CvxPDFWriter& w) {
             w.MoveTo(0, 0);
             // The last argument 1 continues the current path: the arc's start point is reached
             // with a line instead of a new move, so the single move comes from MoveTo.
             w.Arc(0, 0, 2560, 30, 30, 1);
         },
         1, 1, 0},
        {"90 degrees: two segments", [](CvxPDFWriter& w) { w.Arc(0, 0, 2560, 0, 90, 0); }, 1, 0, 2},
        {"89 degrees: one segment", [](CvxPDFWriter& w) { w.Arc(0, 0, 2560, 0, 89, 0); }, 1, 0, 1},
        {"a negative sweep of 360", [](CvxPDFWriter& w) { w.Arc(0, 0, 2560, 0, -360, 0); }, 1, 0,
         5},
        {"elliptic arc of 90 degrees: three segments",
         [](CvxPDFWriter& w) {
             w.EllipseArc(CvxPDFRect{0, 0, 25600, 12800}, 0, 90, 0);
         },
         1, 0, 3},
        {"ellipse",
         [](CvxPDFWriter& w) {
             w.Ellipse(CvxPDFRect{0, 0, 25600, 12800});
         },
         1, 0, 4},
        {"round rectangle",
         [](CvxPDFWriter& w) {
             // The four lines are the straight edges and the four curves the corners.
             w.RoundRect(CvxPDFRect{0, 0, 25600, 12800}, 2560, 1280);
         },
         1, 4, 4},
    };
    for (const Case& c : cases) {
        CmvBinDataPackage out;
        CvxPDFWriter writer(&out);
        ASSERT_TRUE(writer.Open());
        writer.BeginPage(800, 800);
        // Taken after BeginPage, so that anything it writes itself does not enter the counts.
        size_t before = Content(writer.page()).size();
        c.draw(writer);
        std::string drawn = Content(writer.page()).substr(before);
        EXPECT_EQ(Count(drawn, " m\n"), c.moves) << c.what << "\n" << drawn;
        EXPECT_EQ(Count(drawn, " l\n"), c.lines) << c.what << "\n" << drawn;
        EXPECT_EQ(Count(drawn, " c\n"), c.curves) << c.what << "\n" << drawn;
        // Paints the path so that it does not stay open at the end of the page. Close then has to
        // finish the page too, since EndPage is not called here.
        writer.StrokePath();
        ASSERT_TRUE(writer.Close());
    }
    // A circle drawn with four 90-degree arcs passes through its quarter points: the rendered
    // ring is dark on the circle and light at its centre.
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(200, 200);
    writer.SetLineWidth(4);
    writer.Arc(100 * 256, 100 * 256, 80 * 256, 0, 360, 0);
    writer.StrokePath();
    // Lies inside the circle and shares its centre; its right end is (140, 100) and its top (100,
    // 80), the last two points sampled. Nothing is filled, so the centre stays light.
    writer.Ellipse(CvxPDFRect{60 * 256, 80 * 256, 140 * 256, 120 * 256});
    writer.StrokePath();
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    std::string file = dir.Write("arcs.pdf", PackageBytes(out));
    EXPECT_EQ(QpdfCheck(file), "");
    for (auto [x, y] :
         {std::pair{180, 100}, {100, 20}, {20, 100}, {157, 157}, {140, 100}, {100, 80}}) {
        Rgb p = RenderedPixel(file, 1, 96, x, y);
        EXPECT_LT(p.r, 100) << x << "," << y;
    }
    Rgb centre = RenderedPixel(file, 1, 96, 100, 100);
    EXPECT_GT(centre.r, 200);
}

TEST_F(PdfWriterTest, PicturesAreConvertedOncePerPictureAndEffect) {
    PngSpec spec{2, 2, PNG_COLOR_TYPE_RGB, 8, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}};
    PngPicture picture(7, MakePng(spec));
    PngPicture broken(8, "not a picture");
    broken.decodable = false;
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(400, 400);
    // The number of objects in the cross-reference table shows whether a drawing created a new
    // image or reused an existing one.
    int32_t before = writer.document()->xref().count();
    CvxPDFRect rect{0, 0, 100 * 256, 100 * 256};
    EXPECT_EQ(writer.DrawPicture(picture, rect, false, 0), 1);
    int32_t afterOne = writer.document()->xref().count();
    EXPECT_EQ(writer.DrawPicture(picture, CvxPDFRect{0, 25600, 25600, 51200}, false, 0), 1);
    EXPECT_EQ(writer.document()->xref().count(), afterOne);  // the same image object
    EXPECT_GT(afterOne, before);
    // Another effect on the same picture needs an image of its own, so the object count grows
    // again. After three drawings the pixels have been asked for just once.
    EXPECT_EQ(writer.DrawPicture(picture, rect, false, 3), 1);
    EXPECT_EQ(picture.decodes, 1);
    EXPECT_GT(writer.document()->xref().count(), afterOne);
    // A picture that cannot be converted (neither its bytes nor its decoding) is left out every
    // time, and tried once.
    EXPECT_EQ(writer.DrawPicture(broken, rect, false, 0), 0);
    // The failure is remembered like a success: the second attempt returns 0 without another
    // decoding.
    EXPECT_EQ(writer.DrawPicture(broken, rect, false, 0), 0);
    EXPECT_EQ(broken.decodes, 1);
    // Transparency changes how the image is placed, not the image itself, so these drawings reuse
    // the one made without an effect.
    EXPECT_EQ(writer.DrawPicture(picture, rect, true, 0), 1);
    EXPECT_EQ(writer.DrawPicture(picture, rect, true, 0), 1);
    std::string content = Content(writer.page());
    // Two plain and two transparent drawings share X1, and the single drawing with effect 3 uses
    // X2.
    EXPECT_EQ(Count(content, "/X1 Do"), 4u);
    EXPECT_EQ(Count(content, "/X2 Do"), 1u);
    // Transparent drawings multiply onto the page, sharing one graphics state dictionary.
    EXPECT_EQ(Count(content, "q\n/E1 gs\n"), 2u);
    // The total equals the number of E1 uses, so the opaque drawings set no graphics state.
    EXPECT_EQ(Count(content, " gs\n"), 2u);
    writer.EndPage();
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    std::string file = dir.Write("pictures.pdf", PackageBytes(out));
    EXPECT_EQ(QpdfCheck(file), "");
    // Five drawings of two image objects.
    ToolResult list = RunTool({"pdfimages", "-list", file});
    EXPECT_EQ(Count(list.output, " image  no "), 5u) << list.output;
    EXPECT_EQ(Count(PackageBytes(out), "/Subtype /Image"), 2u);
    EXPECT_EQ(Count(PackageBytes(out), "/BM /Multiply"), 1u);
}

TEST_F(PdfWriterTest, SimulatedBoldRestoresTheState) {
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(800, 800);
    // WenQuanYi Zen Hei has no bold face: bold is simulated with a stroked outline.
    CmvFont font(FontData(u"WenQuanYi Zen Hei", 134, 15, true));
    writer.SetFillColor(0x0000FF);
    writer.GetEncoder(font);
    // Taken after the fill colour and the font are chosen, so the part cut out holds what ShowText
    // itself writes around the text.
    size_t before = Content(writer.page()).size();
    writer.ShowText(u"Bold", 4, 10, 50);
    std::string drawn = Content(writer.page()).substr(before);
    // Size 15 pt is 20 in page units: the outline is 20 / 50 wide, in the fill colour.
    EXPECT_EQ(drawn.substr(0, drawn.find("BT\n")), "/F1 20 Tf\n0.4 w\n2 Tr\n1 0 0 RG\n") << drawn;
    // The outline settings are undone after the text: otherwise later lines would be drawn 0.4
    // wide in red and later text would be stroked too.
    EXPECT_EQ(drawn.substr(drawn.find("ET\n")), "ET\n1 w\n0 Tr\n0 0 0 RG\n") << drawn;
    // The page's own record must match what was written. Unchanged state is skipped, so a stale
    // value here would suppress an operator that is needed later.
    EXPECT_EQ(writer.page()->lineWidth(), 1);
    EXPECT_EQ(writer.page()->textRenderingMode(), 0);
    ASSERT_TRUE(writer.Close());
}

TEST_F(PdfWriterTest, RatiosAndSizesBeyondTheOperatorsGoThroughTheTextMatrix) {
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(2000, 2000);
    CmvFont huge(FontData(u"DejaVu Sans", 0, 900));  // 1200 page units
    writer.GetEncoder(huge);
    writer.SetTextWidthRatio(5);  // 500 %
    size_t before = Content(writer.page()).size();
    writer.ShowText(u"W", 1, 10, 1500);
    std::string drawn = Content(writer.page()).substr(before);
    // The font size stops at 600 and the matrix supplies the rest: vertically 600 * 2 = 1200,
    // horizontally 600 * 10 = 6000, which is 1200 * 5. As the matrix already contains the width
    // ratio, no Tz may appear, or the text would be widened twice.
    EXPECT_NE(drawn.find("/F1 600 Tf\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("10 0 0 2 10 -1500 Tm\n"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(" Tz\n"), std::string::npos) << drawn;
    // A ratio of 2 and a normal size fit the operators again, so the text returns to a plain Td
    // and 200 Tz.
    writer.SetTextWidthRatio(2);
    before = Content(writer.page()).size();
    CmvFont normal(FontData(u"DejaVu Sans", 0, 12));
    writer.GetEncoder(normal);
    writer.ShowText(u"W", 1, 10, 100);
    drawn = Content(writer.page()).substr(before);
    EXPECT_NE(drawn.find("10 -100 Td\n"), std::string::npos) << drawn;
    // Searches the whole page, because the mark was taken after SetTextWidthRatio and the operator
    // may stand before it.
    EXPECT_NE(Content(writer.page()).find("200 Tz\n"), std::string::npos);
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    EXPECT_EQ(QpdfCheck(dir.Write("ratio.pdf", PackageBytes(out))), "");
}

// Text turned by a quarter turn is written with an exact turning text matrix (counter-clockwise
// as seen: 90 degrees runs upwards).
TEST_F(PdfWriterTest, QuarterTurnsOfTextAreExactTextMatrices) {
    // The first four numbers are cos, sin, -sin and cos of the angle. Floating-point sines and
    // cosines of quarter turns are not all exactly 0 or 1, so the expected texts demand whole
    // numbers; -90 must give the same matrix as 270.
    const struct {
        double angle;
        const char* matrix;
    } cases[] = {
        {90, "0 1 -1 0 10 -100 Tm\n"},
        {180, "-1 0 0 -1 10 -100 Tm\n"},
        {270, "0 -1 1 0 10 -100 Tm\n"},
        {-90, "0 -1 1 0 10 -100 Tm\n"},
    };
    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    writer.BeginPage(400, 400);
    CmvFont font(FontData(u"DejaVu Sans", 0, 12));
    writer.GetEncoder(font);
    for (const auto& c : cases) {
        // The angle is a plain field that the next ShowText reads, so the cases can share one page
        // and one font.
        writer.textAngle = c.angle;
        const size_t before = Content(writer.page()).size();
        writer.ShowText(u"W", 1, 10, 100);
        const std::string drawn = Content(writer.page()).substr(before);
        EXPECT_NE(drawn.find(c.matrix), std::string::npos) << c.angle << "\n" << drawn;
    }
    writer.textAngle = 0;
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    EXPECT_EQ(QpdfCheck(dir.Write("turned.pdf", PackageBytes(out))), "");
}

TEST_F(PdfWriterTest, ScanModeWritesNothingAndChoosesIdentityForUnencodableFonts) {
    const std::u16string cyrillic = u"Привет мир";
    CmvFont latin(FontData(u"DejaVu Sans", 0, 12));  // charset 0: a single-byte Latin encoding
    CmvFont unused(FontData(u"DejaVu Sans Mono", 0, 12));

    // Without a scan the single-byte encoding cannot take the text.
    {
        CmvBinDataPackage out;
        CvxPDFWriter writer(&out);
        ASSERT_TRUE(writer.Open());
        writer.BeginPage(800, 800);
        writer.GetEncoder(latin);
        try {
            writer.ShowText(cyrillic.data(), static_cast<int>(cyrillic.size()), 10, 10);
            // Reached only if ShowText returns normally; the test expects it to throw for text
            // outside the font's encoding.
            ADD_FAILURE() << "no 0x1103";
        } catch (const CpdfException& e) {
            EXPECT_EQ(e.pdfError(), kPdfErrCannotEncode);
        }
        writer.Close();
    }

    CmvBinDataPackage out;
    CvxPDFWriter writer(&out);
    ASSERT_TRUE(writer.Open());
    // Starts the scan before any text is shown, so that the first pass can collect what each font
    // has to encode.
    writer.StartScan();
    writer.scanOnly = true;
    // Taken after StartScan, so that the comparison covers just the scanned drawing.
    int32_t objects = writer.document()->xref().count();
    // Both passes run the same calls. The encoding is chosen from the texts of the first pass, so
    // the second must not show text that the scan did not see.
    auto play = [&] {
        writer.BeginPage(800, 800);
        writer.SetFillColor(0x00FF00);
        writer.Rectangle(CvxPDFRect{0, 0, 2560, 2560});
        writer.FillPath();
        writer.GetEncoder(latin);
        writer.ShowText(u"Plain", 5, 10, 50);
        // The same text and font that threw above; after the scan it has to be accepted.
        writer.ShowText(cyrillic.data(), static_cast<int>(cyrillic.size()), 10, 80);
        writer.GetEncoder(unused);
        writer.ShowText(u"", 0, 10, 100);  // only an empty run in this font
        writer.EndPage();
    };
    play();
    // The scan went through a full page with a fill and text, yet leaves neither a page nor a new
    // object behind.
    EXPECT_EQ(writer.document()->pageCount(), 0);
    EXPECT_EQ(writer.document()->xref().count(), objects);
    writer.scanOnly = false;
    play();
    // Selects the font that never showed a character once more, outside any page; closing must
    // still give a file that qpdf accepts.
    writer.GetEncoder(unused);
    ASSERT_TRUE(writer.Close());
    TempDir dir;
    std::string file = dir.Write("scan.pdf", PackageBytes(out));
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult text = RunTool({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("Привет мир"), std::string::npos) << text.output;
    ToolResult fonts = RunTool({"pdffonts", file});
    // Identity-H addresses glyphs with two-byte codes, which is how the font gets past its
    // single-byte encoding.
    EXPECT_NE(fonts.output.find("Identity-H"), std::string::npos) << fonts.output;
}

// ShowTextInState writes what the separate calls write, through a run of texts whose colour,
// font, size, spacing, angle and width ratio change from one to the next (and stay at times),
// with fills in between that move the page's colour away from the text colour.
TEST_F(PdfWriterTest, TextInStateWritesWhatTheSeparateCallsWrite) {
    CmvFont sans(FontData(u"DejaVu Sans", 0, 12));
    CmvFont mono(FontData(u"DejaVu Sans Mono", 0, 9));
    // 500 points are about 667 page units, above the 600 at which the size moves into the text
    // matrix.
    CmvFont big(FontData(u"DejaVu Sans", 0, 500));
    CmvFont bold(FontData(u"DejaVu Sans", 0, 12, true));
    struct Text {
        CmvFont* font;
        uint32_t colour;
        double spacing, angle, ratio;
        const char16_t* text;
        bool fillAfter;  // a red rectangle follows
    };
    const Text texts[] = {
        {&sans, 0, 0, 0, 1, u"first", false},
        {&sans, 0, 0, 0, 1, u"same state", false},
        {&sans, 0x336699, 0, 0, 1, u"coloured", true},
        {&sans, 0x336699, 0, 0, 1, u"after a fill", false},
        {&mono, 0x336699, 0, 0, 1, u"other font", false},
        {&sans, 0, 1.5, 0, 1, u"spaced", false},
        {&sans, 0, 0, 0, 1, u"spacing back", false},
        {&sans, 0xFF, 0, 90, 1, u"turned", false},
        {&sans, 0xFF, 0, 0, 0.5, u"narrow", false},
        {&sans, 0xFF, 0, 0, 20, u"beyond Tz", true},
        {&big, 0, 0, 0, 1, u"beyond Tf", false},
        {&bold, 0xFF00, 0, 0, 1, u"simulated bold", false},
        {&sans, 0, 0, 0, 1, u"", false},
        {&sans, 0, 0, 0, 1, u"last \u03A9", false},
    };
    std::string content[2];
    // Way 0 uses the combined call, way 1 the separate calls. Both start with a new package and
    // writer, so font names and remembered state begin alike.
    for (int way = 0; way < 2; ++way) {
        CmvBinDataPackage out;
        CvxPDFWriter writer(&out);
        writer.embedFonts = true;  // subsets, whose codes take the one-piece text form
        ASSERT_TRUE(writer.Open());
        writer.BeginPage(794, 1123);
        double y = 20;
        for (const Text& t : texts) {
            // Counts UTF-16 units; the empty text gives 0 and still passes through both ways.
            const int length = static_cast<int>(std::char_traits<char16_t>::length(t.text));
            if (way == 0) {
                writer.ShowTextInState(*t.font, t.colour, t.spacing, t.angle, t.ratio, t.text,
                                       length, 30, y);
            } else {
                writer.GetEncoder(*t.font);
                writer.SetFillColor(t.colour);
                writer.charSpacing = t.spacing;
                writer.textAngle = t.angle;
                writer.SetTextWidthRatio(t.ratio);
                writer.ShowText(t.text, length, 30, y);
            }
            if (t.fillAfter) {
                // Changes the page colour behind the text's back. The next text may have the same
                // colour as the one before, and the combined call must still notice that it has to
                // be written again.
                writer.SetFillColor(0x0000FF);
                writer.Rectangle(CvxPDFRect{0, 0, 256, 256});
                writer.FillPath();
            }
            // The half unit makes every second position fractional (20, 45.5, 71), so the
            // comparison also covers how such numbers are written.
            y += 25.5;
        }
        content[way] = Content(writer.page());
        writer.EndPage();
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_EQ(content[0], content[1]);
    // In 0x336699 the low byte 0x99 is red: 153 / 255 = 0.6, then 0.4 and 0.2. Three texts in a
    // row use the colour; it is written for the first and after the fill, but not for the third.
    // Equal contents alone would not prove this, as both ways could leave it out.
    EXPECT_EQ(Count(content[0], "0.6 0.4 0.2 rg\n"), 2u) << content[0];  // again after the fill
}
