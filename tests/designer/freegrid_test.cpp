// The design free grid: its first layout, merged areas and their cutting, column order and
// deletion, counts lowered and raised, its copy to and from the engine grid (judged by the
// engine's own plain-JSON encoding) and a grid at the count limits, whose cells are made only
// where they are stored or show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/lang.h"
#include "designer/model/freegrid.h"
#include "designer/model/textboxes.h"
#include "designcontrols.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace freegrid_test {

class DesignFreeGrid : public DesignControlTest {
protected:
    CDSFreeGrid& NewGrid() {
        auto& g = Add<CDSFreeGrid>(vxctFreeGrid);
        g.UpdateLayout();
        return g;
    }
    // "r,c" of the covering cell at each position of the first `rows` x `columns`, "-" where
    // none covers it.
    static std::string Covering(CDSFreeGrid& g, int rows, int columns) {
        std::string out;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                const CDSFreeGridCell* k = g.CoveringCellAt(r, c);
                out += k ? std::to_string(k->GetRowIndex()) + std::to_string(k->GetColumnIndex())
                         : std::string("--");
                out += c < columns ? " " : "";
            }
            out += r < rows ? "|" : "";
        }
        return out;
    }
};

// A new grid is 5 x 5 of 3 cm by 0.58 cm: its width 15 cm plus its frame less one column line,
// its height from 2.9 cm likewise; docked Fill the last column takes up the difference and
// stops at 0 rather than going negative.
TEST_F(DesignFreeGrid, FirstLayoutAndDocking) {
    CDSFreeGrid& g = NewGrid();
    EXPECT_EQ(g.ColumnCount, 5);
    EXPECT_EQ(g.RowCount, 5);
    EXPECT_EQ(g.Border.styles, 15);
    const int32_t column = g.DefaultColumnDevice(), row = g.DefaultRowDevice();
    EXPECT_EQ(column, Cm(3.0));
    EXPECT_EQ(g.Width.device, g.AddHorizontalFrame(5 * column - 256));
    EXPECT_EQ(g.Height.device, g.AddVerticalFrame(5 * row - 256));
    for (int c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g.GetColumnWidth(c), column);
        EXPECT_EQ(g.GetColumnLeft(c), g.GetPaddedRect().left + (c - 1) * column);
    }
    // Docked in the 16 cm wide header, the last column grows by the difference.
    g.Dock = vxdsFill;
    g.ArrangeInCell(*std::make_unique<VXRect>(cell->GetRect()), 0, 0);
    g.UpdateLayout();
    const int32_t content = g.GetPaddedRect().Width();
    EXPECT_EQ(g.GetColumnWidth(5), content - 4 * column + 256);
    // Narrower than four columns: the last one is 0 wide, never negative.
    g.Dock = vxdsNone;
    g.SetBounds(0, 0, Cm(5), Cm(1));
    g.Dock = vxdsFill;
    g.UpdateLayout();
    EXPECT_EQ(g.ColumnAt(5).Width.device, 0);
}

// Merged areas, each from a fresh grid: spans set on stored cells, then a layout.
TEST_F(DesignFreeGrid, MergedAreas) {
    const struct {
        const char* name;
        struct Span {
            int r, c, colSpan, rowSpan;
        } spans[3];
        const char* covering;  // rows of the 5 x 5 grid
        const char* spansAfter;  // "cs x rs" of each span's anchor after the layout
    } cases[] = {
        {"(1,1) 3 x 2 covers five",
         {{1, 1, 3, 2}},
         "-- 11 11 -- --|11 11 11 -- --|-- -- -- -- --|-- -- -- -- --|-- -- -- -- --",
         "3x2 "},
        {"a span of 4 on column 4 is clipped to 2",
         {{2, 4, 4, 1}},
         "-- -- -- -- --|-- -- -- -- 24|-- -- -- -- --|-- -- -- -- --|-- -- -- -- --",
         "2x1 "},
        {"an anchor reaching into an earlier area is cut back and stored",
         {{1, 3, 1, 3}, {2, 1, 4, 2}},
         "-- -- -- -- --|-- 21 13 -- --|21 21 13 -- --|-- -- -- -- --|-- -- -- -- --",
         "1x3 2x2 "},
        {"a cell inside an earlier area stays covered whatever its spans",
         {{1, 1, 3, 3}, {2, 2, 3, 3}},
         "-- 11 11 -- --|11 11 11 -- --|11 11 11 -- --|-- -- -- -- --|-- -- -- -- --",
         "3x3 3x3 "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CDSFreeGrid& g = NewGrid();
        for (const auto& s : k.spans) {
            if (s.r == 0) break;
            CDSFreeGridCell& c = g.CellAt(s.r, s.c);
            c.ColSpan = s.colSpan;
            c.RowSpan = s.rowSpan;
        }
        host.TakeDelivered();
        g.UpdateLayout();
        EXPECT_EQ(Covering(g, 5, 5), k.covering);
        std::string spans;
        for (const auto& s : k.spans) {
            if (s.r == 0) break;
            const CDSFreeGridCell& c = g.CellAt(s.r, s.c);
            spans += std::to_string(c.ColSpan) + "x" + std::to_string(c.RowSpan) + " ";
        }
        EXPECT_EQ(spans, k.spansAfter);
        g.GetCell().DeleteControl(g);
    }
    // The cut is announced with the cell (change 0x20).
    CDSFreeGrid& g = NewGrid();
    g.CellAt(1, 3).RowSpan = 3;
    g.CellAt(2, 1).ColSpan = 4;
    host.TakeDelivered();
    g.UpdateLayout();
    bool announced = false;
    for (const auto& note : host.TakeDelivered())
        announced |= note.change == kChangeUndo && note.sender == &g.CellAt(2, 1);
    EXPECT_TRUE(announced);
    // The anchor's rectangle spans its area; a covered cell's text is kept but not drawn.
    CDSFreeGridCell& anchor = g.CellAt(2, 1);
    EXPECT_EQ(anchor.GetOuterRect().left, g.GetColumnLeft(1));
    EXPECT_EQ(anchor.GetOuterRect().right, g.GetColumnLeft(3));
}

// Columns moved and deleted, counts lowered and raised.
TEST_F(DesignFreeGrid, ColumnOrderDeletionAndCounts) {
    CDSFreeGrid& g = NewGrid();
    for (int c = 1; c <= 5; ++c) {
        g.ColumnAt(c).Tag = u"col" + std::u16string(1, static_cast<char16_t>(u'0' + c));
        g.CellAt(1, c).SetText(u"t" + std::u16string(1, static_cast<char16_t>(u'0' + c)));
    }
    g.CellAt(2, 1).ColSpan = 2;
    g.MoveColumn(1, 3);
    const char16_t* tags[] = {u"col2", u"col3", u"col1", u"col4", u"col5"};
    const char16_t* texts[] = {u"t2", u"t3", u"t1", u"t4", u"t5"};
    for (int c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g.ColumnAt(c).Tag, tags[c - 1]);
        EXPECT_EQ(g.ColumnAt(c).GetIndex(), c);
        EXPECT_EQ(g.CellAt(1, c).GetText(), texts[c - 1]);
        EXPECT_EQ(g.CellAt(1, c).GetColumnIndex(), c);
    }
    // The span moved with its cell, unchanged; column 3 is selected.
    EXPECT_EQ(g.CellAt(2, 3).ColSpan, 2);
    ASSERT_EQ(host.selection.size(), 1u);
    EXPECT_EQ(host.selection.back(), &g.ColumnAt(3));

    // Deleting column 2 under a 3-span from column 1 leaves a 2-span; the old column 3 is 2.
    CDSFreeGrid& d = NewGrid();
    d.CellAt(1, 1).ColSpan = 3;
    d.ColumnAt(3).Tag = u"third";
    d.CellAt(3, 5).SetText(u"last");
    d.DeleteColumn(2);
    EXPECT_EQ(d.ColumnCount, 4);
    EXPECT_EQ(d.CellAt(1, 1).ColSpan, 2);
    EXPECT_EQ(d.ColumnAt(2).Tag, u"third");
    EXPECT_EQ(d.CellAt(3, 4).GetText(), u"last");
    EXPECT_EQ(d.FindCell(3, 5), nullptr);

    // 5 -> 3 -> 5: columns 4 and 5 come back with their widths and cells.
    CDSFreeGrid& n = NewGrid();
    n.ColumnAt(5).Width.SetDeviceX(Cm(1.0), report.GetUnitFactors());
    n.CellAt(2, 5).SetText(u"kept");
    n.ColumnCount = 3;
    n.UpdateLayout();
    EXPECT_EQ(n.GetColumnWidth(5), 0);
    EXPECT_EQ(n.FindCell(2, 5), nullptr);  // beyond the count
    n.ColumnCount = 5;
    n.UpdateLayout();
    EXPECT_EQ(n.GetColumnWidth(5), Cm(1.0));
    ASSERT_NE(n.FindCell(2, 5), nullptr);
    EXPECT_EQ(n.FindCell(2, 5)->GetText(), u"kept");
}

// The engine grid of a template comes back from the design grid as the engine saves it; a grid
// all at its defaults writes no column, row or cell.
TEST_F(DesignFreeGrid, EngineCopies) {
    CVXReport original;
    ASSERT_TRUE(original.LoadFromFile(
        marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/model/freegrid_roundtrip.json")
            .c_str()));
    const std::u16string text = PlainTemplateText(original);
    CDSReport design(&host, &original);
    design.ReloadFromEngine(original, 1);
    CVXReport fresh;
    design.SaveToEngine(fresh, 1);
    EXPECT_EQ(U8(PlainTemplateText(fresh)), U8(text));

    // Defaults only, after a layout made every visible cell.
    CDSFreeGrid& g = NewGrid();
    ASSERT_GE(g.GetStoredCellCount(), 25u);
    CVXReport out;
    report.SaveToEngine(out, 1);
    ASSERT_NE(out.GetReportHeaders().GetAt(0), nullptr);
    CVXFreeGrid* written = out.GetReportHeaders().GetAt(0)->GetControls()->GetAt(0)->AsFreeGrid();
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->GetColumns().empty());
    EXPECT_TRUE(written->GetRows().empty());
    EXPECT_TRUE(written->GetCells().empty());
    // One changed value of each kind is written, and only that one.
    g.ColumnAt(2).FixedWidth = true;
    g.RowAt(3).KeepTogether = false;
    g.CellAt(4, 4).DataName = u"d";
    CVXReport changed;
    report.SaveToEngine(changed, 1);
    written = changed.GetReportHeaders().GetAt(0)->GetControls()->GetAt(0)->AsFreeGrid();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->GetColumns().size(), 1u);
    EXPECT_NE(written->FindColumn(2), nullptr);
    // The engine makes the row of a cell it is given; only row 3 carries a value.
    ASSERT_NE(written->FindRow(3), nullptr);
    EXPECT_FALSE(written->FindRow(3)->IsDefault());
    for (const auto& [index, row] : written->GetRows())
        EXPECT_TRUE(index == 3 || row->IsDefault()) << index;
    EXPECT_EQ(written->GetCells().size(), 1u);
    ASSERT_NE(written->FindCell(4, 4), nullptr);
    EXPECT_EQ(written->FindCell(4, 4)->DataName, u"d");

    // A cell without a text whose text box or growth differs from a fresh one is written too,
    // each in a cell of row 1.
    const struct {
        const char* what;
        void (*change)(CDSFreeGridCell& c);
    } kept[] = {
        {"TextAlign", [](CDSFreeGridCell& c) { c.GetContentBox()->SetTextAlign(vxtaMiddleCenter); }},
        {"ForeColor", [](CDSFreeGridCell& c) { c.GetContentBox()->ForeColor = 0xFF; }},
        {"WordWrap", [](CDSFreeGridCell& c) { c.GetContentBox()->TextFormat.SetWordWrap(true); }},
        {"PaddingLeft", [](CDSFreeGridCell& c) { c.GetContentBox()->PaddingLeft = 5; }},
        {"CanGrow", [](CDSFreeGridCell& c) { c.GetContentBox()->CanGrow = true; }},
    };
    for (size_t i = 0; i < std::size(kept); ++i)
        kept[i].change(g.CellAt(1, static_cast<int32_t>(i) + 1));
    CVXReport formats;
    report.SaveToEngine(formats, 1);
    written = formats.GetReportHeaders().GetAt(0)->GetControls()->GetAt(0)->AsFreeGrid();
    ASSERT_NE(written, nullptr);
    for (size_t i = 0; i < std::size(kept); ++i) {
        SCOPED_TRACE(kept[i].what);
        const CVXFreeGridCell* cell = written->FindCell(1, static_cast<int32_t>(i) + 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->IsDefault());
    }
    // The same for rows: a bookmark level, a cursor or a shift mode of a template's row.
    g.RowAt(2).BookmarkLevel = 2;
    g.RowAt(4).Cursor = 3;
    g.RowAt(5).ShiftModeOnHide = 2;
    CVXReport rows;
    report.SaveToEngine(rows, 1);
    written = rows.GetReportHeaders().GetAt(0)->GetControls()->GetAt(0)->AsFreeGrid();
    ASSERT_NE(written, nullptr);
    for (int32_t r : {2, 4, 5}) {
        ASSERT_NE(written->FindRow(r), nullptr) << r;
        EXPECT_FALSE(written->FindRow(r)->IsDefault()) << r;
    }
}

// At the limits (32,768 rows by 1,000 columns) a template's grid loads and lays out making only
// its stored cells and those that show; a cell of row 32,768 is found again by its path.
TEST_F(DesignFreeGrid, LimitGrid) {
    CVXReport engine;
    CVXSection* section = engine.GetReportHeaders().Add();
    section->Height = 3.0;
    auto* eg = section->GetControls()->Add(vxctFreeGrid)->AsFreeGrid();
    ASSERT_NE(eg, nullptr);
    eg->RowCount = 32768;
    eg->ColumnCount = 1000;
    eg->GetOrCreateCell(32768, 1000)->SetText(u"corner");
    eg->GetOrCreateCell(32768, 1)->ColSpan = 3;
    eg->GetOrCreateCell(1, 1)->SetText(u"first");
    CDSReport design(&host, &engine);
    design.ReloadFromEngine(engine, 1);
    ASSERT_EQ(design.GetReportHeaderCount(), 1u);
    CDSReportHeader& rh = design.GetReportHeader(0);
    rh.LayoutCells(true);
    ASSERT_EQ(rh.GetTrickCell().GetControlCount(), 1u);
    auto& g = static_cast<CDSFreeGrid&>(rh.GetTrickCell().GetControl(0));
    g.UpdateLayout();
    // 3 cm high header: about five rows show, and the 16 cm width about six columns.
    EXPECT_LT(g.GetStoredCellCount(), 60u);
    EXPECT_GE(g.GetStoredCellCount(), 3u);
    EXPECT_LT(g.GetStoredRowCount(), 20u);
    EXPECT_EQ(g.GetRowTop(32768), g.GetRowTop(1) + 32767 * g.DefaultRowDevice());
    // The covered cells of the stored span and the corner.
    EXPECT_EQ(g.CoveringCellAt(32768, 3), g.FindCell(32768, 1));
    CDSFreeGridCell* corner = g.FindCell(32768, 1000);
    ASSERT_NE(corner, nullptr);
    ObjectPath path;
    corner->AppendObjectPath(path);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(static_cast<uint32_t>(path.back().position), (32768u << 16) | 1000u);
    const ObjectPath rowPath(path.begin(), path.end() - 1);
    CDSObject* row = design.FindObjectByPath(rowPath);
    ASSERT_NE(row, nullptr);
    auto* r = dynamic_cast<CDSFreeGridRow*>(row);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetIndex(), 32768);
    EXPECT_EQ(FreeGridKeyRow(static_cast<uint32_t>(path.back().position)), 32768);
    EXPECT_EQ(FreeGridKeyColumn(static_cast<uint32_t>(path.back().position)), 1000);
    EXPECT_EQ(g.CellAtKey(static_cast<uint32_t>(path.back().position)).GetText(), u"corner");
    // Posting it writes what was stored and no more.
    CVXReport out;
    design.SaveToEngine(out, 1);
    const std::string plain = U8(PlainTemplateText(out));
    EXPECT_NE(plain.find("\"Text\":\"corner\""), std::string::npos);
    EXPECT_NE(plain.find("\"ColSpan\":3"), std::string::npos);
}

// The property setters: counts, spans and title rows by their ranges (24214 for a refusal, the
// value unchanged), an equal value records no step, a span re-lays out the grid.
TEST_F(DesignFreeGrid, Properties) {
    const std::u16string invalid = marvane::GetLangText(24214);
    CDSFreeGrid& g = NewGrid();
    g.TitleRepeat = true;
    CDSFreeGridCell& c4 = g.CellAt(2, 4);
    const struct {
        const char16_t* name;
        DSClassId id;
        CDSObject* object;
        int32_t value;
        bool refused;
    } rows[] = {
        {u"ColumnCount", dsclass::kFreeGrid, &g, 0, true},
        {u"ColumnCount", dsclass::kFreeGrid, &g, 1001, true},
        {u"ColumnCount", dsclass::kFreeGrid, &g, 1000, false},
        {u"ColumnCount", dsclass::kFreeGrid, &g, 5, false},
        {u"RowCount", dsclass::kFreeGrid, &g, 0, true},
        {u"RowCount", dsclass::kFreeGrid, &g, 32769, true},
        {u"RowCount", dsclass::kFreeGrid, &g, 32768, false},
        {u"RowCount", dsclass::kFreeGrid, &g, 5, false},
        {u"TitleRows", dsclass::kFreeGrid, &g, 5, true},  // equal to RowCount
        {u"TitleRows", dsclass::kFreeGrid, &g, -1, true},
        {u"TitleRows", dsclass::kFreeGrid, &g, 0, false},
        {u"TitleRows", dsclass::kFreeGrid, &g, 4, false},
        {u"ColSpan", dsclass::kFreeGridCell, &c4, 3, true},  // column 4 of 5
        {u"ColSpan", dsclass::kFreeGridCell, &c4, 0, true},
        {u"RowSpan", dsclass::kFreeGridCell, &c4, 5, true},  // row 2 of 5
        {u"RowSpan", dsclass::kFreeGridCell, &c4, 4, false},
        {u"RowSpan", dsclass::kFreeGridCell, &c4, 1, false},
        {u"ColSpan", dsclass::kFreeGridCell, &c4, 2, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(U8(r.name) + " " + std::to_string(r.value));
        const auto& p =
            static_cast<const CTypedProperty<int32_t>&>(PropertyOf(r.name, r.id));
        int32_t before = 0;
        p.Read(*r.object, before);
        const size_t steps = host.history.GetStepCount();
        EXPECT_EQ(WriteProperty(r.name, r.id, *r.object, r.value), r.refused ? invalid : u"");
        int32_t after = 0;
        p.Read(*r.object, after);
        EXPECT_EQ(after, r.refused ? before : r.value);
        EXPECT_EQ(host.history.GetStepCount(), steps + (r.refused ? 0 : 1));
        // The same value again records nothing.
        EXPECT_EQ(WriteProperty(r.name, r.id, *r.object, after), u"");
        EXPECT_EQ(host.history.GetStepCount(), steps + (r.refused ? 0 : 1));
    }
    // The accepted ColSpan 2 covers column 5 of that row at once.
    EXPECT_EQ(g.CoveringCellAt(2, 5), &c4);
    EXPECT_GT(c4.GetRect().Width(), g.GetColumnWidth(4));

    // States: TitleRows read-only while any inspected grid has TitleRepeat off; Text not
    // available while any inspected cell is a free cell; Width read-only for a locked column.
    CDSFreeGrid& other = NewGrid();
    EXPECT_EQ(PropertyOf(u"TitleRows", dsclass::kFreeGrid).GetState({&g}), kStateEditable);
    EXPECT_EQ(PropertyOf(u"TitleRows", dsclass::kFreeGrid).GetState({&g, &other}),
              kStateReadOnly);
    CDSFreeGridCell& free = other.CellAt(1, 1);
    free.SetFreeCell(true);
    const CPropertyBase& text = PropertyOf(u"Text", dsclass::kFreeGridCell);
    EXPECT_EQ(text.GetState({&c4}), kStateEditable);
    EXPECT_EQ(text.GetState({&c4, &free}), kStateNotApplicable);
    const CPropertyBase& width = PropertyOf(u"Width", dsclass::kFreeGridColumn);
    CDSFreeGridColumn& column = g.ColumnAt(2);
    EXPECT_EQ(width.GetState({&column}), kStateEditable);
    column.Lock = kDSLockLayout;
    EXPECT_EQ(width.GetState({&column}), kStateReadOnly);
    // A Width other than 3 cm is shown changed; one past twice the paper's width is refused.
    EXPECT_TRUE(width.IsDefaultValue(column));
    EXPECT_EQ(WriteProperty(u"Width", dsclass::kFreeGridColumn, column, 2.5), u"");
    EXPECT_FALSE(width.IsDefaultValue(column));
    EXPECT_EQ(g.GetColumnWidth(2), Cm(2.5));
    EXPECT_EQ(WriteProperty(u"Width", dsclass::kFreeGridColumn, column, 42.1), invalid);
    EXPECT_EQ(WriteProperty(u"Width", dsclass::kFreeGridColumn, column, -1.0), invalid);
    EXPECT_EQ(column.Width.units, 2.5);
    // Text through the property reaches the inner memo box.
    EXPECT_EQ(WriteProperty(u"Text", dsclass::kFreeGridCell, c4, std::u16string(u"Sum")), u"");
    EXPECT_EQ(c4.GetText(), u"Sum");
}

// Navigation wraps at the edges and skips covered cells; a new grid BackColor reaches the rows
// and cells that had the old one, not a cell with a colour of its own.
TEST_F(DesignFreeGrid, NavigationAndBackColor) {
    CDSFreeGrid& g = NewGrid();
    g.CellAt(1, 1).ColSpan = 2;
    g.UpdateLayout();
    const struct {
        int r, c;
        void (CDSFreeGridCell::*step)();
        int toR, toC;
    } moves[] = {
        {5, 5, &CDSFreeGridCell::SelectNextCell, 1, 1},
        {1, 1, &CDSFreeGridCell::SelectNextCell, 1, 3},  // (1,2) is covered
        {1, 3, &CDSFreeGridCell::SelectPreviousCell, 1, 1},
        {1, 1, &CDSFreeGridCell::SelectPreviousCell, 5, 5},
        {5, 2, &CDSFreeGridCell::SelectCellBelow, 1, 3},
        {1, 4, &CDSFreeGridCell::SelectCellAbove, 5, 3},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.r) + "," + std::to_string(m.c));
        (g.CellAt(m.r, m.c).*m.step)();
        ASSERT_EQ(host.selection.size(), 1u);
        EXPECT_EQ(host.selection[0], &g.CellAt(m.toR, m.toC));
    }
    g.CellAt(2, 2).BackColor = 0x00FF00;
    g.BackColor = 0xEEEEEE;
    g.OnBackColorChanged();
    EXPECT_EQ(g.CellAt(3, 3).BackColor, 0xEEEEEEu);
    EXPECT_EQ(g.RowAt(3).BackColor, 0xEEEEEEu);
    EXPECT_EQ(g.CellAt(2, 2).BackColor, 0x00FF00u);
}

// Centimetres to inches: the report-unit lengths are divided by 2.54, the lengths on the
// surface stay, also for a column far wider than the paper (no limit stops the conversion).
TEST_F(DesignFreeGrid, UnitConversion) {
    CDSFreeGrid& g = NewGrid();
    const DSUnitFactors& f = report.GetUnitFactors();
    g.ColumnAt(1).Width.SetUnitsX(100.0, f);
    g.RowAt(2).Height.SetUnitsY(1.27, f);
    const int32_t wide = g.ColumnAt(1).Width.device, high = g.RowAt(2).Height.device;
    g.ConvertLengthUnits(1, 2);
    EXPECT_DOUBLE_EQ(g.ColumnAt(1).Width.units, 100.0 / 2.54);
    EXPECT_DOUBLE_EQ(g.RowAt(2).Height.units, 0.5);
    EXPECT_EQ(g.ColumnAt(1).Width.device, wide);
    EXPECT_EQ(g.RowAt(2).Height.device, high);
}

}  // namespace freegrid_test
