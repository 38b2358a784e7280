// The report's data run: nested GenerateData and DestroyData, the query of a detail recordset
// from a file and from the web server, SkipQuery inside and outside a designer, data loaded by
// program, CancelLoadData, the designer's sample rows, ExtractXMLFromURL, failures that end the
// run, and the data-location rule of untrusted templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/tempfolder.h"
#include "data/datatest.h"
#include "data/webserver.h"
#include "engine/data/field.h"
#include "engine/data/http.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "vexil/enums.h"

using namespace vexil;

namespace {

// The names are out of alphabetical order, so a result of "b,a,c" shows that records keep the
// order of the source.
const char kRowsXml[] =
    "<xml><row><Name>b</Name></row><row><Name>a</Name></row><row><Name>c</Name></row></xml>";

// The events a run raises, and a stand-in for the designer.
struct RunHost : IvxReportHost {
    // Asked for through IsDesigner, so a test can switch it between two runs of the same report.
    bool designer = false;
    // Grows over all runs of a test unless the test clears it, so Count gives totals and not the
    // events of the last run.
    std::vector<std::string> events;
    // Called from FetchRecord with the recordset (may append records or throw).
    std::function<void(CVXRecordset*)> onFetch;

    bool IsDesigner() const override { return designer; }
    void OnInitialize(CVXReport*) override { events.push_back("Initialize"); }
    void OnFetchRecord(CVXReport*, CVXRecordset* rs) override {
        events.push_back("FetchRecord");
        // Calling an empty std::function throws, so the handler is optional. The event is noted
        // first and therefore counts even when the handler throws.
        if (onFetch) onFetch(rs);
    }
    void OnProcessBegin(CVXReport*) override { events.push_back("ProcessBegin"); }
    void OnProcessEnd(CVXReport*) override { events.push_back("ProcessEnd"); }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
};

// Records whether a progress window is open.
struct ProgressUI : testutil::RecordingEngineUI {
    int open = 0;
    int started = 0;
    void StartProgress(const std::u16string&) override {
        ++open;
        ++started;
    }
    void StopProgress() override {
        // A stop without a start leaves the count at 0, so it cannot hide a window that a later
        // start leaves open.
        if (open > 0) --open;
    }
};

// The folder and the web server are made once for the whole suite, while the host and the
// recordset's settings are new for each test. Files a test adds to the folder stay there for the
// tests after it.
class DataRun : public datatest::DataTest {
protected:
    // The proxy variables are set first so that requests to the loopback server go to it directly.
    // The folder gets its file before the server starts serving it.
    static void SetUpTestSuite() {
        ::setenv("NO_PROXY", "*", 1);
        ::setenv("no_proxy", "*", 1);
        files_ = new testutil::TempFolder;
        files_->Write("rows.xml", kRowsXml);
        server_ = new datatest::WebServer;
        started_ = server_->Start(files_->path());
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves files from.
        server_->Stop();
        delete server_;
        delete files_;
    }
    void SetUp() override {
        DataTest::SetUp();
        // A failed assertion in SetUp makes gtest skip the test body, so no test runs against a
        // server that is not there.
        ASSERT_TRUE(started_) << "the test web server did not start";
        marvane::SetLangText(26528, u"未能从 '%s' 载入报表数据，错误提示：%s");
        // This is the message ExtractXMLFromURLOnlyFetches expects for a failed request; the two
        // %s stand for the address and the error.
        marvane::SetLangText(26529, u"未能从 '%s' 载入报表数据，检查此URL及响应数据，错误提示：%s");
        marvane::SetLangText(26057, u"正在从WEB服务器获取报表数据...");
        rs = grid->GetRecordset();
        rs->AddField(u"Name", kFieldString);
        report.SetHostLink(&host);
    }
    // The host is a member of this class and is destroyed before the report of the base class, so
    // the report must let go of it here.
    void TearDown() override { report.SetHostLink(nullptr); }

    static std::u16string FilePath(const char* name) { return files_->path16() + U16(name); }
    static std::u16string U16(const char* s) { return marvane::Utf8ToUtf16(s); }
    // With "XML" as the connection string, QuerySQL holds no SQL but the place of an XML document:
    // a file path or a web address.
    void QueryFrom(const std::u16string& location) {
        rs->ConnectionString = u"XML";
        rs->QuerySQL = location;
    }

    static inline testutil::TempFolder* files_ = nullptr;
    static inline datatest::WebServer* server_ = nullptr;
    static inline bool started_ = false;
    RunHost host;
    // Belongs to the report's grid; SetUp looks it up for each test.
    CVXRecordset* rs = nullptr;
};

// GenerateData raises RunCounter and DestroyData lowers it. Data and row layout are made when the
// first level begins and released when the counter is back at 0, so every successful GenerateData
// needs one DestroyData.
TEST_F(DataRun, NestedRunsPrepareOnceAndReleaseAtTheOutermostEnd) {
    QueryFrom(FilePath("rows.xml"));
    ASSERT_TRUE(report.GenerateData());
    ASSERT_TRUE(report.GenerateData());  // only raises the counter
    EXPECT_EQ(report.RunCounter, 2);
    EXPECT_EQ(host.Count("Initialize"), 1);
    EXPECT_EQ(host.Count("ProcessBegin"), 1);
    EXPECT_EQ(host.Count("ProcessEnd"), 1);  // fired by the row layout's pass
    EXPECT_EQ(rs->GetRecordCount(), 3);
    ASSERT_NE(report.GetRunRowLayout(), nullptr);
    // One row for each of the three records.
    EXPECT_EQ(report.GetRunRowLayout()->GetRows().size(), 3u);

    report.DestroyData();
    EXPECT_EQ(report.RunCounter, 1);
    EXPECT_EQ(rs->GetRecordCount(), 3) << "an inner level releases nothing";
    report.DestroyData();
    EXPECT_EQ(report.RunCounter, 0);
    EXPECT_EQ(rs->GetStore(), nullptr);
    EXPECT_EQ(report.GetRunRowLayout(), nullptr);
    EXPECT_FALSE(report.DataFetched);
    EXPECT_FALSE(report.DataGenerated);
    report.DestroyData();  // one too many: the counter stays at 0
    EXPECT_EQ(report.RunCounter, 0);

    // The next run prepares afresh.
    ASSERT_TRUE(report.GenerateData());
    // The count covers both runs: one Initialize from the first and one from this.
    EXPECT_EQ(host.Count("Initialize"), 2);
    EXPECT_EQ(rs->GetRecordCount(), 3);
    report.DestroyData();
}

TEST_F(DataRun, InitializeHandlersLoadDataWithOrWithoutTemplateReload) {
    // Loads the data from within Initialize and notes the report's flags at that moment.
    struct LoadingHost : RunHost {
        bool reloadAllowed = false, initializing = false;
        void OnInitialize(CVXReport* r) override {
            RunHost::OnInitialize(r);
            // Both flags hold only while the handler runs and read false after the run, so they
            // are copied here.
            reloadAllowed = r->ReloadAllowed;
            initializing = r->Initializing;
            r->LoadDataFromXML(marvane::Utf8ToUtf16(kRowsXml).c_str());
        }
    } loading;
    report.SetHostLink(&loading);
    for (bool reload : {true, false}) {
        // The checks below count the events of one pass, so those of the pass before must go.
        loading.events.clear();
        // ReloadData lets the handler reload the template and GenerateDataNoReload does not;
        // ReloadAllowed tells the handler which of the two is running.
        ASSERT_TRUE(reload ? report.ReloadData() : report.GenerateDataNoReload());
        EXPECT_EQ(loading.reloadAllowed, reload);
        EXPECT_TRUE(loading.initializing);
        // The data the handler loaded is the run's: no second Initialize, no fetch.
        EXPECT_EQ(loading.Count("Initialize"), 1);
        EXPECT_EQ(loading.Count("FetchRecord"), 0);
        EXPECT_EQ(datatest::Column(*rs, u"Name"), u"b,a,c");
        EXPECT_FALSE(report.ReloadAllowed);
        EXPECT_FALSE(report.Initializing);
        report.DestroyData();
    }
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DataRun, DesignerPreviewKeepsItsDataUntilReleased) {
    QueryFrom(FilePath("rows.xml"));
    ASSERT_TRUE(report.GenerateDataForDesigner());
    // The preview holds no level of its own: the data is there with the counter at 0.
    EXPECT_EQ(report.RunCounter, 0);
    EXPECT_TRUE(report.DataGenerated);
    EXPECT_EQ(rs->GetRecordCount(), 3);
    // A run over generated data prepares nothing again; its end releases the data.
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(host.Count("Initialize"), 1);
    // The counter goes from 1 to 0, which also releases what the preview had generated.
    report.DestroyData();
    EXPECT_FALSE(report.DataGenerated);
    EXPECT_EQ(rs->GetStore(), nullptr);
}

TEST_F(DataRun, DetailQueryReadsAFileOrAWebAddress) {
    // The same file, once by its path and once through the web server, so both ways must give the
    // same records.
    const std::u16string locations[] = {FilePath("rows.xml"), server_->Url("/files/rows.xml")};
    for (const std::u16string& location : locations) {
        QueryFrom(location);
        ASSERT_TRUE(report.GenerateData()) << marvane::Utf16ToUtf8(location);
        EXPECT_EQ(datatest::Column(*rs, u"Name"), u"b,a,c") << marvane::Utf16ToUtf8(location);
        report.DestroyData();
    }
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(DataRun, SkipQueryHoldsOutsideTheDesignerOnly) {
    // SkipQuery counts only outside a designer: with it set, the run still succeeds but has 0
    // records, while the designer reads all 3.
    const struct {
        bool skipQuery, designer;
        int records;
    } cases[] = {
        {false, false, 3},
        {true, false, 0},
        {true, true, 3},
    };
    for (const auto& c : cases) {
        QueryFrom(FilePath("rows.xml"));
        rs->SkipQuery = c.skipQuery;
        host.designer = c.designer;
        ASSERT_TRUE(report.GenerateData());
        EXPECT_EQ(rs->GetRecordCount(), c.records) << c.skipQuery << c.designer;
        report.DestroyData();
    }

    // The report's own query: it fills a parameter from the "_vxparam" element.
    files_->Write("param.xml", "<xml><_vxparam><Title>from query</Title></_vxparam></xml>");
    CVXParameter* title = report.AddParameter(u"Title", vxptString);
    // With the grid gone only the report's own query is left to run. The recordset came from that
    // grid, so the rest of the test does not use it.
    report.DeleteDetailGrid();
    report.ConnectionString = u"XML";
    report.QuerySQL = FilePath("param.xml");
    report.SkipQuery = true;
    host.designer = false;
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(title->GetAsString(), u"");
    report.DestroyData();
    host.designer = true;
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(title->GetAsString(), u"from query");
    report.DestroyData();
}

TEST_F(DataRun, ProgramRecordsComeFirst) {
    // A query that would fail loudly if it ran.
    QueryFrom(FilePath("missing.xml"));

    // Records appended after PrepareLoadData: no query, no second Initialize.
    ASSERT_TRUE(report.PrepareLoadData());
    datatest::AppendTexts(*rs, {u"x"});
    datatest::AppendTexts(*rs, {u"y"});
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(datatest::Column(*rs, u"Name"), u"x,y");
    // PrepareLoadData has already raised Initialize, so the run that follows does not raise it
    // again.
    EXPECT_EQ(host.Count("Initialize"), 1);
    EXPECT_EQ(host.Count("FetchRecord"), 0) << "the host hears of no fetch for loaded data";
    report.DestroyData();

    // Records supplied by the FetchRecord handler: the query does not run either.
    host.onFetch = [](CVXRecordset* r) { datatest::AppendTexts(*r, {u"z"}); };
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(datatest::Column(*rs, u"Name"), u"z");
    report.DestroyData();
    // No message and no failure were reported, which shows that the query for the missing file
    // never ran.
    EXPECT_TRUE(recording.ui.shown.empty());
    EXPECT_TRUE(recording.ui.failures.empty());
}

TEST_F(DataRun, CancelLoadDataReleasesProgramDataOnly) {
    report.CancelLoadData();  // nothing loaded: nothing happens
    EXPECT_EQ(report.RunCounter, 0);
    EXPECT_TRUE(host.events.empty());

    ASSERT_TRUE(report.PrepareLoadData());
    datatest::AppendTexts(*rs, {u"x"});
    // Records added by program count as fetched data, which is what keeps the next run from
    // querying.
    ASSERT_TRUE(report.DataFetched);
    report.CancelLoadData();
    EXPECT_EQ(report.RunCounter, 0);
    EXPECT_FALSE(report.DataFetched);
    EXPECT_EQ(rs->GetStore(), nullptr);

    // Inside a run it only ends the level it raised.
    ASSERT_TRUE(report.PrepareLoadData());
    datatest::AppendTexts(*rs, {u"x"});
    ASSERT_TRUE(report.GenerateData());
    report.CancelLoadData();
    // One level is left, with its record, for the DestroyData below to end.
    EXPECT_EQ(report.RunCounter, 1);
    EXPECT_EQ(rs->GetRecordCount(), 1);
    report.DestroyData();
}

TEST_F(DataRun, LoadDataFromXMLAndFromURLFillTheRecordset) {
    ASSERT_TRUE(report.LoadDataFromXML(U16(kRowsXml).c_str()));
    EXPECT_TRUE(report.DataFetched);
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(datatest::Column(*rs, u"Name"), u"b,a,c");
    report.DestroyData();

    ASSERT_TRUE(report.LoadDataFromURL(server_->Url("/files/rows.xml").c_str()));
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(rs->GetRecordCount(), 3);
    report.DestroyData();
    // A null text counts as success and not as an error; CancelLoadData then ends what the call
    // began.
    EXPECT_TRUE(report.LoadDataFromXML(nullptr));
    report.CancelLoadData();
}

TEST_F(DataRun, DesignerPreviewShowsSampleRunsOfTheGroupField) {
    rs->AddField(u"Region", kFieldString);
    rs->AddField(u"Amount", kFieldFloat);
    // The group's field decides which field gets the sample runs; the other fields are filled
    // without regard to it.
    CVXGroup* group = grid->Groups.Add();
    group->ByFields = u"region";  // matched ignoring case

    // Outside a designer an empty recordset stays empty.
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(rs->GetRecordCount(), 0);
    report.DestroyData();

    host.designer = true;
    ASSERT_TRUE(report.GenerateData());
    ASSERT_EQ(rs->GetRecordCount(), 100);
    // "Region 0" first, then "Region 1" and so on, each in a run of 1 to 10 records.
    CVXField* region = rs->FieldByName(u"Region");
    std::vector<std::pair<std::u16string, int>> runs;
    rs->First();
    for (; !rs->Eof(); rs->Next()) {
        // A new run begins when the value changes. For example, "Region 0", "Region 0", "Region 1"
        // gives two runs, of 2 and 1 records.
        if (runs.empty() || runs.back().first != region->GetAsString())
            runs.push_back({region->GetAsString(), 0});
        ++runs.back().second;
    }
    // 100 records in runs of at most 10 make at least 10 runs.
    ASSERT_GT(runs.size(), 9u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, u"Region " + U16(std::to_string(i).c_str()));
        EXPECT_GE(runs[i].second, 1);
        // The last run is cut by the end of the 100 records.
        if (i + 1 < runs.size()) {
            EXPECT_LE(runs[i].second, 10);
        }
    }
    // Other fields are mostly filled.
    int filled = 0;
    for (rs->First(); !rs->Eof(); rs->Next()) filled += rs->FieldByName(u"Amount")->IsNull() ? 0 : 1;
    // Leaves room for some empty values among the 100 records, so the exact number is not checked.
    EXPECT_GT(filled, 80);
    report.DestroyData();

    // A sub-report's report makes no sample rows.
    CVXReport parent;
    // The report keeps a pointer to this local parent, so the link is cut again before the test
    // ends. The host still says it is a designer, so the parent alone accounts for the empty
    // result.
    report.SetParentReport(&parent);
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(rs->GetRecordCount(), 0);
    report.DestroyData();
    report.SetParentReport(nullptr);
}

TEST_F(DataRun, ExtractXMLFromURLOnlyFetches) {
    ProgressUI ui;
    // Takes the place of the fixture's UI so that progress windows are counted; the fixture's one
    // is set again at the end because this one is local.
    marvane::SetEngineUI(&ui);
    report.ShowProgressUI = true;
    EXPECT_EQ(report.ExtractXMLFromURL(server_->Url("/files/rows.xml").c_str()), U16(kRowsXml));
    EXPECT_EQ(ui.started, 1);
    EXPECT_EQ(rs->GetStore(), nullptr) << "nothing is loaded";

    // Nothing is expected to listen on port 1, so the connection fails and the result is empty.
    EXPECT_EQ(report.ExtractXMLFromURL(u"http://127.0.0.1:1/none"), u"");
    ASSERT_EQ(ui.failures.size(), 1u);
    EXPECT_EQ(ui.failures[0].textId, 26529);
    // Both calls opened a window, the failed one too; with none open afterwards, each start had
    // its stop.
    EXPECT_EQ(ui.started, 2);
    EXPECT_EQ(ui.open, 0) << "the progress window is closed";
    marvane::SetEngineUI(&recording.ui);
}

TEST_F(DataRun, FailedFetchEndsTheRunAndReleasesItsLevel) {
    host.onFetch = [](CVXRecordset* r) {
        // The record is added before the throw, so the missing store below shows that a
        // half-finished fetch is dropped and not kept.
        datatest::AppendTexts(*r, {u"partial"});
        throw marvane::CvxException("the host failed");
    };
    EXPECT_FALSE(report.GenerateData());
    // The failed run has given back its own level, so no DestroyData follows it.
    EXPECT_EQ(report.RunCounter, 0);
    EXPECT_FALSE(report.DataFetched);
    EXPECT_EQ(rs->GetStore(), nullptr);
    // The message names the method that caught the exception as well as the exception's own text.
    EXPECT_TRUE(Shown(u"Report::GenerateData"));
    EXPECT_TRUE(Shown(u"the host failed"));

    // A failing Initialize handler does not stop the run.
    host.onFetch = nullptr;
    struct FailingInit : RunHost {
        void OnInitialize(CVXReport*) override { throw marvane::CvxException("init failed"); }
    } failing;
    report.SetHostLink(&failing);
    QueryFrom(FilePath("rows.xml"));
    EXPECT_TRUE(report.GenerateData());
    EXPECT_EQ(rs->GetRecordCount(), 3);
    EXPECT_TRUE(Shown(u"init failed"));
    report.DestroyData();
}

TEST_F(DataRun, AFilterLeftActiveDoesNotReachTheNextRun) {
    QueryFrom(FilePath("rows.xml"));
    ASSERT_TRUE(report.GenerateData());
    // The filter is not taken off before DestroyData, so the 3 records of the next run show that
    // it ended with the data.
    rs->FilterByCount(1);
    ASSERT_EQ(rs->GetRecordCount(), 1);
    report.DestroyData();
    ASSERT_TRUE(report.GenerateData());
    EXPECT_EQ(rs->GetRecordCount(), 3);
    EXPECT_TRUE(rs->GetSelection().empty());
    report.DestroyData();
}

// An untrusted template reads its data from web addresses only, and from internal addresses
// (the test server's loopback one) only at its own origin or where the settings allow the host.
TEST_F(DataRun, UntrustedTemplatesReadDataFromWebAddressesOnly) {
    report.SetUntrustedSource(true);
    // The HTTP settings are shared by the whole process, so they are kept here and put back after
    // the last case.
    const VXHttpSettings saved = GetHttpSettings();
    VXHttpSettings allowing = saved;
    allowing.internalHosts = {u"127.0.0.1"};
    // A relative location is resolved against the template's address: "rows.xml" beside
    // "/files/t.vxf" becomes "/files/rows.xml". In the last case the template lies in another
    // folder of the same server, which is still the same origin, so the data is read without the
    // host being allowed.
    const struct {
        std::u16string location;
        const char16_t* templateAt;      // the template's own address, if any
        const VXHttpSettings* settings;  // null: the saved ones
        int records;
        const char16_t* said;
    } cases[] = {
        {FilePath("rows.xml"), nullptr, nullptr, 0, u"untrusted source"},
        {u"file://" + FilePath("rows.xml"), nullptr, nullptr, 0, u"untrusted source"},
        {server_->Url("/files/rows.xml"), nullptr, nullptr, 0, u"internal address 127.0.0.1"},
        {server_->Url("/files/rows.xml"), nullptr, &allowing, 3, nullptr},
        {u"rows.xml", u"/files/t.vxf", nullptr, 3, nullptr},
        {server_->Url("/files/rows.xml"), u"/other/t.vxf", nullptr, 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(c.location));
        // Messages are looked for case by case, so those of the case before must not be found
        // again.
        recording.ui.shown.clear();
        recording.ui.failures.clear();
        SetHttpSettings(c.settings ? *c.settings : saved);
        report.LatestLoadedFile =
            c.templateAt ? server_->Url(marvane::Utf16ToUtf8(c.templateAt).c_str()) : u"";
        QueryFrom(c.location);
        // A refused location does not make the run fail; it shows as 0 records and a message.
        ASSERT_TRUE(report.GenerateData());
        EXPECT_EQ(rs->GetRecordCount(), c.records);
        if (c.said) {
            bool said = Shown(c.said);
            // A refusal may be reported as a shown text or as the error of a failure, so both are
            // searched.
            for (const auto& f : recording.ui.failures)
                said |= f.error.find(c.said) != std::u16string::npos;
            EXPECT_TRUE(said);
        }
        report.DestroyData();
    }
    SetHttpSettings(saved);
    report.LatestLoadedFile.clear();
}

}  // namespace
