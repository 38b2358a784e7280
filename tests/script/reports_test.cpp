// Event scripts through whole reports: a template loaded from text, its data generated and read
// back as the row list that vx-rowlist prints. Scripts change display texts, parameters, the sort
// and load the data themselves; failing scripts end with one report per preparation and the run
// completes; four threads give the row lists each gives alone.
#include <algorithm>
#include <cstring>
#include <functional>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "data/webserver.h"
#include "engine/data/http.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "script/scripttest.h"
#include "tools/rowlist.h"

using namespace vexil;
using scripttest::ScriptTest;

namespace {

const char16_t kData[] =
    u"{\"rows\":[{\"Name\":\"a\",\"Amount\":500},{\"Name\":\"b\",\"Amount\":1000},"
    u"{\"Name\":\"c\",\"Amount\":1500},{\"Name\":\"d\",\"Amount\":2000.5}]}";

// A detail grid over Name and Amount (two decimals), the parameter Period shown by a static box
// in the report header, and a spare static box Note beside it. `scripts` adds template keys to
// the report ("Key":"text", ...); `fieldScript` is the Amount field's GetDisplayTextScript and
// `recordsetKeys` adds keys to the detail recordset.
std::u16string Template(const std::u16string& scripts, const std::u16string& fieldScript = u"",
                        const std::u16string& recordsetKeys = u"") {
    return u"{\"Version\":\"7.0.0.0\"," + scripts +
           u"\"Parameter\":[{\"Name\":\"Period\"}],"
           u"\"DetailGrid\":{\"Recordset\":{" + recordsetKeys +
           u"\"Field\":[{\"Name\":\"Name\"},"
           u"{\"Name\":\"Amount\",\"Type\":\"Float\",\"Format\":\"0.00\"" +
           (fieldScript.empty() ? u"" : u",\"GetDisplayTextScript\":\"" + fieldScript + u"\"") +
           u"}]},"
           u"\"Column\":[{\"Name\":\"Name\"},{\"Name\":\"Amount\"}],"
           u"\"ColumnContent\":{\"ColumnContentCell\":[{\"Column\":\"Name\",\"DataField\":\"Name\"},"
           u"{\"Column\":\"Amount\",\"DataField\":\"Amount\"}]}},"
           u"\"ReportHeader\":[{\"Name\":\"Head\",\"Control\":["
           u"{\"Type\":\"StaticBox\",\"Name\":\"PeriodBox\",\"Width\":3,\"Height\":0.6,"
           u"\"Parameter\":\"Period\"},"
           u"{\"Type\":\"StaticBox\",\"Name\":\"Note\",\"Width\":3,\"Height\":0.6}]}]}";
}

// The row lines "name=amount" in printing order, then the report line.
std::string Rows(const std::string& rowList) {
    std::string out;
    size_t at = 0;
    while ((at = rowList.find("\"Name\":\"", at)) != std::string::npos) {
        at += 8;
        out += rowList.substr(at, rowList.find('"', at) - at) + "=";
        const size_t amount = rowList.find("\"Amount\":\"", at) + 10;
        out += rowList.substr(amount, rowList.find('"', amount) - amount) + ";";
    }
    return out;
}

class ScriptedReports : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        marvane::SetLangText(26532, u"'%s' cannot run now: %s");
        marvane::SetLangText(26506, u"记录集不在新增或编辑状态中，不允许进行字段值编辑。");
    }
    // Loads the template; the data comes from the program unless its scripts load their own.
    void Load(CVXReport& r, const std::u16string& text, bool programData = true) {
        ASSERT_TRUE(r.LoadFromStr(text.c_str()));
        if (programData) {
            ASSERT_TRUE(r.LoadDataFromXML(kData));
        }
    }
    // Generates the data and gives the row list; the data is released again.
    static std::string Run(CVXReport& r) {
        EXPECT_TRUE(r.GenerateData());
        std::string rows = rowlist::BuildRowList(r);
        r.DestroyData();
        return rows;
    }
    int Failures() const { return CountShown(u"运行报表脚本"); }
};

}  // namespace

TEST_F(ScriptedReports, ScriptsShapeWhatTheReportShows) {
    const std::u16string flag =
        u"if (Sender.AsFloat > 1000) Sender.DisplayText = Sender.DisplayText + ' FLAGGED';";
    const struct {
        const char* what;
        std::u16string text;
        bool programData;
        const char* rows;
        const char* reportLine;
    } cases[] = {
        {"display-text script flags large amounts, reading its own text",
         Template(u"", flag), true,
         "a=500.00;b=1000.00;c=1500.00 FLAGGED;d=2000.50 FLAGGED;", nullptr},
        {"InitializeScript sets the parameter shown in the header",
         Template(u"\"InitializeScript\":\"Report.ParameterByName('Period').AsString = "
                  u"'2024-Q3';\","),
         true, "a=500.00;b=1000.00;c=1500.00;d=2000.50;", "\"PeriodBox\":\"2024-Q3\""},
        {"BeforeSortScript orders the rows",
         Template(u"\"BeforeSortScript\":\"Sender.SortFields = 'Amount DESC';\",", u"",
                  u"\"SortFields\":\"Name\","),
         true,
         "d=2000.50;c=1500.00;b=1000.00;a=500.00;", nullptr},
        {"InitializeScript loads the data itself",
         Template(u"\"InitializeScript\":\"Report.LoadDataFromXML(JSON.stringify({rows: ["
                  u"{Name: 'x', Amount: 7}, {Name: 'y', Amount: 8}]}));\","),
         false, "x=7.00;y=8.00;", nullptr},
        {"InitializeScript prepares and fills the detail recordset",
         Template(u"\"InitializeScript\":\"Report.PrepareLoadData(); "
                  u"const rs = Report.DetailGrid.Recordset; rs.Append(); "
                  u"rs.FieldByName('Name').AsString = 'p'; rs.FieldByName('Amount').AsFloat = 3; "
                  u"rs.Post();\","),
         false, "p=3.00;", nullptr},
        {"a created recordset filtered by step visits 1, 5, 9, 10",
         Template(u"\"InitializeScript\":\"const rs = Report.Utility.CreateRecordset(); "
                  u"rs.AddField('N', 2); const rows = []; "
                  u"for (let i = 1; i <= 10; ++i) rows.push({N: i}); "
                  u"rs.LoadDataFromXML(JSON.stringify({rows})); rs.FilterByStep(4, true); "
                  u"const seen = []; for (rs.First(); !rs.Eof(); rs.Next()) "
                  u"seen.push(rs.FieldByName('N').AsInteger); "
                  u"Report.ControlByName('Note').Text = seen.join(); rs.Free();\","),
         true, "a=500.00;b=1000.00;c=1500.00;d=2000.50;", "\"Note\":\"1,5,9,10\""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        CVXReport r;
        Load(r, t.text, t.programData);
        const std::string list = Run(r);
        EXPECT_EQ(Rows(list), t.rows) << list;
        if (t.reportLine) {
            EXPECT_NE(list.find(t.reportLine), std::string::npos) << list;
        }
        EXPECT_EQ(Failures(), 0);
        EXPECT_EQ(CountShown(u"cannot run now"), 0);
    }
}

// Failing scripts inside a running report: each preparation shows one script failure at most, the
// refused members their own report, and both runs complete with every row as it was.
TEST_F(ScriptedReports, FailingScriptsEndCleanlyAndTheRunCompletes) {
    const std::string kRows = "a=500.00;b=1000.00;c=1500.00;d=2000.50;";
    const struct {
        const char* what;
        std::u16string text;
        int failures;       // script failures (26548) over two runs
        const char16_t* shown;  // a text shown besides, or null
        int shownCount;     // how often over two runs
    } cases[] = {
        {"a control used after Controls.Remove",
         Template(u"\"InitializeScript\":\"const c = Report.ControlByName('Note'); "
                  u"const cs = Report.ReportHeaders.Item('Head').Controls; "
                  u"if (c) cs.Remove(cs.IndexByName('Note')); c.Text = 'x';\","),
         2, u"no longer valid", 1},
        {"a created recordset's field after Free",
         Template(u"\"InitializeScript\":\"const rs = Report.Utility.CreateRecordset(); "
                  u"const f = rs.AddField('N', 2); rs.Free(); f.AsInteger = 1;\","),
         2, u"no longer valid", 2},
        {"an object kept in globalThis used in the next run",
         Template(u"\"InitializeScript\":\"if (globalThis.keptNote) keptNote.Text = 'again'; "
                  u"globalThis.keptNote = Report.ControlByName('Note');\","),
         1, u"no longer valid", 1},
        {"a field write without Edit in ProcessRecord keeps the value",
         Template(u"", u"",
                  u"\"ProcessRecordScript\":\"Sender.FieldByName('Amount').AsFloat = 1;\","),
         2, u"记录集不在新增或编辑状态中", 2},
        {"FormatTextWidth with a Font for the TextFormat",
         Template(u"\"ProcessBeginScript\":\"Report.Utility.FormatTextWidth('x', Report.Font, "
                  u"Report.Font);\","),
         2, u"TextFormat", 2},
        {"a Symbol as text",
         Template(u"\"ProcessBeginScript\":\"Report.ControlByName('Note').Text = Symbol('s');\","),
         2, u"TypeError", 2},
        {"LoadFromStr in ProcessRecord is refused for each record",
         Template(u"", u"",
                  u"\"ProcessRecordScript\":\"Report.LoadFromStr(Report.SaveToStr());\","),
         0, u"'Report::LoadFromStr' cannot run now", 8},
        {"loading data in ProcessRecord is refused for each record",
         Template(u"", u"",
                  u"\"ProcessRecordScript\":\"Report.LoadDataFromXML(JSON.stringify({rows: []}));\","),
         0, u"'Report::LoadDataFromXML' cannot run now", 8},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        recording.ui.shown.clear();
        CVXReport r;
        Load(r, t.text);
        EXPECT_EQ(Rows(Run(r)), kRows);
        ASSERT_TRUE(r.LoadDataFromXML(kData));
        EXPECT_EQ(Rows(Run(r)), kRows);
        EXPECT_EQ(Failures(), t.failures);
        EXPECT_EQ(CountShown(t.shown), t.shownCount);
    }
}

// Four threads each run scripted reports at once; each row list is the one the report gives alone.
class ScriptedReportsThreads : public ScriptedReports {};

TEST_F(ScriptedReportsThreads, FourThreadsGiveTheRowListsEachGivesAlone) {
    constexpr int kThreads = 4, kRuns = 5;
    // Thread i flags amounts above i * 500 and names its period after itself.
    const auto text = [](int i) {
        const std::u16string n = marvane::AsciiToUtf16(std::to_string(i).c_str());
        return Template(u"\"InitializeScript\":\"Report.ParameterByName('Period').AsString = "
                        u"'T" + n + u"';\",\"BeforeSortScript\":\"Sender.SortFields = "
                        u"'Amount DESC';\",",
                        u"if (Sender.AsFloat > " + n + u" * 500) Sender.DisplayText += ' >" + n +
                            u"';",
                        u"\"SortFields\":\"Name\",");
    };
    std::vector<std::string> alone(kThreads), together(kThreads);
    std::vector<int> changed(kThreads, 0);
    for (int i = 0; i < kThreads; ++i) {
        CVXReport r;
        Load(r, text(i));
        alone[i] = Run(r);
        ASSERT_NE(alone[i].find("\"PeriodBox\":\"T" + std::to_string(i) + "\""),
                  std::string::npos);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < kRuns; ++k) {
                CVXReport r;
                if (!r.LoadFromStr(text(i).c_str()) || !r.LoadDataFromXML(kData)) return;
                const std::string rows = Run(r);
                if (k == 0)
                    together[i] = rows;
                else if (rows != together[i])
                    ++changed[i];
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(together[i], alone[i]) << i;
        EXPECT_EQ(changed[i], 0) << i;
    }
    EXPECT_EQ(Failures(), 0);
}

// Deleting parts of the report while it runs is refused, except by its Initialize and
// ProcessBegin scripts, which run before any part is in use.
TEST_F(ScriptedReports, PartsAreDeletedOnlyBeforeTheRunUsesThem) {
    const std::u16string removeNote =
        u"const cs = Report.ReportHeaders.Item('Head').Controls; cs.Remove(cs.IndexByName('Note'));";
    const std::string kRows = "a=500.00;b=1000.00;c=1500.00;d=2000.50;";
    const struct {
        const char* what;
        std::u16string text;
        int refusals;
        const char* rows;
        bool noteKept;
    } cases[] = {
        {"a control removed by InitializeScript",
         Template(u"\"InitializeScript\":\"" + removeNote + u"\","), 0, kRows.c_str(), false},
        {"a control removed by ProcessBeginScript",
         Template(u"\"ProcessBeginScript\":\"" + removeNote + u"\","), 0, kRows.c_str(), false},
        {"a control removed in ProcessRecord",
         Template(u"", u"", u"\"ProcessRecordScript\":\"" + removeNote + u"\","), 4,
         kRows.c_str(), true},
        {"all report headers removed in ProcessRecord",
         Template(u"", u"", u"\"ProcessRecordScript\":\"Report.ReportHeaders.RemoveAll();\","), 4,
         kRows.c_str(), true},
        {"the parameter shown by a box removed in ProcessRecord",
         Template(u"", u"", u"\"ProcessRecordScript\":\"Report.Parameters.Remove(1);\","), 4,
         kRows.c_str(), true},
        {"columns cleared while display texts are built",
         Template(u"", u"Report.DetailGrid.ClearColumns();"), 4, kRows.c_str(), true},
        {"a column removed while display texts are built",
         Template(u"", u"Report.DetailGrid.Columns.Remove(1);"), 4, kRows.c_str(), true},
        {"a field of a created recordset removed in ProcessRecord",
         Template(u"", u"",
                  u"\"ProcessRecordScript\":\"const rs = Report.Utility.CreateRecordset(); "
                  u"rs.AddField('N', 2); rs.Fields.Remove(1); Report.Tag += rs.Fields.Count;\","),
         0, kRows.c_str(), true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        recording.ui.shown.clear();
        CVXReport r;
        Load(r, t.text);
        const std::string list = Run(r);
        EXPECT_EQ(Rows(list), t.rows);
        EXPECT_EQ(list.find("\"Note\"") != std::string::npos, t.noteKept) << list;
        EXPECT_EQ(CountShown(u"cannot run now"), t.refusals);
        EXPECT_EQ(Failures(), 0);
    }
}

// Objects that the engine deletes, not the script that holds them: script objects over them and
// over their parts, kept in globalThis by an event script, are cut off and fail cleanly.
TEST_F(ScriptedReports, ObjectsTheEngineDeletesCutOffTheScriptObjectsKeptOfThem) {
    const struct {
        const char* what;
        const char* keep;     // the kept script objects
        const char* members;  // a member of each to read afterwards
        std::function<void(CVXReport&)> free;
    } cases[] = {
        {"a control removed from its collection",
         "const n = Report.ControlByName('Note'); return [n, n.Font, n.Border];",
         "Name,Name,Shadow",
         [](CVXReport& r) {
             CVXReportHeader* head = r.GetReportHeaders().GetAt(0);
             head->Controls.Remove(head->Controls.IndexByName(u"Note"));
         }},
        {"the columns cleared",
         "const c = Report.DetailGrid.Columns.Item(1); return [c, c.ContentCell, c.TitleCell];",
         "Name,BackColor,BackColor", [](CVXReport& r) { r.GetDetailGrid()->ClearColumns(); }},
        {"the detail grid deleted",
         "const g = Report.DetailGrid; return [g, g.Recordset, g.Recordset.Fields.Item(1), "
         "g.Columns, g.Columns.Item(2)];",
         "FixCols,SortFields,Name,Count,Name", [](CVXReport& r) { r.DeleteDetailGrid(); }},
        {"the cross table switched off", "return [Report.DetailGrid.CrossTab];",
         "BeginDateParameter", [](CVXReport& r) { r.GetDetailGrid()->SetIsCrossTab(false); }},
        {"the parameters removed", "return [Report.ParameterByName('Period')];", "Name",
         [](CVXReport& r) { r.GetParameters().RemoveAll(); }},
        {"the report headers removed",
         "const h = Report.ReportHeaders.Item(1); return [h, h.Controls, h.Controls.Item(1)];",
         "Height,Count,Name", [](CVXReport& r) { r.GetReportHeaders().RemoveAll(); }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        CVXReport r;
        Load(r, Template(u""));
        r.GetDetailGrid()->SetIsCrossTab(true);
        r.InitializeScript = u"globalThis.kept = (() => { " +
                             marvane::Utf8ToUtf16(t.keep) + u" })();";
        r.FireInitialize();
        ASSERT_NE(r.GetScriptHost(), nullptr);
        scripttest::Harness h;
        h.Run(u"globalThis.read = () => kept.map((o, i) => { try { void o['" +
              marvane::Utf8ToUtf16(t.members) +
              u"'.split(',')[i]]; return 'live'; } catch (e) { "
              u"return /no longer valid/.test(e.message) ? 'cut' : e.message; } }).join();");
        std::string live, cut;
        for (size_t n = std::count(t.members, t.members + strlen(t.members), ',') + 1; n; --n) {
            live += live.empty() ? "live" : ",live";
            cut += cut.empty() ? "cut" : ",cut";
        }
        EXPECT_EQ(h.Eval("read()"), live);
        t.free(r);
        EXPECT_EQ(h.Eval("read()"), cut);
        EXPECT_EQ(Failures(), 0);
        h.Run(u"delete globalThis.kept; delete globalThis.read;");
    }
}

// A template from a web address runs its scripts under the untrusted-source profile: members that
// reach files or web addresses are refused, write no file and send no request. The same template
// from a local file may use them.
TEST_F(ScriptedReports, TemplatesFromWebAddressesReachNoFilesAndNoWebAddresses) {
    const std::string dir =
        ::testing::TempDir() + "script_web_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    // The transfers go straight to the loopback server, whatever the machine's proxy is.
    ::setenv("NO_PROXY", "*", 1);
    ::setenv("no_proxy", "*", 1);
    InitDataLayer();  // web addresses for templates, as the module start-up installs them
    datatest::WebServer server;
    ASSERT_TRUE(server.Start(dir));
    std::ofstream(dir + "data.json") << marvane::Utf16ToUtf8(kData);
    const std::u16string base = server.Url("");
    const std::u16string saved = marvane::Utf8ToUtf16(dir) + u"saved.vxf";
    const std::u16string text =
        Template(u"\"InitializeScript\":\"Report.ControlByName('Note').Text = "
                 u"String(Report.LoadDataFromURL('" + base + u"/files/data.json')) + ',' + "
                 u"Report.ExtractXMLFromURL('" + base + u"/text/utf8').length + ',' + "
                 u"Report.SaveToFile('" + saved + u"');\",");
    std::ofstream(dir + "report.vxf") << marvane::Utf16ToUtf8(text);
    const auto requests = [&] {
        std::u16string listed;
        HttpGetText(server.Url("/requests"), listed);
        return marvane::Utf16ToUtf8(listed);
    };
    {
        CVXReport r;
        const bool loaded = r.LoadFromURL(server.Url("/files/report.vxf").c_str());
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(r.IsUntrustedSource());
        const std::string list = Run(r);
        EXPECT_EQ(Rows(list), "");
        EXPECT_NE(list.find("\"Note\":\"false,0,false\""), std::string::npos) << list;
        EXPECT_FALSE(std::filesystem::exists(dir + "saved.vxf"));
        EXPECT_EQ(requests(), "/files/report.vxf");
        EXPECT_EQ(CountShown(u"untrusted source"), 3);
    }
    {
        CVXReport r;
        ASSERT_TRUE(r.LoadFromFile(marvane::Utf8ToUtf16(dir + "report.vxf").c_str()));
        ASSERT_FALSE(r.IsUntrustedSource());
        const std::string list = Run(r);
        EXPECT_EQ(Rows(list), "a=500.00;b=1000.00;c=1500.00;d=2000.50;");
        EXPECT_NE(list.find("\"Note\":\"true,9,true\""), std::string::npos) << list;
        EXPECT_TRUE(std::filesystem::exists(dir + "saved.vxf"));
        EXPECT_EQ(requests(), "/files/report.vxf\n/files/data.json\n/text/utf8");
    }
    server.Stop();
    std::filesystem::remove_all(dir);
}

// An ExportBegin script that exports the report again is refused: one export, one file.
TEST_F(ScriptedReports, ExportFromAnExportBeginScriptIsRefusedAndOneFileIsWritten) {
    InitMetafilePlayback();
    InitPageEngine();
    InstallExportEntryPoints();
    const std::string dir =
        ::testing::TempDir() + "script_export_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    CVXReport r;
    Load(r, Template(u"\"ExportBeginScript\":\"Report.ControlByName('Note').Text = "
                     u"[Report.Export(false), Report.ExportDirect(5, '" +
                     marvane::Utf8ToUtf16(dir) + u"inner.pdf', false, false), "
                     u"Report.ExportToBinaryObject()].join();\","));
    EXPECT_TRUE(r.ExportDirect(5, marvane::Utf8ToUtf16(dir + "outer.pdf").c_str(), false, false));
    EXPECT_TRUE(std::filesystem::exists(dir + "outer.pdf"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(CountShown(u"cannot run now"), 3);
    EXPECT_EQ(Failures(), 0);
    std::filesystem::remove_all(dir);
}

// What the engine replaces or frees of an export while the report has a script host cuts off
// the script objects kept over it: the prepared option (and its views) when another export is
// prepared or it is unprepared, the binary result when a program exports again.
TEST_F(ScriptedReports, AReplacedExportOptionOrResultCutsOffItsScriptObjects) {
    InitMetafilePlayback();
    InitPageEngine();
    InstallExportEntryPoints();
    CVXReport r;
    Load(r, Template(u"\"PageStartScript\":\"Report.Tag = 'page';\","));
    r.FirePageStart();
    ASSERT_NE(r.GetScriptHost(), nullptr);
    scripttest::Harness h;
    h.Set("r", script::WrapEngineObject(h.ctx(), &r, script::kClsReport));

    h.Run(u"globalThis.opt = r.PrepareExport(5); globalThis.pdf = opt.AsE2PDFOption; "
          u"pdf.Author = 'me';");
    EXPECT_EQ(h.Eval("pdf.Author"), "me");
    r.CreateExportOption(1);
    EXPECT_NE(h.Failure("pdf.Author").find("no longer valid"), std::string::npos);
    EXPECT_NE(h.Failure("opt.FileName").find("no longer valid"), std::string::npos);
    h.Run(u"globalThis.opt = r.PrepareExport(6);");
    EXPECT_EQ(h.Eval("opt.ExportType"), "6");
    r.UnprepareExport();
    EXPECT_NE(h.Failure("opt.ExportType").find("no longer valid"), std::string::npos);

    EXPECT_EQ(h.Eval("(globalThis.bin = r.ExportDirectToBinaryObject(5)).DataSize > 0"), "true");
    // The export's run released the host; the next event makes one again.
    r.FirePageStart();
    ASSERT_NE(r.GetScriptHost(), nullptr);
    ASSERT_NE(r.ExportDirectToBinaryObject(5), nullptr);
    EXPECT_NE(h.Failure("bin.DataSize").find("no longer valid"), std::string::npos);
    h.Run(u"delete globalThis.opt; delete globalThis.pdf; delete globalThis.bin; "
          u"delete globalThis.r;");
    EXPECT_EQ(Failures(), 0);
}
