/*
 * Drives a CpdfPage through its drawing calls and compares the bytes left in its content stream
 * with literal operator text, or with what another sequence of calls writes. RunOps gives each row
 * of the big table a fresh document and turns a CpdfException into text after the content, so a
 * single string holds both output and failure. The font tests build a cache first, then a document
 * over it, then faces, and fonts from the cache's encoders. Two tests also serialize the document,
 * check it with qpdf and look at it from outside: one through pdftotext, one through rendered
 * pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfimage.h"
#include "export/pdf/pdfpage.h"
#include "pdf_font_util.h"
#include "pdf_image_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

// Copies the bytes written so far. The S that a trailing StrokeSegment owes is already in this
// text, even when no other operator followed it.
std::string ContentText(CpdfPage* page) {
    CpdfStream& c = page->content();
    return std::string(reinterpret_cast<const char*>(c.data()), static_cast<size_t>(c.size()));
}

// A document and the DejaVu Sans and Mono faces to make its fonts of.
struct FontDocument {
    // Members are initialised in the order they are declared, so this has to stay first: the text
    // engine must be up before the faces below are loaded. The comma expression only gives the
    // call a value to store.
    const bool engine = (EnsureTextEngine(), true);
    CpdfFontCache cache;
    // Declared after the cache because it is given its address; members are destroyed in reverse
    // order, so the document goes before the cache it points to.
    CpdfDocument doc{&cache};
    std::unique_ptr<TestFace> sans = TestFace::FromFile(kDejaVuSans);
    std::unique_ptr<TestFace> mono = TestFace::FromFile(kDejaVuMono);
    // A TestFace may exist without a face in it, so tests assert this before they use either one.
    bool HasFaces() const { return sans->face() && mono->face(); }
    // The tuple holds references, so the names a test binds with auto [...] are the members
    // themselves, not copies, and are valid only while the FontDocument lives.
    auto parts() { return std::tie(cache, doc, sans, mono); }
};

// Runs the operators on a fresh page: the content written, or "error 0xCODE detail N" (with
// what was written before the failure in front).
std::string RunOps(const std::function<void(CpdfPage&, CpdfDocument&)>& ops) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CpdfPage* page = doc.AddPage();
    // Only CpdfException is turned into text; any other exception leaves RunOps and fails the
    // whole test.
    try {
        ops(*page, doc);
    } catch (const CpdfException& e) {
        // The longest text is 35 characters: 8 for "error 0x", 8 hex digits, 8 for " detail " and
        // 11 for a negative int, so 64 bytes cannot overflow.
        char text[64];
        std::snprintf(text, sizeof text, "error 0x%X detail %d", e.pdfError(), e.detail());
        // No separator is added: the line break before "error" is the one that ended the last
        // complete operator. A refused call that had written part of its operator would therefore
        // show up here.
        return ContentText(page) + text;
    }
    return ContentText(page);
}

// The count is passed apart from the array, so kDash10 serves two cases: its first 3 values as an
// odd count, all 10 as too long a pattern. kDashZero has its bad value at index 1 and kDash101 at
// index 0, which is the detail expected in each case.
const uint16_t kDash32[] = {3, 2};
const uint16_t kDash5[] = {5};
const uint16_t kDashZero[] = {3, 0};
const uint16_t kDash101[] = {101, 1};
const uint16_t kDash10[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

}  // namespace

TEST(PdfContent, OperatorStatesRangesAndForms) {
    struct Case {
        const char* what;
        std::function<void(CpdfPage&, CpdfDocument&)> ops;
        const char* expected;
    };
    // Two errors recur in the table. 0x1051 means the call does not fit the page's state: detail 1
    // where the plain page state is needed, 2 where an open path is needed. 0x1056 means a value
    // out of range, and its detail is 0, the refused value or count, or the index of the bad dash
    // value.
    const Case cases[] = {
        {"re opens a path from the page state",
         [](CpdfPage& p, CpdfDocument&) {
             p.Rectangle(10, 20, 30.5, 40);
             p.Fill();
         },
         "10 20 30.5 40 re\nf\n"},
        {"l needs an open path", [](CpdfPage& p, CpdfDocument&) { p.LineTo(1, 2); },
         "error 0x1051 detail 2"},
        {"path operators",
         [](CpdfPage& p, CpdfDocument&) {
             // Both ways of ending a path are used, B and S, and the second MoveTo shows that a
             // new path can start directly after painting.
             p.MoveTo(0, 0);
             p.LineTo(1, -2);
             p.CurveTo(1, 2, 3, 4, 5, 6);
             p.ClosePath();
             p.FillStroke();
             p.MoveTo(0, 0);
             p.Stroke();
         },
         "0 0 m\n1 -2 l\n1 2 3 4 5 6 c\nh\nB\n0 0 m\nS\n"},
        {"segments in a row share one path and its S; other operators end it first",
         [](CpdfPage& p, CpdfDocument&) {
             p.StrokeSegment(0, 0, 1, 0);
             // This segment starts where the first one ended and still gets its own m; what the
             // two share is the single S after both.
             p.StrokeSegment(1, 0, 1, -1.5);
             // S paints with the line width in force when it runs, so the waiting S has to come
             // out before "2 w", or the first two segments would be drawn 2 wide.
             p.SetLineWidth(2);
             p.StrokeSegment(0, 0, 1, 0);
             p.Rectangle(0, 0, 5, 5);
             p.Fill();
             p.StrokeSegment(0, 0, 1, 0);
         },
         "0 0 m\n1 0 l\n1 0 m\n1 -1.5 l\nS\n2 w\n0 0 m\n1 0 l\nS\n0 0 5 5 re\nf\n0 0 m\n1 0 l\n"
         "S\n"},
        {"a segment strokes a path left open; after it the page is as after S",
         [](CpdfPage& p, CpdfDocument&) {
             // The segment joins the path begun here, and its S paints and ends both. No path is
             // open afterwards, so the LineTo fails just as it does on a fresh page.
             p.MoveTo(5, 5);
             p.StrokeSegment(0, 0, 1, 0);
             p.LineTo(1, 2);
         },
         "5 5 m\n0 0 m\n1 0 l\nS\nerror 0x1051 detail 2"},
        {"closing the content writes the waiting S before the restores",
         [](CpdfPage& p, CpdfDocument&) {
             // The restore comes from CloseContent, which writes a Q for the q left open here. The
             // path must be painted before it, since Q may not stand inside a path.
             p.GSave();
             p.StrokeSegment(0, 0, 1, 0);
             p.CloseContent();
         },
         "q\n0 0 m\n1 0 l\nS\nQ\n"},
        {"colour, width and dash set inside a path go in front of it, in their order",
         [](CpdfPage& p, CpdfDocument&) {
             p.SetFillColor(1, 1, 1);
             p.Rectangle(0, 0, 5, 5);
             p.LineTo(1, 2);
             // PDF allows no state operators between the start of a path and its painting, so
             // these four go in front of "re" although the path was begun earlier. Written where
             // they are called, they would make the content invalid.
             p.SetFillColor(0, 1, 0);
             p.SetLineWidth(2);
             const uint16_t dash[] = {3, 1};
             p.SetDash(dash, 2, 0);
             p.SetStrokeColor(1, 0, 0);
             p.FillStroke();
             p.MoveTo(0, 0);
             p.LineTo(3, 3);
             p.Clip();
             // The path is still open after W, so this colour also moves, to the front of the
             // second path and not of the first. Once n has ended the path, "1 w" is written in
             // place.
             p.SetFillColor(0, 0, 1);
             p.EndPath();
             p.SetLineWidth(1);
         },
         "1 1 1 rg\n0 1 0 rg\n2 w\n[3 1 ] 0 d\n1 0 0 RG\n0 0 5 5 re\n1 2 l\nB\n"
         "0 0 1 rg\n0 0 m\n3 3 l\nW\nn\n1 w\n"},
        {"colours that come back after others, fill and stroke apart, write their own operands",
         [](CpdfPage& p, CpdfDocument&) {
             // The same three numbers are used for fill and stroke, and return after other
             // colours. Whatever the page remembers of a colour must keep rg and RG apart and must
             // not bring back the operands of a neighbour.
             p.SetFillColor(1, 0.5, 0);
             p.SetFillColor(0, 0, 1);
             p.SetFillColor(1, 0.5, 0);
             p.SetFillColor(0.25, 0, 0);
             p.SetFillColor(0, 0, 1);
             p.SetStrokeColor(1, 0.5, 0);
             p.SetFillColor(0.25, 0, 0);
             p.SetStrokeColor(0, 0, 1);
         },
         "1 0.5 0 rg\n0 0 1 rg\n1 0.5 0 rg\n0.25 0 0 rg\n0 0 1 rg\n1 0.5 0 RG\n0.25 0 0 rg\n"
         "0 0 1 RG\n"},
        {"clip then end path",
         [](CpdfPage& p, CpdfDocument&) {
             p.Rectangle(0, 0, 5, 5);
             // W alone paints nothing and leaves the path open; the clip takes effect with the
             // operator that ends the path, here n.
             p.Clip();
             p.EndPath();
         },
         "0 0 5 5 re\nW\nn\n"},
        {"W needs an open path", [](CpdfPage& p, CpdfDocument&) { p.Clip(); },
         "error 0x1051 detail 2"},
        {"reals keep three decimals",
         [](CpdfPage& p, CpdfDocument&) {
             // -0.0004 rounds to zero and must come out as "0", without a minus sign.
             p.MoveTo(0.12345, -0.0004);
             p.EndPath();
         },
         "0.123 0 m\nn\n"},
        // Numbers beyond +-32767: a matrix becomes a product of matrices within it, a
        // rectangle and a segment keep the part inside it, running the same way; a path's
        // own points are clamped one by one.
        {"a matrix beyond the range",
         [](CpdfPage& p, CpdfDocument&) { p.Concat(50000, 0, 0, 2, 40000, -40000); },
         "1 0 0 1 32767 -32767 cm\n1 0 0 1 7233 -7233 cm\n2 0 0 2 0 0 cm\n25000 0 0 1 0 0 cm\n"},
        {"a rectangle beyond the range",
         [](CpdfPage& p, CpdfDocument&) {
             // The first rectangle fits as it is. The second runs left from 60000 to 10 and up
             // from 5 to 40005; cut at 32767 it becomes width 10 - 32767 = -32757 and height 32767
             // - 5 = 32762. The third is cut to -32767..100, but that width, 32867, is itself too
             // large a number, so it is written as four corners instead of "re".
             p.Rectangle(-20000, 10, 20100, 20);
             p.Rectangle(60000, 5, -59990, 40000);
             p.Rectangle(-50000, 10, 50100, 20);
             p.Fill();
         },
         "-20000 10 20100 20 re\n32767 5 -32757 32762 re\n"
         "-32767 10 m\n100 10 l\n100 30 l\n-32767 30 l\nh\nf\n"},
        {"a segment beyond the range",
         [](CpdfPage& p, CpdfDocument&) {
             // The line is cut where x reaches 32767, and y there is half of that, 16383.5, so the
             // slope is kept. Clamping the end point by itself would give 32767 32767 and turn the
             // line to 45 degrees.
             p.StrokeSegment(0, 0, 100000, 50000);
         },
         "0 0 m\n32767 16383.5 l\nS\n"},
        {"path points are clamped", [](CpdfPage& p, CpdfDocument&) {
             p.MoveTo(40000, -40000);
             p.EndPath();
         },
         "32767 -32767 m\nn\n"},
        {"cm only in the page state",
         [](CpdfPage& p, CpdfDocument&) {
             p.BeginText();
             p.Concat(1, 0, 0, 1, 0, 0);
         },
         "BT\nerror 0x1051 detail 1"},
        {"BT inside BT",
         [](CpdfPage& p, CpdfDocument&) {
             p.BeginText();
             p.BeginText();
         },
         "BT\nerror 0x1051 detail 1"},
        {"Tc bounds",
         [](CpdfPage& p, CpdfDocument&) {
             // Both limits are themselves allowed; the first value past the lower one is refused
             // and leaves nothing in the content.
             p.SetCharSpacing(-30);
             p.SetCharSpacing(300);
             p.SetCharSpacing(-30.01);
         },
         "-30 Tc\n300 Tc\nerror 0x1056 detail 0"},
        {"Tz bounds",
         [](CpdfPage& p, CpdfDocument&) {
             p.SetHorizontalScaling(10);
             p.SetHorizontalScaling(300);
             p.SetHorizontalScaling(9.99);
         },
         "10 Tz\n300 Tz\nerror 0x1056 detail 0"},
        {"Tz not inside a path",
         [](CpdfPage& p, CpdfDocument&) {
             // Unlike colour, line width and dash, which are moved in front of an open path, this
             // setting is refused inside one.
             p.MoveTo(0, 0);
             p.SetHorizontalScaling(100);
         },
         "0 0 m\nerror 0x1051 detail 5"},
        {"Tr",
         [](CpdfPage& p, CpdfDocument&) {
             p.SetTextRenderingMode(7);
             p.SetTextRenderingMode(8);
         },
         "7 Tr\nerror 0x1056 detail 8"},
        {"Tf size 0 refused", [](CpdfPage& p, CpdfDocument&) { p.SetFontAndSize(nullptr, 0); },
         "error 0x1050 detail 0"},
        {"Tf without a font object",
         [](CpdfPage& p, CpdfDocument&) { p.SetFontAndSize(nullptr, 10); },
         "error 0x104F detail 0"},
        {"Tj without a font",
         [](CpdfPage& p, CpdfDocument&) {
             // BeginText works without a font; the missing font is noticed only when text is
             // shown, so BT is already in the content.
             p.BeginText();
             p.ShowText(u"x", 1);
         },
         "BT\nerror 0x104E detail 0"},
        {"Td and a rotating Tm",
         [](CpdfPage& p, CpdfDocument&) {
             p.BeginText();
             p.MoveTextPos(5, -6);
             // A zero a is fine as long as b is not zero: this is a quarter turn. With all four
             // factors zero the next call is refused.
             p.SetTextMatrix(0, 1, -1, 0, 7, 8);
             p.SetTextMatrix(0, 0, 0, 0, 7, 8);
         },
         "BT\n5 -6 Td\n0 1 -1 0 7 8 Tm\nerror 0x1039 detail 0"},
        {"Tm with a = 0 and b = 0 refused",
         [](CpdfPage& p, CpdfDocument&) {
             p.BeginText();
             // c and d are not zero here, so the refusal rests on a and b alone, not on the whole
             // matrix being zero.
             p.SetTextMatrix(0, 0, 1, 1, 0, 0);
         },
         "BT\nerror 0x1039 detail 0"},
        {"d forms",
         [](CpdfPage& p, CpdfDocument&) {
             p.SetDash(kDash32, 2, 0);
             p.SetDash(kDash5, 1, 2);
             // No values with phase 0 is the way back to a solid line; no values with any other
             // phase is an error, as a later case shows.
             p.SetDash(nullptr, 0, 0);
         },
         "[3 2 ] 0 d\n[5 ] 2 d\n[] 0 d\n"},
        {"d odd count", [](CpdfPage& p, CpdfDocument&) { p.SetDash(kDash10, 3, 0); },
         "error 0x1048 detail 3"},
        {"d phase without values", [](CpdfPage& p, CpdfDocument&) { p.SetDash(nullptr, 0, 4); },
         "error 0x1056 detail 4"},
        {"d count without values", [](CpdfPage& p, CpdfDocument&) { p.SetDash(nullptr, 2, 7); },
         "error 0x1039 detail 7"},
        {"d value 0 names its index",
         [](CpdfPage& p, CpdfDocument&) { p.SetDash(kDashZero, 2, 0); }, "error 0x1056 detail 1"},
        {"d value 101", [](CpdfPage& p, CpdfDocument&) { p.SetDash(kDash101, 2, 0); },
         "error 0x1056 detail 0"},
        {"d longer than eight values",
         [](CpdfPage& p, CpdfDocument&) { p.SetDash(kDash10, 10, 0); }, "error 0x1056 detail 10"},
        {"colours and width",
         [](CpdfPage& p, CpdfDocument&) {
             p.SetFillColor(1, 0.5, 0);
             p.SetStrokeColor(0, 0, 1);
             // Width 0 is valid and is written; the next case shows that anything below it is not.
             p.SetLineWidth(0);
             p.SetLineWidth(2.5);
             p.SetFillColor(1.01, 0, 0);
         },
         "1 0.5 0 rg\n0 0 1 RG\n0 w\n2.5 w\nerror 0x1056 detail 0"},
        {"negative width", [](CpdfPage& p, CpdfDocument&) { p.SetLineWidth(-0.1); },
         "error 0x1056 detail 0"},
        {"Q with nothing saved",
         [](CpdfPage& p, CpdfDocument&) {
             p.GSave();
             p.GRestore();
             // The third call finds nothing saved and fails before writing, so the content holds a
             // single Q.
             p.GRestore();
         },
         "q\nQ\nerror 0x104C detail 0"},
        {"gs only in the page state",
         [](CpdfPage& p, CpdfDocument& d) {
             CpdfExtGState* gs = d.CreateExtGState();
             // Setting the same state object twice writes the operator twice but reuses the key
             // E1.
             p.SetExtGState(gs);
             p.SetExtGState(gs);
             p.MoveTo(0, 0);
             p.SetExtGState(gs);
         },
         "/E1 gs\n/E1 gs\n0 0 m\nerror 0x1051 detail 1"},
        {"blend 11, 12 and alpha",
         [](CpdfPage&, CpdfDocument& d) {
             // Nothing is drawn, so the expected text is only the error: 11 is accepted, both ends
             // of the alpha range are accepted, and 12 is refused with its number as the detail.
             CpdfExtGState* gs = d.CreateExtGState();
             gs->SetBlendMode(11);
             const std::string& bm =
                 static_cast<CpdfName*>(gs->GetItem("BM", kPdfKindName))->text();
             // Inside a case a failed check is reported by throwing: "error 0x0 detail 0" matches
             // no expected text, so the row fails.
             if (bm != "Exclusion") throw CpdfException(0, 0);
             gs->SetFillAlpha(1);
             gs->SetStrokeAlpha(0);
             gs->SetBlendMode(12);
         },
         "error 0x1080 detail 12"},
        {"alpha above 1",
         [](CpdfPage&, CpdfDocument& d) { d.CreateExtGState()->SetFillAlpha(1.01); },
         "error 0x1080 detail 0"},
        {"page size bounds",
         [](CpdfPage& p, CpdfDocument&) {
             // 14400 and 3 are the limits and are themselves allowed. The height is read back to
             // show it was stored, and 2.99 falls just below the lower limit.
             p.SetWidth(14400);
             p.SetHeight(3);
             if (p.GetPageHeight() != 3) throw CpdfException(0, 1);
             p.SetWidth(2.99);
         },
         "error 0x1054 detail 0"},
        {"image drawn in a path is refused before q",
         [](CpdfPage& p, CpdfDocument& d) {
             const uint8_t px[3] = {1, 2, 3};
             CpdfImage* image = d.AddPixelImage(px, 1, 1, 3, kPdfPixelRgb24);
             p.MoveTo(0, 0);
             // DrawImage wraps its output in q and Q, so the state has to be checked before q is
             // written; otherwise a failed call would leave an unmatched q behind.
             p.DrawImage(image, 0, 0, 1, 1);
         },
         "0 0 m\nerror 0x1051 detail 1"},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the others; `what` names the
    // row.
    for (const Case& c : cases) EXPECT_EQ(RunOps(c.ops), c.expected) << c.what;
}

TEST(PdfContent, ResourceKeysAndGraphicsStateStack) {
    FontDocument setup;
    ASSERT_TRUE(setup.HasFaces());
    auto [cache, doc, sans, mono] = setup.parts();
    CpdfTTFont* f1 =
        doc.CreateFont(sans->face(), 0, false, cache.GetEncoder(sans->face(), false, false, 0));
    CpdfTTFont* f2 =
        doc.CreateFont(mono->face(), 0, false, cache.GetEncoder(mono->face(), false, false, 0));
    // Two rows of two RGB pixels: 2 * 3 = 6 bytes a row without padding, 12 in all.
    const uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    CpdfImage* image = doc.AddPixelImage(px, 2, 2, 6, kPdfPixelRgb24);

    CpdfPage* page = doc.AddPage();
    page->BeginText();
    page->SetFontAndSize(f1, 600);
    page->SetFontAndSize(f2, 12);
    // Saving inside the text object covers the text state too: the font, size and spacing set next
    // must vanish with GRestore.
    page->GSave();
    page->SetFontAndSize(f1, 9);
    page->SetCharSpacing(2);
    EXPECT_EQ(page->font(), f1);
    page->GRestore();
    // The restored state has the font, size and spacing from before "q".
    EXPECT_EQ(page->font(), f2);
    EXPECT_EQ(page->fontSize(), 12);
    EXPECT_EQ(page->charSpacing(), 0);
    page->EndText();
    // An image fills the unit square, so its size and place go into the matrix: "30 0 0 40 10 20
    // cm" makes it 30 wide and 40 high at (10, 20). Drawing it again reuses X1, hence the single
    // XObject entry below.
    page->DrawImage(image, 10, 20, 30, 40);
    page->DrawImage(image, 0, 0, 1, 1);
    EXPECT_EQ(ContentText(page),
              "BT\n/F1 600 Tf\n/F2 12 Tf\nq\n/F1 9 Tf\n2 Tc\nQ\nET\n"
              "q\n30 0 0 40 10 20 cm\n/X1 Do\nQ\nq\n1 0 0 1 0 0 cm\n/X1 Do\nQ\n");
    auto* resources = page->Get<CpdfDict>("Resources", kPdfKindDict);
    auto* fonts = resources->Get<CpdfDict>("Font", kPdfKindDict);
    auto* xobjects = resources->Get<CpdfDict>("XObject", kPdfKindDict);
    ASSERT_TRUE(fonts && xobjects);
    EXPECT_EQ(fonts->entries().size(), 2u);
    EXPECT_EQ(xobjects->entries().size(), 1u);
    // Asking for a font the page already has returns its existing key instead of making a new one.
    EXPECT_EQ(page->AddFontResource(f2), "F2");
}

TEST(PdfContent, ClosedContentLinksAndTheTools) {
    EnsureTextEngine();
    CpdfFontCache cache;
    TempDir dir;
    CpdfDocument doc(&cache);
    auto sans = TestFace::FromFile(kDejaVuSans);
    ASSERT_TRUE(sans->face());
    CpdfTTFont* font =
        doc.CreateFont(sans->face(), 0, false, cache.GetEncoder(sans->face(), false, false, 0));
    // Both pages exist before the link is made, since a link on the first page names the second as
    // its target.
    CpdfPage* first = doc.AddPage();
    CpdfPage* second = doc.AddPage();
    second->SetFillColor(1, 0, 0);
    second->Rectangle(100, 100, 200, 100);
    second->Fill();
    second->BeginText();
    second->SetFontAndSize(font, 24);
    second->MoveTextPos(100, 700);
    second->ShowText(u"Closing words", 13);
    // Left open: two unmatched "q" inside the text object.
    second->GSave();
    second->GSave();
    // The corners are given top first, y 720 before 700, while the expected Rect has the lower y
    // first. The last argument, 500, is the height on the target page and ends up in the /XYZ
    // destination.
    CpdfAnnot* link = first->AddLink(72, 720, 300, 700, second, 500);

    std::string pdf = Serialize(doc);
    EXPECT_EQ(CheckLayout(pdf), "");  // the closing operators are counted in the Length
    std::string content = StreamData(pdf, second->contents()->number());
    // The text object is closed first and the two saves after it, although both q were written
    // inside it: ET, then one Q for each q.
    const std::string tail = " Tj\nq\nq\nET\nQ\nQ\n";
    // Keeps the unsigned subtraction below from wrapping round if the content is shorter than the
    // tail.
    ASSERT_GE(content.size(), tail.size());
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail);
    EXPECT_EQ(ObjectText(pdf, link->number()),
              "<<\n/Type /Annot\n/Subtype /Link\n/Rect [72 700 300 720]\n/Border []\n"
              "/Dest [" +
                  std::to_string(second->number()) + " 0 R /XYZ 0 500 0]\n>>");
    std::string firstText = ObjectText(pdf, first->number());
    EXPECT_LT(firstText.find("/Parent "), firstText.find("/Annots ["));

    std::string file = dir.Write("content.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    // Only page 2 is extracted, so the words must come from the page whose content had to be
    // closed.
    ToolResult text = RunTool({"pdftotext", "-f", "2", "-l", "2", file, "-"});
    EXPECT_NE(text.output.find("Closing words"), std::string::npos) << text.output;
}

TEST(PdfContent, FillsAndStrokesRenderWhereDrawn) {
    CpdfFontCache cache;
    TempDir dir;
    CpdfDocument doc(&cache);
    doc.SetCompression(15);
    CpdfPage* page = doc.AddPage();
    page->SetWidth(200);
    page->SetHeight(100);
    // The graphics layer's page matrix: pixels, origin top left, y negated.
    page->Concat(0.75, 0, 0, 0.75, 0, 75);
    page->SetFillColor(1, 0, 0);
    // The matrix puts y = 0 at 75 points on a page 100 points high, so the drawing sits 25 / 0.75
    // = 33 rendered rows lower than its own pixel numbers. This rectangle covers rendered rows 43
    // to 123, and row 50, probed below, is inside it.
    page->Rectangle(10, -90, 100, 80);  // pixels 10..110 x 10..90
    page->Fill();
    page->SetStrokeColor(0, 0, 1);
    // The stroke reaches 4 to each side of x = 150, columns 146 to 154, so the white probe at
    // column 120 lies between it and the rectangle.
    page->SetLineWidth(8);
    page->MoveTo(150, -10);
    page->LineTo(150, -90);
    page->Stroke();
    // A band from far beyond the left edge to pixel 190 (its left corner beyond the numbers'
    // range) keeps its shape.
    page->SetFillColor(0, 1, 0);
    // Cut at -32767, the band would still be 32957 wide, too large a number for "re"; this is the
    // kind of rectangle the operator table expects as four corners.
    page->Rectangle(-60000, -98, 60190, 6);  // rendered rows 125 to 131, up to column 190
    page->Fill();
    std::string file = dir.Write("shapes.pdf", Serialize(doc));
    EXPECT_EQ(QpdfCheck(file), "");
    // At 96 dpi one page pixel is one rendered pixel.
    Rgb inside = RenderedPixel(file, 1, 96, 60, 50);
    // The thresholds leave room for small colour differences in the renderer while still telling
    // the colours apart.
    EXPECT_TRUE(inside.r > 240 && inside.g < 20 && inside.b < 20) << inside.r << " " << inside.g;
    Rgb outside = RenderedPixel(file, 1, 96, 120, 50);
    EXPECT_TRUE(outside.r > 240 && outside.g > 240 && outside.b > 240);
    Rgb line = RenderedPixel(file, 1, 96, 150, 50);
    EXPECT_TRUE(line.b > 240 && line.r < 20) << line.r << " " << line.b;
    Rgb band = RenderedPixel(file, 1, 96, 100, 128);
    EXPECT_TRUE(band.g > 240 && band.r < 20 && band.b < 20) << band.r << " " << band.g;
}

// ShowTextAt writes a short text whose codes the font already knows in one piece; whatever it
// takes, its bytes are those of BT, Td, Tj and ET written one by one, the first use of a
// character (which fills the font's table) and the second alike.
TEST(PdfContent, TextAtPointWritesWhatTheSeparateOperatorsWrite) {
    FontDocument setup;
    ASSERT_TRUE(setup.HasFaces());
    auto [cache, doc, sans, mono] = setup.parts();
    struct Font {
        const char* what;
        CpdfTTFont* font;
        bool quick;  // codes kept in the table the one-piece form reads
    };
    const Font fonts[] = {
        {"embedded subset",
         doc.CreateFont(sans->face(), 0, true, cache.GetEncoder(sans->face(), true, false, 0)),
         true},
        {"Identity-H, not embedded",
         doc.CreateFont(mono->face(), 0, false, cache.GetEncoder(mono->face(), false, true, 0)),
         true},
        {"single-byte",
         doc.CreateFont(sans->face(), 0, false, cache.GetEncoder(sans->face(), false, false, 0)),
         false},
    };
    // The mix covers an empty text, long runs of one character, a character that comes twice in
    // one text, so that it is new and then known, and a surrogate pair, which is two units for one
    // character.
    const std::u16string texts[] = {u"Customer 1042",
                                    u"",
                                    std::u16string(64, u'a'),
                                    std::u16string(65, u'b'),
                                    u"Gr\u00F6\u00DFe \u00A9",
                                    u"Omega \u03A9 and \u20AC",
                                    u"Quine and Erd\u0151s",
                                    u"\u0151a\u0151",
                                    u"pair \U0001F600 end",
                                    u"x"};
    // Texts of a row share their baseline; -0 and 0 are different numbers.
    const double points[][2] = {{12.5, -700.25}, {-0.0004, 32767.9999}, {100000, 3},
                                {40.125, 3},     {7, -0.0},            {8, 0.0},
                                {9, -0.0},       {10, 1e300},          {-0.0, 1},
                                {0.0, 1},        {1e300, 2},           {-1e300, 2}};
    for (const Font& f : fonts) {
        ASSERT_TRUE(f.font) << f.what;
        // Makes sure each font really takes the path its row is meant for; without this the
        // comparison could pass with the quick form never used.
        EXPECT_EQ(f.font->quickHexCodes() != nullptr, f.quick) << f.what;
        CpdfPage* oneCall = doc.AddPage();
        CpdfPage* separate = doc.AddPage();
        // The font is set once, outside any text object, and has to hold for all the BT ... ET
        // pairs that follow on the page.
        for (CpdfPage* page : {oneCall, separate}) page->SetFontAndSize(f.font, 10);
        // The two pages share the font and ShowTextAt goes first, so in round 0 it is the call
        // that meets new characters; in round 1 both forms find them known.
        for (int round = 0; round < 2; ++round) {
            // For the single-byte font four of the ten texts are skipped: those with Omega and the
            // euro sign, the two with U+0151 and the surrogate pair. The text with U+00F6, U+00DF
            // and U+00A9 stays, as all its units are below 0x100.
            for (const std::u16string& text : texts) {
                // Characters a single-byte encoding lacks fail in both forms alike.
                if (!f.quick && std::any_of(text.begin(), text.end(),
                                            [](char16_t c) { return c >= 0x100; }))
                    continue;
                for (const auto& at : points) {
                    const size_t from = ContentText(oneCall).size();
                    // The pages must be equally long before each step, or the same offset would
                    // not mark the start of the new bytes on both. For the same reason a mismatch
                    // stops the test.
                    ASSERT_EQ(ContentText(separate).size(), from);
                    oneCall->ShowTextAt(at[0], at[1], text.data(), text.size());
                    separate->BeginText();
                    separate->MoveTextPos(at[0], at[1]);
                    separate->ShowText(text.data(), text.size());
                    separate->EndText();
                    // Both are back in the page state.
                    for (CpdfPage* page : {oneCall, separate}) {
                        page->Rectangle(0, 0, 1, 1);
                        page->Fill();
                    }
                    ASSERT_EQ(ContentText(oneCall).substr(from), ContentText(separate).substr(from))
                        << f.what << " round " << round << " text of " << text.size() << " units";
                }
            }
        }
    }
    // More left edges than the page keeps texts for, each met again, and again on a page whose
    // content was closed in between.
    {
        // New pages, so nothing a page kept from the texts above can help here; the font has to be
        // set again on each.
        CpdfPage* oneCall = doc.AddPage();
        CpdfPage* separate = doc.AddPage();
        for (CpdfPage* page : {oneCall, separate}) page->SetFontAndSize(fonts[0].font, 10);
        for (int round = 0; round < 3; ++round) {
            // Rounds 0 and 1 meet every edge twice while the content is open; round 2 writes the
            // same edges after closing.
            if (round == 2) {
                oneCall->CloseContent();
                separate->CloseContent();
            }
            for (int column = 0; column < 150; ++column) {
                // Every third edge is moved by 0.0001, which three decimals cannot show: column 0
                // is 20.0001 but is written as 20. Its exact value and its written form thus
                // differ, and both pages must still agree.
                const double x = 20 + column * 3.7 + (column % 3 == 0 ? 1e-4 : 0);
                oneCall->ShowTextAt(x, 5, u"x", 1);
                separate->BeginText();
                separate->MoveTextPos(x, 5);
                separate->ShowText(u"x", 1);
                separate->EndText();
            }
        }
        EXPECT_EQ(ContentText(oneCall), ContentText(separate));
    }
    // Without a font it fails as Tj fails, after BT and Td.
    EXPECT_EQ(RunOps([](CpdfPage& p, CpdfDocument&) { p.ShowTextAt(1, 2, u"x", 1); }),
              "BT\n1 2 Td\nerror 0x104E detail 0");
}
