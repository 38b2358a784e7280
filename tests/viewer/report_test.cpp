// The display report root: headers, grid and footers stacked in the view, sections fitted to
// the view, the table-of-contents header, hidden headers, shrinking grids and drawing failures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/engineui.h"
#include "core/recordingui.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace report_test {

// Returns two JSON keys without outer braces, to be set among other keys. An empty list gives an
// empty array. Names go in unescaped, so they must not contain quotes or backslashes.
std::string Sections(const std::vector<std::pair<std::string, int>>& headers,
                     const std::vector<std::pair<std::string, int>>& footers) {
    auto list = [](const std::vector<std::pair<std::string, int>>& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
            out += (i ? "," : "") + std::string("{\"Name\":\"") + s[i].first +
                   "\",\"Height\":" + std::to_string(s[i].second) + ",\"BackColor\":\"000000FF\"}";
        return out;
    };
    return "\"ReportHeader\":[" + list(headers) + "],\"ReportFooter\":[" + list(footers) + "]";
}

std::unique_ptr<CVXReport> SectionsReport(const std::string& sections, const std::string& more = "") {
    // The comma follows the additional keys only when there are some; otherwise two commas would
    // meet and the JSON would be invalid.
    auto r = viewertest::MakeReport("{\"Version\":\"7.0.0.0\"," + (more.empty() ? "" : more + ",") +
                                        sections + "}",
                                    "");
    r->PixelsPerUnitX = r->PixelsPerUnitY = 1.0;
    return r;
}

TEST(ViewerReport, SectionsShareTheViewWhenFitted) {
    // The 800 pixels are shared in proportion to the template heights: 100 of 400 gives 200, and
    // 300 of 400 gives 600. Heights of 0 offer no proportion to divide by, and the last section
    // takes the whole view.
    struct Case {
        int h1, h2;
        int expected1, expected2;
    } cases[] = {{100, 300, 200, 600}, {0, 0, 0, 800}};
    for (const Case& c : cases) {
        viewertest::ViewerDisplay d(SectionsReport(Sections({{"A", c.h1}, {"B", c.h2}}, {})), 400, 800);
        d.host.settings.ResizeToFit = true;
        ASSERT_TRUE(d.Start());
        const auto& headers = d.Root().GetHeaders();
        ASSERT_EQ(headers.size(), 2u);
        EXPECT_EQ(headers[0]->rect.bottom - headers[0]->rect.top, c.expected1 * 256);
        EXPECT_EQ(headers[1]->rect.bottom - headers[1]->rect.top, c.expected2 * 256);
        EXPECT_EQ(headers[1]->rect.top, headers[0]->rect.bottom);
    }
}

// Steps into the formatting of sections by name: it hides one and throws for another. The throw
// also needs armed, so a test can let the layout pass and fail only later.
class HidingSink : public IvxReportHost {
public:
    void OnSectionFormat(CVXReport*, CVXSection* section) override {
        if (section->GetName() == hide) section->Visible = false;
        if (armed && section->GetName() == fail) throw std::runtime_error("custom drawing failed");
    }
    std::u16string hide, fail;
    bool armed = false;
};

TEST(ViewerReport, TableOfContentsAndHiddenHeadersAreLeftOut) {
    viewertest::ViewerDisplay d(SectionsReport(Sections({{"One", 10}, {"Toc", 10}, {"Three", 10}}, {}),
                                               "\"TOCReportHeader\":\"Toc\""));
    ASSERT_TRUE(d.Start());
    // Toc is named as the table-of-contents header. It is left out together with One, which stands
    // before it, and only the header behind it remains.
    ASSERT_EQ(d.Root().GetHeaders().size(), 1u);
    EXPECT_EQ(d.Root().GetHeaders()[0]->GetSection().Name, u"Three");

    HidingSink sink;
    sink.hide = u"Two";
    auto report = SectionsReport(Sections({{"One", 10}, {"Two", 10}}, {{"Foot", 10}}));
    report->SetHostLink(&sink);
    viewertest::ViewerDisplay h(std::move(report));
    ASSERT_TRUE(h.Start());
    // Start already let the sink hide Two. Making it visible again shows that Relayout formats the
    // sections anew and obeys the sink each time, rather than keeping an earlier answer.
    h.report->GetReportHeaders().GetAt(1)->Visible = true;
    h.box.Relayout();
    EXPECT_EQ(h.Root().GetHeaders().size(), 1u);
    EXPECT_EQ(h.Root().GetFooters().size(), 1u);
    // The report was given the sink's bare address, so the link is cut while the sink still lives.
    h.report->SetHostLink(nullptr);
}

std::unique_ptr<CVXReport> GridWithSections(int rows) {
    viewertest::GridSpec spec;
    spec.fields = {"A"};
    spec.width = 100;
    spec.rowHeight = 20;
    spec.titleHeight = 20;
    spec.extraKeys = Sections({{"Head", 30}}, {{"Foot", 40}});
    std::vector<std::vector<std::string>> data(rows, {"x"});
    auto r = viewertest::MakeReport(viewertest::GridTemplate(spec), viewertest::RowsXml(spec.fields, data));
    r->PixelsPerUnitX = r->PixelsPerUnitY = 1.0;
    return r;
}

TEST(ViewerReport, HeadersGridAndFootersStack) {
    viewertest::ViewerDisplay d(GridWithSections(3), 400, 400);
    ASSERT_TRUE(d.Start());
    CDispReport& root = d.Root();
    const RECT grid = d.Grid().GetRect();
    // The header's 30 template units are 30 pixels, and the grid begins right below them.
    EXPECT_EQ(grid.top, 30 * 256);
    // The rows all fit: the grid shrinks to them and the footer follows directly.
    EXPECT_EQ(root.GetFooters()[0]->rect.top, grid.bottom);
    // A grid filling the view would end at 360 pixels, leaving 40 for the footer; three rows and a
    // title end well above that.
    EXPECT_LT(grid.bottom, 400 * 256 - 40 * 256);
    EXPECT_EQ(root.GetLeftoverRect().top, root.GetFooters()[0]->rect.bottom);
    d.Paint();
    // The header, centred with the grid's columns, in its back colour.
    EXPECT_EQ(d.Pixel(200, 10), 0x0000FFu);

    viewertest::ViewerDisplay n(GridWithSections(3), 400, 400);
    n.host.settings.ShowHeader = false;
    ASSERT_TRUE(n.Start());
    EXPECT_EQ(n.Grid().GetRect().top, 0);
    n.Paint();
    EXPECT_NE(n.Pixel(200, 10), 0x0000FFu);
}

TEST(ViewerReport, ADrawingFailureIsShownOncePerRoot) {
    testutil::RecordingEngineUI ui;
    // The recorder is a local object installed for the whole process. It has to be taken out
    // before the test returns, or later tests would call into a dead object.
    marvane::SetEngineUI(&ui);
    HidingSink sink;
    sink.fail = u"Head";
    auto report = GridWithSections(2);
    report->SetHostLink(&sink);
    viewertest::ViewerDisplay d(std::move(report));
    ASSERT_TRUE(d.Start());
    // Armed only after Start, so the first layout succeeds and the exception comes out of the
    // drawing.
    sink.armed = true;
    d.Paint();
    d.Paint();
    // Both paints fail and both are counted, yet only the first brings up a message. The exception
    // does not leave Paint.
    EXPECT_EQ(d.Root().GetDrawFailures(), 2);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_NE(ui.shown[0].text.find(u"CDispReport::Draw"), std::u16string::npos);
    // A root built again shows its first failure again.
    d.box.Reset(true);
    d.box.Start(true);
    d.Paint();
    EXPECT_EQ(ui.shown.size(), 2u);
    d.report->SetHostLink(nullptr);
    marvane::SetEngineUI(nullptr);
}

TEST(ViewerReport, TheDataLevelIsGivenBackOnReset) {
    auto report = GridWithSections(2);
    // The pointer stays good after the move, since moving a unique_ptr hands over the same object,
    // now owned by the display.
    CVXReport* r = report.get();
    viewertest::ViewerDisplay d(std::move(report));
    ASSERT_TRUE(d.Start());
    // Start raises the counter by one and Reset takes it back, so the two must stay paired; Reset
    // also drops the root.
    EXPECT_EQ(r->RunCounter, 1);
    d.box.Reset(false);
    EXPECT_EQ(r->RunCounter, 0);
    EXPECT_EQ(d.box.GetRoot(), nullptr);
}

}  // namespace report_test
