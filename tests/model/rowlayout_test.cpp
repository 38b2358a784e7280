// The row layout pass: entries in printing order, breaks, StartNewGroup from a ProcessRecord
// handler, empty data, report-section summaries and entry visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "include/vexil/enums.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// Gives each test a report whose detail grid has two text fields and a number, with helpers that
// add records and groups and print a layout as short text. The recordset pointer is borrowed from
// the grid inside the report and is good only as long as that grid lives.
class RowLayout : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The refusal tests search the message for the name of the refused method, which the first
        // %s takes, so the text has to be known before they run.
        marvane::SetLangText(26532, u"不满足‘%s’执行的前提条件，任务已经中止。提示信息： %s");
        rs = report.EnsureDetailGrid()->GetRecordset();
        rs->AddField(u"o", kFieldString);
        rs->AddField(u"i", kFieldString);
        rs->AddField(u"Amount", kFieldFloat);
        rs->OpenStore(true);
    }
    // Values go in by position: the first to field 1, since fields are counted from 1, and the
    // third to Amount, converted from its text. A row may be shorter than the field list; its last
    // fields are then not set. An ASSERT that fails here ends only this helper.
    void Fill(const std::vector<std::vector<const char16_t*>>& rows) {
        for (const auto& row : rows) {
            ASSERT_TRUE(rs->Append());
            for (size_t k = 0; k < row.size(); ++k)
                rs->GetFields().Item(static_cast<int32_t>(k) + 1)->SetAsString(row[k]);
            ASSERT_TRUE(rs->Post());
        }
    }
    // The order of the calls sets the nesting: the first group added is the outermost.
    CVXGroup* AddGroup(const char16_t* name, const char16_t* by) {
        CVXGroup* g = report.GetDetailGrid()->Groups.Add();
        g->Name = name;
        g->ByFields = by;
        return g;
    }
    // "H0 C0 F0" style: H/F with the group index after the kind when there are several groups.
    std::string Rows(const CvxDetailRowLayout& layout, bool withGroup = false) {
        // For C the number is the record, for H and F the instance of the group, all counted from
        // 0. With groups shown, "F1:0" is the footer of group 1, instance 0. Content rows carry no
        // group index.
        std::string out;
        for (const VXRowEntry& e : layout.GetRows()) {
            if (!out.empty()) out += ' ';
            out += e.kind == kRowEntryDetail ? 'C' : e.kind == kRowEntryGroupHeader ? 'H' : 'F';
            if (withGroup && e.group >= 0) out += std::to_string(e.group) + ":";
            out += std::to_string(e.number);
        }
        return out;
    }

    CVXReport report;
    CVXRecordset* rs = nullptr;
};

// Records 0 and 1 share the key A and form instance 0; the change to B at record 2 closes it with
// F0 and opens H1.
TEST_F(RowLayout, OneGroupFramesEachRunOfEqualKeys) {
    Fill({{u"A"}, {u"A"}, {u"B"}});
    CVXGroup* g = AddGroup(u"g", u"o");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout), "H0 C0 C1 F0 H1 C2 F1");
    EXPECT_EQ(g->GetInstanceCount(), 2);
    EXPECT_FALSE(layout.IsRunning());
    // Positioning: a footer stands on its instance's last record.
    layout.MoveToRow(3);
    EXPECT_EQ(rs->RecordNo(), 1);
    layout.MoveToRow(4);
    EXPECT_EQ(rs->RecordNo(), 2);
    // Only seven rows exist, and a row beyond them leaves the record where it was.
    layout.MoveToRow(99);
    EXPECT_EQ(rs->RecordNo(), 2);
}

// The inner key is "a" in records 0 and 1, yet the outer change from x to y closes the inner group
// as well. Footers go from the inside out and headers from the outside in. Inner instances are
// numbered through the whole data and do not start again at 0 within each outer one.
TEST_F(RowLayout, OuterBreakRestartsTheInnerGroup) {
    Fill({{u"x", u"a"}, {u"y", u"a"}, {u"y", u"b"}});
    AddGroup(u"o", u"o");
    AddGroup(u"i", u"i");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout, true),
              "H0:0 H1:0 C0 F1:0 F0:0 H0:1 H1:1 C1 F1:1 H1:2 C2 F1:2 F0:1");
}

// Every level below the one whose key changes starts a new instance with its header, whether
// or not its own key changed; when several keys change at once the outermost decides.
TEST_F(RowLayout, EachBreakRestartsEveryLevelBelowIt) {
    Fill({{u"x", u"a", u"1"},
          {u"y", u"a", u"1"},
          {u"y", u"b", u"1"},
          {u"y", u"b", u"2"},
          {u"z", u"c", u"3"}});
    CVXGroup* outer = AddGroup(u"o", u"o");
    CVXGroup* middle = AddGroup(u"i", u"i");
    // The innermost key equals 1 in the first three records and changes by itself only at record
    // 3, which separates its own break from those forced on it by the outer levels.
    CVXGroup* inner = AddGroup(u"a", u"Amount");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout, true),
              "H0:0 H1:0 H2:0 C0 F2:0 F1:0 F0:0 "  // x a 1
              "H0:1 H1:1 H2:1 C1 F2:1 F1:1 "       // y a 1: the outer key broke
              "H1:2 H2:2 C2 F2:2 "                 // y b 1: the middle key broke
              "H2:3 C3 F2:3 F1:2 F0:1 "            // y b 2: the inner key broke
              "H0:2 H1:3 H2:4 C4 F2:4 F1:3 F0:2"); // z c 3: all three broke
    // The outer key has 3 runs. The middle group starts anew at records 1, 2 and 4, giving 4
    // instances, and the inner one at each of the 5 records.
    EXPECT_EQ(outer->GetInstanceCount(), 3);
    EXPECT_EQ(middle->GetInstanceCount(), 4);
    EXPECT_EQ(inner->GetInstanceCount(), 5);
}

// Asks for a new instance of the inner group at records 0 and 2, from within the running pass, and
// keeps the answers for the test. The layout pointer must be set before the pass starts, as the
// handler uses it at once.
class NewGroupAtThirdRecord : public IvxReportHost {
public:
    void OnProcessRecord(CVXReport*) override {
        // StartNewGroup counts groups from 1, so 2 here is the group that Rows prints as 1.
        if (layout->GetRowRecordset()->RecordNo() == 2 || layout->GetRowRecordset()->RecordNo() == 0)
            results.push_back(layout->StartNewGroup(2));
    }
    CvxDetailRowLayout* layout = nullptr;
    std::vector<bool> results;
};

// All four records have the same keys, so a break can only come from the handler. It closes inner
// instance 0 before record 2 and opens instance 1 there, while the outer group keeps its single
// instance.
TEST_F(RowLayout, StartNewGroupFromProcessRecord) {
    Fill({{u"x", u"a"}, {u"x", u"a"}, {u"x", u"a"}, {u"x", u"a"}});
    AddGroup(u"o", u"o");
    CVXGroup* inner = AddGroup(u"i", u"i");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    NewGroupAtThirdRecord host;
    host.layout = &layout;
    report.SetHostLink(&host);
    layout.PrepareRowLayout();
    // The host is a local of the test and goes away before the report does, so the link has to be
    // cut here.
    report.SetHostLink(nullptr);
    // At the first record the new instance is empty: nothing changes there.
    EXPECT_EQ(host.results, (std::vector<bool>{true, true}));
    EXPECT_EQ(Rows(layout, true), "H0:0 H1:0 C0 C1 F1:0 H1:1 C2 C3 F1:1 F0:0");
    EXPECT_EQ(inner->GetInstanceCount(), 2);
    EXPECT_TRUE(recording.ui.shown.empty());
}

// The group exists and its number is valid, so the refusal rests on one thing: no pass is running.
// The call returns false and shows one message that names the method.
TEST_F(RowLayout, StartNewGroupOutsideARunIsRefused) {
    Fill({{u"x"}});
    AddGroup(u"o", u"o");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    EXPECT_FALSE(layout.StartNewGroup(1));
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"IVXDetailGrid::StartNewGroup"), std::u16string::npos)
        << marvane::Utf16ToUtf8(recording.ui.shown[0].text);
}

// A group without records still gets one instance with a header and a footer. Once its header
// occupies columns, the same empty data gives neither rows nor column spans.
TEST_F(RowLayout, EmptyDataGivesHeaderAndFooterUnlessTheHeaderOccupiesColumns) {
    CVXGroup* g = AddGroup(u"g", u"o");
    {
        CvxDetailRowLayout layout(report.GetDetailGrid());
        layout.PrepareRowLayout();
        EXPECT_EQ(Rows(layout), "H0 F0");
    }
    // Drops what the first pass stored in the group before it is laid out again with another
    // setting.
    g->ReleaseRunData();
    g->Header.OccupyColumn = true;
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout), "");
    EXPECT_TRUE(layout.GetSpans().empty());
}

TEST_F(RowLayout, ReportFooterSummaryGetsTheTotal) {
    // The second field is left empty only to reach Amount, the third. There are no groups, so the
    // totals run over all records: 1 + 2 + 4 = 7, a count of 3 and a maximum of 4.
    Fill({{u"A", u"", u"1"}, {u"A", u"", u"2"}, {u"B", u"", u"4"}});
    CVXReportFooter* footer = report.GetReportFooters().Add();
    auto* total = footer->Controls.Add(vxctSummaryBox)->AsSummaryBox();
    total->DataField = u"Amount";
    auto* memo = footer->Controls.Add(vxctMemoBox)->AsMemoBox();
    memo->Text = u"n=[#Count()#] max=[#Max(Amount)#]";
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout), "C0 C1 C2");
    EXPECT_DOUBLE_EQ(total->GetNumericValue(), 7);
    EXPECT_EQ(memo->GetDisplayText(), u"n=3 max=4");
}

// Hides a section at its format event, and only when it is a group footer; other sections keep the
// visibility they had.
class HideFooters : public IvxReportHost {
public:
    void OnSectionFormat(CVXReport*, CVXSection* section) override {
        if (dynamic_cast<CVXGroupFooter*>(section)) section->Visible = false;
    }
};

TEST_F(RowLayout, RowEntryVisibilityFollowsTheFormatEvent) {
    Fill({{u"A"}, {u"B"}});
    AddGroup(u"g", u"o");
    report.GetDetailGrid()->ColumnContent.Height = 1;
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    ASSERT_EQ(Rows(layout), "H0 C0 F0 H1 C1 F1");
    // Linked after the pass on purpose. The layout lists the footers whether or not they will
    // show, and visibility is settled entry by entry when IsRowEntryVisible is asked: entries 2
    // and 5 are the footers, hence "110110".
    HideFooters host;
    report.SetHostLink(&host);
    std::string shown;
    for (int32_t i = 0; i < layout.GetRowEntryCount(); ++i) shown += layout.IsRowEntryVisible(i) ? '1' : '0';
    report.SetHostLink(nullptr);
    EXPECT_EQ(shown, "110110");
    // Entry 6 is one past the last. It counts as not visible, but it still becomes the current
    // entry.
    EXPECT_FALSE(layout.IsRowEntryVisible(6));
    EXPECT_EQ(layout.GetCurrentRowEntry(), 6);
}

}  // namespace

namespace {

// The totals are 5 for a, 4 + 5 = 9 for b and 7 for c, so the descending round gives b, c, a and
// the ascending one a, c, b. Sorting moves whole instances; the two records of b keep their order,
// 4 before 5.
TEST_F(RowLayout, InstancesSortBySummaryAndRecordsAreRenumbered) {
    Fill({{u"a", u"", u"5"}, {u"b", u"", u"4"}, {u"b", u"", u"5"}, {u"c", u"", u"7"}});
    for (bool ascending : {false, true}) {
        CVXGroup* g = AddGroup(u"g", u"o");
        auto* total = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
        total->Name = u"Total";
        total->DataField = u"Amount";
        // The box to sort by is given by its name, so the Name set above has to match.
        g->SortSummaryBox = u"Total";
        g->SortAsc = ascending;
        CvxDetailRowLayout layout(report.GetDetailGrid());
        layout.PrepareRowLayout();
        // Instance and record numbers follow the new row order.
        ASSERT_EQ(Rows(layout), ascending ? "H0 C0 F0 H1 C1 F1 H2 C2 C3 F2"
                                          : "H0 C0 C1 F0 H1 C2 F1 H2 C3 F2");
        std::vector<std::u16string> footers, begins;
        std::vector<double> amounts;
        for (int32_t i = 0; i < layout.GetRowEntryCount(); ++i) {
            // The summary box and the fields show the current instance and record, so the row must
            // be made current before anything is read.
            layout.MoveToRow(i);
            if (layout.GetRowEntryKind(i) == kRowEntryGroupFooter) {
                footers.push_back(total->GetDisplayText());
                begins.push_back(g->GetRecordset()->FieldByName(u"_BgNo")->GetAsString());
            }
            if (layout.GetRowEntryKind(i) == kRowEntryDetail)
                amounts.push_back(rs->FieldByName(u"Amount")->GetAsFloat());
        }
        if (ascending) {
            EXPECT_EQ(footers, (std::vector<std::u16string>{u"5", u"7", u"9"}));
            EXPECT_EQ(amounts, (std::vector<double>{5, 7, 4, 5}));
        } else {
            EXPECT_EQ(footers, (std::vector<std::u16string>{u"9", u"7", u"5"}));
            EXPECT_EQ(amounts, (std::vector<double>{4, 5, 7, 5}));
        }
        // "_BgNo" is the number of an instance's first record in the new order. In the descending
        // round b comes first with two records, so the next instances begin at 2 and 3.
        EXPECT_EQ(begins, ascending ? (std::vector<std::u16string>{u"0", u"1", u"2"})
                                    : (std::vector<std::u16string>{u"0", u"2", u"3"}));
        // Both rounds use the same grid and recordset. The group with its run data goes first,
        // then the selection and iteration state of the records, so the ascending round does not
        // build on the descending one.
        g->ReleaseRunData();
        report.GetDetailGrid()->Groups.RemoveAll();
        rs->GetStore()->IterateAll();
        rs->GetSelection().clear();
        report.PreparationNumber++;
    }
}

}  // namespace

// ---- The grid's own layout, the row and group system variables ------------------------------
namespace {

CvxVariant Text(const char16_t* text) {
    CvxVariant v;
    v.SetText(text);
    return v;
}

// Restarts the inner group by name at the third record through the grid's public member.
class NewGroupByName : public IvxReportHost {
public:
    void OnProcessRecord(CVXReport*) override {
        if (grid->GetRecordset()->RecordNo() == 2)
            results.push_back(grid->StartNewGroup(Text(u"i")));
    }
    CVXDetailGrid* grid = nullptr;
    std::vector<bool> results;
};

// Same data and same expected rows as the test with the bare layout, but through the grid's own
// layout and with the group given by name.
TEST_F(RowLayout, TheGridOwnsItsLayoutAndStartsGroupsByVariant) {
    Fill({{u"x", u"a"}, {u"x", u"a"}, {u"x", u"a"}, {u"x", u"a"}});
    AddGroup(u"o", u"o");
    AddGroup(u"i", u"i");
    // A page group takes no part in the row layout: no row with index 2 appears in the expected
    // text.
    CVXGroup* paged = AddGroup(u"p", u"");
    paged->PageGroup = true;
    CVXDetailGrid* grid = report.GetDetailGrid();
    NewGroupByName host;
    host.grid = grid;
    report.SetHostLink(&host);
    grid->PrepareRowLayout();
    report.SetHostLink(nullptr);
    EXPECT_EQ(host.results, (std::vector<bool>{true}));
    EXPECT_EQ(Rows(grid->GetRowLayout(), true), "H0:0 H1:0 C0 C1 F1:0 H1:1 C2 C3 F1:1 F0:0");
    // Outside a run, for a page group and for an unknown name: the precondition message.
    EXPECT_FALSE(grid->StartNewGroup(Text(u"o")));
    EXPECT_FALSE(grid->StartNewGroup(3));
    EXPECT_FALSE(grid->StartNewGroup(Text(u"nope")));
    ASSERT_EQ(recording.ui.shown.size(), 3u);
    for (const auto& shown : recording.ui.shown)
        EXPECT_NE(shown.text.find(u"IVXDetailGrid::StartNewGroup"), std::u16string::npos);
    // MoveToDetailRow walks the row entries (1-based): the second inner header stands on
    // record 2, the last content row on record 3.
    report.MoveToDetailRow(6);
    EXPECT_EQ(rs->RecordNo(), 2);
    // Entry 9, counted from 1, is F1:1, the inner footer. It stands on the last record of its
    // instance, which is record 3.
    report.MoveToDetailRow(9);
    EXPECT_EQ(rs->RecordNo(), 3);
    // 0 is below the first entry, so the record stays where it is.
    report.MoveToDetailRow(0);
    EXPECT_EQ(rs->RecordNo(), 3);
    // Closing the data forgets the rows.
    grid->CloseRecordset();
    EXPECT_EQ(grid->GetRowLayout().GetRowEntryCount(), 0);
    // No rows are left to go to; the call just has to return.
    report.MoveToDetailRow(1);
}

// Puts one box into the free content cell and one into a free title cell and checks that the
// preparation finds both. The title cell lies under a group title, so the search has to go down
// through nested titles.
TEST_F(RowLayout, FreeContentAndTitleCellsArePreparedForTheRun) {
    Fill({{u"A"}, {u"B"}});
    CVXGroup* g = AddGroup(u"g", u"o");
    CVXColumn* column = report.GetDetailGrid()->AddColumn(u"c", u"C", u"o", 2);
    CVXColumnContentCell* content = column->GetContentCell();
    content->SetFreeCell(true);
    auto* rows = content->Controls.Add(vxctSystemVarBox)->AsSystemVarBox();
    rows->SystemVar = vxsvGroupRowNo;
    // A title cell below a group title cell.
    CVXColumnTitleCell* top = report.GetDetailGrid()->AddGroupTitle(u"t", u"T");
    // Places the column under the group title, which makes that title the cell above the column's
    // own title cell.
    report.GetDetailGrid()->ColumnMoveTo(u"c", u"t", 0);
    CVXColumnTitleCell* title = column->GetTitleCell();
    ASSERT_EQ(title->GetSupCell(), top);
    title->SetFreeCell(true);
    auto* pages = title->Controls.Add(vxctSystemVarBox)->AsSystemVarBox();
    pages->SystemVar = vxsvGroupPageCount;
    report.GetDetailGrid()->PrepareRowLayout();
    // The boxes asked for the group's row and page ranges before its records were made.
    EXPECT_NE(g->GetFirstRowField(), nullptr);
    EXPECT_NE(g->GetFirstPageField(), nullptr);
    EXPECT_TRUE(report.GetDetailGrid()->GetRowNumbersNeeded());
}

// Reads RowNo and GroupNo while the pass runs.
class NumbersDuringThePass : public IvxReportHost {
public:
    // The second argument of SystemVarValue2 is the group, counted from 1; RowNo belongs to no
    // group and is asked with 0.
    void OnProcessRecord(CVXReport* report) override {
        rowNo.push_back(report->SystemVarValue2(vxsvRowNo, 0));
        groupNo.push_back(report->SystemVarValue2(vxsvGroupNo, 1));
    }
    std::vector<double> rowNo, groupNo;
};

TEST_F(RowLayout, PrepareForDisplayBuildsTheGroupRecordsAgain) {
    Fill({{u"A"}, {u"A"}, {u"B"}});
    CVXGroup* g = AddGroup(u"g", u"o");
    CVXDetailGrid* grid = report.GetDetailGrid();
    NumbersDuringThePass host;
    report.SetHostLink(&host);
    grid->PrepareRowLayout();
    // During the pass the instance being built is the group number; the row list waits.
    EXPECT_EQ(host.groupNo, (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(host.rowNo, (std::vector<double>{1, 1, 1}));
    // Done twice because group records left from an earlier build would add up; the count has to
    // stay at 2 each time.
    for (int round = 0; round < 2; ++round) {
        grid->PrepareForDisplay();
        EXPECT_EQ(Rows(grid->GetRowLayout()), "H0 C0 C1 F0 H1 C2 F1");
        EXPECT_EQ(g->GetRecordset()->GetRecordCount(), 2);
        EXPECT_EQ(g->GetInstanceCount(), 2);
    }
    report.SetHostLink(nullptr);
    // After the layout RowNo counts the shown rows.
    grid->IsRowEntryVisible(5);
    EXPECT_EQ(report.SystemVarValue2(vxsvRowNo, 0), 3);
}

// A flag of 1 on a group asks for its page range and 2 for its row range. A row variable also
// turns on row numbers for the whole grid, even where its group is a page group and gets no flag.
// An index outside the groups marks nothing.
TEST_F(RowLayout, NoteSystemVarUseMarksWhatTheVariablesNeed) {
    CVXGroup* outer = AddGroup(u"o", u"o");
    CVXGroup* paged = AddGroup(u"p", u"");
    paged->PageGroup = true;
    CVXDetailGrid* grid = report.GetDetailGrid();
    struct Case {
        int32_t var, index;
        int32_t outerFlags, pagedFlags;
        bool rowNumbers;
    } cases[] = {
        {vxsvRecordNo, 1, 0, 0, false},
        {vxsvGroupPageCount, 2, 0, 1, false},
        {vxsvGroupRowNo, 2, 0, 0, true},  // a page group keeps no row ranges
        {vxsvGroupRowCount, 1, 2, 0, true},
        {vxsvGroupPageNo, 9, 0, 0, false},  // outside the groups
        {vxsvRowNo, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Reset by hand, so that each case shows only the flags its own variable sets.
        outer->NumberingFlags = paged->NumberingFlags = 0;
        grid->PrepareRowLayout();  // clears the row-number flag
        report.NoteSystemVarUse(c.var, c.index);
        EXPECT_EQ(outer->NumberingFlags, c.outerFlags) << c.var;
        EXPECT_EQ(paged->NumberingFlags, c.pagedFlags) << c.var;
        EXPECT_EQ(grid->GetRowNumbersNeeded(), c.rowNumbers) << c.var;
        outer->ReleaseRunData();
        paged->ReleaseRunData();
    }
}

// Hides the content rows whose Amount is in the set; group headers have height 0.
class HideAmounts : public IvxReportHost {
public:
    void OnSectionFormat(CVXReport* report, CVXSection* section) override {
        // Sections other than the column content pass through untouched.
        if (section != &report->GetDetailGrid()->ColumnContent) return;
        double amount =
            report->GetDetailGrid()->GetRecordset()->FieldByName(u"Amount")->GetAsFloat();
        // The amount is looked up as a character code, so 2 matches the character with code 2 and
        // not the digit. Visible is assigned both ways, because the same section object serves
        // each content row and would otherwise stay hidden after the first match.
        section->Visible = hidden.find(static_cast<char16_t>(amount)) == std::u16string::npos;
    }
    std::u16string hidden;  // amounts as characters
};

// Prepares one fixed layout with chosen rows hidden and reads a system variable at each of its
// nine entries. Build must run first, since AtEachRow walks the layout it made.
class SystemVars : public RowLayout {
protected:
    // A(1) A(2) A(3) B(4) B(5) under one group: H0 C0 C1 C2 F0 H1 C3 C4 F1.
    void Build(bool rowMarkers, std::u16string hidden) {
        Fill({{u"A", u"", u"1"},
              {u"A", u"", u"2"},
              {u"A", u"", u"3"},
              {u"B", u"", u"4"},
              {u"B", u"", u"5"}});
        group = AddGroup(u"g", u"o");
        group->Header.Height = 0;
        report.GetDetailGrid()->ColumnContent.Height = 1;
        // A GroupRowCount box in the footer makes the group keep row ranges. Without it the
        // first-row field stays null, and the group's row variables count records instead.
        if (rowMarkers) {
            auto* box = group->Footer.Controls.Add(vxctSystemVarBox)->AsSystemVarBox();
            box->SystemVar = vxsvGroupRowCount;
            box->GroupIndex = 1;
        }
        // Turns the digits of the call into the codes the host compares: u"15" becomes the
        // characters with codes 1 and 5.
        for (char16_t& c : hidden) c = static_cast<char16_t>(c - u'0');
        host.hidden = hidden;
        // Stays linked after the pass, because AtEachRow formats the rows again and needs the same
        // ones hidden.
        report.SetHostLink(&host);
        report.GetDetailGrid()->PrepareRowLayout();
        ASSERT_EQ(Rows(report.GetDetailGrid()->GetRowLayout()), "H0 C0 C1 C2 F0 H1 C3 C4 F1");
        ASSERT_EQ(group->GetFirstRowField() != nullptr, rowMarkers);
    }
    void TearDown() override {
        // The host is a member of this class and is destroyed before the report in the base class,
        // so the link is cut first.
        report.SetHostLink(nullptr);
        RowLayout::TearDown();
    }
    // The variable at each row entry, made current the way page generation does it.
    std::vector<double> AtEachRow(int32_t var, int32_t index = 1) {
        CVXDetailGrid* grid = report.GetDetailGrid();
        std::vector<double> out;
        for (int32_t i = 0; i < grid->GetRowLayout().GetRowEntryCount(); ++i) {
            // Called for its effect, not its answer: it makes the entry current and lets the host
            // set the visibility.
            grid->IsRowEntryVisible(i);
            const int32_t record = rs->RecordNo();
            out.push_back(report.SystemVarValue2(var, index));
            // Evaluating the variable leaves the data and the current entry where they were.
            EXPECT_EQ(rs->RecordNo(), record) << "row " << i;
            EXPECT_EQ(grid->GetCurrentRowEntry(), i);
        }
        return out;
    }
    using V = std::vector<double>;
    CVXGroup* group = nullptr;
    HideAmounts host;
};

TEST_F(SystemVars, RowsGroupsAndRecordsWithoutRowMarkers) {
    // Hides the row with amount 2, which is C1. RowNo is the number of shown content rows before
    // the entry plus one: C1 gives 2, and C2 gives 2 again because C1 did not count.
    Build(false, u"2");
    //                                  H0 C0 C1 C2 F0 H1 C3 C4 F1
    EXPECT_EQ(AtEachRow(vxsvRowNo), (V{1, 1, 2, 2, 3, 3, 3, 4, 5}));
    // Record numbers start at 1 here. A footer shows the last record of its instance and a header
    // the first, so F0 gives 3 and H1 gives 4.
    EXPECT_EQ(AtEachRow(vxsvRecordNo), (V{1, 1, 2, 3, 3, 4, 4, 5, 5}));
    EXPECT_EQ(AtEachRow(vxsvGroupNo), (V{1, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(AtEachRow(vxsvGroupCount), (V{2, 2, 2, 2, 2, 2, 2, 2, 2}));
    // In records: hidden rows count.
    EXPECT_EQ(AtEachRow(vxsvGroupRowNo), (V{1, 1, 2, 3, 3, 1, 1, 2, 2}));
    EXPECT_EQ(AtEachRow(vxsvGroupRowCount), (V{3, 3, 3, 3, 3, 2, 2, 2, 2}));
    // Outside the groups.
    EXPECT_EQ(report.SystemVarValue2(vxsvGroupNo, 2), 1);
    // An index outside the groups gives 0 for a count, while the group number above falls back to
    // 1.
    EXPECT_EQ(report.SystemVarValue2(vxsvGroupRowCount, 0), 0);
}

TEST_F(SystemVars, GroupRowsCountShownRowsWithRowMarkers) {
    // The first row of A is hidden, and so is B's last.
    Build(true, u"15");
    // With row ranges, GroupRowNo counts the shown rows of the group up to and including the
    // current one. C0 is hidden and gives 0, C1 gives 1; C4 is hidden and stays at 1.
    EXPECT_EQ(AtEachRow(vxsvGroupRowNo), (V{0, 0, 1, 2, 2, 0, 1, 1, 1}));
    EXPECT_EQ(AtEachRow(vxsvGroupRowCount), (V{2, 2, 2, 2, 2, 1, 1, 1, 1}));
    // RowNo keeps its own rule: C1 still gives 1 because C0 is hidden, and F1 gives 4 because C4
    // is.
    EXPECT_EQ(AtEachRow(vxsvRowNo), (V{1, 1, 1, 2, 3, 3, 3, 4, 4}));
}

// A page engine standing on a page the test chooses.
class PageAt : public CvxPageEngine {
public:
    using CvxPageEngine::CvxPageEngine;
    int32_t GetPageNumber() const override { return page; }
    // Static because the report makes the engine through the factory and the test holds no pointer
    // to it.
    static inline int32_t page = 0;
};

TEST_F(RowLayout, GroupPageNumbersOnAPageBetweenTwoInstancesReturn) {
    // Set only around the construction of the report, which picks up its page engine there.
    // Resetting it afterwards keeps the test engine out of reports built later.
    SetPageEngineFactory([](CVXReport* owner) -> std::unique_ptr<CvxPageEngine> {
        return std::make_unique<PageAt>(owner);
    });
    CVXReport paged;
    SetPageEngineFactory(nullptr);
    CVXRecordset* data = paged.EnsureDetailGrid()->GetRecordset();
    data->AddField(u"o", kFieldString);
    data->OpenStore(true);
    for (const char16_t* key : {u"A", u"B"}) {
        ASSERT_TRUE(data->Append());
        data->FieldByName(u"o")->SetAsString(key);
        ASSERT_TRUE(data->Post());
    }
    CVXGroup* g = paged.GetDetailGrid()->Groups.Add();
    g->ByFields = u"o";
    // This box makes the group keep its page range; without one there would be no page fields to
    // write below.
    auto* box = g->Header.Controls.Add(vxctSystemVarBox)->AsSystemVarBox();
    box->SystemVar = vxsvGroupPageNo;
    paged.GetDetailGrid()->PrepareRowLayout();
    // Instance 0 on pages 1-2, instance 1 on pages 4-5 (as page generation writes them).
    CVXRecordset* instances = g->GetRecordset();
    ASSERT_NE(g->GetFirstPageField(), nullptr);
    const int32_t pages[2][2] = {{1, 2}, {4, 5}};
    for (int32_t k = 0; k < 2; ++k) {
        instances->MoveTo(k);
        instances->SetEditState();
        g->GetFirstPageField()->SetAsInteger(pages[k][0]);
        g->GetLastPageField()->SetAsInteger(pages[k][1]);
        instances->Post();
    }
    struct Case {
        int32_t page, from, no, count;
    } cases[] = {
        {3, 0, 0, 2},  // forward from instance 0 to the next instance
        {3, 1, 3, 2},  // backward from instance 1 to instance 0
        {5, 0, 2, 2}, {1, 1, 1, 2}, {9, 0, 6, 2},
    };
    // The number is the page minus the instance's first page plus 1. On page 3, instance 1 gives 3
    // - 4 + 1 = 0 and instance 0 gives 3 - 1 + 1 = 3. Page 9 lies past both and gives 9 - 4 + 1 =
    // 6. The count is last minus first plus 1, 2 for both instances.
    for (const Case& c : cases) {
        PageAt::page = c.page;
        instances->MoveTo(c.from);
        EXPECT_EQ(paged.SystemVarValue2(vxsvGroupPageNo, 1), c.no) << c.page << " " << c.from;
        EXPECT_EQ(paged.SystemVarValue2(vxsvGroupPageCount, 1), c.count) << c.page;
        // The search moves through the instance records and has to put the position back.
        EXPECT_EQ(instances->RecordNo(), c.from);
    }
    EXPECT_TRUE(paged.PageCountUsed);
}

}  // namespace

namespace {

// Sets the parameter to the record's Amount / 100 at every record.
class AmountToParameter : public IvxReportHost {
public:
    void OnProcessRecord(CVXReport* report) override {
        CVXRecordset* data = report->GetDetailGrid()->GetRecordset();
        parameter->SetAsFloat(data->FieldByName(u"Amount")->GetAsFloat() / 100);
    }
    CVXParameter* parameter = nullptr;
};

// Checks that values computed during the pass are stored per group instance and shown again later,
// for a parameter box, a barcode text and a memo in a free grid cell, and that the report footer
// gets totals over all records.
TEST_F(RowLayout, GroupSectionsShowCapturedParametersBarcodesAndFreeGridCells) {
    Fill({{u"A", u"", u"1"}, {u"A", u"", u"2"}, {u"B", u"", u"8"}});
    CVXParameter* rate = report.AddParameter(u"Rate", vxftFloat);
    rate->Format = u"0.00%";
    rate->ApplyFormat();
    CVXGroup* g = AddGroup(u"g", u"o");
    auto* captured = g->Footer.Controls.Add(vxctStaticBox)->AsStaticBox();
    captured->Parameter = u"Rate";
    auto* barcode = g->Footer.Controls.Add(vxctBarcode)->AsBarcode();
    barcode->Text = u"S[#Sum(Amount)#]";
    auto* free = g->Header.Controls.Add(vxctFreeGrid)->AsFreeGrid();
    auto* memo = free->CellAt(2, 2)->Controls.GetAt(0)->AsMemoBox();
    ASSERT_NE(memo, nullptr);
    memo->Text = u"n=[#Count()#]";
    // A cell beyond the counts is not visited.
    free->GetOrCreateCell(9, 1)->SetText(u"[#Max(Amount)#]");
    // The report footer: a character grid and a free grid cell with report totals.
    CVXReportFooter* footer = report.GetReportFooters().Add();
    auto* chars = footer->Controls.Add(vxctCharGridBox)->AsCharGridBox();
    chars->Text = u"[#Sum(Amount)#]";
    auto* totals = footer->Controls.Add(vxctFreeGrid)->AsFreeGrid();
    auto* count = totals->CellAt(1, 1)->Controls.GetAt(0)->AsMemoBox();
    count->Text = u"[#Count()#] rows";

    AmountToParameter host;
    host.parameter = rate;
    report.SetHostLink(&host);
    CVXDetailGrid* grid = report.GetDetailGrid();
    grid->PrepareRowLayout();
    // With the host unlinked the parameter stays at its last value, 8 / 100. A footer of group A
    // that shows 2.00% can therefore only have it from the value captured during the pass.
    report.SetHostLink(nullptr);
    ASSERT_EQ(Rows(grid->GetRowLayout()), "H0 C0 C1 F0 H1 C2 F1");
    // "F2" captured rate, "F3" the barcode's sum, "F4" the free cell's count: nothing for the
    // cell outside the grid.
    EXPECT_EQ(g->GetRecordset()->GetFields().GetCount(), 5);
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < grid->GetRowLayout().GetRowEntryCount(); ++i) {
        grid->IsRowEntryVisible(i);
        int32_t kind = grid->GetRowLayout().GetRowEntryKind(i);
        if (kind == kRowEntryGroupHeader) texts.push_back(memo->GetDisplayText());
        if (kind == kRowEntryGroupFooter) {
            texts.push_back(captured->GetDisplayText());
            texts.push_back(barcode->GetDisplayText());
        }
    }
    // Group A has two records, the last with amount 2, and the sum 1 + 2 = 3. Group B has one
    // record with amount 8, which gives the count, the rate and the sum.
    EXPECT_EQ(texts,
              (std::vector<std::u16string>{u"n=2", u"2.00%", u"S3", u"n=1", u"8.00%", u"S8"}));
    // Totals over all three records: 1 + 2 + 8 = 11.
    EXPECT_EQ(chars->GetDisplayText(), u"11");
    EXPECT_EQ(count->GetDisplayText(), u"3 rows");
    // Released run data unbind the box: it shows the parameter again.
    g->ReleaseRunData();
    EXPECT_EQ(captured->GetDisplayText(), u"8.00%");
}

// The same data as in the sorting test, but a header that occupies columns leaves no H rows. A
// list of spans records instead which rows each instance covers, and sorting has to move it along.
TEST_F(RowLayout, SortingMovesOccupiedColumnSpansWithTheirInstances) {
    Fill({{u"a", u"", u"5"}, {u"b", u"", u"4"}, {u"b", u"", u"5"}, {u"c", u"", u"7"}});
    CVXGroup* g = AddGroup(u"g", u"o");
    g->Header.OccupyColumn = true;
    auto* total = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    total->Name = u"Total";
    total->DataField = u"Amount";
    g->SortSummaryBox = u"Total";
    CVXDetailGrid* grid = report.GetDetailGrid();
    grid->PrepareRowLayout();
    CvxDetailRowLayout& layout = grid->GetRowLayout();
    ASSERT_EQ(Rows(layout), "C0 C1 F0 C2 F1 C3 F2");
    std::string spans;
    for (const VXColumnSpan& s : layout.GetSpans())
        spans += std::to_string(s.instance) + ":" + std::to_string(s.firstRow) + "-" +
                 std::to_string(s.lastRow) + " ";
    // Each span reads instance, first row and last row. Row 2 is F0, so the first span ends at row
    // 1: spans cover content rows and leave the footers out.
    EXPECT_EQ(spans, "0:0-1 1:3-3 2:5-5 ");
    // Each span's instance is the footer's after it: totals 9, 7, 5; the records follow.
    std::vector<std::u16string> footers;
    std::vector<std::u16string> firstOfSpan;
    for (int32_t i = 0; i < layout.GetRowEntryCount(); ++i) {
        grid->IsRowEntryVisible(i);
        if (layout.GetRowEntryKind(i) == kRowEntryGroupFooter)
            footers.push_back(total->GetDisplayText());
    }
    for (const VXColumnSpan& s : layout.GetSpans()) {
        g->GetRecordset()->MoveTo(s.instance);
        firstOfSpan.push_back(g->GetRecordset()->FieldByName(u"_BgNo")->GetAsString());
        // With the instance current, its header record is the record of the span's first row. For
        // span 1 that is row 3, which is C2, so both sides are 2.
        EXPECT_EQ(g->GetHeaderRecordNo(), layout.GetRows()[static_cast<size_t>(s.firstRow)].number);
    }
    EXPECT_EQ(footers, (std::vector<std::u16string>{u"9", u"7", u"5"}));
    EXPECT_EQ(firstOfSpan, (std::vector<std::u16string>{u"0", u"2", u"3"}));
}

}  // namespace
