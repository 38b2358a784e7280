// The page adapt strategies' column arithmetic on a small grid view.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "core/exceptions.h"
#include "engine/model/report/report.h"
#include "engine/pages/adaptstrategy.h"
#include "engine/pages/pageengine.h"

using namespace vexil;

namespace {

// Builds a view from column widths. The widths of the first fixCols columns are summed into
// fixedColumnsWidth, stopping at the last column; the per-column fixedWidth flag is separate and
// stays false here.
AdaptGridView View(std::vector<int32_t> widths, int32_t w, int32_t fixCols = 0) {
    AdaptGridView v;
    for (int32_t width : widths) v.columns.push_back({width, 0, false});
    v.printableWidth = w;
    v.fixCols = fixCols;
    for (int32_t i = 0; i < fixCols && i < static_cast<int32_t>(widths.size()); ++i)
        v.fixedColumnsWidth += widths[i];
    return v;
}

// The engine takes the report's address, so report must stay declared before it: members are built
// in order and destroyed in reverse.
struct Fixture {
    CVXReport report;
    CvxPageEngineImpl engine{&report};
    std::vector<AdaptSegment> Run(int32_t method, AdaptGridView& v) {
        auto s = CreatePageAdaptStrategy(engine, method);
        s->Adapt(v);
        // The to-new-page strategies hand out their segments through parts(), the others leave
        // them in the view. The result is a copy, since the strategy dies with this call.
        if (auto* parts = dynamic_cast<CvxPageToNewPageStrategy*>(s.get())) return parts->parts();
        return v.segments;
    }
};

TEST(PageAdaptStrategy, SegmentsAndParts) {
    using Segs = std::vector<AdaptSegment>;
    // A segment is its width, first column and last column. With 200 of 1000 units fixed, 800
    // remain: 600 + 712 = 1312 just fits 800 + 512, but 600 + 713 breaks. A part followed by
    // another is one unit narrower than its columns, hence 1311, while the last keeps its full
    // width. Wrapping also makes several segments but stays at one part.
    struct Case {
        const char* name;
        int32_t method;
        AdaptGridView view;
        Segs expected;
        int32_t partCount;
    } cases[] = {
        {"discard cuts at the printable width", 1, View({400, 500, 300}, 900), Segs{{900, 0, 1}}, 1},
        {"discard keeps narrow grids whole", 1, View({400, 300}, 900), Segs{{700, 0, 1}}, 1},
        {"to new page: a part as wide as the page breaks", 5, View({600, 600, 600}, 1200),
         Segs{{599, 0, 0}, {599, 1, 1}, {600, 2, 2}}, 3},
        {"to new page: two narrow columns share a part", 5, View({500, 600, 600}, 1200),
         Segs{{1099, 0, 1}, {600, 2, 2}}, 2},
        {"repeat fixed columns: 512 units of tolerance", 7, View({200, 600, 712, 500}, 1000, 1),
         Segs{{1311, 1, 2}, {500, 3, 3}}, 2},
        {"repeat fixed columns: 513 over breaks", 7, View({200, 600, 713, 500}, 1000, 1),
         Segs{{599, 1, 1}, {1213, 2, 3}}, 2},
        {"wrap with every column fixed makes no segment", 2, View({300, 300}, 1000, 2), Segs{}, 1},
        {"wrap after the fixed columns", 9, View({100, 400, 400, 400}, 1000, 1),
         Segs{{800, 1, 2}, {400, 3, 3}}, 1},
        {"normal: one segment", 4, View({400, 500, 300}, 900), Segs{{1200, 0, 2}}, 1},
    };
    for (Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.Run(c.method, c.view), c.expected) << c.name;
        EXPECT_EQ(f.engine.GetPartCount(), c.partCount) << c.name;
    }
}

TEST(PageAdaptStrategy, ResizeToFitFillsThePrintableWidthExactly) {
    Fixture f;
    // The widths add up to 1101 and must shrink to 997. Cutting every share down would give 301 +
    // 301 + 302 + 91 = 995, so the exact sum rules out lost fractions. The left border shifts x
    // and takes nothing from the width.
    AdaptGridView v = View({333, 333, 334, 101}, 997);
    v.leftBorderWidth = 7;
    f.Run(3, v);
    int32_t sum = 0;
    for (const AdaptColumn& c : v.columns) sum += c.width;
    EXPECT_EQ(sum, 997);
    EXPECT_EQ(v.segments, (std::vector<AdaptSegment>{{997, 0, 3}}));
    EXPECT_EQ(v.columns[0].x, 7);
    EXPECT_EQ(v.columns[1].x, 7 + v.columns[0].width);
    // Fixed-width columns keep their width; the others share what is left.
    AdaptGridView mixed = View({200, 300, 300}, 1000);
    mixed.columns[0].fixedWidth = true;
    f.Run(3, mixed);
    EXPECT_EQ(mixed.columns[0].width, 200);
    EXPECT_EQ(mixed.columns[1].width + mixed.columns[2].width, 800);
    // Every column fixed: nothing to scale by, the widths stay.
    AdaptGridView fixed = View({200, 300}, 1000);
    for (AdaptColumn& c : fixed.columns) c.fixedWidth = true;
    f.Run(3, fixed);
    EXPECT_EQ(fixed.columns[0].width, 200);
    EXPECT_EQ(fixed.columns[1].width, 300);
    // The segment takes the printable width of 1000 although the columns cover just 500.
    EXPECT_EQ(fixed.segments, (std::vector<AdaptSegment>{{1000, 0, 1}}));
}

// The fixed column fills all 1000 units, leaving no room for the second one beside it.
TEST(PageAdaptStrategy, FixedColumnsAsWideAsThePageStopTheRun) {
    Fixture f;
    AdaptGridView v = View({1000, 300}, 1000, 1);
    EXPECT_THROW(f.Run(7, v), marvane::CvxException);
}

TEST(PageAdaptStrategy, TheRunMakesItsStrategyFromTheGridsMethod) {
    struct Case {
        int32_t method;
        bool (*is)(CvxPageAdaptStrategy*);
    } cases[] = {
        {1, [](CvxPageAdaptStrategy* s) { return dynamic_cast<CvxPageDiscardStrategy*>(s) != nullptr; }},
        {6, [](CvxPageAdaptStrategy* s) {
             return dynamic_cast<CvxPageToNewPageStrategy*>(s) != nullptr &&
                    dynamic_cast<CvxPageToNewPageRFCStrategy*>(s) == nullptr;
         }},
        {8, [](CvxPageAdaptStrategy* s) { return dynamic_cast<CvxPageToNewPageRFCStrategy*>(s) != nullptr; }},
        {4, [](CvxPageAdaptStrategy* s) { return dynamic_cast<CvxPageNormalStrategy*>(s) != nullptr; }},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Generation makes the strategy from this method, so it is set first, and a failed run
        // must stop before the strategy is read.
        f.report.EnsureDetailGrid()->PrintAdaptMethod = c.method;
        ASSERT_TRUE(f.engine.GeneratePagesDefault(3, false));
        EXPECT_TRUE(c.is(f.engine.GetAdaptStrategy())) << c.method;
    }
}

}  // namespace
