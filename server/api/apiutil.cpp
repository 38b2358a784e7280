#include "server/api/apiutil.h"

#include <cstring>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "server/events.h"

namespace vexil::server {

const VXChar* EmptyText() noexcept {
    static const VXChar kEmpty[] = u"";
    return kEmpty;
}

const VXChar* StoreResultText(CVXReport* report, std::u16string text) {
    CvxServerEventReceiver* receiver =
        GetServerEventReceiver(reinterpret_cast<VXReportHandle>(report));
    // Copied into the kept text, whose buffer is reused while the texts fit in it.
    thread_local std::u16string threadText;
    std::u16string& slot = receiver ? receiver->ResultText() : threadText;
    slot.assign(text);
    return slot.c_str();
}

bool IsNullHandle(const void* self, const char* taskName) noexcept {
    if (self) return false;
    marvane::ShowTaskPreconditionError(taskName, "the object handle is null");
    return true;
}

}  // namespace vexil::server
