// The report events of the server library. Every report that VXReportCreate makes gets a
// CvxServerEventReceiver as its event receiver: 26 handler slots, one per report event, each
// owning the handler object (or C function wrapper) attached to it. The engine raises an event
// through the receiver's operation; the receiver calls the slot's handler, if any. The receiver
// also keeps the report's result text (server/api/apiutil.h), as it lives exactly as long as the
// report does.
//
// Attaching replaces and deletes the slot's previous handler at once; attaching the handler the
// slot already holds changes nothing; null detaches. The RuntimeError slot is never called by
// this library. The receiver deletes its handlers from the last slot to the first.
#pragma once

#include <memory>
#include <string>

#include "core/report.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "vexil/vxsrvlib.h"

namespace vexil::server {

// The slots, in the order of the report's events.
enum EventSlot : int {
    kEventInitialize,
    kEventFetchRecord,
    kEventBeforePostRecord,
    kEventBeforeSort,
    kEventRuntimeError,
    kEventProcessBegin,
    kEventProcessEnd,
    kEventGroupBegin,
    kEventGroupEnd,
    kEventProcessRecord,
    kEventGeneratePagesBegin,
    kEventGeneratePagesEnd,
    kEventPageProcessRecord,
    kEventPageStart,
    kEventPageEnd,
    kEventSectionFormat,
    kEventFieldGetDisplayText,
    kEventTextBoxGetDisplayText,
    kEventControlCustomDraw,
    kEventChartRequestData,
    kEventPrintBegin,
    kEventPrintEnd,
    kEventPrintAborted,
    kEventPrintPage,
    kEventExportBegin,
    kEventExportEnd,
    kEventSlotCount
};

class CvxServerEventReceiver final : public IvxReportHost {
public:
    CvxServerEventReceiver() { SetHeardEvents(0); }
    CvxServerEventReceiver(const CvxServerEventReceiver&) = delete;
    CvxServerEventReceiver& operator=(const CvxServerEventReceiver&) = delete;
    ~CvxServerEventReceiver() override;

    // Puts `handler` (owned from now on; null empties the slot) into the slot and deletes the
    // previous handler, unless it is the same object.
    void Attach(int slot, CvxEventInfo* handler) noexcept;
    CvxEventInfo* GetHandler(int slot) const { return slots_[slot]; }
    // Each handler passes the thread's event barrier just before it runs.
    bool PassesEventBarrier() const override { return true; }
    // The report's result text (server/api/apiutil.h).
    std::u16string& ResultText() { return resultText_; }

    void OnInitialize(CVXReport* report) override;
    void OnFetchRecord(CVXReport* report, CVXRecordset* recordset) override;
    void OnBeforePostRecord(CVXReport* report, CVXRecordset* recordset) override;
    void OnBeforeSort(CVXReport* report, CVXRecordset* recordset,
                      const char16_t* sortFields) override;
    // RuntimeError is never raised by this library: the operation calls nothing.
    void OnRuntimeError(CVXReport* report, int32_t errorId, const char16_t* message) override;
    void OnProcessBegin(CVXReport* report) override;
    void OnProcessEnd(CVXReport* report) override;
    void OnGroupBegin(CVXReport* report, CVXGroup* group) override;
    void OnGroupEnd(CVXReport* report, CVXGroup* group) override;
    void OnProcessRecord(CVXReport* report) override;
    void OnGeneratePagesBegin(CVXReport* report) override;
    void OnGeneratePagesEnd(CVXReport* report) override;
    void OnPageProcessRecord(CVXReport* report) override;
    void OnPageStart(CVXReport* report) override;
    void OnPageEnd(CVXReport* report) override;
    void OnSectionFormat(CVXReport* report, CVXSection* section) override;
    void OnFieldGetDisplayText(CVXReport* report, CVXField* field) override;
    void OnTextBoxGetDisplayText(CVXReport* report, CVXTextBox* textBox) override;
    void OnControlCustomDraw(CVXReport* report, CVXControl* control,
                             CVXGraphics* graphics) override;
    void OnChartRequestData(CVXReport* report, CVXChart* chart) override;
    void OnPrintBegin(CVXReport* report) override;
    void OnPrintEnd(CVXReport* report) override;
    void OnPrintAborted(CVXReport* report) override;
    void OnPrintPage(CVXReport* report, int32_t pageNo) override;
    void OnExportBegin(CVXReport* report, CVXExportOption* option) override;
    void OnExportEnd(CVXReport* report, CVXExportOption* option) override;

private:
    void General(int slot);
    // The slot's handler as its kind (null when none is attached); a handler found is about to
    // run, so the thread's event barrier is passed first.
    template <class Info>
    Info* Ready(int slot) const {
        auto* handler = static_cast<Info*>(slots_[slot]);
        if (handler) PassThreadEventBarrier();
        return handler;
    }

    CvxEventInfo* slots_[kEventSlotCount] = {};
    std::u16string resultText_;
};

// The receiver of a report made by VXReportCreate (null for any other report).
CvxServerEventReceiver* GetServerEventReceiver(VXReportHandle report) noexcept;

// Attaches a handler object to a report's slot.
void AttachEventHandler(VXReportHandle report, int slot, CvxEventInfo* handler) noexcept;

// Attaches a C function through its kind's wrapper `Fun`; a null function detaches.
template <class Fun, class F>
void AttachEventFunction(VXReportHandle report, int slot, F function) noexcept {
    if (!function) {
        AttachEventHandler(report, slot, nullptr);
        return;
    }
    marvane::RunGuardedVoid("Report::AttachEvent", [&] {
        auto wrapper = std::make_unique<Fun>(report, function);
        AttachEventHandler(report, slot, wrapper.release());
    });
}

// A new report with its receiver; release it with ReleaseServerReport.
CVXReport* CreateServerReport();
void ReleaseServerReport(CVXReport* report) noexcept;

}  // namespace vexil::server
