// The export cell grid: boundaries, merges and the sweep over cell pages made here, judged by
// what the grid-dumping writer logs.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/package.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/object.h"
#include "engine/pages/metafile.h"
#include "export/cellpages.h"
#include "export/cellwriter.h"
#include "tools/cellgriddump.h"

using namespace vexil;

namespace cellgrid_test {

// A report object with a given type code (a box's section template).
using cellgrid::CodedObject;

using cellpages::Spec;

// The fields left out keep the defaults of Spec, so this is a cell of type kRecCellText whose
// edges are free, not fixed. Page numbers count from 0.
Spec Text(RECT r, std::u16string t, int page = 0) {
    return Spec{page, r, std::move(t)};
}
// Setting `fixed` makes AppendCellPages add kRecCellFixedOffset to the record type, which marks
// the edges as fixed for the merge rules. These cells go on page 0.
Spec Fixed(RECT r, std::u16string t) {
    Spec s{0, r, std::move(t)};
    s.fixed = true;
    return s;
}
// A box carries no text. A nonzero `code` makes AppendCellPages create a CodedObject for it, and
// the writer logs that code.
Spec Box(RECT r, uint32_t code) {
    Spec s{0, r, u""};
    s.type = kRecCellBox;
    s.code = code;
    return s;
}

// `pages` is a minimum: AppendCellPages raises it to cover the highest page a cell names. With no
// cells, the default of 1 still gives one empty page.
struct Options {
    bool columnAsDetailGrid = false;
    bool supressEmptyLines = false;
    bool exportPageBreak = false;
    int pages = 1;
    MetafilePageInfo info;
};

// Holds everything one export needs, so a test can still ask the writer for its counts after Run.
// `writer` is declared last and so destroyed first, before the option, package, metafile and
// objects it was run with. Use a new Grid for each layout, because Run appends pages to the same
// metafile and does not clear it.
struct Grid {
    std::unique_ptr<CVXExportOption> option{CVXExportOption::Create(6, nullptr)};
    marvane::CmvBinDataPackage package;
    PageMetafile metafile{nullptr, nullptr, false, false};
    std::deque<CodedObject> objects;
    std::unique_ptr<cellgrid::GridDumpWriter> writer;

    // Copies the options, builds the pages, then makes a new writer and calls Prepare before
    // WriteAllPages. The result is a copy of the log; the writer stays in the Grid for further
    // checks.
    std::string Run(const std::vector<Spec>& cells, const Options& o = {}) {
        CVXE2CellOption& cellOption = *option->GetAsE2CellOption();
        cellOption.ColumnAsDetailGrid = o.columnAsDetailGrid;
        cellOption.SupressEmptyLines = o.supressEmptyLines;
        cellOption.ExportPageBreak = o.exportPageBreak;
        // Entry 0 is the page setting that supplies the margins when there are no cells to take
        // columns from.
        metafile.PageInfoAt(0) = o.info;
        cellpages::AppendCellPages(metafile, cells, o.pages, objects);
        writer = std::make_unique<cellgrid::GridDumpWriter>(cellOption, package);
        writer->Prepare();
        writer->WriteAllPages(metafile);
        return writer->log;
    }
};

// The first line starting with `prefix`.
std::string LineOf(const std::string& log, const std::string& prefix) {
    // The newline in front ties the match to the start of a line. A log that itself begins with
    // the prefix has no such newline, so that is tested separately and takes precedence. If
    // neither matches, the result is an empty string, which fails the comparison in the caller.
    size_t at = log.rfind("\n" + prefix, log.size());
    if (log.compare(0, prefix.size(), prefix) == 0)
        at = 0;
    else if (at == std::string::npos)
        return {};
    else
        ++at;
    // If no newline follows, find gives npos and the length becomes huge; substr then stops at the
    // end of the log.
    return log.substr(at, log.find('\n', at) - at);
}

// Boundaries and their merges: the column and row positions the grid settles on.
TEST(CellGrid, BoundariesMergeByKindAndDistance) {
    struct Case {
        const char* why;
        std::vector<Spec> cells;
        Options options;
        const char* columns;
        const char* rows;  // of page 0
    };
    Options asGrid;
    asGrid.columnAsDetailGrid = true;
    // With no cells the grid is the printable width: 50000 - 1000 - 2000 = 47000, hence the
    // expected "columns 0 47000".
    Options noCells;
    noCells.info.paperWidth = 50000;
    noCells.info.leftMargin = 1000;
    noCells.info.rightMargin = 2000;
    // The limits come in pairs, one distance that merges and the next that does not: 4096/4097 for
    // free columns, 2047/2048 for fixed ones, 1024/1025 for box rows, 3072/3073 for text rows.
    // Columns are logged relative to the leftmost one: when 3000 (two cells) beats 0 (one cell),
    // 3000 and 10000 become 0 and 7000. In the detail grid case, 5000 folds into 0, 29000 into
    // 20000 (9000 away against 11000), 70000 into 60000, and 10000, halfway between 0 and 20000,
    // goes to 0.
    const Case cases[] = {
        {"free column edges 4096 apart merge",
         {Text({0, 0, 10000, 4000}, u"a"), Text({4096, 4000, 10000, 8000}, u"b")},
         {},
         "columns 0 10000",
         "page 0 rows 0 4000 8000"},
        {"4097 apart they stay two",
         {Text({0, 0, 10000, 4000}, u"a"), Text({4097, 4000, 10000, 8000}, u"b")},
         {},
         "columns 0 4097 10000",
         "page 0 rows 0 4000 8000"},
        {"fixed column edges 2048 apart stay although the tolerance is 4096",
         {Fixed({0, 0, 20000, 4000}, u"a"), Fixed({2048, 4000, 20000, 8000}, u"b")},
         {},
         "columns 0 2048 20000",
         "page 0 rows 0 4000 8000"},
        {"fixed ones 2047 apart merge",
         {Fixed({0, 0, 20000, 4000}, u"a"), Fixed({2047, 4000, 20000, 8000}, u"b")},
         {},
         "columns 0 20000",
         "page 0 rows 0 4000 8000"},
        {"box edges 1025 apart stay two rows",
         {Box({0, 0, 10000, 10000}, 31), Box({0, 1025, 10000, 10000}, 31)},
         {},
         "columns 0 10000",
         "page 0 rows 0 1025 10000"},
        {"box edges 1024 apart merge",
         {Box({0, 0, 10000, 10000}, 31), Box({0, 1024, 10000, 10000}, 31)},
         {},
         "columns 0 10000",
         "page 0 rows 0 10000"},
        {"text edges 3072 apart merge",
         {Text({0, 0, 10000, 10000}, u"a"), Text({20000, 3072, 30000, 10000}, u"b")},
         {},
         "columns 0 10000 20000 30000",
         "page 0 rows 0 10000"},
        {"text edges 3073 apart stay",
         {Text({0, 0, 10000, 10000}, u"a"), Text({20000, 3073, 30000, 10000}, u"b")},
         {},
         "columns 0 10000 20000 30000",
         "page 0 rows 0 3073 10000"},
        {"with equal counts the earlier of two close free edges survives",
         {Text({0, 0, 10000, 4000}, u"a"), Text({3000, 4000, 10000, 8000}, u"b")},
         {},
         "columns 0 10000",
         "page 0 rows 0 4000 8000"},
        {"with a larger count the later survives",
         {Text({0, 0, 10000, 4000}, u"a"), Text({3000, 4000, 10000, 8000}, u"b"),
          Text({3000, 8000, 10000, 12000}, u"c")},
         {},
         "columns 0 7000",
         "page 0 rows 0 4000 8000 12000"},
        {"a fixed edge survives a free one after it",
         {Fixed({0, 0, 20000, 4000}, u"a"), Text({3000, 4000, 30000, 8000}, u"b"),
          Text({3000, 8000, 30000, 12000}, u"c")},
         {},
         "columns 0 20000 30000",
         "page 0 rows 0 4000 8000 12000"},
        {"ColumnAsDetailGrid folds free edges into the nearer fixed one, the earlier on a tie",
         {Fixed({0, 0, 20000, 4000}, u"a"), Fixed({40000, 0, 60000, 4000}, u"f"),
          Text({5000, 4000, 29000, 8000}, u"b"), Text({10000, 8000, 70000, 12000}, u"c")},
         asGrid,
         "columns 0 20000 40000 60000",
         "page 0 rows 0 4000 8000 12000"},
        {"ColumnAsDetailGrid with one fixed edge merges nothing",
         {Fixed({5000, 0, 5000, 4000}, u"a"), Text({100, 4000, 19900, 8000}, u"b")},
         asGrid,
         "columns 0 4900 19800",
         "page 0 rows 0 4000 8000"},
        {"no cell: the margins of the first page setting",
         {},
         noCells,
         "columns 0 47000",
         "page 0 rows"},
    };
    // Each case gets its own Grid, so pages of an earlier case cannot reach its log.
    for (const Case& c : cases) {
        Grid grid;
        const std::string log = grid.Run(c.cells, c.options);
        EXPECT_EQ(LineOf(log, "columns"), c.columns) << c.why << "\n" << log;
        EXPECT_EQ(LineOf(log, "page 0"), c.rows) << c.why << "\n" << log;
    }
}

// The sweep: rows, empty runs, covered columns, boxes, page breaks.
TEST(CellGrid, SweepWritesRowsRunsAndCells) {
    struct Case {
        const char* why;
        std::vector<Spec> cells;
        Options options;
        const char* expected;  // the log after the columns line
    };
    Options suppress;
    suppress.supressEmptyLines = true;
    Options breaks;
    breaks.exportPageBreak = true;
    // Ranges are half-open column and row indexes, not positions: "text [1,2)x[0,3)" fills column
    // 1 in rows 0 to 2. A cell is logged in its first row, and later rows omit the columns it
    // covers, so a row under "tall" shows "empty [1,2)" and nothing for column 0. A suppressed row
    // keeps its number, so row 2 can follow row 0. A box line comes before the row it starts at.
    // Codes 35 and 36 split the empty run at fixed columns, while 33 leaves it whole.
    const Case cases[] = {
        {"a cell over three rows covers its column in the next two",
         {Text({0, 0, 10000, 12000}, u"tall"), Text({10000, 0, 20000, 4000}, u"a"),
          Text({10000, 4000, 20000, 8000}, u"b"), Text({10000, 8000, 20000, 12000}, u"c")},
         {},
         "page 0 rows 0 4000 8000 12000\nrow 0\ntext [0,1)x[0,3) \"tall\"\n"
         "text [1,2)x[0,1) \"a\"\nend\nrow 1\ntext [1,2)x[1,2) \"b\"\nend\n"
         "row 2\ntext [1,2)x[2,3) \"c\"\nend\n"},
        {"gaps before and after a cell are empty runs; an empty row spans the grid",
         {Text({10000, 0, 20000, 4000}, u"a"), Text({0, 8000, 30000, 12000}, u"b")},
         {},
         "page 0 rows 0 4000 8000 12000\nrow 0\nempty [0,1)\ntext [1,2)x[0,1) \"a\"\n"
         "empty [2,3)\nend\nrow 1\nempty [0,3)\nend\nrow 2\ntext [0,3)x[2,3) \"b\"\nend\n"},
        {"SupressEmptyLines leaves the empty row out",
         {Text({10000, 0, 20000, 4000}, u"a"), Text({0, 8000, 30000, 12000}, u"b")},
         suppress,
         "page 0 rows 0 4000 8000 12000\nrow 0\nempty [0,1)\ntext [1,2)x[0,1) \"a\"\n"
         "empty [2,3)\nend\nrow 2\ntext [0,3)x[2,3) \"b\"\nend\n"},
        {"but keeps a row that a cell from above covers",
         {Text({0, 0, 10000, 8000}, u"tall"), Text({10000, 0, 20000, 4000}, u"side"),
          Text({10000, 8000, 20000, 12000}, u"b")},
         suppress,
         "page 0 rows 0 4000 8000 12000\nrow 0\ntext [0,1)x[0,2) \"tall\"\n"
         "text [1,2)x[0,1) \"side\"\nend\nrow 1\nempty [1,2)\nend\nrow 2\nempty [0,1)\n"
         "text [1,2)x[2,3) \"b\"\nend\n"},
        {"rows below the last cell are empty rows",
         {Text({0, 0, 10000, 4000}, u"a"), Box({0, 0, 10000, 12000}, 31)},
         {},
         "page 0 rows 0 4000 12000\nbox [0,1) code 31\nrow 0\ntext [0,1)x[0,1) \"a\"\n"
         "end\nrow 1\nempty [0,1)\nend\n"},
        {"a content section's box cuts the empty runs at fixed columns",
         {Fixed({0, 0, 10000, 4000}, u"a"), Fixed({10000, 0, 20000, 4000}, u"b"),
          Fixed({20000, 0, 30000, 4000}, u"c"), Box({0, 4000, 30000, 8000}, 36)},
         {},
         "page 0 rows 0 4000 8000\nrow 0\ntext [0,1)x[0,1) \"a\"\ntext [1,2)x[0,1) \"b\"\n"
         "text [2,3)x[0,1) \"c\"\nend\nbox [0,3) code 36\nrow 1\nempty [0,1)\nempty [1,2)\n"
         "empty [2,3)\nend\n"},
        {"so does a column title section's",
         {Fixed({0, 0, 10000, 4000}, u"a"), Fixed({10000, 0, 20000, 4000}, u"b"),
          Box({0, 4000, 20000, 8000}, 35)},
         {},
         "page 0 rows 0 4000 8000\nrow 0\ntext [0,1)x[0,1) \"a\"\ntext [1,2)x[0,1) \"b\"\n"
         "end\nbox [0,2) code 35\nrow 1\nempty [0,1)\nempty [1,2)\nend\n"},
        {"another section's box leaves one run",
         {Fixed({0, 0, 10000, 4000}, u"a"), Fixed({10000, 0, 20000, 4000}, u"b"),
          Box({0, 4000, 20000, 8000}, 33)},
         {},
         "page 0 rows 0 4000 8000\nrow 0\ntext [0,1)x[0,1) \"a\"\ntext [1,2)x[0,1) \"b\"\n"
         "end\nbox [0,2) code 33\nrow 1\nempty [0,2)\nend\n"},
        {"ExportPageBreak: a break between two pages and none after the last",
         {Text({0, 0, 10000, 4000}, u"p1"), Text({0, 0, 10000, 4000}, u"p2", 1)},
         breaks,
         "page 0 rows 0 4000\nrow 0\ntext [0,1)x[0,1) \"p1\"\nend\nbreak\n"
         "page 1 rows 0 4000\nrow 0\ntext [0,1)x[0,1) \"p2\"\nend\n"},
        {"without it none",
         {Text({0, 0, 10000, 4000}, u"p1"), Text({0, 0, 10000, 4000}, u"p2", 1)},
         {},
         "page 0 rows 0 4000\nrow 0\ntext [0,1)x[0,1) \"p1\"\nend\n"
         "page 1 rows 0 4000\nrow 0\ntext [0,1)x[0,1) \"p2\"\nend\n"},
    };
    for (const Case& c : cases) {
        Grid grid;
        const std::string log = grid.Run(c.cells, c.options);
        // Drops the columns line, which the expected strings leave out. In a log without a
        // newline, npos + 1 wraps to 0 and the whole log is compared.
        const std::string body = log.substr(log.find('\n') + 1);
        EXPECT_EQ(body, c.expected) << c.why << "\n" << log;
        // No layout in the table has overlapping cells, so a cell counted as cut or dropped here
        // means the sweep misjudged which columns were free.
        EXPECT_EQ(grid.writer->overlapCount(), 0) << c.why;
    }
}

// Cells of overlapping controls: a span starting in a cell already written in the row, or in a
// column a taller cell above still covers, is cut to the free columns after it; a cell left
// with none is dropped. No place is written twice.
TEST(CellGrid, OverlappingCellsAreCutOrDropped) {
    Grid grid;
    // The left edge 12000 of "hidden" is 2000 from 10000, which more cells share, so it merges and
    // the columns are 0, 10000, 20000 and 30000. "cut" spans [1,3) but "wide" holds [0,2), leaving
    // [2,3). "hidden" falls on [1,2), already taken by "side". "under" is listed before "side" yet
    // logged after it, since it starts in row 2.
    const std::string log = grid.Run({
        Text({0, 0, 20000, 4000}, u"wide"),
        Text({10000, 0, 30000, 4000}, u"cut"),  // starts inside "wide": [2,3)
        Text({0, 4000, 10000, 12000}, u"tall"),
        Text({0, 8000, 20000, 12000}, u"under"),  // its first column is covered: [1,2)
        Text({10000, 4000, 20000, 8000}, u"side"),
        Text({12000, 4000, 20000, 8000}, u"hidden"),  // nothing free is left: dropped
    });
    EXPECT_EQ(log.substr(log.find('\n') + 1),
              "page 0 rows 0 4000 8000 12000\nrow 0\ntext [0,2)x[0,1) \"wide\"\n"
              "text [2,3)x[0,1) \"cut\"\nend\nrow 1\ntext [0,1)x[1,3) \"tall\"\n"
              "text [1,2)x[1,2) \"side\"\nempty [2,3)\nend\nrow 2\ntext [1,2)x[2,3) \"under\"\n"
              "empty [2,3)\nend\n")
        << log;
    // Cut and dropped cells both count: "cut", "under" and "hidden".
    EXPECT_EQ(grid.writer->overlapCount(), 3);
}

// Invalid cell records end the export with the record reader's text; nothing is written.
TEST(CellGrid, BrokenRecordsAreRefused) {
    // Built by hand instead of through Run, because the exception has to be caught here and the
    // writer examined afterwards.
    Grid grid;
    std::vector<uint8_t> bytes;
    CellRecordFields f;
    f.rect = RECT{10, 0, 5, 10};  // inverted
    AppendCellRecord(bytes, f);
    grid.metafile.AppendPage(std::make_unique<MetafilePage>(
        0, std::move(bytes), std::vector<int32_t>{}, nullptr, &grid.metafile));
    grid.writer =
        std::make_unique<cellgrid::GridDumpWriter>(*grid.option->GetAsE2CellOption(), grid.package);
    // Prepare stays outside the try block: the refusal is expected from WriteAllPages, when the
    // records are read.
    grid.writer->Prepare();
    try {
        grid.writer->WriteAllPages(grid.metafile);
        FAIL() << "an inverted cell was accepted";
    } catch (const std::exception& e) {
        // Checks part of the message, so that an unrelated exception does not pass for the
        // refusal.
        EXPECT_NE(std::string(e.what()).find("inverted"), std::string::npos) << e.what();
    }
    // Even the columns line is missing, so the bad record must stop the export before the grid is
    // logged.
    EXPECT_EQ(grid.writer->log, "");
    EXPECT_EQ(grid.writer->gridPageCount(), 0);
}

}  // namespace cellgrid_test
