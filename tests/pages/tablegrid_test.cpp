// The detail grid generator: lists, groups, titles and rows, page columns, over-wide grids and
// the arithmetic beneath them. Templates are small JSON texts written here; rows are filled
// through the recordset; what the pages show is read back from the recorded metafile. Every run
// checks that the measuring pass counted as many sheets as the output pass recorded.
//
// These tests load the language texts (the text engine needs them), which changes how failures
// read; the file is named to run after the page engine tests that read failure texts without them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "core/encodings.h"
#include "core/recordingui.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/object.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/pages/gridgen.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"
#include "render/graphics/cairographics.h"
#include "render/text/layout.h"
#include "support/referencepage.h"

using namespace vexil;
using pagestest::kCm;
using pagestest::Len;
using pagestest::LogTarget;
using pagestest::P;
using pagestest::SubReportParameter;

namespace {

// A report of one grid. `grid` holds extra grid items (each followed by a comma), `columns`
// the column names with a width of 3 cm each, `content`, `title` and `groups` their items.
struct GridSpec {
    std::string grid = "\"ShowColLine\":false,\"ShowRowLine\":false,\"Border\":{\"Styles\":\"[]\"},";
    std::vector<std::string> columns = {"A", "B"};
    double width = 3;
    std::string content = "\"Height\":1";
    std::string title = "\"Height\":1";
    // Title cells: empty gives one per column with its name as text.
    std::string titleCells;
    std::string groups;
    std::string fields = "{\"Name\":\"a\"},{\"Name\":\"b\"},{\"Name\":\"n\",\"Type\":\"Integer\"}";
    // Report items after the grid (each preceded by a comma).
    std::string report;
    // Content cells given in full, by column name (the others show their field).
    std::map<std::string, std::string> cells;
};

std::string TemplateText(const GridSpec& s) {
    std::string cols, cells, titles;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        const std::string& c = s.columns[i];
        const std::string sep = i ? "," : "";
        char w[32];
        std::snprintf(w, sizeof w, "%g", s.width);
        cols += sep + "{\"Name\":\"" + c + "\",\"Width\":" + w + "}";
        std::string field = c;
        for (char& ch : field) ch = static_cast<char>(std::tolower(ch));
        const auto own = s.cells.find(c);
        cells += sep + (own != s.cells.end() ? own->second
                                             : "{\"Column\":\"" + c + "\",\"DataField\":\"" +
                                                   field + "\"}");
        titles += sep + "{\"GroupTitle\":false,\"Column\":\"" + c + "\",\"Text\":\"T" + c + "\"}";
    }
    if (!s.titleCells.empty()) titles = s.titleCells;
    std::string t = "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
                    "\"Printer\":{\"LeftMargin\":1,\"RightMargin\":1,\"TopMargin\":1,"
                    "\"BottomMargin\":1},"
                    "\"DetailGrid\":{" +
                    s.grid + "\"Recordset\":{\"Field\":[" + s.fields + "]},\"Column\":[" + cols +
                    "],\"ColumnContent\":{" + s.content + ",\"ColumnContentCell\":[" + cells +
                    "]},\"ColumnTitle\":{" + s.title + ",\"ColumnTitleCell\":[" + titles + "]}";
    if (!s.groups.empty()) t += ",\"Group\":[" + s.groups + "]";
    return t + "}" + s.report + "}";
}

// What one sheet shows, read back by playing it.
struct Sheet {
    std::vector<std::string> log;
    // Texts drawn, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const std::string& l : log) {
            const size_t q = l.find('\'');
            if (l.rfind("Text ", 0) == 0 && q != std::string::npos)
                out.push_back(l.substr(q + 1, l.size() - q - 2));
        }
        return out;
    }
    int Count(const std::string& text) const {
        const auto t = Texts();
        return static_cast<int>(std::count(t.begin(), t.end(), text));
    }
    // Top of the rectangle of the first text drawn as `text`, -1 when none.
    int32_t TopOf(const std::string& text) const { return Coord(text, 1); }
    int32_t LeftOf(const std::string& text) const { return Coord(text, 0); }
    int32_t Coord(const std::string& text, int which) const {
        for (const std::string& l : log) {
            if (l.rfind("Text ", 0) != 0 || l.find("'" + text + "'") == std::string::npos)
                continue;
            int32_t v[4];
            std::sscanf(l.c_str(), "Text %d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
            return v[which];
        }
        return -1;
    }
    // Every place a text is drawn at, {left, top}, in drawing order.
    std::map<std::string, std::vector<std::pair<int32_t, int32_t>>> Places() const {
        std::map<std::string, std::vector<std::pair<int32_t, int32_t>>> at;
        for (const std::string& l : Lines("Text ")) {
            int32_t v[4];
            std::sscanf(l.c_str(), "Text %d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
            const size_t q = l.find('\'');
            at[l.substr(q + 1, l.size() - q - 2)].push_back({v[0], v[1]});
        }
        return at;
    }
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

// Logs every text layout as "Text l,t,r,b 'text'" (the rectangle on the page).
class TextTarget : public LogTarget {
public:
    void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override {
        log.push_back("Text " + pagestest::RectText(r) + " '" + pagestest::Narrow(layout.text()) +
                      "'");
    }
    void DrawTextLayoutLines(const RECT& r, TextBlockLayout& layout, int first,
                             int end) override {
        log.push_back("Text " + pagestest::RectText(r) + " '" +
                      pagestest::Narrow(layout.GetLinesText(first, end)) + "'");
    }
};

struct GridRun {
    GridRun() {
        static const bool ready = [] {
            pagestest::StartPageEngine();
            marvane::SetLangText(26534, u"page too small");
            return true;
        }();
        (void)ready;
        report = std::make_unique<CVXReport>();
    }
    void Load(const GridSpec& spec) {
        pagestest::LoadGridReport(TemplateText(spec), report, engine, rs);
    }
    // Rows of a, b (and n = the row's index).
    void Fill(const std::vector<std::pair<std::string, std::string>>& rows) {
        pagestest::AppendRows(*rs, rows);
    }
    void FillNumbered(int32_t n, int32_t perGroup = 0) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int32_t i = 0; i < n; ++i)
            rows.push_back({perGroup ? "g" + std::to_string(i / perGroup) : "r" + std::to_string(i),
                            "v" + std::to_string(i)});
        Fill(rows);
    }
    bool Generate(int32_t style = 3) {
        testutil::ScopedRecordingUI ui;
        const bool ok = engine->GeneratePages(style, false, false, false);
        messages.clear();
        for (const auto& shown : ui.ui.shown) messages += marvane::Utf16ToUtf8(shown.text) + "\n";
        if (ok) {
            // The measuring pass and the output pass break at the same places.
            EXPECT_EQ(engine->GetTotalPageCount(), engine->GetPageCount());
        }
        return ok;
    }
    int32_t Pages() const { return engine->GetPageCount(); }
    Sheet At(int32_t i) const {
        TextTarget t;
        engine->PageAt(i)->Play(t);
        return Sheet{t.log};
    }
    std::unique_ptr<CVXReport> report;
    CvxPageEngineImpl* engine = nullptr;
    CVXRecordset* rs = nullptr;
    // What the failed run reported.
    std::string messages;
};

int32_t ContentHeight() {
    return Len(29.7) - 2 * Len(1);
}

GridSpec Wide(int columns, double width, const std::string& grid);

// ---- Arithmetic ---------------------------------------------------------------------------------

TEST(GridArithmetic, AdaptMethodNormalisation) {
    struct Case {
        int32_t method;
        bool occupy;
        int32_t pageColumns, fixed;
        bool fit;
        int32_t expected;
        const char* why;
    } cases[] = {
        {6, false, 1, 0, false, 5, "6 is 5"},
        {8, false, 1, 2, false, 7, "8 is 7"},
        {8, false, 1, 0, false, 5, "7 without fixed columns is 5"},
        {2, true, 1, 0, false, 1, "no wrapping with occupying headers"},
        {9, true, 1, 0, false, 1, "no wrapping with occupying headers"},
        {2, false, 1, 0, false, 2, "wrap stays"},
        {5, false, 3, 0, false, 1, "page columns do not go to new pages"},
        {7, false, 3, 1, false, 1, "page columns do not go to new pages"},
        {4, false, 1, 0, false, 3, "a remaining 4 resizes"},
        {4, false, 1, 0, true, 0, "columns that fit need nothing"},
        {5, false, 1, 0, true, 0, "columns that fit need nothing"},
        {3, false, 1, 0, true, 3, "resize stays"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeAdaptMethod(c.method, c.occupy, c.pageColumns, c.fixed, c.fit),
                  c.expected)
            << c.method << ": " << c.why;
}

TEST(GridArithmetic, RowsShareTheirBudget) {
    std::vector<int32_t> of1000, of1001;
    for (int32_t k = 0; k < 4; ++k) {
        of1000.push_back(ShareOfBudget(1000, 4, k));
        of1001.push_back(ShareOfBudget(1001, 4, k));
    }
    EXPECT_EQ(of1000, (std::vector<int32_t>{250, 250, 250, 250}));
    EXPECT_EQ(of1001, (std::vector<int32_t>{250, 250, 250, 251}));
}

TEST(GridArithmetic, PageColumnRanges) {
    // Three columns over 3000 units with a left border of 30: shared borders overlap by it.
    std::vector<PageColumnRange> shared, spaced, plain;
    for (int32_t a = 0; a < 3; ++a) {
        shared.push_back(ComputePageColumnRange(100, 3000, 3, 0, true, 30, a));
        spaced.push_back(ComputePageColumnRange(100, 3000, 3, 60, false, 0, a));
        plain.push_back(ComputePageColumnRange(100, 3000, 3, 0, false, 0, a));
    }
    // c = round((3000 + 60) / 3) = 1020; column a starts at a (c - L) and ends 1020 later.
    EXPECT_EQ(shared, (std::vector<PageColumnRange>{{100, 1120}, {1090, 2110}, {2080, 3100}}));
    EXPECT_EQ(shared[0].right - shared[1].left, 30);
    EXPECT_EQ(spaced, (std::vector<PageColumnRange>{{100, 1060}, {1120, 2080}, {2140, 3100}}));
    EXPECT_EQ(plain, (std::vector<PageColumnRange>{{100, 1100}, {1100, 2100}, {2100, 3100}}));
}

TEST(GridArithmetic, EqualRowsPerColumn) {
    // 7 rows, 3 columns, room for 10 each: 3, 3 and 1.
    EXPECT_EQ(EqualRowsPerColumn(7, 3, 10, 0), 3);
    // 40 rows do not fit 3 x 10: unchanged.
    EXPECT_EQ(EqualRowsPerColumn(40, 3, 10, 0), 0);
    EXPECT_EQ(EqualRowsPerColumn(7, 3, 0, 5), 5);
}

TEST(GridArithmetic, RepeatedCopyKeysNeverMeet) {
    // The old form -(entry) - P x 10000 made entry 10000 on page 1 equal entry 0 on page 2.
    EXPECT_NE(GroupSectionKey(10000, 1, false, true), GroupSectionKey(0, 2, false, true));
    std::map<int64_t, std::string> seen;
    for (int32_t page : {1, 2, 3, 70000})
        for (int32_t entry : {0, 1, 9999, 10000, 20000, 2147483646}) {
            for (int kind = 0; kind < 3; ++kind) {
                const int64_t key = GroupSectionKey(entry, page, kind == 1, kind == 2);
                EXPECT_NE(key, 0);
                const std::string who = std::to_string(kind) + ":" + std::to_string(entry) + "@" +
                                        std::to_string(page);
                auto [it, fresh] = seen.emplace(key, who);
                // Plain keys depend on the entry alone and page-group keys on the page alone.
                if (!fresh && kind == 2) ADD_FAILURE() << who << " meets " << it->second;
            }
        }
}

// ---- Lists --------------------------------------------------------------------------------------

TEST(GridLists, FixedRowsGiveThePagesTheirHeightsImply) {
    const int32_t perPage = ContentHeight() / Len(1);  // no title, no lines, no border
    for (int32_t rows : {1, perPage, perPage + 1, 3 * perPage - 1}) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        run.Load(spec);
        run.FillNumbered(rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        EXPECT_EQ(run.Pages(), (rows + perPage - 1) / perPage) << rows;
        EXPECT_EQ(run.At(0).Count("r0"), 1);
        EXPECT_EQ(run.At(run.Pages() - 1).Count("r" + std::to_string(rows - 1)), 1);
    }
}

// A fixed column whose rows cycle through a few dozen texts lays each text out once, however
// many rows and pages lie between its uses; every row still shows its own text, and a column
// of distinct texts gets a layout per row.
TEST(GridLists, RepeatedTextsOfAFixedColumnShareTheirLayouts) {
    struct LayoutTarget : TextTarget {
        std::map<std::string, std::set<const TextBlockLayout*>> layouts;
        void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override {
            TextTarget::DrawTextLayout(r, layout);
            layouts[pagestest::Narrow(layout.text())].insert(&layout);
        }
    } target;
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    run.Load(spec);
    constexpr int kRows = 400, kValues = 40;
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({"r" + std::to_string(i), "v" + std::to_string(i % kValues)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_GT(run.Pages(), 10);
    for (int32_t p = 0; p < run.Pages(); ++p) run.engine->PageAt(p)->Play(target);
    const Sheet all{target.log};
    for (int i = 0; i < kValues; ++i) {
        const std::string v = "v" + std::to_string(i);
        EXPECT_EQ(all.Count(v), kRows / kValues) << v;
        EXPECT_EQ(target.layouts[v].size(), 1u) << v;
    }
    std::set<const TextBlockLayout*> distinct;
    for (int i = 0; i < kRows; ++i) {
        const auto& l = target.layouts["r" + std::to_string(i)];
        EXPECT_EQ(l.size(), 1u) << i;
        distinct.insert(l.begin(), l.end());
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kRows));
}

// A fixed column whose texts were long all distinct stops looking for equal ones for a while;
// once it looks again, repeated texts share one layout as before, and every row keeps its own
// text throughout.
TEST(GridLists, AColumnOfDistinctTextsSharesLayoutsAgainWhenItsTextsRepeat) {
    struct LayoutTarget : TextTarget {
        std::vector<std::pair<std::string, const TextBlockLayout*>> drawn;
        void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override {
            TextTarget::DrawTextLayout(r, layout);
            drawn.emplace_back(pagestest::Narrow(layout.text()), &layout);
        }
    } target;
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    run.Load(spec);
    // Distinct texts first, then a long stretch cycling through a few values.
    constexpr int kDistinct = 400, kRepeating = 2600, kValues = 8;
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < kDistinct + kRepeating; ++i)
        rows.push_back({"r" + std::to_string(i),
                        i < kDistinct ? "d" + std::to_string(i) : "v" + std::to_string(i % kValues)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    for (int32_t p = 0; p < run.Pages(); ++p) run.engine->PageAt(p)->Play(target);
    const Sheet all{target.log};
    EXPECT_EQ(all.Count("d0"), 1);
    EXPECT_EQ(all.Count("d" + std::to_string(kDistinct - 1)), 1);
    EXPECT_EQ(all.Count("r" + std::to_string(kDistinct + kRepeating - 1)), 1);
    std::map<std::string, std::vector<const TextBlockLayout*>> byValue;
    for (const auto& [text, layout] : target.drawn)
        if (text[0] == 'v') byValue[text].push_back(layout);
    ASSERT_EQ(byValue.size(), static_cast<size_t>(kValues));
    for (const auto& [value, layouts] : byValue) {
        EXPECT_EQ(layouts.size(), static_cast<size_t>(kRepeating / kValues)) << value;
        // The last stretch of the column draws one layout per value.
        const std::set<const TextBlockLayout*> last(layouts.end() - 20, layouts.end());
        EXPECT_EQ(last.size(), 1u) << value;
    }
}

TEST(GridLists, TitleRepeatStyle) {
    struct Case {
        const char* style;
        std::vector<int> titlesPerPage;
    } cases[] = {{"None", {1, 0, 0}}, {"OnPage", {1, 1, 1}}};
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec;
        spec.title = std::string("\"Height\":1,\"RepeatStyle\":\"") + c.style + "\"";
        run.Load(spec);
        run.FillNumbered(70);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 3) << c.style;
        for (int32_t p = 0; p < 3; ++p) {
            EXPECT_EQ(run.At(p).Count("TA"), c.titlesPerPage[p]) << c.style << " page " << p;
            if (c.titlesPerPage[p]) {
                // The title sits at the top of the content and the rows below it.
                const Sheet s = run.At(p);
                EXPECT_LT(s.TopOf("TA"), s.Coord(s.Texts()[2], 1));
            }
        }
    }
}

TEST(GridLists, PageNumbersInThePageFooterAndAGrandTotal) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"RepeatStyle\":\"OnPage\"";
    spec.report =
        ",\"PageFooter\":{\"Height\":1,\"Control\":[{\"Type\":\"MemoBox\",\"Left\":0,\"Top\":0,"
        "\"Width\":6,\"Height\":0.8,\"Text\":\"[#SystemVar(PageNumber)#] of "
        "[#SystemVar(PageCount)#]\"}]},"
        "\"ReportFooter\":[{\"Height\":1,\"Control\":[{\"Type\":\"SummaryBox\",\"Left\":0,"
        "\"Top\":0,\"Width\":4,\"Height\":0.8,\"SummaryFun\":\"Sum\",\"DataField\":\"n\"}]}]";
    run.Load(spec);
    run.FillNumbered(70);
    ASSERT_TRUE(run.Generate()) << run.messages;
    const int32_t pages = run.Pages();
    ASSERT_GE(pages, 3);
    for (int32_t p = 0; p < pages; ++p)
        EXPECT_EQ(run.At(p).Count(std::to_string(p + 1) + " of " + std::to_string(pages)), 1) << p;
    // The grand total (0 + 1 + ... + 69) follows the grid on the last page.
    const Sheet last = run.At(pages - 1);
    EXPECT_EQ(last.Count("2415"), 1);
    EXPECT_GT(last.TopOf("2415"), last.TopOf("r69"));
}

// The fills of the cells of the first 3 cm column, top to bottom.
std::vector<std::string> ColumnFills(const Sheet& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < s.log.size(); ++i) {
        int32_t l, t, r, b;
        if (std::sscanf(s.log[i].c_str(), "Rectangle %d,%d,%d,%d", &l, &t, &r, &b) == 4 &&
            l == Len(1) && r == Len(1) + Len(3) && s.log[i + 1].rfind("Fill ", 0) == 0)
            out.push_back(s.log[i + 1].substr(5));
    }
    return out;
}

TEST(GridLists, AlternatingBackColour) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.content = "\"Height\":1,\"BackColor\":\"Yellow\",\"AlternatingBackColor\":\"Aqua\"";
    spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1},"
                  "\"GroupFooter\":{\"Height\":0.5}}";
    run.Load(spec);
    // Three rows in the first group, two in the second.
    run.Fill({{"x", "1"}, {"x", "2"}, {"x", "3"}, {"y", "4"}, {"y", "5"}});
    // Cells take the row's colour.
    CVXDetailGrid* grid = run.report->GetDetailGrid();
    grid->ColumnContent.SetCellsBackColor(grid->ColumnContent.BackColor);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const std::vector<std::string> fills = ColumnFills(run.At(0));
    // The own colour on the first row after each header, the alternating one on every second.
    const std::string yellow = "00FFFF", aqua = "FFFF00";
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills, (std::vector<std::string>{yellow, aqua, yellow, yellow, aqua}));

    // The same colour twice: nothing alternates.
    GridRun same;
    spec.content = "\"Height\":1,\"BackColor\":\"Yellow\",\"AlternatingBackColor\":\"Yellow\"";
    same.Load(spec);
    same.Fill({{"x", "1"}, {"x", "2"}, {"x", "3"}});
    CVXDetailGrid* g2 = same.report->GetDetailGrid();
    g2->ColumnContent.SetCellsBackColor(g2->ColumnContent.BackColor);
    ASSERT_TRUE(same.Generate()) << same.messages;
    EXPECT_EQ(ColumnFills(same.At(0)), (std::vector<std::string>(3, yellow)));
}

// ---- Groups -------------------------------------------------------------------------------------

std::string Box(const std::string& type, const std::string& items) {
    return "{\"Type\":\"" + type + "\",\"Left\":0,\"Top\":0,\"Width\":5,\"Height\":0.8," + items +
           "}";
}

// A group by `a` with a header showing the key and a footer with Count and Sum of n.
std::string CountingGroup(const std::string& headerItems = "", const std::string& footerItems = "",
                          const std::string& groupItems = "") {
    return "{\"Name\":\"g\",\"ByFields\":\"a\"," + groupItems + "\"GroupHeader\":{\"Height\":1," +
           headerItems + "\"Control\":[" + Box("FieldBox", "\"DataField\":\"a\"") +
           "]},\"GroupFooter\":{\"Height\":1," + footerItems + "\"Control\":[" +
           "{\"Type\":\"SummaryBox\",\"Name\":\"c\",\"Left\":0,\"Top\":0,\"Width\":3,"
           "\"Height\":0.8,\"SummaryFun\":\"Count\",\"DataField\":\"n\"}," +
           "{\"Type\":\"SummaryBox\",\"Name\":\"s\",\"Left\":3,\"Top\":0,\"Width\":3,"
           "\"Height\":0.8,\"SummaryFun\":\"Sum\",\"DataField\":\"n\"}]}}";
}

std::vector<std::string> AllTexts(const GridRun& run) {
    std::vector<std::string> out;
    for (int32_t p = 0; p < run.Pages(); ++p)
        for (const std::string& t : run.At(p).Texts()) out.push_back(t);
    return out;
}

TEST(GridGroups, TitleFollowsTheGroupHeader) {
    // OnGroupHeader: the title comes below every header, not at the top of the grid.
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"RepeatStyle\":\"OnGroupHeader\"";
    spec.groups = CountingGroup();
    run.Load(spec);
    run.Fill({{"x", "p"}, {"x", "q"}, {"y", "r"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    // Header x, title, rows (x p) (x q), footer; header y, title, row (y r). Column A shows
    // the group's field too.
    std::vector<std::string> order;
    for (const std::string& t : s.Texts())
        if (t == "x" || t == "y" || t == "TA" || t == "p" || t == "r") order.push_back(t);
    EXPECT_EQ(order, (std::vector<std::string>{"x", "TA", "x", "p", "x", "y", "TA", "y", "r"}));
    EXPECT_EQ(s.Count("TB"), 2);
    EXPECT_EQ(s.TopOf("TA") - s.TopOf("x"), Len(1));
}

TEST(GridGroups, HeaderFieldAndFooterSummariesPerInstance) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup();
    run.Load(spec);
    run.Fill({{"x", "1"}, {"x", "2"}, {"x", "3"}, {"y", "4"}, {"y", "5"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    // Rows n = 0..4: x holds 0, 1, 2 (count 3, sum 3), y holds 3, 4 (count 2, sum 7).
    EXPECT_EQ(AllTexts(run), (std::vector<std::string>{"x", "x", "1", "x", "2", "x", "3", "3", "3",
                                                       "y", "y", "4", "y", "5", "2", "7"}));
    // Header, rows and footer follow each other down the page.
    const Sheet s = run.At(0);
    EXPECT_LT(s.TopOf("1"), s.TopOf("2"));
    EXPECT_LT(s.TopOf("3"), s.TopOf("7"));
}

TEST(GridGroups, NewPageBeforeTheFirstHeaderMakesNoEmptyPage) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("\"NewPage\":\"Before\",");
    run.Load(spec);
    run.Fill({{"x", "1"}, {"x", "2"}, {"y", "3"}, {"z", "4"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 3);
    for (int32_t p = 0; p < 3; ++p) EXPECT_FALSE(run.At(p).Texts().empty()) << p;
    EXPECT_EQ(run.At(0).Texts().front(), "x");
    EXPECT_EQ(run.At(2).Texts().front(), "z");
}

TEST(GridGroups, LimitsPerPage) {
    struct Case {
        const char* header;
        const char* why;
    } cases[] = {{"", "counted at the headers"},
                 {"\"Visible\":false,", "counted at the footers when the header is hidden"}};
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.groups = CountingGroup(c.header, "", "\"LimitsPerPage\":3,");
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < 7; ++i) rows.push_back({"k" + std::to_string(i), "v"});
        run.Fill(rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 3) << c.why;
        // Three instances on each full page.
        for (int i = 0; i < 7; ++i)
            EXPECT_GE(run.At(i / 3).Count("k" + std::to_string(i)), 1) << c.why << " k" << i;
        EXPECT_EQ(run.At(0).Count("k3"), 0) << c.why;
        EXPECT_EQ(run.At(1).Count("k6"), 0) << c.why;
    }
}

TEST(GridGroups, RepeatedHeaderAndFooterAcrossBreaks) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("\"RepeatOnPage\":true,", "\"RepeatOnPage\":true,");
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({"x", "r" + std::to_string(i)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 3);
    for (int32_t p = 0; p < 3; ++p) {
        const Sheet s = run.At(p);
        const auto texts = s.Texts();
        // The header comes first on every page and the footer (count 60) last.
        EXPECT_EQ(texts.front(), "x") << p;
        EXPECT_EQ(texts[texts.size() - 2], "60") << p;
        EXPECT_GT(s.TopOf("60"), s.TopOf(texts[2])) << p;
    }
    // Every row is placed once.
    const auto all = AllTexts(run);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(std::count(all.begin(), all.end(), "r" + std::to_string(i)), 1) << i;
}

// A repeated group header that fits at the bottom of a page with no room left for its first row
// starts the next page instead; one that is not repeated stays there (keeping it with its rows
// is what GroupKeepTogether asks for).
TEST(GridGroups, ARepeatedHeaderWithoutRoomForItsFirstRowMovesToTheNextPage) {
    const int32_t perPage = ContentHeight() / Len(1);
    for (const bool repeat : {true, false}) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.groups = CountingGroup(repeat ? "\"RepeatOnPage\":true," : "");
        run.Load(spec);
        // Instance x: header, rows, footer, leaving room for one row but not two.
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < perPage - 3; ++i) rows.push_back({"x", "v" + std::to_string(i)});
        rows.push_back({"y", "first"});
        rows.push_back({"y", "second"});
        run.Fill(rows);
        ASSERT_GT(ContentHeight() - (perPage - 1) * Len(1), Len(1));
        ASSERT_LT(ContentHeight() - (perPage - 1) * Len(1), 2 * Len(1));
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2) << repeat;
        const Sheet last = run.At(0), next = run.At(1);
        EXPECT_EQ(last.Count("y"), repeat ? 0 : 1) << repeat;
        EXPECT_EQ(next.Count("first"), 1) << repeat;
        // The first "y" drawn on the next page is the header's, a row above "first", or the
        // key cell of the row itself.
        EXPECT_EQ(next.TopOf("first") - next.TopOf("y"), repeat ? Len(1) : 0) << repeat;
    }
}

TEST(GridGroups, GroupKeepTogetherAllStartsALongInstanceOnANewPage) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("\"GroupKeepTogether\":\"All\",");
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({"a", "r" + std::to_string(i)});
    for (int i = 20; i < 60; ++i) rows.push_back({"b", "r" + std::to_string(i)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    // "b" (42 rows with its sections) does not fit below "a": it starts page 2 and runs on.
    ASSERT_EQ(run.Pages(), 3);
    EXPECT_EQ(run.At(0).Count("b"), 0);
    EXPECT_EQ(run.At(1).Texts().front(), "b");
    const auto all = AllTexts(run);
    EXPECT_EQ(std::count(all.begin(), all.end(), "r59"), 1);
}

// The page of the first text `text` in the run, -1 when none.
int32_t PageOf(const GridRun& run, const std::string& text) {
    for (int32_t p = 0; p < run.Pages(); ++p)
        if (run.At(p).Count(text) > 0) return p;
    return -1;
}

TEST(GridGroups, GroupKeepTogetherKeepsTheInstanceOrItsStart) {
    // Every entry is 1 cm; the title follows each group header. Instance "a" fills the first
    // page down to its end; instance "b" (header, title, 3 rows, footer: 6 cm) follows it.
    struct Case {
        const char* keep;
        int rowsOfA;
        int32_t pageOfB;
        const char* why;
    } cases[] = {
        {"None", 20, 0, "no keeping: b starts below a"},
        {"FirstDetail", 20, 0, "b's header, title and first row fit"},
        {"All", 20, 1, "b (6 cm) does not fit in the 4.7 cm below a"},
        {"All", 17, 0, "b fits in the 7.7 cm below a"},
        {"FirstDetail", 22, 1, "the title after b's header leaves no room for its first row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keep) + " " + std::to_string(c.rowsOfA) + ": " + c.why);
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"RepeatStyle\":\"OnGroupHeader\"";
        spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,"
                      "\"GroupKeepTogether\":\"" + std::string(c.keep) + "\",\"Control\":[" +
                      Box("MemoBox", "\"Text\":\"head [#a#]\"") +
                      "]},\"GroupFooter\":{\"Height\":1,\"Control\":[" +
                      Box("MemoBox", "\"Text\":\"foot [#a#]\"") + "]}}";
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < c.rowsOfA; ++i) rows.push_back({"a", "r" + std::to_string(i)});
        for (int i = 0; i < 3; ++i) rows.push_back({"b", "s" + std::to_string(i)});
        run.Fill(rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        EXPECT_EQ(PageOf(run, "head b"), c.pageOfB);
        // The title and first row stay with the header that starts them.
        EXPECT_EQ(PageOf(run, "s0"), c.pageOfB);
        const Sheet s = run.At(c.pageOfB);
        EXPECT_EQ(s.TopOf("s0") - s.TopOf("head b"), 2 * Len(1));
        EXPECT_EQ(PageOf(run, "foot b"), PageOf(run, "s2"));
    }
}

TEST(GridGroups, GroupKeepTogetherMeasuresGrowingRows) {
    // b's three rows are 1 cm by design but grow with their long texts: b keeps together on
    // the next page although its design height would fit below a.
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("\"GroupKeepTogether\":\"All\",");
    run.Load(spec);
    CVXColumnContentCell* cell = run.report->GetDetailGrid()->ColumnByName(u"B")->GetContentCell();
    cell->SetCanGrow(true);
    cell->SetWordWrapProp(true);
    const std::string longText = "many words that wrap over several lines of the narrow column";
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({"a", "r" + std::to_string(i)});
    for (int i = 0; i < 3; ++i) rows.push_back({"b", longText});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    EXPECT_EQ(run.At(0).Count("b"), 0);
    const Sheet s = run.At(1);
    EXPECT_EQ(s.Texts().front(), "b");
    // The rows did grow: b with its footer is taller than the 5.7 cm left below a.
    EXPECT_GT(s.TopOf("3") - s.TopOf("b"), Len(5.7));
}

TEST(GridGroups, RepeatedFootersAtABreakAfterAnInnerFooter) {
    // Both footers repeat on page; the inner header starts a new page. At the break after
    // the inner footer only the outer footer is repeated: the inner one is not placed twice.
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = "{\"Name\":\"o\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,\"Visible\":false},"
                  "\"GroupFooter\":{\"Height\":1,\"RepeatOnPage\":true,\"Control\":[" +
                  Box("StaticBox", "\"Text\":\"outer end\"") +
                  "]}},{\"Name\":\"i\",\"ByFields\":\"b\",\"GroupHeader\":{\"Height\":1,"
                  "\"NewPage\":\"Before\"},\"GroupFooter\":{\"Height\":1,\"RepeatOnPage\":true,"
                  "\"Control\":[" + Box("StaticBox", "\"Text\":\"inner end\"") + "]}}";
    run.Load(spec);
    run.Fill({{"x", "p"}, {"x", "p"}, {"x", "q"}, {"x", "q"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    EXPECT_EQ(first.Count("inner end"), 1);
    EXPECT_EQ(first.Count("outer end"), 1);
    EXPECT_GT(first.TopOf("outer end"), first.TopOf("inner end"));
    EXPECT_EQ(second.Count("inner end"), 1);
    EXPECT_EQ(second.Count("outer end"), 1);
}

// A header showing the key, the instance's page number and its page count.
std::string PageNumberingGroup(const std::string& headerItems) {
    auto var = [](const char* name, const char* left) {
        return "{\"Type\":\"SystemVarBox\",\"Left\":" + std::string(left) +
               ",\"Top\":0,\"Width\":0.8,\"Height\":0.8,\"SystemVar\":\"" + name +
               "\",\"GroupIndex\":1}";
    };
    return "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1," + headerItems +
           "\"Control\":[{\"Type\":\"FieldBox\",\"Left\":0,\"Top\":0,\"Width\":3,"
           "\"Height\":0.8,\"DataField\":\"a\"}," +
           var("GroupPageNo", "4") + "," + var("GroupPageCount", "5") +
           "]},\"GroupFooter\":{\"Height\":1,\"Control\":[" + Box("StaticBox", "\"Text\":\"end\"") +
           "]}}";
}

TEST(GridGroups, GroupPageNumbersCountTheInstancesOwnPages) {
    // "x" runs over two pages, "y" starts and ends on the second.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({"x", "r" + std::to_string(i)});
    for (int i = 40; i < 45; ++i) rows.push_back({"y", "r" + std::to_string(i)});
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeated header" : "plain header");
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.groups = PageNumberingGroup(repeat ? "\"RepeatOnPage\":true," : "");
        run.Load(spec);
        run.Fill(rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2);
        const auto first = run.At(0).Texts();
        ASSERT_GE(first.size(), 3u);
        EXPECT_EQ((std::vector<std::string>(first.begin(), first.begin() + 3)),
                  (std::vector<std::string>{"x", "1", "2"}));
        const auto second = run.At(1).Texts();
        auto y = std::find(second.begin(), second.end(), "y");
        ASSERT_LE(y + 3, second.end());
        EXPECT_EQ((std::vector<std::string>(y, y + 3)), (std::vector<std::string>{"y", "1", "1"}));
        if (repeat) {
            ASSERT_GE(second.size(), 3u);
            EXPECT_EQ((std::vector<std::string>(second.begin(), second.begin() + 3)),
                      (std::vector<std::string>{"x", "2", "2"}));
        }
        // A second run numbers the pages afresh from its own measuring pass.
        ASSERT_TRUE(run.Generate()) << run.messages;
        EXPECT_EQ(run.At(0).Texts().at(2), "2");
    }
}

TEST(GridGroups, RepeatedFooterEndsItsInstancesPage) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("", "\"RepeatOnPage\":true,");
    run.Load(spec);
    run.Fill({{"x", "1"}, {"x", "2"}, {"x", "3"}, {"y", "4"}, {"y", "5"}, {"z", "6"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    // Each instance closes its page with its footer; the footer is not repeated again below.
    ASSERT_EQ(run.Pages(), 3);
    const std::vector<std::vector<std::string>> expected{
        {"x", "x", "1", "x", "2", "x", "3", "3", "3"},
        {"y", "y", "4", "y", "5", "2", "7"},
        {"z", "z", "6", "1", "5"}};
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(run.At(p).Texts(), expected[p]) << p;
}

TEST(GridGroups, SubReportsInGridSectionsMeetTheBorderAndTakeTheFieldFirst) {
    // The child shows a text at its top and has a parameter named like the grid's field "b".
    const std::string child = ::testing::TempDir() + "vx_grid_child_" +
                              std::to_string(::getpid()) + ".vxf";
    {
        std::FILE* f = std::fopen(child.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
                   "\"Parameter\":[{\"Name\":\"b\",\"Value\":\"own\"}],"
                   "\"ReportHeader\":[{\"Height\":0.8,\"Control\":[{\"Type\":\"StaticBox\","
                   "\"Width\":2,\"Height\":0.8,\"Text\":\"Child\"}]}]}",
                   f);
        std::fclose(f);
    }
    // The section's own text and the child's, at the same top, meet on the page over grid borders
    // of 1 and 5 pixels: the header starts the frame (variant 0), lies inside it below a title
    // (1), or leaves the grid border out (2).
    for (const int pen : {1, 5}) {
        for (const int variant : {0, 1, 2}) {
            const bool title = variant == 1;
            SCOPED_TRACE("pen " + std::to_string(pen) + " variant " + std::to_string(variant));
            GridRun run;
            GridSpec spec;
            spec.grid = "\"Border\":{\"Styles\":\"[DrawLeft|DrawTop|DrawRight|DrawBottom]\","
                        "\"Pen\":{\"Width\":" + std::to_string(pen) + "}},";
            spec.title = title ? "\"Height\":1" : "\"Height\":1,\"Visible\":false";
            spec.groups =
                "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1.5," +
                std::string(variant == 2 ? "\"PrintGridBorder\":false," : "") + "\"Control\":["
                "{\"Type\":\"StaticBox\",\"Left\":0,\"Top\":0,\"Width\":2,\"Height\":0.8,"
                "\"Text\":\"Own\"},{\"Type\":\"SubReport\",\"Name\":\"S\",\"Left\":3,\"Top\":0,"
                "\"Width\":3,\"Height\":1,\"ReportFile\":\"" + child + "\"}]},"
                "\"GroupFooter\":{\"Height\":0,\"Visible\":false}}";
            spec.report = ",\"Parameter\":[{\"Name\":\"b\",\"Value\":\"parameter\"}]";
            run.Load(spec);
            run.Fill({{"x", "field1"}, {"x", "field2"}});
            ASSERT_TRUE(run.Generate()) << run.messages;
            ASSERT_EQ(run.Pages(), 1);
            const Sheet s = run.At(0);
            ASSERT_GE(s.TopOf("Own"), 0);
            ASSERT_GE(s.TopOf("Child"), 0);
            EXPECT_EQ(s.TopOf("Child"), s.TopOf("Own"));
            // A subreport in a grid section takes the row's field before the parameter.
            EXPECT_EQ(SubReportParameter(*run.report, u"S", u"b"), "field1");
        }
    }
    // In a content row the subreport shows in every row and takes each row's field.
    {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.content = "\"Height\":1.2";
        spec.cells["B"] = "{\"Column\":\"B\",\"FreeCell\":true,\"Control\":[{\"Type\":"
                          "\"SubReport\",\"Name\":\"S\",\"Left\":0,\"Top\":0,\"Width\":3,"
                          "\"Height\":1,\"ReportFile\":\"" + child + "\"}]}";
        spec.report = ",\"Parameter\":[{\"Name\":\"b\",\"Value\":\"parameter\"}]";
        run.Load(spec);
        run.Fill({{"r0", "field1"}, {"r1", "field2"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 1);
        const Sheet s = run.At(0);
        EXPECT_EQ(s.Count("Child"), 2);
        EXPECT_EQ(s.Count("field1"), 0);
        EXPECT_EQ(s.TopOf("Child"), s.TopOf("r0"));
        EXPECT_EQ(SubReportParameter(*run.report, u"S", u"b"), "field2");
    }
    std::remove(child.c_str());
}

TEST(GridGroups, SubReportInAReportHeaderTakesTheParameterFirst) {
    // The parent has both a parameter and a grid field named "b"; outside the grid the child's
    // parameter takes the parent's parameter.
    GridRun run;
    GridSpec spec;
    spec.report =
        ",\"Parameter\":[{\"Name\":\"b\",\"Value\":\"parameter\"}],"
        "\"ReportHeader\":[{\"Height\":1,\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\","
        "\"Width\":6,\"Height\":1,\"Report\":{\"Version\":\"7.0.0.0\",\"Parameter\":[{"
        "\"Name\":\"b\",\"Value\":\"own\"}],\"ReportHeader\":[{\"Height\":0.8,\"Control\":[{"
        "\"Type\":\"StaticBox\",\"Width\":2,\"Height\":0.8,\"Text\":\"Child\"}]}]}}]}]";
    run.Load(spec);
    run.Fill({{"x", "field1"}, {"y", "field2"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.At(0).Count("Child"), 1);
    EXPECT_EQ(SubReportParameter(*run.report, u"S", u"b"), "parameter");
}

TEST(GridGroups, PageGroupSectionsFrameEveryPageWithItsSums) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    // A page group: its header tops every page, its footer (at the bottom) counts the page.
    spec.groups =
        "{\"Name\":\"p\",\"PageGroup\":true,\"GroupHeader\":{\"Height\":1,\"Control\":[" +
        Box("StaticBox", "\"Text\":\"top\"") +
        "]},\"GroupFooter\":{\"Height\":1,\"PrintAtBottom\":true,\"Control\":["
        "{\"Type\":\"SummaryBox\",\"Left\":0,\"Top\":0,\"Width\":3,\"Height\":0.8,"
        "\"SummaryFun\":\"Count\",\"DataField\":\"n\"},"
        "{\"Type\":\"SummaryBox\",\"Left\":3,\"Top\":0,\"Width\":3,\"Height\":0.8,"
        "\"SummaryFun\":\"Sum\",\"DataField\":\"n\"}]}}";
    run.Load(spec);
    const int32_t perPage = ContentHeight() / Len(1) - 2;
    run.FillNumbered(perPage + 5);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const int32_t bottom = Len(29.7) - Len(1);
    for (int32_t p = 0; p < 2; ++p) {
        const Sheet s = run.At(p);
        const auto texts = s.Texts();
        EXPECT_EQ(texts.front(), "top") << p;
        const int32_t rows = p == 0 ? perPage : 5;
        const int32_t first = p == 0 ? 0 : perPage;
        int64_t sum = 0;
        for (int32_t i = first; i < first + rows; ++i) sum += i;
        EXPECT_EQ(texts[texts.size() - 2], std::to_string(rows)) << p;
        EXPECT_EQ(texts.back(), std::to_string(sum)) << p;
        // The footer sits at the page bottom, also on the half-empty last page.
        EXPECT_NEAR(s.TopOf(texts.back()), bottom - Len(1), Len(0.2)) << p;
    }
}

TEST(GridGroups, PrintAtBottomLeavesTheGapAboveTheFooter) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.grid = "\"GrowToBottom\":true,\"ShowRowLine\":false,";
    spec.groups = CountingGroup("", "\"PrintAtBottom\":true,");
    run.Load(spec);
    run.Fill({{"x", "p"}, {"x", "q"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    // The footer (count 2) ends at the page bottom, less the grid's bottom border.
    const int32_t bottom = Len(29.7) - Len(1) - P;
    EXPECT_NEAR(s.TopOf("2") + Len(1), bottom, Len(0.3));
    // The column line between A and B runs through the gap above the footer.
    int32_t longest = 0;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (x1 == x2) longest = std::max(longest, y2 - y1);
    }
    EXPECT_GT(longest, Len(20));
}

// ---- Occupying headers -------------------------------------------------------------------------

std::string OccupyingGroup(const std::string& headerItems) {
    return "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,"
           "\"OccupyColumn\":true," + headerItems + "},\"GroupFooter\":{\"Height\":0,"
           "\"Visible\":false}}";
}

TEST(GridOccupying, NamedColumnAndGridRightAreCovered) {
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"ShowColLine\":true,");
    spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A;(GridRight)\",\"SameAsColumn\":false,"
                                 "\"Control\":[" + Box("StaticBox", "\"Text\":\"HDR\"") + "]");
    run.Load(spec);
    run.Fill({{"k1", "b0"}, {"k1", "b1"}, {"k2", "b2"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    // One header text per instance over column A; the covered columns show no row values.
    EXPECT_EQ(s.Count("HDR"), 2);
    EXPECT_EQ(s.Count("k1"), 0);
    EXPECT_EQ(s.Count("b1"), 1);
    EXPECT_LT(s.LeftOf("HDR"), s.LeftOf("b0"));
    EXPECT_EQ(s.TopOf("HDR"), s.TopOf("b0"));
}

TEST(GridOccupying, MiddleAlignedTextIsDrawnOnceOverABreak) {
    GridRun run;
    GridSpec spec = Wide(2, 3, "");
    spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A\",\"VAlign\":\"Middle\"");
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({"key", "b" + std::to_string(i)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const auto all = AllTexts(run);
    // SameAsColumn: the column's value for the instance, once, merged over its 40 rows.
    EXPECT_EQ(std::count(all.begin(), all.end(), "key"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "b39"), 1);
    // The middle of the instance lies on the first page.
    const Sheet first = run.At(0);
    EXPECT_GT(first.TopOf("key"), first.TopOf("b10"));
    EXPECT_LT(first.TopOf("key"), first.TopOf("b26"));
}

TEST(GridOccupying, TopAndBottomAlignedTextOverABreak) {
    // Top: on the first part only, level with the first row; bottom: on the final part only,
    // level with the instance's last row.
    for (const std::string align : {"Top", "Bottom"}) {
        GridRun run;
        GridSpec spec = Wide(2, 3, "");
        spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A\",\"VAlign\":\"" + align + "\"");
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < 40; ++i) rows.push_back({"key", "b" + std::to_string(i)});
        run.Fill(rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2);
        const bool top = align == "Top";
        const Sheet shown = run.At(top ? 0 : 1), other = run.At(top ? 1 : 0);
        EXPECT_EQ(shown.Count("key"), 1) << align;
        EXPECT_EQ(other.Count("key"), 0) << align;
        EXPECT_EQ(shown.TopOf("key"), shown.TopOf(top ? "b0" : "b39")) << align;
    }
}

TEST(GridOccupying, IncludeFooterCarriesTheAreaThroughTheFooter) {
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"ShowColLine\":true,\"ShowRowLine\":true,");
    spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\",\"IncludeFooter\":true,"
                  "\"VAlign\":\"Middle\"},\"GroupFooter\":{\"Height\":1,\"Control\":[" +
                  std::string("{\"Type\":\"StaticBox\",\"Left\":3,\"Top\":0,\"Width\":3,"
                              "\"Height\":0.8,\"Text\":\"END\"}]}}");
    run.Load(spec);
    run.Fill({{"k1", "b0"}, {"k1", "b1"}, {"k2", "b2"}, {"k2", "b3"}, {"k2", "b4"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    // k1's area is its two rows and its footer: the text sits on the middle one.
    EXPECT_EQ(s.Count("k1"), 1);
    EXPECT_NEAR(s.TopOf("k1"), s.TopOf("b1"), P);
    EXPECT_EQ(s.TopOf("END") - s.TopOf("b1"), Len(1));
    // The footer starts right of the covered column (3 cm from the margin), whose line runs
    // down beside it.
    EXPECT_NEAR(s.LeftOf("END"), s.LeftOf("b0"), P);
    bool beside = false;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (x1 == x2 && std::abs(x1 - Len(4)) < 2 * P && y1 <= s.TopOf("END") &&
            y2 >= s.TopOf("END") + Len(1) - 2 * P)
            beside = true;
    }
    EXPECT_TRUE(beside);
}

TEST(GridOccupying, NestedHeadersCoverTheirOwnColumns) {
    // An outer group by a covering column A and an inner one by b covering column B: each
    // instance shows its value once, merged over its rows; column C shows every row.
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"ShowColLine\":true,");
    spec.groups = "{\"Name\":\"o\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\"},\"GroupFooter\":{"
                  "\"Height\":0,\"Visible\":false}},"
                  "{\"Name\":\"i\",\"ByFields\":\"b\",\"GroupHeader\":{\"Height\":1,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"B\"},\"GroupFooter\":{"
                  "\"Height\":0,\"Visible\":false}}";
    run.Load(spec);
    run.Fill({{"k1", "p"}, {"k1", "p"}, {"k1", "q"}, {"k2", "q"}, {"k2", "q"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    EXPECT_EQ(s.Count("k1"), 1);
    EXPECT_EQ(s.Count("k2"), 1);
    EXPECT_EQ(s.Count("p"), 1);
    EXPECT_EQ(s.Count("q"), 2);  // k1's q and k2's q
    for (const char* n : {"0", "1", "2", "3", "4"}) EXPECT_EQ(s.Count(n), 1) << n;
    EXPECT_EQ(s.TopOf("k1"), s.TopOf("0"));
    EXPECT_EQ(s.TopOf("p"), s.TopOf("0"));
    EXPECT_EQ(s.TopOf("k2"), s.TopOf("3"));
}

TEST(GridOccupying, AnInnerInstanceKeptTogetherInsideAnOuterOneStaysInPlace) {
    // Both groups keep their instances together. The inner q (4 rows) does not fit below the
    // outer instance's p rows, but the outer instance has placed itself already: q starts on
    // the first page and runs over the break.
    const int32_t rows = ContentHeight() / Len(1);
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},");
    const std::string group = "\"GroupHeader\":{\"Height\":1,\"OccupyColumn\":true,"
                              "\"GroupKeepTogether\":\"All\",\"OccupiedColumns\":\"";
    const std::string noFooter = "\"},\"GroupFooter\":{\"Height\":0,\"Visible\":false}}";
    spec.groups = "{\"Name\":\"o\",\"ByFields\":\"a\"," + group + "A" + noFooter +
                  ",{\"Name\":\"i\",\"ByFields\":\"b\"," + group + "B" + noFooter;
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> data;
    for (int32_t i = 0; i < rows + 2; ++i) data.push_back({"k1", i < rows - 2 ? "p" : "q"});
    run.Fill(data);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    // Column C shows the row numbers: the second page starts with q's third row.
    const auto texts = run.At(1).Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::to_string(rows)), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), std::to_string(rows - 1)), texts.end());
    EXPECT_EQ(run.At(0).Count("q"), 1);
}

TEST(GridOccupying, OneRowInstanceTakesTheHeadersHeight) {
    GridRun run;
    GridSpec spec = Wide(2, 3, "");
    spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":3,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\"},\"GroupFooter\":{"
                  "\"Height\":0,\"Visible\":false}}";
    run.Load(spec);
    run.Fill({{"one", "b0"}, {"two", "b1"}, {"two", "b2"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    EXPECT_EQ(s.TopOf("b1") - s.TopOf("b0"), Len(3));
    EXPECT_EQ(s.TopOf("one"), s.TopOf("b0"));
    EXPECT_EQ(s.Count("two"), 1);
}

TEST(GridOccupying, AnAreaEndingInItsFooterTakesTheHeadersHeightThere) {
    // With IncludeFooter the footer is the instance's last row: it grows so that the area is
    // as tall as its header.
    GridRun run;
    GridSpec spec = Wide(2, 3, "");
    spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":3,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\",\"IncludeFooter\":true,"
                  "\"VAlign\":\"Top\"},\"GroupFooter\":{\"Height\":0.5,\"Control\":["
                  "{\"Type\":\"StaticBox\",\"Left\":3,\"Top\":0,\"Width\":3,"
                  "\"Height\":0.4,\"Text\":\"END\"}]}}";
    run.Load(spec);
    run.Fill({{"one", "b0"}, {"two", "b1"}, {"two", "b2"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    const auto ends = s.Places().at("END");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].second - s.TopOf("b0"), Len(1));
    EXPECT_EQ(s.TopOf("b1") - s.TopOf("b0"), Len(3));
    // The second instance's rows and footer make 2.5 cm: the footer takes the 0.5 cm left.
    EXPECT_EQ(ends[1].second - s.TopOf("b1"), 2 * Len(1));
    EXPECT_EQ(s.Count("two"), 1);
}

TEST(GridOccupying, SameAsColumnGrowsTheAreaToTheColumnsValue) {
    // Column A shows the first instance's long value merged over its two rows: the area takes
    // the height the wrapped value needs (more than the two rows), so k2 starts below it.
    GridRun run;
    GridSpec spec = Wide(2, 3, "");
    spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A\",\"VAlign\":\"Top\"");
    run.Load(spec);
    CVXColumnContentCell* cell = run.report->GetDetailGrid()->ColumnByName(u"A")->GetContentCell();
    cell->SetCanGrow(true);
    cell->SetWordWrapProp(true);
    const std::string longText = "many words that wrap over several lines of the narrow column, "
                                 "so many that two rows of it do not hold them all, not even "
                                 "when the column is three centimetres wide";
    run.Fill({{longText, "b0"}, {longText, "b1"}, {"k2", "b2"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    EXPECT_EQ(s.TopOf("b1") - s.TopOf("b0"), Len(1));
    // The value is drawn once, level with the first row.
    EXPECT_EQ(s.Count(longText), 1);
    EXPECT_EQ(s.TopOf(longText), s.TopOf("b0"));
    EXPECT_EQ(s.TopOf("k2"), s.TopOf("b2"));
    EXPECT_GT(s.TopOf("b2") - s.TopOf("b0"), Len(3));
}

TEST(GridOccupying, InstancePageBreaks) {
    // Instances k1 (rows - 3 rows), k2 (5 rows) and k3 (1 row), where `rows` fill a page.
    const int32_t rows = ContentHeight() / Len(1);
    struct Case {
        const char* header;
        std::vector<std::string> firstOnPage;  // the first row text of each page
    } cases[] = {
        {"", {"b0", "b" + std::to_string(rows)}},
        {"\"NewPage\":\"Before\",", {"b0", "b" + std::to_string(rows - 3),
                                       "b" + std::to_string(rows + 2)}},
        {"\"NewPage\":\"After\",", {"b0", "b" + std::to_string(rows - 3),
                                      "b" + std::to_string(rows + 2)}},
        {"\"GroupKeepTogether\":\"All\",", {"b0", "b" + std::to_string(rows - 3)}},
    };
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec = Wide(2, 3, "\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},");
        spec.groups = OccupyingGroup(std::string("\"OccupiedColumns\":\"A\",") + c.header +
                                     "\"VAlign\":\"Top\"");
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> data;
        for (int32_t i = 0; i < rows + 3; ++i)
            data.push_back({i < rows - 3 ? "k1" : i < rows + 2 ? "k2" : "k3",
                            "b" + std::to_string(i)});
        run.Fill(data);
        ASSERT_TRUE(run.Generate()) << c.header << run.messages;
        ASSERT_EQ(run.Pages(), static_cast<int32_t>(c.firstOnPage.size())) << c.header;
        for (int32_t p = 0; p < run.Pages(); ++p) {
            const Sheet s = run.At(p);
            std::string first;
            for (const std::string& t : s.Texts())
                if (t[0] == 'b') {
                    first = t;
                    break;
                }
            EXPECT_EQ(first, c.firstOnPage[static_cast<size_t>(p)]) << c.header << " page " << p;
            // A page the break starts shows the instance's key level with its first row.
            if (!*c.header) continue;
            const std::string key = s.Count("k1") ? "k1" : s.Count("k2") ? "k2" : "k3";
            EXPECT_EQ(s.TopOf(key), s.TopOf(first)) << c.header << " page " << p;
        }
    }
}

// The heights of the rows a sheet's row lines close, top down (the gaps between the distinct
// heights of its horizontal lines).
std::vector<int32_t> RowLineGaps(const Sheet& s) {
    std::vector<int32_t> ys;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (y1 == y2) ys.push_back(y1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<int32_t> gaps;
    for (size_t i = 1; i < ys.size(); ++i) gaps.push_back(ys[i] - ys[i - 1]);
    return gaps;
}

// Rows (1 cm unless given) with row lines under an occupying header over column A (1.5 cm
// unless given), k1's `before` rows, then k2's. By default k1 leaves 1.7 cm of the first page:
// k2's header fits there, its first two rows do not.
GridRun RunNearThePageEnd(const std::string& headerItems, int32_t k2Rows,
                          const std::string& header = "1.5", const std::string& row = "1",
                          int32_t before = ContentHeight() / Len(1) - 1) {
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"ShowRowLine\":true,\"ShowColLine\":false,"
                               "\"Border\":{\"Styles\":\"[]\"},");
    spec.content = "\"Height\":" + row;
    spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":" + header +
                  ",\"OccupyColumn\":true,\"OccupiedColumns\":\"A\",\"SameAsColumn\":false," +
                  headerItems + "\"Control\":[" + Box("StaticBox", "\"Text\":\"HDR\"") +
                  "]},\"GroupFooter\":{\"Height\":0,\"Visible\":false}}";
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> data;
    for (int32_t i = 0; i < before + k2Rows; ++i)
        data.push_back({i < before ? "k1" : "k2", "b" + std::to_string(i)});
    run.Fill(data);
    EXPECT_TRUE(run.Generate()) << run.messages;
    return run;
}

TEST(GridOccupying, FirstRowThatLeavesNoRoomForTheNextIsStretchedToTheHeader) {
    // k2's first row takes the header's 1.5 cm, so the header shows in full above the break;
    // its second row starts the next page.
    const int32_t before = ContentHeight() / Len(1) - 1;
    GridRun run = RunNearThePageEnd("\"VAlign\":\"Top\",", 3);
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    const std::vector<int32_t> gaps = RowLineGaps(first);
    ASSERT_GE(gaps.size(), 2u);
    EXPECT_EQ(gaps.back(), Len(1.5));
    EXPECT_EQ(gaps[gaps.size() - 2], Len(1));
    EXPECT_EQ(first.Count(std::to_string(before)), 1);
    EXPECT_EQ(first.Count("HDR"), 2);
    // Top aligned: the text on the first part only; the rows go on below it.
    EXPECT_EQ(second.Count("HDR"), 0);
    EXPECT_EQ(second.TopOf(std::to_string(before + 1)), first.TopOf("0"));
}

TEST(GridOccupying, LastRowAfterABreakIsStretchedUnlessTopAlignedAndNotRepeated) {
    // k2's two rows: the first is stretched on the first page, the last comes alone to the
    // second, where it takes the header's height again when the text sits at the bottom or the
    // header repeats on every page.
    const int32_t before = ContentHeight() / Len(1) - 1;
    struct Case {
        const char* header;
        double lastRow;  // cm
    } cases[] = {
        {"\"VAlign\":\"Top\",", 1},
        {"\"VAlign\":\"Bottom\",", 1.5},
        {"\"VAlign\":\"Top\",\"RepeatOnPage\":true,", 1.5},
    };
    for (const Case& c : cases) {
        GridRun run = RunNearThePageEnd(c.header, 2);
        ASSERT_EQ(run.Pages(), 2) << c.header;
        const Sheet second = run.At(1);
        EXPECT_EQ(second.Count(std::to_string(before + 1)), 1) << c.header;
        // The row starts at the page top (the 1 cm margin); its line lies at its bottom.
        int32_t lowest = 0;
        for (const std::string& line : second.Lines("Line ")) {
            int32_t x1, y1, x2, y2;
            std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
            if (y1 == y2) lowest = std::max(lowest, y1);
        }
        EXPECT_NEAR(lowest - Len(1), Len(c.lastRow), P) << c.header;
        EXPECT_EQ(RowLineGaps(run.At(0)).back(), Len(1.5)) << c.header;
    }
}

TEST(GridOccupying, AStretchedLastRowSplitOverABreakTakesWhatTheAreaStillNeeds) {
    // k2's one row is stretched to its header's height and split over the page end. On the
    // second page a header repeated on page takes its whole height again (at most the page: a
    // header taller than a page fills the next one and ends there); one that is not takes what
    // the first page did not show. Rows per page without AdjustRowHeight let the 5 cm header
    // start 1.7 cm above the page end.
    const std::string counted = "1,\"RowsPerPage\":100,\"AdjustRowHeight\":false";
    const int32_t fullPage = ContentHeight();
    struct Case {
        const char* header;
        const char* height;
        std::string row;
        int32_t before;
        int32_t secondPart;  // how low the row ends on the second page
    } cases[] = {
        {"\"RepeatOnPage\":true,", "5", counted, ContentHeight() / Len(1) - 1, Len(5)},
        {"\"VAlign\":\"Bottom\",", "5", counted, ContentHeight() / Len(1) - 1,
         Len(5) - (fullPage - (ContentHeight() / Len(1) - 1) * Len(1))},
        {"\"RepeatOnPage\":true,", "35", "1", 0, fullPage},
    };
    for (const Case& c : cases) {
        GridRun run = RunNearThePageEnd(c.header, 1, c.height, c.row, c.before);
        ASSERT_EQ(run.Pages(), 2) << c.header << c.height;
        const Sheet second = run.At(1);
        int32_t lowest = 0;
        for (const std::string& line : second.Lines("Line ")) {
            int32_t x1, y1, x2, y2;
            std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
            if (y1 == y2) lowest = std::max(lowest, y1);
        }
        EXPECT_NEAR(lowest - Len(1), c.secondPart, P) << c.header << c.height;
        // Repeated, or bottom aligned: the text shows on the second part.
        EXPECT_EQ(second.Count("HDR"), 1) << c.header << c.height;
    }
}

TEST(GridOccupying, AHeaderRepeatedOnPageChecksEveryRow) {
    // Rows of 0.8 cm under a 5 cm header; k1 leaves 5.3 cm. Repeated on page, every row is
    // checked: the sixth, which leaves no room for the next, takes the 1 cm the header still
    // needs. Otherwise only the first row is checked and the page ends 0.2 cm short of it.
    const int32_t before = 28;
    for (const bool repeated : {false, true}) {
        GridRun run = RunNearThePageEnd(repeated ? "\"RepeatOnPage\":true," : "", 10, "5", "0.8",
                                        before);
        ASSERT_EQ(run.Pages(), 2) << repeated;
        const Sheet first = run.At(0);
        EXPECT_EQ(first.Count(std::to_string(before + 5)), 1) << repeated;
        EXPECT_EQ(first.Count(std::to_string(before + 6)), 0) << repeated;
        EXPECT_NEAR(RowLineGaps(first).back(), Len(repeated ? 1 : 0.8), P) << repeated;
    }
}

TEST(GridOccupying, AnInstanceOutOfRoomGoesToTheNextPageColumn) {
    // Two page columns; k1 leaves 0.7 cm of the first. A 0.2 cm header fits there but k2's one
    // row does not; showing its column's value the header is a row high and does not fit
    // either. Both times k2 starts the second column of the same page.
    const int32_t rows = ContentHeight() / Len(1);
    for (const bool sameAsColumn : {false, true}) {
        GridRun run;
        GridSpec spec = Wide(3, 2.5, "\"PageColumnCount\":2,");
        spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":0.2,"
                      "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\",\"SameAsColumn\":" +
                      std::string(sameAsColumn ? "true" : "false") +
                      "},\"GroupFooter\":{\"Height\":0,\"Visible\":false}}";
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> data;
        for (int32_t i = 0; i <= rows; ++i) data.push_back({i < rows ? "k1" : "k2", "p"});
        run.Fill(data);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 1) << sameAsColumn;
        const Sheet s = run.At(0);
        const std::string k2Row = std::to_string(rows);
        EXPECT_EQ(s.TopOf(k2Row), s.TopOf("0")) << sameAsColumn;
        EXPECT_GT(s.LeftOf(k2Row), s.LeftOf("0")) << sameAsColumn;
    }
}

TEST(GridOccupying, RowAfterTheLastNestedInstanceCountsWhatTheOuterAreaStillNeeds) {
    // The outer header (2.5 cm, through its footer) over A, the inner one over B, footers of
    // 0.5 cm. k2 starts 2.7 cm above the page end with one row: the inner footer after it
    // counts the 1.5 cm the outer area still needs, which with the outer footer does not fit,
    // so it takes that height and the outer footer moves to the next page.
    const int32_t rows = ContentHeight() / Len(1);
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},");
    const auto footer = [](const std::string& text) {
        return "\"GroupFooter\":{\"Height\":0.5,\"Control\":[{\"Type\":\"StaticBox\","
               "\"Left\":6,\"Top\":0,\"Width\":3,\"Height\":0.4,\"Text\":\"" + text + "\"}]}";
    };
    spec.groups = "{\"Name\":\"o\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":2.5,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\",\"IncludeFooter\":true,"
                  "\"VAlign\":\"Top\"}," + footer("END") + "},"
                  "{\"Name\":\"i\",\"ByFields\":\"b\",\"GroupHeader\":{\"Height\":1,"
                  "\"OccupyColumn\":true,\"OccupiedColumns\":\"B\"}," + footer("IF") + "}";
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> data;
    for (int32_t i = 0; i < rows - 3; ++i) data.push_back({"k1", "p"});
    data.push_back({"k2", "q"});
    run.Fill(data);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    const std::string k2Row = std::to_string(rows - 3);
    EXPECT_EQ(first.Count("k2"), 1);
    EXPECT_EQ(first.Count("IF"), 2);
    EXPECT_EQ(first.Count("END"), 1);
    EXPECT_EQ(second.Count("END"), 1);
    EXPECT_EQ(second.Count("IF"), 0);
    EXPECT_EQ(first.Places().at("IF").back().second - first.TopOf(k2Row), Len(1));
}

// Column A's value in a field box that may continue over pages, shown merged by an occupying
// header over A.
GridSpec SpanningValueUnderAHeader(const std::string& headerItems) {
    GridSpec spec = Wide(2, 3, "");
    spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A\",\"VAlign\":\"Top\"," + headerItems);
    spec.cells["A"] = "{\"Column\":\"A\",\"FreeCell\":true,\"Control\":[{\"Type\":"
                      "\"FieldBox\",\"Left\":0,\"Top\":0,\"Width\":3,\"Height\":0.8,"
                      "\"DataField\":\"a\",\"CanGrow\":true,\"WordWrap\":true,"
                      "\"SpanpageOptimize\":\"Always\"}]}";
    return spec;
}

TEST(GridOccupying, SameAsColumnShowsEachInstancesOwnValue) {
    // Each instance's area ends at a different row; the text the box keeps for one instance
    // never shows for the next.
    GridRun run;
    run.Load(SpanningValueUnderAHeader(""));
    run.Fill({{"first", "b0"}, {"first", "b1"}, {"second", "b2"}, {"second", "b3"},
              {"third", "b4"}, {"third", "b5"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    const std::pair<const char*, const char*> shown[] = {
        {"first", "b0"}, {"second", "b2"}, {"third", "b4"}};
    for (const auto& [value, row] : shown) {
        EXPECT_EQ(s.Count(value), 1) << value;
        EXPECT_EQ(s.TopOf(value), s.TopOf(row)) << value;
    }
}

TEST(GridOccupying, SameAsColumnRepeatedOnPageShowsTheValueOnEveryPage) {
    // A header repeated on every page shows the instance's value at the top of each page's
    // part, whole (not as the continuation of a text that spans pages).
    const int32_t rows = ContentHeight() / Len(1);
    for (const bool repeated : {false, true}) {
        GridRun run;
        run.Load(SpanningValueUnderAHeader(repeated ? "\"RepeatOnPage\":true," : ""));
        std::vector<std::pair<std::string, std::string>> data;
        for (int32_t i = 0; i < rows + 5; ++i) data.push_back({"key", "b" + std::to_string(i)});
        run.Fill(data);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2);
        const Sheet first = run.At(0), second = run.At(1);
        EXPECT_EQ(first.Count("key"), 1) << repeated;
        EXPECT_EQ(first.TopOf("key"), first.TopOf("b0")) << repeated;
        EXPECT_EQ(second.Count("key"), repeated ? 1 : 0) << repeated;
        if (repeated) {
            EXPECT_EQ(second.TopOf("key"), second.TopOf("b" + std::to_string(rows)));
        }
    }
}

// A header over column A whose one control is a static text "HDR", docked to fill the header's
// cell or placed at its own 0.25 cm height.
std::string HeaderText(bool fills) {
    return std::string("\"Control\":[{\"Type\":\"StaticBox\",\"Left\":0,\"Top\":0,\"Width\":3,") +
           "\"Height\":0.25,\"Text\":\"HDR\",\"TextAlign\":\"MiddleLeft\"" +
           (fills ? ",\"Dock\":\"Fill\"" : "") + "}]";
}

TEST(GridOccupying, AHeaderWhoseControlSpansItsCellSpansTheArea) {
    // Top aligned, a 1 cm header over a three-row instance: a control that fills the header's
    // cell takes the whole area (and aligns its text there); a placed one keeps its height.
    for (const bool fills : {true, false}) {
        GridRun run;
        GridSpec spec = Wide(2, 3, "");
        spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A\",\"VAlign\":\"Top\","
                                     "\"SameAsColumn\":false," + HeaderText(fills));
        run.Load(spec);
        run.Fill({{"k1", "b0"}, {"k1", "b1"}, {"k1", "b2"}, {"k2", "b3"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        const Sheet s = run.At(0);
        const auto places = s.Places().at("HDR");
        ASSERT_EQ(places.size(), 2u) << fills;
        EXPECT_EQ(places[0].second, s.TopOf("b0")) << fills;
        // Text rectangles keep the same padding in the header's cell and in the rows'.
        if (fills) {
            EXPECT_EQ(s.Coord("HDR", 3), s.Coord("b2", 3));
        } else {
            EXPECT_LT(s.Coord("HDR", 3), s.Coord("b0", 3));
        }
        EXPECT_EQ(places[1].second, s.TopOf("b3")) << fills;
    }
}

TEST(GridOccupying, AMiddleAlignedSpanningHeaderShowsAtTheInstancesMiddle) {
    // k2's 20 rows start 7 rows above the page end: the middle of its area lies on the second
    // page, where the header's text, as tall as the whole area, is drawn in place (its top
    // above the page), its middle level with the top of k2's eleventh row.
    const int32_t before = ContentHeight() / Len(1) - 7;
    GridRun run;
    GridSpec spec = Wide(3, 3, "");
    spec.groups = OccupyingGroup("\"OccupiedColumns\":\"A\",\"VAlign\":\"Middle\","
                                 "\"SameAsColumn\":false," + HeaderText(true));
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> data;
    for (int32_t i = 0; i < before + 20; ++i) data.push_back({i < before ? "k1" : "k2", "p"});
    run.Fill(data);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    EXPECT_EQ(first.Count("HDR"), 1);  // k1's
    ASSERT_EQ(second.Count("HDR"), 1);
    const int32_t middle = (second.TopOf("HDR") + second.Coord("HDR", 3)) / 2;
    EXPECT_NEAR(middle, second.TopOf(std::to_string(before + 10)), P);
    EXPECT_LT(second.TopOf("HDR"), Len(1));
}

TEST(GridOccupying, ARepeatedHeaderSpanningItsCellShowsOnAPartLowerThanALine) {
    // Rows and header 0.3 cm high, lower than a line of the 10 pt font; the instance's last row
    // comes alone to the second page. Repeated on page, a header filling its cell shows there;
    // one placed at its own height does not.
    const int32_t rows = ContentHeight() / Len(0.3);
    for (const bool fills : {true, false}) {
        GridRun run;
        GridSpec spec = Wide(3, 3, "");
        spec.content = "\"Height\":0.3";
        spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":0.3,"
                      "\"OccupyColumn\":true,\"OccupiedColumns\":\"A\",\"SameAsColumn\":false,"
                      "\"RepeatOnPage\":true," + HeaderText(fills) +
                      "},\"GroupFooter\":{\"Height\":0,\"Visible\":false}}";
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> data(rows + 1, {"k", "p"});
        run.Fill(data);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2) << fills;
        const Sheet second = run.At(1);
        ASSERT_EQ(second.Count(std::to_string(rows)), 1) << fills;
        EXPECT_EQ(run.At(0).Count("HDR"), 1) << fills;
        EXPECT_EQ(second.Count("HDR"), fills ? 1 : 0) << fills;
        if (fills) {
            EXPECT_EQ(second.TopOf("HDR"), second.TopOf(std::to_string(rows)));
        }
    }
}

// ---- Titles and rows ----------------------------------------------------------------------------

TEST(GridTitles, GroupTitleCellLevels) {
    GridRun run;
    GridSpec spec;
    spec.columns = {"A", "B", "C"};
    spec.title = "\"Height\":2";
    spec.titleCells =
        "{\"GroupTitle\":true,\"Name\":\"G\",\"Text\":\"Grp\",\"ColumnTitleCell\":["
        "{\"GroupTitle\":false,\"Column\":\"A\",\"Text\":\"TA\"},"
        "{\"GroupTitle\":false,\"Column\":\"B\",\"Text\":\"TB\"}]},"
        "{\"GroupTitle\":false,\"Column\":\"C\",\"Text\":\"TC\"}";
    spec.fields += ",{\"Name\":\"c\"}";
    run.Load(spec);
    run.Fill({{"x", "1"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    // Two levels: the group cell takes the upper half, its columns the lower one; C spans both.
    ASSERT_GE(s.TopOf("Grp"), 0);
    EXPECT_EQ(s.TopOf("TA") - s.TopOf("Grp"), Len(2) / 2);
    EXPECT_EQ(s.TopOf("TC"), s.TopOf("Grp"));
    EXPECT_LT(s.LeftOf("Grp"), s.LeftOf("TB"));

    // With both sub-titles hidden the group cell disappears.
    GridRun hidden;
    spec.titleCells =
        "{\"GroupTitle\":true,\"Name\":\"G\",\"Text\":\"Grp\",\"ColumnTitleCell\":["
        "{\"GroupTitle\":false,\"Column\":\"A\",\"Text\":\"TA\"},"
        "{\"GroupTitle\":false,\"Column\":\"B\",\"Text\":\"TB\"}]},"
        "{\"GroupTitle\":false,\"Column\":\"C\",\"Text\":\"TC\"}";
    hidden.Load(spec);
    hidden.report->GetDetailGrid()->ColumnByName(u"A")->Visible = false;
    hidden.report->GetDetailGrid()->ColumnByName(u"B")->Visible = false;
    hidden.Fill({{"x", "1"}});
    ASSERT_TRUE(hidden.Generate()) << hidden.messages;
    EXPECT_EQ(hidden.At(0).Count("Grp"), 0);
    EXPECT_EQ(hidden.At(0).Count("TC"), 1);
}

TEST(GridTitles, GrowingTitleCellGrowsEveryLevel) {
    // The same long title text in column A: a one-level title grows by the text's need g; a
    // two-level one (group cell over A and B) grows by 2 g, so that A's half holds it too.
    const std::string text = "a long title that wraps over several lines";
    const auto titleHeight = [&](bool twoLevels) {
        GridRun run;
        GridSpec spec;
        spec.title = twoLevels ? "\"Height\":2" : "\"Height\":1";
        const std::string a = "{\"GroupTitle\":false,\"Column\":\"A\",\"Text\":\"" + text + "\"}";
        const std::string b = "{\"GroupTitle\":false,\"Column\":\"B\",\"Text\":\"TB\"}";
        spec.titleCells = twoLevels ? "{\"GroupTitle\":true,\"Name\":\"G\",\"Text\":\"Grp\","
                                      "\"ColumnTitleCell\":[" + a + "," + b + "]}"
                                    : a + "," + b;
        run.Load(spec);
        CVXColumnTitleCell* cell = run.report->GetDetailGrid()->ColumnByName(u"A")->GetTitleCell();
        cell->SetCanGrow(true);
        cell->SetWordWrapProp(true);
        run.Fill({{"x", "1"}});
        EXPECT_TRUE(run.Generate()) << run.messages;
        const Sheet s = run.At(0);
        const int32_t top = twoLevels ? s.TopOf("Grp") : s.TopOf("TB");
        const int32_t rows = s.TopOf("x");
        if (twoLevels) {
            // The group cell keeps the upper half; A's cell fills the lower one.
            EXPECT_NEAR(s.Coord(text, 1) - top, (rows - top) / 2, 2);
            EXPECT_NEAR(s.Coord(text, 3) + 2 * P, rows, 2);  // texts sit a pixel inside
        }
        return rows - top;
    };
    const int32_t one = titleHeight(false), two = titleHeight(true);
    EXPECT_GT(one, Len(1));
    EXPECT_NEAR(two, 2 * one, 4);
}

TEST(GridRows, RowsShrinkOnlyWhenEveryCellCan) {
    struct Case {
        bool a, b;
        bool shrinks;
    } cases[] = {{true, true, true}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + std::to_string(c.b));
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.content = "\"Height\":2";
        run.Load(spec);
        CVXDetailGrid* grid = run.report->GetDetailGrid();
        grid->ColumnByName(u"A")->GetContentCell()->SetCanShrink(c.a);
        grid->ColumnByName(u"B")->GetContentCell()->SetCanShrink(c.b);
        run.FillNumbered(40);
        ASSERT_TRUE(run.Generate()) << run.messages;
        const Sheet s = run.At(0);
        const int32_t step = s.TopOf("r1") - s.TopOf("r0");
        if (c.shrinks) {
            // One line of text: all 40 rows on one page.
            EXPECT_LT(step, Len(1));
            EXPECT_GT(step, 0);
            EXPECT_EQ(run.Pages(), 1);
        } else {
            EXPECT_EQ(step, Len(2));
            EXPECT_EQ(run.Pages(), 4);  // 13 rows of 2 cm a page
        }
    }
}

TEST(GridRows, FitTextWidensColumnsToTheirLongestText) {
    // Column B's values do not wrap; with PrintAdaptFitText the column takes the width of the
    // longest one and C moves right with it. Values that fit leave the widths alone.
    const std::string longValue = "a rather long value that needs far more than three cm";
    for (const bool fit : {false, true})
        for (const bool longText : {false, true}) {
            SCOPED_TRACE(std::string(fit ? "fit" : "plain") + (longText ? " long" : " short"));
            GridRun run;
            run.Load(Wide(3, 3, fit ? "\"PrintAdaptFitText\":true," : ""));
            run.report->GetDetailGrid()->ColumnByName(u"B")->GetContentCell()->SetWordWrapProp(
                false);
            run.Fill({{"a0", "short"}, {"a1", longText ? longValue : "b1"}});
            ASSERT_TRUE(run.Generate()) << run.messages;
            const Sheet s = run.At(0);
            // Texts sit at the same inset in every cell: their lefts step by the column widths.
            EXPECT_EQ(s.LeftOf("short") - s.LeftOf("a0"), Len(3));
            const int32_t widthOfB = s.LeftOf("1") - s.LeftOf("short");
            if (fit && longText) {
                EXPECT_GT(widthOfB, Len(5));
                // The long value is laid out on one line in the widened cell.
                EXPECT_EQ(s.Coord(longValue, 2) - s.Coord(longValue, 0),
                          s.Coord("short", 2) - s.Coord("short", 0));
            } else {
                EXPECT_EQ(widthOfB, Len(3));
            }
        }
    // A group header box aligned to both sides of B alone counts for B at its header rows.
    GridRun run;
    GridSpec spec = Wide(3, 3, "\"PrintAdaptFitText\":true,");
    spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,"
                  "\"Control\":[" +
                  Box("StaticBox", "\"Text\":\"" + longValue +
                                       "\",\"WordWrap\":false,\"AlignColumn\":\"B\","
                                       "\"AlignColumnSide\":\"Both\"") +
                  "]},\"GroupFooter\":{\"Height\":0,\"Visible\":false}}";
    run.Load(spec);
    run.Fill({{"a0", "short"}, {"a0", "b1"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    EXPECT_GT(s.LeftOf("1") - s.LeftOf("short"), Len(5));
}

// RowsPerPage breaks the page after that many rows. With AdjustRowHeight the rows of a page
// share its height (row k starts at floor(H k / n)); without it they keep their own height.
TEST(GridRows, RowsPerPageBreaksAfterThatManyRows) {
    const struct {
        int perPage, rows;
        bool adjust;
    } cases[] = {{4, 10, true}, {3, 7, false}};
    const int32_t h = ContentHeight();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.perPage) + " per page, adjusting " + (c.adjust ? "on" : "off"));
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.content = "\"Height\":1,\"RowsPerPage\":" + std::to_string(c.perPage) +
                       ",\"AdjustRowHeight\":" + (c.adjust ? "true" : "false");
        run.Load(spec);
        run.FillNumbered(c.rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), (c.rows + c.perPage - 1) / c.perPage);
        for (int i = 0; i < c.rows; ++i) {
            const std::string row = "r" + std::to_string(i);
            for (int32_t p = 0; p < run.Pages(); ++p)
                EXPECT_EQ(run.At(p).Count(row), p == i / c.perPage ? 1 : 0) << row << " on " << p;
        }
        const Sheet s = run.At(0);
        for (int k = 0; k < c.perPage; ++k)
            EXPECT_NEAR(s.TopOf("r" + std::to_string(k)) - s.TopOf("r0"),
                        c.adjust ? static_cast<int64_t>(h) * k / c.perPage : int64_t{k} * Len(1), 2)
                << k;
    }
}

TEST(GridRows, BlankRowsFillThePageAboveTheClosingFooter) {
    for (int32_t style : {3, 1}) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.grid = "\"AppendBlankRow\":true,\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},";
        spec.groups = CountingGroup("\"Visible\":false,\"Height\":0,");
        run.Load(spec);
        run.Fill({{"x", "p"}, {"x", "q"}, {"x", "r"}});
        ASSERT_TRUE(run.Generate(style)) << run.messages;
        ASSERT_EQ(run.Pages(), 1);
        const Sheet s = run.At(0);
        // One row line per cell of a row, blank or not (two columns), one under the footer.
        size_t rowLines = 0;
        for (const std::string& line : s.Lines("Line ")) {
            int32_t x1, y1, x2, y2;
            std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
            if (y1 == y2) ++rowLines;
        }
        const size_t rows = style == 3 ? (ContentHeight() - Len(1)) / Len(1) : ContentHeight() / Len(1);
        EXPECT_EQ(rowLines, 2 * rows + (style == 3 ? 1 : 0)) << style;
        // Style 1 prints the form alone: no data, no footer; style 3 the rows and the footer.
        EXPECT_EQ(s.Count("q"), style == 3 ? 1 : 0);
        // The footer closes the page, less than a row above its bottom.
        if (style == 3) {
            EXPECT_GT(s.TopOf("3"), Len(29.7) - Len(1) - 2 * Len(1));
            EXPECT_LE(s.TopOf("3"), Len(29.7) - Len(1) - Len(1));
        }
    }
}

// Row lines (horizontal lines) drawn on a sheet.
size_t RowLineCount(const Sheet& s) {
    size_t n = 0;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (y1 == y2) ++n;
    }
    return n;
}

TEST(GridRows, BlankRowsFillEveryPageAGroupBreakEnds) {
    // Each instance ends its page (footer NewPage After, or the next header NewPage Before):
    // blank rows run down to the footer, which closes the page; AppendBlankRowAtLast puts them
    // below the footer instead.
    struct Case {
        const char* header;
        const char* footer;
        const char* grid;
        bool footerAtBottom;
    } cases[] = {
        {"", "\"NewPage\":\"After\",", "", true},
        {"\"NewPage\":\"Before\",", "", "", true},
        {"", "\"NewPage\":\"After\",", "\"AppendBlankRowAtLast\":true,", false},
    };
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.grid = std::string("\"AppendBlankRow\":true,\"ShowColLine\":false,") + c.grid +
                    "\"Border\":{\"Styles\":\"[]\"},";
        spec.groups = CountingGroup(std::string("\"Visible\":false,\"Height\":0,") + c.header,
                                    c.footer);
        run.Load(spec);
        run.Fill({{"x", "p"}, {"x", "q"}, {"x", "r"}, {"y", "s"}, {"y", "t"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2) << c.footer << c.header;
        // Every page is full: two row lines (one per column) per row and one under the footer.
        const size_t rows = (ContentHeight() - Len(1)) / Len(1);
        const char* counts[] = {"3", "2"};
        for (int32_t p = 0; p < 2; ++p) {
            const Sheet s = run.At(p);
            EXPECT_EQ(RowLineCount(s), 2 * rows + 1) << c.footer << c.header << " page " << p;
            const int32_t top = s.TopOf(counts[p]);
            if (c.footerAtBottom) {
                EXPECT_GT(top, Len(29.7) - Len(1) - 2 * Len(1)) << c.footer << c.header << p;
            } else {
                // The footer follows the instance's rows; the blank rows come below it.
                EXPECT_LT(top, Len(1) + Len(4)) << c.grid << p;
            }
        }
        EXPECT_EQ(run.At(0).Count("s"), 0);
    }
}

TEST(GridRows, BlankRowsLeaveRoomForTheLastFootersOfAPageGroupedGrid) {
    // A page group whose footer prints at the bottom and a group inside it: the blank rows of
    // the last page stop above the group's footer and the page group's footer.
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.grid = "\"AppendBlankRow\":true,\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},";
    spec.groups = "{\"Name\":\"p\",\"PageGroup\":true,\"GroupHeader\":{\"Height\":0},"
                  "\"GroupFooter\":{\"Height\":1,\"PrintAtBottom\":true,\"Control\":[" +
                  Box("StaticBox", "\"Text\":\"bottom\"") + "]}}," +
                  CountingGroup("\"Visible\":false,\"Height\":0,");
    run.Load(spec);
    run.Fill({{"x", "p"}, {"x", "q"}, {"x", "r"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    EXPECT_EQ(s.Count("3"), 2);  // the count and the sum (0 + 1 + 2)
    EXPECT_EQ(s.Count("bottom"), 1);
    EXPECT_LT(s.TopOf("3"), s.TopOf("bottom"));
    EXPECT_GT(s.TopOf("3"), Len(29.7) - Len(1) - 3 * Len(1));
}

TEST(GridArithmetic, BlankColumnWidth) {
    struct Case {
        int32_t templateWidth;
        std::vector<int32_t> widths;
        int32_t expected;
        const char* why;
    } cases[] = {
        {700, {40, 3}, 700, "the template's width"},
        {0, {10, 40, 3}, 40, "the rightmost column wider than 5"},
        {-1, {40, 3, 5}, 40, "5 is not wider than 5"},
        {0, {4, 3}, 4, "none wider than 5: the first column's"},
        {0, {0, 3}, 20, "the first column has no width"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlankColumnWidth(c.templateWidth, c.widths), c.expected) << c.why;
}

TEST(GridRows, BlankColumnsFillTheRoomRightOfTheColumns) {
    // Two columns of 3 cm leave 13 cm of the 19 cm line: 4 cm blank columns fit three times,
    // blank columns as wide as the last column (width 0) four times.
    for (const auto& [width, count, w] : {std::tuple{"4", 3, 4.0}, std::tuple{"0", 4, 3.0}}) {
        GridRun run;
        GridSpec spec;
        spec.grid = std::string("\"ShowColLine\":true,\"ShowRowLine\":false,\"Border\":{\"Styles\":\"[]\"},"
                                "\"AppendBlankCol\":true,\"AppendBlankColWidth\":") + width + ",";
        run.Load(spec);
        run.Fill({{"a0", "b0"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 1);
        const Sheet s = run.At(0);
        EXPECT_EQ(s.LeftOf("TB") - s.LeftOf("TA"), Len(3));
        EXPECT_EQ(s.Count("b0"), 1);
        EXPECT_EQ(s.Count("TB"), 1);  // blank columns copy the title cell without its text
        // The column lines: after A, after B and after every blank column but the last (the
        // last shown column draws no right line), in the title and in the row.
        std::vector<int32_t> xs;
        for (const std::string& line : s.Lines("Line ")) {
            int32_t x1, y1, x2, y2;
            std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
            if (x1 == x2) xs.push_back(x1);
        }
        ASSERT_EQ(xs.size(), static_cast<size_t>(2 * (count + 1))) << width;
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        ASSERT_EQ(xs.size(), static_cast<size_t>(count + 1)) << width;
        EXPECT_NEAR(xs[1] - xs[0], Len(3), 1);
        for (int k = 1; k < count; ++k) EXPECT_NEAR(xs[k + 1] - xs[1], k * Len(w), 2) << k;
    }
}

TEST(GridRows, PageTooShortForTheTitleStops) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":30";
    run.Load(spec);
    run.FillNumbered(3);
    EXPECT_FALSE(run.Generate());
    EXPECT_NE(run.messages.find("page too small"), std::string::npos) << run.messages;
    EXPECT_EQ(run.Pages(), 0);
}

// Lines drawn on the first sheet.
size_t LineCount(const GridRun& run) {
    return run.At(0).Lines("Line ").size();
}

TEST(GridRows, GridLinesFollowTheGenerateStyle) {
    GridSpec spec;
    spec.grid = "\"GridLinePrintType\":\"Form\",\"BorderPrintType\":\"Form\",";
    std::map<int32_t, size_t> lines, borders;
    for (int32_t style : {2, 3, 4}) {
        GridRun run;
        run.Load(spec);
        run.FillNumbered(3);
        ASSERT_TRUE(run.Generate(style)) << run.messages;
        lines[style] = LineCount(run);
        borders[style] = run.At(0).Lines("Border ").size();
    }
    // Content only (2) with lines and border printed with the form (1): none; style 4 draws
    // what 3 draws.
    EXPECT_EQ(lines[2], 0u);
    EXPECT_GT(lines[3], 0u);
    EXPECT_EQ(lines[4], lines[3]);
    EXPECT_EQ(borders[2], 0u);
    EXPECT_GT(borders[3], 0u);
    EXPECT_EQ(borders[4], borders[3]);
}

// ---- Page columns -------------------------------------------------------------------------------

TEST(GridPageColumns, DirectionsPlaceRowsDownAndAcross) {
    struct Case {
        const char* direction;
        int32_t rows;
        // Page column of each row, and whether row k starts a new line (direction 2).
        std::vector<int> columnOf;
    } cases[] = {
        {"DownAcrossEqual", 7, {0, 0, 0, 1, 1, 1, 2}},
        {"AcrossDown", 7, {0, 1, 2, 0, 1, 2, 0}},
        {"DownAcross", 7, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.grid += std::string("\"PageColumnCount\":3,\"PageColumnSpacing\":0.5,"
                                 "\"PageColumnDirection\":\"") +
                     c.direction + "\",";
        run.Load(spec);
        run.FillNumbered(c.rows);
        ASSERT_TRUE(run.Generate()) << c.direction << run.messages;
        ASSERT_EQ(run.Pages(), 1) << c.direction;
        const Sheet s = run.At(0);
        // Page columns of 19 cm less two spacings, in thirds.
        const int32_t step = Len(19 - 1) / 3 + Len(0.5);
        for (int k = 0; k < c.rows; ++k) {
            const int32_t left = s.LeftOf("r" + std::to_string(k));
            EXPECT_NEAR(left - s.LeftOf("r0"), c.columnOf[k] * step, 2)
                << c.direction << " r" << k;
        }
        if (std::string(c.direction) == "AcrossDown") {
            EXPECT_EQ(s.TopOf("r2"), s.TopOf("r0"));
            EXPECT_EQ(s.TopOf("r3") - s.TopOf("r0"), Len(1));
        }
        if (std::string(c.direction) == "DownAcrossEqual") {
            EXPECT_EQ(s.TopOf("r3"), s.TopOf("r0"));
            EXPECT_EQ(s.TopOf("r6"), s.TopOf("r0"));
        }
    }
}

TEST(GridPageColumns, FullColumnsFlowIntoTheNextOne) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"RepeatStyle\":\"OnPageColumn\"";
    spec.grid += "\"PageColumnCount\":3,\"PageColumnSpacing\":0.5,";
    run.Load(spec);
    const int32_t perColumn = (ContentHeight() - Len(1)) / Len(1);
    run.FillNumbered(perColumn * 3 + 2);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet s = run.At(0);
    // The title heads every page column; the next column starts at the first one's top.
    EXPECT_EQ(s.Count("TA"), 3);
    EXPECT_EQ(s.TopOf("r" + std::to_string(perColumn)), s.TopOf("r0"));
    EXPECT_GT(s.LeftOf("r" + std::to_string(perColumn)), s.LeftOf("r0"));
    EXPECT_EQ(run.At(1).Count("r" + std::to_string(perColumn * 3)), 1);
}

// The frames drawn on a sheet: "l,t,r,b sides" of each border side set.
std::vector<std::string> Frames(const Sheet& s) {
    std::vector<std::string> out;
    for (const std::string& l : s.Lines("Border ")) out.push_back(l.substr(7, l.rfind(" pen") - 7));
    return out;
}

TEST(GridPageColumns, SharedBordersLeaveTheLeftSideToTheColumnBefore) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.grid = "\"ShowColLine\":false,\"ShowRowLine\":false,\"PageColumnCount\":3,"
                "\"PageColumnSpacing\":0,\"PrintAdaptMethod\":\"ResizeToFit\",";
    spec.width = 5;  // two columns of 5 cm do not fit a third of the page: borders are shared
    run.Load(spec);
    const int32_t perColumn = (ContentHeight() - 2 * P) / Len(1);
    run.FillNumbered(perColumn * 2 + 1);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const std::vector<std::string> frames = Frames(run.At(0));
    ASSERT_EQ(frames.size(), 3u);
    int32_t l[3], t, r[3], b, sides[3];
    for (int k = 0; k < 3; ++k)
        std::sscanf(frames[k].c_str(), "%d,%d,%d,%d %d", &l[k], &t, &r[k], &b, &sides[k]);
    EXPECT_EQ(sides[0], 15);
    EXPECT_EQ(sides[1], 14);
    EXPECT_EQ(sides[2], 14);
    // Adjacent columns overlap by the left border (one pixel).
    EXPECT_EQ(r[0] - l[1], P);
}

// Page columns are equally wide whatever the printable width: the units that do not divide by
// the column count go to the right margin (a right margin of 1.5 cm leaves the width of three
// shared-border columns one unit short of a whole multiple).
TEST(GridPageColumns, ColumnsAreEquallyWideWhateverThePageWidth) {
    for (double rightMargin : {1.0, 1.1, 1.5}) {
        SCOPED_TRACE(rightMargin);
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.grid = "\"ShowColLine\":false,\"ShowRowLine\":false,\"PageColumnCount\":3,"
                    "\"PageColumnSpacing\":0,\"PrintAdaptMethod\":\"ResizeToFit\",";
        spec.width = 5;
        run.Load(spec);
        run.report->GetPrinter().RightMargin = rightMargin;
        const int32_t perColumn = (ContentHeight() - 2 * P) / Len(1);
        run.FillNumbered(perColumn * 2 + 1);
        ASSERT_TRUE(run.Generate()) << run.messages;
        const std::vector<std::string> frames = Frames(run.At(0));
        ASSERT_EQ(frames.size(), 3u);
        int32_t l[3], r[3];
        for (int k = 0; k < 3; ++k) {
            int32_t t, b;
            std::sscanf(frames[k].c_str(), "%d,%d,%d,%d", &l[k], &t, &r[k], &b);
        }
        // The columns after the first share their left side with the column before.
        EXPECT_EQ(l[2] - l[1], l[1] - l[0]);
        EXPECT_EQ(r[2] - l[2], r[1] - l[1]) << frames[1] << " / " << frames[2];
    }
}

TEST(GridPageColumns, GrowToBottomReachesTheFooterOfTheLastPage) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.grid = "\"GrowToBottom\":true,";
    run.Load(spec);
    run.FillNumbered(3);
    ASSERT_TRUE(run.Generate()) << run.messages;
    const std::vector<std::string> frames = Frames(run.At(0));
    ASSERT_EQ(frames.size(), 1u);
    int32_t l, t, r, b;
    std::sscanf(frames[0].c_str(), "%d,%d,%d,%d", &l, &t, &r, &b);
    EXPECT_EQ(b, Len(29.7) - Len(1));
    // The column line runs through the empty part down to the frame.
    bool through = false;
    for (const std::string& line : run.At(0).Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (x1 == x2 && y2 >= b - 2 * P) through = true;
    }
    EXPECT_TRUE(through);
}

// A grid that grows to the page bottom leaves the room of the report footers after it on the
// last page: the footers stay on that page, right below the grown frame.
TEST(GridFrame, GrowToBottomLeavesTheFollowingFootersTheirRoom) {
    auto footer = [](const char* text, double height, const char* items) {
        return "{\"Height\":" + std::to_string(height) + "," + items +
               "\"Control\":[" + Box("StaticBox", std::string("\"Text\":\"") + text + "\"") +
               "]}";
    };
    const std::string pageFooter =
        ",\"PageFooter\":{\"Height\":0.8,\"Control\":[" +
        Box("StaticBox", "\"Text\":\"pf\"") + "]}";
    struct Case {
        const char* why;
        std::string footers;  // report footers
        int rows;
        bool grow;
        // The frame on the grid's last page ends this far above the body's bottom.
        double gap;
        int pages;
        const char* below;  // the footer right below the frame on the same page ("": none)
    };
    const Case cases[] = {
        {"a grand total", footer("Total", 2, ""), 3, true, 2, 1, "Total"},
        {"the same without growing", footer("Total", 2, ""), 3, false, -1, 1, "Total"},
        {"a footer that breaks before takes no room", footer("Total", 2,
                                                               "\"NewPage\":\"Before\","),
         3, true, 0, 2, ""},
        {"only the footers before one that breaks before",
         footer("Total", 2, "") + "," + footer("Notes", 3, "\"NewPage\":\"Before\","), 3, true,
         2, 2, "Total"},
        {"earlier pages grow to the bottom", footer("Total", 2, ""), 30, true, 2, 2, "Total"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.grid = std::string(c.grow ? "\"GrowToBottom\":true," : "") +
                    "\"ShowColLine\":true,";
        spec.report = ",\"ReportFooter\":[" + c.footers + "]" + pageFooter;
        run.Load(spec);
        run.FillNumbered(c.rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), c.pages);
        const int32_t bodyBottom = Len(29.7) - Len(1);
        // Every page the grid is on but its last grows to the body's bottom.
        const int32_t gridPages = c.rows > 27 ? 2 : 1;
        for (int32_t p = 0; p < gridPages; ++p) {
            const std::vector<std::string> frames = Frames(run.At(p));
            ASSERT_EQ(frames.size(), 1u) << p;
            int32_t l, t, r, b;
            std::sscanf(frames[0].c_str(), "%d,%d,%d,%d", &l, &t, &r, &b);
            const bool last = p == gridPages - 1;
            if (!c.grow) {
                EXPECT_LT(b, bodyBottom - Len(20));
            } else if (!last) {
                EXPECT_EQ(b, bodyBottom) << p;
            } else {
                EXPECT_NEAR(b, bodyBottom - Len(c.gap), 2) << p;
                // The column line runs through the grown part, down to the frame.
                bool through = false;
                for (const std::string& line : run.At(p).Lines("Line ")) {
                    int32_t x1, y1, x2, y2;
                    std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
                    if (x1 == x2 && y2 >= b - 2 * P) through = true;
                }
                EXPECT_TRUE(through);
            }
            if (last && *c.below) {
                EXPECT_NEAR(run.At(p).TopOf(c.below), b, 2 * P) << p;
            }
            EXPECT_GT(run.At(p).Count("pf"), 0) << p;
        }
    }
}

// Blank rows appended at the grid's end stop above the report footers after it.
TEST(GridFrame, BlankRowsLeaveTheGrandTotalOnThePage) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.grid = "\"AppendBlankRow\":true,\"ShowColLine\":false,\"ShowRowLine\":true,"
                "\"Border\":{\"Styles\":\"[]\"},";
    spec.report = ",\"ReportFooter\":[{\"Height\":2,\"Control\":[" +
                  Box("StaticBox", "\"Text\":\"Total\"") + "]}]";
    run.Load(spec);
    run.FillNumbered(3);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    // 27.7 cm of body: 25 rows of 1 cm above the 2 cm footer.
    std::set<int32_t> rows;
    int32_t lowest = 0;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (y1 != y2) continue;
        rows.insert(y1);
        lowest = std::max(lowest, y1);
    }
    EXPECT_EQ(rows.size(), 25u);
    EXPECT_LE(lowest, s.TopOf("Total"));
    EXPECT_GE(s.TopOf("Total"), Len(29.7) - Len(1) - Len(2) - Len(1));
}

// Row lines drawn per page column: a line belongs to the page column its left end lies in.
std::vector<size_t> RowLinesPerPageColumn(const Sheet& s, int32_t columns) {
    std::vector<size_t> out(static_cast<size_t>(columns), 0);
    const int32_t width = (Len(21) - 2 * Len(1)) / columns;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (y1 != y2) continue;
        const int32_t k = std::clamp((x1 - Len(1)) / width, 0, columns - 1);
        ++out[static_cast<size_t>(k)];
    }
    return out;
}

TEST(GridPageColumns, BlankRowsCompleteThePageColumns) {
    // Two cells per row, each with its row line. Down the page, AppendBlankRow fills the
    // column the rows end in and every column after it; across the page the open line is
    // completed with blank cells, and AppendBlankRow fills whole lines to the page bottom.
    const int32_t lines = ContentHeight() / Len(1);
    struct Case {
        const char* direction;
        bool blankRows;
        int32_t rows;
        std::vector<size_t> perColumn;  // row lines in each page column
    } cases[] = {
        {"DownAcross", true, lines + 2,
         {2u * lines, 2u * lines, 2u * lines}},
        {"AcrossDown", false, 7, {6, 6, 6}},
        {"AcrossDown", true, 7, {2u * lines, 2u * lines, 2u * lines}},
    };
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.width = 2;
        spec.grid = std::string("\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},") +
                    "\"AppendBlankRow\":" + (c.blankRows ? "true" : "false") +
                    ",\"PageColumnCount\":3,\"PageColumnSpacing\":0.5,"
                    "\"PageColumnDirection\":\"" + c.direction + "\",";
        run.Load(spec);
        run.FillNumbered(c.rows);
        ASSERT_TRUE(run.Generate()) << c.direction << run.messages;
        ASSERT_EQ(run.Pages(), 1) << c.direction;
        const Sheet s = run.At(0);
        EXPECT_EQ(RowLinesPerPageColumn(s, 3), c.perColumn) << c.direction << c.blankRows;
        EXPECT_EQ(s.Count("r" + std::to_string(c.rows - 1)), 1) << c.direction;
    }
}

TEST(GridPageColumns, AcrossDownGroupFooterStartsBelowTheCompletedLine) {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.width = 2;
    spec.grid = "\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},\"PageColumnCount\":3,"
                "\"PageColumnSpacing\":0.5,\"PageColumnDirection\":\"AcrossDown\",";
    spec.groups = CountingGroup("\"Visible\":false,\"Height\":0,");
    run.Load(spec);
    run.Fill({{"x", "p"}, {"x", "q"}, {"x", "r"}, {"x", "s"}, {"y", "t"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    // x: p q r on the first line, s and two blank cells on the second; the footer (count 4)
    // follows at the left below it, then y's row starts a new line, completed by blank cells.
    EXPECT_EQ(s.TopOf("4") - s.TopOf("p"), 2 * Len(1));
    EXPECT_NEAR(s.LeftOf("4"), s.LeftOf("x"), P);
    EXPECT_EQ(s.TopOf("t") - s.TopOf("4"), Len(1));
    EXPECT_EQ(s.LeftOf("t"), s.LeftOf("p"));
    // Column 0: two lines of rows, the footer, y's row, its footer; the others two lines of
    // rows (one of blank cells) and y's line of blank cells.
    EXPECT_EQ(RowLinesPerPageColumn(s, 3), (std::vector<size_t>{2 + 2 + 1 + 2 + 1, 6, 6}));
}

TEST(GridPageColumns, EqualRowsOnEveryPageThatHoldsTheRest) {
    // Direction 3 over two pages: the first page fills its columns; the 7 rows left for the
    // second page are shared 3, 3 and 1.
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.width = 2;
    spec.grid += "\"PageColumnCount\":3,\"PageColumnSpacing\":0.5,"
                 "\"PageColumnDirection\":\"DownAcrossEqual\",";
    run.Load(spec);
    const int32_t perColumn = ContentHeight() / Len(1);
    run.FillNumbered(3 * perColumn + 7);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    EXPECT_EQ(first.TopOf("r" + std::to_string(perColumn)), first.TopOf("r0"));
    EXPECT_EQ(first.TopOf("r" + std::to_string(2 * perColumn)), first.TopOf("r0"));
    const auto row = [&](int k) { return "r" + std::to_string(3 * perColumn + k); };
    const int32_t top = second.TopOf(row(0));
    EXPECT_EQ(top, first.TopOf("r0"));
    EXPECT_EQ(second.TopOf(row(2)), top + 2 * Len(1));
    EXPECT_EQ(second.TopOf(row(3)), top);
    EXPECT_GT(second.LeftOf(row(3)), second.LeftOf(row(0)));
    EXPECT_EQ(second.TopOf(row(6)), top);
    EXPECT_GT(second.LeftOf(row(6)), second.LeftOf(row(3)));
}

TEST(GridPageColumns, EqualRowsPerGroupInstanceThatEndsItsPage) {
    // Each instance ends its page: its own rows are shared, 7 as 3, 3, 1 and 4 as 2, 2.
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.width = 2;
    spec.grid += "\"PageColumnCount\":3,\"PageColumnSpacing\":0.5,"
                 "\"PageColumnDirection\":\"DownAcrossEqual\",";
    spec.groups = CountingGroup("\"Visible\":false,\"Height\":0,", "\"NewPage\":\"After\",");
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 11; ++i) rows.push_back({i < 7 ? "x" : "y", "v" + std::to_string(i)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    const int32_t top = first.TopOf("v0");
    for (const auto& [sheet, text, column, line] :
         std::vector<std::tuple<const Sheet*, std::string, int, int>>{
             {&first, "v2", 0, 2}, {&first, "v3", 1, 0}, {&first, "v6", 2, 0},
             {&second, "v8", 0, 1}, {&second, "v9", 1, 0}, {&second, "v10", 1, 1}}) {
        EXPECT_EQ(sheet->TopOf(text), top + line * Len(1)) << text;
        const int32_t step = (Len(19) - Len(1)) / 3 + Len(0.5);
        EXPECT_NEAR(sheet->LeftOf(text) - first.LeftOf("v0"), column * step, 2) << text;
    }
}

// Two 2 cm columns in three group page columns 0.5 cm apart; `lines` are the grid's line items.
constexpr const char* kNoColumnLines = "\"ShowColLine\":false,";
constexpr const char* kNoLines =
    "\"ShowColLine\":false,\"ShowRowLine\":false,\"Border\":{\"Styles\":\"[]\"},";
GridSpec GroupPageColumns(const char* lines) {
    GridSpec spec;
    spec.width = 2;
    spec.grid = std::string(lines) +
                "\"PageColumnCount\":3,\"PageColumnSpacing\":0.5,\"PageColumnGroupNA\":true,";
    return spec;
}

TEST(GridPageColumns, GroupPageColumnsShareEachInstanceBelowItsHeader) {
    // PageColumnGroupNA: each instance's rows fill the three page columns evenly below its
    // header (7 as 3, 3, 1 and 4 as 2, 2), the title heads every column, the open columns take
    // blank rows, and the footer follows below the longest column.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoColumnLines);
    spec.groups = CountingGroup();
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 11; ++i) rows.push_back({i < 7 ? "x" : "y", "v" + std::to_string(i)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    EXPECT_EQ(s.Count("TA"), 6);
    const int32_t step = (Len(19) - Len(1)) / 3 + Len(0.5);
    const int32_t left = s.LeftOf("v0");
    struct Where {
        const char* text;
        int column;
        int line;  // rows below the instance's first row
    };
    for (const auto& [first, cells] : std::vector<std::pair<std::string, std::vector<Where>>>{
             {"v0", {{"v2", 0, 2}, {"v3", 1, 0}, {"v5", 1, 2}, {"v6", 2, 0}}},
             {"v7", {{"v8", 0, 1}, {"v9", 1, 0}, {"v10", 1, 1}}}}) {
        const int32_t top = s.TopOf(first);
        for (const Where& w : cells) {
            EXPECT_EQ(s.TopOf(w.text), top + w.line * Len(1)) << w.text;
            EXPECT_NEAR(s.LeftOf(w.text) - left, w.column * step, 2) << w.text;
        }
    }
    // Header, title, three rows, footer; then the next header, title, two rows, footer.
    EXPECT_EQ(s.TopOf("v0") - s.TopOf("x"), 2 * Len(1));
    EXPECT_EQ(s.TopOf("7") - s.TopOf("v2"), Len(1));
    EXPECT_EQ(s.TopOf("y") - s.TopOf("7"), Len(1));
    EXPECT_EQ(s.TopOf("v7") - s.TopOf("y"), 2 * Len(1));
    EXPECT_EQ(s.TopOf("4") - s.TopOf("v8"), Len(1));
    // One frame around all the columns; borders on both sides of each gap between them, from
    // the title down to the footer of each instance (not through it).
    EXPECT_EQ(Frames(s).size(), 1u);
    std::vector<int32_t> ends;
    for (const std::string& line : s.Lines("Line ")) {
        int32_t x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
        if (x1 == x2) ends.push_back(y2);
    }
    ASSERT_EQ(ends.size(), 8u);
    for (size_t k = 0; k < ends.size(); ++k)
        EXPECT_NEAR(ends[k], s.TopOf(k < 4 ? "7" : "4"), P) << k;
}

TEST(GridPageColumns, GroupPageColumnsShareTheRestOfALongInstanceOnTheNextPage) {
    // An instance longer than a page fills the first page's columns to the bottom; the 4 rows
    // left are shared 2 and 2 on the next page, whose frame closes with its own bottom border.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoLines);
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("", "\"Visible\":false,\"Height\":0,");
    run.Load(spec);
    // Below the header a column holds this many rows.
    const int32_t perColumn = (ContentHeight() - Len(1)) / Len(1);
    const int32_t total = 3 * perColumn + 4;
    run.FillNumbered(total, total);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    const auto row = [](int32_t k) { return "v" + std::to_string(k); };
    EXPECT_EQ(first.TopOf(row(perColumn)), first.TopOf(row(0)));
    EXPECT_EQ(first.TopOf(row(2 * perColumn)), first.TopOf(row(0)));
    const int32_t top = second.TopOf(row(3 * perColumn));
    EXPECT_EQ(top, Len(1) + P);
    EXPECT_EQ(second.TopOf(row(3 * perColumn + 1)), top + Len(1));
    EXPECT_EQ(second.TopOf(row(3 * perColumn + 2)), top);
    EXPECT_GT(second.LeftOf(row(3 * perColumn + 2)), second.LeftOf(row(3 * perColumn)));
    EXPECT_EQ(second.TopOf(row(3 * perColumn + 3)), top + Len(1));
}

TEST(GridPageColumns, GroupPageColumnsWithoutAHeaderRepeatTheTitleAfterEachFooter) {
    // The last group's header shows nothing: the title heads the grid and comes again below
    // each footer but the last, over the columns the next instance shares.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoColumnLines);
    spec.groups = CountingGroup("\"Visible\":false,");
    run.Load(spec);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 5; ++i) rows.push_back({i < 3 ? "x" : "y", "v" + std::to_string(i)});
    run.Fill(rows);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    auto at = s.Places();
    // Each instance: the title over each of the three columns at one height, a row below it
    // in each column, the footer (Count, Sum) below them; the next title right below that.
    ASSERT_EQ(at["TA"].size(), 6u);
    const int32_t step = (Len(19) - Len(1)) / 3 + Len(0.5);
    const int32_t left = at["TA"][0].first;
    for (int k = 0; k < 2; ++k) {
        const int32_t top = at["TA"][3 * k].second;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(at["TA"][3 * k + c].second, top) << k << c;
            EXPECT_NEAR(at["TA"][3 * k + c].first - left, c * step, 2) << k << c;
        }
        const std::string first = "v" + std::to_string(3 * k);
        EXPECT_EQ(s.TopOf(first), top + Len(1)) << k;
        EXPECT_EQ(s.TopOf(k ? "7" : "3"), top + 2 * Len(1)) << k;
    }
    // The title heads the grid below its top border, and follows the first footer only.
    EXPECT_EQ(at["TA"][0].second, Len(1) + P + P);
    EXPECT_EQ(at["TA"][3].second, s.TopOf("3") + Len(1));
    EXPECT_EQ(s.TopOf("2"), s.TopOf("7"));
    EXPECT_EQ(s.Texts().back(), "7");
}

TEST(GridPageColumns, GroupPageColumnsFilledDownLeaveRoomForTheFooter) {
    // Direction 1 with a footer that ends its page: the rows are not shared evenly, each page
    // column stops where the footer still fits below, so an instance that fills the columns
    // keeps its footer on its page.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoLines);
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup("", "\"NewPage\":\"After\",");
    run.Load(spec);
    // Below the header a full column holds this many rows; one less leaves the footer room.
    const int32_t full = (ContentHeight() - Len(1)) / Len(1);
    const int32_t total = 3 * (full - 1);
    run.FillNumbered(2 * total, total);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    for (int32_t page = 0; page < 2; ++page) {
        const Sheet s = run.At(page);
        const auto row = [&](int32_t k) { return "v" + std::to_string(page * total + k); };
        const int32_t top = s.TopOf(row(0));
        EXPECT_EQ(s.TopOf(row(full - 2)), top + (full - 2) * Len(1)) << page;
        EXPECT_EQ(s.TopOf(row(full - 1)), top) << page;
        EXPECT_EQ(s.TopOf(row(2 * (full - 1))), top) << page;
        // The footer (Count) right below the longest column, on the instance's own page.
        EXPECT_EQ(s.TopOf(std::to_string(total)), top + (full - 1) * Len(1)) << page;
    }
}

TEST(GridPageColumns, BlankRowsBeforeAFooterThatEndsItsPageFillEveryColumn) {
    // Two page columns down the page: the blank rows before a footer with NewPage After fill
    // the first column to its bottom and the second down to the footer, which closes the page
    // at the bottom of the last column.
    GridRun run;
    GridSpec spec;
    spec.width = 2;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.grid = "\"ShowColLine\":false,\"ShowRowLine\":false,\"Border\":{\"Styles\":\"[]\"},"
                "\"PageColumnCount\":2,\"PageColumnSpacing\":0.5,\"AppendBlankRow\":true,";
    spec.groups = CountingGroup("", "\"NewPage\":\"After\",");
    run.Load(spec);
    run.FillNumbered(6, 3);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const int32_t columnStep = (Len(19) - Len(0.5)) / 2 + Len(0.5);
    for (int32_t page = 0; page < 2; ++page) {
        const Sheet s = run.At(page);
        const std::string header = "g" + std::to_string(page);
        EXPECT_EQ(s.TopOf("v" + std::to_string(3 * page)), s.TopOf(header) + Len(1)) << page;
        // The footer (Count 3) in the second column, its row at the page's last full row.
        EXPECT_NEAR(s.LeftOf("3") - s.LeftOf(header), columnStep, 2) << page;
        const int32_t rows = (ContentHeight() - Len(1)) / Len(1);
        EXPECT_EQ(s.TopOf("3"), s.TopOf(header) + rows * Len(1)) << page;
    }
}

TEST(GridPageColumns, GroupSectionsSpanEveryPageColumn) {
    // With group page columns a group header stands over all the page columns: a box docked
    // to its right side ends at the content's right edge, not at the first column's.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoLines);
    spec.groups =
        "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1,\"Control\":[" +
        Box("StaticBox", "\"Text\":\"RIGHT\",\"Dock\":\"Right\",\"Width\":2") +
        "]},\"GroupFooter\":{\"Height\":0}}";
    run.Load(spec);
    run.FillNumbered(5, 5);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    ASSERT_EQ(s.Count("RIGHT"), 1);
    // The box ends one pixel inside the content's right edge (1 cm margin on a 21 cm page),
    // where the last page column ends; the first page column ends 13 cm further left.
    EXPECT_NEAR(s.Coord("RIGHT", 2), Len(20) - P, 2);
}

TEST(GridPageColumns, BlankRowsBeforeAFooterLeaveNoPageColumnShort) {
    // AppendBlankRow: before each footer of the last group with group page columns, every page
    // column of the instance takes blank rows down to where the footer still fits, whether the
    // rows were shared evenly (3, 3, 1 and 2, 2), filled down (a footer that ends its page) or
    // placed across (the open line completed first); across the page, a footer that ends its
    // page does the same without group page columns. The footer follows right below the
    // columns and the next instance starts a new page.
    struct Case {
        std::string direction, footer;
        bool groupColumns;
    };
    const std::vector<Case> cases = {
        {"DownAcross", "", true},
        {"DownAcrossEqual", "", true},
        {"DownAcross", "\"NewPage\":\"After\",", true},
        {"DownAcrossEqual", "\"NewPage\":\"After\",", true},
        {"AcrossDown", "", true},
        {"AcrossDown", "\"NewPage\":\"After\",", false},
    };
    for (const auto& [direction, footer, groupColumns] : cases) {
        SCOPED_TRACE(direction + " " + footer + (groupColumns ? " group columns" : ""));
        GridRun run;
        GridSpec spec = GroupPageColumns("\"ShowColLine\":false,\"AppendBlankRow\":true,");
        const std::string shared = "\"PageColumnGroupNA\":true,";
        if (!groupColumns) spec.grid.replace(spec.grid.find(shared), shared.size(), "");
        spec.grid += "\"PageColumnDirection\":\"" + direction + "\",";
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.groups = CountingGroup("", footer);
        run.Load(spec);
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < 11; ++i) rows.push_back({i < 7 ? "x" : "y", "v" + std::to_string(i)});
        run.Fill(rows);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2);
        for (int32_t page = 0; page < 2; ++page) {
            const Sheet s = run.At(page);
            const std::string first = page ? "v7" : "v0", count = page ? "4" : "7";
            ASSERT_EQ(s.Count(count), 1) << page;
            // Whole rows from the instance's first row down to its footer, and no room for
            // another one above the footer (the page's content ends at 28.7 cm).
            const int32_t height = s.TopOf(count) - s.TopOf(first);
            const int32_t lines = height / Len(1);
            EXPECT_EQ(height, lines * Len(1)) << page;
            EXPECT_GT(s.TopOf(count) + 2 * Len(1), Len(28.7)) << page;
            // A row line per cell in every column; column 0 also has the header's and the
            // footer's.
            const size_t cells = 2u * static_cast<size_t>(lines);
            EXPECT_EQ(RowLinesPerPageColumn(s, 3), (std::vector<size_t>{cells + 2, cells, cells}))
                << page;
        }
    }
}

TEST(GridPageColumns, GroupPageColumnsHeaderWithoutRoomStartsTheNextPage) {
    // A group header spans every page column: when it no longer fits at the bottom of a page
    // it starts the next page in the first column instead of a page column beside the rows
    // above it. Instances of a header, one line of three rows and a footer take 3 cm: nine
    // fill 27 of the page's 27.7 cm.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoLines);
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.groups = CountingGroup();
    run.Load(spec);
    run.FillNumbered(33, 3);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const Sheet first = run.At(0), second = run.At(1);
    EXPECT_EQ(first.Count("g8"), 4);
    EXPECT_EQ(first.Count("g9"), 0);
    EXPECT_EQ(second.TopOf("g9"), first.TopOf("g0"));
    EXPECT_EQ(second.LeftOf("g9"), first.LeftOf("g0"));
    EXPECT_EQ(second.Count("g10"), 4);
}

TEST(GridPageColumns, APageStartingWithTheHeaderHasTheTitleOnlyBelowIt) {
    // Group page columns: the title heads each page column below the last group's header. A
    // page that starts with that header (after a footer that ends its page, or a header that
    // starts one) shows the title there only, not also above the header.
    for (const auto& [header, footer] : std::vector<std::pair<std::string, std::string>>{
             {"", "\"NewPage\":\"After\","}, {"\"NewPage\":\"Before\",", ""}}) {
        SCOPED_TRACE(header + footer);
        GridRun run;
        GridSpec spec = GroupPageColumns(kNoLines);
        spec.groups = CountingGroup(header, footer);
        run.Load(spec);
        run.Fill({{"x", "p"}, {"x", "q"}, {"x", "r"}, {"y", "s"}, {"y", "t"}, {"y", "u"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 2);
        for (int32_t page = 0; page < 2; ++page) {
            const Sheet s = run.At(page);
            const std::string group = page ? "y" : "x";
            const auto at = s.Places();
            ASSERT_GE(at.count("TA"), 1u) << page;
            for (const auto& [left, top] : at.at("TA"))
                EXPECT_EQ(top, s.TopOf(group) + Len(1)) << page;
            EXPECT_EQ(s.TopOf(page ? "s" : "p"), s.TopOf(group) + 2 * Len(1)) << page;
        }
    }
}

TEST(GridPageColumns, GroupPageColumnsFilledDownSplitAnUnevenInstance) {
    // Direction 1 with a header that starts each page: a page column takes the rows that fit
    // with the header above and the footer below (9 of 2.6 cm in 27.7 - 2 cm), so 19 rows go
    // 9, 9 and 1, and the footer follows below the longest column.
    GridRun run;
    GridSpec spec = GroupPageColumns(kNoLines);
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.content = "\"Height\":2.6";
    spec.groups = CountingGroup("\"NewPage\":\"Before\",");
    run.Load(spec);
    run.FillNumbered(38, 19);
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 2);
    const int32_t step = (Len(19) - Len(1)) / 3 + Len(0.5);
    const int32_t row = Len(2.6);
    for (int32_t page = 0; page < 2; ++page) {
        const Sheet s = run.At(page);
        const auto text = [&](int32_t k) { return "v" + std::to_string(page * 19 + k); };
        const int32_t top = s.TopOf(text(0)), left = s.LeftOf(text(0));
        for (const auto& [k, column, line] : std::vector<std::tuple<int32_t, int, int>>{
                 {8, 0, 8}, {9, 1, 0}, {17, 1, 8}, {18, 2, 0}}) {
            EXPECT_EQ(s.TopOf(text(k)), top + line * row) << page << " " << k;
            EXPECT_NEAR(s.LeftOf(text(k)) - left, column * step, 2) << page << " " << k;
        }
        EXPECT_EQ(s.TopOf("19"), top + 9 * row) << page;
    }
}

// ---- Over-wide grids ----------------------------------------------------------------------------

GridSpec Wide(int columns, double width, const std::string& grid) {
    GridSpec spec;
    spec.title = "\"Height\":1,\"Visible\":false";
    spec.columns.clear();
    spec.fields.clear();
    for (int i = 0; i < columns; ++i) {
        const std::string name(1, static_cast<char>('A' + i));
        spec.columns.push_back(name);
        spec.fields += std::string(i ? "," : "") + "{\"Name\":\"" +
                       static_cast<char>('a' + i) + "\"}";
    }
    // Fill writes three fields.
    if (columns < 3) spec.fields += ",{\"Name\":\"n\",\"Type\":\"Integer\"}";
    spec.width = width;
    spec.grid = "\"ShowRowLine\":false," + grid;
    return spec;
}

TEST(GridOverWide, WrappedRowsRepeatTheFixedColumn) {
    GridRun run;
    run.Load(Wide(4, 6, "\"PrintAdaptMethod\":\"Wrap\",\"FixCols\":1,"));
    run.Fill({{"first", "b0"}, {"second", "b1"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    const Sheet s = run.At(0);
    // Two segments (B C, then D): each row is drawn twice with its fixed column in front.
    EXPECT_EQ(s.Count("first"), 2);
    EXPECT_EQ(s.Count("second"), 2);
    EXPECT_EQ(s.Count("b0"), 1);
}

TEST(GridOverWide, WrappedGridBelowAReportHeader) {
    // Columns A-C fit the page, D wraps below them: the title and every row are drawn as two
    // lines, the second one starting again at the grid's left, all below the report header.
    GridRun run;
    GridSpec spec = Wide(4, 6, "\"PrintAdaptMethod\":\"Wrap\",");
    spec.title = "\"Height\":1";
    spec.report = ",\"ReportHeader\":[{\"Height\":2,\"Control\":[" +
                  Box("StaticBox", "\"Text\":\"HEAD\"") + "]}]";
    // Column D shows the first field again, so each row's second line shows it too.
    spec.cells["D"] = "{\"Column\":\"D\",\"DataField\":\"a\"}";
    run.Load(spec);
    run.Fill({{"a0", "b0"}, {"a1", "b1"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 1);
    const Sheet s = run.At(0);
    auto at = s.Places();
    // (Texts sit one pixel inside their boxes; the grid's top border is one pixel.)
    EXPECT_EQ(s.TopOf("HEAD"), Len(1) + P);
    const int32_t left = s.LeftOf("TA"), top = s.TopOf("TA");
    EXPECT_EQ(top, Len(3) + P + P);
    EXPECT_EQ(s.LeftOf("TB") - left, Len(6));
    EXPECT_EQ(s.LeftOf("TD"), left);
    EXPECT_EQ(s.TopOf("TD"), top + Len(1));
    for (int row = 0; row < 2; ++row) {
        const auto& a = at["a" + std::to_string(row)];
        ASSERT_EQ(a.size(), 2u) << row;
        const int32_t rowTop = top + (2 + 2 * row) * Len(1);
        EXPECT_EQ(a[0], std::make_pair(left, rowTop)) << row;
        EXPECT_EQ(a[1], std::make_pair(left, rowTop + Len(1))) << row;
        EXPECT_EQ(s.TopOf("b" + std::to_string(row)), rowTop) << row;
    }
}

TEST(GridOverWide, ToNewPagePrintsEachPartOnItsOwnPages) {
    GridRun run;
    GridSpec spec = Wide(7, 5, "\"PrintAdaptMethod\":\"ToNewPage\",\"PrintAdaptTryToOnePage\":false,");
    spec.title = "\"Height\":1";
    spec.report = ",\"ReportHeader\":[{\"Height\":2,\"Control\":[" +
                  Box("StaticBox", "\"Text\":\"HEAD\"") + "]}]";
    run.Load(spec);
    run.Fill({{"a0", "b0"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    // Columns A-C, D-F and G: three parts of one page each, the part's columns at the left.
    ASSERT_EQ(run.Pages(), 3);
    EXPECT_EQ(run.At(0).Count("a0"), 1);
    EXPECT_EQ(run.At(1).Count("a0"), 0);
    EXPECT_EQ(run.At(1).Count("b0"), 0);
    // Each part shows its own titles from the grid's left edge, below the report header.
    const Sheet first = run.At(0), second = run.At(1), third = run.At(2);
    // (Texts sit one pixel inside their boxes; the grid's top border is one pixel.)
    EXPECT_EQ(first.TopOf("HEAD"), Len(1) + P);
    EXPECT_EQ(first.TopOf("TA"), Len(3) + P + P);
    EXPECT_EQ(second.LeftOf("TD"), first.LeftOf("TA"));
    EXPECT_EQ(second.TopOf("TD"), first.TopOf("TA"));
    EXPECT_EQ(third.LeftOf("TG"), first.LeftOf("TA"));
    EXPECT_EQ(third.Count("TA"), 0);
}


TEST(GridOverWide, FixedGroupSectionsShowTheLeftOnEveryPart) {
    // A header with HNewPageFixed shows its left part (text at the grid's left) on the pages
    // of every horizontal part; without it, each part shows the header's part under its columns.
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "moving");
        GridRun run;
        GridSpec spec = Wide(7, 5, "\"PrintAdaptMethod\":\"ToNewPage\",\"PrintAdaptTryToOnePage\":false,");
        spec.groups = "{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":1," +
                      std::string(fixed ? "\"HNewPageFixed\":true," : "") + "\"Control\":[" +
                      Box("StaticBox", "\"Text\":\"HDR\"") + "]},\"GroupFooter\":{\"Height\":0,"
                      "\"Visible\":false}}";
        run.Load(spec);
        run.Fill({{"a0", "b0"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 3);
        const int32_t left = run.At(0).LeftOf("HDR");
        ASSERT_GT(left, 0);
        for (int32_t p = 1; p < 3; ++p) {
            const int32_t there = run.At(p).LeftOf("HDR");
            if (fixed) {
                EXPECT_EQ(there, left) << p;
            } else {
                EXPECT_LT(there, left) << p;  // moved left with the part (off the page)
            }
        }
    }
}

TEST(GridOverWide, GroupRowLinesFollowTheirPart) {
    // Columns A-C, D-F and G make three parts. The row line under the group header and footer
    // runs under the part's own columns, from the page's content left to the part's right, and
    // nothing of the sections before that left edge shows in the margin.
    GridRun run;
    GridSpec spec = Wide(7, 5, "\"PrintAdaptMethod\":\"ToNewPage\",\"PrintAdaptTryToOnePage\":false,");
    spec.grid = "\"ShowColLine\":false,\"Border\":{\"Styles\":\"[]\"},\"PrintAdaptMethod\":"
                "\"ToNewPage\",\"PrintAdaptTryToOnePage\":false,";
    spec.groups = CountingGroup();
    run.Load(spec);
    run.Fill({{"a0", "b0"}, {"a1", "b1"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    ASSERT_EQ(run.Pages(), 3);
    const int32_t contentLeft = Len(1);
    const int32_t partRight[] = {Len(1) + Len(15), Len(1) + Len(15), Len(1) + Len(5)};
    for (int32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const Sheet s = run.At(p);
        // Header, two rows and footer for each of two instances: six row lines, every one
        // reaching the part's right.
        size_t full = 0;
        int32_t clipLeft = INT32_MIN;
        for (const std::string& l : s.log) {
            if (l.rfind("Clip ", 0) == 0) {
                int32_t c[4];
                std::sscanf(l.c_str(), "Clip %d,%d,%d,%d", &c[0], &c[1], &c[2], &c[3]);
                clipLeft = c[0];
            } else if (l.rfind("Line ", 0) == 0) {
                int32_t x1, y1, x2, y2;
                std::sscanf(l.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2);
                if (y1 != y2) continue;
                // What starts left of the content is clipped at its left edge.
                if (std::min(x1, x2) < contentLeft) { EXPECT_GE(clipLeft, contentLeft - P) << l; }
                if (std::max(x1, x2) >= partRight[p] - P) ++full;
            }
        }
        EXPECT_EQ(full, 6u);
    }
}

// Repeating the fixed columns: the fixed column A is recorded in passes of its own and replayed
// on every sheet of every part, right in front of the part's first column, on mirrored pages
// too (the mirrored runs record it once more with the other pages mirrored). Columns B C and
// D E make two parts; 60 rows make three pages per part.
TEST(GridOverWide, RepeatedFixedColumnsLeadEverySheetOfEveryPart) {
    struct Case {
        const char* method;
        bool mirror;
        // (part, vertical page) of each sheet in its final order.
        std::vector<std::pair<int, int>> sheets;
    } cases[] = {
        {"ToNewPageRFC", false, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {"ToNewPageRFC", true, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {"ToNewPageRFCEx", true, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.mirror ? " mirrored" : ""));
        GridRun run;
        GridSpec spec = Wide(5, 5, std::string("\"PrintAdaptMethod\":\"") + c.method +
                                       "\",\"FixCols\":1,\"PrintAdaptTryToOnePage\":false,");
        spec.title = "\"Height\":1,\"RepeatStyle\":\"OnPage\"";
        run.Load(spec);
        run.report->MirrorMargins = c.mirror;
        run.report->GetPrinter().RightMargin = 3;
        run.FillNumbered(60);
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 6);
        // The rows of each vertical page, read from part 0's sheets.
        std::map<int, std::vector<std::string>> rowsOfPage;
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            const auto [part, page] = c.sheets[i];
            SCOPED_TRACE("sheet " + std::to_string(i + 1));
            const Sheet s = run.At(static_cast<int32_t>(i));
            const std::string first = part == 0 ? "TB" : "TD";
            const std::string other = part == 0 ? "TD" : "TB";
            ASSERT_EQ(s.Count(first), 1);
            EXPECT_EQ(s.Count(other), 0);
            // The fixed column once, and directly in front of the part's first column.
            EXPECT_EQ(s.Count("TA"), 1);
            EXPECT_EQ(s.TopOf("TA"), s.TopOf(first));
            EXPECT_NEAR(s.LeftOf(first) - s.LeftOf("TA"), Len(5), 2);
            // Odd sheets have the left margin on the left, mirrored even ones the right.
            const int32_t margin = c.mirror && i % 2 == 1 ? Len(3) : Len(1);
            EXPECT_NEAR(s.LeftOf("TA"), margin, Len(0.5));
            std::vector<std::string> rows;
            for (const std::string& t : s.Texts())
                if (t[0] == 'r') rows.push_back(t);
            ASSERT_FALSE(rows.empty());
            if (part == 0) {
                rowsOfPage[page] = rows;
                // Row cells of the part sit level with their fixed cell.
                EXPECT_EQ(s.TopOf("v" + rows.front().substr(1)), s.TopOf(rows.front()));
            } else {
                ASSERT_TRUE(rowsOfPage.count(page));
                EXPECT_EQ(rows, rowsOfPage[page]);
            }
        }
        EXPECT_EQ(rowsOfPage[0].front(), "r0");
        EXPECT_EQ(rowsOfPage[2].back(), "r59");
    }
}

// PrintAdaptRFCStep 2: only every second part repeats the fixed column; the part between has
// the whole width for its own columns, which start at the grid's left edge.
TEST(GridOverWide, FixedColumnsRepeatOnEveryStepthPart) {
    GridRun run;
    GridSpec spec = Wide(7, 5, "\"PrintAdaptMethod\":\"ToNewPageRFC\",\"FixCols\":1,"
                               "\"PrintAdaptRFCStep\":2,\"PrintAdaptTryToOnePage\":false,");
    spec.title = "\"Height\":1";
    run.Load(spec);
    run.report->GetPrinter().RightMargin = 3;
    run.Fill({{"a0", "b0"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    // Parts B C (with A), D E F (alone), G (with A).
    ASSERT_EQ(run.Pages(), 3);
    const Sheet first = run.At(0), second = run.At(1), third = run.At(2);
    EXPECT_EQ(first.Count("TA"), 1);
    EXPECT_EQ(first.Count("a0"), 1);
    EXPECT_EQ(second.Count("TA"), 0);
    EXPECT_EQ(second.Count("a0"), 0);
    EXPECT_EQ(second.LeftOf("TD"), first.LeftOf("TA"));
    EXPECT_EQ(second.Count("TF"), 1);
    EXPECT_EQ(third.Count("TA"), 1);
    EXPECT_EQ(third.LeftOf("TA"), first.LeftOf("TA"));
    EXPECT_NEAR(third.LeftOf("TG") - third.LeftOf("TA"), Len(5), 2);
}

// A report header of static boxes: (text, left, width) in cm.
std::string HeaderOf(const std::vector<std::tuple<std::string, double, double>>& boxes,
                     const std::string& items = "") {
    std::string controls;
    for (const auto& [text, left, width] : boxes) {
        char b[256];
        std::snprintf(b, sizeof b,
                      "{\"Type\":\"StaticBox\",\"Left\":%g,\"Top\":0,\"Width\":%g,"
                      "\"Height\":0.8,\"Text\":\"%s\"}",
                      left, width, text.c_str());
        controls += (controls.empty() ? "" : ",") + std::string(b);
    }
    return ",\"ReportHeader\":[{\"Height\":1," + items + "\"Control\":[" + controls + "]}]";
}

TEST(GridOverWide, ReportHeaderCentredWithTheGrid) {
    // A 6 cm grid centred on the 19 cm page: the header's band follows it when its controls
    // fit there, else it takes half the free space the controls leave.
    struct Case {
        double boxWidth;
        bool centre;
    } cases[] = {{5, true}, {15, true}, {5, false}};
    int32_t left[3];
    int32_t titleLeft = 0;
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        GridRun run;
        GridSpec spec;
        spec.grid += "\"CenterView\":true,";
        spec.report = HeaderOf({{"HEAD", 0, c.boxWidth}},
                               c.centre ? "" : "\"CenterWithDetailGrid\":false,");
        run.Load(spec);
        run.Fill({{"a0", "b0"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 1);
        left[k] = run.At(0).LeftOf("HEAD");
        if (k == 0) titleLeft = run.At(0).LeftOf("TA");
    }
    const int32_t printable = Len(21) - 2 * Len(1);
    EXPECT_NEAR(left[0] - left[2], (printable - 2 * Len(3)) / 2, 1);
    EXPECT_NEAR(left[0], titleLeft, P);
    EXPECT_NEAR(left[1] - left[2], (printable - Len(15)) / 2, 1);
}

TEST(GridOverWide, ReportHeaderWiderThanThePageIsSplitIntoTheParts) {
    // Parts A-C, D-F and G of 5 cm columns. A header whose controls fit the page shows them in
    // every part as they are (in the first part only without PrintAdaptRepeat); one reaching
    // past the page spans the whole grid and shows in each part the piece over that part's
    // columns.
    struct Case {
        std::vector<std::tuple<std::string, double, double>> boxes;
        bool split;
        bool repeat;
    } cases[] = {
        {{{"HEAD", 0, 5}}, false, true},
        {{{"HEAD", 0, 5}}, false, false},
        {{{"HEAD", 0, 5}, {"FAR", 20, 5}}, true, true},
    };
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec = Wide(7, 5, std::string("\"PrintAdaptMethod\":\"ToNewPage\","
                                               "\"PrintAdaptTryToOnePage\":false,"
                                               "\"PrintAdaptRepeat\":") +
                                       (c.repeat ? "true," : "false,"));
        spec.report = HeaderOf(c.boxes);
        run.Load(spec);
        run.Fill({{"a0", "b0"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        ASSERT_EQ(run.Pages(), 3) << c.split;
        const Sheet first = run.At(0), second = run.At(1);
        const int32_t home = first.LeftOf("HEAD");
        EXPECT_NEAR(home, first.LeftOf("a0"), P) << c.split;
        if (!c.split) {
            EXPECT_EQ(second.Count("HEAD"), c.repeat ? 1 : 0);
            if (c.repeat) { EXPECT_EQ(second.LeftOf("HEAD"), home); }
            continue;
        }
        // The second part starts at column D, 15 cm into the grid.
        EXPECT_NEAR(second.LeftOf("FAR") - home, Len(20) - Len(15), 2);
        EXPECT_EQ(second.TopOf("FAR"), first.TopOf("HEAD"));
        EXPECT_LT(second.LeftOf("HEAD"), Len(1));
    }
}


// ---- Geometry seen from outside ---------------------------------------------------------------

// Keeps what the grid generator settled, read while the run's tree exists.
struct Settled {
    int32_t fixCols = -1;
    int32_t method = -1;
    std::vector<std::string> align;
};

class ProbeReport : public CpgReport {
public:
    ProbeReport(CvxPageEngineImpl& e, CVXReport& r, Settled& out) : CpgReport(e, r), out_(out) {}
    void GenerateBody() override {
        CpgReport::GenerateBody();
        ASSERT_NE(detailGrid, nullptr);
        out_.fixCols = detailGrid->GetFixCols();
        out_.method = detailGrid->GetAdaptMode();
        out_.align.clear();
        for (const char16_t* name : {u"b", u"B", u"(GridLeft)", u"(GridRight)", u"(gridright)", u"Z"}) {
            CpgGridColumnView v;
            out_.align.push_back(detailGrid->FindAlignColumn(std::u16string_view(name), v)
                                     ? std::to_string(v.index)
                                     : "-");
        }
    }

private:
    Settled& out_;
};

TEST(GridGeometry, FixColsClampAndAlignColumns) {
    struct Case {
        int columns;
        int fixCols;
        int expected;
    } cases[] = {{3, 5, 2}, {3, 1, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        GridRun run;
        run.Load(Wide(c.columns, 3, "\"FixCols\":" + std::to_string(c.fixCols) + ","));
        Settled settled;
        run.engine->SetGeneratorFactory([&](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<ProbeReport>(e, r, settled);
        });
        ASSERT_TRUE(run.Generate()) << run.messages;
        EXPECT_EQ(settled.fixCols, c.expected) << c.columns << " columns, FixCols " << c.fixCols;
        // Columns that fit need no adaptation.
        EXPECT_EQ(settled.method, 0);
        if (c.columns == 3) {
            EXPECT_EQ(settled.align, (std::vector<std::string>{"1", "1", "0", "2", "-", "-"}));
        }
    }
}

TEST(GridGeometry, ControlsAlignedToColumns) {
    struct Case {
        const char* column;
        bool drawn;
    } cases[] = {{"B", true}, {"Nope", false}};
    for (const Case& c : cases) {
        GridRun run;
        GridSpec spec;
        spec.title = "\"Height\":1,\"Visible\":false";
        spec.groups = std::string("{\"Name\":\"g\",\"ByFields\":\"a\",\"GroupHeader\":{\"Height\":0,"
                                  "\"Visible\":false},\"GroupFooter\":{\"Height\":1,\"Control\":[") +
                      "{\"Type\":\"SummaryBox\",\"Left\":0,\"Top\":0,\"Width\":1,\"Height\":0.8,"
                      "\"SummaryFun\":\"Count\",\"DataField\":\"n\",\"AlignColumn\":\"" +
                      c.column + "\"}]}}";
        run.Load(spec);
        run.Fill({{"x", "p"}, {"x", "q"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        const Sheet s = run.At(0);
        EXPECT_EQ(s.Count("2"), c.drawn ? 1 : 0) << c.column;
        // Aligned to column B, the box takes that column's left edge.
        if (c.drawn) { EXPECT_NEAR(s.LeftOf("2"), s.LeftOf("p"), P) << c.column; }
    }
}

// ---- Threads ------------------------------------------------------------------------------------

// The bytes of every sheet of a grouped 2,000-row report.
std::vector<std::vector<uint8_t>> GroupedRun() {
    GridRun run;
    GridSpec spec;
    spec.title = "\"Height\":1,\"RepeatStyle\":\"OnPage\"";
    spec.groups = CountingGroup("\"RepeatOnPage\":true,");
    spec.content = "\"Height\":0.6,\"AlternatingBackColor\":\"Aqua\"";
    run.Load(spec);
    run.FillNumbered(2000, 20);
    std::vector<std::vector<uint8_t>> sheets;
    if (!run.Generate()) return sheets;
    for (int32_t i = 0; i < run.Pages(); ++i) {
        const MetafilePage* page = run.engine->PageAt(i);
        sheets.emplace_back(page->GetRecords(), page->GetRecords() + page->GetRecordsSize());
    }
    return sheets;
}

TEST(GridThreads, TwoThreadsGiveTheBytesOfOne) {
    const auto alone = GroupedRun();
    ASSERT_GT(alone.size(), 10u);
    std::vector<std::vector<uint8_t>> a, b;
    std::thread ta([&] { a = GroupedRun(); });
    std::thread tb([&] { b = GroupedRun(); });
    ta.join();
    tb.join();
    EXPECT_TRUE(a == alone);
    EXPECT_TRUE(b == alone);
}

// ---- Reference images ---------------------------------------------------------------------------

// Plays the first sheet onto an image of the paper's size and compares it with the reviewed
// reference (VX_UPDATE_REFERENCES=1 writes it anew).
void CompareWithReference(const GridRun& run, const std::string& name) {
    const MetafilePageInfo& info = run.engine->PageAt(0)->GetPageInfo();
    const int w = info.paperWidth / P, h = info.paperHeight / P;
    CvxCairoImageGraphics out(nullptr, w, h);
    out.FillRect(RECT{0, 0, w * P, h * P}, 0xFFFFFF);
    run.engine->PageAt(0)->Play(out);
    out.FlushSurface();
    // Anti-aliased glyph edges may differ a little between font builds.
    const vxtest::ReferenceComparison c = vxtest::CompareWithReferencePng(
        out.surface(), std::string(VX_FIXTURES_DIR) + "/pages/" + name, 48,
        std::string(VX_BUILD_DIR) + "/actual_" + name);
    ASSERT_EQ(c.error, "");
    EXPECT_GE(c.different, 0) << name << ": sizes differ";
    EXPECT_LE(c.different, 20) << name << ": largest channel difference " << c.largest;
}

void SmallPaper(GridRun& run) {
    CVXPrinter& p = run.report->GetPrinter();
    p.DesignPaperWidth = 12;
    p.DesignPaperLength = 9;
    p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 0.5;
    p.DesignLeftMargin = p.DesignRightMargin = p.DesignTopMargin = p.DesignBottomMargin = 0.5;
}

TEST(GridImages, GroupedPageWithBorderLinesAndAlternatingColours) {
    GridRun run;
    GridSpec spec;
    spec.grid = "\"Border\":{\"Styles\":\"[DrawLeft|DrawTop|DrawRight|DrawBottom]\","
                "\"Pen\":{\"Width\":2,\"Color\":\"Navy\"}},\"ColLine\":{\"Color\":\"Gray\"},"
                "\"RowLine\":{\"Color\":\"Silver\"},";
    spec.width = 4;
    spec.content = "\"Height\":0.6,\"BackColor\":\"White\",\"AlternatingBackColor\":\"Aqua\"";
    spec.title = "\"Height\":0.7,\"BackColor\":\"Silver\"";
    spec.groups = CountingGroup();
    run.Load(spec);
    SmallPaper(run);
    run.Fill({{"north", "a"}, {"north", "b"}, {"north", "c"}, {"south", "d"}, {"south", "e"}});
    ASSERT_TRUE(run.Generate()) << run.messages;
    CompareWithReference(run, "grid_grouped.png");
}

TEST(GridImages, ThreePageColumns) {
    GridRun run;
    GridSpec spec;
    spec.grid = "\"PageColumnCount\":3,\"PageColumnSpacing\":0.3,"
                "\"PageColumnDirection\":\"DownAcrossEqual\",";
    spec.width = 1.5;
    spec.content = "\"Height\":0.6";
    spec.title = "\"Height\":0.6,\"RepeatStyle\":\"OnPageColumn\"";
    run.Load(spec);
    SmallPaper(run);
    run.FillNumbered(8);
    ASSERT_TRUE(run.Generate()) << run.messages;
    CompareWithReference(run, "grid_page_columns.png");
}

}  // namespace

TEST(GridGroups, SectionBookmarksGoBelowTheBookmarkedGroups) {
    // Two groups whose sections give no level: a group header goes one level below each
    // bookmarked group before it, the rows below every bookmarked group.
    struct Case {
        const char* why;
        std::string outerHeader;  // items of the outer group's header
        std::vector<std::string> marks;
    };
    const Case cases[] = {
        {"outer header bookmarked",
         "\"BookmarkText\":\"G [#a#]\",",
         {"G x/1", "I p/2", "R 0/3", "I q/2", "R 1/3", "G y/1", "I r/2", "R 2/3"}},
        {"outer header without bookmark", "",
         {"I p/1", "R 0/2", "I q/1", "R 1/2", "I r/1", "R 2/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GridRun run;
        GridSpec spec;
        spec.content = "\"Height\":1,\"BookmarkText\":\"R [#n#]\"";
        const std::string inner =
            "{\"Name\":\"h\",\"ByFields\":\"b\",\"GroupHeader\":{\"Height\":1,"
            "\"BookmarkText\":\"I [#b#]\",\"Control\":[" + Box("FieldBox", "\"DataField\":\"b\"") +
            "]},\"GroupFooter\":{\"Height\":0}}";
        spec.groups = CountingGroup(c.outerHeader) + "," + inner;
        run.Load(spec);
        run.Fill({{"x", "p"}, {"x", "q"}, {"y", "r"}});
        ASSERT_TRUE(run.Generate()) << run.messages;
        std::vector<std::string> got;
        for (const MetafileBookmarkEntry& m : run.engine->GetPageMetafile()->GetBookmarks())
            if (m.level > 0)
                got.push_back(pagestest::Narrow(m.text) + "/" + std::to_string(m.level));
        EXPECT_EQ(got, c.marks);
    }
}
