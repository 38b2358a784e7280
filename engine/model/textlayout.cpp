/*
 * Hands finished text layouts to a reaper installed per thread, or deletes them directly, and
 * answers size queries through the layout's own width measurement.
 */
#include "engine/model/textlayout.h"

#include "engine/model/graphics.h"

namespace vexil {

namespace {
thread_local IvxLayoutReaper* t_layoutReaper = nullptr;
}  // namespace

IvxLayoutReaper* SetThreadLayoutReaper(IvxLayoutReaper* reaper) {
    // Returned so that the caller can restore it later.
    IvxLayoutReaper* previous = t_layoutReaper;
    t_layoutReaper = reaper;
    return previous;
}

CvxTextLayoutBase::~CvxTextLayoutBase() = default;

void CvxTextLayoutBase::Dispose() {
    // Callers must not use the layout after this call.
    if (t_layoutReaper && DeletableOnAnyThread())
        t_layoutReaper->Bury(this);
    else
        delete this;
}

void CvxTextLayoutBase::CalcSizeForWidth(VXSize& size, int32_t width) {
    MeasureForWidth(width, size.cx, size.cy);
}

void CvxTextLayoutBase::LayoutInRect(int32_t width, int32_t height) {
    int32_t w = 0;
    int32_t h = 0;
    MeasureForWidth(width, w, h);
}

}  // namespace vexil
