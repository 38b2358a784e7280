// The row layout pass: entries in printing order, breaks, StartNewGroup from a ProcessRecord
// handler, empty data, report-section summaries and entry visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controltypes.h"
#include "engine/model/detailgrid.h"
#include "engine/model/groups.h"
#include "engine/model/interimservices.h"
#include "engine/model/report.h"
#include "engine/model/rowlayout.h"
#include "include/vexil/enums.h"
#include "modeltest.h"

using namespace vexil;

namespace {

class RowLayout : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        marvane::SetLangText(26532, u"不满足‘%s’执行的前提条件，任务已经中止。提示信息： %s");
        rs = report.EnsureDetailGrid()->GetRecordset();
        rs->AddField(u"o", kFieldString);
        rs->AddField(u"i", kFieldString);
        rs->AddField(u"Amount", kFieldFloat);
        rs->OpenStore(true);
    }
    void Fill(const std::vector<std::vector<const char16_t*>>& rows) {
        for (const auto& row : rows) {
            ASSERT_TRUE(rs->Append());
            for (size_t k = 0; k < row.size(); ++k)
                rs->GetFields().Item(static_cast<int32_t>(k) + 1)->SetAsString(row[k]);
            ASSERT_TRUE(rs->Post());
        }
    }
    CVXGroup* AddGroup(const char16_t* name, const char16_t* by) {
        CVXGroup* g = report.GetDetailGrid()->Groups.Add();
        g->Name = name;
        g->ByFields = by;
        return g;
    }
    // "H0 C0 F0" style: H/F with the group index after the kind when there are several groups.
    std::string Rows(const CvxDetailRowLayout& layout, bool withGroup = false) {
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
    layout.MoveToRow(99);
    EXPECT_EQ(rs->RecordNo(), 2);
}

TEST_F(RowLayout, OuterBreakRestartsTheInnerGroup) {
    Fill({{u"x", u"a"}, {u"y", u"a"}, {u"y", u"b"}});
    AddGroup(u"o", u"o");
    AddGroup(u"i", u"i");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout, true),
              "H0:0 H1:0 C0 F1:0 F0:0 H0:1 H1:1 C1 F1:1 H1:2 C2 F1:2 F0:1");
}

class NewGroupAtThirdRecord : public IvxReportHost {
public:
    void OnProcessRecord(CVXReport*) override {
        if (layout->GetRowRecordset()->RecordNo() == 2 || layout->GetRowRecordset()->RecordNo() == 0)
            results.push_back(layout->StartNewGroup(2));
    }
    CvxDetailRowLayout* layout = nullptr;
    std::vector<bool> results;
};

TEST_F(RowLayout, StartNewGroupFromProcessRecord) {
    Fill({{u"x", u"a"}, {u"x", u"a"}, {u"x", u"a"}, {u"x", u"a"}});
    AddGroup(u"o", u"o");
    CVXGroup* inner = AddGroup(u"i", u"i");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    NewGroupAtThirdRecord host;
    host.layout = &layout;
    report.SetHostLink(&host);
    layout.PrepareRowLayout();
    report.SetHostLink(nullptr);
    // At the first record the new instance is empty: nothing changes there.
    EXPECT_EQ(host.results, (std::vector<bool>{true, true}));
    EXPECT_EQ(Rows(layout, true), "H0:0 H1:0 C0 C1 F1:0 H1:1 C2 C3 F1:1 F0:0");
    EXPECT_EQ(inner->GetInstanceCount(), 2);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(RowLayout, StartNewGroupOutsideARunIsRefused) {
    Fill({{u"x"}});
    AddGroup(u"o", u"o");
    CvxDetailRowLayout layout(report.GetDetailGrid());
    EXPECT_FALSE(layout.StartNewGroup(1));
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"IVXDetailGrid::StartNewGroup"), std::u16string::npos)
        << marvane::Utf16ToUtf8(recording.ui.shown[0].text);
}

TEST_F(RowLayout, EmptyDataGivesHeaderAndFooterUnlessTheHeaderOccupiesColumns) {
    CVXGroup* g = AddGroup(u"g", u"o");
    {
        CvxDetailRowLayout layout(report.GetDetailGrid());
        layout.PrepareRowLayout();
        EXPECT_EQ(Rows(layout), "H0 F0");
    }
    g->ReleaseRunData();
    g->Header.OccupyColumn = true;
    CvxDetailRowLayout layout(report.GetDetailGrid());
    layout.PrepareRowLayout();
    EXPECT_EQ(Rows(layout), "");
    EXPECT_TRUE(layout.GetSpans().empty());
}

TEST_F(RowLayout, ReportFooterSummaryGetsTheTotal) {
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
    HideFooters host;
    report.SetHostLink(&host);
    std::string shown;
    for (int32_t i = 0; i < layout.GetRowEntryCount(); ++i) shown += layout.IsRowEntryVisible(i) ? '1' : '0';
    report.SetHostLink(nullptr);
    EXPECT_EQ(shown, "110110");
    EXPECT_FALSE(layout.IsRowEntryVisible(6));
    EXPECT_EQ(layout.GetCurrentRowEntry(), 6);
}

}  // namespace

namespace {

TEST_F(RowLayout, InstancesSortBySummaryAndRecordsAreRenumbered) {
    Fill({{u"a", u"", u"5"}, {u"b", u"", u"4"}, {u"b", u"", u"5"}, {u"c", u"", u"7"}});
    for (bool ascending : {false, true}) {
        CVXGroup* g = AddGroup(u"g", u"o");
        auto* total = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
        total->Name = u"Total";
        total->DataField = u"Amount";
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
        EXPECT_EQ(begins, ascending ? (std::vector<std::u16string>{u"0", u"1", u"2"})
                                    : (std::vector<std::u16string>{u"0", u"2", u"3"}));
        g->ReleaseRunData();
        report.GetDetailGrid()->Groups.RemoveAll();
        rs->GetStore()->IterateAll();
        rs->GetSelection().clear();
        report.PreparationNumber++;
    }
}

}  // namespace
