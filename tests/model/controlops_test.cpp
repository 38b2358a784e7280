// Geometry, hit tests, drawing of the drawn controls on a recording surface, and the picture
// box's picture resolution and data-driven loading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/memory.h"
#include "engine/model/report/binaryio.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/cell.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"
#include "modelpng.h"
#include "modeltest.h"
#include "recordinggraphics.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

// googletest builds a new fixture for each test, so each test starts with an empty report of its
// own. Repeated Add calls go through EnsurePageHeader to the same page header and append to one
// list, which SendToBackAndAnchorSides relies on when it expects its two controls at indexes 0 and
// 1.
class ControlOps : public modeltest::ModelTest {
protected:
    CVXControl* Add(int32_t type) { return report.EnsurePageHeader()->Controls.Add(type); }
    CVXReport report;
};

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------------------------

TEST_F(ControlOps, SetBoundsOrdersTheCorners) {
    CVXControl* c = Add(vxctStaticBox);
    // The second corner lies left of and above the first, so the smaller coordinate of each pair
    // must become the origin: Left is 4 with Width 10 - 4 = 6, and Top is 5 with Height 20 - 5 =
    // 15. Taking the arguments as they come would give negative sizes.
    c->SetBounds(10, 20, 4, 5);
    EXPECT_EQ(c->Left, 4);
    EXPECT_EQ(c->Top, 5);
    EXPECT_EQ(c->Width, 6);
    EXPECT_EQ(c->Height, 15);
}

// Insets are given in units and converted to drawing units at 256 a unit, with 0.5 added before
// the cut to an integer. The left inset of 5.8 units is 1484.8, hence 1485; the bottom inset of
// 8.5 units is exactly 2176. The indent of 2 in the left sum is not set here, so it comes from the
// border's initial state.
TEST_F(ControlOps, ContentAndOuterRectanglesAreInverse) {
    CVXControl* c = Add(vxctStaticBox);
    c->Border.Styles = 15;
    c->Border.Pen.Width = 1.5;
    c->Border.InnerStyles = 5;  // left and right
    c->Border.InnerPen.Width = 0.3;
    c->Border.Shadow = true;
    c->Border.ShadowWidth = 3;
    c->PaddingLeft = 2;
    c->PaddingTop = 1;
    c->PaddingRight = 3;
    c->PaddingBottom = 4;
    const VXRect r{1000, 2000, 90000, 40000};
    const VXRect content = c->CalcContentRect(r);
    // Left: pen 1.5 + indent 2 + inner pen 0.3 + padding 2 = 5.8 units.
    EXPECT_EQ(content.left, r.left + static_cast<int32_t>(5.8 * 256 + 0.5));
    // Bottom: pen 1.5 + shadow 3 + padding 4.
    EXPECT_EQ(content.bottom, r.bottom - static_cast<int32_t>(8.5 * 256 + 0.5));
    // The inverse has to hold to the last drawing unit. That only works while both directions
    // round an inset in the same way, so a change to the rounding in one of them shows up here.
    EXPECT_EQ(c->CalcOuterRect(content), r);
    // Inside the border only: no paddings.
    const VXRect inner = c->GetInnerRect(r);
    EXPECT_EQ(inner.top, r.top + static_cast<int32_t>(1.5 * 256 + 0.5));
    // The last 3 in this sum is the shadow width, not PaddingRight, which happens to be 3 as well.
    // The right inset is thus 6.8 units, or 1740.8, which rounds to 1741 drawing units.
    EXPECT_EQ(inner.right, r.right - static_cast<int32_t>((1.5 + 2 + 0.3 + 3) * 256 + 0.5));
    // Adding and subtracting the frame must be mirror images: one goes a frame width above 100 and
    // the other a frame width below, which leaves two frame widths between the results.
    EXPECT_EQ(c->AddFrameWidth(100) - c->SubtractFrameWidth(100), 2 * c->GetFrameWidth());
    EXPECT_EQ(c->Border.GetBottomExtent(), static_cast<int32_t>(4.5 * 256 + 0.5));
}

TEST_F(ControlOps, ContentRectanglesWithAndWithoutABorderPart) {
    // Each part of a border alone, and none: the content rectangle is what the outer one less
    // the frame and the paddings gives back, the paddings rounded as every inset is.
    struct Case {
        const char* name;
        int32_t styles, innerStyles;
        bool shadow;
        int32_t padding[4];  // left, top, right, bottom
        VXRect insets;       // expected, drawing units
    };
    // Worked numbers for the odd ones: the inner line on the left takes 0.3 + indent 2 + padding 2
    // = 4.3 units, or 1100.8, which gives 1101. A padding of -1 is -256, plus 0.5 is -255.5, and
    // the cut toward zero leaves -255 instead of -256; -3 becomes -767 in the same way.
    const Case cases[] = {
        {"no border", 0, 0, false, {2, 1, 3, 4}, {512, 256, 768, 1024}},
        {"no border, negative paddings", 0, 0, false, {-1, -3, 0, 5}, {-255, -767, 0, 1280}},
        {"pen on the top", 2, 0, false, {2, 1, 3, 4}, {512, 256 + 384, 768, 1024}},
        {"inner line on the left", 0, 1, false, {2, 1, 3, 4}, {1101, 256, 768, 1024}},
        {"shadow", 0, 0, true, {2, 1, 3, 4}, {512, 256, 768 + 768, 1024 + 768}},
    };
    const VXRect r{1000, 2000, 90000, 40000};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CVXControl* c = Add(vxctFieldBox);
        c->Border.Styles = k.styles;
        c->Border.Pen.Width = 1.5;
        c->Border.InnerStyles = k.innerStyles;
        c->Border.InnerPen.Width = 0.3;
        c->Border.InnerIndent = 2;
        c->Border.Shadow = k.shadow;
        c->Border.ShadowWidth = 3;
        c->PaddingLeft = k.padding[0];
        c->PaddingTop = k.padding[1];
        c->PaddingRight = k.padding[2];
        c->PaddingBottom = k.padding[3];
        const VXRect content = c->CalcContentRect(r);
        EXPECT_EQ(content, (VXRect{r.left + k.insets.left, r.top + k.insets.top,
                                   r.right - k.insets.right, r.bottom - k.insets.bottom}));
        EXPECT_EQ(c->CalcOuterRect(content), r);
    }
}

// The effective colour is the control's own only with the normal back style. A transparent control
// takes the colour of the section it lies in, and a transparent floating control, which lies in no
// section, falls back to white whatever its own BackColor says.
TEST_F(ControlOps, EffectiveBackColorFollowsTheContainer) {
    CVXPageHeader* header = report.EnsurePageHeader();
    header->BackColor = 0x123456;
    CVXControl* c = Add(vxctPictureBox);
    c->BackColor = 0xABCDEF;
    c->BackStyle = vxbkNormal;
    EXPECT_EQ(c->GetEffectiveBackColor(), 0xABCDEFu);
    c->BackStyle = vxbkTransparent;
    EXPECT_EQ(c->GetEffectiveBackColor(), 0x123456u);  // the section's current colour
    CVXControl* floating = report.EnsureFloatControls()->Add(vxctPictureBox);
    floating->BackStyle = vxbkTransparent;
    floating->BackColor = 0x00FF00;
    EXPECT_EQ(floating->GetEffectiveBackColor(), 0xFFFFFFu);
}

TEST_F(ControlOps, SendToBackAndAnchorSides) {
    CVXControl* a = Add(vxctStaticBox);
    CVXControl* b = Add(vxctLine);
    CVXControls& controls = report.EnsurePageHeader()->Controls;
    // Index 0 is the back of the list. The first control already stands there, so sending it back
    // must leave the order alone; only the later call for the line swaps the two.
    a->SendToBack();
    EXPECT_EQ(controls.GetAt(0), a);
    EXPECT_EQ(controls.GetAt(1), b);
    b->SendToBack();
    EXPECT_EQ(controls.GetAt(0), b);
    // SetAnchorSide changes just the sides it names. Top is never mentioned here and still appears
    // in the result, so it must have been set from the start.
    a->SetAnchorSide(vxasRight | vxasBottom, true);
    a->SetAnchorSide(vxasLeft, false);
    EXPECT_EQ(a->Anchor, vxasTop | vxasRight | vxasBottom);
}

// ---- Lines ------------------------------------------------------------------------------------

TEST_F(ControlOps, LineEndPoints) {
    // The line stores a box and a direction, not two points. The box runs from 1 to 5; with L2R
    // off the first point is at the right edge, so X1 reads 5 and X2 reads 1.
    CVXLine* line = Add(vxctLine)->AsLine();
    line->SetBounds(1, 1, 5, 3);
    line->L2R = false;
    EXPECT_EQ(line->GetX1(), 5);
    EXPECT_EQ(line->GetX2(), 1);
    // Moving X1 keeps X2 at 1, so the box becomes 0 to 1 and the direction flips because X1 is now
    // the smaller value. When X1 then equals X2, the width is 0 and the direction stays left to
    // right.
    line->SetX1(0);  // left of X2: the line now runs left to right
    EXPECT_TRUE(line->L2R);
    EXPECT_EQ(line->Left, 0);
    EXPECT_EQ(line->Width, 1);
    line->SetX1(line->GetX2());
    EXPECT_EQ(line->Width, 0);
    EXPECT_TRUE(line->L2R);
}

// The tolerance is measured in pixels at right angles to the line. At (50,55) the distance from
// the diagonal is 5 / 1.414 = 3.5, a hit; at (50,60) it is 7.1, a miss. The point (150,150) lies
// on the extended diagonal and still misses, because the rectangle bounds the line. With 256 units
// per pixel, the distances of 3 and 6 pixels must give the same answers as at 1.
TEST_F(ControlOps, LineHitTestTable) {
    CVXLine* line = Add(vxctLine)->AsLine();
    struct Case {
        VXRect rect;
        bool l2r, u2d;
        double x, y, unitsPerPixel;
        bool hit;
        const char* why;
    } cases[] = {
        {{0, 10, 100, 10}, true, true, 50, 13, 1, true, "3 beside a horizontal line"},
        {{0, 10, 100, 10}, true, true, 50, 16, 1, false, "6 beside a horizontal line"},
        {{0, 10, 100, 10}, true, true, 50, 7, 1, true, "3 above a horizontal line"},
        {{20, 0, 20, 100}, true, true, 24, 50, 1, true, "beside a vertical line"},
        {{20, 0, 20, 100}, true, true, 27, 50, 1, false, "too far from a vertical line"},
        {{0, 0, 100, 100}, true, true, 50, 50, 1, true, "exactly on the diagonal"},
        {{0, 0, 100, 100}, true, true, 50, 55, 1, true, "3.5 from the diagonal"},
        {{0, 0, 100, 100}, true, true, 50, 60, 1, false, "7 from the diagonal"},
        {{0, 0, 100, 100}, false, true, 30, 70, 1, true, "on the other diagonal"},
        {{0, 0, 100, 100}, false, true, 30, 30, 1, false, "off the other diagonal"},
        {{0, 0, 100, 100}, true, true, 150, 150, 1, false, "outside the rectangle"},
        {{0, 2560, 25600, 2560},
         true,
         true,
         100,
         2560 + 3 * 256,
         256,
         true,
         "pen and slack converted to 1/256 units"},
        {{0, 2560, 25600, 2560},
         true,
         true,
         100,
         2560 + 6 * 256,
         256,
         false,
         "6 pixels beside in 1/256 units"},
    };
    line->Width = line->Height = 100;  // the orientation comes from the line's own box
    for (const Case& c : cases) {
        line->L2R = c.l2r;
        line->U2D = c.u2d;
        EXPECT_EQ(line->HitTest(c.rect, c.x, c.y, c.unitsPerPixel), c.hit) << c.why;
    }
}

// With L2R off and U2D on, the line starts at the top right corner. A rectangle without height
// goes to DrawHorzLine and one without width to DrawVertLine; the horizontal run still goes from
// 100 to 0, so the direction survives the simpler call.
TEST_F(ControlOps, LineDrawingRuns) {
    CVXLine* line = Add(vxctLine)->AsLine();
    line->Width = 100;
    line->Height = 50;
    line->L2R = false;
    line->U2D = true;
    modeltest::RecordingGraphics g;
    line->DrawContent(g, {0, 0, 100, 50});
    ASSERT_EQ(g.calls.size(), 2u);
    EXPECT_EQ(g.calls[0], "SetPen 1.000000");
    EXPECT_EQ(g.calls[1], "DrawLine 100,0,0,50");  // top right to bottom left
    // This empties the list of recorded calls but leaves the surface itself as it is. The later
    // draws therefore find their pen already in place, and a SetPen entry would make the
    // comparison fail.
    g.calls.clear();
    line->DrawContent(g, {0, 10, 100, 10});  // the same pen is not set again
    line->DrawContent(g, {30, 0, 30, 50});
    EXPECT_EQ(g.calls, (std::vector<std::string>{"DrawHorzLine 10,100,0", "DrawVertLine 30,0,50"}));
}

// ---- Shapes, pictures, barcodes ----------------------------------------------------------------

TEST_F(ControlOps, ShapeDrawsWithItsFillStyleAndCorners) {
    // The fill colour 0xFF reaches the surface as 255 together with style 2, so it is the surface,
    // not the shape, that leaves the inside unfilled.
    CVXShapeBox* shape = Add(vxctShapeBox)->AsShapeBox();
    shape->FillColor = 0xFF;
    modeltest::RecordingGraphics g;
    shape->DrawContent(g, {0, 0, 500, 300});
    // FillStyle 2 (transparent): the surface is told not to fill.
    EXPECT_EQ(g.calls,
              (std::vector<std::string>{"DrawShape 4 0,0,500,300 fill 255/2 corner 1024,1024"}));
}

// The sign of ImageIndex picks the source: a negative index names a system image, and a positive
// one counts from 1 in the report's image list. If the index leads to no picture, what is left is
// the background, which is painted only with the normal back style.
TEST_F(ControlOps, PictureBoxDrawsSystemImagesPicturesOrItsBackground) {
    modeltest::ScopedPngDecoder decoder;
    report.EnsurePageHeader()->BackColor = 0x0000FF;
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    modeltest::RecordingGraphics g;
    box->DrawContent(g, {0, 0, 10, 10});  // nothing to show, transparent: nothing drawn
    EXPECT_TRUE(g.calls.empty());
    box->ImageIndex = -1;
    box->DrawContent(g, {0, 0, 10, 10});
    // The 255 is the page header's colour 0x0000FF: the box is transparent at this point, so the
    // surface receives the effective colour and not the box's own.
    EXPECT_EQ(g.calls.back(), "DrawSystemIcon -1 3,3 0,0,10,10 255,2,0");

    const std::string png = modeltest::MakePng(4, 3, 7);
    // The same image is added twice so that index 2 is valid. Comparing with Item(2) by pointer
    // shows that the second entry was taken, although both hold equal bytes.
    report.GetImageList().AddFromMemory(png.data(), static_cast<int32_t>(png.size()));
    report.GetImageList().AddFromMemory(png.data(), static_cast<int32_t>(png.size()));
    box->ImageIndex = 2;
    box->DrawContent(g, {0, 0, 10, 10});
    EXPECT_EQ(g.picture, report.GetImageList().Item(2));
    EXPECT_EQ(g.calls.back().substr(0, 11), "DrawPicture");

    box->ImageIndex = 5;  // beyond the list: no picture, never a failure
    box->BackStyle = vxbkNormal;
    box->BackColor = 0x00FF00;
    box->DrawContent(g, {0, 0, 10, 10});
    EXPECT_EQ(g.calls.back(), "FillBackRect 0,0,10,10 65280");
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(ControlOps, BarcodeGetsCodePageAndNarrowBarWidth) {
    CVXBarcode* barcode = Add(vxctBarcode)->AsBarcode();
    barcode->Text = u"ABC-123";
    barcode->BarWidth = 0.03;  // centimetres
    barcode->BackColor = 0xEEEEEE;
    barcode->ForeColor = 0x111111;
    modeltest::RecordingGraphics g;
    barcode->DrawContent(g, {0, 0, 2560, 1280});
    // The bar width is converted from centimetres at 96 pixels an inch and 256 drawing units a
    // pixel: 96 / 2.54 * 0.03 is 1.134 pixels, times 256 is 290.3, which rounds to 290.
    const int32_t narrow = static_cast<int32_t>(96 / 2.54 * 0.03 * 256 + 0.5);
    EXPECT_EQ(g.calls.back(), "DrawBarcode 0,0,2560,1280 cp 65001 bar " + std::to_string(narrow) +
                                  " colours 15658734,1118481,16777215");
    // The surface receives the barcode through its CvxBarcodeBaseImpl base. The cast makes the
    // comparison use the address of that base, which may differ from the address of the control.
    EXPECT_EQ(g.barcode, static_cast<CvxBarcodeBaseImpl*>(barcode));
    EXPECT_EQ(g.barcodeText, u"ABC-123");
}

TEST_F(ControlOps, CharGridHandsOverItsSettingsWithBothTextsEvaluated) {
    CVXParameter* total = report.AddParameter(u"Total", vxptInteger);
    total->SetAsInteger(1234);
    CVXCharGridBox* grid = Add(vxctCharGridBox)->AsCharGridBox();
    // Both texts are evaluated before the surface sees them: 1234 * 100 in the format "0" gives
    // 123400, and the label keeps its fixed part in front of the value.
    grid->Text = u"[#Total*100:0#]";
    grid->LabelText = u"Sum [#Total#]";
    grid->GridCount = 8;
    grid->GridWidth = 0.5;
    grid->ClassPos = 2;
    modeltest::RecordingGraphics g;
    grid->DrawContent(g, {0, 0, 5000, 1000});
    EXPECT_EQ(g.calls.back(), "DrawCharGrid 0,0,5000,1000");
    EXPECT_EQ(g.charGrid.text, u"123400");
    EXPECT_EQ(g.charGrid.label, u"Sum 1234");
    EXPECT_EQ(g.charGrid.gridCount, 8);
    EXPECT_DOUBLE_EQ(g.charGrid.gridWidth, 0.5);
    EXPECT_EQ(g.charGrid.classPos, 2);
    EXPECT_EQ(g.charGrid.unit, report.Unit);
    // The line settings and the image list are handed over as addresses of the live objects, so
    // the surface works on the control's own settings rather than on copies.
    EXPECT_EQ(g.charGrid.gridLine, &grid->GridLine);
    EXPECT_EQ(g.charGrid.classLine, &grid->ClassLine);
    EXPECT_EQ(g.charGrid.images, &report.GetImageList());
}

// A box without a picture asks for no room. With the picture, the height is its 20 pixels * 1.5 *
// 256 = 7680, while the width is simply that of the rectangle. The height of 100 passed in plays
// no part, and neither does the picture's aspect ratio.
TEST_F(ControlOps, PictureGrowSizeScalesThePictureHeight) {
    modeltest::ScopedPngDecoder decoder;
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    EXPECT_EQ(box->CalcGrowSize({0, 0, 500, 100}), (VXSize{0, 0}));
    const std::string png = modeltest::MakePng(10, 20, 1);
    ASSERT_TRUE(box->LoadFromMemory(png.data(), static_cast<int32_t>(png.size())));
    box->HeightScale = 1.5;
    EXPECT_EQ(box->CalcGrowSize({0, 0, 500, 100}), (VXSize{500, 7680}));
}

// ---- Data texts and data-driven locations ----------------------------------------------------

class PictureData : public ControlOps {
protected:
    // The location policy and the transport are set through free functions and outlive the report.
    // Resetting them here, even after a failed assertion, keeps one test's rules from reaching the
    // next.
    void TearDown() override {
        SetDataLocationPolicy(VXDataLocationPolicy{});
        SetTemplateUrlTransport(nullptr);
    }
    // Returns the bytes of the box's own picture, or an empty string when it has none, so a
    // comparison with real image bytes also fails cleanly for a box without a picture.
    std::string OwnBytes(CVXPictureBox* box) {
        CVXPicture* p = box->GetOwnPicture();
        return p ? std::string(reinterpret_cast<const char*>(p->GetBytes()),
                               static_cast<size_t>(p->GetByteCount()))
                 : std::string();
    }
    modeltest::TempFolder tmp;
};

TEST_F(PictureData, DataTextTable) {
    modeltest::ScopedPngDecoder decoder;
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    box->LoadFromDataText(u"42");
    EXPECT_EQ(box->ImageIndex, 42);
    EXPECT_EQ(box->GetOwnPicture(), nullptr);  // a number loads nothing
    box->LoadFromDataText(u"-5");
    EXPECT_EQ(box->ImageIndex, -5);

    // Base64 image data behind a data-URI prefix, longer than any location.
    std::string png = modeltest::MakePng(30, 20, 9);
    const std::string b64 = marvane::Base64Encode(png.data(), static_cast<int>(png.size()));
    const std::u16string dataUri = u"data:image/png;base64," + U16(b64);
    std::u16string longText = dataUri;
    // The text has to be longer than 768 characters. If the first image is too small for that, a
    // larger one takes its place; png is replaced along with the text because the bytes are
    // compared with it afterwards.
    while (longText.size() <= 768) {
        png = modeltest::MakePng(60, 60, 3);
        longText = u"data:image/png;base64," +
                   U16(marvane::Base64Encode(png.data(), static_cast<int>(png.size())));
    }
    box->LoadFromDataText(longText.c_str());
    EXPECT_EQ(OwnBytes(box), png);

    // A file path.
    const std::string file = tmp / "photo.png";
    const std::string other = modeltest::MakePng(5, 5, 200);
    modeltest::WriteBytes(file, other);
    box->LoadFromDataText(U16(file).c_str());
    EXPECT_EQ(OwnBytes(box), other);
}

TEST_F(PictureData, APathThatAlsoReadsAsBase64KeepsTheFile) {
    // "images/photo1" is made of Base64 characters; the file it names must win.
    ::mkdir((tmp / "images").c_str(), 0700);
    const std::string png = modeltest::MakePng(3, 3, 50);
    modeltest::WriteBytes(tmp / "images/photo1", png);
    // The path has to be relative to consist of Base64 characters only, so the test changes the
    // working directory. That belongs to the whole process, hence it is remembered here and
    // restored before the result is checked.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir((tmp / "").c_str()), 0);
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    box->LoadFromDataText(u"images/photo1");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(OwnBytes(box), png);
}

// Reading /dev/zero would never end, and opening a FIFO for reading normally waits for a writer.
// Each location must therefore be turned down before any read, with an exception and an untouched
// buffer. The limit of five seconds covers all the attempts together, including the one through
// the picture box.
TEST_F(PictureData, DevicesFifosAndFoldersAreRefusedAtOnce) {
    const std::string fifo = tmp / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& location : {std::string("/dev/zero"), fifo, tmp / ""}) {
        marvane::CmvMemory bytes;
        EXPECT_THROW(LoadDataLocationBytes(U16(location).c_str(), bytes, VXWebGuard{}),
                     marvane::CmvException)
            << location;
        EXPECT_EQ(bytes.size, 0);
    }
    // The data text of a FIFO does not block either (the text is then tried as Base64 data).
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    box->LoadFromDataText(U16(fifo).c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

namespace {
int g_fetches = 0;
// Answers without a network. The body repeats the address, so a test can tell from the bytes alone
// which address was fetched.
void FakeGet(const std::u16string& url, marvane::CmvMemory& out, VXWebGuard*) {
    ++g_fetches;
    const std::string body = "bytes of " + marvane::Utf16ToUtf8(url);
    out.SetSize(static_cast<int32_t>(body.size()));
    std::copy(body.begin(), body.end(), out.data());
}
void FakePost(const std::u16string&, const void*, size_t) {}
// The transport is installed by address, so it lives at namespace scope and stays valid until
// TearDown takes it out again.
const VXTemplateUrlTransport kFakeTransport{&FakeGet, &FakePost};
}  // namespace

TEST_F(PictureData, PolicyDecidesWhatDataMayReach) {
    SetTemplateUrlTransport(&kFakeTransport);
    const std::string allowed = tmp / "allowed";
    ::mkdir(allowed.c_str(), 0700);
    modeltest::WriteBytes(allowed + "/in.png", "inside");
    modeltest::WriteBytes(tmp / "out.png", "outside");
    ASSERT_EQ(::symlink((tmp / "out.png").c_str(), (allowed + "/link.png").c_str()), 0);

    // Restricted lets through one folder and one host, Off nothing, and the third policy only
    // lowers the size limit: out.png holds the 7 bytes of "outside", more than the 3 allowed.
    VXDataLocationPolicy restricted;
    restricted.mode = kDataLocationRestricted;
    restricted.folders = {U16(allowed)};
    restricted.hosts = {u"images.example.com"};
    VXDataLocationPolicy off;
    off.mode = kDataLocationOff;
    VXDataLocationPolicy small;
    small.maxFileSize = 3;

    struct Case {
        const VXDataLocationPolicy* policy;  // null: the default (Open)
        bool untrusted;
        std::string location;
        bool read;
        const char* why;
    } cases[] = {
        {nullptr, false, "http://any.example.org/a.png", true, "Open reads web addresses"},
        {nullptr, false, tmp / "out.png", true, "Open reads any regular file"},
        {&restricted, false, "http://any.example.org/a.png", false, "host not listed"},
        {&restricted, false, "https://IMAGES.example.com:8443/a.png", true, "listed host"},
        {&restricted, false, "http://images.example.com@evil.org/a", false, "user part"},
        {&restricted, false, allowed + "/in.png", true, "inside the folder"},
        {&restricted, false, allowed + "/../out.png", false, "dot-dot out of the folder"},
        {&restricted, false, allowed + "/link.png", false, "link out of the folder"},
        {&off, false, allowed + "/in.png", false, "Off reads nothing"},
        {&off, false, "http://images.example.com/a.png", false, "Off fetches nothing"},
        {nullptr, true, "http://any.example.org/a.png", false, "untrusted template: Restricted"},
        {nullptr, false, "file:///etc/hostname", false, "no other schemes"},
        {nullptr, false, "ftp://host/a.png", false, "no other schemes"},
        {&small, false, tmp / "out.png", false, "above the size cap"},
    };
    for (const Case& c : cases) {
        // The policy is set afresh for each case, so no case depends on the one before it, and a
        // null entry really means the default.
        SetDataLocationPolicy(c.policy ? *c.policy : VXDataLocationPolicy{});
        marvane::CmvMemory bytes;
        bool read = true;
        try {
            VXWebGuard guard;
            guard.untrustedSource = c.untrusted;
            LoadDataLocationBytes(U16(c.location).c_str(), bytes, guard);
        } catch (const marvane::CmvException&) {
            read = false;
        }
        EXPECT_EQ(read, c.read) << c.why;
        if (c.read) {
            EXPECT_GT(bytes.size, 0) << c.why;
        }
    }
}

TEST_F(PictureData, ATemplateFromAWebAddressRestrictsItsPictureBoxes) {
    SetTemplateUrlTransport(&kFakeTransport);
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    box->LoadFromDataText(u"http://any.example.org/picture.png");
    EXPECT_EQ(OwnBytes(box), "bytes of http://any.example.org/picture.png");
    // What LoadFromURL records for a template from a web address.
    report.SetUntrustedSource(true);
    CVXPictureBox* other = Add(vxctPictureBox)->AsPictureBox();
    other->LoadFromDataText(u"http://any.example.org/picture.png");
    EXPECT_EQ(other->GetOwnPicture(), nullptr);
}

TEST_F(PictureData, RunningReportCachesPicturesPerBoxAndRecord) {
    modeltest::ScopedPngDecoder decoder;
    const std::string file = tmp / "p.png";
    modeltest::WriteBytes(file, modeltest::MakePng(2, 2, 1));
    CVXPictureBox* a = Add(vxctPictureBox)->AsPictureBox();
    CVXPictureBox* b = Add(vxctPictureBox)->AsPictureBox();
    // A RunCounter other than zero puts the report into a run. Loads then go to pictures kept for
    // the run and not to the box's own picture, and boxes that load the same path share one object
    // through the path cache.
    report.RunCounter = 1;
    ASSERT_TRUE(a->LoadFromFile(U16(file).c_str()));
    ASSERT_TRUE(b->LoadFromFile(U16(file).c_str()));
    EXPECT_EQ(a->GetOwnPicture(), nullptr);  // a run keeps its pictures apart
    CVXPicture* shown = a->GetPicture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(b->GetPicture(), shown);  // one load per path for the run
    EXPECT_EQ(report.GetPicturePathCache().size(), 1u);

    const std::string png = modeltest::MakePng(6, 6, 4);
    // A load from memory has no path to share by, so only this box changes over to the new
    // picture.
    ASSERT_TRUE(b->LoadFromMemory(png.data(), static_cast<int32_t>(png.size())));
    EXPECT_NE(b->GetPicture(), shown);
    EXPECT_EQ(b->GetPicture()->GetByteCount(), static_cast<int32_t>(png.size()));

    // A later load for the same record replaces the picture; a missing file gives none.
    const std::string second = tmp / "q.png";
    modeltest::WriteBytes(second, png);
    ASSERT_TRUE(a->LoadFromFile(U16(second).c_str()));
    EXPECT_EQ(a->GetPicture()->GetByteCount(), static_cast<int32_t>(png.size()));
    // Within a run a failed load clears the picture, so a record whose file is missing does not
    // show the picture loaded before it. Outside a run the old picture stays, as
    // LoadFromFileOutsideARunReplacesTheOwnPictureOrReports checks.
    EXPECT_FALSE(a->LoadFromFile((U16(file) + u".missing").c_str()));
    EXPECT_EQ(a->GetPicture(), nullptr);
    report.ReleaseRunPictures();
    report.RunCounter = 0;
    EXPECT_EQ(a->GetPicture(), nullptr);
    EXPECT_TRUE(report.GetPicturePathCache().empty());
}

// A box of the detail grid keeps its run pictures per record, numbered from 1: a picture loaded
// while no record is current is not the first record's.
TEST_F(PictureData, RunPicturesOfTheFirstRecordAreItsOwn) {
    modeltest::ScopedPngDecoder decoder;
    CVXDetailGrid* grid = report.InsertDetailGrid();
    grid->GetRecordset()->AddField(u"Name", kFieldString);
    CVXColumn* column = grid->AddColumn(u"Name", u"Name", u"", 2);
    column->GetContentCell()->SetFreeCell(true);
    CVXPictureBox* box =
        column->GetContentCell()->Controls.Add(vxctPictureBox)->AsPictureBox();
    grid->OpenRecordStore();
    report.RunCounter = 1;
    const std::string none = modeltest::MakePng(2, 2, 1), first = modeltest::MakePng(3, 3, 2);
    // No record yet.
    ASSERT_TRUE(box->LoadFromMemory(none.data(), static_cast<int32_t>(none.size())));
    CVXRecordset* rs = grid->GetRecordset();
    ASSERT_TRUE(rs->Append());
    rs->GetFields().Item(1)->SetAsString(u"a");
    ASSERT_TRUE(rs->Post());
    // Moves count records from 0 while run pictures number them from 1, so position 0 here belongs
    // to picture number 1.
    rs->MoveToRecord(0);
    EXPECT_EQ(box->GetPicture(), nullptr);  // nothing was loaded for the first record
    ASSERT_TRUE(box->LoadFromMemory(first.data(), static_cast<int32_t>(first.size())));
    ASSERT_NE(box->GetPicture(), nullptr);
    EXPECT_EQ(box->GetPicture()->GetByteCount(), static_cast<int32_t>(first.size()));
    report.ReleaseRunPictures();
    report.RunCounter = 0;
}

TEST_F(PictureData, LoadFromFileOutsideARunReplacesTheOwnPictureOrReports) {
    const std::string file = tmp / "own.png";
    const std::string png = modeltest::MakePng(3, 2, 1);
    modeltest::WriteBytes(file, png);
    CVXPictureBox* box = Add(vxctPictureBox)->AsPictureBox();
    ASSERT_TRUE(box->LoadFromFile(U16(file).c_str()));
    EXPECT_EQ(OwnBytes(box), png);
    EXPECT_TRUE(box->OwnsPicture());
    EXPECT_FALSE(box->LoadFromFile(U16(tmp / "missing.png").c_str()));
    EXPECT_EQ(OwnBytes(box), png);  // a failed load keeps the picture
    // The failed load shows exactly one message, which names the method. The successful load
    // before it must have shown none, since the count covers both.
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"PictureBox::LoadFromFile"), std::u16string::npos);
}
