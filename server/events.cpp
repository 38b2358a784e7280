/*
 * Carries a report's events to the handlers attached to it and ties the receiver's life to the
 * report's. CreateServerReport joins a report to a receiver, and Attach fills a slot and publishes
 * which frequent events have a handler. When the engine raises an event, the receiver's operation
 * fetches the slot's handler through Ready, turns engine pointers into handles and invokes it;
 * handlers that take no argument go through General. GetServerEventReceiver finds the receiver
 * again from a report handle, and ReleaseServerReport takes both objects down, the report first.
 */
#include "server/events.h"

#include "core/fontfiles.h"
#include "engine/model/report/report.h"

namespace vexil::server {

namespace {

// The handle is the object's own address, so there is nothing to allocate or free. The cast
// accepts any pairing, so the caller must name the handle type that belongs to the object.
template <class H, class T>
H HandleOf(T* object) {
    return reinterpret_cast<H>(object);
}

}  // namespace

CvxServerEventReceiver::~CvxServerEventReceiver() {
    for (int i = kEventSlotCount - 1; i >= 0; --i) {
        delete slots_[i];
        slots_[i] = nullptr;
    }
}

void CvxServerEventReceiver::Attach(int slot, CvxEventInfo* handler) noexcept {
    if (slot < 0 || slot >= kEventSlotCount) return;
    CvxEventInfo* old = slots_[slot];
    // Going on with the same object would delete the handler just stored. Null on an empty slot
    // also ends here.
    if (old == handler) return;
    slots_[slot] = handler;
    // An empty slot's event does nothing here (Ready passes no barrier for it): the report
    // need not tell the frequent ones.
    static constexpr struct {
        int slot;
        uint32_t event;
    } kFrequent[] = {
        {kEventBeforePostRecord, kHearsBeforePostRecord},
        {kEventProcessRecord, kHearsProcessRecord},
        {kEventPageProcessRecord, kHearsPageProcessRecord},
        {kEventSectionFormat, kHearsSectionFormat},
        {kEventFieldGetDisplayText, kHearsFieldDisplayText},
        {kEventTextBoxGetDisplayText, kHearsTextBoxDisplayText},
    };
    // Rebuilt from the slots after the change, not toggled: with handlers for ProcessRecord and
    // SectionFormat, detaching the latter leaves just kHearsProcessRecord.
    uint32_t heard = 0;
    for (const auto& f : kFrequent)
        if (slots_[f.slot]) heard |= f.event;
    SetHeardEvents(heard);
    // Deleted last, when neither the slot nor the heard events refer to the old handler any more.
    delete old;
}

// Ready casts without a check, so the slot must hold a CvxGeneralEventInfo or be empty; an empty
// slot does nothing.
void CvxServerEventReceiver::General(int slot) {
    if (auto* h = Ready<CvxGeneralEventInfo>(slot)) h->Invoke();
}

void CvxServerEventReceiver::OnInitialize(CVXReport*) { General(kEventInitialize); }
void CvxServerEventReceiver::OnFetchRecord(CVXReport*, CVXRecordset*) {
    General(kEventFetchRecord);
}
void CvxServerEventReceiver::OnBeforePostRecord(CVXReport*, CVXRecordset*) {
    General(kEventBeforePostRecord);
}
void CvxServerEventReceiver::OnBeforeSort(CVXReport*, CVXRecordset*, const char16_t* sortFields) {
    // A null field list reaches the handler as an empty string, so it need not test the pointer.
    if (auto* h = Ready<CvxStringArgEventInfo>(kEventBeforeSort))
        h->Invoke(sortFields ? sortFields : u"");
}
void CvxServerEventReceiver::OnRuntimeError(CVXReport*, int32_t, const char16_t*) {}
void CvxServerEventReceiver::OnProcessBegin(CVXReport*) { General(kEventProcessBegin); }
void CvxServerEventReceiver::OnProcessEnd(CVXReport*) { General(kEventProcessEnd); }
void CvxServerEventReceiver::OnGroupBegin(CVXReport*, CVXGroup* group) {
    if (auto* h = Ready<CvxGroupEventInfo>(kEventGroupBegin))
        h->Invoke(HandleOf<VXGroupHandle>(group));
}
void CvxServerEventReceiver::OnGroupEnd(CVXReport*, CVXGroup* group) {
    if (auto* h = Ready<CvxGroupEventInfo>(kEventGroupEnd))
        h->Invoke(HandleOf<VXGroupHandle>(group));
}
void CvxServerEventReceiver::OnProcessRecord(CVXReport*) { General(kEventProcessRecord); }
void CvxServerEventReceiver::OnGeneratePagesBegin(CVXReport*) {
    General(kEventGeneratePagesBegin);
}
void CvxServerEventReceiver::OnGeneratePagesEnd(CVXReport*) { General(kEventGeneratePagesEnd); }
void CvxServerEventReceiver::OnPageProcessRecord(CVXReport*) {
    General(kEventPageProcessRecord);
}
void CvxServerEventReceiver::OnPageStart(CVXReport*) { General(kEventPageStart); }
void CvxServerEventReceiver::OnPageEnd(CVXReport*) { General(kEventPageEnd); }
void CvxServerEventReceiver::OnSectionFormat(CVXReport*, CVXSection* section) {
    if (auto* h = Ready<CvxSectionEventInfo>(kEventSectionFormat))
        h->Invoke(HandleOf<VXSectionHandle>(section));
}
void CvxServerEventReceiver::OnFieldGetDisplayText(CVXReport*, CVXField* field) {
    if (auto* h = Ready<CvxFieldEventInfo>(kEventFieldGetDisplayText))
        h->Invoke(HandleOf<VXFieldHandle>(field));
}
void CvxServerEventReceiver::OnTextBoxGetDisplayText(CVXReport*, CVXTextBox* textBox) {
    if (auto* h = Ready<CvxTextBoxEventInfo>(kEventTextBoxGetDisplayText))
        h->Invoke(HandleOf<VXTextBoxHandle>(textBox));
}
void CvxServerEventReceiver::OnControlCustomDraw(CVXReport*, CVXControl* control,
                                                 CVXGraphics* graphics) {
    if (auto* h = Ready<CvxControlCustomDrawEventInfo>(kEventControlCustomDraw))
        h->Invoke(HandleOf<VXControlHandle>(control), HandleOf<VXGraphicsHandle>(graphics));
}
void CvxServerEventReceiver::OnChartRequestData(CVXReport*, CVXChart* chart) {
    if (auto* h = Ready<CvxChartEventInfo>(kEventChartRequestData))
        h->Invoke(HandleOf<VXChartHandle>(chart));
}
void CvxServerEventReceiver::OnPrintBegin(CVXReport*) { General(kEventPrintBegin); }
void CvxServerEventReceiver::OnPrintEnd(CVXReport*) { General(kEventPrintEnd); }
void CvxServerEventReceiver::OnPrintAborted(CVXReport*) { General(kEventPrintAborted); }
void CvxServerEventReceiver::OnPrintPage(CVXReport*, int32_t pageNo) {
    if (auto* h = Ready<CvxIntArgEventInfo>(kEventPrintPage)) h->Invoke(pageNo);
}
// The handler gets a handle to the very option object the engine passed, not to a copy.
void CvxServerEventReceiver::OnExportBegin(CVXReport*, CVXExportOption* option) {
    if (auto* h = Ready<CvxExportEventInfo>(kEventExportBegin))
        h->Invoke(HandleOf<VXExportOptionHandle>(option));
}
void CvxServerEventReceiver::OnExportEnd(CVXReport*, CVXExportOption* option) {
    if (auto* h = Ready<CvxExportEventInfo>(kEventExportEnd))
        h->Invoke(HandleOf<VXExportOptionHandle>(option));
}

CvxServerEventReceiver* GetServerEventReceiver(VXReportHandle report) noexcept {
    if (!report) return nullptr;
    auto* r = reinterpret_cast<CVXReport*>(report);
    // Gives null both for a report with no host link and for one whose host is of another class.
    return dynamic_cast<CvxServerEventReceiver*>(r->GetHostLink());
}

// AttachEventFunction has already released its wrapper when it calls this, so the branch without a
// receiver must delete the handler or it would leak.
void AttachEventHandler(VXReportHandle report, int slot, CvxEventInfo* handler) noexcept {
    if (CvxServerEventReceiver* receiver = GetServerEventReceiver(report)) {
        receiver->Attach(slot, handler);
    } else {
        // Not a report of this library: nothing can own the handler.
        if (handler) delete handler;
    }
}

CVXReport* CreateServerReport() {
    // Each report sees the fonts installed when it is made.
    marvane::CheckSystemFonts();
    // Both objects stay in smart pointers until both exist, so a throwing report constructor still
    // frees the receiver. After the release below, ReleaseServerReport deletes it.
    auto receiver = std::make_unique<CvxServerEventReceiver>();
    auto report = std::make_unique<CVXReport>();
    report->SetHostLink(receiver.release());
    return report.release();
}

void ReleaseServerReport(CVXReport* report) noexcept {
    if (!report) return;
    IvxReportHost* host = report->GetHostLink();
    // The host is read before the link is cut, as it could not be found afterwards. With the link
    // cut, the report's destructor cannot reach the handlers through it.
    report->SetHostLink(nullptr);
    delete report;
    // A host of another class casts to null, and deleting null does nothing, so such a host is
    // left alone.
    delete dynamic_cast<CvxServerEventReceiver*>(host);
}

}  // namespace vexil::server
