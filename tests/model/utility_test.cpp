#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <unistd.h>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/control.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/report/utility.h"
#include "engine/model/values/values.h"
#include "modelpng.h"
#include "modeltest.h"

using namespace vexil;

namespace {

class Utility : public modeltest::ModelTest {
protected:
    CVXUtility& U() { return *report.GetUtility(); }
    // Whether the last shown message names the context.
    bool LastShownNames(const char16_t* context) {
        return !recording.ui.shown.empty() &&
               recording.ui.shown.back().text.find(context) != std::u16string::npos;
    }
    CVXReport report;
};

// A measuring interface that gives 10 pixels per unit of text, lines of 20 pixels, and fits one
// unit per 10 pixels of width.
void FakeExtent(const char16_t*, int length, marvane::CmvFont*, const CVXTextFormat*,
                int32_t& width, int32_t& height) {
    width = length * 10 * 256;
    height = 20 * 256;
}
void FakeWrapped(const char16_t*, int length, int32_t wrapWidth, marvane::CmvFont*,
                 const CVXTextFormat*, int32_t& width, int32_t& height) {
    const int perLine = std::max(1, wrapWidth / (10 * 256));
    width = std::min(length, perLine) * 10 * 256;
    height = (length + perLine - 1) / perLine * 20 * 256;
}
int FakeFit(const char16_t*, int length, int32_t width, int32_t, marvane::CmvFont*,
            const CVXTextFormat*) {
    return std::min(length, width / (10 * 256));
}
const VXFontMeasuring kFakeMeasuring = {FakeExtent, FakeWrapped, FakeFit};

}  // namespace

TEST_F(Utility, ShrinkRatioIsClamped) {
    const double kept = CVXUtility::GetShrinkFontMinWidthRatio();
    const struct {
        double set, read;
    } cases[] = {{0.2, 0.5}, {3, 1.0}, {0.75, 0.75}, {std::nan(""), 0.75}, {-1, 0.5}};
    for (const auto& c : cases) {
        CVXUtility::SetShrinkFontMinWidthRatio(c.set);
        EXPECT_EQ(CVXUtility::GetShrinkFontMinWidthRatio(), c.read) << c.set;
    }
    CVXUtility::SetShrinkFontMinWidthRatio(kept);
}

TEST_F(Utility, SwitchesAreProcessWide) {
    EXPECT_EQ(CVXUtility::GetTextLeftPunctuations().size(), 9u);
    EXPECT_EQ(CVXUtility::GetTextRightPunctuations().size(), 25u);
    EXPECT_EQ(CVXUtility::GetTextRightPunctuations().back(), u'>');
    EXPECT_EQ(CVXUtility::GetTooltipHoverTime(), 500);
    const std::u16string left = CVXUtility::GetTextLeftPunctuations();
    CVXUtility::SetTextLeftPunctuations(u"(");
    EXPECT_EQ(CVXUtility::GetTextLeftPunctuations(), u"(");
    CVXUtility::SetTextLeftPunctuations(nullptr);
    EXPECT_EQ(CVXUtility::GetTextLeftPunctuations(), u"");
    CVXUtility::SetTextLeftPunctuations(left.c_str());
    // The message switches are the ones the failure reports read.
    CVXUtility::SetDisableExceptionMsg(true);
    EXPECT_TRUE(marvane::AreExceptionMessagesDisabled());
    CVXUtility::SetDisableExceptionMsg(false);
    CVXUtility::SetDisableHttpFailedMsg(true);
    EXPECT_TRUE(marvane::AreNetworkFailureMessagesDisabled());
    CVXUtility::SetDisableHttpFailedMsg(false);
    EXPECT_TRUE(GetTestDumpEnabled());
    CVXUtility::DisableDebug();
    EXPECT_FALSE(GetTestDumpEnabled());
    SetTestDumpEnabled(true);
}

TEST_F(Utility, MoneyLabelText) {
    const std::u16string kept = GetMoneyLabelText();
    EXPECT_EQ(kept, u"分角元十百千万十百千亿");
    CVXUtility::SetMoneyLabelText(u"abcdefghijkl");  // 12 characters
    EXPECT_EQ(GetMoneyLabelText(), u"abcdefghijk");
    CVXUtility::SetMoneyLabelText(u"vwxyz");
    EXPECT_EQ(GetMoneyLabelText(), u"vwxyz");
    CVXUtility::SetMoneyLabelText(nullptr);
    EXPECT_EQ(GetMoneyLabelText(), u"vwxyz");
    CVXUtility::SetMoneyLabelText(kept.c_str());
}

TEST_F(Utility, ResponseIsCompactJsonInKeyOrderAndStartsOverAfterATransfer) {
    U().AppendResponseString(u"b", u"y");
    U().AppendResponseString(u"b", u"x");  // the last value is kept
    U().AppendResponseNumber(u"a", 2);
    U().AppendResponseBoolean(u"c", true);
    const std::u16string text = U().TransferResponse();
    EXPECT_EQ(text, u"{\"a\":2.000000,\"b\":\"x\",\"c\":true}");
    EXPECT_EQ(U().TransferResponse(), u"{}");
    // An independent reader accepts it (a file of this process: other runs of the suite may
    // share the temporary folder).
    const std::string path =
        ::testing::TempDir() + "utility_response_" + std::to_string(::getpid()) + ".json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string utf8 = marvane::Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fclose(f);
    EXPECT_EQ(std::system(("/usr/bin/python3 -m json.tool " + path + " > /dev/null").c_str()), 0);
    std::remove(path.c_str());
}

TEST_F(Utility, CurveControlPoints) {
    // Three points on one line: both control points lie on it, around the middle point.
    U().CalcCurveControlPoints(0, 0, 10, 5, 30, 15);
    EXPECT_NEAR(U().GetCCPInnerY(), U().GetCCPInnerX() / 2, 1.0 / 256);
    EXPECT_NEAR(U().GetCCPOuterY(), U().GetCCPOuterX() / 2, 1.0 / 256);
    EXPECT_LT(U().GetCCPInnerX(), 10);
    EXPECT_GT(U().GetCCPOuterX(), 10);
    // d1 = |(10, 5)|, d2 = 2 d1: inner = middle - (30, 15) x 0.4 / 3, outer = + (30, 15) x 0.8 / 3.
    EXPECT_NEAR(U().GetCCPInnerX(), 10 - 4, 1.0 / 256);
    EXPECT_NEAR(U().GetCCPOuterX(), 10 + 8, 1.0 / 256);
    // Points beyond the 32-bit range of 1/256 point, or not numbers, fail and keep the points.
    recording.ui.shown.clear();
    U().CalcCurveControlPoints(0, 0, 1e7, 0, 0, 0);
    EXPECT_TRUE(LastShownNames(u"Utility::CalcCurveControlPoints"));
    U().CalcCurveControlPoints(0, std::nan(""), 1, 1, 2, 2);
    EXPECT_EQ(recording.ui.shown.size(), 2u);
    EXPECT_NEAR(U().GetCCPInnerX(), 6, 1.0 / 256);
    // The far ends of the range are taken; control points beyond it stop at its edge.
    U().CalcCurveControlPoints(-8388607, 0, 8388607, 0, 8388607, 8388607);
    EXPECT_EQ(recording.ui.shown.size(), 2u);
    EXPECT_EQ(U().GetCCPOuterX(), 2147483647 / 256.0);
}

TEST_F(Utility, FactoriesListTheirObjectsWithTheReport) {
    const size_t before = report.GetCreatedObjects().GetCount();
    CVXDateTime* first = U().CreateDateTime();
    CVXDateTime* second = U().CreateDateTime();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const double now = marvane::DateTimeValueToOleDate(marvane::CurrentDateTimeValue());
    EXPECT_NEAR(first->GetAsFloat(), now, 2.0 / 86400);
    CVXBigNum* number = U().CreateBigNum();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetAsFloat(), 0);
    CVXTextFormat* format = U().CreateTextFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetOwner(), &report);
    EXPECT_EQ(format->AlignmentWord & CVXTextFormat::kOwnAlignmentBits,
              static_cast<uint32_t>(CVXTextFormat::kDefaultTextAlign));
    CVXRecordset* recordset = U().CreateRecordset();
    ASSERT_NE(recordset, nullptr);
    EXPECT_EQ(recordset->GetOwnerKind(), CVXRecordset::kOwnerCreated);
    EXPECT_EQ(recordset->GetOwnerReport(), &report);
    CVXPicture* picture = U().CreatePicture();
    CVXBinaryObject* binary = U().CreateBinaryObject();
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), before + 7);
    for (const void* o : {static_cast<const void*>(first), static_cast<const void*>(second),
                          static_cast<const void*>(number), static_cast<const void*>(format),
                          static_cast<const void*>(recordset), static_cast<const void*>(picture),
                          static_cast<const void*>(binary)})
        EXPECT_TRUE(report.GetCreatedObjects().Contains(o));
    // A client may free one early; the others go with the report (the sanitizer build checks).
    EXPECT_TRUE(recordset->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), before + 6);
}

// What a client makes outside a data run stays through runs until its Free; what is made while a
// run is going (its scripts' and handlers' objects) ends with the run.
TEST_F(Utility, ObjectsMadeOutsideARunOutliveRuns) {
    const size_t before = report.GetCreatedObjects().GetCount();
    CVXBigNum* kept = U().CreateBigNum();
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(report.GenerateData(false));
    CVXBigNum* ofRun = U().CreateBigNum();
    ASSERT_NE(ofRun, nullptr);
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), before + 2);
    report.DestroyData();
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), before + 1);
    EXPECT_TRUE(report.GetCreatedObjects().Contains(kept));
    EXPECT_FALSE(report.GetCreatedObjects().Contains(ofRun));
    ASSERT_TRUE(report.GenerateData(false));
    report.DestroyData();
    EXPECT_TRUE(report.GetCreatedObjects().Contains(kept));
    EXPECT_TRUE(kept->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), before);
}

// Loading another template or resetting the report keeps what a client holds; only its Free or
// the report's release ends it. A picture left over by a part of the report goes with the reset
// once nothing shows it. (Font clones are checked where the module has its fonts: the C programs.)
TEST_F(Utility, ClientObjectsOutliveTemplateLoadsAndResets) {
    const std::string png = modeltest::MakePng(2, 3, 0);
    CVXBigNum* number = U().CreateBigNum();
    CVXPicture* picture = U().CreatePicture();
    ASSERT_TRUE(number && picture);
    number->SetAsFloat(42);
    picture->LoadFromMemory(png.data(), static_cast<int32_t>(png.size()));
    const size_t held = report.GetCreatedObjects().GetCount();
    const struct {
        const char* name;
        void (*reset)(CVXReport&);
    } resets[] = {
        {"template load",
         [](CVXReport& r) {
             EXPECT_TRUE(r.LoadFromStr(
                 uR"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Serif","Point":12}})"));
         }},
        {"clear", [](CVXReport& r) { r.Clear(); }},
    };
    for (const auto& c : resets) {
        SCOPED_TRACE(c.name);
        // A picture the image list lets go while the back image still shows it.
        ASSERT_EQ(report.GetImageList().AddFromMemory(png.data(), static_cast<int32_t>(png.size())),
                  1);
        report.SetBackImage(report.GetImageList().Item(1));
        report.GetImageList().Remove(1);
        EXPECT_EQ(report.GetCreatedObjects().GetCount(), held + 1);
        c.reset(report);
        EXPECT_EQ(report.GetCreatedObjects().GetCount(), held);
        EXPECT_EQ(number->GetAsFloat(), 42);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture->GetBytes()),
                              static_cast<size_t>(picture->GetByteCount())),
                  png);
    }
    EXPECT_TRUE(number->Free());
    EXPECT_TRUE(picture->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), held - 2);
}

TEST_F(Utility, FailuresAreReportedUnderTheUtilityContext) {
    CVXUtility orphan(nullptr);
    EXPECT_EQ(orphan.CreateBigNum(), nullptr);
    EXPECT_TRUE(LastShownNames(u"Utility::CreateBigNum"));
    EXPECT_EQ(orphan.CreateTextFormat(), nullptr);
    EXPECT_TRUE(LastShownNames(u"Utility::CreateTextFormat"));
    EXPECT_EQ(orphan.CreateRecordset(), nullptr);
    EXPECT_TRUE(LastShownNames(u"Utility::CreateRecordset"));
}

TEST_F(Utility, FormattingAndPaths) {
    EXPECT_EQ(U().NumberFormat(1234.5, u"#,##0.00"), u"1,234.50");
    EXPECT_EQ(U().NumberRound45(2.345, 2), 2.35);
    EXPECT_EQ(U().NumberRound465(2.345, 2), 2.34);
    EXPECT_EQ(U().NumberFormatToBigHZAmount(12.5), u"壹拾贰元伍角整");
    EXPECT_EQ(U().DateTimeFormat(marvane::ValueFromFields(2024, 2, 29, 13, 5, 0), u"yyyy-MM-dd"),
              u"2024-02-29");
    EXPECT_EQ(U().ExtractFileName(u"/data/in/sales.vxf"), u"sales.vxf");
    EXPECT_EQ(U().ExtractFilePath(u"C:\\data\\sales.vxf"), u"C:\\data");
    EXPECT_EQ(U().ExtractFileName(nullptr), u"");
    EXPECT_EQ(U().ShowFolderDialog(), u"");
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(Utility, FileAccessFollowsTheCapabilityProfile) {
    const std::u16string folder = marvane::Utf8ToUtf16(::testing::TempDir()) + u"utility_dirs/a/b";
    EXPECT_TRUE(U().PathFileExist(marvane::Utf8ToUtf16(VX_SOURCE_DIR).c_str()));
    EXPECT_FALSE(U().PathFileExist(u"/no/such/path/anywhere"));
    EXPECT_TRUE(U().CreatePathOnNeed(folder.c_str()));
    EXPECT_TRUE(U().PathFileExist(folder.c_str()));
    EXPECT_TRUE(recording.ui.shown.empty());

    // A report embedded in one from an untrusted source is refused as well.
    CVXReport child;
    child.SetParentReport(&report);
    report.SetUntrustedSource(true);
    CVXUtility& u = *child.GetUtility();
    const struct {
        bool (*call)(CVXUtility&, const char16_t*);
        const char16_t* context;
    } members[] = {
        {[](CVXUtility& x, const char16_t* p) { return x.PathFileExist(p); },
         u"Utility::PathFileExist"},
        {[](CVXUtility& x, const char16_t* p) { return x.CreatePathOnNeed(p); },
         u"Utility::CreatePathOnNeed"},
        {[](CVXUtility& x, const char16_t* p) { return x.LoadFontFromDir(p); }, u"LoadFontFromDir"},
        {[](CVXUtility& x, const char16_t* p) { return x.LoadFontFromFile(p); },
         u"LoadFontFromFile"},
    };
    for (const auto& m : members) {
        recording.ui.shown.clear();
        EXPECT_FALSE(m.call(u, folder.c_str())) << marvane::Utf16ToUtf8(m.context);
        EXPECT_TRUE(LastShownNames(m.context));
        EXPECT_TRUE(LastShownNames(u"untrusted source"));
    }
    report.SetUntrustedSource(false);
    EXPECT_TRUE(u.PathFileExist(folder.c_str()));
}

TEST_F(Utility, DialogsAndAlertGoThroughTheEngineUI) {
    U().Alert(u"Done.");
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_EQ(recording.ui.shown[0].text, u"Done.");
    EXPECT_EQ(recording.ui.shown[0].type, 0x40);
    // A UI without file dialogs cancels them; so does the headless one.
    EXPECT_EQ(U().ShowOpenFileDialog(u"Text", u"txt", u"a.txt"), u"");
    marvane::SetEngineUI(nullptr);
    EXPECT_EQ(U().ShowSaveFileDialog(u"Text", u"txt", u"a.txt"), u"");
    // A dialog that fails is reported under the member's context and gives the empty text.
    struct FailingDialogs : testutil::RecordingEngineUI {
        std::u16string ShowOpenFileDialog(const std::u16string&, const std::u16string&,
                                          const std::u16string& name) override {
            if (name == u"fail") throw marvane::CvxException("dialog broke");
            return u"/chosen/" + name;
        }
    } failing;
    marvane::SetEngineUI(&failing);
    EXPECT_EQ(U().ShowOpenFileDialog(u"Text", u"txt", u"b.txt"), u"/chosen/b.txt");
    EXPECT_EQ(U().ShowOpenFileDialog(u"Text", u"txt", u"fail"), u"");
    ASSERT_EQ(failing.shown.size(), 1u);
    EXPECT_NE(failing.shown[0].text.find(u"Utility::ShowOpenFileDialog"), std::u16string::npos);
    EXPECT_NE(failing.shown[0].text.find(u"dialog broke"), std::u16string::npos);
    marvane::SetEngineUI(&recording.ui);
}

TEST_F(Utility, MeasuringGoesThroughTheInstalledMeasurer) {
    CVXFont font(&report, &report.Font);
    EXPECT_EQ(U().FormatTextWidth(u"abc", nullptr, nullptr), 0);  // no font object
    SetFontMeasuring(&kFakeMeasuring);
    EXPECT_EQ(U().FormatTextWidth(u"abc", nullptr, &font), 30);
    CVXTextFormat format;
    format.SetWordWrap(true);
    EXPECT_EQ(U().FormatTextHeight(u"abcde", 20, &format, &font), 60);
    EXPECT_EQ(U().FormatTextOutLen(u"abcde", 35, 100, &format, &font), 3);
    EXPECT_EQ(U().FormatTextOutLen(nullptr, 35, 100, &format, &font), 0);
    SetFontMeasuring(nullptr);
    // Without a measurer the font reports the failure and the width is 0.
    EXPECT_EQ(U().FormatTextWidth(u"abc", nullptr, &font), 0);
}

TEST_F(Utility, FontListEndsGiveEmptyNames) {
    const int32_t count = U().GetFontCount();
    EXPECT_GE(count, 0);
    U().NumberFormat(1, u"0");
    EXPECT_EQ(U().GetFontName(-1), u"");
    EXPECT_EQ(U().GetFontName(count), u"");
}
