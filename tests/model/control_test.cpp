/*
 * Exercises the controls and sections of a report template through loading, in-memory building and
 * saving. One group of tests loads JSON text or a fixture and reads the resulting fields back;
 * another builds a report in code, saves it as plain JSON and searches the text for keys that must
 * or must not be there. The rest call the model directly for creation, lookup, copying, geometry
 * and defaults. The last tests feed templates marked version 5 or 6 and check the values and
 * replacement controls that the loader derives from them. Each test makes its own reports, while
 * the text engine is started once and shared by the whole suite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/textengine.h"
#include "engine/model/controls/control.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

// Holds the helpers the tests share. The engine calls are static because GoogleTest runs them once
// around the whole suite, so fonts resolved in one test and the next come from the same running
// engine.
class Controls : public modeltest::ModelTest {
protected:
    // Fonts resolve through the font registry.
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    // Runs after the last test of the suite, when the reports local to the tests are already
    // destroyed. Stopping the engine in a per-test teardown would leave later tests without fonts.
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }

    // Loads a template text with the loader every form goes through; false when the document
    // could not be decoded.
    bool Load(CVXReport& report, const std::u16string& text) {
        // The length is passed in char16_t units, not bytes.
        return report.LoadTemplateText(text.data(), text.size());
    }
    // A document of the version with the page header's control array.
    static std::u16string PageHeaderDoc(const char16_t* version, const std::u16string& controls) {
        return std::u16string(u"{\"Version\":\"") + version + u"\",\"PageHeader\":{\"Control\":[" +
               controls + u"]}}";
    }
    static std::u16string SavePlain(CVXReport& report) {
        // The save kind has to be set before the save, since the tests search the result as
        // readable JSON. It stays set on the report afterwards.
        report.SaveKind = CVXReport::kSaveKindPlainJson;
        return report.SaveToStr();
    }
    static bool Contains(const std::u16string& text, const std::u16string& part) {
        return text.find(part) != std::u16string::npos;
    }
    static double PointSize(CVXFont& font) {
        // A font that cannot be resolved yields 0, so the size comparison in the test fails with a
        // readable value instead of following a null pointer.
        const marvane::CmvFont* f = font.GetEffectiveFont();
        return f ? f->size : 0;
    }
};

}  // namespace

// ---- Round trip ------------------------------------------------------------------------------

TEST_F(Controls, EveryControlTypeRoundTripsByteIdentical) {
    // Byte identity is stricter than equal values: key order, indentation, number formatting and
    // the choice of omitted defaults must all match the fixture.
    modeltest::ExpectSavedBackByteIdentical(VX_FIXTURES_DIR "/model/controls_roundtrip.json");
}

TEST_F(Controls, FixtureReadsIntoTheFields) {
    CVXReport r;
    std::string bytes = modeltest::ReadBytes(VX_FIXTURES_DIR "/model/controls_roundtrip.json");
    // An assertion rather than an expectation, because everything below follows pointers into the
    // loaded report.
    ASSERT_TRUE(r.LoadTemplateBytes(bytes.data(), bytes.size()));
    // Loading must also leave the recorded user-interface list empty, not just return true.
    EXPECT_TRUE(recording.ui.shown.empty());

    auto* title = r.ControlByName(u"title")->AsStaticBox();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Lock, 2);
    EXPECT_EQ(title->Anchor, 5);
    EXPECT_EQ(title->PaddingLeft, 4);
    EXPECT_EQ(title->PaddingRight, 1);  // the default of a text box
    EXPECT_EQ(title->PaddingBottom, 0);
    // Border styles are bits added together; 9 is 8 + 1.
    EXPECT_EQ(title->Border.Styles, 9);
    EXPECT_EQ(title->Border.Pen.Width, 2);
    EXPECT_EQ(title->TextFormat.GetTextAlign(), 34);
    EXPECT_EQ(title->TextFormat.GetTextOrientation(), 5);
    EXPECT_TRUE(title->TextFormat.GetWordWrap() && title->TextFormat.GetHtmlTags());
    EXPECT_EQ(title->TextFormat.FontWidthRatio, 0.8);
    EXPECT_EQ(title->Text, u"Sales \"2024\"\nline two");
    EXPECT_EQ(PointSize(title->Font), 14);

    auto* detail = r.ControlByName(u"Detail")->AsSubReport();
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->CanGrow);
    EXPECT_TRUE(detail->SpanToNewPage);
    ASSERT_NE(detail->GetChildReport(), nullptr);
    // The nested report has to point back to the report it was loaded into, not stand alone.
    EXPECT_EQ(detail->GetChildReport()->GetParentReport(), &r);
    EXPECT_EQ(detail->GetChildReport()->Title, u"Detail");
    EXPECT_NE(detail->GetChildReport()->ControlByName(u"InnerTitle"), nullptr);

    auto* money = r.ControlByName(u"Money")->AsCharGridBox();
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->GridLine.Color, 0x808000u);
    EXPECT_EQ(PointSize(money->LabelFont), 7);
    // Item counts from 1, so this is the third control of the page footer.
    EXPECT_EQ(r.GetPageFooter()->Controls.Item(3)->AsPictureBox()->GetOwnPicture()->GetByteCount(),
              8);
    auto* footer = r.GetReportFooters().GetAt(0);
    EXPECT_TRUE(footer->PrintAtBottom && footer->AppendBlankRowExclude);
    EXPECT_EQ(footer->Controls.GetCount(), 4);
}

// ---- Factory, collection, base ---------------------------------------------------------------

TEST_F(Controls, FactoryMakesTheClassOfEachType) {
    // Most rows make the type they ask for. Types 6 and 15, as well as the out-of-range 0 and -7,
    // all come out as type 3, so Add returns a usable control even for a number it has no class
    // for.
    const struct {
        int32_t type;
        int32_t made;  // the control type of the result
        const char16_t* typeName;
    } cases[] = {
        {1, 1, u"StaticBox"},    {2, 2, u"ShapeBox"},      {3, 3, u"SystemVarBox"},
        {4, 4, u"FieldBox"},     {5, 5, u"SummaryBox"},    {6, 3, u"SystemVarBox"},
        {7, 7, u"PictureBox"},   {8, 8, u"MemoBox"},       {9, 9, u"SubReport"},
        {10, 10, u"Line"},       {11, 11, u"Chart"},       {12, 12, u"Barcode"},
        {13, 13, u"FreeGrid"},   {14, 14, u"CharGridBox"}, {15, 3, u"SystemVarBox"},
        {0, 3, u"SystemVarBox"}, {-7, 3, u"SystemVarBox"},
    };
    CVXReport r;
    CVXControls& controls = r.InsertPageHeader()->Controls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CVXControl* control = controls.Add(c.type);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetControlType(), c.made);
        // The type code is the control type actually made plus 9: a StaticBox gives 1 + 9 = 10,
        // and a request for type 15 gives 3 + 9 = 12 because a SystemVarBox was made.
        EXPECT_EQ(control->GetTypeCode(), static_cast<uint32_t>(c.made + 9));
        EXPECT_EQ(std::u16string(control->GetTypeName()), c.typeName);
        EXPECT_EQ(control->GetOwnerReport(), &r);
        EXPECT_EQ(control->GetContainer(), &controls);
        // Five classes count as text boxes. CharGridBox (14) and Barcode (12) hold text too but
        // are not among them, so AsTextBox returns null for both.
        const bool textBox =
            c.made == 1 || c.made == 3 || c.made == 4 || c.made == 5 || c.made == 8;
        EXPECT_EQ(control->AsTextBox() != nullptr, textBox);
        EXPECT_EQ(control->PaddingLeft, textBox ? 2 : 0);
        // The other three paddings are checked as a sum: 1 + 1 + 1 for a text box, 0 for the other
        // classes.
        EXPECT_EQ(control->PaddingRight + control->PaddingTop + control->PaddingBottom,
                  textBox ? 3 : 0);
    }
    // The first fourteen rows add types 1 to 14 in order, so Item(n) was requested as type n.
    // Reordering or inserting rows in the table would break these lookups.
    EXPECT_NE(controls.Item(1)->AsStaticBox(), nullptr);
    EXPECT_EQ(controls.Item(1)->AsFieldBox(), nullptr);
    EXPECT_NE(controls.Item(10)->AsLine(), nullptr);
    // Class defaults.
    EXPECT_TRUE(controls.Item(9)->AsSubReport()->CanGrow);
    EXPECT_EQ(controls.Item(12)->AsBarcode()->BarcodeType, 4);
    EXPECT_EQ(controls.Item(2)->AsShapeBox()->CornerDx, 4);
    EXPECT_TRUE(controls.Item(10)->AsLine()->L2R && controls.Item(10)->AsLine()->U2D);
}

TEST_F(Controls, CollectionLookupsAndOrder) {
    CVXReport r;
    CVXControls& controls = r.InsertPageHeader()->Controls;
    CVXControl* a = controls.Add(1);
    a->Name = u"Title";
    CVXControl* b = controls.Add(4);
    b->Name = u"title";
    CVXControl* c = controls.Add(2);
    // Positions run from 1 to the count. With three controls, both 0 and 4 are out of range and
    // give null.
    EXPECT_EQ(controls.ItemAt(0), nullptr);
    EXPECT_EQ(controls.ItemAt(4), nullptr);
    EXPECT_EQ(controls.Item(3), c);
    EXPECT_EQ(controls.FindByName(u"TITLE"), a);  // the first match, ignoring case
    EXPECT_EQ(controls.FindByName(u""), nullptr);
    EXPECT_EQ(controls.FindByName(nullptr), nullptr);

    c->BringToFront();  // already last
    EXPECT_EQ(controls.Item(3), c);
    // Bringing to the front means moving to the end of the collection: a, b, c becomes b, c, a.
    // Removing b afterwards leaves c, a, which is why Item(1) is then c.
    a->BringToFront();
    EXPECT_EQ(controls.Item(1), b);
    EXPECT_EQ(controls.Item(3), a);
    controls.RemoveControl(b);
    EXPECT_EQ(controls.GetCount(), 2);
    EXPECT_EQ(controls.Item(1), c);

    // The report header collection has its own lookup by name, and it ignores case as well.
    CVXReportHeader* header = r.GetReportHeaders().Add();
    header->Name = u"Summary";
    EXPECT_EQ(r.GetReportHeaders().FindByName(u"SUMMARY"), header);
}

TEST_F(Controls, ControlByNameSearchesTheSectionsInOrder) {
    CVXReport r;
    // The sections are filled in an order unlike the search order: page footer, page header,
    // report footer. Returning the first control created would therefore give the wrong one, and
    // the differing case of the names shows that the search ignores it.
    r.InsertPageFooter()->Controls.Add(1)->Name = u"Same";
    r.InsertPageHeader()->Controls.Add(1)->Name = u"same";
    CVXControl* inFooter = r.GetReportFooters().Add()->Controls.Add(4);
    inFooter->Name = u"SAME";
    CVXControl* inHeader = r.GetReportHeaders().Add()->Controls.Add(4);
    inHeader->Name = u"Other";
    r.GetFloatControls()->Add(1)->Name = u"other";
    // Report headers, report footers, page header, page footer, then the floating controls.
    EXPECT_EQ(r.ControlByName(u"same"), inFooter);
    EXPECT_EQ(r.ControlByName(u"OTHER"), inHeader);
}

TEST_F(Controls, NewControlsTakeTheContainersBackColor) {
    CVXReport r;
    CVXPageHeader* header = r.InsertPageHeader();
    // The colour must be set before Add, since a new control takes the colour its container has at
    // that moment.
    header->BackColor = 0x00C0FFEE;
    EXPECT_EQ(header->Controls.Add(1)->BackColor, 0x00C0FFEEu);
    // A group band holds its controls with container kind 3 and gives them its colour too.
    struct GroupBand : CVXNormalSection {
        // The report's font is passed by address. The band is declared after the report, so it is
        // destroyed first, while the report and font it points to still exist.
        explicit GroupBand(CVXReport& r) : CVXNormalSection(&r, 7, &r.Font, 3) {}
        const char16_t* GetTypeName() const override { return u"GroupHeader"; }
    } group(r);
    group.BackColor = 0x123456;
    CVXControl* inGroup = group.Controls.Add(8);
    EXPECT_EQ(inGroup->BackColor, 0x123456u);
    EXPECT_TRUE(inGroup->IsInDetailGrid());
    EXPECT_FALSE(header->Controls.Item(1)->IsInDetailGrid());
    // Floating controls belong to no section; a new one starts out white here, whatever colour the
    // page header has.
    EXPECT_EQ(r.GetFloatControls()->Add(1)->BackColor, 0xFFFFFFu);
}

TEST_F(Controls, AssignCopiesCommonSettingsAcrossClasses) {
    CVXReport r;
    CVXControls& controls = r.InsertPageHeader()->Controls;
    auto* memo = controls.Add(8)->AsMemoBox();
    memo->Name = u"Memo";
    memo->Left = 1.5;
    memo->Width = 7;
    memo->ForeColor = 0xFF;
    memo->Border.Styles = 15;
    memo->Border.Pen.Width = 3;
    memo->Text = u"[#Amount#]";
    memo->CanGrow = true;
    memo->TextFormat.SetWordWrap(true);
    // Ownership of the font data moves into the memo's font, so the local pointer is empty
    // afterwards. Reading the size through PointSize later proves that the copy in the field
    // resolves to the same 15 points.
    auto font = std::make_unique<marvane::CmvFontData>();
    font->faceName = u"DejaVu Sans";
    font->size = 15;
    memo->Font.SetPendingData(std::move(font));

    auto* field = controls.Add(4)->AsFieldBox();
    // Source and target are different classes, MemoBox and FieldBox. Both are text boxes, so the
    // common settings and the text-box settings are copied, while members of a single class, such
    // as the memo's text, have no counterpart in the field.
    field->Assign(*memo);
    EXPECT_EQ(field->Name, u"Memo");
    EXPECT_EQ(field->Left, 1.5);
    EXPECT_EQ(field->GetWidth(), 7);
    EXPECT_EQ(field->ForeColor, 0xFFu);
    EXPECT_EQ(field->Border.Styles, 15);
    EXPECT_EQ(field->Border.Pen.Width, 3);
    EXPECT_EQ(PointSize(field->Font), 15);
    // The text-box settings come along, the memo's text does not.
    EXPECT_TRUE(field->CanGrow);
    EXPECT_TRUE(field->TextFormat.GetWordWrap());
    EXPECT_TRUE(field->DataField.empty());

    // A sub-report copies its child report; a shape copies nothing of a text box's own.
    auto* sub = controls.Add(9)->AsSubReport();
    // The sub-report has only just been added, so GetReport has to supply a child report here. The
    // checks below use GetChildReport to look at what the copy holds.
    sub->GetReport()->Title = u"child";
    sub->GetReport()->InsertPageHeader();
    auto* copy = controls.Add(9)->AsSubReport();
    copy->Assign(*sub);
    ASSERT_NE(copy->GetChildReport(), nullptr);
    // The pointers must differ: the child is duplicated, so editing one sub-report's child leaves
    // the other alone. The copy's parent is the report that contains it.
    EXPECT_NE(copy->GetChildReport(), sub->GetChildReport());
    EXPECT_EQ(copy->GetChildReport()->Title, u"child");
    EXPECT_EQ(copy->GetChildReport()->GetParentReport(), &r);
    auto* shape = controls.Add(2)->AsShapeBox();
    shape->Assign(*memo);
    // The shape keeps its own type 4 because a memo has none to give, yet the position common to
    // both classes is still taken over.
    EXPECT_EQ(shape->ShapeType, 4);
    EXPECT_EQ(shape->Left, 1.5);
}

TEST_F(Controls, Geometry) {
    CVXReport r;
    CVXControls& controls = r.InsertPageHeader()->Controls;
    CVXControl* box = controls.Add(1);
    // Paddings 2 + 1 and 1 + 1 drawing units, in 1/256.
    EXPECT_EQ(box->GetFrameWidth(), 3 * 256);
    EXPECT_EQ(box->GetFrameHeight(), 2 * 256);
    box->Border.Styles = 15;
    box->Border.Pen.Width = 0.5;
    box->Border.Shadow = true;    // 4 more on the right and at the bottom
    box->Border.InnerStyles = 2;  // 2 + 1 more at the top
    // Styles 15 draws all four sides, so the 0.5 pen counts twice and adds 1 in each direction.
    // Width is 3 + 1 + 4 = 8 units, or 2048 in 1/256; height is 2 + 1 + 4 + 3 = 10 units, or 2560.
    EXPECT_EQ(box->GetFrameWidth(), static_cast<int32_t>((3 + 1 + 4) * 256));
    EXPECT_EQ(box->GetFrameHeight(), static_cast<int32_t>((2 + 1 + 4 + 3) * 256));

    CVXLine* line = controls.Add(10)->AsLine();
    line->Left = 2;
    line->Width = 4;
    // With the direction reversed, X1 is the right end: Left 2 + Width 4 = 6, and X2 is the left
    // end at 2. Left and Width stay as they are.
    line->L2R = false;
    EXPECT_EQ(line->GetX1(), 6);
    line->SetX1(1);  // left of X2 (2): runs left to right now
    EXPECT_TRUE(line->L2R);
    EXPECT_EQ(line->Left, 1);
    EXPECT_EQ(line->Width, 1);
    // When both ends meet at 2 the width is 0 and the direction could be either; the line is
    // expected to count as left to right.
    line->SetX1(line->GetX2());
    EXPECT_EQ(line->Width, 0);
    EXPECT_TRUE(line->L2R);

    // Converting the unit converts position and size of every control.
    box->Left = 2.54;
    box->Top = 5.08;
    box->Width = 25.4;
    box->Height = 1.27;
    // Going from unit 1 to unit 2 divides by 2.54, so a width of 25.4 becomes 10. The line is
    // converted along with the box; its Left was 2 after the last SetX1, hence 2 / 2.54.
    controls.ConvertUnit(1, 2);
    EXPECT_DOUBLE_EQ(box->Left, 1);
    EXPECT_DOUBLE_EQ(box->Top, 2);
    EXPECT_DOUBLE_EQ(box->Width, 10);
    EXPECT_DOUBLE_EQ(box->Height, 0.5);
    EXPECT_DOUBLE_EQ(line->Left, 2 / 2.54);
}

// ---- Sections --------------------------------------------------------------------------------

TEST_F(Controls, SectionDefaults) {
    CVXReport r;
    // Set before the sections are added, because a section takes the report's colour when it is
    // created.
    r.BackColor = 0xEEEEEE;
    CVXPageHeader* page = r.InsertPageHeader();
    CVXReportHeader* header = r.GetReportHeaders().Add();
    CVXReportFooter* footer = r.GetReportFooters().Add();
    EXPECT_DOUBLE_EQ(page->Height, 1.5);
    EXPECT_DOUBLE_EQ(header->Height, 3);
    EXPECT_EQ(page->BackColor, 0xEEEEEEu);
    EXPECT_TRUE(page->Visible && page->KeepTogether);
    EXPECT_EQ(page->ShiftModeOnHide, 1);
    EXPECT_FALSE(page->CanGrow || page->CanShrink);
    EXPECT_EQ(page->GetTypeCode(), 31u);
    EXPECT_EQ(header->GetTypeCode(), 32u);
    EXPECT_EQ(header->NewPage, 1);
    EXPECT_TRUE(header->CenterWithDetailGrid);
    EXPECT_FALSE(footer->PrintAtBottom || footer->AppendBlankRowExclude || footer->RepeatOnPage);
    // The page header answers with a fixed name although none was set, while a report header has
    // an empty name until it gets one.
    EXPECT_EQ(page->GetName(), u"PageHeader");
    EXPECT_EQ(header->GetName(), u"");
    EXPECT_EQ(page->Controls.GetContainerKind(), kContainerSection);

    CVXReport inches;
    // The unit has to be set before the sections are added, since their default heights are
    // created in it: 3 becomes about 1.181 and 1.5 about 0.591.
    inches.Unit = 2;
    EXPECT_NEAR(inches.GetReportHeaders().Add()->Height, 3 / 2.54, 1e-12);
    EXPECT_NEAR(inches.InsertPageFooter()->Height, 1.5 / 2.54, 1e-12);

    // A reset keeps growth flags and controls.
    page->CanGrow = true;
    page->Controls.Add(1);
    page->Visible = false;
    page->Height = 9;
    // Brings back visibility and height, here from 9 to 1.5.
    page->ResetToDefaults();
    EXPECT_TRUE(page->Visible);
    EXPECT_DOUBLE_EQ(page->Height, 1.5);
    EXPECT_TRUE(page->CanGrow);
    EXPECT_EQ(page->Controls.GetCount(), 1);
}

TEST_F(Controls, SectionAssignAppendsTheControls) {
    CVXReport r;
    CVXPageHeader* source = r.InsertPageHeader();
    source->Controls.Add(1)->Name = u"A";
    source->Controls.Add(10)->Name = u"B";
    source->Height = 4;
    CVXPageFooter* target = r.InsertPageFooter();
    target->Controls.Add(8)->Name = u"Kept";
    // The source is a page header and the target a page footer, so assignment works across section
    // classes. The target's own control stays first and the two from the source follow it, 1 + 2 =
    // 3, while a plain setting such as the height is overwritten.
    target->Assign(*source);
    ASSERT_EQ(target->Controls.GetCount(), 3);
    EXPECT_EQ(target->Controls.Item(1)->Name, u"Kept");
    EXPECT_EQ(target->Controls.Item(3)->GetControlType(), 10);
    // The added control must report the target as its parent, not the section it was taken from.
    EXPECT_EQ(target->Controls.Item(3)->GetParent(), target);
    EXPECT_EQ(target->Height, 4);
}

TEST_F(Controls, SectionWriting) {
    CVXReport r;
    r.BackColor = 0x00EEEEEE;
    CVXPageHeader* page = r.InsertPageHeader();
    // Off the default by one millionth. The writer has to treat that as equal to 1.5 and leave the
    // height out, which an exact comparison would not do.
    page->Height = 1.5 + 0.000001;
    CVXReportHeader* shown = r.GetReportHeaders().Add();
    shown->Name = u"Shown";
    // Differs from the default of true, so it is written. The second header keeps the default, and
    // its whole object is expected to be just the name.
    shown->CenterWithDetailGrid = false;
    r.GetReportHeaders().Add()->Name = u"Centred";
    CVXReportFooter* footer = r.GetReportFooters().Add();
    footer->PrintAtBottom = true;
    footer->Controls.Add(1)->Name = u"Sum";
    std::u16string text = SavePlain(r);

    EXPECT_FALSE(Contains(text, u"\"Height\""));
    EXPECT_FALSE(Contains(text, u"\"BackColor\":\"00EEEEEE\",\n\t\t\"")) << "section colour";
    // The tabs and line breaks are part of the expected text, so a change in nesting or
    // indentation fails here even if the values are right.
    EXPECT_TRUE(Contains(text, u"\"Name\":\"Shown\",\n\t\t\t\"CenterWithDetailGrid\":false\n"));
    EXPECT_TRUE(Contains(text, u"{\n\t\t\t\"Name\":\"Centred\"\n\t\t}"));
    // "PrintAtBottom" follows the footer's controls.
    size_t controls = text.find(u"\"Control\":[");
    // Only the footer was given a control and this flag, so both matches are its own. Both must be
    // checked against npos before they are compared: npos is the largest size, so a missing flag
    // would otherwise pass as coming later.
    size_t atBottom = text.find(u"\"PrintAtBottom\":true");
    ASSERT_NE(controls, std::u16string::npos);
    ASSERT_NE(atBottom, std::u16string::npos);
    EXPECT_LT(controls, atBottom);

    // A section whose colour is the report's writes none; changing the report's colour later
    // makes it differ.
    EXPECT_FALSE(Contains(text, u"\"BackColor\":\"00EEEEEE\",\n\t\t\t\"Name\""));
    r.BackColor = 0xFFFFFF;
    EXPECT_TRUE(Contains(SavePlain(r), u"\t\"BackColor\":\"00EEEEEE\""));
}

// ---- Control writers -------------------------------------------------------------------------

TEST_F(Controls, WritersLeaveOutDefaultsAndFollowDocking) {
    // Each row prepares one control, then lists text that the save must contain and text it must
    // not contain. Values are set even where they should be left out, so the absence shows a
    // decision of the writer and not just an unset field.
    const struct {
        const char* what;
        int32_t type;
        std::function<void(CVXControl&)> set;
        std::vector<std::u16string> present;
        std::vector<std::u16string> absent;
    } cases[] = {
        {"defaults",
         1,
         [](CVXControl& c) { c.Name = u"Only"; },
         {u"{\n\t\t\t\t\"Type\":\"StaticBox\",\n\t\t\t\t\"Name\":\"Only\"\n\t\t\t}"},
         {}},
        {"column alignment undocks",
         4,
         [](CVXControl& c) {
             // Both settings are made, but the column alignment wins: the save writes the column
             // and drops the docking.
             c.AlignColumn = u"Col";
             c.Dock = 2;
         },
         {u"\"AlignColumn\":\"Col\""},
         {u"\"Dock\""}},
        {"docked and centred",
         1,
         [](CVXControl& c) {
             // For a control docked to the left, the save leaves out the left position and the
             // height even though both were set; top and width are still written.
             c.Dock = 1;
             c.Center = 1;
             c.Left = 2;
             c.Top = 3;
             c.Width = 4;
             c.Height = 5;
         },
         {u"\"Dock\":\"Left\"", u"\"Top\":3", u"\"Width\":4"},
         {u"\"Left\":", u"\"Height\""}},
        {"centred, not docked",
         1,
         [](CVXControl& c) {
             // Centring without docking suppresses neither coordinate.
             c.Center = 3;
             c.Left = 2;
             c.Top = 3;
         },
         {u"\"Left\":2", u"\"Top\":3"},
         {}},
        {"filling",
         1,
         [](CVXControl& c) {
             c.Dock = 5;
             c.Width = 4;
             c.Height = 5;
         },
         {u"\"Dock\":\"Fill\""},
         {u"\"Width\"", u"\"Height\""}},
        {"sub-report",
         9,
         [](CVXControl& c) {
             // CanGrow is written for a sub-report whether it is false, as here, or at its default
             // of true, as in the next row. SpanToNewPage appears only when it was turned on.
             c.AsSubReport()->CanGrow = false;
             c.AsSubReport()->SpanToNewPage = true;
         },
         {u"\"CanGrow\":false", u"\"SpanToNewPage\":true"},
         {}},
        {"sub-report defaults",
         9,
         [](CVXControl&) {},
         {u"\"CanGrow\":true"},
         {u"SpanToNewPage", u"\"Report\""}},
        {"picture from a file",
         7,
         [](CVXControl& c) {
             // The picture holds three real bytes, which would be written in Base64 as YWJj, as
             // the row for picture bytes shows. Naming an image file must keep them out of the
             // template.
             c.AsPictureBox()->ReplacePictureFromMemory("abc", 3);
             c.AsPictureBox()->ImageFile = u"logo.png";
         },
         {u"\"ImageFile\":\"logo.png\""},
         {u"\"Picture\""}},
        {"picture kept out",
         7,
         [](CVXControl& c) {
             // The same bytes again, held back this time by a special index, which is itself saved
             // as -1000.
             c.AsPictureBox()->ReplacePictureFromMemory("abc", 3);
             c.AsPictureBox()->ImageIndex = CVXPictureBox::kNoOwnPictureIndex;
         },
         {u"\"ImageIndex\":-1000"},
         {u"\"Picture\""}},
        {"picture bytes",
         7,
         [](CVXControl& c) { c.AsPictureBox()->ReplacePictureFromMemory("abc", 3); },
         {u"\"Picture\":\"YWJj\""},
         {}},
        {"shape corners only when rounded",
         2,
         [](CVXControl& c) {
             c.AsShapeBox()->ShapeType = 3;
             // 9 differs from the default of 4, yet it is not written because a plain rectangle
             // has no rounded corners. The border is likewise left out despite having all its
             // styles set.
             c.AsShapeBox()->CornerDx = 9;
             c.Border.Styles = 15;
         },
         {u"\"ShapeType\":\"Rectangle\""},
         {u"CornerDx", u"\"Border\""}},
        {"barcode settings of its type only",
         12,
         [](CVXControl& c) {
             c.AsBarcode()->BarcodeType = 50;
             c.AsBarcode()->PDF417Rows = 3;
             // Set on purpose although the barcode is of another type: the writer must choose keys
             // by type, not by whether a value was changed.
             c.AsBarcode()->QRCodeVersion = 4;
         },
         {u"\"PDF417Rows\":3"},
         {u"QRCodeVersion"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh report for each row, so the absent keys cannot come from an earlier one.
        CVXReport r;
        CVXControl* control = r.InsertPageHeader()->Controls.Add(c.type);
        c.set(*control);
        std::u16string text = SavePlain(r);
        for (const auto& p : c.present) EXPECT_TRUE(Contains(text, p)) << marvane::Utf16ToUtf8(p);
        for (const auto& a : c.absent) EXPECT_FALSE(Contains(text, a)) << marvane::Utf16ToUtf8(a);
        // A control aligned to columns is undocked by the save itself.
        if (c.type == 4) {
            // Only the column row uses type 4. It set Dock to 2, and the save changes the control
            // in memory, so this has to run after SavePlain.
            EXPECT_EQ(control->Dock, 0);
        }
    }
}

// ---- Reading and older templates -------------------------------------------------------------

TEST_F(Controls, UnknownControlTypesAreSkipped) {
    CVXReport r;
    // The first element has an unknown type, the second has no type and the third is empty. The
    // object nested in the unknown one is skipped along with it, unlike the array in the failing
    // cases below.
    ASSERT_TRUE(Load(
        r, PageHeaderDoc(u"7.0.0.0",
                         uR"({"Type":"Gauge","Name":"g","Font":{"Name":"DejaVu Sans"},"Left":1},
                                          {"Name":"NoType","Left":1},
                                          {},
                                          {"Type":"FieldBox","Name":"After","DataField":"Amount"})")));
    CVXControls& controls = r.GetPageHeader()->Controls;
    // Only the last of the four elements becomes a control. Its name and field also show that the
    // reader found its place again after the skipped ones.
    ASSERT_EQ(controls.GetCount(), 1);
    EXPECT_EQ(controls.Item(1)->Name, u"After");
    EXPECT_EQ(controls.Item(1)->AsFieldBox()->DataField, u"Amount");
    EXPECT_TRUE(recording.ui.shown.empty());

    // An unknown sub-object inside a control, and an array inside a skipped element, fail the
    // load; the report is left empty.
    for (const char16_t* bad :
         {uR"({"Type":"StaticBox","Gadget":{}})", uR"({"Type":"Gauge","Needles":[{}]})",
          uR"({"Type":"StaticBox","Border":{"Pen":{"Width":[]}}})"}) {
        CVXReport broken;
        EXPECT_FALSE(Load(broken, PageHeaderDoc(u"7.0.0.0", bad)));
        // The page header was already being read when the error came, so a failed load has to
        // discard what it had built up.
        EXPECT_EQ(broken.GetPageHeader(), nullptr);
    }
}

TEST_F(Controls, OlderKeysStillRead) {
    CVXReport r;
    ASSERT_TRUE(Load(r, PageHeaderDoc(u"7.0.0.0",
                                      uR"(
        {"Type":"StaticBox","Name":"S","Locked":true,"BorderStyles":"[DrawTop]",
         "BorderColor":"000000FF","BorderWidth":2},
        {"Type":"Barcode","Name":"FieldFirst","DataField":"Code","Text":"ignored"},
        {"Type":"Barcode","Name":"TextFirst","Text":"plain","DataField":"Code"},
        {"Type":"PictureBox","Name":"P","Transparent":true},
        {"Type":"ShapeBox","Name":"Sh","PenColor":"00FF0000","PenWidth":3,"PenStyle":"Dot",
         "FillStyle":"normal"},
        {"Type":"Line","Name":"L","PenColor":"0000FF00","PenStyle":"DashDot"})")));
    auto* s = r.ControlByName(u"S");
    // The old true/false key turns into the numeric lock, with true read as 2.
    EXPECT_EQ(s->Lock, 2);
    EXPECT_EQ(s->Border.Styles, 2);
    EXPECT_EQ(s->Border.Pen.Color, 0xFFu);
    EXPECT_EQ(s->Border.Pen.Width, 2);
    // The field name Code is wrapped into the expression [#Code#] and replaces the plain text.
    // Both key orders are tested because the result must not depend on which one is read last.
    EXPECT_EQ(r.ControlByName(u"FieldFirst")->AsBarcode()->Text, u"[#Code#]");
    EXPECT_EQ(r.ControlByName(u"TextFirst")->AsBarcode()->Text, u"[#Code#]");
    EXPECT_EQ(r.ControlByName(u"P")->AsPictureBox()->TransparentMode, 1);
    auto* shape = r.ControlByName(u"Sh")->AsShapeBox();
    EXPECT_EQ(shape->Pen.Color, 0xFF0000u);
    EXPECT_EQ(shape->Pen.Width, 3);
    EXPECT_EQ(shape->Pen.Style, 2);
    // The style name is given in lower case and still has to be recognised.
    EXPECT_EQ(shape->FillStyle, 1);
    EXPECT_EQ(r.ControlByName(u"L")->AsLine()->Pen.Style, 3);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(Controls, LineShapesBecomeLines) {
    // Box: left 1, top 2, width 4, height 6.
    const struct {
        // The box spans x from 1 to 1 + 4 = 5 with its middle at 3, and y from 2 to 2 + 6 = 8 with
        // its middle at 5. BottomLeftToTopRight therefore runs from (1, 8) to (5, 2), with y
        // decreasing. An unknown name falls back to the top edge, (1, 2) to (5, 2).
        const char16_t* lineType;
        double x1, y1, x2, y2;
    } cases[] = {
        {u"TopLeftToBottomRight", 1, 2, 5, 8},    {u"BottomLeftToTopRight", 1, 8, 5, 2},
        {u"MiddleLeftToMiddleRight", 1, 5, 5, 5}, {u"BottomLeftToBottomRight", 1, 8, 5, 8},
        {u"TopLeftToBottomLeft", 1, 2, 1, 8},     {u"TopCenterToBottomCenter", 3, 2, 3, 8},
        {u"TopRightToBottomRight", 5, 2, 5, 8},   {u"Anything", 1, 2, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(c.lineType));
        CVXReport r;
        ASSERT_TRUE(Load(
            r, PageHeaderDoc(u"7.0.0.0", std::u16string(uR"({"Type":"ShapeBox","Name":"Rule",)") +
                                             uR"("Left":1,"Top":2,"Width":4,"Height":6,)" +
                                             uR"("ShapeType":"Line","LineType":")" + c.lineType +
                                             uR"(","LinePen":{"Width":2}},)" +
                                             uR"({"Type":"StaticBox","Name":"Next"})")));
        // The line takes the shape's place at the end of what was read so far.
        CVXControls& controls = r.GetPageHeader()->Controls;
        // Two controls, not three: the line replaces the shape instead of being added beside it,
        // and the text box after it keeps its place.
        ASSERT_EQ(controls.GetCount(), 2);
        EXPECT_EQ(controls.Item(2)->Name, u"Next");
        CVXLine* line = controls.Item(1)->AsLine();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Name, u"Rule");
        // The width was given under the older LinePen key and must arrive in the line's pen.
        EXPECT_EQ(line->Pen.Width, 2);
        EXPECT_DOUBLE_EQ(line->GetX1(), c.x1);
        EXPECT_DOUBLE_EQ(line->GetY1(), c.y1);
        EXPECT_DOUBLE_EQ(line->GetX2(), c.x2);
        EXPECT_DOUBLE_EQ(line->GetY2(), c.y2);
    }
}

TEST_F(Controls, MoneyTextBoxesOfVersion6BecomeCharacterGrids) {
    CVXReport r;
    ASSERT_TRUE(Load(r, PageHeaderDoc(u"6.0.0.0",
                                      uR"(
        {"Type":"FieldBox","Name":"Amount","Left":1,"Top":1,"Width":8,"Height":1,
         "DataField":"Amount","ShowMoneyLine":true},
        {"Type":"FieldBox","Name":"Plain","DataField":"Amount"})")));
    CVXControls& controls = r.GetPageHeader()->Controls;
    ASSERT_EQ(controls.GetCount(), 2);
    CVXCharGridBox* grid = controls.Item(1)->AsCharGridBox();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Name, u"Amount");
    // Multiplying by 100 and formatting without decimals removes the decimal point, so 123.45
    // becomes 12345 and each digit can take one cell.
    EXPECT_EQ(grid->Text, u"[#Amount*100:0#]");
    EXPECT_TRUE(grid->LabelText.empty());
    // Twelve whole digits plus two decimals, the same number as the characters in the full label
    // text of the test with both flags.
    EXPECT_EQ(grid->GridCount, 14);
    EXPECT_EQ(grid->GridWidth, 0);
    EXPECT_EQ(grid->ClassPos, 2);
    // A field box starts with paddings of 2, 1, 1 and 1; none of them may carry over to the grid
    // that replaces it.
    EXPECT_EQ(grid->PaddingLeft + grid->PaddingRight + grid->PaddingTop + grid->PaddingBottom, 0);
    EXPECT_EQ(grid->GridLine.Color, 0x808000u);
    EXPECT_EQ(grid->ClassLine.Color, 0x800080u);
    EXPECT_EQ(grid->Width, 8);
    // The flag belonged to the first box only.
    EXPECT_NE(controls.Item(2)->AsFieldBox(), nullptr);
}

TEST_F(Controls, MoneyExpressionsOfEachTextBox) {
    const struct {
        // The members of the control without braces; the loop adds the braces and the flag that
        // starts the conversion.
        const char16_t* box;
        // A field, parameter or summary function is built into a scaled expression, and a
        // parameter wins over the text. A memo that is one single expression loses its old format
        // and gets parentheses, so that the factor applies to the whole of it. A memo mixing words
        // with an expression gives an empty text, while the plain text of a static box is kept.
        const char16_t* expression;
    } cases[] = {
        {uR"("Type":"FieldBox","DataField":"Amount")", u"[#Amount*100:0#]"},
        {uR"("Type":"FieldBox")", u""},
        {uR"("Type":"StaticBox","Parameter":"Total","Text":"x")", u"[#{Total*100:0}#]"},
        {uR"("Type":"StaticBox","Text":"12.50")", u"12.50"},
        {uR"("Type":"SummaryBox","DataField":"Amount","SummaryFun":"Avg")",
         u"[#Avg(Amount)*100:0#]"},
        {uR"("Type":"MemoBox","Text":"[#Sum(Amount):0.00#]")", u"[#(Sum(Amount))*100:0#]"},
        {uR"("Type":"MemoBox","Text":"[#Amount#]")", u"[#(Amount)*100:0#]"},
        {uR"("Type":"MemoBox","Text":"Total [#Amount#]")", u""},
        {uR"("Type":"SystemVarBox")", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(c.box));
        CVXReport r;
        ASSERT_TRUE(Load(r, PageHeaderDoc(u"6.0.0.0", std::u16string(u"{") + c.box +
                                                          u",\"ShowMoneyLine\":true}")));
        CVXCharGridBox* grid = r.GetPageHeader()->Controls.Item(1)->AsCharGridBox();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->Text, c.expression);
    }
}

TEST_F(Controls, MoneyLabelsAndBothFlags) {
    // The label flag: the unit labels go into the text, the unscaled value into the label text,
    // and the label font keeps the size the digits lose. The report's retired keys set the digit
    // count and the money width.
    CVXReport labels;
    ASSERT_TRUE(Load(labels,
                     uR"({"Version":"6.0","ShowMoneyDigit":10,"ShowMoneyWidth":5,
        "PageHeader":{"Control":[{"Type":"StaticBox","Parameter":"Total","ShowMoneyLabel":true,
        "Font":{"Name":"DejaVu Sans","Point":12}}]}})"));
    CVXCharGridBox* grid = labels.GetPageHeader()->Controls.Item(1)->AsCharGridBox();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Text, u"十亿千百十万千百十元角分");
    // No factor of 100 here: the label text shows the amount as it is, while the main text holds
    // the unit characters.
    EXPECT_EQ(grid->LabelText, u"[#{Total}#]");
    // ShowMoneyDigit 10 plus two decimals gives 12 cells, one for each character of the label text
    // above.
    EXPECT_EQ(grid->GridCount, 12);
    // The old width of 5 arrives as 0.5.
    EXPECT_DOUBLE_EQ(grid->GridWidth, 0.5);
    EXPECT_DOUBLE_EQ(PointSize(grid->LabelFont), 12);
    // The 12-point font shrinks to 10 points for the cells. The size is calculated, hence the
    // tolerance.
    EXPECT_NEAR(PointSize(grid->Font), 10, 1e-9);

    // Both flags: the labels above, the digits below.
    CVXReport both;
    ASSERT_TRUE(Load(both, PageHeaderDoc(u"6.0.0.0",
                                         uR"(
        {"Type":"MemoBox","Name":"M","Top":1,"Height":2,"Text":"[#Sum(Amount):0.00#]",
         "ShowMoneyLine":true,"ShowMoneyLabel":true})")));
    CVXControls& pair = both.GetPageHeader()->Controls;
    // One memo turns into two grids, stacked in the order upper, lower.
    ASSERT_EQ(pair.GetCount(), 2);
    CVXCharGridBox* a = pair.Item(1)->AsCharGridBox();
    CVXCharGridBox* b = pair.Item(2)->AsCharGridBox();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Text, u"千百十亿千百十万千百十元角分");
    EXPECT_TRUE(a->LabelText.empty());
    // The height of 2 is shared equally: the upper grid keeps Top 1 with height 1, and the lower
    // one starts at 1 + 1 = 2.
    EXPECT_EQ(a->Height, 1);
    // The mask checks this one style bit and leaves the others open. The lower grid must have no
    // border styles at all.
    EXPECT_EQ(a->Border.Styles & 8, 8);
    EXPECT_EQ(a->Border.Pen.Color, 0x808000u);
    // With both flags the memo's expression is kept unchanged, including its 0.00 format; the
    // scaled form belongs to the line flag on its own.
    EXPECT_EQ(b->Text, u"[#Sum(Amount):0.00#]");
    EXPECT_TRUE(b->LabelText.empty());
    EXPECT_EQ(b->Top, 2);
    EXPECT_EQ(b->Height, 1);
    EXPECT_EQ(b->Border.Styles, 0);

    // Version 7 keeps the box as it is.
    CVXReport current;
    ASSERT_TRUE(
        Load(current, PageHeaderDoc(u"7.0.0.0", uR"({"Type":"FieldBox","ShowMoneyLine":true})")));
    EXPECT_NE(current.GetPageHeader()->Controls.Item(1)->AsFieldBox(), nullptr);
}

TEST_F(Controls, DockedMoneyBoxWithBothFlagsSplitsTheDock) {
    CVXReport r;
    ASSERT_TRUE(Load(r, PageHeaderDoc(u"6.0.0.0",
                                      uR"(
        {"Type":"SummaryBox","Dock":"Fill","DataField":"Amount","SummaryFun":"Max",
         "ShowMoneyLine":true,"ShowMoneyLabel":true})")));
    CVXControls& pair = r.GetPageHeader()->Controls;
    ASSERT_EQ(pair.GetCount(), 2);
    // Both halves cannot fill the section. The upper one gets Dock 2 with a fixed height of 0.5,
    // and the lower one keeps the original Fill, 5.
    EXPECT_EQ(pair.Item(1)->Dock, 2);
    EXPECT_DOUBLE_EQ(pair.Item(1)->Height, 0.5);
    EXPECT_EQ(pair.Item(2)->Dock, 5);
    // The summary function and its field are joined into one expression, again without the factor
    // of 100.
    EXPECT_EQ(pair.Item(2)->AsCharGridBox()->Text, u"[#Max(Amount)#]");
}

TEST_F(Controls, Version5MemoTextFormats) {
    CVXReport r;
    ASSERT_TRUE(Load(r, PageHeaderDoc(u"5.0.0.0",
                                      uR"(
        {"Type":"MemoBox","Name":"Old","CharSpacing":-150120,"LnSpacing":250,"TextAngle":900},
        {"Type":"StaticBox","Name":"NotMemo","CharSpacing":250})")));
    auto* memo = r.ControlByName(u"Old")->AsMemoBox();
    // The old spacing packs two numbers into one negative value: 150120 splits into 150 and 120.
    // The last three digits give the width ratio, 120 / 100 = 1.2, and the rest the character
    // spacing, 150 / 10 = 15.
    EXPECT_DOUBLE_EQ(memo->TextFormat.FontWidthRatio, 1.2);
    EXPECT_DOUBLE_EQ(memo->TextFormat.CharacterSpacing, 15);
    // Line spacing was stored in hundredths, 250 / 100 = 2.5, and the angle on the next line in
    // tenths of a degree, 900 / 10 = 90.
    EXPECT_DOUBLE_EQ(memo->TextFormat.LineSpacing, 2.5);
    EXPECT_DOUBLE_EQ(memo->TextFormat.TextAngle, 90);
    // The conversion applies to memo boxes only, so a static box in the same document keeps 250 as
    // written.
    EXPECT_DOUBLE_EQ(r.ControlByName(u"NotMemo")->AsTextBox()->TextFormat.CharacterSpacing, 250);
}

