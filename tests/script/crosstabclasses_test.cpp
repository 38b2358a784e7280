// The cross table reached from scripts: its 28 members, the item-add markers of a FetchRecord
// script, the generated fields read in ProcessRecord, and script objects over a generated grid
// that is replaced or whose run has ended.
#include <algorithm>
#include <cstring>

#include "engine/data/recordset.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// A cross table over Region (rows), Month (items) and Amount, with a total column; `recordset`
// adds keys to the detail recordset (each followed by a comma).
std::u16string CrossTemplate(const std::u16string& recordset = u"") {
    return u"{\"Version\":\"7.0.0.0\",\"DetailGrid\":{\"IsCrossTab\":true,"
           u"\"Recordset\":{" + recordset +
           u"\"Field\":[{\"Name\":\"Region\"},{\"Name\":\"Month\"},"
           u"{\"Name\":\"Amount\",\"Type\":\"Float\"}]},"
           u"\"Column\":[{\"Name\":\"Region\"},{\"Name\":\"Amount\"},{\"Name\":\"Total\"}],"
           u"\"ColumnContent\":{\"ColumnContentCell\":[{\"Column\":\"Region\",\"DataField\":\"Region\"},"
           u"{\"Column\":\"Amount\",\"DataField\":\"Amount\"},"
           u"{\"Column\":\"Total\",\"DataField\":\"Amount\"}]},"
           u"\"CrossTab\":{\"HCrossFields\":\"Month\",\"VCrossFields\":\"Region\",\"TotalCols\":1}}}";
}

const char16_t kCrossRows[] =
    u"{\"rows\":[{\"Region\":\"N\",\"Month\":\"1\",\"Amount\":5},"
    u"{\"Region\":\"S\",\"Month\":\"2\",\"Amount\":7},{\"Region\":\"N\",\"Month\":\"2\",\"Amount\":3}]}";

class CrossTabScripts : public ScriptTest {
protected:
    using Case = scripttest::EvalCase;
    bool CutOff(Harness& h, const std::string& expression) {
        return h.Failure("globalThis.x = " + expression + ";").find("no longer valid") !=
               std::string::npos;
    }
    int Failures() const { return CountShown(u"运行报表脚本"); }
};

}  // namespace

TEST_F(CrossTabScripts, TheMembersReadAndWriteTheSettings) {
    CVXReport report;
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    grid->SetIsCrossTab(true);
    CVXCrossTab* c = grid->GetCrossTab();
    Harness h;
    h.Set("c", WrapEngineObject(h.ctx(), c, kClsCrossTab));
    const char* texts[] = {"BeginDateParameter", "DisabledSumFields",    "EndDateParameter",
                           "HCrossFields",       "HPercentColumns",      "PercentFormat",
                           "TotalExcludeColumns", "TotalHPercentColumns", "TotalVPercentColumns",
                           "VCrossFields",       "VPercentColumns"};
    for (const char* name : texts)
        h.Run(marvane::Utf8ToUtf16(std::string("c.") + name + " = '" + name + "!';"));
    const char* flags[] = {"GroupAutoSum", "HResort", "HSortAsc", "HTotalAtFirst", "VResort",
                           "VSortAsc"};
    for (const char* name : flags)
        h.Run(marvane::Utf8ToUtf16(std::string("c.") + name + " = !c." + name + ";"));
    h.Run(u"c.ListCols = 4; c.SubtotalCols = 2; c.TotalCols = 3; c.HCrossPeriodType = 6;");
    // Every text reached the engine under its own name.
    const std::u16string* engineTexts[] = {&c->BeginDateParameter,   &c->DisabledSumFields,
                                           &c->EndDateParameter,     &c->HCrossFields,
                                           &c->HPercentColumns,      &c->PercentFormat,
                                           &c->TotalExcludeColumns,  &c->TotalHPercentColumns,
                                           &c->TotalVPercentColumns, &c->VCrossFields,
                                           &c->VPercentColumns};
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(marvane::Utf16ToUtf8(*engineTexts[i]), std::string(texts[i]) + "!");
        EXPECT_EQ(h.Eval(std::string("c.") + texts[i]), std::string(texts[i]) + "!");
    }
    EXPECT_EQ(std::string() + (c->GroupAutoSum ? "t" : "f") + (c->HResort ? "t" : "f") +
                  (c->HSortAsc ? "t" : "f") + (c->HTotalAtFirst ? "t" : "f") +
                  (c->VResort ? "t" : "f") + (c->VSortAsc ? "t" : "f"),
              "ffftff");
    const Case cases[] = {
        {"", "[c.GroupAutoSum, c.HResort, c.HSortAsc, c.HTotalAtFirst, c.VResort, c.VSortAsc].join()",
         "false,false,false,true,false,false"},
        {"", "[c.ListCols, c.SubtotalCols, c.TotalCols, c.HCrossPeriodType].join()", "4,2,3,6"},
        // No expansion yet: no recordset; no period.
        {"", "[c.Recordset, c.GetCurPeriodBeginDate(), c.GetCurPeriodEndDate()].join()",
         ",0,86400"},
        {"c.HBeginAddItem(); c.HEndAddItem(); c.VBeginAddItem(); c.VEndAddItem()",
         "Object.prototype.toString.call(c)", "[object CrossTab]"},
    };
    scripttest::CheckEvalCases(h, cases);
    EXPECT_EQ(c->ListCols, 4);
    EXPECT_EQ(c->SubtotalCols, 2);
    EXPECT_EQ(c->TotalCols, 3);
    EXPECT_EQ(c->HCrossPeriodType, 6);
    // Turning the cross table off cuts its script object off.
    h.Set("g", WrapEngineObject(h.ctx(), grid, kClsDetailGrid));
    h.Run(u"g.IsCrossTab = false;");
    EXPECT_TRUE(CutOff(h, "c.ListCols"));
    EXPECT_EQ(h.Eval("g.CrossTab"), "null");
}

TEST_F(CrossTabScripts, FetchRecordMarkersAndGeneratedFieldsInProcessRecord) {
    // Records added between VBeginAddItem and VEndAddItem open rows without values (W, month 9
    // makes no item); those between HBeginAddItem and HEndAddItem make an item (month 3) but no
    // row (X).
    const std::u16string fetch =
        u"\"FetchRecordScript\":\"const rs = Report.DetailGrid.Recordset;"
        u" const c = Report.DetailGrid.CrossTab;"
        u" const add = (r, m, a) => { rs.Append(); rs.FieldByName('Region').AsString = r;"
        u" rs.FieldByName('Month').AsString = m; rs.FieldByName('Amount').AsFloat = a; rs.Post(); };"
        u" add('N', '1', 5); add('S', '2', 7); add('N', '2', 3);"
        u" c.VBeginAddItem(); add('W', '9', 100); c.VEndAddItem();"
        u" c.HBeginAddItem(); add('X', '3', 50); c.HEndAddItem();\",";
    const std::u16string process =
        u"\"ProcessRecordScript\":\"const f = n => Report.FieldByName(n);"
        u" const v = n => f(n).IsNull ? '' : f(n).AsFloat;"
        u" Report.Tag += [f('Region').AsString, v('Amount_1'), v('Amount_2'), v('Amount_3'),"
        u" v('Amount'), f('Amount_4') === null].join('|') + ';';\",";
    CVXReport r;
    ASSERT_TRUE(r.LoadFromStr(CrossTemplate(fetch + process).c_str()));
    ASSERT_TRUE(r.GenerateData());
    EXPECT_EQ(marvane::Utf16ToUtf8(r.Tag), "N|5|3||8|true;S||7||7|true;W||||0|true;");
    EXPECT_EQ(Failures(), 0);
    r.DestroyData();
}

TEST_F(CrossTabScripts, ObjectsOfAReplacedGeneratedGridAreCutOff) {
    CVXReport r;
    ASSERT_TRUE(r.LoadFromStr(CrossTemplate().c_str()));
    ASSERT_TRUE(r.LoadDataFromXML(kCrossRows));
    r.ProcessEndScript =
        u"globalThis.kept = globalThis.kept || [Report.DetailGrid.CrossTab.Recordset,"
        u" Report.DetailGrid.CrossTab.Recordset.Fields.Item(3), Report.FieldByName('Amount_2')];";
    ASSERT_TRUE(r.GenerateData());
    Harness h;
    EXPECT_EQ(h.Eval("[kept[0].RecordCount, kept[1].Name, kept[2].Name].join()"), "2,Amount,Amount_2");
    // The display viewer expands again within the run (ProcessEnd keeps the first objects): the
    // old grid goes.
    r.GetDetailGrid()->PrepareForDisplay();
    for (const char* stale : {"kept[0].RecordCount", "kept[1].Name", "kept[2].Name"})
        EXPECT_TRUE(CutOff(h, stale)) << stale;
    r.DestroyData();
    // Kept into the next run, the objects of the previous run fail cleanly.
    r.InitializeScript =
        u"const out = []; for (const o of kept) { try { out.push(String(o.RecordCount ?? o.Name)); }"
        u" catch (e) {"
        u" out.push('failed'); } } Report.Tag = out.join();";
    ASSERT_TRUE(r.LoadDataFromXML(kCrossRows));
    ASSERT_TRUE(r.GenerateData());
    EXPECT_EQ(marvane::Utf16ToUtf8(r.Tag), "failed,failed,failed");
    EXPECT_EQ(r.GetDetailGrid()->GetCrossTab()->GetRecordset()->GetRecordCount(), 2);
    EXPECT_EQ(Failures(), 0);
    r.DestroyData();
    h.Run(u"delete globalThis.kept;");
}
