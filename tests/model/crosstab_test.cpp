// The cross table: its template object, the checks of an expansion, the generated columns,
// titles and fields, the rebinding of the copied cells and the generated rows with their
// totals. Each case builds a small grid through the object model, loads JSON rows and reads the
// generated grid back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/lang.h"
#include "core/strings.h"
#include "core/textengine.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/report/reportdump.h"
#include "engine/model/report/textoptions.h"
#include "include/vexil/enums.h"
#include "engine/model/report/binaryio.h"
#include "core/tempfolder.h"
#include "modelpng.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

// Turns engine texts into UTF-8 so they can be compared with narrow literals and printed readably
// when an expectation fails.
std::string N(const std::u16string& text) {
    return marvane::Utf16ToUtf8(text);
}

// One template column: its name, its title text and the field its content shows. An empty
// dataField leaves the content unbound, for cases that place their own controls in the cell.
struct ColumnSpec {
    const char16_t* name;
    const char16_t* title;
    const char16_t* dataField;
};

// A report whose grid has the fields ("Name" a text, "#Name" a number) and columns, with the
// cross table switched on: items by Month, rows by Region.
CVXCrossTab* MakeCrossTab(CVXReport& r, std::initializer_list<const char16_t*> fields,
                          std::initializer_list<ColumnSpec> columns) {
    CVXDetailGrid* g = r.InsertDetailGrid();
    for (const char16_t* f : fields) {
        // The leading # only tells the helper to make a number field. It is skipped with f + 1, so
        // the field itself is named without it.
        const bool number = f[0] == u'#';
        g->GetRecordset()->AddField(number ? f + 1 : f, number ? kFieldFloat : kFieldString);
    }
    for (const ColumnSpec& c : columns) g->AddColumn(c.name, c.title, c.dataField, 2);
    // The switch has to come before the first use of GetCrossTab, whose result is dereferenced
    // right away. Month and Region are just starting values; cases with other fields overwrite
    // them afterwards.
    g->SetIsCrossTab(true);
    g->GetCrossTab()->HCrossFields = u"Month";
    g->GetCrossTab()->VCrossFields = u"Region";
    return g->GetCrossTab();
}

// The sales grid most cases use: Region rows, Amount items by Month.
CVXCrossTab* SalesCrossTab(CVXReport& r) {
    // Amount stands between no other columns, so with the initial count of one list column it is
    // the only data column, and each month yields one copy of it.
    return MakeCrossTab(r, {u"Region", u"Month", u"#Amount"},
                        {{u"Region", u"Region", u"Region"}, {u"Amount", u"A", u"Amount"}});
}

// Loads the rows (the members of a JSON array) and generates the data.
bool Generate(CVXReport& r, const std::string& rows) {
    // Wraps the bare row objects into the table that the report loads. Generation is not tried
    // when loading fails, so a false result may come from either step. A failed cross-table check
    // is no failure here: the plain grid is generated and the result is still true.
    const std::u16string text = marvane::Utf8ToUtf16("{\"rows\":[" + rows + "]}");
    return r.LoadDataFromXML(text.c_str()) && r.GenerateData();
}

// "Name" values of the grid in effect: its columns in show order.
std::string ShownColumns(CVXReport& r) {
    // During a run the grid in effect is the generated one, otherwise the template. The loop needs
    // no count, because ColumnByShowOrder returns null past the last column.
    std::string out;
    const CVXDetailGrid* g = r.GetDetailGridInEffect();
    for (int32_t i = 0; CVXColumn* c = g->ColumnByShowOrder(i); ++i) out += (i ? "," : "") + N(c->Name);
    return out;
}

std::string FieldNames(const CVXRecordset& rs) {
    std::string out;
    // Fields are numbered from 1, unlike columns in show order and records, which start at 0.
    for (int32_t i = 1; i <= rs.GetFields().Count(); ++i)
        out += (i > 1 ? "," : "") + N(rs.GetFields().Item(i)->Name);
    return out;
}

// One value: "-" for null, numbers in their shortest form.
std::string Value(const CVXField& f) {
    // Null is tested first so that a missing value stays apart from 0 and from an empty text.
    // Numbers go through %g with its six significant digits, which is why 10 / 17 is expected as
    // 0.588235 and 7.0 as 7.
    if (f.IsNull()) return "-";
    if (f.GetFieldType() != kFieldFloat) return N(f.GetAsString());
    char text[32];
    std::snprintf(text, sizeof text, "%g", f.GetAsFloat());
    return text;
}

// The generated records: "name=value ..." of the named fields (all when none), one record per
// line.
std::string Records(CVXReport& r, std::vector<std::u16string> names = {}) {
    // Walks the records by moving the recordset, so the last record is current afterwards; a
    // caller that evaluates texts has to move back first. A "?" marks a name without a field,
    // while "-" marks a field that exists and is null.
    CVXRecordset* rs = r.GetDetailGridInEffect()->GetRecordset();
    if (names.empty())
        for (int32_t i = 1; i <= rs->GetFields().Count(); ++i)
            names.push_back(rs->GetFields().Item(i)->Name);
    std::string out;
    for (int32_t k = 0; k < rs->GetRecordCount(); ++k) {
        rs->MoveToRecord(k);
        for (size_t i = 0; i < names.size(); ++i) {
            CVXField* f = rs->FieldByName(names[i].c_str());
            out += (i ? " " : "") + N(names[i]) + "=" + (f ? Value(*f) : "?");
        }
        out += "\n";
    }
    return out;
}

// The title tree of the grid in effect: "Name(text)[children]" of each cell, blank-separated.
std::string TitleTree(const CVXColumnTitleCells& level) {
    // Recurses into the sub-titles, so the nesting of brackets mirrors the title levels. Cells of
    // one level are separated by blanks in their stored order.
    std::string out;
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        const CVXColumnTitleCell* cell = level.GetAt(i);
        out += (i ? " " : "") + N(cell->GetNameText()) + "(" + N(cell->GetText()) + ")";
        if (cell->GetSubTitles()) out += "[" + TitleTree(*cell->GetSubTitles()) + "]";
    }
    return out;
}

// The controls of a column's content cell in the grid in effect.
CVXControls& ContentControls(CVXReport& r, const char16_t* column) {
    // The column is dereferenced unchecked, so the name must exist in the grid in effect. During a
    // run that means generated names such as Amount_1, not the template's.
    return r.GetDetailGridInEffect()->ColumnByName(column)->GetContentCell()->Controls;
}

// The cross tables' budget for the life of the object.
struct CrossTabBudget {
    // The member saved is initialised before this body runs, so it holds the limits from before
    // the change, and the destructor puts them back on any way out of the scope. maxCells defaults
    // to a million, so cases that only limit items are not cut by it.
    explicit CrossTabBudget(int32_t maxItems, int64_t maxCells = 1'000'000) {
        SetCrossTabLimits(VXCrossTabLimits{maxItems, maxCells});
    }
    ~CrossTabBudget() { SetCrossTabLimits(saved); }
    VXCrossTabLimits saved = GetCrossTabLimits();
};

// The text engine is started once for the whole suite, while the tables and language texts are set
// up for each test. The messages shown by a run are collected by the base class and read back
// through Shown.
class CrossTabs : public modeltest::ModelTest {
protected:
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() { marvane::ShutdownTextEngine(); }
    void SetUp() override {
        ModelTest::SetUp();
        // The checks look these messages up by number, so the texts that the failing cases compare
        // with are fixed here instead of depending on a language file.
        marvane::SetLangText(26094, u"没有定义横向交叉字段，没法生成交叉表！");
        marvane::SetLangText(26095, u"不存在交叉数据列，没法生成交叉表！");
        marvane::SetLangText(26096, u"“横向重排序”与“纵向重排序”属性不能同时设置为“否”，没法生成交叉表！");
    }
    // Generates the data; the run lasts until the report goes.
    bool Run(CVXReport& r, const std::string& rows) { return Generate(r, rows); }
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> out;
        for (const auto& s : recording.ui.shown) out.push_back(s.text);
        return out;
    }
};

// The sales rows most cases use: regions by month.
const std::string kSales =
    R"({"Region":"N","Month":"1","Amount":5,"Qty":1},)"
    R"({"Region":"S","Month":"1","Amount":7,"Qty":2},)"
    R"({"Region":"N","Month":"2","Amount":3,"Qty":3},)"
    R"({"Region":"N","Month":"1","Amount":2,"Qty":4})";

// ---- The object and its template form ---------------------------------------------------------

TEST_F(CrossTabs, TemplateObjectWritesWhatDiffersFromTheDefaults) {
    // Cuts the cross table's part out of the saved JSON. Ending at the first closing brace works
    // because the object holds only plain values and no nested object. It also sets the report's
    // save kind, and the SaveToStr call further down relies on that.
    auto saved = [](CVXReport& r) {
        r.SaveKind = CVXReport::kSaveKindPlainJson;
        const std::u16string text = r.SaveToStr();
        const size_t at = text.find(u"\"CrossTab\":{");
        return at == std::u16string::npos ? std::string("none")
                                           : N(text.substr(at, text.find(u'}', at) - at + 1));
    };
    const struct {
        const char* what;
        std::function<void(CVXCrossTab&)> change;
        const char* expected;
    } cases[] = {
        {"fresh: only the percent format", [](CVXCrossTab&) {},
         "\"CrossTab\":{\n\t\t\t\"PercentFormat\":\"0.##%\"\n\t\t}"},
        {"no percent format: nothing", [](CVXCrossTab& c) { c.PercentFormat.clear(); },
         "\"CrossTab\":{\n\t\t}"},
        {"calendar by its name",
         [](CVXCrossTab& c) {
             c.PercentFormat.clear();
             c.HCrossPeriodType = vxptCalendar;
         },
         "\"CrossTab\":{\n\t\t\t\"HCrossPeriodType\":\"Calendar\"\n\t\t}"},
        {"counts and flags",
         [](CVXCrossTab& c) {
             c.PercentFormat.clear();
             c.ListCols = 0;
             c.VResort = false;
         },
         "\"CrossTab\":{\n\t\t\t\"VResort\":false,\n\t\t\t\"ListCols\":0\n\t\t}"},
    };
    // Each case starts from a fresh cross table, so its text shows only its own changes. The first
    // case shows that the percent format is written even when nobody touched it, which makes an
    // empty string the one value that leaves it out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CVXReport r;
        r.InsertDetailGrid()->SetIsCrossTab(true);
        c.change(*r.GetDetailGrid()->GetCrossTab());
        const std::string text = saved(r);
        EXPECT_EQ(text, c.expected);
        // Read back: an absent format is the default again.
        CVXReport back;
        ASSERT_TRUE(back.LoadFromStr(r.SaveToStr().c_str()));
        ASSERT_NE(back.GetDetailGrid()->GetCrossTab(), nullptr);
        // An emptied format is not written, and loading then supplies the default, so clearing it
        // does not survive a round trip. The other formats must come back unchanged.
        EXPECT_EQ(back.GetDetailGrid()->GetCrossTab()->PercentFormat,
                  r.GetDetailGrid()->GetCrossTab()->PercentFormat.empty()
                      ? u"0.##%"
                      : r.GetDetailGrid()->GetCrossTab()->PercentFormat);
        // The second save can match the first only where the format was written. A cleared one
        // returns as the default and would be saved this time, so for those cases the comparison
        // is made with itself.
        EXPECT_EQ(saved(back), text.find("PercentFormat") == std::string::npos
                                   ? saved(back)
                                   : text);
    }
}

// A run works on a generated grid beside the template. The cross table's recordset is that grid's,
// and it is null until the first expansion. Field lookups such as Amount_2 reach the generated
// recordset only until DestroyData ends the run and the template grid is in effect again.
TEST_F(CrossTabs, RecordsetIsTheGeneratedGridsAndNullBeforeTheFirstExpansion) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"}, {u"Amount", u"[#Month#]", u"Amount"}});
    EXPECT_EQ(c->GetRecordset(), nullptr);
    ASSERT_TRUE(Run(r, kSales));
    ASSERT_NE(c->GetRecordset(), nullptr);
    EXPECT_EQ(c->GetRecordset(), r.GetDetailGridInEffect()->GetRecordset());
    EXPECT_NE(r.GetDetailGridInEffect(), r.GetDetailGrid());
    // Field names resolve in the generated grid while it runs.
    EXPECT_NE(r.FieldByName(u"Amount_2"), nullptr);
    r.DestroyData();
    EXPECT_EQ(r.GetDetailGridInEffect(), r.GetDetailGrid());
    EXPECT_EQ(r.FieldByName(u"Amount_2"), nullptr);
}

TEST_F(CrossTabs, ColumnListsKeepTheNamedColumnsInListOrder) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"#Qty"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Qty", u"Q", u"Qty"}});
    // An empty piece and a name no column has are dropped; letter case does not count.
    c->HPercentColumns = u"qty;;Amount;nosuch";
    ASSERT_TRUE(Run(r, kSales));
    // Percentage columns also get row totals.
    EXPECT_EQ(FieldNames(*r.GetDetailGridInEffect()->GetRecordset()),
              "Region,Month,Amount,Qty,Month_1,Amount_1,Amount_1_hp,Qty_1,Qty_1_hp,Month_2,"
              "Amount_2,Amount_2_hp,Qty_2,Qty_2_hp");
    // The share fields exist beside the value fields and add no columns: each item still shows one
    // column per data column.
    EXPECT_EQ(ShownColumns(r), "Region,Amount_1,Qty_1,Amount_2,Qty_2");
}

// ---- The checks -------------------------------------------------------------------------------

TEST_F(CrossTabs, FailedChecksShowOneMessageAndThePlainGridWithItsRecords) {
    const struct {
        const char* what;
        std::function<void(CVXCrossTab&)> change;
        const char16_t* message;  // its start
    } cases[] = {
        {"no horizontal field", [](CVXCrossTab& c) { c.HCrossFields.clear(); },
         u"没有定义横向交叉字段"},
        {"only unknown horizontal fields", [](CVXCrossTab& c) { c.HCrossFields = u"nosuch"; },
         u"没有定义横向交叉字段"},
        {"list columns cover the data columns", [](CVXCrossTab& c) { c.ListCols = 3; },
         u"不存在交叉数据列"},
        {"totals cover the data columns", [](CVXCrossTab& c) { c.TotalCols = 2; },
         u"不存在交叉数据列"},
        {"both resorts off",
         [](CVXCrossTab& c) {
             c.HResort = false;
             c.VResort = false;
         },
         u"“横向重排序”与“纵向重排序”"},
        {"a period kind without its date parameters",
         [](CVXCrossTab& c) { c.HCrossPeriodType = vxptMonth; }, u"按期间交叉报表必须定义"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        recording.ui.shown.clear();
        CVXReport r;
        CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount"},
                                      {{u"Region", u"Region", u"Region"},
                                       {u"Amount", u"A", u"Amount"},
                                       {u"Total", u"T", u"Amount"}});
        // Set before the case's own change, so that a case can still override the count.
        c->TotalCols = 1;
        t.change(*c);
        ASSERT_TRUE(Run(r, kSales));
        ASSERT_EQ(recording.ui.shown.size(), 1u);
        // rfind with position 0 tests for a prefix, since the messages may go on after the part
        // given in the table.
        EXPECT_EQ(recording.ui.shown[0].text.rfind(t.message, 0), 0u) << N(recording.ui.shown[0].text);
        EXPECT_EQ(recording.ui.shown[0].type, 64);
        EXPECT_EQ(ShownColumns(r), "Region,Amount,Total");
        // The fallback shows the records as they were loaded: four rows, with the two of region N
        // and month 1 not merged into one.
        EXPECT_EQ(Records(r, {u"Region", u"Month", u"Amount"}),
                  "Region=N Month=1 Amount=5\nRegion=S Month=1 Amount=7\n"
                  "Region=N Month=2 Amount=3\nRegion=N Month=1 Amount=2\n");
    }
}

TEST_F(CrossTabs, TooManyGeneratedFieldsFailTheCheckNamingTheCount) {
    // Without this the limit on items would cut the table to its first items, and the check on the
    // number of generated fields would never see all 10001.
    const CrossTabBudget unbounded(INT32_MAX);  // the check below the budget of items
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Id", u"#Amount", u"#Qty"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Qty", u"Q", u"Qty"}});
    c->HCrossFields = u"Id";  // an identifier by mistake
    std::string rows;
    // Each row has its own Id and so makes an item of its own. At five fields and columns an item,
    // 10000 rows would come to exactly 50000; this one row more reaches 50005.
    for (int i = 0; i < 10001; ++i)
        rows += (i ? "," : "") + std::string(R"({"Region":"N","Id":")") + std::to_string(i) +
                R"(","Amount":1,"Qty":1})";
    ASSERT_TRUE(Run(r, rows));
    // Per item: two value fields, one label field and two columns.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(N(Shown()[0]).find("50005 fields and columns for 10001 horizontal items"),
              std::string::npos)
        << N(Shown()[0]);
    EXPECT_EQ(ShownColumns(r), "Region,Amount,Qty");
    EXPECT_EQ(r.GetDetailGridInEffect()->GetRecordset()->GetRecordCount(), 10001);
}

TEST_F(CrossTabs, OddCountsReadNothingOutsideTheTitleTree) {
    const int32_t kBig = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be spelled as a negated literal.
    const int32_t kSmall = -2147483647 - 1;
    const struct {
        int32_t list, total, subtotal;
        bool expands;
    } cases[] = {
        {-3, 0, 0, true},   {0, 0, 0, true},     {1, 5, 0, false},       {1, 0, 7, false},
        {1, -4, 0, true},   {1, 0, -2, true},    {kBig, kSmall, 0, false}, {kSmall, kBig, kBig, false},
        {1, kSmall, kSmall, true}, {2, 0, 0, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.list) + "/" + std::to_string(t.total) + "/" +
                     std::to_string(t.subtotal));
        CVXReport r;
        CVXCrossTab* c = SalesCrossTab(r);
        c->ListCols = t.list;
        c->TotalCols = t.total;
        c->SubtotalCols = t.subtotal;
        ASSERT_TRUE(Run(r, kSales));
        // Expanded columns carry an item number, so a changed list of names is enough to tell that
        // the expansion took place.
        EXPECT_EQ(ShownColumns(r) != "Region,Amount", t.expands) << ShownColumns(r);
    }
}

// ---- Columns, items and names -----------------------------------------------------------------

TEST_F(CrossTabs, DataColumnsLieBetweenTheListAndTheTotalColumns) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"#Qty"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Qty", u"Q", u"Qty"},
                                   {u"Total", u"T", u"Amount"}});
    // Of the four columns the first is the list column and the last the total, which leaves Amount
    // and Qty as data columns. Both are repeated together for each month, so the result runs
    // Amount_1, Qty_1, Amount_2, Qty_2.
    c->TotalCols = 1;
    ASSERT_TRUE(Run(r, kSales));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ShownColumns(r), "Region,Amount_1,Qty_1,Amount_2,Qty_2,Total");
    EXPECT_EQ(TitleTree(r.GetDetailGridInEffect()->ColumnTitle.TitleCells),
              "Region(Region) Amount_1(A) Qty_1(Q) Amount_2(A) Qty_2(Q) Total(T)");
    // The total column shows the row total of the amounts; the quantities have none.
    EXPECT_EQ(FieldNames(*r.GetDetailGridInEffect()->GetRecordset()),
              "Region,Month,Amount,Month_1,Amount_1,Qty_1,Month_2,Amount_2,Qty_2");
    // Region N has two records in month 1, so Amount_1 is 5 + 2 = 7 and Qty_1 is 1 + 4 = 5; with 3
    // from month 2 the row total is 10. Region S has no record in month 2, and its label and
    // values there stay null rather than 0.
    EXPECT_EQ(Records(r),
              "Region=N Month=1 Amount=10 Month_1=1 Amount_1=7 Qty_1=5 Month_2=2 Amount_2=3 "
              "Qty_2=3\n"
              "Region=S Month=1 Amount=7 Month_1=1 Amount_1=7 Qty_1=2 Month_2=- Amount_2=- "
              "Qty_2=-\n");
    // The total column keeps the plain name: in the generated recordset Amount no longer holds a
    // record's value but the sum over the row.
    EXPECT_EQ(N(ContentControls(r, u"Total").GetAt(0)->AsFieldBox()->DataField), "Amount");
    EXPECT_EQ(N(ContentControls(r, u"Qty_2").GetAt(0)->AsFieldBox()->DataField), "Qty_2");
    // HTotalAtFirst puts the total right after the list columns.
    CVXReport first;
    c = MakeCrossTab(first, {u"Region", u"Month", u"#Amount", u"#Qty"},
                     {{u"Region", u"Region", u"Region"},
                      {u"Amount", u"A", u"Amount"},
                      {u"Qty", u"Q", u"Qty"},
                      {u"Total", u"T", u"Amount"}});
    c->TotalCols = 1;
    c->HTotalAtFirst = true;
    ASSERT_TRUE(Run(first, kSales));
    EXPECT_EQ(ShownColumns(first), "Region,Total,Amount_1,Qty_1,Amount_2,Qty_2");
}

// Without the resort a new item begins whenever the value differs from that of the record before.
// A,A,B makes two items, and Month_3 does not exist, hence the "?"; A,B,A makes three, because the
// second A does not return to the first item.
TEST_F(CrossTabs, HorizontalItemsFollowTheRecordOrderWithoutResort) {
    const struct {
        const char* months;
        const char* labels;  // Month_1 ... of the single row
    } cases[] = {
        {"A,A,B", "Month_1=A Month_2=B Month_3=?"},
        {"A,B,A", "Month_1=A Month_2=B Month_3=A"},
        {"B,A,B", "Month_1=B Month_2=A Month_3=B"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.months);
        CVXReport r;
        CVXCrossTab* c = SalesCrossTab(r);
        c->HResort = false;
        std::string rows;
        // Walks the case's letters one by one and makes a row of each, skipping the commas. The
        // region is the same throughout, so the records all land in a single row.
        for (const char* m = t.months; *m; ++m)
            if (*m != ',')
                rows += std::string(rows.empty() ? "" : ",") + R"({"Region":"N","Month":")" + *m +
                        R"(","Amount":1})";
        ASSERT_TRUE(Run(r, rows));
        EXPECT_EQ(Records(r, {u"Month_1", u"Month_2", u"Month_3"}), std::string(t.labels) + "\n");
    }
}

TEST_F(CrossTabs, OneTemplatesGeneratedFieldsInOrder) {
    // A data column on the horizontal field makes no value of it, an "AVG" total cell an
    // average, a text column a text value, a percentage column its share field.
    CVXReport r;
    // M shows the cross field itself, so its copies bind the item labels Month_1 and Month_2 and
    // no second value field appears. Note is a text and gets value fields but no row total.
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"Note"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"M", u"Month", u"Month"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Note", u"N", u"Note"},
                                   {u"AVG", u"Average", u"Amount"}});
    c->TotalCols = 1;
    c->HPercentColumns = u"Amount";
    ASSERT_TRUE(Run(r, kSales + R"(,{"Region":"S","Month":"2","Note":"late"})"));
    EXPECT_EQ(FieldNames(*r.GetDetailGridInEffect()->GetRecordset()),
              "Region,Month,Amount,Amount_hta,Month_1,Amount_1,Amount_1_hp,Note_1,Month_2,"
              "Amount_2,Amount_2_hp,Note_2");
    EXPECT_EQ(N(ContentControls(r, u"M_2").GetAt(0)->AsFieldBox()->DataField), "Month_2");
    // A column listed for shares shows its share field, while the value field Amount_2 stays in
    // the recordset beside it.
    EXPECT_EQ(N(ContentControls(r, u"Amount_2").GetAt(0)->AsFieldBox()->DataField), "Amount_2_hp");
    EXPECT_EQ(N(ContentControls(r, u"AVG").GetAt(0)->AsFieldBox()->DataField), "Amount");
    // The average divides by the number of items, not by the number of values: region S has an
    // amount in month 1 only, and 7 / 2 gives 3.5. For region N it is (7 + 3) / 2 = 5.
    EXPECT_EQ(Records(r, {u"Region", u"Amount", u"Amount_hta", u"Note_2"}),
              "Region=N Amount=10 Amount_hta=5 Note_2=-\nRegion=S Amount=7 Amount_hta=3.5 Note_2=late\n");
}

// A template field named like a generated one (Amount_1) gives way to the generated field: the
// generated recordset has one field of each name, and Amount_1 holds the first item's values.
TEST_F(CrossTabs, ATemplateFieldNamedLikeAGeneratedOneGivesWay) {
    CVXReport r;
    MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"#Amount_1"},
                 {{u"Region", u"Region", u"Region"}, {u"Amount", u"A", u"Amount"}});
    // The loaded 99 and 98 must not come out anywhere. If the template's field were kept, a lookup
    // of Amount_1 could find it instead of the first item's 5.
    ASSERT_TRUE(Run(r, R"({"Region":"N","Month":"1","Amount":5,"Amount_1":99},)"
                       R"({"Region":"N","Month":"2","Amount":3,"Amount_1":98})"));
    const std::string names = FieldNames(*r.GetDetailGridInEffect()->GetRecordset());
    EXPECT_EQ(names, "Region,Month,Month_1,Amount_1,Month_2,Amount_2");
    EXPECT_EQ(Records(r, {u"Region", u"Amount_1", u"Amount_2"}),
              "Region=N Amount_1=5 Amount_2=3\n");
}

// A generated name is the base, then the item or subtotal suffix, then the function, then the
// share, as in Amount_S2_htx_vp. A null suffix and an empty one both mean the row total, whose
// shares end in _htp and _vtp. Sum and the standard deviation add nothing to the name.
TEST_F(CrossTabs, GeneratedNames) {
    const std::u16string item = u"_3";
    const std::u16string totals;
    const std::u16string subtotal = u"_S2";
    // The field is what the recordset stores, the reference what a text uses. For a horizontal
    // share the reference stays on the value, Amount_3, while a vertical share refers to its own
    // field; with both flags the horizontal one wins. A reference is put in brackets when the name
    // has a blank or begins with a digit.
    const struct {
        int32_t fun;
        const std::u16string* suffix;
        int32_t pct;
        const char16_t* base;
        const char* field;
        const char* reference;
    } cases[] = {
        {0, &item, 0, u"Amount", "Amount_3", "Amount_3"},
        {vxsfCount, &item, 0, u"Amount", "Amount_3", "Amount_3"},  // items have no aggregates
        {0, &item, kCrossPctHorizontal, u"Amount", "Amount_3_hp", "Amount_3"},
        {0, &item, kCrossPctVertical, u"Amount", "Amount_3_vp", "Amount_3_vp"},
        {0, &item, kCrossPctHorizontal | kCrossPctVertical, u"Amount", "Amount_3_hp", "Amount_3"},
        {vxsfAvg, &subtotal, 0, u"Amount", "Amount_S2_hta", "Amount_S2_hta"},
        {0, &subtotal, kCrossPctSubtotalHorizontal, u"Amount", "Amount_S2_hp", "Amount_S2"},
        {vxsfMax, &subtotal, kCrossPctSubtotalVertical, u"Amount", "Amount_S2_htx_vp",
         "Amount_S2_htx_vp"},
        {vxsfCount, &totals, 0, u"Amount", "Amount_htc", "Amount_htc"},
        {vxsfMin, nullptr, 0, u"Amount", "Amount_htn", "Amount_htn"},
        {vxsfCountA, &totals, 0, u"Amount", "Amount_htca", "Amount_htca"},
        {vxsfAvgA, &totals, 0, u"Amount", "Amount_htaa", "Amount_htaa"},
        {vxsfSum, &totals, 0, u"Amount", "Amount", "Amount"},
        {vxsfStdDev, &totals, 0, u"Amount", "Amount", "Amount"},
        {0, &totals, kCrossPctHorizontal, u"Amount", "Amount_htp", "Amount"},
        {0, nullptr, kCrossPctVertical, u"Amount", "Amount_vtp", "Amount_vtp"},
        {0, &item, 0, u"Sales Amt", "Sales Amt_3", "[Sales Amt_3]"},
        {0, &totals, kCrossPctVertical, u"2nd", "2nd_vtp", "[2nd_vtp]"},
    };
    for (const auto& t : cases) {
        const VXGeneratedName name = BuildGeneratedName(t.fun, t.suffix, t.pct, t.base);
        EXPECT_EQ(N(name.field), t.field) << t.field;
        EXPECT_EQ(N(name.reference), t.reference) << t.field;
    }
}

// ---- Title and content cells ------------------------------------------------------------------

TEST_F(CrossTabs, ConsecutiveItemsOfOneYearShareTheYearTitle) {
    // The year title is shared by neighbouring items only. In record order the items are 2023/1,
    // 2023/2, 2024/1 and 2023/3, so the last one opens a second 2023 title. A group title takes
    // the number of the first item below it, hence Y_1, Y_3 and Y_4.
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Year", u"Month", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"}, {u"Amount", u"[#Month#]", u"Amount"}});
    CVXDetailGrid* g = r.GetDetailGrid();
    CVXColumnTitleCell* year = g->AddGroupTitle(u"Y", u"[#Year#]");
    // Puts the data column below the group title. Year then resolves on the upper level and Month
    // on the column's own title.
    year->EncloseColumn(u"Amount");
    c->HCrossFields = u"Year;Month";
    c->HResort = false;
    ASSERT_TRUE(Run(r, R"({"Region":"N","Year":"2023","Month":"1","Amount":1},)"
                       R"({"Region":"N","Year":"2023","Month":"2","Amount":2},)"
                       R"({"Region":"N","Year":"2024","Month":"1","Amount":3},)"
                       R"({"Region":"N","Year":"2023","Month":"3","Amount":4})"));
    EXPECT_EQ(TitleTree(r.GetDetailGridInEffect()->ColumnTitle.TitleCells),
              "Region(Region) Y_1(2023)[Amount_1(1) Amount_2(2)] Y_3(2024)[Amount_3(1)] "
              "Y_4(2023)[Amount_4(3)]");
    EXPECT_EQ(ShownColumns(r), "Region,Amount_1,Amount_2,Amount_3,Amount_4");
    // The template is unchanged.
    EXPECT_EQ(TitleTree(g->ColumnTitle.TitleCells), "Region(Region) Y([#Year#])[Amount([#Month#])]");
}

TEST_F(CrossTabs, SummaryBoxesBecomeFieldBoxesOfTheirGeneratedValue) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Count", u"C", u""},
                                   {u"Last", u"L", u""}});
    // Replaces the content of a template column by one summary box. The cell has to become a free
    // cell first, because only then does it hold controls of its own.
    auto countBox = [&](const char16_t* column, int32_t fun, const char16_t* format) {
        CVXColumnContentCell* cell = r.GetDetailGrid()->ColumnByName(column)->GetContentCell();
        cell->SetFreeCell(true);
        CVXSummaryBox* box = cell->Controls.Add(vxctSummaryBox)->AsSummaryBox();
        box->Name = u"Box";
        box->SummaryFun = fun;
        box->DataField = u"Amount";
        box->Format = format;
    };
    countBox(u"Amount", vxsfCount, u"");
    countBox(u"Count", vxsfCount, u"0.0");
    countBox(u"Last", vxsfMax, u"");
    // Region is the list column and Amount the data column, so both Count and Last count as
    // totals. Their functions go into the field names, _htc and _htx, whereas the count set on
    // Amount is ignored for the single items.
    c->TotalCols = 2;
    ASSERT_TRUE(Run(r, kSales + R"(,{"Region":"N","Month":"3","Amount":8})"));
    const struct {
        const char16_t* column;
        const char* field;
    } cases[] = {{u"Amount_3", "Amount_3"}, {u"Amount_1", "Amount_1"}, {u"Count", "Amount_htc"},
                 {u"Last", "Amount_htx"}};
    for (const auto& t : cases) {
        CVXControls& controls = ContentControls(r, t.column);
        ASSERT_EQ(controls.GetCount(), 1);
        // The box in the copy must be a field box, no longer a summary box, but under its old
        // name, so anything that finds the control by name still does.
        ASSERT_NE(controls.GetAt(0)->AsFieldBox(), nullptr) << N(t.column);
        EXPECT_EQ(N(controls.GetAt(0)->AsFieldBox()->DataField), t.field);
        EXPECT_EQ(N(controls.GetAt(0)->Name), "Box");
    }
    // The format set on the summary box moves to the generated field.
    EXPECT_EQ(N(r.FieldByName(u"Amount_htc")->Format), "0.0");
    // The count is that of the items: region S has a value in month 1 only and still gets 3, the
    // same as region N, whose row is 7 + 3 + 8 = 18 with a maximum of 8.
    EXPECT_EQ(Records(r, {u"Region", u"Amount", u"Amount_htc", u"Amount_htx"}),
              "Region=N Amount=18 Amount_htc=3 Amount_htx=8\n"
              "Region=S Amount=7 Amount_htc=3 Amount_htx=7\n");
}

TEST_F(CrossTabs, MemoTextsBindTheGeneratedReferenceNames) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Sales Amt", u"Note"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u""},
                                   {u"Total", u"T", u""}});
    // A negated reference keeps its minus sign.
    const char16_t* text =
        u"[#[Sales Amt]:0.0#] of [#Sum([Sales Amt])*2#], [#Avg([Sales Amt])#] [#nosuch#] [#{P}#] "
        u"[#-[Sales Amt]#]";
    r.AddParameter(u"P", 1);
    for (const char16_t* column : {u"Amount", u"Total"}) {
        CVXColumnContentCell* cell = r.GetDetailGrid()->ColumnByName(column)->GetContentCell();
        cell->SetFreeCell(true);
        cell->Controls.Add(vxctMemoBox)->AsMemoBox()->Text = text;
    }
    c->TotalCols = 1;
    ASSERT_TRUE(Run(r, R"({"Region":"N","Month":"1","Sales Amt":5},{"Region":"N","Month":"2","Sales Amt":6})"));
    // In an item column each reference goes to the item's value, also inside Sum and Avg, since a
    // single item has no aggregate field.
    EXPECT_EQ(N(ContentControls(r, u"Amount_2").GetAt(0)->AsMemoBox()->Text),
              "[#[Sales Amt_2]:0.0#] of [#Sum([Sales Amt_2])*2#], [#Avg([Sales Amt_2])#] "
              "[#nosuch#] [#{P}#] [#-[Sales Amt_2]#]");
    // In the total column the function decides: Avg moves to the average field with _hta, while
    // the bare name and Sum stay on the row total.
    EXPECT_EQ(N(ContentControls(r, u"Total").GetAt(0)->AsMemoBox()->Text),
              "[#[Sales Amt]:0.0#] of [#Sum([Sales Amt])*2#], [#Avg([Sales Amt_hta])#] "
              "[#nosuch#] [#{P}#] [#-[Sales Amt]#]");
    // The display text is evaluated on the current record, and nothing before this line has put
    // the generated recordset on its first row. Month 2 has the amount 6, so the text begins with
    // 6.0 and ends with the negated -6.
    r.GetDetailGridInEffect()->GetRecordset()->MoveToRecord(0);
    const std::string shown = N(ContentControls(r, u"Amount_2").GetAt(0)->AsTextBox()->GetDisplayText());
    EXPECT_EQ(shown.substr(0, 3), "6.0");
    EXPECT_EQ(shown.substr(shown.size() - 3), " -6") << shown;
}

TEST_F(CrossTabs, PictureTitlesTakeAnImageNumberOrADataNamedFile) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Pic", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"}, {u"Amount", u"", u"Amount"}});
    CVXColumnTitleCell* title = r.GetDetailGrid()->ColumnByName(u"Amount")->GetTitleCell();
    title->SetFreeCell(true);
    CVXPictureBox* box = title->Controls.Add(vxctPictureBox)->AsPictureBox();
    box->DataField = u"Pic";
    box->ImageIndex = 9;
    c->HCrossFields = u"Pic";
    // The items are sorted as texts, so the order is 12A, 7, A12 and not that of the rows.
    // Amount_1 is therefore the file, Amount_2 the number and Amount_3 the letter with digits.
    ASSERT_TRUE(Run(r, R"({"Region":"N","Pic":"12A","Amount":1},{"Region":"N","Pic":"A12","Amount":1},)"
                       R"({"Region":"N","Pic":"7","Amount":1})"));
    const struct {
        const char16_t* column;
        int32_t index;
        const char* file;
    } cases[] = {
        // A letter and digits: the field's number (a text that is no number reads 0).
        {u"Amount_3", 0, ""},
        // A number: its value; anything else a file named by the data.
        {u"Amount_2", 7, ""},
        {u"Amount_1", 9, "12A"},
    };
    for (const auto& t : cases) {
        CVXColumn* column = r.GetDetailGridInEffect()->ColumnByName(t.column);
        ASSERT_NE(column, nullptr);
        CVXPictureBox* copy = column->GetTitleCell()->Controls.GetAt(0)->AsPictureBox();
        ASSERT_NE(copy, nullptr);
        // The copy is resolved for its item once and for all, so it no longer depends on a field.
        // For a file the template's ImageIndex of 9 is left as it was.
        EXPECT_TRUE(copy->DataField.empty());
        EXPECT_EQ(copy->ImageIndex, t.index) << N(t.column);
        EXPECT_EQ(N(copy->ImageFile), t.file);
        EXPECT_EQ(copy->ImageFileFromData, *t.file != 0);
    }
}

TEST_F(CrossTabs, APictureFileNamedByTheDataIsReadUnderTheDataLocationRules) {
    modeltest::TempFolder tmp;
    const std::string file = tmp / "title.png";
    modeltest::WriteBytes(file, modeltest::MakePng(4, 4, 7));
    // A local object resets the policy on leaving the test, which also covers an assertion that
    // returns early from the middle of the loop.
    struct Policy {
        ~Policy() { SetDataLocationPolicy(VXDataLocationPolicy{}); }
    } restore;
    for (const int32_t mode : {kDataLocationOpen, kDataLocationOff}) {
        SCOPED_TRACE(mode);
        VXDataLocationPolicy policy;
        policy.mode = mode;
        SetDataLocationPolicy(policy);
        CVXReport r;
        CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Pic", u"#Amount"},
                                      {{u"Region", u"Region", u"Region"}, {u"Amount", u"", u"Amount"}});
        CVXColumnTitleCell* title = r.GetDetailGrid()->ColumnByName(u"Amount")->GetTitleCell();
        title->SetFreeCell(true);
        title->Controls.Add(vxctPictureBox)->AsPictureBox()->DataField = u"Pic";
        c->HCrossFields = u"Pic";
        ASSERT_TRUE(Run(r, R"({"Region":"N","Pic":")" + file + R"(","Amount":1})"));
        CVXPictureBox* copy = r.GetDetailGridInEffect()
                                  ->ColumnByName(u"Amount_1")
                                  ->GetTitleCell()
                                  ->Controls.GetAt(0)
                                  ->AsPictureBox();
        // The file name is taken over under both policies. Only the later loading obeys the rules,
        // so the picture is there under Open and null under Off.
        EXPECT_EQ(N(copy->ImageFile), file);
        // A plain file read would load it whatever the rules say.
        EXPECT_EQ(copy->GetPicture() != nullptr, mode == kDataLocationOpen);
    }
}

TEST_F(CrossTabs, EachItemRetargetsItsOwnSubReport) {
    CVXReport r;
    MakeCrossTab(r, {u"Region", u"Month", u"#Amount"},
                 {{u"Region", u"Region", u"Region"}, {u"Amount", u"A", u""}});
    CVXColumnContentCell* cell = r.GetDetailGrid()->ColumnByName(u"Amount")->GetContentCell();
    // The sub-report refers to the item value in three places: a parameter name, a reference in
    // braces and the Parameter of a static box. They have to be renamed together, or the copy
    // would look for a parameter it no longer has. Other is no field of the grid and keeps its
    // name.
    cell->SetFreeCell(true);
    CVXSubReport* sub = cell->Controls.Add(vxctSubReport)->AsSubReport();
    CVXReport* child = sub->GetReport();
    child->AddParameter(u"Amount", 3);
    child->AddParameter(u"Other", 1);
    CVXReportHeader* header = child->GetReportHeaders().Add();
    header->Controls.Add(vxctMemoBox)->AsMemoBox()->Text = u"[#{Amount}#] of [#{Other}#]";
    header->Controls.Add(vxctStaticBox)->AsStaticBox()->Parameter = u"Amount";
    ASSERT_TRUE(Run(r, kSales));
    for (const char16_t* name : {u"Amount_1", u"Amount_2"}) {
        CVXReport* copy = ContentControls(r, name).GetAt(0)->AsSubReport()->GetChildReport();
        ASSERT_NE(copy, nullptr);
        // Each item needs a copy of the child report. With a shared one the names for Amount_2
        // would overwrite those for Amount_1, and the template itself would change.
        ASSERT_NE(copy, child);
        EXPECT_EQ(N(copy->GetParameters().GetAt(0)->Name), N(name));
        EXPECT_EQ(N(copy->GetParameters().GetAt(1)->Name), "Other");
        CVXControls& controls = copy->GetReportHeaders().GetAt(0)->Controls;
        EXPECT_EQ(N(controls.GetAt(0)->AsMemoBox()->Text), "[#{" + N(name) + "}#] of [#{Other}#]");
        EXPECT_EQ(N(controls.GetAt(1)->AsStaticBox()->Parameter), N(name));
    }
    // The template's sub-report keeps its names.
    EXPECT_EQ(N(child->GetParameters().GetAt(0)->Name), "Amount");
    EXPECT_EQ(N(child->GetReportHeaders().GetAt(0)->Controls.GetAt(0)->AsMemoBox()->Text),
              "[#{Amount}#] of [#{Other}#]");
}

// ---- Rows ---------------------------------------------------------------------------------------

TEST_F(CrossTabs, EqualVerticalValuesApartMakeTwoRowsWithoutResort) {
    // Without the vertical resort a new row begins whenever the region changes from one record to
    // the next. The order N, S, N, N gives three rows, and the last one joins month 2 with 3 and
    // month 1 with 2, while the first keeps its 5 for itself.
    CVXReport r;
    CVXCrossTab* c = SalesCrossTab(r);
    c->VResort = false;
    ASSERT_TRUE(Run(r, kSales));
    EXPECT_EQ(Records(r, {u"Region", u"Amount_1", u"Amount_2"}),
              "Region=N Amount_1=5 Amount_2=-\nRegion=S Amount_1=7 Amount_2=-\n"
              "Region=N Amount_1=2 Amount_2=3\n");
}

TEST_F(CrossTabs, RowTotalsOverItemsWithoutValues) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"Note"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Note", u"N", u"Note"},
                                   {u"Sums", u"S", u""}});
    CVXColumnContentCell* cell = r.GetDetailGrid()->ColumnByName(u"Sums")->GetContentCell();
    cell->SetFreeCell(true);
    // One box for each function in a single cell makes the expansion generate all of these total
    // fields, so one run can show how they treat missing values.
    for (int32_t fun : {vxsfAvg, vxsfAvgA, vxsfCount, vxsfCountA, vxsfMin, vxsfMax}) {
        CVXSummaryBox* box = cell->Controls.Add(vxctSummaryBox)->AsSummaryBox();
        box->SummaryFun = fun;
        box->DataField = u"Amount";
    }
    c->TotalCols = 1;
    // Region S has records but no amounts: its sum and plain average are 0, while the minimum, the
    // maximum and the average over present values are null, as there is nothing to take them from.
    // The empty note of region N reads as null, and of its two notes in month 2 the first, "x", is
    // kept.
    ASSERT_TRUE(Run(r, R"({"Region":"N","Month":"1","Amount":4,"Note":""},)"
                       R"({"Region":"N","Month":"2","Amount":-2,"Note":"x"},)"
                       R"({"Region":"N","Month":"2","Note":"y"},)"
                       R"({"Region":"S","Month":"1","Note":"z"},)"
                       R"({"Region":"S","Month":"2"},)"
                       // One item with a value, one without: the average over the items with
                       // values divides by 1, the plain average by 2.
                       R"({"Region":"W","Month":"1","Amount":6},)"
                       R"({"Region":"W","Month":"2","Note":"w"})"));
    EXPECT_EQ(Records(r, {u"Region", u"Amount", u"Amount_hta", u"Amount_htaa", u"Amount_htc",
                          u"Amount_htca", u"Amount_htn", u"Amount_htx", u"Note_1", u"Note_2"}),
              "Region=N Amount=2 Amount_hta=1 Amount_htaa=1 Amount_htc=2 Amount_htca=2 "
              "Amount_htn=-2 Amount_htx=4 Note_1=- Note_2=x\n"
              "Region=S Amount=0 Amount_hta=0 Amount_htaa=- Amount_htc=2 Amount_htca=0 "
              "Amount_htn=- Amount_htx=- Note_1=z Note_2=-\n"
              "Region=W Amount=6 Amount_hta=3 Amount_htaa=6 Amount_htc=2 Amount_htca=1 "
              "Amount_htn=6 Amount_htx=6 Note_1=- Note_2=w\n");
}

// Month 1 sums to 7 + 7 = 14 and the whole table to 17. Region N therefore has 7 / 10 = 0.7 of its
// row, 7 / 14 = 0.5 of its month and 10 / 17 = 0.588235 of the grand total. A missing value counts
// as 0 in a share, but a divisor of 0 makes the share null.
TEST_F(CrossTabs, SharesOfRowsColumnsAndTheGrandTotal) {
    // Amount shows its share of the row and of its month; the total its share of the grand
    // total. Region W sums to 0 (its row shares are null) and month 3 to 0 (its column shares).
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Total", u"T", u"Amount"}});
    c->TotalCols = 1;
    c->HPercentColumns = u"Amount";
    c->VPercentColumns = u"Amount";
    c->TotalHPercentColumns = u"Total";
    c->TotalVPercentColumns = u"Total";
    ASSERT_TRUE(Run(r, kSales + R"(,{"Region":"W","Month":"3","Amount":0})"));
    // Amount is listed for both kinds of share, but a cell can show only one field; the row share
    // is taken. The other share is still generated, as the records show.
    EXPECT_EQ(N(ContentControls(r, u"Amount_1").GetAt(0)->AsFieldBox()->DataField), "Amount_1_hp");
    // The total column likewise shows its horizontal share, which is 1 in each row, even for
    // region W whose row sums to 0.
    EXPECT_EQ(N(ContentControls(r, u"Total").GetAt(0)->AsFieldBox()->DataField), "Amount_htp");
    EXPECT_EQ(Records(r, {u"Region", u"Amount_1_hp", u"Amount_1_vp", u"Amount_2_hp", u"Amount_2_vp",
                          u"Amount_3_hp", u"Amount_3_vp", u"Amount", u"Amount_htp", u"Amount_vtp"}),
              "Region=N Amount_1_hp=0.7 Amount_1_vp=0.5 Amount_2_hp=0.3 Amount_2_vp=1 "
              "Amount_3_hp=0 Amount_3_vp=- Amount=10 Amount_htp=1 Amount_vtp=0.588235\n"
              "Region=S Amount_1_hp=1 Amount_1_vp=0.5 Amount_2_hp=0 Amount_2_vp=0 "
              "Amount_3_hp=0 Amount_3_vp=- Amount=7 Amount_htp=1 Amount_vtp=0.411765\n"
              "Region=W Amount_1_hp=- Amount_1_vp=0 Amount_2_hp=- Amount_2_vp=0 "
              "Amount_3_hp=- Amount_3_vp=- Amount=0 Amount_htp=1 Amount_vtp=0\n");
}

// A year title over the month column, a subtotal column under a year title and a total column.
CVXCrossTab* YearSubtotals(CVXReport& r) {
    // Builds four columns in the order the counts need: Region as the list, Amount as data, Sub as
    // the subtotal and Total as the total. Total is added last and outside the year titles, so it
    // stands on the top level by itself.
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Year", u"Month", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"[#Month#]", u"Amount"},
                                   {u"Sub", u"Sum", u""}});
    CVXDetailGrid* g = r.GetDetailGrid();
    g->AddGroupTitle(u"Y", u"[#Year#]")->EncloseColumn(u"Amount");
    g->AddGroupTitle(u"YS", u"[#Year#]")->EncloseColumn(u"Sub");
    g->AddColumn(u"Total", u"T", u"Amount", 2);
    CVXColumnContentCell* cell = g->ColumnByName(u"Sub")->GetContentCell();
    cell->SetFreeCell(true);
    CVXSummaryBox* box = cell->Controls.Add(vxctSummaryBox)->AsSummaryBox();
    // The subtotal cell averages, so its expansion generates the sum field as well as the one
    // ending in _hta.
    box->SummaryFun = vxsfAvg;
    box->DataField = u"Amount";
    c->HCrossFields = u"Year;Month";
    c->SubtotalCols = 1;
    c->TotalCols = 1;
    return c;
}

const std::string kYears = R"({"Region":"N","Year":"2023","Month":"1","Amount":1},)"
                           R"({"Region":"N","Year":"2023","Month":"2","Amount":2},)"
                           R"({"Region":"N","Year":"2024","Month":"1","Amount":3},)"
                           R"({"Region":"S","Year":"2023","Month":"1","Amount":10},)"
                           R"({"Region":"S","Year":"2024","Month":"2","Amount":20})";

// A subtotal closes each year. Region N has 1 + 2 = 3 for 2023 and 3 for 2024, each half of its 6.
// Down the column, 2023 adds up to 3 + 10 = 13, so its vertical share is 3 / 13 = 0.230769; 2024
// adds up to 23 and gives 3 / 23 = 0.130435.
TEST_F(CrossTabs, OneSubtotalPerYearUnderItsYearTitle) {
    CVXReport r;
    CVXCrossTab* c = YearSubtotals(r);
    c->HPercentColumns = u"Sub";
    c->VPercentColumns = u"Sub";
    ASSERT_TRUE(Run(r, kYears));
    EXPECT_EQ(TitleTree(r.GetDetailGridInEffect()->ColumnTitle.TitleCells),
              "Region(Region) Y_1(2023)[Amount_1(1) Amount_2(2) Sub_S1(Sum)] "
              "Y_3(2024)[Amount_3(1) Amount_4(2) Sub_S2(Sum)] Total(T)");
    // The cell combines both wishes, an average and a share of the row, so it shows the field with
    // both endings. The records below read the shares of the sums.
    EXPECT_EQ(N(ContentControls(r, u"Sub_S2").GetAt(0)->AsFieldBox()->DataField), "Amount_S2_hta_hp");
    // The second subtotal covers items 3 and 4: its average is their sum over 2, also where
    // item 4 has no value.
    EXPECT_EQ(Records(r, {u"Region", u"Amount_S1", u"Amount_S1_hta", u"Amount_S1_hp", u"Amount_S1_vp",
                          u"Amount_S2", u"Amount_S2_hta", u"Amount_S2_hp", u"Amount_S2_vp", u"Amount"}),
              "Region=N Amount_S1=3 Amount_S1_hta=1.5 Amount_S1_hp=0.5 Amount_S1_vp=0.230769 "
              "Amount_S2=3 Amount_S2_hta=1.5 Amount_S2_hp=0.5 Amount_S2_vp=0.130435 Amount=6\n"
              "Region=S Amount_S1=10 Amount_S1_hta=5 Amount_S1_hp=0.333333 Amount_S1_vp=0.769231 "
              "Amount_S2=20 Amount_S2_hta=10 Amount_S2_hp=0.666667 Amount_S2_vp=0.869565 Amount=30\n");
}

// Here no common title stands over the data columns, so there is no group whose end could close a
// subtotal and just one follows the last item. It covers both months: Amount is 7 + 3 = 10 and Qty
// is 5 + 3 = 8 for region N.
TEST_F(CrossTabs, TwoDataTitlesGiveOneSubtotalAfterTheLastItem) {
    CVXReport r;
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"#Qty"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Qty", u"Q", u"Qty"},
                                   {u"Sub", u"S", u"Amount"}});
    c->SubtotalCols = 1;
    ASSERT_TRUE(Run(r, kSales));
    EXPECT_EQ(ShownColumns(r), "Region,Amount_1,Qty_1,Amount_2,Qty_2,Sub_S1");
    // The subtotal column shows Amount only, yet Qty_S1 is generated too.
    EXPECT_EQ(Records(r, {u"Region", u"Amount_S1", u"Qty_S1"}),
              "Region=N Amount_S1=10 Qty_S1=8\nRegion=S Amount_S1=7 Qty_S1=2\n");
    EXPECT_EQ(r.GetDetailGridInEffect()->GetRecordset()->FieldByName(u"Amount_S2"), nullptr);
}

// ---- Group sections -------------------------------------------------------------------------

// Sales by Zone and Region with a group per Zone; Amount and Qty items by month and a total.
CVXCrossTab* ZoneGroups(CVXReport& r) {
    CVXCrossTab* c = MakeCrossTab(r, {u"Zone", u"Region", u"Month", u"#Amount", u"#Qty"},
                                  {{u"Region", u"Region", u"Region"},
                                   {u"Amount", u"A", u"Amount"},
                                   {u"Qty", u"Q", u"Qty"},
                                   {u"Total", u"T", u"Amount"}});
    // Rows are told apart by zone and region together. Zone comes first, so the rows of a zone lie
    // next to each other and the group on Zone finds them as one block.
    c->VCrossFields = u"Zone;Region";
    c->TotalCols = 1;
    CVXGroup* g = r.GetDetailGrid()->Groups.Add();
    g->ByFields = u"Zone";
    return c;
}

CVXSummaryBox* AddFooterSum(CVXGroup* g, const char16_t* field, const char16_t* column,
                            const char16_t* columnEx = u"") {
    // AlignColumn and AlignColumnEx name template columns, the first and the last one the box
    // spans. The summary function is left at its initial value, which the callers use as a sum.
    CVXSummaryBox* box = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    box->DataField = field;
    box->AlignColumn = column;
    box->AlignColumnEx = columnEx;
    return box;
}

// "DataField@AlignColumn+AlignColumnEx" of the summary boxes of a generated group's footer.
std::string FooterBoxes(CVXReport& r, int32_t group = 0) {
    // Reads only summary boxes and passes over other controls, so a label in the footer does not
    // disturb the comparison. A hidden box is marked, because it takes part in the calculation
    // without being printed.
    std::string out;
    CVXControls& controls = r.GetDetailGridInEffect()->Groups.GetAt(group)->Footer.Controls;
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXSummaryBox* box = controls.GetAt(i)->AsSummaryBox();
        if (!box) continue;
        out += (out.empty() ? "" : " ") + N(box->DataField) + "@" + N(box->AlignColumn);
        if (!box->AlignColumnEx.empty()) out += "+" + N(box->AlignColumnEx);
        if (!box->Visible) out += "(hidden)";
    }
    return out;
}

// Zone A has 6 + 2 = 8 in month 1 and 8 in month 2, 16 in all; zone B has only 4 in month 2. The
// equal halves and the empty month give shares that are easy to check.
const std::string kZones = R"({"Zone":"A","Region":"N","Month":"1","Amount":6,"Qty":1},)"
                           R"({"Zone":"A","Region":"S","Month":"1","Amount":2,"Qty":2},)"
                           R"({"Zone":"A","Region":"S","Month":"2","Amount":8,"Qty":3},)"
                           R"({"Zone":"B","Region":"W","Month":"2","Amount":4,"Qty":4})";

// The copies are grouped by item: the boxes of month 1 come first, then those of month 2, then the
// total. In a copy both the expression and the columns get the item's number, so Amount+Qty from
// Amount to Qty becomes Amount_1+Qty_1 from Amount_1 to Qty_1.
TEST_F(CrossTabs, AlignedFooterBoxesAreCopiedPerItem) {
    // A box over Amount and Qty is copied once per item across both of its columns, and the
    // boxes after it are still copied; the total column's box sums the row totals.
    CVXReport r;
    CVXCrossTab* c = ZoneGroups(r);
    CVXGroup* g = r.GetDetailGrid()->Groups.GetAt(0);
    AddFooterSum(g, u"Amount+Qty", u"Amount", u"Qty");
    AddFooterSum(g, u"Amount", u"Amount");
    AddFooterSum(g, u"Qty", u"Qty");
    AddFooterSum(g, u"Amount", u"Total");
    CVXFieldBox* label = g->Footer.Controls.Add(vxctFieldBox)->AsFieldBox();
    label->DataField = u"Zone";
    // Automatic sums are turned off so that the expected list holds nothing but the boxes placed
    // here.
    c->GroupAutoSum = false;
    ASSERT_TRUE(Run(r, kZones));
    EXPECT_EQ(FooterBoxes(r),
              "Amount_1+Qty_1@Amount_1+Qty_1 Amount_1@Amount_1 Qty_1@Qty_1 "
              "Amount_2+Qty_2@Amount_2+Qty_2 Amount_2@Amount_2 Qty_2@Qty_2 Amount@Total");
    // The unaligned field box stays once, as the grid copy made it.
    CVXControls& controls = r.GetDetailGridInEffect()->Groups.GetAt(0)->Footer.Controls;
    int32_t fieldBoxes = 0;
    for (int32_t i = 0; i < controls.GetCount(); ++i)
        if (CVXFieldBox* box = controls.GetAt(i)->AsFieldBox()) {
            ++fieldBoxes;
            EXPECT_EQ(N(box->DataField), "Zone");
        }
    EXPECT_EQ(fieldBoxes, 1);
}

// The gaps are filled column by column, not group by group: an existing box only keeps its own
// column from getting a second one. Both groups end up with the same list, one partly and the
// other wholly from automatic boxes.
TEST_F(CrossTabs, GroupAutoSumFillsGroupsWithoutAlignedBoxes) {
    // The Zone group has a box for Amount: Amount gets no other there, Qty and the total get
    // theirs; the Region group has none and gets one per generated column.
    CVXReport r;
    CVXCrossTab* c = ZoneGroups(r);
    AddFooterSum(r.GetDetailGrid()->Groups.GetAt(0), u"Amount", u"Amount");
    r.GetDetailGrid()->Groups.Add()->ByFields = u"Region";
    ASSERT_TRUE(c->GroupAutoSum);
    ASSERT_TRUE(Run(r, kZones));
    EXPECT_EQ(FooterBoxes(r, 0), "Amount_1@Amount_1 Qty_1@Qty_1 Amount_2@Amount_2 Qty_2@Qty_2 "
                                 "Amount@Total");
    EXPECT_EQ(FooterBoxes(r, 1), "Amount_1@Amount_1 Qty_1@Qty_1 Amount_2@Amount_2 Qty_2@Qty_2 "
                                 "Amount@Total");
}

// In zone B month 1 has no amount, so its share is 0 / 4 = 0 and month 2 has 4 / 4 = 1. The boxes
// keep summing Amount_n; only the value they report is divided by the group's row total.
TEST_F(CrossTabs, GroupBoxesOfShareColumnsShowTheShareOfTheGroupsTotal) {
    // Amount shows its share of the row; its group box sums Amount_n and shows the share of
    // the group's row total: zone A has 16 in all, 8 in month 1 and 8 in month 2.
    CVXReport r;
    CVXCrossTab* c = ZoneGroups(r);
    c->HPercentColumns = u"Amount";
    c->GroupAutoSum = false;
    CVXGroup* g = r.GetDetailGrid()->Groups.GetAt(0);
    AddFooterSum(g, u"Amount", u"Amount");
    ASSERT_TRUE(Run(r, kZones));
    EXPECT_EQ(N(ContentControls(r, u"Amount_1").GetAt(0)->AsFieldBox()->DataField), "Amount_1_hp");
    // The group's row total is summed by a hidden box.
    EXPECT_EQ(FooterBoxes(r), "Amount_1@Amount_1 Amount_2@Amount_2 Amount@(hidden)");
    CVXGroup* generated = r.GetDetailGridInEffect()->Groups.GetAt(0);
    CVXControls& controls = generated->Footer.Controls;
    CVXSummaryBox* month1 = controls.GetAt(0)->AsSummaryBox();
    CVXSummaryBox* month2 = controls.GetAt(1)->AsSummaryBox();
    EXPECT_EQ(N(month1->Format), "0.##%");
    // The generated group has a recordset with one record per zone. Moving in it selects the zone
    // whose summaries the boxes report, so the move must come before the values are read.
    CVXRecordset* instances = generated->GetRecordset();
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->GetRecordCount(), 2);
    const double expected[2][2] = {{0.5, 0.5}, {0, 1}};
    for (int32_t k = 0; k < 2; ++k) {
        instances->MoveToRecord(k);
        EXPECT_DOUBLE_EQ(month1->GetCurrentSummaryValue(), expected[k][0]) << k;
        EXPECT_DOUBLE_EQ(month2->GetCurrentSummaryValue(), expected[k][1]) << k;
        EXPECT_EQ(N(month2->GetDisplayText()), k == 0 ? "50%" : "100%");
    }
}

// ---- Period and calendar tables ----------------------------------------------------------

int64_t Day(int y, int m, int d, int h = 0, int mi = 0) {
    // The month is passed as a person writes it, from 1, whereas the decoded fields count months
    // from 0. DayText adds the 1 back for that reason.
    return marvane::ValueFromFields(y, m, d, h, mi, 0);
}

std::string DayText(int64_t value) {
    const marvane::DateTimeFields f = marvane::DecodeDateTimeValue(value);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", static_cast<int>(f.year),
                  f.month + 1, f.day, f.hour, f.minute);
    return text;
}

// Amount items by the periods of Date (a title field box shows it) between the date
// parameters B and E; rows by Region.
CVXCrossTab* PeriodCrossTab(CVXReport& r, int32_t type, int64_t begin, int64_t end) {
    CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"#Amount"},
                                  {{u"Region", u"Region", u"Region"}, {u"Amount", u"", u"Amount"}});
    // Date is added after MakeCrossTab and so becomes the third field, which the case that removes
    // field 3 depends on. Its format is used for titles of periods without a name of their own,
    // such as 2024-12-01 for a month.
    r.GetDetailGrid()->GetRecordset()->AddField(u"Date", kFieldDateTime)->SetFormat(u"yyyy-MM-dd");
    CVXColumnTitleCell* title = r.GetDetailGrid()->ColumnByName(u"Amount")->GetTitleCell();
    title->SetFreeCell(true);
    title->Controls.Add(vxctFieldBox)->AsFieldBox()->DataField = u"Date";
    c->HCrossFields = u"Date";
    c->HCrossPeriodType = type;
    c->BeginDateParameter = u"B";
    c->EndDateParameter = u"E";
    // The range is found through the parameter names B and E. Both parameters are created with
    // date values here, so a case that wants a missing, empty or wrongly typed one has to spoil it
    // afterwards.
    r.AddParameter(u"B", vxptDateTime)->SetAsDateTime(begin);
    r.AddParameter(u"E", vxptDateTime)->SetAsDateTime(end);
    return c;
}

// The title texts of the generated data columns (all but the first), comma-separated.
std::string ItemTitles(CVXReport& r) {
    std::string out;
    const CVXDetailGrid* g = r.GetDetailGridInEffect();
    // Starts at 1 to leave out the list column. The title of a free cell comes from its static
    // box, that of any other cell from its own text.
    for (int32_t i = 1; CVXColumn* c = g->ColumnByShowOrder(i); ++i) {
        CVXControls& controls = c->GetTitleCell()->Controls;
        const std::u16string text =
            controls.GetCount() > 0 && controls.GetAt(0)->AsStaticBox()
                ? controls.GetAt(0)->AsStaticBox()->Text
                : c->GetTitleCell()->GetText();
        out += (i > 1 ? "," : "") + N(text);
    }
    return out;
}

// Most kinds snap to the calendar: January 15 falls into the middle third of its month, and a year
// starts on January 1. Weeks count from the begin date instead: from March 6, two weeks reach to
// March 20. The end date belongs to the range, so February 1 still opens a period of its own.
TEST_F(CrossTabs, PeriodsFromTheDateParameters) {
    const struct {
        int32_t type;
        int64_t begin, end;
        const char* titles;
        // The current period's begin after the scan: one period past the last item.
        int64_t after;
    } cases[] = {
        {vxptThirdMonth, Day(2024, 1, 15), Day(2024, 2, 10), "1月中旬,1月下旬,2月上旬",
         Day(2024, 2, 11)},
        {vxptQuarter, Day(2024, 5, 20), Day(2024, 8, 1), "24-2季度,24-3季度", Day(2024, 10, 1)},
        {vxptWeek, Day(2024, 3, 6), Day(2024, 3, 15), "第1周,第2周", Day(2024, 3, 20)},
        {vxptHalfMonth, Day(2024, 1, 20), Day(2024, 2, 3), "1月下半月,2月上半月", Day(2024, 2, 16)},
        {vxptHalfYear, Day(2023, 8, 1), Day(2024, 1, 1), "23下半年,24上半年", Day(2024, 7, 1)},
        {vxptYear, Day(2023, 5, 5), Day(2024, 2, 2), "2023-01-01,2024-01-01", Day(2025, 1, 1)},
        {vxptMonth, Day(2024, 12, 31), Day(2025, 2, 1), "2024-12-01,2025-01-01,2025-02-01",
         Day(2025, 3, 1)},
        {vxptDay, Day(2024, 3, 5, 10), Day(2024, 3, 6), "2024-03-05,2024-03-06", Day(2024, 3, 7)},
    };
    for (const auto& t : cases) {
        CVXReport r;
        CVXCrossTab* c = PeriodCrossTab(r, t.type, t.begin, t.end);
        // The one record does not decide the titles; the periods come from the parameters alone,
        // even where its date lies outside the range.
        ASSERT_TRUE(Run(r, R"({"Region":"N","Amount":1,"Date":"2024-03-05"})"))
            << t.type << " " << (Shown().empty() ? "" : N(Shown().back()));
        EXPECT_EQ(ItemTitles(r), t.titles) << t.type;
        EXPECT_EQ(DayText(c->GetCurPeriodBeginDate()), DayText(t.after)) << t.type;
    }
}

// Period items are numbered from 0, unlike items made from values. The range begins at January 11,
// the start of the middle third, so January 2 lies before it and goes to Amount_0. It ends at
// February 11, so the record of that day with 8 is left out.
TEST_F(CrossTabs, RecordsFallIntoThePeriodOfTheirDate) {
    // Before the first period: the first item; at or after the range end: no item. The first
    // Day period's end while current is the day after the next begin.
    CVXReport r;
    CVXCrossTab* c = PeriodCrossTab(r, vxptThirdMonth, Day(2024, 1, 15), Day(2024, 2, 10));
    ASSERT_TRUE(Run(r, R"({"Region":"N","Date":"2024-01-02","Amount":1},)"
                       R"({"Region":"N","Date":"2024-01-25 14:30","Amount":2},)"
                       R"({"Region":"N","Date":"2024-02-05","Amount":4},)"
                       R"({"Region":"N","Date":"2024-02-11","Amount":8},)"
                       R"({"Region":"S","Date":"2024-02-01","Amount":16})"));
    EXPECT_EQ(Records(r, {u"Region", u"Amount_0", u"Amount_1", u"Amount_2"}),
              "Region=N Amount_0=1 Amount_1=2 Amount_2=4\nRegion=S Amount_0=- Amount_1=- Amount_2=16\n");
    CVXReport day;
    c = PeriodCrossTab(day, vxptDay, Day(2024, 3, 5), Day(2024, 3, 5));
    ASSERT_TRUE(Run(day, R"({"Region":"N","Date":"2024-03-05","Amount":1})"));
    // After the scan the period has moved one past the only item (03-05).
    EXPECT_EQ(DayText(c->GetCurPeriodBeginDate()), "2024-03-06 00:00");
    EXPECT_EQ(DayText(c->GetCurPeriodEndDate()), "2024-03-08 00:00");
}

// Each case starts from a valid ten-day table and spoils one thing. A century of days is some
// 36500 items, and with at least a value field and a column each they pass 50000. Seven thousand
// years are about 365000 weeks, and a calendar makes a row of each, more than the 200000 allowed.
TEST_F(CrossTabs, PeriodAndCalendarChecksShowTheirMessageAndThePlainGrid) {
    const struct {
        const char* what;
        std::function<void(CVXReport&, CVXCrossTab*)> spoil;
        const char16_t* message;
    } cases[] = {
        {"no end parameter", [](CVXReport&, CVXCrossTab* c) { c->EndDateParameter = u"X"; },
         u"按期间交叉报表必须定义“开始日期参数”与“结束日期参数”属性！"},
        {"text parameter",
         [](CVXReport& r, CVXCrossTab*) { r.GetParameters().FindByName(u"E")->DataType = vxptString; },
         u"按期间交叉报表对应的开始日期参数与结束日期参数必须是日期时间类型的！"},
        {"null parameter",
         [](CVXReport& r, CVXCrossTab*) { r.GetParameters().FindByName(u"B")->Clear(); },
         u"按期间交叉报表的开始日期参数与结束日期参数必须要设置值！"},
        {"period type 12", [](CVXReport&, CVXCrossTab* c) { c->HCrossPeriodType = 12; },
         u"The cross table's period type 12 is none of 0 to 9; it is not expanded."},
        {"calendar without a date field",
         [](CVXReport& r, CVXCrossTab* c) {
             c->HCrossPeriodType = vxptCalendar;
             // Fields are numbered from 1, and the third is Date, so the calendar is left without
             // the date field it needs.
             r.GetDetailGrid()->GetRecordset()->GetFields().Remove(3);
         },
         u"None data field!"},
        {"days over decades",
         [](CVXReport& r, CVXCrossTab* c) {
             c->HCrossPeriodType = vxptDay;
             r.GetParameters().FindByName(u"E")->SetAsDateTime(Day(2124, 1, 1));
         },
         u"The periods from 2024-01-15 to 2124-01-01 would generate more than 50000 fields and "
         u"columns; the cross table is not expanded."},
        {"calendar over centuries",
         [](CVXReport& r, CVXCrossTab* c) {
             c->HCrossPeriodType = vxptCalendar;
             r.GetParameters().FindByName(u"E")->SetAsDateTime(Day(9024, 1, 1));
         },
         u"The calendar from 2024-01-15 to 9024-01-01 over 1 groups would generate more than "
         u"200000 rows; it is not expanded."},
    };
    const CrossTabBudget unbounded(INT32_MAX);  // the checks below the budget of items
    for (const auto& t : cases) {
        recording.ui.shown.clear();
        CVXReport r;
        CVXCrossTab* c = PeriodCrossTab(r, vxptThirdMonth, Day(2024, 1, 15), Day(2024, 2, 10));
        t.spoil(r, c);
        ASSERT_TRUE(Run(r, R"({"Region":"N","Amount":1,"Date":"2024-01-20"})")) << t.what;
        // Comparing the whole list also proves that no second message follows the first one.
        EXPECT_EQ(Shown(), std::vector<std::u16string>{t.message}) << t.what;
        EXPECT_EQ(ShownColumns(r), "Region,Amount") << t.what;
        EXPECT_EQ(Records(r, {u"Region", u"Amount"}), "Region=N Amount=1\n") << t.what;
    }
}

// Past the budget a cross table shows what fits, with one message: its first items (distinct
// values, or periods, which are walked no further), its first rows (generated cells).
TEST_F(CrossTabs, ExpansionsStopAtTheirBudget) {
    {
        // Six months meet a limit of three. The message still names all 6, so distinct values are
        // counted to the end before the cut. Amounts run from 1 to 6, which makes Amount_3=3 show
        // that the first items were kept.
        const CrossTabBudget budget(3);
        CVXReport r;
        SalesCrossTab(r);
        std::string rows;
        for (int i = 0; i < 6; ++i)
            rows += (i ? "," : "") + std::string(R"({"Region":"N","Month":")") +
                    std::to_string(i) + R"(","Amount":)" + std::to_string(i + 1) + "}";
        ASSERT_TRUE(Run(r, rows));
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(N(Shown()[0]), "The cross table has 6 horizontal items, more than the 3 allowed "
                                 "(the budget CrossTab.MaxItems); it shows the first 3.");
        EXPECT_EQ(ShownColumns(r), "Region,Amount_1,Amount_2,Amount_3");
        EXPECT_EQ(Records(r, {u"Amount_1", u"Amount_3"}), "Amount_1=1 Amount_3=3\n");
    }
    {
        recording.ui.shown.clear();
        // Three centuries of weeks would be thousands of items, so the scan stops at the fourth
        // and the message gives no total. January 10 lies in the second week, hence Amount_1; the
        // record of 2100 falls behind the last kept period and is dropped.
        const CrossTabBudget budget(4);
        CVXReport r;
        PeriodCrossTab(r, vxptWeek, Day(2024, 1, 1), Day(2324, 1, 1));
        ASSERT_TRUE(Run(r, R"({"Region":"N","Amount":1,"Date":"2024-01-10"},)"
                           R"({"Region":"N","Amount":5,"Date":"2100-01-10"})"));
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(N(Shown()[0]), "The periods from 2024-01-01 to 2324-01-01 are more than the 4 "
                                 "items a cross table may have (the budget CrossTab.MaxItems); it "
                                 "shows the first 4.");
        EXPECT_EQ(ItemTitles(r), "第1周,第2周,第3周,第4周");
        EXPECT_EQ(Records(r, {u"Amount_0", u"Amount_1"}), "Amount_0=- Amount_1=1\n");
    }
    {
        // Two items and the region: 5 generated values a row, 12 cells allow 2 rows.
        recording.ui.shown.clear();
        // The five values of a row are Region, Month_1, Amount_1, Month_2 and Amount_2. Two rows
        // take 10 of the 12 cells and a third would need 15, so regions C and D are left out as
        // whole rows.
        const CrossTabBudget budget(100, 12);
        CVXReport r;
        SalesCrossTab(r);
        std::string rows;
        for (const char* region : {"A", "B", "C", "D"})
            for (const char* month : {"1", "2"})
                rows += (rows.empty() ? "" : ",") + std::string(R"({"Region":")") + region +
                        R"(","Month":")" + month + R"(","Amount":1})";
        ASSERT_TRUE(Run(r, rows));
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_NE(N(Shown()[0]).find("(the budget CrossTab.MaxGeneratedCells); it shows its "
                                     "first 2 rows."),
                  std::string::npos)
            << N(Shown()[0]);
        EXPECT_EQ(Records(r, {u"Region"}), "Region=A\nRegion=B\n");
    }
}

// Columns stand for weekdays from Sunday as 0, so February 1 falls into column 4 of the first row
// and the month needs five rows. The two records of Wednesday the 14th add up to 6 in the third
// row. January 31 would share the first row in column 3, where the expected value is null.
TEST_F(CrossTabs, CalendarOfAMonthWithItsMonthGroup) {
    // February 2024 begins on a Thursday and ends on Thursday 29. Records count on their day,
    // whatever their time; January's record lies outside.
    CVXReport r;
    CVXCrossTab* c = PeriodCrossTab(r, vxptCalendar, Day(2024, 2, 1), Day(2024, 2, 29));
    CVXDetailGrid* g = r.GetDetailGrid();
    CVXColumnContentCell* day = g->ColumnByName(u"Region")->GetContentCell();
    day->SetFreeCell(true);
    day->Controls.RemoveAll();
    day->Controls.Add(vxctMemoBox)->AsMemoBox()->Text = u"[#Date:d#]";
    day->Controls.Add(vxctFieldBox)->AsFieldBox()->DataField = u"Amount";
    // The calendar repeats the content of the first column for the seven days. The Amount column
    // only lends its background, which appears on the two outer columns, Sunday and Saturday.
    g->ColumnByName(u"Amount")->GetContentCell()->BackColor = 0xEEEEEE;
    // The group is added without a field of its own; the expansion is expected to bind it to the
    // generated _Month_.
    g->Groups.Add();
    ASSERT_TRUE(Run(r, R"({"Region":"N","Date":"2024-02-14 14:30","Amount":5},)"
                       R"({"Region":"N","Date":"2024-02-14 09:00","Amount":1},)"
                       R"({"Region":"N","Date":"2024-01-31","Amount":100},)"
                       R"({"Region":"N","Date":"2024-02-29","Amount":2})"));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(c->HCrossPeriodType, vxptCalendar);
    EXPECT_EQ(ShownColumns(r), "Region_0,Region_1,Region_2,Region_3,Region_4,Region_5,Region_6");
    EXPECT_EQ(N(ContentControls(r, u"Region_3").GetAt(0)->AsMemoBox()->Text), "[#Date_3:d#]");
    CVXDetailGrid* out = r.GetDetailGridInEffect();
    EXPECT_EQ(out->Groups.GetAt(0)->ByFields, u"_Month_");
    const uint32_t backs[] = {0xEEEEEE, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xEEEEEE};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(out->ColumnByShowOrder(i)->GetContentCell()->BackColor, backs[i]) << i;
    CVXRecordset* rs = out->GetRecordset();
    ASSERT_EQ(rs->GetRecordCount(), 5);
    std::string first;
    for (int32_t i = 0; i < 7; ++i) {
        // The test reads across one week, so it stays on record 0 and changes the field. The four
        // dashes are the days before the first of the month, whose dates are null.
        rs->MoveToRecord(0);
        CVXField* f = rs->FieldByName((u"Date_" + marvane::IntToString(i)).c_str());
        first += f->IsNull() ? "-" : std::to_string(marvane::DecodeDateTimeValue(f->GetAsDateTime()).day);
    }
    EXPECT_EQ(first, "----123");
    EXPECT_EQ(Records(r, {u"_Month_", u"Amount_3", u"Amount_4", u"Amount_5"}),
              "_Month_=2 Amount_3=- Amount_4=- Amount_5=-\n"
              "_Month_=2 Amount_3=- Amount_4=- Amount_5=-\n"
              "_Month_=2 Amount_3=6 Amount_4=- Amount_5=-\n"
              "_Month_=2 Amount_3=- Amount_4=- Amount_5=-\n"
              "_Month_=2 Amount_3=- Amount_4=2 Amount_5=-\n");
    rs->MoveToRecord(4);
    EXPECT_EQ(marvane::DecodeDateTimeValue(rs->FieldByName(u"Date_4")->GetAsDateTime()).day, 29);
    EXPECT_TRUE(rs->FieldByName(u"Date_5")->IsNull());
}

// ---- The cross-table dump ------------------------------------------------------------------

TEST_F(CrossTabs, DumpWritesTheGeneratedGridAsAReportOfItsOwn) {
    testutil::TempFolder dir;
    CVXReport r;
    SalesCrossTab(r);
    // Both the report and its recordset get a connection string with login data, so the searches
    // below can show that neither of them reaches the written files.
    r.ConnectionString = u"Provider=x;UID=sa;PWD=secret";
    r.GetDetailGrid()->GetRecordset()->ConnectionString = u"DSN=sales;PWD=secret";
    ASSERT_TRUE(Run(r, kSales));
    // The dump switch outlives this test. The guard turns it on again on any way out, including a
    // failed assertion while it is off.
    struct SwitchBack {
        ~SwitchBack() { SetTestDumpEnabled(true); }
    } back;
    SetTestDumpEnabled(false);
    // With the switch off the call reports false and does not even create the folder.
    EXPECT_FALSE(DumpCrossTabReport(r, dir.path16() + u"off", true));
    EXPECT_FALSE(dir.Exists("off"));
    SetTestDumpEnabled(true);
    ASSERT_TRUE(DumpCrossTabReport(r, dir.path16() + u"on", true));
    const std::string data = dir.Read("on/vexil7_crosstab.txt");
    const std::string report = dir.Read("on/vexil7_crosstab.vxf");
    EXPECT_EQ(data.find("secret"), std::string::npos);
    EXPECT_EQ(report.find("secret"), std::string::npos) << report;
    EXPECT_NE(report.find("vexil7_crosstab.txt"), std::string::npos) << report;
    // The rows as Python's json reads them.
    int status = 0;
    // An independent JSON reader checks the data file. Python prints numbers with a decimal part
    // and null as None, hence 7.0 for an amount and None for region S in month 2.
    const std::string rows = testutil::RunCommand(
        "python3 -c 'import json,sys\n"
        "for row in json.load(open(sys.argv[1]))[\"detail\"]:\n"
        "    print(row[\"Region\"], row[\"Amount_1\"], row[\"Amount_2\"])' '" +
            dir.path() + "on/vexil7_crosstab.txt' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << rows;
    EXPECT_EQ(rows, "N 7.0 3.0\nS 7.0 None\n");
    // Without a folder: the private test-data folder of the user's state.
    const char* saved = std::getenv("XDG_STATE_HOME");
    // The value is copied because the pointer from getenv may no longer be valid after setenv;
    // from then on the pointer only tells whether the variable was set.
    const std::string savedState = saved ? saved : "";
    setenv("XDG_STATE_HOME", (dir.path() + "state").c_str(), 1);
    // The result is kept and asserted only after the environment is restored, so a failure does
    // not leave the changed folder to other tests.
    const bool written = DumpCrossTabReport(r, u"", false);
    if (saved)
        setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() + "state/vexil/testdata").c_str(), &info), 0);
    // Only the owner may enter the folder or read the files, whatever the process's umask would
    // otherwise have allowed.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const char* file : {"vexil7_crosstab.txt", "vexil7_crosstab.vxf"}) {
        ASSERT_EQ(::stat((dir.path() + "state/vexil/testdata/" + file).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
        EXPECT_EQ(dir.Read(std::string("state/vexil/testdata/") + file).find("secret"),
                  std::string::npos);
    }
    // The dumped report prints the generated rows as a plain grid.
    const std::string program = std::string(VX_BUILD_DIR) + "/tests/vxbatchrun";
    // The rest needs the separate batch program. Everything above has run by then, so a build
    // without the program still checks the files themselves.
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "vxbatchrun is not built";
    const std::string run = testutil::RunCommand(
        "cd '" + dir.path() + "on' && timeout 300 env LC_ALL=C.UTF-8 '" + program +
            "' -gen_full vexil7_crosstab.vxf vexil7_crosstab.txt g.pdf pdf 2>&1 && "
            "pdftotext -layout g.pdf - 2>&1",
        &status);
    ASSERT_EQ(status, 0) << run;
    // Finds the first printed line that begins with the given word. The layout pads columns with
    // blanks, so the words are joined again with single ones. The blank after the word keeps N
    // from matching a longer word, and an empty result means no such line.
    auto line = [&](const std::string& first) {
        std::string out;
        for (size_t at = 0; at < run.size();) {
            size_t end = run.find('\n', at);
            if (end == std::string::npos) end = run.size();
            std::string words;
            std::istringstream in(run.substr(at, end - at));
            for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w;
            if (words.rfind(first + " ", 0) == 0) return words;
            at = end + 1;
        }
        return out;
    };
    EXPECT_EQ(line("N"), "N 7 3") << run;
    EXPECT_EQ(line("S"), "S 7") << run;
}

// A second layout within a run has to rebuild the generated grid, not add to it: the records must
// be the same as before. The row layout of the run belongs to the replaced grid and is expected to
// be gone.
TEST_F(CrossTabs, ExpandingAgainReplacesTheGeneratedGrid) {
    CVXReport r;
    SalesCrossTab(r);
    ASSERT_TRUE(Run(r, kSales));
    const std::string first = Records(r);
    ASSERT_NE(r.GetRunRowLayout(), nullptr);
    // The display viewer lays the grid out again within the run.
    r.GetDetailGrid()->PrepareForDisplay();
    EXPECT_EQ(Records(r), first);
    EXPECT_EQ(r.GetRunRowLayout(), nullptr);
    // Turning the cross table off drops its generated grid.
    r.DestroyData();
    // The run is ended first, so this checks the template's own state: with the switch off, no
    // generated grid may remain in effect.
    r.GetDetailGrid()->SetIsCrossTab(false);
    EXPECT_EQ(r.GetDetailGridInEffect(), r.GetDetailGrid());
}

// ---- Threads ------------------------------------------------------------------------------------

// A report of its own per thread: each expands what one thread alone expands.
TEST(CrossTabThreads, TwoReportsOnTwoThreadsExpandAlike) {
    // A plain TEST has no fixture, so the shared tables and the text engine are set up here,
    // before any thread starts. The local object shuts the engine down at the end, after both
    // threads have been joined.
    modeltest::InitTables();
    marvane::InitTextEngine(nullptr, nullptr, nullptr);
    struct TextEngine {
        ~TextEngine() { marvane::ShutdownTextEngine(); }
    } textEngine;
    // Each call owns its report and writes only to its own string, so the threads share nothing
    // but the engine's global state. On failure the string stays empty, which the check after the
    // first call turns into a failed test.
    auto expand = [](std::string& out) {
        CVXReport r;
        CVXCrossTab* c = MakeCrossTab(r, {u"Region", u"Month", u"#Amount", u"#Qty"},
                                      {{u"Region", u"Region", u"Region"},
                                       {u"Amount", u"[#Month#]", u"Amount"},
                                       {u"Qty", u"Q", u"Qty"},
                                       {u"Total", u"T", u"Amount"}});
        c->TotalCols = 1;
        std::string rows;
        // 7 and 12 have no common factor, so 84 consecutive rows already meet each pair of region
        // and month once. The 400 rows thus fill all 7 rows and 12 items, and many cells sum
        // several amounts.
        for (int i = 0; i < 400; ++i)
            rows += (i ? "," : "") + std::string(R"({"Region":"R)") + std::to_string(i % 7) +
                    R"(","Month":")" + std::to_string(i % 12) + R"(","Amount":)" +
                    std::to_string(i) + R"(,"Qty":1})";
        if (!Generate(r, rows)) return;
        out = ShownColumns(r) + "\n" + TitleTree(r.GetDetailGridInEffect()->ColumnTitle.TitleCells) +
              "\n" + Records(r);
        r.DestroyData();
    };
    std::string alone;
    expand(alone);
    ASSERT_FALSE(alone.empty());
    std::string a, b;
    // std::thread copies its arguments, so std::ref is needed for the results to arrive in a and
    // b. The strings may be read only after both joins.
    std::thread ta(expand, std::ref(a));
    std::thread tb(expand, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

}  // namespace
