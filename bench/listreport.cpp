/*
 * Builds a report filled with computed rows, so the same row count gives the same data on each
 * run. The recordset gets its fields first, is then opened and filled, and the columns, the group
 * and the headers and footers are laid over it. Columns and summary boxes find their data by field
 * name, so a renamed field must be renamed there too. The caller owns the returned report; the
 * pointers used during building belong to the report's own objects.
 */
#include "listreport.h"

#include <string>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "include/vexil/enums.h"

using namespace vexil;

namespace benchlist {

// With zero or negative `rows` the fill loop is skipped and the full layout is returned over an
// empty recordset.
std::unique_ptr<CVXReport> BuildListReport(int32_t rows) {
    auto report = std::make_unique<CVXReport>();
    CVXDetailGrid* grid = report->EnsureDetailGrid();
    CVXRecordset* rs = grid->GetRecordset();
    CVXField* key = rs->AddField(u"Key", kFieldInteger);
    CVXField* name = rs->AddField(u"Name", kFieldString);
    CVXField* city = rs->AddField(u"City", kFieldString);
    CVXField* code = rs->AddField(u"Code", kFieldString);
    CVXField* note = rs->AddField(u"Note", kFieldString);
    CVXField* qty = rs->AddField(u"Qty", kFieldInteger);
    CVXField* amount = rs->AddField(u"Amount", kFieldFloat);
    qty->SetFormat(u"#,##0");
    amount->SetFormat(u"#,##0.00");
    rs->OpenStore(true);
    static const char16_t* const kCities[] = {u"Lisbon", u"Oslo", u"Kyoto", u"Quito", u"Accra"};
    for (int32_t i = 0; i < rows; ++i) {
        rs->Append();
        // Integer division puts rows 0 to 19 under key 0 and rows 20 to 39 under key 1. Equal keys
        // are therefore adjacent, which the grouping by Key relies on; the last group is shorter
        // when `rows` is not a multiple of 20.
        key->SetAsInteger(i / 20);
        // The second letter moves on after 26 rows: row 27 gives "Customer Bb". Names repeat after
        // 676 rows.
        const std::u16string n = u"Customer " + std::u16string(1, u'A' + i % 26) +
                                 std::u16string(1, u'a' + (i / 26) % 26);
        name->SetAsString(n.c_str());
        city->SetAsString(kCities[i % 5]);
        code->SetAsString(i % 2 ? u"K-17" : u"Z-42");
        note->SetAsString(i % 3 ? u"regular" : u"priority order");
        qty->SetAsInteger(i % 97);
        // Runs from 0 to 1248.75 in steps of 1.25, which a double holds exactly, so the totals
        // gather no rounding error from the inputs.
        amount->SetAsFloat((i % 1000) * 1.25);
        rs->Post();
    }
    grid->AddColumn(u"Key", u"Key", u"Key", 1.5);
    grid->AddColumn(u"Name", u"Name", u"Name", 3.5);
    grid->AddColumn(u"City", u"City", u"City", 2.5);
    grid->AddColumn(u"Code", u"Code", u"Code", 2);
    grid->AddColumn(u"Note", u"Note", u"Note", 3);
    grid->AddColumn(u"Qty", u"Qty", u"Qty", 2);
    grid->AddColumn(u"Amount", u"Amount", u"Amount", 3);
    grid->ColumnTitle.RepeatStyle = 2;  // on every page
    // The page benchmark fetches this group as Groups.Item(1) to add its bookmarks, so it has to
    // stay the first one.
    CVXGroup* g = grid->Groups.Add();
    g->ByFields = u"Key";
    auto* count = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    count->SummaryFun = vxsfCount;
    count->Width = 3;
    count->Height = 0.5;
    // SummaryFun is not set here or on the grand total, so both rely on the box's default.
    auto* sum = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    sum->DataField = u"Amount";
    sum->Left = 14;
    sum->Width = 3;
    sum->Height = 0.5;
    // Page header, "Page N of M" in the page footer and a grand total in the report footer.
    CVXPageHeader* header = report->EnsurePageHeader();
    header->Height = 0.8;
    auto* caption = header->Controls.Add(vxctStaticBox)->AsStaticBox();
    caption->Text = u"Customer orders";
    caption->Width = 8;
    caption->Height = 0.6;
    CVXPageFooter* footer = report->EnsurePageFooter();
    footer->Height = 0.8;
    auto* pageNo = footer->Controls.Add(vxctMemoBox)->AsMemoBox();
    // The page count is known only once the last page has been laid out, so even the first footer
    // depends on the whole run.
    pageNo->Text = u"Page [#SystemVar(PageNumber)#] of [#SystemVar(PageCount)#]";
    pageNo->Width = 6;
    pageNo->Height = 0.6;
    CVXReportFooter* total = report->GetReportFooters().Add();
    total->Height = 0.8;
    auto* grand = total->Controls.Add(vxctSummaryBox)->AsSummaryBox();
    grand->DataField = u"Amount";
    grand->Left = 14;
    grand->Width = 3;
    grand->Height = 0.6;
    return report;
}

}  // namespace benchlist
