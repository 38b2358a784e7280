// What the display shows against the engine's own output: each detail row's cell texts equal
// its row of the report's CSV export; and the per-row caches stay bounded while a long list is
// scrolled through.
#include <gtest/gtest.h>

#include "core/encodings.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispgrid.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace texts_test {

// Splits CSV text into rows of plain cells in one pass, one character at a time. While quoted is
// set, commas and line breaks are ordinary text. The any flag tells a blank line from a row whose
// only cell is empty.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted cell stands for one quote, so the second one is
            // skipped: "a""b" gives a"b. The length check keeps the look-ahead inside the text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
            // A comma alone makes the line a row, so a line holding only "," gives two empty
            // cells.
            any = true;
        } else if (c == '\r') {
        } else if (c == '\n') {
            row.push_back(cell);
            // A blank line has just put one empty cell into row, but any is still false, so it is
            // dropped. A line holding only "" has set any and is kept.
            if (any || !cell.empty()) rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    // The last row may end without a line break and would otherwise be lost.
    if (any || !cell.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// The four columns cover different sources of cell text: a plain field, a formatted integer, a
// formatted float, and a free cell whose memo box joins two fields.
std::string BuildTemplate() {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
      "DetailGrid":{"Recordset":{"Field":[{"Name":"Name"},{"Name":"Qty","Type":"Integer","Format":"#,##0"},
          {"Name":"Amount","Type":"Float","Format":"#,##0.00"},{"Name":"Note"}]},
        "Column":[{"Name":"Name","Width":3},{"Name":"Qty","Width":2},{"Name":"Amount","Width":3},{"Name":"Note","Width":4}],
        "ColumnTitle":{"Height":0.6,"ColumnTitleCell":[{"GroupTitle":false,"Column":"Name","Text":"Name"},
          {"GroupTitle":false,"Column":"Qty","Text":"Qty"},{"GroupTitle":false,"Column":"Amount","Text":"Amount"},
          {"GroupTitle":false,"Column":"Note","Text":"Note"}]},
        "ColumnContent":{"Height":0.6,"ColumnContentCell":[{"Column":"Name","DataField":"Name"},
          {"Column":"Qty","DataField":"Qty","TextAlign":"MiddleRight"},{"Column":"Amount","DataField":"Amount"},
          {"Column":"Note","FreeCell":true,"Control":[{"Type":"MemoBox","Name":"N","Width":4,"Height":0.6,"Text":"[#Name#]: [#Note#]"}]}]}}})";
}

TEST(ViewerTexts, CellTextsEqualTheRowsOfTheCsvExport) {
    std::string data = "<xml>";
    const char* names[] = {"Acme Tools", "北京星河贸易", "Zeta, Ltd", "O'Brien \"&\" Sons"};
    for (int i = 0; i < 12; ++i) {
        std::string name = names[i % 4];
        std::string escaped;
        // Only & and " are escaped, as the names hold no angle brackets. Going byte by byte is
        // fine for the Chinese name, since no byte of a multi-byte UTF-8 character equals either
        // of them.
        for (char c : name) escaped += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
        // The numbers are large enough to need the thousands separators of the formats: the last
        // row has 11 * 997 = 10967 and 11 * 1234.5 = 13579.5.
        data += "<row><Name>" + escaped + "</Name><Qty>" + std::to_string(i * 997) + "</Qty><Amount>" +
                std::to_string(i * 1234.5) + "</Amount><Note>n" + std::to_string(i) + "</Note></row>";
    }
    data += "</xml>";
    auto exported = viewertest::MakeReport(BuildTemplate(), data);
    const CVXBinaryObject* out = exported->ExportDirectToBinaryObject(6);
    ASSERT_NE(out, nullptr);
    std::string csv(reinterpret_cast<const char*>(out->data()), static_cast<size_t>(out->size));
    // A byte order mark left in place would stick to the first cell, and the comparison with
    // "Name" below would fail.
    if (csv.rfind("\xEF\xBB\xBF", 0) == 0) csv.erase(0, 3);
    const auto rows = ParseCsv(csv);
    // One title row and twelve data rows, so display row r is compared with rows[r + 1].
    ASSERT_EQ(rows.size(), 13u) << csv;
    EXPECT_EQ(rows[0][0], "Name");

    viewertest::ViewerDisplay d(viewertest::MakeReport(BuildTemplate(), data));
    ASSERT_TRUE(d.Start());
    CDispDetailGrid& g = d.Grid();
    ASSERT_EQ(g.GetRowEntryCount(), 12);
    for (int r = 0; r < 12; ++r) {
        // GetCellText takes only a column and reads the selected row, so the selection has to move
        // first.
        g.SelectCell(r, 0, false);
        ASSERT_EQ(rows[r + 1].size(), 4u) << r;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(marvane::Utf16ToUtf8(g.GetCellText(c)), rows[r + 1][c]) << r << "," << c;
    }
    // A column index past the last column gives an empty text.
    EXPECT_EQ(g.GetCellText(9), u"");
}

TEST(ViewerTexts, RowCachesStayAFewScreensAroundTheRowsShown) {
    viewertest::GridSpec spec;
    spec.fields = {"A", "B"};
    std::vector<std::vector<std::string>> data;
    for (int i = 0; i < 3000; ++i) data.push_back({"a" + std::to_string(i), "b" + std::to_string(i)});
    viewertest::ViewerDisplay d(viewertest::MakeReport(viewertest::GridTemplate(spec),
                                                       viewertest::RowsXml(spec.fields, data)),
                                400, 300);
    ASSERT_TRUE(d.Start());
    CDispDetailGrid& g = d.Grid();
    // Each step paints, so the rows passed on the way are really drawn. The limit of 300 steps
    // ends the loop even if scrolling never reaches the bottom.
    for (int i = 0; i < 300 && g.GetVertPos() < g.GetMaxVertPos(); ++i) {
        d.Paint();
        g.ScrollRequest(true, 3);
    }
    // Shows that the walk went far down the list; without that, the cache limit below would prove
    // little.
    EXPECT_GT(g.FirstVisibleRow(), 2000);
    auto& box = static_cast<CDispTextBox&>(*g.GetColumns()[0]->contentCell->children.at(0));
    EXPECT_GT(box.GetCachedRowCount(), 0u);
    // The limit is the kept distance above a row, the same distance below it, and the row itself.
    EXPECT_LE(box.GetCachedRowCount(), static_cast<size_t>(2 * CDispTextBox::kKeptRowDistance + 1));
    // Texts dropped from the cache come back on demand.
    g.ScrollRequest(true, 6);
    d.Paint();
    EXPECT_EQ(g.FirstVisibleRow(), 0);
    g.SelectCell(0, 1, false);
    EXPECT_EQ(g.GetCellText(1), u"b0");
}

}  // namespace texts_test
