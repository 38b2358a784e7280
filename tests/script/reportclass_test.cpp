// The script class Report: its settings and parts, units, look-ups, the members refused while the
// report runs or runs its own event scripts, and those refused for untrusted sources.
#include <unistd.h>

#include <filesystem>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/utility.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/parameter.h"
#include "engine/model/controls/section.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// Fixture around one report with a named header section and a single box in it. Harnesses reach
// the same report as a global, so a change made by script can be checked on the C++ object and the
// other way round.
class ReportClass : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Refusals() finds refused calls by the words "cannot run now", so this text has to keep
        // them.
        marvane::SetLangText(26532, u"'%s' cannot run now: %s");
        header = report.GetReportHeaders().Add();
        header->Name = u"RH";
        box = header->Controls.Add(vxctStaticBox);
        box->Name = u"Box1";
    }
    // Binds the fixture's report as the global `r`. Each Harness has its own globals, so every new
    // one needs this call before its scripts can name `r`.
    void PutReport(Harness& harness) {
        harness.Set("r", WrapEngineObject(harness.ctx(), &report, kClsReport));
    }
    // The count adds up over the whole test, so callers compare it with a running total, not with
    // 1.
    int Refusals() const { return CountShown(u"cannot run now"); }

    CVXReport report;
    // Set by SetUp and owned by the report; the tests only borrow these two pointers.
    CVXReportHeader* header = nullptr;
    CVXControl* box = nullptr;
};

}  // namespace

TEST_F(ReportClass, PropertiesPartsAndLookUps) {
    Harness h;
    PutReport(h);
    // 0xFF00FF00 is above the signed 32-bit range: read back signed it would be -16711936, while
    // the first case below expects 4278255360.
    h.Run(u"r.Title = 'Sales'; r.AbortOnError = true; r.GridColsPerUnit = 8; "
          u"r.BackColor = 0xFF00FF00; r.InitializeScript = 'x = 1;'; r.PageDivideSpacing = 0.25;");
    EXPECT_EQ(report.Title, u"Sales");
    EXPECT_TRUE(report.AbortOnError);
    EXPECT_EQ(report.GridColsPerUnit, 8);
    EXPECT_EQ(report.InitializeScript, u"x = 1;");
    EXPECT_DOUBLE_EQ(report.PageDivideSpacing, 0.25);
    // The rows run in order on one report. PageHeader must read null before the row with
    // InsertPageHeader creates it, and FindNextControl gives null because Box1 is the only
    // control.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        // Colours read back unsigned.
        {"r.BackColor", "4278255360"},
        {"r.FiringReport", "null"},
        // Write-only: no getter.
        {"r.ErrorProcessed", "undefined"},
        {"r.PageHeader", "null"},
        {"r.DetailGrid", "null"},
        {"r.RunningDetailGrid", "null"},
        {"r.Running", "false"},
        {"r.ParentReport", "null"},
        {"r.ControlByName('Box1').ViewName", "Box1"},
        {"Object.prototype.toString.call(r.ControlByName('Box1'))", "[object StaticBox]"},
        {"r.ControlByName('NoSuchBox')", "null"},
        {"r.ParameterByName('NoSuch')", "null"},
        {"r.FieldByName('NoSuch')", "null"},
        {"r.ReportHeaders.Item(1).Name", "RH"},
        {"r.Parameters === r.Parameters", "false"},
        {"Object.prototype.toString.call(r.Printer)", "[object Printer]"},
        {"Object.prototype.toString.call(r.Font)", "[object Font]"},
        {"r.FindFirstControl().ViewName + ',' + r.FindNextControl()", "Box1,null"},
        {"r.InsertPageHeader().SectionType === r.PageHeader.SectionType", "true"},
        {"r.AddParameter('Period', 1).Name + ',' + r.Parameters.Count", "Period,1"},
        {"(r.SetOption('HtmlBlankCharsAction', 'PlainText'), r.GetOption('HtmlBlankCharsAction'))", "PlainText"},
    };
    for (const auto& t : cases) EXPECT_EQ(h.Eval(t.expression), t.expected) << t.expression;
    EXPECT_NE(report.GetPageHeader(), nullptr);
    // Look-ups that find nothing give null and report no script error.
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);
}

TEST_F(ReportClass, UnitsConvertPixelsAndOnlyAChangedUnitConvertsTheReport) {
    Harness h;
    PutReport(h);
    // Switching from unit 1 to unit 2 divides stored lengths by 2.54, so 2.0 becomes about 0.7874.
    header->Height = 2.0;
    h.Run(u"r.Unit = 2;");
    EXPECT_EQ(report.Unit, 2);
    const double inchHeight = header->Height;
    EXPECT_NEAR(inchHeight, 2.0 / 2.54, 1e-6);
    // One unit is now 96 pixels, so 2.54 units make 2.54 * 96 = 243.84.
    EXPECT_EQ(h.Eval("r.PixelsToUnit(96)"), "1");
    EXPECT_EQ(h.Eval("r.UnitToPixels(2.54)"), "243.84");
    // The same unit again changes nothing.
    h.Run(u"r.Unit = 2;");
    // A second conversion would have shrunk the height again, to about 0.31.
    EXPECT_DOUBLE_EQ(header->Height, inchHeight);
    h.Run(u"r.Unit = 1;");
    // Back in unit 1 the same 96 pixels are 2.54 units, and the height returns to 2.0 within
    // rounding.
    EXPECT_EQ(h.Eval("r.PixelsToUnit(96)"), "2.54");
    EXPECT_NEAR(header->Height, 2.0, 1e-6);
}

TEST_F(ReportClass, EventScriptsReachTheReportAndItsParameters) {
    report.AddParameter(u"Period", 1);
    // FiringReport is null even inside an event script here, and String() makes that visible as
    // text. Sender is the report itself, whose ViewName is "Report".
    report.InitializeScript =
        u"Report.ParameterByName('Period').AsString = '2024-Q3';"
        u"Report.Tag = String(Report.FiringReport) + ',' + Sender.ViewName;";
    report.FireInitialize();
    EXPECT_EQ(report.FindParameterByName(u"Period")->GetAsString(), u"2024-Q3");
    EXPECT_EQ(report.Tag, u"null,Report");
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);
}

// Loading, clearing, deleting parts, printing and exporting would free what the running code
// uses: refused inside the report's own event scripts and while it runs.
TEST_F(ReportClass, MembersThatFreeTheRunningReportAreRefused) {
    // Gives DeletePageHeader something to delete, so the header still being there after each case
    // proves the refusal.
    report.EnsurePageHeader();
    // Shows that the report does save to a non-empty string, the same text the first case tries to
    // load.
    const std::u16string saved = report.SaveToStr();
    ASSERT_FALSE(saved.empty());
    // A refused member still returns a value of its usual kind: false for a success flag, null for
    // an object, undefined where there is no result.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"Report.LoadFromStr(Report.SaveToStr())", "false"},
        {"Report.Clear()", "undefined"},
        {"Report.DeletePageHeader()", "undefined"},
        {"Report.CancelLoadData()", "undefined"},
        {"Report.PrepareExport(1)", "null"},
        {"Report.Export(false)", "false"},
        {"Report.ExportDirectToBinaryObject(1)", "null"},
        {"Report.Print(false)", "undefined"},
        {"Report.LoopPrint()", "undefined"},
    };
    int expected = 0;
    for (const auto& t : cases) {
        // An empty Tag and a new script host for each case mean that the result read below was
        // written by this case's script.
        report.Tag.clear();
        report.DestroyScriptHost();
        // String() keeps undefined, null and false apart in the Tag. The assignment also shows
        // that the script goes on after the refusal.
        report.PageStartScript =
            u"Report.Tag = String(" + marvane::Utf8ToUtf16(t.call) + u");";
        report.FirePageStart();
        EXPECT_EQ(marvane::Utf16ToUtf8(report.Tag), t.result) << t.call;
        // Exactly one more refusal per case. In the first case SaveToStr runs inside the same
        // expression and adds none.
        EXPECT_EQ(Refusals(), ++expected) << t.call;
        EXPECT_NE(report.GetPageHeader(), nullptr) << t.call;
        EXPECT_EQ(report.GetPreparedExportOption(), nullptr) << t.call;
    }
    EXPECT_EQ(report.GetReportHeaders().GetCount(), 1);
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);

    // From outside the report's scripts: refused while a run is in progress, allowed after.
    report.DestroyScriptHost();
    Harness h;
    PutReport(h);
    // A counter above zero stands for a run in progress. Both calls below are refused through the
    // harness too, hence expected + 2.
    report.RunCounter = 1;
    EXPECT_EQ(h.Eval("r.LoadFromStr(r.SaveToStr())"), "false");
    h.Run(u"r.DeletePageHeader();");
    EXPECT_EQ(Refusals(), expected + 2);
    EXPECT_NE(report.GetPageHeader(), nullptr);
    report.RunCounter = 0;
    // The section's script object is taken before the deletion, so that a stale reference is left
    // to test.
    h.Run(u"globalThis.ph = r.PageHeader; r.DeletePageHeader();");
    EXPECT_EQ(report.GetPageHeader(), nullptr);
    // The deleted section's script object is cut off.
    EXPECT_NE(h.Failure("ph.Height = 1;").find("no longer valid"), std::string::npos);
    // The total has not moved, so the last DeletePageHeader was carried out without a refusal.
    EXPECT_EQ(Refusals(), expected + 2);
}

TEST_F(ReportClass, FilePrintAndProcessWideMembersOnlyOutsideTheUntrustedSourceProfile) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::string dir = ::testing::TempDir() + "script_report_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string trustedFile = dir + "/trusted.vxr", untrustedFile = dir + "/untrusted.vxr";
    {
        Harness h;
        PutReport(h);
        // This file has to exist, so that the false from LoadFromFile below cannot be put down to
        // a missing file.
        EXPECT_EQ(h.Eval("r.SaveToFile('" + trustedFile + "')"), "true");
        EXPECT_TRUE(std::filesystem::exists(trustedFile));
    }
    // A known value, so that a write that got through would show.
    report.BackImageFile = u"kept.png";
    {
        Harness untrusted(true);
        PutReport(untrusted);
        EXPECT_EQ(untrusted.Eval("[r.SaveToFile('" + untrustedFile + "'), r.LoadFromFile('" +
                                 trustedFile + "'), r.ExportDirect(1, '" + untrustedFile +
                                 "', false, false)].join()"),
                  "false,false,false");
        untrusted.Run(u"r.BackImageFile = '/etc/passwd'; r.ErrorProcessed = true;");
    }
    EXPECT_FALSE(std::filesystem::exists(untrustedFile));
    EXPECT_EQ(report.BackImageFile, u"kept.png");
    EXPECT_EQ(report.GetReportHeaders().GetCount(), 1);
    // Three refused calls and two refused property writes, one message each.
    EXPECT_EQ(CountShown(u"untrusted source"), 5);
    std::filesystem::remove_all(dir);
}

// ---- Recordset and Field ------------------------------------------------------------------------

namespace {

// Adds an open recordset and a ready harness to the report fixture, with `r` and `rs` bound for
// every test.
class DataClasses : public ReportClass {
protected:
    void SetUp() override {
        ReportClass::SetUp();
        marvane::SetLangText(26506, u"记录集不在新增或编辑状态中，不允许进行字段值编辑。");
        rs = report.GetUtility()->CreateRecordset();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // recordset.
        ASSERT_NE(rs, nullptr);
        rs->AddField(u"N", 2);
        rs->AddField(u"Amount", 4);
        rs->OpenStore(false);
        PutReport(h);
        h.Set("rs", WrapEngineObject(h.ctx(), rs, kClsRecordset));
        // Ten records 1 to 10.
        h.Run(u"for (let i = 1; i <= 10; ++i) { rs.Append(); rs.FieldByName('N').AsInteger = i; "
              u"rs.Post(); }");
    }
    // Not to be used once a script has called rs.Free().
    CVXRecordset* rs = nullptr;
    // Built with the fixture, before SetUp runs, and destroyed before the base class's report, so
    // the script side goes first.
    Harness h;
};

}  // namespace

TEST_F(DataClasses, RecordsetMovesFiltersAndSorts) {
    EXPECT_EQ(h.Eval("rs.RecordCount"), "10");
    // Runs the setup, then walks from First to Eof and joins the N values it meets. The arrow
    // function keeps `seen` local, so repeated calls in one harness don't clash.
    const auto visit = [&](const char* setup) {
        return h.Eval(std::string("(() => {") + setup +
                      "; const seen = []; for (rs.First(); !rs.Eof(); rs.Next()) "
                      "seen.push(rs.Fields.Item('N').AsInteger); return seen.join(); })()");
    };
    // Every fourth record from the first gives 1, 5 and 9; the true flag also keeps the last
    // record, 10, though it is off the step.
    EXPECT_EQ(visit("rs.FilterByStep(4, true)"), "1,5,9,10");
    EXPECT_EQ(visit("rs.FilterReset(); rs.FilterByStep(4, false)"), "1,5,9");
    // At most three records, spread over the whole set.
    EXPECT_EQ(visit("rs.FilterReset(); rs.FilterByCount(3)"), "1,6,10");
    // All ten values appear, so FilterReset has brought back the records the filters hid.
    EXPECT_EQ(visit("rs.FilterReset(); rs.Resort('N', false, false)"), "10,9,8,7,6,5,4,3,2,1");
    // These rows rely on the descending order left by the sort above: position 0 holds 10, so
    // position 3 holds 7. The Bof/Eof row then reads the cursor that MoveTo left there.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"rs.FieldByName('NoSuch')", "null"},
        {"rs.Fields === rs.Fields", "false"},
        {"rs.Fields.Count", "2"},
        {"rs.Fields.Item(2).Name", "Amount"},
        // Positions count from 0 in the order sorted last (descending).
        {"(rs.MoveTo(3), rs.FieldByName('N').AsInteger)", "7"},
        {"rs.Bof() + ',' + rs.Eof()", "false,false"},
        {"Object.prototype.toString.call(rs.Fields.Item(1))", "[object Field]"},
    };
    for (const auto& t : cases) EXPECT_EQ(h.Eval(t.expression), t.expected) << t.expression;
}

TEST_F(DataClasses, FieldValuesAndSettings) {
    // Stands on the first record, where N is 1; the failed write below must leave that value.
    h.Run(u"rs.First(); globalThis.n = rs.FieldByName('N'); globalThis.a = rs.FieldByName('Amount');");
    // Writing outside Append/Edit ends the script with the engine's error; the value stays.
    const std::string failure = h.Failure("n.AsString = '99';");
    EXPECT_NE(failure.find("记录集不在新增或编辑状态中"), std::string::npos) << failure;
    EXPECT_EQ(h.Eval("n.AsInteger"), "1");
    // Rows share state: Edit in the first row stays in force until Post in the third. AsCurrency
    // counts ten-thousandths, so 12345 reads as 1.2345, and setting FieldType to the type it
    // already has keeps the value.
    const struct {
        const char* statements;
        const char* expression;
        const char* expected;
    } cases[] = {
        {"rs.Edit(); n.AsString = ''", "n.IsNull + ',' + n.AsInteger", "true,0"},
        {"a.AsCurrency = 12345", "a.AsCurrency + ',' + a.AsFloat", "12345,1.2345"},
        {"rs.Post()", "a.Value", "1.234500"},
        {"", "n.DBFieldName", "N"},
        {"n.DBFieldName = 'n_col'", "n.DBFieldName", "n_col"},
        {"n.DBFieldName = 'N'", "n.DBFieldName", "N"},
        {"a.FieldType = 4", "a.AsCurrency", "12345"},
        // Clear needs no editing.
        {"a.Clear()", "a.IsNull", "true"},
        {"n.GetDisplayTextScript = 'x'; n.RTrimBlankChars = true",
         "n.GetDisplayTextScript + n.RTrimBlankChars", "xtrue"},
    };
    for (const auto& t : cases) {
        h.Run(marvane::Utf8ToUtf16(t.statements));
        EXPECT_EQ(h.Eval(t.expression), t.expected) << t.statements << " / " << t.expression;
    }
    // Writing the field's own name stores an empty DBFieldName, and the script getter then answers
    // with the field name "N".
    EXPECT_TRUE(rs->GetFields().Item(1)->DBFieldName.empty());
}

TEST_F(DataClasses, FreedRecordsetAndItsFieldsAreCutOff) {
    // The field and the field list are taken before Free, to show that freeing the recordset also
    // cuts off objects reached through it.
    h.Run(u"globalThis.f = rs.FieldByName('N'); globalThis.fs = rs.Fields; rs.Free();");
    for (const char* stale : {"rs.RecordCount", "f.AsInteger", "fs.Count"})
        EXPECT_NE(h.Failure(std::string("globalThis.x = ") + stale + ";").find("no longer valid"),
                  std::string::npos)
            << stale;
    // A recordset of the report tree is not freed.
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    // The grid owns this recordset, so Free leaves it in place. Its script object still answers,
    // with 0 because no field was added.
    h.Set("g", WrapEngineObject(h.ctx(), grid->GetRecordset(), kClsRecordset));
    h.Run(u"g.Free();");
    EXPECT_EQ(h.Eval("g.Fields.Count"), "0");
}
