// The report's event slots: what attaching does to the slot and to the handler it held, and what
// the receiver calls when the engine raises an event (the tests raise events by calling the
// receiver's operations, as the report's fire operations do).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "server/capitest.h"
#include "server/events.h"
#include "vexil/vxsrvlib.h"

namespace {

using vexil::CVXReport;
using vexil::IvxReportHost;
using vexil::server::CvxServerEventReceiver;

// Bits to pass to Hears. The two display-text events are checked separately below, to see that
// attaching to one slot does not switch on the other.
constexpr uint32_t kFieldBit = IvxReportHost::kHearsFieldDisplayText;
constexpr uint32_t kTextBoxBit = IvxReportHost::kHearsTextBoxDisplayText;

// Every handler writes what happens to it into one shared journal.
std::vector<std::string>& Journal() {
    // Lives on between tests, and handlers deleted in TearDown still write to it, so SetUp clears
    // it before each test.
    static std::vector<std::string> journal;
    return journal;
}

// Writes its name when invoked and "~" with the name when deleted, so one list shows both what
// happened and in which order. Attached objects are made with new and belong to the slot; no test
// deletes them.
class NamedHandler : public CvxGeneralEventInfo {
public:
    explicit NamedHandler(std::string name) : name_(std::move(name)) {}
    ~NamedHandler() override { Journal().push_back("~" + name_); }
    void Invoke() override { Journal().push_back(name_); }

private:
    std::string name_;
};

// Needs its own base class because this event passes a number and a text to Invoke.
class RuntimeErrorHandler : public CvxRuntimeErrorEventInfo {
public:
    ~RuntimeErrorHandler() override { Journal().push_back("~runtime"); }
    void Invoke(int32_t, const VXChar*) override { Journal().push_back("runtime"); }
};

// Creates the report through the server's own functions, so that tests can reach the receiver and
// call its operations directly. The enum and engine tables are set up before the report is
// created.
class ServerEvents : public testing::Test {
protected:
    void SetUp() override {
        vexil::InitEnumTables();
        vexil::InitEngineTables();
        Journal().clear();
        report_ = vexil::server::CreateServerReport();
        // The C handle is the report's own address under another type, so functions can be given
        // either form of the same object.
        handle_ = reinterpret_cast<VXReportHandle>(report_);
        receiver_ = vexil::server::GetServerEventReceiver(handle_);
        ASSERT_NE(receiver_, nullptr);
        // Makes sure the receiver the tests call is the very one the report has as its event sink.
        ASSERT_EQ(report_->FindEventSink(), receiver_);
    }
    // Tests that release the report themselves set report_ to null, so that this does not release
    // it a second time.
    void TearDown() override { vexil::server::ReleaseServerReport(report_); }

    CVXReport* report_ = nullptr;
    VXReportHandle handle_ = nullptr;
    CvxServerEventReceiver* receiver_ = nullptr;
};

TEST_F(ServerEvents, AttachingReplacesAndDeletesAtOnce) {
    auto* first = new NamedHandler("first");
    auto* second = new NamedHandler("second");
    VXAttachEventExportBegin(handle_, nullptr);  // an empty slot stays empty
    VXAttachEventProcessBegin(handle_, first);
    receiver_->OnProcessBegin(report_);
    VXAttachEventProcessBegin(handle_, second);  // the first goes at once
    EXPECT_EQ(Journal(), (std::vector<std::string>{"first", "~first"}));
    // Without the comparison, the replacement would delete the handler and leave the slot pointing
    // at it, and the next event would call a dead object.
    VXAttachEventProcessBegin(handle_, second);  // the handler the slot holds: nothing changes
    receiver_->OnProcessBegin(report_);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"first", "~first", "second"}));
    VXAttachEventProcessBegin(handle_, nullptr);  // null detaches and deletes
    // Raising an event whose slot is empty is allowed and adds nothing to the journal.
    receiver_->OnProcessBegin(report_);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"first", "~first", "second", "~second"}));
    EXPECT_EQ(receiver_->GetHandler(vexil::server::kEventProcessBegin), nullptr);
}

// The events are raised in another order than the handlers were attached, so the journal can match
// only if each call finds its handler by slot.
TEST_F(ServerEvents, EachEventReachesItsOwnSlot) {
    VXAttachEventPageStart(handle_, new NamedHandler("start"));
    VXAttachEventPageEnd(handle_, new NamedHandler("end"));
    VXAttachEventPrintAborted(handle_, new NamedHandler("aborted"));
    receiver_->OnPageEnd(report_);
    receiver_->OnPrintAborted(report_);
    receiver_->OnPageStart(report_);
    receiver_->OnInitialize(report_);  // nothing attached
    EXPECT_EQ(Journal(), (std::vector<std::string>{"end", "aborted", "start"}));
}

TEST_F(ServerEvents, RuntimeErrorIsNeverCalledAndGoesWithTheReport) {
    VXAttachEventRuntimeError(handle_, new RuntimeErrorHandler);
    // Raised with a handler attached, yet the journal stays empty: the receiver does not pass this
    // event on.
    receiver_->OnRuntimeError(report_, 5, u"failure");
    EXPECT_TRUE(Journal().empty());
    // Released inside the test so that the deletion can be checked; the handler is deleted along
    // with the report although it was never called.
    vexil::server::ReleaseServerReport(report_);
    report_ = nullptr;
    EXPECT_EQ(Journal(), (std::vector<std::string>{"~runtime"}));
}

// The attaching order is chosen to tell the rules apart. Deleting in reverse order of attaching
// would give pageStart, printEnd, initialize; the expected list puts printEnd first, so it is the
// slot's place that decides.
TEST_F(ServerEvents, ReleaseDeletesHandlersFromTheLastSlotToTheFirst) {
    VXAttachEventInitialize(handle_, new NamedHandler("initialize"));
    VXAttachEventPrintEnd(handle_, new NamedHandler("printEnd"));
    VXAttachEventPageStart(handle_, new NamedHandler("pageStart"));
    vexil::server::ReleaseServerReport(report_);
    report_ = nullptr;
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"~printEnd", "~pageStart", "~initialize"}));
}

// C functions receive the report first, then the event's arguments.
struct Call {
    VXReportHandle report = nullptr;
    // Kept as an untyped address, so one member can hold a group, a control or an export option
    // and be compared with what was passed in.
    const void* object = nullptr;
    const void* second = nullptr;
    int number = 0;
    // A copy of the characters, so the check does not depend on the pointer the function was
    // given.
    std::u16string text;
    // Grows with every call and is not reset between the events of a test, so a call that reaches
    // a wrong slot shows up as a wrong total.
    int count = 0;
};
// Global because a plain C function has no object of its own in which to keep what it received.
// Tests reset it before use.
Call g_call;

void OnGroup(VXReportHandle r, VXGroupHandle g) {
    g_call.report = r;
    g_call.object = g;
    ++g_call.count;
}
void OnPage(VXReportHandle r, int32_t page) {
    g_call.report = r;
    g_call.number = page;
    ++g_call.count;
}
void OnSort(VXReportHandle r, const VXChar* fields) {
    g_call.report = r;
    g_call.text = fields;
    ++g_call.count;
}
void OnDraw(VXReportHandle r, VXControlHandle c, VXGraphicsHandle g) {
    g_call.report = r;
    g_call.object = c;
    g_call.second = g;
    ++g_call.count;
}
void OnExport(VXReportHandle r, VXExportOptionHandle o) {
    g_call.report = r;
    g_call.object = o;
    ++g_call.count;
}

TEST_F(ServerEvents, CFunctionsGetTheReportThenTheArguments) {
    // These integers only lend three distinct addresses. Nothing may read through the cast
    // pointers: the receiver has to hand them on unchanged, and the functions just store them.
    int objects[3];
    auto* group = reinterpret_cast<vexil::CVXGroup*>(&objects[0]);
    auto* control = reinterpret_cast<vexil::CVXControl*>(&objects[1]);
    auto* graphics = reinterpret_cast<vexil::CVXGraphics*>(&objects[2]);
    g_call = {};
    VXAttachEventGroupBegin2(handle_, OnGroup);
    receiver_->OnGroupBegin(report_, group);
    EXPECT_EQ(g_call.report, handle_);
    EXPECT_EQ(g_call.object, group);
    // Nothing is attached to GroupEnd, so the count stays at 1 although OnGroup is still attached
    // to GroupBegin.
    receiver_->OnGroupEnd(report_, group);  // another slot
    EXPECT_EQ(g_call.count, 1);

    VXAttachEventPrintPage2(handle_, OnPage);
    receiver_->OnPrintPage(report_, 12);
    EXPECT_EQ(g_call.number, 12);

    VXAttachEventBeforeSort2(handle_, OnSort);
    // The null argument does not reach the function, which takes just the report and the text.
    receiver_->OnBeforeSort(report_, nullptr, u"Name;Date");
    EXPECT_EQ(g_call.text, u"Name;Date");

    VXAttachEventControlCustomDraw2(handle_, OnDraw);
    receiver_->OnControlCustomDraw(report_, control, graphics);
    EXPECT_EQ(g_call.object, control);
    EXPECT_EQ(g_call.second, graphics);

    VXAttachEventExportEnd2(handle_, OnExport);
    receiver_->OnExportBegin(report_, nullptr);  // ExportBegin has nothing attached
    // The four calls so far are group, page, sort and draw; raising ExportBegin added none.
    EXPECT_EQ(g_call.count, 4);
    receiver_->OnExportEnd(report_, reinterpret_cast<vexil::CVXExportOption*>(&objects[0]));
    EXPECT_EQ(g_call.count, 5);

    // A null function detaches: raising the event calls nothing.
    VXAttachEventGroupBegin2(handle_, nullptr);
    // Detaching a function empties the slot completely, just as it does for a handler object.
    EXPECT_EQ(receiver_->GetHandler(vexil::server::kEventGroupBegin), nullptr);
    receiver_->OnGroupBegin(report_, group);
    EXPECT_EQ(g_call.count, 5);
}

TEST_F(ServerEvents, AFunctionReplacesAHandlerObject) {
    VXAttachEventPrintPage(handle_, nullptr);
    auto* handler = new NamedHandler("object");
    VXAttachEventPageEnd(handle_, handler);
    g_call = {};
    // Functions and handler objects share one slot, so attaching the function deletes the object
    // at once. The lambda captures nothing, which lets it convert to a plain function pointer.
    VXAttachEventPageEnd2(handle_, [](VXReportHandle r) { g_call.report = r; });
    EXPECT_EQ(Journal(), (std::vector<std::string>{"~object"}));
    receiver_->OnPageEnd(report_);
    EXPECT_EQ(g_call.report, handle_);
}

// The receiver hears a display-text event only while its slot holds a handler: what the box
// shows follows attaching, detaching and attaching again at once.
TEST_F(ServerEvents, DisplayTextHandlerAnswersWhileAttached) {
    EXPECT_FALSE(receiver_->Hears(kTextBoxBit));
    EXPECT_FALSE(receiver_->Hears(kFieldBit));
    // Builds a text box inside a new report header; the header's handle is cast to a section
    // handle to reach its controls.
    VXTextBoxHandle box = VXControlGetAsTextBox(
        VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(
                          VXReportHeadersAdd(VXReportGetReportHeaders(handle_)))),
                      1));
    ASSERT_NE(box, nullptr);
    // What the box shows with no handler attached, kept for comparison after each detaching.
    const std::u16string built = Str(VXTextBoxGetDisplayText(box));
    auto answer = [](VXReportHandle, VXTextBoxHandle b) {
        VXTextBoxSetDisplayText(b, u"answered by the handler");
    };
    // The second round shows that a detached slot can be used again and that the first round left
    // nothing behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        VXAttachEventTextBoxGetDisplayText2(handle_, answer);
        EXPECT_TRUE(receiver_->Hears(kTextBoxBit));
        EXPECT_FALSE(receiver_->Hears(kFieldBit));
        EXPECT_EQ(Str(VXTextBoxGetDisplayText(box)), u"answered by the handler");
        VXAttachEventTextBoxGetDisplayText2(handle_, nullptr);
        EXPECT_FALSE(receiver_->Hears(kTextBoxBit));
        // The handler's answer is not kept in the box: once detached, the box shows its earlier
        // text again.
        EXPECT_EQ(Str(VXTextBoxGetDisplayText(box)), built);
    }
    VXAttachEventFieldGetDisplayText2(handle_, [](VXReportHandle, VXFieldHandle) {});
    EXPECT_TRUE(receiver_->Hears(kFieldBit));
    EXPECT_FALSE(receiver_->Hears(kTextBoxBit));
}

// The frequent events are told only to a receiver that hears them: a run reaches a handler of
// each of them however late before the run it was attached (BeforePostRecord fires while the
// data loads), and none once it is detached again.
int g_frequentCalls = 0;
// There is one function for each signature, but all share a counter. That is enough because each
// pass attaches just one event.
void CountGeneral(VXReportHandle) { ++g_frequentCalls; }
void CountSection(VXReportHandle, VXSectionHandle) { ++g_frequentCalls; }
void CountField(VXReportHandle, VXFieldHandle) { ++g_frequentCalls; }
void CountTextBox(VXReportHandle, VXTextBoxHandle) { ++g_frequentCalls; }

// Each case runs twice, once with the handler left attached and once with it detached again, and
// every pass builds and releases its own report so that no slot carries over.
TEST(ServerEventsRun, FrequentEventsReachTheirHandlersWhileAttached) {
    struct Case {
        const char* name;
        uint32_t event;
        // Attaches the matching counting function, or null to detach.
        void (*attach)(VXReportHandle, bool on);
        // True where the event fires while records are posted, so the handler must be in place
        // before loading. The others are attached after the data is loaded, to show that this is
        // still early enough.
        bool beforeLoad;
    };
    const Case cases[] = {
        {"BeforePostRecord", IvxReportHost::kHearsBeforePostRecord,
         [](VXReportHandle r, bool on) { VXAttachEventBeforePostRecord2(r, on ? CountGeneral : nullptr); },
         true},
        {"ProcessRecord", IvxReportHost::kHearsProcessRecord,
         [](VXReportHandle r, bool on) { VXAttachEventProcessRecord2(r, on ? CountGeneral : nullptr); },
         false},
        {"PageProcessRecord", IvxReportHost::kHearsPageProcessRecord,
         [](VXReportHandle r, bool on) { VXAttachEventPageProcessRecord2(r, on ? CountGeneral : nullptr); },
         false},
        {"SectionFormat", IvxReportHost::kHearsSectionFormat,
         [](VXReportHandle r, bool on) { VXAttachEventSectionFormat2(r, on ? CountSection : nullptr); },
         false},
        {"FieldGetDisplayText", kFieldBit,
         [](VXReportHandle r, bool on) { VXAttachEventFieldGetDisplayText2(r, on ? CountField : nullptr); },
         false},
        {"TextBoxGetDisplayText", kTextBoxBit,
         [](VXReportHandle r, bool on) {
             VXAttachEventTextBoxGetDisplayText2(r, on ? CountTextBox : nullptr);
         },
         false},
    };
    // This test has no fixture, so it sets up the tables itself before the first report.
    vexil::InitEnumTables();
    vexil::InitEngineTables();
    for (const Case& c : cases) {
        for (const bool detach : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (detach ? " detached" : " attached"));
            VXReportHandle report = VXReportCreate();
            CvxServerEventReceiver* receiver = vexil::server::GetServerEventReceiver(report);
            ASSERT_NE(receiver, nullptr);
            // The mask covers the frequent events together, so false here means that a new report
            // hears none of them.
            EXPECT_FALSE(receiver->Hears(IvxReportHost::kHearsFrequentEvents));
            VXTextBoxHandle box = VXControlGetAsTextBox(
                VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(
                                  VXReportHeadersAdd(VXReportGetReportHeaders(report)))),
                              1));
            ASSERT_NE(box, nullptr);
            VXDetailGridHandle grid = VXReportInsertDetailGrid(report);
            VXRecordsetHandle rs = VXDetailGridGetRecordset(grid);
            // The field, its column and the text box above give the run something to raise the
            // section and display-text events for.
            VXRecordsetAddField(rs, u"Key", 1);
            VXDetailGridAddColumn(grid, u"Key", u"Key", u"Key", 3);
            // The detached pass attaches first and then detaches, so it tests the detaching and
            // not just a slot that was never used.
            auto attachNow = [&] {
                c.attach(report, true);
                if (detach) c.attach(report, false);
            };
            if (c.beforeLoad) attachNow();
            VXReportPrepareLoadData(report);
            // Reset before the rows are added, because BeforePostRecord is raised by the posts in
            // the loop below.
            g_frequentCalls = 0;
            for (int i = 0; i < 4; ++i) {
                VXRecordsetAppend(rs);
                VXFieldSetAsString(VXRecordsetFieldByName(rs, u"Key"), u"row");
                VXRecordsetPost(rs);
            }
            if (!c.beforeLoad) attachNow();
            // Exactly the event's own bit follows its slot.
            EXPECT_EQ(receiver->Hears(IvxReportHost::kHearsFrequentEvents), !detach);
            EXPECT_EQ(receiver->Hears(c.event), !detach);
            // All the frequent bits except the case's own; one set by mistake would make this
            // true.
            EXPECT_FALSE(receiver->Hears(IvxReportHost::kHearsFrequentEvents & ~c.event));
            // Exporting runs the report, which raises the remaining events. A null result would
            // mean there was no run to judge the counter by.
            EXPECT_NE(VXReportExportDirectToBinaryObject(report, 5), nullptr);
            // How often an event fires depends on the layout, so the attached pass asks just for
            // more than zero, while the detached pass must be exactly zero.
            if (detach)
                EXPECT_EQ(g_frequentCalls, 0);
            else
                EXPECT_GT(g_frequentCalls, 0);
            VXReportRelease(report);
        }
    }
}

}  // namespace
