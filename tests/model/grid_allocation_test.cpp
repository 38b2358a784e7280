// Running out of memory while grid parts are created: every allocation of the operation is made
// to fail in turn. The public member reports the failure under its task name and gives null, and
// the grid keeps exactly what it had (no half-made column, cell or group). The allocation
// functions of this test program count down a per-thread budget; a negative budget (the default)
// never fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "core/encodings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "modeltest.h"
#include "support/failingnew.h"

using vxtest::allocationsLeft;

using namespace vexil;

namespace {

class GridAllocations : public modeltest::ModelTest {};

// What the grid holds, as one text.
std::string Shape(CVXDetailGrid& g) {
    return std::to_string(g.Columns.GetCount()) + "/" +
           std::to_string(g.ColumnContent.ContentCells.GetCount()) + "/" +
           std::to_string(g.ColumnTitle.GetShowOrder().size()) + "/" +
           std::to_string(g.ColumnTitle.TitleCells.GetCount()) + "/" +
           std::to_string(g.Groups.GetCount());
}

TEST_F(GridAllocations, FailuresAreReportedAndLeaveNothingBehind) {
    CVXReport r;
    CVXDetailGrid* g = r.InsertDetailGrid();
    g->AddColumn(u"A", u"a", u"a", 3);
    CVXFreeGrid* free = r.EnsurePageHeader()->Controls.Add(vxctFreeGrid)->AsFreeGrid();
    const struct {
        const char16_t* task;
        std::function<bool()> run;  // true when the operation gave its object
    } cases[] = {
        {u"Columns::Add", [&] { return g->Columns.Add() != nullptr; }},
        {u"DetailGrid::AddColumn", [&] { return g->AddColumn(u"B", u"b", u"b", 2) != nullptr; }},
        {u"ColumnTitleCells::AddGroup", [&] { return g->AddGroupTitle(u"G", u"g") != nullptr; }},
        {u"Groups::Add", [&] { return g->Groups.Add() != nullptr; }},
        {u"FreeGrid::CellAt", [&] { return free->CellAt(2, 2) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(c.task));
        int failures = 0;
        for (long budget = 0; budget < 1000; ++budget) {
            recording.ui.shown.clear();
            const std::string before = Shape(*g);
            const size_t cellsBefore = free->GetCells().size();
            allocationsLeft = budget;
            const bool made = c.run();
            allocationsLeft = -1;
            if (made) {
                // Nothing failed half-way unnoticed.
                EXPECT_TRUE(recording.ui.shown.empty()) << budget;
                break;
            }
            ++failures;
            EXPECT_EQ(Shape(*g), before) << budget;
            EXPECT_EQ(free->GetCells().size(), cellsBefore) << budget;
            ASSERT_EQ(recording.ui.shown.size(), 1u) << budget;
            EXPECT_NE(recording.ui.shown[0].text.find(c.task), std::u16string::npos) << budget;
        }
        EXPECT_GT(failures, 0);
    }
    // The grid still works and saves.
    r.SaveKind = CVXReport::kSaveKindPlainJson;
    EXPECT_FALSE(r.SaveToStr().empty());
}

}  // namespace
