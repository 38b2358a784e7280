/*
 * Takes a two-row, three-column grid through the shared bench from template text to a painted
 * picture, checking the entry, column and visible row counts on the way.
 */
#include <gtest/gtest.h>

#include "engine/model/report/report.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace smoke_test {

TEST(ViewerSmoke, BuildsLaysOutAndPaintsAGrid) {
    viewertest::GridSpec spec;
    spec.fields = {"A", "B", "C"};
    auto report = viewertest::MakeReport(viewertest::GridTemplate(spec),
                                         viewertest::RowsXml(spec.fields, {{"a1", "b1", "c1"},
                                                                           {"a2", "b2", "c2"}}));
    viewertest::ViewerDisplay d(std::move(report));
    ASSERT_TRUE(d.Start());
    CDispDetailGrid& g = d.Grid();
    EXPECT_EQ(g.GetRowEntryCount(), 2);
    EXPECT_EQ(g.GetColumns().size(), 3u);
    EXPECT_EQ(g.GetVisibleRows().size(), 2u);
    d.Paint();
    // Writes the surface that the Paint call above has drawn; nothing is painted again.
    d.WritePng(viewertest::OutputPath("viewer_smoke.png"));
}

}  // namespace smoke_test
