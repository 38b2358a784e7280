// The detail grid: its columns with content and title cells, the title tree, groups, its
// cross-table object, template reading and writing, copying, unit change and the report's look-ups
// through the grid.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/textengine.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

// The paths are joined by literal concatenation, so VX_FIXTURES_DIR must expand to a string
// literal.
const std::string kGridFixture = VX_FIXTURES_DIR "/model/grid_roundtrip.json";
const std::string kCrossTabFixture = VX_FIXTURES_DIR "/model/grid_crosstab_roundtrip.json";

// Shared ground for the grid tests: the text engine lives for the whole suite, while the model
// set-up and the message text are renewed before each test. The static helpers build grid
// documents, load and save them, and turn the show order into one comparable string.
class DetailGrids : public modeltest::ModelTest {
protected:
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }
    void SetUp() override {
        ModelTest::SetUp();
        // Set after the base set-up. The failed-load test compares the displayed message with this
        // same wording, so the two must be changed together.
        marvane::SetLangText(26011, u"载入报表模板数据失败。");
    }

    // A report with a detail grid holding the items.
    static std::u16string GridDoc(const std::u16string& items, const char16_t* version = u"7.0.0.0") {
        // The items go straight inside the grid's braces, so they must be valid members without a
        // trailing comma. "Version" comes before the grid; passing an older one exercises the
        // rules that depend on it.
        return u"{\"Version\":\"" + std::u16string(version) + u"\",\"DetailGrid\":{" + items + u"}}";
    }
    static bool Load(CVXReport& r, const std::u16string& text) {
        return modeltest::LoadPlainJson(r, text);
    }
    static std::u16string SavePlain(CVXReport& r) {
        // The save kind stays set on the report after the call.
        r.SaveKind = CVXReport::kSaveKindPlainJson;
        return r.SaveToStr();
    }
    static bool Contains(const std::u16string& text, const std::u16string& part) {
        return text.find(part) != std::u16string::npos;
    }
    static std::u16string Fixture(const std::string& path) {
        std::string bytes = modeltest::ReadBytes(path);
        // Three bytes are dropped without looking at them, so a fixture has to start with the
        // UTF-8 mark; otherwise its first characters would be lost.
        return marvane::Utf8ToUtf16(bytes.substr(3));  // after the byte-order mark
    }
    // The names of the columns in show order, joined by ",".
    static std::u16string ShowOrder(const CVXDetailGrid& g) {
        std::u16string out;
        // Positions count from 0 here, and the null returned past the last column ends the loop.
        for (int32_t i = 0; CVXColumn* c = g.ColumnByShowOrder(i); ++i)
            out += (i ? u"," : u"") + c->Name;
        return out;
    }
    // Each name also serves as the column's data field and title text, and each column is 3 wide.
    // The unit conversion test relies on that width.
    static CVXDetailGrid* GridWithColumns(CVXReport& r, std::initializer_list<const char16_t*> names) {
        CVXDetailGrid* g = r.InsertDetailGrid();
        for (const char16_t* name : names) g->AddColumn(name, name, name, 3);
        return g;
    }
};

TEST_F(DetailGrids, FixturesRoundTripByteIdentical) {
    for (const std::string& fixture : {kGridFixture, kCrossTabFixture}) {
        SCOPED_TRACE(fixture);
        modeltest::ExpectSavedBackByteIdentical(fixture);
    }
}

TEST_F(DetailGrids, FixtureReadsIntoTheModel) {
    CVXReport r;
    std::string bytes = modeltest::ReadBytes(kGridFixture);
    ASSERT_TRUE(r.LoadTemplateBytes(bytes.data(), bytes.size()));
    // Loading problems are reported through the recorded user interface, so an empty list means
    // the template was read without complaint.
    EXPECT_TRUE(recording.ui.shown.empty());
    CVXDetailGrid* g = r.GetDetailGrid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->BackColor, 0x00FFFFu);
    EXPECT_TRUE(g->CenterView && g->PageColumnGroupNA && g->DetailToLastPage);
    EXPECT_EQ(g->PrintAdaptMethod, vxcpamToNewPageRFC);
    EXPECT_EQ(g->Border.Styles, 5);
    EXPECT_EQ(g->GetRowLineWidth(), 0);  // row lines are off
    EXPECT_EQ(g->GetCrossTab(), nullptr);
    EXPECT_EQ(g->GetRecordset()->GetFields().Count(), 3);

    ASSERT_EQ(g->Columns.GetCount(), 4);
    // The column is named "Dept"; finding it as "DEPT" shows that the look-up ignores case.
    CVXColumn* dept = r.ColumnByName(u"DEPT");
    ASSERT_EQ(dept, g->Columns.GetAt(0));
    EXPECT_EQ(dept->Width, 2.5);
    EXPECT_TRUE(dept->FixedWidth);
    EXPECT_FALSE(dept->GetTitleCell()->GetVisible());  // the column's Visible
    EXPECT_EQ(dept->GetContentCell()->GetDataField(), u"dept");
    EXPECT_EQ(dept->GetTitleCell()->GetText(), u"Department");
    EXPECT_EQ(g->ColumnContent.AlternatingBackColor, 0xFFFF00u);
    EXPECT_EQ(g->ColumnContent.RowsPerPage, 20);
    EXPECT_EQ(g->ColumnTitle.RepeatStyle, vxrsOnPage);

    // Two levels of group title cells; the free title cell is last.
    EXPECT_EQ(ShowOrder(*g), u"Dept,Name,Amount,Note");
    CVXColumnTitleCell* person = g->FindGroupTitleCell(u"person");
    CVXColumnTitleCell* money = g->FindGroupTitleCell(u"MONEY");
    ASSERT_TRUE(person && money);
    EXPECT_FALSE(person->GetVisible());
    EXPECT_EQ(person->Height, 0.6);
    EXPECT_EQ(person->GetText(), u"Person");
    // Amount sits two levels deep: its cell's parent is the money group, whose parent is person,
    // which has none because it stands at the top level.
    EXPECT_EQ(money->GetSupCell(), person);
    EXPECT_EQ(person->GetSupCell(), nullptr);
    EXPECT_EQ(g->ColumnByName(u"Amount")->GetTitleCell()->GetSupCell(), money);
    // This count starts at 1, unlike ColumnByShowOrder, which starts at 0: Amount is third in the
    // order, so it gives 3 here and would be index 2 there.
    EXPECT_EQ(g->GetColumnShowOrder(g->ColumnByName(u"Amount")), 3);
    EXPECT_EQ(g->FindGroupTitleCell(u"Name"), nullptr);  // a column's cell is no group

    ASSERT_EQ(g->Groups.GetCount(), 2);
    CVXGroup* outer = g->Groups.GetAt(0);
    EXPECT_TRUE(outer->Header.OccupyColumn);
    EXPECT_EQ(outer->Header.VAlign, 2);
    EXPECT_EQ(outer->Footer.NewPageColumn, vxnpsAfter);
    EXPECT_EQ(outer->Header.GetName(), u"ByDept GroupHeader");
    EXPECT_EQ(g->Groups.GetAt(1)->Header.NewPageColumn, vxnpsBefore);

    // The report's control search reaches group sections, free cells and free-grid cells.
    const struct {
        const char16_t* name;
        const CVXControls* container;
    } found[] = {
        {u"DeptTitle", &outer->Header.Controls},
        {u"total", &outer->Footer.Controls},
        {u"NoteBox", &g->ColumnByName(u"Note")->GetContentCell()->Controls},
        {u"NoteTitle", &g->ColumnByName(u"Note")->GetTitleCell()->Controls},
        {u"InSummary", &r.ControlByName(u"Summary")->AsFreeGrid()->FindCell(2, 1)->Controls},
    };
    for (const auto& f : found) {
        CVXControl* c = r.ControlByName(f.name);
        ASSERT_NE(c, nullptr) << marvane::Utf16ToUtf8(f.name);
        EXPECT_EQ(c->GetContainer(), f.container) << marvane::Utf16ToUtf8(f.name);
    }
    // The walk lists them in the same order: group sections, content cells, title cells.
    std::vector<std::u16string> walk;
    // FindNextControl takes no argument, so the caller does not hold the walk's position. Keep
    // other searches of this kind out of the loop.
    for (CVXControl* c = r.FindFirstControl(); c; c = r.FindNextControl()) walk.push_back(c->Name);
    // The contents of a free grid's cells follow the grid itself: "Summary", its inner box and
    // "InSummary" come before "NoteBox".
    const std::vector<std::u16string> expected = {u"DeptTitle", u"Total",    u"Summary",
                                                  u"",          u"InSummary", u"NoteBox",
                                                  u"NoteTitle"};
    EXPECT_EQ(walk, expected);  // the "" is the inner box of the grid's plain cell (1,1)
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DetailGrids, NewGridWritesItsThreePartsAndDefaults) {
    CVXReport r;
    // Set before the grid is inserted, because the grid, its content colours and later a new
    // group's header take the report's colour when they are created.
    r.BackColor = 0x112233;
    CVXDetailGrid* g = r.InsertDetailGrid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->BackColor, 0x112233u);
    EXPECT_EQ(g->ColumnContent.BackColor, 0x112233u);
    EXPECT_EQ(g->ColumnContent.AlternatingBackColor, 0x112233u);
    EXPECT_NEAR(g->ColumnTitle.Height, 0.58, 1e-12);
    CVXGroup* group = g->Groups.Add();
    ASSERT_NE(group, nullptr);
    EXPECT_NEAR(group->Footer.Height, 1.2, 1e-12);
    EXPECT_EQ(group->Header.BackColor, 0x112233u);
    // Removes the group again so that the saved text checked below holds nothing but the grid's
    // three parts.
    g->Groups.RemoveAll();
    // The result is the pen width times 256: width 1 gives 256 and 1.5 gives 384.
    EXPECT_EQ(g->GetRowLineWidth(), 256);
    g->RowLinePen.Width = 1.5;
    EXPECT_EQ(g->GetRowLineWidth(), 384);
    // Back to the starting width, or the row line would appear in the saved text.
    g->RowLinePen.Width = 1;
    // The three parts are written even when they hold nothing. The grid's colour is absent because
    // it equals the report's.
    EXPECT_TRUE(Contains(SavePlain(r), u"\t\"DetailGrid\":{\n\t\t\"Recordset\":{\n\t\t},\n"
                                       u"\t\t\"ColumnContent\":{\n\t\t},\n"
                                       u"\t\t\"ColumnTitle\":{\n\t\t}\n\t}"));
}

// Each older spelling is loaded next to its modern form, and the two saved texts must agree.
// "LineColor" alone sets both the column and the row line colour, and ignored keys pair with an
// empty grid.
TEST_F(DetailGrids, OlderKeysLoadTheModelOfTheirModernTwin) {
    const struct {
        const char16_t* older;
        const char16_t* modern;
    } cases[] = {
        {u"\"BorderStyles\":\"[DrawLeft|DrawTop]\",\"BorderColor\":\"Red\",\"BorderWidth\":2",
         u"\"Border\":{\"Styles\":\"[DrawLeft|DrawTop]\",\"Pen\":{\"Width\":2,\"Color\":\"Red\"}}"},
        {u"\"ColLineColor\":\"Blue\",\"ColLineWidth\":3,\"RowLineWidth\":2",
         u"\"ColLine\":{\"Width\":3,\"Color\":\"Blue\"},\"RowLine\":{\"Width\":2}"},
        {u"\"LineColor\":\"Green\"",
         u"\"ColLine\":{\"Color\":\"Green\"},\"RowLine\":{\"Color\":\"Green\"}"},
        {u"\"RowLineColor\":\"Red\"", u"\"RowLine\":{\"Color\":\"Red\"}"},
        // Accepted and ignored.
        {u"\"Name\":\"g\",\"SelectionBackColor\":\"Red\",\"SelectionForeColor\":\"Red\","
         u"\"AlwaysShowHScrollBar\":true,\"AlwaysShowVScrollBar\":true,\"ColumnMove\":true,"
         u"\"ColumnResize\":true,\"RowSelection\":true,\"BackgroundColor\":\"Red\"",
         u""},
        {u"\"ColumnContent\":{\"CanGrow\":true}", u""},
    };
    for (const auto& c : cases) {
        CVXReport older, modern;
        ASSERT_TRUE(Load(older, GridDoc(c.older))) << marvane::Utf16ToUtf8(c.older);
        ASSERT_TRUE(Load(modern, GridDoc(c.modern))) << marvane::Utf16ToUtf8(c.modern);
        // Saving is the comparison: two models that write the same text are equal in all that a
        // template keeps.
        EXPECT_EQ(SavePlain(older), SavePlain(modern)) << marvane::Utf16ToUtf8(c.older);
    }
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DetailGrids, OlderVersionCentresTheGrid) {
    CVXReport r;
    ASSERT_TRUE(Load(r, GridDoc(u"\"FixCols\":1", u"5.0.0.0")));
    EXPECT_TRUE(r.GetDetailGrid()->CenterView);
    EXPECT_TRUE(Contains(SavePlain(r), u"\"CenterView\":true"));
    CVXReport explicitFalse;
    ASSERT_TRUE(Load(explicitFalse, GridDoc(u"\"CenterView\":false", u"5.0.0.0")));
    EXPECT_FALSE(explicitFalse.GetDetailGrid()->CenterView);
    CVXReport current;
    ASSERT_TRUE(Load(current, GridDoc(u"\"FixCols\":1")));
    EXPECT_FALSE(current.GetDetailGrid()->CenterView);
}

TEST_F(DetailGrids, UnknownChildrenAndMissingColumnsFailTheLoad) {
    // Supplies one valid column, "A", so that the cell cases fail for the fault under test and not
    // for want of a column.
    const char16_t* columns = u"\"Column\":[{\"Name\":\"A\"}],";
    // Order matters as well as names: a content cell must give "Column" first, so "DataField"
    // before it fails. A column's title cell needs "GroupTitle":false and then "Column"; leaving
    // out either one fails the load. The last case breaks off inside nested objects.
    const std::u16string bad[] = {
        u"\"Extra\":{}",
        u"\"Extra\":[]",
        u"\"Column\":[{\"Name\":\"A\",\"Pen\":{}}]",
        u"\"Group\":[{\"Name\":\"G\",\"Section\":{}}]",
        u"\"Group\":[{\"GroupHeader\":{\"Extra\":[]}}]",
        std::u16string(columns) + u"\"ColumnContent\":{\"Extra\":{}}",
        std::u16string(columns) + u"\"ColumnContent\":{\"ColumnContentCell\":[{\"Column\":\"B\"}]}",
        std::u16string(columns) +
            u"\"ColumnContent\":{\"ColumnContentCell\":[{\"DataField\":\"a\",\"Column\":\"A\"}]}",
        std::u16string(columns) +
            u"\"ColumnContent\":{\"ColumnContentCell\":[{\"Column\":\"A\",\"Axis\":{}}]}",
        std::u16string(columns) +
            u"\"ColumnTitle\":{\"ColumnTitleCell\":[{\"GroupTitle\":false,\"Column\":\"B\"}]}",
        std::u16string(columns) +
            u"\"ColumnTitle\":{\"ColumnTitleCell\":[{\"GroupTitle\":false,\"Text\":\"t\"}]}",
        std::u16string(columns) + u"\"ColumnTitle\":{\"ColumnTitleCell\":[{\"Column\":\"A\"}]}",
        std::u16string(columns) + u"\"ColumnTitle\":{\"ColumnContentCell\":[]}",
        // A column's title cell has no sub titles.
        std::u16string(columns) +
            u"\"ColumnTitle\":{\"ColumnTitleCell\":[{\"GroupTitle\":false,\"Column\":\"A\","
            u"\"ColumnTitleCell\":[]}]}",
        u"\"IsCrossTab\":true,\"CrossTab\":{\"A\":{\"B\":[{\"C\":1}]",
    };
    for (const std::u16string& items : bad) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(items));
        // The list gathers messages across loads. Clearing it lets the check below count this
        // load's single message.
        recording.ui.shown.clear();
        CVXReport r;
        const std::u16string text = GridDoc(items);
        EXPECT_FALSE(r.LoadTemplateText(text.data(), text.size()));
        ASSERT_EQ(recording.ui.shown.size(), 1u);
        EXPECT_EQ(recording.ui.shown[0].text, u"载入报表模板数据失败。");
        // A failed load must not leave a half-read grid behind.
        EXPECT_TRUE(r.GetIsBlank());
    }
}

TEST_F(DetailGrids, CrossTabExistsExactlyWhileIsCrossTab) {
    {
        // Without "IsCrossTab" before it, the object is passed over.
        CVXReport r;
        // Passing over the object has to step across its nested array too, so that the grid's
        // closing brace is still found and the load succeeds.
        ASSERT_TRUE(Load(r, GridDoc(u"\"CrossTab\":{\"ListCols\":1,\"A\":[{\"x\":1}]}")));
        EXPECT_EQ(r.GetDetailGrid()->GetCrossTab(), nullptr);
        EXPECT_FALSE(Contains(SavePlain(r), u"CrossTab"));
    }
    CVXReport r;
    CVXDetailGrid* g = r.InsertDetailGrid();
    g->SetIsCrossTab(true);
    CVXCrossTab* first = g->GetCrossTab();
    ASSERT_NE(first, nullptr);
    g->SetIsCrossTab(true);
    // The same pointer shows that the cross table was not replaced, which would have lost its
    // settings.
    EXPECT_EQ(g->GetCrossTab(), first);  // the same value again does nothing
    EXPECT_TRUE(Contains(SavePlain(r), u"\"IsCrossTab\":true"));
    EXPECT_TRUE(Contains(SavePlain(r), u"\"CrossTab\":{\n\t\t\t\"PercentFormat\":\"0.##%\"\n\t\t}"));
    g->SetIsCrossTab(false);
    EXPECT_EQ(g->GetCrossTab(), nullptr);
    // Copying a grid copies its cross table's settings.
    CVXReport source;
    std::string bytes = modeltest::ReadBytes(kCrossTabFixture);
    ASSERT_TRUE(source.LoadTemplateBytes(bytes.data(), bytes.size()));
    // The target has no cross table at this point, so the copy must create one before it can take
    // over the settings.
    g->Assign(*source.GetDetailGrid());
    ASSERT_NE(g->GetCrossTab(), nullptr);
    EXPECT_EQ(g->GetCrossTab()->HCrossFields, u"year;month");
    EXPECT_EQ(g->GetCrossTab()->HCrossPeriodType, 6);
    EXPECT_EQ(g->GetCrossTab()->EndDateParameter, u"to");
}

// The colour is saved relative to the grid's: it is left out while the two are equal. In memory it
// is a value of its own and does not follow later changes of the grid's colour.
TEST_F(DetailGrids, AlternatingBackColorFollowsTheGridOnlyWhenRead) {
    CVXReport r;
    CVXDetailGrid* g = r.InsertDetailGrid();
    g->BackColor = 0x00FF00;
    g->ColumnContent.AlternatingBackColor = 0x00FF00;
    g->ColumnContent.BackColor = 0x00FF00;
    EXPECT_FALSE(Contains(SavePlain(r), u"AlternatingBackColor"));
    // Changing the grid's colour afterwards leaves the alternating colour where it was.
    g->BackColor = 0x0000FF;
    EXPECT_EQ(g->ColumnContent.AlternatingBackColor, 0x00FF00u);
    // The same colour that was left out before is written now, because the grid's has moved away
    // from it. Colours keep red in the lowest byte, so 0x00FF00 is "Lime" and 0x0000FF is "Red".
    EXPECT_TRUE(Contains(SavePlain(r), u"\"AlternatingBackColor\":\"Lime\""));
    // Read relative to the grid's colour of the template.
    CVXReport loaded;
    // The grid gives its colour before the content part, and neither content colour is stated, so
    // both come out as the grid's red.
    ASSERT_TRUE(Load(loaded, GridDoc(u"\"BackColor\":\"Red\",\"ColumnContent\":{}")));
    EXPECT_EQ(loaded.GetDetailGrid()->ColumnContent.AlternatingBackColor, 0x0000FFu);
    EXPECT_EQ(loaded.GetDetailGrid()->ColumnContent.BackColor, 0x0000FFu);
}

TEST_F(DetailGrids, CentimetresToInchesDivideEveryLength) {
    CVXReport r;
    CVXDetailGrid* g = GridWithColumns(r, {u"A", u"B"});
    g->Columns.GetAt(1)->Width = 5.08;
    CVXColumnTitleCell* group = g->AddGroupTitle(u"G", u"g");
    group->Height = 2.54;
    // Puts a title cell inside a group, so the conversion meets a title tree with two levels.
    group->EncloseColumn(u"B");
    CVXGroup* grp = g->Groups.Add();
    CVXControl* inHeader = grp->Header.Controls.Add(vxctMemoBox);
    inHeader->Left = 2.54;
    inHeader->Width = 5.08;
    CVXColumnContentCell* free = g->Columns.GetAt(0)->GetContentCell();
    free->SetFreeCell(true);
    CVXControl* inCell = free->Controls.Add(vxctStaticBox);
    inCell->Top = 1.27;
    g->PageColumnSpacing = 2.54;
    // One call on the grid has to reach columns, title groups, both group sections, the controls
    // inside a section and those inside a free cell. Each is checked below, since a part left out
    // would keep its centimetre number.
    g->ConvertUnit(vxmuCm, vxmuInch);
    EXPECT_NEAR(g->Columns.GetAt(0)->Width, 3 / 2.54, 1e-12);
    EXPECT_NEAR(g->Columns.GetAt(1)->Width, 2, 1e-12);
    EXPECT_NEAR(g->ColumnContent.Height, 0.58 / 2.54, 1e-12);
    EXPECT_NEAR(g->ColumnTitle.Height, 0.58 / 2.54, 1e-12);
    EXPECT_NEAR(group->Height, 1, 1e-12);
    EXPECT_NEAR(grp->Header.Height, 1.2 / 2.54, 1e-12);
    EXPECT_NEAR(grp->Footer.Height, 1.2 / 2.54, 1e-12);
    EXPECT_NEAR(inHeader->Left, 1, 1e-12);
    EXPECT_NEAR(inHeader->Width, 2, 1e-12);
    EXPECT_NEAR(inCell->Top, 0.5, 1e-12);
    EXPECT_NEAR(g->PageColumnSpacing, 1, 1e-12);
}

TEST_F(DetailGrids, ReportAssignReproducesTheFixture) {
    // The report's copy assigns the grid: two title levels, free cells, groups with controls,
    // a free grid and the recordset come out the same, byte for byte.
    CVXReport source;
    ASSERT_TRUE(Load(source, Fixture(kGridFixture)));
    CVXReport copy;
    copy.Assign(source);
    EXPECT_EQ(SavePlain(copy), SavePlain(source));
    EXPECT_EQ(copy.GetDetailGrid()->Columns.GetAt(2)->Width, 4);
    // Assigning a grid again leaves no cell, column or group of the earlier state behind.
    CVXDetailGrid* g = copy.GetDetailGrid();
    // The grid is already full here, so an Assign that added without clearing first would show up
    // as doubled counts.
    g->Assign(*source.GetDetailGrid());
    EXPECT_EQ(g->Columns.GetCount(), 4);
    EXPECT_EQ(g->ColumnContent.ContentCells.GetCount(), 4);
    // Counts the top level alone. The nested group and the columns inside groups are not included,
    // hence 3 for four columns.
    EXPECT_EQ(g->ColumnTitle.TitleCells.GetCount(), 3);
    EXPECT_EQ(g->Groups.GetCount(), 2);
    EXPECT_EQ(SavePlain(copy), SavePlain(source));
}

// Two columns have no name, and "A" and "a" are equal to a look-up that ignores case, so a name
// cannot tell which column a cell belongs to. Fields f1 to f5 and widths 1 to 5 are all different,
// so any mix-up of cells becomes visible.
TEST_F(DetailGrids, UnnamedAndSameNamedColumnsKeepTheirCells) {
    CVXReport r;
    CVXDetailGrid* g = r.InsertDetailGrid();
    const char16_t* names[] = {u"", u"", u"A", u"a", u"B"};
    const char16_t* fields[] = {u"f1", u"f2", u"f3", u"f4", u"f5"};
    for (int i = 0; i < 5; ++i) g->AddColumn(names[i], fields[i], fields[i], 1 + i);
    // Show order: the second "A" first, the first unnamed column inside a group.
    g->ColumnMoveToEnd(1);
    g->ColumnMoveToEnd(3);
    // The number counts from 1: 2 is the second column, which GetAt reaches as index 1.
    g->AddGroupTitle(u"G", u"g")->EncloseColumn(2);
    // The empty group name means the top level, and position 0 is its front, so "B" becomes first
    // in show order.
    g->ColumnMoveTo(u"B", u"", 0);
    const std::u16string saved = SavePlain(r);

    CVXReport loaded;
    ASSERT_TRUE(Load(loaded, saved));
    // Equal text is not enough: cells of same-named columns are written with the same name, so a
    // swapped pair could go unseen. The loop therefore checks each cell through its own column.
    EXPECT_EQ(SavePlain(loaded), saved);
    CVXDetailGrid* lg = loaded.GetDetailGrid();
    for (int i = 0; i < 5; ++i) {
        CVXColumn* c = lg->Columns.GetAt(i);
        EXPECT_EQ(c->GetContentCell()->GetDataField(), fields[i]) << i;
        EXPECT_EQ(c->GetTitleCell()->GetText(), fields[i]) << i;
        EXPECT_EQ(c->Width, 1 + i) << i;
    }
    EXPECT_EQ(lg->GetColumnShowOrder(lg->Columns.GetAt(4)), 1);
    EXPECT_EQ(lg->Columns.GetAt(1)->GetTitleCell()->GetSupCell(), lg->FindGroupTitleCell(u"G"));

    // Copying pairs the columns by position.
    CVXReport copy;
    CVXDetailGrid* cg = copy.InsertDetailGrid();
    // The source is the loaded grid, so this copy starts from columns and cells that have already
    // been through a save and a load.
    cg->Assign(*lg);
    for (int i = 0; i < 5; ++i) {
        CVXColumn* c = cg->Columns.GetAt(i);
        EXPECT_EQ(c->GetContentCell()->GetDataField(), fields[i]) << i;
        EXPECT_EQ(c->GetTitleCell()->GetText(), fields[i]) << i;
    }
    EXPECT_EQ(SavePlain(copy), saved);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DetailGrids, ManyUnnamedColumnsCostWhatTheyHold) {
    // Every cell element names the same (empty) column name: each must find its column without
    // walking the columns read before it.
    constexpr int kColumns = 10000;
    // The three lists run in step: cell number i belongs to column number i, although each cell
    // gives the same empty name. The numbered data fields make that pairing checkable.
    std::u16string columns, content, title;
    for (int i = 0; i < kColumns; ++i) {
        const std::u16string sep = i ? u"," : u"";
        columns += sep + u"{}";
        content += sep + u"{\"Column\":\"\",\"DataField\":\"f" + marvane::IntToString(i) + u"\"}";
        title += sep + u"{\"GroupTitle\":false,\"Column\":\"\"}";
    }
    // The clock starts after the texts are built, so it covers loading, both saves, the copy and
    // the clearing.
    const auto start = std::chrono::steady_clock::now();
    CVXReport r;
    ASSERT_TRUE(Load(r, GridDoc(u"\"Column\":[" + columns + u"],\"ColumnContent\":{"
                                u"\"ColumnContentCell\":[" + content + u"]},\"ColumnTitle\":{"
                                u"\"ColumnTitleCell\":[" + title + u"]}")));
    CVXDetailGrid* g = r.GetDetailGrid();
    ASSERT_EQ(g->Columns.GetCount(), kColumns);
    // A look-up that kept returning the first unnamed column would leave this last column without
    // its own field.
    EXPECT_EQ(g->Columns.GetAt(kColumns - 1)->GetContentCell()->GetDataField(),
              u"f" + marvane::IntToString(kColumns - 1));
    EXPECT_EQ(g->ColumnByShowOrder(kColumns - 1), g->Columns.GetAt(kColumns - 1));
    const std::u16string saved = SavePlain(r);
    CVXReport copy;
    copy.Assign(r);
    EXPECT_EQ(SavePlain(copy), saved);
    g->ClearGroupTitles();
    // Clearing the columns takes their title cells along. With no groups in the tree, the title
    // list ends up empty.
    g->ClearColumns();
    EXPECT_EQ(g->ColumnTitle.TitleCells.GetCount(), 0);
    // Not a timing target: a search per cell over the columns read before would take hours.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Walks one title tree through its edits. Show order is the order in which the column cells are
// met when the tree is read from the front, entering each group where it stands.
TEST_F(DetailGrids, TitleTreeOperations) {
    CVXReport r;
    CVXDetailGrid* g = GridWithColumns(r, {u"C1", u"C2", u"C3"});
    EXPECT_EQ(ShowOrder(*g), u"C1,C2,C3");
    EXPECT_EQ(g->ColumnByShowOrder(0), g->Columns.GetAt(0));
    EXPECT_EQ(g->ColumnByShowOrder(3), nullptr);
    EXPECT_EQ(g->ColumnByShowOrder(-1), nullptr);

    CVXColumnTitleCell* group = g->AddGroupTitle(u"G", u"group");
    // The group stands after the three columns, so C2 leaves its place for the end: C1, C3, then
    // the group with C2 inside.
    group->EncloseColumn(2);
    EXPECT_EQ(ShowOrder(*g), u"C1,C3,C2");
    group->EncloseColumn(9);            // no such column
    group->EncloseColumn(u"missing");  // likewise
    g->Columns.GetAt(0)->GetTitleCell()->EncloseColumn(3);  // not a group
    EXPECT_EQ(ShowOrder(*g), u"C1,C3,C2");

    // The arguments are the column, the target group and a position from 0 within that level. C2
    // leaves the group for the front of the top level, and the emptied group stays behind C3.
    g->ColumnMoveTo(u"C2", u"", 0);
    EXPECT_EQ(ShowOrder(*g), u"C2,C1,C3");
    g->ColumnMoveTo(u"c2", u"", 3);  // at or beyond the count: the end
    EXPECT_EQ(ShowOrder(*g), u"C1,C3,C2");
    // The group now stands between C3 and C2, so moving C1 into it gives C3, C1, C2 even though C1
    // is the first cell of its level.
    g->ColumnMoveTo(u"C1", u"g", 0);
    EXPECT_EQ(ShowOrder(*g), u"C3,C1,C2");
    // An unknown group or an unknown column leaves the order as it was.
    g->ColumnMoveTo(u"C3", u"nowhere", 0);
    g->ColumnMoveTo(u"nothing", u"", 0);
    EXPECT_EQ(ShowOrder(*g), u"C3,C1,C2");
    // Without a group argument the column goes to the end of the top level, leaving its group if
    // it is in one.
    g->ColumnMoveToEnd(u"C1");
    EXPECT_EQ(ShowOrder(*g), u"C3,C2,C1");

    // A group holding two columns and a nested group holding one: removing it puts the three
    // column cells at the end of the level and deletes both groups.
    g->ClearGroupTitles();
    // The order before was C3, C2, C1. Clearing the groups also puts the column cells back in the
    // columns' own order.
    EXPECT_EQ(ShowOrder(*g), u"C1,C2,C3");
    EXPECT_EQ(g->ColumnTitle.TitleCells.GetCount(), 3);
    CVXColumnTitleCell* outer = g->AddGroupTitle(u"Outer", u"o");
    outer->EncloseColumn(u"C1");
    // Sub groups are made by a group cell. A column's title cell answers the same call with null,
    // as checked further down.
    CVXColumnTitleCell* inner = outer->AddSubGroupTitle(u"Inner", u"i");
    ASSERT_NE(inner, nullptr);
    inner->EncloseColumn(u"C2");
    outer->EncloseColumn(u"C3");
    EXPECT_EQ(ShowOrder(*g), u"C1,C2,C3");
    // C2's parent is the inner group and not the outer one, although both enclose it.
    EXPECT_EQ(g->Columns.GetAt(1)->GetTitleCell()->GetSupCell(), inner);
    EXPECT_EQ(g->Columns.GetAt(0)->GetTitleCell()->AddSubGroupTitle(u"x", u"x"), nullptr);
    g->ColumnTitle.TitleCells.RemoveGroupAt(1);  // not a group: nothing
    g->ColumnTitle.TitleCells.RemoveGroupAt(7);  // out of range: nothing
    g->ColumnTitle.TitleCells.RemoveGroup(u"OUTER");
    EXPECT_EQ(g->ColumnTitle.TitleCells.GetCount(), 3);
    EXPECT_EQ(g->FindGroupTitleCell(u"Inner"), nullptr);
    EXPECT_EQ(ShowOrder(*g), u"C1,C2,C3");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g->ColumnTitle.TitleCells.GetAt(i)->GetColumn(), g->Columns.GetAt(i));

    // Deleting a column takes its cells wherever they are.
    g->AddGroupTitle(u"H", u"h")->EncloseColumn(u"C2");
    // Numbers count from 1 here, so this removes C2, whose title cell sits inside a group and not
    // at the top level. The group itself remains, empty.
    g->Columns.Remove(2);
    EXPECT_EQ(g->ColumnContent.ContentCells.GetCount(), 2);
    EXPECT_EQ(g->FindGroupTitleCell(u"H")->GetSubTitles()->GetCount(), 0);
    EXPECT_EQ(ShowOrder(*g), u"C1,C3");
    g->ClearColumns();
    EXPECT_EQ(g->ColumnContent.ContentCells.GetCount(), 0);
    EXPECT_EQ(g->ColumnTitle.TitleCells.GetCount(), 1);  // the group stays
}

TEST_F(DetailGrids, CellNamesVisibilityAndTexts) {
    CVXReport r;
    CVXDetailGrid* g = GridWithColumns(r, {u"Old"});
    CVXColumn* c = g->Columns.GetAt(0);
    // A column's cells have no name of their own: writing through the content cell renames the
    // column, and the title cell reads the new name back.
    c->GetContentCell()->SetNameText(u"New");
    EXPECT_EQ(c->Name, u"New");
    EXPECT_EQ(c->GetTitleCell()->GetNameText(), u"New");
    // The index counts from 1, and the search ignores case.
    EXPECT_EQ(g->ColumnContent.ContentCells.IndexByName(u"new"), 1);
    // The flag works in both directions: hiding the title cell hides the column, and showing the
    // column shows the title cell.
    c->GetTitleCell()->SetVisible(false);
    EXPECT_FALSE(c->Visible);
    c->Visible = true;
    EXPECT_TRUE(c->GetTitleCell()->GetVisible());
    CVXColumnTitleCell* group = g->AddGroupTitle(u"G", u"Title");
    // A group title has no column behind it, so it keeps its own flag and the column stays
    // visible.
    group->SetVisible(false);
    EXPECT_FALSE(group->GetVisible());
    EXPECT_TRUE(c->Visible);
    // For a group, name and text are separate: the rename leaves "Title" as it was.
    group->SetNameText(u"H");
    EXPECT_EQ(group->GetName(), u"H");
    EXPECT_EQ(group->GetText(), u"Title");
    // A free cell shows its first text control's text and ignores writes.
    CVXColumnContentCell* cell = c->GetContentCell();
    cell->SetFreeCell(true);
    cell->Controls.Add(vxctStaticBox)->AsStaticBox()->Text = u"static";
    cell->SetDataField(u"ignored");
    EXPECT_EQ(cell->GetDataField(), u"static");
    // Cell colours over the whole title tree.
    g->ColumnTitle.SetCellsBackColor(0x0000FF);
    EXPECT_EQ(group->BackColor, 0x0000FFu);
    EXPECT_EQ(c->GetTitleCell()->BackColor, 0x0000FFu);
    g->ColumnTitle.SetCellsForeColor(0x00FF00);
    EXPECT_EQ(c->GetTitleCell()->GetForeColor(), 0x00FF00u);
    g->ColumnContent.SetCellsForeColor(0x00FF00);
    // For a free cell the text colour is passed on to the controls inside it.
    EXPECT_EQ(cell->Controls.GetAt(0)->ForeColor, 0x00FF00u);
}

TEST_F(DetailGrids, WrittenOnlyWhereItCounts) {
    CVXReport r;
    CVXDetailGrid* g = r.InsertDetailGrid();
    // The empty title and data field are what the first two checks on the saved text depend on.
    g->AddColumn(u"C", u"", u"", 3);
    CVXGroup* plain = g->Groups.Add();
    // Both headers get the same value; OccupyColumn is the one difference that decides whether it
    // is written.
    plain->Header.NewPageColumn = vxnpsBefore;
    CVXGroup* occupying = g->Groups.Add();
    occupying->Header.NewPageColumn = vxnpsBefore;
    occupying->Header.OccupyColumn = true;
    const std::u16string text = SavePlain(r);
    // An empty title writes no "Text"; an empty data field no "DataField".
    EXPECT_TRUE(Contains(text, u"{\n\t\t\t\t\t\"GroupTitle\":false,\n\t\t\t\t\t\"Column\":\"C\"\n"
                               u"\t\t\t\t}"));
    EXPECT_TRUE(Contains(text, u"{\n\t\t\t\t\t\"Column\":\"C\"\n\t\t\t\t}"));
    // "NewPageColumn" of a header only without OccupyColumn.
    EXPECT_TRUE(Contains(text, u"\"GroupHeader\":{\n\t\t\t\t\t\"NewPageColumn\":\"Before\"\n"));
    // No comma follows, so "OccupyColumn" is the only item of this header: its "NewPageColumn" was
    // left out although it is set.
    EXPECT_TRUE(Contains(text, u"\"GroupHeader\":{\n\t\t\t\t\t\"OccupyColumn\":true\n"));
}

// Records of one group must stay together whatever order is asked for, so the group's field is put
// before the requested keys. The rows go in as bx, ay, bz, aw, and "name DESC" must give ay aw bz
// bx: departments ascending, names descending within each.
TEST_F(DetailGrids, SortingKeepsTheGroupKeysFirst) {
    CVXReport r;
    CVXDetailGrid* g = r.InsertDetailGrid();
    CVXRecordset* rs = g->GetRecordset();
    rs->AddField(u"dept", 1);
    rs->AddField(u"name", 1);
    g->Groups.Add()->ByFields = u"dept";
    // The store is opened after the fields and the group key are defined and before the first row
    // is appended.
    g->OpenRecordStore();
    const char16_t* rows[][2] = {{u"b", u"x"}, {u"a", u"y"}, {u"b", u"z"}, {u"a", u"w"}};
    for (const auto& row : rows) {
        ASSERT_TRUE(rs->Append());
        rs->FieldByName(u"dept")->SetAsString(row[0]);
        rs->FieldByName(u"name")->SetAsString(row[1]);
        ASSERT_TRUE(rs->Post());
    }
    // Reads the rows through the recordset's own cursor, which stands at the end afterwards.
    auto order = [&] {
        std::u16string out;
        for (rs->First(); !rs->Eof(); rs->Next())
            out += rs->FieldByName(u"dept")->GetAsString() + rs->FieldByName(u"name")->GetAsString() + u" ";
        return out;
    };
    // Names alone would give w, x, y, z across both departments; the expected texts keep a and b
    // apart. In the last case the request names the group field itself, so its DESC is kept and b
    // comes before a.
    const struct {
        const char16_t* sort;
        const char16_t* expected;
    } cases[] = {
        {u"name DESC", u"ay aw bz bx "},
        {u"name", u"aw ay bx bz "},
        {u"dept DESC;name", u"bx bz aw ay "},
    };
    for (const auto& c : cases) {
        // Each round sorts the result of the one before. No two rows share both keys, so the
        // starting order cannot affect the outcome.
        ASSERT_TRUE(rs->Resort(c.sort, true, false)) << marvane::Utf16ToUtf8(c.sort);
        EXPECT_EQ(order(), c.expected) << marvane::Utf16ToUtf8(c.sort);
    }
    g->CloseRecordset();
    // Closing gives up the record store, while the recordset object remains usable.
    EXPECT_EQ(rs->GetStore(), nullptr);
    EXPECT_TRUE(recording.ui.shown.empty());
}

}  // namespace
