// Page generation of a list report built in code: 7 columns (two numeric with formats), a group
// every 20 rows with Count and Sum footers, the column title on every page, a page header, a
// "Page N of M" page footer and a grand total. 10k, 50k and 100k
// rows, metafile only (no export), once with the pages kept and once streamed to a consumer
// that drops every sheet. Counters: time per row, pages, metafile bytes per page, and the peak
// resident memory the generation added (the peak is reset through /proc/self/clear_refs before
// the run; 0 where that is not available). Time per row should stay flat from 10k to 100k rows
// and the streamed peak should not grow with the rows. BM_GenerateBookmarked: the 100k list with
// a bookmark per group, without and with a table of contents.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/fonts.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controltypes.h"
#include "engine/model/detailgrid.h"
#include "engine/model/enumtables.h"
#include "engine/model/groups.h"
#include "engine/model/object.h"
#include "engine/model/report.h"
#include "engine/model/section.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "include/vexil/enums.h"
#include "peakmemory.h"
#include "tocreport.h"
#include "support/referencepage.h"

using namespace vexil;
using benchutil::ResetPeak;
using benchutil::StatusKb;

namespace {

class DroppingConsumer : public IvxSheetConsumer {
public:
    void BeginSheets(int32_t) override {}
    void AddSheet(const MetafilePage& sheet, const MetafilePageInfo&) override {
        ++sheets;
        bytes += sheet.GetRecordsSize();
    }
    void EndSheets(const PageMetafile&) override {}
    int64_t sheets = 0;
    int64_t bytes = 0;
};

std::unique_ptr<CVXReport> BuildReport(int32_t rows, int32_t bookmarks = 0) {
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
        key->SetAsInteger(i / 20);
        const std::u16string n = u"Customer " + std::u16string(1, u'A' + i % 26) +
                                 std::u16string(1, u'a' + (i / 26) % 26);
        name->SetAsString(n.c_str());
        city->SetAsString(kCities[i % 5]);
        code->SetAsString(i % 2 ? u"K-17" : u"Z-42");
        note->SetAsString(i % 3 ? u"regular" : u"priority order");
        qty->SetAsInteger(i % 97);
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
    CVXGroup* g = grid->Groups.Add();
    g->ByFields = u"Key";
    // 1: a bookmark per group (every 20 rows); 2: the same with a table of contents.
    if (bookmarks == 1) {
        g->Header.BookmarkText = u"Customer [#Key#]";
        g->Header.Height = 0.5;
    }
    if (bookmarks == 2) benchutil::AddTableOfContents(*report, *g, u"Customer [#Key#]");
    auto* count = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    count->SummaryFun = vxsfCount;
    count->Width = 3;
    count->Height = 0.5;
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

void Run(benchmark::State& state, bool streamed, int32_t bookmarks = 0) {
    static const bool ready = [] {
        vxtest::EnsureDrawingEnvironment();
        InitEnumTables();
        InitEngineTables();
        InitPageEngine();
        InitMetafilePlayback();
        return true;
    }();
    (void)ready;
    const int32_t rows = static_cast<int32_t>(state.range(0));
    int64_t pages = 0, bytes = 0;
    long peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CVXReport> report = BuildReport(rows, bookmarks);
        auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
        DroppingConsumer consumer;
        const long before = StatusKb("VmRSS:");
        const bool peakReset = ResetPeak();
        state.ResumeTiming();
        const bool ok = engine->GeneratePages(3, false, false, false, streamed ? &consumer : nullptr);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("generation failed");
            break;
        }
        peakKb = peakReset ? StatusKb("VmHWM:") - before : 0;
        if (streamed) {
            pages = consumer.sheets;
            bytes = consumer.bytes;
        } else {
            pages = engine->GetPageCount();
            bytes = 0;
            for (int32_t i = 0; i < pages; ++i) bytes += engine->PageAt(i)->GetRecordsSize();
        }
        report.reset();
        state.ResumeTiming();
    }
    state.counters["time_per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["bytes_per_page"] = pages ? static_cast<double>(bytes) / pages : 0;
    state.counters["peak_added_MB"] = peakKb / 1024.0;
    state.SetComplexityN(rows);
}

void BM_GenerateKept(benchmark::State& state) {
    Run(state, false);
}

void BM_GenerateStreamed(benchmark::State& state) {
    Run(state, true);
}

// The kept run with a bookmark per group (about 5,000 at 100k rows), without (0) and with (1) a
// table of contents listing them: the second should take at most 1.2 times the first.
void BM_GenerateBookmarked(benchmark::State& state) {
    Run(state, false, state.range(1) ? 2 : 1);
}

}  // namespace

BENCHMARK(BM_GenerateBookmarked)->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GenerateKept)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_GenerateStreamed)->Arg(10000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
