// The table of contents: a report header named by TOCReportHeader holds a title above a free
// grid whose rows are the line formats of the bookmark levels; the lines list the bookmarks the
// body's group headers recorded and link to them; the table of contents' pages go first.
// Templates are small JSON texts written here, rows are filled through the recordset and the
// pages are read back from the recorded metafile. Every run checks that the measuring and the
// output pass counted the same sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"
#include "render/text/layout.h"

using namespace vexil;
using pagestest::P;

namespace {

constexpr double kCm = 96.0 / 2.54;

int32_t Len(double cm) {
    return ToLengthUnits(cm, kCm);
}

// Paper 12 x 10 cm, margins 1 cm: a body of 10 x 8 cm.
constexpr double kPaperWidth = 12, kPaperHeight = 10;

struct TocSpec {
    // Items of the table of contents' header (each followed by a comma).
    std::string header = "";
    int rows = 2;           // the free grid's rows (line formats)
    bool freeGrid = true;   // the header holds the free grid
    int columns = 1;        // TOCColumnCount
    std::string lineHeight = "0.6";
    // Report headers before the table of contents' header (full objects, comma-separated).
    std::string before;
    // Report items after the grid (each preceded by a comma).
    std::string report;
    // Bookmark level of the second group's header.
    int innerLevel = 2;
};

std::string SysVar(const char* var, int level, const char* left, const char* width,
                   const char* align) {
    return "{\"Type\":\"SystemVarBox\",\"Name\":\"v\",\"Left\":" + std::string(left) +
           ",\"Top\":0,\"Width\":" + width + ",\"Height\":0.6,\"SystemVar\":\"" + var +
           "\",\"GroupIndex\":" + std::to_string(level) + ",\"TextAlign\":\"" + align + "\"}";
}

// One line format: the entry's number, its text and its page, a dotted leader between the last
// two.
std::string LineCell(int level) {
    return "{\"row\":" + std::to_string(level) +
           ",\"col\":1,\"FreeCell\":true,\"BorderCustom\":true,\"Border\":{\"Styles\":\"[]\","
           "\"Pen\":{\"Width\":1,\"Style\":\"Dot\"}},\"Control\":[" +
           SysVar("BookmarkNo", level, "0", "0.8", "MiddleLeft") + "," +
           SysVar("BookmarkText", level, "1", "4", "MiddleLeft") + "," +
           SysVar("BookmarkPageNo", level, "8", "2", "MiddleRight") + "]}";
}

std::string TemplateText(const TocSpec& s) {
    std::string rows, cells;
    for (int i = 1; i <= s.rows; ++i) {
        rows += std::string(i > 1 ? "," : "") + "{\"index\":" + std::to_string(i) +
                ",\"Height\":" + s.lineHeight + "}";
        cells += std::string(i > 1 ? "," : "") + LineCell(i);
    }
    const std::string grid =
        "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Left\":0,\"Top\":1,\"Width\":10,"
        "\"ColumnCount\":1,\"RowCount\":" + std::to_string(s.rows) +
        ",\"TitleRows\":0,\"FreeGridColumn\":[{\"index\":1,\"Width\":10}],\"FreeGridRow\":[" +
        rows + "],\"FreeGridCell\":[" + cells + "]}";
    const std::string title =
        "{\"Type\":\"StaticBox\",\"Name\":\"t\",\"Left\":0,\"Top\":0,\"Width\":5,\"Height\":0.8,"
        "\"Text\":\"Contents\"}";
    const std::string toc = "{\"Name\":\"TOC\",\"Height\":3," + s.header + "\"Control\":[" +
                            title + (s.freeGrid ? "," + grid : "") + "]}";
    auto group = [](const char* name, const char* field, int level) {
        return "{\"Name\":\"" + std::string(name) + "\",\"ByFields\":\"" + field +
               "\",\"GroupHeader\":{\"Height\":1,\"BookmarkText\":\"[#" + field +
               "#]\",\"BookmarkLevel\":" + std::to_string(level) +
               ",\"Control\":[{\"Type\":\"FieldBox\",\"Left\":0,\"Top\":0,\"Width\":5,"
               "\"Height\":0.8,\"DataField\":\"" + field + "\"}]},\"GroupFooter\":{\"Height\":0}}";
    };
    char paper[128];
    std::snprintf(paper, sizeof paper, "\"Size\":256,\"Width\":%g,\"Height\":%g", kPaperWidth,
                  kPaperHeight);
    return "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
           "\"Printer\":{" + std::string(paper) +
           ",\"LeftMargin\":1,\"RightMargin\":1,\"TopMargin\":1,\"BottomMargin\":1},"
           "\"TOCReportHeader\":\"TOC\",\"TOCColumnCount\":" + std::to_string(s.columns) +
           ",\"ReportHeader\":[" + (s.before.empty() ? "" : s.before + ",") + toc +
           "],\"DetailGrid\":{\"ShowColLine\":false,\"ShowRowLine\":false,\"Border\":{"
           "\"Styles\":\"[]\"},\"Recordset\":{\"Field\":[{\"Name\":\"a\"},{\"Name\":\"b\"},"
           "{\"Name\":\"n\",\"Type\":\"Integer\"}]},\"Column\":[{\"Name\":\"A\",\"Width\":3},"
           "{\"Name\":\"B\",\"Width\":3}],\"ColumnContent\":{\"Height\":1,"
           "\"ColumnContentCell\":[{\"Column\":\"A\",\"DataField\":\"a\"},{\"Column\":\"B\","
           "\"DataField\":\"b\"}]},\"ColumnTitle\":{\"Height\":1,\"Visible\":false,"
           "\"ColumnTitleCell\":[{\"GroupTitle\":false,\"Column\":\"A\",\"Text\":\"TA\"},"
           "{\"GroupTitle\":false,\"Column\":\"B\",\"Text\":\"TB\"}]},\"Group\":[" +
           group("g1", "a", 1) + "," + group("g2", "b", s.innerLevel) + "]}" + s.report + "}";
}

// Logs every text layout as "Text l,t,r,b 'text'" (the rectangle on the page).
class TocTextTarget : public pagestest::LogTarget {
public:
    void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override {
        log.push_back("Text " + pagestest::RectText(r) + " '" +
                      pagestest::Narrow(layout.text()) + "'");
    }
    void DrawTextLayoutLines(const RECT& r, TextBlockLayout& layout, int first,
                             int end) override {
        log.push_back("Text " + pagestest::RectText(r) + " '" +
                      pagestest::Narrow(layout.GetLinesText(first, end)) + "'");
    }
};

struct Text {
    RECT r;
    std::string text;
};

struct TocSheet {
    std::vector<std::string> log;
    std::vector<Text> Texts() const {
        std::vector<Text> out;
        for (const std::string& l : log) {
            if (l.rfind("Text ", 0) != 0) continue;
            Text t;
            std::sscanf(l.c_str(), "Text %d,%d,%d,%d", &t.r.left, &t.r.top, &t.r.right,
                        &t.r.bottom);
            // A box draws its text 1 pixel inside: the box's own edges.
            t.r = RECT{t.r.left - P, t.r.top - P, t.r.right + P, t.r.bottom + P};
            const size_t q = l.find('\'');
            t.text = l.substr(q + 1, l.size() - q - 2);
            out.push_back(t);
        }
        return out;
    }
    bool Has(const std::string& text) const {
        for (const Text& t : Texts())
            if (t.text == text) return true;
        return false;
    }
    std::optional<Text> Find(const std::string& text) const {
        for (const Text& t : Texts())
            if (t.text == text) return t;
        return std::nullopt;
    }
    // Horizontal lines drawn with a dotted pen: {x1, x2, y}.
    std::vector<std::array<int32_t, 3>> Leaders() const {
        std::vector<std::array<int32_t, 3>> out;
        for (const std::string& l : log) {
            int32_t x1, y1, x2, y2;
            if (std::sscanf(l.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2) == 4 && y1 == y2 &&
                l.size() > 2 && l.compare(l.size() - 2, 2, "/2") == 0)
                out.push_back({x1, x2, y1});
        }
        return out;
    }
};

struct TocRun {
    TocRun() {
        static const bool ready = [] {
            pagestest::StartPageEngine();
            marvane::SetLangText(26534, u"page too small");
            return true;
        }();
        (void)ready;
    }
    void Load(const TocSpec& spec) {
        pagestest::LoadGridReport(TemplateText(spec), report, engine, rs);
    }
    // Rows of (a, b); n counts them.
    void Fill(const std::vector<std::pair<std::string, std::string>>& rows) {
        pagestest::AppendRows(*rs, rows);
    }
    // `groups` outer groups named x0, x1, ... of `inner` inner groups of `rows` rows each.
    void FillGroups(int groups, int inner, int rows) {
        std::vector<std::pair<std::string, std::string>> data;
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < inner; ++i)
                for (int r = 0; r < rows; ++r)
                    data.push_back({"x" + std::to_string(g), "y" + std::to_string(g) + "." +
                                                                 std::to_string(i)});
        Fill(data);
    }
    bool Generate() {
        testutil::ScopedRecordingUI ui;
        const bool ok = engine->GeneratePages(3, false, false, false);
        messages.clear();
        for (const auto& shown : ui.ui.shown) messages += marvane::Utf16ToUtf8(shown.text) + "\n";
        // The measuring pass counted the body's sheets; the table of contents adds its own.
        if (ok) {
            EXPECT_GE(engine->GetPageCount(), engine->GetTotalPageCount());
        }
        return ok;
    }
    int32_t Pages() const { return engine->GetPageCount(); }
    TocSheet At(int32_t i) const {
        TocTextTarget t;
        engine->PageAt(i)->Play(t);
        return TocSheet{t.log};
    }
    // The first sheet (from 0) that shows `text`, -1 when none.
    int32_t SheetOf(const std::string& text, int32_t from = 0) const {
        for (int32_t i = from; i < Pages(); ++i)
            if (At(i).Has(text)) return i;
        return -1;
    }
    std::unique_ptr<CVXReport> report;
    CvxPageEngineImpl* engine = nullptr;
    CVXRecordset* rs = nullptr;
    std::string messages;
};

// The table of contents' lines of a sheet: {number, text, page} by row, read from the texts
// drawn at the three boxes' left edges.
struct Line {
    std::string no, text, page;
    int32_t top = 0;
    int32_t textLeft = 0;
};

// Lines by column, then by top; `columns` split the 10 cm body.
std::vector<Line> Lines(const TocSheet& s, int columns = 1) {
    std::map<std::pair<int32_t, int32_t>, Line> byTop;
    const int32_t left = Len(1), width = Len(10) / columns;
    for (const Text& t : s.Texts()) {
        if (t.text == "Contents" || t.text.rfind("Page", 0) == 0) continue;
        // Boxes are at 0, 1 and 8 cm of the format (shifted with the column's width).
        const int32_t column = (t.r.left - left) / width;
        const int32_t x = t.r.left - left - column * width;
        Line& line = byTop[{column, t.r.top}];
        line.top = t.r.top;
        if (x < Len(0.5)) {
            line.no = t.text;
            line.textLeft = t.r.left;
        } else if (x < Len(5)) {
            line.text = t.text;
        } else {
            line.page = t.text;
        }
    }
    std::vector<Line> out;
    for (auto& [top, line] : byTop) out.push_back(line);
    return out;
}

// The bookmarks and links of a run, one text each.
void Describe(const PageMetafile& m, std::vector<std::string>& marks,
              std::vector<std::string>& links) {
    for (const MetafileBookmarkEntry& b : m.GetBookmarks())
        marks.push_back(std::to_string(b.level) + " " + std::to_string(b.page) + " " +
                        std::to_string(b.position) + " " + marvane::Utf16ToUtf8(b.text));
    for (int32_t i = 0; i < m.GetLinkCount(); ++i) {
        const MetafileLink l = m.GetLink(i);
        links.push_back(std::to_string(l.page) + " " + pagestest::RectText(l.rect) + " -> " +
                        std::to_string(l.targetPage) + " " + std::to_string(l.targetPosition));
    }
}

// ---- The main case -----------------------------------------------------------------------------

TEST(TableOfContents, LinesLinksAndLeadersListTheBookmarksBeforeTheBody) {
    TocRun run;
    TocSpec spec;
    run.Load(spec);
    run.FillGroups(3, 2, 2);  // 12 rows and 9 headers of 1 cm: several body pages
    ASSERT_TRUE(run.Generate()) << run.messages;
    const int32_t toc = run.engine->GetPageCount() - run.engine->GetTotalPageCount();
    ASSERT_EQ(toc, 1);
    ASSERT_GE(run.Pages(), 4);
    const TocSheet first = run.At(0);
    ASSERT_TRUE(first.Has("Contents"));
    // The body follows: no line on its pages, no title.
    for (int32_t i = 1; i < run.Pages(); ++i) EXPECT_FALSE(run.At(i).Has("Contents")) << i;

    const std::vector<Line> lines = Lines(first);
    const std::vector<std::string> texts = {"x0", "y0.0", "y0.1", "x1", "y1.0",
                                            "y1.1", "x2", "y2.0", "y2.1"};
    const std::vector<std::string> numbers = {"1", "1", "2", "2", "1", "2", "3", "1", "2"};
    ASSERT_EQ(lines.size(), texts.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(lines[i].text, texts[i]);
        EXPECT_EQ(lines[i].no, numbers[i]);
        // The page shown is the body page the group header is on, counted without the table of
        // contents.
        const int32_t sheet = run.SheetOf(texts[i], toc);
        ASSERT_GE(sheet, 1);
        EXPECT_EQ(lines[i].page, std::to_string(sheet - toc + 1));
        // Each line sits below the title, 0.6 cm below the one before.
        if (i > 0) {
            EXPECT_NEAR(lines[i].top - lines[i - 1].top, Len(0.6), 1);
        }
    }
    EXPECT_NEAR(lines[0].top, Len(2), 1);

    // One link per line, from the table of contents' page to its bookmark's page (the body
    // page shifted by the table of contents) and position.
    const PageMetafile& mf = *run.engine->GetPageMetafile();
    ASSERT_EQ(mf.GetLinkCount(), static_cast<int32_t>(lines.size()));
    std::vector<MetafileBookmarkEntry> marks;
    for (const MetafileBookmarkEntry& b : mf.GetBookmarks())
        if (b.level > 0) marks.push_back(b);
    ASSERT_EQ(marks.size(), lines.size());
    for (int32_t i = 0; i < mf.GetLinkCount(); ++i) {
        const MetafileLink link = mf.GetLink(i);
        SCOPED_TRACE(texts[size_t(i)]);
        EXPECT_EQ(link.page, 1);
        EXPECT_EQ(link.targetPage, run.SheetOf(texts[size_t(i)], toc) + 1);
        // The outline points at the same body page.
        EXPECT_EQ(marks[size_t(i)].page, link.targetPage);
        EXPECT_EQ(marks[size_t(i)].text, marvane::Utf8ToUtf16(texts[size_t(i)]));
        EXPECT_EQ(link.targetPosition, marks[size_t(i)].position);
        // The header's text on its page lies at the bookmark's position.
        const TocSheet target = run.At(link.targetPage - 1);
        ASSERT_TRUE(target.Find(texts[size_t(i)]));
        EXPECT_EQ(target.Find(texts[size_t(i)])->r.top, link.targetPosition);
        // The link covers its line across the column.
        EXPECT_EQ(link.rect.top, lines[size_t(i)].top);
        EXPECT_EQ(link.rect.bottom - link.rect.top, Len(0.6));
        EXPECT_EQ(link.rect.left, Len(1));
        EXPECT_EQ(link.rect.right, Len(11));
    }

    // The dotted leader runs from behind the entry's text to before its page number, 2 pixels
    // clear of both, at the middle of the line.
    const auto leaders = first.Leaders();
    ASSERT_EQ(leaders.size(), lines.size());
    for (size_t i = 0; i < leaders.size(); ++i) {
        const auto [x1, x2, y] = leaders[i];
        const std::optional<Text> text = first.Find(lines[i].text);
        std::optional<Text> page;
        for (const Text& t : first.Texts())
            if (t.r.top == lines[i].top && t.r.left >= Len(9)) page = t;
        ASSERT_TRUE(text && page);
        // The middle of the text box, moved by half the pen's width.
        EXPECT_NEAR(y, lines[i].top + Len(0.6) / 2 + P / 2, 1);
        EXPECT_GT(x1, text->r.left + 2 * P) << "after the text";
        EXPECT_LT(x1, text->r.right) << "the text is shorter than its box";
        EXPECT_LT(x2, page->r.right - 2 * P) << "before the page number";
        EXPECT_GT(x2, page->r.left) << "the number is shorter than its box";
    }
}

// ---- Edge cases ---------------------------------------------------------------------------------

TEST(TableOfContents, EdgeCases) {
    const std::string cover =
        "{\"Name\":\"Cover\",\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\",\"Left\":0,"
        "\"Top\":0,\"Width\":5,\"Height\":0.8,\"Text\":\"Cover\"}]}";
    const std::string pageHeader =
        ",\"PageHeader\":{\"Height\":0.8,\"Control\":[{\"Type\":\"StaticBox\",\"Name\":"
        "\"__TOC__\",\"Left\":0,\"Top\":0,\"Width\":4,\"Height\":0.6,\"Text\":\"Index\"},{"
        "\"Type\":\"StaticBox\",\"Name\":\"body\",\"Left\":5,\"Top\":0,\"Width\":4,"
        "\"Height\":0.6,\"Text\":\"Report\"}]}";
    struct Case {
        const char* why;
        TocSpec spec;
        int groups, inner;
        // Checks on the run; the table of contents' page count comes first.
        void (*check)(const TocRun& run, int32_t toc);
    };
    std::vector<Case> cases;
    {
        Case c{"two columns fill the first to the bottom, then the second, then a new page", {},
               24, 1, nullptr};
        c.spec.rows = 1;
        c.spec.columns = 2;
        c.check = [](const TocRun& run, int32_t toc) {
            // 7 cm below the title hold 11 lines of 0.6 cm per column: 22 on the first page.
            ASSERT_EQ(toc, 2);
            const std::optional<Text> first = run.At(0).Find("x0");
            const std::optional<Text> next = run.At(1).Find("x22");
            ASSERT_TRUE(first && next);
            EXPECT_EQ(next->r.left, first->r.left);
            EXPECT_NEAR(next->r.top, Len(1), 1);  // the second page has no title
            for (int i = 0; i < 24; ++i) {
                const std::string name = "x" + std::to_string(i);
                const int32_t sheet = i < 22 ? 0 : 1;
                const std::optional<Text> t = run.At(sheet).Find(name);
                ASSERT_TRUE(t) << name;
                const int32_t column = i < 11 || i >= 22 ? 0 : 1;
                EXPECT_EQ(t->r.left, first->r.left + column * ((Len(kPaperWidth) - 2 * Len(1)) / 2)) << name;
                const int32_t row = i < 22 ? i % 11 : i - 22;
                const int32_t top = sheet == 0 ? first->r.top : next->r.top;
                EXPECT_NEAR(t->r.top, top + row * Len(0.6), 1) << name;
            }
        };
        cases.push_back(c);
    }
    {
        Case c{"a level deeper than the free grid's rows gives no line", {}, 2, 2, nullptr};
        c.spec.rows = 1;
        c.check = [](const TocRun& run, int32_t toc) {
            ASSERT_EQ(toc, 1);
            const std::vector<Line> lines = Lines(run.At(0));
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].text, "x0");
            EXPECT_EQ(lines[1].text, "x1");
        };
        cases.push_back(c);
    }
    {
        Case c{"three pages with the header's NewPage After end on a fourth, empty one", {}, 30,
               0, nullptr};
        c.spec.rows = 1;
        c.spec.header = "\"NewPage\":\"After\",";
        c.check = [](const TocRun& run, int32_t toc) {
            ASSERT_EQ(toc, 4);
            EXPECT_FALSE(Lines(run.At(2)).empty());
            EXPECT_TRUE(run.At(3).Texts().empty());
            EXPECT_TRUE(run.At(4).Has("x0"));
        };
        cases.push_back(c);
    }
    {
        Case c{"controls named __TOC__ show on the table of contents' pages only", {}, 2, 1,
               nullptr};
        c.spec.report = pageHeader;
        c.check = [](const TocRun& run, int32_t toc) {
            ASSERT_EQ(toc, 1);
            EXPECT_TRUE(run.At(0).Has("Index"));
            EXPECT_FALSE(run.At(0).Has("Report"));
            for (int32_t i = 1; i < run.Pages(); ++i) {
                EXPECT_FALSE(run.At(i).Has("Index")) << i;
                EXPECT_TRUE(run.At(i).Has("Report")) << i;
            }
        };
        cases.push_back(c);
    }
    {
        Case c{"headers before the host are laid out with the table of contents", {}, 2, 1,
               nullptr};
        c.spec.before = cover;
        c.check = [](const TocRun& run, int32_t toc) {
            ASSERT_EQ(toc, 1);
            const TocSheet s = run.At(0);
            ASSERT_TRUE(s.Find("Cover") && s.Find("Contents"));
            EXPECT_NEAR(s.Find("Cover")->r.top, Len(1), 1);
            EXPECT_NEAR(s.Find("Contents")->r.top, Len(2), 1);
            for (int32_t i = 1; i < run.Pages(); ++i) EXPECT_FALSE(run.At(i).Has("Cover")) << i;
        };
        cases.push_back(c);
    }
    {
        Case c{"a header without free grid lists nothing", {}, 2, 1, nullptr};
        c.spec.freeGrid = false;
        c.check = [](const TocRun& run, int32_t toc) {
            ASSERT_EQ(toc, 1);
            const std::vector<Text> texts = run.At(0).Texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, "Contents");
            EXPECT_EQ(run.engine->GetPageMetafile()->GetLinkCount(), 0);
        };
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TocRun run;
        run.Load(c.spec);
        run.FillGroups(c.groups, std::max(c.inner, 1), 1);
        ASSERT_TRUE(run.Generate()) << run.messages;
        c.check(run, run.engine->GetPageCount() - run.engine->GetTotalPageCount());
    }
}

TEST(TableOfContents, FailuresStopTheRun) {
    struct Case {
        const char* why;
        int rows;
        const char* lineHeight;
        const char* message;
    };
    const Case cases[] = {
        {"a free grid without rows", 0, "0.6", "Not define TOC level in FreeGrid."},
        {"a line taller than a fresh page", 1, "9", "page too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TocRun run;
        TocSpec spec;
        spec.rows = c.rows;
        spec.lineHeight = c.lineHeight;
        run.Load(spec);
        run.FillGroups(2, 1, 1);
        EXPECT_FALSE(run.Generate());
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
        EXPECT_EQ(run.engine->GetPageCount(), 0);
    }
}

// A run handed to a consumer gives it the sheets, bookmarks and links of the run that keeps its
// pages. A consumer that can put the last sheets in front gets the body's sheets as they end
// (none kept) and then the table of contents' pages to move; any other gets every sheet at the
// end, in the final order.
TEST(TableOfContents, ConsumersGetTheSheetsInTheirFinalOrder) {
    struct Consumer : IvxSheetConsumer {
        bool movable = false;
        CvxPageEngineImpl* engine = nullptr;
        std::vector<std::vector<std::string>> sheets;  // what each sheet draws
        std::vector<int32_t> moved;
        std::vector<std::string> marks, links;
        int32_t maxHeld = 0, taken = 0;
        bool CanMoveSheetsToFront() const override { return movable; }
        void BeginSheets(int32_t) override {}
        void AddSheet(const MetafilePage& sheet, const MetafilePageInfo&) override {
            TocTextTarget target;
            sheet.Play(target);
            sheets.push_back(target.log);
            if (const PageMetafile* recording = engine->GetRecordingMetafile())
                maxHeld = std::max(maxHeld, recording->GetPageCount());
        }
        void TakeSheet(std::unique_ptr<MetafilePage> sheet, const MetafilePageInfo& info) override {
            ++taken;
            AddSheet(*sheet, info);
        }
        void MoveLastSheetsToFront(int32_t count) override {
            moved.push_back(count);
            std::rotate(sheets.begin(), sheets.end() - count, sheets.end());
        }
        void EndSheets(const PageMetafile& m) override {
            Describe(m, marks, links);
        }
    };
    TocRun kept;
    TocSpec spec;
    kept.Load(spec);
    kept.FillGroups(10, 3, 1);  // 40 lines: several pages of contents before the body
    ASSERT_TRUE(kept.Generate()) << kept.messages;
    const int32_t tocPages = kept.Pages() - kept.engine->GetTotalPageCount();
    ASSERT_GE(tocPages, 3);
    std::vector<std::string> keptMarks, keptLinks;
    Describe(*kept.engine->GetPageMetafile(), keptMarks, keptLinks);
    for (bool movable : {true, false}) {
        SCOPED_TRACE(movable ? "moving consumer" : "plain consumer");
        TocRun run;
        run.Load(spec);
        run.FillGroups(10, 3, 1);
        Consumer c;
        c.movable = movable;
        c.engine = run.engine;
        ASSERT_TRUE(run.engine->GeneratePages(3, false, false, false, &c));
        ASSERT_EQ(c.sheets.size(), static_cast<size_t>(kept.Pages()));
        for (int32_t i = 0; i < kept.Pages(); ++i)
            EXPECT_EQ(c.sheets[size_t(i)], kept.At(i).log) << "sheet " << i;
        EXPECT_EQ(c.marks, keptMarks);
        EXPECT_EQ(c.links, keptLinks);
        if (movable) {
            EXPECT_EQ(c.taken, kept.Pages());
            EXPECT_LE(c.maxHeld, 1);
            EXPECT_EQ(c.moved, std::vector<int32_t>{tocPages});
        } else {
            EXPECT_EQ(c.taken, 0);
            EXPECT_TRUE(c.moved.empty());
        }
    }
}

// Two logical pages to a sheet: the table of contents' sheets (half as many as its pages, one
// more for an odd count) come first, every body sheet after them, kept or handed to a consumer.
TEST(TableOfContents, DividedSheetsMoveTheContentsSheetsToTheFront) {
    // A sheet of contents shows page numbers at 8 cm of the body, where the body shows nothing.
    auto isContents = [](const TocSheet& sheet) {
        for (const Text& t : sheet.Texts())
            if (t.r.left >= Len(1) + Len(7.5)) return true;
        return false;
    };
    struct Consumer : IvxSheetConsumer {
        std::function<bool(const TocSheet&)> isContents;
        std::vector<bool> contents;  // per sheet: whether it is a sheet of contents
        std::vector<int32_t> moved;
        bool CanMoveSheetsToFront() const override { return true; }
        void BeginSheets(int32_t) override {}
        void AddSheet(const MetafilePage& sheet, const MetafilePageInfo&) override {
            TocTextTarget target;
            sheet.Play(target);
            contents.push_back(isContents(TocSheet{target.log}));
        }
        void TakeSheet(std::unique_ptr<MetafilePage> sheet, const MetafilePageInfo& info) override {
            AddSheet(*sheet, info);
        }
        void MoveLastSheetsToFront(int32_t count) override {
            moved.push_back(count);
            std::rotate(contents.begin(), contents.end() - count, contents.end());
        }
        void EndSheets(const PageMetafile&) override {}
    };
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "handed to a consumer" : "kept");
        TocRun run;
        TocSpec spec;
        run.Load(spec);
        run.report->PageDivideCount = 2;
        run.FillGroups(10, 3, 1);  // several pages of contents
        Consumer c;
        c.isContents = isContents;
        std::vector<bool> contents;
        if (streamed) {
            ASSERT_TRUE(run.engine->GeneratePages(3, false, false, false, &c));
            contents = c.contents;
        } else {
            ASSERT_TRUE(run.engine->GeneratePages(3, false, false, false));
            for (int32_t i = 0; i < run.Pages(); ++i) contents.push_back(isContents(run.At(i)));
        }
        ASSERT_GE(contents.size(), 4u);
        const auto sheets = static_cast<int32_t>(std::count(contents.begin(), contents.end(), true));
        ASSERT_GE(sheets, 2);
        for (int32_t i = 0; i < static_cast<int32_t>(contents.size()); ++i)
            EXPECT_EQ(contents[size_t(i)], i < sheets) << "sheet " << i;
        // Divided sheets are kept until the contents are in front: none is moved later.
        if (streamed) {
            EXPECT_TRUE(c.moved.empty());
        }
    }
}

// Two reports with a table of contents generated at once record the same pages as one alone.
TEST(TableOfContentsThreads, TwoRunsRecordTheBytesOfOne) {
    auto pages = [] {
        TocRun run;
        TocSpec spec;
        run.Load(spec);
        run.FillGroups(4, 2, 2);
        std::vector<std::vector<uint8_t>> out;
        if (!run.Generate()) return out;
        for (int32_t i = 0; i < run.Pages(); ++i) {
            const MetafilePage& p = *run.engine->PageAt(i);
            out.emplace_back(p.GetRecords(), p.GetRecords() + p.GetRecordsSize());
        }
        return out;
    };
    const auto alone = pages();
    ASSERT_GE(alone.size(), 2u);
    std::vector<std::vector<uint8_t>> a, b;
    std::thread t1([&] { a = pages(); });
    std::thread t2([&] { b = pages(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

}  // namespace
