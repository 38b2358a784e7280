// Value objects, the printer and the utility through the C functions, as a program calls them:
// date-time and big-number values, border widths, font inheritance and clones, binary object
// items, the image list, the objects a report makes on request and who frees them, colours,
// design margins, printers and papers, the process-wide options and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/model/printer/printdefaults.h"
#include "engine/model/report/report.h"
#include "platform/printing.h"
#include "server/capitest.h"
#include "vexil/vxsrvlib.h"

namespace {

using capitest::CountShown;
using capitest::Str;

// A 1x1 PNG.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Each test gets a new report and the utility that report hands out. The report keeps a list of
// the objects made through it and frees what is still listed when TearDown releases it, so a test
// may leave handles behind. recording_ is a member, so it is in place before SetUp creates the
// report and goes only after TearDown has released it.
class ValuesApi : public testing::Test {
protected:
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
        utility_ = VXReportGetUtility(report_);
        ASSERT_NE(utility_, nullptr);
    }
    void TearDown() override { VXReportRelease(report_); }

    // Casts the C handle straight to the engine's CVXReport, as the handle is that object's
    // address. Tests read the count before and after a call and compare the difference, so objects
    // left by earlier steps do not matter.
    size_t Listed() const {
        return reinterpret_cast<vexil::CVXReport*>(report_)->GetCreatedObjects().GetCount();
    }
    // Each call adds a new report header to hold its box. The font clone test counts on its box
    // being in header 1 when it empties that header. A control of type 1 also answers to
    // VXControlGetAsTextBox, which the text format test uses.
    VXControlHandle AddStaticBox() {
        return VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(
                                 VXReportHeadersAdd(VXReportGetReportHeaders(report_)))),
                             1);
    }

    testutil::ScopedRecordingUI recording_;
    VXReportHandle report_ = nullptr;
    VXUtilityHandle utility_ = nullptr;
};

TEST_F(ValuesApi, DateTimeValueAndOleDateMatch) {
    VXDateTimeHandle d = VXUtilityCreateDateTime(utility_);
    ASSERT_NE(d, nullptr);
    VXDateTimeSetAsFloat(d, 36526.0);  // 1 January 2000
    // The value counts seconds while the OLE date counts days: 63113817600 is 730484 days of 86400
    // seconds. Both stand for the same midnight, so the float has no fraction.
    EXPECT_EQ(VXDateTimeGetValue(d), 63113817600);
    EXPECT_DOUBLE_EQ(VXDateTimeGetAsFloat(d), 36526.0);
    EXPECT_EQ(VXDateTimeGetYear(d), 2000);
    EXPECT_EQ(VXDateTimeGetDayOfYear(d), 1);
    // A leap day, with an hour past 12 and one-digit minutes and seconds, shows the 24-hour HH and
    // the padding: 5 and 9 come back as 05 and 09.
    VXDateTimeValueFromDateTime(d, 2024, 2, 29, 13, 5, 9);
    EXPECT_EQ(Str(VXDateTimeFormat(d, u"yyyy-MM-dd HH:mm:ss")), u"2024-02-29 13:05:09");
    // The utility formats a bare value, so the date-time object is needed here only to supply the
    // number.
    EXPECT_EQ(Str(VXUtilityDateTimeFormat(utility_, VXDateTimeGetValue(d), u"yyyyMMdd")),
              u"20240229");
    // One day and one hour past the start of 2000. The new value replaces the 2024 date
    // completely, giving day 2 and hour 1.
    VXDateTimeSetValue(d, 63113817600 + 86400 + 3600);
    EXPECT_EQ(VXDateTimeGetDay(d), 2);
    EXPECT_EQ(VXDateTimeGetHour(d), 1);
}

TEST_F(ValuesApi, BigNumArithmeticKeepsTheValueOnADivisionByZero) {
    VXBigNumHandle a = VXUtilityCreateBigNum(utility_);
    // The clone holds a number of its own: setting b to 10 below leaves a as it was.
    VXBigNumHandle b = VXBigNumClone(a);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    VXBigNumSetAsString(a, u"12345678901234567890.5");
    VXBigNumSetAsInteger(b, 10);
    // The product has 21 digits, more than a 64-bit integer or a double can hold exactly. Taking 5
    // away gives 123456789012345678900, and dividing by 10 gives back the first number without its
    // .5.
    VXBigNumMultiply(a, b);
    EXPECT_EQ(Str(VXBigNumGetAsString(a)), u"123456789012345678905");
    VXBigNumSubtract2(a, 5);
    VXBigNumDivide(a, b);
    EXPECT_EQ(Str(VXBigNumGetAsString(a)), u"12345678901234567890");
    VXBigNumAdd(a, nullptr);  // a null number changes nothing
    VXBigNumSetAsInteger(b, 0);
    // Clearing the record here means the counts below come from the two divisions by zero alone.
    // Each of them reports one message under its own function name and leaves a unchanged.
    recording_.ui.shown.clear();
    VXBigNumDivide(a, b);
    EXPECT_EQ(Str(VXBigNumGetAsString(a)), u"12345678901234567890");
    EXPECT_EQ(CountShown(recording_.ui, u"Divide"), 1);
    VXBigNumDivide2(a, 0);
    EXPECT_EQ(Str(VXBigNumGetAsString(a)), u"12345678901234567890");
    EXPECT_EQ(CountShown(recording_.ui, u"Divide2"), 1);
    // Assign copies the second number into the first, so b goes from 0 to a's value.
    VXBigNumAssign(b, a);
    EXPECT_EQ(Str(VXBigNumGetAsString(b)), u"12345678901234567890");
}

TEST_F(ValuesApi, BorderWidthsFollowTheDrawnSides) {
    VXBorderHandle border = VXControlGetBorder(AddStaticBox());
    // Sides are bits: 1 is left, 2 is top and 8 is bottom. At this point only the bottom line is
    // drawn.
    VXBorderSetStyles(border, 8);
    VXPenSetWidth(VXBorderGetPen(border), 1.5);
    VXBorderSetInnerStyles(border, 0);
    VXBorderSetShadow(border, 1);
    VXBorderSetShadowWidth(border, 2);
    // The bottom takes its 1.5 pen plus the shadow of 2. The top and left have neither a line nor
    // a shadow and stay at 0.
    EXPECT_DOUBLE_EQ(VXBorderGetBottomWidth(border), 3.5);
    EXPECT_DOUBLE_EQ(VXBorderGetTopWidth(border), 0);
    EXPECT_DOUBLE_EQ(VXBorderGetRightWidth(border), 2);  // the shadow alone
    EXPECT_DOUBLE_EQ(VXBorderGetLeftWidth(border), 0);
    // The inner line adds its indent and pen on its sides; SetStyle sets and clears side bits.
    VXBorderSetInnerStyle(border, 1, 1);
    VXBorderSetInnerIndent(border, 3);
    VXPenSetWidth(VXBorderGetInnerPen(border), 0.5);
    // The indent of 3 plus the inner pen of 0.5. The outer left line is still off, so the 1.5 pen
    // is not part of the sum.
    EXPECT_DOUBLE_EQ(VXBorderGetLeftWidth(border), 3.5);
    // Several sides can be set in one call, and bits already set stay: 8 with 1 and 2 makes 11.
    // The top then measures the outer pen alone, without the shadow.
    VXBorderSetStyle(border, 1 | 2, 1);
    EXPECT_EQ(VXBorderGetStyles(border), 11);
    EXPECT_DOUBLE_EQ(VXBorderGetTopWidth(border), 1.5);
    EXPECT_EQ(VXBorderGetStyle(border, 2 | 4), 1);  // any of the bits
    // Clearing 8 and 2 from 11 leaves 1. The inner sides are kept in a separate set of bits, so
    // the inner left line is still on at the end.
    VXBorderSetStyle(border, 8 | 2, 0);
    EXPECT_EQ(VXBorderGetStyles(border), 1);
    EXPECT_EQ(VXBorderGetStyle(border, 8), 0);
    EXPECT_EQ(VXBorderGetInnerStyle(border, 1), 1);
}

TEST_F(ValuesApi, AFontGoesBackToItsParentWhenItsSettingsEqualThem) {
    VXFontHandle font = VXControlGetFont(AddStaticBox());
    // The flag follows from comparing the font with its parent. The steps below therefore need a
    // parent that is neither bold nor 21 points in size; with a bold parent, setting bold would
    // leave the flag at 1.
    EXPECT_EQ(VXFontGetParentFont(font), 1);
    VXFontSetBold(font, 1);
    EXPECT_EQ(VXFontGetBold(font), 1);
    EXPECT_EQ(VXFontGetParentFont(font), 0);
    VXFontSetBold(font, 0);
    EXPECT_EQ(VXFontGetParentFont(font), 1);
    VXFontSetPoint(font, 21);
    EXPECT_EQ(VXFontGetParentFont(font), 0);
    // ToDefault drops the font's own settings in one call, so the size read afterwards is the
    // parent's and no longer 21.
    VXFontToDefault(font);
    EXPECT_EQ(VXFontGetParentFont(font), 1);
    EXPECT_NE(VXFontGetPoint(font), 21);
}

// A font clone takes its settings as its own: it outlives the control whose font it copied,
// goes on the report's list (the report frees one the caller leaves) and Free takes it off.
TEST_F(ValuesApi, AFontCloneOutlivesTheControlItCameFrom) {
    VXControlHandle box = AddStaticBox();
    VXFontHandle font = VXControlGetFont(box);
    VXFontSetPoint(font, 17);
    VXFontSetItalic(font, 1);
    const size_t before = Listed();
    VXFontHandle clone = VXFontClone(font);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Listed(), before + 1);
    // This clone comes from the report's font, so the test covers both a font with settings of its
    // own and one without a control. It is never freed here and is left for the report's release.
    VXFontHandle inherited = VXFontClone(VXReportGetFont(report_));
    ASSERT_NE(inherited, nullptr);
    // The name is taken before the controls go, so the clone can be compared with what it copied.
    // It serves again at the end to show that the refused Free left the report's font intact.
    const std::u16string name = Str(VXFontGetName(VXReportGetFont(report_)));
    // The control goes; the clones read what they copied.
    VXControlsRemoveAll(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(
        VXReportHeadersItemAt(VXReportGetReportHeaders(report_), 1))));
    // From here on font and box must not be used, as their control has been removed. Only the
    // clones are read.
    EXPECT_DOUBLE_EQ(VXFontGetPoint(clone), 17);
    EXPECT_EQ(VXFontGetItalic(clone), 1);
    EXPECT_EQ(Str(VXFontGetName(inherited)), name);
    VXFontSetBold(clone, 1);
    EXPECT_EQ(VXFontGetBold(clone), 1);
    VXFontFree(clone);
    // Two clones were listed and one was freed, so one more than before remains.
    EXPECT_EQ(Listed(), before + 1);
    // A report's own font is no caller's: reported, and it stays.
    recording_.ui.shown.clear();
    VXFontFree(VXReportGetFont(report_));
    EXPECT_EQ(CountShown(recording_.ui, u"Font::Free"), 1);
    EXPECT_EQ(Str(VXFontGetName(VXReportGetFont(report_))), name);
}

TEST_F(ValuesApi, TextFormatsKeepTwelveBitsAndOnlyMadeOnesAreFreed) {
    // This format belongs to the text box and is not on the report's list, unlike the ones made
    // through the utility or by cloning.
    VXTextFormatHandle own = VXTextBoxGetTextFormat(VXControlGetAsTextBox(AddStaticBox()));
    const struct {
        int32_t written, read;
    } aligns[] = {{34, 34}, {4096 + 36, 36}, {2047, 2047}, {-1, -1}, {0x7FFFF, -1}};
    // A written value keeps its low 12 bits, read back as a signed number from -2048 to 2047. So
    // 4096 + 36 loses the 4096 and gives 36, 2047 is the largest that survives, and 0x7FFFF has
    // all 12 low bits set and gives -1. Alignment and orientation follow the same rule.
    for (const auto& c : aligns) {
        VXTextFormatSetTextAlign(own, c.written);
        EXPECT_EQ(VXTextFormatGetTextAlign(own), c.read) << c.written;
        VXTextFormatSetTextOrientation(own, c.written);
        EXPECT_EQ(VXTextFormatGetTextOrientation(own), c.read) << c.written;
    }
    // Word wrap is a flag: the nonzero 5 is stored as on and reads back as 1.
    VXTextFormatSetWordWrap(own, 5);
    EXPECT_EQ(VXTextFormatGetWordWrap(own), 1);
    // The text box's own format is no caller's: Free reports it and the format stays.
    const size_t before = Listed();
    recording_.ui.shown.clear();
    VXTextFormatFree(own);
    EXPECT_EQ(CountShown(recording_.ui, u"TextFormat::Free"), 1);
    EXPECT_EQ(VXTextFormatGetWordWrap(own), 1);
    // A made format and its clone are the caller's until Free.
    VXTextFormatHandle made = VXUtilityCreateTextFormat(utility_);
    VXTextFormatSetHtmlTags(made, 1);
    VXTextFormatHandle clone = VXTextFormatClone(made);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(VXTextFormatGetHtmlTags(clone), 1);
    EXPECT_EQ(Listed(), before + 2);
    VXTextFormatFree(clone);
    VXTextFormatFree(made);
    EXPECT_EQ(Listed(), before);
    // Still the one message from the refused Free above: freeing made formats reports nothing.
    EXPECT_EQ(CountShown(recording_.ui, u"TextFormat::Free"), 1);
    // A clone of the text box's own format is a made one of the same report, with its values.
    VXTextFormatSetTextAlign(own, 34);
    VXTextFormatHandle ownClone = VXTextFormatClone(own);
    ASSERT_NE(ownClone, nullptr);
    EXPECT_NE(ownClone, own);
    EXPECT_EQ(VXTextFormatGetTextAlign(ownClone), 34);
    EXPECT_EQ(VXTextFormatGetWordWrap(ownClone), 1);
    EXPECT_EQ(Listed(), before + 1);
    // Changing the clone must not reach the text box's format, which keeps its wrap of 1.
    VXTextFormatSetWordWrap(ownClone, 0);
    EXPECT_EQ(VXTextFormatGetWordWrap(own), 1);
    VXTextFormatFree(ownClone);
    EXPECT_EQ(Listed(), before);
    EXPECT_EQ(CountShown(recording_.ui, u"TextFormat::Free"), 1);
}

TEST_F(ValuesApi, BinaryItemsAndTheImageListOutsideTheirRanges) {
    VXBinaryObjectHandle bin = VXUtilityCreateBinaryObject(utility_);
    ASSERT_EQ(VXBinaryObjectLoadFromMemory(bin, kPng, sizeof kPng), 1);
    ASSERT_EQ(VXBinaryObjectGetItemCount(bin), 1);
    // Binary items count from 0, so with one item both -1 and 1 are outside. A buffer outside the
    // range is null and a size is -1, which cannot be mistaken for an empty item.
    EXPECT_EQ(VXBinaryObjectGetItemBuf(bin, -1), nullptr);
    EXPECT_EQ(VXBinaryObjectGetItemSize(bin, VXBinaryObjectGetItemCount(bin)), -1);
    EXPECT_EQ(VXBinaryObjectGetItemSize(bin, 0), static_cast<int32_t>(sizeof kPng));

    VXImageListHandle images = VXReportGetImageList(report_);
    // The image list counts from 1, unlike the binary items. Adding the same binary twice makes
    // two entries, and each call returns the position of the new one.
    EXPECT_EQ(VXImageListAddFromBinary(images, bin), 1);
    EXPECT_EQ(VXImageListAddFromBinary(images, bin), 2);
    VXPictureHandle first = VXImageListItem(images, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VXImageListItem(images, 0), nullptr);
    EXPECT_EQ(VXImageListItem(images, 3), nullptr);
    // Positions outside 1 to 2 are ignored. The picture taken earlier still reads its width of 1;
    // it is not used once its entry is removed below.
    VXImageListRemove(images, 0);
    VXImageListRemove(images, 3);
    EXPECT_EQ(VXImageListGetCount(images), 2);
    EXPECT_EQ(VXPictureGetWidth(first), 1);
    VXImageListRemove(images, 1);
    EXPECT_EQ(VXImageListGetCount(images), 1);
    VXImageListRemoveAll(images);
    EXPECT_EQ(VXImageListGetCount(images), 0);
}

// Each create function lists one object; Free takes it off; the report frees the rest at its
// release (ASan sees a double or missing delete).
TEST_F(ValuesApi, CreatedObjectsAreListedUntilFreedOrReleased) {
    // The handle types differ, so each row wraps its create and free functions in lambdas over
    // void*. They capture nothing, which lets them convert to plain function pointers.
    const struct {
        const char* kind;
        void* (*create)(VXUtilityHandle);
        void (*free)(void*);
    } kinds[] = {
        {"BigNum", [](VXUtilityHandle u) -> void* { return VXUtilityCreateBigNum(u); },
         [](void* o) { VXBigNumFree(static_cast<VXBigNumHandle>(o)); }},
        {"BinaryObject", [](VXUtilityHandle u) -> void* { return VXUtilityCreateBinaryObject(u); },
         [](void* o) { VXBinaryObjectFree(static_cast<VXBinaryObjectHandle>(o)); }},
        {"DateTime", [](VXUtilityHandle u) -> void* { return VXUtilityCreateDateTime(u); },
         [](void* o) { VXDateTimeFree(static_cast<VXDateTimeHandle>(o)); }},
        {"Picture", [](VXUtilityHandle u) -> void* { return VXUtilityCreatePicture(u); },
         [](void* o) { VXPictureFree(static_cast<VXPictureHandle>(o)); }},
        {"Recordset", [](VXUtilityHandle u) -> void* { return VXUtilityCreateRecordset(u); },
         [](void* o) { VXRecordsetFree(static_cast<VXRecordsetHandle>(o)); }},
        {"TextFormat", [](VXUtilityHandle u) -> void* { return VXUtilityCreateTextFormat(u); },
         [](void* o) { VXTextFormatFree(static_cast<VXTextFormatHandle>(o)); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // Read again in each round, because every earlier round has left its kept object on the
        // list.
        const size_t before = Listed();
        void* freed = k.create(utility_);
        ASSERT_NE(freed, nullptr);
        EXPECT_EQ(Listed(), before + 1);
        void* kept = k.create(utility_);
        EXPECT_EQ(Listed(), before + 2);
        k.free(freed);
        EXPECT_EQ(Listed(), before + 1);
        EXPECT_NE(kept, nullptr);  // left for the release
    }
    // A freed number is not deleted again when the report goes.
    VXBigNumHandle n = VXUtilityCreateBigNum(utility_);
    VXBigNumFree(n);
    // None of the frees so far was refused, so nothing has been reported. The picture below is the
    // first that is.
    EXPECT_TRUE(recording_.ui.shown.empty());
    // A picture a picture box shows is in use: Free reports it and it stays listed.
    VXPictureHandle shown = VXUtilityCreatePicture(utility_);
    VXPictureLoadFromMemory(shown, kPng, sizeof kPng);
    VXControlHandle box = VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(
                                            VXReportHeadersAdd(VXReportGetReportHeaders(report_)))),
                                        7);
    VXPictureBoxSetPicture(VXControlGetAsPictureBox(box), shown);
    const size_t listed = Listed();
    VXPictureFree(shown);
    EXPECT_EQ(Listed(), listed);
    EXPECT_EQ(CountShown(recording_.ui, u"Picture::Free"), 1);
    // The refused picture is still usable, and the report frees it at its release.
    EXPECT_EQ(VXPictureGetWidth(shown), 1);
}

TEST_F(ValuesApi, ColorFromRgbMasksEachPart) {
    const struct {
        int32_t r, g, b;
        uint32_t colour;
    } cases[] = {{255, 0, 0, 255u}, {0, 0, 255, 16711680u}, {256, 0, 0, 0u},
                 {0x12, 0x34, 0x56, 0x563412u}, {-1, 0, 0, 255u}};
    // Red is the lowest byte, then green, then blue: blue 255 is 255 * 65536 = 16711680. Each part
    // keeps its low 8 bits, so 256 becomes 0 and -1 becomes 255.
    for (const auto& c : cases)
        EXPECT_EQ(VXUtilityColorFromRGB(utility_, c.r, c.g, c.b), c.colour)
            << c.r << "," << c.g << "," << c.b;
}

TEST_F(ValuesApi, ADesignMarginChangeCopiesTheDesignMargins) {
    VXPrinterHandle p = VXReportGetPrinter(report_);
    const double design = VXPrinterGetDesignLeftMargin(p);
    // Both margins are moved away from the design values, so that a copy of the design margins
    // would show.
    VXPrinterSetLeftMargin(p, design + 0.75);
    VXPrinterSetRightMargin(p, 0.25);
    // Writing the value the design margin already has is no change, so nothing is copied and the
    // two margins stay.
    VXPrinterSetDesignLeftMargin(p, design);
    EXPECT_DOUBLE_EQ(VXPrinterGetLeftMargin(p), design + 0.75);
    EXPECT_DOUBLE_EQ(VXPrinterGetRightMargin(p), 0.25);
    // A real change copies the design margins over the current ones: left loses its design + 0.75
    // for design + 1, and right loses its 0.25 although only the left design margin was written.
    VXPrinterSetDesignLeftMargin(p, design + 1);
    EXPECT_DOUBLE_EQ(VXPrinterGetLeftMargin(p), design + 1);
    EXPECT_DOUBLE_EQ(VXPrinterGetRightMargin(p), VXPrinterGetDesignRightMargin(p));
    // PaperKind and PaperSize are one value.
    VXPrinterSetPaperKind(p, 11);
    EXPECT_EQ(VXPrinterGetPaperSize(p), 11);
}

// The printer backend of the test, put back to none afterwards.
class ScopedBackend {
public:
    // Forget comes after the switch, both here and in the destructor, so that default printer
    // details are not carried from one backend to the next. As a local of the test, the object is
    // destroyed before TearDown releases the report.
    explicit ScopedBackend(std::unique_ptr<vexil::platform::IvxPrintBackend> b) {
        vexil::platform::SetPrintBackend(std::move(b));
        vexil::CvxDefaultPrinterInfo::Forget();
    }
    ~ScopedBackend() {
        vexil::platform::SetPrintBackend(vexil::platform::CreateNoPrinterBackend());
        vexil::CvxDefaultPrinterInfo::Forget();
    }
};

TEST_F(ValuesApi, PaperNamesComeFromTheLastListInsideItsCount) {
    const auto folder = std::filesystem::temp_directory_path() / "vx_valuesapi_sink";
    ScopedBackend backend(vexil::platform::CreateFileSinkPrintBackend(folder.u16string()));
    EXPECT_EQ(VXUtilityGetPrinterCount(utility_), 1);
    EXPECT_EQ(Str(VXUtilityGetPrinterName(utility_, 1)), u"PDF File");
    // This call also loads the list that the paper name calls read, so it has to come before them.
    // Names count from 1 to count, and the positions 0 and count + 1 give an empty string.
    const int32_t count = VXUtilityGetPrinterPaperCount(utility_, u"PDF File");
    ASSERT_GT(count, 0);
    EXPECT_EQ(Str(VXUtilityGetPrinterPaperName(utility_, 0)), u"");
    EXPECT_EQ(Str(VXUtilityGetPrinterPaperName(utility_, count + 1)), u"");
    EXPECT_NE(Str(VXUtilityGetPrinterPaperName(utility_, 1)), u"");
    EXPECT_NE(Str(VXUtilityGetPrinterPaperName(utility_, count)), u"");
    // An unknown printer has 0 papers and replaces the list with an empty one, so position 1,
    // which had a name before, now gives an empty string.
    EXPECT_EQ(VXUtilityGetPrinterPaperCount(utility_, u"No such printer"), 0);
    EXPECT_EQ(Str(VXUtilityGetPrinterPaperName(utility_, 1)), u"");
}

TEST_F(ValuesApi, OnlineIsFalseAndReportedWithoutAPrinter) {
    ScopedBackend backend(vexil::platform::CreateNoPrinterBackend());
    EXPECT_EQ(VXPrinterGetOnline(VXReportGetPrinter(report_)), 0);
    EXPECT_EQ(CountShown(recording_.ui, u"Printer::Online Read"), 1);
}

TEST_F(ValuesApi, TheResponseIsAlwaysEmptyAndOptionsAreProcessWide) {
    VXUtilityAppendResponseString(utility_, u"name", u"value");
    VXUtilityAppendResponseNumber(utility_, u"n", 2);
    EXPECT_EQ(Str(VXUtilityTransferResponse(utility_)), u"");

    VXReportHandle other = VXReportCreate();
    VXUtilityHandle u2 = VXReportGetUtility(other);
    const int32_t was = VXUtilityGetTextWrapByWord(utility_);
    VXUtilitySetTextWrapByWord(utility_, !was);
    EXPECT_EQ(VXUtilityGetTextWrapByWord(u2), !was);
    // Setting the old value through the second report proves the option is shared in both
    // directions, and also leaves the process as the test found it for those that follow.
    VXUtilitySetTextWrapByWord(u2, was);
    EXPECT_EQ(VXUtilityGetTextWrapByWord(utility_), was);
    VXReportRelease(other);
}

TEST_F(ValuesApi, AlertAndLogWriteOneMessageRecord) {
    VXUtilityAlert(utility_, u"disk almost full");
    // A null text is taken as empty, so the record holds the prefix alone.
    VXUtilityLog(utility_, nullptr);
    ASSERT_EQ(recording_.ui.shown.size(), 2u);
    EXPECT_EQ(recording_.ui.shown[0].text, u"Alert Message: disk almost full");
    EXPECT_EQ(recording_.ui.shown[0].type, 64);
    EXPECT_EQ(recording_.ui.shown[1].text, u"Alert Message: ");
}

}  // namespace
