// The cell base through a cell class made for the tests: plain and free cells, growth flags,
// the inner box's settings, copying, writing and reading.
#include <gtest/gtest.h>

#include <string>

#include "core/encodings.h"
#include "core/textengine.h"
#include "engine/model/controls/cell.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// Exercises CVXCellBase through a subclass that adds just a type name, so the behaviour checked is
// the base's own. The fixture makes cells on the page header of its report and owns them. Encode
// and Decode pass a cell through the report's own JSON encoder and decoder, which lets tests
// compare whole cells by their written text. Cells use the section and its font by pointer, so the
// report must outlive them.
class TestCell : public CVXCellBase {
public:
    TestCell(CVXNormalSection* section, int32_t kind, int32_t innerType)
        : CVXCellBase(section, &section->Font, kind, innerType) {}
    const char16_t* GetTypeName() const override { return u"TestCell"; }
};

class Cells : public modeltest::ModelTest {
protected:
    // The text engine is started once for the whole suite, before the first fixture is built, and
    // shut down after the last test.
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }

    // The returned pointer stays good when more cells are added: the vector moves its unique_ptrs,
    // not the cells. The fixture keeps ownership.
    TestCell* NewCell(int32_t kind = 1, int32_t inner = vxctFieldBox) {
        cells.push_back(std::make_unique<TestCell>(report.EnsurePageHeader(), kind, inner));
        return cells.back().get();
    }
    // The cell's keys as one object of plain JSON.
    std::u16string Encode(TestCell& cell) {
        report.PrepareEncoder(CVXReport::kSaveKindScrambled);  // a fresh encoder each time
        report.PrepareEncoder(CVXReport::kSaveKindPlainJson);
        CvxPropertyEncoderBase& e = *report.GetOwnEncoder();
        // EncodeProperties writes the keys without braces around them, so the object is opened and
        // closed here.
        e.BeginObject();
        cell.EncodeProperties();
        e.EndObject();
        std::u16string out;
        e.GetResultText(out);
        return out;
    }
    bool Decode(TestCell& cell, const std::u16string& text, int32_t version = 7) {
        // The decoder is handed a pointer and a length. Keeping the text in the fixture keeps that
        // pointer good after a caller's temporary string is gone.
        decoded = text;
        report.PrepareJsonDecoder(decoded.data(), decoded.size());
        CvxPropertyDecoderDocBase* d = report.GetOwnDecoder();
        d->SetFormatVersion(version);
        // The decoder must stand on the start of the object before the cell reads its keys. Text
        // that does not begin with an item gives false here, before the cell is touched.
        if (!d->Next() || !d->IsItemBegin()) return false;
        return cell.DecodeProperties();
    }
    static bool Has(const std::u16string& text, const char16_t* part) {
        return text.find(part) != std::u16string::npos;
    }

    // Members are destroyed in reverse order, so the report declared first goes last, after the
    // cells that point into its section.
    CVXReport report;
    std::vector<std::unique_ptr<TestCell>> cells;
    std::u16string decoded;
};

}  // namespace

TEST_F(Cells, ANewCellHoldsOneFillingBox) {
    TestCell* cell = NewCell();
    ASSERT_EQ(cell->Controls.GetCount(), 1);
    CVXControl* inner = cell->GetInnerControl();
    EXPECT_EQ(inner->GetControlType(), vxctFieldBox);
    EXPECT_EQ(inner->Dock, vxdsFill);
    EXPECT_EQ(inner->AsTextBox()->TextFormat.GetTextAlign(), 33);
    EXPECT_FALSE(cell->GetFreeCell());
    EXPECT_EQ(cell->GetTypeCode(), kObjectColumnContentCell);
    EXPECT_EQ(cell->Controls.GetContainerKind(), kContainerColumnContent);
}

TEST_F(Cells, SwitchingToFreeDropsTheBoxAndBackMakesAFreshOne) {
    TestCell* cell = NewCell(4, vxctMemoBox);
    cell->SetWordWrapProp(true);
    cell->SetPaddingBottom(7);
    EXPECT_EQ(cell->GetPaddingBottom(), 7);
    cell->SetFreeCell(true);
    EXPECT_EQ(cell->Controls.GetCount(), 0);
    // Free cells give fixed values and ignore the inner-box setters.
    cell->SetPaddingBottom(9);
    cell->SetForeColor(0xFF);
    EXPECT_EQ(cell->GetPaddingBottom(), 0);
    EXPECT_EQ(cell->GetForeColor(), 0u);
    EXPECT_EQ(cell->GetPrintType(), 2);
    EXPECT_EQ(cell->GetSpanpageOptimize(), 1);
    EXPECT_EQ(cell->GetTextFormat(), nullptr);
    EXPECT_EQ(cell->GetDisplayText(), u"");
    cell->SetFreeCell(false);
    ASSERT_EQ(cell->Controls.GetCount(), 1);
    // The inner type given to the constructor survives the time as a free cell, so the new box is
    // a memo box again.
    EXPECT_EQ(cell->GetInnerControl()->GetControlType(), vxctMemoBox);
    EXPECT_FALSE(cell->GetTextFormat()->GetWordWrap());  // the old settings are gone
    // 1 is the fresh box's own padding: neither the 7 set on the first box nor the 9 set while the
    // cell was free.
    EXPECT_EQ(cell->GetPaddingBottom(), 1);
}

TEST_F(Cells, GrowthFlagsFollowASingleFillingControl) {
    TestCell* cell = NewCell();
    cell->SetCanGrow(true);
    // A plain cell keeps the flag on its inner box, not on itself.
    EXPECT_TRUE(cell->GetInnerTextBox()->CanGrow);
    cell->SetFreeCell(true);
    CVXPictureBox* picture = cell->Controls.Add(vxctPictureBox)->AsPictureBox();
    picture->Dock = vxdsFill;
    picture->HeightScale = 1.5;
    // With one filling picture box the answer comes from HeightScale: 1.5 reads as able to grow, 0
    // as not.
    EXPECT_TRUE(cell->GetCanGrow());
    cell->SetCanGrow(false);  // a filling picture box keeps its own sizing
    EXPECT_TRUE(cell->GetCanGrow());
    picture->HeightScale = 0;
    EXPECT_FALSE(cell->GetCanGrow());
    // Two controls: the cell's own flags.
    cell->Controls.Add(vxctStaticBox);
    EXPECT_FALSE(cell->GetCanShrink());
    cell->SetCanShrink(true);
    EXPECT_TRUE(cell->GetCanShrink());
    // With two controls the setter above changed the cell's own flag; the picture box must not
    // have been touched.
    EXPECT_FALSE(picture->HeightScale > 0);
}

TEST_F(Cells, TemplateEdgeCases) {
    struct Case {
        const char16_t* text;
        int32_t version;
        bool free;
        int32_t controls;
        int32_t firstType;
        bool takesTextSettings;
        const char* why;
    } cases[] = {
        {u"{\"FreeCell\":true,\"WordWrap\":true,\"TextAlign\":\"MiddleCenter\","
         u"\"Control\":[{\"Type\":\"StaticBox\",\"Text\":\"x\"}]}",
         7, true, 1, vxctStaticBox, false, "a free cell ignores text settings"},
        {u"{\"WordWrap\":true,\"TextAlign\":\"MiddleCenter\"}", 7, false, 1, vxctFieldBox, true,
         "a plain cell takes them"},
        {u"{\"ShowMoneyLine\":true}", 6, true, 1, vxctCharGridBox, false,
         "a version-6 money line becomes a character grid"},
        {u"{\"ShowMoneyLine\":true}", 7, false, 1, vxctFieldBox, false, "version 7 keeps the box"},
    };
    for (const Case& c : cases) {
        TestCell* cell = NewCell();
        ASSERT_TRUE(Decode(*cell, c.text, c.version)) << c.why;
        EXPECT_EQ(cell->GetFreeCell(), c.free) << c.why;
        ASSERT_EQ(cell->Controls.GetCount(), c.controls) << c.why;
        EXPECT_EQ(cell->GetInnerControl()->GetControlType(), c.firstType) << c.why;
        if (c.takesTextSettings) {
            EXPECT_TRUE(cell->GetTextFormat()->GetWordWrap());
            EXPECT_EQ(cell->GetTextFormat()->GetTextAlign(), 34);
        }
    }
    // Reads the version 6 case again to look inside the grid: the money line becomes 14 grid
    // cells.
    TestCell* grid = NewCell();
    ASSERT_TRUE(Decode(*grid, u"{\"ShowMoneyLine\":true}", 6));
    EXPECT_EQ(grid->GetInnerControl()->AsCharGridBox()->GridCount, 14);
    // Any message reported while decoding fails the test and puts its text in the output.
    for (const auto& shown : recording.ui.shown) ADD_FAILURE() << marvane::Utf16ToUtf8(shown.text);
}

TEST_F(Cells, WritingTable) {
    CVXPageHeader* section = report.EnsurePageHeader();
    TestCell* cell = NewCell();
    std::u16string text = Encode(*cell);
    // A new cell has its section's colour, and a colour equal to the section's is not written.
    EXPECT_FALSE(Has(text, u"\"BackColor\"")) << marvane::Utf16ToUtf8(text);
    section->BackColor = 0x00FFFF;  // the cell keeps its colour: now it differs
    text = Encode(*cell);
    EXPECT_TRUE(Has(text, u"\"BackColor\""));

    cell->BorderCustom = true;
    cell->EnsureBorder();  // kind 1: Styles 12, all defaults
    text = Encode(*cell);
    EXPECT_TRUE(Has(text, u"\"BorderCustom\""));
    // A border that still has its defaults is left out, although BorderCustom itself is written.
    // Changing Styles from 12 to 15 is enough to bring the key in.
    EXPECT_FALSE(Has(text, u"\"Border\""));
    cell->GetBorder()->Styles = 15;
    EXPECT_TRUE(Has(Encode(*cell), u"\"Border\""));

    TestCell* free = NewCell();
    free->SetFreeCell(true);
    // The cell has no control at this point, so the flag has to be held by the cell itself.
    free->SetCanGrow(true);
    free->Controls.Add(vxctLine);
    text = Encode(*free);
    EXPECT_TRUE(Has(text, u"\"FreeCell\""));
    EXPECT_TRUE(Has(text, u"\"CanGrow\""));
    EXPECT_TRUE(Has(text, u"\"Control\""));
}

TEST_F(Cells, CopiesAndRoundTripsKeepEverySetting) {
    TestCell* source = NewCell();
    source->SetShrinkFontToFit(true);
    source->SetSpanpageOptimize(vxtsoDisable);
    source->SetPaddingLeft(5);
    source->SetPaddingBottom(6);
    source->SetPrintType(vxptForm);
    source->SetCursor(2);
    source->SetForeColor(0x0000FF);
    source->SetGetDisplayTextScript(u"Sender.DisplayText = 'x';");
    source->SetWordWrapProp(true);
    source->SetTextAngleProp(30);
    source->SetCanGrow(true);
    source->BackColor = 0x112233;
    source->BorderCustom = true;
    source->EnsureBorder().Pen.Width = 2;
    // This text is the yardstick for both ways of duplicating a cell: Assign, and reading the text
    // back.
    const std::u16string written = Encode(*source);

    TestCell* copy = NewCell();
    copy->Assign(*source);
    EXPECT_TRUE(copy->GetShrinkFontToFit());
    EXPECT_EQ(copy->GetSpanpageOptimize(), vxtsoDisable);
    EXPECT_EQ(copy->GetPaddingBottom(), 6);
    // Comparing the encoded text also catches a lost setting that has no check of its own above,
    // such as the cursor, the text angle or the border pen.
    EXPECT_EQ(Encode(*copy), written);

    TestCell* read = NewCell();
    ASSERT_TRUE(Decode(*read, written));
    EXPECT_EQ(Encode(*read), written);
    EXPECT_TRUE(recording.ui.shown.empty());
}
