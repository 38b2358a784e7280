// Playback of recorded pages: reserved and unknown types, the picture cache, scaled and turned
// playback, monochrome printing, the text readers and pages that do not check.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/exceptions.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/pages/metaplayer.h"
#include "pages/pagestest.h"
#include "render/barcode/barcodedraw.h"
#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"
#include "support/recordinggraphics.h"
#include "support/referencepage.h"

using namespace vexil;
using namespace pagestest;

namespace {

std::vector<uint8_t> Record(std::initializer_list<int32_t> ints) {
    std::vector<uint8_t> bytes(ints.size() * 4);
    std::memcpy(bytes.data(), ints.begin(), bytes.size());
    return bytes;
}

void Append(std::vector<uint8_t>& page, const std::vector<uint8_t>& record) {
    page.insert(page.end(), record.begin(), record.end());
}

// A page of raw bytes on the metafile.
MetafilePage& RawPage(PageMetafile& m, const std::vector<uint8_t>& bytes) {
    m.AppendPage(std::make_unique<MetafilePage>(0, bytes, std::vector<int32_t>{}, nullptr, &m));
    return *m.PageAt(m.GetPageCount() - 1);
}

std::string PlayError(MetafilePage& page, CvxGraphicsBase& target) {
    try {
        page.Play(target);
    } catch (const marvane::CvxException& e) {
        return Narrow(e.message());
    }
    return "";
}

const std::string kInvalid = "Play page metadata encountered invalid data.";

}  // namespace

TEST(MetafilePlayer, ReservedTypesAreSkippedUnknownOnesFail) {
    InitMetafilePlayback();
    PageMetafile m(nullptr, nullptr, false, false);
    std::vector<uint8_t> bytes;
    Append(bytes, Record({kRecTextInRect, 32, 0, 0, 100, 100, 0x11, 'A' | ('B' << 16)}));
    Append(bytes, Record({kRecReserved0, 8}));
    Append(bytes, Record({kRecTextReference, 12, 0}));
    Append(bytes, Record({kRecMoveTo, 16, 1, 2}));
    LogTarget t;
    RawPage(m, bytes).Play(t);
    EXPECT_EQ(t.Joined(), "TextInRect 0,0,100,100 17 'AB'; MoveTo 1 2; End");

    Append(bytes, Record({9, 8}));
    LogTarget t2;
    const std::string error = PlayError(RawPage(m, bytes), t2);
    EXPECT_EQ(error.rfind(kInvalid, 0), 0u) << error;
    EXPECT_NE(error.find("Offset 68, type 9"), std::string::npos) << error;
    // The records before it were played; the end of playback was not reached.
    EXPECT_EQ(t2.Joined(), "TextInRect 0,0,100,100 17 'AB'; MoveTo 1 2");
}

TEST(MetafilePlayer, BarcodeTextEndsAtItsZeroOrAtTheRecordEnd) {
    InitMetafilePlayback();
    PageMetafile m(nullptr, nullptr, false, false);
    std::vector<uint8_t> record(kBarcodeTextOffset + 4, 0);
    const int32_t head[2] = {kRecBarcode, kBarcodeTextOffset + 4};
    std::memcpy(record.data(), head, 8);
    record[kBarcodeTextOffset] = 'Q';
    record[kBarcodeTextOffset + 2] = 'R';  // no zero unit after it
    LogTarget t;
    RawPage(m, record).Play(t);
    ASSERT_EQ(t.Lines("Barcode").size(), 1u);
    EXPECT_NE(t.Lines("Barcode")[0].find("'QR'"), std::string::npos) << t.Joined();
}

TEST(MetafilePlayer, PictureCacheEvictsByCountAndSize) {
    PageMetafile m(nullptr, nullptr, false, false);
    MetafileResources& res = m.resources();
    // 52 pictures of 420,000 bytes: 51 of them hold more than 20 MB.
    for (int i = 0; i < 52; ++i) {
        std::vector<uint8_t> bytes(420000, static_cast<uint8_t>(i));
        EXPECT_EQ(res.AddPictureBytes(bytes.data(), static_cast<int32_t>(bytes.size())), i);
    }
    MetafilePictureCache& cache = m.GetPictureCache();
    for (int i = 0; i <= 50; ++i) ASSERT_NE(cache.GetPicture(i), nullptr);
    // 50 were decoded when the 51st came: nothing was evicted.
    EXPECT_EQ(cache.DecodedCount(), 51);
    EXPECT_TRUE(cache.IsDecoded(0));
    // 51 decoded and the next one brings the total above 20 MB: the oldest goes first.
    ASSERT_NE(cache.GetPicture(51), nullptr);
    EXPECT_FALSE(cache.IsDecoded(0));
    EXPECT_TRUE(cache.IsDecoded(1));
    EXPECT_EQ(cache.DecodedCount(), 51);
    // A hit does not move an entry; an index outside the table gives nothing.
    EXPECT_EQ(cache.GetPicture(52), nullptr);
    EXPECT_EQ(cache.GetPicture(-1), nullptr);
    m.TrimPictureCache();
    EXPECT_EQ(cache.DecodedCount(), 50);  // 50 may hold more than 20 MB
    EXPECT_EQ(cache.DecodedBytes(), 50 * 420000);

    PageMetafile small(nullptr, nullptr, false, false);
    for (int i = 0; i < 202; ++i) {
        const int32_t bytes[2] = {i, 7};
        small.resources().AddPictureBytes(reinterpret_cast<const uint8_t*>(bytes), 8);
    }
    MetafilePictureCache& c2 = small.GetPictureCache();
    for (int i = 0; i <= 200; ++i) c2.GetPicture(i);
    EXPECT_EQ(c2.DecodedCount(), 201);
    EXPECT_TRUE(c2.IsDecoded(0));
    // 201 decoded: the next decoding evicts the oldest whatever the sizes.
    c2.GetPicture(201);
    EXPECT_FALSE(c2.IsDecoded(0));
    EXPECT_EQ(c2.DecodedCount(), 201);
    small.TrimPictureCache();
    EXPECT_EQ(c2.DecodedCount(), 200);
}

TEST(MetafilePlayer, CorruptPictureIsSkippedOrFailsUnderAbortOnError) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    const char junk[] = "\x89PNG not really a picture";
    CvxPicture bad;
    bad.ConstructFromBytes(junk, sizeof junk);
    for (bool abort : {false, true}) {
        PageMetafile m(nullptr, nullptr, abort, false);
        CvxMetaCanvasGraphics g(nullptr, m, false);
        g.BeginPage();
        g.DrawPicture(&bad, 0, 0, RECT{0, 0, 10, 10}, 0, 0, 0, 0);
        g.MoveTo(1, 1);
        g.EndPage(nullptr);
        LogTarget t;
        if (!abort) {
            m.PageAt(0)->Play(t);
            EXPECT_EQ(t.Joined(), "MoveTo 1 1; End");
        } else {
            EXPECT_EQ(PlayError(*m.PageAt(0), t), "DrawPicture: Invalid image data.");
        }
    }
}

std::vector<std::u16string> g_logged;
void CaptureLog(const std::u16string& text, bool) {
    g_logged.push_back(text);
}

TEST(MetafilePlayer, BarcodeTextsTheCodePageCannotHoldAreLeftOutOrFailUnderAbortOnError) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    CvxBarcodeBaseImpl settings;
    settings.BarcodeType = 51;  // QR Code
    settings.CaptionPosition = 1;
    const char16_t broken[] = {u'A', 0xD800, u'B', 0};  // a lone surrogate has no UTF-8 form
    marvane::SetCoreHooks(TextEngineMessageCallback, CaptureLog,
                          TextEngineLanguageCallback);
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort);
        g_logged.clear();
        PageMetafile m(nullptr, nullptr, abort, false);
        CvxMetaCanvasGraphics g(nullptr, m, false);
        for (int page = 0; page < 2; ++page) {
            g.BeginPage();
            g.DrawBarcode(settings, RECT{0, 0, 9000, 9000}, broken, 65001, 0, 0xFFFFFF, 0, 1);
            g.DrawBarcode(settings, RECT{0, 0, 9000, 9000}, u"fine", 65001, 0, 0xFFFFFF, 0, 1);
            g.EndPage(nullptr);
        }
        for (int page = 0; page < 2; ++page) {
            vxtest::RecordingGraphics t;
            if (abort) {
                EXPECT_THROW(m.PageAt(page)->Play(t), CvxBarcodeTextError);
                continue;
            }
            // The broken barcode draws nothing; the next one is drawn.
            m.PageAt(page)->Play(t);
            EXPECT_NE(t.Joined().find("Rectangle"), std::string::npos);
        }
        // Reported once for the run, not once a page.
        EXPECT_EQ(g_logged.size(), abort ? 0u : 1u);
    }
    marvane::SetCoreHooks(TextEngineMessageCallback, TextEngineLogCallback,
                          TextEngineLanguageCallback);
}

TEST(MetafilePlayer, PlayInRectScalesAndTurnsIntoTheRectangle) {
    InitMetafilePlayback();
    PageMetafile m(nullptr, nullptr, false, false);
    m.PageInfoAt(0).paperWidth = 1000;
    m.PageInfoAt(0).paperHeight = 2000;
    MetafilePage& page = RawPage(m, Record({kRecMoveTo, 16, 1, 2}));
    const struct {
        int rotation;
        const char* transform;
    } cases[] = {
        {0, "Save; Translate 10 20; Scale 0.5 0.2"},
        // 90 degrees: width and height change places, the page's top left goes to the bottom left.
        {1, "Save; Translate 10 20; Translate 0 400; Rotate 90; Scale 0.4 0.25"},
        {2, "Save; Translate 10 20; Translate 500 400; Rotate 180; Scale 0.5 0.2"},
        {3, "Save; Translate 10 20; Translate 500 0; Rotate 270; Scale 0.4 0.25"},
    };
    for (const auto& c : cases) {
        LogTarget t;
        page.PlayInRect(t, RECT{10, 20, 510, 420}, nullptr, c.rotation);
        EXPECT_EQ(t.Joined(), std::string(c.transform) + "; MoveTo 1 2; End; Restore")
            << c.rotation;
    }
    // A page whose playback fails half-way (inside a save of its own) leaves the surface as it
    // found it: every save it made is restored before the failure goes on.
    std::vector<uint8_t> failing = Record({kRecSave, 8});
    Append(failing, Record({kRecScale, 24, 0, 0, 0, 0}));
    Append(failing, Record({kRecMoveTo, 16, 1, 2}));
    Append(failing, Record({9, 8}));
    MetafilePage& broken = RawPage(m, failing);
    {
        LogTarget t;
        EXPECT_THROW(broken.PlayInRect(t, RECT{10, 20, 510, 420}, nullptr, 0),
                     marvane::CvxException);
        const std::string log = t.Joined();
        EXPECT_EQ(log.substr(log.size() - std::string("; Restore; Restore").size()),
                  "; Restore; Restore")
            << log;
        EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "Save"),
                  std::count(t.log.begin(), t.log.end(), "Restore"))
            << log;
    }
    // A page without size cannot be scaled.
    m.PageInfoAt(0).paperHeight = 0;
    LogTarget t;
    try {
        page.PlayInRect(t, RECT{0, 0, 10, 10}, nullptr, 0);
        FAIL() << "a page of height 0 was scaled";
    } catch (const marvane::CvxException& e) {
        EXPECT_EQ(e.message(), u"PlayInRect: the page width and height must be above 0.");
    }
}

TEST(MetafilePlayer, BackgroundIsDrawnOncePerLogicalPage) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    CVXReport report;
    report.GetPageEngine().SetSheetLayout(2, 100);
    PageMetafile m(nullptr, &report.GetPageEngine(), false, false);
    m.PageInfoAt(0).paperWidth = 1000;
    m.PageInfoAt(0).paperHeight = 2100;
    MetafilePage& page = RawPage(m, Record({kRecMoveTo, 16, 1, 2}));
    page.SetReport(&report);
    CvxPicture background;
    const std::vector<uint8_t> png = SolidPng(2, 2, 0xFF);
    background.ConstructFromBytes(png.data(), static_cast<int32_t>(png.size()));
    LogTarget t;
    page.PlayInRect(t, RECT{0, 0, 1000, 2100}, &background, 0);
    const std::string bytes = std::to_string(png.size()) + "B";
    EXPECT_EQ(t.Lines("Picture"),
              (std::vector<std::string>{"Picture " + bytes + " 1 2 0,0,1000,1000 FFFFFF 2 1 0",
                                        "Picture " + bytes + " 1 2 0,1100,1000,2100 FFFFFF 2 1 0"}));
}

TEST(MetafilePlayer, MonochromePrintingGreysWithoutChangingThePage) {
    InitMetafilePlayback();
    Recording rec;
    rec.recorder.state().textColor = 0x0000FF;
    rec.recorder.DrawTextAt(u"red", 3, 0, 0);
    rec.recorder.FillRect(RECT{0, 0, 10, 10}, 0x0000FF);
    rec.recorder.AddInnerHorzLine(5, 0, 10, CVXPen{});
    rec.recorder.state().pen.Color = 0x0000FF;
    rec.recorder.DrawLine(0, 0, 1, 1);
    MetafilePage& page = rec.End();
    rec.metafile.PageInfoAt(0).paperWidth = 100;
    rec.metafile.PageInfoAt(0).paperHeight = 100;
    // A bad record at the end makes every playback fail after the drawing.
    std::vector<uint8_t> bytes(page.GetRecords(), page.GetRecords() + page.GetRecordsSize());
    Append(bytes, Record({9, 8}));
    MetafilePage& failing = RawPage(rec.metafile, bytes);

    for (MetafilePage* p : {&page, &failing}) {
        const std::vector<uint8_t> before(p->GetRecords(), p->GetRecords() + p->GetRecordsSize());
        LogTarget grey;
        try {
            p->PlayForPrint(grey, RECT{0, 0, 100, 100}, true, 0);
        } catch (const marvane::CvxException&) {
            EXPECT_EQ(p, &failing);
        }
        EXPECT_NE(grey.Lines("TextAt")[0].find("text 636363"), std::string::npos) << grey.Joined();
        EXPECT_EQ(grey.Lines("Fill")[0], "Fill 636363");
        EXPECT_EQ(grey.Lines("Line")[0], "Line 0 0 1 1 pen 1/636363/0");
        LogTarget colour;
        try {
            p->Play(colour);
        } catch (const marvane::CvxException&) {
            EXPECT_EQ(p, &failing);
        }
        EXPECT_NE(colour.Lines("TextAt")[0].find("text 0000FF"), std::string::npos);
        EXPECT_EQ(colour.Lines("Fill")[0], "Fill 0000FF");
        const std::vector<uint8_t> after(p->GetRecords(), p->GetRecords() + p->GetRecordsSize());
        EXPECT_EQ(before, after);
    }
}

TEST(MetafilePlayer, TextCollectionJoinsRowsAndLines) {
    InitMetafilePlayback();
    const struct {
        int32_t secondTop;
        const char* joined;
    } cases[] = {
        {1536, "Hello World"},  // 1536 below the line top: same row
        {1537, "Hello<D><A>World"},  // "\r\n"
    };
    for (const auto& c : cases) {
        Recording rec;
        CvxMetaCanvasGraphics& g = rec.recorder;
        g.DrawTextInRect(u"Hello", 5, RECT{0, 0, 1000, 500}, 0);
        // State records between the texts do not repeat a text.
        g.state().font = TestFont(u"DejaVu Sans", 9);
        g.state().textColor = 0xFF;
        g.DrawTextInRect(u"World", 5, RECT{1200, c.secondTop, 2000, c.secondTop + 500}, 0);
        g.DrawTextInRect(u"Away", 4, RECT{9000, 0, 9500, 500}, 0);
        MetafilePage& page = rec.End();
        std::u16string text;
        const RECT around = page.CollectTextInRect(RECT{-10, -10, 3000, 3000}, &text);
        EXPECT_EQ(Narrow(text), c.joined);
        EXPECT_EQ(around, (RECT{-10, -10, 3000, 3000}));
    }
}

TEST(MetafilePlayer, TextReadersFollowTranslationsAndReferences) {
    InitMetafilePlayback();
    Recording sub;
    sub.recorder.DrawTextInRect(u"Inner", 5, RECT{0, 0, 100, 100}, 0);
    sub.recorder.DrawTextAt(u"Point", 5, 50, 50);
    MetafilePage& inner = sub.End();
    Recording rec(false, &sub.metafile);
    rec.recorder.DrawFormatText(u"Outer", 5, RECT{0, 0, 100, 100}, CVXTextFormat());
    rec.recorder.InsertRecordedPage(inner, 1000, 2000);
    MetafilePage& page = rec.End();

    MetafileRecordView found;
    POINT topLeft;
    ASSERT_TRUE(page.FindRecordAt(POINT{1050, 2050}, found, topLeft));
    EXPECT_EQ(found.type, kRecTextInRect);
    EXPECT_EQ(topLeft, (POINT{1000, 2000}));
    RECT r;
    std::u16string text;
    ASSERT_TRUE(page.GetTextRecordRectAndText(found, POINT{1000, 2000}, r, text));
    EXPECT_EQ(text, u"Inner");
    EXPECT_EQ(r, (RECT{1000, 2000, 1100, 2100}));
    ASSERT_TRUE(page.FindRecordAt(POINT{5, 5}, found, topLeft));
    EXPECT_EQ(found.type, kRecFormatText);
    EXPECT_FALSE(page.FindRecordAt(POINT{50, 150}, found, topLeft));

    // The inserted texts are found where they are drawn, the outer one is not selected.
    std::u16string selected;
    const RECT around = page.CollectTextInRect(RECT{900, 1900, 1200, 2200}, &selected);
    EXPECT_EQ(Narrow(selected), "Inner Point");
    EXPECT_EQ(around, (RECT{900, 1900, 1200, 2200}));
    EXPECT_TRUE(page.CollectTextInRect(RECT{5, 5, 5, 50}, &selected) == (RECT{5, 5, 5, 50}));

    // A reference stands for the text record it points at.
    PageMetafile m(nullptr, nullptr, false, false);
    std::vector<uint8_t> bytes;
    Append(bytes, Record({kRecTextInRect, 32, 0, 0, 100, 100, 0, 'A' | ('B' << 16)}));
    Append(bytes, Record({kRecTranslate, 16, 500, 0}));
    Append(bytes, Record({kRecTextReference, 12, 0}));
    MetafilePage& refs = RawPage(m, bytes);
    ASSERT_TRUE(refs.FindRecordAt(POINT{550, 50}, found, topLeft));
    EXPECT_EQ(found.type, kRecTextReference);
    EXPECT_EQ(topLeft, (POINT{500, 0}));
    ASSERT_TRUE(refs.GetTextRecordRectAndText(found, topLeft, r, text));
    EXPECT_EQ(text, u"AB");
}

TEST(MetafilePlayer, HostilePagesFailClearly) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    PageMetafile m(nullptr, nullptr, false, false);
    m.resources().FontIndex(TestFont(u"DejaVu Sans", 9));
    const std::vector<uint8_t> png = SolidPng(1, 1, 0);
    m.resources().AddPictureBytes(png.data(), static_cast<int32_t>(png.size()));
    const std::vector<uint8_t> text = Record({kRecTextInRect, 32, 0, 0, 10, 10, 0, 'A' | 'B' << 16});
    auto withText = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> page = text;
        Append(page, tail);
        return page;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<uint8_t> nanWidth = Record({kRecPenWidth, 16, 0, 0});
    std::memcpy(nanWidth.data() + 8, &nan, 8);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* detail;
    } cases[] = {
        {"a record header cut off", std::vector<uint8_t>{20, 0, 0, 0, 16}, "header is cut off"},
        {"length 0", Record({kRecMoveTo, 0, 1, 2}), "below 8"},
        {"length 7", Record({kRecMoveTo, 7, 1, 2}), "below 8"},
        {"length past the page end", Record({kRecMoveTo, 20, 1, 2}), "past the page end"},
        {"length shorter than the payload", Record({kRecMoveTo, 12, 1}), "shorter than its fields"},
        {"picture index out of range", Record({kRecPicture, 52, 0, 0, 9, 9, 0, 0, 0, 0, 0, 0, 1}),
         "picture index"},
        {"font index out of range", Record({kRecFont, 12, 1}), "font index"},
        {"no such text layout", Record({kRecTextLayout, 28, 0, 0, 9, 9, 0}), "text layout index"},
        {"a text layout record cut short", Record({kRecTextLayout, 24, 0, 0, 9, 9}),
         "shorter than its fields"},
        {"a text layout box out of range", Record({kRecTextLayout, 28, 0, -0x40000000, 9, 9, 0}),
         "coordinate"},
        {"a reference inside a record", withText(Record({kRecTextReference, 12, 4})),
         "reference"},
        {"a reference forward", Record({kRecTextReference, 12, 12}), "reference"},
        {"a reference to a state record",
         [] {
             std::vector<uint8_t> p = Record({kRecFillColor, 12, 0});
             Append(p, Record({kRecTextReference, 12, 0}));
             return p;
         }(),
         "reference"},
        {"a text of an odd byte count", Record({kRecTextAt, 17, 0, 0, 65}), "odd byte count"},
        {"a pen width that is no number", nanWidth, "pen width"},
        {"a coordinate out of range", Record({kRecLineTo, 16, 0x40000000, 0}), "coordinate"},
        {"an origin moved out of range",
         [] {
             std::vector<uint8_t> p = Record({kRecTranslate, 16, 0x3FFFFFFF, 0});
             Append(p, Record({kRecTranslate, 16, 0x3FFFFFFF, 0}));
             return p;
         }(),
         "origin"},
        {"a character that is half a pair", Record({kRecChar, 34, 0, 0, 9, 9, 0, 0xD800, 0}),
         "code point"},
    };
    for (const auto& c : cases) {
        MetafilePage& page = RawPage(m, c.bytes);
        LogTarget t;
        const std::string error = PlayError(page, t);
        EXPECT_EQ(error.rfind(kInvalid, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.detail), std::string::npos) << c.what << ": " << error;
        // The text readers check the same way.
        std::u16string collected;
        EXPECT_THROW(page.CollectTextInRect(RECT{-5, -5, 100000, 100000}, &collected),
                     marvane::CvxException)
            << c.what;
    }
}

// The reader passes most text layout records on a path of its own: at the limits of the box
// and the table such a record reaches the player (whose layout here is gone), one step past
// any of them it fails as every other record does.
TEST(MetafilePlayer, TextLayoutRecordsAreCheckedAtTheirLimits) {
    InitMetafilePlayback();
    PageMetafile m(nullptr, nullptr, false, false);
    m.resources().layouts.push_back(nullptr);
    constexpr int32_t kMax = 0x3FFFFFFF;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* detail;
    } cases[] = {
        {"the box at the limits", Record({kRecTextLayout, 28, -kMax, -kMax, kMax, kMax, 0}),
         "text layout is gone"},
        {"a longer record", Record({kRecTextLayout, 32, 0, 0, 9, 9, 0, 7}), "text layout is gone"},
        {"left past the limit", Record({kRecTextLayout, 28, -kMax - 1, 0, 9, 9, 0}), "coordinate"},
        {"top past the limit", Record({kRecTextLayout, 28, 0, kMax + 1, 9, 9, 0}), "coordinate"},
        {"right past the limit", Record({kRecTextLayout, 28, 0, 0, INT32_MIN, 9, 0}), "coordinate"},
        {"bottom past the limit", Record({kRecTextLayout, 28, 0, 0, 9, INT32_MAX, 0}), "coordinate"},
        {"a negative index", Record({kRecTextLayout, 28, 0, 0, 9, 9, -1}), "text layout index"},
        {"the index past the table", Record({kRecTextLayout, 28, 0, 0, 9, 9, 1}),
         "text layout index"},
        {"a length past the page end", Record({kRecTextLayout, 32, 0, 0, 9, 9, 0}),
         "past the page end"},
    };
    for (const auto& c : cases) {
        LogTarget t;
        const std::string error = PlayError(RawPage(m, c.bytes), t);
        EXPECT_EQ(error.rfind(kInvalid, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.detail), std::string::npos) << c.what << ": " << error;
    }
}

namespace {

// A cairo image that counts the strokes drawn on it.
class StrokeCountingImage : public CvxCairoImageGraphics {
public:
    using CvxCairoImageGraphics::CvxCairoImageGraphics;
    void StrokePath() override {
        ++strokes;
        CvxCairoImageGraphics::StrokePath();
    }
    int strokes = 0;
};

}  // namespace

// A fuzzer's input that tiles a 16-pixel system icon over a box of 1.3 million by 65,000 pixels,
// played as the fuzz target plays it (as it is, scaled to half into a rectangle, for printing in
// grey) on a 32 x 24 image: only the tiles the image shows are drawn, 2 x 2 of them unscaled and
// 4 x 3 in each pass at half size. With a drawn icon in place of the seed's empty one the strokes
// count the tiles, against the same page whose box is one tile.
TEST(MetafilePlayer, TiledIconOverAHugeBoxCostsWhatTheClipShows) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    std::ifstream in(VX_SOURCE_DIR "/tests/fuzz/seeds/metafile/huge-tiled-icon", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    constexpr size_t kIcon = 104;  // the icon record: its box at +8, its image at +24
    ASSERT_EQ(bytes.size(), 301u);
    int32_t head[7] = {};
    std::memcpy(head, &bytes[kIcon], sizeof head);
    ASSERT_EQ(head[0], kRecSystemIcon);

    // The strokes of each of the three passes.
    auto play = [](const std::vector<uint8_t>& page) {
        PageMetafile m(nullptr, nullptr, false, false);
        m.PageInfoAt(0).paperWidth = 64 * P;
        m.PageInfoAt(0).paperHeight = 48 * P;
        // The picture records before the icon name pictures 0 and 1, which are no images here.
        for (const uint8_t notAPicture : {1, 2}) m.resources().AddPictureBytes(&notAPicture, 1);
        MetafilePage& played = RawPage(m, page);
        std::vector<int> strokes;
        for (int pass = 0; pass < 3; ++pass) {
            // A fresh image each time: a failed page leaves its scale on the surface.
            StrokeCountingImage target(nullptr, 32, 24);
            try {
                if (pass == 0)
                    played.Play(target);
                else if (pass == 1)
                    played.PlayInRect(target, RECT{0, 0, 32 * P, 24 * P}, nullptr, 0);
                else
                    played.PlayForPrint(target, RECT{0, 0, 32 * P, 24 * P}, true, 0);
            } catch (const marvane::CmvException&) {
                // The record after the icon is of no known type.
            }
            strokes.push_back(target.strokes);
        }
        return strokes;
    };
    // The seed's own icon draws nothing; -2 is drawn with strokes.
    for (const int32_t image : {-256, -2}) {
        SCOPED_TRACE(image);
        std::memcpy(&bytes[kIcon + 24], &image, sizeof image);
        std::vector<uint8_t> oneTile = bytes;
        const int32_t tile[4] = {head[2], head[3], head[2] + 16 * P, head[3] + 16 * P};
        std::memcpy(&oneTile[kIcon + 8], tile, sizeof tile);
        const std::vector<int> one = play(oneTile);
        const std::vector<int> huge = play(bytes);
        ASSERT_EQ(huge.size(), 3u);
        EXPECT_EQ(huge[0], 2 * 2 * one[0]);
        EXPECT_EQ(huge[1], 4 * 3 * one[1]);
        EXPECT_EQ(huge[2], 4 * 3 * one[2]);
        if (image == -2) {
            EXPECT_GT(one[0], 0);
        }
    }
}
