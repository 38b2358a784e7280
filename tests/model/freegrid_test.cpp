// The free grid: stored rows, columns and cells, their defaults, look-ups, design size, copying,
// unit change, and template reading and writing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/encodings.h"
#include "core/textengine.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

// One inch is 2.54 cm and is taken as 96 pixels, so a pixel is about 0.0265 cm. Pens, paddings and
// borders are given in pixels, column widths in centimetres.
constexpr double kCmPerPixel = 2.54 / 96;

class FreeGrids : public modeltest::ModelTest {
protected:
    // The text engine is started once for the whole group of tests and shut down after the last,
    // so no single test may shut it down.
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }
    void SetUp() override {
        ModelTest::SetUp();
        // The refusal of a cell text is reported through this message; its second %s is where the
        // details go.
        marvane::SetLangText(26532, u"不满足‘%s’执行的前提条件，任务已经中止。提示信息： %s");
    }

    // A report whose page header holds one free grid with the given items after its name.
    static std::u16string GridDoc(const std::u16string& items) {
        // The items are put directly behind the name, so the string passed must begin with a
        // comma. It isn't checked, which lets a test pass a piece of broken JSON on purpose.
        return u"{\"Version\":\"7.0.0.0\",\"PageHeader\":{\"Control\":[{\"Type\":\"FreeGrid\","
               u"\"Name\":\"G\"" +
               items + u"}]}}";
    }
    static bool Load(CVXReport& r, const std::u16string& text) {
        return modeltest::LoadPlainJson(r, text);
    }
    static std::u16string SavePlain(CVXReport& r) {
        // The save kind is changed on the report and stays changed after the call. Plain JSON is
        // needed because the tests compare or search the text.
        r.SaveKind = CVXReport::kSaveKindPlainJson;
        return r.SaveToStr();
    }
    static CVXFreeGrid* Grid(CVXReport& r) {
        CVXControl* c = r.ControlByName(u"G");
        // Gives nullptr when the report has no control G, so tests that load a document can check
        // the result before using it.
        return c ? c->AsFreeGrid() : nullptr;
    }
    static CVXFreeGrid* NewGrid(CVXReport& r) {
        CVXControl* c = r.EnsurePageHeader()->Controls.Add(vxctFreeGrid);
        c->Name = u"G";
        return c->AsFreeGrid();
    }
    static bool Contains(const std::u16string& text, const std::u16string& part) {
        return text.find(part) != std::u16string::npos;
    }
};

TEST_F(FreeGrids, FixtureRoundTripsByteIdentical) {
    // Comparing bytes rather than the model also catches a changed key order, indentation or
    // number format.
    modeltest::ExpectSavedBackByteIdentical(VX_FIXTURES_DIR "/model/freegrid_roundtrip.json");
}

TEST_F(FreeGrids, FixtureReadsIntoTheModel) {
    CVXReport r;
    std::string bytes = modeltest::ReadBytes(VX_FIXTURES_DIR "/model/freegrid_roundtrip.json");
    ASSERT_TRUE(r.LoadTemplateBytes(bytes.data(), bytes.size()));
    // Problems may be shown as messages instead of being returned, so a successful load alone
    // isn't enough.
    EXPECT_TRUE(recording.ui.shown.empty());
    CVXFreeGrid* g = r.ControlByName(u"Table")->AsFreeGrid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ColumnCount, 3);
    EXPECT_EQ(g->RowCount, 4);
    EXPECT_EQ(g->TitleRows, 2);
    EXPECT_TRUE(g->TitleRepeat && g->GrowToBottom);
    EXPECT_FALSE(g->ShowColLine || g->ShowRowLine);
    EXPECT_EQ(g->ColLinePen.Width, 2);
    CVXFreeGridColumn* c1 = g->FindColumn(1);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->Width, 4.5);
    EXPECT_FALSE(c1->Visible);
    EXPECT_TRUE(c1->FixedWidth);
    EXPECT_EQ(c1->GetName(), u"Table::Column(1)");
    EXPECT_EQ(g->FindColumn(2), nullptr);  // only what was read is stored
    CVXFreeGridRow* r1 = g->FindRow(1);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->Height, 1);
    EXPECT_EQ(r1->GetName(), u"Table::Row(1)");
    CVXFreeGridCell* sum = g->CellByDataName(u"AMOUNT");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->RowIndex, 1);
    EXPECT_EQ(sum->ColumnIndex, 2);
    // From row 1, column 2 the cell reaches over row 2 and column 3, the last of the three
    // columns.
    EXPECT_EQ(sum->ColSpan, 2);
    EXPECT_EQ(sum->RowSpan, 2);
    EXPECT_EQ(sum->GetText(), u"[#Sum(Amount)#]");
    EXPECT_EQ(sum->GetRow(), g->FindRow(1));
    EXPECT_EQ(sum->GetName(), u"Table::Cell(1,2)");
    EXPECT_EQ(g->FindCell(1, 1)->GetText(), u"Total");
    // A free cell gives the text of its first text control; its controls are found by name.
    CVXFreeGridCell* free = g->FindCell(3, 1);
    ASSERT_TRUE(free->GetFreeCell());
    EXPECT_EQ(free->GetText(), u"inside");
    CVXControl* inCell = r.ControlByName(u"InCell");
    ASSERT_NE(inCell, nullptr);
    // A control inside a cell belongs to the collection of that cell, not to the page header's,
    // yet the report finds it by name.
    EXPECT_EQ(inCell->GetContainer(), &free->Controls);
}

TEST_F(FreeGrids, NewGridDefaultsAndDesignSize) {
    CVXReport r;
    CVXFreeGrid* g = NewGrid(r);
    ASSERT_NE(g, nullptr);
    // Nothing is stored for a new grid. Its size comes from the counts and the defaults, so code
    // must not expect a column object for each position.
    EXPECT_TRUE(g->GetColumns().empty() && g->GetRows().empty() && g->GetCells().empty());
    // 5 columns of 3 cm and 5 rows of 0.58 cm; the frame takes away one line pen.
    EXPECT_NEAR(g->GetDesignWidth(), 15 - kCmPerPixel, 1e-9);
    EXPECT_NEAR(g->GetDesignHeight(), 2.9 - kCmPerPixel, 1e-9);
    EXPECT_EQ(g->GetWidth(), g->GetDesignWidth());
    // The width is derived from the columns, so setting it has no effect and the next line gets
    // the old value.
    g->SetWidth(1);  // does nothing
    EXPECT_NEAR(g->GetWidth(), 15 - kCmPerPixel, 1e-9);
    // The result is in 1/256 pixel: 15 cm are 566.929 pixels, less 1 for the line pen, times 256,
    // rounded to 144878.
    EXPECT_EQ(g->CalcWidth(), static_cast<int32_t>((15 * 96 / 2.54 - 1) * 256 + 0.5));
    // A border, paddings and stored sizes count; positions without a column keep 3 cm.
    g->Border.Styles = CVXBorder::kSideLeft | CVXBorder::kSideRight;
    g->Border.Pen.Width = 2;
    g->PaddingLeft = 4;
    g->ColumnAt(2)->Width = 1;
    g->ColumnAt(9)->Width = 100;  // beyond the count: not counted
    // Column 2 is 1 cm and the other four keep 3 cm, which makes 13. In pixels, the padding adds 4
    // and the two border sides 2 each, and one line pen is taken off, which leaves 7.
    EXPECT_NEAR(g->GetDesignWidth(), 13 + (4 + 2 + 2 - 1) * kCmPerPixel, 1e-9);
    // The row's default back colour is the grid's.
    g->BackColor = 0x00FF00;
    EXPECT_EQ(g->RowAt(1)->GetDefaultBackColor(), 0x00FF00u);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(FreeGrids, CellAtChecksTheCountsColumnAtDoesNot) {
    CVXReport r;
    CVXFreeGrid* g = NewGrid(r);
    // Positions count from 1 up to the counts, both ends included; a new grid has 5 rows and 5
    // columns.
    const struct {
        int32_t row, column;
        bool found;
    } cases[] = {{0, 1, false}, {1, 0, false}, {6, 1, false},  {1, 6, false},
                 {1, 1, true},  {5, 5, true},  {-1, -1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(g->CellAt(c.row, c.column) != nullptr, c.found) << c.row << "," << c.column;
    // Only the two valid positions created a cell. A refused CellAt stores nothing.
    EXPECT_EQ(g->GetCells().size(), 2u);
    // The first call makes the column, later calls give the same object. No upper limit is
    // checked, so a loop that runs too far fills the grid with columns instead of failing.
    CVXFreeGridColumn* far = g->ColumnAt(42);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->ColumnIndex, 42);
    EXPECT_EQ(g->ColumnAt(42), far);
    EXPECT_NEAR(far->Width, 3, 1e-12);
    EXPECT_NE(g->RowAt(0), nullptr);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(FreeGrids, CellByDataNameIgnoresCaseAndTheLastRowWins) {
    CVXReport r;
    CVXFreeGrid* g = NewGrid(r);
    g->CellAt(2, 3)->DataName = u"Total";
    g->CellAt(4, 1)->DataName = u"total";
    g->CellAt(4, 2)->DataName = u"TOTAL";  // not the first of its row
    g->CellAt(3, 1)->DataName = u"other";
    // GetOrCreateCell, unlike CellAt, doesn't check the counts, so it can store a cell in row 7 of
    // a grid with five rows.
    g->GetOrCreateCell(7, 1)->DataName = u"total";  // beyond RowCount
    // Row 7 lies beyond the count and is ignored. Row 4 is the last row with a match, and within
    // it the first column wins over column 2.
    EXPECT_EQ(g->CellByDataName(u"TOTAL"), g->FindCell(4, 1));
    EXPECT_EQ(g->CellByDataName(u"Other"), g->FindCell(3, 1));
    EXPECT_EQ(g->CellByDataName(u"none"), nullptr);
    EXPECT_EQ(g->CellByDataName(u""), nullptr);
    // Lowering the count hides row 4, so the search now ends at the cell in row 2.
    g->RowCount = 3;
    EXPECT_EQ(g->CellByDataName(u"total"), g->FindCell(2, 3));
}

// Walks over positions cost what is stored: counts of two thousand million load, write and
// measure at once.
TEST_F(FreeGrids, HugeCountsCostOnlyWhatIsStored) {
    // The text has exactly the layout that saving produces, down to tabs, key order and the empty
    // row list, because it is compared with the saved text below. Both counts still fit into 32
    // bits, whose signed limit is 2147483647.
    const std::u16string text =
        u"{\n\t\"Version\":\"7.0.0.0\",\n\t\"Font\":{\n\t\t\"Name\":\"DejaVu Sans\",\n"
        u"\t\t\"Point\":10\n\t},\n\t\"Printer\":{\n\t},\n\t\"PageHeader\":{\n"
        u"\t\t\"Control\":[\n\t\t\t{\n\t\t\t\t\"Type\":\"FreeGrid\",\n\t\t\t\t\"Name\":\"G\",\n"
        u"\t\t\t\t\"ColumnCount\":2000000000,\n\t\t\t\t\"RowCount\":2000000000,\n"
        u"\t\t\t\t\"FreeGridColumn\":[\n\t\t\t\t\t{\n\t\t\t\t\t\t\"index\":1999999999,\n"
        u"\t\t\t\t\t\t\"Width\":4\n\t\t\t\t\t}\n\t\t\t\t],\n"
        u"\t\t\t\t\"FreeGridRow\":[\n\t\t\t\t],\n"
        u"\t\t\t\t\"FreeGridCell\":[\n\t\t\t\t\t{\n\t\t\t\t\t\t\"row\":2000000000,\n"
        u"\t\t\t\t\t\t\"col\":2000000000,\n\t\t\t\t\t\t\"DataName\":\"last\"\n"
        u"\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t]\n\t}\n}";
    const auto start = std::chrono::steady_clock::now();
    CVXReport r;
    ASSERT_TRUE(Load(r, text));
    CVXFreeGrid* g = Grid(r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(SavePlain(r), text);
    // One stored column is 4 cm wide and the other 1999999999 take the default 3. At about six
    // thousand million, neighbouring doubles lie roughly 0.000001 apart, hence the wider
    // tolerance.
    EXPECT_NEAR(g->GetDesignWidth(), 1999999999.0 * 3 + 4 - kCmPerPixel, 1e-3);
    EXPECT_NEAR(g->GetDesignHeight(), 2000000000.0 * 0.58 - kCmPerPixel, 1e-3);
    EXPECT_EQ(g->CellByDataName(u"LAST"), g->FindCell(2000000000, 2000000000));
    // Copying must also follow the stored objects only, so it is inside the measured time.
    CVXReport copy;
    copy.Assign(r);
    EXPECT_EQ(SavePlain(copy), text);
    // Not a timing target: a walk over the positions would not end for hours.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(FreeGrids, AssignLeavesExactlyTheSourceObjects) {
    CVXReport r;
    CVXFreeGrid* source = NewGrid(r);
    source->RowCount = 3;
    source->TitleRepeat = true;
    source->ColLinePen.Color = 0xFF;
    source->ColumnAt(2)->Width = 1.5;
    source->RowAt(3)->Height = 2;
    source->CellAt(1, 1)->SetText(u"Total");
    source->CellAt(2, 2)->ColSpan = 2;
    CVXFreeGridCell* freeSource = source->CellAt(3, 1);
    freeSource->SetFreeCell(true);
    CVXControl* inner = freeSource->Controls.Add(vxctStaticBox);
    inner->AsStaticBox()->Text = u"in";
    inner->Name = u"inner";

    CVXControl* other = r.EnsurePageHeader()->Controls.Add(vxctFreeGrid);
    CVXFreeGrid* target = other->AsFreeGrid();
    // The target gets cells on its diagonal and a hidden column first, so that anything Assign
    // fails to remove is found by the counts below.
    for (int32_t i = 1; i <= 5; ++i) target->CellAt(i, i)->DataName = u"old";
    target->ColumnAt(5)->Visible = false;
    target->Assign(*source);

    EXPECT_EQ(target->RowCount, 3);
    EXPECT_TRUE(target->TitleRepeat);
    EXPECT_EQ(target->ColLinePen.Color, 0xFFu);
    // Exactly the three source cells remain; old ones such as (4,4) and (5,5) must be gone and not
    // merely overwritten.
    ASSERT_EQ(target->GetCells().size(), 3u);
    EXPECT_EQ(target->GetColumns().size(), 1u);
    EXPECT_EQ(target->FindColumn(2)->Width, 1.5);
    EXPECT_EQ(target->FindRow(3)->Height, 2);
    EXPECT_EQ(target->FindCell(1, 1)->GetText(), u"Total");
    EXPECT_EQ(target->FindCell(2, 2)->ColSpan, 2);
    CVXFreeGridCell* freeCopy = target->FindCell(3, 1);
    ASSERT_TRUE(freeCopy->GetFreeCell());
    ASSERT_EQ(freeCopy->Controls.GetCount(), 1);
    EXPECT_EQ(freeCopy->Controls.GetAt(0)->AsStaticBox()->Text, u"in");
    // The copied cell must be tied to the target's own row. A link back to the source's row would
    // break as soon as the source goes.
    EXPECT_EQ(freeCopy->GetRow(), target->FindRow(3));
    // The copy writes what the source writes.
    const std::u16string saved = SavePlain(r);
    // Comparison starts at the column list, because the keys before it include the name, which
    // differs. It ends at a line break, three tabs and a brace, which closes the control; braces
    // nested deeper have more tabs and don't match.
    const size_t first = saved.find(u"\"FreeGridColumn\"");
    const size_t second = saved.find(u"\"FreeGridColumn\"", first + 1);
    ASSERT_NE(second, std::u16string::npos);
    const size_t firstEnd = saved.find(u"\n\t\t\t}", first);
    const size_t secondEnd = saved.find(u"\n\t\t\t}", second);
    EXPECT_EQ(saved.substr(first, firstEnd - first), saved.substr(second, secondEnd - second));
}

TEST_F(FreeGrids, ObjectsBeyondTheCountsStayAndComeBack) {
    CVXReport r;
    CVXFreeGrid* g = NewGrid(r);
    g->RowAt(4)->Height = 1.25;
    g->CellAt(5, 1)->SetText(u"five");
    // A lower count deletes nothing. Row 4 and the cell in row 5 stay in memory but are neither
    // saved nor measured, and the higher count below brings them back with their values.
    g->RowCount = 3;
    std::u16string saved = SavePlain(r);
    EXPECT_FALSE(Contains(saved, u"1.25"));
    EXPECT_FALSE(Contains(saved, u"five"));
    EXPECT_NEAR(g->GetDesignHeight(), 3 * 0.58 - kCmPerPixel, 1e-9);
    g->RowCount = 5;
    saved = SavePlain(r);
    EXPECT_TRUE(Contains(saved, u"\"index\":4,\n\t\t\t\t\t\t\"Height\":1.25"));
    EXPECT_TRUE(
        Contains(saved, u"\"row\":5,\n\t\t\t\t\t\t\"col\":1,\n\t\t\t\t\t\t\"Text\":\"five\""));
}

TEST_F(FreeGrids, TextOfAFreeCellIsRefused) {
    CVXReport r;
    CVXFreeGrid* g = NewGrid(r);
    CVXFreeGridCell* cell = g->CellAt(1, 1);
    cell->SetText(u"plain");
    EXPECT_EQ(cell->GetText(), u"plain");
    // nullptr is accepted and clears the text.
    cell->SetText(nullptr);
    EXPECT_EQ(cell->GetText(), u"");
    cell->SetFreeCell(true);
    cell->SetText(u"refused");
    // The refusal is a message, not an exception, so the call returns normally. The cell keeps its
    // empty text, and no text control is made for it.
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_TRUE(Contains(recording.ui.shown[0].text, u"FreeGridCell::Text put"));
    EXPECT_EQ(cell->GetText(), u"");
    EXPECT_EQ(cell->Controls.GetCount(), 0);
}

TEST_F(FreeGrids, OlderKeysAndUnknownChildren) {
    {
        CVXReport r;
        ASSERT_TRUE(Load(r, GridDoc(u",\"FreeGridColumn\":[{\"index\":2,\"Locked\":true}],"
                                    u"\"FreeGridRow\":[{\"index\":1,\"Locked\":true}]")));
        // The older key "Locked" with true is read as Lock 2.
        EXPECT_EQ(Grid(r)->FindColumn(2)->Lock, 2);
        EXPECT_EQ(Grid(r)->FindRow(1)->Lock, 2);
    }
    // A child that doesn't belong to an element fails the whole load instead of being skipped, and
    // a cell needs "row" and "col", not "index". The last item lacks its closing signs: those
    // added by GridDoc close the cell, the list and the grid, and then a brace comes where "]" is
    // due.
    const char16_t* bad[] = {
        u",\"Chart\":{}",
        u",\"Extra\":[]",
        u",\"FreeGridColumn\":[{\"index\":1,\"Pen\":{}}]",
        u",\"FreeGridRow\":[{\"index\":1,\"Control\":[]}]",
        u",\"FreeGridCell\":[{\"row\":1,\"col\":1,\"Axis\":{}}]",
        u",\"FreeGridCell\":[{\"index\":1}]",
        u",\"FreeGridCell\":[{\"row\":1,\"col\":1,\"Text\":\"a\"",
    };
    for (const char16_t* items : bad) {
        // Each case gets a new report, so nothing left by a failed load can influence the next
        // one.
        CVXReport r;
        EXPECT_FALSE(Load(r, GridDoc(items))) << marvane::Utf16ToUtf8(items);
    }
}

TEST_F(FreeGrids, ConvertUnitConvertsWhatIsStored) {
    CVXReport r;
    CVXFreeGrid* g = NewGrid(r);
    g->ColumnAt(1)->Width = 2.54;
    g->RowAt(2)->Height = 5.08;
    CVXFreeGridCell* cell = g->CellAt(1, 1);
    cell->SetFreeCell(true);
    CVXControl* c = cell->Controls.Add(vxctStaticBox);
    c->Left = 1.27;
    // Unit 1 is the centimetre and 2 the inch, so lengths are divided by 2.54. The conversion must
    // also go down into the controls of free cells, or they would keep 1.27 and end up 2.54 times
    // too far to the right.
    g->ConvertUnit(1, 2);
    EXPECT_DOUBLE_EQ(g->FindColumn(1)->Width, 1);
    EXPECT_DOUBLE_EQ(g->FindRow(2)->Height, 2);
    EXPECT_DOUBLE_EQ(c->Left, 0.5);
}

}  // namespace
