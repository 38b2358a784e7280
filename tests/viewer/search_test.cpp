// Text search over the display grid: case folding, whole words, wrapping, hidden rows, repeated
// searches and hits on other screen pages.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/model/grid/rowstatus.h"
#include "engine/model/report/report.h"
#include "viewer/display/dispgrid.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace search_test {

struct SearchBench {
    SearchBench(const std::vector<std::vector<std::string>>& rows, const std::string& groups = "") {
        viewertest::GridSpec spec;
        spec.fields = {"K", "T"};
        spec.groupsJson = groups;
        auto report = viewertest::MakeReport(viewertest::GridTemplate(spec),
                                             viewertest::RowsXml(spec.fields, rows));
        d = std::make_unique<viewertest::ViewerDisplay>(std::move(report), 400, 300);
    }
    CDispDetailGrid& G() { return d->Grid(); }
    std::unique_ptr<viewertest::ViewerDisplay> d;
};

TEST(ViewerSearch, MatchesByTheRules) {
    SearchBench b({{"1", "xyz"}, {"2", "ABC Straße"}, {"3", "foo_x foo"}, {"4", "foo_bar"}});
    ASSERT_TRUE(b.d->Start());
    struct Case {
        const char16_t* text;
        bool matchCase, wholeWord;
        int row, column;
    } cases[] = {
        {u"abc", false, false, 1, 1},
        {u"abc", true, false, -1, -1},
        {u"STRASSE", false, false, 1, 1},
        {u"foo", false, true, 2, 1},
        {u"bar", false, true, -1, -1},
        {u"3", false, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const bool found = b.G().Search(c.text, c.matchCase, c.wholeWord, false, false, true);
        EXPECT_EQ(found, c.row >= 0);
        if (c.row >= 0) {
            EXPECT_EQ(b.G().GetFoundRow(), c.row);
            EXPECT_EQ(b.G().GetFoundColumn(), c.column);
        }
    }
}

TEST(ViewerSearch, WrapsRepeatsAndStopsAfterOnePass) {
    SearchBench b({{"1", "hit"}, {"2", "none"}, {"3", "hit"}, {"4", "none"}});
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    // From the last cell downwards: wraps to row 0.
    g.SelectCell(3, 1, false);
    EXPECT_TRUE(g.Search(u"hit", false, false, false, true, true));
    EXPECT_EQ(g.GetFoundRow(), 0);
    // The same search again continues after the hit, then comes back to its start and stops.
    EXPECT_TRUE(g.Search(u"hit", false, false, false, true, false));
    EXPECT_EQ(g.GetFoundRow(), 2);
    EXPECT_FALSE(g.Search(u"hit", false, false, false, true, false));
    // Another direction starts a new search from the selection.
    g.SelectCell(3, 1, false);
    EXPECT_TRUE(g.Search(u"hit", false, false, true, true, false));
    EXPECT_EQ(g.GetFoundRow(), 2);
    EXPECT_FALSE(g.Search(u"absent", false, false, false, false, true));
}

TEST(ViewerSearch, HiddenRowsAreNeverTestedNorNeededToEndAPass) {
    SearchBench b({{"1", "a"}, {"1", "b"}, {"2", "c"}, {"2", "hit"}},
                  R"([{"Name":"G","ByFields":"K","GroupHeader":{"Height":0.6},"GroupFooter":{"Height":0.6}}])");
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    const int32_t last = g.GetRowEntryCount() - 1;
    ASSERT_EQ(g.GetRowKind(last), 3);
    // The last group footer is hidden: the downward walk wraps to row 0 past it.
    g.GetRowStatusList().SetStatus(last, 0);
    g.SelectCell(last - 1, 1, false);
    EXPECT_TRUE(g.Search(u"a", true, false, false, true, true));
    EXPECT_EQ(g.GetFoundRow(), 1);
    // A row holding the text but hidden is passed over.
    const int32_t hitRow = last - 1;
    g.GetRowStatusList().SetStatus(hitRow, 0);
    EXPECT_FALSE(g.Search(u"hit", true, false, false, false, true));
    // A search whose start row was hidden after it began still ends after one pass.
    g.GetRowStatusList().SetStatus(hitRow, 20 * 256);
    g.SelectCell(2, 1, false);
    g.StartSearch(u"zzz", true, false, false, true);
    g.GetRowStatusList().SetStatus(2, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(g.FindNext());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ViewerSearch, AHitOnAnotherPageTurnsToIt) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 30; ++i) rows.push_back({std::to_string(i), i == 23 ? "needle" : "hay"});
    SearchBench b(rows);
    b.d->host.settings.RowsPerPage = 10;
    ASSERT_TRUE(b.d->Start());
    EXPECT_TRUE(b.G().Search(u"needle", false, false, false, false, true));
    EXPECT_EQ(b.G().GetFoundRow(), 23);
    EXPECT_EQ(b.G().GetCurrentPage(), 2);
    EXPECT_GT(b.d->host.statusChanges, 0);
}

}  // namespace search_test
