// The report's events through its connection point: what the sinks receive against what an
// in-process receiver of the engine report receives for the same run, and sinks that fail, let
// go of the report or disconnect in the middle of an event; the wait for pages played on other
// threads that only a sink calling back into the report pays, and sinks called while pages play
// elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "com/wrapper.h"
#include "comtest.h"
#include "core/encodings.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "export/pdfexport.h"
#include "pdf/pdf_test_util.h"

namespace events_test {

using namespace comtest;

std::map<DISPID, std::string> EventNames() {
    std::map<DISPID, std::string> names;
#define VXCOM_INTERFACE(C)
#define VXCOM_PROPERTY(C, N, D, K, E, R, W)
#define VXCOM_LINK(C, N, D, T, B)
#define VXCOM_METHOD(C, N, D, A)
#define VXCOM_EVENT(D, N, A) names[D] = #N;
#include "com/commembers.inc"
#undef VXCOM_INTERFACE
#undef VXCOM_PROPERTY
#undef VXCOM_LINK
#undef VXCOM_METHOD
#undef VXCOM_EVENT
    return names;
}

// The receiver of an engine report's events, writing each one's name.
class RecordingHost final : public vexil::IvxReportHost {
public:
    void OnInitialize(vexil::CVXReport*) override { Add("Initialize"); }
    void OnFetchRecord(vexil::CVXReport*, vexil::CVXRecordset*) override { Add("FetchRecord"); }
    void OnBeforePostRecord(vexil::CVXReport*, vexil::CVXRecordset*) override {
        Add("BeforePostRecord");
    }
    void OnBeforeSort(vexil::CVXReport*, vexil::CVXRecordset*, const char16_t*) override {
        Add("BeforeSort");
    }
    void OnProcessBegin(vexil::CVXReport*) override { Add("ProcessBegin"); }
    void OnProcessEnd(vexil::CVXReport*) override { Add("ProcessEnd"); }
    void OnGroupBegin(vexil::CVXReport*, vexil::CVXGroup*) override { Add("GroupBegin"); }
    void OnGroupEnd(vexil::CVXReport*, vexil::CVXGroup*) override { Add("GroupEnd"); }
    void OnProcessRecord(vexil::CVXReport*) override { Add("ProcessRecord"); }
    void OnGeneratePagesBegin(vexil::CVXReport*) override { Add("GeneratePagesBegin"); }
    void OnGeneratePagesEnd(vexil::CVXReport*) override { Add("GeneratePagesEnd"); }
    void OnPageProcessRecord(vexil::CVXReport*) override { Add("PageProcessRecord"); }
    void OnPageStart(vexil::CVXReport*) override { Add("PageStart"); }
    void OnPageEnd(vexil::CVXReport*) override { Add("PageEnd"); }
    void OnSectionFormat(vexil::CVXReport*, vexil::CVXSection*) override { Add("SectionFormat"); }
    void OnFieldGetDisplayText(vexil::CVXReport*, vexil::CVXField*) override {
        Add("FieldGetDisplayText");
    }
    void OnTextBoxGetDisplayText(vexil::CVXReport*, vexil::CVXTextBox*) override {
        Add("TextBoxGetDisplayText");
    }
    void OnControlCustomDraw(vexil::CVXReport*, vexil::CVXControl*, vexil::CVXGraphics*) override {
        Add("ControlCustomDraw");
    }
    void OnChartRequestData(vexil::CVXReport*, vexil::CVXChart*) override {
        Add("ChartRequestData");
    }
    void OnExportBegin(vexil::CVXReport*, vexil::CVXExportOption*) override { Add("ExportBegin"); }
    void OnExportEnd(vexil::CVXReport*, vexil::CVXExportOption*) override { Add("ExportEnd"); }
    void OnShowPreviewWnd(vexil::CVXReport*) override { Add("ShowPreviewWnd"); }

    std::vector<std::string> events;

private:
    void Add(const char* name) { events.push_back(name); }
};

std::vector<std::string> Names(const std::vector<DISPID>& ids) {
    static const std::map<DISPID, std::string> names = EventNames();
    std::vector<std::string> out;
    for (DISPID id : ids) {
        auto it = names.find(id);
        out.push_back(it == names.end() ? "?" + std::to_string(id) : it->second);
    }
    return out;
}

long Count(const std::vector<std::string>& events, const char* name) {
    long n = 0;
    for (const auto& e : events) n += e == name;
    return n;
}

TEST(ComEvents, TwoSinksGetWhatAnInProcessReceiverGetsAndAFailingOneStopsNobody) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    // The same run on an engine report with a receiver of its own.
    RecordingHost host;
    {
        vexil::CVXReport engine;
        engine.SetHostLink(&host);
        ASSERT_TRUE(engine.LoadFromFile(FixtureTemplate().c_str()));
        ASSERT_TRUE(engine.LoadDataFromURL(SampleData().c_str()));
        ASSERT_NE(engine.ExportDirectToBinaryObject(vexil::vxetPDF), nullptr);
        engine.SetHostLink(nullptr);
    }
    ASSERT_GT(host.events.size(), 50u);
    EXPECT_EQ(Count(host.events, "ExportBegin"), 1);
    EXPECT_EQ(Count(host.events, "ExportEnd"), 1);
    EXPECT_GT(Count(host.events, "GroupBegin"), 1);

    RecordingSink failing, second;
    failing.answer = E_FAIL;
    ASSERT_NE(Connect(report, &failing), 0u);
    ASSERT_NE(Connect(report, &second), 0u);
    EXPECT_EQ(failing.refs, 2u);
    LoadFixture(report);
    Answer a = Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
    ASSERT_EQ(a.result.vt, VT_DISPATCH);
    EXPECT_NE(a.result.pdispVal, nullptr);
    EXPECT_EQ(Names(failing.events), host.events);
    EXPECT_EQ(Names(second.events), host.events);
    a = Answer();
    EXPECT_EQ(report->Release(), 0u);
    EXPECT_EQ(failing.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
}

TEST(ComEvents, WrappersAreMadeForSinksOnly) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    LoadFixture(report);
    const std::string out = std::string(VX_BUILD_DIR) + "/tests/com_events.pdf";
    const uint64_t before = vexil::com::WrappersMade();
    Answer a = Call(report, u"ExportDirect", {Var::Long(vexil::vxetPDF), Var::Text(U16(out).c_str()),
                                              Var::Bool(false), Var::Bool(false)});
    EXPECT_EQ(a.result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(vexil::com::WrappersMade(), before) << "events with objects made wrappers";
    // With a sink the same run hands it the groups, the sections and the option object.
    RecordingSink sink;
    const DWORD cookie = Connect(report, &sink);
    ASSERT_NE(cookie, 0u);
    Call(report, u"ExportDirect", {Var::Long(vexil::vxetPDF), Var::Text(U16(out).c_str()),
                                   Var::Bool(false), Var::Bool(false)});
    EXPECT_GT(vexil::com::WrappersMade(), before + 10);
    EXPECT_EQ(Disconnect(report, cookie), S_OK);
    EXPECT_EQ(Disconnect(report, cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(sink.refs, 1u);
    EXPECT_EQ(report->Release(), 0u);
}

TEST(ComEvents, EventObjectsAndReportObjectsReadInsideHandlers) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    LoadFixture(report);
    RecordingSink sink;
    std::vector<std::u16string> groups;
    long option = 0;
    bool firingNull = false;
    sink.onEvent = [&](DISPID id, const DISPPARAMS& params) {
        if (id == DISPID_IVXReportEvents_GroupBegin && groups.empty()) {
            // The sender is the group through its own interface.
            ASSERT_EQ(params.cArgs, 1u);
            IDispatch* group = params.rgvarg[0].pdispVal;
            ASSERT_NE(group, nullptr);
            void* as = nullptr;
            EXPECT_EQ(group->QueryInterface(IID_IVXGroup, &as), S_OK);
            if (as) static_cast<IUnknown*>(as)->Release();
            groups.push_back(Get(group, u"TypeName").result.AsText());
            groups.push_back(Get(group, u"ViewName").result.AsText());
            groups.push_back(Get(group, u"ByFields").result.AsText());
            Answer r = Get(report, u"FiringReport");
            firingNull = r.hr == S_OK && r.result.vt == VT_DISPATCH && !r.result.pdispVal;
        }
        if (id == DISPID_IVXReportEvents_ExportBegin) {
            IDispatch* o = params.rgvarg[0].pdispVal;
            void* pdf = nullptr;
            if (o && o->QueryInterface(IID_IVXE2PDFOption, &pdf) == S_OK) {
                option = Get(o, u"ExportType").result.lVal;
                static_cast<IUnknown*>(pdf)->Release();
            }
        }
    };
    ASSERT_NE(Connect(report, &sink), 0u);
    // A report object read for the report (here through a parameter) refers to it without
    // taking its events away, and takes no sink of its own.
    IDispatch* params = GetObject(report, u"Parameters");
    ASSERT_NE(params, nullptr);
    IDispatch* caption = GetObject(params, u"Item", {Var::Long(1)});
    params->Release();
    ASSERT_NE(caption, nullptr);
    IDispatch* owner = GetObject(caption, u"OwnerReport");
    ASSERT_NE(owner, nullptr);
    RecordingSink refused;
    HRESULT hr = S_OK;
    EXPECT_EQ(Connect(owner, &refused, &hr), 0u);
    EXPECT_EQ(hr, CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused.refs, 1u);
    Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
    EXPECT_EQ(groups, (std::vector<std::u16string>{u"Group", u"ByCustomer", u"Customer"}));
    EXPECT_TRUE(firingNull);
    EXPECT_EQ(option, vexil::vxetPDF);
    EXPECT_EQ(Count(Names(sink.events), "ExportBegin"), 1);
    owner->Release();
    caption->Release();
    EXPECT_EQ(report->Release(), 0u);
}

TEST(ComEvents, ASinkMayDisconnectAndReleaseTheReportInTheMiddleOfAnEvent) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    LoadFixture(report);
    RecordingSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    bool done = false;
    first.onEvent = [&](DISPID id, const DISPPARAMS&) {
        if (id != DISPID_IVXReportEvents_ProcessBegin || done) return;
        done = true;
        // Both leave, and the client's last reference goes, while the report runs.
        EXPECT_EQ(Disconnect(report, secondCookie), S_OK);
        EXPECT_EQ(Disconnect(report, firstCookie), S_OK);
        EXPECT_EQ(report->Release(), 1u);
    };
    firstCookie = Connect(report, &first);
    secondCookie = Connect(report, &second);
    ASSERT_NE(secondCookie, 0u);
    const long live = vexil::com::LiveWrapperCount();
    Answer a = Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_TRUE(done);
    // The second sink was connected when ProcessBegin began: it got that one, and nothing after.
    std::vector<std::string> got = Names(second.events);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "ProcessBegin");
    EXPECT_EQ(Count(Names(first.events), "ExportEnd"), 0);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
    // The report went when the export returned: its result is cut off.
    ASSERT_EQ(a.result.vt, VT_DISPATCH);
    ASSERT_NE(a.result.pdispVal, nullptr);
    Answer size = Get(a.result.pdispVal, u"DataSize");
    EXPECT_EQ(size.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(size.scode, RPC_E_DISCONNECTED);
    a = Answer();
    EXPECT_EQ(vexil::com::LiveWrapperCount(), live - 1);
}

// The wrapper of an event's object is made once while sinks are connected, not at each of its
// events; once the object is deleted, that wrapper is cut off and its events' new object gets
// one of its own.
TEST(ComEvents, EventObjectsKeepTheirWrapperUntilTheObjectGoes) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    RecordingSink sink;
    std::vector<std::u16string> names;
    IDispatch* caption = nullptr;
    sink.onEvent = [&](DISPID id, const DISPPARAMS& params) {
        if (id != DISPID_IVXReportEvents_TextBoxGetDisplayText || params.cArgs != 1) return;
        IDispatch* box = params.rgvarg[0].pdispVal;
        ASSERT_NE(box, nullptr);
        Answer name = Get(box, u"Name");
        ASSERT_EQ(name.hr, S_OK);
        names.push_back(name.result.AsText());
        if (!caption && names.back() == u"Caption") {
            caption = box;
            caption->AddRef();
        }
    };
    const DWORD cookie = Connect(report, &sink);
    ASSERT_NE(cookie, 0u);
    LoadFixture(report);
    const uint64_t before = vexil::com::WrappersMade();
    Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
    ASSERT_GT(names.size(), 100u);
    EXPECT_LT(vexil::com::WrappersMade() - before, names.size() / 4);
    ASSERT_NE(caption, nullptr);

    // The page header's caption box goes; a new one takes its name.
    IDispatch* header = GetObject(report, u"PageHeader");
    IDispatch* controls = header ? GetObject(header, u"Controls") : nullptr;
    ASSERT_NE(controls, nullptr);
    const int32_t at = Call(controls, u"IndexByName", {Var::Text(u"Caption")}).result.lVal;
    ASSERT_GT(at, 0);
    EXPECT_EQ(Call(controls, u"Remove", {Var::Long(at)}).hr, S_OK);
    Answer gone = Get(caption, u"Name");
    EXPECT_EQ(gone.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(gone.scode, RPC_E_DISCONNECTED);
    IDispatch* added = GetObject(controls, u"Add", {Var::Long(vexil::vxctMemoBox)});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Put(added, u"Name", Var::Text(u"Caption")).hr, S_OK);
    EXPECT_EQ(Put(added, u"Text", Var::Text(u"Second caption")).hr, S_OK);
    EXPECT_EQ(Put(added, u"Top", Var::Double(0.8)).hr, S_OK);
    EXPECT_EQ(Put(added, u"Width", Var::Double(12)).hr, S_OK);
    EXPECT_EQ(Put(added, u"Height", Var::Double(0.5)).hr, S_OK);
    names.clear();
    IDispatch* first = caption;
    caption = nullptr;
    Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
    EXPECT_NE(std::find(names.begin(), names.end(), u"Caption"), names.end())
        << "the new box's events";
    ASSERT_NE(caption, nullptr);
    EXPECT_NE(caption, first);
    EXPECT_EQ(Get(caption, u"Text").result.AsText(), u"Second caption");
    for (IDispatch* d : {first, caption, added, controls, header}) d->Release();
    EXPECT_EQ(Disconnect(report, cookie), S_OK);
    EXPECT_EQ(report->Release(), 0u);
}

// Counts the passes of the calling thread's event barrier, as an export that plays its pages on
// other threads would wait for them.
class CountingBarrier final : public vexil::IvxEventBarrier {
public:
    void BeforeEventCode() override { ++passes; }
    long passes = 0;
};

// The barrier is passed only when a sink calls into an object of the library during an event:
// once for the event, before its first call runs. An event the sinks only hear, and a call made
// outside any event, pass none.
TEST(ComEvents, OnlyASinkCallingBackPassesTheEventBarrierOnceAnEvent) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    LoadFixture(report);
    CountingBarrier barrier;
    vexil::IvxEventBarrier* previous = vexil::SetThreadEventBarrier(&barrier);
    RecordingSink hearing, calling;
    // For each ProcessRecord: the passes before the sink's first call, after it, after its
    // second.
    std::vector<long> seen;
    calling.onEvent = [&](DISPID id, const DISPPARAMS&) {
        if (id != DISPID_IVXReportEvents_ProcessRecord) return;
        seen.push_back(barrier.passes);
        EXPECT_EQ(Get(report, u"Title").hr, S_OK);
        seen.push_back(barrier.passes);
        EXPECT_EQ(Get(report, u"Author").hr, S_OK);
        seen.push_back(barrier.passes);
    };
    const DWORD hearingCookie = Connect(report, &hearing);
    ASSERT_NE(hearingCookie, 0u);
    // A text export plays no pages elsewhere: the thread keeps this barrier throughout.
    Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetCSV)});
    EXPECT_GT(hearing.events.size(), 50u);
    EXPECT_EQ(barrier.passes, 0);
    const DWORD callingCookie = Connect(report, &calling);
    ASSERT_NE(callingCookie, 0u);
    // Data loaded by the program serves one run.
    LoadFixture(report);
    Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetCSV)});
    const long records = Count(Names(calling.events), "ProcessRecord");
    EXPECT_GT(records, 10);
    ASSERT_EQ(seen.size(), static_cast<size_t>(3 * records));
    for (size_t i = 0; i < seen.size(); i += 3) {
        EXPECT_EQ(seen[i + 1], seen[i] + 1) << "ProcessRecord " << i / 3;
        EXPECT_EQ(seen[i + 2], seen[i + 1]) << "ProcessRecord " << i / 3;
    }
    EXPECT_EQ(barrier.passes, records);
    EXPECT_EQ(Get(report, u"Title").hr, S_OK);
    EXPECT_EQ(barrier.passes, records);
    vexil::SetThreadEventBarrier(previous);
    EXPECT_EQ(Disconnect(report, callingCookie), S_OK);
    EXPECT_EQ(Disconnect(report, hearingCookie), S_OK);
    EXPECT_EQ(report->Release(), 0u);
}

// Sinks called while the finished pages are played on other threads get the events in the order
// an in-process receiver gets them from a run that plays every page on the report's thread. What
// one of them changes at every page start (a cell's alignment, which the pages in flight read,
// and the caption the page header shows) is in the file, which is the one the same run gives
// with every page played on the report's thread.
TEST(ComEventsThreads, SinksCalledWhilePagesPlayElsewhereKeepTheOrderAndTheirChanges) {
    // The sample's customers over enough rows for a dozen pages.
    std::string rows;
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(1000 + i);
        rows += "<row><Customer>Customer " + std::to_string(i / 30) + "</Customer><OrderNo>SO-" +
                n + "</OrderNo><OrderDate>2026-03-" + std::to_string(10 + i % 18) +
                "</OrderDate><Product>Part " + n + "</Product><Qty>" + std::to_string(1 + i % 40) +
                "</Qty><Price>2.50</Price><Amount>" + std::to_string(5 * (1 + i % 40)) +
                ".00</Amount></row>";
    }
    pdftest::TempDir dir;
    const std::string dataFile = dir.Write("rows.xml", "<xml>" + rows + "</xml>");
    // The engine report below needs the module started (its first class factory does it).
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    factory->Release();
    RecordingHost host;
    vexil::SetPdfPlaybackThread(false);
    {
        vexil::CVXReport engine;
        engine.SetHostLink(&host);
        ASSERT_TRUE(engine.LoadFromFile(FixtureTemplate().c_str()));
        ASSERT_TRUE(engine.LoadDataFromURL(U16(dataFile).c_str()));
        ASSERT_NE(engine.ExportDirectToBinaryObject(vexil::vxetPDF), nullptr);
        engine.SetHostLink(nullptr);
    }
    const long pageStarts = Count(host.events, "PageStart");
    ASSERT_GE(pageStarts, 10);

    struct Run {
        std::string pdf;
        std::vector<std::string> changing, hearing;
    };
    const auto run = [&](bool playElsewhere) {
        Run out;
        vexil::SetPdfPlaybackThread(playElsewhere);
        IDispatch* report = NewReport();
        if (!report) return out;
        RecordingSink changing, hearing;
        Connect(report, &changing);
        Connect(report, &hearing);
        EXPECT_EQ(Call(report, u"LoadFromFile", {Var::Text(FixtureTemplate().c_str())})
                      .result.boolVal,
                  VARIANT_TRUE);
        EXPECT_EQ(Call(report, u"LoadDataFromURL", {Var::Text(U16(dataFile).c_str())})
                      .result.boolVal,
                  VARIANT_TRUE);
        IDispatch* grid = GetObject(report, u"DetailGrid");
        IDispatch* content = grid ? GetObject(grid, u"ColumnContent") : nullptr;
        IDispatch* cells = content ? GetObject(content, u"ContentCells") : nullptr;
        IDispatch* cell = cells ? GetObject(cells, u"Item", {Var::Long(1)}) : nullptr;
        IDispatch* format = cell ? GetObject(cell, u"TextFormat") : nullptr;
        IDispatch* params = GetObject(report, u"Parameters");
        IDispatch* caption = params ? GetObject(params, u"Item", {Var::Text(u"caption")}) : nullptr;
        EXPECT_NE(format, nullptr);
        EXPECT_NE(caption, nullptr);
        int page = 0;
        changing.onEvent = [&](DISPID id, const DISPPARAMS&) {
            if (id != DISPID_IVXReportEvents_PageStart || !format || !caption) return;
            ++page;
            EXPECT_EQ(Put(format, u"TextAlign", Var::Long(page % 2 ? 0x22 : 0x24)).hr, S_OK);
            const std::u16string text = u"set at page start " + U16(std::to_string(page));
            EXPECT_EQ(Put(caption, u"Value", Var::Text(text.c_str())).hr, S_OK);
        };
        Answer a = Call(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetPDF)});
        Answer data = a.result.vt == VT_DISPATCH && a.result.pdispVal
                          ? Get(a.result.pdispVal, u"DataBuf")
                          : Answer();
        if (data.result.vt == (VT_ARRAY | VT_UI1) && data.result.parray)
            out.pdf.assign(static_cast<const char*>(data.result.parray->pvData),
                           data.result.parray->rgsabound[0].cElements);
        out.changing = Names(changing.events);
        out.hearing = Names(hearing.events);
        for (IDispatch* d : {grid, content, cells, cell, format, params, caption})
            if (d) d->Release();
        a = Answer();
        EXPECT_EQ(report->Release(), 0u);
        return out;
    };
    const Run elsewhere = run(true);
    const Run inlined = run(false);
    vexil::SetPdfPlaybackThread(true);
    EXPECT_EQ(elsewhere.changing, host.events);
    EXPECT_EQ(elsewhere.hearing, host.events);
    EXPECT_EQ(inlined.hearing, host.events);
    ASSERT_FALSE(elsewhere.pdf.empty());
    EXPECT_TRUE(pdftest::WithoutDatesAndId(elsewhere.pdf) ==
                pdftest::WithoutDatesAndId(inlined.pdf))
        << "the file differs from the one of pages played on the report's thread";
    const std::string file = dir.Write("events.pdf", elsewhere.pdf);
    EXPECT_EQ(pdftest::QpdfCheck(file), "");
    const std::string text = pdftest::RunTool({"pdftotext", "-layout", file, "-"}).output;
    // Each page's header shows what was set at its own start in the pass that made the file (the
    // last page starts: a first pass counts the pages for "Page N of M").
    std::vector<std::string> pageTexts(1);
    for (char c : text) {
        if (c == '\f')
            pageTexts.emplace_back();
        else
            pageTexts.back() += c;
    }
    pageTexts.pop_back();  // after the last page's form feed
    const long pages = static_cast<long>(pageTexts.size());
    ASSERT_GE(pages, 5);
    ASSERT_LE(pages, pageStarts);
    for (long p = 1; p <= pages; ++p) {
        const std::string set =
            "Caption: set at page start " + std::to_string(pageStarts - pages + p);
        EXPECT_NE(pageTexts[static_cast<size_t>(p - 1)].find(set + "\n"), std::string::npos)
            << "page " << p << " lacks \"" << set << "\"";
    }
}

}  // namespace events_test
