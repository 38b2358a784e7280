/*
 * Exercises the report template object from several sides: its starting values, the way a plain
 * JSON text fills its fields, lookups over its parts, the ownership of its pictures, and copying
 * and clearing. Many tests build a small JSON document, pass it through modeltest::LoadPlainJson
 * and read the fields back, so decoder and report are checked together. Messages the model shows
 * gather in recording.ui.shown, which keeps growing within a test; a step that counts messages
 * must know what earlier steps left there, or clear it first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/files.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/recordingui.h"
#include "core/report.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/proptable.h"
#include "modeltest.h"

using namespace vexil;
using modeltest::ReadFixture;

namespace {

// Adds nothing to ModelTest. The class is needed because gtest takes the suite name from it and
// builds a fresh instance for each test.
class Report : public modeltest::ModelTest {};

}  // namespace

// Nothing is loaded here, so these are the values that stand until a template sets a property.
// TemplateNumbersStayWithinTheirRange relies on some of them: a refused code page leaves 65001, a
// refused paper size leaves 9.
TEST_F(Report, NewReportDefaults) {
    CVXReport r;
    EXPECT_TRUE(r.GetIsBlank());
    EXPECT_EQ(r.DisplayMode, 3);
    EXPECT_EQ(r.SaveKind, 3);
    EXPECT_EQ(r.Lock, 0);
    EXPECT_FALSE(r.GetHasFloatControl());
    EXPECT_EQ(r.GetReportVersion(), u"7.0.0.0");
    EXPECT_EQ(r.GetTypeCode(), 1u);
    // A report that is not embedded is its own parent and its own owner, so a walk up the parents
    // cannot wait for a null pointer to stop.
    EXPECT_EQ(r.GetParent(), &r);
    EXPECT_EQ(r.GetOwnerReport(), &r);
    EXPECT_EQ(r.GetName(), u"Report");
    EXPECT_TRUE(r.AlignToGrid);
    EXPECT_EQ(r.GridColsPerUnit, 5);
    EXPECT_EQ(r.GridRowsPerUnit, 5);
    EXPECT_TRUE(r.ShowGrid);
    EXPECT_EQ(r.Unit, 1);
    EXPECT_EQ(r.CodePage, 65001);
    EXPECT_EQ(r.BackColor, 0xFFFFFFu);
    EXPECT_EQ(r.PageDivideCount, 1);
    EXPECT_EQ(r.PageDivideSpacing, 0);
    EXPECT_TRUE(r.PrintAsDesignPaper);
    // The flags are joined by ||, so a failure says that one of them was on but not which.
    EXPECT_FALSE(r.PageDivideLine || r.MonoPrint || r.MirrorMargins || r.AbortOnError ||
                 r.ContinuePrint || r.SkipQuery || r.BackImagePreview || r.BackImagePrint);
    EXPECT_EQ(r.WatermarkAlignment, 3);
    EXPECT_EQ(r.WatermarkSizeMode, 1);
    EXPECT_EQ(r.TOCColumnCount, 1);
    // 96 pixels and 2.54 centimetres to the inch give about 37.8 pixels for unit 1. The value is a
    // rounded quotient, hence the comparison that tolerates the last few bits.
    EXPECT_DOUBLE_EQ(r.PixelsPerUnitX, 96 / 2.54);
    EXPECT_EQ(r.GetPrinter().DesignPaperSize, 9);
    EXPECT_EQ(r.GetPrinter().DesignPaperWidth, 21);
    EXPECT_EQ(r.GetPrinter().DesignPaperLength, 29.7);
    EXPECT_EQ(r.GetPrinter().DesignLeftMargin, 2.5);
    EXPECT_EQ(r.GetPrinter().DesignPaperOrientation, 1);
    EXPECT_TRUE(r.GetPrinter().DesignPrinterName.empty());
    // The report font starts from the process's default font when there is one.
    if (const marvane::CmvFont* font = marvane::GetDefaultFont()) {
        // ASSERT ends the test on null, because the next line reads through the pointer.
        ASSERT_NE(r.Font.GetPendingData(), nullptr);
        EXPECT_EQ(r.Font.GetPendingData()->faceName, font->faceName);
    } else {
        EXPECT_EQ(r.Font.GetPendingData(), nullptr);
    }
}

// Many expected values differ from those in NewReportDefaults, so a key that was not read shows up
// as its default: Lock is 2 against 0, GridColsPerUnit 8 against 5, CodePage 936 against 65001.
TEST_F(Report, PlainTemplateDecodesIntoTheFields) {
    std::u16string text = ReadFixture("report_plain.json");
    // Tells a fixture that gave no text apart from a decoder that could not read it.
    ASSERT_FALSE(text.empty());
    CVXReport r;
    ASSERT_TRUE(modeltest::LoadPlainJson(r, text));
    EXPECT_EQ(r.ReportVersion, u"7.0.0.0");
    EXPECT_EQ(r.Lock, 2);
    EXPECT_EQ(r.Tag, u"quarterly\tsales");
    EXPECT_EQ(r.Title, u"Quarterly \"Sales\"");
    EXPECT_EQ(r.Author, u"李伟");
    EXPECT_EQ(r.Description, u"line one\nline two");
    EXPECT_EQ(r.Unit, 2);
    // Unit 2 measures in inches, so the scale is the plain 96 and not 96 / 2.54. Decoding the unit
    // has to bring the pixel scale along; changing the Unit field alone would leave the two out of
    // step.
    EXPECT_DOUBLE_EQ(r.PixelsPerUnitX, 96.0);
    EXPECT_EQ(r.CodePage, 936);
    EXPECT_FALSE(r.AlignToGrid);
    EXPECT_EQ(r.GridColsPerUnit, 8);
    EXPECT_EQ(r.GridRowsPerUnit, 4);
    EXPECT_FALSE(r.ShowGrid);
    EXPECT_EQ(r.GetFontPool().GetFaceNames(), u"SimSun;DejaVu Sans");
    EXPECT_EQ(r.BackColor, 0xFFu);  // pure red
    EXPECT_EQ(r.PageDivideCount, 2);
    EXPECT_EQ(r.PageDivideSpacing, 0.25);
    EXPECT_TRUE(r.PageDivideLine);
    EXPECT_FALSE(r.PrintAsDesignPaper);
    EXPECT_TRUE(r.MonoPrint && r.MirrorMargins && r.AbortOnError && r.ContinuePrint);
    // This is the script after the JSON escapes are resolved. The four backslashes of this literal
    // are two in the script, so the script's own escape survives and is not resolved a second
    // time.
    EXPECT_EQ(r.GlobalScript, u"var total = 0;\r\nfunction f() { return \"a\\\\b\"; }");
    EXPECT_EQ(r.PrintPageScript, u"Report.Tag = \"p\";");
    EXPECT_EQ(r.BackImageFile, u"back.png");
    EXPECT_TRUE(r.BackImagePreview);
    EXPECT_EQ(r.WatermarkAlignment, 5);
    EXPECT_EQ(r.WatermarkSizeMode, 2);
    EXPECT_EQ(r.ConnectionString, u"Provider=x;\nData Source=y");
    EXPECT_EQ(r.QuerySQL, u"select * from orders where total > 100");
    EXPECT_EQ(r.XmlTableName, u"Orders");
    EXPECT_TRUE(r.SkipQuery);
    EXPECT_EQ(r.TOCReportHeader, u"Contents");
    EXPECT_EQ(r.TOCColumnCount, 2);

    // "Font": a leading "@" is dropped, "Size" is points times 10000, "Weight" 700 is bold.
    const marvane::CmvFontData* font = r.Font.GetPendingData();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->faceName, u"宋体");
    EXPECT_EQ(font->size, 12);
    EXPECT_TRUE(font->bold);
    EXPECT_TRUE(font->italic);
    EXPECT_FALSE(font->underline || font->strikeout);
    EXPECT_EQ(font->charset, 134);

    const CVXPrinter& p = r.GetPrinter();
    EXPECT_EQ(p.DesignPrinterName, u"Office Laser");
    EXPECT_EQ(p.DesignPaperName, u"Ledger");
    EXPECT_EQ(p.DesignPaperSize, 256);
    EXPECT_EQ(p.DesignPaperWidth, 30);
    EXPECT_EQ(p.DesignPaperLength, 20.5);
    EXPECT_EQ(p.DesignPaperOrientation, 2);
    EXPECT_EQ(p.DesignLeftMargin, 1.5);
    EXPECT_EQ(p.DesignTopMargin, 1);
    EXPECT_EQ(p.DesignRightMargin, 1.25);
    EXPECT_EQ(p.DesignBottomMargin, 2);
    EXPECT_EQ(p.PrintRotation, 1);
    EXPECT_EQ(p.PrintOffsetX, 0.1);
    EXPECT_EQ(p.PrintOffsetY, -0.2);
    EXPECT_TRUE(p.PrintOffsetSaveToLocal);
    // After reading, the design margins become the current ones, in the report's unit.
    EXPECT_EQ(p.LeftMargin, 1.5);
    EXPECT_EQ(p.GetMarginUnit(), 2);
    EXPECT_TRUE(p.IsDesignPending());

    // Images are counted from 1, so with two of them the valid indexes are 1 and 2. The count is
    // asserted because the lines below use the result of Item directly.
    ASSERT_EQ(r.GetImageList().GetCount(), 2);
    EXPECT_EQ(r.GetImageList().Item(1)->GetByteCount(), 3);
    EXPECT_EQ(r.GetImageList().Item(2)->GetBytes()[0], 0xFF);

    // Retired keys are accepted without a message; nothing else was unknown.
    EXPECT_TRUE(recording.ui.shown.empty());
}

// "Point" is taken as it stands, "Size" is divided by 10000 (120000 gives 12), and without either
// the size is 9.75. A "Weight" that follows "Bold" has the last word: 400 turns bold off again
// although "Bold" was true.
TEST_F(Report, FontObjectRules) {
    const struct {
        const char* what;
        const char16_t* font;
        const char16_t* name;
        double size;
        bool bold;
    } cases[] = {
        {"point size", u"{\"Name\":\"Arial\",\"Point\":10.5}", u"Arial", 10.5, false},
        {"default size", u"{\"Name\":\"Arial\",\"Bold\":true}", u"Arial", 9.75, true},
        {"size times 10000", u"{\"Name\":\"Arial\",\"Size\":120000}", u"Arial", 12, false},
        {"weight 700", u"{\"Name\":\"Arial\",\"Weight\":700}", u"Arial", 9.75, true},
        {"weight 400", u"{\"Name\":\"Arial\",\"Bold\":true,\"Weight\":400}", u"Arial", 9.75, false},
        {"vertical face", u"{\"Name\":\"@SimSun\"}", u"SimSun", 9.75, false},
    };
    for (const auto& c : cases) {
        std::u16string text = u"{\"Version\":\"7.0\",\"Font\":" + std::u16string(c.font) + u"}";
        // A new report for each case, so the font of one case cannot pass for the result of the
        // next.
        CVXReport r;
        ASSERT_TRUE(modeltest::LoadPlainJson(r, text)) << c.what;
        const marvane::CmvFontData* font = r.Font.GetPendingData();
        ASSERT_NE(font, nullptr) << c.what;
        EXPECT_EQ(font->faceName, c.name) << c.what;
        EXPECT_EQ(font->size, c.size) << c.what;
        EXPECT_EQ(font->bold, c.bold) << c.what;
    }

    // A font object without a name.
    std::u16string text = u"{\"Version\":\"7.0\",\"Font\":{\"Point\":12}}";
    // The same report serves both remaining parts: after the exception it must still be able to
    // load the next template.
    CVXReport r;
    try {
        modeltest::LoadPlainJson(r, text);
        // FAIL returns from the test, so the code after the catch block runs only when the
        // exception came.
        FAIL() << "no exception";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(e.message(), u"Font name is undefined");
    }
    // "Lock" is not a font key.
    text = u"{\"Version\":\"7.0\",\"Font\":{\"Name\":\"Arial\",\"Lock\":\"All\"}}";
    // An unknown key with a simple value does not fail the load, even inside the font object. It
    // is reported once, with the item quoted as it stands in the template.
    ASSERT_TRUE(modeltest::LoadPlainJson(r, text));
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_EQ(recording.ui.shown[0].text, modeltest::UnparsableItemText(u"\"Lock\":\"All\""));
}

// The kind of value decides what an unknown key does: a plain value is passed over and the load
// succeeds, while an object or an array fails the whole load. A document without its closing brace
// fails too, and an empty image list is valid.
TEST_F(Report, ReadingFailsOnUnknownChildrenAndBrokenDocuments) {
    const struct {
        const char* what;
        const char16_t* json;
        bool ok;
    } cases[] = {
        {"unknown atom", u"{\"Version\":\"7.0\",\"Nope\":1,\"Title\":\"t\"}", true},
        {"unknown object", u"{\"Version\":\"7.0\",\"Nope\":{},\"Title\":\"t\"}", false},
        {"unknown array", u"{\"Version\":\"7.0\",\"Nope\":[],\"Title\":\"t\"}", false},
        {"printer with a child", u"{\"Version\":\"7.0\",\"Printer\":{\"Pen\":{}}}", false},
        {"image list element of another shape", u"{\"Version\":\"7.0\",\"ImageList\":[[]]}", false},
        {"unterminated", u"{\"Version\":\"7.0\",\"Title\":\"t\"", false},
        {"empty image list", u"{\"Version\":\"7.0\",\"ImageList\":[]}", true},
    };
    for (const auto& c : cases) {
        CVXReport r;
        std::u16string text(c.json);
        // EXPECT and not ASSERT, so that one wrong case does not hide the ones after it.
        EXPECT_EQ(modeltest::LoadPlainJson(r, text), c.ok) << c.what;
    }
}

TEST_F(Report, OlderTemplatesAndMoneyLineKeys) {
    CVXReport r;
    std::u16string v5 =
        u"{\"Version\":\"5.0.1\",\"ShowMoneyDigit\":9,\"ShowMoneyLineColor\":\"FF\"}";
    ASSERT_TRUE(modeltest::LoadPlainJson(r, v5));
    EXPECT_FALSE(r.PrintAsDesignPaper);
    // The money line settings are read from the report's own decoder, not from a field of the
    // report.
    const VXMoneyLineSettings* money = r.GetOwnDecoder()->GetMoneyLineSettings();
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->digitCount, 9);
    // The colour text is hexadecimal: "FF" is 255. The separator colour below is not in the
    // template and shows its default.
    EXPECT_EQ(money->lineColor, 0xFFu);
    EXPECT_EQ(money->sepLineColor, 0x800080u);

    std::u16string v7 = u"{\"Version\":\"7.0.0.0\"}";
    ASSERT_TRUE(modeltest::LoadPlainJson(r, v7));
    EXPECT_TRUE(r.PrintAsDesignPaper);
}

// An embedded report reads through the decoder of the report around it. Only the inner report's
// fields may change, although the decoder belongs to the outer one; the last check makes sure of
// that.
TEST_F(Report, EmbeddedReportDecodesThroughTheEnclosingDecoder) {
    CVXReport outer, inner;
    inner.SetParentReport(&outer);
    // Neither report has a decoder yet. Asking for one throws and does not return null, so callers
    // need no null check but must set the decoder first.
    EXPECT_THROW(inner.GetPropertyDecoder(), marvane::CmvException);
    std::u16string text = u"{\"Title\":\"inner\",\"Tag\":\"x\"}";
    auto decoder = std::make_unique<CvxPropertyDecoderJsonPure>();
    decoder->SetText(text.data(), text.size());
    // The outer report owns the decoder from here on and the local pointer is null, which is why
    // the next line asks the report for it.
    outer.SetOwnDecoder(std::move(decoder));
    EXPECT_EQ(inner.GetPropertyDecoder(), outer.GetOwnDecoder());
    ASSERT_TRUE(inner.DecodeProperties());
    EXPECT_EQ(inner.Title, u"inner");
    EXPECT_EQ(inner.Tag, u"x");
    EXPECT_TRUE(outer.Title.empty());
}

// Gives three controls the same name in different letter case, one each in the report header, the
// page header and the floating controls, so that a lookup has to choose. The order in which the
// parts were created must not matter: the page header is made first but comes second.
TEST_F(Report, PartsAndLookups) {
    CVXReport r;
    CVXPageHeader* header = r.InsertPageHeader();
    ASSERT_NE(header, nullptr);
    // The argument of Add is the control type, as AssignCopiesTheTemplate shows by reading it
    // back.
    header->GetControls()->Add(1)->Name = u"Shared";
    EXPECT_EQ(r.InsertPageHeader(), header);  // the second call keeps the section
    EXPECT_EQ(header->GetControls()->GetCount(), 1);
    EXPECT_FALSE(r.GetIsBlank());

    CVXReportHeader* reportHeader = r.GetReportHeaders().Add();
    CVXControl* inReportHeader = reportHeader->GetControls()->Add(4);
    inReportHeader->Name = u"shared";
    CVXControl* floating = r.GetFloatControls()->Add(1);
    floating->Name = u"Floating";
    CVXControl* floatingTwin = r.GetFloatControls()->Add(1);
    floatingTwin->Name = u"SHARED";
    EXPECT_TRUE(r.GetHasFloatControl());

    // A report header wins over the page header, a section over the floating controls; letter
    // case does not matter.
    EXPECT_EQ(r.ControlByName(u"SHARED"), inReportHeader);
    EXPECT_EQ(r.ControlByName(u"floating"), floating);
    EXPECT_EQ(r.ControlByName(u"missing"), nullptr);
    EXPECT_EQ(r.ControlByName(nullptr), nullptr);
    EXPECT_EQ(inReportHeader->GetOwnerReport(), &r);
    EXPECT_EQ(inReportHeader->GetTypeCode(), 13u);

    // The walk over all controls, and its end.
    std::vector<CVXControl*> walked;
    // The report keeps the position of the walk, since FindNextControl takes no argument; a second
    // walk started inside the loop would move the first. The four controls are one in the report
    // header, one in the page header and two floating.
    for (CVXControl* c = r.FindFirstControl(); c; c = r.FindNextControl()) walked.push_back(c);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[0], inReportHeader);
    EXPECT_EQ(walked[3], floatingTwin);
    // Past its end the walk stays there: further calls keep returning null until FindFirstControl
    // starts it over.
    EXPECT_EQ(r.FindNextControl(), nullptr);
    EXPECT_EQ(r.FindNextControl(), nullptr);
    EXPECT_EQ(r.FindFirstControl(), inReportHeader);

    // A null name is accepted and stored as an empty one.
    CVXParameter* p = r.AddParameter(nullptr, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name, u"");
    EXPECT_EQ(p->DataType, 2);
    CVXParameter* named = r.AddParameter(u"StartDate", 6);
    EXPECT_EQ(r.ParameterByName(u"STARTDATE"), named);
    // An empty name finds nothing, although the first parameter has exactly that name.
    EXPECT_EQ(r.ParameterByName(u""), nullptr);
    EXPECT_EQ(r.ParameterByName(nullptr), nullptr);

    std::vector<CVXSection*> sections;
    // Sections come in the order of the parts, not of their creation. The floating controls are no
    // section, so the count is two.
    r.CollectSections(sections);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0], reportHeader);
    EXPECT_EQ(sections[1], header);

    // Two calls must give the same object: the report keeps its graphics and does not make new
    // ones each time.
    EXPECT_EQ(r.GetGraphics(), r.GetGraphics());
    EXPECT_NE(r.GetUtility(), nullptr);
    EXPECT_TRUE(recording.ui.shown.empty());
}

// A report holds its back image in one of two ways. SetBackImage shares a picture the caller owns
// and raises its use count; the Load methods make a picture the report itself owns and deletes.
// Replacing a picture has to undo the right one of the two.
TEST_F(Report, PicturesOwnedAndShared) {
    CVXReport r;
    const uint8_t bytes[] = {1, 2, 3};
    // Declared after the report and therefore destroyed before it, so the report must have let go
    // of the picture by then. Loading from the file below does that.
    std::unique_ptr<CVXPicture> shared = CreatePictureFromMemory(&r, bytes, 3, true);
    r.SetBackImage(shared.get());
    EXPECT_EQ(shared->GetUseCount(), 1);
    EXPECT_FALSE(r.IsBackImageOwned());
    // Loading replaces it; the shared picture survives with its use count lowered back.
    const std::u16string file = marvane::Utf8ToUtf16(VX_BUILD_DIR "/model_back_image.bin");
    // Only two of the three bytes are written, so a byte count of 2 tells the loaded picture from
    // the shared one.
    marvane::WriteBinaryFile(file, bytes, 2);
    r.LoadBackImageFromFile(file.c_str());
    EXPECT_EQ(shared->GetUseCount(), 0);
    ASSERT_NE(r.GetBackImage(), nullptr);
    EXPECT_TRUE(r.IsBackImageOwned());
    EXPECT_EQ(r.GetBackImage()->GetByteCount(), 2);
    // A loaded picture is deleted when replaced (the sanitizer sees a leak otherwise).
    r.LoadBackImageFromMemory(bytes, 2);
    EXPECT_EQ(r.GetBackImage()->GetByteCount(), 2);
    // A file that cannot be read is reported and keeps the picture.
    r.LoadBackImageFromFile(u"/nonexistent/picture.png");
    EXPECT_EQ(r.GetBackImage()->GetByteCount(), 2);
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"Report::LoadBackImageFromFile"),
              std::u16string::npos);
    // Emptied so that the single message expected further down, for the background file, is
    // counted from zero.
    recording.ui.shown.clear();
    // Nothing happens for missing bytes.
    r.LoadBackImageFromMemory(nullptr, 2);
    r.LoadBackImageFromMemory(bytes, 0);
    EXPECT_EQ(r.GetBackImage()->GetByteCount(), 2);

    r.LoadWatermarkFromMemory(bytes, 3);
    CVXReport copy;
    copy.Assign(r);
    ASSERT_NE(copy.GetWatermark(), nullptr);
    // Assign copies the watermark into a picture of its own: another object with the same three
    // bytes. Sharing the pointer would leave two reports owning one picture.
    EXPECT_NE(copy.GetWatermark(), r.GetWatermark());
    EXPECT_EQ(copy.GetWatermark()->GetByteCount(), 3);

    CVXReport watermarkOnly;
    watermarkOnly.LoadWatermarkFromMemory(bytes, 1);
    // The earlier source had a back image and this one has none, so Assign must also take over the
    // absence. The watermark goes from three bytes to one.
    copy.Assign(watermarkOnly);
    EXPECT_EQ(copy.GetBackImage(), nullptr);
    ASSERT_NE(copy.GetWatermark(), nullptr);
    EXPECT_EQ(copy.GetWatermark()->GetByteCount(), 1);

    // A missing background file is reported under the picture maker's context and leaves no
    // picture.
    CVXReport withFile;
    withFile.BackImageFile = u"/nonexistent/back.png";
    withFile.BackImagePrint = true;
    EXPECT_EQ(withFile.GetBackgroundImage(), nullptr);
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"Picture::CreateFromFile"), std::u16string::npos);
    // The load is tried once per file name.
    EXPECT_EQ(withFile.GetBackgroundImage(), nullptr);
    EXPECT_EQ(recording.ui.shown.size(), 1u);
    // A parent report's picture serves an embedded report that shows none of its own.
    CVXReport inner;
    inner.SetParentReport(&r);
    r.BackImagePreview = true;
    // ResolveBackImage goes up to the parent and hands out the parent's own picture, while
    // GetBackgroundImage on the same inner report stays null.
    EXPECT_EQ(inner.ResolveBackImage(), r.GetBackImage());
    EXPECT_EQ(inner.GetBackgroundImage(), nullptr);
}

// Assign replaces and does not merge: the detail grid put into the target beforehand is gone
// afterwards, and the target holds parts of its own made after the source's.
TEST_F(Report, AssignCopiesTheTemplate) {
    CVXReport source;
    std::u16string text = ReadFixture("report_plain.json");
    ASSERT_TRUE(modeltest::LoadPlainJson(source, text));
    source.InsertPageFooter()->GetControls()->Add(8)->Name = u"Memo";
    source.AddParameter(u"P1", 1);
    source.GetFloatControls()->Add(1)->Name = u"F";
    source.LatestLoadedFile = u"a.vxf";

    CVXReport target;
    target.InsertDetailGrid();
    target.Assign(source);
    EXPECT_EQ(target.GetDetailGrid(), nullptr);
    EXPECT_EQ(target.Title, source.Title);
    EXPECT_EQ(target.Lock, 2);
    EXPECT_EQ(target.Unit, 2);
    EXPECT_EQ(target.GlobalScript, source.GlobalScript);
    EXPECT_EQ(target.GetFontPool().GetFaceNames(), u"SimSun;DejaVu Sans");
    EXPECT_EQ(target.GetPrinter().DesignPaperWidth, 30);
    EXPECT_EQ(target.GetImageList().GetCount(), 2);
    ASSERT_NE(target.GetPageFooter(), nullptr);
    // 8 is the type given to Add in the source, so the type travels with the copy. The lookup uses
    // lower case for a control named "Memo".
    EXPECT_EQ(target.ControlByName(u"memo")->GetControlType(), 8);
    ASSERT_NE(target.ParameterByName(u"p1"), nullptr);
    // A copied control must belong to the report it now lives in; a pointer back to the source
    // would outlast the source.
    EXPECT_EQ(target.ControlByName(u"F")->GetOwnerReport(), &target);
    EXPECT_EQ(target.LatestLoadedFile, u"a.vxf");
    EXPECT_EQ(target.GetTypeCode(), 1u);
}

// A RunCounter of 1 makes Clear refuse: it shows a message and leaves both title and sections.
// ReloadAllowed lifts the refusal while the counter still stands at 1.
TEST_F(Report, ClearDuringARunKeepsTheTemplate) {
    CVXReport r;
    r.Title = u"kept";
    r.InsertPageHeader();
    r.RunCounter = 1;
    r.Clear();
    EXPECT_EQ(r.Title, u"kept");
    EXPECT_NE(r.GetPageHeader(), nullptr);
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    // Compared with the language table and not with a literal, so the check holds for whatever
    // text is loaded.
    EXPECT_EQ(recording.ui.shown[0].text, marvane::GetLangText(26542));
    EXPECT_EQ(recording.ui.shown[0].type, 16);

    // While the run allows reloading, Clear resets.
    r.ReloadAllowed = true;
    r.Clear();
    EXPECT_TRUE(r.Title.empty());
    EXPECT_TRUE(r.GetIsBlank());
    EXPECT_EQ(r.Lock, 0);
}

// Counts, sizes and indexes a template sets stay within what the property can mean: the 32-bit
// value the number reader keeps is clamped; a property with a fixed list refuses other values,
// as a number that is not finite is refused (the property keeps its value, the item is
// reported).
TEST_F(Report, TemplateNumbersStayWithinTheirRange) {
    using Get = double (*)(CVXReport&);
    // Each case is one JSON item, a getter for the field it sets, the expected value and whether a
    // message is due. Clamping is silent, as with 101 rows becoming 100; refusing is reported and
    // leaves the default, as with code page 70000 leaving 65001. The getters capture nothing,
    // which lets them convert to the plain function pointer.
    const struct {
        const char16_t* item;
        Get get;
        double value;
        bool reported;
    } cases[] = {
        // -99999999999999999999999 keeps its low 32 bits: 159,383,553.
        {u"\"PageDivideCount\":-99999999999999999999999",
         [](CVXReport& r) -> double { return r.PageDivideCount; }, 100, false},
        {u"\"PageDivideCount\":0", [](CVXReport& r) -> double { return r.PageDivideCount; }, 1,
         false},
        {u"\"PageDivideCount\":3", [](CVXReport& r) -> double { return r.PageDivideCount; }, 3,
         false},
        // 2147483648 wraps to -2147483648.
        {u"\"GridColsPerUnit\":2147483648",
         [](CVXReport& r) -> double { return r.GridColsPerUnit; }, 1, false},
        {u"\"GridRowsPerUnit\":101", [](CVXReport& r) -> double { return r.GridRowsPerUnit; }, 100,
         false},
        {u"\"TOCColumnCount\":-4", [](CVXReport& r) -> double { return r.TOCColumnCount; }, 1,
         false},
        {u"\"PageDivideSpacing\":1e400", [](CVXReport& r) -> double { return r.PageDivideSpacing; },
         0, true},
        {u"\"PageDivideSpacing\":-1e400",
         [](CVXReport& r) -> double { return r.PageDivideSpacing; }, 0, true},
        {u"\"PageDivideSpacing\":1e300", [](CVXReport& r) -> double { return r.PageDivideSpacing; },
         kMaxTemplateLength, false},
        {u"\"CodePage\":936", [](CVXReport& r) -> double { return r.CodePage; }, 936, false},
        {u"\"CodePage\":70000", [](CVXReport& r) -> double { return r.CodePage; }, 65001, true},
        // Paper codes: every code a device mode holds, drivers' own above 256 included.
        {u"\"Printer\":{\"Size\":300}",
         [](CVXReport& r) -> double { return r.GetPrinter().DesignPaperSize; }, 300, false},
        {u"\"Printer\":{\"Size\":32767}",
         [](CVXReport& r) -> double { return r.GetPrinter().DesignPaperSize; }, 32767, false},
        {u"\"Printer\":{\"Size\":32768}",
         [](CVXReport& r) -> double { return r.GetPrinter().DesignPaperSize; }, 9, true},
        {u"\"Printer\":{\"Size\":0}",
         [](CVXReport& r) -> double { return r.GetPrinter().DesignPaperSize; }, 9, true},
        {u"\"Printer\":{\"LeftMargin\":-3}",
         [](CVXReport& r) -> double { return r.GetPrinter().DesignLeftMargin; }, 0, false},
    };
    for (const auto& c : cases) {
        CVXReport r;
        std::u16string doc = u"{\"Version\":\"7.0\"," + std::u16string(c.item) + u"}";
        // The load succeeds in every case: a refused item costs a message, not the document.
        ASSERT_TRUE(modeltest::LoadPlainJson(r, doc)) << marvane::Utf16ToUtf8(c.item);
        EXPECT_EQ(c.get(r), c.value) << marvane::Utf16ToUtf8(c.item);
        std::vector<std::u16string> shown;
        for (const auto& m : recording.ui.shown) shown.push_back(m.text);
        // The recorder lives as long as the test, so it is emptied here for the next case to count
        // only its own messages.
        recording.ui.shown.clear();
        if (c.reported) {
            ASSERT_EQ(shown.size(), 1u) << marvane::Utf16ToUtf8(c.item);
            // The item as it stands, without an enclosing object.
            std::u16string item = c.item;
            // The message quotes the inner item alone. For "Printer":{"Size":0}, 20 characters
            // long, the brace is at 10, so 8 characters from position 11 remain: "Size":0. The 2
            // stands for the two braces; an item without a brace is used whole.
            if (size_t brace = item.rfind(u'{'); brace != std::u16string::npos)
                item = item.substr(brace + 1, item.size() - brace - 2);
            EXPECT_EQ(shown[0], modeltest::UnparsableItemText(item))
                << marvane::Utf16ToUtf8(c.item);
        } else {
            EXPECT_TRUE(shown.empty()) << marvane::Utf16ToUtf8(c.item);
        }
    }
}
