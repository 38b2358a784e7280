/*
 * Gives the API forwarders their result texts and null-handle reports: a computed text is copied
 * into the slot that ResultTextSlot picks for the report, and the returned pointer still belongs
 * to that slot.
 */
#include "server/api/apiutil.h"

#include <cstring>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "server/events.h"

namespace vexil::server {

const VXChar* EmptyText() noexcept {
    static const VXChar kEmpty[] = u"";
    return kEmpty;
}

std::u16string& ResultTextSlot(CVXReport* report) {
    CvxServerEventReceiver* receiver =
        GetServerEventReceiver(reinterpret_cast<VXReportHandle>(report));
    // Used when no receiver is found for the report; one text per thread then holds the result
    // until that thread's next such call.
    thread_local std::u16string threadText;
    return receiver ? receiver->ResultText() : threadText;
}

const VXChar* StoreResultText(CVXReport* report, std::u16string text) {
    // Copied into the kept text, whose buffer is reused while the texts fit in it.
    std::u16string& slot = ResultTextSlot(report);
    slot.assign(text);
    return slot.c_str();
}

bool ReportNullHandle(const char* taskName) noexcept {
    marvane::ShowTaskPreconditionError(taskName, "the object handle is null");
    return true;
}

}  // namespace vexil::server
