// The PDF graphics surface: document texts and options, transforms and clips, scan mode,
// pictures drawn through the image kit, text through the canvas and the text engine, and the
// document security taken from the PDF options. Files are judged by qpdf and poppler.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/package.h"
#include "core/version.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfpage.h"
#include "export/pdfexport.h"
#include "export/pdfgraphics.h"
#include "pdf/pdf_font_util.h"
#include "pdf/pdf_image_util.h"
#include "pdf/pdf_test_util.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"
#include "render/text/layout.h"
#include "support/imagejudge.h"
#include "support/wmfwriter.h"

using namespace marvane;
using namespace pdftest;
using vexil::CvxPDFGraphics;
using vexil::POINT;
using vexil::RECT;

namespace {

constexpr int32_t kA4Width = 794 * 256, kA4Height = 1123 * 256;

std::string Content(CvxPDFGraphics& g) {
    CpdfStream& c = g.writer().page()->content();
    return std::string(reinterpret_cast<const char*>(c.data()), static_cast<size_t>(c.size()));
}

// A 24-bit BMP of 2 x 2 pixels: top row red, bottom row green (stored bottom row first).
std::string MakeBmp() {
    std::string b = "BM";
    auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(v >> (8 * k)));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
    };
    put32(14 + 40 + 16);
    put32(0);
    put32(54);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    put32(16);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    const char bottom[] = {0, '\xFF', 0, 0, '\xFF', 0, 0, 0};  // green, green, padding
    const char top[] = {0, 0, '\xFF', 0, 0, '\xFF', 0, 0};     // red, red, padding
    b.append(bottom, 8);
    b.append(top, 8);
    return b;
}

std::string SolidPng(uint8_t r, uint8_t g, uint8_t b) {
    PngSpec spec;
    spec.width = spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_RGB;
    spec.rows = {r, g, b, r, g, b, r, g, b, r, g, b};
    return MakePng(spec);
}

std::unique_ptr<vexil::CvxPicture> Picture(const std::string& bytes) {
    auto p = std::make_unique<vexil::CvxPicture>();
    p->ConstructFromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    return p;
}

class PdfGraphics : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureTextEngine();
        vexil::InstallPictureDecoder();
    }
    CmvFont* Font(const char16_t* name, double size, bool bold = false, int charset = 0) {
        CmvFontData d;
        d.faceName = name;
        d.size = size;
        d.bold = bold;
        d.charset = charset;
        return pool.GetFont(d);
    }
    // A graphics with an open document and one A4 page begun.
    std::unique_ptr<CvxPDFGraphics> OpenPage() {
        auto g = std::make_unique<CvxPDFGraphics>(&pool, &out);
        EXPECT_TRUE(g->OpenDocument());
        g->BeginPage(kA4Width, kA4Height);
        return g;
    }
    std::string Finish(CvxPDFGraphics& g, const char* name) {
        g.EndPage();
        EXPECT_TRUE(g.CloseDocument());
        return dir.Write(name, PackageBytes(out));
    }
    FontCache pool;
    CmvBinDataPackage out;
    TempDir dir;
};

}  // namespace

TEST_F(PdfGraphics, DocumentTextsShapesAndText) {
    const ComponentKind kind = GetComponentKind();
    SetComponentKind(ComponentKind::Server);
    auto g = OpenPage();
    SetComponentKind(kind);
    EXPECT_EQ(g->GetDeviceType(), vexil::kDevicePdf);
    g->FillRect(RECT{100 * 256, 100 * 256, 300 * 256, 200 * 256}, 0x0000FF);  // red
    g->SetCurrentFontData(Font(u"DejaVu Sans", 12));
    g->DrawTextAt(u"Hello report", 12, 100 * 256, 300 * 256);
    g->DrawChar(u'Q', RECT{100 * 256, 400 * 256, 140 * 256, 440 * 256}, 0x22);
    const std::string content = Content(*g);
    EXPECT_NE(content.find("1 0 0 rg\n"), std::string::npos) << content;
    EXPECT_EQ(Count(content, "BT\n"), 2u) << content;
    const std::string file = Finish(*g, "texts.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult info = RunTool({"pdfinfo", file});
    EXPECT_EQ(InfoField(info.output, "Title"), "Vexil7 PDF");
    EXPECT_EQ(InfoField(info.output, "Subject"), "Vexil7.0.0.0 Export PDF");
    EXPECT_EQ(InfoField(info.output, "Producer"), "Vexil7.0.26.0518");
    EXPECT_EQ(InfoField(info.output, "Creator"), "Vexil 报表服务器 linux64");
    EXPECT_EQ(InfoField(info.output, "Page size"), "595.5 x 842.25 pts (A4)");
    ToolResult text = RunTool({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("Hello report"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Q"), std::string::npos) << text.output;
    Rgb red = RenderedPixel(file, 1, 96, 200, 150);
    EXPECT_TRUE(red.r > 240 && red.g < 20 && red.b < 20);

    // The options and the report's title replace the texts they give; empty ones keep the
    // defaults. A version the writer does not know gives 1.4.
    out.Clear();
    CvxPDFGraphics g2(&pool, &out);
    vexil::CVXE2PDFOption option(nullptr);
    option.Author = u"Finance";
    option.Keywords = u"q3";
    option.DocVersion = u"1.9";
    option.Compressed = false;
    vexil::ConfigurePdfWriter(g2.writer(), option, u"Quarterly", false);
    EXPECT_FALSE(g2.writer().allUnicode);
    ASSERT_TRUE(g2.OpenDocument());
    g2.BeginPage(kA4Width, kA4Height);
    const std::string second = Finish(g2, "options.pdf");
    info = RunTool({"pdfinfo", second});
    EXPECT_EQ(InfoField(info.output, "Title"), "Quarterly");
    EXPECT_EQ(InfoField(info.output, "Author"), "Finance");
    EXPECT_EQ(InfoField(info.output, "Keywords"), "q3");
    EXPECT_EQ(InfoField(info.output, "Producer"), "Vexil7.0.26.0518");
    EXPECT_EQ(InfoField(info.output, "PDF version"), "1.4");
    EXPECT_EQ(PackageBytes(out).find("/FlateDecode"), std::string::npos);
    vexil::ConfigurePdfWriter(g2.writer(), option, u"", true);
    EXPECT_TRUE(g2.writer().allUnicode);  // the second attempt writes Identity-H
}

TEST_F(PdfGraphics, TransformsClipsAndPixels) {
    auto g = OpenPage();
    struct Case {
        const char* what;
        std::function<void(CvxPDFGraphics&)> draw;
        std::string written;
    };
    const Case cases[] = {
        {"Rotate turns clockwise as seen", [](CvxPDFGraphics& g) { g.Rotate(30); },
         "0.866 -0.5 0.5 0.866 0 0 cm\n"},
        {"RotateF(330) is Rotate(30)", [](CvxPDFGraphics& g) { g.RotateF(330); },
         "0.866 -0.5 0.5 0.866 0 0 cm\n"},
        {"Translate negates y", [](CvxPDFGraphics& g) { g.Translate(2560, 5120); },
         "1 0 0 1 10 -20 cm\n"},
        {"TranslateF too", [](CvxPDFGraphics& g) { g.TranslateF(1.5, 2); }, "1 0 0 1 1.5 -2 cm\n"},
        {"Scale", [](CvxPDFGraphics& g) { g.Scale(2, 0.5); }, "2 0 0 0.5 0 0 cm\n"},
        {"a scale by 0 is ignored", [](CvxPDFGraphics& g) { g.Scale(0, 1); }, ""},
        {"an angle that is no number is ignored", [](CvxPDFGraphics& g) { g.Rotate(std::nan("")); },
         ""},
        {"gradients are absent",
         [](CvxPDFGraphics& g) {
             g.GradientFillRect(RECT{0, 0, 2560, 2560}, 0, 0xFFFFFF, 1);
         },
         ""},
        {"a pixel is a path the caller strokes",
         [](CvxPDFGraphics& g) { g.DrawPixel(2560, 2560, 0x00FF00); }, "10 -10 m\n11 -10 l\n"},
    };
    for (const Case& c : cases) {
        const size_t before = Content(*g).size();
        c.draw(*g);
        EXPECT_EQ(Content(*g).substr(before), c.written) << c.what;
    }
    EXPECT_EQ(g->state().pen.Width, 1.0);
    EXPECT_EQ(g->state().pen.Color, 0x00FF00u);
    g->StrokePath();
    // The pen is set in front of the open path (PDF allows only path operators inside one).
    EXPECT_NE(Content(*g).find("0 1 0 RG\n10 -10 m\n11 -10 l\nS\n"), std::string::npos)
        << Content(*g);

    // A clip keeps the origin of its time: whatever moves inside it is undone with it.
    g->OffsetOrigin(256, 512);
    const POINT origin = g->origin();
    size_t before = Content(*g).size();
    g->PushClipRect(RECT{0, 0, 25600, 12800});
    g->OffsetOrigin(2560, 2560);
    EXPECT_EQ(g->origin().x, origin.x + 2560);
    g->PopClipRect();
    EXPECT_EQ(g->origin().x, origin.x);
    EXPECT_EQ(g->origin().y, origin.y);
    EXPECT_EQ(Content(*g).substr(before), "q\n0 -50 100 50 re\nW\nn\n1 0 0 1 10 -10 cm\nQ\n");
    const std::string file = Finish(*g, "transforms.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
}

TEST_F(PdfGraphics, LinesOfOnePenShareOnePath) {
    auto g = OpenPage();
    g->state().pen.Width = 4;
    g->state().pen.Color = 0xFF0000;  // blue
    const size_t before = Content(*g).size();
    g->DrawLine(50 * 256, 50 * 256, 150 * 256, 50 * 256);
    g->DrawLine(150 * 256, 50 * 256, 150 * 256, 150 * 256);
    g->state().pen.Color = 0x0000FF;  // red
    g->DrawLine(50 * 256, 150 * 256, 150 * 256, 150 * 256);
    g->state().pen.Style = 1;
    g->DrawLine(50 * 256, 200 * 256, 150 * 256, 200 * 256);
    g->FillRect(RECT{50 * 256, 250 * 256, 60 * 256, 260 * 256}, 0x00FF00);
    EXPECT_EQ(Content(*g).substr(before),
              "4 w\n0 0 1 RG\n50 -50 m\n150 -50 l\n150 -50 m\n150 -150 l\nS\n1 0 0 RG\n"
              "50 -150 m\n150 -150 l\nS\n[3 1 ] 0 d\n50 -200 m\n150 -200 l\nS\n"
              "0 1 0 rg\n50 -260 10 10 re\nf\n");
    const std::string file = Finish(*g, "lines.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    // At 96 dpi one page pixel is one rendered pixel.
    struct Probe {
        int x, y;
        bool blue, red;
    };
    for (const Probe& p : {Probe{100, 50, true, false}, Probe{150, 100, true, false},
                           Probe{100, 150, false, true}, Probe{100, 100, false, false}}) {
        const Rgb c = RenderedPixel(file, 1, 96, p.x, p.y);
        EXPECT_EQ(c.b > 200 && c.r < 60, p.blue) << p.x << "," << p.y;
        EXPECT_EQ(c.r > 200 && c.b < 60, p.red) << p.x << "," << p.y;
    }
}

TEST_F(PdfGraphics, TextsSwitchingBetweenManyFontsKeepTheirOwn) {
    // More fonts than the writer keeps resolved: each text still gets its own face and size,
    // the second round as the first, also on a later page.
    const char16_t* const faces[] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono",
                                     u"Liberation Serif", u"Liberation Mono"};
    struct Use {
        const char16_t* face;
        double size;
    };
    std::vector<Use> uses;
    for (double size : {9.0, 15.0})
        for (const char16_t* face : faces) uses.push_back(Use{face, size});
    auto g = OpenPage();
    // The content's "/Fn size Tf" operators in order.
    auto fontOperators = [](const std::string& content) {
        std::vector<std::string> found;
        for (size_t p = content.find(" Tf\n"); p != std::string::npos;
             p = content.find(" Tf\n", p + 1))
            found.push_back(content.substr(content.rfind('/', p), p - content.rfind('/', p)));
        return found;
    };
    std::vector<std::string> firstPage;
    for (int page = 0; page < 2; ++page) {
        if (page == 1) {
            g->EndPage();
            g->BeginPage(kA4Width, kA4Height);
        }
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < uses.size(); ++i) {
                g->SetCurrentFontData(Font(uses[i].face, uses[i].size));
                const std::u16string text = u"Text" + std::u16string(1, u'A' + i);
                g->DrawTextAt(text.data(), static_cast<int>(text.size()), 2560,
                              (20 + 20 * static_cast<int>(i + round * uses.size())) * 256);
            }
        }
        const std::vector<std::string> ops = fontOperators(Content(*g));
        ASSERT_EQ(ops.size(), 2 * uses.size()) << Content(*g);
        for (size_t i = 0; i < uses.size(); ++i) {
            EXPECT_EQ(ops[i], ops[i + uses.size()]) << i;  // the same font both rounds
            // Tf sizes are in pixels of the page: points / 0.75.
            const std::string size = uses[i].size == 9.0 ? " 12" : " 20";
            EXPECT_EQ(ops[i].substr(ops[i].find(' ')), size) << ops[i];
            for (size_t j = 0; j < i; ++j) {
                const bool sameFace = std::u16string(uses[i].face) == uses[j].face;
                const std::string key = ops[i].substr(0, ops[i].find(' '));
                EXPECT_EQ(key == ops[j].substr(0, ops[j].find(' ')), sameFace) << i << " " << j;
            }
        }
        if (page == 0)
            firstPage = ops;
        else
            EXPECT_EQ(ops, firstPage);  // a new page starts with its own resources
    }
    const std::string file = Finish(*g, "fonts.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult fonts = RunTool({"pdffonts", file});
    for (const char* name : {"DejaVuSansBook", "DejaVuSerifBook", "DejaVuSansMonoBook",
                             "LiberationSerif", "LiberationMono"})
        EXPECT_NE(fonts.output.find(std::string("\n") + name + " "), std::string::npos)
            << name << "\n" << fonts.output;
}

TEST_F(PdfGraphics, ScanModeWritesNothing) {
    auto picture = Picture(SolidPng(255, 0, 0));
    CvxPDFGraphics g(&pool, &out);
    ASSERT_TRUE(g.OpenDocument());
    g.writer().StartScan();
    g.writer().scanOnly = true;
    CpdfDocument* doc = g.writer().document();
    const int32_t objects = doc->xref().count();
    g.BeginPage(kA4Width, kA4Height);
    g.SetCurrentFontData(Font(u"DejaVu Sans", 12));
    g.FillRect(RECT{0, 0, 25600, 25600}, 0x0000FF);
    g.PushClipRect(RECT{0, 0, 25600, 25600});
    g.Rotate(45);
    g.DrawTextAt(u"scanned", 7, 2560, 2560);
    g.DrawImage(*picture, RECT{0, 0, 25600, 25600}, 0, 0);
    g.PopClipRect();
    g.EndPage();
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_EQ(doc->xref().count(), objects);
    EXPECT_FALSE(g.writer().scan()->fontEncoders.empty());  // the text was scanned
}

TEST_F(PdfGraphics, PicturesAreKeyedByTheirBytes) {
    auto g = OpenPage();
    auto red = Picture(SolidPng(255, 0, 0));
    auto redAgain = Picture(SolidPng(255, 0, 0));
    auto bmp = Picture(MakeBmp());
    const RECT top{0, 0, 100 * 256, 100 * 256};
    g->DrawImage(*red, top, 0, 0);
    g->DrawImage(*red, RECT{0, 100 * 256, 100 * 256, 200 * 256}, 0, 0);
    g->DrawImage(*redAgain, RECT{100 * 256, 0, 200 * 256, 100 * 256}, 0, 0);
    std::string content = Content(*g);
    EXPECT_EQ(Count(content, "/X1 Do"), 3u) << content;  // one image, drawn three times
    g->DrawImage(*red, RECT{200 * 256, 0, 300 * 256, 100 * 256}, 0, 3);  // flipped: another
    // A picture freed and replaced by another (which may take its address) is not mistaken for
    // it: blue is drawn where blue belongs.
    red.reset();
    auto blue = Picture(SolidPng(0, 0, 255));
    g->DrawImage(*blue, RECT{300 * 256, 0, 400 * 256, 100 * 256}, 0, 0);
    // Neither JPEG nor PNG: decoded by the image kit, rows top to bottom.
    g->DrawImage(*bmp, RECT{400 * 256, 0, 500 * 256, 100 * 256}, 0, 0);
    g->DrawImage(*bmp, RECT{400 * 256, 0, 400 * 256, 100 * 256}, 0, 0);  // empty: nothing
    content = Content(*g);
    EXPECT_EQ(Count(content, " Do\n"), 6u) << content;
    const std::string file = Finish(*g, "pictures.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    EXPECT_EQ(Count(PackageBytes(out), "/Subtype /Image"), 4u);
    const struct {
        int x, y;
        Rgb colour;
    } probes[] = {{50, 50, {255, 0, 0}},  {50, 150, {255, 0, 0}}, {150, 50, {255, 0, 0}},
                  {250, 50, {255, 0, 0}}, {350, 50, {0, 0, 255}}, {450, 25, {255, 0, 0}},
                  {450, 75, {0, 255, 0}}};
    for (const auto& p : probes) {
        Rgb c = RenderedPixel(file, 1, 96, p.x, p.y);
        EXPECT_TRUE(std::abs(c.r - p.colour.r) < 30 && std::abs(c.g - p.colour.g) < 30 &&
                    std::abs(c.b - p.colour.b) < 30)
            << p.x << "," << p.y << ": " << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(PdfGraphics, MetafilesStayVectorsAndTextWithTheirBitmapsAsImages) {
    // 200 x 100 units at 100 an inch (192 x 96 pixels): a red left half and a blue right half,
    // a Latin and a GB2312 text, and a bitmap of 4 x 2 pixels (yellow left, green right)
    // stretched over 40 x 20 units.
    vxtest::WmfWriter w;
    w.SetWindowOrg(0, 0).SetWindowExt(200, 100);
    w.CreatePen(5, 0, 0).SelectObject(0);
    w.CreateBrush(0, 0x0000FF).SelectObject(1).Rectangle(0, 0, 100, 100);
    w.CreateBrush(0, 0xFF0000).SelectObject(2).Rectangle(100, 0, 200, 100);
    w.CreateFont(-12, 0, 400, 0, "DejaVu Sans").SelectObject(3);
    w.SetBkMode(1).SetTextColor(0xFFFFFF).TextOut(5, 5, "Metafile");
    w.CreateFont(-14, 0, 400, 134, "WenQuanYi Zen Hei").SelectObject(4);
    w.TextOut(110, 5, "\xD6\xD0\xCE\xC4");  // 中文
    w.StretchDib(10, 60, 40, 20,
                 vxtest::MakeDib24(4, 2, [](int x, int) { return x < 2 ? 0x00FFFFu : 0x00FF00u; }));
    const std::vector<uint8_t> bytes = w.Finish(true, 0, 0, 200, 100, 100);
    auto picture = Picture(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(picture->GetImageType(), 10);
    ASSERT_EQ(picture->GetImageSize().cx, 192);
    ASSERT_EQ(picture->GetImageSize().cy, 96);

    // Drawn at twice its size at (0, 0) of a page and of a cairo image.
    const RECT r{0, 0, 384 * 256, 192 * 256};
    auto g = OpenPage();
    g->DrawImage(*picture, r, 0, 0);
    const std::string file = Finish(*g, "metafile.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    const ToolResult text = RunTool({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("Metafile"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("中文"), std::string::npos) << text.output;
    // Only the bitmap is an image: one line under the two heading lines, "page num type
    // width height ...", of its 4 x 2 pixels.
    const ToolResult images = RunTool({"pdfimages", "-list", file});
    std::istringstream list(images.output);
    std::vector<std::string> rows;
    for (std::string line; std::getline(list, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u) << images.output;
    std::istringstream row(rows[2]);
    int page = 0, number = 0, width = 0, height = 0;
    std::string type;
    row >> page >> number >> type >> width >> height;
    EXPECT_EQ(type, "image");
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);

    vexil::CvxCairoImageGraphics image(&pool, 400, 200);
    image.FillRect(RECT{0, 0, 400 * 256, 200 * 256}, 0xFFFFFF);
    image.DrawImage(*picture, r, 0, 0);
    image.FlushSurface();
    const std::string png = dir.path() + "/metafile.png";
    ASSERT_EQ(cairo_surface_write_to_png(image.surface(), png.c_str()), CAIRO_STATUS_SUCCESS);

    // Probes in pixels of the drawing (1.92 a unit): the halves, the centres of the bitmap's
    // first and last pixels (19.2 a pixel from (19.2, 115.2)), outside the picture.
    const struct {
        int x, y;
        Rgb colour;
    } probes[] = {{150, 170, {255, 0, 0}}, {300, 150, {0, 0, 255}}, {29, 125, {255, 255, 0}},
                  {86, 144, {0, 255, 0}},  {390, 195, {255, 255, 255}}};
    std::vector<std::pair<int, int>> points;
    for (const auto& p : probes) points.emplace_back(p.x, p.y);
    const std::vector<vxtest::RgbPixel> pixels = vxtest::ReadImagePixels(png, 0, points);
    ASSERT_EQ(pixels.size(), points.size());
    for (size_t i = 0; i < std::size(probes); ++i) {
        const auto& p = probes[i];
        const Rgb c = RenderedPixel(file, 1, 96, p.x, p.y);
        EXPECT_TRUE(std::abs(c.r - p.colour.r) < 30 && std::abs(c.g - p.colour.g) < 30 &&
                    std::abs(c.b - p.colour.b) < 30)
            << "PDF " << p.x << "," << p.y << ": " << c.r << " " << c.g << " " << c.b;
        const vxtest::RgbPixel& q = pixels[i];
        EXPECT_TRUE(std::abs(q[0] - p.colour.r) < 30 && std::abs(q[1] - p.colour.g) < 30 &&
                    std::abs(q[2] - p.colour.b) < 30)
            << "PNG " << p.x << "," << p.y << ": " << q[0] << " " << q[1] << " " << q[2];
    }
}

// Metafiles made to exhaust or overflow the writer: coordinates far outside 32 bits, and forty
// bitmaps of 64 million pixels each in 2 KB. The page is valid, the bitmap that fits the
// budget is an image no larger than it shows, the others are left out.
TEST_F(PdfGraphics, MetafileBombsMakeAValidPage) {
    vxtest::WmfWriter far;
    far.SetWindowOrg(0, 0).SetWindowExt(1, 1);
    far.CreatePen(0, 1, 0).SelectObject(0).CreateBrush(0, 0xFF).SelectObject(1);
    far.SetViewportExt(32767, 32767).SetViewportOrg(-32768, 32767);
    far.Rectangle(-32768, -32768, 32767, 32767)
        .Ellipse(-32768, -32768, 32767, 32767)
        .ArcLike(0x081A, -32768, -32768, 32767, 32767, 0, 32767, 32767, 0)
        .StretchDib(-32768, -32768, 32767, 32767,
                    vxtest::MakeDib24(2, 2, [](int, int) { return 0xFF00u; }));
    const std::vector<uint8_t> farBytes = far.Finish(true, 0, 0, 1, 1, 1);
    vxtest::WmfWriter many;
    many.SetWindowOrg(0, 0).SetWindowExt(100, 50);
    for (int i = 0; i < 40; ++i) many.StretchDib(0, 0, 100, 50, vxtest::MakeRleDib8(8000, 8000));
    const std::vector<uint8_t> manyBytes = many.Finish(true, 0, 0, 100, 50, 100);
    auto farPicture = Picture(std::string(farBytes.begin(), farBytes.end()));
    auto manyPicture = Picture(std::string(manyBytes.begin(), manyBytes.end()));
    auto g = OpenPage();
    g->DrawImage(*farPicture, RECT{0, 0, 200 * 256, 100 * 256}, 0, 0);
    g->DrawImage(*manyPicture, RECT{0, 120 * 256, 200 * 256, 220 * 256}, 0, 0);
    const std::string file = Finish(*g, "bombs.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    // The one bitmap of the forty that fits the budget, made at three times the pixels it
    // covers (200 x 100).
    const ToolResult images = RunTool({"pdfimages", "-list", file});
    EXPECT_NE(images.output.find(" image     600   300 "), std::string::npos) << images.output;
    EXPECT_EQ(images.output.find(" 8000 "), std::string::npos) << images.output;
}

TEST_F(PdfGraphics, BoldTurnedWrappedAndSpacedText) {
    auto g = OpenPage();
    // WenQuanYi Zen Hei has no bold face: bold is simulated with a stroked outline, and the
    // stroke state is back when the text ends.
    g->state().pen.Width = 2;
    g->SetCurrentFontData(Font(u"WenQuanYi Zen Hei", 15, true, 134));
    g->state().textColor = 0x0000FF;
    g->DrawTextAt(u"粗体", 2, 2560, 2560);
    std::string drawn = Content(*g);
    EXPECT_NE(drawn.find("2 Tr\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("ET\n1 w\n0 Tr\n"), std::string::npos) << drawn;
    EXPECT_EQ(g->writer().page()->textRenderingMode(), 0);
    g->DrawLine(0, 0, 25600, 0);
    EXPECT_NE(Content(*g).find("2 w\n"), std::string::npos);

    // Text turned by its format and text wrapped into lines both reach the page as text.
    g->SetCurrentFontData(Font(u"DejaVu Sans", 12));
    g->state().textColor = 0;
    vexil::CVXTextFormat turned;
    turned.SetTextAngle(90);
    g->DrawFormatText(u"Upwards", 7, RECT{100 * 256, 100 * 256, 130 * 256, 300 * 256}, turned);
    vexil::CVXTextFormat wrapped;
    wrapped.SetWordWrap(true);
    const std::u16string words = u"first words then more words";
    g->DrawFormatText(words.data(), static_cast<int>(words.size()),
                      RECT{200 * 256, 100 * 256, 300 * 256, 300 * 256}, wrapped);
    const std::string content = Content(*g);
    EXPECT_NE(content.find("0 1 -1 0 0 0 cm\n"), std::string::npos) << content;  // turned
    // A text's letter spacing stays with that text.
    vexil::CVXTextFormat spaced;
    spaced.SetCharacterSpacing(2);
    g->DrawFormatText(u"Spaced", 6, RECT{100 * 256, 400 * 256, 300 * 256, 430 * 256}, spaced);
    EXPECT_NE(Content(*g).find("2 Tc\n(Spaced) Tj\n"), std::string::npos) << Content(*g);
    const size_t before = Content(*g).size();
    g->DrawChar(u'Z', RECT{100 * 256, 450 * 256, 130 * 256, 480 * 256}, 0x22);
    EXPECT_NE(Content(*g).substr(before).find("0 Tc\n(Z) Tj\n"), std::string::npos)
        << Content(*g).substr(before);
    EXPECT_EQ(g->state().characterSpacing, 0);
    const std::string file = Finish(*g, "text.pdf");
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult text = RunTool({"pdftotext", "-raw", file, "-"});
    for (const char* piece : {"粗体", "Upwards", "first", "words", "Z"})
        EXPECT_NE(text.output.find(piece), std::string::npos) << piece << "\n" << text.output;
}

// A text layout that draws as one text at one point goes from the surface to the writer
// straight away: for every kind of PDF font, text, format and box it writes what the canvas's
// drawing through the text engine writes (failures included) and leaves the same state.
TEST_F(PdfGraphics, OneLineLayoutWritesWhatTheTextEngineDrawingWrites) {
    using vexil::CVXTextFormat;
    struct Case {
        const char* what;
        std::u16string text;
        std::function<void(CVXTextFormat&)> format;
        std::function<void(CmvFontData&)> font;
        RECT box;  // pixels
        bool straight;  // whether the layout goes to the writer straight away
        double stateAngle = 0;
    };
    const auto plain = [](CVXTextFormat&) {};
    const auto upright = [](CmvFontData&) {};
    const auto align = [](int32_t a) { return [a](CVXTextFormat& f) { f.SetTextAlign(a); }; };
    const RECT box{100, 100, 400, 130};
    const std::u16string longText(100, u'x');
    const Case cases[] = {
        {"one word", u"Total", plain, upright, box, true},
        {"one character", u"A", plain, upright, box, true},
        {"spaces only", u"   ", plain, upright, box, true},
        {"no text draws nothing", u"", plain, upright, box, false},
        {"longer than one piece", longText.substr(0, 70), plain, upright, {10, 100, 780, 130},
         true},
        {"characters beyond the code table", u"Prix 20 \u20AC \u00E9t\u00E9 \u03A9", plain,
         upright, box, true},
        {"centred", u"Centre", align(0x22), upright, box, true},
        {"right, top", u"Right", align(0x14), upright, box, true},
        {"bottom", u"Low", align(0x01), upright, box, true},
        {"justified", u"a b  c", align(0x81), upright, box, true},
        {"justified, one gap", u"abc", align(0xA1), upright, box, true},
        {"letter spacing and indent",
         u"Spaced",
         [](CVXTextFormat& f) {
             f.SetCharacterSpacing(1.5);
             f.SetFirstCharIndent(7);
         },
         upright, box, true},
        {"narrow ratio", u"Narrow", [](CVXTextFormat& f) { f.SetFontWidthRatio(0.5); }, upright,
         box, true},
        {"ratio beyond horizontal scaling", u"Wide",
         [](CVXTextFormat& f) { f.SetFontWidthRatio(5); }, upright, box, true},
        {"colour markup", u"[_color#=rgb(255,0,0)]Red", plain, upright, box, true},
        {"italic and bold", u"Styled", plain,
         [](CmvFontData& d) {
             d.italic = true;
             d.bold = true;
         },
         box, true},
        {"large size", u"Il", plain, [](CmvFontData& d) { d.size = 500; }, {0, 0, 790, 1100},
         true},
        {"an angle of the surface", u"Tilted", plain, upright, box, true, 30},
        {"underline", u"Under", plain, [](CmvFontData& d) { d.underline = true; }, box, false},
        {"strike-out", u"Struck", plain, [](CmvFontData& d) { d.strikeout = true; }, box, false},
        {"wider than the box: clipped to the line", longText, plain, upright, box, true},
        {"wider, right-aligned", longText, align(0x14), upright, box, true},
        {"lower than the font: clipped to the box", u"Short", plain, upright,
         {100, 100, 400, 105}, true},
        {"wider and lower: both clips", longText, plain, upright, {100, 100, 400, 105}, true},
        {"wider, underlined", longText, plain, [](CmvFontData& d) { d.underline = true; }, box,
         false},
        {"a box too small to draw in", u"Tiny", plain, upright, {100, 100, 101, 130}, false},
        {"turned by the format", u"Turned", [](CVXTextFormat& f) { f.SetTextAngle(30); },
         upright, box, false},
        {"upside down", u"Invert", [](CVXTextFormat& f) { f.SetTextOrientation(58); }, upright,
         box, false},
        {"two lines", u"one\ntwo", plain, upright, {100, 100, 400, 160}, false},
        {"wrapped", u"two words", [](CVXTextFormat& f) { f.SetWordWrap(true); }, upright, box,
         false},
    };
    struct Output {
        bool embed, unicode;
    };
    const Output outputs[] = {{false, false}, {false, true}, {true, false}};
    for (const Output& o : outputs) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (o.embed     ? " (embedded)"
                                                            : o.unicode ? " (Identity-H)"
                                                                        : " (single-byte)");
            CmvFontData data;
            data.faceName = u"DejaVu Sans";
            data.size = 12;
            c.font(data);
            CmvFont* font = pool.GetFont(data);
            CVXTextFormat format;
            format.SetTextAlign(0x11);
            c.format(format);
            const RECT units{c.box.left * 256, c.box.top * 256, c.box.right * 256,
                             c.box.bottom * 256};
            // The layout drawn twice (the second time a line lower) by the surface or by the
            // canvas's drawing; what the page holds and the state after it.
            auto draw = [&](bool canvas) {
                CmvBinDataPackage target;
                CvxPDFGraphics g(&pool, &target);
                g.writer().embedFonts = o.embed;
                g.writer().allUnicode = o.unicode;
                EXPECT_TRUE(g.OpenDocument());
                g.BeginPage(kA4Width, kA4Height);
                g.SetCurrentFontData(font);
                g.state().textColor = 0x336699;
                g.state().textAngle = c.stateAngle;
                vexil::TextBlockLayout layout(c.text.data(), static_cast<int>(c.text.size()),
                                              &format, font);
                std::string result;
                try {
                    for (int32_t dy : {0, 40 * 256}) {
                        const RECT r{units.left, units.top + dy, units.right, units.bottom + dy};
                        if (canvas)
                            g.CvxCanvasGraphics::DrawTextLayout(r, layout);
                        else
                            g.DrawTextLayout(r, layout);
                    }
                } catch (const CmvException& e) {
                    result = std::string("error ") + e.what() + "\n";
                }
                const vexil::VXDrawingState& s = g.state();
                char state[128];
                std::snprintf(state, sizeof state, "state %g %g %g %06X %p\n",
                              s.characterSpacing, s.textWidthRatio, s.textAngle, s.textColor,
                              static_cast<void*>(s.font));
                return Content(g) + result + state;
            };
            const std::string straight = draw(false), canvas = draw(true);
            EXPECT_EQ(straight, canvas) << what;
            // Only a single-byte font fails, for the character its encoding lacks.
            const bool fails = !o.embed && !o.unicode && c.text.find(u'\u03A9') != c.text.npos;
            EXPECT_EQ(canvas.find("error") != std::string::npos, fails) << what << "\n" << canvas;
            if (!fails && !c.text.empty() && c.box.right - c.box.left > 1) {
                EXPECT_NE(canvas.find("Tj\n"), std::string::npos) << what << "\n" << canvas;
            }
            // Every clip ends where its text does.
            EXPECT_EQ(Count(canvas, "q\n"), Count(canvas, "Q\n")) << what << "\n" << canvas;
            // The cases say which way they go, so both ways are compared.
            vexil::TextBlockLayout layout(c.text.data(), static_cast<int>(c.text.size()), &format,
                                          font);
            const double pixels[4] = {double(c.box.left), double(c.box.top),
                                      double(c.box.right), double(c.box.bottom)};
            vexil::SingleLineText line;
            EXPECT_EQ(layout.PlaceSingleLine(pixels, line), c.straight) << what;
        }
    }
}

TEST_F(PdfGraphics, SecurityFromTheOptions) {
    struct Case {
        const char* what;
        const char16_t* owner;
        const char16_t* user;
        int deny;              // a permission to deny, 0 for none
        std::string openWith;  // user password pdfinfo needs ("" none)
        std::string encrypted;
    };
    const Case cases[] = {
        {"owner only", u"0wner", u"", 0, "",
         "yes (print:yes copy:yes change:yes addNotes:yes algorithm:RC4)"},
        {"owner equal to user: opens without a password", u"same", u"same", 1, "",
         "yes (print:no copy:yes change:yes addNotes:yes algorithm:RC4)"},
        {"user password alone gets a random owner", u"", u"reader", 3, "reader",
         "yes (print:yes copy:no change:yes addNotes:yes algorithm:RC4)"},
        {"a denial without passwords", u"", u"", 4, "",
         "yes (print:yes copy:yes change:yes addNotes:no algorithm:RC4)"},
        {"nothing asked", u"", u"", 0, "", "no"},
    };
    for (const Case& c : cases) {
        out.Clear();
        CvxPDFGraphics g(&pool, &out);
        vexil::CVXE2PDFOption option(nullptr);
        option.OwnerPassword = c.owner;
        option.UserPassword = c.user;
        if (c.deny) option.SetDocPermission(c.deny, false);
        ASSERT_TRUE(g.OpenDocument());
        vexil::ApplyPdfSecurity(*g.writer().document(), option);
        g.BeginPage(kA4Width, kA4Height);
        const std::string file = Finish(g, "secure.pdf");
        EXPECT_EQ(QpdfCheck(file, c.openWith), "") << c.what;
        ToolResult info = RunTool({"pdfinfo", "-upw", c.openWith, file});
        EXPECT_EQ(InfoField(info.output, "Encrypted"), c.encrypted) << c.what << info.output;
        if (!c.openWith.empty()) {
            ToolResult locked = RunTool({"pdfinfo", file});
            EXPECT_NE(locked.status, 0) << c.what;
        }
    }

    // A character outside Latin-1 stops the export with an error that does not show it.
    vexil::CVXE2PDFOption option(nullptr);
    option.UserPassword = u"密码pw";
    CvxPDFGraphics g(&pool, &out);
    ASSERT_TRUE(g.OpenDocument());
    try {
        vexil::ApplyPdfSecurity(*g.writer().document(), option);
        ADD_FAILURE() << "accepted";
    } catch (const CmvException& e) {
        EXPECT_EQ(e.message().find(u"密码"), std::u16string::npos);
        EXPECT_NE(e.message().find(u"Latin-1"), std::u16string::npos);
    }
    EXPECT_EQ(g.writer().document()->encryptDict(), nullptr);
    EXPECT_TRUE(g.CloseDocument());
}

// A system icon tiled over a box far larger than the page draws only the tiles the page shows,
// also through a move, a turn and a scale: the page looks as with a box just over the page
// (poppler renders both alike) and holds no more strokes.
TEST_F(PdfGraphics, TiledIconOverAHugeBoxCostsWhatThePageShows) {
    constexpr int32_t px = 256, kHuge = 1600000 * px;  // a multiple of the 16-pixel tile
    const struct {
        const char* what;
        std::function<void(CvxPDFGraphics&)> transform;
        RECT just;  // tiles just over the page, on the grid of the huge box
        RECT huge;
    } cases[] = {
        {"as it is", [](CvxPDFGraphics&) {}, RECT{0, 0, 208 * px, 160 * px},
         RECT{0, 0, kHuge, kHuge}},
        {"moved", [](CvxPDFGraphics& g) { g.Translate(-37 * px, -53 * px); },
         RECT{0, 0, 240 * px, 208 * px}, RECT{0, 0, kHuge, kHuge}},
        // (The writer holds each number of a rectangle to 32767 on its own, so the huge boxes keep
        // their corner at the page's origin.)
        {"turned", [](CvxPDFGraphics& g) { g.Rotate(90); }, RECT{0, -208 * px, 160 * px, 0},
         RECT{0, -kHuge, kHuge, 0}},
        {"halved", [](CvxPDFGraphics& g) { g.Scale(0.5, 0.5); }, RECT{0, 0, 400 * px, 304 * px},
         RECT{0, 0, kHuge, kHuge}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pixels[2];
        size_t strokes[2];
        for (int i = 0; i < 2; ++i) {
            CmvBinDataPackage file;
            CvxPDFGraphics g(&pool, &file);
            ASSERT_TRUE(g.OpenDocument());
            g.BeginPage(200 * px, 150 * px);
            c.transform(g);
            g.DrawSystemIcon(-2, 1, 5, i == 0 ? c.just : c.huge, 0, 0, 0, false);
            strokes[i] = Count(Content(g), "S\n");
            g.EndPage();
            ASSERT_TRUE(g.CloseDocument());
            const std::string name = dir.Write(i == 0 ? "just.pdf" : "huge.pdf", PackageBytes(file));
            const ToolResult r = RunTool({"pdftoppm", "-r", "36", name});
            ASSERT_EQ(r.status, 0) << r.output;
            pixels[i] = r.output;
        }
        EXPECT_GT(strokes[0], 0u);
        EXPECT_LE(strokes[1], strokes[0]);
        EXPECT_TRUE(pixels[0] == pixels[1]) << "the pages differ";
    }
}

// Four exports drawing at once, each on its own surface and font pool, share the process's PDF
// font cache and faces; every file is whole and holds its own text and picture.
TEST(PdfGraphicsThreads, FourSurfacesAtOnce) {
    EnsureTextEngine();
    vexil::InstallPictureDecoder();
    constexpr int kThreads = 4;
    std::vector<std::string> files(kThreads), errors(kThreads);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([n, &files, &errors] {
            try {
                FontCache pool;
                CmvBinDataPackage out;
                auto picture = Picture(SolidPng(n * 60, 0, 255 - n * 60));
                CvxPDFGraphics g(&pool, &out);
                vexil::CVXE2PDFOption option(nullptr);
                vexil::ConfigurePdfWriter(g.writer(), option, u"Thread", false);
                if (!g.OpenDocument()) throw std::runtime_error("open");
                for (int page = 0; page < 3; ++page) {
                    g.BeginPage(kA4Width, kA4Height);
                    CmvFontData d;
                    d.faceName = page % 2 ? u"WenQuanYi Zen Hei" : u"DejaVu Sans";
                    d.charset = page % 2 ? 134 : 0;
                    d.size = 12;
                    g.SetCurrentFontData(pool.GetFont(d));
                    const std::u16string text =
                        (page % 2 ? u"线程 " : u"thread ") + std::u16string(1, u'A' + n);
                    g.DrawTextAt(text.data(), static_cast<int>(text.size()), 2560, 2560);
                    g.DrawImage(*picture, RECT{0, 25600, 25600, 51200}, 0, 0);
                    g.EndPage();
                }
                if (!g.CloseDocument()) throw std::runtime_error("close");
                files[n] = PackageBytes(out);
            } catch (const std::exception& e) {
                errors[n] = e.what();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    TempDir dir;
    for (int n = 0; n < kThreads; ++n) {
        ASSERT_EQ(errors[n], "") << n;
        const std::string file = dir.Write("thread" + std::to_string(n) + ".pdf", files[n]);
        EXPECT_EQ(QpdfCheck(file), "") << n;
        ToolResult text = RunTool({"pdftotext", file, "-"});
        const std::string letter(1, static_cast<char>('A' + n));
        EXPECT_NE(text.output.find("thread " + letter), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("线程 " + letter), std::string::npos) << text.output;
        Rgb c = RenderedPixel(file, 1, 96, 50, 150);
        EXPECT_LT(std::abs(c.r - n * 60), 30) << n;
        EXPECT_LT(std::abs(c.b - (255 - n * 60)), 30) << n;
    }
}
