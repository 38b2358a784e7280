// Group run data: one group record per instance with its summaries, captured parameters and
// first and last records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "include/vexil/enums.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// Drives a report's groups by hand over a few rows and checks the record that each group instance
// leaves behind. A test fills the detail recordset, adds groups from the outermost inwards, places
// boxes or memos in their sections, then calls Walk, which opens, feeds and closes the instances.
// After that it reads the group recordset through Column, or positions a section and compares the
// text its control shows. The host class here only logs begin and end calls in order.
class CountingHost : public IvxReportHost {
public:
    void OnGroupBegin(CVXReport*, CVXGroup* g) override { log += u"B" + g->Name; }
    void OnGroupEnd(CVXReport*, CVXGroup* g) override { log += u"E" + g->Name; }
    std::u16string log;
};

class GroupRun : public modeltest::ModelTest {
protected:
    // Fields "o", "i" (texts) and "Amount" (float; an empty text is null).
    void Fill(const std::vector<std::vector<const char16_t*>>& rows) {
        // Creates the detail grid that AddGroup later fetches with GetDetailGrid, so a test calls
        // Fill before it adds groups.
        rs = report.EnsureDetailGrid()->GetRecordset();
        rs->AddField(u"o", kFieldString);
        rs->AddField(u"i", kFieldString);
        rs->AddField(u"Amount", kFieldFloat);
        rs->OpenStore(true);
        for (const auto& row : rows) {
            ASSERT_TRUE(rs->Append());
            // Field items count from 1 while the row's texts count from 0, hence the + 1.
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
    // Walks the records the way the row layout does: breaks end the inner instances first and
    // begin the outer ones first.
    void Walk() {
        // Needs at least one record: the closing part moves to n - 1 and ends every group even if
        // none was begun.
        CVXDetailGrid* grid = report.GetDetailGrid();
        std::vector<CVXGroup*> groups;
        for (int32_t k = 0; k < grid->Groups.GetCount(); ++k) groups.push_back(grid->Groups.GetAt(k));
        for (CVXGroup* g : groups) g->PrepareRun();
        for (CVXGroup* g : groups) g->AddNumberingFields();
        int32_t n = rs->GetRecordCount();
        std::vector<std::u16string> keys(groups.size());
        for (int32_t rec = 0; rec < n; ++rec) {
            rs->MoveTo(rec);
            // groups.size() means no break. The outermost changed key wins, and every group inside
            // it restarts too, even if its own key stayed the same. With rows x/a, x/b, y/c,
            // record 1 gives breakAt 1 (inner only) and record 2 gives 0 (both).
            size_t breakAt = groups.size();
            for (size_t k = 0; k < groups.size(); ++k) {
                std::u16string key = rs->FieldByName(groups[k]->ByFields.c_str())->GetAsString();
                if (rec == 0 || key != keys[k]) {
                    breakAt = std::min(breakAt, k);
                }
                keys[k] = key;
            }
            if (rec > 0 && breakAt < groups.size()) {
                // EndGroup must run with the closing instance's last record current, so step back
                // one record and return before the new instances begin.
                rs->MoveTo(rec - 1);
                for (size_t k = groups.size(); k-- > breakAt;) groups[k]->EndGroup(0);
                rs->MoveTo(rec);
            }
            for (size_t k = breakAt; k < groups.size(); ++k) groups[k]->BeginGroup(0);
            for (CVXGroup* g : groups) g->AccumulateRecord();
        }
        // No key change follows the last record, so the instances still open are ended here, inner
        // first.
        rs->MoveTo(n - 1);
        for (size_t k = groups.size(); k-- > 0;) groups[k]->EndGroup(0);
    }
    // The group recordset's field values, one text per instance.
    std::vector<std::u16string> Column(CVXGroup* g, const char16_t* field) {
        // Leaves the group recordset on its last instance, so tests position it again before
        // reading a control's text. Call it before ReleaseRunData, which takes the recordset away.
        std::vector<std::u16string> out;
        CVXRecordset* grs = g->GetRecordset();
        CVXField* f = grs->FieldByName(field);
        for (int32_t k = 0; k < grs->GetRecordCount(); ++k) {
            grs->MoveTo(k);
            if (f->IsNull()) {
                out.push_back(u"null");
            } else if (f->GetFieldType() == kFieldFloat) {
                char buffer[32];
                // %g drops trailing zeros, so a sum of 3 compares as "3".
                std::snprintf(buffer, sizeof buffer, "%g", f->GetAsFloat());
                out.push_back(marvane::AsciiToUtf16(buffer));
            } else {
                out.push_back(f->GetAsString());
            }
        }
        return out;
    }
    using Texts = std::vector<std::u16string>;

    CVXReport report;
    // Set by Fill and null until then; the fixture never deletes it.
    CVXRecordset* rs = nullptr;
};

TEST_F(GroupRun, SummaryBoxesGetFieldsAndOneRecordPerInstance) {
    Fill({{u"A", u"", u"1"}, {u"A", u"", nullptr}, {u"B", u"", u"2"}});
    CVXGroup* g = AddGroup(u"g", u"o");
    auto* count = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    count->SummaryFun = vxsfCount;
    auto* sum = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    sum->DataField = u"Amount";
    auto* min = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    min->SummaryFun = vxsfMin;
    min->DataField = u"Amount";
    CountingHost host;
    report.SetHostLink(&host);
    Walk();
    // The host is a local that is destroyed before the fixture's report, so the link is taken off
    // once the walk is done.
    report.SetHostLink(nullptr);
    EXPECT_EQ(host.log, u"BgEgBgEg");
    EXPECT_EQ(g->GetInstanceCount(), 2);
    EXPECT_EQ(Column(g, u"_BgNo"), (Texts{u"0", u"2"}));
    EXPECT_EQ(Column(g, u"_EdNo"), (Texts{u"1", u"2"}));
    // F2, F3 and F4 follow the order in which the boxes were added: count, sum, min. The count for
    // A is 2 because its null Amount still counts as a record, while the sum and min see only the
    // 1.
    EXPECT_EQ(Column(g, u"F2"), (Texts{u"2", u"1"}));
    EXPECT_EQ(Column(g, u"F3"), (Texts{u"1", u"2"}));
    EXPECT_EQ(Column(g, u"F4"), (Texts{u"1", u"2"}));
    // The footer's box shows the instance the group recordset stands on.
    g->PositionSectionRecords(g->Footer, 1);
    // A footer puts the detail recordset on its instance's last record: 2 for B, and 1 for A,
    // which covers records 0 and 1.
    EXPECT_EQ(rs->RecordNo(), 2);
    EXPECT_EQ(sum->GetDisplayText(), u"2");
    g->PositionSectionRecords(g->Footer, 0);
    EXPECT_EQ(rs->RecordNo(), 1);
    EXPECT_EQ(count->GetDisplayText(), u"2");
    g->SeekInstanceForRecord(2);
    EXPECT_EQ(g->GetHeaderRecordNo(), 2);
    g->SeekInstanceForRecord(0);
    EXPECT_EQ(g->GetFooterRecordNo(), 1);
    g->ReleaseRunData();
    EXPECT_EQ(g->GetRecordset(), nullptr);
    EXPECT_EQ(sum->GetBoundSummary(), nullptr);
}

TEST_F(GroupRun, MinOverNullsStoresNothing) {
    Fill({{u"A", u"", nullptr}, {u"A", u"", nullptr}, {u"B", u"", u"5"}});
    CVXGroup* g = AddGroup(u"g", u"o");
    auto* min = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    min->SummaryFun = vxsfMin;
    min->DataField = u"Amount";
    Walk();
    // A has only null amounts, so its minimum stays null instead of becoming 0.
    EXPECT_EQ(Column(g, u"F2"), (Texts{u"null", u"5"}));
}

TEST_F(GroupRun, PageGroupLastRecordCountsItsRecords) {
    Fill({{u"A", u"", u"1"}, {u"B", u"", u"1"}, {u"B", u"", u"1"}, {u"B", u"", u"1"},
          {u"B", u"", u"1"}});
    CVXGroup* g = AddGroup(u"p", u"o");
    g->PageGroup = true;
    Walk();
    // B begins at record 1 and holds four records, so its last is 1 + 4 - 1 = 4.
    EXPECT_EQ(Column(g, u"_EdNo"), (Texts{u"0", u"4"}));
}

TEST_F(GroupRun, GroupSumAccRestartsWithTheOuterInstance) {
    Fill({{u"x", u"a", u"1"}, {u"x", u"b", u"2"}, {u"y", u"c", u"4"}, {u"y", u"d", u"8"}});
    CVXGroup* outer = AddGroup(u"o", u"o");
    CVXGroup* inner = AddGroup(u"i", u"i");
    auto* memo = inner->Footer.Controls.Add(vxctMemoBox)->AsMemoBox();
    memo->Text = u"[#GroupSumAcc(Amount)#] [#SumAcc(Amount)#]";
    Walk();
    // The group sum restarts when the outer key turns from x to y: 1, 1+2=3, then 4, 4+8=12. The
    // plain running sum below carries on: 3+4=7, 7+8=15.
    EXPECT_EQ(Column(inner, u"F2"), (Texts{u"1", u"3", u"4", u"12"}));
    EXPECT_EQ(Column(inner, u"F3"), (Texts{u"1", u"3", u"7", u"15"}));
    EXPECT_EQ(outer->GetInstanceCount(), 2);
    inner->PositionSectionRecords(inner->Footer, 1);
    EXPECT_EQ(memo->GetDisplayText(), u"3 3");
}

TEST_F(GroupRun, CapturedParameterKeepsItsFormat) {
    Fill({{u"A", u"", u"1"}, {u"B", u"", u"2"}});
    CVXParameter* p = report.AddParameter(u"Rate", vxptFloat);
    p->Format = u"0.00%";
    p->ApplyFormat();
    p->SetAsFloat(0.08);
    CVXGroup* g = AddGroup(u"g", u"o");
    auto* memo = g->Header.Controls.Add(vxctMemoBox)->AsMemoBox();
    memo->Text = u"[#{Rate}#]";
    // Taken from the live parameter before the walk, as the text that the memo must reproduce from
    // the captured value.
    const std::u16string shown = p->BuildDisplayText();
    Walk();
    EXPECT_EQ(Column(g, u"F2").size(), 2u);
    g->PositionSectionRecords(g->Header, 0);
    EXPECT_EQ(memo->GetDisplayText(), shown);
    // Guards the comparison above: without a percent sign, two equally unformatted texts would
    // also match.
    EXPECT_NE(shown.find(u'%'), std::u16string::npos) << marvane::Utf16ToUtf8(shown);
}

}  // namespace
