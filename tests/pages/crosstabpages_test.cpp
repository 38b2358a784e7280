// Pages of a cross table: the page engine lays out the generated grid that runs in place of the
// template grid, with its item titles and values, and the template grid again once the
// cross table is off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"
#include "render/text/layout.h"

using namespace vexil;

namespace {

// Logs the text of every text layout drawn.
class CrossTextTarget : public pagestest::LogTarget {
public:
    void DrawTextLayout(const RECT&, TextBlockLayout& layout) override {
        texts.push_back(pagestest::Narrow(layout.text()));
    }
    void DrawTextLayoutLines(const RECT&, TextBlockLayout& layout, int first, int end) override {
        texts.push_back(pagestest::Narrow(layout.GetLinesText(first, end)));
    }
    std::vector<std::string> texts;
};

const char kCrossPagesTemplate[] =
    R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},)"
    R"("DetailGrid":{"IsCrossTab":true,"Recordset":{"Field":[{"Name":"Region"},{"Name":"Month"},)"
    R"({"Name":"Amount","Type":"Float"}]},)"
    R"("Column":[{"Name":"Region","Width":2},{"Name":"Amount","Width":2},{"Name":"Total","Width":2}],)"
    R"("ColumnContent":{"ColumnContentCell":[{"Column":"Region","DataField":"Region"},)"
    R"({"Column":"Amount","DataField":"Amount"},{"Column":"Total","DataField":"Amount"}]},)"
    R"("ColumnTitle":{"ColumnTitleCell":[{"GroupTitle":false,"Column":"Region","Text":"Region"},)"
    R"({"GroupTitle":false,"Column":"Amount","Text":"M[#Month#]"},)"
    R"({"GroupTitle":false,"Column":"Total","Text":"Sum"}]},)"
    R"("CrossTab":{"HCrossFields":"Month","VCrossFields":"Region","TotalCols":1}}})";

const char16_t kCrossPagesRows[] =
    u"{\"rows\":[{\"Region\":\"North\",\"Month\":\"1\",\"Amount\":5},"
    u"{\"Region\":\"South\",\"Month\":\"2\",\"Amount\":7},"
    u"{\"Region\":\"North\",\"Month\":\"2\",\"Amount\":3}]}";

// The texts of the first page of the report's generated pages, within a data run as the
// exports make them (`inRun`) or without one.
std::vector<std::string> FirstPageTexts(CVXReport& report, bool inRun = true) {
    testutil::ScopedRecordingUI ui;
    auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
    EXPECT_NE(engine, nullptr);
    if (inRun) {
        EXPECT_TRUE(report.GenerateData());
    }
    const bool ok = engine && engine->GeneratePages(3, false, false, false);
    if (inRun) report.DestroyData();
    if (!ok || engine->GetPageCount() < 1) return {};
    EXPECT_TRUE(ui.ui.shown.empty());
    CrossTextTarget target;
    engine->PageAt(0)->Play(target);
    return target.texts;
}

TEST(CrossTabPages, PagesShowTheGeneratedGrid) {
    pagestest::StartPageEngine();
    CVXReport report;
    ASSERT_TRUE(report.LoadFromStr(marvane::Utf8ToUtf16(kCrossPagesTemplate).c_str()));
    ASSERT_NE(report.GetDetailGrid(), nullptr);
    ASSERT_TRUE(report.LoadDataFromXML(kCrossPagesRows));
    // Titles, then the rows: each region with its monthly amounts (none where missing) and total;
    // the same when pages are made outside a data run.
    const std::vector<std::string> expected{"Region", "M1", "M2", "Sum", "North",
                                            "5",      "3",  "8",  "South", "7", "7"};
    EXPECT_EQ(FirstPageTexts(report), expected);
    ASSERT_TRUE(report.LoadDataFromXML(kCrossPagesRows));
    EXPECT_EQ(FirstPageTexts(report, false), expected);
    // Without the cross table the template grid prints as it is.
    report.GetDetailGrid()->SetIsCrossTab(false);
    ASSERT_TRUE(report.LoadDataFromXML(kCrossPagesRows));
    EXPECT_EQ(FirstPageTexts(report), (std::vector<std::string>{"Region", "M1", "Sum", "North", "5",
                                                                "5", "South", "7", "7", "North",
                                                                "3", "3"}));
}

}  // namespace
