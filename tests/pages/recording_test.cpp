// The recorder writes one record per drawing call and the player, reading through the checked
// record reader, hands the same values to the target surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metaplayer.h"
#include "pages/pagestest.h"
#include "render/bridge/modelgraphics.h"
#include "render/graphics/boxlayout.h"
#include "render/text/layout.h"
#include "support/referencepage.h"

using namespace vexil;
using namespace pagestest;

namespace {

// The record of the given type (the first one).
MetafileRecordView FindRecord(const MetafilePage& page, int32_t type) {
    // The reader takes the page's own resources and its size in bytes, so the walk stays inside
    // this page's records. Next fills r and returns false at the end.
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(),
                                page.GetResources().get());
    MetafileRecordView r;
    while (reader.Next(r))
        if (r.type == type) return r;
    // ADD_FAILURE marks the test failed but lets it run on, so the caller gets a
    // default-constructed view and goes on to check its fields.
    ADD_FAILURE() << "no record of type " << type;
    return MetafileRecordView{};
}

}  // namespace

// Draws with every kind of call on one page, plays the page into a log and compares the whole log,
// so a missing, extra, changed or reordered call fails the test. The record lengths and the page's
// hold on the layout are checked afterwards on the same page.
TEST(PageRecording, EveryRecordTypePlaysBackItsValues) {
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 10);
    ASSERT_NE(font, nullptr);
    Recording rec;
    CvxMetaCanvasGraphics& g = rec.recorder;
    // The origin is added while recording, not by the player: MoveTo(1, 2) plays as 1001 2002 and
    // r as 1010,2020,4000,6000. The two offsets differ, so a mix-up of x and y shows in the log.
    g.SetOrigin(1000, 2000);
    const RECT r{10, 20, 3000, 4000};
    g.MoveTo(1, 2);
    g.LineTo(3, 4);
    g.Rectangle(r);
    g.RoundRect(r, 5, 6);
    g.Arc(10, 20, 30, 45.5, 90.25, true);
    g.Ellipse(r);
    g.EllipseArc(r, 10, 20, true);
    g.CurveTo(POINT{1, 2}, POINT{3, 4}, POINT{5, 6});
    g.DrawPixel(3, 4, 0x123456);
    g.GradientFillRect(r, 0x0000FF, 0x00FF00, 2);
    g.ClipPath();
    g.ClosePath();
    g.StrokePath();
    // Setting the state writes nothing by itself; the colour reaches the player with the next call
    // that fills. StrokePath above therefore still plays with the pen the recorder starts with,
    // logged as 1/000000/0.
    g.state().fillColor = 0x00FF00;
    g.FillPath();
    g.StrokeAndFillPath();
    // The flags are logged in decimal, so 0x22 here comes back as 34, and 0x11 in the
    // DrawTextInRect call below as 17.
    g.DrawChar(0x20000, r, 0x22);
    g.state().font = font;
    g.state().textColor = 0x0000FF;
    // Spacing, angle and width ratio are set once and expected in the TextAt entry. DrawRotateText
    // passes an angle of its own, 90, which is what its entry shows instead of the state's 10.
    g.state().characterSpacing = 1.5;
    g.state().textAngle = 10;
    g.state().textWidthRatio = 0.5;
    g.DrawTextAt(u"Hi", 2, 7, 8);
    g.DrawRotateText(u"Up", 2, 9, 10, 90);
    g.DrawTextInRect(u"In", 2, r, 0x11);
    // Wrapping alone fits the short form of the record: one text unit gives 32 + 2 bytes. The
    // player fills in the defaults, logged as [0 1 0 0 0 0].
    CVXTextFormat plain;
    plain.SetWordWrap(true);
    g.DrawFormatText(u"F", 1, r, plain);
    // The values all differ so that no two can be swapped unnoticed. The log lists them as angle,
    // width ratio, first character indent, character spacing, line spacing and paragraph spacing:
    // [30 0.8 2 1.5 3 4].
    CVXTextFormat turned;
    turned.SetEndEllipsis(true);
    turned.SetTextOrientation(3);
    turned.SetTextAngle(30);
    turned.SetFontWidthRatio(0.8);
    turned.SetFirstCharIndent(2);
    turned.SetCharacterSpacing(1.5);
    turned.SetLineSpacing(3);
    turned.SetParagraphSpacing(4);
    g.DrawFormatText(u"G", 1, r, turned);
    CVXTextFormat wide;
    // The ratio differs from the default, so the record still has the long form of 88 + 2 bytes,
    // although what is played equals a plain text without wrapping.
    wide.SetFontWidthRatio(12);  // beyond 10: played as 1
    g.DrawFormatText(u"W", 1, r, wide);
    // DrawLine takes its pen from this state, while DrawBorderSides below carries its pen as an
    // argument; the log shows 2/00FFFF/1 for the line and 3/FF0000/2 for the border.
    g.state().pen = Pen(2, 0x00FFFF, 1);
    g.DrawLine(1, 2, 3, 4);
    g.DrawBorderSides(r, 5, Pen(3, 0xFF0000, 2));
    g.DrawSystemIcon(-1, 2, 1, r, 0xABCDEF, 1, 0, true);
    CvxPicture picture;
    // The log gives the number of bytes the target receives, so the expected entry is built from
    // png.size() rather than from a fixed number.
    const std::vector<uint8_t> png = SolidPng(4, 3, 0x0000FF);
    picture.ConstructFromBytes(png.data(), static_cast<int32_t>(png.size()));
    g.DrawPicture(&picture, 1, 2, r, 0x00FFFF, 1, 0, 3);
    CvxBarcodeBaseImpl settings;
    settings.BarcodeType = 17;
    settings.BarWidth = 1.5;
    settings.BarRatio = 2.5;
    settings.CheckSum = true;
    settings.PDF417Simple = true;
    settings.DtmxModuleSize = 4;
    g.DrawBarcode(settings, r, u"AB1", 65001, 512, 0xFFFFFF, 0, 0x808080);
    // The clip is shifted by the origin like a drawing, to 1000,2000,1500,2600. Popping it leaves
    // no outer clip, which plays as ResetClip.
    g.PushClipRect(RECT{0, 0, 500, 600});
    g.PopClipRect();
    g.Rotate(15);
    g.Scale(2, 3);
    g.StateSave();
    g.StateRestore();
    std::unique_ptr<CvxTextLayoutBase> owned = CreateTextLayout(u"Layout", 6, &plain, font);
    // From here the holder count decides the layout's life, so the unique_ptr has to let go of it;
    // otherwise it would be deleted a second time. A new layout starts without holders, hence the
    // hold taken next.
    CvxTextLayoutBase* layout = owned.release();
    layout->AddHolder();  // the test's own hold
    g.AddTextLayout(r, *layout);
    // The arguments are the first line and a number of lines, but the target gets the first line
    // and the line after the last: 1, 2 plays as 1 3.
    g.AddTextLayoutLines(r, *layout, 1, 2);
    // Grid lines are held back until the page ends, so both appear in the log after the Translate
    // calls that follow them here. They also move by half their pen: y is 2000 + 100 + 256 = 2356
    // for width 2, and the vertical line's x is 1000 + 200 + 128 = 1328 for width 1.
    g.AddInnerHorzLine(100, 0, 900, Pen(2, 0x0000FF, 0));
    g.AddInnerVertLine(200, 0, 800, Pen(1, 0x00FF00, 0));
    g.Translate(7, 8);
    g.Translate(-7, -8);
    MetafilePage& page = rec.End();

    LogTarget t;
    page.Play(t);
    const std::vector<std::string> want = {
        "MoveTo 1001 2002",
        "LineTo 1003 2004",
        "Rectangle 1010,2020,4000,6000",
        "RoundRect 1010,2020,4000,6000 5 6",
        "Arc 1010 2020 30 45.5 90.25 1",
        "Ellipse 1010,2020,4000,6000",
        "EllipseArc 1010,2020,4000,6000 10 20 1",
        "CurveTo 1001,2002 1003,2004 1005,2006",
        "Pixel 1003 2004 123456",
        "Gradient 1010,2020,4000,6000 0000FF 00FF00 2",
        "ClipPath",
        "ClosePath",
        "Stroke pen 1/000000/0",
        "Fill 00FF00",
        "StrokeAndFill 00FF00 pen 1/000000/0",
        "Char 020000 1010,2020,4000,6000 34",
        "TextAt 1007 2008 'Hi' font DejaVu Sans text 0000FF spacing 1.5 angle 10 ratio 0.5",
        "RotateText 1009 2010 90 'Up' text 0000FF",
        "TextInRect 1010,2020,4000,6000 17 'In'",
        "FormatText 1010,2020,4000,6000 align 33 orient 0 wrap 1 ellipsis 0 [0 1 0 0 0 0] 'F'",
        "FormatText 1010,2020,4000,6000 align 17 orient 3 wrap 0 ellipsis 1 [30 0.8 2 1.5 3 4] "
        "'G'",
        "FormatText 1010,2020,4000,6000 align 33 orient 0 wrap 0 ellipsis 0 [0 1 0 0 0 0] 'W'",
        "Line 1001 2002 1003 2004 pen 2/00FFFF/1",
        "Border 1010,2020,4000,6000 5 pen 3/FF0000/2",
        "Icon -1 2 1 1010,2020,4000,6000 ABCDEF 1 0 1",
        "Picture " + std::to_string(png.size()) + "B 1 2 1010,2020,4000,6000 00FFFF 1 0 3",
        "Barcode 1010,2020,4000,6000 65001 512 FFFFFF 000000 808080 type 17 width 1.5 ratio 2.5 "
        "check 1 simple 1 dtmx 4 'AB1'",
        "Clip 1000,2000,1500,2600",
        "ResetClip",
        "Rotate 15",
        "Scale 2 3",
        "Save",
        "Restore",
        "Layout 1010,2020,4000,6000",
        "LayoutLines 1010,2020,4000,6000 1 3",
        "Translate 7 8",
        "Translate -7 -8",
        "Line 1000 2356 1900 2356 pen 2/0000FF/0",
        "Line 1328 2000 1328 2800 pen 1/00FF00/0",
        "End",
    };
    EXPECT_EQ(t.log, want);

    // The exact forms: a character beyond the BMP with both units, the gradient's three
    // arguments, record 5 with and without its extended block.
    const MetafileRecordView ch = FindRecord(page, kRecChar);
    // The fixed part takes 32 bytes and the character's surrogate pair two units of 2 bytes, which
    // makes 36. TextFrom(32) reads the text that starts right behind the fixed part.
    EXPECT_EQ(ch.length, 36);
    EXPECT_EQ(ch.TextFrom(32), std::u16string(u"\U00020000"));
    // 8 bytes of type and length, 16 for the rectangle and 12 for the two colours and the last
    // argument.
    EXPECT_EQ(FindRecord(page, kRecGradientFill).length, 36);
    std::vector<int32_t> formatLengths;
    // Types and lengths stand in the records themselves, so this walk does without the page's
    // resources.
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), nullptr);
    MetafileRecordView v;
    while (reader.Next(v))
        if (v.type == kRecFormatText) formatLengths.push_back(v.length);
    // The calls with "F", "G" and "W" in that order, each with one text unit of 2 bytes. Only "F"
    // has no extended block, which accounts for the difference of 56 bytes.
    EXPECT_EQ(formatLengths, (std::vector<int32_t>{32 + 2, 88 + 2, 88 + 2}));
    const MetafileRecordView barcode = FindRecord(page, kRecBarcode);
    // "AB1" adds three units of 2 bytes to the fixed 138, giving 144.
    EXPECT_EQ(barcode.length, 138 + 2 * 3);

    // The page holds one use of the layout; dropping the page gives it back.
    EXPECT_EQ(layout->HolderCount(), 2);
    // TakePage hands the page over to the caller, so resetting the pointer destroys it and gives
    // back its use of the layout. The count falls from 2 to 1 although the layout was drawn twice
    // on the page, whole and by lines.
    std::unique_ptr<MetafilePage> taken = rec.metafile.TakePage(0);
    taken.reset();
    EXPECT_EQ(layout->HolderCount(), 1);
    // This gives up the last hold, so the layout must not be touched afterwards.
    layout->Release();
}

namespace {

// One drawing and the complete list of record types it must leave, including the state records
// written ahead of a drawing. An empty list means that nothing may be recorded.
struct RecordingCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything; what they
    // need is created inside them.
    void (*draw)(CvxMetaCanvasGraphics& g);
    std::vector<int32_t> types;
};

// The second text finds the player's font and colour as it needs them, so it adds a text record
// and no state records.
void TwoTextsOneFont(CvxMetaCanvasGraphics& g) {
    g.state().font = TestFont(u"DejaVu Sans", 9);
    g.state().textColor = 0x0000FF;
    g.DrawTextAt(u"a", 1, 0, 0);
    g.DrawTextAt(u"b", 1, 0, 500);
}

}  // namespace

// State records depend on what was written earlier, so each case draws on a Recording of its own;
// a shared one would let the state left by one case change the records of the next.
TEST(PageRecording, RecordingCases) {
    const RecordingCase cases[] = {
        {"two texts in one font and colour: one font, one colour, two texts", TwoTextsOneFont,
         {kRecFont, kRecTextColor, kRecTextAt, kRecTextAt}},
        {"a horizontal grid line with x1 = x2 is not recorded",
         [](CvxMetaCanvasGraphics& g) { g.AddInnerHorzLine(5, 10, 10, Pen(1, 0, 0)); },
         {}},
        {"a vertical grid line with y1 = y2 is",
         [](CvxMetaCanvasGraphics& g) { g.AddInnerVertLine(5, 10, 10, Pen(1, 0, 0)); },
         {kRecInnerVertLine}},
        {"a grid line without width is not",
         [](CvxMetaCanvasGraphics& g) { g.AddInnerVertLine(5, 10, 20, Pen(0, 0, 0)); },
         {}},
        {"grid lines come after the fills drawn after them",
         [](CvxMetaCanvasGraphics& g) {
             // Added first and yet expected last: grid lines wait for the end of the page, so a
             // cell background painted later cannot cover them.
             g.AddInnerHorzLine(5, 0, 100, Pen(1, 0, 0));
             g.FillRect(RECT{0, 0, 10, 10}, 0x0000FF);
         },
         {kRecRectangle, kRecFillColor, kRecFillPath, kRecInnerHorzLine}},
        {"Scale(0, 0) and Translate(0, 0) are not recorded, Scale(0, 1) is",
         [](CvxMetaCanvasGraphics& g) {
             // A call is dropped when both of its values are 0. One value other than 0 is enough
             // to keep it, as the third call shows.
             g.Scale(0, 0);
             g.Translate(0, 0);
             g.Scale(0, 1);
         },
         {kRecScale}},
        {"a border with another pen is followed by that pen's state",
         [](CvxMetaCanvasGraphics& g) {
             // The border brings its own pen, so no pen records stand before it, but it leaves
             // that pen set in the player. The line needs the state's pen again, and since width,
             // colour and style all differ, three records come before it.
             g.DrawBorderSides(RECT{0, 0, 10, 10}, 15, Pen(2, 0xFF, 1));
             g.DrawLine(0, 0, 5, 5);
         },
         {kRecBorderSides, kRecPenWidth, kRecPenStyle, kRecPenColor, kRecLine}},
        {"a picture without bytes is not recorded",
         [](CvxMetaCanvasGraphics& g) {
             // A picture object without bytes leaves nothing at all, not even its background 0xFF.
             // This differs from a null picture, which is replaced by a fill when its background
             // is not white.
             CvxPicture empty;
             g.DrawPicture(&empty, 1, 1, RECT{0, 0, 10, 10}, 0xFF, 1, 0, 0);
         },
         {}},
        {"no picture with a white background: nothing",
         [](CvxMetaCanvasGraphics& g) {
             g.DrawPicture(nullptr, 1, 1, RECT{0, 0, 10, 10}, 0xFFFFFF, 1, 0, 0);
         },
         {}},
        {"no picture with a coloured background: the fill",
         [](CvxMetaCanvasGraphics& g) {
             // The same three records as FillRect leaves: the rectangle as a path, the fill colour
             // and the fill.
             g.DrawPicture(nullptr, 1, 1, RECT{0, 0, 10, 10}, 0x00FF00, 1, 0, 0);
         },
         {kRecRectangle, kRecFillColor, kRecFillPath}},
        {"empty texts are not recorded",
         [](CvxMetaCanvasGraphics& g) {
             g.DrawTextAt(u"", 0, 0, 0);
             g.DrawTextInRect(u"", 0, RECT{0, 0, 9, 9}, 0);
             g.DrawRotateText(u"", 0, 0, 0, 10);
         },
         {}},
        {"a state restored is written again only where the player's state differs",
         [](CvxMetaCanvasGraphics& g) {
             // The colour is set before the save but not yet written, so the save record comes
             // first. After the restore the recorder's state is still red while the player has
             // gone back to the earlier colour, so the colour has to be written a second time.
             g.state().fillColor = 0x0000FF;
             g.StateSave();
             g.FillPath();  // red written after the save: the player restores white
             g.StateRestore();
             g.FillPath();
         },
         {kRecSave, kRecFillColor, kRecFillPath, kRecRestore, kRecFillColor, kRecFillPath}},
    };
    for (const RecordingCase& c : cases) {
        Recording rec;
        c.draw(rec.recorder);
        // EXPECT rather than ASSERT, so one failing case does not hide the results of the later
        // ones; c.what names the case.
        EXPECT_EQ(RecordTypes(rec.End()), c.types) << c.what;
    }
}

// The first constructor argument switches on the keeping of empty texts. The state is untouched,
// so the text record stands alone without font or colour records.
TEST(PageRecording, KeepEmptyTextRecordsEmptyTexts) {
    Recording rec(true);
    rec.recorder.DrawTextAt(u"", 0, 0, 0);
    EXPECT_EQ(RecordTypes(rec.End()), (std::vector<int32_t>{kRecTextAt}));
}

// Five grid lines go in and two come out. The clip decides at its edges: a line at y 100, the
// clip's bottom, is dropped, while one at x 99 stays.
TEST(PageRecording, InnerLinesAreClippedAndTheSuppressedLineIsLeftOut) {
    Recording rec;
    CvxMetaCanvasGraphics& g = rec.recorder;
    g.SetOrigin(1000, 0);
    // The clip is given in the same coordinates as the lines, before the origin is added: 0..100
    // here is 1000..1100 in the played x values.
    g.PushClipRect(RECT{0, 0, 100, 100});
    g.AddInnerHorzLine(50, -20, 300, Pen(1, 0, 0));   // clamped to 0..100
    g.AddInnerHorzLine(100, 0, 50, Pen(1, 0, 0));     // at the clip bottom: dropped
    g.AddInnerVertLine(99, 50, 500, Pen(1, 0, 0));    // clamped to 50..100
    g.AddInnerHorzLine(70, 100, 200, Pen(1, 0, 0));   // starts at the right edge: dropped
    g.AddInnerHorzLine(80, 10, 20, Pen(1, 0, 0));     // y 80: suppressed below
    // The clip in force when a line is added is the one that counts; the lines come out at the end
    // of the page, long after this pop.
    g.PopClipRect();
    // The position is passed with its sign turned, so -80 removes the line at y 80. It may be set
    // after the line was added, as long as the page is still open.
    g.SetSuppressedLinePosition(-80);
    MetafilePage& page = rec.End();
    LogTarget t;
    page.Play(t);
    // Played half a pen width (128) below and right of their positions.
    EXPECT_EQ(t.Lines("Line"), (std::vector<std::string>{"Line 1000 178 1100 178 pen 1/000000/0",
                                                         "Line 1227 50 1227 100 pen 1/000000/0"}));
}

// Pictures are matched by their bytes and not by object: a and b are separate objects with equal
// content and must share one entry, on one page, on a later page and in a sub-report's metafile.
TEST(PageRecording, PicturesAreStoredOncePerTopMetafile) {
    vxtest::EnsureDrawingEnvironment();
    Recording top;
    const std::vector<uint8_t> png = SolidPng(2, 2, 0xFF0000);
    CvxPicture a, b;
    a.ConstructFromBytes(png.data(), static_cast<int32_t>(png.size()));
    b.ConstructFromBytes(png.data(), static_cast<int32_t>(png.size()));
    top.recorder.DrawPicture(&a, 0, 0, RECT{0, 0, 10, 10}, 0, 0, 0, 0);
    top.End();
    // A Recording opens its first page itself; further pages have to be begun by hand.
    top.recorder.BeginPage();
    top.recorder.DrawPicture(&b, 0, 0, RECT{0, 0, 10, 10}, 0, 0, 0, 0);
    top.End();
    // A sub-report's metafile shares the resources.
    Recording sub(false, &top.metafile);
    sub.recorder.DrawPicture(&b, 0, 0, RECT{0, 0, 10, 10}, 0, 0, 0, 0);
    sub.End();
    // Three drawings of two objects leave one stored picture. The records name it by its index,
    // held at byte 48, so all three must read 0.
    EXPECT_EQ(top.metafile.resources().pictures.size(), 1u);
    for (const MetafilePage* page : {top.metafile.PageAt(0), top.metafile.PageAt(1),
                                     sub.metafile.PageAt(0)})
        EXPECT_EQ(FindRecord(*page, kRecPicture).Int(48), 0);
}

// The root entry takes the report's title and level 0, and stands before the first real bookmark.
// It must appear once, whether the entries come from a merge or from a direct call.
TEST(PageRecording, RootBookmarkComesOnceFirst) {
    CVXReport report;
    report.Title = u"Sales";
    PageMetafile top(nullptr, &report.GetPageEngine(), false, false);
    PageMetafile sub(&top, nullptr, false, false);
    sub.AddBookmark(0, 1, 0, 7, u"East", 4);
    sub.AddBookmark(1, 2, 300, 8, u"Shop", 4);
    // The sub-report's metafile has a parent: no root entry of its own.
    ASSERT_EQ(sub.GetBookmarks().size(), 2u);
    // The sub-report's entries go in here, before West is added, and keep their level, position
    // and object number.
    top.MergeBookmarks(sub, 1);
    top.AddBookmark(1, 3, 0, 9, u"West", 4);
    top.AddBookmark(1, 3, 0, 9, u"", 0);  // an empty text is not kept
    const std::vector<MetafileBookmarkEntry> marks = top.GetBookmarks();
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].text, u"Sales");
    EXPECT_EQ(marks[0].level, 0);
    EXPECT_EQ(marks[0].page, 1);
    EXPECT_EQ(marks[1].text, u"East");
    EXPECT_EQ(marks[1].level, 1);
    EXPECT_EQ(marks[2].text, u"Shop");
    EXPECT_EQ(marks[2].level, 2);
    EXPECT_EQ(marks[2].position, 300);
    EXPECT_EQ(marks[2].object, 8);
    EXPECT_EQ(marks[3].text, u"West");
    // 20 fixed bytes for each of the four entries plus 2 for each text unit: Sales has 5 units,
    // East, Shop and West 4 each, so 80 + 34 = 114. The dropped empty bookmark must not count.
    EXPECT_EQ(top.GetBookmarkLength(), 4 * 20 + 2 * (5 + 4 + 4 + 4));
    // Links and trimming.
    top.AddLink(2, 100, 1, RECT{1, 2, 3, 4});
    ASSERT_EQ(top.GetLinkCount(), 1);
    EXPECT_EQ(top.GetLink(0).targetPage, 2);
    EXPECT_EQ(top.GetLink(0).rect, (RECT{1, 2, 3, 4}));
    // Trimming may give back spare room but must not lose entries, so the bookmarks are counted
    // once more.
    top.TrimBuffers();
    EXPECT_EQ(top.GetBookmarks().size(), 4u);
}

// A new metafile already has one page setting, at index 0, so the first one stored gets index 1.
// Settings that differ in a single field, here the paper source, need separate entries.
TEST(PageRecording, PageSettingsAndEmptyMetafiles) {
    PageMetafile m(nullptr, nullptr, false, false);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetPageInfoCount(), 1);
    MetafilePageInfo a;
    a.paperWidth = 100;
    a.paperHeight = 200;
    MetafilePageInfo b = a;
    b.paperSource = 7;
    EXPECT_EQ(m.StorePageInfo(a), 1);
    EXPECT_EQ(m.StorePageInfo(b), 2);
    EXPECT_EQ(m.StorePageInfo(a), 1);  // equal in every field: reused
    {
        // The recorder lives in this block alone, so the check below sees the metafile after the
        // recorder is gone.
        CvxMetaCanvasGraphics g(nullptr, m, false);
        g.BeginPage();
        g.EndPage(nullptr);
    }
    EXPECT_TRUE(m.IsEmpty());  // one page without records
}

// The shift is the part's height times its index: the origin's y of 7 becomes 2 * 10000 + 7 =
// 20007, and x stays 5.
TEST(PageRecording, StackedPartsAreRecordedOneBelowTheOther) {
    CVXReport report;
    report.GetPageEngine().SetStackedParts(10000, 2);
    PageMetafile m(nullptr, &report.GetPageEngine(), false, false);
    CvxMetaCanvasGraphics g(nullptr, m, false);
    g.BeginPage();
    g.SetOrigin(5, 7);
    g.MoveTo(0, 0);
    g.EndPage(&report);
    LogTarget t;
    InitMetafilePlayback();
    m.PageAt(0)->Play(t);
    EXPECT_EQ(t.log.front(), "MoveTo 5 20007");
    EXPECT_EQ(m.PageAt(0)->GetReport(), &report);
}

// More texts on a page than the list of uses holds at first: each layout is held once per page
// that draws it, however often it is drawn there, and the next page starts with no uses.
// Records built in place and those that outgrow the inline bytes (at, across and far past the
// limit, by fields, zero runs and text) come out as the header and fields in order.
TEST(PageRecording, RecordBuilderBytesAtAndPastTheInlineLimit) {
    // With the header's 8 bytes, 4 per int, 1 per zero and 2 per text unit, the records come to 8,
    // 64, 68, 64, 78, 216 and 214 bytes. The reserve is varied on its own and is sometimes far too
    // small, so it must work as a hint and not as a limit.
    const struct {
        int ints;
        int zeros;
        int textUnits;
        int reserve;
    } cases[] = {
        {0, 0, 0, 8},    {14, 0, 0, 64},  {15, 0, 0, 64}, {13, 0, 2, 12},
        {10, 30, 0, 16}, {2, 0, 100, 64}, {0, 200, 3, 0},
    };
    for (const auto& c : cases) {
        // The same record is put together by hand beside the builder, each field right after the
        // builder's call, so a difference in order or padding shows.
        std::vector<uint8_t> expected;
        auto put = [&](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            expected.insert(expected.end(), b, b + n);
        };
        MetafileRecordBuilder b(kRecLineTo, c.reserve);
        const int32_t type = kRecLineTo, zero = 0;
        put(&type, 4);
        // The length is not known yet; a zero keeps its place until all fields are in.
        put(&zero, 4);
        for (int32_t i = 0; i < c.ints; ++i) {
            const int32_t v = 1000 + i;
            b.Int(v);
            put(&v, 4);
        }
        b.Zero(c.zeros);
        expected.insert(expected.end(), static_cast<size_t>(c.zeros), 0);
        std::u16string text;
        for (int i = 0; i < c.textUnits; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
        b.Text(text.data(), c.textUnits);
        put(text.data(), text.size() * 2);
        const auto length = static_cast<int32_t>(expected.size());
        // The length sits at byte 4, behind the type, and counts the whole record with its header.
        // The reader depends on it to find the next record.
        std::memcpy(expected.data() + 4, &length, 4);
        const MetafileRecordBytes bytes = b.Finish();
        EXPECT_EQ(std::vector<uint8_t>(bytes.data, bytes.data + bytes.size), expected)
            << c.ints << " ints, " << c.zeros << " zeros, " << c.textUnits << " text units";
        EXPECT_EQ(bytes.ToVector(), expected);
    }
}

// A plain vector goes through the same steps as the buffer and is compared after each one, so a
// failure points at the step that broke the contents and not at some later one.
TEST(PageRecording, RecordBufferHoldsExactlyWhatWasAppended) {
    // Steps append n bytes directly or through the vector view, cut back to n bytes, or hand the
    // bytes over; after each the buffer must hold what a plain vector holds.
    struct Step {
        // For a cut, n is the size that remains and not the number of bytes removed: 'c' 100 after
        // 600 bytes leaves 100.
        char op;  // 'a' append, 'c' cut, 'v' vector append, 's' swap out
        int n;
    };
    const std::vector<std::vector<Step>> cases = {
        {{'a', 8}, {'a', 40}, {'s', 0}, {'a', 12}, {'s', 0}},
        {{'a', 1000}, {'a', 30}, {'a', 5000}, {'a', 0}, {'s', 0}},
        {{'a', 600}, {'c', 100}, {'a', 50}, {'c', 0}, {'a', 20}, {'s', 0}},
        {{'a', 1020}, {'v', 16}, {'a', 16}, {'c', 1030}, {'v', 4}, {'a', 2000}, {'s', 0}},
    };
    // The counter runs on through all cases and wraps at 256, so neighbouring stretches of bytes
    // differ and old bytes left in place would be noticed.
    uint8_t next = 1;
    for (size_t c = 0; c < cases.size(); ++c) {
        PageRecordBuffer buffer;
        std::vector<uint8_t> expected;
        for (const Step& step : cases[c]) {
            std::vector<uint8_t> bytes(static_cast<size_t>(step.n));
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(next++ | 1);  // never 0: stale or cleared room shows
            if (step.op == 'a') {
                // With n 0 the vector is empty and its data() may be null, so appending nothing
                // has to work with such a pointer.
                buffer.Append(bytes.data(), bytes.size());
                expected.insert(expected.end(), bytes.begin(), bytes.end());
            } else if (step.op == 'v') {
                // The callback sees the whole contents as one vector, and what it changes must
                // become the buffer's contents.
                buffer.EditAsVector([&](std::vector<uint8_t>& v) {
                    EXPECT_EQ(v, expected) << "case " << c;
                    v.insert(v.end(), bytes.begin(), bytes.end());
                });
                expected.insert(expected.end(), bytes.begin(), bytes.end());
            } else if (step.op == 'c') {
                buffer.Truncate(static_cast<size_t>(step.n));
                expected.resize(static_cast<size_t>(step.n));
            } else {
                // Two bytes go in and the contents come out. In the first case the first swap
                // hands over 8 + 40 = 48 bytes, and the second hands over 2 + 12 = 14, the two
                // bytes taken in being at the front.
                std::vector<uint8_t> out = {7, 7};
                buffer.Swap(out);
                EXPECT_EQ(out, expected) << "case " << c;
                expected = {7, 7};  // the buffer goes on after the bytes it took
            }
            // ASSERT, because the comparison below reads expected.size() bytes from the buffer and
            // would run past its end if the buffer were shorter.
            ASSERT_EQ(buffer.size(), expected.size()) << "case " << c << " op " << step.op;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.data()))
                << "case " << c << " op " << step.op;
        }
    }
}

TEST(PageRecording, EveryPageHoldsEachOfItsLayoutsOnce) {
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    std::vector<std::unique_ptr<CvxTextLayoutBase>> layouts;
    for (int i = 0; i < 300; ++i) layouts.push_back(CreateTextLayout(u"cell", 4, &format, font));
    PageMetafile metafile(nullptr, nullptr, false, false);
    CvxMetaCanvasGraphics g(nullptr, metafile, false);
    g.BeginPage();
    for (auto& layout : layouts) {
        layout->AddHolder();  // the test's own hold
        g.AddTextLayout(RECT{0, 0, 10, 10}, *layout);
    }
    // The second drawing of this layout on the open page must add a record but no further use.
    g.AddTextLayout(RECT{0, 20, 10, 30}, *layouts[7]);
    g.EndPage(nullptr);
    g.BeginPage();
    g.AddTextLayout(RECT{0, 0, 10, 10}, *layouts[7]);
    g.EndPage(nullptr);
    // Layout 7 ends with three holds: the test's, the first page's and the second page's. The
    // others have two, as the second page does not draw them.
    ASSERT_EQ(metafile.GetPageCount(), 2);
    EXPECT_EQ(metafile.PageAt(0)->GetLayoutUses().size(), 300u);
    EXPECT_EQ(metafile.PageAt(1)->GetLayoutUses().size(), 1u);
    EXPECT_EQ(layouts[0]->HolderCount(), 2);
    EXPECT_EQ(layouts[299]->HolderCount(), 2);
    EXPECT_EQ(layouts[7]->HolderCount(), 3);
    // The remaining page moves up to index 0, so the same call below takes what was the second
    // page.
    metafile.TakePage(0).reset();
    EXPECT_EQ(layouts[299]->HolderCount(), 1);
    EXPECT_EQ(layouts[7]->HolderCount(), 2);
    metafile.TakePage(0).reset();
    EXPECT_EQ(layouts[7]->HolderCount(), 1);
    // release() detaches the unique_ptr and Release() gives up the test's hold, which is the last
    // one; leaving the pointer in charge would delete the layout twice.
    for (auto& layout : layouts) layout.release()->Release();
}

TEST(PageRecording, InterleavedRecordersOverSharedTablesHoldEachLayoutOncePerPage) {
    // A sub-report records its pages while the parent's page is open: both draw the same
    // layouts, and each page still holds each of its layouts exactly once, also after the other
    // recorder's page ended.
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    std::unique_ptr<CvxTextLayoutBase> a = CreateTextLayout(u"a", 1, &format, font);
    std::unique_ptr<CvxTextLayoutBase> b = CreateTextLayout(u"b", 1, &format, font);
    a->AddHolder();
    b->AddHolder();
    PageMetafile parent(nullptr, nullptr, false, false);
    // With parent as its parent, sub shares the parent's tables, so both recorders work on the
    // same layout entries and one index names the same layout in both.
    PageMetafile sub(&parent, nullptr, false, false);
    CvxMetaCanvasGraphics gp(nullptr, parent, false);
    CvxMetaCanvasGraphics gs(nullptr, sub, false);
    const RECT r{0, 0, 10, 10};
    gp.BeginPage();
    gs.BeginPage();
    gp.AddTextLayout(r, *a);
    gs.AddTextLayout(r, *a);
    gs.AddTextLayout(r, *a);
    gp.AddTextLayout(r, *a);
    gs.EndPage(nullptr);
    gs.BeginPage();
    gs.AddTextLayout(r, *b);
    gp.AddTextLayout(r, *b);
    gs.EndPage(nullptr);
    gp.AddTextLayout(r, *b);
    // The inserted page brings a use of a, which the open page already has, so the page's list
    // must not grow.
    gp.InsertRecordedPage(*sub.PageAt(0), 0, 0);
    gp.EndPage(nullptr);
    gp.BeginPage();
    gp.AddTextLayout(r, *a);
    gp.AddTextLayout(r, *b);
    gp.AddTextLayout(r, *a);
    gp.EndPage(nullptr);
    ASSERT_EQ(sub.GetPageCount(), 2);
    ASSERT_EQ(parent.GetPageCount(), 2);
    // Sorted copies, because the check is about which layouts a page holds, not the order in which
    // it met them.
    const auto sorted = [](const MetafilePage& page) {
        std::vector<int32_t> uses = page.GetLayoutUses();
        std::sort(uses.begin(), uses.end());
        return uses;
    };
    const int32_t ia = parent.resources().FindLayout(*a);
    const int32_t ib = parent.resources().FindLayout(*b);
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    EXPECT_EQ(sorted(*sub.PageAt(0)), std::vector<int32_t>{ia});
    EXPECT_EQ(sorted(*sub.PageAt(1)), std::vector<int32_t>{ib});
    EXPECT_EQ(sorted(*parent.PageAt(0)), (std::vector<int32_t>{ia, ib}));
    EXPECT_EQ(sorted(*parent.PageAt(1)), (std::vector<int32_t>{ia, ib}));
    // The test's hold and one per page.
    EXPECT_EQ(a->HolderCount(), 4);
    EXPECT_EQ(b->HolderCount(), 4);
    sub.TakePage(0).reset();
    sub.TakePage(0).reset();
    parent.TakePage(0).reset();
    parent.TakePage(0).reset();
    EXPECT_EQ(a->HolderCount(), 1);
    EXPECT_EQ(b->HolderCount(), 1);
    a.release()->Release();
    b.release()->Release();
}

TEST(PageRecording, ALayoutKeptByTwoTablesHasAnEntryInEach) {
    // The first tables find the layout through its slot, the second through their map: an entry
    // given up in either leaves the other's intact, and a layout kept again gets a new entry.
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    std::unique_ptr<CvxTextLayoutBase> layout = CreateTextLayout(u"a", 1, &format, font);
    layout->AddHolder();
    PageMetafile one(nullptr, nullptr, false, false);
    PageMetafile two(nullptr, nullptr, false, false);
    CvxMetaCanvasGraphics g1(nullptr, one, false);
    CvxMetaCanvasGraphics g2(nullptr, two, false);
    // The first page's mark wraps around: it must not be 0, the mark of no page.
    one.resources().lastPageMark = UINT32_MAX;
    const RECT r{0, 0, 10, 10};
    // Drawing twice on each page makes a wrong page mark visible: the layout would be listed twice
    // among the page's uses, or not at all.
    const auto page = [&](CvxMetaCanvasGraphics& g) {
        g.BeginPage();
        g.AddTextLayout(r, *layout);
        g.AddTextLayout(r, *layout);
        g.EndPage(nullptr);
    };
    // The second round runs over tables emptied by the first, so taking up entries again is
    // covered as well.
    for (int round = 0; round < 2; ++round) {
        page(g1);
        page(g2);
        page(g1);
        ASSERT_EQ(one.GetPageCount(), 2);
        ASSERT_EQ(two.GetPageCount(), 1);
        const int32_t in1 = one.resources().FindLayout(*layout);
        const int32_t in2 = two.resources().FindLayout(*layout);
        ASSERT_GE(in1, 0);
        ASSERT_GE(in2, 0);
        EXPECT_EQ(one.resources().LayoutAt(in1), layout.get());
        EXPECT_EQ(two.resources().LayoutAt(in2), layout.get());
        EXPECT_EQ(one.PageAt(0)->GetLayoutUses(), std::vector<int32_t>{in1});
        EXPECT_EQ(one.PageAt(1)->GetLayoutUses(), std::vector<int32_t>{in1});
        EXPECT_EQ(two.PageAt(0)->GetLayoutUses(), std::vector<int32_t>{in2});
        // The test's hold, two pages of the first metafile and one of the second.
        EXPECT_EQ(layout->HolderCount(), 4);
        // The first round gives the first tables' entry up first, the second the other's.
        PageMetafile& first = round == 0 ? one : two;
        PageMetafile& second = round == 0 ? two : one;
        while (first.GetPageCount() > 0) first.TakePage(0).reset();
        // With its last use gone the layout is no longer found in these tables, while the other
        // tables, whose pages are still alive, must go on finding it.
        EXPECT_EQ(first.resources().FindLayout(*layout), -1);
        EXPECT_GE(second.resources().FindLayout(*layout), 0);
        page(round == 0 ? g1 : g2);
        const int32_t again = first.resources().FindLayout(*layout);
        EXPECT_GE(again, 0);
        EXPECT_EQ(first.resources().LayoutAt(again), layout.get());
        while (first.GetPageCount() > 0) first.TakePage(0).reset();
        while (second.GetPageCount() > 0) second.TakePage(0).reset();
        EXPECT_EQ(one.resources().FindLayout(*layout), -1);
        EXPECT_EQ(two.resources().FindLayout(*layout), -1);
        EXPECT_EQ(layout->HolderCount(), 1);
    }
    layout.release()->Release();
}

TEST(PageRecording, APageGivesBackEachUseInsideTheTableAndPassesOverOthers) {
    // Enough uses that their entries are fetched well ahead of their release; the second page
    // holds a use of each again, with indexes outside the table among them.
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    PageMetafile metafile(nullptr, nullptr, false, false);
    CvxMetaCanvasGraphics g(nullptr, metafile, false);
    std::vector<CvxTextLayoutBase*> layouts;
    g.BeginPage();
    for (int i = 0; i < 40; ++i) {
        CvxTextLayoutBase* layout = CreateTextLayout(u"cell", 4, &format, font).release();
        layout->AddHolder();  // the test's own hold
        g.AddTextLayout(RECT{0, 10 * i, 10, 10 * i + 10}, *layout);
        layouts.push_back(layout);
    }
    g.EndPage(nullptr);
    ASSERT_EQ(metafile.GetPageCount(), 1);
    const std::vector<int32_t> uses = metafile.PageAt(0)->GetLayoutUses();
    ASSERT_EQ(uses.size(), layouts.size());
    MetafileResources& res = metafile.resources();
    std::vector<int32_t> mixed = {-1};
    for (size_t i = 0; i < uses.size(); ++i) {
        // The use is taken here by hand because the page built below merely takes over the list:
        // its constructor adds no holds, but its destruction gives them back. Without this call
        // the first page's uses would be given up too early.
        res.AddLayoutUse(uses[i]);
        mixed.push_back(uses[i]);
        // At i = 0, 7, 14, 21, 28 and 35 an index far beyond the table is mixed in, besides the -1
        // at the front. The page must pass over them without losing the valid uses that follow.
        if (i % 7 == 0) mixed.push_back(int32_t{1} << 30);
    }
    auto second = std::make_unique<MetafilePage>(0, std::vector<uint8_t>{}, mixed, nullptr,
                                                 &metafile);
    for (CvxTextLayoutBase* layout : layouts) EXPECT_EQ(layout->HolderCount(), 3);
    second.reset();
    for (size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(layouts[i]->HolderCount(), 2) << i;
        EXPECT_EQ(res.LayoutAt(uses[i]), layouts[i]) << i;
    }
    // The first page still uses every entry, so none may be free yet.
    EXPECT_TRUE(res.freeLayouts.empty());
    metafile.TakePage(0).reset();
    for (size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(layouts[i]->HolderCount(), 1) << i;
        EXPECT_EQ(res.LayoutAt(uses[i]), nullptr) << i;
        EXPECT_EQ(res.FindLayout(*layouts[i]), -1) << i;
    }
    // Now the last uses are gone, and all 40 entries wait to be taken again.
    EXPECT_EQ(res.freeLayouts.size(), layouts.size());
    for (CvxTextLayoutBase* layout : layouts) layout->Release();
}

// A dropped page frees its layouts, so a new layout may get the address of an old one. Lookups
// must then lead to the new entry and not to one left over from the old layout.
TEST(PageRecording, EmptiedLayoutEntriesAreTakenAgain) {
    // Pages recorded and dropped one after another (two alive at a time, ten new layouts each):
    // the table stays as large as the layouts kept at once, and every entry, taken again or
    // new, names the layout its page drew.
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    PageMetafile metafile(nullptr, nullptr, false, false);
    CvxMetaCanvasGraphics g(nullptr, metafile, false);
    for (int round = 0; round < 6; ++round) {
        g.BeginPage();
        std::vector<CvxTextLayoutBase*> drawn;
        for (int i = 0; i < 10; ++i) {
            // The page's use is the layout's only holder.
            CvxTextLayoutBase* layout = CreateTextLayout(u"x", 1, &format, font).release();
            g.AddTextLayout(RECT{0, 10 * i, 10, 10 * i + 10}, *layout);
            drawn.push_back(layout);
        }
        g.EndPage(nullptr);
        const MetafilePage& page = *metafile.PageAt(metafile.GetPageCount() - 1);
        ASSERT_EQ(page.GetLayoutUses().size(), drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            const int32_t index = page.GetLayoutUses()[i];
            EXPECT_EQ(metafile.resources().LayoutAt(index), drawn[i]) << round << " " << i;
            EXPECT_EQ(metafile.resources().FindLayout(*drawn[i]), index);
            EXPECT_EQ(drawn[i]->HolderCount(), 1);
        }
        // Round 0 fills 10 entries and round 1 another 10; dropping the older page then frees 10,
        // which round 2 takes again. From there on the table stays at 20.
        if (metafile.GetPageCount() == 2) metafile.TakePage(0).reset();
    }
    EXPECT_EQ(metafile.resources().layouts.size(), 20u);
}

// A playing thread reads kept-layout entries without a lock while the run appends more, so an
// entry must never move when the table grows past a block.
TEST(PageRecording, KeptLayoutEntriesStayInPlaceAsTheTableGrows) {
    MetafileResources::KeptLayoutTable table;
    std::vector<std::unique_ptr<int>> marks;  // distinct addresses to store as layouts
    std::vector<const MetafileResources::KeptLayout*> first;
    for (size_t i = 0; i < 1000; ++i) {
        marks.push_back(std::make_unique<int>(0));
        // The table stores these addresses without using what they point to, so plain ints can
        // stand in for layouts here.
        table.push_back(reinterpret_cast<CvxTextLayoutBase*>(marks.back().get()));
        // The addresses of the first 200 entries are noted while the table is still small and
        // compared after 800 more have been added.
        if (i < 200) first.push_back(&table[i]);
    }
    ASSERT_EQ(table.size(), 1000u);
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(&table[i], first[i]) << i;
    // Both ends of the table and the neighbours on either side of 64, 64 + 128 = 192 and 192 + 256
    // = 448.
    for (int32_t i : {0, 63, 64, 191, 192, 447, 448, 999})
        EXPECT_EQ(table.LayoutAt(i), reinterpret_cast<CvxTextLayoutBase*>(marks[i].get())) << i;
    // LayoutAt answers null for an index outside the table, negative ones included, whereas at()
    // throws.
    for (int32_t outside : {-1, 1000, INT32_MAX}) EXPECT_EQ(table.LayoutAt(outside), nullptr);
    EXPECT_THROW(table.at(1000), std::out_of_range);
    // Clearing an entry has to reset its count of uses too, or the next layout put there would
    // start with 3.
    table[500].uses = 3;
    table.Set(500, nullptr);
    EXPECT_EQ(table.LayoutAt(500), nullptr);
    EXPECT_EQ(table[500].uses, 0);
}

// Takes the pages through adopting, taking out, merging and moving to another metafile, and checks
// after each step that the layouts are held the right number of times. The records name entries by
// index, so the pages keep their meaning only if the tables they refer to go along.
TEST(PageRecording, PagesMoveBetweenMetafilesWithTheirMeaning) {
    marvane::CmvFont* font = TestFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    // Two layouts held by nobody but the pages: one drawn on page 1 only, one continued from
    // page 1 to page 2.
    CvxTextLayoutBase* once = CreateTextLayout(u"once", 4, &format, font).release();
    CvxTextLayoutBase* continued = CreateTextLayout(u"continued", 9, &format, font).release();
    PageMetafile top(nullptr, nullptr, false, false);
    CvxMetaCanvasGraphics g(nullptr, top, false);
    g.BeginPage();
    g.AddTextLayout(RECT{0, 0, 10, 10}, *once);
    g.AddTextLayoutLines(RECT{0, 0, 10, 10}, *continued, 0, 1);
    g.EndPage(nullptr);
    g.BeginPage();
    g.AddTextLayoutLines(RECT{0, 0, 10, 10}, *continued, 1, 1);
    g.EndPage(nullptr);
    EXPECT_EQ(once->HolderCount(), 1);
    EXPECT_EQ(continued->HolderCount(), 2);

    // A sub-report's pages join the top metafile with their page settings.
    CVXReport child;
    PageMetafile sub(&top, nullptr, false, false);
    MetafilePageInfo info;
    info.paperWidth = 500;
    // The new setting gets index 1 in the sub-report's metafile, behind the one present from the
    // start, and becomes the setting of the pages recorded next.
    sub.SetCurrentPageInfoIndex(sub.AppendPageInfo(info));
    {
        CvxMetaCanvasGraphics sg(nullptr, sub, false);
        sg.BeginPage();
        sg.MoveTo(1, 1);
        sg.AddTextLayout(RECT{0, 0, 10, 10}, *continued);
        sg.EndPage(nullptr);
    }
    top.AdoptPages(sub, &child);
    ASSERT_EQ(top.GetPageCount(), 3);
    EXPECT_EQ(sub.GetPageCount(), 0);
    EXPECT_EQ(top.PageAt(2)->GetPageInfoIndex(), 2);  // 1 raised by the 1 entry of the top
    EXPECT_EQ(top.PageAt(2)->GetPageInfo().paperWidth, 500);
    EXPECT_EQ(top.PageAt(2)->GetReport(), &child);
    EXPECT_EQ(top.PageAt(2)->GetOwner(), &top);
    EXPECT_EQ(continued->HolderCount(), 3);
    // This metafile has no parent and therefore tables of its own; the indexes in its pages would
    // name other entries in the top's tables, so adopting from it must be refused.
    PageMetafile stranger(nullptr, nullptr, false, false);
    EXPECT_THROW(top.AdoptPages(stranger, nullptr), marvane::CvxException);

    // The page played and dropped first frees the layout only it drew; the continued text stays.
    std::unique_ptr<MetafilePage> first = top.TakePage(0);
    LogTarget t;
    InitMetafilePlayback();
    first->Play(t);
    // Destroying the page frees the layout `once`, whose only holder it was; that pointer must not
    // be used from here on.
    first.reset();
    EXPECT_EQ(continued->HolderCount(), 2);
    LogTarget t2;
    top.PageAt(0)->Play(t2);
    EXPECT_EQ(t2.Joined(), "LayoutLines 0,0,10,10 1 2; End");

    // All pages merged into one: the records in order, each layout held once.
    const int32_t size0 = top.PageAt(0)->GetRecordsSize();
    const int32_t size1 = top.PageAt(1)->GetRecordsSize();
    top.MergeAllPages();
    ASSERT_EQ(top.GetPageCount(), 1);
    EXPECT_EQ(top.PageAt(0)->GetRecordsSize(), size0 + size1);
    // Of the two merged pages the first has no report, so the merged page must take over the one
    // from the adopted page.
    EXPECT_EQ(top.PageAt(0)->GetReport(), &child);
    EXPECT_EQ(continued->HolderCount(), 1);

    // Moved to another metafile with its tables: the pages keep playing.
    PageMetafile result(nullptr, nullptr, false, false);
    top.MoveContentTo(result);
    EXPECT_EQ(top.GetPageCount(), 0);
    ASSERT_EQ(result.GetPageCount(), 1);
    LogTarget t3;
    result.PageAt(0)->Play(t3);
    EXPECT_EQ(t3.Joined(),
              "LayoutLines 0,0,10,10 1 2; MoveTo 1 1; Layout 0,0,10,10; End");
    // The page about to be dropped is the only holder. Without this extra hold the layout would be
    // gone before its count is read in the next check.
    continued->AddHolder();
    result.TakePage(0).reset();
    EXPECT_EQ(continued->HolderCount(), 1);
    continued->Release();
}

namespace {

// A layout derived from the format-text layout that draws a line of its own before its text:
// the model graphics must let it draw itself.
class UnderlinedLayout : public CvxFormatTextLayout {
public:
    using CvxFormatTextLayout::CvxFormatTextLayout;
    // The count of calls shows that this override ran; the additional line alone would not tell
    // how often.
    void Draw(CvxGraphicsBase& g, const RECT& r) override {
        ++draws;
        g.DrawLine(r.left, r.bottom, r.right, r.bottom);
        CvxFormatTextLayout::Draw(g, r);
    }
    void DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine) override {
        ++draws;
        g.DrawLine(r.left, r.bottom, r.right, r.bottom);
        CvxFormatTextLayout::DrawLines(g, r, firstLine, endLine);
    }
    int draws = 0;
};

}  // namespace

// Every case is recorded twice, once through the layout's own drawing and once through the model
// graphics, and the two results are compared byte by byte along with their layout uses.
TEST(PageRecording, ModelGraphicsRecordsALayoutAsTheLayoutsOwnDrawingDoes) {
    // The model graphics hand a plain format-text layout to the recorder themselves; every other
    // layout draws as it does. Either way the page holds what the layout's own drawing records.
    vxtest::EnsureDrawingEnvironment();
    CVXReport report;
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 12;
    // The font comes from the pool of the same report that is later passed to ShrinkToFit.
    marvane::CmvFont* font = report.GetFontPool().GetFont(data);
    const std::u16string longText = u"A long sentence that wraps onto several lines of its box";
    struct Case {
        const char* name;
        std::u16string text;
        bool wrap;
        double angle;
        bool shrink;   // a font of its own after shrink-to-fit
        bool derived;  // a layout class of its own
        bool keepEmpty;
        // The last argument of the model's call is a count, which may be INT32_MAX to mean
        // everything from firstLine on.
        int32_t firstLine, lineCount;  // lineCount 0: the whole layout
    };
    const Case cases[] = {
        {"plain", u"cell", false, 0, false, false, false, 0, 0},
        {"empty, left out", u"", false, 0, false, false, false, 0, 0},
        {"empty, kept", u"", false, 0, false, false, true, 0, 0},
        {"rotated", u"turned", false, 90, false, false, false, 0, 0},
        {"several lines", longText, true, 0, false, false, false, 0, 0},
        {"a range of lines", longText, true, 0, false, false, false, 1, 2},
        {"lines to the end", longText, true, 0, false, false, false, 2, INT32_MAX},
        {"own font", longText, true, 0, true, false, false, 0, 0},
        {"own font, lines", longText, true, 0, true, false, false, 0, 1},
        {"derived", u"cell", false, 0, false, true, false, 0, 0},
        {"derived, lines", longText, true, 0, false, true, false, 1, 1},
    };
    const VXRect box{256, 512, 80 * 256, 30 * 256};
    const RECT rect{box.left, box.top, box.right, box.bottom};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXTextFormat format;
        format.SetWordWrap(c.wrap);
        format.SetTextAngle(c.angle);
        const int length = static_cast<int>(c.text.size());
        std::unique_ptr<CvxFormatTextLayout> layout =
            c.derived ? std::make_unique<UnderlinedLayout>(c.text.data(), length, &format, font)
                      : std::make_unique<CvxFormatTextLayout>(c.text.data(), length, &format, font);
        layout->AddHolder();  // the test's own hold
        if (c.shrink) {
            // Without a font of its own the layout would turn the "own font" cases into repeats of
            // the plain ones, so the test stops if shrinking did nothing.
            ASSERT_NE(layout->ShrinkToFit(&report, 60 * 256, 12 * 256), 0);
            ASSERT_TRUE(layout->ownFont());
        }
        // Each way on a metafile of its own: the layout twice on a page (the second use is
        // the page's already), once more on the next page.
        const auto record = [&](bool model) {
            auto metafile = std::make_unique<PageMetafile>(nullptr, nullptr, false, false);
            CvxMetaCanvasGraphics g(nullptr, *metafile, c.keepEmpty);
            CvxModelGraphics graphics(g);
            // The layout's own call wants an end line instead of a count. Adding 2 and INT32_MAX
            // in 32 bits would overflow, so the sum is formed in 64 bits and then cut back to
            // INT32_MAX.
            const auto draw = [&] {
                // Both ways start from the same font in the state; a layout with a font of its own
                // must put this one back when it has finished, which the check at the end of the
                // lambda confirms.
                g.state().font = font;
                if (model && c.lineCount == 0)
                    graphics.DrawTextLayout(*layout, box);
                else if (model)
                    graphics.DrawTextLayoutLines(*layout, box, c.firstLine, c.lineCount);
                else if (c.lineCount == 0)
                    layout->Draw(g, rect);
                else
                    layout->DrawLines(g, rect, c.firstLine,
                                      static_cast<int>(std::min<int64_t>(
                                          int64_t{c.firstLine} + c.lineCount, INT32_MAX)));
                EXPECT_EQ(g.state().font, font);
            };
            g.BeginPage();
            draw();
            draw();
            g.EndPage(nullptr);
            g.BeginPage();
            draw();
            g.EndPage(nullptr);
            return metafile;
        };
        const std::unique_ptr<PageMetafile> general = record(false);
        const std::unique_ptr<PageMetafile> direct = record(true);
        ASSERT_EQ(general->GetPageCount(), 2);
        ASSERT_EQ(direct->GetPageCount(), 2);
        for (int32_t p = 0; p < 2; ++p) {
            const MetafilePage& a = *general->PageAt(p);
            const MetafilePage& b = *direct->PageAt(p);
            // Whole records can be compared because each metafile starts with empty tables, so
            // equal drawing also yields equal indexes.
            EXPECT_EQ(std::vector<uint8_t>(a.GetRecords(), a.GetRecords() + a.GetRecordsSize()),
                      std::vector<uint8_t>(b.GetRecords(), b.GetRecords() + b.GetRecordsSize()))
                << "page " << p;
            EXPECT_EQ(a.GetLayoutUses(), b.GetLayoutUses()) << "page " << p;
        }
        // An empty text drawn whole is left out unless empty texts are kept; all other cases leave
        // records and a use on both pages.
        const bool recorded = !c.text.empty() || c.keepEmpty || c.lineCount != 0;
        EXPECT_EQ(direct->PageAt(0)->GetLayoutUses().size(), recorded ? 1u : 0u);
        // The test's hold and one per page of each metafile.
        EXPECT_EQ(layout->HolderCount(), recorded ? 5 : 1);
        if (c.derived) {
            // Three drawings per way and two ways: fewer than 6 would mean that the model graphics
            // recorded the derived layout without calling its own drawing.
            EXPECT_EQ(static_cast<UnderlinedLayout&>(*layout).draws, 6);
        }
        if (c.shrink) {
            // The shrunk font is the only one the pages' records name.
            ASSERT_EQ(direct->resources().FontCount(), 1);
            EXPECT_EQ(direct->resources().FontAt(0), layout->block().font());
            EXPECT_NE(layout->block().font(), font);
        }
        // Both metafiles are still alive here and their pages keep their holds, so a recorded
        // layout goes when they are destroyed at the end of the round, while one that was left out
        // goes right now.
        layout.release()->Release();
    }
}
