// The text and CSV writers over cell pages made here: the exact text of the layout rules, the
// encodings, and CSV fields read back by Python's csv module.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/format.h"
#include "core/package.h"
#include "core/tempfolder.h"
#include "engine/model/report/exportoption.h"
#include "engine/pages/metafile.h"
#include "export/cellpages.h"
#include "export/textwriters.h"

using namespace vexil;
using cellpages::Spec;

namespace textwriters_test {

constexpr int32_t U = 2048;  // one character of the text export
constexpr uint8_t kLeft = 33, kCentre = 34, kRight = 36;

Spec Cell(int32_t left, int32_t right, int32_t row, std::u16string text, uint8_t align = kLeft,
          int page = 0) {
    Spec s{page, RECT{left * U, row * 8192, right * U, (row + 1) * 8192}, std::move(text)};
    s.alignment = align;
    return s;
}
Spec FixedCell(int32_t left, int32_t right, int32_t row, std::u16string text) {
    Spec s = Cell(left, right, row, std::move(text));
    s.fixed = true;
    return s;
}

struct Export {
    int kind = 2;
    bool usingTabChar = true;
    bool exportPageBreak = false;
    int32_t encoding = 4;
    std::u16string delimiter = u",";
    std::u16string quote = u"\"";
};

// The bytes a writer of the kind makes of the cells.
std::string Write(const std::vector<Spec>& cells, const Export& e = {}) {
    std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(e.kind, nullptr));
    CVXE2CellOption& cellOption = *option->GetAsE2CellOption();
    cellOption.ExportPageBreak = e.exportPageBreak;
    if (CVXE2TXTOption* text = option->GetAsE2TXTOption()) {
        text->UsingTabChar = e.usingTabChar;
        text->TextEncode = e.encoding;
    }
    if (CVXE2CSVOption* csv = option->GetAsE2CSVOption()) {
        csv->DelimiterChar = e.delimiter;
        csv->QuoteText = e.quote;
        csv->TextEncode = e.encoding;
    }
    PageMetafile metafile{nullptr, nullptr, false, false};
    std::deque<cellgrid::CodedObject> objects;
    cellpages::AppendCellPages(metafile, cells, 0, objects);
    marvane::CmvBinDataPackage package;
    std::unique_ptr<CvxE2CellWriter> writer =
        e.kind == 2 ? MakeTXTWriter(cellOption, package) : MakeCSVWriter(cellOption, package);
    writer->Prepare();
    writer->BeginDocument();
    writer->WriteAllPages(metafile);
    writer->EndDocument();
    EXPECT_EQ(package.GetItemCount(), 1);
    return std::string(reinterpret_cast<const char*>(package.data()), size_t(package.size));
}

std::string Utf8(std::u16string_view text) {
    return marvane::Utf16ToUtf8(text.data(), text.size());
}

// The layout rules of the text export, exact text (UTF-8 without mark).
TEST(TextWriter, PlacesTextsInCharacterColumns) {
    struct Case {
        const char* why;
        std::vector<Spec> cells;
        bool tabs;
        std::u16string expected;
    };
    // Boundaries that leave an empty span of 20 characters at column 0 or 3 of row 0 come from
    // a second row.
    const std::vector<Spec> owedAt0 = {Cell(20, 24, 0, u"x"), Cell(0, 20, 1, u"y")};
    const std::vector<Spec> owedAt3 = {Cell(0, 3, 0, u"abc"), Cell(23, 27, 0, u"x"),
                                       Cell(3, 23, 1, u"y")};
    const std::u16string spaces20(20, u' ');
    const Case cases[] = {
        {"left ab in 10, right 1 in 4: 8 owed plus 2 led",
         {Cell(0, 10, 0, u"ab"), Cell(10, 14, 0, u"1", kRight)},
         false,
         u"ab" + std::u16string(10, u' ') + u"1\r\n"},
        {"the same with tabs: 6 spaces to the stop, no whole tab, 4 spaces",
         {Cell(0, 10, 0, u"ab"), Cell(10, 14, 0, u"1", kRight)},
         true,
         u"ab" + std::u16string(10, u' ') + u"1\r\n"},
        {"20 owed at column 0 with tabs: 2 tabs, 4 spaces", owedAt0, true,
         u"\t\t    x\r\ny\r\n"},
        {"20 owed at column 0 without tabs", owedAt0, false,
         spaces20 + u"x\r\ny\r\n"},
        {"20 owed at column 3 with tabs: 5 spaces, 1 tab, 7 spaces", owedAt3, true,
         u"abc     \t       x\r\n   y\r\n"},
        {"20 owed at column 3 without tabs", owedAt3, false,
         u"abc" + spaces20 + u"x\r\n   y\r\n"},
        {"five Chinese characters fill a cell of 10",
         {Cell(0, 10, 0, u"中文字符串"), Cell(10, 14, 0, u"|")},
         false,
         u"中文字符串|\r\n"},
        {"é counts two columns",
         {Cell(0, 4, 0, u"é"), Cell(4, 8, 0, u"|")},
         false,
         u"é  |\r\n"},
        {"centred: one column left of the centre",
         {Cell(0, 10, 0, u"ab", kCentre), Cell(10, 14, 0, u"|")},
         false,
         u"   ab     |\r\n"},
        {"a text wider than its span pushes what follows",
         {Cell(0, 4, 0, u"abcdef", kRight), Cell(4, 8, 0, u"|")},
         false,
         u"abcdef |\r\n"},
        {"a fixed boundary adds a column",
         {FixedCell(0, 3, 0, u"a"), Cell(3, 7, 0, u"|")},
         false,
         u"a   |\r\n"},
        {"no blanks at the end of a line",
         {Cell(0, 10, 0, u"ab"), Cell(10, 20, 0, u"")},
         false,
         u"ab\r\n"},
    };
    for (const Case& c : cases) {
        Export e;
        e.usingTabChar = c.tabs;
        EXPECT_EQ(Write(c.cells, e), Utf8(c.expected)) << c.why;
    }
}

// With ExportPageBreak a page break is an empty line between pages, none after the last.
TEST(TextWriter, PageBreaksAreEmptyLines) {
    const std::vector<Spec> pages = {Cell(0, 4, 0, u"p1"), Cell(0, 4, 0, u"p2", kLeft, 1)};
    Export e;
    e.exportPageBreak = true;
    EXPECT_EQ(Write(pages, e), "p1\r\n\r\np2\r\n");
    e.exportPageBreak = false;
    EXPECT_EQ(Write(pages, e), "p1\r\np2\r\n");
}

// An export without cells is the encoding of two carriage returns, with the byte-order mark of
// encodings 2 and 3; a text is encoded the same way.
TEST(TextWriter, EncodingsOfAnEmptyAndOfAFilledExport) {
    struct Case {
        int32_t encoding;
        std::string empty;
        std::string filled;  // "é\r\n"
    };
    const Case cases[] = {
        {1, "\r\r", ""},  // the code page's text, no 0 byte after it
        {2, "\xEF\xBB\xBF\r\r", "\xEF\xBB\xBF\xC3\xA9\r\n"},
        {3, std::string("\xFF\xFE\r\0\r\0", 6), std::string("\xFF\xFE\xE9\0\r\0\n\0", 8)},
        {4, "\r\r", "\xC3\xA9\r\n"},
    };
    for (int kind : {2, 6}) {
        for (const Case& c : cases) {
            Export e;
            e.kind = kind;
            e.encoding = c.encoding;
            e.quote = u"";
            EXPECT_EQ(Write({}, e), c.empty) << kind << " " << c.encoding;
            if (c.encoding == 1) continue;  // the legacy code page is the locale's (C.UTF-8)
            EXPECT_EQ(Write({Cell(0, 4, 0, u"é")}, e), c.filled) << kind << " " << c.encoding;
        }
    }
}

// What no encoding can hold loses neither the export nor the other cells: half of a surrogate
// pair becomes U+FFFD, a number that is not finite (the text the number pictures give NaN and
// the infinities) is an empty field.
TEST(TextWriter, BrokenTextsAndNumbersThatAreNotFinite) {
    const std::vector<Spec> cells = {
        Cell(0, 4, 0, std::u16string(u"a") + char16_t(0xD800) + u"b"),
        Cell(4, 8, 0, marvane::kNumberNotFiniteText),
        Cell(8, 12, 0, u"2.50"),
        Cell(12, 16, 0, std::u16string(1, char16_t(0xDFFF))),
    };
    Export csv;
    csv.kind = 6;
    csv.quote = u"";
    EXPECT_EQ(Write(cells, csv), "a\xEF\xBF\xBD" "b,,2.50,\xEF\xBF\xBD\r\n");
    Export text;
    text.usingTabChar = false;
    EXPECT_EQ(Write(cells, text), "a\xEF\xBF\xBD" "b    2.50\xEF\xBF\xBD\r\n");
}

// CSV: fields between separators as the Part's exact rules give them.
TEST(CsvWriter, SeparatorsFollowTheSpansAndTheBoundaries) {
    struct Case {
        const char* why;
        std::vector<Spec> cells;
        std::u16string delimiter, quote;
        std::string expected;
    };
    // Row 1 makes the boundaries 4 and 8 between the cells of row 0: free or fixed.
    const std::vector<Spec> free = {Cell(0, 4, 0, u"a"), Cell(12, 16, 0, u"b"),
                                    Cell(4, 8, 1, u"c"), Cell(8, 12, 1, u"d")};
    const std::vector<Spec> fixed = {Cell(0, 4, 0, u"a"), Cell(12, 16, 0, u"b"),
                                     FixedCell(4, 8, 1, u"c"), FixedCell(8, 12, 1, u"d")};
    std::vector<Spec> underGridBox = fixed;
    Spec box{0, RECT{0, 0, 16 * U, 8192}, u""};
    box.type = kRecCellBox;
    box.code = 36;  // a column content section: each fixed column gets its own empty cell
    underGridBox.insert(underGridBox.begin(), box);
    const Case cases[] = {
        {"semicolon without quote text", {Cell(0, 4, 0, u"a"), Cell(4, 8, 0, u"b")}, u";", u"",
         "a;b\r\n"},
        {"quoted by default", {Cell(0, 4, 0, u"a"), Cell(4, 8, 0, u"")}, u",", u"\"",
         "\"a\",\"\"\r\n"},
        // Empty columns between two cells collapse when their boundaries are free; an empty
        // run before the first cell of a row is a field of its own wherever it ends, as one
        // after the last cell is (c stays in the second field, not in a's).
        {"empty columns between free boundaries collapse", free, u",", u"", "a,b\r\n,c,d,\r\n"},
        {"a fixed boundary at the end of an empty span calls for a separator", fixed, u",", u"",
         "a,,b\r\n,c,d,\r\n"},
        {"under a grid box each fixed column is an empty field", underGridBox, u",", u"",
         "a,,,b\r\n,c,d,\r\n"},
    };
    for (const Case& c : cases) {
        Export e;
        e.kind = 6;
        e.delimiter = c.delimiter;
        e.quote = c.quote;
        EXPECT_EQ(Write(c.cells, e), c.expected) << c.why;
    }
    // Python's csv module finds c and d in the columns after a's, under free boundaries too.
    testutil::TempFolder dir;
    for (const auto* cells : {&free, &fixed}) {
        Export e;
        e.kind = 6;
        dir.Write("t.csv", Write(*cells, e));
        const std::string rows = testutil::RunCommand(
            "/usr/bin/python3 -c 'import csv, sys\n"
            "rows = list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))\n"
            "print(rows[1].index(\"c\"), rows[1].index(\"d\"))' " +
            dir.path() + "t.csv 2>&1");
        EXPECT_EQ(rows, "1 2\n") << (cells == &free ? "free" : "fixed");
    }
}

// Texts holding the separator, quote marks and line breaks read back field for field with
// Python's csv module, whatever the quote text.
TEST(CsvWriter, AnyTextReadsBackWithACsvReader) {
    const std::vector<std::u16string> texts = {u"plain", u"a,b", u"say \"hi\"", u"x;y",
                                               u"two\r\nlines", u"it's", u"", u"lf\nonly"};
    std::vector<Spec> cells;
    for (size_t i = 0; i < texts.size(); ++i)
        cells.push_back(Cell(int32_t(4 * i), int32_t(4 * i + 4), 0, texts[i]));
    std::string expected = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string t = Utf8(texts[i]);
        expected += (i ? ", " : "") + std::string("\"");
        for (char ch : t) {
            if (ch == '"' || ch == '\\') expected += '\\';
            if (ch == '\r') {
                expected += "\\r";
                continue;
            }
            if (ch == '\n') {
                expected += "\\n";
                continue;
            }
            expected += ch;
        }
        expected += '"';
    }
    expected += "]";
    const std::u16string delimiters[] = {u",", u";"};
    const std::u16string quotes[] = {u"\"", u"", u"'"};
    testutil::TempFolder dir;
    dir.Write("read.py",
              "import csv, json, sys\n"
              "rows = csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig'),\n"
              "                  delimiter=sys.argv[2], quotechar=chr(int(sys.argv[3]) or 34))\n"
              "print(json.dumps(list(rows), ensure_ascii=False))\n");
    for (const std::u16string& delimiter : delimiters) {
        for (const std::u16string& quote : quotes) {
            Export e;
            e.kind = 6;
            e.delimiter = delimiter;
            e.quote = quote;
            e.encoding = 2;
            dir.Write("t.csv", Write(cells, e));
            const std::string rows = testutil::RunCommand(
                "/usr/bin/python3 " + dir.path() + "read.py " + dir.path() + "t.csv '" +
                Utf8(delimiter) + "' " + std::to_string(quote.empty() ? 0 : int(quote[0])) +
                " 2>&1");
            EXPECT_EQ(rows, "[" + expected + "]\n") << Utf8(delimiter) << " " << Utf8(quote);
        }
    }
}

}  // namespace textwriters_test
