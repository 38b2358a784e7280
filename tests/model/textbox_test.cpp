// Display texts, values, measuring and drawing of the text-box family, and the control events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/textengine.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "modeltest.h"
#include "recordinggraphics.h"

using namespace vexil;

namespace {

// The text engine is started once for the suite and shut down after its last test, while each test
// gets a fresh fixture and so its own empty report.
class TextBoxes : public modeltest::ModelTest {
protected:
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }
    CVXTextBox* Add(int32_t type) {
        return report.EnsurePageHeader()->Controls.Add(type)->AsTextBox();
    }
    CVXReport report;
};

// A receiver that runs a callback for every display-text event.
class DisplayTextSink : public IvxReportHost {
public:
    // May stay empty: the event is then still counted, but nothing sets a text and the box keeps
    // the one it built.
    std::function<void(CVXTextBox*)> onText;
    int calls = 0;
    CVXControl* drawn = nullptr;
    IvxGraphics* surfaceSeen = nullptr;
    void OnTextBoxGetDisplayText(CVXReport*, CVXTextBox* box) override {
        // Counted before the callback runs, so an event whose callback throws is counted too.
        ++calls;
        if (onText) onText(box);
    }
    void OnControlCustomDraw(CVXReport*, CVXControl* control, CVXGraphics* graphics) override {
        drawn = control;
        surfaceSeen = graphics->GetSurface();
    }
};

}  // namespace

TEST_F(TextBoxes, EventReadingItsOwnTextDoesNotRecurse) {
    DisplayTextSink sink;
    report.SetHostLink(&sink);
    auto* box = Add(vxctStaticBox)->AsStaticBox();
    box->Text = u"built";
    std::u16string seenInside;
    sink.onText = [&](CVXTextBox* b) {
        // This nested read returns the built text without firing the event again, which is why the
        // count below stays at 1.
        seenInside = b->GetDisplayText();  // inside the event: the built text
        b->SetDisplayText((u"[" + seenInside + u"]").c_str());
    };
    EXPECT_EQ(box->GetDisplayText(), u"[built]");
    EXPECT_EQ(seenInside, u"built");
    EXPECT_EQ(sink.calls, 1);
    // An event that sets nothing leaves the built text.
    sink.onText = nullptr;
    EXPECT_EQ(box->GetDisplayText(), u"built");
    // A sub-report's box reaches the receiver of its parent report.
    report.SetHostLink(nullptr);
    auto* sub = report.EnsurePageHeader()->Controls.Add(vxctSubReport)->AsSubReport();
    CVXReport* child = sub->GetReport();
    auto* childBox = child->EnsurePageHeader()->Controls.Add(vxctStaticBox)->AsStaticBox();
    report.SetHostLink(&sink);
    childBox->GetDisplayText();
    // One call for the bracketed text, one for the read without a callback and one for the child's
    // box.
    EXPECT_EQ(sink.calls, 3);
    // The sink is a local and dies before the fixture's report, so the link has to come off at the
    // end of the test.
    report.SetHostLink(nullptr);
}

TEST_F(TextBoxes, ScreenViewHidesPageDependentVariables) {
    auto* box = Add(vxctSystemVarBox)->AsSystemVarBox();
    report.DisplayMode = CVXReport::kDisplayScreen;
    struct Case {
        int32_t var;
        bool empty;
    } cases[] = {{vxsvPageNumber, true},      {vxsvPageCount, true}, {vxsvBookmarkText, true},
                 {vxsvTOCPageNo, true},       {vxsvRecordNo, false}, {vxsvRowNo, false},
                 {vxsvCurrentDateTime, false}};
    for (const Case& c : cases) {
        box->SystemVar = c.var;
        // A new preparation for each variable, so the box is not judged by what it prepared for
        // the one before.
        ++report.PreparationNumber;
        EXPECT_EQ(box->GetDisplayText().empty(), c.empty) << c.var;
    }
    box->SystemVar = vxsvRecordNo;
    double number = -1;
    std::u16string format;
    int32_t type = 0;
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, vxftFloat);
    box->SystemVar = vxsvCurrentDateTime;
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, vxftDateTime);
    // OLE dates count days from 30 December 1899, so 40000 falls in July 2009; a machine whose
    // clock is set earlier fails here.
    EXPECT_GT(number, 40000);  // an OLE date of this century
}

TEST_F(TextBoxes, DisplayTextNumberKeepsDigitsPointAndMinus) {
    auto* box = Add(vxctStaticBox)->AsStaticBox();
    struct Case {
        const char16_t* text;
        // In the first row the letters, colon, comma and spaces drop out and -1234.50 is left to
        // read. The spaces inside "12 345" do not end the number, and a text without digits gives
        // 0.
        double value;
    } cases[] = {
        {u"Total: -1,234.50 USD", -1234.5}, {u"nothing here", 0}, {u"", 0}, {u"¥ 12 345", 12345}};
    for (const Case& c : cases) {
        box->Text = c.text;
        EXPECT_DOUBLE_EQ(box->GetNumericValue(), c.value) << marvane::Utf16ToUtf8(c.text);
    }
    // The box still holds the last row's text, which reads as 12345. A number read out of a
    // display text does not make the box numeric: it has no value text and reports the string
    // type.
    EXPECT_TRUE(box->GetValueText().empty());
    double number = 1;
    std::u16string format;
    int32_t type = 0;
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, vxftString);
}

TEST_F(TextBoxes, StaticBoxShowsItsParameter) {
    CVXParameter* p = report.AddParameter(u"Amount", vxptFloat);
    ASSERT_NE(p, nullptr);
    p->SetAsFloat(12.5);
    auto* box = Add(vxctStaticBox)->AsStaticBox();
    box->Text = u"ignored";
    // The parameter was added as "Amount", so the lookup ignores case. While it is found, the
    // parameter supplies both the text and the number, and Text is not used.
    box->Parameter = u"amount";
    EXPECT_EQ(box->GetDisplayText(), p->BuildDisplayText());
    EXPECT_DOUBLE_EQ(box->GetNumericValue(), 12.5);
    // A name that matches no parameter is no failure: after a new preparation the box falls back
    // to its own Text.
    box->Parameter = u"missing";
    ++report.PreparationNumber;
    EXPECT_EQ(box->GetDisplayText(), u"ignored");
}

TEST_F(TextBoxes, SummaryWithoutBoundSummaryUsesStoredValue) {
    auto* box = Add(vxctSummaryBox)->AsSummaryBox();
    box->Format = u"#,##0.00";
    box->SetValue(1234.5);
    EXPECT_EQ(box->GetDisplayText(), u"1,234.50");
    EXPECT_DOUBLE_EQ(box->GetNumericValue(), 1234.5);
    double number = 0;
    std::u16string format;
    int32_t type = 0;
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, vxftFloat);
    EXPECT_EQ(format, u"#,##0.00");
    EXPECT_FALSE(box->GetValueText().empty());
    // A text-producing format reports text.
    box->Format = u"$$";
    ++report.PreparationNumber;
    box->GetValueForFormat(number, format, type);
    EXPECT_EQ(type, vxftString);
    // Text functions show the stored text and give no spreadsheet format.
    box->SummaryFun = vxsfStrMax;
    box->SetStoredText(u"zebra");
    ++report.PreparationNumber;
    EXPECT_EQ(box->GetDisplayText(), u"zebra");
    EXPECT_TRUE(box->GetValueText().empty());
}

namespace {
// A summary whose state the test can switch while it is bound. SetValue does not look at editable
// itself, so a refused write leaves the value alone only if the box calls CheckEditable first.
class FakeSummary : public IvxSummaryValue {
public:
    bool null = false;
    double value = 0;
    bool editable = true;
    bool IsNull() const override { return null; }
    double GetValue() const override { return value; }
    void CheckEditable() const override {
        if (!editable) throw marvane::CvxException("not editable");
    }
    void SetValue(double v) override { value = v; }
    // Unlike the box's own formatting of the value, so a box that showed this text instead of "7"
    // would fail the test.
    std::u16string GetDisplayText() const override { return u"summary text"; }
};
}  // namespace

TEST_F(TextBoxes, BoundSummaryGivesTheRunningValue) {
    auto* box = Add(vxctSummaryBox)->AsSummaryBox();
    box->EnsurePrepared();
    FakeSummary summary;
    summary.value = 7;
    box->BindSummary(&summary);
    EXPECT_EQ(box->GetDisplayText(), u"7");
    // The fake still holds 7, but null wins: the text is empty and the value 0. No new preparation
    // is started, so the box must ask the bound summary again at each read.
    summary.null = true;
    EXPECT_EQ(box->GetDisplayText(), u"");
    EXPECT_EQ(box->GetValue(), 0);
    summary.null = false;
    box->SetValue(9);
    EXPECT_EQ(summary.value, 9);
    summary.editable = false;
    EXPECT_THROW(box->SetValue(10), marvane::CmvException);
    EXPECT_EQ(summary.value, 9);
    // The fake is destroyed before the report that holds the box, so the box must not keep
    // pointing to it.
    box->BindSummary(nullptr);
}

TEST_F(TextBoxes, PlainTextTable) {
    struct Case {
        std::function<void(CVXFieldBox*)> change;
        bool plain;
        const char* why;
    } cases[] = {
        {[](CVXFieldBox*) {}, true, "a new box"},
        {[](CVXFieldBox* b) { b->DataField = u"Name"; }, false, "a field of its own"},
        {[](CVXFieldBox* b) { b->TextFormat.SetWordWrap(true); }, false, "word wrap"},
        {[](CVXFieldBox* b) { b->TextFormat.SetTextAlign(34); }, false, "another alignment"},
        {[](CVXFieldBox* b) { b->TextFormat.SetFontWidthRatio(0.5); }, false, "width ratio"},
        {[](CVXFieldBox* b) { b->PaddingLeft = 1; }, false, "left padding"},
        {[](CVXFieldBox* b) { b->PrintType = 1; }, false, "print type"},
        {[](CVXFieldBox* b) { b->CanShrink = true; }, false, "can shrink"},
        {[](CVXFieldBox* b) { b->GetDisplayTextScript = u"x"; }, false, "script"},
        {[](CVXFieldBox* b) { b->BackColor = 0x123; }, true, "colours of the box do not count"},
    };
    for (const Case& c : cases) {
        // A fresh box for each row, so that one row's change cannot make the next box fail to be
        // plain.
        auto* box = Add(vxctFieldBox)->AsFieldBox();
        c.change(box);
        EXPECT_EQ(box->IsPlainText(), c.plain) << c.why;
    }
}

TEST_F(TextBoxes, FullViewWidthMeasuresOneLineWithTheFrame) {
    auto* box = Add(vxctStaticBox)->AsStaticBox();
    box->Text = u"abcd";
    EXPECT_THROW(box->CalcFullViewWidth(), marvane::CmvException);  // no measurer installed
    modeltest::FixedWidthMeasurer measurer;
    // Declared after the measurer and so destroyed before it, which keeps the measurer alive for
    // as long as this guard exists.
    modeltest::ScopedMeasurer scoped(&measurer);
    // Paddings 2 + 1 units on the sides.
    EXPECT_EQ(box->CalcFullViewWidth(), 40 + 3 * 256);
    box->TextFormat.SetWordWrap(true);
    // With word wrap on there is no single-line width to give, and the result is 0 rather than a
    // failure.
    EXPECT_EQ(box->CalcFullViewWidth(), 0);
    modeltest::FixedWidthLayout layout(u"xy");
    // The layout gets the width inside the paddings, 5000 - 768 = 4232, and the paddings are added
    // back to its result: 20 + 768 wide and 20 + 512 high.
    EXPECT_EQ(box->CalcSizeForWidth(layout, 5000), (VXSize{20 + 3 * 256, 20 + 2 * 256}));
    EXPECT_EQ(layout.lastWidth, 5000 - 3 * 256);
    box->LayoutTextInRect(layout, {0, 0, 5000, 3000});
    EXPECT_EQ(layout.fitWidth, 5000 - 3 * 256);
    EXPECT_EQ(layout.fitHeight, 3000 - 2 * 256);
}

TEST_F(TextBoxes, DrawingResolvesAPendingUpdateAndDrawsLineRanges) {
    auto* box = Add(vxctStaticBox)->AsStaticBox();
    box->Text = u"new text";
    // Starts with a text other than the box's, so the test can tell whether a draw refreshed the
    // layout. Setting Text alone does not mark an update as pending.
    modeltest::FixedWidthLayout layout(u"old");
    modeltest::RecordingGraphics g;
    box->DrawContent(g, layout, {0, 0, 100, 50});
    EXPECT_EQ(layout.text, u"old");  // nothing pending
    box->UpdateDisplayText();
    // The pending update is resolved before drawing: the layout takes the box's text and the mark
    // is cleared. The 2 and 3 reach the surface unchanged, recorded as "2+3".
    box->DrawWithDisplayText(g, layout, {0, 0, 100, 50}, 2, 3);
    EXPECT_EQ(layout.text, u"new text");
    EXPECT_FALSE(box->IsUpdatePending());
    EXPECT_EQ(g.calls, (std::vector<std::string>{"DrawTextLayout 0,0,100,50",
                                                 "DrawTextLayoutLines 0,0,100,50 2+3"}));
}

TEST_F(TextBoxes, CustomDrawBindsTheReportGraphicsForTheEvent) {
    DisplayTextSink sink;
    report.SetHostLink(&sink);
    CVXControl* shape = report.EnsurePageHeader()->Controls.Add(vxctShapeBox);
    modeltest::RecordingGraphics g;
    report.FireControlCustomDraw(shape, &g);
    EXPECT_EQ(sink.drawn, shape);
    EXPECT_EQ(sink.surfaceSeen, &g);
    // The surface is bound only while the event runs, so a receiver must not count on drawing
    // through the report's graphics afterwards.
    EXPECT_EQ(report.GetGraphicsObject()->GetSurface(), nullptr);
    report.SetHostLink(nullptr);
}

TEST_F(TextBoxes, DisplayTextFailureIsReportedAndGivesEmptyText) {
    DisplayTextSink sink;
    report.SetHostLink(&sink);
    // The exception does not leave GetDisplayText: it is shown through the engine UI under the
    // "TextBox::DisplayText Read" context, and the caller gets an empty text.
    sink.onText = [](CVXTextBox*) { throw marvane::CvxException("event failed"); };
    auto* box = Add(vxctStaticBox)->AsStaticBox();
    box->Text = u"text";
    EXPECT_EQ(box->GetDisplayText(), u"");
    // Has to stop the test when nothing was shown, because back() on an empty list is undefined.
    ASSERT_FALSE(recording.ui.shown.empty());
    EXPECT_NE(recording.ui.shown.back().text.find(u"TextBox::DisplayText Read"),
              std::u16string::npos);
    sink.onText = nullptr;
    EXPECT_EQ(box->GetDisplayText(), u"text");  // the in-event flag was cleared
    // An abort requested by the event ends the resolution with the abort failure.
    sink.onText = [this](CVXTextBox*) { report.AbortRequested = true; };
    // Drops the message of the earlier failure, so the count of 1 below covers the abort alone.
    recording.ui.shown.clear();
    EXPECT_EQ(box->GetDisplayText(), u"");
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"GetDisplayTextScript"), std::u16string::npos);
    // The abort request is used up by the failure it causes, so it does not carry over to later
    // reads.
    EXPECT_FALSE(report.AbortRequested);
    report.SetHostLink(nullptr);
}
