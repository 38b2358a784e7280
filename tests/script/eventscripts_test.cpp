// Event scripts of a report: when the host is made, the order of script, receiver and abort
// check per fire function, how handlers are found for copied objects, and how failures are
// reported.
#include <functional>
#include <thread>
#include <vector>

#include "engine/model/report/exportoption.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/grid/groups.h"
#include "script/scripttest.h"

using namespace vexil;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// Writes every event it hears into the report's Tag, where the scripts write too.
struct TagReceiver : IvxReportHost {
    // Appends to the Tag and never replaces it, so the order of script and receiver can be read
    // off the finished text.
    void Note(CVXReport* r, const char16_t* what) { r->Tag += std::u16string(u"host:") + what + u";"; }
    void OnInitialize(CVXReport* r) override { Note(r, u"Initialize"); }
    void OnFetchRecord(CVXReport* r, CVXRecordset*) override { Note(r, u"FetchRecord"); }
    void OnBeforePostRecord(CVXReport* r, CVXRecordset*) override { Note(r, u"BeforePostRecord"); }
    void OnBeforeSort(CVXReport* r, CVXRecordset*, const char16_t* f) override {
        Note(r, (u"BeforeSort(" + std::u16string(f) + u")").c_str());
    }
    void OnProcessBegin(CVXReport* r) override { Note(r, u"ProcessBegin"); }
    void OnProcessEnd(CVXReport* r) override { Note(r, u"ProcessEnd"); }
    void OnProcessRecord(CVXReport* r) override { Note(r, u"ProcessRecord"); }
    void OnGeneratePagesBegin(CVXReport* r) override { Note(r, u"GeneratePagesBegin"); }
    void OnGeneratePagesEnd(CVXReport* r) override { Note(r, u"GeneratePagesEnd"); }
    void OnPageProcessRecord(CVXReport* r) override { Note(r, u"PageProcessRecord"); }
    void OnPageStart(CVXReport* r) override {
        Note(r, u"PageStart");
        // The request is made from the receiver, after the script has run, so a test can show that
        // the abort check comes last.
        if (abortAtPageStart) r->AbortRequested = true;
    }
    void OnPageEnd(CVXReport* r) override { Note(r, u"PageEnd"); }
    void OnSectionFormat(CVXReport* r, CVXSection*) override { Note(r, u"SectionFormat"); }
    void OnGroupBegin(CVXReport* r, CVXGroup*) override { Note(r, u"GroupBegin"); }
    void OnGroupEnd(CVXReport* r, CVXGroup*) override { Note(r, u"GroupEnd"); }
    void OnFieldGetDisplayText(CVXReport* r, CVXField*) override { Note(r, u"FieldGetDisplayText"); }
    void OnTextBoxGetDisplayText(CVXReport* r, CVXTextBox*) override {
        Note(r, u"TextBoxGetDisplayText");
    }
    void OnControlCustomDraw(CVXReport* r, CVXControl*, CVXGraphics*) override {
        Note(r, u"ControlCustomDraw");
    }
    void OnPrintBegin(CVXReport* r) override {
        // Records whether the report counts as initializing at the moment the receiver hears the
        // event, which the table of fire functions checks.
        Note(r, r->Initializing ? u"PrintBegin(initializing)" : u"PrintBegin");
    }
    void OnPrintEnd(CVXReport* r) override { Note(r, u"PrintEnd"); }
    void OnPrintPage(CVXReport* r, int32_t page) override { Note(r, u"PrintPage"); }
    void OnExportBegin(CVXReport* r, CVXExportOption*) override { Note(r, u"ExportBegin"); }
    void OnExportEnd(CVXReport* r, CVXExportOption*) override { Note(r, u"ExportEnd"); }
    bool abortAtPageStart = false;
};

// Gives the export option a default constructor, so that a test can make one on the stack without
// an owner.
struct PdfOption : vexil::CVXE2PDFOption {
    PdfOption() : CVXE2PDFOption(nullptr) {}
};

// The script that writes its own name and the Sender's script class into the Tag.
std::u16string Log(const char16_t* name) {
    // Log(u"PageStart") run with the report as Sender writes "script:PageStart(Report);". The
    // slice cuts the 8 characters of "[object " from the front and the closing bracket from the
    // end of the class text.
    return u"Report.Tag += 'script:" + std::u16string(name) +
           u"(' + Object.prototype.toString.call(Sender).slice(8, -1) + ');';";
}

// The report writes to its Tag from two sides: scripts made by Log write "script:" entries and the
// linked receiver writes "host:" entries. Tests fire events directly on the report, without a full
// run, and compare the whole Tag.
class EventScripts : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        report.SetHostLink(&receiver);
        grid = report.EnsureDetailGrid();
    }
    // Unlinks the receiver before the members are destroyed, so nothing the report does while it
    // is torn down is sent to it.
    void TearDown() override { report.SetHostLink(nullptr); }
    std::string Tag() { return marvane::Utf16ToUtf8(report.Tag); }

    // Declared before the report and so destroyed after it, since the report holds a pointer to
    // it.
    TagReceiver receiver;
    CVXReport report;
    CVXDetailGrid* grid = nullptr;
};

}  // namespace

TEST_F(EventScripts, EachFireFunctionRunsScriptReceiverAndCheckInItsOrder) {
    CVXRecordset* rs = grid->GetRecordset();
    CVXStaticBox* box = report.EnsurePageHeader()->Controls.Add(vxctStaticBox)->AsStaticBox();
    box->Name = u"Box";
    PdfOption pdf;
    // All scripts are set before the first event, because the handlers are compiled once and then
    // kept until the host is destroyed.
    report.InitializeScript = Log(u"Initialize");
    report.PageStartScript = Log(u"PageStart");
    report.PrintEndScript = Log(u"PrintEnd");
    report.PrintPageScript = Log(u"PrintPage");
    report.PrintBeginScript = Log(u"PrintBegin");
    report.ExportBeginScript = Log(u"ExportBegin");
    report.BeforeSortScript = Log(u"BeforeSort");
    rs->FetchRecordScript = Log(u"FetchRecord");
    rs->ProcessRecordScript = Log(u"ProcessRecord");
    box->GetDisplayTextScript = Log(u"GetDisplayText");
    report.EnsurePageHeader()->FormatScript = Log(u"Format");
    // Most events run the script first and the receiver second. PrintEnd, PrintPage and
    // FetchRecord turn this round, so the order of the entries in the expected text matters as
    // much as their presence.
    const struct {
        const char* what;
        std::function<void()> fire;
        const char* expected;
    } cases[] = {
        {"Initialize", [&] { report.FireInitialize(); },
         "script:Initialize(Report);host:Initialize;"},
        {"PageStart", [&] { report.FirePageStart(); }, "script:PageStart(Report);host:PageStart;"},
        {"PrintEnd: receiver first", [&] { report.FirePrintEnd(); },
         "host:PrintEnd;script:PrintEnd(Report);"},
        {"PrintPage: receiver first", [&] { report.FirePrintPage(2); },
         "host:PrintPage;script:PrintPage(Report);"},
        {"PrintBegin runs as initialization", [&] { report.FirePrintBegin(); },
         "script:PrintBegin(Report);host:PrintBegin(initializing);"},
        {"PrintBegin while initializing: nothing",
         [&] {
             // The flag is set by hand around the call to imitate a print that starts during
             // initialization. It must be reset, or later rows would run in that state.
             report.Initializing = true;
             report.FirePrintBegin();
             report.Initializing = false;
         },
         ""},
        {"ExportBegin: the option is the Sender", [&] { report.FireExportBegin(&pdf); },
         "script:ExportBegin(E2PDFOption);host:ExportBegin;"},
        {"BeforeSort of the grid's recordset", [&] { report.FireBeforeSort(rs, u"a;b"); },
         "script:BeforeSort(Recordset);host:BeforeSort(a;b);"},
        {"FetchRecord: receiver first", [&] { report.FireFetchRecord(rs, true); },
         "host:FetchRecord;script:FetchRecord(Recordset);"},
        {"FetchRecord without the receiver", [&] { report.FireFetchRecord(rs, false); },
         "script:FetchRecord(Recordset);"},
        {"ProcessRecord", [&] { report.FireProcessRecord(rs); },
         "script:ProcessRecord(Recordset);host:ProcessRecord;"},
        {"TextBoxGetDisplayText", [&] { report.FireTextBoxGetDisplayText(box); },
         "script:GetDisplayText(StaticBox);host:TextBoxGetDisplayText;"},
        {"SectionFormat", [&] { report.FireSectionFormat(report.GetPageHeader()); },
         "script:Format(PageHeader);host:SectionFormat;"},
        {"SectionFormatHostEvent: receiver only",
         [&] { report.FireSectionFormatHostEvent(report.GetPageHeader()); }, "host:SectionFormat;"},
        {"PageEnd without script", [&] { report.FirePageEnd(); }, "host:PageEnd;"},
    };
    for (const auto& c : cases) {
        // Clearing the Tag for each case makes the expected text complete: an extra entry fails
        // the case just as a missing one does.
        report.Tag.clear();
        c.fire();
        EXPECT_EQ(Tag(), c.expected) << c.what;
    }
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);
}

TEST_F(EventScripts, AbortRequestIsThrownAfterTheEventAndClearedByInitialize) {
    report.PageStartScript = Log(u"PageStart");
    receiver.abortAtPageStart = true;
    // FAIL is reached if no exception leaves the call. The message names PageStartScript although
    // the receiver asked for the abort, since the check belongs to the event as a whole. The Tag
    // afterwards shows that script and receiver had both finished before the throw.
    try {
        report.FirePageStart();
        FAIL() << "no abort";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(e.message(), u"report running has aborted by call Abort method at PageStartScript.");
    }
    EXPECT_EQ(Tag(), "script:PageStart(Report);host:PageStart;");
    // A request left over from an earlier run does not stop the next one.
    report.AbortRequested = true;
    EXPECT_NO_THROW(report.FireInitialize());
}

TEST_F(EventScripts, AReportWithoutScriptsNeverMakesAHostOrARuntime) {
    report.SetHostLink(nullptr);
    size_t before = 0, after = 0;
    // A new thread has run no scripts yet, so a runtime made for it by one of these events would
    // show as a rise in the count. The results are compared after join, when the thread no longer
    // writes them.
    std::thread t([&] {
        before = GetScriptRuntimeCount();
        report.FireInitialize();
        report.FirePageStart();
        report.FireBeforeSort(grid->GetRecordset(), u"a");
        report.FireFetchRecord(grid->GetRecordset(), true);
        report.FireSectionFormat(report.EnsurePageHeader());
        after = GetScriptRuntimeCount();
    });
    t.join();
    EXPECT_EQ(report.GetScriptHost(), nullptr);
    EXPECT_EQ(before, after);
}

TEST_F(EventScripts, TwoReportsOnOneThreadDoNotSeeEachOther) {
    CVXReport other;
    // One variable is declared with var and one with let, as the two live in different scopes in
    // JavaScript and neither may leak. The other report asks with typeof, which gives "undefined"
    // for an unknown name where a plain read would throw.
    report.GlobalScript = u"var secret = 'A'; let count = 0;";
    report.PageStartScript = u"count++; Report.Tag = secret + count;";
    other.PageStartScript = u"Report.Tag = typeof secret + typeof count;";
    // Fired twice to show that count lives on between events of one host. The script assigns the
    // Tag, so the second event overwrites the first and the result is A2, followed by one receiver
    // entry.
    report.FirePageStart();
    report.FirePageStart();
    other.FirePageStart();
    EXPECT_EQ(Tag(), "A2host:PageStart;");
    EXPECT_EQ(other.Tag, u"undefinedundefined");
    // The next run compiles again: the global script's variables start afresh.
    report.DestroyScriptHost();
    report.FirePageStart();
    EXPECT_EQ(Tag(), "A1host:PageStart;");
}

TEST_F(EventScripts, CompileErrorIsReportedOnceAndEachPreparationShowsOneFailure) {
    report.SetHostLink(nullptr);
    report.PageStartScript = u"this is not javascript";
    // This handler is valid by itself, but the broken one beside it makes the compilation of the
    // report's scripts fail, so it does not run either.
    report.PageEndScript = u"Report.Tag = 'never';";
    report.FirePageStart();
    EXPECT_EQ(CountShown(u"eval report script"), 1);
    EXPECT_EQ(CountShown(u"运行报表脚本 'PageStartScript'"), 1);
    // Two more events in the same preparation must add no message.
    report.FirePageEnd();
    report.FirePageStart();
    EXPECT_EQ(CountShown(u"运行报表脚本"), 1);
    // A new preparation number allows one more failure message, now for PageEndScript. The scripts
    // are not compiled again, so the count of compile errors stays at 1.
    ++report.PreparationNumber;
    report.FirePageEnd();
    EXPECT_EQ(CountShown(u"运行报表脚本 'PageEndScript'"), 1);
    EXPECT_EQ(CountShown(u"eval report script"), 1);
    EXPECT_EQ(report.Tag, u"");
}

TEST_F(EventScripts, AbortOnErrorReportsEveryFailureAndTheRunGoesOn) {
    report.AbortOnError = true;
    report.PageStartScript = u"throw new Error('bad data');";
    // Neither call is expected to throw, although AbortOnError is set. The first failure shows two
    // boxes, its own and that of the raised failure. The second shows one, which makes 3 in all.
    report.FirePageStart();
    report.FirePageStart();
    // Text 26548 once as its own box, and in each of the two reports of the raised failure.
    EXPECT_EQ(CountShown(u"运行报表脚本 'PageStartScript'"), 3);
    EXPECT_EQ(CountShown(u"Report::ExecuteEventScript"), 2);
    EXPECT_EQ(recording.ui.shown.size(), 3u);
    // The receiver still hears the event each time.
    EXPECT_EQ(Tag(), "host:PageStart;host:PageStart;");
}

TEST_F(EventScripts, CustomDrawFailureSkipsTheReceiverButNotTheDrawing) {
    CVXControl* box = report.EnsurePageHeader()->Controls.Add(vxctStaticBox);
    box->Name = u"Box";
    // The Tag is written before null.x throws, so "draw;" proves that the script started and the
    // absent receiver entry proves that its failure was noticed.
    box->CustomDrawScript = u"Report.Tag += 'draw;'; null.x;";
    EXPECT_NO_THROW(report.FireControlCustomDraw(box, nullptr));
    EXPECT_EQ(Tag(), "draw;");
    box->CustomDrawScript = u"Report.Tag += 'draw;';";
    // Without this the handler compiled from the failing text would still be in use.
    report.DestroyScriptHost();
    report.Tag.clear();
    report.FireControlCustomDraw(box, nullptr);
    EXPECT_EQ(Tag(), "draw;host:ControlCustomDraw;");
}

TEST_F(EventScripts, CopiesFindTheirTemplatesHandlerByName) {
    CVXReportHeader* header = report.GetReportHeaders().Add();
    // One name is the beginning of the other, so a search by bare prefix would confuse them.
    for (const char16_t* name : {u"Box1", u"Box12"}) {
        CVXTextBox* box = header->Controls.Add(vxctStaticBox)->AsTextBox();
        box->Name = name;
        // Writes the name of the template whose handler runs, then the name of the copy it runs
        // for, so "Box1<-Box1_2" means that Box1's handler served Box1_2.
        box->GetDisplayTextScript =
            u"Report.Tag += '" + std::u16string(name) + u"<-' + Sender.ViewName + ';';";
    }
    // Copies made for pages keep their template's names and scripts, but are not registered.
    CVXControls copies(&report, kContainerFloating, &report.Font);
    // A copy matches a template if the names are equal or if the template's name is followed by an
    // underscore and at least one more character. Box12_1 therefore belongs to Box12, and Box123
    // to neither.
    const struct {
        const char16_t* name;
        const char* expected;
    } cases[] = {
        {u"Box1", "Box1<-Box1;"},         // the exact name
        {u"Box12", "Box12<-Box12;"},      // never Box1 for Box12
        {u"Box1_2", "Box1<-Box1_2;"},     // a generated name
        {u"Box12_1", "Box12<-Box12_1;"},  // the longest matching name
        {u"Box123", ""},                  // neither Box1 nor Box12
        {u"Box1_", ""},                   // nothing after the separator
    };
    for (const auto& c : cases) {
        CVXTextBox* copy = copies.Add(vxctStaticBox)->AsTextBox();
        copy->Name = c.name;
        // The copy's script just has to be non-empty. The text itself is not run; the handler
        // comes from the template found by name.
        copy->GetDisplayTextScript = u"set";
        report.Tag.clear();
        report.FireTextBoxGetDisplayText(copy);
        EXPECT_EQ(Tag(), std::string(c.expected) + "host:TextBoxGetDisplayText;")
            << marvane::Utf16ToUtf8(c.name);
    }
}

// A grid with scripts on every part: both column bands, a control in a content cell and in a
// nested group title cell, and two groups with scripted sections and a control in a header.
class GridEventScripts : public EventScripts {
protected:
    // The base set-up makes the grid that is filled here. Each script logs a name of its own, so a
    // handler that runs for the wrong part shows up in the Tag.
    void SetUp() override {
        EventScripts::SetUp();
        grid->AddColumn(u"C1", u"Title", u"Amount", 2);
        grid->ColumnTitle.FormatScript = Log(u"TitleFormat");
        grid->ColumnContent.FormatScript = Log(u"ContentFormat");
        contentBox = AddBox(grid->ColumnContent.ContentCells.Item(1)->Controls, u"InContent");
        // The box sits in a title cell below another title cell, so its handler is found only if
        // the search goes through nested group titles.
        CVXColumnTitleCell* outer = grid->AddGroupTitle(u"GT", u"Outer");
        CVXColumnTitleCell* inner = outer->AddSubGroupTitle(u"GT2", u"Inner");
        titleBox = AddBox(inner->Controls, u"InTitle");
        // The group names G and G2 share a beginning, like Box1 and Box12 above, and each group
        // has four handlers that must be kept apart by kind.
        for (const char16_t* name : {u"G", u"G2"}) {
            CVXGroup* g = grid->Groups.Add();
            g->Name = name;
            g->GroupBeginScript = Log((std::u16string(name) + u"Begin").c_str());
            g->GroupEndScript = Log((std::u16string(name) + u"End").c_str());
            g->Header.FormatScript = Log((std::u16string(name) + u"HeaderFormat").c_str());
            g->Footer.FormatScript = Log((std::u16string(name) + u"FooterFormat").c_str());
        }
        headerBox = AddBox(grid->Groups.Item(1)->Header.Controls, u"InHeader");
    }
    CVXTextBox* AddBox(CVXControls& controls, const char16_t* name) {
        CVXTextBox* box = controls.Add(vxctStaticBox)->AsTextBox();
        box->Name = name;
        box->GetDisplayTextScript = Log(name);
        return box;
    }
    // The Tag written by one event.
    std::string Fired(const std::function<void()>& fire) {
        report.Tag.clear();
        fire();
        return Tag();
    }

    CVXTextBox* contentBox = nullptr;
    CVXTextBox* titleBox = nullptr;
    CVXTextBox* headerBox = nullptr;
};

TEST_F(GridEventScripts, EveryPartOfTheGridRunsItsOwnHandler) {
    CVXGroup* g = grid->Groups.Item(1);
    CVXGroup* g2 = grid->Groups.Item(2);
    const struct {
        const char* what;
        std::function<void()> fire;
        const char* expected;
    } cases[] = {
        {"title band", [&] { report.FireSectionFormat(&grid->ColumnTitle); },
         "script:TitleFormat(ColumnTitle);host:SectionFormat;"},
        {"content band", [&] { report.FireSectionFormat(&grid->ColumnContent); },
         "script:ContentFormat(ColumnContent);host:SectionFormat;"},
        {"content cell control", [&] { report.FireTextBoxGetDisplayText(contentBox); },
         "script:InContent(StaticBox);host:TextBoxGetDisplayText;"},
        {"nested title cell control", [&] { report.FireTextBoxGetDisplayText(titleBox); },
         "script:InTitle(StaticBox);host:TextBoxGetDisplayText;"},
        {"group header control", [&] { report.FireTextBoxGetDisplayText(headerBox); },
         "script:InHeader(StaticBox);host:TextBoxGetDisplayText;"},
        {"group begin", [&] { report.FireGroupBegin(g); }, "script:GBegin(Group);host:GroupBegin;"},
        {"group end", [&] { report.FireGroupEnd(g2); }, "script:G2End(Group);host:GroupEnd;"},
        {"group header", [&] { report.FireSectionFormat(&g->Header); },
         "script:GHeaderFormat(GroupHeader);host:SectionFormat;"},
        {"group footer", [&] { report.FireSectionFormat(&g2->Footer); },
         "script:G2FooterFormat(GroupFooter);host:SectionFormat;"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fired(c.fire), c.expected) << c.what;
    // Without scripts only the receiver hears the group events.
    g->GroupBeginScript.clear();
    EXPECT_EQ(Fired([&] { report.FireGroupBegin(g); }), "host:GroupBegin;");
    EXPECT_EQ(Fired([&] { report.FireGroupBegin(nullptr); }), "");
}

TEST_F(GridEventScripts, TheRunningCopyOfTheGridRunsTheTemplatesHandlers) {
    // The copy's scripts say "copy": a handler that runs is the template's.
    auto copy = std::make_shared<CVXDetailGrid>(&report);
    copy->Assign(*grid);
    ASSERT_EQ(copy->Groups.GetCount(), 2);
    report.FireSectionFormat(&grid->ColumnTitle);  // compiles the template's handlers
    // The copy's texts must be non-empty so that its events look for a handler, and must differ
    // from the template's so that it shows whose text was run.
    copy->ColumnTitle.FormatScript = u"copy";
    copy->ColumnContent.FormatScript = u"copy";
    CVXGroup* g = copy->Groups.Item(1);
    CVXGroup* g2 = copy->Groups.Item(2);
    for (CVXGroup* group : {g, g2}) {
        group->GroupBeginScript = group->GroupEndScript = u"copy";
        group->Header.FormatScript = group->Footer.FormatScript = u"copy";
    }
    // A group that has no script of its own in the template finds none.
    grid->Groups.Item(2)->Footer.FormatScript.clear();
    report.DestroyScriptHost();
    // While it does not run, the copy's bands find no handler.
    EXPECT_EQ(Fired([&] { report.FireSectionFormat(&copy->ColumnTitle); }), "host:SectionFormat;");
    // From here on the report can match the copy's bands and groups to those of the template. The
    // same title band event that just reached the receiver alone now runs the template's handler
    // as well.
    report.SetRunningDetailGrid(copy);
    CVXTextBox* copiedHeaderBox = g->Header.Controls.Item(1)->AsTextBox();
    ASSERT_NE(copiedHeaderBox, nullptr);
    // A renamed copy inside the running grid combines both lookups: the header belongs to the
    // copied grid and the box is matched by its name up to the underscore.
    copiedHeaderBox->Name = u"InHeader_3";  // a generated name
    const struct {
        const char* what;
        std::function<void()> fire;
        const char* expected;
    } cases[] = {
        {"title band", [&] { report.FireSectionFormat(&copy->ColumnTitle); },
         "script:TitleFormat(ColumnTitle);host:SectionFormat;"},
        {"content band", [&] { report.FireSectionFormat(&copy->ColumnContent); },
         "script:ContentFormat(ColumnContent);host:SectionFormat;"},
        {"group begin", [&] { report.FireGroupBegin(g2); }, "script:G2Begin(Group);host:GroupBegin;"},
        {"group end", [&] { report.FireGroupEnd(g); }, "script:GEnd(Group);host:GroupEnd;"},
        // Header and footer share their group's name; each finds its own kind's handler.
        {"group header", [&] { report.FireSectionFormat(&g2->Header); },
         "script:G2HeaderFormat(GroupHeader);host:SectionFormat;"},
        {"group footer", [&] { report.FireSectionFormat(&g->Footer); },
         "script:GFooterFormat(GroupFooter);host:SectionFormat;"},
        {"footer without template handler", [&] { report.FireSectionFormat(&g2->Footer); },
         "host:SectionFormat;"},
        {"header control", [&] { report.FireTextBoxGetDisplayText(copiedHeaderBox); },
         "script:InHeader(StaticBox);host:TextBoxGetDisplayText;"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fired(c.fire), c.expected) << c.what;
    // No script text of the copy ever ran (it would fail: "copy" is not defined).
    EXPECT_EQ(CountShown(u"copy"), 0);
    // Ends the link so that the report does not keep the copy as its running grid.
    report.SetRunningDetailGrid(nullptr);
}

TEST_F(EventScripts, BeforeSortScriptRunsForAnyRecordsetTheReceiverOnlyForTheGrids) {
    report.BeforeSortScript = u"Report.Tag += 'sort:' + Sender.ViewName + ';';";
    // A recordset that belongs to no grid. Sorting it fires the event too, and its ViewName tells
    // the script which recordset is the Sender.
    CVXRecordset created(&report, CVXRecordset::kOwnerCreated);
    created.SortFields = u"a";
    created.ApplySortFields();
    EXPECT_EQ(Tag(), "sort:Report::Recordset;");
    report.Tag.clear();
    grid->GetRecordset()->SortFields = u"b";
    grid->GetRecordset()->ApplySortFields();
    EXPECT_EQ(Tag(), "sort:DetailGrid::Recordset;host:BeforeSort(b);");
}

TEST_F(EventScripts, ObjectsOfAReleasedHostAndFreedObjectsDoNoHarm) {
    report.SetHostLink(nullptr);
    // Stores objects in globalThis, which outlives the script host. Top-level variables of the
    // report's own scripts would not be visible to the harness below.
    report.PageStartScript =
        u"globalThis.keptReport = Report; const n = Report.OwnerReport; globalThis.keptOwner = n;";
    report.FirePageStart();
    report.DestroyScriptHost();
    // The harness runs in the same context as the report's scripts, so it sees the globals they
    // left behind. The message must name the member that was used as well as the reason, and the
    // write must not reach the Tag.
    Harness h;
    // The report still exists, but the run that handed the objects out has ended.
    const std::string failure = h.Failure("keptReport.Tag = 'x';");
    EXPECT_NE(failure.find("TypeError: Object.Tag"), std::string::npos) << failure;
    EXPECT_NE(failure.find("no longer valid"), std::string::npos) << failure;
    EXPECT_NE(h.Failure("keptOwner.ViewName").find("no longer valid"), std::string::npos);
    EXPECT_EQ(report.Tag, u"");
}

// Several threads each run their own scripted report at the same time.
class ScriptThreads : public EventScripts {};

TEST_F(ScriptThreads, FourThreadsRunScriptedReportsAtOnce) {
    // 300 events on each thread make it likely that the threads really overlap.
    constexpr int kThreads = 4, kEvents = 300;
    // Sized before the threads start, so each thread writes to its own element and no lock is
    // needed.
    std::vector<std::u16string> tags(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // report is made, used and destroyed on the thread itself, as its scripts keep their state
        // there.
        threads.emplace_back([&, i] {
            CVXReport r;
            r.GlobalScript = u"let n = 0; const me = " +
                             marvane::AsciiToUtf16(std::to_string(i).c_str()) + u";";
            r.PageStartScript = u"n++; Report.Tag = me + ':' + n;";
            for (int e = 0; e < kEvents; ++e) r.FirePageStart();
            tags[i] = r.Tag;
        });
    }
    for (auto& t : threads) t.join();
    // Each Tag must read as its own number and the full count, such as "2:300". A variable shared
    // between threads would spoil one or the other.
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(marvane::Utf16ToUtf8(tags[i]), std::to_string(i) + ":" + std::to_string(kEvents));
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);
}

TEST_F(EventScripts, UntrustedSourcesRunInTheirOwnContext) {
    report.SetHostLink(nullptr);
    report.PageStartScript = u"globalThis.profileMark = (globalThis.profileMark || 0) + 1;";
    // This switch is static and affects every report, so it is reset as soon as the event has run.
    CVXReport::SetAllSourcesUntrusted(true);
    EXPECT_TRUE(report.IsUntrustedSource());
    report.FirePageStart();
    CVXReport::SetAllSourcesUntrusted(false);
    // The mark is stored in globalThis, so it stays readable after the host is gone.
    report.DestroyScriptHost();
    EXPECT_FALSE(report.IsUntrustedSource());
    // A sub-report under a report from a web address is untrusted too.
    CVXReport child;
    // The child's own setting is not touched. It counts as untrusted through its parent, so the
    // link must be made before the question is asked.
    child.SetParentReport(&report);
    report.SetUntrustedSource(true);
    EXPECT_TRUE(child.IsUntrustedSource());
    report.SetUntrustedSource(false);
    // The two harnesses look into the two contexts. The event ran once, so the mark is 1 in the
    // untrusted one and unknown in the trusted one.
    Harness trusted, untrusted(true);
    EXPECT_EQ(untrusted.Eval("profileMark"), "1");
    EXPECT_EQ(trusted.Eval("typeof profileMark"), "undefined");
}

TEST_F(EventScripts, ChartRecordsetRunsItsFetchRecordScriptAsSender) {
    CVXChart* chart = report.EnsurePageHeader()->Controls.Add(vxctChart)->AsChart();
    CVXRecordset* rs = chart->GetRecordset();
    rs->AddField(u"v", kFieldFloat);
    chart->Series.Add()->YValueField = u"v";
    // The script logs itself and then adds a single record through Sender, which here is the
    // chart's recordset and not the grid's.
    rs->FetchRecordScript =
        Log(u"FetchRecord") +
        u"Sender.Append(); Sender.FieldByName('v').AsFloat = 7; Sender.Post();";
    // Outside the detail grid the chart fetches when it is prepared.
    chart->Prepare();
    // There is no "host:" entry: the receiver is not told about the fetch of a chart's recordset,
    // unlike that of the grid.
    EXPECT_EQ(Tag(), "script:FetchRecord(Recordset);");
    EXPECT_DOUBLE_EQ(chart->Value(0, 0), 7);
    EXPECT_EQ(rs->GetRecordCount(), 1);
    // Closing releases the fetched data: the recordset object itself remains, but its store is
    // gone.
    chart->CloseRecordset();
    EXPECT_EQ(rs->GetStore(), nullptr);
}
